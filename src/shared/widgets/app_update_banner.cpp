/*
 * Draws a rounded card that names the offered version, with one button leading to the updates page
 * and another asking the controller to postpone the offer. Both text and visibility are set in
 * refresh(), which runs once at construction and again on each controller change, so the button
 * handlers touch no widget themselves. Without a controller the card stays hidden.
 */
#include "shared/widgets/app_update_banner.h"

#include "core/app_update/app_update_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_update_screen.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

AppUpdateBanner::AppUpdateBanner(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_controller(services.find<AppUpdateController>())
{
    setObjectName(QStringLiteral("appUpdateBanner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    outer->addLayout(column);
    column->setContentsMargins(16, 12, 16, 12);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("appUpdateBannerTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    column->addWidget(m_title);
    auto* buttons = new QHBoxLayout;
    auto* now = new QPushButton(QStringLiteral("Update now"));
    now->setObjectName(QStringLiteral("appUpdateBannerUpdateNow"));
    auto* later = new QPushButton(QStringLiteral("Remind me later"));
    later->setObjectName(QStringLiteral("appUpdateBannerLater"));
    buttons->addWidget(now);
    buttons->addWidget(later);
    buttons->addStretch(1);
    // The buttons get this widget as parent only now, when their row joins a layout that is
    // already installed.
    column->addLayout(buttons);
    connect(now, &QPushButton::clicked, this, [this] { openAppUpdates(this); });
    connect(later, &QPushButton::clicked, this, [this] {
        // Tested at click time, since the controller can be destroyed after the banner was built.
        if (m_controller)
            spawn(m_controller->remindLater(), "remind later");
    });
    if (m_controller)
        connect(m_controller, &ChangeNotifier::changed, this, &AppUpdateBanner::refresh);
    refresh();
}

void AppUpdateBanner::paintEvent(QPaintEvent*)
{
    // Painted, not styled: under a style sheet the buttons would stop following the theme.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is read on each paint, so a new theme shows at the next repaint.
    painter.setBrush(AppTheme::active().scheme.primaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

QString AppUpdateBanner::title() const { return m_title->text(); }

void AppUpdateBanner::refresh()
{
    // The release is tested as well because its version is dereferenced below. While hidden, the
    // title keeps its last text.
    const bool show = m_controller && m_controller->showBanner() && m_controller->release();
    if (show)
        m_title->setText(QStringLiteral("Morrowlark %1 is available").arg(m_controller->release()->version));
    setVisible(show);
}

} // namespace zyv

#include "moc_app_update_banner.cpp"
