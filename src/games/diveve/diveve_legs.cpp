/*
 * Builds one leg of DIVEVE rounds in two steps: a pool of context forms is drawn for the scope,
 * then the pool's verses are read and turned into candidate rounds, from which the scheduler
 * picks. The parameters are taken by value, so they live in the coroutine frame across the awaits.
 */
#include "games/diveve/diveve_legs.h"

#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_builder.h"

namespace zyv {

QCoro::Task<StudyScopePoolResult> diveveLegPool(StudyScopePoolBuilder pools, StudyScope scope)
{
    StudyScopeChanges context;
    context.formSource = StudyFormSource::context;
    co_return co_await pools.contextFormPool(scope.copyWith(context), kDivevePoolSize);
}

QCoro::Task<std::vector<DiveveRound>> buildDiveveLeg(GameHookContext context, std::shared_ptr<BibleRepository> repository,
                                                     std::vector<Book> books, StudyScope scope,
                                                     StudyScopePoolResult pool, int highestLevel,
                                                     QSet<QString> skippedVerseKeys)
{
    std::vector<VerseCoordinates> verses = diveveLegVerses(pool, books);
    VerseWordsByReference words;
    // With no verses the read is skipped and the candidates are built from an empty word map.
    if (!verses.empty())
        words = co_await repository->verseWordsForReferences(std::move(verses));
    const std::vector<DiveveRound> candidates = diveveLegCandidates(pool, books, words, highestLevel, skippedVerseKeys);
    const std::function<std::optional<QString>(const DiveveRound&)> lexicalKey = [](const DiveveRound& round) {
        return round.anchor ? round.anchor->strongsKey : std::nullopt;
    };
    std::vector<DiveveRound> scheduled =
        scheduleAnswerableRounds(context, scope, candidates, kDiveveRoundsPerLeg, lexicalKey, LanguageSkill::reading);
    if (scheduled.empty())
        throw DiveveRoundBuildException();
    // Holds the leg to five rounds even if the scheduler hands back more.
    if (scheduled.size() > size_t(kDiveveRoundsPerLeg))
        scheduled.resize(size_t(kDiveveRoundsPerLeg));
    co_return scheduled;
}

} // namespace zyv
