/*
 * Lays out the top bar of a page and keeps its back control in step with the page stack. Almost
 * all state goes through refresh(), which first looks up the navigator and the navigation
 * controller from the bar's present place in the widget tree, then derives the label, the wide or
 * narrow form and the visibility. Being shown, crossing the width threshold and change signals
 * from either source all lead there. A click on the arrow only asks the navigator to pop; the bar
 * redraws when the navigator reports new routes.
 */
#include "shared/widgets/app_navigation_bar.h"

#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/app_navigation_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zyv {

// A given leading widget takes the place of the back button, so m_back stays null and the methods
// that touch it must test for that. The actions are reparented to the bar, which then owns them,
// and each pointer must be non-null.
AppNavigationBar::AppNavigationBar(const QString& title, QWidget* parent, std::vector<QWidget*> actions,
                                   QWidget* leading)
    : QWidget(parent), m_leading(leading)
{
    setObjectName(QStringLiteral("appNavigationBar"));
    setFixedHeight(kHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 12, 0);
    m_layout->setSpacing(4);

    m_leadingArea = new QWidget(this);
    auto* leadingLayout = new QHBoxLayout(m_leadingArea);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    if (leading) {
        leading->setParent(m_leadingArea);
        leadingLayout->addWidget(leading);
    } else {
        m_back = new QToolButton(m_leadingArea);
        m_back->setObjectName(QStringLiteral("appBarBack"));
        m_back->setAutoRaise(true);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setIconSize(QSize(24, 24));
        m_back->setMinimumSize(40, 40);
        leadingLayout->addWidget(m_back);
        leadingLayout->addStretch(1);
        connect(m_back, &QToolButton::clicked, this, &AppNavigationBar::goBack);
    }
    m_layout->addWidget(m_leadingArea);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    m_title->setFont(f);
    m_layout->addWidget(m_title, 1);
    for (QWidget* action : actions) {
        action->setParent(this);
        m_layout->addWidget(action);
    }
    // The bar may not yet sit under a navigator or frame here; showEvent() repeats the lookup once
    // it does.
    refresh();
}

void AppNavigationBar::setTitle(const QString& title) { m_title->setText(title); }
QString AppNavigationBar::title() const { return m_title->text(); }

// Runs on every refresh, because the ancestors can change when the bar is reparented. Comparing
// with the stored pointer first keeps one connection per source; connecting blindly would add one
// each time, and a single signal would then refresh repeatedly.
void AppNavigationBar::connectSources()
{
    Navigator* nav = Navigator::of(this);
    if (nav != m_navigator) {
        // If the old navigator was destroyed the QPointer is already null and Qt has dropped its
        // connections itself.
        if (m_navigator)
            disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = nav;
        if (nav)
            connect(nav, &Navigator::routesChanged, this, &AppNavigationBar::refresh);
    }
    AppNavigationController* controller = nullptr;
    if (auto* component = AppFrame::of(this))
        controller = component->services().find<AppNavigationController>();
    if (controller != m_controller) {
        if (m_controller)
            disconnect(m_controller, nullptr, this, nullptr);
        m_controller = controller;
        if (controller)
            connect(controller, &ChangeNotifier::changed, this, &AppNavigationBar::refresh);
    }
}

void AppNavigationBar::refresh()
{
    connectSources();
    if (!m_back)
        return;
    const Route* route = m_navigator ? m_navigator->routeOf(this) : nullptr;
    const bool canPop = m_navigator && m_navigator->canPop();
    std::optional<QString> game;
    // Without a controller or a route the game stays empty, which gives the plain "Back" label and
    // the narrow form.
    if (m_controller && route)
        game = m_controller->gameBelow(route);
    const QWidget* win = window();
    // The limit is inclusive: a window 640 pixels wide shows the words, one of 639 keeps them in
    // the tooltip.
    m_wide = game.has_value() && win && win->width() >= kWideWidth;
    m_backLabel = game ? QStringLiteral("Return to ") + *game : QStringLiteral("Back");

    m_back->setVisible(canPop);
    m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText)));
    if (m_wide) {
        m_leadingArea->setFixedWidth(kWideLeadingWidth);
        m_leadingArea->layout()->setContentsMargins(8, 0, 0, 0);
        m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // 220 - 8 - 24 - 24 leaves 164 pixels for the words; the 8 is the left margin set above
        // and one 24 is the icon.
        const int room = kWideLeadingWidth - 8 - 24 - 24;
        // A single ampersand in button text marks a shortcut key, so it is doubled to be drawn.
        // Shortening comes first, since doubled characters would be measured too wide and a cut
        // could split a pair.
        m_back->setText(m_back->fontMetrics().elidedText(m_backLabel, Qt::ElideRight, room).replace(
            QLatin1Char('&'), QStringLiteral("&&")));
        m_back->setToolTip(QString());
    } else {
        // setFixedWidth() in the wide form set both limits to 220, so both have to be released.
        m_leadingArea->setMinimumWidth(0);
        m_leadingArea->setMaximumWidth(QWIDGETSIZE_MAX);
        m_leadingArea->layout()->setContentsMargins(0, 0, 0, 0);
        m_back->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_back->setText(QString());
        m_back->setToolTip(m_backLabel);
    }
    // The full label goes here in both forms, because the visible text may be shortened or empty.
    m_back->setAccessibleName(m_backLabel);
    m_leadingArea->setVisible(canPop || m_leading);
}

void AppNavigationBar::goBack()
{
    if (m_navigator)
        spawn(m_navigator->maybePop(), "app bar back");
}

void AppNavigationBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void AppNavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The wide return depends on the window's width; the bar is as wide as its window here.
    const bool wide = m_backLabel != QLatin1String("Back") && window() && window()->width() >= kWideWidth;
    // Only a crossing of the threshold matters: with a game below, 700 to 650 does nothing, while
    // 650 to 600 switches to the bare arrow.
    if (wide != m_wide)
        refresh();
}

void AppNavigationBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icon is made with a fixed colour, so a palette change needs a new one.
    if (event->type() == QEvent::PaletteChange && m_back)
        m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText)));
}

void AppNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(0.35f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

} // namespace zyv

#include "moc_app_navigation_bar.cpp"
