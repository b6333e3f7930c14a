/*
 * Queues short messages and presents them one at a time in a bar laid over a page area. A message
 * enters through showMessage, which presents it at once, puts it in place of one of its kind or
 * text, or leaves it in m_waiting. The countdown, the dismiss button, withdrawals and the action
 * button all end in hide(), which drops m_shown and lets showNext() present the front of the queue
 * or hide the frame. Two function-local lists, of live hosts and of widgets to keep clear of, are
 * shared by the hosts; a single event filter watches the widgets and has the shown bars placed
 * again. These lists and the widgets belong to the GUI thread.
 */
#include "ui/snack_bar.h"

#include "shared/widgets/themed_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace zyv {

namespace {

// The hosts alive, in the order they were made: finding the one of a window then does not walk
// the window's widgets (a long forum thread holds thousands, and a poll shows a message).
std::vector<QPointer<SnackBarHost>>& liveHosts()
{
    static std::vector<QPointer<SnackBarHost>> hosts;
    return hosts;
}

// The widgets snack bars keep clear of, and what re-places the shown bars when one of them moves,
// appears or goes.
std::vector<QPointer<QWidget>>& keepClearWidgets()
{
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}

// One filter serves all marked widgets. It observes their events without consuming them.
class KeepClearWatcher final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            schedule();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void schedule()
    {
        if (m_queued)
            return;
        // A layout pass can move several widgets at once, so the first event queues one placement
        // and the rest find the flag set. The queued call runs after the current event, when the
        // other geometry changes of that pass are in as well.
        m_queued = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the bars are placed, so that a change caused by the placing queues a
            // new pass.
            m_queued = false;
            for (const QPointer<SnackBarHost>& host : liveHosts())
                if (host && !host->isHidden())
                    QMetaObject::invokeMethod(host, "replace", Qt::DirectConnection);
        }, Qt::QueuedConnection);
    }
    bool m_queued = false;
};

KeepClearWatcher& keepClearWatcher()
{
    // Owned by the application object, which must therefore exist before the first keepClear call.
    static auto* watcher = new KeepClearWatcher(qApp);
    return *watcher;
}

} // namespace

void SnackBarHost::keepClear(QWidget* widget)
{
    if (!widget)
        return;
    // Widgets destroyed since the last call leave null pointers behind; they are swept here, and
    // place() skips those that remain.
    std::erase_if(keepClearWidgets(), [](const QPointer<QWidget>& w) { return w.isNull(); });
    keepClearWidgets().push_back(widget);
    widget->installEventFilter(&keepClearWatcher());
}

SnackBarHost::SnackBarHost(QWidget* area)
    : QFrame(area), m_area(area), m_label(new QLabel(this)), m_action(new QToolButton(this)),
      m_dismiss(new QToolButton(this))
{
    std::erase_if(liveHosts(), [](const QPointer<SnackBarHost>& host) { return host.isNull(); });
    liveHosts().push_back(this);
    setObjectName(QStringLiteral("snackBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_action->setObjectName(QStringLiteral("snackBarAction"));
    m_action->setAutoRaise(true);
    m_action->setCursor(Qt::PointingHandCursor);
    QFont bold = m_action->font();
    bold.setBold(true);
    m_action->setFont(bold);
    m_action->hide();
    layout->addWidget(m_action);
    m_dismiss->setObjectName(QStringLiteral("snackBarDismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->hide();
    layout->addWidget(m_dismiss);
    connect(m_action, &QToolButton::clicked, this, &SnackBarHost::pressAction);
    connect(m_dismiss, &QToolButton::clicked, this, &SnackBarHost::hide);
    // hide(), present() and remainingMs() use the countdown without a null check, so it is set
    // before any message can arrive.
    setCountdown(std::make_unique<TimerCountdown>());
    area->installEventFilter(this);
    // The base class hide: an explicitly hidden child stays hidden when its parent is first shown,
    // and showMessage takes isHidden() to mean that the bar is free.
    QFrame::hide();
}

SnackBarHost::~SnackBarHost() = default;

SnackBarHost::MessageId SnackBarHost::showMessage(const QString& text, std::chrono::milliseconds duration,
                                                  std::optional<SnackBarAction> action, const QString& kind)
{
    // Counted up before use, so the first id is 1 and 0 stays free to name none.
    const MessageId id = ++m_lastId;
    Message message{text, duration, std::move(action), kind, id};
    if (isHidden() || !m_shown) {
        present(std::move(message));
        return id;
    }
    const bool sameKind = !kind.isEmpty() && kind == m_shown->kind;
    const bool sameText = text == m_shown->text && !message.action && !m_shown->action;
    if (sameKind || sameText) {
        present(std::move(message));
        return id;
    }
    // A waiting message that is replaced keeps its place in the queue but takes the new id, so the
    // old id no longer withdraws anything.
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Message& m) {
        return (!kind.isEmpty() && m.kind == kind) || (m.text == text && !m.action && !message.action);
    });
    if (waiting != m_waiting.end())
        *waiting = std::move(message);
    else
        m_waiting.push_back(std::move(message));
    // With A (action) shown and B arriving, the queue becomes B, A; B is presented and A waits
    // behind it with its id and action intact.
    if (m_shown->action) {
        // It waits for the learner: the others come first, and it returns after them.
        m_waiting.push_back(std::move(*m_shown));
        m_shown.reset();
        showNext();
        return id;
    }
    // The shown message yields once it has been up long enough to be read.
    const auto left = std::max(std::chrono::milliseconds(kMinimumShownMs) - shownFor(), std::chrono::milliseconds(0));
    // The time is shortened, never extended. After 500 ms of a 4000 ms message, 1000 ms of the
    // minimum are left against 3500 remaining, so it restarts with 1000; after 2000 ms it restarts
    // with 0. A message already due sooner keeps its time.
    if (m_countdown->remaining() > left)
        m_countdown->start(left);
    return id;
}

void SnackBarHost::withdraw(MessageId id)
{
    if (id != 0)
        withdrawWhere([id](const Message& m) { return m.id == id; });
}

void SnackBarHost::withdrawKind(const QString& kind)
{
    if (!kind.isEmpty())
        withdrawWhere([&kind](const Message& m) { return m.kind == kind; });
}

void SnackBarHost::withdrawWhere(const std::function<bool(const Message&)>& matches)
{
    // The queue is filtered first, because hide() presents the next waiting message and could
    // otherwise bring up one that is being withdrawn.
    std::erase_if(m_waiting, matches);
    if (m_shown && matches(*m_shown))
        hide();
}

void SnackBarHost::present(Message message)
{
    m_shown = std::move(message);
    const Message& shown = *m_shown;
    m_label->setText(shown.text);
    // A copy: m_shown keeps its own callback, which it needs if the message goes back to the
    // queue.
    m_onAction = shown.action ? shown.action->onPressed : std::function<void()>();
    // A label may hold "&": doubled, so that it shows and is no shortcut.
    m_action->setText(shown.action ? QString(shown.action->label).replace(QLatin1Char('&'), QStringLiteral("&&")) : QString());
    m_action->setVisible(shown.action.has_value());
    m_dismiss->setVisible(shown.action.has_value());
    // Inverse colours, as snack bars are drawn over the page.
    QPalette p = palette();
    // Read from the area, since the bar's own palette is already inverted after the first message.
    const QPalette base = m_area ? m_area->palette() : palette();
    p.setColor(QPalette::Window, base.color(QPalette::WindowText));
    p.setColor(QPalette::WindowText, base.color(QPalette::Window));
    p.setColor(QPalette::ButtonText, base.color(QPalette::Window));
    setPalette(p);
    m_label->setPalette(p);
    m_action->setPalette(p);
    m_dismiss->setPalette(p);
    if (shown.action)
        setThemedIcon(m_dismiss, QStringLiteral("close"), 18);
    // Placed after the text and buttons are set, as the height depends on them.
    place();
    QFrame::show();
    raise();
    // A message with an action waits for the learner.
    if (shown.action)
        m_countdown->stop();
    else
        m_countdown->start(shown.duration);
    // Restarted on each presentation, so a repeated text also begins its minimum time anew.
    m_shownClock.start();
    emit messageShown(shown.text);
}

void SnackBarHost::showNext()
{
    if (m_waiting.empty()) {
        m_shown.reset();
        QFrame::hide();
        return;
    }
    Message next = std::move(m_waiting.front());
    m_waiting.pop_front();
    present(std::move(next));
}

std::chrono::milliseconds SnackBarHost::shownFor() const
{
    if (!m_shown || m_shown->action || !m_shownClock.isValid())
        return {};
    return std::chrono::milliseconds(m_shownClock.elapsed());
}

void SnackBarHost::setCountdown(std::unique_ptr<Countdown> countdown)
{
    // The old countdown is stopped before it is released. The new one must not be null; its
    // callback captures this host, which owns it.
    if (m_countdown)
        m_countdown->stop();
    m_countdown = std::move(countdown);
    m_countdown->setOnExpired([this] { hide(); });
}

// Also the countdown's expiry handler. The frame itself stays up when another message is waiting.
void SnackBarHost::hide()
{
    m_countdown->stop();
    m_onAction = {};
    m_shown.reset();
    showNext();
}

void SnackBarHost::clear()
{
    m_waiting.clear();
    hide();
}

void SnackBarHost::pressAction()
{
    // Taken out first, because hide() clears m_onAction. The callback runs last, when the next
    // message is already up, so it may show a message of its own.
    auto onPressed = std::move(m_onAction);
    hide();
    if (onPressed)
        onPressed();
}

QString SnackBarHost::currentText() const { return isVisible() ? m_label->text() : QString(); }

QString SnackBarHost::actionLabel() const
{
    // Undoes the doubling done in present(): "Save && close" reads back as "Save & close".
    return isVisible() && m_action->isVisibleTo(this) ? m_action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                                                      : QString();
}

void SnackBarHost::place()
{
    if (!m_area)
        return;
    // At least 16 pixels stay free on both sides: an area 400 wide gives a bar of 368 at x 16, one
    // 1000 wide a bar of 600 at x 200.
    const int w = std::min(m_area->width() - 32, 600);
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    const int x = (m_area->width() - w) / 2;
    // What to keep clear of, in the area's coordinates: a bar docked at the bottom of the area
    // lifts the bottom edge; anything else must not be covered.
    int bottom = m_area->height() - 16;
    std::vector<QRect> clear;
    for (const QPointer<QWidget>& widget : keepClearWidgets()) {
        if (!widget || !widget->isVisible() || widget->window() != m_area->window() || widget == this)
            continue;
        // Both positions are taken relative to the window, so the widget need not be a child of
        // the area.
        const QRect r(widget->mapTo(m_area->window(), QPoint(0, 0)) - m_area->mapTo(m_area->window(), QPoint(0, 0)),
                      widget->size());
        if (!r.intersects(m_area->rect()))
            continue;
        // In an area 800 high, a bar 56 high at top 744 has its bottom at 799, which passes 798,
        // and is lower than 266; the bottom edge then rises from 784 to 736. Taller widgets, or
        // ones ending higher up, are weighed by overlap instead.
        if (r.bottom() >= m_area->height() - 2 && r.height() < m_area->height() / 3)
            bottom = std::min(bottom, r.top() - 8);
        else
            clear.push_back(r);
    }
    // Covered pixels in total; a widget that does not meet the candidate gives an empty rectangle
    // and adds 0.
    const auto overlap = [&clear](const QRect& candidate) {
        int area = 0;
        for (const QRect& r : clear) {
            const QRect both = r.intersected(candidate);
            area += both.width() * both.height();
        }
        return area;
    };
    QRect atBottom(x, bottom - h, w, h);
    const QRect atTop(x, 16, w, h);
    // The top is chosen when it covers strictly less; on a tie the bar stays at the bottom.
    if (overlap(atBottom) > 0 && overlap(atTop) < overlap(atBottom))
        atBottom = atTop;
    setGeometry(atBottom);
}

void SnackBarHost::replace()
{
    place();
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // Not isVisible(): a message shown before its window is shown must still follow the area's
    // first real size.
    if (watched == m_area && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}

SnackBarHost* SnackBarHost::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    if (!window)
        return nullptr;
    // Hosts are tried in the order they were made, so the oldest match in a window wins.
    for (const QPointer<SnackBarHost>& host : liveHosts()) {
        if (host && host != window && host->window() == window && host->objectName() == QLatin1String("snackBar"))
            return host;
    }
    return nullptr;
}

void SnackBarHost::show(const QWidget* widget, const QString& text)
{
    if (auto* host = of(widget))
        host->showMessage(text);
}

} // namespace zyv

#include "moc_snack_bar.cpp"
