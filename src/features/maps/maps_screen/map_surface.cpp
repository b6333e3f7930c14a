/*
 * Builds the map page's surface: a viewer fills it, and the year bar, timeline, layer rail, search
 * and detail card float above. Control runs in a circle: a child's callback calls the shared
 * state, the state's changed signal runs refresh, and refresh hands the new values back to the
 * children, so no child alters another directly. Placement is worked out from the size and the
 * open flags, then applied, and only then are the covered margins reported to the viewer, so
 * layout has to come before the map's inputs. Until the state has content, refresh leaves
 * everything as it is.
 */
#include "features/maps/maps_screen/map_surface.h"

#include "core/maps/map_highlights.h"
#include "features/maps/maps_screen/expanded_timeline_panel.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/maps_screen/map_search_panel.h"
#include "features/maps/maps_screen/map_suggestion_buttons.h"
#include "features/maps/maps_screen/map_year_labels.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/maps/maps_screen/timeline_grid.h"
#include "features/maps/maps_screen/year_range_slider.h"
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace rules = maps_screen_rules;

namespace {

// The layer string is the key: it goes to onToggle and is looked up in the enabled set. The label
// and icon name are for display.
struct MapLayerEntry {
    const char* label;
    const char* layer;
    const char* icon;
};
// The order here is the order on the rail, and a button's index is its entry's index; button() and
// refresh() rely on that.
constexpr MapLayerEntry kMapLayers[] = {{"Places", "place", "location_on"},
                                  {"Events", "event", "history_edu"},
                                  {"Routes", "route", "route"},
                                  {"Regions", "region", "public"}};

QColor surfaceAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

MapFloatingCard::MapFloatingCard(QWidget* parent, double opacity) : QWidget(parent), m_opacity(opacity) {}

void MapFloatingCard::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is painted first and the card over it, 2 pixels shorter. On a widget 100 by 50
    // the shadow spans y 2 to 50 and the card y 0 to 48, so a strip of shadow shows below. Layouts
    // inside these cards therefore leave 2 pixels more at the bottom than at the top.
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 14, 14);
    p.fillPath(shadow, QColor(0, 0, 0, scheme.dark ? 70 : 35));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 14, 14);
    p.fillPath(card, surfaceAlpha(scheme.surface, m_opacity));
    p.setPen(QPen(surfaceAlpha(scheme.outlineVariant, 0.6), 1));
    p.drawPath(card);
}

// ---- layer rail ----

MapLayerToggleRail::MapLayerToggleRail(QWidget* parent) : MapFloatingCard(parent, 0.82), m_spinner(new ProgressSpinner(true))
{
    setObjectName(QStringLiteral("mapLayerRail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 8);
    column->setSpacing(2);
    auto* help = new TutorialHelpButton(QStringLiteral("maps-and-timeline"), QStringLiteral("Watch tutorial"), this);
    help->setObjectName(QStringLiteral("mapsTutorial"));
    column->addWidget(help, 0, Qt::AlignHCenter);
    for (const auto& entry : kMapLayers) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("mapLayer_") + QLatin1String(entry.layer));
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(36, 36);
        // A copy for the lambda, which runs long after this loop has ended.
        const QString layer = QString::fromLatin1(entry.layer);
        connect(b, &QToolButton::clicked, this, [this, layer] {
            if (!m_loading && onToggle)
                onToggle(layer);
        });
        column->addWidget(b, 0, Qt::AlignHCenter);
        m_buttons << b;
    }
    // Created without a parent in the initialiser list; from here on the rail owns it.
    m_spinner->setParent(this);
    m_spinner->setFixedSize(16, 16);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    refresh();
}

QToolButton* MapLayerToggleRail::button(const QString& layer) const
{
    // Finds the position in kMapLayers and takes the button at the same one: "route" is entry 2,
    // so m_buttons[2]. An unknown key gives null.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (layer == QLatin1String(kMapLayers[i].layer))
            return m_buttons[i];
    }
    return nullptr;
}

void MapLayerToggleRail::setState(const QSet<QString>& enabledLayers, bool loading)
{
    // The surface calls this on every state change, so unchanged values stop here before four
    // icons are drawn again and the rail is resized.
    if (enabledLayers == m_enabled && loading == m_loading)
        return;
    m_enabled = enabledLayers;
    m_loading = loading;
    refresh();
}

void MapLayerToggleRail::refresh()
{
    const auto& scheme = AppTheme::active().scheme;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool on = m_enabled.contains(QString::fromLatin1(kMapLayers[i].layer));
        const QString label = QString::fromLatin1(kMapLayers[i].label);
        auto* b = m_buttons[i];
        // Disabled while overlays load, so a second toggle cannot start in between; the click
        // handler tests the same flag.
        b->setEnabled(!m_loading);
        b->setCheckable(true);
        b->setChecked(on);
        b->setToolTip((on ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + label);
        b->setAccessibleName(label);
        b->setIcon(AppIcon::icon(QString::fromLatin1(kMapLayers[i].icon),
                                 on ? scheme.primary : surfaceAlpha(scheme.onSurface, 0.58), 20));
    }
    m_spinner->setVisible(m_loading);
    // A hidden spinner takes no room in the layout, so the rail's height changes with the loading
    // flag and must be fitted again.
    adjustSize();
}

void MapLayerToggleRail::changeEvent(QEvent* event)
{
    // The icons hold the theme's colours from when they were drawn, so a palette change has to
    // draw them anew.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    MapFloatingCard::changeEvent(event);
}

// ---- collapsed timeline bar ----

MapOverlayControls::MapOverlayControls(QWidget* parent)
    : MapFloatingCard(parent, 0.88), m_years(new QLabel), m_sliderBox(new QWidget), m_scale(new TimelineScale),
      m_slider(new YearRangeSlider), m_expand(new QToolButton)
{
    setObjectName(QStringLiteral("mapTimelineBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 6, 6);
    row->setSpacing(8);
    m_years->setObjectName(QStringLiteral("mapTimelineYears"));
    m_years->setTextFormat(Qt::PlainText);
    QFont bold = m_years->font();
    bold.setBold(true);
    m_years->setFont(bold);
    row->addWidget(m_years);
    // The slider lies over the fixed scale, which is inset 24 pixels on both sides; the scale's
    // marks cross the slider's track and its year labels sit under it.
    m_sliderBox->setFixedHeight(50);
    // The box has no layout, since slider and scale overlap in it. They are parented by hand here
    // and placed by eventFilter whenever the box is resized.
    m_slider->setParent(m_sliderBox);
    m_slider->setMinimumHeight(0);   // the box sets its height: the value labels and the track
    m_scale->setParent(m_sliderBox);
    m_scale->lower();
    m_sliderBox->installEventFilter(this);
    m_slider->setObjectName(QStringLiteral("mapTimelineSlider"));
    row->addWidget(m_sliderBox, 1);
    m_expand->setObjectName(QStringLiteral("expandTimeline"));
    m_expand->setToolTip(QStringLiteral("Expand timeline"));
    m_expand->setAccessibleName(QStringLiteral("Expand timeline"));
    m_expand->setAutoRaise(true);
    m_expand->setIconSize(QSize(20, 20));
    row->addWidget(m_expand);
    connect(m_expand, &QToolButton::clicked, this, [this] {
        if (onExpand)
            onExpand();
    });
    // A drag travels from here through onRange to the state and comes back as setYears; refresh
    // then writes to the slider only if the years differ.
    connect(m_slider, &YearRangeSlider::valuesChanged, this, [this](double start, double end) {
        if (onRange)
            onRange(start, end);
    });
    setFixedHeight(kHeight);
    refresh();
}

void MapOverlayControls::setYears(int startYear, int endYear, int minimumYear, int maximumYear)
{
    // Bounds given in the wrong order are swapped, because std::clamp needs its lower limit first.
    // With bounds 100 and -4000 the range is -4000 to 100, and a start of -5000 becomes -4000.
    m_min = std::min(minimumYear, maximumYear);
    m_max = std::max(minimumYear, maximumYear);
    m_start = std::clamp(startYear, m_min, m_max);
    m_end = std::clamp(endYear, m_min, m_max);
    refresh();
}

QString MapOverlayControls::yearsText() const
{
    // The same flag goes into the slider's value labels in refresh, so both texts show years in
    // one form.
    const bool era = !compact();
    return map_year_labels::formatYear(m_start, era) + QStringLiteral(" - ") + map_year_labels::formatYear(m_end, era);
}

bool MapOverlayControls::yearsTextShown() const
{
    // At 299 pixels the label is hidden and its room goes to the slider; at 300 it shows.
    return width() >= 300;
}

void MapOverlayControls::refresh()
{
    m_years->setText(yearsText());
    m_years->setVisible(yearsTextShown());
    m_scale->setYearBounds(m_min, m_max);
    const bool era = !compact();
    // The formatter holds its own copy of the flag, so a change in compact() reaches the labels
    // only when refresh sets a new formatter.
    m_slider->setLabelFormatter([era](double v) { return map_year_labels::formatYear(rules::roundYear(v), era); });
    // The third argument is the span in years, held between 1 and 4000: a span of 2500 stays 2500,
    // 6000 becomes 4000, and equal bounds give 1 instead of 0.
    m_slider->setRange(m_min, m_max, std::clamp(m_max - m_min, 1, 4000));
    // Written only on a difference, so a range that came from the slider itself is not set on it
    // again.
    if (m_slider->start() != m_start || m_slider->end() != m_end)
        m_slider->setValues(m_start, m_end);
    m_expand->setIcon(AppIcon::icon(QStringLiteral("open_in_full"), AppTheme::active().scheme.onSurface, 20));
}

void MapOverlayControls::resizeEvent(QResizeEvent* event)
{
    MapFloatingCard::resizeEvent(event);
    // Whether the years label is shown depends on the width, so each resize has to decide it
    // again.
    refresh();
}

bool MapOverlayControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sliderBox && event->type() == QEvent::Resize) {
        const int w = m_sliderBox->width(), h = m_sliderBox->height();
        m_slider->setGeometry(0, 0, w, kSliderHeight);
        // The marks (6 to 24 from the scale's top) are centred on the track, 12 above the
        // slider's bottom; the labels follow below them.
        const int top = kSliderHeight - 12 - 15;
        // The scale loses 24 pixels on each side: a box 300 wide gives a scale of 252. Below 48
        // the width is held at 0 and not allowed to go negative.
        m_scale->setGeometry(24, top, std::max(0, w - 48), h - top);
    }
    // The event is only observed, not consumed, so the box still handles its own resize.
    return MapFloatingCard::eventFilter(watched, event);
}

void MapOverlayControls::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    MapFloatingCard::changeEvent(event);
}

// ---- failure state ----

MapEmptyState::MapEmptyState(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapEmptyState"));
    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which keeps the message
    // in the vertical middle.
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), AppTheme::active().scheme.error, 40).pixmap(40, 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Maps unavailable"), this);
    title->setObjectName(QStringLiteral("mapEmptyTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    title->setFont(tf);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Historical map content could not be loaded."), this);
    text->setObjectName(QStringLiteral("mapEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* retry = new AppButton(QStringLiteral("Retry"), QStringLiteral("refresh"), AppButton::Style::filled, this);
    retry->setObjectName(QStringLiteral("mapRetry"));
    // The callback is looked up at the click, so it may be set after construction; without one the
    // button does nothing.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (onRetry)
            onRetry();
    });
    column->addSpacing(8);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// ---- placement ----

MapSurfacePlacement MapSurfacePlacement::compute(QSize size, bool searchOpen, bool timelineExpanded, QSize railSize,
                                                 int timelineHeight, int detailHeight)
{
    // Works from its arguments alone and touches no widget, so layoutChildren can call it twice:
    // once to learn the card's width, once with the height that follows from it.
    MapSurfacePlacement p;
    const int w = size.width(), h = size.height();
    p.wide = w >= rules::kWideFrom;
    // Either an open search or the expanded timeline hides the bar and the rail; the timeline
    // itself stays shown when search opens.
    p.barShown = !searchOpen && !timelineExpanded;
    const int barLeft = p.wide ? 80 : 58;
    // The left gap clears the search and new entry buttons, which stand at x 10. A wide surface of
    // 1000 pixels gives a bar from 80 with width 910, leaving 10 on the right; a narrow one of 400
    // gives 58 and 332.
    p.bar = QRect(barLeft, 8, std::max(0, w - barLeft - 10), MapOverlayControls::kHeight);
    p.timelineShown = timelineExpanded;
    const int tlLeft = p.wide ? 80 : 10;
    // The height is cut to leave 8 pixels above and below: on a surface 200 high, at most 184.
    // Smaller surfaces end at 0, never below.
    p.timeline = QRect(tlLeft, 8, std::max(0, w - tlLeft - 10), std::min(timelineHeight, std::max(0, h - 16)));
    p.railShown = !searchOpen && !timelineExpanded;
    p.rail = QPoint(10, 118);
    p.search = QRect(10, 10, p.wide ? 520 : std::max(0, w - 20), 48);
    p.newEntry = QPoint(10, 64);
    // Half the surface when wide, between 420 and 920: a width of 1200 gives 600, and from 1840 on
    // it stays at 920. When narrow, the card leaves 12 pixels on each side.
    const int cardWidth = p.wide ? std::clamp(w / 2, 420, 920) : std::max(0, w - 24);
    // Anchored to the lower right corner, so a taller card grows upward. On a surface 800 high, a
    // card of 300 starts at y 488 and ends 12 pixels above the edge.
    p.detailCard = QRect(w - 12 - cardWidth, h - 12 - detailHeight, cardWidth, detailHeight);
    Q_UNUSED(railSize);
    return p;
}

// ---- surface ----

MapSurface::MapSurface(MapsScreenState& state, MapHighlights* highlights, QWidget* parent)
    : QWidget(parent), m_state(state), m_highlights(highlights), m_viewer(new InteractiveSvgMapViewer(this)),
      m_bar(new MapOverlayControls(this)), m_timelineCard(new MapFloatingCard(this, 0.94)), m_timeline(nullptr),
      m_rail(new MapLayerToggleRail(this)),
      m_searchButton(new MapIconButton(QStringLiteral("search"), QStringLiteral("Search maps"), this)),
      m_newEntry(new MapNewEntryButton(this))
{
    setObjectName(QStringLiteral("mapSurface"));
    // The callbacks use the state by reference, so it has to outlive this surface.
    m_viewer->onEntitySelected = [this](const HistoricalMapSelectableEntity& e) {
        spawnTask(m_state.selectOverlay(e));
    };
    m_bar->onRange = [this](double start, double end) { m_state.setTimelineRange(start, end); };
    m_bar->onExpand = [this] { m_state.setTimelineExpanded(true); };
    m_rail->onToggle = [this](const QString& layer) { m_state.toggleOverlayType(layer); };
    auto* cardLayout = new QVBoxLayout(m_timelineCard);
    // The bottom margin keeps the panel off the strip of shadow that the card paints.
    cardLayout->setContentsMargins(0, 0, 0, 2);
    m_timeline = new ExpandedTimelinePanel({}, m_timelineCard);
    cardLayout->addWidget(m_timeline);
    connect(m_timeline, &ExpandedTimelinePanel::rangeChanged, this,
            [this](double start, double end) { m_state.setTimelineRange(start, end); });
    connect(m_timeline, &ExpandedTimelinePanel::openLink, this,
            [this](const QString& link) { spawnTask(m_state.selectMapLink(link)); });
    connect(m_timeline, &ExpandedTimelinePanel::collapse, this, [this] { m_state.setTimelineExpanded(false); });
    m_searchButton->setObjectName(QStringLiteral("mapSearchButton"));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { m_state.openSearch(); });
    connect(&m_state, &ChangeNotifier::changed, this, &MapSurface::refresh);
    // Highlights are optional and change nothing but the map, so the cards and the layout are left
    // alone.
    if (m_highlights)
        connect(m_highlights, &ChangeNotifier::changed, this, &MapSurface::refreshMap);
    // The state may already hold content from before this surface was connected, and no signal
    // would come for it.
    refresh();
}

void MapSurface::spawnTask(QCoro::Task<> task)
{
    // The state's selection calls are coroutines, which the callbacks cannot await; they are
    // started here and run on by themselves.
    spawn(std::move(task), "maps page action");
}

void MapSurface::refresh()
{
    if (!m_state.content())
        return;
    const auto range = m_state.timelineRange();
    m_bar->setYears(range.start, range.end, rules::kTimelineMinYear, rules::kTimelineMaxYear);
    m_rail->setState(m_state.enabledLayers(), m_state.overlaysLoading());
    if (m_state.timelineExpanded()) {
        // Starts from the panel's present inputs and overwrites some fields, so whatever is not
        // set here keeps its value. A closed timeline is skipped; opening it changes the state and
        // so leads back here.
        auto inputs = m_timeline->inputs();
        inputs.startYear = range.start;
        inputs.endYear = range.end;
        inputs.minimumYear = rules::kTimelineMinYear;
        inputs.maximumYear = rules::kTimelineMaxYear;
        inputs.queries = m_state.content() ? m_state.content()->queries : nullptr;
        const auto detail = m_state.detailEntity();
        // The open detail entity takes the focus; without one the selected entity does, if there
        // is any.
        inputs.focusEntityId = detail ? std::optional<QString>(entityBase(*detail).id) : m_state.selectedEntityId();
        inputs.selectedEntityId = m_state.selectedEntityId();
        m_timeline->setInputs(std::move(inputs));
    }
    // The card and the search panel are created, shown or hidden before layoutChildren, which
    // places only what exists by then.
    refreshDetailCard();
    refreshSearch();
    m_newEntry->setPack(m_state.displayedPack());
    // False, because refreshMap passes the margins along with everything else; the viewer then
    // gets one update instead of two.
    layoutChildren(false);
    refreshMap();
}

void MapSurface::refreshSearch()
{
    if (!m_state.searchOpen()) {
        if (m_searchPanel) {
            // The panel goes with its focus; the field's text stays with the state.
            m_searchPanel->hide();
            // Closing can start in the panel's own onClose, which reaches this point through the
            // state's signal. Deleting the panel at once would destroy it while its callback is
            // still running.
            m_searchPanel->deleteLater();
            m_searchPanel = nullptr;
        }
        return;
    }
    // Only a panel just built gets its callbacks and the focus; refreshes during typing reuse it
    // and leave the focus where it is.
    const bool fresh = !m_searchPanel;
    if (fresh) {
        m_searchPanel = new FloatingSearchPanel(this);
        m_searchPanel->onChanged = [this](const QString& text) { m_state.setSearchText(text); };
        m_searchPanel->onClose = [this] { m_state.closeSearch(); };
        m_searchPanel->onSelect = [this](const MapSearchResult& r) { spawnTask(m_state.selectResult(r)); };
        // Queued, so the layout runs from the event loop and not in the middle of the panel's own
        // resizing.
        connect(m_searchPanel, &FloatingSearchPanel::contentResized, this, [this] { layoutChildren(); },
                Qt::QueuedConnection);
    }
    const auto display = m_state.searchDisplay();
    m_searchPanel->setInputs(m_state.searchText(), display.results, display.answered);
    m_searchPanel->show();
    if (fresh) {
        // After this frame, while the panel is still open.
        QTimer::singleShot(0, m_searchPanel, [panel = QPointer<FloatingSearchPanel>(m_searchPanel)] {
            if (panel && panel->isVisible())
                panel->field()->setFocus();
        });
    }
}

void MapSurface::refreshDetailCard()
{
    const auto detail = m_state.detailEntity();
    if (!detail) {
        if (m_detailCard)
            m_detailCard->hide();
        // The card is hidden and kept for reuse. With the key cleared, opening the same entity
        // again fills it afresh.
        m_detailKey.clear();
        return;
    }
    if (!m_detailCard) {
        m_detailCard = new FloatingDetailPanel(this);
        m_detailCard->onClose = [this] { m_state.closeDetail(); };
        connect(m_detailCard, &FloatingDetailPanel::contentResized, this, [this] { layoutChildren(); },
                Qt::QueuedConnection);
    }
    const bool onMap = m_state.detailEntityOnMap();
    const auto queries = m_state.content() ? m_state.content()->queries : nullptr;
    const bool isAdmin = map_suggestions::profileOf(this).isAdmin;
    // Names everything the card's content depends on. An entity "x1" of type "place", on the map,
    // seen by an administrator, gives "place/x1|1|a|" followed by the address of the queries
    // object, so newly loaded content counts as a change. The type is included because an id alone
    // might occur in two kinds.
    const QString key = entityTypeOf(*detail) + QLatin1Char('/') + entityBase(*detail).id + (onMap ? QStringLiteral("|1|") : QStringLiteral("|0|"))
                        + (isAdmin ? QStringLiteral("a|") : QStringLiteral("-|"))
                        + QString::number(reinterpret_cast<quintptr>(queries.get()));
    // State changes that leave the key alone, such as a moved year range, do not fill the card
    // again. A further input to setInputs needs its own part in the key, or a change in it will
    // not reach the card.
    if (key != m_detailKey) {
        m_detailKey = key;
        m_detailCard->setInputs(*detail, onMap, queries, isAdmin,
                                [this](const QString& link) { spawnTask(m_state.selectMapLink(link)); });
    }
    m_detailCard->show();
}

void MapSurface::refreshMap()
{
    const auto& content = m_state.content();
    if (!content)
        return;
    MapViewInputs in;
    // A file on disk wins over the bundled image. Only the bundled path depends on the theme,
    // which is why a palette change leads here.
    if (content->imageFilePath) {
        in.imageFilePath = content->imageFilePath;
    } else {
        in.imageAssetPath =
            rules::themedMapImageAssetPath(content->imageAssetPath.value_or(QString()), AppTheme::active().isDark());
    }
    in.pack = m_state.displayedPack();
    in.imageSize = QSizeF(content->imageSize.width, content->imageSize.height);
    // Outside query mode both overlays and shapes are passed as absent, whatever the state still
    // holds.
    in.overlays = m_state.queryMode() ? m_state.overlays() : std::nullopt;
    in.shapes = m_state.queryMode() ? m_state.shapes() : std::nullopt;
    in.calibration = content->calibration;
    in.selectedEntityId = m_state.selectedEntityId();
    if (m_highlights) {
        const QStringList ids = m_highlights->ids();
        in.highlightedEntityIds = QSet<QString>(ids.begin(), ids.end());
    }
    in.centerEntityId = m_state.centerEntityId();
    // Each pick is a request of its own: the entity picked again flies back if the map moved.
    if (const auto& key = m_state.flyRequestKey())
        in.flyRequestKey = *key + QLatin1Char('#') + QString::number(m_state.pickSerial());
    // Reads the stored placement, so layoutChildren must have run for the present size; refresh
    // and resizeEvent both call it first.
    in.viewportInsets = viewportInsets();
    m_viewer->setInputs(std::move(in));
}

QMarginsF MapSurface::viewportInsets() const
{
    constexpr double kClear = 8;
    QMarginsF insets;
    // The detail card covers the lower right (wide) or the bottom (narrow), at most as tall as
    // its cap for this window.
    if (m_detailCard && m_state.detailEntity()) {
        // Uses the card's height limit and not its present height, so the margins stay put while
        // its content grows. A limit of 300 gives 300 + 12 + 8 = 320.
        const int cardBottom = FloatingDetailPanel::maximumHeightFor(height()) + 12 + static_cast<int>(kClear);
        // The margins are left, top, right, bottom. Wide surfaces use fixed values; narrow ones
        // take at least 238, so a limit of 200 with its sum of 220 still gives 238.
        if (m_placement.wide)
            insets = QMarginsF(0, 0, 340, 238);
        else
            insets = QMarginsF(0, 0, 0, std::max(238, cardBottom));
    }
    // Along the top: the collapsed bar, the expanded timeline or the open search.
    int top = 0;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first free
    // one. The tallest of the three overlays decides.
    if (m_placement.barShown)
        top = m_placement.bar.bottom() + 1;
    if (m_placement.timelineShown)
        top = std::max(top, m_placement.timeline.bottom() + 1);
    if (m_searchPanel && m_state.searchOpen())
        top = std::max(top, m_searchPanel->geometry().bottom() + 1);
    // With nothing along the top the margin stays 0, without the clearance.
    if (top > 0)
        insets.setTop(top + kClear);
    // Down the left: the layer rail.
    if (m_placement.railShown)
        insets.setLeft(m_placement.rail.x() + m_rail->sizeHint().width() + kClear);
    // With a rail 44 wide, the left margin is 10 + 44 + 8 = 62.
    return insets;
}

void MapSurface::layoutChildren(bool toViewer)
{
    // The expanded timeline keeps the middle of the map, where a selection is centred, in view.
    const int timelineHeight = std::clamp(static_cast<int>(height() * 0.36), 220, 340);
    // The timeline takes 36 percent of the height between 220 and 340: 800 gives 288, 500 gives
    // 220 and 1000 gives 340. This first pass is final for all but the detail card, whose height
    // is not known yet.
    m_placement =
        MapSurfacePlacement::compute(size(), m_state.searchOpen(), m_state.timelineExpanded(), m_rail->sizeHint(),
                                     timelineHeight);
    // isVisibleTo holds even before the surface itself is on screen, so the card is placed in time
    // for the first show.
    const bool cardShown = m_detailCard && m_detailCard->isVisibleTo(this);
    if (cardShown) {
        // The card is as tall as its content at its width, within its cap.
        const int cardHeight = m_detailCard->preferredHeight(m_placement.detailCard.width() - 32, height());
        // The second pass adds the measured height. The card's width does not depend on it, so the
        // measurement still holds.
        m_placement = MapSurfacePlacement::compute(size(), m_state.searchOpen(), m_state.timelineExpanded(),
                                                   m_rail->sizeHint(), timelineHeight, cardHeight);
        m_detailCard->setGeometry(m_placement.detailCard);
    }
    m_viewer->setGeometry(rect());
    m_bar->setVisible(m_placement.barShown);
    if (m_placement.barShown)
        m_bar->setGeometry(m_placement.bar);
    m_timelineCard->setVisible(m_placement.timelineShown);
    if (m_placement.timelineShown)
        m_timelineCard->setGeometry(m_placement.timeline);
    m_rail->setVisible(m_placement.railShown);
    if (m_placement.railShown) {
        // The rail's size follows its spinner, so it is fitted before it is moved.
        m_rail->adjustSize();
        m_rail->move(m_placement.rail);
    }
    const bool searchOpen = m_state.searchOpen();
    m_searchButton->setVisible(!searchOpen);
    // The button stands at the corner where the search field opens, and is hidden while the field
    // is there.
    m_searchButton->move(m_placement.search.topLeft());
    m_newEntry->setVisible(!searchOpen);
    m_newEntry->move(m_placement.newEntry);
    if (m_searchPanel) {
        QRect r = m_placement.search;
        // The panel gets its final width first, so preferredHeight is asked of a panel that
        // already has it.
        m_searchPanel->resize(r.width(), r.height());
        // The result is cut to the surface's height less 20, but that limit never falls below the
        // 48 of the field: a surface 600 high allows 580, one of 50 allows 48.
        r.setHeight(std::min(m_searchPanel->preferredHeight(window()->height()), std::max(48, height() - 20)));
        m_searchPanel->setGeometry(r);
    }
    // Painting order: bar, timeline, new-entry button, rail, search, detail card.
    m_bar->raise();
    m_timelineCard->raise();
    m_newEntry->raise();
    m_rail->raise();
    m_searchButton->raise();
    if (m_searchPanel)
        m_searchPanel->raise();
    // Raised last, so the card lies over the search panel where the two meet on a small surface.
    if (cardShown)
        m_detailCard->raise();
    // Comes after all geometry is set, because the margins read the search panel's actual
    // rectangle.
    if (toViewer)
        m_viewer->setViewportInsets(viewportInsets());
}

void MapSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layout first: the inputs that refreshMap sends include margins taken from the new placement.
    layoutChildren();
    refreshMap();
}

void MapSurface::changeEvent(QEvent* event)
{
    // A new theme: the map takes its dark or light image.
    if (event->type() == QEvent::PaletteChange)
        refreshMap();
    // The rail and the bar draw their icons anew in their own changeEvent, so the surface only has
    // to see to the map.
    QWidget::changeEvent(event);
}

} // namespace zyv

#include "moc_map_surface.cpp"
