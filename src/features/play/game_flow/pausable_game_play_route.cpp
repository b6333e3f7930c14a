/*
 * Holds a running game and the pause menu that covers it. Both sit in the same grid cell: pausing
 * disables the game layer, lays a new menu over it and tells the pause scope, and resuming undoes
 * this. Restart and quit go through the navigator, and act only while this page is its top route.
 * The game is a replaceable child, so swapping it leaves the paused state as it was.
 */
#include "features/play/game_flow/pausable_game_play_route.h"

#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_start_error.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

GamePauseMenu::GamePauseMenu(const QString& title, const QString& notice, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gamePauseMenu"));
    // Opaque: nothing of the game shows through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* rows = new QHBoxLayout(page);
    rows->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(360);
    // The column gets about ten twelfths of a narrow page, and stops growing at 360 pixels on a
    // wide one, where the equal stretches at its sides keep it centred.
    rows->addStretch(1);
    rows->addWidget(column, 10);
    rows->addStretch(1);
    scroll->setWidget(page);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addStretch(1);

    auto* icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("gamePauseIcon"));
    icon->setPixmap(AppIcon::icon(QStringLiteral("pause"), AppTheme::active().scheme.primary, 52).pixmap(52, 52));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* heading = new QLabel(title + QStringLiteral(" Paused"), column);
    heading->setObjectName(QStringLiteral("gamePauseTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(26);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    if (!notice.isEmpty()) {
        auto* text = new QLabel(notice, column);
        text->setObjectName(QStringLiteral("gamePauseNotice"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addSpacing(8);

    // Makes one button of the column and ties it to its action. The action is moved into the
    // connection and lives as long as that does; an empty one makes the click do nothing.
    const auto add = [&](AppButton::Style style, const QString& label, const QString& iconName, const char* name,
                         std::function<void()> action) {
        auto* button = new AppButton(label, iconName, style, column);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        layout->addWidget(button);
        return button;
    };
    auto* resume = add(AppButton::Style::filled, QStringLiteral("Resume"), QStringLiteral("play_arrow"),
                       "gamePauseResume", std::move(actions.onResume));
    add(AppButton::Style::outlined, QStringLiteral("Restart"), QStringLiteral("restart_alt"), "gamePauseRestart",
        std::move(actions.onRestart));
    add(AppButton::Style::text, QStringLiteral("Quit"), QStringLiteral("close"), "gamePauseQuit",
        std::move(actions.onQuit));
    layout->addStretch(1);
    // Focus given to the menu lands on Resume, so the keyboard can continue the game at once.
    setFocusProxy(resume);
}

PausableGamePlayRoute::PausableGamePlayRoute(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                                             QString notice, QWidget* parent)
    : QWidget(parent), m_services(services), m_metadata(std::move(metadata)), m_mode(mode), m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("pausableGamePlayRoute"));
    // The scope belongs to the route and not to the game, so setChild() can swap the game without
    // losing it.
    m_scope = new GamePauseScope(this, false);

    m_stack = new QGridLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_gameLayer = new QWidget(this);
    m_gameLayer->setObjectName(QStringLiteral("gameLayer"));
    new GamePauseAction(m_gameLayer, [this] { pause(); }, [this] { quit(); });
    m_gameColumn = new QVBoxLayout(m_gameLayer);
    m_gameColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_gameLayer, 0, 0);
}

void PausableGamePlayRoute::setChild(QWidget* child)
{
    // Without this check, setting the current child again would retire the very widget that is to
    // be shown.
    if (m_child == child)
        return;
    // m_child is a tracked pointer, so a game that was destroyed elsewhere is skipped here.
    // Passing null just empties the layer.
    if (m_child) {
        m_gameColumn->removeWidget(m_child);
        retireGameWidget(m_child);
    }
    m_child = child;
    if (child) {
        // While paused, the new game joins a disabled layer and so takes no input until resume()
        // enables it.
        m_gameColumn->addWidget(child, 1);
        child->show();
    }
}

void PausableGamePlayRoute::setNotice(QString notice)
{
    // The next pause shows it; an open menu keeps what it was opened with.
    m_notice = std::move(notice);
}

void PausableGamePlayRoute::pause()
{
    // A second pause would put another menu over the first and lose track of the old one.
    if (m_paused)
        return;
    // A game that never started is left, not paused ("… Paused" would offer to resume nothing).
    for (const GameStartError* error : m_gameLayer->findChildren<const GameStartError*>()) {
        // Hidden error panels do not count: only one that shows within the game layer turns the
        // pause into a quit.
        if (error->isVisibleTo(m_gameLayer)) {
            quit();
            return;
        }
    }
    m_paused = true;
    // Input to the game stops here; its clocks and animations follow the scope.
    m_gameLayer->setEnabled(false);
    m_menu = new GamePauseMenu(m_metadata.title, m_notice,
                               {[this] { resume(); }, [this] { restart(); }, [this] { quit(); }}, this);
    // The same cell as the game layer, so the menu gets the same area; raise() then puts it on
    // top.
    m_stack->addWidget(m_menu, 0, 0);
    m_menu->show();
    m_menu->raise();
    m_menu->setFocus(Qt::OtherFocusReason);
    // The scope is told last, so whatever reacts to it finds paused() true and the menu in place.
    // resume() keeps the same order, with the menu gone and input back before the scope changes.
    m_scope->setPaused(true);
}

void PausableGamePlayRoute::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_menu) {
        m_stack->removeWidget(m_menu);
        // Hidden at once because deleteLater() waits for the event loop. A direct delete would
        // destroy the Resume button while its click is still being handled.
        m_menu->hide();
        m_menu->deleteLater();
        // Cleared by hand, since the tracked pointer would stay set until the deferred delete
        // runs. The next pause builds a new menu with the notice of that time.
        m_menu = nullptr;
    }
    m_gameLayer->setEnabled(true);
    m_scope->setPaused(false);
}

namespace {
// The route of the page a widget sits on, when that page is the top of its navigator.
const Route* topRouteOf(const QWidget* widget, Navigator* navigator)
{
    const Route* route = navigator ? navigator->routeOf(widget) : nullptr;
    // Null when there is no navigator, when the widget is on none of its routes, or when another
    // page lies on top. Callers then leave the navigator alone, so a late click cannot replace or
    // pop someone else's page.
    return route && navigator->top() == route ? route : nullptr;
}
} // namespace

void PausableGamePlayRoute::restart()
{
    auto* navigator = Navigator::of(this);
    if (!topRouteOf(this, navigator))
        return;
    // The new page is built from the stored services, metadata and mode; the notice is not passed
    // on. This page stays paused while it is being replaced.
    spawn(navigator->pushReplacement(makeGamePlayRoute(m_services, m_metadata, m_mode)), "restart game");
}

void PausableGamePlayRoute::quit()
{
    // Must be set before maybePop(), which asks the page for leave: otherwise the attempt would
    // count as a back press and pause the game instead.
    m_allowPop = true;
    auto* navigator = Navigator::of(this);
    if (!topRouteOf(this, navigator))
        return;
    spawn(navigator->maybePop(), "quit game");
}

} // namespace zyv

#include "moc_pausable_game_play_route.cpp"
