/*
 * Turns arrow presses inside a page into calls of two asynchronous step callbacks, one for each
 * axis. focusChanged() keeps an application-wide event filter installed just while the focus is
 * inside, eventFilter() decides whether a press counts and in which direction, and runStep()
 * awaits the callback. m_filtering records whether the filter is installed, and m_busy is held
 * from the start of a step to its end.
 */
#include "shared/widgets/page_arrow_navigation.h"

#include "ui/navigator.h"
#include "platform/async/spawn.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zyv {

PageArrowNavigation::PageArrowNavigation(QWidget* child, Step onVerticalStep, Step onHorizontalStep, QWidget* parent)
    : QWidget(parent), m_child(child), m_vertical(std::move(onVerticalStep)), m_horizontal(std::move(onHorizontalStep))
{
    setObjectName(QStringLiteral("pageArrowNavigation"));
    // Lets the widget hold the focus itself, which showEvent() relies on when nothing inside the
    // page has it.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    connect(qApp, &QApplication::focusChanged, this, &PageArrowNavigation::focusChanged);
}

PageArrowNavigation::~PageArrowNavigation()
{
    // The children are deleted after this body, and a focused child that goes emits focusChanged:
    // the slot must not run on a half-destroyed navigation.
    disconnect(qApp, &QApplication::focusChanged, this, &PageArrowNavigation::focusChanged);
    if (m_filtering)
        qApp->removeEventFilter(this);
}

// Takes the focus on the first show so that arrows work without a click. A focus already inside
// the page is kept, and later shows do not move it.
void PageArrowNavigation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

void PageArrowNavigation::focusChanged(QWidget*, QWidget* now)
{
    // isAncestorOf() is false for the widget itself, hence the separate comparison.
    const bool inside = now && (now == this || isAncestorOf(now));
    // Moving between two widgets of the page changes nothing, so the filter is installed and
    // removed once per entry and exit.
    if (inside == m_filtering)
        return;
    m_filtering = inside;
    if (inside)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Walks up the parents because the focus may sit on an inner part of a field. The window itself is
// still tested before the walk stops, and a combo box counts only when it is editable.
bool PageArrowNavigation::isTextField(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
            || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool PageArrowNavigation::pageIsCurrent() const
{
    const Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return true;
    const Route* route = navigator->routeOf(this);
    return !route || route == navigator->top();   // a page without a route counts as current
}

bool PageArrowNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key event travels from the focus widget up its parents; decide once, at the first.
    QWidget* focused = QApplication::focusWidget();
    if (watched != focused || !focused || !(focused == this || isAncestorOf(focused)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is not in this mask, so arrows that the platform reports with it still
    // step.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    if (isTextField(focused) || !pageIsCurrent())
        return false;
    int direction = 0;
    bool vertical = true;
    switch (key->key()) {
    case Qt::Key_Up: direction = -1; break;
    case Qt::Key_Down: direction = 1; break;
    case Qt::Key_Left: direction = -1; vertical = false; break;
    case Qt::Key_Right: direction = 1; vertical = false; break;
    default: return false;
    }
    // Comes after the switch, so a running step swallows arrows alone and other keys still get
    // through.
    if (m_busy)
        return true;
    const Step& step = vertical ? m_vertical : m_horizontal;
    if (step)
        spawn(runStep(step, direction), "page arrow step");
    return true;
}

// Takes the callback by value, so it lives in the coroutine even if the page is destroyed during
// the wait. m_busy is cleared on success and on failure alike, or one failed step would block the
// arrows for good. The exception goes on to the caller.
QCoro::Task<> PageArrowNavigation::runStep(Step step, int direction)
{
    QPointer<PageArrowNavigation> self(this);
    m_busy = true;
    try {
        co_await step(direction);
    } catch (...) {
        if (self)
            self->m_busy = false;
        throw;
    }
    if (self)
        self->m_busy = false;
}

} // namespace zyv

#include "moc_page_arrow_navigation.cpp"
