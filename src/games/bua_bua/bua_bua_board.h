#pragma once

#include "games/bua_bua/bua_bua_physics.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zyv {

// The playing field: one widget in which the puzzle's bubbles rise, drift, collide and pile up.
// A 16 ms timer steps the simulation on the board's own clock (held while the game is paused),
// builds the frame and asks for a repaint; painting only draws the last frame. It holds no game
// rules: selection, popping and growth come from the screen.
class BuaBuaBoard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kInset = 12;
    static constexpr double kCornerRadius = 8;
    static constexpr double kResizeSeconds = 0.18;

    // Monotonic microseconds; default: a steady clock.
    using MonotonicClock = std::function<int64_t()>;
    using RenderedFrame = std::vector<BuaBuaRenderedBubble>;

    struct Callbacks {
        std::function<void(const BuaBuaBubble&, const RenderedFrame&)> bubbleTapped;
        std::function<void(const RenderedFrame&)> frameRendered;   // during every frame
        std::function<void(const QSet<QString>&)> pairsRevealed;   // after the frame
        std::function<void()> overflowed;                          // after the frame, once per puzzle
    };

    explicit BuaBuaBoard(QWidget* parent = nullptr, MonotonicClock clock = {});
    ~BuaBuaBoard() override;

    // A new build restarts the clock and the simulation; the same build keeps them.
    void setPuzzle(const BuaBuaPuzzle& puzzle);
    void setState(QSet<QString> selectedIds, QSet<QString> poppedIds, QHash<QString, int> expansions);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    const BuaBuaPuzzle* puzzle() const { return m_physics ? &m_physics->puzzle() : nullptr; }
    const BuaBuaPhysics* physics() const { return m_physics ? &*m_physics : nullptr; }
    const BuaBuaPhysics::Frame& lastFrame() const { return m_frame; }
    int64_t boardMicroseconds() const { return m_clock.elapsedUs(); }
    // The bubble's circle in the board's coordinates; empty when it is not on the board.
    QRectF bubbleRect(const QString& bubbleId) const;
    // The inner area the simulation runs in.
    QSizeF innerSize() const;

    // One frame now, as the timer runs it.
    void stepFrame();
    // Paints the last frame into a painter of the board's size (the paint event, and benchmarks).
    void paintBoard(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Label {
        std::vector<QStaticText> lines;
        QSizeF size;
        QFont font;
    };
    // A bubble drawn once at its size and state; painting blits it.
    struct Tile {
        QPixmap pixmap;
        double diameter = 0;
        bool selected = false;
        QRgb fill = 0;
        qreal ratio = 1;
    };
    // The board's rounded panel, drawn once at its size, colours and scale; painting blits it.
    struct Panel {
        QPixmap pixmap;
        QSize size;
        QRgb surface = 0;
        QRgb outline = 0;
        qreal ratio = 0;
    };
    void restartClock();
    void adopt(BuaBuaPhysics::Frame frame, double realSeconds);
    void updateHandles();
    const Label& labelFor(const BuaBuaBubble& bubble);
    const Tile& tileFor(const BuaBuaBubble& bubble, double diameter, bool selected, qreal ratio);
    const QPixmap& panelFor(const QColor& surface, const QColor& outline, qreal ratio);
    bool paused() const;

    MonotonicClock m_now;
    QTimer m_timer;
    BuaBuaBoardClock m_clock;
    std::optional<int64_t> m_lastRealUs;
    std::optional<BuaBuaPhysics> m_physics;
    uint64_t m_generation = 0;
    QSet<QString> m_selected;
    QSet<QString> m_popped;
    QHash<QString, int> m_expansions;
    Callbacks m_callbacks;
    BuaBuaPhysics::Frame m_frame;
    QHash<QString, double> m_drawnDiameter;   // eases toward the body's size
    QHash<QString, Label> m_labels;
    QHash<QString, Tile> m_tiles;
    Panel m_panel;
    QHash<QString, QObject*> m_handles;       // "bua-bua-bubble-" + id, for tests and assistive tools
};

} // namespace zyv
