/*
 * Converts between one-based book ids and two parallel tables of names, the strict three-character
 * codes and the corpus abbreviations. Position is the only link between a name and its id: index 0
 * is book 1 in both tables, so the lookups add or subtract one. Reverse lookups scan from the
 * front and give none when nothing matches.
 */
#include "core/links/book_codes.h"

#include <array>

namespace zyv {

namespace {

// Both tables must keep the same order, because "JHN" and "John" mean the same book only by both
// sitting at index 42, id 43.
constexpr std::array<const char*, 66> kCodes = {
    "GEN", "EXO", "LEV", "NUM", "DEU",                                   // 1-5
    "JOS", "JDG", "1SA", "2SA", "1KI", "2KI",                            // 6-11
    "ISA", "JER", "EZK", "HOS", "JOL", "AMO", "OBA", "JON", "MIC", "NAM", // 12-21
    "HAB", "ZEP", "HAG", "ZEC", "MAL",                                   // 22-26
    "PSA", "PRO", "JOB", "SNG", "RUT", "LAM", "ECC", "EST", "DAN", "EZR", // 27-36
    "NEH", "1CH", "2CH",                                                 // 37-39
    "MAT", "MRK", "LUK", "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", // 40-49
    "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT", "PHM", "HEB", "JAS", // 50-59
    "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV",                      // 60-66
};

// The corpus's own book abbreviations (its `abbrev` column), which the reader and the search
// screens put into the verse links they build: "John 3:16" must open as surely as "JHN 3:16".
constexpr std::array<const char*, 66> kCorpusAbbreviations = {
    "Gen", "Exod", "Lev", "Num", "Deut",
    "Josh", "Judg", "1Sam", "2Sam", "1Kgs", "2Kgs",
    "Isa", "Jer", "Ezek", "Hos", "Joel", "Amos", "Obad", "Jonah", "Mic", "Nah",
    "Hab", "Zeph", "Hag", "Zech", "Mal",
    "Ps", "Prov", "Job", "Song", "Ruth", "Lam", "Eccl", "Esth", "Dan", "Ezra",
    "Neh", "1Chr", "2Chr",
    "Matt", "Mark", "Luke", "John", "Acts", "Rom", "1Cor", "2Cor", "Gal", "Eph",
    "Phil", "Col", "1Thess", "2Thess", "1Tim", "2Tim", "Titus", "Phlm", "Heb", "Jas",
    "1Pet", "2Pet", "1John", "2John", "3John", "Jude", "Rev",
};

} // namespace

// Compares the whole text without regard to case, so "john" gives 43, while "Jo" or "John " with a
// trailing blank gives none.
std::optional<int> bookIdForCorpusAbbreviation(const QString& abbreviation)
{
    for (size_t i = 0; i < kCorpusAbbreviations.size(); ++i) {
        if (abbreviation.compare(QLatin1String(kCorpusAbbreviations[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

bool isKnownBookId(int bookId) { return bookId >= kFirstBookId && bookId <= kLastBookId; }

std::optional<QString> bookCodeForId(int bookId)
{
    // The range test must come before the subtraction: id 0 would otherwise become a huge unsigned
    // index. Id 66 reads index 65, "REV".
    if (!isKnownBookId(bookId))
        return std::nullopt;
    return QString::fromLatin1(kCodes[static_cast<size_t>(bookId - 1)]);
}

std::optional<int> bookIdForCode(const QString& code)
{
    if (code.size() != 3)
        return std::nullopt;
    for (size_t i = 0; i < kCodes.size(); ++i) {
        if (code == QLatin1String(kCodes[i]))
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

} // namespace zyv
