/*
 * Turns search terms and options into SQL conditions with bound values. bibleWordSearchStrategy
 * picks the kind of condition, by the chosen field or, for the field all, by the look of the text:
 * a Strong's key test, a full-text query or LIKE tests on columns. bibleSearchWhere then joins
 * that condition with the corpus, the passage bounds and the position to continue from. The
 * conditions name the aliases vw for words and bv for verses, which the surrounding statement has
 * to define, and their values must stay in the order of the placeholders. The search plan is the
 * one piece of changeable shared state.
 */
#include "data/search/search_sql.h"

#include "data/search/term_matching.h"
#include "utils/strongs_keys.h"
#include "utils/search_terms.h"
#include "utils/search_text.h"

#include <QRegularExpression>

#include <atomic>
#include <limits>

namespace zyv {

namespace {

// Atomic because the plan is read both on the caller's thread and in corpus jobs.
std::atomic<SearchPlan> g_plan{SearchPlan::narrowed};

// Compares book, chapter and verse as one position, with the bound itself included. A start of
// book 1, chapter 2, verse 3 admits all of book 2, book 1 from chapter 3 on, and chapter 2 from
// verse 3 on. The five placeholders are book, book, chapter, chapter, verse.
QString boundSql(const QString& alias, bool start)
{
    const QString a = alias + QLatin1Char('.');
    const QString outer = start ? QStringLiteral(">") : QStringLiteral("<");
    const QString inner = start ? QStringLiteral(">=") : QStringLiteral("<=");
    return QStringLiteral("(%1book_id %2 ? OR (%1book_id = ? AND (%1chapter %2 ? OR (%1chapter = ? AND %1verse %3 ?))))")
        .arg(a, outer, inner);
}

// Appends the values in the placeholder order of boundSql. The optionals are read without a
// further test, so a bound must count as present just when its book, chapter and verse are all
// set.
void addBounds(const BibleSearchOptions& options, const QString& alias, QStringList& clauses,
               std::vector<sql::Value>& params)
{
    if (options.hasStartBound()) {
        clauses << boundSql(alias, true);
        params.insert(params.end(), {*options.startBookId, *options.startBookId, *options.startChapter,
                                     *options.startChapter, *options.startVerse});
    }
    if (options.hasEndBound()) {
        clauses << boundSql(alias, false);
        params.insert(params.end(), {*options.endBookId, *options.endBookId, *options.endChapter,
                                     *options.endChapter, *options.endVerse});
    }
}

// Works on whole code points rather than UTF-16 units; both ends of the range belong to it, and
// one hit is enough.
bool hasCodePointIn(const QString& text, char32_t first, char32_t last)
{
    for (const char32_t c : text.toUcs4())
        if (c >= first && c <= last)
            return true;
    return false;
}

// The tokens of a full-text query, or none when a term holds a wildcard.
std::optional<QStringList> ftsTokens(const std::optional<QString>& phrase, const QStringList& terms)
{
    // A given phrase replaces the terms altogether, and the wildcard test below does not apply to
    // it.
    if (phrase)
        return searchTokens(*phrase);
    QStringList tokens;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& term : terms) {
        // One term with a wildcard gives up the full-text query for the whole search, because the
        // caller's fallback has to test the terms together.
        const QString bare = termBoundary(term).term;
        if (bare.contains(QLatin1Char('?')) || bare.contains(QLatin1Char('*')))
            return std::nullopt;
        // Normalising can leave blanks inside a term, so one term may yield several tokens.
        for (const QString& piece : normalizeSearchText(bare).split(blanks, Qt::SkipEmptyParts))
            tokens << piece;
    }
    return tokens;
}

// The narrowed plan takes the index's rowid for the word id, so index rows must be stored under
// the id of their word.
SqlWhere ftsCondition(const QString& query, SearchPlan plan)
{
    const QString column = plan == SearchPlan::narrowed ? QStringLiteral("rowid") : QStringLiteral("word_id");
    return {QStringLiteral("vw.word_id IN (SELECT %1 FROM verse_word_fts WHERE verse_word_fts MATCH ?)").arg(column),
            {query}};
}

// Uses the full-text index for the whole-word and every-word modes and LIKE tests otherwise. The
// index finds tokens by their beginning, so it cannot serve a mode that also accepts text from the
// middle of a word.
BibleWordSearchStrategy textColumnSearchStrategy(const std::optional<QString>& phrase, const QStringList& terms,
                                                 const BibleSearchOptions& options, bool ftsAvailable,
                                                 const QStringList& ftsColumns, const QStringList& likeColumns,
                                                 const QStringList& fallbackColumns, SearchPlan plan,
                                                 const LikeTermExpander* expander)
{
    if (ftsAvailable && (options.matchMode == BibleSearchMatchMode::wholeWord
                         || options.matchMode == BibleSearchMatchMode::everyWord)) {
        // There may be no full-text query even in these modes, for instance with a wildcard or
        // when no token is left; the search then goes on to the LIKE tests.
        if (const auto query = wordFtsQuery(phrase, terms, options, ftsColumns))
            return {ftsCondition(*query, plan), std::nullopt};
    }
    return {andTermLikeWhere(terms, options, likeColumns.isEmpty() ? fallbackColumns : likeColumns, expander),
            std::nullopt};
}

// What the database offers for searching words. The column set is held by reference, so an object
// of this type must not outlive the set it was made from.
struct WordSources {
    bool fts = false;
    const QSet<QString>& columns;
    const LikeTermExpander* expander = nullptr;
    bool has(const char* column) const { return columns.contains(QLatin1String(column)); }
};

BibleWordSearchStrategy originalLanguageStrategy(const std::optional<QString>& phrase, const QStringList& terms,
                                                 const BibleSearchOptions& options, const WordSources& src,
                                                 std::optional<int> corpus, SearchPlan plan)
{
    const bool original = src.has("normalized_original");
    const bool ketiv = src.has("normalized_ketiv");
    // With neither an index nor a normalised column no text condition is made. Just the corpus
    // narrows the rows, and bibleSearchWhere leaves out the missing condition.
    if (!src.fts && !original && !ketiv)
        return {std::nullopt, corpus};
    // Lists the normalised columns that exist. If the index is there but neither column is, the
    // list stays empty and the LIKE tests use the raw columns.
    QStringList like;
    if (original)
        like << QStringLiteral("normalized_original");
    if (ketiv)
        like << QStringLiteral("normalized_ketiv");
    // The shared helper leaves the corpus unset, so it is added to the result here.
    return textColumnSearchStrategy(phrase, terms, options, src.fts,
                                    {QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv")}, like,
                                    {QStringLiteral("original_word"), QStringLiteral("ketiv")}, plan, src.expander)
        .copyWith(corpus);
}

BibleWordSearchStrategy translationStrategy(const std::optional<QString>& phrase, const QStringList& terms,
                                            const BibleSearchOptions& options, const WordSources& src, SearchPlan plan)
{
    // An empty list is the signal for textColumnSearchStrategy to test the raw gloss column
    // instead.
    const QStringList like = src.has("normalized_gloss") ? QStringList{QStringLiteral("normalized_gloss")} : QStringList{};
    return textColumnSearchStrategy(phrase, terms, options, src.fts, {QStringLiteral("normalized_gloss")}, like,
                                    {QStringLiteral("gloss")}, plan, src.expander);
}

BibleWordSearchStrategy morphologyStrategy(const std::optional<QString>& phrase, const QStringList& terms,
                                           const BibleSearchOptions& options, const WordSources& src, SearchPlan plan)
{
    const QStringList like =
        src.has("normalized_morphology") ? QStringList{QStringLiteral("normalized_morphology")} : QStringList{};
    // The index is offered just when canUseMorphologyFts accepts the tokens; short codes go to the
    // LIKE tests even if the index exists.
    return textColumnSearchStrategy(phrase, terms, options, src.fts && canUseMorphologyFts(phrase, terms),
                                    {QStringLiteral("normalized_morphology")}, like, {QStringLiteral("morphology")},
                                    plan, src.expander);
}

BibleWordSearchStrategy strongsStrategy(const QString& text, const BibleSearchOptions& options, SearchPlan plan)
{
    return {strongKeySqlWhere(QStringLiteral("vw.strongs_key"), text, options, plan), std::nullopt};
}

} // namespace

SearchPlan searchPlan()
{
    return g_plan.load();
}

void setSearchPlan(SearchPlan plan)
{
    g_plan.store(plan);
}

// The normal form for comparing Strong's keys in SQL: "h0430" becomes "H430", and the case of a
// suffix is left alone. Lexicon keys, distinct counts and exact suffix searches rely on the same
// form, so it must change everywhere at once. The argument becomes part of the SQL, so it has to
// be a column and not search text.
QString searchStrongSql(const QString& column)
{
    return QStringLiteral("UPPER(SUBSTR(%1,1,1))||LTRIM(SUBSTR(%1,2),'0')").arg(column);
}

QString escapeSqlLike(const QString& text)
{
    QString out = text;
    // The backslash goes first; done later, it would double the ones added before % and _. The
    // text 50%_a becomes 50\%\_a, to be read with the ESCAPE clause in andTermLikeWhere.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("%"), QLatin1String("\\%"));
    out.replace(QLatin1String("_"), QLatin1String("\\_"));
    return out;
}

// Each term must occur in at least one of the columns, and different terms may be found in
// different columns. Two terms over three columns give two bracketed groups and six values.
// Nothing is returned when no condition can be made, which callers take as no narrowing.
std::optional<SqlWhere> andTermLikeWhere(const QStringList& terms, const BibleSearchOptions& options,
                                         const QStringList& columns, const LikeTermExpander* expander)
{
    if (columns.isEmpty() || options.patternMode == BibleSearchPatternMode::regex)
        return std::nullopt;
    QStringList clauses;
    std::vector<sql::Value> params;
    for (const QString& term : terms) {
        const QString bare = termBoundary(term).term;
        // A blank term would turn into a pattern that matches any text, so it is left out.
        if (bare.trimmed().isEmpty())
            continue;
        // The expander may supply its own condition for a term. When it returns nothing, the term
        // gets the ordinary LIKE tests.
        if (expander && *expander) {
            if (auto expanded = (*expander)(bare, columns)) {
                clauses << QLatin1Char('(') + expanded->sql + QLatin1Char(')');
                params.insert(params.end(), expanded->params.begin(), expanded->params.end());
                continue;
            }
        }
        QString pattern = escapeSqlLike(bare);
        // This has to follow the escaping, so that the user's * and ? become live wildcards while
        // a typed % or _ stays literal. The term a%b* becomes a\%b% before the outer percent signs
        // are added.
        if (options.patternMode == BibleSearchPatternMode::wildcard) {
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            pattern.replace(QLatin1Char('?'), QLatin1Char('_'));
        }
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        QStringList tests;
        for (const QString& column : columns) {
            tests << QStringLiteral("vw.%1 LIKE ? ESCAPE '\\'").arg(column);
            // The same pattern is bound once for each column, matching the one placeholder in each
            // test.
            params.emplace_back(pattern);
        }
        clauses << QLatin1Char('(') + tests.join(QLatin1String(" OR ")) + QLatin1Char(')');
    }
    if (clauses.isEmpty())
        return std::nullopt;
    return SqlWhere{clauses.join(QLatin1String(" AND ")), std::move(params)};
}

// Builds patterns for keys that continue the number with a letter. H430 gives H430[A-Z]* and
// H0430[A-Z]*; the bracket demands a capital right after the number, so H4300 is not taken for a
// variant of H430. Text that is not a Strong's number gives no patterns.
QStringList strongKeyDescendantGlobPatterns(const QString& query)
{
    static const QRegularExpression shape(QStringLiteral("^([HG])?\\s*0*([0-9]+)([A-Z]+)?$"));
    const auto match = shape.match(query.trimmed().toUpper());
    if (!match.hasMatch())
        return {};
    bool ok = false;
    const qlonglong number = match.captured(2).toLongLong(&ok);
    // Numbers too long for the conversion or above the int range yield no patterns rather than a
    // wrong one.
    if (!ok || number > std::numeric_limits<int>::max())
        return {};
    const QString shortNumber = QString::number(number);
    const QString padded = shortNumber.rightJustified(4, QLatin1Char('0'));
    const QString any = QStringLiteral("[A-Z]*");
    QStringList letters;
    // Without a letter both languages are meant, so 430 gives four patterns, two for H and two for
    // G.
    if (match.hasCaptured(1) && !match.captured(1).isEmpty())
        letters << match.captured(1);
    else
        letters << QStringLiteral("H") << QStringLiteral("G");
    QStringList patterns;
    for (const QString& letter : letters)
        for (const QString& n : {shortNumber, padded})
            if (const QString p = letter + n + any; !patterns.contains(p))
                patterns << p;
    return patterns;
}

std::optional<SqlWhere> strongKeySqlWhere(const QString& column, const QString& query,
                                          const BibleSearchOptions& options, SearchPlan plan)
{
    auto marks = [](qsizetype n) {
        QStringList m;
        for (qsizetype i = 0; i < n; ++i)
            m << QStringLiteral("?");
        return m.join(QLatin1Char(','));
    };
    // A query for one exact suffixed key is compared in normalised form, and variants of the base
    // number are not added.
    if (exactSuffixedStrongQuery(query, options)) {
        QStringList keys;
        for (const QString& candidate : strongKeyCandidates(query)) {
            // Candidates without a letter at the end name the base key, which would let in words
            // beyond the suffix asked for.
            if (candidate.isEmpty() || !candidate.back().isLetter())
                continue;
            const auto key = normalizeStrongKeyQuery(candidate);
            if (key && !keys.contains(*key))
                keys << *key;
        }
        if (keys.isEmpty())
            return std::nullopt;
        // The column is normalised like the candidates, so leading zeros in stored keys make no
        // difference.
        SqlWhere where{searchStrongSql(column) + QStringLiteral(" IN (") + marks(keys.size()) + QLatin1Char(')'), {}};
        for (const QString& k : keys)
            where.params.emplace_back(k);
        return where;
    }
    QStringList candidates;
    for (const QString& c : strongKeyCandidates(query))
        candidates << c.toUpper();
    if (candidates.isEmpty())
        return std::nullopt;
    // The narrowed plan compares the column as stored, which lets an ordinary index on it be used
    // but finds just keys stored in capitals. The other plan wraps it in UPPER, accepts any case
    // and cannot use such an index.
    const QString expr = plan == SearchPlan::narrowed ? column : QStringLiteral("UPPER(%1)").arg(column);
    SqlWhere where{expr + QStringLiteral(" IN (") + marks(candidates.size()) + QLatin1Char(')'), {}};
    for (const QString& c : candidates)
        where.params.emplace_back(c);
    // These parts are joined with OR and without outer brackets, so whoever combines the condition
    // with others must bracket it, as bibleSearchWhere does.
    for (const QString& pattern : strongKeyDescendantGlobPatterns(query)) {
        where.sql += QStringLiteral(" OR ") + expr + QStringLiteral(" GLOB ?");
        where.params.emplace_back(pattern);
    }
    return where;
}

SqlWhere bibleSearchWhere(const BibleSearchOptions& options, std::optional<int64_t> lastWordId,
                          const std::optional<SqlWhere>& search, std::optional<int> inferredCorpusId)
{
    QStringList clauses;
    std::vector<sql::Value> params;
    // Continues after the last word already read, which works as long as the batches are read in
    // word_id order.
    if (lastWordId) {
        clauses << QStringLiteral("vw.word_id > ?");
        params.emplace_back(static_cast<qlonglong>(*lastWordId));
    }
    // A corpus chosen in the options wins over the one inferred from the script of the query.
    if (const auto corpus = options.corpusId ? options.corpusId : inferredCorpusId) {
        clauses << QStringLiteral("vw.corpus_id = ?");
        params.emplace_back(*corpus);
    }
    addBounds(options, QStringLiteral("vw"), clauses, params);
    if (search) {
        // The brackets are needed because the search condition may contain OR, which would
        // otherwise escape the corpus and passage limits.
        clauses << QLatin1Char('(') + search->sql + QLatin1Char(')');
        params.insert(params.end(), search->params.begin(), search->params.end());
    }
    if (clauses.isEmpty())
        return SqlWhere::always();
    return {clauses.join(QLatin1String(" AND ")), std::move(params)};
}

SqlWhere verseSearchWhere(const BibleSearchOptions& options)
{
    // The neutral first clause keeps the result valid SQL when neither a corpus nor a bound is
    // set.
    QStringList clauses{QStringLiteral("1 = 1")};
    std::vector<sql::Value> params;
    if (options.corpusId) {
        clauses << QStringLiteral("bv.corpus_id = ?");
        params.emplace_back(*options.corpusId);
    }
    addBounds(options, QStringLiteral("bv"), clauses, params);
    return {clauses.join(QLatin1String(" AND ")), std::move(params)};
}

// Builds a query such as {normalized_gloss} : ("in"* "begin"*), in which each token is a prefix
// and all of them must occur in the listed columns. A phrase is not held together: its tokens may
// stand in any order, so this finds at least as much as the phrase itself.
std::optional<QString> wordFtsQuery(const std::optional<QString>& phrase, const QStringList& terms,
                                    const BibleSearchOptions& options, const QStringList& ftsColumns)
{
    if (ftsColumns.isEmpty() || options.patternMode == BibleSearchPatternMode::regex)
        return std::nullopt;
    const auto tokens = ftsTokens(phrase, terms);
    if (!tokens)
        return std::nullopt;
    QStringList quoted;
    // Tokens after the eighth are left out, which can widen the result but does not lose a match.
    for (const QString& token : tokens->mid(0, 8)) {
        QString t = token;
        // Inside a quoted full-text string a quote mark is written twice. The quoting also keeps
        // words such as OR from being read as operators.
        t.replace(QLatin1String("\""), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + t + QStringLiteral("\"*");
    }
    if (quoted.isEmpty())
        return std::nullopt;
    return QLatin1Char('{') + ftsColumns.join(QLatin1Char(' ')) + QStringLiteral("} : (") + quoted.join(QLatin1Char(' '))
         + QLatin1Char(')');
}

BibleWordSearchStrategy bibleWordSearchStrategy(const QString& text, BibleSearchField field,
                                                const std::optional<QString>& phrase, const QStringList& terms,
                                                const BibleSearchOptions& options, const QSet<QString>& tables,
                                                const QSet<QString>& wordColumns, SearchPlan plan,
                                                const LikeTermExpander* expander)
{
    // SQL cannot test a regular expression here, so the empty strategy leaves the rows unnarrowed
    // by text.
    if (options.patternMode == BibleSearchPatternMode::regex)
        return {};
    const WordSources src{tables.contains(QStringLiteral("verse_word_fts")), wordColumns, expander};
    switch (field) {
    case BibleSearchField::strongs:
        return strongsStrategy(text, options, plan);
    case BibleSearchField::original:
        // The chosen field decides the columns; the corpus is still taken from the script and
        // stays unset for Latin letters.
        return originalLanguageStrategy(phrase, terms, options, src, inferredOriginalLanguageCorpusId(text), plan);
    case BibleSearchField::translation:
        return translationStrategy(phrase, terms, options, src, plan);
    case BibleSearchField::morphology:
        return morphologyStrategy(phrase, terms, options, src, plan);
    case BibleSearchField::all:
        break;
    }
    // The order of these tests matters because the shapes overlap: H430 also fits the first
    // morphology pattern, and has to be taken as a Strong's key before that is tried.
    if (looksLikeStrongKeyQuery(text))
        return strongsStrategy(text, options, plan);
    if (const auto corpus = inferredOriginalLanguageCorpusId(text))
        return originalLanguageStrategy(phrase, terms, options, src, corpus, plan);
    if (looksLikeMorphologyQuery(text))
        return morphologyStrategy(phrase, terms, options, src, plan);
    if (looksLikeSimpleEnglishQuery(text, options))
        return translationStrategy(phrase, terms, options, src, plan);
    // Chooses for each column on its own, so a database with just some of the normalised columns
    // uses those and the raw text for the rest.
    auto pick = [&](const char* normalized, const char* raw) {
        return QString::fromLatin1(src.has(normalized) ? normalized : raw);
    };
    const QStringList columns{pick("normalized_original", "original_word"), pick("normalized_ketiv", "ketiv"),
                              pick("normalized_gloss", "gloss"), pick("normalized_morphology", "morphology"),
                              QStringLiteral("strongs_key")};
    // Text of no recognised kind is looked for in every column listed above by LIKE, without the
    // full-text index.
    return {andTermLikeWhere(terms, options, columns, expander), std::nullopt};
}

bool containsHebrewOrAramaic(const QString& text)
{
    // The Unicode Hebrew block, whose letters are also used to write Aramaic.
    return hasCodePointIn(text, 0x0590, 0x05FF);
}

bool containsGreek(const QString& text)
{
    return hasCodePointIn(text, 0x0370, 0x03FF);
}

// Returns the corpus id, 1 for Hebrew letters and 2 for Greek ones. Hebrew is tested first, so a
// text with both gets 1.
std::optional<int> inferredOriginalLanguageCorpusId(const QString& text)
{
    if (containsHebrewOrAramaic(text))
        return 1;
    if (containsGreek(text))
        return 2;
    return std::nullopt;
}

// Both tests are needed: the candidates show that the text can be read as a key, and the shape
// that nothing else stands around it. A bare number such as 430 passes without its letter.
bool looksLikeStrongKeyQuery(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[HGhg]?\\s*0*[0-9]+[A-Za-z]*$"));
    const QString t = text.trimmed();
    return !strongKeyCandidates(t).isEmpty() && shape.match(t).hasMatch();
}

// Matches case-sensitively, since codes begin with a capital: Vqp3ms fits the second pattern,
// while love fits neither. Text in Hebrew or Greek letters is ruled out first.
bool looksLikeMorphologyQuery(const QString& text)
{
    static const QRegularExpression first(QStringLiteral("^[HG][A-Za-z0-9:/\\-\\s]+$"));
    static const QRegularExpression second(QStringLiteral("^[A-Z]{1,3}[a-z]?[A-Z]?[a-z0-9:/\\-]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || inferredOriginalLanguageCorpusId(t))
        return false;
    return first.match(t).hasMatch() || second.match(t).hasMatch();
}

// Accepts letters, blanks, apostrophes and hyphens after a first letter, as in god's love; a digit
// rules the text out. Repeating the key and code tests here gives the same answer whether or not
// the caller has made them already.
bool looksLikeSimpleEnglishQuery(const QString& text, const BibleSearchOptions& options)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z\\s'\\-]*$"));
    if (options.patternMode == BibleSearchPatternMode::regex || inferredOriginalLanguageCorpusId(text))
        return false;
    if (looksLikeStrongKeyQuery(text) || looksLikeMorphologyQuery(text))
        return false;
    return shape.match(text.trimmed()).hasMatch();
}

// Needs every token to be longer than three characters, counted in code points. One short token, a
// wildcard or no token at all sends the morphology search to the LIKE tests.
bool canUseMorphologyFts(const std::optional<QString>& phrase, const QStringList& terms)
{
    const auto tokens = ftsTokens(phrase, terms);
    if (!tokens || tokens->isEmpty())
        return false;
    for (const QString& token : *tokens)
        if (token.toUcs4().size() <= 3)
            return false;
    return true;
}

} // namespace zyv
