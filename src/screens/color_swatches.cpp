/*
 * Offers the fixed colour choices for the reader and draws them as round buttons. The two list
 * functions give eight colours per palette, ColorSwatches turns such a list into ColorSwatch
 * buttons, and a click passes the colour to the owner's handler. The click itself does not move
 * the ring: that happens when setColors() is called with the new selection. Colours are compared
 * as full ARGB values throughout.
 */
#include "screens/color_swatches.h"

#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace zyv {

namespace {

// Has an entry for every colour in the two lists below, so one added there needs a name here too,
// or its tooltip reads "Color". The key includes the alpha byte: 0xFF000000 is "Black", 0x80000000
// is not found. The table is built on the first call and then shared.
const QHash<QRgb, QString>& colorNames()
{
    static const QHash<QRgb, QString> names{
        {0xFF000000, QStringLiteral("Black")},           {0xFF101820, QStringLiteral("Blue black")},
        {0xFF15111D, QStringLiteral("Deep plum black")}, {0xFF18231A, QStringLiteral("Green black")},
        {0xFF1D1A12, QStringLiteral("Olive black")},     {0xFF1F1F24, QStringLiteral("Charcoal")},
        {0xFF21151A, QStringLiteral("Rose black")},      {0xFF211A2E, QStringLiteral("Purple black")},
        {0xFF251A12, QStringLiteral("Brown black")},     {0xFF3F51B5, QStringLiteral("Indigo")},
        {0xFF4B006E, QStringLiteral("Dark violet")},     {0xFF607D8B, QStringLiteral("Blue gray")},
        {0xFF64B5F6, QStringLiteral("Light blue")},      {0xFF795548, QStringLiteral("Brown")},
        {0xFF8A6A00, QStringLiteral("Dark mustard yellow")}, {0xFF9EC6D8, QStringLiteral("Pale blue")},
        {0xFFA5D6A7, QStringLiteral("Pale green")},      {0xFFB8A7D9, QStringLiteral("Lavender")},
        {0xFFE0C27A, QStringLiteral("Muted gold")},      {0xFFE3F2FD, QStringLiteral("Sky blue")},
        {0xFFE6E6FA, QStringLiteral("Periwinkle")},      {0xFFE6F4EA, QStringLiteral("Mint green")},
        {0xFFF1F3F4, QStringLiteral("Light grey")},      {0xFFFF5252, QStringLiteral("Red")},
        {0xFFFF8FA3, QStringLiteral("Rose pink")},       {0xFFFF9800, QStringLiteral("Orange")},
        {0xFFFFAB91, QStringLiteral("Soft coral")},      {0xFFFFD6E7, QStringLiteral("Pink")},
        {0xFFFFD8A8, QStringLiteral("Pastel orange")},   {0xFFFFF8DC, QStringLiteral("Parchment yellow")},
        {0xFFFFFFFF, QStringLiteral("White")},
    };
    return names;
}

} // namespace

QString swatchColorName(QRgb argb) { return colorNames().value(argb, QStringLiteral("Color")); }

std::vector<QRgb> backgroundSwatches(ReaderColorPalette palette)
{
    if (palette == ReaderColorPalette::light)
        return {0xFFE6F4EA, 0xFFE3F2FD, 0xFFFFF8DC, 0xFFFFD6E7, 0xFFFFFFFF, 0xFFF1F3F4, 0xFFE6E6FA, 0xFFFFD8A8};
    // Any palette other than light gets the dark list. The order given here is the order on
    // screen.
    return {0xFF15111D, 0xFF101820, 0xFF18231A, 0xFF1D1A12, 0xFF21151A, 0xFF1F1F24, 0xFF211A2E, 0xFF251A12};
}

std::vector<QRgb> componentSwatches(ReaderColorPalette palette)
{
    if (palette == ReaderColorPalette::light)
        return {0xFF4B006E, 0xFF000000, 0xFF607D8B, 0xFFFF9800, 0xFF8A6A00, 0xFF3F51B5, 0xFF795548, 0xFFFF5252};
    return {0xFFFFFFFF, 0xFF9EC6D8, 0xFFFF8FA3, 0xFF64B5F6, 0xFFB8A7D9, 0xFFE0C27A, 0xFFA5D6A7, 0xFFFFAB91};
}

ColorSwatch::ColorSwatch(QRgb color, QWidget* parent) : QAbstractButton(parent), m_color(color)
{
    setObjectName(QStringLiteral("colorSwatch"));
    setToolTip(swatchColorName(color));
    // A swatch has no text, so the colour's name is also what a screen reader can announce.
    setAccessibleName(swatchColorName(color));
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setRinged(bool ringed)
{
    // setColors() calls this for each swatch on every change of selection; the early return limits
    // repainting to those whose ring really changes.
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_ringed) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::active().scheme.primary);
        p.drawEllipse(outer);
    }
    // Inset with or without the ring, so the disc does not change size when selected. For the 32
    // px widget, outer spans 0.5 to 31.5 and inner 3.5 to 28.5, a disc 25 px across with a 3 px
    // band around it for the ring.
    const QRectF inner = outer.adjusted(kRing, kRing, -kRing, -kRing);
    p.setBrush(QColor::fromRgba(m_color));
    // A thin edge keeps a swatch close to the page's own colour visible.
    p.setPen(QPen(AppTheme::active().scheme.outlineVariant, 1));
    p.drawEllipse(inner);
}

ColorSwatches::ColorSwatches(Handler onSelected, QWidget* parent) : QWidget(parent), m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("colorSwatches"));
    // The layout installs itself on this widget and is owned by it; setColors() reaches it again
    // through layout().
    new FlowLayout(this, 8, 8);
}

void ColorSwatches::setColors(const std::vector<QRgb>& colors, QRgb selected)
{
    // With an unchanged list the buttons are kept and only the ring moves, so a handler may call
    // back with a new selection while its swatch is still being clicked. A different list deletes
    // the swatches at once and must not be set from inside such a click.
    if (colors != m_colors) {
        // Walks a copy of the child list, so deleting the children does not disturb the loop.
        for (auto* swatch : swatches())
            delete swatch;
        m_colors = colors;
        for (QRgb c : colors) {
            auto* swatch = new ColorSwatch(c, this);
            layout()->addWidget(swatch);
            connect(swatch, &QAbstractButton::clicked, this, [this, c] {
                if (m_onSelected)
                    m_onSelected(c);
            });
        }
    }
    // Exact comparison: a selected colour that is not in the list leaves all swatches without a
    // ring.
    for (auto* swatch : swatches())
        swatch->setRinged(swatch->color() == selected);
}

std::vector<ColorSwatch*> ColorSwatches::swatches() const
{
    std::vector<ColorSwatch*> out;
    // Children come in the order they were created, which is the order of the colour list.
    for (auto* child : findChildren<ColorSwatch*>(QString(), Qt::FindDirectChildrenOnly))
        out.push_back(child);
    return out;
}

} // namespace zyv

#include "moc_color_swatches.cpp"
