// The search language a learner types: boolean queries, proximity queries, terms and regular
// expressions. Parsing gives a query or none; a pattern compiles or fails with the search's own
// format error; building the SQL of a parsed query never throws.

#include "data/search/proximity_sql.h"
#include "fuzz_support.h"
#include "models/search_types.h"
#include "utils/boolean_query.h"
#include "utils/search_regex.h"
#include "utils/search_terms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    if (size > 4096)
        return 0;   // a query field holds a line, not a file
    const QString input = fuzz::text(data, size);

    (void)booleanTokens(input);
    for (const bool force : {false, true}) {
        if (const auto query = BooleanSearchQuery::tryParse(input, force)) {
            int seen = 0;
            (void)query->evaluate([&](const QString&) { return ++seen % 2 == 0; });
        }
    }

    if (const auto proximity = ProximitySearchQuery::tryParse(input)) {
        ZYV_FUZZ_CHECK(proximity->distance >= 1 && proximity->distance <= 100, input);
        for (const auto field : {VerseSearchField::all, VerseSearchField::english, VerseSearchField::hebrew,
                                 VerseSearchField::strongs}) {
            try {
                (void)proximityStatement(*proximity, field, BibleSearchOptions{}, ProximityStatementOptions{});
            } catch (const UserFacingError&) {
            }
        }
    }

    BibleSearchOptions options;
    (void)bibleSearchTerms(input, options);
    options.matchMode = BibleSearchMatchMode::wholeWord;
    (void)bibleSearchTerms(input, options);
    (void)quotedPhrase(input);
    (void)normalizeSearchTerm(input);
    (void)wildcardPattern(input);

    try {
        SearchRegex regex(input, SearchRegex::Caseless | SearchRegex::Unicode);
        (void)regex.search(u"בְּרֵאשִׁית בָּרָא אֱלֹהִים light and darkness λόγος");
    } catch (const SearchFormatError&) {
    }
    return 0;
}
