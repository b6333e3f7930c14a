/*
 * Turns the play scope into the state of its choice chips, and taps or typed bounds back into a
 * new scope. The functions keep no state: a tap reads the bands or corpora in force, edits that
 * list and returns a changed copy through StudyScope::copyWith, leaving the caller to store it.
 * One choice may be held as a single value or as a list, so both the selection tests and the tap
 * functions first go through frequencyRangesInForce or chosenCorpora. The last function maps a
 * pool's items to vocabulary deck candidates.
 */
#include "features/play/study_scope/study_scope_choices.h"

#include "features/play/services/study_scope_pool_result.h"
#include "shared/widgets/add_to_vocab_deck_button.h"

#include <algorithm>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Both bounds must match exactly, and an absent bound equals only an absent one. A band of 200 to
// 450 therefore lights no chip, and changing a preset's numbers unselects it in scopes stored with
// the old ones.
bool sameRange(const FrequencyRange& range, const FrequencyPreset& preset)
{
    return range.min == preset.min && range.max == preset.max;
}

bool isAllPreset(const FrequencyPreset& preset) { return !preset.min && !preset.max; }

// The named corpora in force, without "Custom".
std::vector<StudyCorpus> chosenCorpora(const StudyScope& scope)
{
    // The list wins over the single value, which withCorpusTapped leaves at `all` when several
    // parts are chosen.
    if (!scope.corpora.empty())
        return scope.corpora;
    if (scope.corpus == StudyCorpus::all)
        return {};
    return {scope.corpus};
}

} // namespace

const std::vector<FrequencyPreset>& frequencyPresets()
{
    // No band reaches below 5, so words with a frequency of 1 to 4 come in only under "All".
    static const std::vector<FrequencyPreset> presets{
        {u"All"_s, std::nullopt, std::nullopt}, {u"500+"_s, 500, std::nullopt}, {u"200-499"_s, 200, 499},
        {u"100-199"_s, 100, 199}, {u"50-99"_s, 50, 99}, {u"10-49"_s, 10, 49}, {u"5-9"_s, 5, 9},
    };
    return presets;
}

std::vector<FrequencyRange> frequencyRangesInForce(const StudyScope& scope)
{
    if (!scope.frequencyRanges.empty())
        return scope.frequencyRanges;
    if (scope.minFrequency || scope.maxFrequency)
        return {FrequencyRange{scope.minFrequency, scope.maxFrequency}};
    return {};
}

bool isFrequencyPresetSelected(const StudyScope& scope, const FrequencyPreset& preset)
{
    const auto ranges = frequencyRangesInForce(scope);
    if (isAllPreset(preset))
        return ranges.empty();
    return std::any_of(ranges.begin(), ranges.end(), [&](const FrequencyRange& r) { return sameRange(r, preset); });
}

// Works on the bands in force, so a lone minimum and maximum becomes a band first. From 500+
// alone, selecting 200-499 gives two bands and no single bounds; unselecting 500+ then leaves one
// band, with 200 and 499 as the single bounds too. A band that matches no preset survives these
// taps until "All" clears it.
StudyScope withFrequencyPresetTapped(const StudyScope& scope, const FrequencyPreset& preset, bool selects)
{
    StudyScopeChanges clear;
    clear.clearFrequency = true;
    if (isAllPreset(preset))
        return scope.copyWith(clear);
    auto ranges = frequencyRangesInForce(scope);
    const auto same = [&](const FrequencyRange& r) { return sameRange(r, preset); };
    if (selects && std::none_of(ranges.begin(), ranges.end(), same))
        ranges.push_back({preset.min, preset.max});
    else if (!selects)
        std::erase_if(ranges, same);
    // From a cleared copy: with several bands the single bounds must not linger from before.
    const StudyScope cleared = scope.copyWith(clear);
    if (ranges.empty())
        return cleared;
    StudyScopeChanges c;
    c.frequencyRanges = ranges;
    // A lone band is also written as the single bounds. For 500+ the maximum stays none, which
    // copyWith reads as "keep", and the cleared copy has none to keep.
    if (ranges.size() == 1) {
        c.minFrequency = ranges.front().min;
        c.maxFrequency = ranges.front().max;
    }
    return cleared.copyWith(c);
}

const std::vector<StudyCorpus>& corpusChoices()
{
    static const std::vector<StudyCorpus> choices{StudyCorpus::all,     StudyCorpus::torah, StudyCorpus::prophets,
                                                  StudyCorpus::writings, StudyCorpus::gospels, StudyCorpus::paul,
                                                  StudyCorpus::generalEpistles, StudyCorpus::custom};
    return choices;
}

bool isCorpusChipSelected(const StudyScope& scope, StudyCorpus corpus)
{
    const auto chosen = chosenCorpora(scope);
    if (corpus == StudyCorpus::all)
        return chosen.empty();
    // A custom range overrides named parts, so no named chip lights beside "Custom".
    if (scope.corpus == StudyCorpus::custom)
        return corpus == StudyCorpus::custom;
    return std::find(chosen.begin(), chosen.end(), corpus) != chosen.end();
}

StudyScope withCorpusTapped(const StudyScope& scope, StudyCorpus corpus, bool selects)
{
    StudyScopeChanges c;
    if (corpus == StudyCorpus::all) {
        c.corpus = StudyCorpus::all;
        // An empty list has to be given outright, since a field left none would keep the old
        // parts.
        c.corpora = std::vector<StudyCorpus>{};
        c.clearCustomCorpus = true;
        return scope.copyWith(c);
    }
    if (corpus == StudyCorpus::custom) {
        c.corpus = StudyCorpus::custom;
        c.corpora = std::vector<StudyCorpus>{};
        return scope.copyWith(c);
    }
    auto chosen = chosenCorpora(scope);
    // With a custom range in force chosenCorpora returns `custom` itself, which must go before a
    // named part joins the list.
    std::erase(chosen, StudyCorpus::custom);
    const bool present = std::find(chosen.begin(), chosen.end(), corpus) != chosen.end();
    if (selects && !present)
        chosen.push_back(corpus);
    else if (!selects)
        std::erase(chosen, corpus);
    // Torah plus gospels is stored as `all` with both in the list; unselecting torah leaves
    // gospels in both fields. Unselecting the last part gives `all` with an empty list, which is
    // the "All" state.
    c.corpus = chosen.size() == 1 ? chosen.front() : StudyCorpus::all;
    c.corpora = chosen;
    c.clearCustomCorpus = true;
    return scope.copyWith(c);
}

StudyScope withCustomCorpusBound(const StudyScope& scope, CustomCorpusBound bound, std::optional<int> value)
{
    StudyScopeChanges c;
    if (value) {
        switch (bound) {
        case CustomCorpusBound::startBook: c.customStartBook = value; break;
        case CustomCorpusBound::startChapter: c.customStartChapter = value; break;
        case CustomCorpusBound::endBook: c.customEndBook = value; break;
        case CustomCorpusBound::endChapter: c.customEndChapter = value; break;
        }
        return scope.copyWith(c);
    }
    // copyWith cannot clear one bound alone: clear all four, then give the other three again.
    StudyScopeChanges clear;
    clear.clearCustomCorpus = true;
    if (bound != CustomCorpusBound::startBook)
        c.customStartBook = scope.customStartBook;
    if (bound != CustomCorpusBound::startChapter)
        c.customStartChapter = scope.customStartChapter;
    if (bound != CustomCorpusBound::endBook)
        c.customEndBook = scope.customEndBook;
    if (bound != CustomCorpusBound::endChapter)
        c.customEndChapter = scope.customEndChapter;
    // Two calls are needed because a clear flag beats a value given in the same changes. The
    // removed bound is none in `c`, so the second call leaves it cleared.
    return scope.copyWith(clear).copyWith(c);
}

// " 12 " gives 12, while empty text, "3a" or a number too large for int gives none. The value is
// not checked against any book's chapters.
std::optional<int> parseChapterText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

std::vector<VocabDeckCandidate> vocabCandidatesForPool(const StudyScopePoolResult& pool)
{
    std::vector<VocabDeckCandidate> candidates;
    candidates.reserve(pool.items.size());
    for (const auto& item : pool.items) {
        const auto& word = item.sourceWord;
        VocabDeckCandidate candidate;
        // Without a source word or its key, the item's id stands in as the key, and
        // distinctVocabCandidates decides whether it is usable.
        candidate.strongsKey = word && word->strongsKey ? *word->strongsKey : item.id;
        candidate.language = item.language;
        if (!word)
            candidate.lemma = item.prompt;
        candidate.gloss = item.answer;
        // The item's own morphology comes first, then the source word's, else none.
        candidate.morphology = item.morphology ? item.morphology : (word ? word->morphology : std::nullopt);
        candidate.sampleReference = item.detail;
        candidate.source = VocabDeckCandidateSource::studyScope;
        if (word) {
            candidate.originalWord = word->originalWord;
            candidate.transliteration = word->transliteration;
            candidate.sampleWordId = static_cast<int>(word->wordId);
            candidate.bookId = word->bookId;
            candidate.chapter = word->chapter;
            candidate.verse = word->verse;
            candidate.wordNum = word->wordNum;
        }
        candidates.push_back(std::move(candidate));
    }
    // The sheet's own rule: strict keys, unusable ones dropped, the last word per key in the first place.
    return distinctVocabCandidates(candidates);
}

} // namespace zyv
