#pragma once

#include "data/bible_repository.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "games/diveve/diveve_game.h"

#include <QCoroTask>
#include <QSet>

#include <memory>
#include <vector>

namespace zyv {

class StudyScopePoolBuilder;

inline constexpr int kDivevePoolSize = 180;
inline constexpr int kDiveveRoundsPerLeg = 5;

// The pool a leg is drawn from: the scope's context forms.
QCoro::Task<StudyScopePoolResult> diveveLegPool(StudyScopePoolBuilder pools, StudyScope scope);

// The rounds of one leg from a drawn pool: the pool's verses read in one corpus job, a round per
// playable source word, scheduled for the scope (a deck plays its due cards), at most five.
// Throws DiveveRoundBuildException when nothing is left to play.
QCoro::Task<std::vector<DiveveRound>> buildDiveveLeg(GameHookContext context, std::shared_ptr<BibleRepository> repository,
                                                     std::vector<Book> books, StudyScope scope,
                                                     StudyScopePoolResult pool, int highestLevel,
                                                     QSet<QString> skippedVerseKeys);

} // namespace zyv
