/*
 * Turns a content target into a popup menu and opens it on a right click, the Menu key or a long
 * press. menuItems makes the list of entries with their actions, showContentActions turns it into
 * a QMenu, and the region supplies the gestures. The region filters the events of its whole widget
 * subtree, because a child that accepts a press would otherwise hide it. A menu outlives the call
 * that opens it, so its actions hold copies of the data and a guarded pointer to the context
 * widget.
 */
#include "shared/widgets/content_actions_region.h"

#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "platform/async/spawn.h"
#include "shared/widgets/add_to_deck_action.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/popup_menu_style.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>

namespace zyv {

namespace {

using MenuAction = std::function<QCoro::Task<>(QPointer<QWidget>)>;

// One menu line before it becomes a QAction. The action gets the context as a guarded pointer,
// since the widget can be destroyed while the action waits; a disabled item is still listed, in
// the disabled colour.
struct ContentMenuItem {
    QString icon;
    QString label;
    MenuAction action;
    bool enabled = true;
};

// Copies trimmed text and confirms it while the context is still there.
void copyText(const QPointer<QWidget>& context, const QString& text, const QString& confirmation)
{
    // Blank text leaves the clipboard as it was and shows no confirmation.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(trimmed);
    if (context)
        SnackBarHost::show(context, confirmation);
}

// The push is spawned, not awaited, so the caller does not wait for the page. Without a navigator
// above `context` nothing happens.
void pushFrom(QWidget* context, const QString& route, const QVariant& args)
{
    if (auto* navigator = Navigator::of(context))
        spawn(navigator->pushNamed(route, args), "content action");
}

// Both parameters are by value: they live in the coroutine frame and so outlast the menu item that
// supplied them.
QCoro::Task<> copyOption(QPointer<QWidget> context, ContentActionCopyOption option)
{
    const QString value = co_await option.resolveValue();
    // The resolver may have taken a while; if the widget has gone meanwhile, the clipboard is left
    // untouched.
    if (!context)
        co_return;
    copyText(context, value, option.label + QStringLiteral(" copied."));
}

// Takes the first destination that is set: the callback, then the verse, then the lexicon. A
// target with both a callback and a verse runs only the callback.
void open(QWidget* context, const ContentActionTarget& target)
{
    if (target.onOpen) {
        target.onOpen();
        return;
    }
    if (target.verseReference) {
        pushFrom(context, routes::read, QVariant::fromValue(*target.verseReference));
        return;
    }
    const QString query = target.lexiconQuery.value_or(QString()).trimmed();
    if (!query.isEmpty())
        pushFrom(context, routes::lexicon, query);
}

// Entries that the target does not support are left out; only copy options can appear disabled.
// Each action captures copies, because `target` and `entries` are references that may be gone when
// the user chooses.
std::vector<ContentMenuItem> menuItems(const ContentActionTarget& target,
                                       const std::vector<ContentActionMenuEntry>& entries)
{
    std::vector<ContentMenuItem> items;
    for (const auto& entry : entries) {
        // An entry without a handler gets a task that finishes at once, so the caller can spawn
        // the result either way.
        items.push_back({entry.icon, entry.label, [run = entry.onSelected](QPointer<QWidget> context) -> QCoro::Task<> {
                             return run ? run(context.data()) : []() -> QCoro::Task<> { co_return; }();
                         }});
    }
    // Adapts a plain function to MenuAction: it runs `fn` to its end and then returns a finished
    // task.
    auto now = [](auto fn) -> MenuAction {
        return [fn](QPointer<QWidget> context) -> QCoro::Task<> {
            fn(context);
            return []() -> QCoro::Task<> { co_return; }();
        };
    };
    if (target.canCopy()) {
        items.push_back({QStringLiteral("content_copy"), copyEntryLabel(target.kind),
                         now([text = target.copyText](QPointer<QWidget> c) { copyText(c, text, QStringLiteral("Copied.")); })});
    }
    for (const auto& option : target.copyOptions) {
        items.push_back({option.icon, option.label,
                         [option](QPointer<QWidget> c) { return copyOption(std::move(c), option); }, option.isEnabled()});
    }
    if (target.hasAppLink()) {
        items.push_back({QStringLiteral("link"), QStringLiteral("Copy link"), now([link = target.appLink](QPointer<QWidget> c) {
                             copyText(c, link, QStringLiteral("App link copied."));
                         })});
    }
    if (target.canOpen()) {
        // The target's own label comes first; a verse without one shows "Open verse".
        items.push_back({QStringLiteral("open_in_new"), target.openLabel.value_or(defaultOpenLabel(target.kind)),
                         now([target](QPointer<QWidget> c) {
                             if (c)
                                 open(c, target);
                         })});
    }
    if (target.canAddToDeck()) {
        items.push_back({QStringLiteral("playlist_add"), QStringLiteral("Add to deck"),
                         [candidates = target.deckCandidates](QPointer<QWidget> c) {
                             return openAddToDeck(std::move(c), candidates);
                         }});
    }
    // The link is required as well as the permission, because it is passed on as what the new
    // topic is about.
    if (target.allowDiscussion && target.hasAppLink()) {
        items.push_back({QStringLiteral("add_comment"), QStringLiteral("Discuss"),
                         now([link = target.appLink, title = target.label](QPointer<QWidget> c) {
                             if (c)
                                 pushFrom(c, routes::discuss, QVariant::fromValue(ForumLinkedTopicRouteArgs{link, title}));
                         })});
    }
    return items;
}

} // namespace

QMenu* showContentActions(QWidget* context, const ContentActionTarget& target,
                          const std::vector<ContentActionMenuEntry>& entries, const QPoint& globalPos)
{
    if (!context)
        return nullptr;
    const std::vector<ContentMenuItem> items = menuItems(target, entries);
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("contentActionsMenu"));
    // Nothing else deletes the menu at closing, as this function returns while it is still open. A
    // caller that keeps the returned pointer has to allow for that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    stylePopupMenu(menu, context);
    const QColor iconColor = context->palette().color(QPalette::WindowText);
    const QColor disabledColor = context->palette().color(QPalette::Disabled, QPalette::WindowText);
    QPointer<QWidget> guard(context);
    for (const auto& item : items) {
        QString label = item.label;
        // A single '&' in a menu text marks a shortcut letter, so it is doubled: "Q & A" is stored
        // as "Q && A" and shown as "Q & A".
        QAction* action = menu->addAction(AppIcon::icon(item.icon, item.enabled ? iconColor : disabledColor, 20),
                                          label.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(item.enabled);
        // `run` is copied because `items` is a local of this function and is gone before anything
        // can be chosen.
        QObject::connect(action, &QAction::triggered, menu, [guard, run = item.action] {
            if (guard)
                spawn(run(guard), "content menu action");
        });
    }
    menu->popup(globalPos);
    return menu;
}

ContentActionsRegion::ContentActionsRegion(ContentActionTarget target, QWidget* child,
                                           std::vector<ContentActionMenuEntry> menuEntries,
                                           ContentActionsBehavior behavior, QWidget* parent)
    : QWidget(parent), m_target(std::move(target)), m_child(child), m_entries(std::move(menuEntries)),
      m_behavior(behavior)
{
    setObjectName(QStringLiteral("contentActionsRegion"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    // The menu opens where the press began, not where the pointer has drifted since.
    connect(&m_pressTimer, &QTimer::timeout, this, [this] { showMenuAt(m_pressGlobal); });
    // Presses on the content reach its own widgets first; the region watches them there.
    installEventFilter(this);
    if (child)
        watch(child);
}

// Installs the filter on a widget and, recursively, on its child widgets. Watching a widget twice
// is harmless, because Qt moves a filter that is already installed instead of calling it twice.
// Other objects, such as layouts, are skipped.
void ContentActionsRegion::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* c : object->children())
        watch(c);
}

// Covers widgets added directly to the region; those added deeper down are caught by ChildAdded in
// eventFilter.
void ContentActionsRegion::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child() != this)
        watch(event->child());
}

// Stopping the timer first keeps a pending long press from opening a second menu, as when the
// right button is clicked while the left is held.
QMenu* ContentActionsRegion::showMenuAt(const QPoint& globalPos)
{
    m_pressTimer.stop();
    return showContentActions(this, m_target, m_entries, globalPos);
}

void ContentActionsRegion::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key has no pointer position of its own, so the centre of the region is used.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center()) : event->globalPos();
    showMenuAt(at);
    event->accept();
}

// Keeps the long-press timer up to date and always returns false, so the widgets still receive
// their clicks and drags.
bool ContentActionsRegion::handlePointer(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressGlobal = mouse->globalPosition().toPoint();
            // A press that the child ignores is seen again on the region; start() then just
            // restarts the same wait from the same point.
            m_pressTimer.start();
        } else {
            m_pressTimer.stop();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Small jitter is allowed. With a drag distance of 10, a move of 5 across and 5 down gives
        // 10 and keeps the press; 6 and 5 give 11 and cancel it.
        if (m_pressTimer.isActive() && (mouse->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >
                                           QGuiApplication::styleHints()->startDragDistance())
            m_pressTimer.stop();
        break;
    }
    case QEvent::MouseButtonRelease:
    // Qt sends the second press of a double click as this event, so it ends a wait and does not
    // begin one.
    case QEvent::MouseButtonDblClick:
    case QEvent::Hide:
        m_pressTimer.stop();
        break;
    default: break;
    }
    return false;
}

bool ContentActionsRegion::eventFilter(QObject* watched, QEvent* event)
{
    // An opaque region takes the request before the child sees it, and returning true keeps it
    // from the child. The region's own event is left to contextMenuEvent, as is one that the
    // children ignore in the other mode.
    if (event->type() == QEvent::ContextMenu && watched != this && m_behavior == ContentActionsBehavior::opaque) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const QPoint at = menuEvent->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                              : menuEvent->globalPos();
        showMenuAt(at);
        return true;
    }
    // Content built later has to be watched too, or presses on it would go unnoticed.
    if (event->type() == QEvent::ChildAdded && watched != this)
        watch(static_cast<QChildEvent*>(event)->child());
    // A press that a child accepts would never reach the region: the filter sees it on the way.
    // The region's own events come here too; a press on both the child and the region counts once.
    if (watched == this || watched->isWidgetType())
        return handlePointer(event);
    return false;
}

} // namespace zyv

#include "moc_content_actions_region.cpp"
