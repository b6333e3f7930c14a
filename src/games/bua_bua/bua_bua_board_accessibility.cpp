/*
 * Presents painted bubbles to Qt's accessibility layer as if they were child widgets. The board's
 * interface lists the handle objects that BuaBuaBoard keeps among its children, and wraps each in
 * an interface that reads its name, rectangle and selection from the handle's properties. The list
 * is collected anew on each request, so it follows the last adopted frame. Child interfaces are
 * registered with Qt and remembered by id, which lets repeated requests return the same one.
 */
#include "games/bua_bua/bua_bua_board_accessibility.h"

#include "games/bua_bua/bua_bua_board.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace zyv {

namespace {

// The named handles of the bubbles now on the board, in drawing order.
QList<QObject*> bubbleHandles(const BuaBuaBoard* board)
{
    QList<QObject*> out;
    if (!board)
        return out;
    // Other children, such as the board's timer, are left out by the name prefix, which must equal
    // the one the board gives its handles.
    for (QObject* child : board->children())
        if (child->objectName().startsWith(QLatin1String("bua-bua-bubble-")))
            out << child;
    return out;
}

// Holds no copy of the bubble's data. Both pointers clear themselves when their object dies, so an
// interface still held by a client after its bubble popped reports itself invalid.
class BuaBuaBubbleAccessible : public QAccessibleInterface {
public:
    BuaBuaBubbleAccessible(BuaBuaBoard* board, QObject* handle) : m_board(board), m_handle(handle) {}

    bool isValid() const override { return m_board && m_handle; }
    QObject* object() const override { return m_handle; }
    QWindow* window() const override { return m_board ? m_board->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_board.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // The other kinds of text, such as description or value, are empty.
        return t == QAccessible::Name && m_handle ? m_handle->property("text").toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Grown outwards to whole pixels: an extent from 10.4 to 50.6 becomes 10 to 51. The
        // accessibility layer expects screen coordinates, hence the mapping.
        const QRect local = m_handle->property("rect").toRectF().toAlignedRect();
        return QRect(m_board->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Selection is expressed as a checked button, so a screen reader can announce it.
        s.checkable = true;
        s.checked = m_handle && m_handle->property("selected").toBool();
        return s;
    }

private:
    QPointer<BuaBuaBoard> m_board;
    QPointer<QObject> m_handle;
};

// The board as a list. It owns the registrations of the child interfaces it makes and deletes them
// with itself.
class BuaBuaBoardAccessible : public QAccessibleWidget {
public:
    explicit BuaBuaBoardAccessible(BuaBuaBoard* board) : QAccessibleWidget(board, QAccessible::List), m_board(board) {}
    ~BuaBuaBoardAccessible() override
    {
        for (const auto id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(bubbleHandles(m_board).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QObject*> handles = bubbleHandles(m_board);
        if (index < 0 || index >= handles.size())
            return nullptr;
        QObject* handle = handles.at(index);
        // A new handle may get the address of a deleted one. The interface remembered for that
        // address is then gone or no longer valid, and a fresh one takes its place in the map.
        if (const auto it = m_children.constFind(handle); it != m_children.cend())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it); known && known->isValid())
                return known;
        auto* iface = new BuaBuaBubbleAccessible(m_board, handle);
        // Registering hands the interface to Qt's cache; the id kept here is what finds and
        // deletes it later.
        m_children.insert(handle, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(bubbleHandles(m_board).indexOf(child->object())) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QList<QObject*> handles = bubbleHandles(m_board);
        // Goes backwards so that, where bubbles overlap, the one drawn last is found first.
        for (int i = int(handles.size()) - 1; i >= 0; --i) {
            QAccessibleInterface* candidate = child(i);
            if (candidate && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

private:
    QPointer<BuaBuaBoard> m_board;
    mutable QHash<QObject*, QAccessible::Id> m_children;
};

// Qt asks this for objects of many classes; null for the others lets another factory answer.
QAccessibleInterface* buaBuaBoardFactory(const QString&, QObject* object)
{
    auto* board = qobject_cast<BuaBuaBoard*>(object);
    return board ? new BuaBuaBoardAccessible(board) : nullptr;
}

} // namespace

void installBuaBuaBoardAccessibility()
{
    // Run by each board's constructor, but the static initialiser installs the factory once in the
    // process.
    static const bool installed = [] {
        QAccessible::installFactory(buaBuaBoardFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zyv
