/*
 * Gives assistive technology access to the word blocks a ReadingScrollView paints without widgets.
 * The factory claims only the viewport of such a view, and the list interface it returns creates a
 * child for a block the first time one is asked for. A child keeps just a flat index over the
 * blocks of all rows and resolves it again at each query, so it describes whatever block now holds
 * that position. Both classes hold the view through a QPointer and fall back to empty or default
 * answers once it is gone.
 */
#include "features/read/view/reading_view_accessibility.h"

#include "features/read/view/reading_scroll_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace zyv {

namespace {

// Subtracts whole rows until the rest fits: with rows of 3 and 2 blocks, index 4 becomes row 1,
// block 1. An index past the end gives {-1, -1}; a negative one is not caught here, so child()
// rejects it before storing it.
std::pair<int, int> blockOfIndex(const ReadingScrollView& view, int index)
{
    for (int r = 0; r < view.rowCount(); ++r) {
        const int n = int(view.row(r).blocks.size());
        if (index < n)
            return {r, index};
        index -= n;
    }
    return {-1, -1};
}

int blockCount(const ReadingScrollView& view)
{
    int n = 0;
    for (int r = 0; r < view.rowCount(); ++r)
        n += int(view.row(r).blocks.size());
    return n;
}

class ReadingWordAccessible : public QAccessibleInterface {
public:
    ReadingWordAccessible(ReadingScrollView* view, int index) : m_view(view), m_index(index) {}

    // Counted anew on each call, so a child left over from longer content turns invalid when the
    // blocks shrink below its index.
    bool isValid() const override { return m_view && m_index < blockCount(*m_view); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto [r, b] = m_view ? blockOfIndex(*m_view, m_index) : std::pair{-1, -1};
        if (r < 0 || t != QAccessible::Name)
            return {};
        return m_view->row(r).geometry[size_t(b)].accessibleLabel();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto [r, b] = m_view ? blockOfIndex(*m_view, m_index) : std::pair{-1, -1};
        if (r < 0)
            return {};
        // The id lookup answers in viewport coordinates, while accessibility wants global ones. A
        // word without a rectangle yields an empty one.
        const auto rect = m_view->wordRect(m_view->row(r).blocks[size_t(b)].word.wordId);
        return rect ? QRect(m_view->viewport()->mapToGlobal(rect->topLeft()), rect->size()) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto [r, b] = m_view ? blockOfIndex(*m_view, m_index) : std::pair{-1, -1};
        return r >= 0 && m_view->row(r).blocks[size_t(b)].actionable ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QRect area(m_view ? m_view->viewport()->mapToGlobal(QPoint()) : QPoint(),
                         m_view ? m_view->viewport()->size() : QSize());
        // Both rectangles are global. An empty one intersects nothing, so a block without a place
        // counts as invisible too.
        s.invisible = !area.intersects(rect());
        s.offscreen = s.invisible;
        return s;
    }

private:
    QPointer<ReadingScrollView> m_view;
    int m_index;
};

class ReadingViewportAccessible : public QAccessibleWidget {
public:
    ReadingViewportAccessible(QWidget* viewport, ReadingScrollView* view)
        : QAccessibleWidget(viewport, QAccessible::List)
        , m_view(view)
    {
    }
    ~ReadingViewportAccessible() override
    {
        // Registration handed the children to QAccessible, so they are released there by id and
        // not with delete.
        for (const auto id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_view ? blockCount(*m_view) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (!m_view || index < 0 || index >= childCount())
            return nullptr;
        // One interface per index is kept for reuse, even across content changes, because
        // indexOfChild() compares pointers.
        if (const auto it = m_children.constFind(index); it != m_children.cend())
            return QAccessible::accessibleInterface(*it);
        auto* iface = new ReadingWordAccessible(m_view, index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Finds only children that child() has already handed out.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(*it) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!m_view)
            return nullptr;
        const ReadingHit hit = m_view->hitAt(m_view->viewport()->mapFromGlobal(QPoint(x, y)));
        if (hit.block < 0)
            return nullptr;
        // The reverse of blockOfIndex: block 1 of row 1 after a row of 3 blocks is child 4.
        int index = hit.block;
        for (int r = 0; r < hit.row; ++r)
            index += int(m_view->row(r).blocks.size());
        return child(index);
    }

private:
    QPointer<ReadingScrollView> m_view;
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* readingViewportFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // A scroll area has other child widgets as well, so the parent's type alone does not identify
    // the viewport. Returning null leaves the object to other factories.
    auto* view = qobject_cast<ReadingScrollView*>(widget->parentWidget());
    if (!view || view->viewport() != widget)
        return nullptr;
    return new ReadingViewportAccessible(widget, view);
}

} // namespace

void installReadingViewAccessibility()
{
    // The static initializer runs once, so repeated calls install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(readingViewportFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zyv
