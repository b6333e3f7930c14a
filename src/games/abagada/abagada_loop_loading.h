#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/models/game_metadata.h"
#include "features/play/study_scope/study_scope.h"
#include "games/abagada/abagada_challenge.h"
#include "games/abagada/abagada_progress_repository.h"
#include "games/abagada/abagada_scoring_controller.h"

#include <QCoroTask>
#include <QFont>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

class AbagadaCardPackRepository;
class GameSession;
class ScoreSnapshotRepository;
class ServiceContainer;
struct GameResult;

// Language helpers the Abagada screens share; every text goes through the card-language rules.
std::optional<BiblicalLanguage> abagadaBiblicalLanguage(const QString& language);
std::vector<BiblicalLanguage> abagadaActiveLanguages(const AbagadaDeck& deck);
bool abagadaUsesHebrewTypography(const QString& language);
Qt::LayoutDirection abagadaTextDirection(const QString& language);
std::optional<QString> abagadaDisplayFontFamily(const QString& language);
QString abagadaLanguageLabel(const QString& language);
// `base` in the language's font ("SBL Hebrew", which falls back to Ezra SIL here, or Noto Serif).
QFont abagadaCardFont(const QFont& base, const QString& language);

// The language's icon: a globe for Greek, a translation sign for Aramaic, a book for Hebrew.
QString abagadaLanguageIcon(const QString& language);
std::vector<AbagadaCard> abagadaCardsWithUniqueSounds(const std::vector<AbagadaCard>& primary,
                                                       const std::vector<AbagadaCard>& fallback);
AbagadaDeck abagadaChallengeDeckForLoop(const AbagadaDeck& loopDeck, const AbagadaDeck& bandDeck);
AbagadaDeck abagadaReviewDeckForLearnedSounds(const std::vector<AbagadaCard>& candidates,
                                              const QSet<int64_t>& learnedIds,
                                              const QHash<int64_t, AbagadaCardProgress>& progress);
bool abagadaIsSoundReviewCard(const AbagadaCard& card, const QString& language);

// One loaded loop. The screen writes each card's new progress back into `progress`.
struct AbagadaLoopLoadResult {
    AbagadaPracticeLoop loop;
    AbagadaDeck loopDeck;
    AbagadaDeck challengeDeck;
    AbagadaDeck reviewDeck;
    QHash<int64_t, AbagadaCardProgress> progress;
    std::shared_ptr<AbagadaChallengeSession> challenge;   // null with fewer than 3 challenge cards
    std::shared_ptr<GameSession> session;

    // The stored progress, or the empty progress of the card's id and band.
    AbagadaCardProgress progressOf(const AbagadaCard& card) const;
};

// The score context a loop's session and result are bound to: what the container holds now.
struct AbagadaScoreBinding {
    std::shared_ptr<ScoreSnapshotRepository> snapshots;
    std::optional<ScoreSnapshotContext> context;
    std::optional<ScoreConsumerOperation> operation;
    ScoringWriteGuard writeGuard;

    static AbagadaScoreBinding capture(ServiceContainer& services);
};

// What every loop of one loop screen is loaded from.
struct AbagadaLoopInputs {
    GameMetadata game;
    std::shared_ptr<AbagadaCardPackRepository> packs;
    std::shared_ptr<AbagadaProgressRepository> progress;
    AbagadaCardPack pack;
    QString language;
    StudyScope scope;
    std::optional<int> levelLimit;
};

struct AbagadaLoopLoadOptions {
    std::optional<int> fixedBandIndex;                 // read only with a level limit
    AbagadaScoreBinding binding;
    std::function<bool()> mounted = [] { return true; };
    std::mt19937* random = nullptr;                    // the challenge's draws; tests seed it
    // Without a sound device no card is asked by its sound (that would be a blind guess).
    bool soundCanPlay = true;
};

// Loads one loop: its band and cards, the three decks, the progress of every card involved, the
// challenge and the game session. Any failing step fails the load.
QCoro::Task<AbagadaLoopLoadResult> loadAbagadaLoop(AbagadaLoopInputs inputs, AbagadaLoopLoadOptions options);

// The scoring pieces of a loaded loop: the pinned inventory, the reading proposal and the
// selection. A missing inventory or proposal only leaves them out.
QCoro::Task<AbagadaScoringController::Options> loadAbagadaScoringOptions(AbagadaLoopInputs inputs,
                                                                         AbagadaLoopLoadResult loop,
                                                                         StudyScope frozenScope);

// No round left open, none timed out and no wrong attempt.
bool abagadaChallengeWasPerfect(const AbagadaChallengeSession& challenge);
// The result a finished loop saves: its own counts and score, and a contribution that changes no
// language skill and no context progress.
std::shared_ptr<const GameResult> buildAbagadaLoopResult(const GameMetadata& game, const GameSession& session,
                                                         const AbagadaChallengeSession& challenge, UtcTime now);
// Through the play-result service, else straight into the game scores, else nowhere.
QCoro::Task<> storeAbagadaLoopResult(ServiceContainer& services, std::shared_ptr<const GameResult> result);
// The fixed band index after a finished loop: the next band of the level once the band at the
// index is ready to advance (the last band keeps it); none without a level limit.
std::optional<int> nextAbagadaFixedBandIndex(AbagadaProgressRepository& progress, const AbagadaLoopInputs& inputs,
                                             std::optional<int> fixedBandIndex);

} // namespace zyv
