/*
 * Moves a puzzle's bubbles up a panel in small time steps and reports where they stand. The
 * constructor turns slots into entry times; step then drops the bodies of popped bubbles, spawns
 * those that are due at the bottom edge, and applies forces, collisions and walls in that order.
 * m_ids and m_bodies are parallel lists, so an index from find is good for both. The variation
 * comes from hashes of ids and slot numbers, so equal calls give equal runs. Board times passed to
 * step should rise, because it measures dt from its previous call.
 */
#include "games/bua_bua/bua_bua_physics.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxStep = 0.05;

// Gives low when low exceeds high, a case that std::clamp leaves undefined.
double clampTo(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

void BuaBuaBoardClock::restart(int64_t nowUs)
{
    m_lastUs = nowUs;
    m_elapsedUs = 0;
}

// The paused flag covers the stretch since the previous call. After a restart at 0 s, calls at 2 s
// running, 10 s paused and 11 s running give 2, 2 and 3 s.
int64_t BuaBuaBoardClock::advance(int64_t nowUs, bool paused)
{
    if (!m_lastUs)
        m_lastUs = nowUs;
    const int64_t delta = std::max<int64_t>(0, nowUs - *m_lastUs);
    // Moves on during a pause too; otherwise the first running call would add the whole pause.
    m_lastUs = nowUs;
    if (!paused)
        m_elapsedUs = std::min(kLimitUs, m_elapsedUs + delta);
    return m_elapsedUs;
}

BuaBuaPhysics::BuaBuaPhysics(BuaBuaPuzzle puzzle) : m_puzzle(std::move(puzzle))
{
    // The schedule depends only on the puzzle: each slot's entry time is the sum of the delays
    // of the slots below it, empty slots included.
    const auto& bubbles = m_puzzle.bubbles();
    int highest = 0;
    for (const BuaBuaBubble& bubble : bubbles)
        highest = std::max(highest, bubble.slot);
    std::vector<double> slotStart(size_t(highest) + 1, 0.0);
    for (int s = 1; s <= highest; ++s)
        slotStart[size_t(s)] = slotStart[size_t(s - 1)] + releaseDelaySecondsForSlot(s - 1, int(bubbles.size()), highest);
    m_entrySeconds.reserve(bubbles.size());
    for (const BuaBuaBubble& bubble : bubbles)
        m_entrySeconds.push_back(slotStart[size_t(std::max(0, bubble.slot))]);
}

// Delays tend to shrink towards the highest slot, with d varying them per slot. With d = 0 and a
// highest slot of 10, slot 0 gives 1.1 / 0.75 = 1.47 s and slot 5 gives 0.675 / 0.75 = 0.9 s.
double BuaBuaPhysics::releaseDelaySecondsForSlot(int slot, int bubbleCount, int highestSlot)
{
    const int64_t seed = ((int64_t(bubbleCount) ^ 73244475) * 31 + slot) & 2147483647;
    const double d = double(seed % 1000) / 1000.0;
    const double start = 0.9 * d + 1.1;
    const double end = 0.85 * d + 0.25;
    return (start + (double(slot) / double(std::max(highestSlot, 1))) * (end - start)) / 0.75;
}

double BuaBuaPhysics::phaseFor(const QString& text)
{
    int64_t h = 0;
    // The mask keeps h non-negative and below 2^31, so the product fits in 64 bits. For "ab", 97 *
    // 31 + 98 = 3105, which gives 0.105.
    for (const QChar c : text)
        h = (h * 31 + c.unicode()) & 2147483647;
    return double(h % 1000) / 1000.0;
}

double BuaBuaPhysics::baseDiameter(QSizeF size)
{
    // A 360 by 640 panel gives min(80, 136.2) * 1.2 = 96.
    return clampTo(std::min(size.width() / 4.5, size.height() / 4.7) * 1.2, 52.8, 148.8);
}

double BuaBuaPhysics::growth(int expansions)
{
    return 1.0 + 0.13 * std::clamp(expansions, 0, 5);
}

// Width 360 and radius 48 give floor(360 / 98.4) = 3 lanes, centred on 48, 180 and 312. The id's
// hash then shifts the bubble by up to 0.425 radius, about 20 pixels here, so that a lane does not
// look like a straight column.
double BuaBuaPhysics::laneCenterX(const BuaBuaBubble& bubble, double width, double radius)
{
    const int lanes = int(std::floor(width / (2.05 * radius)));
    // Also keeps the modulo and the division by lanes - 1 below from meeting zero.
    if (lanes <= 1)
        return width / 2;
    const int lane = (bubble.laneSeed + bubble.slot) % lanes;
    const double x = (width - 2 * radius) / (lanes - 1) * lane + radius + (phaseFor(bubble.id) - 0.5) * radius * 0.85;
    return clampTo(x, radius, std::max(radius, width - radius));
}

double BuaBuaPhysics::entrySeconds(const BuaBuaBubble& bubble) const
{
    const auto& bubbles = m_puzzle.bubbles();
    for (size_t i = 0; i < bubbles.size(); ++i)
        if (bubbles[i].id == bubble.id)
            return m_entrySeconds[i];
    return 0;
}

int BuaBuaPhysics::find(const QString& id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return int(i);
    return -1;
}

// The pointer goes into m_bodies, so a later step or setBody can invalidate it. Null means the
// bubble has no body at present.
const BuaBuaPhysics::Body* BuaBuaPhysics::body(const QString& bubbleId) const
{
    const int i = find(bubbleId);
    return i < 0 ? nullptr : &m_bodies[size_t(i)];
}

void BuaBuaPhysics::setBody(const QString& bubbleId, const Body& body)
{
    const int i = find(bubbleId);
    if (i >= 0) {
        m_bodies[size_t(i)] = body;
        return;
    }
    m_ids.push_back(bubbleId);
    m_bodies.push_back(body);
}

// Tries the bubble's own lane first, then places ever further left and right of it, and returns
// the first free one. Without a free place the result is empty and fallback holds the least
// crowded candidate; fallback is left untouched otherwise only if the first candidate is free.
std::optional<QPointF> BuaBuaPhysics::spawnCenterFor(const BuaBuaBubble& bubble, QSizeF size, double radius,
                                                     QPointF& fallback) const
{
    const double width = size.width();
    const double y = size.height() - radius;
    const double laneX = laneCenterX(bubble, width, radius);
    std::vector<double> candidates{laneX};
    const auto add = [&](double x) {
        if (std::find(candidates.begin(), candidates.end(), x) == candidates.end())
            candidates.push_back(x);
    };
    const double high = std::max(radius, width - radius);
    // Needs a radius above zero to end. Clamping makes many far steps land on the same edge
    // position, which add then skips.
    for (int k = 1; k * 0.72 * radius < width; ++k) {
        add(clampTo(laneX - k * 0.72 * radius, radius, high));
        add(clampTo(laneX + k * 0.72 * radius, radius, high));
    }
    double leastCrowding = 0;
    bool first = true;
    for (const double x : candidates) {
        const QPointF center(x, y);
        double crowding = 0;
        for (const Body& body : m_bodies) {
            const double distance = QLineF(center, body.center).length();
            // Crowding is the deepest intrusion into a 4 pixel gap: two radii of 48 at distance 80
            // give 48 + 48 + 4 - 80 = 20.
            crowding = std::max(crowding, body.radius + radius + 4 - distance);
        }
        if (crowding <= 0)
            return center;
        if (first || crowding < leastCrowding) {
            leastCrowding = crowding;
            fallback = center;
            first = false;
        }
    }
    return std::nullopt;
}

// Lift and top speed grow over the first 120 s. Up is negative y, so the cap is a lower bound: at
// 60 s the lift is 137.5 pixels/s² and vy stops at -114 before damping.
void BuaBuaPhysics::applyBuoyancyAndDrift(double dt, double t)
{
    const double ramp = clampTo(t / 120.0, 0, 1);
    const double lift = (110 + 55 * ramp) * dt;
    const double riseCap = -(92 + 44 * ramp);
    for (Body& b : m_bodies) {
        double vx = clampTo(b.velocity.x() + std::sin(b.phase + 1.35 * t) * 24 * dt, -30, 30);
        double vy = std::max(b.velocity.y() - lift, riseCap);
        vx *= 0.985;
        vy *= 0.996;
        b.velocity = QPointF(vx, vy);
        b.center += b.velocity * dt;
    }
}

// Positions change in place, so later pairs see the shifts of earlier ones and one pass may leave
// overlaps. That is why step repeats it.
void BuaBuaPhysics::resolveCircleCollisions(std::vector<Body>& bodies)
{
    for (size_t i = 0; i < bodies.size(); ++i) {
        for (size_t j = i + 1; j < bodies.size(); ++j) {
            Body& a = bodies[i];
            Body& b = bodies[j];
            const QPointF delta = b.center - a.center;
            const double dist = std::hypot(delta.x(), delta.y());
            const double minimum = a.radius + b.radius + 2;
            if (dist >= minimum)
                continue;
            // Coinciding centres have no direction between them, and dividing by dist would fail,
            // so the phase of the first body picks one.
            const QPointF n = dist == 0 ? QPointF(std::cos(a.phase), std::sin(a.phase)) : delta / dist;
            const double overlap = minimum - dist;
            const bool aPinned = a.center.y() <= a.radius + 0.5;
            const bool bPinned = b.center.y() <= b.radius + 0.5;
            // Beside a pinned body the free one still moves by just half the overlap per pass. An
            // overlap of 8 shrinks to 4, 2, 1 and 0.5 over four passes if nothing else interferes.
            const double shareA = aPinned && !bPinned ? 0 : 0.5;
            const double shareB = bPinned && !aPinned ? 0 : 0.5;
            a.center -= n * overlap * shareA;
            b.center += n * overlap * shareB;
            const QPointF relative = b.velocity - a.velocity;
            const double vn = relative.x() * n.x() + relative.y() * n.y();
            // A negative vn means the two approach. Each takes 0.42 of it, so a closing speed of
            // 50 drops to 8; separating bodies are left alone.
            if (vn < 0) {
                a.velocity += n * vn * 0.42;
                b.velocity -= n * vn * 0.42;
            }
        }
    }
}

void BuaBuaPhysics::containBubbles(std::vector<Body>& bodies, QSizeF size)
{
    for (Body& b : bodies) {
        const double r = b.radius;
        // In a panel narrower than the bubble the upper limit falls back to r, so both limits
        // agree and the centre rests there.
        const double maxX = std::max(r, size.width() - r);
        const double maxY = std::max(r, size.height() - r);
        double x = b.center.x(), y = b.center.y();
        double vx = b.velocity.x(), vy = b.velocity.y();
        if (x < r) {
            // Setting the sign through abs makes the rebound point inwards whatever the velocity
            // was: -20 at the left wall becomes +7.
            x = r;
            vx = 0.35 * std::abs(vx);
        } else if (x > maxX) {
            x = maxX;
            vx = -0.35 * std::abs(vx);
        }
        // At the ceiling the upward speed is removed and sideways speed rubs off, so bubbles
        // gather there and count as pinned in the collision pass.
        if (y < r) {
            y = r;
            vx = 0.9 * vx;
            vy = std::max(vy, 0.0);
        } else if (y > maxY) {
            y = maxY;
            vy = std::min(vy, 0.0);
        }
        b.center = QPointF(x, y);
        b.velocity = QPointF(vx, vy);
    }
}

BuaBuaPhysics::Frame BuaBuaPhysics::step(int64_t boardUs, QSizeF size, const QSet<QString>& poppedIds,
                                         const QHash<QString, int>& expansions)
{
    const double t = double(boardUs / 1000) / 1000.0;
    const auto& bubbles = m_puzzle.bubbles();
    Frame frame;

    std::vector<int> visible;
    for (size_t i = 0; i < bubbles.size(); ++i)
        if (!poppedIds.contains(bubbles[i].id) && m_entrySeconds[i] <= t)
            visible.push_back(int(i));
    // A pair is reported when the first of its bubbles enters. The member set outlives the bodies,
    // so popping a bubble does not reveal its pair again.
    for (const int i : visible) {
        const QString& pairId = bubbles[size_t(i)].pairId;
        if (!m_revealedPairIds.contains(pairId)) {
            m_revealedPairIds.insert(pairId);
            frame.revealedPairIds.insert(pairId);
        }
    }
    const double diameter = baseDiameter(size);

    // After a long gap the bodies move by at most 0.05 s, and the rest of the gap is not made up.
    // The release schedule still uses the full board time, so several bubbles may enter in one
    // step.
    const double dt = clampTo(double(boardUs - m_lastUs) / 1e6, 0, kMaxStep);
    m_lastUs = boardUs;
    QSet<QString> shown;
    for (const int i : visible)
        shown.insert(bubbles[size_t(i)].id);
    // Compacts both lists in step and in order, before spawning, so that popped bubbles no longer
    // take up room.
    size_t kept = 0;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (!shown.contains(m_ids[i]))
            continue;
        m_ids[kept] = std::move(m_ids[i]);
        m_bodies[kept] = m_bodies[i];
        ++kept;
    }
    m_ids.resize(kept);
    m_bodies.resize(kept);
    for (const int i : visible) {
        const BuaBuaBubble& bubble = bubbles[size_t(i)];
        const double r = growth(expansions.value(bubble.id)) * diameter / 2;
        // A body that exists keeps its place and speed and just takes the new radius; the passes
        // below push apart what its growth overlaps.
        if (const int at = find(bubble.id); at >= 0) {
            m_bodies[size_t(at)].radius = r;
            continue;
        }
        QPointF fallback;
        const std::optional<QPointF> place = spawnCenterFor(bubble, size, r, fallback);
        if (!place && !m_overflowReported) {
            m_overflowReported = true;
            frame.overflow = true;
        }
        const double f = phaseFor(bubble.id);
        m_ids.push_back(bubble.id);
        // Added at once, so the next bubble due in this same step avoids it. The start speed is 25
        // to 50 pixels/s upwards.
        m_bodies.push_back(Body{place.value_or(fallback), QPointF(0, -25 - 25 * f), r, kTwoPi * f});
    }
    if (dt > 0) {
        applyBuoyancyAndDrift(dt, t);
        // Walls come last in each pass, so a push from a neighbour cannot leave a body outside the
        // panel.
        for (int pass = 0; pass < 4; ++pass) {
            resolveCircleCollisions(m_bodies);
            containBubbles(m_bodies, size);
        }
    }
    // Fills in just the lists and the diameter; the reveals and the overflow flag found above
    // would be lost if this frame were returned instead.
    Frame placed = frameOf(size, poppedIds, expansions, diameter);
    frame.visible = std::move(placed.visible);
    frame.rendered = std::move(placed.rendered);
    frame.baseDiameter = diameter;
    return frame;
}

BuaBuaPhysics::Frame BuaBuaPhysics::currentFrame(QSizeF size, const QSet<QString>& poppedIds,
                                                 const QHash<QString, int>& expansions) const
{
    return frameOf(size, poppedIds, expansions, baseDiameter(size));
}

// Bubbles that are due but have no body yet do not appear. A bubble whose pair is not found is
// still visible but is not passed on as rendered.
BuaBuaPhysics::Frame BuaBuaPhysics::frameOf(QSizeF size, const QSet<QString>& poppedIds,
                                            const QHash<QString, int>& expansions, double diameter) const
{
    Frame frame;
    frame.baseDiameter = diameter;
    const auto& bubbles = m_puzzle.bubbles();
    for (size_t i = 0; i < bubbles.size(); ++i) {
        const BuaBuaBubble& bubble = bubbles[i];
        const int at = poppedIds.contains(bubble.id) ? -1 : find(bubble.id);
        if (at < 0)
            continue;
        const Body& body = m_bodies[size_t(at)];
        const QPointF topLeft = body.center - QPointF(body.radius, body.radius);
        frame.visible.push_back({int(i), topLeft, body.radius * 2});
        const BuaBuaPair* pair = m_puzzle.pairById(bubble.pairId);
        if (!pair)
            continue;
        // Uses the growth given now, while the body keeps the radius of the last step, so a bubble
        // that has just grown past an edge already drops out of rendered.
        const double scaled = diameter * growth(expansions.value(bubble.id));
        if (topLeft.x() >= 0 && topLeft.y() >= 0 && topLeft.x() + scaled <= size.width()
            && topLeft.y() + scaled <= size.height()) {
            frame.rendered.push_back({bubble.id, bubble.pairId, bubble.text, bubble.side == BuaBuaBubbleSide::prompt,
                                      toWireId(pair->promptLanguage),
                                      pair->answerLanguage ? std::optional<QString>(toWireId(*pair->answerLanguage))
                                                           : std::nullopt});
        }
    }
    return frame;
}

QString twoLineEnglishGlossLabel(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 10 || trimmed.contains(QLatin1Char('\n')))
        return trimmed;
    const qsizetype length = trimmed.size();
    const double middle = double(length) / 2;
    qsizetype best = -1;
    // Leaving out both ends keeps each line non-empty. In "to go/to walk" the middle is 6.5, the
    // slash at 5 and the space at 8 are equally near, and the earlier one wins: "to go/" above "to
    // walk".
    for (qsizetype i = 1; i <= length - 2; ++i) {
        const QChar c = trimmed.at(i);
        if (c != QLatin1Char(':') && c != QLatin1Char('/') && c != QLatin1Char(' '))
            continue;
        if (best < 0 || std::abs(double(i) - middle) < std::abs(double(best) - middle))
            best = i;
    }
    if (best < 0)
        return trimmed;
    QString first = trimmed.at(best) == QLatin1Char(' ') ? trimmed.left(best) : trimmed.left(best + 1);
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    QString second = trimmed.mid(best + 1);
    while (!second.isEmpty() && second.front().isSpace())
        second.remove(0, 1);
    return first + QLatin1Char('\n') + second;
}

} // namespace zyv
