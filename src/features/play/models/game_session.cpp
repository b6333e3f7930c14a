/*
 * Keeps the running tally of one game and turns it into a result. Answers, score changes and
 * context responses are accepted until finish() fixes the end time and are ignored afterwards, so
 * results built later agree on the score. completeStudySession finishes the session, flushes the
 * scoring buffer and saves, sharing one run among repeated calls.
 */
#include "features/play/models/game_session.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

const QString kContextGameId = QStringLiteral("ruzod");

bool isVerseReference(const QString& reference)
{
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]*:[1-9][0-9]*:[1-9][0-9]*$"));
    return pattern.match(reference).hasMatch();
}

// A correct answer earns its points as a share of 100, held between 0.25 and 1.0: 60 points give
// 0.6, 10 give 0.25 and 150 give 1.0.
double defaultCredit(bool correct, int64_t points)
{
    if (!correct || points < 1)
        return 0.0;
    return std::clamp(static_cast<double>(points) / 100.0, 0.25, 1.0);
}

} // namespace

// The initialisers read m_origin, m_clock and m_game, so these must be declared before the members
// built from them. Without a list in the options, the game's own languages are active.
GameSession::GameSession(GameMetadata game, PracticeOrigin origin, Options options)
    : m_game(std::move(game)), m_origin(std::move(origin)), m_clock(options.clock ? options.clock : systemClock()),
      m_scoring(std::make_shared<ScoringSessionBuffer>(
          ScoringSessionBuffer::Options{m_origin, std::move(options.scoringWriteGuard), {}})),
      m_startedAt(m_clock()),
      m_activeLanguages(options.activeLanguages ? std::move(*options.activeLanguages) : m_game.languages),
      m_difficulty(options.difficulty), m_scoreContext(std::move(options.scoreContext)),
      m_scoreOperation(std::move(options.scoreOperation)), m_practiceDemands(std::move(options.practiceDemands))
{
    // Microseconds: two sessions of one game started within a millisecond still differ.
    m_sessionId = m_game.id + QLatin1Char('-') + QString::number(m_startedAt.micros());
}

// The streak bonus starts with the second correct answer and grows by 10: with 100 base and 20
// speed points, the third in a row adds 120 + 20 = 140. A wrong answer resets the streak and takes
// its penalty, down to a score of 0.
void GameSession::recordAnswer(bool correct, const Answer& answer)
{
    if (m_endedAt)
        return;
    ++m_answeredCount;
    m_creditOpportunities += 1.0;
    const int64_t points = answer.basePoints + answer.speedBonus;
    const double credit = answer.progressionCreditOverride.value_or(defaultCredit(correct, points));
    // Added ahead of the wrong-answer branch, so an override can grant credit for a wrong answer
    // too.
    m_progressionCredit += std::clamp(credit, 0.0, 1.0);
    if (!correct) {
        m_streak = 0;
        m_score = std::clamp<int64_t>(m_score - answer.wrongPenalty, 0, kMaxPoints);
        return;
    }
    ++m_correctCount;
    ++m_streak;
    m_bestStreak = std::max(m_bestStreak, m_streak);
    const int64_t streakBonus = (answer.allowStreakBonus && m_streak > 1) ? (m_streak - 1) * 10 : 0;
    m_score += points + streakBonus;
}

// The copy starts afresh, with its own counters, scoring buffer and start time. A requested
// difficulty of 9 becomes 5.
std::shared_ptr<GameSession> GameSession::copyForLanguages(std::vector<BiblicalLanguage> activeLanguages,
                                                           std::optional<int> difficulty) const
{
    Options options;
    options.activeLanguages = std::move(activeLanguages);
    options.difficulty = std::clamp(difficulty.value_or(m_difficulty), 1, 5);
    options.practiceDemands = m_practiceDemands;
    options.scoreContext = m_scoreContext;
    options.scoreOperation = m_scoreOperation;
    options.scoringWriteGuard = scoringWriteGuard();
    options.clock = m_clock;
    return std::make_shared<GameSession>(m_game, m_origin, std::move(options));
}

void GameSession::setScore(int64_t score)
{
    if (!m_endedAt)
        m_score = std::clamp<int64_t>(score, 0, kMaxPoints);
}

void GameSession::addBonus(int64_t points)
{
    if (!m_endedAt)
        m_score = std::clamp<int64_t>(m_score + points, 0, kMaxPoints);
}

void GameSession::recordContextKnowledge(const ContextKnowledgeResponse& response)
{
    if (m_endedAt || m_game.id != kContextGameId || !isVerseReference(response.reference))
        return;
    // The first response for a verse stands; a later one with the same reference is dropped, even
    // if its outcome differs.
    const bool known = std::any_of(m_contextResponses.begin(), m_contextResponses.end(),
                                   [&](const ContextKnowledgeResponse& r) { return r.reference == response.reference; });
    if (!known)
        m_contextResponses.push_back(response);
}

void GameSession::excludeStudyTime(std::chrono::microseconds duration)
{
    if (duration.count() >= 0)
        m_excludedStudyTime += duration;
}

// Assigned, not added, so a repeated call does not count twice. Sessions scoring 40 and then 60
// hand 100 to a third.
void GameSession::carryStudyScore(const GameSession& previous)
{
    m_carriedScore = previous.m_carriedScore + previous.m_score;
}

std::shared_ptr<const GameResult> GameSession::finish()
{
    if (!m_endedAt)
        m_endedAt = m_clock();
    return toResult();
}

std::shared_ptr<const GameResult> GameSession::toResult() const
{
    const UtcTime end = m_endedAt ? *m_endedAt : m_clock();
    // With 12.9 s since the start and 2 s excluded, 10.9 s remain and are stored as 10.
    const int64_t playedMicros = end.micros() - m_startedAt.micros() - m_excludedStudyTime.count();
    auto result = std::make_shared<GameResult>();
    result->origin = m_origin;
    result->gameId = m_game.id;
    result->sessionId = m_sessionId;
    result->category = m_game.category;
    result->activeLanguages = m_activeLanguages;
    result->contributionProfile = m_game.contributionProfile;
    result->score = m_score;
    result->correctCount = m_correctCount;
    result->totalCount = m_answeredCount;
    // Whole seconds, truncated toward zero.
    result->elapsedSeconds = std::clamp<int64_t>(playedMicros / 1000000, 0, kMaxPoints);
    result->startedAt = m_startedAt;
    result->playedAt = end;
    result->maxStreak = m_bestStreak;
    result->difficulty = m_difficulty;
    result->contextResponses = m_contextResponses;
    // The average over all answers: credits of 1.0, 0.25 and 0.0 give about 0.42. The test also
    // avoids dividing by zero.
    if (m_creditOpportunities > 0.0)
        result->progressionCredit = std::clamp(m_progressionCredit / m_creditOpportunities, 0.0, 1.0);
    result->scoring = m_scoring;
    result->scoreContext = m_scoreContext;
    result->scoreOperation = m_scoreOperation;
    return result;
}

// While a run is under way or has succeeded, callers share its task and the saver they pass is not
// used.
QCoro::Task<> GameSession::completeStudySession(Saver saver)
{
    // A failed run counts as cleared: the next call starts again (with the same end time).
    if (!m_study->task.isValid() || m_study->task.failed())
        m_study->task = SharedTask<void>(runStudyCompletion(m_study, finish(), std::move(saver)));
    return m_study->task.get();
}

QCoro::Task<> GameSession::runStudyCompletion(std::shared_ptr<StudyCompletion> state,
                                              std::shared_ptr<const GameResult> result, Saver saver)
{
    // The flush comes before the save; if either throws, committed is not set here.
    co_await result->scoring->flushLocalProgress();
    co_await saver(result);
    state->committed = true;
}

} // namespace zyv
