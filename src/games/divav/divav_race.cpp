/*
 * Turns ticker frames and lane keys into one judged drive. tick() runs the countdown first, then
 * hands capped time steps to drive(), which moves the car, lets resolveGate() judge the gates it
 * has reached and calls finishSoon() at the finish line. roundForIndex() settles a gate's lanes at
 * first use, so the round shown on the approach is also the one judged. The owner calls
 * startCountdown() to set the drive going, and ends it with completeFinishCoast() and
 * markFinished().
 */
#include "games/divav/divav_race.h"

#include "features/play/models/game_session.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Seconds of race time a verdict stays up. resolveGate() sets the end from these and
// feedbackProgress() divides by them, so both must pick the same one.
constexpr double kRightFeedback = 0.9;
constexpr double kWrongFeedback = 1.1;

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

DivavRace::DivavRace(DivavDrive drive, bool study, std::shared_ptr<QSet<QString>> excludedRoundIds, Hooks hooks)
    : m_drive(std::move(drive)), m_study(study), m_excluded(std::move(excludedRoundIds)), m_hooks(std::move(hooks)),
      m_random(QRandomGenerator::global()->generate())
{
    // The set is shared with the owner; without one the race makes its own, so resolveGate() can
    // insert without a check.
    if (!m_excluded)
        m_excluded = std::make_shared<QSet<QString>>();
}

std::chrono::milliseconds DivavRace::now() const
{
    return m_hooks.clock ? m_hooks.clock() : steadyNow();
}

void DivavRace::cue(PlayFeedbackCue which) const
{
    if (m_hooks.cue)
        m_hooks.cue(which);
}

void DivavRace::startCountdown()
{
    if (m_countdownStarted || m_finished)
        return;
    m_countdownStarted = true;
    m_countdownStep = 0;
    m_countdownTime = std::chrono::milliseconds(0);
    cue(PlayFeedbackCue::trafficBeep);
}

void DivavRace::startRace()
{
    if (m_racing || m_finished)
        return;
    cue(PlayFeedbackCue::engineRev);
    m_countdownStep = 3;
    m_racing = true;
    if (!m_raceStartedAt)
        m_raceStartedAt = now();
}

void DivavRace::tick(std::chrono::milliseconds elapsed, bool paused)
{
    const std::optional<std::chrono::milliseconds> last = m_lastFrame;
    // Stored on paused frames too, so that the time spent paused is not driven on resuming.
    m_lastFrame = elapsed;
    m_frameAt = elapsed;
    if (m_steerUntil && elapsed >= *m_steerUntil) {
        m_steer = 0;
        m_steerUntil.reset();
    }
    if (paused != m_paused) {
        m_paused = paused;
        return;
    }
    if (paused || !last || m_finished || m_loadingNextLeg)
        return;
    const auto step = elapsed - *last;
    if (step <= std::chrono::milliseconds(0))
        return;
    if (m_countdownStarted && !m_racing) {
        m_countdownTime += step;
        // The threshold grows with the step: amber at 850 ms, green at 1700 ms, the race at 2550
        // ms. It is a loop because one long frame may pass several thresholds.
        while (!m_racing && m_countdownTime >= kCountdownStep * (m_countdownStep + 1)) {
            if (m_countdownStep < 2) {
                ++m_countdownStep;
                cue(m_countdownStep < 2 ? PlayFeedbackCue::trafficBeep : PlayFeedbackCue::trafficGreen);
            } else {
                startRace();
            }
        }
        return;
    }
    if (m_racing)
        drive(std::min(std::chrono::duration<double>(step).count(), kLongestFrame));
}

void DivavRace::drive(double dt)
{
    m_raceTime += dt;
    // Losing 76.8 a second takes the top speed of 288 down to 57.6 in 3 s, the length of
    // kFinishCoast. That covers about 518 units, within the 520 allowed beyond the finish.
    if (m_finishing)
        m_speed = std::max(kCoastSpeed, m_speed - 76.8 * dt);
    m_distance = std::clamp(m_distance + m_speed * dt, 0.0, courseDistance() + kCoastBeyondFinish);
    std::erase_if(m_skidTrails, [this](const DivavSkidTrail& t) { return m_distance - t.distance > kTrailKeep; });
    if (m_feedbackEndsAt && m_raceTime >= *m_feedbackEndsAt) {
        m_feedbackLane.reset();
        m_feedbackCorrectLane.reset();
        m_feedbackCorrect.reset();
        m_feedbackEndsAt.reset();
    }
    // One frame may reach more than one gate; resolveGate() advances m_gateIndex, which ends the
    // loop. Each round needs its own gate distance.
    while (m_gateIndex < roundCount() && m_distance >= m_drive.gateDistances[size_t(m_gateIndex)])
        resolveGate(*roundForIndex(m_gateIndex));
    if (m_distance >= courseDistance() && !m_finishing)
        finishSoon();
}

double DivavRace::courseDistance() const
{
    if (m_drive.gateDistances.empty())
        return 1500;
    return m_drive.gateDistances.back() + kFinishBeyondLastGate;
}

double DivavRace::activeGateDistance() const
{
    if (m_gateIndex < int(m_drive.gateDistances.size()))
        return m_drive.gateDistances[size_t(m_gateIndex)];
    return courseDistance();
}

double DivavRace::feedbackProgress() const
{
    if (!m_feedbackEndsAt || !m_feedbackCorrect)
        return 0;
    // A right verdict that ends at 10.9 s gives 1 - 0.45 / 0.9 = 0.5 at 10.45 s.
    const double d = *m_feedbackCorrect ? kRightFeedback : kWrongFeedback;
    return std::clamp(1 - std::max(0.0, *m_feedbackEndsAt - m_raceTime) / d, 0.0, 1.0);
}

QString DivavRace::progressText() const
{
    const int n = roundCount();
    return QStringLiteral("%1/%2").arg(std::min(m_gateIndex + 1, n)).arg(n);
}

bool DivavRace::shouldKeepCorrectAnswerInCurrentLane()
{
    // m_arrangedGates already counts the gate at hand, so the share is tested as if this one were
    // kept. Gates 1 to 4 fail (1/4 = 0.25), gate 5 may pass (1/5 = 0.2), and a second keep has to
    // wait for gate 10.
    if (double(m_keptGates + 1) / m_arrangedGates > 0.2)
        return false;
    const double u =
        m_hooks.keepDraw ? m_hooks.keepDraw() : std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
    return u < 0.2;
}

const DivavRound* DivavRace::roundForIndex(int index)
{
    if (index < 0 || index >= roundCount())
        return nullptr;
    if (auto it = m_arranged.find(index); it != m_arranged.end())
        return &it->second;
    ++m_arrangedGates;
    // A copy is arranged, and later calls return it even after a lane change. std::map keeps its
    // address valid while other gates are added.
    DivavRound round = m_drive.rounds[size_t(index)];
    auto correct = std::find_if(round.choices.begin(), round.choices.end(), [](const DivavChoice& c) { return c.isCorrect; });
    if (correct != round.choices.end() && correct->lane == m_lane) {
        if (shouldKeepCorrectAnswerInCurrentLane()) {
            ++m_keptGates;
        } else {
            // The answer starts away from the car: reaching it takes a choice.
            const DivavLane target = m_lane == DivavLane::center ? DivavLane::right : DivavLane::center;
            auto other = std::find_if(round.choices.begin(), round.choices.end(),
                                      [target](const DivavChoice& c) { return c.lane == target; });
            // The two choices trade lanes, so no lane is doubled or left empty. This relies on the
            // round having a choice in the target lane.
            std::swap(correct->lane, other->lane);
            std::sort(round.choices.begin(), round.choices.end(),
                      [](const DivavChoice& a, const DivavChoice& b) { return int(a.lane) < int(b.lane); });
        }
    }
    return &m_arranged.emplace(index, std::move(round)).first->second;
}

void DivavRace::resolveGate(const DivavRound& round)
{
    const DivavLane right = round.correctChoice().lane;
    const bool correct = m_lane == right;
    if (m_hooks.gate)
        m_hooks.gate(round, correct);
    m_feedbackLane = m_lane;
    m_feedbackCorrectLane = right;
    m_feedbackCorrect = correct;
    m_feedbackEndsAt = m_raceTime + (correct ? kRightFeedback : kWrongFeedback);
    ++m_gateIndex;
    GameAnswer answer;
    if (correct) {
        cue(PlayFeedbackCue::engineRev);
        // Uses the streak before this answer: from 72, the first right gate adds 14.4 and the
        // second 21.6, giving 86.4 and then 108. The speed bonus below reads the raised speed, so
        // the first gate pays int(4.8) = 4.
        m_speed = std::min(kTopSpeed, m_speed + 14.4 + 7.2 * m_streak);
        ++m_streak;
        m_excluded->insert(round.key);
        answer.basePoints = m_study ? 16 : 65;
        answer.speedBonus = std::max<int64_t>(0, int64_t((m_speed - kStartSpeed) / 3));
    } else {
        cue(PlayFeedbackCue::tiresScreech);
        m_skidTrails.push_back({m_lane, m_distance});
        m_streak = 0;
        m_speed = std::max(kLowestSpeed, m_speed - 21.6);
        answer.wrongPenalty = m_study ? 3 : 18;
    }
    m_drive.session->recordAnswer(correct, answer);
}

void DivavRace::finishSoon()
{
    if (m_finishing || m_finished)
        return;
    cue(PlayFeedbackCue::cheer);
    m_finishing = true;
    m_feedbackLane.reset();
    m_feedbackCorrectLane.reset();
    m_feedbackCorrect.reset();
    m_feedbackEndsAt.reset();
    // Whole seconds on the monotonic clock, pauses included: a clock set back pays nothing extra.
    const auto started = m_raceStartedAt.value_or(now());
    const int64_t seconds = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now() - started).count());
    // Part seconds are dropped: 30.9 s counts as 30 and pays 270. From 84 s on the bonus is zero.
    m_finishBonus = std::max<int64_t>(0, 420 - 5 * seconds);
    m_drive.session->addBonus(*m_finishBonus);
    if (m_hooks.finishLine)
        m_hooks.finishLine();
}

bool DivavRace::completeFinishCoast()
{
    // Changes no state: once the car is finishing, the answer stays true until markFinished() is
    // called.
    return !m_finished && m_finishing;
}

bool DivavRace::handleKey(int key, bool autoRepeat)
{
    if (autoRepeat)
        return false;
    // Lane keys count as handled even when selectLane() ignores them, for example before the
    // start.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
        moveLane(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_D:
        moveLane(+1);
        return true;
    case Qt::Key_1:
        selectLane(DivavLane::left);
        return true;
    case Qt::Key_2:
        selectLane(DivavLane::center);
        return true;
    case Qt::Key_3:
        selectLane(DivavLane::right);
        return true;
    default:
        return false;
    }
}

void DivavRace::moveLane(int step)
{
    selectLane(divavLaneAt(int(m_lane) + step));
}

void DivavRace::selectLane(DivavLane lane)
{
    if (!m_racing || m_finished || m_loadingNextLeg || lane == m_lane)
        return;
    m_steer = kSteerTilt * (int(lane) > int(m_lane) ? 1 : -1);
    m_lane = lane;
    // Measured in the ticker's frame time, which tick() compares it with, not in the time now()
    // returns.
    m_steerUntil = m_frameAt + kSteerHold;
}

} // namespace zyv
