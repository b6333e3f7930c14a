/*
 * Shows the coordinator's current notice with a button for details and one to dismiss it. Each
 * change of the coordinator runs refresh(), which takes over the text and announces a change of
 * visibility through wantsToShowChanged(). The widget never shows or hides itself; its owner does
 * that from wantsToShow().
 */
#include "shared/widgets/resource_update_banner.h"

#include "core/sync/resource_update_coordinator.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace zyv {

ResourceUpdateBanner::ResourceUpdateBanner(ServiceContainer& services, std::function<void()> onOpenUpdateStatus,
                                           QWidget* parent)
    : QWidget(parent), m_coordinator(services.find<ResourceUpdateCoordinator>()),
      m_onOpenUpdateStatus(std::move(onOpenUpdateStatus))
{
    setObjectName(QStringLiteral("resourceUpdateBanner"));
    const auto& scheme = AppTheme::active().scheme;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcon::icon(QStringLiteral("update"), scheme.primary, 22).pixmap(22, 22));
    row->addWidget(icon);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("resourceUpdateBannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    auto* details = new QPushButton(QStringLiteral("Details"));
    details->setObjectName(QStringLiteral("resourceUpdateBannerDetails"));
    details->setFlat(true);
    // The notice is dismissed before the callback runs, so it is already dealt with when the
    // status opens. The coordinator is checked at each click because the QPointer turns null once
    // it is destroyed.
    connect(details, &QPushButton::clicked, this, [this] {
        if (m_coordinator)
            m_coordinator->dismissBanner();
        if (m_onOpenUpdateStatus)
            m_onOpenUpdateStatus();
    });
    row->addWidget(details);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("resourceUpdateBannerClose"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close"), scheme.onSurfaceVariant, 20));
    close->setAccessibleName(QStringLiteral("Dismiss resource update notice"));
    close->setToolTip(QStringLiteral("Dismiss resource update notice"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_coordinator)
            m_coordinator->dismissBanner();
    });
    row->addWidget(close);

    if (m_coordinator)
        connect(m_coordinator, &ChangeNotifier::changed, this, &ResourceUpdateBanner::refresh);
    // A signal emitted here reaches nobody, as no one can be connected yet; the owner has to read
    // wantsToShow() once after construction.
    refresh();
}

// The first matching state wins, so a running download hides the fact that two others are ready.
// Errors or blocked resources rule out both the waiting and the available text and lead to the
// last one.
QString ResourceUpdateBanner::textFor(const ResourceUpdateCoordinator& c)
{
    if (!c.downloadingIds().isEmpty())
        return QStringLiteral("Downloading verified resource updates...");
    if (c.readyCount() >= 1)
        return QStringLiteral("Verified resource updates are ready. Fully close and reopen the app to use them.");
    const bool clean = c.resourceErrors().empty() && c.blockedResources().empty();
    if (clean && c.waitingForNetwork())
        return QStringLiteral("Resource updates are waiting for Wi-Fi or Ethernet.");
    if (clean)
        return QStringLiteral("%1 installed resource updates are available.").arg(c.availableUpdates().size());
    return QStringLiteral("Some resource updates need attention.");
}

void ResourceUpdateBanner::paintEvent(QPaintEvent*)
{
    // Painted from the active theme, so a theme switch recolours the strip on its next paint.
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::active().scheme.secondaryContainer);
}

bool ResourceUpdateBanner::wantsToShow() const { return m_wanted; }

QString ResourceUpdateBanner::text() const { return m_text->text(); }

void ResourceUpdateBanner::refresh()
{
    // Without a coordinator the banner is never wanted, and the label keeps its last text.
    const bool wanted = m_coordinator && m_coordinator->showBanner();
    if (wanted)
        m_text->setText(textFor(*m_coordinator));
    // The text is set before the signal, so a listener already reads the new notice. A notice that
    // changes while the banner stays wanted updates the label without a signal.
    if (wanted != m_wanted) {
        m_wanted = wanted;
        emit wantsToShowChanged();
    }
}

} // namespace zyv

#include "moc_resource_update_banner.cpp"
