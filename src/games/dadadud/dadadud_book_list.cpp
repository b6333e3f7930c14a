/*
 * Draws a column of book tiles and turns a mouse drag into a request to reorder them. A press
 * records the card, a move beyond the drag distance makes it float while the others shift around
 * it, and the release emits the old and new index. The list does not change the order of its cards
 * on a drop: they go back to their old slots until the receiver calls setTiles with the new order.
 * The highlight and solved flags are kept in the list, not taken from the tiles, so they are
 * applied again each time the cards are replaced.
 */
#include "games/dadadud/dadadud_book_list.h"

#include "features/play/game_flow/game_text_styles.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zyv {

namespace {

constexpr int kIconSize = 22;
constexpr int kInset = 3;   // between neighbouring tiles
constexpr int kSidePadding = 14;
constexpr double kLineHeight = 1.15;

} // namespace

DadadudBookTileCard::DadadudBookTileCard(DadadudBookTile tile, QWidget* parent)
    : QWidget(parent), m_tile(std::move(tile))
{
    setObjectName(QStringLiteral("dadadud-tile-%1").arg(m_tile.bookId));
    setAccessibleName(m_tile.name);
    // The list takes every press, wherever on a tile it lands.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DadadudBookTileCard::setPosition(int position)
{
    if (position != m_position) {
        m_position = position;
        update();
    }
}

void DadadudBookTileCard::setTint(Tint tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

double DadadudBookTileCard::tileFontSize(const DadadudBookTile& tile, const QFont& base)
{
    // QFontInfo gives a size in pixels even for a font set in points, where QFont::pixelSize()
    // would return -1.
    const double title = QFontInfo(gameTextFont(base, GameTextStyle::titleLarge)).pixelSize();
    // Pointed Hebrew reads small at the Latin size.
    return tile.isGreek() ? title : 2 * title;
}

QFont DadadudBookTileCard::tileFont(const DadadudBookTile& tile, const QFont& base)
{
    QFont font = base;
    font.setFamilies(tile.isGreek() ? QStringList{QStringLiteral("Noto Serif")}
                                    : QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    font.setPixelSize(std::max(1, qRound(tileFontSize(tile, base))));
    return font;
}

QFont DadadudBookTileCard::fittedFont(double width) const
{
    QFont font = tileFont(m_tile, this->font());
    // The tile's height is divided by the line factor to get the tallest line allowed: 46 pixels
    // allow a line of 40.
    const double lineLimit = height() / kLineHeight;
    int size = font.pixelSize();
    // Goes down one pixel at a time until the name fits both in width and in height. It stops at
    // 8, so a name that is still too long is drawn at 8 and may overrun.
    while (size > 8) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(m_tile.name) <= width && metrics.height() <= lineLimit)
            break;
        --size;
    }
    font.setPixelSize(std::max(8, size));
    return font;
}

void DadadudBookTileCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor fill = scheme.surfaceContainerHighest;
    QColor ink = scheme.onSurface;
    if (m_tint == Tint::solved) {
        fill = scheme.tertiaryContainer;
        ink = scheme.onTertiaryContainer;
    } else if (m_tint == Tint::highlighted) {
        fill = scheme.errorContainer;
        ink = scheme.onErrorContainer;
    }
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, kInset, -0.5, -kInset);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, fill);

    QFont numberFont = gameTextFont(font(), GameTextStyle::titleMedium);
    p.setFont(numberFont);
    p.setPen(ink);
    // Room for two digits is kept whatever the number is, so the name area starts at the same x on
    // every tile.
    const double numberWidth = QFontMetricsF(numberFont).horizontalAdvance(QStringLiteral("00")) + 8;
    const QRectF numberRect(box.left() + kSidePadding, box.top(), numberWidth, box.height());
    p.drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_position));

    double right = box.right() - kSidePadding;
    // A solved tile has no drag mark, and its name gets that room instead.
    if (m_tint != Tint::solved) {
        const QRectF icon(right - kIconSize, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
        AppIcon::paint(p, icon, QStringLiteral("drag_indicator"), ink);
        right = icon.left() - 8;
    }
    // On a very narrow tile the number and the mark can overlap; the floor of 0 keeps the width
    // from going negative.
    const QRectF nameRect(numberRect.right(), box.top(), std::max(0.0, right - numberRect.right()), box.height());
    p.setFont(fittedFont(nameRect.width()));
    p.setLayoutDirection(m_tile.isGreek() ? Qt::LeftToRight : Qt::RightToLeft);
    p.drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine, m_tile.name);
}

DadadudBookList::DadadudBookList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dadadud-book-list"));
    setMinimumHeight(120);
    // Moves are followed from the press on, whatever buttons the event says are down.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DadadudBookList::setTiles(const std::vector<DadadudBookTile>& tiles)
{
    // A drag holds an index into m_cards, so it has to end before the cards are exchanged.
    endDrag();
    // Cards are kept by book, so a move only reorders them.
    std::vector<DadadudBookTileCard*> next;
    for (const DadadudBookTile& tile : tiles) {
        // A reused card is set to null in the old vector, which marks it as taken. The loop below
        // then deletes just the cards no tile claimed, since deleting null does nothing. The name
        // must match too, because a card draws from its own copy of the tile.
        auto it = std::find_if(m_cards.begin(), m_cards.end(),
                               [&](DadadudBookTileCard* c) { return c && c->tile().bookId == tile.bookId; });
        if (it != m_cards.end() && (*it)->tile().name == tile.name) {
            next.push_back(*it);
            *it = nullptr;
        } else {
            auto* card = new DadadudBookTileCard(tile, this);
            card->show();
            next.push_back(card);
        }
    }
    for (DadadudBookTileCard* card : m_cards)
        delete card;
    m_cards = std::move(next);
    for (size_t i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setPosition(int(i) + 1);
    retint();
    relayout();
}

void DadadudBookList::setHighlight(std::optional<int> index)
{
    m_highlight = index;
    retint();
}

void DadadudBookList::setSolved(bool solved)
{
    m_solved = solved;
    if (solved)
        endDrag();
    retint();
}

void DadadudBookList::setDragEnabled(bool enabled)
{
    // Set before endDrag, which would otherwise bring back the open hand.
    m_dragEnabled = enabled;
    if (!enabled)
        endDrag();
    setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void DadadudBookList::retint()
{
    for (size_t i = 0; i < m_cards.size(); ++i) {
        auto tint = DadadudBookTileCard::Tint::plain;
        // Solved outranks a highlight that is still stored.
        if (m_solved)
            tint = DadadudBookTileCard::Tint::solved;
        else if (m_highlight && *m_highlight == int(i))
            tint = DadadudBookTileCard::Tint::highlighted;
        m_cards[i]->setTint(tint);
    }
}

int DadadudBookList::tileHeight() const
{
    // Six tiles in a height of 400 get (400 - 16) / 6 = 64 pixels each; a remainder stays empty
    // below the last tile. The two floors of 1 keep an empty or tiny list from causing a division
    // by zero here and in the callers.
    return std::max(1, (height() - 2 * kPadding) / std::max<int>(1, int(m_cards.size())));
}

int DadadudBookList::slotTop(int index) const
{
    return kPadding + index * tileHeight();
}

int DadadudBookList::indexAt(int y) const
{
    if (m_cards.empty())
        return -1;
    const int index = (y - kPadding) / tileHeight();
    // The padding needs its own test because integer division rounds toward zero: with tiles of
    // 64, y = 3 gives -5 / 64 = 0, which would pass for the first tile.
    return y < kPadding || index >= int(m_cards.size()) ? -1 : index;
}

int DadadudBookList::dropIndex() const
{
    const int last = int(m_cards.size()) - 1;
    // The slot whose top is nearest to the dragged tile's top wins. With tiles of 64 and a top at
    // 110, (110 - 8) / 64 is about 1.6, so the tile would land at index 2.
    const double slot = double(m_dragTop - kPadding) / tileHeight();
    return std::clamp(int(std::lround(slot)), 0, std::max(0, last));
}

void DadadudBookList::relayout()
{
    const int h = tileHeight();
    const int w = width();
    if (!m_dragging || !m_pressed) {
        for (size_t i = 0; i < m_cards.size(); ++i)
            m_cards[i]->setGeometry(0, slotTop(int(i)), w, h);
        return;
    }
    // The others close the gap the dragged tile left and open one where it would land.
    const int from = *m_pressed;
    const int to = dropIndex();
    // With four cards, from = 0 and to = 2, cards 1 and 2 take places 0 and 1, place 2 stays open
    // and card 3 takes place 3.
    int place = 0;
    for (int i = 0; i < int(m_cards.size()); ++i) {
        if (i == from)
            continue;
        if (place == to)
            ++place;
        m_cards[size_t(i)]->setGeometry(0, slotTop(place), w, h);
        ++place;
    }
    DadadudBookTileCard* dragged = m_cards[size_t(from)];
    dragged->setGeometry(0, m_dragTop, w, h);
    dragged->raise();
}

void DadadudBookList::resizeEvent(QResizeEvent*)
{
    relayout();
}

void DadadudBookList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragEnabled) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int y = qRound(event->position().y());
    const int index = indexAt(y);
    if (index < 0)
        return;
    // The press only records where the drag would begin; nothing moves until mouseMoveEvent sees
    // enough distance.
    m_pressed = index;
    m_pressPos = event->position().toPoint();
    // Keeps the grabbed point of the tile under the pointer while it moves.
    m_grabOffset = y - slotTop(index);
    m_dragTop = slotTop(index);
}

void DadadudBookList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !m_dragEnabled)
        return;
    const QPoint pos = event->position().toPoint();
    // Small movements during a click do not start a drag. Once it has started, the distance no
    // longer matters, even back at the press point.
    if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    const int lowest = slotTop(int(m_cards.size()) - 1);
    m_dragTop = std::clamp(pos.y() - m_grabOffset, kPadding, lowest);
    relayout();
}

void DadadudBookList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Read both indices before endDrag clears the state they come from.
    const int from = *m_pressed;
    const bool dropped = m_dragging;
    const int to = dropped ? dropIndex() : from;
    endDrag();
    // Emitted last, with the drag already over, because the receiver may call setTiles from inside
    // the signal.
    if (dropped && to != from)
        emit moved(from, to);
}

void DadadudBookList::endDrag()
{
    // The flags are cleared before relayout, so it takes the resting branch and puts the floating
    // card back in its slot.
    const bool was = m_dragging;
    m_pressed.reset();
    m_dragging = false;
    if (m_dragEnabled)
        setCursor(Qt::OpenHandCursor);
    if (was)
        relayout();
}

} // namespace zyv

#include "moc_dadadud_book_list.cpp"
