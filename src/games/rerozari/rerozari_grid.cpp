/*
 * Draws the crossword squares and the letter row, and turns clicks on them into signals; the rules
 * of play stay with the caller. A puzzle goes in through setPuzzle, which works out a tone per
 * square and hands it to the tile, and the tile fades from its former tone to the new one. The
 * letter row takes its letters first and the refused ones afterwards, because a new set of letters
 * builds fresh keys without a refused mark. Both rows and squares are placed by hand in the resize
 * events, with no layout object.
 */
#include "games/rerozari/rerozari_grid.h"

#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>

namespace zyv {

namespace {

// Anything but Greek counts as right to left. The answer steers the text direction, the choice of
// font and the order of the keys, so a new left-to-right language has to be let in here.
bool rightToLeft(BiblicalLanguage language)
{
    return language != BiblicalLanguage::greek;
}

// Draws with the pen the painter already holds, so the caller sets the ink before calling.
void drawLetter(QPainter& p, const QRectF& box, const QString& letter, BiblicalLanguage language, const QFont& font)
{
    p.setFont(font);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(rightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(box, letter, option);
}

} // namespace

QFont rerozariLetterFont(BiblicalLanguage language, const QFont& base, int pixelSize, bool bold)
{
    QFont font = base;
    if (rightToLeft(language))
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    else
        font.setFamilies({QStringLiteral("Noto Serif")});
    // The floor of 8 keeps the size positive, which QFont requires, even for a tile that has
    // almost no height: 10 px high asks for 5 and gets 8.
    font.setPixelSize(std::max(8, pixelSize));
    font.setBold(bold);
    return font;
}

RerozariCellTile::RerozariCellTile(int index, QWidget* parent) : QToolButton(parent), m_index(index)
{
    setObjectName(QStringLiteral("rerozari-cell-%1").arg(index));
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    m_fade.setDuration(kFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    // Each step of the fade asks for a repaint, and paintEvent reads the current value itself; the
    // overload picked is update() without arguments.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void RerozariCellTile::setCell(const RerozariCell& cell, Tone tone, BiblicalLanguage language)
{
    m_language = language;
    const bool block = cell.isBlock();
    const QString value = cell.value.value_or(QString());
    if (block != m_block) {
        m_block = block;
        setEnabled(!block);
        setCursor(block ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    // The old tone becomes the start of the fade. Starting an animation that is already running
    // does nothing, so it is stopped first, which makes a second change within 200 ms fade again
    // from 0.
    if (tone != m_tone) {
        m_fromTone = m_tone;
        m_tone = tone;
        m_fade.stop();
        m_fade.start();
    }
    setAccessibleName(block ? QString() : (value.isEmpty() ? QStringLiteral("Empty square") : value));
    if (value != text())
        setText(value);
    // Needed besides the fade: the letter or the language can change while the tone stays the
    // same, and then no animation step would repaint the tile.
    update();
}

QColor RerozariCellTile::backgroundFor(Tone tone) const
{
    const ThemeData& theme = AppTheme::active();
    const ColorScheme& s = theme.scheme;
    switch (tone) {
    case Tone::selected:
        // A softer primary in the dark theme, so the light letter stays readable on it.
        return s.dark ? QColor::fromHslF(s.primary.hslHueF(), 0.48f, 0.52f) : s.primary;
    case Tone::focus:
        return s.highlightContainer;
    case Tone::plain:
        break;
    }
    return s.surface;
}

QColor RerozariCellTile::inkFor(Tone tone) const
{
    const ColorScheme& s = AppTheme::active().scheme;
    switch (tone) {
    case Tone::selected: return s.onPrimary;
    case Tone::focus: return s.onHighlightContainer;
    case Tone::plain: break;
    }
    return s.onSurface;
}

void RerozariCellTile::paintEvent(QPaintEvent*)
{
    // Nothing is painted, not even the tool button's own frame, so the parent shows through.
    if (m_block)
        return;
    const ColorScheme& s = AppTheme::active().scheme;
    // Outside a running fade the tile stands fully in its current tone, hence 1.
    const double t = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts the thin outline inside the widget, where its outer half is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(box, mixColors(backgroundFor(m_fromTone), backgroundFor(m_tone), t));
    p.setPen(QPen(s.outline, 0.8));
    p.drawRect(box);
    if (!text().isEmpty()) {
        p.setPen(mixColors(inkFor(m_fromTone), inkFor(m_tone), t));
        // The letter takes 56 % of the height: a 40 px tile gives 22 px.
        drawLetter(p, box, text(), m_language, rerozariLetterFont(m_language, font(), int(height() * 0.56), true));
    }
}

RerozariGrid::RerozariGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rerozariGrid"));
    setLayoutDirection(Qt::LeftToRight);
    for (int i = 0; i < RerozariPuzzle::kCells; ++i) {
        auto* tile = new RerozariCellTile(i, this);
        // The index is captured by value, as the loop variable is gone by the time of a click.
        // Tiles are stored in index order, which setPuzzle and resizeEvent rely on.
        connect(tile, &QToolButton::clicked, this, [this, i] { emit cellTapped(i); });
        m_tiles.push_back(tile);
    }
}

// The selected square is tested before the focus set, so it keeps its own tone when it belongs to
// both. A cell's index addresses its tile directly and must lie between 0 and kCells - 1.
void RerozariGrid::setPuzzle(const RerozariPuzzle& puzzle)
{
    const QSet<int> focus = puzzle.focusIndexes();
    for (const RerozariCell& cell : puzzle.cells()) {
        RerozariCellTile::Tone tone = RerozariCellTile::Tone::plain;
        if (puzzle.selectedIndex() == cell.index)
            tone = RerozariCellTile::Tone::selected;
        else if (focus.contains(cell.index))
            tone = RerozariCellTile::Tone::focus;
        m_tiles[size_t(cell.index)]->setCell(cell, tone, puzzle.language());
    }
}

// Takes the largest square cell that fits both ways and centres the board in what is left.
void RerozariGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double side = std::min(width(), height()) / double(RerozariPuzzle::kColumns);
    const double left = (width() - side * RerozariPuzzle::kColumns) / 2;
    const double top = (height() - side * RerozariPuzzle::kRows) / 2;
    for (int i = 0; i < RerozariPuzzle::kCells; ++i) {
        const int r = i / RerozariPuzzle::kColumns;
        const int c = i % RerozariPuzzle::kColumns;
        // Both corners are rounded from the exact position instead of adding up a rounded side, so
        // neighbours share an edge without gap or overlap. With ten columns in 405 px the side is
        // 40.5: column 0 runs from 0 to 41, column 1 from 41 to 81. The 1 taken off below is there
        // because QRect counts its bottom right corner as inside.
        const QPoint a(qRound(left + c * side), qRound(top + r * side));
        const QPoint b(qRound(left + (c + 1) * side), qRound(top + (r + 1) * side));
        m_tiles[size_t(i)]->setGeometry(QRect(a, b - QPoint(1, 1)));
    }
}

RerozariKey::RerozariKey(const QString& letter, BiblicalLanguage language, QWidget* parent)
    : QToolButton(parent), m_letter(letter), m_language(language)
{
    setObjectName(QStringLiteral("rerozari-key-") + letter);
    setText(letter);
    setAccessibleName(letter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void RerozariKey::setRejected(bool rejected)
{
    if (rejected == m_rejected)
        return;
    m_rejected = rejected;
    update();
}

void RerozariKey::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    QColor fill = s.surfaceContainerHighest;
    QColor ink = s.onSurface;
    // A refused letter keeps its error colours even while pressed.
    if (m_rejected) {
        fill = s.errorContainer;
        ink = s.onErrorContainer;
    } else if (isDown()) {
        fill = s.primaryContainer;
        ink = s.onPrimaryContainer;
    }
    // setRejected on the keyboard also disables the refused keys; they are left out here so that
    // the error colours stay at full strength.
    if (!isEnabled() && !m_rejected) {
        fill.setAlphaF(0.5f);
        ink.setAlphaF(0.38f);
    }
    p.fillPath(path, fill);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
    p.setPen(ink);
    drawLetter(p, box, m_letter, m_language, rerozariLetterFont(m_language, font(), 22, true));
}

RerozariKeyboard::RerozariKeyboard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rerozariKeyboard"));
    setFixedHeight(kKeyHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The gaps are taken off before the division: 8 keys in 360 px leave 360 - 42 = 318, so 39 each.
// The result is held between 24 and 48, and no keys give 0.
int RerozariKeyboard::keyWidth(int available, int keys)
{
    if (keys < 1)
        return 0;
    const int gap = gapFor(keys);
    return std::clamp((available - gap * (keys - 1)) / keys, 24, 48);
}

void RerozariKeyboard::setLetters(const QStringList& letters, BiblicalLanguage language)
{
    // The same letters in the same order and language keep their keys, together with the refused
    // and disabled state those carry.
    if (letters == m_letters && language == m_language)
        return;
    m_letters = letters;
    m_language = language;
    // The set changes from inside a key's own click (the selection moves into another word), so
    // the old keys go once their events have returned: hidden, unnamed and unhooked now, deleted later.
    for (RerozariKey* key : m_keys) {
        disconnect(key, nullptr, this, nullptr);
        key->hide();
        key->setObjectName(QString());
        key->deleteLater();
    }
    m_keys.clear();
    for (const QString& letter : letters) {
        auto* key = new RerozariKey(letter, language, this);
        connect(key, &QToolButton::clicked, this, [this, letter] { emit letterPressed(letter); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        key->show();
        m_keys.push_back(key);
    }
    // New keys bring no resize event, so they are placed here.
    layoutKeys();
}

void RerozariKeyboard::setRejected(const QSet<QString>& rejected)
{
    for (RerozariKey* key : m_keys) {
        key->setRejected(rejected.contains(key->letter()));
        if (key->isRejected())
            key->setEnabled(false);
    }
}

void RerozariKeyboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutKeys();
}

void RerozariKeyboard::layoutKeys()
{
    const int n = int(m_keys.size());
    if (n == 0)
        return;
    const int gap = gapFor(n);
    const int w = keyWidth(width(), n);
    const int total = w * n + gap * (n - 1);
    // At the minimum key width the row can be wider than the widget; it then starts at 0 and not
    // at a negative x.
    int x = std::max(0, (width() - total) / 2);
    // Keys are in code order; Hebrew reads them from the right.
    for (int k = 0; k < n; ++k) {
        // Slots are filled from the left. Of three Hebrew keys, slot 0 takes key 2 and slot 2
        // takes key 0, which puts the first letter at the right end.
        RerozariKey* key = m_keys[size_t(rightToLeft(m_language) ? n - 1 - k : k)];
        key->setGeometry(x, 0, w, kKeyHeight);
        x += w + gap;
    }
}

} // namespace zyv

#include "moc_rerozari_grid.cpp"
