#pragma once

#include "features/lexicon/lexicon_scope.h"
#include "models/search_types.h"

#include <QString>

#include <exception>
#include <optional>

namespace zyv {

// The screen's modes, in the order the mode chips and the arrow keys step through them.
enum class LexiconSearchMode { lexicon, bible, verses };

SearchMode engineMode(LexiconSearchMode mode);
LexiconSearchMode screenMode(SearchMode mode);
// "Lexicon", "Words", "Verses".
QString modeLabel(LexiconSearchMode mode);

// Every setting that shapes a search; a refinement's restore puts all of it back.
struct LexiconSearchSettings {
    LexiconSearchField lexiconField = LexiconSearchField::all;
    BibleSearchField bibleField = BibleSearchField::all;
    VerseSearchField verseField = VerseSearchField::all;
    bool distinctStrongs = true;           // Words mode, fields all and morphology
    bool distinctStrongsForStrongs = false; // Words mode, field strongs
    bool advanced = false;
    BibleScopeMode scopeMode = BibleScopeMode::all;
    std::optional<QString> customScope;
    BibleSearchMatchMode matchMode = BibleSearchMatchMode::partial;
    BibleSearchPatternMode patternMode = BibleSearchPatternMode::wildcard;

    // Whether Words mode collapses to one row per Strong's family with the current field.
    bool onePerStrongs() const;
    // The chip's value for the current Words field (none when the chip is not shown).
    std::optional<bool> onePerStrongsChipValue() const;
    bool operator==(const LexiconSearchSettings&) const = default;
};

QString fieldSummaryLabel(LexiconSearchField field);
QString fieldSummaryLabel(BibleSearchField field);
QString fieldSummaryLabel(VerseSearchField field);
QString scopeSummaryLabel(BibleScopeMode scope, const std::optional<QString>& customScope);
QString matchModeLabel(BibleSearchMatchMode mode);
QString patternModeLabel(BibleSearchPatternMode mode);

// "entries", "words", "Strong's groups" or "verses".
QString snapshotUnit(const SearchSnapshot& snapshot);
// The unit that follows the snapshot's total: in the singular for a total of one ("1 entry").
QString snapshotTotalUnit(const SearchSnapshot& snapshot);

// The parts that describe a search, joined by " · ". With Advanced off the scope named is the
// whole Bible, because that is what such a search covers.
QString optionsSummary(LexiconSearchMode mode, const LexiconSearchSettings& settings, bool within,
                       const SearchSnapshot* current);

// The text shown for a failed run, page load or undo.
QString friendlyFailure(std::exception_ptr error);

} // namespace zyv
