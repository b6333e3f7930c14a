#pragma once

// The pools that ask about words, and the gloss and root lookups of a pool's lexemes.
#include "features/play/services/study_scope_pool_steps.h"

namespace zyv::pool_steps {

bool usesIndependentVocabularyTargets(const StudyScopePoolDependencies& d, const StudyScope& scope);
QCoro::Task<StudyScopePoolResult> vocabularyStrongPool(PoolDeps d, StudyScope scope, QSet<QString> excludedIds,
                                                       bool forZidiz, int limit);
QCoro::Task<StudyScopePoolResult> transliterationPool(PoolDeps d, StudyScope scope, int limit);
// The transliteration a word is asked with: the reading of its shown (read) form, never its
// written (ketiv) form's.
std::optional<QString> transliterationOf(const VerseWord& word);
QCoro::Task<QHash<QString, QString>> strongSummaryTexts(PoolDeps d, StudyScopePoolResult result, bool roots);

} // namespace zyv::pool_steps
