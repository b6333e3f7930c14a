/*
 * Draws the timeline's rounded frame and, on top of it, a year grid alone or a grid with one
 * clickable button per placed marker. In the full canvas, setContents stores the window, items,
 * selection and highlights and then calls rebuild, which a change of size also triggers. Rebuild
 * sizes the scrolled content, has timelineMarkers work out the placing and makes a button from
 * each result. A click on a button leaves the canvas as openLink with that marker's link. Colours
 * are read from the active theme during painting, so they are not part of the stored state.
 */
#include "features/maps/maps_screen/timeline_canvas_view.h"

#include "features/maps/maps_screen/timeline_canvas.h"
#include "features/maps/maps_screen/timeline_grid.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

namespace zyv {

namespace {

// The given opacity replaces the colour's own alpha and is not multiplied with it; the caller's
// colour is untouched, as c is a copy.
QColor canvasViewAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// The order of the list is the order of preference, so a theme that leaves a container colour
// unset falls through to the next one, and to black when none is set.
QColor firstValid(std::initializer_list<QColor> colors)
{
    for (const auto& c : colors) {
        if (c.isValid())
            return c;
    }
    return Qt::black;
}

// One marker: icon and text on a rounded patch; a tap opens the item on the map.
class TimelineLabelButton final : public QAbstractButton {
public:
    // The constructor and paintEvent share this bound, so the text is kept and drawn from the same
    // width on.
    static constexpr int kMinTextWidth = 34;

    TimelineLabelButton(const timeline_canvas::PlacedMarker& marker, QWidget* parent)
        : QAbstractButton(parent), m_marker(marker)
    {
        setObjectName(QStringLiteral("timelineMarker:") + marker.item.entityId);
        setToolTip(marker.item.label);
        // Too narrow for its text, the marker shows its icon alone: it says its name to assistive
        // technology and in its tooltip, and carries no text it does not show.
        setText(marker.width >= kMinTextWidth ? marker.text : QString());
        setAccessibleName(marker.item.label);
        setCursor(Qt::PointingHandCursor);
        // Rounds outward to whole pixels, so the widget can be slightly wider than its marker:
        // left 10.4 and width 33.2 cover 10 to 44, which is 34 pixels.
        setGeometry(QRectF(marker.left, marker.top, marker.width, marker.height).toAlignedRect());
    }
    // Colours of the theme shown now: a theme switch repaints the markers in its colours.
    void applyThemeColors()
    {
        const auto& s = AppTheme::active().scheme;
        const auto& marker = m_marker;
        switch (marker.band) {
        case timeline_canvas::MarkerBand::period:
            m_icon = QStringLiteral("view_week");
            m_background = marker.selected ? s.primary : canvasViewAlpha(firstValid({s.primaryContainer, s.primary}), 0.78);
            // Without a valid onPrimaryContainer an unselected period takes onPrimary as well,
            // whichever background it has.
            m_foreground = marker.selected || !s.onPrimaryContainer.isValid() ? s.onPrimary : s.onPrimaryContainer;
            break;
        case timeline_canvas::MarkerBand::event:
            m_icon = QStringLiteral("flag");
            m_background = marker.selected ? s.primary
                                           : canvasViewAlpha(firstValid({s.tertiaryContainer, s.tertiary, s.secondary}), 0.86);
            m_foreground = marker.selected ? s.onPrimary : firstValid({s.onTertiaryContainer, s.onTertiary, s.onSecondary});
            break;
        case timeline_canvas::MarkerBand::person:
            m_icon = QStringLiteral("person");
            // Selection is tested before isForced, so a selected person looks the same whether
            // forced or not.
            if (marker.selected) {
                m_background = s.primary;
                m_foreground = s.onPrimary;
            } else if (marker.item.isForced) {
                m_background = canvasViewAlpha(firstValid({s.secondaryContainer, s.secondary}), 0.90);
                m_foreground = firstValid({s.onSecondaryContainer, s.onSecondary});
            } else {
                m_background = canvasViewAlpha(firstValid({s.surfaceContainerHighest, s.surface}), 0.90);
                m_foreground = firstValid({s.onSurfaceVariant, s.onSurface});
            }
            break;
        }
    }
    const timeline_canvas::PlacedMarker& marker() const { return m_marker; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        applyThemeColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps a 1-pixel outline, which is centred on its path, inside the
        // widget: a width of 40 is drawn from 0.5 to 39.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_marker.selected ? QPen(m_foreground, 1) : Qt::NoPen);
        p.setBrush(m_background);
        p.drawRoundedRect(r, 5, 5);
        // Three widths are told apart: below 24 the icon is centred alone, from 24 to 33 it sits
        // at the left padding, and from 34 the text follows it.
        if (width() < 24) {
            AppIcon::paint(p, QRectF(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10), m_icon, m_foreground);
            return;
        }
        const double pad = m_marker.selected ? 5 : 4;
        const double icon = m_marker.selected ? 12 : 11;
        AppIcon::paint(p, QRectF(pad, (height() - icon) / 2.0, icon, icon), m_icon, m_foreground);
        if (width() < kMinTextWidth)
            return;
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(m_marker.selected || m_marker.highlighted);
        p.setFont(f);
        p.setPen(m_foreground);
        // The right padding is kept free too: an unselected marker 34 wide starts its text at 4 +
        // 11 + 3 = 18 and has 34 - 8 - 11 - 3 = 12 pixels for it.
        const QRectF textRect(pad + icon + 3, 0, width() - pad * 2 - icon - 3, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    // A copy, because the vector that rebuild takes the marker from is gone once rebuild returns.
    timeline_canvas::PlacedMarker m_marker;
    // The icon name and both colours are filled in by applyThemeColors, so they hold nothing
    // useful before the first paint.
    QString m_icon;
    QColor m_background;
    QColor m_foreground;
};

} // namespace

TimelineFrame::TimelineFrame(QWidget* parent) : QWidget(parent) {}

void TimelineFrame::paintEvent(QPaintEvent*)
{
    const auto& s = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(firstValid({s.outlineVariant, AppTheme::active().background}), 1));
    p.setBrush(canvasViewAlpha(firstValid({s.surfaceContainerHighest, s.surface}), 0.55));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

TimelineGridOnlyCanvas::TimelineGridOnlyCanvas(QWidget* parent)
    : TimelineFrame(parent), m_grid(new AdaptiveTimelineGrid(this))
{
    setObjectName(QStringLiteral("timelineGridOnly"));
}

void TimelineGridOnlyCanvas::setWindow(int startYear, int endYear)
{
    m_grid->setWindow(startYear, endYear);
}

void TimelineGridOnlyCanvas::resizeEvent(QResizeEvent* event)
{
    m_grid->setGeometry(rect());
    TimelineFrame::resizeEvent(event);
}

// The members are initialised in the order the header declares them, so m_content must stay
// declared before m_grid, which takes it as parent. It has no parent itself until setWidget hands
// it to the scroll area.
ExpandedTimelineCanvas::ExpandedTimelineCanvas(QWidget* parent)
    : TimelineFrame(parent), m_scroll(new QScrollArea(this)), m_content(new QWidget), m_grid(new AdaptiveTimelineGrid(m_content))
{
    setObjectName(QStringLiteral("timelineCanvas"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rebuild sets the content's size itself; a resizable widget would be resized by the scroll
    // area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
}

void ExpandedTimelineCanvas::setContents(int startYear, int endYear, std::vector<HistoricalTimelineItem> items,
                                         std::optional<QString> selectedEntityId, QSet<QString> highlightedIds)
{
    m_startYear = startYear;
    m_endYear = endYear;
    m_items = std::move(items);
    m_selected = std::move(selectedEntityId);
    m_highlighted = std::move(highlightedIds);
    // Comes last, since it reads all the fields set above.
    rebuild();
}

void ExpandedTimelineCanvas::resizeEvent(QResizeEvent* event)
{
    // The scroll area must have its new geometry before rebuild, which takes the canvas width and
    // height from it. The 1-pixel inset leaves the frame's outline uncovered.
    m_scroll->setGeometry(rect().adjusted(1, 1, -1, -1));
    TimelineFrame::resizeEvent(event);
    // Skips the work when the markers were already built for this size, as after a setContents at
    // the same size.
    if (event->size() != m_builtFor)
        rebuild();
}

void ExpandedTimelineCanvas::rebuild()
{
    m_builtFor = size();
    const double width = std::max(0, m_scroll->width());
    const double available = std::max(0, m_scroll->height());
    // The content is at least as tall as the view, so the grid fills it when there are few items;
    // a taller canvas scrolls.
    const double h = std::max(timeline_canvas::canvasHeight(m_items), available);
    // The previous buttons go first, otherwise every rebuild would stack another set on the
    // content.
    for (auto* old : m_content->findChildren<TimelineLabelButton*>(Qt::FindDirectChildrenOnly))
        delete old;
    m_content->resize(static_cast<int>(width), static_cast<int>(h));
    m_grid->setGeometry(0, 0, static_cast<int>(width), static_cast<int>(h));
    m_grid->setWindow(m_startYear, m_endYear);
    const auto markers = timeline_canvas::timelineMarkers(timeline_canvas::markerTextMeasure(), m_items,
                                                          {m_startYear, m_endYear}, m_selected, m_highlighted, width, h);
    for (const auto& m : markers) {
        auto* button = new TimelineLabelButton(m, m_content);
        // The handler keeps its own copy of the link, because m refers into a local vector that no
        // longer exists when the click comes.
        const QString link = m.link;
        connect(button, &QAbstractButton::clicked, this, [this, link] { emit openLink(link); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
    }
}

} // namespace zyv

#include "moc_timeline_canvas_view.cpp"
