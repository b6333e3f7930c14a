/*
 * Two small widgets laid over a map: a distance bar and a pair of zoom buttons. The bar pulls its
 * data: a change of the transform or a call to setGeometryInputs runs recompute, which stores the
 * distance, resizes the widget and asks for a repaint, so painting just draws the stored value.
 * The buttons push theirs: a click hands a factor to the onZoom callback and leaves the transform
 * to its receiver. Both take their colours from the active theme at the time they paint.
 */
#include "features/maps/widgets/map_view_controls.h"

#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

// Shared by sizeHint and paintEvent: the text must be drawn in the font it was measured in, or it
// could be cut off.
QFont scaleBarFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}

constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kBarHeight = 8;

} // namespace

MapScaleBar::MapScaleBar(MapTransformHolder* transform, QWidget* parent) : QWidget(parent), m_transform(transform)
{
    setObjectName(QStringLiteral("mapScaleBar"));
    // Clicks and drags pass through the bar to the widget below, so it leaves no dead spot on the
    // map.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The holder is not owned here, yet recompute reads it each time, so it must be non-null and
    // stay alive as long as the bar can recompute.
    connect(m_transform, &ChangeNotifier::changed, this, &MapScaleBar::recompute);
}

void MapScaleBar::setGeometryInputs(const MapCalibration& calibration, const map_view::CoverLayout& layout,
                                    QSizeF imageSize, QSizeF view)
{
    // Kept as members because a later change of the transform calls recompute with no arguments.
    m_calibration = calibration;
    m_layout = layout;
    m_imageSize = imageSize;
    m_view = view;
    recompute();
}

void MapScaleBar::recompute()
{
    const auto km = map_view::kmPerScreenPixel(m_calibration, m_layout, m_imageSize, m_view, m_transform->value());
    // Without a value the accessible name is emptied and the size hint becomes 0 × 0, so the bar
    // vanishes without being hidden.
    m_value = km ? map_view::scaleBarDistance(*km) : std::nullopt;
    setAccessibleName(m_value ? m_value->text : QString());
    const QSize hint = sizeHint();
    if (size() != hint)
        resize(hint);
    update();
}

QSize MapScaleBar::sizeHint() const
{
    if (!m_value)
        return {0, 0};
    const QFontMetricsF fm(scaleBarFont(this));
    // Either the bar or its text may be the wider one. A 100-pixel bar with a 120-pixel text gives
    // 120 + 2 · 8 = 136 pixels.
    const double w = std::max(m_value->lengthPx, fm.horizontalAdvance(m_value->text));
    return {static_cast<int>(std::ceil(w)) + 2 * kPadX, kBarHeight + 2 + static_cast<int>(std::ceil(fm.height())) + 2 * kPadY};
}

void MapScaleBar::paintEvent(QPaintEvent*)
{
    if (!m_value)
        return;
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor box = scheme.surface;
    box.setAlphaF(0.86);
    QPainterPath frame;
    // The half-pixel inset centres the 1-pixel outline on the outermost pixels, so none of it
    // falls outside the widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(frame, box);
    p.setPen(QPen(scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface, 1));
    p.drawPath(frame);
    QPen bar(scheme.onSurface, 2);
    bar.setCapStyle(Qt::SquareCap);
    p.setPen(bar);
    const double left = kPadX, right = kPadX + m_value->lengthPx, top = kPadY, bottom = kPadY + kBarHeight;
    p.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    p.drawLine(QPointF(left, top), QPointF(left, bottom));
    p.drawLine(QPointF(right, top), QPointF(right, bottom));
    p.setFont(scaleBarFont(this));
    p.setPen(scheme.onSurface);
    p.drawText(QRectF(kPadX, bottom + 2, width() - 2 * kPadX, height() - bottom - 2 - kPadY + 2),
               Qt::AlignLeft | Qt::AlignVCenter, m_value->text);
}

MapZoomControls::MapZoomControls(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapZoomControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(1);
    const auto button = [this](const char* name, const QString& tip, double factor) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(36, 36);
        // onZoom is looked up at the click, so it may be set after construction or left empty; the
        // factor is copied into each button's handler.
        connect(b, &QToolButton::clicked, this, [this, factor] {
            if (onZoom)
                onZoom(factor);
        });
        return b;
    };
    m_in = button("mapZoomIn", QStringLiteral("Zoom in"), map_view::kZoomInFactor);
    m_out = button("mapZoomOut", QStringLiteral("Zoom out"), map_view::kZoomOutFactor);
    column->addWidget(m_in);
    column->addSpacing(1);
    column->addWidget(m_out);
    // Needs both buttons to exist already, since it sets their icons without a check.
    refreshIcons();
    adjustSize();
}

void MapZoomControls::refreshIcons()
{
    const QColor c = AppTheme::active().scheme.onSurface;
    m_in->setIcon(AppIcon::icon(QStringLiteral("zoom_in"), c, 22));
    m_out->setIcon(AppIcon::icon(QStringLiteral("zoom_out"), c, 22));
}

void MapZoomControls::changeEvent(QEvent* event)
{
    // The icons are made in a fixed colour, so a new palette or style does not recolour them; they
    // have to be made again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void MapZoomControls::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the card, then the card and the divider between the two buttons.
    QPainterPath shadow;
    // The shadow reaches the widget's bottom edge while the card stops 2 pixels above it, which
    // leaves a strip of shadow showing.
    shadow.addRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 8, 8);
    QColor fill = scheme.surface;
    fill.setAlphaF(0.92);
    p.fillPath(card, fill);
    // QRect::bottom() is top + height − 1: a 36-pixel button at y 2 ends at 37, so the line lies
    // at 38.5, the middle of the pixel row just below it.
    const double y = m_in->geometry().bottom() + 1.5;
    QColor divider = scheme.outlineVariant;
    p.setPen(QPen(divider, 1));
    p.drawLine(QPointF(width() / 2.0 - 16, y), QPointF(width() / 2.0 + 16, y));
}

} // namespace zyv

#include "moc_map_view_controls.cpp"
