#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/round_game_policy.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_metadata.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class GameFeedbackTimer;
struct GameOutroArgs;
class GameLoadGuard;
class GameSession;
class ScoringPromptTiming;
class ServiceContainer;

// One built leg of rounds: the skeleton's view of each round, the game's own payload beside it,
// the capture arguments of an answer and the selection snapshot the leg was drawn under.
struct RoundGameRounds {
    std::vector<RoundGameRound> rounds;
    std::shared_ptr<void> payload;
    std::optional<ScoringSelectionSnapshot> selectionSnapshot;
    // The level the game drew the leg at, which the leg's session then carries (its level chip and
    // result); none: the factory session's difficulty.
    std::optional<int> difficulty;
    // None for a round that sends no evidence: its answers apply at once.
    std::function<std::optional<RoundGameCapture>(size_t roundIndex, const QString& choice, bool correct)> capture;
    // The evidence of a round given up before any wrong answer; none sends nothing.
    std::function<std::optional<RoundGameCapture>(size_t roundIndex)> giveUpCapture;
    // A game whose missed rounds come back at the end of the leg: on the first miss of a round
    // (by its id, once per leg however often it is missed) the game appends its own record of
    // round `roundIndex` and gives the skeleton's round to append. None, the default: a miss
    // appends nothing.
    std::function<std::optional<RoundGameRound>(size_t roundIndex)> appendRound;
};

// What a game whose leg comes from one pool gives the shared leg build.
template <typename Round>
struct RoundGameLegParts {
    int roundsPerLeg = 10;
    LanguageSkill skill = LanguageSkill::reading;
    // The game's rounds for a leg of `count`.
    std::function<std::vector<Round>(int count)> build;
    // The deck card a round asks about, for the deck's planner.
    std::function<std::optional<QString>(const Round&)> deckKey;
    std::function<RoundGameRound(const Round&)> skeleton;
    // A round's evidence for an answer; none for a game that sends no evidence.
    std::function<RoundGameCapture(const Round&, bool correct)> capture;
};

// One leg over the pool: a deck scope has a round built for each of the deck's targets, of which
// the planner keeps the due ones (at most a leg); any other scope builds a leg's worth. The
// rounds are the leg's payload (a std::vector<Round>, for shownRound()); the selection snapshot
// is the caller's to set.
template <typename Round>
RoundGameRounds buildRoundGameLeg(const GameHookContext& context, const StudyScope& scope,
                                  const StudyScopePoolResult& pool, const RoundGameLegParts<Round>& parts)
{
    const int count = scope.source == StudyScopeSource::deck ? int(pool.targets().size()) : parts.roundsPerLeg;
    auto rounds = std::make_shared<std::vector<Round>>(scheduleAnswerableRounds<Round>(
        context, scope, parts.build(count), parts.roundsPerLeg, parts.deckKey, parts.skill));
    RoundGameRounds out;
    for (const Round& round : *rounds)
        out.rounds.push_back(parts.skeleton(round));
    if (parts.capture)
        out.capture = [rounds, capture = parts.capture](size_t index, const QString&,
                                                        bool correct) -> std::optional<RoundGameCapture> {
            if (index >= rounds->size())
                return std::nullopt;
            return capture((*rounds)[index], correct);
        };
    out.payload = std::move(rounds);
    return out;
}

// What a leg build is given: the scope (with the game's session id), this leg's exclusions, the
// load guard to await steps under, and the session when the game makes it before its rounds.
struct RoundGameLegRequest {
    StudyScope scope;
    QSet<QString> exclusions;
    const GameLoadGuard* guard = nullptr;
    const GameSession* session = nullptr;
};

struct RoundGameLoadResult {
    std::shared_ptr<GameSession> session;
    RoundGameRounds rounds;
};

// The shared skeleton of the round games: one guarded load per leg, one round at a time, an
// answer's evidence stored before the session counts it, the next study leg and one hand-over to
// the outro. A game supplies its policy and its leg build and draws itself on changed().
class RoundGameController final : public ChangeNotifier {
    Q_OBJECT
public:
    using LegBuilder = std::function<QCoro::Task<RoundGameRounds>(RoundGameLegRequest)>;
    using SessionBuilder = std::function<QCoro::Task<std::unique_ptr<GameSession>>(GameMetadata, StudyScope)>;
    using CaptureHook = std::function<std::optional<QCoro::Task<>>(const GameHookContext&, GameSession&,
                                                                   const ScoringPromptReport&, ScoringPromptOptions)>;
    using MonotonicClock = std::function<std::chrono::milliseconds()>;

    struct Hooks {
        SessionBuilder createSession;   // default: the session factory over the services
        CaptureHook capture;            // default: captureScoringV2
        MonotonicClock clock;           // default: a steady clock
        // A further guarded step of the load once the leg's session is made.
        std::function<QCoro::Task<>(const GameLoadGuard&, GameSession&, RoundGameRounds&)> afterSession;
        // Fills in what the game adds to the outro (its review entries) before the hand-over.
        std::function<void(GameOutroArgs&)> prepareOutro;
        // Study mode, once the finished leg is saved and before the next one loads: false ends the
        // legs there (the game shows its own end); a failure shows the continuation notice.
        std::function<QCoro::Task<bool>()> beforeNextStudyLeg;
        // Study mode, a failed move to the next leg: when given, the game shows it in place of the
        // continuation notice; `retry` repeats the move with the finished leg's session.
        std::function<void(std::exception_ptr error, const GameSession& previous, std::function<void()> retry)>
            studyLegFailed;
        // Play mode, before the hand-over to the outro, while the leg counts as loading; a failure
        // stays on the last round, and the next advance() tries again.
        std::function<QCoro::Task<>()> beforeFinish;
    };

    RoundGameController(ServiceContainer& services, QWidget* screen, GameMetadata game, GamePlayMode mode,
                        RoundGamePolicy policy, LegBuilder buildLeg, Hooks hooks = {});
    ~RoundGameController() override;

    // Starts the first load once.
    void start();

    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const RoundGameLoadResult* loaded() const { return m_loaded ? &*m_loaded : nullptr; }
    GameSession* session() const { return m_loaded ? m_loaded->session.get() : nullptr; }
    const RoundGameRound* round() const;
    // The game's own record of the shown round, for a game whose leg payload is a std::vector<Round>.
    template <class Round>
    const Round* shownRound() const
    {
        if (!m_loaded || !m_loaded->rounds.payload || !round())
            return nullptr;
        const auto& rounds = *std::static_pointer_cast<const std::vector<Round>>(m_loaded->rounds.payload);
        const size_t index = size_t(m_roundIndex);
        return index < rounds.size() ? &rounds[index] : nullptr;
    }
    int roundIndex() const { return m_roundIndex; }
    int roundCount() const { return m_loaded ? int(m_loaded->rounds.rounds.size()) : 0; }
    GamePlayMode mode() const { return m_mode; }
    bool savingAnswer() const { return m_savingAnswer; }
    const std::optional<QString>& pendingAnswer() const { return m_pendingAnswer; }
    const std::optional<QString>& resolvedAnswer() const { return m_resolvedAnswer; }
    const QStringList& wrongAnswers() const { return m_wrongAnswers; }
    const QSet<QString>& studyExclusions() const { return *m_exclusions; }
    bool roundResolved() const { return m_roundResolved; }
    bool finished() const { return m_finished; }
    bool loadingNextLeg() const { return m_loadingNextLeg; }

    // The timing of the shown round's prompt, for the scoring prompt observer; null without an
    // evidence service or a round, or for a game that times no prompt.
    ScoringPromptTiming* promptTiming() const;

    // Whether a tap on the choice would be taken now.
    bool canAnswer(const QString& choice) const;
    void answer(const QString& choice);
    // Leaves the settled round after `delay` (replacing a pending one), unless a leg is loading or
    // the round it was armed for has moved on.
    void scheduleAdvance(std::chrono::milliseconds delay);
    void cancelFeedback();
    void advance();
    // Settles the shown round on its correct answer as a miss with the mode's give-up penalty,
    // after storing the give-up evidence when no wrong answer came first. A failed save applies
    // nothing.
    void giveUp();
    // Time the learner spent away from the prompt (an example page) does not count as answer time.
    void delayRoundStart(std::chrono::milliseconds duration);
    // A timed game's clock ran out: the outro follows now, unless an answer's capture is pending
    // or failed (its answer first has to be saved).
    void endGame();
    // A timed game's clock ran out and the game shows its end: no answer is taken from now on, an
    // answer whose evidence is still being saved is not applied, and rounds no longer advance. A
    // next leg that is loading still replaces the shown one.
    void closeAnswers();
    bool answersClosed() const { return m_answersClosed; }
    // Hands over to the outro now, whatever answer is pending.
    void finishNow() { finish(); }
    // A timed study leg ran out before its last round: the leg's focus responses are frozen and
    // the next study leg loads.
    void startNextStudyLeg();
    // Plays a new set of rounds in the same session, from its first round.
    void replaceRounds(RoundGameRounds rounds);

    static inline const QString kSaveErrorText =
        QStringLiteral("Progress could not be saved. Please retry your original answer.");
    static inline const QString kGiveUpSaveErrorText = QStringLiteral("Progress could not be saved. Please retry.");

signals:
    // An answer was applied; the game decides how the round is left.
    void answered(bool correct, bool resolved);
    // The shown round was given up and now stands settled.
    void gaveUp();

private:
    static QCoro::Task<> runLoad(QPointer<RoundGameController> self);
    static QCoro::Task<RoundGameLoadResult> loadLeg(QPointer<RoundGameController> self);
    static QCoro::Task<> runAnswer(QPointer<RoundGameController> self, QString choice);
    static QCoro::Task<> loadNextStudyLeg(QPointer<RoundGameController> self,
                                          std::shared_ptr<GameSession> previous);
    static QCoro::Task<> finishAfter(QPointer<RoundGameController> self, std::function<QCoro::Task<>()> step);
    static QCoro::Task<> runGiveUp(QPointer<RoundGameController> self, QCoro::Task<> saving);
    // Awaits an answer's or a give-up's evidence and ends the saving state; a failed save shows
    // `errorText` (while mounted) and leaves the round as it was. True once saved with the
    // controller still there.
    static QCoro::Task<bool> awaitSaved(QPointer<RoundGameController> self, QCoro::Task<> saving, QString errorText);
    void apply(const QString& choice, bool correct, int64_t bonus, std::chrono::milliseconds elapsed);
    void applyGiveUp();
    void resetRound();
    void finish();
    void showSaveError(const QString& text = kSaveErrorText);
    bool mounted() const;
    GameHookContext context() const;
    const RoundGamePolicy::Points& points() const;
    bool isRoundBuildError(std::exception_ptr error) const;

    ServiceContainer& m_services;
    QPointer<QWidget> m_screen;
    GameMetadata m_game;
    GamePlayMode m_mode;
    RoundGamePolicy m_policy;
    LegBuilder m_buildLeg;
    Hooks m_hooks;

    bool m_started = false;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    std::optional<RoundGameLoadResult> m_loaded;
    int m_roundIndex = 0;
    bool m_savingAnswer = false;
    std::optional<QString> m_pendingAnswer;
    std::optional<int64_t> m_pendingSpeedBonus;
    std::optional<QString> m_resolvedAnswer;
    QStringList m_wrongAnswers;
    StudyExclusions m_exclusions = std::make_shared<QSet<QString>>();
    QSet<QString> m_appendedRoundIds;   // the rounds of the shown leg already appended after a miss
    bool m_roundResolved = false;
    bool m_finished = false;
    bool m_loadingNextLeg = false;
    bool m_answersClosed = false;
    std::unique_ptr<GameFeedbackTimer> m_feedbackTimer;
    std::chrono::milliseconds m_roundStartedAt{0};
};

} // namespace zyv
