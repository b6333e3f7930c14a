#pragma once

#include "games/bua_bua/bua_bua_game.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// One bubble wholly inside the panel in a frame, as the scoring layer observes it. The language
// fields describe the pair, whichever side the bubble shows.
struct BuaBuaRenderedBubble {
    QString bubbleId;
    QString pairId;
    QString text;
    bool isPrompt = false;
    QString languageId;                        // the pair's prompt language
    std::optional<QString> answerLanguageId;   // none for a gloss pair

    // An answer written in an original language (an LXX pair's Hebrew word): never an answer to
    // the question of what a word means, so it is no choice of a gloss question.
    bool isWrittenAnswer() const { return !isPrompt && answerLanguageId.has_value(); }

    bool operator==(const BuaBuaRenderedBubble&) const = default;
};

// The board's clock: seconds of unpaused time since the puzzle began. Paused time does not count,
// so a resumed game does not release every bubble that fell due during the pause at once.
class BuaBuaBoardClock {
public:
    static constexpr int64_t kLimitUs = int64_t(21600) * 1000000;   // the board stops after 6 hours

    // Starts again at 0 from the monotonic time `nowUs`.
    void restart(int64_t nowUs);
    // Advances to `nowUs`; a paused stretch adds nothing. Gives the board time in microseconds.
    int64_t advance(int64_t nowUs, bool paused);
    int64_t elapsedUs() const { return m_elapsedUs; }

private:
    std::optional<int64_t> m_lastUs;
    int64_t m_elapsedUs = 0;
};

// The simulation of one puzzle's bubbles: release schedule, spawn places, buoyancy and drift,
// collisions and containment. Pure: time and the panel's size are given; lengths are pixels of
// the panel's inner area (y downwards), times seconds.
class BuaBuaPhysics {
public:
    struct Body {
        QPointF center;
        QPointF velocity;
        double radius = 0;
        double phase = 0;
    };

    // One visible bubble of a frame: its index in the puzzle's bubble list, its top-left corner
    // and its diameter.
    struct Placed {
        int index = 0;
        QPointF topLeft;
        double diameter = 0;
    };

    struct Frame {
        std::vector<Placed> visible;                  // in bubble order (later ones drawn on top)
        std::vector<BuaBuaRenderedBubble> rendered;   // wholly inside the panel
        QSet<QString> revealedPairIds;                // first seen in this frame
        bool overflow = false;                        // reported once per puzzle
        double baseDiameter = 0;
    };

    explicit BuaBuaPhysics(BuaBuaPuzzle puzzle);

    const BuaBuaPuzzle& puzzle() const { return m_puzzle; }

    // Steps the simulation to the board time and gives the frame.
    Frame step(int64_t boardUs, QSizeF size, const QSet<QString>& poppedIds, const QHash<QString, int>& expansions);
    // The frame of the bodies as they stand, with the given growth, without stepping or releasing.
    Frame currentFrame(QSizeF size, const QSet<QString>& poppedIds, const QHash<QString, int>& expansions) const;

    // Seconds after the start at which the bubble enters.
    double entrySeconds(const BuaBuaBubble& bubble) const;
    const Body* body(const QString& bubbleId) const;
    // For tests: places a body by hand.
    void setBody(const QString& bubbleId, const Body& body);
    int bodyCount() const { return int(m_bodies.size()); }

    static double releaseDelaySecondsForSlot(int slot, int bubbleCount, int highestSlot);
    // A stable fraction 0..0.999 of a text.
    static double phaseFor(const QString& text);
    // min(W ÷ 4.5, H ÷ 4.7) × 1.2, clamped to 52.8..148.8.
    static double baseDiameter(QSizeF size);
    // 1 + 0.13 per wrong pair, at most five.
    static double growth(int expansions);
    static double laneCenterX(const BuaBuaBubble& bubble, double width, double radius);
    // One pass over every unordered pair of bodies, in order: overlaps pushed apart (a body pinned
    // at the top stays), closing speeds damped.
    static void resolveCircleCollisions(std::vector<Body>& bodies);
    // Keeps every body inside the panel.
    static void containBubbles(std::vector<Body>& bodies, QSizeF size);

private:
    Frame frameOf(QSizeF size, const QSet<QString>& poppedIds, const QHash<QString, int>& expansions,
                  double diameter) const;
    std::optional<QPointF> spawnCenterFor(const BuaBuaBubble& bubble, QSizeF size, double radius, QPointF& fallback) const;
    void applyBuoyancyAndDrift(double dt, double t);
    int find(const QString& id) const;

    BuaBuaPuzzle m_puzzle;
    std::vector<double> m_entrySeconds;   // per bubble, in list order
    std::vector<QString> m_ids;           // of the bodies, in insertion order
    std::vector<Body> m_bodies;
    QSet<QString> m_revealedPairIds;
    bool m_overflowReported = false;
    int64_t m_lastUs = 0;
};

// A gloss of more than 10 characters on two lines, split at the ":", "/" or space nearest its
// middle; a colon or slash stays on the first line.
QString twoLineEnglishGlossLabel(const QString& text);

} // namespace zyv
