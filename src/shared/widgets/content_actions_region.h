#pragma once

#include "shared/widgets/content_action_target.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMenu;

namespace zyv {

// Opens the context menu of a piece of content at a global position: the screen's own entries,
// then copy, copy options, copy link, open, add to deck and discuss, as the target allows. The
// menu is shown without blocking and deletes itself when it closes; chosen actions run with
// `context` and stop when it is gone. Returns the menu, or null when there is nothing to offer.
// Views that paint many items themselves (the reader's words) call it directly.
QMenu* showContentActions(QWidget* context, const ContentActionTarget& target,
                          const std::vector<ContentActionMenuEntry>& entries, const QPoint& globalPos);

// How a region takes part in hit-testing: `opaque` takes every right click and long press inside
// its bounds (verse rows), `deferToChild` leaves them to a child that handles them itself.
enum class ContentActionsBehavior { deferToChild, opaque };

// Wraps a piece of content and gives it the content menu: right click, the Menu key (at the
// centre) and a long press of the left button (cancelled by release or by a move past the drag
// distance) open it at the pointer.
class ContentActionsRegion : public QWidget {
    Q_OBJECT
public:
    ContentActionsRegion(ContentActionTarget target, QWidget* child, std::vector<ContentActionMenuEntry> menuEntries = {},
                         ContentActionsBehavior behavior = ContentActionsBehavior::deferToChild,
                         QWidget* parent = nullptr);

    const ContentActionTarget& target() const { return m_target; }
    void setTarget(ContentActionTarget target) { m_target = std::move(target); }
    QWidget* child() const { return m_child; }
    bool isLongPressPending() const { return m_pressTimer.isActive(); }

    // Opens the menu at a global position (what the gestures do).
    QMenu* showMenuAt(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void watch(QObject* object);
    bool handlePointer(QEvent* event);

    ContentActionTarget m_target;
    QPointer<QWidget> m_child;
    std::vector<ContentActionMenuEntry> m_entries;
    ContentActionsBehavior m_behavior;
    QTimer m_pressTimer;
    QPoint m_pressGlobal;
};

} // namespace zyv
