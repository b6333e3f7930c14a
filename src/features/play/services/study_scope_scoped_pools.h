#pragma once

// The pools that ask about grammar, names, patterns, colours, books and verses.
#include "features/play/services/study_scope_pool_steps.h"

namespace zyv::pool_steps {

QCoro::Task<StudyScopePoolResult> morphologyPool(PoolDeps d, StudyScope scope, int limit);
QCoro::Task<StudyScopePoolResult> contextFormPool(PoolDeps d, StudyScope scope, int limit);
QCoro::Task<StudyScopePoolResult> comprehensionVersePool(PoolDeps d, StudyScope scope, int limit, bool randomize);
QCoro::Task<StudyScopePoolResult> properNamePool(PoolDeps d, StudyScope scope);
QCoro::Task<StudyScopePoolResult> vedorarPatternPool(PoolDeps d, StudyScope scope);
QCoro::Task<StudyScopePoolResult> contextPool(PoolDeps d, StudyScope scope);
QCoro::Task<StudyScopePoolResult> colorVocabularyPool(PoolDeps d, StudyScope scope);
// "dia > syn" when both patterns have text.
std::optional<QString> patternAnswer(const std::optional<QString>& diaPattern, const std::optional<QString>& synPattern);

} // namespace zyv::pool_steps
