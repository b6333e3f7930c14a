/*
 * Runs and paints the bubble field on a timer. Each tick reads the monotonic clock, advances the
 * board's own clock, steps the physics, and passes the new frame to adopt, which eases the drawn
 * sizes and refreshes one handle object per visible bubble. Painting and hit testing both work
 * from that stored frame, whose entries are indexes into the current puzzle's bubbles, so frame
 * and puzzle must change together. Positions inside a frame are relative to the inner area; kInset
 * is added for the board's coordinates. Taps are reported at once, while reveals and overflow are
 * queued until the frame is done.
 */
#include "games/bua_bua/bua_bua_board.h"

#include "games/bua_bua/bua_bua_board_accessibility.h"

#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_text_styles.h"
#include "ui/app_theme.h"
#include "ui/banded_fill.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zyv {

namespace {

const QString kHandlePrefix = QStringLiteral("bua-bua-bubble-");
// Both sizes are rounded where the fonts are built: 34 pixels here and 17 for Greek.
constexpr double kHebrewPixels = 33.733333333333334;
constexpr double kGreekPixels = 16.866666666666667;
constexpr double kLineHeight = 1.05;
// Kept free on each side of the text: a circle of 100 leaves 80 for its label.
constexpr double kTextMargin = 10;

// A steady clock does not jump when the system time is set, so a frame cannot measure a false
// interval.
int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// An empty clock argument selects the steady clock, while a caller's own clock lets frames be
// stepped at chosen times. The timer is set up here but starts in setPuzzle, since there is
// nothing to step before that.
BuaBuaBoard::BuaBuaBoard(QWidget* parent, MonotonicClock clock)
    : QWidget(parent), m_now(clock ? std::move(clock) : MonotonicClock(steadyMicroseconds))
{
    setObjectName(QStringLiteral("buaBuaBoard"));
    // The panel is translucent and its corners are rounded, so Qt must still paint what lies
    // behind the board.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumHeight(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Before anything asks for the board's accessible interface, which is kept once made.
    installBuaBuaBoardAccessibility();
    setAccessibleName(QStringLiteral("Bubble board"));
    m_timer.setInterval(kFrameMs);
    // Coarse timers may shift their interval to save wakeups, which would show as uneven motion at
    // 16 ms.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BuaBuaBoard::stepFrame);
}

BuaBuaBoard::~BuaBuaBoard()
{
    m_timer.stop();
}

// Does nothing for the same build, so a screen may call it on every refresh without restarting the
// bubbles.
void BuaBuaBoard::setPuzzle(const BuaBuaPuzzle& puzzle)
{
    if (m_physics && m_physics->puzzle().sameBuild(puzzle))
        return;
    // Queued callbacks carry the generation they were made in, so raising it drops those still
    // waiting from the previous puzzle.
    ++m_generation;
    m_physics.emplace(puzzle);
    // The old frame's indexes belong to the old bubble list and must go before anything reads them
    // against the new one. Labels and tiles are cached by bubble id, and a new puzzle can use the
    // same id with another text.
    m_frame = {};
    m_drawnDiameter.clear();
    m_labels.clear();
    m_tiles.clear();
    restartClock();
    // With an empty frame no bubble counts as shown, so this deletes the old handles. The next
    // frame makes new ones with the new texts.
    updateHandles();
    // Needed for a later puzzle too, because stepFrame stops the timer at the clock's limit.
    m_timer.start();
    update();
}

// Replaces all three sets as a whole. The frame is rebuilt with zero elapsed time, so bubbles
// already on the board keep their drawn size and ease toward a new one in later frames.
void BuaBuaBoard::setState(QSet<QString> selectedIds, QSet<QString> poppedIds, QHash<QString, int> expansions)
{
    m_selected = std::move(selectedIds);
    m_popped = std::move(poppedIds);
    m_expansions = std::move(expansions);
    // Popped bubbles leave at once, also before the next step.
    if (m_physics)
        adopt(m_physics->currentFrame(innerSize(), m_popped, m_expansions), 0);
    update();
}

// Both clocks start from one reading, so the first frame measures time from here and not from the
// previous puzzle.
void BuaBuaBoard::restartClock()
{
    const int64_t now = m_now();
    m_clock.restart(now);
    m_lastRealUs = now;
}

// Clamped at zero: a width of 20 less two insets of 12 would give -4.
QSizeF BuaBuaBoard::innerSize() const
{
    return QSizeF(std::max(0, width() - 2 * kInset), std::max(0, height() - 2 * kInset));
}

bool BuaBuaBoard::paused() const
{
    return GamePauseScope::isPaused(this);
}

void BuaBuaBoard::stepFrame()
{
    if (!m_physics)
        return;
    const int64_t now = m_now();
    const bool hold = paused();
    // The board's clock is called in a paused frame as well, with hold set, so that it can leave
    // the waiting time out.
    const int64_t boardUs = m_clock.advance(now, hold);
    const double realSeconds = m_lastRealUs ? double(std::max<int64_t>(0, now - *m_lastRealUs)) / 1e6 : 0;
    // Moved on before the pause check. After a pause of 10 seconds the first running frame
    // therefore eases sizes by one interval and not by 10 seconds.
    m_lastRealUs = now;
    // A paused game builds no frame; its clock waits with it.
    if (hold)
        return;
    const QSizeF size = innerSize();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    BuaBuaPhysics::Frame frame = m_physics->step(boardUs, size, m_popped, m_expansions);
    // Both are read out here because the frame is moved into adopt on the next step.
    const QSet<QString> revealed = frame.revealedPairIds;
    const bool overflow = frame.overflow;
    adopt(std::move(frame), realSeconds);
    if (m_callbacks.frameRendered)
        m_callbacks.frameRendered(m_frame.rendered);
    // What changes the screen's state waits until this frame is done.
    const uint64_t generation = m_generation;
    // The pointer covers a board destroyed before the queued call runs, the generation a puzzle
    // replaced in between. If a pair is revealed in generation 4 and setPuzzle runs first, the
    // call finds 5 and does nothing.
    QPointer<BuaBuaBoard> self(this);
    if (!revealed.isEmpty())
        QMetaObject::invokeMethod(this, [self, generation, revealed] {
            if (self && self->m_generation == generation && self->m_callbacks.pairsRevealed)
                self->m_callbacks.pairsRevealed(revealed);
        }, Qt::QueuedConnection);
    if (overflow)
        QMetaObject::invokeMethod(this, [self, generation] {
            if (self && self->m_generation == generation && self->m_callbacks.overflowed)
                self->m_callbacks.overflowed();
        }, Qt::QueuedConnection);
    // The frame that reaches the limit is still adopted and painted; after it the field stands
    // still until setPuzzle starts the timer again.
    if (boardUs >= BuaBuaBoardClock::kLimitUs)
        m_timer.stop();
    update();
}

// Makes a frame the current one. It reads the puzzle through m_physics, so callers must have
// checked that there is one.
void BuaBuaBoard::adopt(BuaBuaPhysics::Frame frame, double realSeconds)
{
    // The drawn size follows a growth over 180 ms; the simulation's radius changes at once.
    QHash<QString, double> drawn;
    const auto& bubbles = m_physics->puzzle().bubbles();
    // In pixels a second. With a base diameter of 100 it is 0.13 * 100 / 0.18, about 72: a change
    // of 13 takes 180 ms, and a 16 ms frame moves about 1.16.
    const double rate = 0.13 * frame.baseDiameter / kResizeSeconds;
    for (const BuaBuaPhysics::Placed& placed : frame.visible) {
        const QString& id = bubbles[size_t(placed.index)].id;
        const auto it = m_drawnDiameter.constFind(id);
        double size = placed.diameter;
        // A bubble without an earlier size starts at its full one. The others move by at most one
        // step, up or down, and stop exactly at the target.
        if (it != m_drawnDiameter.constEnd()) {
            const double step = rate * realSeconds;
            size = *it + std::clamp(placed.diameter - *it, -step, step);
        }
        drawn.insert(id, size);
    }
    // The new map holds just the visible bubbles, so sizes of bubbles that left do not pile up.
    m_drawnDiameter = std::move(drawn);
    m_frame = std::move(frame);
    updateHandles();
}

// Brings the handle objects in line with the frame: creates the missing ones, updates those shown
// and deletes the rest. The accessibility code finds them by name among the board's children and
// reads their properties, so names and property keys must match there.
void BuaBuaBoard::updateHandles()
{
    QSet<QString> shown;
    if (m_physics) {
        const auto& bubbles = m_physics->puzzle().bubbles();
        for (const BuaBuaPhysics::Placed& placed : m_frame.visible) {
            const BuaBuaBubble& bubble = bubbles[size_t(placed.index)];
            shown.insert(bubble.id);
            // The lookup inserts a null entry for a new id, and the reference lets the object made
            // below land straight in the map.
            QObject*& handle = m_handles[bubble.id];
            if (!handle) {
                handle = new QObject(this);
                handle->setObjectName(kHandlePrefix + bubble.id);
                handle->setProperty("text", bubble.text);
            }
            // The simulation's diameter is used, not the eased one, so this rectangle matches the
            // circle that mousePressEvent tests.
            handle->setProperty("rect", QRectF(placed.topLeft + QPointF(kInset, kInset),
                                               QSizeF(placed.diameter, placed.diameter)));
            handle->setProperty("selected", m_selected.contains(bubble.id));
        }
    }
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleting the handle also takes it out of the board's children; erase then gives the next
        // valid position.
        delete it.value();
        it = m_handles.erase(it);
    }
}

// Answers from the handles, so it is as recent as the last adopted frame.
QRectF BuaBuaBoard::bubbleRect(const QString& bubbleId) const
{
    const QObject* handle = m_handles.value(bubbleId);
    return handle ? handle->property("rect").toRectF() : QRectF();
}

// Lays out a bubble's text once and keeps it until setPuzzle clears the cache. The reference
// points into the hash, so use it before another label is inserted.
const BuaBuaBoard::Label& BuaBuaBoard::labelFor(const BuaBuaBubble& bubble)
{
    auto it = m_labels.find(bubble.id);
    if (it != m_labels.end())
        return *it;
    Label label;
    QFont font = this->font();
    QString text = bubble.text;
    if (!bubble.language) {
        const QFont large = gameTextFont(font, GameTextStyle::labelLarge);
        // Uses the pixel size if the font has one, else points at 96 dpi, else 14. A 12 point font
        // gives 16, and 16 * 1.1 = 17.6 becomes 18.
        const double base = large.pixelSize() > 0 ? large.pixelSize() : (large.pointSizeF() > 0 ? large.pointSizeF() * 4 / 3 : 14);
        font.setPixelSize(std::max(1, qRound(base * 1.1)));
        text = twoLineEnglishGlossLabel(text);
    } else if (*bubble.language == BiblicalLanguage::greek) {
        font.setFamilies({QStringLiteral("Noto Serif")});
        font.setPixelSize(qRound(kGreekPixels));
    } else {
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        font.setPixelSize(qRound(kHebrewPixels));
    }
    font.setWeight(QFont::Normal);
    label.font = font;
    // At most two lines are kept; further ones are dropped.
    const QStringList lines = text.split(QLatin1Char('\n')).mid(0, 2);
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : lines) {
        QStaticText staticText(line);
        staticText.setTextFormat(Qt::PlainText);
        QTextOption option;
        // The direction is set outright, so neutral characters such as punctuation do not depend
        // on guessing from the text. A bubble without a language is a gloss and runs left to
        // right.
        option.setTextDirection(bubble.language && *bubble.language != BiblicalLanguage::greek ? Qt::RightToLeft
                                                                                               : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        staticText.setTextOption(option);
        staticText.prepare(QTransform(), font);
        width = std::max(width, metrics.horizontalAdvance(line));
        label.lines.push_back(std::move(staticText));
    }
    // The box is as wide as the widest line. With a font height of 20, two lines give 20 * 1.05 *
    // 2 = 42.
    label.size = QSizeF(width, metrics.height() * kLineHeight * double(lines.size()));
    return *m_labels.insert(bubble.id, std::move(label));
}

void BuaBuaBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBoard(painter);
}

// Draws the panel, then the stored frame in its own order, without stepping the simulation. Before
// the first puzzle the panel stands alone.
void BuaBuaBoard::paintBoard(QPainter& p)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor surface = scheme.surfaceContainerHighest;
    surface.setAlphaF(0.55f);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    drawPixmapInBands(p, QPoint(0, 0), panelFor(surface, scheme.outlineVariant, ratio));
    if (!m_physics)
        return;
    // Bubbles stay inside the inner area, clear of the rounded corners: a rectangle clips them.
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    // Frame positions count from the inner area's corner, so the painter is moved there once for
    // all bubbles.
    p.translate(kInset, kInset);
    // Whole-pixel blits of the drawn tiles take the painter's fast path.
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto& bubbles = m_physics->puzzle().bubbles();
    for (const BuaBuaPhysics::Placed& placed : m_frame.visible) {
        const BuaBuaBubble& bubble = bubbles[size_t(placed.index)];
        const double diameter = m_drawnDiameter.value(bubble.id, placed.diameter);
        const Tile& tile = tileFor(bubble, diameter, m_selected.contains(bubble.id), ratio);
        // The centre comes from the simulated size and the tile from the eased one, so a growing
        // bubble swells evenly around its middle.
        const QPointF center = placed.topLeft + QPointF(placed.diameter / 2, placed.diameter / 2);
        // A pixmap reports device pixels: at a ratio of 2, a tile 152 wide covers 76 on the board.
        const QSizeF size = QSizeF(tile.pixmap.size()) / ratio;
        p.drawPixmap(QPoint(qRound(center.x() - size.width() / 2), qRound(center.y() - size.height() / 2)), tile.pixmap);
    }
}

// Holds one panel and redraws it when the size, either colour or the screen ratio differs, so a
// theme change needs no separate reset.
const QPixmap& BuaBuaBoard::panelFor(const QColor& surface, const QColor& outline, qreal ratio)
{
    if (m_panel.size == size() && m_panel.surface == surface.rgba() && m_panel.outline == outline.rgba()
        && m_panel.ratio == ratio)
        return m_panel.pixmap;
    m_panel = {QPixmap((QSizeF(size()) * ratio).toSize()), size(), surface.rgba(), outline.rgba(), ratio};
    m_panel.pixmap.setDevicePixelRatio(ratio);
    m_panel.pixmap.fill(Qt::transparent);
    QPainter p(&m_panel.pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards puts the middle of the 1 pixel outline on pixel centres, which keeps
    // straight edges sharp and inside the pixmap.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    p.fillPath(path, surface);
    p.setPen(QPen(outline, 1));
    p.drawPath(path);
    return m_panel.pixmap;
}

// Returns the bubble's cached picture, or draws it again when its look has changed. The reference
// points into the hash, so paintBoard blits each tile before asking for the next.
const BuaBuaBoard::Tile& BuaBuaBoard::tileFor(const BuaBuaBubble& bubble, double diameter, bool selected, qreal ratio)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor fill = bubble.side == BuaBuaBubbleSide::prompt ? scheme.secondaryContainer : scheme.tertiaryContainer;
    QColor ink = bubble.side == BuaBuaBubbleSide::prompt ? scheme.onSecondaryContainer : scheme.onTertiaryContainer;
    if (selected) {
        fill = scheme.dark ? scheme.primaryContainer : scheme.primary;
        ink = scheme.dark ? scheme.onPrimaryContainer : scheme.onPrimary;
    }
    auto it = m_tiles.find(bubble.id);
    // The size is compared with the one the tile was drawn at, so small changes add up: a tile
    // drawn at 60 still serves 60.2 but is redrawn at 60.3.
    if (it != m_tiles.end() && std::abs(it->diameter - diameter) < 0.25 && it->selected == selected
        && it->fill == fill.rgba() && it->ratio == ratio)
        return *it;

    // Room around the circle for its shadow.
    constexpr double kMargin = 8;
    const double side = diameter + 2 * kMargin;
    Tile tile;
    tile.diameter = diameter;
    tile.selected = selected;
    tile.fill = fill.rgba();
    tile.ratio = ratio;
    // Rounded up so the edge is not cut: a diameter of 60 has a side of 76, which is 114 device
    // pixels at a ratio of 1.5.
    tile.pixmap = QPixmap(QSize(qCeil(side * ratio), qCeil(side * ratio)));
    tile.pixmap.setDevicePixelRatio(ratio);
    tile.pixmap.fill(Qt::transparent);
    QPainter p(&tile.pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF center(side / 2, side / 2);
    const QRectF circle(center - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
    // Elevation as a soft shadow below the circle: higher when selected.
    const double elevation = selected ? 5 : 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, scheme.dark ? 90 : 50));
    // When selected, the shadow drops by 3 and grows by 1, reaching 4 below the circle; otherwise
    // it reaches 1.6. Both stay inside the margin of 8, which a higher elevation would have to
    // respect.
    p.drawEllipse(circle.translated(0, elevation * 0.6)
                      .adjusted(-elevation * 0.2, -elevation * 0.2, elevation * 0.2, elevation * 0.2));
    p.setBrush(fill);
    if (selected)
        p.setPen(scheme.dark ? QPen(scheme.outline, 1) : QPen(scheme.primary.darker(130), 3));
    p.drawEllipse(circle);

    const Label& label = labelFor(bubble);
    const double room = std::max(1.0, diameter - 2 * kTextMargin);
    // Text shrinks to fit but is not enlarged. With a diameter of 60 the room is 40, so an 80 by
    // 20 label gets min(1, 0.5, 2) = 0.5. The lower bounds of 1 avoid dividing by zero for an
    // empty label.
    const double scale =
        std::min({1.0, room / std::max(1.0, label.size.width()), room / std::max(1.0, label.size.height())});
    // The origin moves to the centre before scaling, so the label shrinks around the middle of the
    // circle.
    p.translate(center);
    p.scale(scale, scale);
    p.setFont(label.font);
    p.setPen(ink);
    // Each line is centred in an equal row: a label 42 high with two lines has rows of 21,
    // starting at -21 and 0.
    const double rowHeight = label.size.height() / double(std::max<size_t>(1, label.lines.size()));
    double y = -label.size.height() / 2;
    for (const QStaticText& line : label.lines) {
        const QSizeF lineSize = line.size();
        p.drawStaticText(QPointF(-lineSize.width() / 2, y + (rowHeight - lineSize.height()) / 2), line);
        y += rowHeight;
    }
    // The painter must let go of the pixmap before the tile is moved into the cache.
    p.end();
    // Replaces the bubble's earlier tile, so the cache holds one picture per bubble however often
    // it grows.
    return *m_tiles.insert(bubble.id, std::move(tile));
}

// Finds the bubble under a left press and reports it with the frame as it stands at that moment.
// Other buttons go to QWidget.
void BuaBuaBoard::mousePressEvent(QMouseEvent* event)
{
    if (!m_physics || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position() - QPointF(kInset, kInset);
    const auto& bubbles = m_physics->puzzle().bubbles();
    // The topmost circle under the press: later bubbles are drawn on top.
    for (auto it = m_frame.visible.rbegin(); it != m_frame.visible.rend(); ++it) {
        const double r = it->diameter / 2;
        const QPointF center = it->topLeft + QPointF(r, r);
        const QPointF d = at - center;
        // Squared distances test the round shape: with a radius of 30, a press 25 right and 25
        // down gives 1250 against 900 and misses, though it lies in the bounding square.
        if (d.x() * d.x() + d.y() * d.y() > r * r)
            continue;
        // Copied before anything else runs: adopt replaces the frame that the iterator walks, and
        // a callback may replace the puzzle that owns the bubble.
        const BuaBuaBubble bubble = bubbles[size_t(it->index)];
        adopt(m_physics->currentFrame(innerSize(), m_popped, m_expansions), 0);
        // A copy as well, since a callback that calls setState replaces m_frame while the list is
        // in use.
        const RenderedFrame rendered = m_frame.rendered;
        if (m_callbacks.frameRendered)
            m_callbacks.frameRendered(rendered);
        if (m_callbacks.bubbleTapped)
            m_callbacks.bubbleTapped(bubble, rendered);
        event->accept();
        return;
    }
    // A press between bubbles is also taken, so it does not go on to the parent widget.
    event->accept();
}

} // namespace zyv

#include "moc_bua_bua_board.cpp"
