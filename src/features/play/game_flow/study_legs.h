#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "models/lexicon_entry.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class GameSession;
class ServiceContainer;

// The rounds a deck study plays, as indices into the rounds given: for a deck scope the deck's
// planner picks the cards due now and each picked card gets one of its rounds (chosen at random
// among rounds of the same card); any other scope plays its rounds unchanged. Shows, once per deck
// and game on the page, how many cards yielded no round. Planner refusals propagate.
std::vector<size_t> scheduleAnswerableRoundIndices(const GameHookContext& context, const StudyScope& scope,
                                                   const std::vector<std::optional<QString>>& roundKeys, int count,
                                                   LanguageSkill skill, int minimumTargetCount = 0);

template <typename Round>
std::vector<Round> scheduleAnswerableRounds(const GameHookContext& context, const StudyScope& scope,
                                            const std::vector<Round>& rounds, int count,
                                            const std::function<std::optional<QString>(const Round&)>& keyOf,
                                            LanguageSkill skill, int minimumTargetCount = 0)
{
    std::vector<std::optional<QString>> keys;
    keys.reserve(rounds.size());
    for (const Round& round : rounds)
        keys.push_back(keyOf(round));
    std::vector<Round> out;
    for (size_t index : scheduleAnswerableRoundIndices(context, scope, keys, count, skill, minimumTargetCount))
        out.push_back(rounds[index]);
    return out;
}

// The key a board game schedules a pool item by: its source word's Strong's key, else its id.
QString boardPoolItemKey(const StudyScopePoolItem& item);

// The pool with its targets narrowed to the scheduled items that a board can use; every item
// stays for the board's fillers.
StudyScopePoolResult scheduleBoardPool(const GameHookContext& context, const StudyScope& scope,
                                       const StudyScopePoolResult& pool, int count,
                                       const QSet<QString>& answerableIdentities, int minimumTargets);

// The Septuagint entries a Hebrew–Greek pair game draws from: none for a deck or a one-language
// scope; else the most frequent entries within the scope's frequency filter.
QCoro::Task<std::vector<LexiconEntry>> lxxEntriesForPairGame(StudyScopePoolBuilder pools, int count,
                                                             StudyScope scope);
bool entryMatchesFrequencyScope(const LexiconEntry& entry, const StudyScope& scope);

// A pair game's draws of a scope: the one a test gave, else the pool builder's strongest vocabulary
// and the Septuagint entries above, `limit` of each.
using PairGamePoolDraw = std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)>;
using PairGameLxxDraw = std::function<QCoro::Task<std::vector<LexiconEntry>>(StudyScope)>;
QCoro::Task<StudyScopePoolResult> drawPairGamePool(ServiceContainer& services, const PairGamePoolDraw& given,
                                                   int limit, StudyScope scope);
QCoro::Task<std::vector<LexiconEntry>> drawPairGameLxx(ServiceContainer& services, const PairGameLxxDraw& given,
                                                       int limit, StudyScope scope);
// The frequency band a pair game plays at a fixed difficulty (clamped to 1..5), unless the scope
// already says what to play.
StudyScope pairGameDifficultyScope(const StudyScope& scope, int difficulty);

// The game-owned set of what earlier legs already asked; shared so that a running build keeps it.
using StudyExclusions = std::shared_ptr<QSet<QString>>;
using RecoverableTest = std::function<bool(std::exception_ptr)>;

// Builds the next leg's batch; when that fails with a recoverable error while exclusions are set,
// builds once more without them, and puts them back when that fails too.
template <typename Batch>
QCoro::Task<Batch> buildContinuousStudyBatch(std::function<QCoro::Task<Batch>()> builder, StudyExclusions exclusions,
                                             RecoverableTest recoverable)
{
    std::exception_ptr first;
    try {
        co_return co_await builder();
    } catch (...) {
        first = std::current_exception();
    }
    if (!exclusions || exclusions->isEmpty() || !recoverable || !recoverable(first))
        std::rethrow_exception(first);
    const QSet<QString> kept = *exclusions;
    exclusions->clear();
    std::exception_ptr second;
    try {
        co_return co_await builder();
    } catch (...) {
        second = std::current_exception();
    }
    *exclusions = kept;
    std::rethrow_exception(second);
}

// Whether a failure is an `Exception` (a game's build exception, a stale score snapshot).
template <typename Exception>
bool isFailureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Saves the leg through the play-result service, once per session (a failed save is tried again
// by the next call).
QCoro::Task<> completeStudySession(const GameHookContext& context, GameSession& session);

// Tells the learner that the next leg could not start, with a Retry that stays until pressed,
// dismissed or replaced. A stale score context shows nothing: the game is being replaced.
void showStudyContinuationFailure(const GameHookContext& context, const GameSession& session,
                                  std::exception_ptr error, std::function<void()> retry);

} // namespace zyv
