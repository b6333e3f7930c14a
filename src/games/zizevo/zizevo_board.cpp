/*
 * Paints the sudoku as one centred square and turns mouse releases into cell numbers. The owner
 * hands in a copy of the puzzle plus its highlight state through setPuzzle(), which schedules a
 * repaint; the board changes neither by itself. Painting and hit testing both start from
 * boardRect(), so a tap lands on the cell that is drawn there. Laid-out letters are cached per
 * cell size and rebuilt in the next paint after the size changes.
 */
#include "games/zizevo/zizevo_board.h"

#include "ui/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zyv {

namespace {

QFont letterFont(const QFont& base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // The floor of 6 keeps pencil marks legible and the size above zero, which Qt requires: a cell
    // of 20 pixels would give marks of int(4.8) = 4.
    font.setPixelSize(std::max(6, int(pixels)));
    font.setWeight(weight);
    return font;
}

} // namespace

ZizevoBoard::ZizevoBoard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zizevoBoard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZizevoBoard::setPuzzle(const ZizevoPuzzle& puzzle, const State& state)
{
    m_puzzle = puzzle;
    m_state = state;
    update();
}

QRectF ZizevoBoard::boardRect() const
{
    // The 2 pixels leave a margin of one on each side, so that the outer half of the thick border
    // is not cut off.
    const double side = std::min(width(), height()) - 2.0;
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QRectF ZizevoBoard::cellRect(int index) const
{
    const QRectF board = boardRect();
    const double cell = board.width() / 9;
    // Index 50 is column 5 and row 5, since 50 % 9 and 50 / 9 are both 5.
    return QRectF(board.left() + (index % 9) * cell, board.top() + (index / 9) * cell, cell, cell);
}

int ZizevoBoard::cellAt(const QPoint& point) const
{
    const QRectF board = boardRect();
    if (!board.contains(point))
        return -1;
    const double cell = board.width() / 9;
    // contains() accepts the right and bottom edges, where the division gives 9; the clamp puts
    // such a point in the last column or row.
    const int column = std::clamp(int((point.x() - board.left()) / cell), 0, 8);
    const int row = std::clamp(int((point.y() - board.top()) / cell), 0, 8);
    return row * 9 + column;
}

void ZizevoBoard::mouseReleaseEvent(QMouseEvent* event)
{
    // The position of the release counts, not that of the press. A release in the margin gives -1
    // and emits nothing.
    const int index = cellAt(event->position().toPoint());
    if (index >= 0 && isEnabled())
        emit cellTapped(index);
}

const ZizevoBoard::Glyphs& ZizevoBoard::glyphs(double cell)
{
    // The cell size is the only cache key. qFuzzyCompare() is unreliable against zero, the size
    // before the first paint, hence the separate test.
    if (m_glyphs.cell > 0 && qFuzzyCompare(m_glyphs.cell, cell))
        return m_glyphs;
    m_glyphs.cell = cell;
    m_glyphs.given = letterFont(font(), cell * 0.6, QFont::Black);
    m_glyphs.placed = letterFont(font(), cell * 0.6, QFont::Medium);
    m_glyphs.mark = letterFont(font(), cell * 0.24, QFont::Normal);
    for (int v = 1; v <= 9; ++v) {
        const auto prepared = [&](const QFont& f) {
            QStaticText text(zizevoLetter(v));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), f);
            return text;
        };
        m_glyphs.givenText[size_t(v - 1)] = prepared(m_glyphs.given);
        m_glyphs.placedText[size_t(v - 1)] = prepared(m_glyphs.placed);
        m_glyphs.markText[size_t(v - 1)] = prepared(m_glyphs.mark);
    }
    return m_glyphs;
}

void ZizevoBoard::drawGlyph(QPainter& p, const QStaticText& text, const QFont& font, const QRectF& box) const
{
    // The font must be the one the text was prepared with; with another one Qt lays the text out
    // again and the cached layout is lost.
    p.setFont(font);
    const QSizeF size = text.size();
    p.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), text);
}

void ZizevoBoard::paintEvent(QPaintEvent*)
{
    if (!m_puzzle)
        return;
    const ColorScheme& s = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF board = boardRect();
    const double cell = board.width() / 9;
    const Glyphs& g = glyphs(cell);
    QColor related = s.primary;
    related.setAlphaF(0.36f);

    // The first matching case decides the fill: conflict, selected cell, same letter or pencil
    // mark, peer of the selection, given. A selected cell in conflict therefore shows the error
    // colours.
    for (const ZizevoCell& c : m_puzzle->cells()) {
        const QRectF r = cellRect(c.index);
        const bool conflict = m_state.conflicts.contains(c.index);
        const bool holdsLetter = c.value == m_state.selectedLetter || (!c.value && c.hasCandidate(m_state.selectedLetter));
        QColor fill = s.surface;
        QColor ink = s.onSurface;
        if (conflict) {
            fill = s.errorContainer;
            ink = s.error;
        } else if (c.index == m_state.selectedIndex) {
            fill = s.primaryContainer;
            ink = s.onPrimaryContainer;
        } else if (holdsLetter) {
            fill = s.highlightContainer;
            ink = s.onHighlightContainer;
        } else if (ZizevoPuzzle::arePeers(c.index, m_state.selectedIndex)) {
            fill = related;
        } else if (c.given) {
            fill = s.surfaceContainerHighest;
        }
        p.fillRect(r, fill);
        p.setPen(ink);
        if (c.value) {
            const size_t k = size_t(*c.value - 1);
            drawGlyph(p, c.given ? g.givenText[k] : g.placedText[k], c.given ? g.given : g.placed, r);
        } else if (c.candidateBits) {
            // Value 1 at the right of the top row, read right to left.
            p.setPen(conflict ? s.error : s.onSurfaceVariant);
            const double third = cell / 3;
            for (const int v : c.candidates()) {
                const int k = v - 1;
                // Value 6 has k = 5, so it goes in the second row, three thirds in from the right
                // edge, which is the leftmost slot.
                const QRectF slot(r.right() - (k % 3 + 1) * third, r.top() + (k / 3) * third, third, third);
                drawGlyph(p, g.markText[size_t(k)], g.mark, slot);
            }
        }
    }
    // Thin lines inside the boxes, thick ones on the box edges and the border.
    p.setPen(QPen(s.outlineVariant, 0.6));
    for (int k = 1; k < 9; ++k) {
        if (k % 3 == 0)
            continue;
        p.drawLine(QPointF(board.left() + k * cell, board.top()), QPointF(board.left() + k * cell, board.bottom()));
        p.drawLine(QPointF(board.left(), board.top() + k * cell), QPointF(board.right(), board.top() + k * cell));
    }
    p.setPen(QPen(s.onSurface, 2));
    for (int k = 0; k <= 9; k += 3) {
        p.drawLine(QPointF(board.left() + k * cell, board.top()), QPointF(board.left() + k * cell, board.bottom()));
        p.drawLine(QPointF(board.left(), board.top() + k * cell), QPointF(board.right(), board.top() + k * cell));
    }
    // Drawn last so that the grid lines don't cover the outline. The inset of 1.5 is half the pen
    // width and keeps the stroke inside its cell.
    p.setPen(QPen(s.error, 3));
    for (const int index : m_state.invalid)
        p.drawRect(cellRect(index).adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace zyv

#include "moc_zizevo_board.cpp"
