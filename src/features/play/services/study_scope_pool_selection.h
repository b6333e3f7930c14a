#pragma once

// Selection: which of a pool's candidate items a game gets, and in which order.
#include "features/play/services/study_scope_pool_steps.h"

namespace zyv::pool_steps {

// Selection of a built pool, with the pool before selection as the choice list of "zidiz".
QCoro::Task<StudyScopePoolResult> adaptivePool(PoolDeps d, StudyScope scope, StudyScopePoolResult result, int count,
                                               QSet<QString> excludedIds = {}, bool forZidiz = false);
QCoro::Task<StudyScopePoolResult> selectAdaptivePool(PoolDeps d, StudyScope scope, StudyScopePoolResult result,
                                                     int count, QSet<QString> excludedIds, bool forZidiz);
// Easiest first: more frequent, then simpler morphology, then id.
bool easierThan(const StudyScopePoolItem& a, const StudyScopePoolItem& b);
// The difficulty position (0 easy to 1 hard) that a stored skill score stands for.
double adaptiveScore(const std::optional<LanguageSkillReadModel>& record);
// n items of one language around `position`: most from a window at that difficulty, some easier,
// the rest harder, topped up from the whole group.
std::vector<StudyScopePoolItem> selectAdaptiveLanguageItems(const std::vector<StudyScopePoolItem>& items, int n,
                                                            std::mt19937& random, double position);
// The skill a pool's items practise when the session game has no contract.
LanguageSkill skillForPoolType(StudyScopePoolType type);
bool isLexemeGame(const std::optional<QString>& sessionGame);

} // namespace zyv::pool_steps
