#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "features/play/study_scope/study_scope.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

struct StudyScopePoolResult;

// A commonness chip: a band of corpus frequencies by its label. The first, "All", has no bounds.
struct FrequencyPreset {
    QString label;
    std::optional<int> min;
    std::optional<int> max;
};
const std::vector<FrequencyPreset>& frequencyPresets();

// The bands of the scope: its band list, else its single minimum and maximum when either is set.
std::vector<FrequencyRange> frequencyRangesInForce(const StudyScope& scope);
bool isFrequencyPresetSelected(const StudyScope& scope, const FrequencyPreset& preset);
// A tap on a preset chip ("All" clears every band); `selects` is whether the tap selects it.
StudyScope withFrequencyPresetTapped(const StudyScope& scope, const FrequencyPreset& preset, bool selects);

// The corpus chips in order, "All" first and "Custom" last.
const std::vector<StudyCorpus>& corpusChoices();
bool isCorpusChipSelected(const StudyScope& scope, StudyCorpus corpus);
// A tap on a corpus chip: "All" drops everything, "Custom" keeps the custom bounds, a named part
// joins or leaves the chosen set and drops the custom bounds.
StudyScope withCorpusTapped(const StudyScope& scope, StudyCorpus corpus, bool selects);

enum class CustomCorpusBound { startBook, startChapter, endBook, endChapter };
// One custom bound set, or removed with the other three kept.
StudyScope withCustomCorpusBound(const StudyScope& scope, CustomCorpusBound bound, std::optional<int> value);
// The typed chapter: trimmed whole decimal number, or none.
std::optional<int> parseChapterText(const QString& text);

// The pool's words as deck candidates, one per deck key: a later item with the same key replaces
// the earlier one in the earlier one's place; items without a usable key are skipped.
std::vector<VocabDeckCandidate> vocabCandidatesForPool(const StudyScopePoolResult& pool);

} // namespace zyv
