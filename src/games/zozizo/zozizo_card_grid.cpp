/*
 * Draws the cards of a pair-matching board and lays them out to fill the available area. The grid
 * creates one tile for each card of a puzzle and passes clicks on as tapped; it does not judge
 * matches itself. A tile's look follows from setFace(), which updates the accessible name, the
 * enabled state and the colour fade together. Two colours are kept apart throughout: m_fill is
 * what is painted now, and targetFill() is where the fade is heading.
 */
#include "games/zozizo/zozizo_card_grid.h"

#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "platform/assets/asset_bundle.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

const QString kBackKey = QStringLiteral("assets/images/Morrowlark Logo.png");
constexpr double kPadding = 8;
constexpr double kLineHeight = 1.05;

// Both palettes must keep exactly eight entries, because pairColor() wraps its index by a literal
// 8.
constexpr std::array<QRgb, 8> kLightPairs = {0xFFFFD6D6, 0xFFFFE1B8, 0xFFFFF0A8, 0xFFD8F0B8,
                                             0xFFBCEBDC, 0xFFC8E5FF, 0xFFDED7FF, 0xFFFFD1EF};
constexpr std::array<QRgb, 8> kDarkPairs = {0xFF523A7A, 0xFF6A3050, 0xFF29535F, 0xFF3D5730,
                                            0xFF6A4726, 0xFF35456D, 0xFF5A315E, 0xFF22564C};

// True for Aramaic as well as Hebrew. A card without a language counts as left-to-right text.
bool hebrewScript(const std::optional<BiblicalLanguage>& language)
{
    return language && *language != BiblicalLanguage::greek;
}

} // namespace

ZozizoCardTile::ZozizoCardTile(ZozizoCard card, int pairIndex, QWidget* parent)
    : QAbstractButton(parent), m_card(std::move(card)), m_pairIndex(pairIndex)
{
    setObjectName(QStringLiteral("zozizo-card-") + m_card.id);
    setAccessibleName(QStringLiteral("Face-down card"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Set directly, without a fade, so that a new tile's first paint already has the back colour.
    m_fill = targetFill();
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.value<QColor>();
        update();
    });
}

QColor ZozizoCardTile::pairColor(int pairIndex, bool dark)
{
    const auto& palette = dark ? kDarkPairs : kLightPairs;
    // The remainder in C++ keeps the sign, hence the added 8: index -1, which pairIndex() gives
    // for an unknown id, becomes 7. Index 8 becomes 0, so a ninth pair shares the first one's
    // colour.
    return QColor::fromRgba(palette[size_t(((pairIndex % 8) + 8) % 8)]);
}

QColor ZozizoCardTile::backColor(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF2F2046 : 0xFFEAD6B0);
}

const QImage& ZozizoCardTile::backPicture()
{
    // Loaded on the first call and kept from then on. A missing picture is remembered too, as a
    // null image, and is not looked for again.
    static const QImage picture = [] {
        QImage image;
        if (AssetBundle::exists(kBackKey))
            image.loadFromData(AssetBundle::load(kBackKey), "PNG");
        return image;
    }();
    return picture;
}

QColor ZozizoCardTile::targetFill() const
{
    const bool dark = AppTheme::active().isDark();
    switch (m_face) {
    case Face::down: return backColor(dark);
    case Face::selected: return palette().color(QPalette::Highlight);
    case Face::matched: return pairColor(m_pairIndex, dark);
    }
    return backColor(dark);
}

QColor ZozizoCardTile::ink() const
{
    if (m_face == Face::selected)
        return palette().color(QPalette::HighlightedText);
    // Judged by the colour the fade ends on, not by m_fill, so the text does not switch between
    // black and white halfway through. The light pair colours get black text and the dark ones
    // white.
    return relativeLuminance(targetFill()) > 0.42 ? QColor(Qt::black) : QColor(Qt::white);
}

void ZozizoCardTile::setFace(Face face)
{
    // Setting the same face again leaves a running fade alone instead of restarting it.
    if (face == m_face)
        return;
    m_face = face;
    // While the card is face down its name must not give the text away to a screen reader.
    setAccessibleName(face == Face::down ? QStringLiteral("Face-down card") : m_card.text);
    // A matched card is done: it takes no more taps.
    setEnabled(face != Face::matched);
    // Starts from the colour now on screen, so a card turned again in mid-fade changes course
    // without a jump.
    m_fade->stop();
    m_fade->setStartValue(m_fill);
    m_fade->setEndValue(targetFill());
    m_fade->start();
    update();
}

QFont ZozizoCardTile::textFont() const
{
    QFont font = this->font();
    if (!m_card.language) {
        font = gameTextFont(font, GameTextStyle::titleLarge);
    } else {
        // The window's width, not the tile's, sets the starting size, so cards in one language
        // start equal however many columns there are.
        const double width = window() ? window()->width() : this->width();
        font.setFamilies(hebrewScript(m_card.language)
                             ? QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")}
                             : QStringList{QStringLiteral("Noto Serif")});
        font.setPixelSize(std::max(
            1, qRound(0.42 * OriginalLanguageGameTypography::promptFontSize(*m_card.language, width))));
    }
    // Smaller until the text fits the card: a long gloss wraps, and nothing is cut off.
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // A font set in points reports -1 as its pixel size; QFontInfo then supplies the resolved one.
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // With a start of 25 and a first fit at 18, the loop ends at 18. Size 9 is the floor and is
    // taken unmeasured; a smaller start is raised to it.
    while (size > 9) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        const QRectF needed = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, m_card.text);
        // Width is tested as well as height because wrapping cannot break a single long word,
        // which then measures wider than the area.
        if (needed.width() <= area.width() && needed.height() * kLineHeight <= area.height())
            break;
        --size;
    }
    font.setPixelSize(std::max(9, size));
    return font;
}

void ZozizoCardTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, m_fill);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawPath(path);
    }
    if (m_face == Face::down) {
        const QImage& back = backPicture();
        // Without a picture the card back is just the fill and, if focused, its ring.
        if (back.isNull())
            return;
        // Two thirds of the card's width, and never taller than the card.
        const double side = std::min(box.width() * 2.0 / 3.0, box.height() - 2 * kPadding);
        // A box no more than 16 pixels high leaves nothing for the picture between the paddings.
        if (side <= 0)
            return;
        const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        p.drawImage(target, back, QRectF(back.rect()));
        return;
    }
    p.setFont(textFont());
    p.setPen(ink());
    // Gives the text its base direction, which places punctuation and mixed runs in a
    // right-to-left word correctly.
    p.setLayoutDirection(hebrewScript(m_card.language) ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(box.adjusted(kPadding, kPadding, -kPadding, -kPadding), Qt::AlignCenter | Qt::TextWordWrap, m_card.text);
}

void ZozizoCardTile::changeEvent(QEvent* event)
{
    // A theme switch: the new theme's colours at once.
    if (event->type() == QEvent::PaletteChange) {
        // A running fade must stop first: its end colour comes from the old theme and would
        // overwrite the new one.
        m_fade->stop();
        m_fill = targetFill();
        update();
    }
    QAbstractButton::changeEvent(event);
}

ZozizoCardGrid::ZozizoCardGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zozizo-grid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
}

void ZozizoCardGrid::setPuzzle(const ZozizoPuzzle& puzzle)
{
    // Tiles are deleted at once, and tapped passes a reference to a tile's own card. A slot that
    // sets a new puzzle must not use that reference afterwards.
    for (ZozizoCardTile* tile : m_tiles)
        delete tile;
    m_tiles.clear();
    for (const ZozizoCard& card : puzzle.cards) {
        // The pair's position on the board picks its colour, so both cards of a pair match in the
        // same one.
        auto* tile = new ZozizoCardTile(card, puzzle.pairIndex(card.pairId), this);
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { emit tapped(tile->card()); });
        // A child added to a parent that is already visible stays hidden until shown.
        tile->show();
        m_tiles.push_back(tile);
    }
    relayout();
}

ZozizoCardTile* ZozizoCardGrid::tile(const QString& cardId) const
{
    for (ZozizoCardTile* tile : m_tiles)
        if (tile->card().id == cardId)
            return tile;
    return nullptr;
}

void ZozizoCardGrid::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ZozizoCardGrid::relayout()
{
    const int n = int(m_tiles.size());
    if (n == 0)
        return;
    const ZozizoGridMetrics metrics = ZozizoGridMetrics::forSize(n, height(), width());
    m_columns = metrics.columns;
    const double gap = ZozizoGridMetrics::kGap;
    // Rounds up: 12 cards in 5 columns give (12 + 4) / 5 = 3 rows, the last one partly filled.
    const int rows = (n + m_columns - 1) / m_columns;
    const double w = std::max(1.0, (width() - (m_columns - 1) * gap) / m_columns);
    const double h = std::max(1.0, std::min(w / metrics.aspectRatio, (height() - (rows - 1) * gap) / rows));
    for (int i = 0; i < n; ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        // Each position is rounded from the exact sum, so rounding errors do not add up across a
        // row or column.
        m_tiles[size_t(i)]->setGeometry(qRound(column * (w + gap)), qRound(row * (h + gap)), qRound(w), qRound(h));
    }
}

} // namespace zyv

#include "moc_zozizo_card_grid.cpp"
