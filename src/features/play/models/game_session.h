#pragma once

#include "core/progression/practice_origin.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/models/context_knowledge_response.h"
#include "features/play/models/game_metadata.h"
#include "features/play/models/game_result.h"
#include "platform/async/shared_task.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// How a session is built: the active languages (none: the game's), difficulty 1..5, the demands
// of adaptive focus practice, the score context and operation it was made under, the write guard
// its buffer hands to every evidence write, and its clock.
struct GameSessionOptions {
    std::optional<std::vector<BiblicalLanguage>> activeLanguages;   // none: the game's languages
    int difficulty = 1;
    ScoreFieldMap<double> practiceDemands;
    std::optional<ScoreSnapshotContext> scoreContext;
    std::optional<ScoreConsumerOperation> scoreOperation;
    ScoringWriteGuard scoringWriteGuard;
    Clock clock = systemClock();
};

// One scored answer's points: base and speed bonus when right, the penalty when wrong, and the
// credit, which by default follows the points.
struct GameAnswer {
    int64_t basePoints = 100;
    int64_t speedBonus = 0;
    int64_t wrongPenalty = 0;
    bool allowStreakBonus = true;
    std::optional<double> progressionCreditOverride;
};

// The running state of one played game: points, streaks, counts, progression credit, times,
// context-knowledge answers and the scoring buffer the scoring hooks write into. The buffer is
// shared with every result made from the session, so a save outlives the game page.
class GameSession {
public:
    static constexpr int64_t kMaxPoints = int64_t(1) << 31;

    using Options = GameSessionOptions;
    using Answer = GameAnswer;

    // Saves one leg's result (the study legs pass the play-result service's save).
    using Saver = std::function<QCoro::Task<>(std::shared_ptr<const GameResult>)>;

    GameSession(GameMetadata game, PracticeOrigin origin, Options options = {});
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    const GameMetadata& game() const { return m_game; }
    const PracticeOrigin& origin() const { return m_origin; }
    const QString& sessionId() const { return m_sessionId; }
    const UtcTime& startedAt() const { return m_startedAt; }
    const std::optional<UtcTime>& endedAt() const { return m_endedAt; }
    const std::vector<BiblicalLanguage>& activeLanguages() const { return m_activeLanguages; }
    int difficulty() const { return m_difficulty; }
    const ScoreFieldMap<double>& practiceDemands() const { return m_practiceDemands; }
    const std::optional<ScoreSnapshotContext>& scoreContext() const { return m_scoreContext; }
    const std::optional<ScoreConsumerOperation>& scoreOperation() const { return m_scoreOperation; }
    ScoringSessionBuffer& scoring() const { return *m_scoring; }
    const std::shared_ptr<ScoringSessionBuffer>& scoringShared() const { return m_scoring; }
    // What a replacement session of the same load is built with.
    const ScoringWriteGuard& scoringWriteGuard() const { return m_scoring->writeGuard(); }

    int64_t score() const { return m_score; }
    int64_t carriedScore() const { return m_carriedScore; }
    // What screens show: the earlier legs' points and this session's.
    int64_t displayScore() const { return m_carriedScore + m_score; }
    int64_t correctCount() const { return m_correctCount; }
    int64_t answeredCount() const { return m_answeredCount; }
    int64_t streak() const { return m_streak; }
    int64_t bestStreak() const { return m_bestStreak; }
    double progressionCredit() const { return m_progressionCredit; }
    double creditOpportunities() const { return m_creditOpportunities; }
    std::chrono::microseconds excludedStudyTime() const { return m_excludedStudyTime; }
    const std::vector<ContextKnowledgeResponse>& contextResponses() const { return m_contextResponses; }
    bool studySessionCommitted() const { return m_study->committed; }

    // Ignored once finished.
    void recordAnswer(bool correct, const Answer& answer = {});
    // Sets the points directly, within 0..kMaxPoints, for a game whose clock or own total earns
    // them; ignored once finished.
    void setScore(int64_t score);
    // Points beyond the answers (a finish bonus): not an answer, clamped like the score; ignored
    // once finished.
    void addBonus(int64_t points);
    // Only the verse-context quiz records these; the first answer per well-formed reference counts.
    void recordContextKnowledge(const ContextKnowledgeResponse& response);
    // Time in a study aid, not counted as play time; a negative duration is ignored.
    void excludeStudyTime(std::chrono::microseconds duration);
    // Carries the previous leg's running total forward.
    void carryStudyScore(const GameSession& previous);
    // A new session of the same game, origin, difficulty, demands, score context and operation,
    // write guard and clock, playing `activeLanguages`: what a game makes of the factory's session
    // once it knows the languages of its rounds. `difficulty`, when given, is the level the rounds
    // were drawn at where the game chose it itself.
    std::shared_ptr<GameSession> copyForLanguages(std::vector<BiblicalLanguage> activeLanguages,
                                                  std::optional<int> difficulty = std::nullopt) const;

    // Sets the end time once and gives the result.
    std::shared_ptr<const GameResult> finish();
    // The result as of now; an unfinished session ends "now" without being finished.
    std::shared_ptr<const GameResult> toResult() const;

    // Saves this leg once: a second call while one runs, or after one succeeded, shares it; after
    // a failure the next call saves the same result again.
    QCoro::Task<> completeStudySession(Saver saver);

private:
    struct StudyCompletion {
        SharedTask<void> task;
        bool committed = false;
    };
    static QCoro::Task<> runStudyCompletion(std::shared_ptr<StudyCompletion> state,
                                            std::shared_ptr<const GameResult> result, Saver saver);

    GameMetadata m_game;
    PracticeOrigin m_origin;
    Clock m_clock;
    std::shared_ptr<ScoringSessionBuffer> m_scoring;
    QString m_sessionId;
    UtcTime m_startedAt;
    std::vector<BiblicalLanguage> m_activeLanguages;
    int m_difficulty = 1;
    std::optional<ScoreSnapshotContext> m_scoreContext;
    std::optional<ScoreConsumerOperation> m_scoreOperation;
    ScoreFieldMap<double> m_practiceDemands;
    std::vector<ContextKnowledgeResponse> m_contextResponses;
    int64_t m_carriedScore = 0;
    std::shared_ptr<StudyCompletion> m_study = std::make_shared<StudyCompletion>();
    int64_t m_score = 0;
    int64_t m_correctCount = 0;
    int64_t m_answeredCount = 0;
    int64_t m_streak = 0;
    int64_t m_bestStreak = 0;
    double m_progressionCredit = 0.0;
    double m_creditOpportunities = 0.0;
    std::optional<UtcTime> m_endedAt;
    std::chrono::microseconds m_excludedStudyTime{0};
};

} // namespace zyv
