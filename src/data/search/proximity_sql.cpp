/*
 * Builds the SQL that finds two terms near each other, within some words of one verse or within
 * some verses, as text with `?` markers and the values to bind. The typed query is parsed into two
 * sides, each side becomes a condition and a score, and the word or verse builder joins them with
 * the scope conditions. Values bind by position, so each builder appends them in the order its
 * text uses them, and a change to one needs the same change to the other. Lower scores are better.
 * The narrowed plan reads less and may need the temporary verse table, which has to be filled
 * beforehand.
 */
#include "data/search/proximity_sql.h"

#include "utils/strongs_keys.h"
#include "utils/search_terms.h"

#include <QRegularExpression>

namespace zyv {

namespace {

// Three give "?,?,?"; zero gives an empty text.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

void append(std::vector<sql::Value>& to, const std::vector<sql::Value>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Uses the aliases `bv` and `book`, so a statement that selects these columns must join both
// tables under those names.
const char* kVerseColumns =
    "bv.verse_id, bv.corpus_id, bv.book_id, bv.chapter, bv.verse, bv.web_text, bv.kjv_text, bv.original_text, "
    "bv.normalized_web, bv.normalized_kjv, bv.normalized_original, book.name_en AS book_name, "
    "book.abbrev AS book_abbrev";

// The narrowed plan reads what the collector stores: the verse and its score.
QLatin1String verseColumns(const ProximityStatementOptions& how)
{
    return how.plan == SearchPlan::narrowed ? QLatin1String("bv.verse_id") : QLatin1String(kVerseColumns);
}

// The side's narrowing of the narrowed plan, as extra conditions on its word row.
SqlWhere sideFilterWhere(const QString& alias, const ProximitySideFilter& filter)
{
    // The text is either empty or starts with " AND ", so it can be put straight after a finished
    // condition.
    SqlWhere out{QStringLiteral(""), {}};
    if (filter.words) {
        QString words = filter.words->sql;
        // The filter is written with %1 where the alias belongs, which lets the same text serve
        // side a and side b.
        words.replace(QStringLiteral("%1"), alias);
        out.sql += QStringLiteral(" AND (") + words + QLatin1Char(')');
        append(out.params, filter.words->params);
    }
    if (filter.verses) {
        // The filter's own SQL is added after `arg` has run, so a percent sign followed by a digit
        // in it is not taken for a marker.
        out.sql += QStringLiteral(" AND (%1.book_id, %1.chapter, %1.verse) IN (SELECT bv2.book_id, bv2.chapter, "
                                  "bv2.verse FROM bible_verses bv2 WHERE ")
                       .arg(alias)
                 + filter.verses->sql + QLatin1Char(')');
        append(out.params, filter.verses->params);
    }
    return out;
}

// The narrowed near-word statement: each side's words are found and scored once (not once per
// pair), paired within their verse, and the verse rows joined to the verses that pair.
SqlWhere nearWordNarrowed(const ProximityTermSql& a, const ProximityTermSql& b, const SqlWhere& scopeA,
                          const SqlWhere& scopeB, const ProximitySearchQuery& query,
                          const ProximityStatementOptions& how)
{
    // Copies, because the verse filters may be replaced below while the caller's options stay as
    // they are.
    ProximitySideFilter left = how.left;
    ProximitySideFilter right = how.right;
    if (left.verses && right.verses) {
        // Both words lie in one verse, which holds both sides' texts: each side reads only the
        // verses that both admit.
        SqlWhere both{QLatin1Char('(') + left.verses->sql + QStringLiteral(") AND (") + right.verses->sql
                          + QLatin1Char(')'),
                      left.verses->params};
        // Follows the text: the left condition's values, then the right's. Both sides now carry
        // the whole condition, so these values are bound once for each side.
        append(both.params, right.verses->params);
        // The copy has to come before the move, which empties `both`.
        left.verses = both;
        right.verses = std::move(both);
    }
    const SqlWhere extraA = sideFilterWhere(QStringLiteral("a"), left);
    const SqlWhere extraB = sideFilterWhere(QStringLiteral("b"), right);
    // The `arg` call with several arguments fills its markers in one pass, so SQL already inserted
    // is not searched for markers again. MATERIALIZED makes SQLite compute the side once and keep
    // the rows instead of folding the query into the join.
    auto side = [](const char* name, const char* alias, const ProximityTermSql& t, const SqlWhere& scope,
                   const SqlWhere& extra) {
        return QStringLiteral("%1 AS MATERIALIZED (SELECT %2.book_id, %2.chapter, %2.verse, %2.word_num, (%3) AS "
                              "match_score FROM verse_words %2 WHERE %4 AND %5%6)")
            .arg(QLatin1String(name), QLatin1String(alias), t.scoreSql, t.where.sql, scope.sql, extra.sql);
    };
    // With distance 5, word 12 on side a pairs with words 7 to 17 on side b. The two minimums are
    // taken separately: pairs at distance 1 with score 3 and at distance 4 with score 0 give the
    // verse distance 1 and score 0.
    const QString sql =
        QStringLiteral("WITH ") + side("side_a", "a", a, scopeA, extraA) + QStringLiteral(", ")
        + side("side_b", "b", b, scopeB, extraB)
        + QStringLiteral(", near AS (SELECT a.book_id, a.chapter, a.verse, MIN(ABS(a.word_num - b.word_num)) AS "
                         "proximity_distance, MIN(a.match_score + b.match_score) AS proximity_score FROM side_a a JOIN "
                         "side_b b ON b.book_id = a.book_id AND b.chapter = a.chapter AND b.verse = a.verse AND "
                         "b.word_num BETWEEN a.word_num - ? AND a.word_num + ? GROUP BY a.book_id, a.chapter, a.verse) "
                         "SELECT bv.verse_id, p.proximity_distance, p.proximity_score FROM near p JOIN bible_verses bv "
                         "ON bv.book_id = p.book_id AND bv.chapter = p.chapter AND bv.verse = p.verse JOIN books book "
                         "ON book.book_id = bv.book_id ORDER BY p.proximity_score, p.proximity_distance, bv.book_id, "
                         "bv.chapter, bv.verse LIMIT ?");
    SqlWhere out{sql, {}};
    // One side is finished before the other begins, and within a side the score comes first
    // because it stands in the select list, ahead of the conditions.
    for (const auto* part : {&a.scoreArgs, &a.where.params, &scopeA.params, &extraA.params, &b.scoreArgs,
                             &b.where.params, &scopeB.params, &extraB.params})
        append(out.params, *part);
    // Bound twice, for the lower and the upper end of the BETWEEN range.
    out.params.emplace_back(query.distance);
    out.params.emplace_back(query.distance);
    out.params.emplace_back(static_cast<qlonglong>(how.limit));
    return out;
}

SqlWhere nearWord(const ProximityTermSql& a, const ProximityTermSql& b, const SqlWhere& scopeA, const SqlWhere& scopeB,
                  const ProximitySearchQuery& query, const ProximityStatementOptions& how)
{
    if (how.plan == SearchPlan::narrowed)
        return nearWordNarrowed(a, b, scopeA, scopeB, query, how);
    const SqlWhere extraA = sideFilterWhere(QStringLiteral("a"), how.left);
    const SqlWhere extraB = sideFilterWhere(QStringLiteral("b"), how.right);
    // The plain form joins the words of both sides directly and works out the scores for each
    // pair. Grouping then leaves one row per verse, ordered by score, then distance, then place in
    // the text.
    QString sql = QStringLiteral("SELECT ") + QLatin1String(kVerseColumns)
                + QStringLiteral(", MIN(ABS(a.word_num - b.word_num)) AS proximity_distance, MIN((") + a.scoreSql
                + QStringLiteral(") + (") + b.scoreSql
                + QStringLiteral(")) AS proximity_score FROM verse_words a JOIN verse_words b ON b.book_id = a.book_id "
                                 "AND b.chapter = a.chapter AND b.verse = a.verse JOIN bible_verses bv ON "
                                 "bv.book_id = a.book_id AND bv.chapter = a.chapter AND bv.verse = a.verse JOIN books "
                                 "book ON book.book_id = bv.book_id WHERE ")
                + a.where.sql + QStringLiteral(" AND ") + b.where.sql + QStringLiteral(" AND ABS(a.word_num - b.word_num) <= ?");
    sql += QStringLiteral(" AND ") + scopeA.sql + QStringLiteral(" AND ") + scopeB.sql + extraA.sql + extraB.sql
         + QStringLiteral(" GROUP BY bv.verse_id ORDER BY proximity_score, proximity_distance, bv.book_id, "
                          "bv.chapter, bv.verse LIMIT ?");
    SqlWhere out{sql, {}};
    // The order differs from the narrowed form: here both scores stand in one select list, so
    // their values come before either side's conditions.
    append(out.params, a.scoreArgs);
    append(out.params, b.scoreArgs);
    append(out.params, a.where.params);
    append(out.params, b.where.params);
    // The distance test stands between the word conditions and the scopes, and its value has to
    // keep that place.
    out.params.emplace_back(query.distance);
    append(out.params, scopeA.params);
    append(out.params, scopeB.params);
    append(out.params, extraA.params);
    append(out.params, extraB.params);
    out.params.emplace_back(static_cast<qlonglong>(how.limit));
    return out;
}

SqlWhere nearVerse(const ProximityTermSql& a, const ProximityTermSql& b, const SqlWhere& scopeA, const SqlWhere& scopeB,
                   const ProximitySearchQuery& query, const ProximityStatementOptions& how)
{
    // The stored verse numbers are used if the plan is narrowed and the caller says the table is
    // there. Otherwise the statement numbers the verses itself.
    const bool table = how.plan == SearchPlan::narrowed && how.verseOrderTable;
    const SqlWhere extraA = sideFilterWhere(QStringLiteral("a"), how.left);
    const SqlWhere extraB = sideFilterWhere(QStringLiteral("b"), how.right);
    // Reduces a side to one row per matching verse with its best score, so a verse holding the
    // term three times pairs as one row. `near` is an extra condition on the verse number, or
    // empty.
    auto side = [&](const char* name, const char* alias, const ProximityTermSql& t, const SqlWhere& scope,
                    const SqlWhere& extra, const QString& near) {
        return QStringLiteral("%1 AS (SELECT vo.verse_id, vo.book_id, vo.chapter, vo.verse, vo.ord, MIN(%2) AS "
                              "match_score FROM verse_words %3 JOIN %4 vo ON vo.book_id = %3.book_id AND vo.chapter = "
                              "%3.chapter AND vo.verse = %3.verse WHERE %5 AND %6%7%8 GROUP BY vo.verse_id)")
            .arg(QLatin1String(name), t.scoreSql, QLatin1String(alias),
                 table ? QStringLiteral("search_verse_order") : QStringLiteral("verse_ord"), t.where.sql, scope.sql,
                 extra.sql, near);
    };
    QStringList ctes;
    // Numbers run on through the whole text, so distance crosses chapters and books: the last
    // verse of a chapter and the first of the next are 1 apart. The search's scope does not change
    // the numbering.
    if (!table)
        ctes << QStringLiteral("verse_ord AS (SELECT verse_id, book_id, chapter, verse, ROW_NUMBER() OVER (ORDER BY "
                               "book_id, chapter, verse) AS ord FROM bible_verses)");
    if (table) {
        // The right side first: the left one then reads the words of the verses near a right match
        // only, which are all that can pair.
        ctes << side("right_matches", "b", b, scopeB, extraB, QString())
             << side("left_matches", "a", a, scopeA, extraA,
                     QStringLiteral(" AND vo.ord IN (SELECT rm.ord + near.k FROM right_matches rm JOIN offsets near)"));
    } else {
        ctes << side("left_matches", "a", a, scopeA, extraA, QString())
             << side("right_matches", "b", b, scopeB, extraB, QString());
    }
    // The earlier verse of a pair stands for the result: a left match at 40 and a right match at
    // 38 give verse 38 at distance 2. Both terms in one verse give distance 0.
    QString pairs = QStringLiteral("pairs AS (SELECT CASE WHEN r.ord < l.ord THEN r.verse_id ELSE l.verse_id END AS "
                                   "result_verse_id, ABS(l.ord - r.ord) AS proximity_distance, l.match_score + "
                                   "r.match_score AS proximity_score FROM left_matches l JOIN ");
    if (table) {
        // Offsets -d..d turn the distance test into equality lookups on the verse number.
        ctes.prepend(QStringLiteral("offsets(k) AS (SELECT -? UNION ALL SELECT k + 1 FROM offsets WHERE k < ?)"));
        // For distance 2 the offsets are -2 to 2, so a left match at 40 looks up 38, 39, 40, 41
        // and 42 instead of being compared with each right match.
        pairs += QStringLiteral("offsets o JOIN right_matches r ON r.ord = l.ord + o.k)");
    } else {
        pairs += QStringLiteral("right_matches r ON ABS(l.ord - r.ord) <= ?)");
    }
    ctes << pairs;
    // RECURSIVE is needed by `offsets`, which selects from itself. Several pairs can share their
    // earlier verse, so the outer query groups again and keeps the smallest distance and score.
    const QString sql = QStringLiteral("WITH ") + (table ? QStringLiteral("RECURSIVE ") : QString())
                      + ctes.join(QStringLiteral(", ")) + QStringLiteral(" SELECT ") + verseColumns(how)
                      + QStringLiteral(", MIN(p.proximity_distance) AS proximity_distance, MIN(p.proximity_score) AS "
                                       "proximity_score FROM pairs p JOIN bible_verses bv ON bv.verse_id = "
                                       "p.result_verse_id JOIN books book ON book.book_id = bv.book_id GROUP BY "
                                       "bv.verse_id ORDER BY proximity_score, proximity_distance, bv.book_id, "
                                       "bv.chapter, bv.verse LIMIT ?");
    SqlWhere out{sql, {}};
    // Mirrors the marker order inside `side`: score, term condition, scope, narrowing. The verse
    // number condition adds no values of its own.
    auto sideParams = [&](const ProximityTermSql& t, const SqlWhere& scope, const SqlWhere& extra) {
        append(out.params, t.scoreArgs);
        append(out.params, t.where.params);
        append(out.params, scope.params);
        append(out.params, extra.params);
    };
    // Follows the order of the WITH parts. The table form starts with the two distances of
    // `offsets` and has the right side before the left; the other form has left, right, and then
    // the distance test of `pairs`.
    if (table) {
        out.params.emplace_back(query.distance);
        out.params.emplace_back(query.distance);
        sideParams(b, scopeB, extraB);
        sideParams(a, scopeA, extraA);
    } else {
        sideParams(a, scopeA, extraA);
        sideParams(b, scopeB, extraB);
    }
    if (!table)
        out.params.emplace_back(query.distance);
    out.params.emplace_back(static_cast<qlonglong>(how.limit));
    return out;
}

} // namespace

std::optional<ProximitySearchQuery> ProximitySearchQuery::tryParse(const QString& text)
{
    // `love nearw5 god` gives the sides "love" and "god", kind word, distance 5. The left part
    // matches as little as it can, so the text splits at the first operator and a second one
    // becomes part of the right side.
    static const QRegularExpression shape(QStringLiteral("^\\s*(.+?)\\s+near([wv])([0-9]*)\\s+(.+?)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    ProximitySearchQuery q;
    q.left = match.captured(1).trimmed();
    q.right = match.captured(4).trimmed();
    if (q.left.isEmpty() || q.right.isEmpty())
        return std::nullopt;
    const QString digits = match.captured(3);
    // Without digits the default distance of the query stays in force.
    if (!digits.isEmpty()) {
        bool ok = false;
        const int n = digits.toInt(&ok);
        // Zero and numbers too large for an int make the text no proximity query at all, while a
        // readable number above 100 is lowered: 250 becomes 100.
        if (!ok || n == 0)
            return std::nullopt;
        q.distance = std::clamp(n, 1, 100);
    }
    q.kind = match.captured(2).toLower() == QLatin1String("v") ? ProximityKind::verse : ProximityKind::word;
    return q;
}

QString stripOuterQuotes(const QString& text)
{
    // A lone quote is left as it is, since the length test keeps it from serving as both ends.
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2).trimmed();
    return text;
}

QString proximityLikePattern(const QString& term, const BibleSearchOptions& options)
{
    // In wildcard mode a term with * or ? must match the column from start to end: `lov*` becomes
    // `lov%`. A term without them is searched anywhere: `lov` becomes `%lov%`.
    const bool wild = term.contains(QLatin1Char('?')) || term.contains(QLatin1Char('*'));
    QString escaped = escapeSqlLike(term);
    if (options.patternMode == BibleSearchPatternMode::wildcard && wild) {
        // Comes after the escaping, which would otherwise escape the % and _ made here as well.
        // Those the user typed stay literal.
        escaped.replace(QLatin1Char('*'), QLatin1Char('%'));
        escaped.replace(QLatin1Char('?'), QLatin1Char('_'));
        return escaped;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

std::optional<ProximityTermSql> textProximityTermSql(const QString& alias, const QString& term,
                                                     const BibleSearchOptions& options, const QStringList& columns,
                                                     std::optional<int> corpusId, SearchPlan plan)
{
    const QString normalized = normalizeSearchTerm(term, true);
    if (normalized.isEmpty())
        return std::nullopt;
    // The term can become empty here although the normalized text was not, hence the second test.
    const QString t = termBoundary(normalized).term;
    if (t.isEmpty())
        return std::nullopt;
    const QString pattern = proximityLikePattern(t, options);
    ProximityTermSql out;
    QStringList likes, exact, prefix;
    const bool narrowed = plan == SearchPlan::narrowed;
    bool capitals = false;
    // A term with an ASCII capital equals no lower-cased column, but would match under NOCASE. The
    // flag keeps such terms on LOWER in the narrowed plan, so both plans score them alike.
    for (const QChar c : t)
        capitals = capitals || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    for (const QString& column : columns) {
        const QString value = QStringLiteral("COALESCE(%1.%2,'')").arg(alias, column);
        const QString trimmed = QStringLiteral("TRIM(COALESCE(%1.%2,''))").arg(alias, column);
        const QString lower = QStringLiteral("LOWER(") + trimmed + QLatin1Char(')');
        // The narrowed plan leaves LOWER out because SQLite's LIKE ignores ASCII case by default,
        // so the same rows match with less work per row.
        likes << (narrowed ? value : QStringLiteral("LOWER(") + value + QLatin1Char(')'))
                     + QStringLiteral(" LIKE ? ESCAPE '\\'");
        exact << (narrowed && !capitals ? trimmed + QStringLiteral(" = ? COLLATE NOCASE") : lower + QStringLiteral(" = ?"));
        prefix << (narrowed ? trimmed : lower) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        // One pattern per column, matching the one marker that each column adds to the OR list.
        out.where.params.emplace_back(pattern);
    }
    // The brackets hold the OR list together when the corpus test and the callers' conditions are
    // added with AND.
    out.where.sql = QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (corpusId) {
        out.where.sql += QStringLiteral(" AND (%1.corpus_id = ?)").arg(alias);
        out.where.params.emplace_back(*corpusId);
    }
    // For "love", a column holding just "love" scores 0, "loved" scores 1 and "beloved" scores 3.
    out.scoreSql = QStringLiteral("CASE WHEN ") + exact.join(QStringLiteral(" OR ")) + QStringLiteral(" THEN 0 WHEN ")
                 + prefix.join(QStringLiteral(" OR ")) + QStringLiteral(" THEN 1 ELSE 3 END");
    // The values for all exact tests come first, then those for all prefix tests, as the CASE
    // lists them. Two columns take t, t, t%, t%.
    for (qsizetype i = 0; i < columns.size(); ++i)
        out.scoreArgs.emplace_back(t);
    for (qsizetype i = 0; i < columns.size(); ++i)
        out.scoreArgs.emplace_back(escapeSqlLike(t) + QLatin1Char('%'));
    return out;
}

std::optional<ProximityTermSql> proximityTermSql(const QString& alias, const QString& rawTerm, VerseSearchField field,
                                                 const BibleSearchOptions& options, SearchPlan plan)
{
    const QString term = stripOuterQuotes(rawTerm.trimmed());
    if (term.isEmpty())
        return std::nullopt;
    // Text fields take the first branch unless the term looks like a Strong's key; the `strongs`
    // field skips it whatever the term looks like.
    if (field != VerseSearchField::strongs && !looksLikeStrongKeyQuery(term)) {
        const auto language = inferredOriginalLanguageCorpusId(term);
        if (field == VerseSearchField::hebrew || field == VerseSearchField::greek || language) {
            // A script that contradicts the field gives no side, and so no statement: Greek
            // letters in the Hebrew field, Hebrew letters in the Greek one, or either in the
            // English field.
            if (field == VerseSearchField::english || (field == VerseSearchField::hebrew && language == 2)
                || (field == VerseSearchField::greek && language == 1))
                return std::nullopt;
            // The chosen field decides the corpus, 1 for Hebrew and 2 for Greek. The corpus
            // inferred from the letters is used when the field names neither.
            const int corpus = field == VerseSearchField::hebrew ? 1 : field == VerseSearchField::greek ? 2 : *language;
            return textProximityTermSql(alias, term, options,
                                        {QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv")},
                                        corpus, plan);
        }
        return textProximityTermSql(alias, term, options,
                                    {QStringLiteral("web_fragment"), QStringLiteral("kjv_fragment")}, std::nullopt,
                                    plan);
    }
    // Gets here with a text field when the term looks like a key; of those fields, `all` alone
    // accepts it.
    if (field != VerseSearchField::all && field != VerseSearchField::strongs)
        return std::nullopt;
    const auto where = strongKeySqlWhere(alias + QStringLiteral(".strongs_key"), term, {}, plan);
    if (!where)
        return std::nullopt;
    // Candidates are upper-cased like the stored key they are compared with, so a sense letter
    // typed in lower case still scores as the key itself.
    QStringList candidates;
    for (const QString& c : strongKeyCandidates(term))
        candidates << c.toUpper();
    ProximityTermSql out;
    out.where = SqlWhere{QLatin1Char('(') + where->sql + QLatin1Char(')'), where->params};
    // Rows whose key is one of the candidates score 0 and other matching rows 3; keys have no
    // middle step. The marker count must equal the values added below.
    out.scoreSql = QStringLiteral("CASE WHEN UPPER(%1.strongs_key) IN (%2) THEN 0 ELSE 3 END").arg(alias, marks(candidates.size()));
    for (const QString& c : candidates)
        out.scoreArgs.emplace_back(c);
    return out;
}

SqlWhere verseWordScopeWhere(const QString& alias, const BibleSearchOptions& options,
                             const std::optional<QString>& scopeTable)
{
    // Starts with a condition that is true for any row, so the result is never empty and callers
    // can join it with AND untested.
    QStringList clauses{QStringLiteral("1 = 1")};
    std::vector<sql::Value> params;
    if (options.corpusId) {
        clauses << QStringLiteral("%1.corpus_id = ?").arg(alias);
        params.emplace_back(*options.corpusId);
    }
    // The table name goes in as text because SQL cannot bind names; the table must have an `id`
    // column holding verse ids. Words are tied to those verses by book, chapter and verse.
    if (scopeTable)
        clauses << QStringLiteral("EXISTS (SELECT 1 FROM bible_verses scoped_bv WHERE scoped_bv.verse_id IN (SELECT id "
                                  "FROM %1) AND scoped_bv.book_id = %2.book_id AND scoped_bv.chapter = %2.chapter AND "
                                  "scoped_bv.verse = %2.verse)")
                       .arg(*scopeTable, alias);
    // The passage bounds are those of any verse_words row, written for this side's alias.
    BibleSearchOptions bounds;
    // Just the passage limits are copied. The corpus was handled above for this alias, and copying
    // it too would bind it twice.
    bounds.startBookId = options.startBookId;
    bounds.startChapter = options.startChapter;
    bounds.startVerse = options.startVerse;
    bounds.endBookId = options.endBookId;
    bounds.endChapter = options.endChapter;
    bounds.endVerse = options.endVerse;
    const SqlWhere b = bibleSearchWhere(bounds);
    // The bare "1 = 1" is skipped, as it narrows nothing.
    if (b.sql != QLatin1String("1 = 1")) {
        QString sql = b.sql;
        // The shared condition is written for the alias `vw`, which does not exist in these
        // statements.
        sql.replace(QStringLiteral("vw."), alias + QLatin1Char('.'));
        clauses << sql;
        append(params, b.params);
    }
    return {clauses.join(QStringLiteral(" AND ")), std::move(params)};
}

std::optional<SqlWhere> proximityStatement(const ProximitySearchQuery& query, VerseSearchField field,
                                           const BibleSearchOptions& options, const ProximityStatementOptions& how)
{
    // The aliases a and b are fixed: both builders write them into their joins, so the conditions
    // made here must use the same names.
    const auto a = proximityTermSql(QStringLiteral("a"), query.left, field, options, how.plan);
    const auto b = proximityTermSql(QStringLiteral("b"), query.right, field, options, how.plan);
    // Both sides must be searchable; one that is not makes the whole query give no statement.
    if (!a || !b)
        return std::nullopt;
    const SqlWhere scopeA = verseWordScopeWhere(QStringLiteral("a"), options, how.scopeTable);
    const SqlWhere scopeB = verseWordScopeWhere(QStringLiteral("b"), options, how.scopeTable);
    return query.kind == ProximityKind::word ? nearWord(*a, *b, scopeA, scopeB, query, how)
                                             : nearVerse(*a, *b, scopeA, scopeB, query, how);
}

QString verseOrderTableSql()
{
    // Can be run again at no harm: the rows are inserted while the table is empty, and a filled
    // table is left as it is, so later changes to `bible_verses` do not reach it. A temporary
    // table belongs to one connection, which must also run the search. As the integer primary key,
    // `ord` is the row id itself, so looking up a verse number needs no further index; the index
    // made here serves the join by book, chapter and verse.
    return QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS search_verse_order (ord INTEGER PRIMARY KEY, verse_id INTEGER NOT NULL, "
        "book_id INTEGER NOT NULL, chapter INTEGER NOT NULL, verse INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS temp.search_verse_order_ref ON search_verse_order(book_id, chapter, verse);"
        "INSERT INTO search_verse_order SELECT ROW_NUMBER() OVER (ORDER BY book_id, chapter, verse), verse_id, book_id, "
        "chapter, verse FROM bible_verses WHERE NOT EXISTS (SELECT 1 FROM search_verse_order)");
}

} // namespace zyv
