/*
 * Turns pointer input over the timeline into a moving window of years and shows the items loaded
 * for it. The gesture surface calls the panel, the panel works out the new window, and its
 * rebuild() hands that window to the label, the slider and the data view. While a gesture moves
 * the window, deferContents is set, so the data view shows a bare grid and starts no request.
 * finishTimelineInteraction() clears the flag, which lets the items load, and reports the window
 * once through rangeChanged. A slider move skips the deferred stage: it loads and reports at once.
 */
#include "features/maps/maps_screen/expanded_timeline_panel.h"

#include "core/maps/historical_map_repository.h"
#include "core/maps/map_highlights.h"
#include "features/maps/maps_screen/map_year_labels.h"
#include "features/maps/maps_screen/timeline_canvas_view.h"
#include "features/maps/maps_screen/year_range_slider.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/app_theme.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int panelRound(double v)
{
    return static_cast<int>(std::lround(v));
}

// The person limit shrinks as the window widens.
int timelinePersonLimit(int span)
{
    // The bounds are inclusive: a span of 150 years still gets 260 persons, 151 years gets 240.
    if (span <= 150)
        return 260;
    if (span <= 350)
        return 240;
    if (span <= 800)
        return 220;
    if (span <= 2200)
        return 190;
    return 170;
}

// Pixels of sideways movement. A press that moves less than this remains a click for the marker
// under it.
constexpr double kDragThreshold = 4;

} // namespace

// ---- gesture surface ----

TimelineGestureSurface::TimelineGestureSurface(TimelineGestureTarget* target, QWidget* content, QWidget* parent)
    : QWidget(parent), m_target(target), m_content(content)
{
    // The content becomes a child of the surface. It and its present descendants are filtered
    // because Qt delivers a mouse event to the innermost widget first, so a drag that starts on a
    // marker would otherwise not begin here. Widgets added later are picked up in eventFilter().
    content->setParent(this);
    content->installEventFilter(this);
    for (auto* child : content->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TimelineGestureSurface::resizeEvent(QResizeEvent* event)
{
    // No layout manages the content, so it has to be stretched by hand whenever the surface
    // changes size.
    m_content->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool TimelineGestureSurface::event(QEvent* event)
{
    // Events aimed at the surface itself arrive here, those aimed at the content arrive through
    // the filter; both end in handlePointer().
    if (handlePointer(event))
        return true;
    return QWidget::event(event);
}

bool TimelineGestureSurface::eventFilter(QObject* watched, QEvent* event)
{
    // A widget added after construction needs the filter as well. Its own descendants are included
    // because they may have been added to it before it was watched. Qt keeps one entry per filter
    // object, so a repeated install does not deliver an event twice.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            child->installEventFilter(this);
            for (auto* grandchild : child->findChildren<QWidget*>())
                grandchild->installEventFilter(this);
        }
        return false;
    }
    const bool handled = handlePointer(event);
    // The swallowed release never reaches the button, which would stay pressed in; setDown(false)
    // lifts it without emitting a click.
    if (handled && event->type() == QEvent::MouseButtonRelease) {
        if (auto* button = qobject_cast<QAbstractButton*>(watched))
            button->setDown(false);   // a drag that began on a marker does not tap it
    }
    return handled;
}

bool TimelineGestureSurface::handlePointer(QEvent* event)
{
    const double w = width();
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Devices that report pixels are used directly with the sign turned. Otherwise the angle
        // is converted: -120, one notch down, becomes -(-120) / 120 * 100 = 100.
        const QPoint pixel = e->pixelDelta();
        const QPoint angle = e->angleDelta();
        // Scroll deltas: positive to the right and down; a wheel notch is 100 logical pixels.
        const double dx = pixel.isNull() ? -angle.x() / 120.0 * 100.0 : -pixel.x();
        const double dy = pixel.isNull() ? -angle.y() / 120.0 * 100.0 : -pixel.y();
        // One event either pans or zooms, whichever axis is larger, and a tie zooms. Wheel panning
        // asks for the settle timer because no button release will end it.
        if (std::fabs(dx) > std::fabs(dy))
            m_target->dragViewport(dx, w, true);
        else
            m_target->wheelZoomViewport(dy);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // The event may carry a child's local coordinates, so the global position is mapped to the
        // surface to keep all x values comparable.
        m_dragX = mapFromGlobal(e->globalPosition()).x();
        m_dragged = false;
        return false;   // a tap still reaches the marker
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_dragX || !(e->buttons() & Qt::LeftButton))
            return false;
        const double x = mapFromGlobal(e->globalPosition()).x();
        // m_dragX is left alone below the threshold, so no distance is lost: after a press at 100,
        // a move to 103 is ignored and a move to 105 drags by 5. Once dragging, even a one-pixel
        // move counts.
        if (!m_dragged && std::fabs(x - *m_dragX) < kDragThreshold)
            return false;
        m_dragged = true;
        m_target->dragViewport(x - *m_dragX, w, false);
        m_dragX = x;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Read before the reset, since it decides whether the release ends a drag and is
        // swallowed, or belongs to a click and is passed on.
        const bool dragged = m_dragged;
        m_dragX.reset();
        m_dragged = false;
        if (!dragged)
            return false;
        m_target->finishTimelineInteraction();
        return true;
    }
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        switch (e->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinching = true;
            m_pinchScale = 1;
            m_dragX = mapFromGlobal(e->globalPosition()).x();
            m_target->startScale();
            return true;
        case Qt::ZoomNativeGesture: {
            // A zoom step may come without a begin step before it. The pinch is then opened here,
            // because updateScale() measures against the window that startScale() records.
            if (!m_pinching) {
                m_pinching = true;
                m_pinchScale = 1;
                m_dragX = mapFromGlobal(e->globalPosition()).x();
                m_target->startScale();
            }
            // Each event carries only its own change, so the steps are multiplied: two steps of
            // 0.1 give 1.1 * 1.1 = 1.21.
            m_pinchScale *= 1 + e->value();
            const double x = mapFromGlobal(e->globalPosition()).x();
            // Within 2 percent of the starting size the gesture counts as a sideways drag instead
            // of a zoom.
            if (std::fabs(m_pinchScale - 1) > 0.02) {
                m_target->updateScale(m_pinchScale);
            } else if (m_dragX && x != *m_dragX) {
                m_target->dragViewport(x - *m_dragX, w, false);
            }
            m_dragX = x;
            return true;
        }
        case Qt::EndNativeGesture:
            m_pinching = false;
            m_dragX.reset();
            // Fingers leaving the trackpad settle the window at once, without waiting for the
            // timer.
            m_target->finishTimelineInteraction();
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

// ---- data view ----

TimelineDataView::TimelineDataView(TimelineGestureTarget* gestures, QWidget* parent)
    : QWidget(parent), m_gestures(gestures), m_stack(new QStackedLayout(this)), m_message(new QLabel),
      m_loading(new LoadingMessage(QStringLiteral("Loading timeline data..."), true)),
      m_gridOnly(new TimelineGridOnlyCanvas), m_canvas(new ExpandedTimelineCanvas)
{
    setObjectName(QStringLiteral("timelineDataView"));
    m_message->setObjectName(QStringLiteral("timelineMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    // Each canvas gets its own surface, so gestures work on the bare grid as well as on the loaded
    // timeline.
    m_gridSurface = new TimelineGestureSurface(gestures, m_gridOnly);
    m_canvasSurface = new TimelineGestureSurface(gestures, m_canvas);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_gridSurface);
    m_stack->addWidget(m_canvasSurface);
    connect(m_canvas, &ExpandedTimelineCanvas::openLink, this, &TimelineDataView::openLink);
    // This comes last because a highlight change runs rebuild(), which uses the two surfaces, and
    // they have no value until the lines above have run.
    m_highlights.attach();
}

void TimelineDataView::highlightsChanged()
{
    // Without a highlights object the ids are cleared rather than kept. The request is started
    // before the rebuild so that rebuild() already sees it as pending.
    m_highlightIds = m_highlights.get() ? m_highlights.get()->ids() : QStringList{};
    refreshTimelineFuture();
    rebuild();
}

void TimelineDataView::setInputs(Inputs inputs)
{
    // The comparison must happen before m_inputs is overwritten. The selected entity is left out:
    // it only goes to the canvas, so rebuild() is enough for it. deferContents is included, so the
    // end of a gesture counts as a change.
    const bool first = !m_hasInputs;
    const bool same = !first && inputs.queries == m_inputs.queries && inputs.startYear == m_inputs.startYear
                      && inputs.endYear == m_inputs.endYear && inputs.focusEntityId == m_inputs.focusEntityId
                      && inputs.deferContents == m_inputs.deferContents;
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    if (!m_inputs.deferContents && !same)
        refreshTimelineFuture();
    rebuild();
}

void TimelineDataView::refreshTimelineFuture()
{
    // Nothing is requested before the first inputs, without a repository, or during a gesture,
    // when the window may change with every event.
    if (!m_hasInputs || !m_inputs.queries || m_inputs.deferContents)
        return;
    QStringList sorted = m_highlightIds;
    // Sorting makes the key independent of the order of the ids, so the same highlights in another
    // order start no second request.
    std::sort(sorted.begin(), sorted.end());
    QStringList parts{QString::number(m_inputs.startYear), QString::number(m_inputs.endYear),
                      m_inputs.focusEntityId.value_or(QString())};
    parts += sorted;
    const QString key = parts.join(QLatin1Char(':'));
    // The window may come back to where it was, for example after a drag there and back; the
    // earlier request then still stands.
    if (key == m_requestKey && m_hasRequest)
        return;
    m_requestKey = key;
    m_hasRequest = true;
    m_requestPending = true;
    ++m_requestsStarted;
    // A set, so an entity that is both highlighted and focused is passed once.
    QSet<QString> forced(m_highlightIds.begin(), m_highlightIds.end());
    if (m_inputs.focusEntityId && !m_inputs.focusEntityId->isEmpty())
        forced.insert(*m_inputs.focusEntityId);
    auto request = m_inputs.queries->timelineItems(m_inputs.focusEntityId, forced, m_inputs.startYear,
                                                   timelinePersonLimit(m_inputs.endYear - m_inputs.startYear),
                                                   m_inputs.endYear);
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine and outlive the lambda object, which is gone once this statement ends. The
    // QPointer becomes null if the view is deleted while the request runs.
    spawn([](QPointer<TimelineDataView> self, QString key,
             QCoro::Task<std::vector<HistoricalTimelineItem>> task) -> QCoro::Task<> {
        try {
            auto items = co_await std::move(task);
            // The key doubles as a ticket. If a newer request has replaced it, this answer is
            // dropped and the pending flag is left to the newer one.
            if (!self || self->m_requestKey != key)
                co_return;
            self->m_lastItems = std::move(items);
            self->m_requestFailed = false;
            self->m_requestPending = false;
        } catch (...) {
            // A late failure is dropped by the same test, so it cannot put an error over a newer
            // request.
            if (!self || self->m_requestKey != key)
                co_return;
            self->m_requestFailed = true;
            self->m_requestPending = false;
        }
        self->rebuild();
    }(QPointer<TimelineDataView>(this), key, std::move(request)),
          "timeline items");
}

QString TimelineDataView::messageText() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

// Chooses the page of the stack. The tests run in order of priority and the first that applies
// wins, so a missing repository hides everything else and a running gesture hides loading and
// error states.
void TimelineDataView::rebuild()
{
    const auto& scheme = AppTheme::active().scheme;
    const auto showMessage = [&](Shown shown, const QString& text, bool error) {
        m_shown = shown;
        m_message->setText(text);
        QPalette pal = m_message->palette();
        pal.setColor(QPalette::WindowText, error ? scheme.error : scheme.onSurfaceVariant);
        m_message->setPalette(pal);
        m_stack->setCurrentWidget(m_message);
    };
    if (!m_inputs.queries) {
        showMessage(Shown::noDatabase, QStringLiteral("Timeline explorer requires SQLite map data."), false);
        return;
    }
    if (m_inputs.deferContents) {
        m_shown = Shown::gridOnly;
        m_gridOnly->setWindow(m_inputs.startYear, m_inputs.endYear);
        m_stack->setCurrentWidget(m_gridSurface);
        return;
    }
    // The loading page appears only while there are no items at all. Later requests leave the
    // earlier items on show until the answer arrives.
    if (m_requestPending && !m_lastItems) {
        m_shown = Shown::loading;
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (m_requestFailed) {
        showMessage(Shown::error, QStringLiteral("Timeline data unavailable."), true);
        return;
    }
    if (!m_lastItems || m_lastItems->empty()) {
        showMessage(Shown::empty, QStringLiteral("No dated timeline items in this range."), false);
        return;
    }
    m_shown = Shown::canvas;
    // The years are the current window, while the items may still come from the previous request.
    m_canvas->setContents(m_inputs.startYear, m_inputs.endYear, *m_lastItems, m_inputs.selectedEntityId,
                          QSet<QString>(m_highlightIds.begin(), m_highlightIds.end()));
    m_stack->setCurrentWidget(m_canvasSurface);
}

// ---- panel ----

ExpandedTimelinePanel::ExpandedTimelinePanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_settleTimer(new QTimer(this)), m_windowLabel(new QLabel),
      m_icon(nullptr), m_close(nullptr), m_slider(new YearRangeSlider), m_dataView(nullptr)
{
    setObjectName(QStringLiteral("expandedTimelinePanel"));
    setMaximumHeight(560);
    // Single shot, so one pause after wheel input settles the window once.
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleMs);
    connect(m_settleTimer, &QTimer::timeout, this, &ExpandedTimelinePanel::finishTimelineInteraction);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    m_icon = new QLabel;
    header->addWidget(m_icon);
    m_windowLabel->setObjectName(QStringLiteral("timelineWindow"));
    QFont bold = m_windowLabel->font();
    bold.setBold(true);
    m_windowLabel->setFont(bold);
    m_windowLabel->setTextFormat(Qt::PlainText);
    m_windowLabel->setMinimumWidth(60);
    header->addWidget(m_windowLabel);
    m_slider->setObjectName(QStringLiteral("timelineSlider"));
    m_slider->setLabelFormatter([](double v) { return map_year_labels::formatYear(panelRound(v)); });
    header->addWidget(m_slider, 1);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("collapseTimeline"));
    m_close->setToolTip(QStringLiteral("Collapse timeline"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &ExpandedTimelinePanel::collapse);
    header->addWidget(m_close);
    paintHeaderIcons();
    // The header's widgets were created without a parent; adding the header to the panel's layout
    // gives them one.
    layout->addLayout(header);
    // Here `this` is the gesture target, not the parent. The layout takes the view in as a child
    // two lines below.
    m_dataView = new TimelineDataView(this);
    connect(m_dataView, &TimelineDataView::openLink, this, &ExpandedTimelinePanel::openLink);
    layout->addWidget(m_dataView, 1);
    connect(m_slider, &YearRangeSlider::valuesChanged, this, &ExpandedTimelinePanel::setViewportFromSlider);

    // The range of the slider has to be set before rebuild() gives it the values of the window.
    takeWindowFromInputs();
    rebuild();
}

void ExpandedTimelinePanel::paintHeaderIcons()
{
    const QColor color = AppTheme::active().scheme.onSurface;
    m_icon->setPixmap(AppIcon::icon(QStringLiteral("timeline"), color, 20).pixmap(20, 20));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close"), color, 20));
}

// A new theme arrives as a new palette: the icons are drawn again in its colours.
void ExpandedTimelinePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        paintHeaderIcons();
    QWidget::changeEvent(event);
}

ExpandedTimelinePanel::~ExpandedTimelinePanel()
{
    // Once stopped, the timer cannot settle a gesture while the panel is being torn down.
    m_settleTimer->stop();
}

void ExpandedTimelinePanel::takeWindowFromInputs()
{
    // The bounds may arrive in either order. They are sorted and stored back, because std::clamp
    // needs lo <= hi and the gesture methods subtract them as minimum and maximum.
    const int lo = std::min(m_inputs.minimumYear, m_inputs.maximumYear);
    const int hi = std::max(m_inputs.minimumYear, m_inputs.maximumYear);
    m_inputs.minimumYear = lo;
    m_inputs.maximumYear = hi;
    m_viewportStart = std::clamp(m_inputs.startYear, lo, hi);
    m_viewportEnd = std::clamp(m_inputs.endYear, lo, hi);
    if (m_viewportEnd < m_viewportStart)
        std::swap(m_viewportStart, m_viewportEnd);
    // The last argument stays between 1 and 4200: equal bounds give 1, and the default bounds, 200
    // - (-4004) = 4204 years apart, give 4200.
    m_slider->setRange(lo, hi, std::clamp(hi - lo, 1, 4200));
}

void ExpandedTimelinePanel::setInputs(Inputs inputs)
{
    if (m_deferContents) {
        // Keep the page's other inputs; its window comes back after the gesture settles.
        inputs.startYear = m_inputs.startYear;
        inputs.endYear = m_inputs.endYear;
        inputs.minimumYear = m_inputs.minimumYear;
        inputs.maximumYear = m_inputs.maximumYear;
        m_inputs = std::move(inputs);
        rebuild();
        return;
    }
    // Compared with the previous inputs, not with the viewport. Inputs that repeat the same
    // window, say with only a new selection, therefore leave the window where the user moved it.
    const bool windowChanged = inputs.startYear != m_inputs.startYear || inputs.endYear != m_inputs.endYear
                               || inputs.minimumYear != m_inputs.minimumYear
                               || inputs.maximumYear != m_inputs.maximumYear;
    m_inputs = std::move(inputs);
    if (windowChanged)
        takeWindowFromInputs();
    rebuild();
}

QString ExpandedTimelinePanel::windowText() const
{
    return map_year_labels::formatYear(m_viewportStart) + QStringLiteral(" - ") + map_year_labels::formatYear(m_viewportEnd);
}

int ExpandedTimelinePanel::viewportSpan() const
{
    // The lower limit keeps dragging and zooming alive when the inputs gave a window shorter than
    // 4 years, even one of zero length.
    return std::clamp(std::abs(m_viewportEnd - m_viewportStart), 4, 8000);
}

void ExpandedTimelinePanel::setViewport(int a, int b, bool deferContents, bool notify)
{
    const int lo = m_inputs.minimumYear;
    const int hi = m_inputs.maximumYear;
    // max(4, min(...)): bounds narrower than 4 years give a 4-year span instead of undefined clamping.
    const int span = std::max(4, std::min(std::abs(b - a), hi - lo));
    // Only the distance between a and b is used, then the window slides back inside the bounds
    // without shrinking. With bounds -4004 to 200, a request for 150 to 350 has a span of 200 and
    // becomes 0 to 200.
    int start = a;
    int end = a + span;
    if (start < lo) {
        start = lo;
        end = lo + span;
    }
    if (end > hi) {
        end = hi;
        start = hi - span;
    }
    m_viewportStart = start;
    m_viewportEnd = end;
    // Set before rebuild(), which passes it to the data view. A slider move stores false here and
    // so ends a gesture that was still waiting to settle.
    m_deferContents = deferContents;
    rebuild();
    if (notify)
        emit rangeChanged(start, end);
}

void ExpandedTimelinePanel::setViewportFromSlider(double startValue, double endValue)
{
    int start = panelRound(startValue);
    int end = panelRound(endValue);
    if (end < start)
        std::swap(start, end);
    // Handles closer than 4 years are spread around their middle: 10 and 12 have the middle 11 and
    // become 9 and 13.
    if (end - start < 4) {
        const int mid = panelRound((start + end) / 2.0);
        start = mid - 2;
        end = mid + 2;
    }
    setViewport(start, end);
}

void ExpandedTimelinePanel::dragViewport(double dx, double width, bool settle)
{
    if (width <= 0)
        return;
    // Pixels become a share of the span, and dragging right moves to earlier years. The fraction
    // of a year is carried over: at a width of 800 and a span of 200, dx 10 is -2.5 years, so the
    // window moves by -2 and keeps -0.5; the next 10 pixels make -3. Without the remainder slow
    // drags would never move.
    const double acc = m_dragRemainder + (-dx / width) * viewportSpan();
    const double years = std::trunc(acc);
    m_dragRemainder = acc - years;
    if (years != 0)
        setViewport(m_viewportStart + static_cast<int>(years), m_viewportEnd + static_cast<int>(years), true, false);
    if (settle)
        scheduleTimelineInteractionSettle();
}

void ExpandedTimelinePanel::wheelZoomViewport(double dy)
{
    // Movements under half a pixel are ignored and do not restart the settle timer.
    if (dy == 0 || std::fabs(dy) < 0.5)
        return;
    m_dragRemainder = 0;
    // Positive dy widens the window. For dy 100 the factor is about 0.835, so a span of 200
    // becomes 239. The clamp limits one event to a fourfold change.
    const double factor = std::clamp(std::pow(1.0018, -dy), 0.25, 4.0);
    const int span = std::max(4, std::min(panelRound(viewportSpan() / factor), m_inputs.maximumYear - m_inputs.minimumYear));
    const int centre = panelRound((m_viewportStart + m_viewportEnd) / 2.0);
    // Integer division drops the odd year, so a span of 239 around -1000 gives -1119 to -881,
    // which is 238 years.
    const int half = span / 2;
    setViewport(centre - half, centre + half, true, false);
    scheduleTimelineInteractionSettle();
}

void ExpandedTimelinePanel::startScale()
{
    // A pending settle would load items in the middle of the pinch. The window is recorded because
    // later scales are relative to it.
    m_settleTimer->stop();
    m_dragRemainder = 0;
    m_scaleStartYear = m_viewportStart;
    m_scaleEndYear = m_viewportEnd;
}

void ExpandedTimelinePanel::updateScale(double scale)
{
    if (scale <= 0)
        return;
    // Measured from the recorded window, not the current one, since the scale is the total since
    // the pinch began. From 200 years, scale 2 gives 100; applying it to the current window would
    // compound it with every event.
    const double from = std::clamp(std::abs(m_scaleEndYear - m_scaleStartYear), 4, 8000);
    const int span = std::max(4, std::min(panelRound(from / scale), m_inputs.maximumYear - m_inputs.minimumYear));
    const int centre = panelRound((m_scaleStartYear + m_scaleEndYear) / 2.0);
    const int half = span / 2;
    setViewport(centre - half, centre + half, true, false);
}

void ExpandedTimelinePanel::scheduleTimelineInteractionSettle()
{
    // Each wheel event starts the wait anew, so the window settles kSettleMs after the last one.
    m_settleTimer->stop();
    m_settleTimer->start();
}

void ExpandedTimelinePanel::finishTimelineInteraction()
{
    m_settleTimer->stop();
    // Without a moved window there is nothing to load or report. This also makes a second call,
    // such as a timer firing after a slider move, end without another signal.
    if (!m_deferContents)
        return;
    m_dragRemainder = 0;
    // Cleared before the rebuild, so that the data view requests the items, and before the signal,
    // so that a setInputs() call made in answer to it may set the window again.
    m_deferContents = false;
    rebuild();
    emit rangeChanged(m_viewportStart, m_viewportEnd);
}

// The one place where the window reaches the label, slider and data view. Code that changes the
// viewport fields has to call it afterwards.
void ExpandedTimelinePanel::rebuild()
{
    m_windowLabel->setText(windowText());
    m_slider->setValues(m_viewportStart, m_viewportEnd);
    m_dataView->setInputs({m_inputs.queries, m_viewportStart, m_viewportEnd, m_deferContents, m_inputs.focusEntityId,
                           m_inputs.selectedEntityId});
}

} // namespace zyv

#include "moc_expanded_timeline_panel.cpp"
