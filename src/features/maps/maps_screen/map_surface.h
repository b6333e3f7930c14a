#pragma once

#include <QCoroTask>
#include <QMarginsF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zyv {

class ExpandedTimelinePanel;
class FloatingDetailPanel;
class FloatingSearchPanel;
class MapIconButton;
class MapNewEntryButton;
class InteractiveSvgMapViewer;
class MapHighlights;
class MapsScreenState;
class ProgressSpinner;
class TimelineScale;
class TutorialHelpButton;
class YearRangeSlider;

// A rounded, translucent card in the surface colour that floats over the map.
class MapFloatingCard : public QWidget {
    Q_OBJECT
public:
    explicit MapFloatingCard(QWidget* parent = nullptr, double opacity = 0.9);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};

// The layer buttons: Places, Events, Routes, under the tutorial button; dead while markers load.
class MapLayerToggleRail final : public MapFloatingCard {
    Q_OBJECT
public:
    explicit MapLayerToggleRail(QWidget* parent = nullptr);

    void setState(const QSet<QString>& enabledLayers, bool loading);
    std::function<void(const QString& layer)> onToggle;
    QToolButton* button(const QString& layer) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QList<QToolButton*> m_buttons;
    ProgressSpinner* m_spinner;
    QSet<QString> m_enabled;
    bool m_loading = false;
};

// The collapsed timeline bar: the years, a two-thumb slider over the fixed scale, and Expand.
class MapOverlayControls final : public MapFloatingCard {
    Q_OBJECT
public:
    explicit MapOverlayControls(QWidget* parent = nullptr);

    void setYears(int startYear, int endYear, int minimumYear, int maximumYear);
    std::function<void(double start, double end)> onRange;
    std::function<void()> onExpand;

    QString yearsText() const;
    bool yearsTextShown() const;
    YearRangeSlider* slider() const { return m_slider; }
    TimelineScale* scale() const { return m_scale; }
    QToolButton* expandButton() const { return m_expand; }

    static constexpr int kHeight = 66;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    bool compact() const { return width() < 430; }
    // The slider's own height within its 50-pixel box: its value labels and the track.
    static constexpr int kSliderHeight = 37;

    int m_start = 0;
    int m_end = 0;
    int m_min = -4004;
    int m_max = 200;
    QLabel* m_years;
    QWidget* m_sliderBox;
    TimelineScale* m_scale;
    YearRangeSlider* m_slider;
    QToolButton* m_expand;
};

// "Maps unavailable" with Retry.
class MapEmptyState final : public QWidget {
    Q_OBJECT
public:
    explicit MapEmptyState(QWidget* parent = nullptr);
    std::function<void()> onRetry;
};

// Where the surface's children sit, for a surface of this size.
struct MapSurfacePlacement {
    bool wide = false;
    bool barShown = false;
    QRect bar;
    bool timelineShown = false;
    QRect timeline;
    bool railShown = false;
    QPoint rail;
    QRect search;
    QPoint newEntry;
    QRect detailCard;

    static MapSurfacePlacement compute(QSize size, bool searchOpen, bool timelineExpanded, QSize railSize,
                                       int timelineHeight, int detailHeight = 0);
};

// The map with its floating controls: the map pane, the collapsed bar or the expanded timeline,
// and the layer rail, laid out by the surface's own size.
class MapSurface final : public QWidget {
    Q_OBJECT
public:
    MapSurface(MapsScreenState& state, MapHighlights* highlights, QWidget* parent = nullptr);

    void refresh();
    InteractiveSvgMapViewer* viewer() const { return m_viewer; }
    MapLayerToggleRail* rail() const { return m_rail; }
    MapOverlayControls* bar() const { return m_bar; }
    ExpandedTimelinePanel* timeline() const { return m_timeline; }
    const MapSurfacePlacement& placement() const { return m_placement; }
    // The detail card, while there is a detail entity (made with the first one).
    FloatingDetailPanel* detailCard() const { return m_detailCard; }
    MapIconButton* searchButton() const { return m_searchButton; }
    // The open search panel, while the search is open.
    FloatingSearchPanel* searchPanel() const { return m_searchPanel; }
    MapNewEntryButton* newEntryButton() const { return m_newEntry; }
    // The parts of the map that the open panels cover: the selection is centred clear of them.
    QMarginsF viewportInsets() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // `toViewer`: hand the panels' new insets to the map at once (a refresh passes them with its
    // inputs instead).
    void layoutChildren(bool toViewer = true);
    void refreshMap();
    void refreshDetailCard();
    void refreshSearch();
    static void spawnTask(QCoro::Task<> task);

    MapsScreenState& m_state;
    MapHighlights* m_highlights;
    InteractiveSvgMapViewer* m_viewer;
    MapOverlayControls* m_bar;
    MapFloatingCard* m_timelineCard;
    ExpandedTimelinePanel* m_timeline;
    MapLayerToggleRail* m_rail;
    FloatingDetailPanel* m_detailCard = nullptr;
    MapIconButton* m_searchButton;
    FloatingSearchPanel* m_searchPanel = nullptr;
    MapNewEntryButton* m_newEntry;
    // What the card was last built for: a rebuild reads everything again.
    QString m_detailKey;
    MapSurfacePlacement m_placement;
};

} // namespace zyv
