#pragma once

#include "core/audio/bible_audio_service.h"
#include "features/play/study_scope/study_scope.h"
#include "models/book.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// Whether the scope's books and chapters hold `chapter` of `bookId`, as the pool queries read
// the scope's range (its other filters aside).
bool zuzedudeScopeHoldsChapter(const StudyScope& scope, int bookId, int chapter);

// The scope narrowed, book by book, to the Hebrew Bible chapters with audio on this device that
// it holds: one copy per book, spanning the first to the last such chapter. Empty for a deck
// scope (a deck's words count wherever they occur) and when the scope holds none of them.
std::vector<StudyScope> zuzedudeCoveredScopes(const StudyScope& scope, const BibleAudioCoverage& coverage);

// "Genesis 1–3; Psalms 23": the Hebrew Bible chapters with audio on this device, by book name.
QString zuzedudeCoverageLabel(const BibleAudioCoverage& coverage, const std::vector<Book>& books);

// What the learner can practise on this device, as one sentence; empty when the service cannot
// tell.
QString zuzedudeCoverageSentence(const std::optional<BibleAudioCoverage>& coverage, const std::vector<Book>& books);

} // namespace zyv
