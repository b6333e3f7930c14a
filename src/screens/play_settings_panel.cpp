#include "screens/play_settings_panel.h"

#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "screens/settings_group.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// A full-width entry: title, subtitle and a trailing chevron.
QPushButton* entry(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void setEntryText(QPushButton* button, const QString& title, const QString& subtitle)
{
    // Button texts treat "&" as a mnemonic marker.
    QString t = title + QLatin1Char('\n') + subtitle + QStringLiteral("  ›");
    button->setText(t.replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setAccessibleName(title);
}

bool signedIn(ServiceContainer& services)
{
    const auto* profile = services.find<UserProfileController>();
    return profile && profile->profile().isSignedIn();
}

} // namespace

PlaySettingsPanel::PlaySettingsPanel(ServiceContainer& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("playSettingsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scope = entry(QStringLiteral("studyScopeEntry"), this);
    setEntryText(m_scope, QStringLiteral("Study Scope"),
                 QStringLiteral("Set game language, passage range, frequency, and difficulty scope."));
    layout->addWidget(m_scope);
    layout->addWidget(settingsDivider(this));
    m_placement = entry(QStringLiteral("placementTestEntry"), this);
    layout->addWidget(m_placement);
    connect(m_scope, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            spawn(nav->pushNamed(routes::studyScope), "open study scope");
    });
    connect(m_placement, &QPushButton::clicked, this, &PlaySettingsPanel::openPlacement);
    if (auto* profile = services.find<UserProfileController>())
        connect(profile, &ChangeNotifier::changed, this, &PlaySettingsPanel::refresh);
    refresh();
}

void PlaySettingsPanel::refresh()
{
    setEntryText(m_placement, QStringLiteral("Placement Test"),
                 signedIn(m_services) ? QStringLiteral("Set baseline adaptive levels for reading, vocabulary, and morphology.")
                                      : QStringLiteral("Sign in to set baseline adaptive levels."));
}

void PlaySettingsPanel::openPlacement()
{
    if (!signedIn(m_services)) {
        SnackBarHost::show(this, QStringLiteral("Sign in before taking a placement test."));
        return;
    }
    if (auto* nav = Navigator::of(this))
        spawn(nav->pushNamed(routes::placementTest), "open placement test");
}

} // namespace zyv
