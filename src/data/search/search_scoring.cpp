/*
 * Gives each candidate row a number or none, for word fields, verse texts and lexicon entries.
 * Word and verse rows are cut into slices, each slice is matched by a worker call, and a verse row
 * without a boolean query goes on to term positions whose spread becomes part of its score.
 * Lexicon rows take their own path: a match test first, then a rank that is worked out for
 * matching rows alone. Each worker call builds its own TermMatchContext and passes it by reference
 * through the helpers, so rows of one call share it and separate calls do not. Scores are tied to
 * rows by position, so a row that fails must still add an empty entry.
 */
#include "data/search/search_scoring.h"

#include "utils/strongs_keys.h"
#include "utils/search_terms.h"
#include "utils/search_text.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

constexpr int kMatchSlice = 1000;

QString rowText(const sql::Row& row, const char* column)
{
    const QString name = QString::fromLatin1(column);
    return row.has(name) ? row.text(name) : QString();
}

// Prefers the text already folded in the row; when that column is absent or NULL, the raw column
// is folded here, at the cost of a normalization per row.
QString foldedColumn(const sql::Row& row, const char* raw, const char* prefolded)
{
    const QString pre = QString::fromLatin1(prefolded);
    if (prefolded && row.has(pre) && !row.isNull(pre))
        return row.text(pre);
    return normalizeSearchText(rowText(row, raw));
}

QSet<QString> wordSet(const QString& folded)
{
    QSet<QString> out;
    for (const QString& w : folded.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(w);
    return out;
}

// The variant in fields.field picks the word or the verse path. On both, a boolean query takes
// over completely: phrase and terms are then ignored, and a match is a flat 0 without any
// proximity.
std::optional<int> scoreOne(TermMatchContext& ctx, const sql::Row& row, const MatchRowsInput& in)
{
    if (const auto* bible = std::get_if<BibleSearchField>(&in.fields.field)) {
        if (in.fields.query) {
            const BibleSearchField field = *bible;
            return in.fields.query->evaluate([&](const QString& t) { return wordBooleanTermTest(ctx, row, field, t); })
                     ? std::optional<int>(0)
                     : std::nullopt;
        }
        return matchesBibleRow(ctx, row, *bible, in.phrase, in.terms) ? std::optional<int>(0) : std::nullopt;
    }
    const VerseSearchField field = std::get<VerseSearchField>(in.fields.field);
    if (in.fields.query) {
        // Built once per row outside the lambda, so all leaves of the query test the same texts
        // object.
        VerseRowTexts texts(row, field);
        return in.fields.query->evaluate([&](const QString& t) { return verseBooleanTermTest(ctx, texts, t); })
                 ? std::optional<int>(0)
                 : std::nullopt;
    }
    return verseSearchScore(ctx, row, field, in.phrase, in.terms);
}

} // namespace

// A stop request ends the loop between rows and returns what is done so far, so the result can be
// shorter than the input; entry i still belongs to row i.
RowScores matchSearchRows(const MatchRowsInput& input, std::stop_token stop)
{
    TermMatchContext ctx(input.options);
    RowScores scores;
    scores.reserve(input.rows.size());
    for (const auto& row : input.rows) {
        if (stop.stop_requested())
            break;
        scores.push_back(scoreOne(ctx, row, input));
    }
    return scores;
}

QCoro::Task<RowScores> matchRows(QPointer<SearchTask> task, MatchRowsInput input)
{
    RowScores all;
    all.reserve(input.rows.size());
    // With 2,500 rows the slices are 0-1000, 1000-2000 and 2000-2500. Each call is awaited before
    // the next starts, which keeps the appended scores in row order.
    for (size_t start = 0; start < input.rows.size(); start += kMatchSlice) {
        MatchRowsInput slice{{}, input.fields, input.phrase, input.terms, input.options};
        const size_t end = std::min(input.rows.size(), start + kMatchSlice);
        // Moves the row contents out but leaves the vector's length as it was, so
        // input.rows.size() remains a valid loop bound; the moved rows must not be read again.
        slice.rows.assign(std::make_move_iterator(input.rows.begin() + static_cast<std::ptrdiff_t>(start)),
                          std::make_move_iterator(input.rows.begin() + static_cast<std::ptrdiff_t>(end)));
        RowScores part = co_await runSearchWorker(task, &matchSearchRows, std::move(slice));
        all.insert(all.end(), part.begin(), part.end());
    }
    co_return all;
}

RowScores scoreCompleteLexicon(const LexiconScoreInput& input, std::stop_token stop)
{
    const BibleSearchOptions& options = input.options;
    const QString text = fieldSearchText(input.query.trimmed());
    const auto phrase = quotedPhrase(text);
    const bool qualified = hasQualifiedTerms(text);
    const bool regex = options.patternMode == BibleSearchPatternMode::regex;
    // The terms only decide below whether there is anything to search for; the matching itself
    // uses the parsed query or the text.
    const QStringList terms = qualified && regex ? QStringList{text}
                                                 : bibleSearchTerms(phrase ? *phrase : input.query, options);
    std::optional<BooleanSearchQuery> query;
    // Qualified terms are parsed in every mode, plain text only outside regex and exact mode. When
    // no query results, each row is tested against the whole text instead.
    if (qualified || (!regex && options.matchMode != BibleSearchMatchMode::exact))
        query = BooleanSearchQuery::tryParse(text, qualified);
    TermMatchContext ctx(options);
    RowScores scores;
    scores.reserve(input.rows.size());
    for (const auto& row : input.rows) {
        if (stop.stop_requested())
            break;
        if (terms.isEmpty()) {
            scores.emplace_back();
            continue;
        }
        const bool matched =
            query ? query->evaluate([&](const QString& t) { return lexiconBooleanTermTest(ctx, row, input.field, t); })
                  : matchesLexiconTerm(ctx, row, text, input.field);
        scores.push_back(matched ? std::optional<int>(rankScore(row, input.query)) : std::nullopt);
    }
    return scores;
}

// The tests run from the best rank to the worst and the first hit returns, so a later test may
// assume that the earlier ones failed. A key query that fits neither key column goes on to the
// word tests.
int rankScore(const sql::Row& row, const QString& query)
{
    const auto phrase = quotedPhrase(query);
    const QString source = phrase ? *phrase : query;
    if (const auto key = normalizeStrongKeyQuery(source)) {
        const auto dstr = normalizeStrongKeyQuery(rowText(row, "dstr"));
        const auto eStrong = normalizeStrongKeyQuery(rowText(row, "e_strong"));
        if (dstr == key || eStrong == key)
            return 0;
        if ((dstr && dstr->startsWith(*key)) || (eStrong && eStrong->startsWith(*key)))
            return 1;
    }
    const QStringList words = searchTokens(source);
    if (words.isEmpty())
        return 99;
    const QString joined = words.join(QLatin1Char(' '));
    const QString lemma = foldedColumn(row, "lemma", "normalized_lemma");
    const QString root = normalizeSearchText(rowText(row, "root"));
    if (lemma == joined || root == joined)
        return 2;
    // The words split here hold no blank, so a query of several words, joined with blanks, cannot
    // match at this step; it serves single words, as "shal" for "shalom".
    for (const QString& folded : {lemma, root})
        for (const QString& w : folded.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (w.startsWith(joined))
                return 3;
    // Order and extra words do not matter, but each query word must be present as a whole word.
    auto allIn = [&](const QSet<QString>& set) {
        return std::all_of(words.begin(), words.end(), [&](const QString& w) { return set.contains(w); });
    };
    if (allIn(wordSet(foldedColumn(row, "gloss", "normalized_gloss"))))
        return 4;
    const QString html = normalizeSearchText(rowText(row, "entry_html"));
    if (allIn(wordSet(html)))
        return 5;
    // A substring test, so it also finds a phrase that begins or ends inside a word: "son of" is
    // in "person of", though the word set has no "son".
    if (phrase && html.contains(normalizeSearchText(*phrase)))
        return 6;
    return 20;
}

// Exact, regex and whole-word modes return a fixed score at the first text that matches. Partial
// mode looks at all texts and keeps the best score of each class: all terms as written, all terms
// with typos allowed, some terms.
std::optional<int> verseSearchScore(TermMatchContext& ctx, const sql::Row& row, VerseSearchField field,
                                    const std::optional<QString>& phrase, const QStringList& terms)
{
    const QStringList texts = verseFieldTexts(row, field);
    if (ctx.matchMode() == BibleSearchMatchMode::exact) {
        for (const QString& text : texts)
            if (matchesExactBibleField(ctx, text, phrase, terms, true))
                return 0;
        return std::nullopt;
    }
    if (ctx.patternMode() == BibleSearchPatternMode::regex || ctx.matchMode() == BibleSearchMatchMode::wholeWord
        || ctx.matchMode() == BibleSearchMatchMode::everyWord) {
        for (const QString& text : texts)
            if (matchesTerms(ctx, text, terms, true))
                return 10;
        return std::nullopt;
    }
    if (phrase) {
        const QString& folded = ctx.folded(*phrase);
        for (const QString& text : texts)
            if (text.contains(folded))
                return 0;
    }
    // A repeated term must count once: for "love love god" with only "love" present, found is 1
    // and the score 76, not 72.
    QStringList distinct;
    for (const QString& t : terms)
        if (!distinct.contains(t))
            distinct << t;
    std::optional<int> best10, best40, bestPartial;
    auto keep = [](std::optional<int>& best, int offer) {
        if (!best || offer < *best)
            best = offer;
    };
    for (const QString& text : texts) {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<std::vector<int>> positions;
        int found = 0;
        for (const QString& t : distinct) {
            positions.push_back(verseTermPositions(ctx, words, t, false));
            if (!positions.back().empty())
                ++found;
        }
        // Terms at word positions 3 and 5 have a span of 2 and score 12. The slower typo pass
        // below is then skipped for this text.
        if (found == distinct.size()) {
            keep(best10, 10 + verseProximityScore(positions));
            continue;
        }
        std::vector<std::vector<int>> typo;
        bool all = true;
        for (const QString& t : distinct) {
            typo.push_back(verseTermPositions(ctx, words, t, true));
            all = all && !typo.back().empty();
        }
        if (all)
            keep(best40, 40 + verseProximityScore(typo));
        else if (found >= 1)
            keep(bestPartial, 80 - 4 * found);
    }
    // The class decides before the number does: a text with all terms as written and a span of 50
    // gives 60, even if another text would give 41 through typos.
    if (best10)
        return best10;
    if (best40)
        return best40;
    return bestPartial;
}

// A term's own anchors and the whole-word modes are combined here, so the token test needs to know
// only which ends of the word are fixed.
std::vector<int> verseTermPositions(TermMatchContext& ctx, const QStringList& words, const QString& term, bool typos)
{
    const TermBoundary b = termBoundary(term);
    const bool whole = ctx.matchMode() == BibleSearchMatchMode::wholeWord
                    || ctx.matchMode() == BibleSearchMatchMode::everyWord;
    std::vector<int> positions;
    for (int i = 0; i < words.size(); ++i)
        if (verseTokenMatches(ctx, words[i], b.term, typos, b.anchoredEnd || whole, b.anchoredStart || whole))
            positions.push_back(i);
    return positions;
}

bool verseTokenMatches(TermMatchContext& ctx, const QString& word, const QString& term, bool typos, bool endsWord,
                       bool startsWord)
{
    // Without this an empty term would match every word in the unanchored test, since every string
    // contains the empty one.
    if (term.isEmpty())
        return false;
    // Wildcards are handled before the anchors: the pattern has to cover the whole word whatever
    // the flags say, and typos are not applied to it.
    if (term.contains(QLatin1Char('?')) || term.contains(QLatin1Char('*')))
        return ctx.regex(QStringLiteral("^(?:") + wildcardPattern(term) + QStringLiteral(")$")).search(word);
    if (startsWord && endsWord)
        return word == term;
    if (startsWord)
        return word.startsWith(term);
    if (endsWord)
        return word.endsWith(term);
    if (word.contains(term))
        return true;
    // Reached only by terms without anchors, so a typo never loosens an anchored term.
    return typos && editDistanceAtMostOne(word, term);
}

// Walks both strings once. At a mismatch it skips a unit of the longer string, or one of each when
// the lengths are equal, and gives up at the second edit. Swapped letters count as two
// substitutions, so "form" and "from" do not match.
bool editDistanceAtMostOne(const QString& a, const QString& b)
{
    if (std::abs(a.size() - b.size()) > 1)
        return false;
    if (a == b)
        return true;
    qsizetype i = 0, j = 0;
    int edits = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) {
            ++i;
            ++j;
            continue;
        }
        if (++edits > 1)
            return false;
        if (a.size() > b.size())
            ++i;
        else if (b.size() > a.size())
            ++j;
        else {
            ++i;
            ++j;
        }
    }
    // What is left of the longer string counts as edits too: "lord" against "lords" ends the loop
    // with no edit and gets its one here.
    edits += static_cast<int>((a.size() - i) + (b.size() - j));
    return edits <= 1;
}

// Sorts all positions together and slides a window over them. For {2, 9} and {4} the order is 2,
// 4, 9; the window 2-4 gives 2, the window 4-9 gives 5, and the result is 2.
int verseProximityScore(const std::vector<std::vector<int>>& positions)
{
    if (positions.size() < 2)
        return 0;
    std::vector<std::pair<int, size_t>> pairs;
    for (size_t t = 0; t < positions.size(); ++t) {
        // Also guarantees that pairs is not empty when its front and back are read below.
        if (positions[t].empty())
            return 99;
        for (int p : positions[t])
            pairs.emplace_back(p, t);
    }
    std::sort(pairs.begin(), pairs.end());
    int best = pairs.back().first - pairs.front().first;
    std::vector<int> counts(positions.size(), 0);
    size_t covered = 0;
    size_t left = 0;
    for (size_t right = 0; right < pairs.size(); ++right) {
        if (counts[pairs[right].second]++ == 0)
            ++covered;
        // While the window holds every term, its span is recorded and its left end dropped, so the
        // narrowest window for each right end is seen.
        while (covered == positions.size()) {
            best = std::min(best, pairs[right].first - pairs[left].first);
            if (--counts[pairs[left].second] == 0)
                --covered;
            ++left;
        }
    }
    return best;
}

// A required key without sense letters expresses no preference and gives 0 for any row. Letter
// case of the prefix and leading zeros are ignored, but the sense letters compare exactly: "h
// 430G" fits a stored "H0430G" and not "H0430g".
int strongPreferenceScore(const std::optional<QString>& storedKeys, const std::optional<QString>& requiredKey)
{
    static const QRegularExpression required(QStringLiteral("^([HGhg])\\s*0*([0-9]+)([A-Za-z]+)$"));
    static const QRegularExpression stored(QStringLiteral("^([HGhg])0*([0-9]+)([A-Za-z]+)$"));
    if (!requiredKey)
        return 0;
    const auto want = required.match(requiredKey->trimmed());
    if (!want.hasMatch())
        return 0;
    if (!storedKeys)
        return 1;
    for (const QString& raw : storedKeys->split(QLatin1Char(','))) {
        const auto have = stored.match(raw.trimmed());
        // A stored key without sense letters fails the pattern and cannot satisfy the preference.
        if (!have.hasMatch())
            continue;
        if (have.captured(1).toUpper() == want.captured(1).toUpper()
            && have.captured(2).toLongLong() == want.captured(2).toLongLong() && have.captured(3) == want.captured(3))
            return 0;
    }
    return 1;
}

} // namespace zyv
