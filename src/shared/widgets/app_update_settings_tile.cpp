/*
 * Offers a settings row that leads to the updates page and whose second line names the available
 * version, if there is one. The controller decides whether the row exists at all: it is looked up
 * once, and without it the tile hides itself and builds nothing. Afterwards change signals from
 * the controller or the coordinator rewrite the second line through refresh().
 */
#include "shared/widgets/app_update_settings_tile.h"

#include "core/app_update/app_update_controller.h"
#include "core/sync/resource_update_coordinator.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_update_screen.h"
#include "shared/widgets/pressable_row.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

AppUpdateSettingsTile::AppUpdateSettingsTile(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_controller(services.find<AppUpdateController>()),
      m_coordinator(services.find<ResourceUpdateCoordinator>())
{
    setObjectName(QStringLiteral("appUpdateSettingsTile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Leaving here keeps m_subtitle null and connects nothing; subtitle() then answers with an
    // empty string.
    if (!m_controller) {
        hide();
        return;
    }
    auto* row = new PressableRow;
    row->setObjectName(QStringLiteral("appUpdateSettingsRow"));
    row->setAccessibleName(QStringLiteral("Check for updates"));
    outer->addWidget(row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcon::icon(QStringLiteral("system_update"), AppTheme::active().scheme.onSurfaceVariant, 24)
                        .pixmap(24, 24));
    // Lets clicks on the icon fall through to the row, which would otherwise not receive them
    // directly.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(PressableRow::rowLabel(QStringLiteral("Check for updates"), QStringLiteral("appUpdateSettingsTitle")));
    m_subtitle = PressableRow::rowLabel({}, QStringLiteral("appUpdateSettingsSubtitle"));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    // The tile itself is the context, so the navigator is looked up from its place in the tree at
    // click time.
    connect(row, &PressableRow::clicked, this, [this] { openAppUpdates(this); });

    // The controller is known to exist past the early return; the coordinator remains optional.
    connect(m_controller, &ChangeNotifier::changed, this, &AppUpdateSettingsTile::refresh);
    if (m_coordinator)
        connect(m_coordinator, &ChangeNotifier::changed, this, &AppUpdateSettingsTile::refresh);
    refresh();
}

QString AppUpdateSettingsTile::subtitle() const { return m_subtitle ? m_subtitle->text() : QString(); }

void AppUpdateSettingsTile::refresh()
{
    // The controller can be destroyed while the coordinator still signals; the last text then
    // stays.
    if (!m_controller)
        return;
    const auto& release = m_controller->release();
    // Only the controller's release is read, even when the coordinator sent the signal. Without a
    // release the general description returns.
    m_subtitle->setText(release ? QStringLiteral("Version %1 is available").arg(release->version)
                                : QStringLiteral("Application and resource updates"));
}

} // namespace zyv

#include "moc_app_update_settings_tile.cpp"
