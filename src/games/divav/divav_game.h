#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

class StudyScopePoolBuilder;
enum class GamePlayMode;

enum class DivavLane { left, center, right };

// "DivavLane." and the value's name.
QString toText(DivavLane lane);
DivavLane divavLaneAt(int index);   // clamped to 0..2

// One usable word of a pool: the key it is scheduled and excluded by, the original-language text,
// the answer text (a gloss or a transliteration).
struct DivavVocabularyItem {
    QString key;
    QString term;
    QString rendering;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<VerseWord> word;
};

struct DivavChoice {
    DivavLane lane = DivavLane::center;
    QString text;
    bool isCorrect = false;
    std::optional<BiblicalLanguage> language;   // set when the answers are original-language terms
};

// One gate: the prompt above the road and an answer per lane, left to right.
struct DivavRound {
    QString key;
    QString prompt;
    QString answer;
    std::vector<DivavChoice> choices;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<BiblicalLanguage> promptLanguage;
    std::optional<BiblicalLanguage> choiceLanguage;
    std::optional<VerseWord> word;

    const DivavChoice& correctChoice() const;
    // What the deck and the focus scores know the round by: the word's Strong's key, else the key.
    QString lexicalKey() const;
};

class DivavRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct DivavRoundSet {
    static constexpr int kRoundCount = 20;
    static constexpr int kPoolLimit = 260;
    static inline const QString kTooFewAnswersText =
        QStringLiteral("DIVAV needs at least three vocabulary answers. Broaden Study Scope and try again.");
    static inline const QString kNoRoundText =
        QStringLiteral("DIVAV needs at least three unique answer options. Broaden Study Scope and try again.");

    std::vector<DivavRound> rounds;

    // Items from the pool (the first item of a key wins; blank texts are dropped), rounds from
    // them, and the pool's check that every scheduled deck target got a round.
    static DivavRoundSet fromPool(const StudyScopePoolResult& pool, int count, const QSet<QString>& excludedRoundIds = {},
                                  std::mt19937* random = nullptr);
    // At most `count` rounds; `targetKeys` none plays any item. `random` replays a build (tests);
    // none draws afresh.
    static DivavRoundSet fromItems(const std::vector<DivavVocabularyItem>& items, const QSet<QString>& excludedKeys,
                                   int count, const std::optional<QSet<QString>>& targetKeys,
                                   std::mt19937* random = nullptr);

    // The scope a drive draws from: deck and adaptive scopes as they are, else the frequency window
    // of the difficulty wherever the scope sets no bound of its own.
    static StudyScope lexicalScopeForDifficulty(const StudyScope& scope, int difficulty);
    // Track positions of `count` gates: the first at 400, then gaps of 722..866 shortened by 8 a level.
    static std::vector<double> gateDistances(int difficulty, int count, std::mt19937* random = nullptr);
    // Difficulty below 2 reads transliterations instead of glosses.
    static bool isReadingVariant(int difficulty) { return difficulty < 2; }
};

// Where a drive's rounds come from; a test gives a pool of its own.
struct DivavDriveRequest {
    GameHookContext context;
    StudyScope scope;   // the screen's scope, its session game "divav"
    int difficulty = 1;
    bool study = false;
    StudyExclusions excluded;   // keys answered right so far; cleared by the retry of a study leg
};

// The rounds of one drive: the pool of the difficulty, at most 20 rounds (a deck: its targets,
// then scheduled down to 20), with the study retry from the whole pool. `pool` draws the pool;
// none asks the pool builder of the context's services.
QCoro::Task<DivavRoundSet> buildDivavRoundSet(
    DivavDriveRequest request,
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope scope, bool reading)> pool = {});

} // namespace zyv
