/*
 * Declares the expanded timeline panel and the two widgets it is built from. The panel owns the
 * window of years and implements TimelineGestureTarget; the surfaces inside the data view call
 * that interface, so they need to know nothing of the panel itself. Window changes flow back down
 * through TimelineDataView::setInputs(). The settle timer or the end of a gesture closes a run of
 * deferred changes.
 */
#pragma once

#include "features/maps/maps_screen/map_highlights_follower.h"

#include "core/maps/map_query_records.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace zyv {

class ExpandedTimelineCanvas;
class HistoricalMapQueryRepository;
class LoadingMessage;
class MapHighlights;
class TimelineGridOnlyCanvas;
class YearRangeSlider;

// The gesture operations of the panel, handed to what draws inside it.
class TimelineGestureTarget {
public:
    virtual ~TimelineGestureTarget() = default;
    // dx is in pixels and width is that of the surface, so the pair gives a share of the window.
    // Pass settle as true when no release event will follow, as with wheel panning.
    virtual void dragViewport(double dx, double width, bool settle = false) = 0;
    virtual void wheelZoomViewport(double dy) = 0;
    virtual void startScale() = 0;
    // The scale is the total since startScale(), which has to be called first; 1 means unchanged
    // and values above 1 narrow the window.
    virtual void updateScale(double scale) = 0;
    // Ends a gesture; a call with no moved window pending has no effect beyond stopping the timer.
    virtual void finishTimelineInteraction() = 0;
};

// Turns drags, wheel turns and trackpad pinches on its content into the panel's gestures.
class TimelineGestureSurface final : public QWidget {
    Q_OBJECT
public:
    // The target is only pointed to and has to outlive the surface, while the content becomes its
    // child.
    TimelineGestureSurface(TimelineGestureTarget* target, QWidget* content, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Returns true when the event is used up. A press returns false, so that markers can still be
    // clicked.
    bool handlePointer(QEvent* event);

    TimelineGestureTarget* m_target;
    QWidget* m_content;
    // Last pointer x in surface coordinates; empty when no press or pinch is under way.
    std::optional<double> m_dragX;
    // True once the movement has passed the threshold; from then on the release is no longer a
    // click.
    bool m_dragged = false;
    bool m_pinching = false;
    // Product of the zoom steps since the pinch began, starting at 1.
    double m_pinchScale = 1;
};

// The timeline's items for the panel's window: loads them when the window settles and shows the
// state of the request.
class TimelineDataView final : public QWidget {
    Q_OBJECT
public:
    // The page on show, kept beside the stack because noDatabase, error and empty share one label.
    enum class Shown { noDatabase, gridOnly, loading, error, empty, canvas };

    TimelineDataView(TimelineGestureTarget* gestures, QWidget* parent = nullptr);

    struct Inputs {
        std::shared_ptr<HistoricalMapQueryRepository> queries;
        int startYear = 0;
        int endYear = 0;
        // True during a gesture: the grid is shown and no request starts.
        bool deferContents = false;
        std::optional<QString> focusEntityId;
        std::optional<QString> selectedEntityId;
    };
    void setInputs(Inputs inputs);

    Shown shown() const { return m_shown; }
    QString requestKey() const { return m_requestKey; }
    int requestsStarted() const { return m_requestsStarted; }
    ExpandedTimelineCanvas* canvas() const { return m_canvas; }
    // Empty unless the message page is the current one.
    QString messageText() const;

signals:
    void openLink(const QString& link);

private:
    void highlightsChanged();
    void refreshTimelineFuture();
    void rebuild();

    TimelineGestureTarget* m_gestures;
    Inputs m_inputs;
    bool m_hasInputs = false;
    MapHighlightsFollower m_highlights{this, [this] { highlightsChanged(); }};
    QStringList m_highlightIds;
    // Window, focus and sorted highlight ids of the latest request. An answer with another key is
    // dropped.
    QString m_requestKey;
    // Tells a key that was really requested from the empty initial one.
    bool m_hasRequest = false;
    bool m_requestPending = false;
    bool m_requestFailed = false;
    // Empty until a request has succeeded; an empty vector means that it found nothing. Kept
    // during later requests so that the canvas stays filled.
    std::optional<std::vector<HistoricalTimelineItem>> m_lastItems;
    int m_requestsStarted = 0;
    Shown m_shown = Shown::noDatabase;

    QStackedLayout* m_stack;
    QLabel* m_message;
    LoadingMessage* m_loading;
    TimelineGridOnlyCanvas* m_gridOnly;
    TimelineGestureSurface* m_gridSurface;
    ExpandedTimelineCanvas* m_canvas;
    TimelineGestureSurface* m_canvasSurface;
};

// The expanded timeline over the map: the window's years and a range slider above the timeline
// of the window, moved by drags, wheel turns and pinches.
class ExpandedTimelinePanel final : public QWidget, public TimelineGestureTarget {
    Q_OBJECT
public:
    struct Inputs {
        // Years before the era are negative. The minimum and maximum may be given in either order,
        // as the panel sorts them.
        int startYear = -1100;
        int endYear = -900;
        int minimumYear = -4004;
        int maximumYear = 200;
        std::shared_ptr<HistoricalMapQueryRepository> queries;
        std::optional<QString> focusEntityId;
        std::optional<QString> selectedEntityId;
    };

    explicit ExpandedTimelinePanel(Inputs inputs, QWidget* parent = nullptr);
    ~ExpandedTimelinePanel() override;

    // New inputs from the maps page; its window is ignored during a gesture.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    int viewportStart() const { return m_viewportStart; }
    int viewportEnd() const { return m_viewportEnd; }
    bool deferContents() const { return m_deferContents; }
    // The one-shot settle timer (tests fire it themselves).
    QTimer* settleTimer() const { return m_settleTimer; }
    TimelineDataView* dataView() const { return m_dataView; }
    YearRangeSlider* slider() const { return m_slider; }
    QString windowText() const;

    void setViewportFromSlider(double start, double end);
    void dragViewport(double dx, double width, bool settle = false) override;
    void wheelZoomViewport(double dy) override;
    void startScale() override;
    void updateScale(double scale) override;
    void finishTimelineInteraction() override;

    // Milliseconds without wheel input before the window counts as settled.
    static constexpr int kSettleMs = 220;

signals:
    // Sent for slider moves and once when a gesture ends, not for its single steps and not for
    // windows set through setInputs().
    void rangeChanged(double start, double end);
    void openLink(const QString& link);
    void collapse();

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintHeaderIcons();
    // Gesture steps pass true and false to hold back both loading and the signal; the defaults do
    // both at once.
    void setViewport(int start, int end, bool deferContents = false, bool notify = true);
    void takeWindowFromInputs();
    void scheduleTimelineInteractionSettle();
    int viewportSpan() const;
    void rebuild();

    Inputs m_inputs;
    // The window on show. It moves ahead of the years in m_inputs during and after gestures.
    int m_viewportStart = 0;
    int m_viewportEnd = 0;
    // The window as the pinch began, which updateScale() scales from.
    int m_scaleStartYear = 0;
    int m_scaleEndYear = 0;
    bool m_deferContents = false;
    // Fraction of a year not yet applied by dragging, always between -1 and 1.
    double m_dragRemainder = 0;
    QTimer* m_settleTimer;
    QLabel* m_windowLabel;
    QLabel* m_icon;
    QToolButton* m_close;
    YearRangeSlider* m_slider;
    TimelineDataView* m_dataView;
};

} // namespace zyv
