/*
 * Turns Qt events around a wrapped prompt into calls on its timing object. Route, window focus and
 * application signals, together with the configuration, set the blocking reasons, while an event
 * filter over the child's widget tree reports the kind of input used. Separately, a change that
 * may reveal the prompt schedules a rendered check, the next paint queues it, and a zero-delay
 * timer runs it once control is back in the event loop. That check marks the timing ready and
 * fires the rendered callback if nothing blocks the prompt.
 */
#include "features/play/game_flow/scoring_prompt_observer.h"

#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/navigator.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace zyv {

namespace {

const QString kInterrupted = QStringLiteral("interrupted");
const QString kLoading = QStringLiteral("loading");
const QString kOverlay = QStringLiteral("overlay");
const QString kBackground = QStringLiteral("background");

// Touch pads and pens count as touch. The device type decides first; the pointer type is a
// fallback for a pen whose device reports some other type.
QString inputClassOf(const QPointerEvent* event)
{
    const QPointingDevice* device = event->pointingDevice();
    if (!device)
        return QStringLiteral("unknown");
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
        return QStringLiteral("mouse");
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::TouchPad:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return QStringLiteral("touch");
    default:
        break;
    }
    // A stylus held the other way round reports an eraser pointer.
    if (device->pointerType() == QPointingDevice::PointerType::Pen
        || device->pointerType() == QPointingDevice::PointerType::Eraser)
        return QStringLiteral("touch");
    return QStringLiteral("unknown");
}

} // namespace

ScoringPromptObserver::ScoringPromptObserver(QWidget* child, Configuration configuration, QWidget* parent)
    : QWidget(parent), m_child(child), m_config(std::move(configuration))
{
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Widgets already inside the child are covered here; ones added later arrive through
    // ChildAdded in the filter.
    watch(child);
    onScopeChanged(this, [this] { dependenciesChanged(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScoringPromptObserver::onApplicationStateChanged);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ScoringPromptObserver::onFocusWindowChanged);
    m_lastFocusWindow = QGuiApplication::focusWindow();
    scheduleRenderedCheck();
    updateTiming();
}

ScoringPromptObserver::~ScoringPromptObserver()
{
    // A prompt taken away while its timing is open was not answered in one piece.
    if (m_config.timing)
        m_config.timing->setBlocked(kInterrupted, true);
    appRouteObserver().unsubscribe(this);
}

void ScoringPromptObserver::setConfiguration(Configuration configuration)
{
    ScoringPromptTiming* old = m_config.timing;
    m_config = std::move(configuration);
    // The old timing is called after the swap, so it must still be alive here. It stays
    // interrupted, because updateTiming() touches the new one alone. Passing the same timing again
    // just refreshes its reasons.
    if (m_config.timing != old) {
        if (old)
            old->setBlocked(kInterrupted, true);
        scheduleRenderedCheck();
    }
    updateTiming();
}

// Filters the widget and its descendants at any depth. Watching a widget twice is harmless, as Qt
// keeps one installation per filter object.
void ScoringPromptObserver::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (auto* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool ScoringPromptObserver::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(added);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (m_config.timing)
            m_config.timing->setInputClass(inputClassOf(static_cast<QPointerEvent*>(event)));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // A release or a shortcut query leaves the input class as it was; the press alone sets it
        // to keyboard.
        if (m_config.timing && event->type() == QEvent::KeyPress)
            m_config.timing->setInputClass(QStringLiteral("keyboard"));
        break;
    case QEvent::Paint:
        // The child can repaint without this wrapper being painted, so its own paint also counts
        // as a frame.
        if (watched == m_child)
            queueRenderedCheck();
        break;
    default:
        break;
    }
    return false;   // the prompt still receives every event
}

void ScoringPromptObserver::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    queueRenderedCheck();
}

// Moves the route subscription when this widget lands under another route or navigator. The old
// subscription and connection go first, otherwise changes on the former navigator would still
// alter the overlay state.
void ScoringPromptObserver::dependenciesChanged()
{
    Navigator* navigator = Navigator::of(this);
    const Route* route = navigator ? navigator->routeOf(this) : nullptr;
    if (route != m_route || navigator != m_navigator) {
        appRouteObserver().unsubscribe(this);
        disconnect(m_routesChanged);
        m_route = route;
        m_navigator = navigator;
        // Set directly rather than through setOverlay(), since updateTiming() below sends it on.
        // Without a route the prompt is never considered covered.
        m_overlay = route && navigator->top() != route;
        if (route) {
            appRouteObserver().subscribe(this, route);
            // The shared observer reports pages only; a dialog or sheet over the game covers it too.
            m_routesChanged = connect(navigator, &Navigator::routesChanged, this, [this] {
                if (m_navigator && m_route)
                    setOverlay(m_navigator->top() != m_route);
            });
        }
    }
    updateTiming();
}

void ScoringPromptObserver::updateTiming()
{
    ScoringPromptTiming* timing = m_config.timing;
    if (!timing)
        return;
    // Each reason is sent whether set or cleared, so a timing that has just been swapped in starts
    // from the present state. Pausing shares its reason with replacement and destruction.
    timing->setBlocked(kInterrupted, m_config.paused);
    timing->setBlocked(kLoading, m_config.loading);
    timing->setBlocked(kOverlay, m_overlay);
    timing->setBlocked(kBackground, !(m_viewFocused && lifecycleResumed()));
    scheduleRenderedCheck();
    timing->setDeviceClass(QStringLiteral("desktop"));
}

void ScoringPromptObserver::scheduleRenderedCheck()
{
    m_checkFor = m_config.timing;
    m_checkScheduled = true;
    // Requests a paint, because the check is queued from a paint and an idle prompt might not get
    // one by itself.
    update();
}

// One flag says a check is wanted, the other that a timer is already waiting. If wrapper and child
// both paint in one frame, the second call returns early and a single check runs.
void ScoringPromptObserver::queueRenderedCheck()
{
    if (!m_checkScheduled || m_checkQueued)
        return;
    m_checkQueued = true;
    // After the frame: the paint that queued it has been drawn by the time the timer fires.
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        if (!m_checkScheduled)
            return;
        m_checkScheduled = false;
        runRenderedCheck(m_checkFor);
    });
}

void ScoringPromptObserver::runRenderedCheck(ScoringPromptTiming* scheduledFor)
{
    ScoringPromptTiming* timing = m_config.timing;
    // A check meant for a timing that has since been replaced is dropped.
    if (!timing || timing != scheduledFor)
        return;
    timing->ready();
    if (timing->isFinished() || timing == m_reportedTiming || !m_config.onRendered)
        return;
    // A blocked prompt is not recorded as reported, so the check scheduled when the block lifts
    // can still report it.
    if (m_config.paused || m_config.loading || m_overlay || !m_viewFocused || !routeIsCurrent() || !lifecycleResumed())
        return;
    // Recorded before the call, so a check that runs while the callback is still busy cannot
    // report the same timing again.
    m_reportedTiming = timing;
    m_config.onRendered();
}

void ScoringPromptObserver::didPushNext()
{
    setOverlay(true);
}

void ScoringPromptObserver::didPopNext()
{
    // The page that closed may have left a dialog above this route, so the navigator is asked
    // instead of assuming the prompt is uncovered.
    setOverlay(m_navigator && m_route && m_navigator->top() != m_route);
}

void ScoringPromptObserver::setOverlay(bool overlay)
{
    // Page callbacks and routesChanged can both report one change; the second has no effect.
    if (overlay == m_overlay)
        return;
    m_overlay = overlay;
    if (m_config.timing)
        m_config.timing->setBlocked(kOverlay, overlay);
    if (!overlay)
        scheduleRenderedCheck();
}

void ScoringPromptObserver::onApplicationStateChanged(Qt::ApplicationState state)
{
    m_lifecycle = state;
    if (m_config.timing)
        m_config.timing->setBlocked(kBackground, !(m_viewFocused && state == Qt::ApplicationActive));
    scheduleRenderedCheck();
}

void ScoringPromptObserver::onFocusWindowChanged(QWindow* window)
{
    // Null until the top-level widget has a native window. Both tests below are then false, and
    // the view keeps its initial focused state.
    QWindow* own = ownWindow();
    const bool had = own && m_lastFocusWindow == own;
    const bool has = own && window == own;
    // Stored before the early return, so the next change is compared with the window that really
    // had focus last.
    m_lastFocusWindow = window;
    if (had == has)
        return;   // focus moved between other windows
    m_viewFocused = has;
    updateTiming();
}

bool ScoringPromptObserver::lifecycleResumed() const
{
    return !m_lifecycle || *m_lifecycle == Qt::ApplicationActive;
}

bool ScoringPromptObserver::routeIsCurrent() const
{
    // A prompt outside any route counts as current; one whose navigator has been destroyed does
    // not.
    return !m_route || (m_navigator && m_navigator->top() == m_route);
}

QWindow* ScoringPromptObserver::ownWindow() const
{
    const QWidget* top = window();
    return top ? top->windowHandle() : nullptr;
}

} // namespace zyv

#include "moc_scoring_prompt_observer.cpp"
