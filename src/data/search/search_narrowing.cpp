/*
 * Turns a search into an SQL condition that leaves out rows which cannot match, so that fewer
 * candidates reach the in-memory tests. A boolean query is walked node by node: a leaf becomes a
 * key condition or a text condition, and AND and OR join them going up. For text, a term is looked
 * up among the tokens of the full-text index, and the tokens that hold it become one MATCH
 * expression, with LIKE as the fallback. A regex goes the same way, through the literals it
 * requires. An empty result means "no condition, read the rows", so doubt must end there or in a
 * condition that admits too much. The vocabulary comes from readFtsVocabulary and carries a
 * mutex-guarded memo of expansions, shared by whoever uses that vocabulary.
 */
#include "data/search/search_narrowing.h"

#include "data/search/term_matching.h"
#include "utils/search_regex.h"
#include "utils/search_terms.h"
#include "utils/search_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace zyv {

namespace {

// The lists are function statics, so the returned reference stays valid for callers that keep it.
// Hebrew and Greek share one column. An empty list means that no text column can narrow the field,
// and callers must test for it before they build a condition.
const QStringList& verseColumnsOf(VerseSearchField field)
{
    static const QStringList all{QStringLiteral("normalized_web"), QStringLiteral("normalized_kjv"),
                                 QStringLiteral("normalized_original")};
    static const QStringList english{QStringLiteral("normalized_web"), QStringLiteral("normalized_kjv")};
    static const QStringList original{QStringLiteral("normalized_original")};
    static const QStringList none;
    switch (field) {
    case VerseSearchField::all:
        return all;
    case VerseSearchField::english:
        return english;
    case VerseSearchField::hebrew:
    case VerseSearchField::greek:
        return original;
    case VerseSearchField::strongs:
        return none;
    }
    return none;
}

// The original text is looked up in two columns, since a word may match through either. The empty
// list for strongs leaves only the key column to narrow by, as wordRegexNarrowing does.
const QStringList& wordColumnsOf(BibleSearchField field)
{
    static const QStringList all{QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv"),
                                 QStringLiteral("normalized_gloss"), QStringLiteral("normalized_morphology")};
    static const QStringList original{QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv")};
    static const QStringList gloss{QStringLiteral("normalized_gloss")};
    static const QStringList morphology{QStringLiteral("normalized_morphology")};
    static const QStringList none;
    switch (field) {
    case BibleSearchField::all:
        return all;
    case BibleSearchField::original:
        return original;
    case BibleSearchField::translation:
        return gloss;
    case BibleSearchField::morphology:
        return morphology;
    case BibleSearchField::strongs:
        return none;
    }
    return none;
}

// fullTextRowids recognises a pure full-text condition by comparing its text with this exact
// string, so both must keep using this function.
QString ftsRowidsIn(const QString& ftsTable)
{
    return QStringLiteral(" IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)").arg(ftsTable);
}

// Admits no row, for a term that no token holds. This is the opposite of an empty optional, which
// admits every row; mixing up the two would lose matches or read the whole table.
SqlWhere never()
{
    return {QStringLiteral("0 = 1"), {}};
}

// The deepest nesting of one full-text expression; deeper trees are joined in SQL.
constexpr int kMaxFtsDepth = 24;

// A narrowing condition while it is built. Conditions on one full-text index stay one MATCH
// expression, so that the index joins them itself: one statement over the index costs a third of
// the `IN (SELECT rowid ...)` lists that SQLite would otherwise build and probe for each.
struct Condition {
    // The pieces stay apart until toWhere, because two conditions can share one MATCH only if both
    // table and rowidExpr are equal.
    struct Fts {
        QString table;
        QString rowidExpr;
        QString expression;
        QString op;      // the operator joining the expression's top level; empty for one term
        int depth = 1;   // parentheses nested in it
    };
    // When set, this is the whole condition and `where` is not read.
    std::optional<Fts> fts;
    SqlWhere where;   // when there is no full-text part

    // Left implicit so that the key conditions, which are plain SQL, convert to a Condition when a
    // leaf returns them.
    Condition(SqlWhere w) : where(std::move(w)) {}
    explicit Condition(Fts f) : fts(std::move(f)) {}

    // However many terms were merged, the expression is bound as a single parameter. The rowid
    // expression is added by concatenation, not through arg(), so a "%1" in it survives for
    // proximitySideFilter.
    SqlWhere toWhere() const
    {
        if (!fts)
            return where;
        return {fts->rowidExpr + ftsRowidsIn(fts->table), {fts->expression}};
    }
};

std::optional<SqlWhere> toWhere(const std::optional<Condition>& c)
{
    return c ? std::optional<SqlWhere>(c->toWhere()) : std::nullopt;
}

// Joins two conditions, either of which may be absent. AND passes needBoth as false: one side
// alone still admits every row that satisfies both. OR passes true: a side without a condition may
// match anywhere, so the other side must not narrow on its behalf. With both absent the result is
// absent too.
std::optional<Condition> both(std::optional<Condition> a, std::optional<Condition> b, const char* op, bool needBoth)
{
    if (a && b) {
        // Conditions on different indexes, or on the same index through another rowid expression,
        // cannot share a MATCH and fall through to the SQL join below.
        if (a->fts && b->fts && a->fts->table == b->fts->table && a->fts->rowidExpr == b->fts->rowidExpr) {
            // A run of one operator stays one flat list: the index's parser stops at about 60
            // nested parentheses, and a long query of plain words is a long run of ANDs.
            const QLatin1String name(op);
            // An operand already joined by the same operator is used bare; any other gets
            // parentheses and one more level. Two leaves of depth 1 joined by AND give "(x) AND
            // (y)" at depth 2. A third leaf is appended as "(x) AND (y) AND (z)", still depth 2,
            // so the length of a run does not add nesting. Without the parentheses, AND would bind
            // tighter than OR and change the meaning.
            auto operand = [&](const Condition::Fts& x) {
                return x.op == name ? std::make_pair(x.expression, x.depth)
                                    : std::make_pair(QLatin1Char('(') + x.expression + QLatin1Char(')'), x.depth + 1);
            };
            const auto [l, ld] = operand(*a->fts);
            const auto [r, rd] = operand(*b->fts);
            // A deeper tree is joined in SQL instead. The result then has no full-text part, so
            // joins further up this branch are SQL joins as well.
            if (std::max(ld, rd) <= kMaxFtsDepth) {
                Condition::Fts f{a->fts->table, a->fts->rowidExpr, l + QLatin1Char(' ') + name + QLatin1Char(' ') + r,
                                 QString(name), std::max(ld, rd)};
                return Condition(std::move(f));
            }
        }
        const SqlWhere l = a->toWhere();
        const SqlWhere r = b->toWhere();
        // The parameters are positional: those of the left side must come first, as its
        // placeholders do in the text.
        SqlWhere out{QLatin1Char('(') + l.sql + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + r.sql
                         + QLatin1Char(')'),
                     l.params};
        out.params.insert(out.params.end(), r.params.begin(), r.params.end());
        return Condition(std::move(out));
    }
    if (needBoth)
        return std::nullopt;
    return a ? a : b;
}

// Absent parts are skipped, which is sound for AND as it only admits more rows. An empty list, or
// one of absent parts only, gives no condition.
std::optional<Condition> allOf(const std::vector<std::optional<Condition>>& parts)
{
    std::optional<Condition> out;
    for (const auto& p : parts)
        out = both(out, p, "AND", false);
    return out;
}

std::optional<Condition> expandedTerm(const QString& term, bool wildcard, const FtsVocabulary& vocabulary,
                                      const QString& ftsTable, const QString& rowidExpr, const QString& alias,
                                      const QStringList& columns);

// Any key-shaped term: the words whose stored key is one of its spellings or senses.
std::optional<SqlWhere> wordKeyCondition(const QString& alias, const QString& term)
{
    // The key test is wrapped in parentheses afterwards, so that it stays one unit whatever it is
    // joined to. A term for which there is no key test gives no condition.
    auto where = strongKeySqlWhere(alias + QStringLiteral(".strongs_key"), term, {}, SearchPlan::narrowed);
    if (!where)
        return std::nullopt;
    where->sql = QLatin1Char('(') + where->sql + QLatin1Char(')');
    return where;
}

// A verse qualifies when at least one of its words has the key. Words are tied to their verse by
// book, chapter and verse number, so the subquery joins back to bible_verses for the id. The outer
// statement must name its verse table `bv`.
std::optional<SqlWhere> verseKeyCondition(const QString& term)
{
    auto key = wordKeyCondition(QStringLiteral("sw"), term);
    if (!key)
        return std::nullopt;
    key->sql = QStringLiteral("bv.verse_id IN (SELECT v2.verse_id FROM verse_words sw JOIN bible_verses v2 ON "
                              "v2.book_id=sw.book_id AND v2.chapter=sw.chapter AND v2.verse=sw.verse WHERE ")
             + key->sql + QLatin1Char(')');
    return key;
}

// The bare, folded form of one term as the token test uses it; none when it cannot narrow.
struct NarrowTerm {
    QString text;
    bool wildcard = false;
};

// Lower-cases the term because the token lookup for literal terms is case-sensitive. A star or
// question mark counts as a wildcard only in wildcard mode; otherwise it is an ordinary character.
std::optional<NarrowTerm> narrowTermOf(const QString& term, const BibleSearchOptions& options)
{
    const QString bare = termBoundary(term).term.toLower();
    if (bare.isEmpty())
        return std::nullopt;
    const bool wild = options.patternMode == BibleSearchPatternMode::wildcard && hasWildcard(bare);
    return NarrowTerm{bare, wild};
}

// The text leaf of either mode: the phrase, or every term, in some column.
std::optional<Condition> textLeaf(const TermParts& p, const BibleSearchOptions& options, const FtsVocabulary* vocabulary,
                                 const QString& ftsTable, const QString& rowidExpr, const QString& alias,
                                 const QStringList& columns, bool keyColumnToo)
{
    // The vocabulary may be null when it is not available. In each of these cases the leaf adds no
    // condition and the in-memory test does all the work.
    if (!vocabulary || columns.isEmpty() || options.patternMode == BibleSearchPatternMode::regex
        || options.matchMode == BibleSearchMatchMode::exact || p.terms.isEmpty())
        return std::nullopt;
    QStringList needles;
    bool wildcard = false;
    // A phrase becomes one needle. If it holds a blank, expandedTerm uses LIKE for it; a one-word
    // phrase still goes through the index.
    if (p.phrase) {
        needles << normalizeSearchText(*p.phrase);
    } else {
        for (const QString& t : p.terms) {
            // A term with no bare form gives up narrowing for the whole leaf, not just for itself.
            const auto n = narrowTermOf(t, options);
            if (!n)
                return std::nullopt;
            needles << n->text;
            wildcard = wildcard || n->wildcard;
        }
    }
    std::vector<std::optional<Condition>> parts;
    for (const QString& needle : needles) {
        // Inside a phrase a star is literal, whatever the pattern mode.
        const bool wild = !p.phrase && options.patternMode == BibleSearchPatternMode::wildcard && hasWildcard(needle);
        if (needle.contains(QLatin1Char('?')))
            return std::nullopt;   // `?` may stand for a blank in SQL but never in a token
        auto cond = expandedTerm(needle, wild, *vocabulary, ftsTable, rowidExpr, alias, columns);
        if (!cond)
            continue;   // in most rows: no condition for this term
        if (keyColumnToo) {
            // A folded Strong's key ("h430a") can hold short or numeric terms.
            static const QRegularExpression keyish(QStringLiteral("^[a-z*]{1,2}$|[0-9]"));
            // Needles of one or two letters or stars, and those with a digit, may match the key as
            // well as the text, so the key test is added with OR. "430" also tests the key against
            // "%430%", while "god" tests the text alone. The added test is plain SQL, so such a
            // term can no longer share a MATCH with its neighbours.
            if (keyish.match(needle).hasMatch()) {
                // Escaping must come before the star is replaced, or the new "%" would be escaped
                // too. In a literal search the star widens as well, which only admits more rows.
                QString like = escapeSqlLike(needle);
                like.replace(QLatin1Char('*'), QLatin1Char('%'));
                cond = both(cond,
                            SqlWhere{alias + QStringLiteral(".strongs_key LIKE ? ESCAPE '\\'"),
                                     {QLatin1Char('%') + like + QLatin1Char('%')}},
                            "OR", true);
            }
        }
        parts.push_back(cond);
    }
    // The terms of one leaf must all be found, hence AND.
    return allOf(parts);
}

// Holds references only, so it must not outlive the call that built it; both query functions keep
// it on their stack.
struct LeafSources {
    const BibleSearchOptions& options;
    const NarrowingSources& sources;
};

// The condition names the verse table as `bv`, and its word counterpart as `vw`; the statement it
// is put into must use the same aliases.
std::optional<Condition> verseTextLeaf(const TermParts& p, const QStringList& columns, const LeafSources& s)
{
    return textLeaf(p, s.options, s.sources.verses.get(), QStringLiteral("bible_verse_fts"), QStringLiteral("bv.verse_id"),
                    QStringLiteral("bv"), columns, false);
}

std::optional<Condition> wordTextLeaf(const TermParts& p, const QStringList& columns, bool keyToo, const LeafSources& s)
{
    return textLeaf(p, s.options, s.sources.words.get(), QStringLiteral("verse_word_fts"), QStringLiteral("vw.word_id"),
                    QStringLiteral("vw"), columns, keyToo);
}

// A qualifier in the term wins over the field chosen for the search. One that is not handled here
// adds no condition, which leaves the decision to the in-memory test.
std::optional<Condition> verseLeaf(TermMatchContext& ctx, const QString& term, VerseSearchField field,
                                  const LeafSources& s)
{
    if (const auto q = qualifiedTerm(term)) {
        const TermParts& p = ctx.parts(q->value);
        if (q->field == QLatin1String("strongs"))
            return verseKeyCondition(p.valueText);
        if (q->field == QLatin1String("english"))
            return verseTextLeaf(p, verseColumnsOf(VerseSearchField::english), s);
        if (q->field == QLatin1String("greek") || q->field == QLatin1String("original"))
            return verseTextLeaf(p, verseColumnsOf(VerseSearchField::greek), s);
        return std::nullopt;
    }
    if (field == VerseSearchField::strongs)
        return verseKeyCondition(term);
    return verseTextLeaf(ctx.parts(term), verseColumnsOf(field), s);
}

// A qualifier overrides the field, as in verseLeaf, but an unlisted one falls back to all columns
// and the key instead of giving up.
std::optional<Condition> wordLeaf(TermMatchContext& ctx, const QString& term, BibleSearchField field,
                                 const LeafSources& s)
{
    BibleSearchField columns = field;
    QString value = term;
    if (const auto q = qualifiedTerm(term)) {
        value = q->value;
        const QString& f = q->field;
        if (f == QLatin1String("strongs"))
            return wordKeyCondition(QStringLiteral("vw"), ctx.parts(value).valueText);
        if (f == QLatin1String("hebrew") || f == QLatin1String("aramaic") || f == QLatin1String("greek")
            || f == QLatin1String("original"))
            columns = BibleSearchField::original;
        else if (f == QLatin1String("english") || f == QLatin1String("gloss"))
            columns = BibleSearchField::translation;
        else if (f == QLatin1String("morphology"))
            columns = BibleSearchField::morphology;
        else
            columns = BibleSearchField::all;
    } else if (field == BibleSearchField::strongs) {
        // In the key field each term needs its own key condition. A single term without one drops
        // the condition of the whole leaf.
        std::vector<std::optional<Condition>> keys;
        for (const QString& t : ctx.parts(term).terms) {
            auto key = wordKeyCondition(QStringLiteral("vw"), t);
            if (!key)
                return std::nullopt;
            keys.push_back(std::move(key));
        }
        return allOf(keys);
    }
    // The key column is tested only when all columns are searched; a search limited to the
    // original, gloss or morphology must not match through a key.
    return wordTextLeaf(ctx.parts(value), wordColumnsOf(columns), columns == BibleSearchField::all, s);
}

// Works in one pass over the node list, without recursion. This relies on the order of the nodes:
// children stand before their parent, and the root is last.
template <typename Leaf>
std::optional<Condition> treeNarrowing(const BooleanSearchQuery& query, Leaf&& leaf)
{
    const auto& nodes = query.nodes();
    std::vector<std::optional<Condition>> value(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const BooleanNode& n = nodes[i];
        switch (n.kind) {
        case BooleanNode::Kind::term:
            value[i] = leaf(n.term);
            break;
        // A negation stays without a condition. The condition below it admits rows that do not
        // match, so negating it would drop rows that should be found.
        case BooleanNode::Kind::negation:
            break;
        case BooleanNode::Kind::binary: {
            const auto& l = value[static_cast<size_t>(n.left)];
            const auto& r = value[static_cast<size_t>(n.right)];
            // "light AND NOT dark" narrows by "light" alone, since the right side is absent.
            // "light OR NOT dark" gets no condition, as any verse without "dark" may match.
            value[i] = n.op == BooleanOperator::And ? both(l, r, "AND", false) : both(l, r, "OR", true);
            break;
        }
        }
    }
    return nodes.empty() ? std::nullopt : value.back();
}

// ---- regex narrowing ---------------------------------------------------------------------------

// The stored key as the matcher folds it can hold an ASCII literal only where the raw key holds
// it in some letter case; a key with anything but printable ASCII is let through.
SqlWhere keyLiteralCondition(const QString& literal)
{
    // SQLite's LIKE ignores the case of ASCII letters by default, which covers the differing
    // letter cases. The GLOB finds a character outside the range from space to tilde.
    return {QStringLiteral("(vw.strongs_key LIKE ? ESCAPE '\\' OR vw.strongs_key GLOB '*[^ -~]*')"),
            {QLatin1Char('%') + escapeSqlLike(literal) + QLatin1Char('%')}};
}

// Quoting makes FTS5 read the token as text, even if it looks like an operator. A quote inside is
// doubled: a"b becomes "a""b".
QString ftsPhrase(QString text)
{
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Past this many rows per lookup saved, merging the lists of a prefix's tokens costs the index
// more than looking each token up (measured on the corpus: "light"* for its 15 tokens of 400 rows
// takes half the work of the 15 lookups, "god"* for 7 tokens of 4,200 rows a fifth more).
constexpr int64_t kPrefixRowsPerLookup = 256;

// The phrases for the vocabulary's tokens first..last (adjacent in its order, every one wanted):
// a prefix query where the index holds no other token under that prefix and the rows are few,
// else smaller groups, down to one phrase per token.
void coverTokens(const FtsVocabulary& v, size_t first, size_t last, QStringList& out)
{
    // The token list must be in byte order, since the steps below compare only the first and last
    // tokens and their outer neighbours.
    const QString& a = v.terms[first].text;
    if (first == last) {
        out << ftsPhrase(a);
        return;
    }
    const QString& b = v.terms[last].text;
    // In sorted order, whatever the first and last token share at the start is shared by every
    // token between them.
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a.at(n) == b.at(n))
        ++n;
    if (n > 0 && a.at(n - 1).isHighSurrogate())
        --n;   // a prefix ends on a whole character
    const QString prefix = a.left(n);
    int64_t rows = 0;
    for (size_t i = first; i <= last; ++i)
        rows += v.terms[i].rows;
    // Tokens under one prefix stand together, so looking at the neighbour on each side is enough.
    // If one of them has the prefix too, the prefix query would also find an unwanted token.
    const bool alone = !prefix.isEmpty() && (first == 0 || !v.terms[first - 1].text.startsWith(prefix))
                    && (last + 1 == v.terms.size() || !v.terms[last + 1].text.startsWith(prefix));
    // A prefix query saves last - first lookups. For 15 tokens the limit is 14 * 256 = 3,584 rows,
    // so 400 rows pass; for 7 tokens it is 6 * 256 = 1,536, so 4,200 rows are split up.
    if (alone && rows <= kPrefixRowsPerLookup * static_cast<int64_t>(last - first)) {
        out << ftsPhrase(prefix) + QLatin1Char('*');
        return;
    }
    // Split by the character after the common prefix (the prefix itself, when a token, sorts first).
    auto after = [&](size_t i) { return v.terms[i].text.size() > n ? v.terms[i].text.at(n) : QChar(); };
    std::vector<std::pair<size_t, size_t>> groups;
    size_t start = first;
    // Runs one step past the end to close the last group. The end test must come first, as
    // after(last + 1) could read outside the list. For "god", "goddess" and "gods" the groups
    // start at the null character, "d" and "s".
    for (size_t i = first + 1; i <= last + 1; ++i) {
        if (i == last + 1 || after(i) != after(start)) {
            groups.emplace_back(start, i - 1);
            start = i;
        }
    }
    // One group can arise when the prefix was cut back from the middle of a surrogate pair.
    // Recursing would then repeat the same range without end, so the tokens are written out one by
    // one.
    if (groups.size() == 1) {
        for (size_t i = first; i <= last; ++i)
            out << ftsPhrase(v.terms[i].text);
        return;
    }
    for (const auto& [from, to] : groups)
        coverTokens(v, from, to, out);
}

// Scans the whole vocabulary for tokens that hold the term anywhere, not just at the start: "god"
// also finds "ungodly". Tokens that follow each other are gathered into runs, which coverTokens
// can shorten to prefix queries.
FtsVocabulary::Expansion tokensHolding(const FtsVocabulary& vocabulary, const QString& term, bool wildcard)
{
    // The first character keeps a wildcard term and a literal term of the same spelling apart in
    // the memo.
    const QString key = (wildcard ? QLatin1Char('*') : QLatin1Char('=')) + term;
    FtsVocabulary::Expansions& memo = *vocabulary.expansions;
    {
        // The lock is not held during the scan. Two threads may therefore work out the same term
        // at once; the later emplace leaves the first entry in place, and both results are equal.
        // Results are copied out, so clearing the memo does not affect a caller.
        std::lock_guard lock(memo.mutex);
        if (const auto it = memo.found.find(key); it != memo.found.end())
            return it->second;
    }
    std::optional<SearchRegex> regex;
    if (wildcard)
        regex.emplace(QStringLiteral("(?:") + wildcardPattern(term) + QLatin1Char(')'),
                      SearchRegex::Caseless | SearchRegex::Unicode);
    FtsVocabulary::Expansion out;
    std::optional<size_t> runStart;
    const size_t count = vocabulary.terms.size();
    // The extra step at i == count holds nothing and so closes a run that reaches the last token.
    for (size_t i = 0; i <= count; ++i) {
        const bool holds = i < count && (regex ? regex->search(vocabulary.terms[i].text)
                                               : vocabulary.terms[i].text.contains(term));
        if (holds) {
            out.tokens << vocabulary.terms[i].text;
            out.rows += vocabulary.terms[i].rows;
            if (!runStart)
                runStart = i;
        } else if (runStart) {
            // Prefix queries rest on the sorted order. Without it each token gets its own phrase.
            if (vocabulary.sorted) {
                coverTokens(vocabulary, *runStart, i - 1, out.phrases);
            } else {
                for (size_t k = *runStart; k < i; ++k)
                    out.phrases << ftsPhrase(vocabulary.terms[k].text);
            }
            runStart.reset();
        }
    }
    std::lock_guard lock(memo.mutex);
    if (memo.found.size() >= 1000)
        memo.found.clear();   // typed terms are few; a long session starts over rather than grow
    memo.found.emplace(key, out);
    return out;
}

// Has four outcomes: no condition when the term is too common, a condition that admits nothing
// when no token holds it, LIKE where tokens cannot serve, and otherwise a MATCH. `columns` must
// not be empty, or the SQL would have empty parentheses.
std::optional<Condition> expandedTerm(const QString& term, bool wildcard, const FtsVocabulary& vocabulary,
                                      const QString& ftsTable, const QString& rowidExpr, const QString& alias,
                                      const QStringList& columns)
{
    // Tests each column for the term as a substring. The wildcards are replaced after escaping, so
    // that only they act as LIKE wildcards and a typed "%" stays literal.
    auto like = [&]() -> SqlWhere {
        QString pattern = escapeSqlLike(term);
        if (wildcard) {
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            pattern.replace(QLatin1Char('?'), QLatin1Char('_'));
        }
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        QStringList tests;
        SqlWhere out;
        for (const QString& c : columns) {
            tests << alias + QLatin1Char('.') + c + QStringLiteral(" LIKE ? ESCAPE '\\'");
            out.params.emplace_back(pattern);
        }
        out.sql = QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        return out;
    };
    // A term with a blank spans several tokens, so looking for it inside single tokens would
    // wrongly find nothing.
    if (term.contains(QLatin1Char(' ')))
        return like();
    const FtsVocabulary::Expansion expansion = tokensHolding(vocabulary, term, wildcard);
    const QStringList& tokens = expansion.tokens;
    const int64_t rows = expansion.rows;
    // A row is counted once for each token it holds, so the sum can be too high; that costs only
    // the narrowing. With 30,000 rows in the table, 15,000 still narrow and 15,001 do not.
    if (rows * 2 > vocabulary.tableRows)
        return std::nullopt;
    if (tokens.isEmpty())
        return never();
    // Too many tokens would make an unwieldy expression, so the columns are scanned instead.
    if (tokens.size() > kMaxExpandedTokens)
        return like();
    // A filter naming every indexed column admits what no filter admits, and costs a test of
    // every position.
    bool everyColumn = !vocabulary.columns.isEmpty();
    // When the indexed columns are unknown the flag starts as false, and the filter is written
    // out.
    for (const QString& c : vocabulary.columns)
        everyColumn = everyColumn && columns.contains(c);
    // Gives, for example, {normalized_web normalized_kjv} : ("god" OR "gods"). The parentheses
    // make the filter apply to all the phrases and not just to the first.
    const QString filter = everyColumn ? QString() : QLatin1Char('{') + columns.join(QLatin1Char(' ')) + QStringLiteral("} : ");
    return Condition(Condition::Fts{ftsTable, rowidExpr,
                                    filter + QLatin1Char('(') + expansion.phrases.join(QStringLiteral(" OR "))
                                        + QLatin1Char(')'),
                                    QString(), 1});
}

// The columns the index holds, from its declaration ("verse_id UNINDEXED, normalized_web, ...,
// content=..."); empty when the declaration reads otherwise.
QStringList indexedFtsColumns(sql::Database& db, const QString& ftsTable)
{
    const auto row = db.queryOne(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"), {ftsTable});
    if (!row)
        return {};
    static const QRegularExpression declaration(QStringLiteral("USING\\s+fts5\\s*\\((.*)\\)\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
    const auto match = declaration.match(row->at(0).toString());
    if (!match.hasMatch())
        return {};
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression unindexed(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s+UNINDEXED$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList columns;
    // A plain split is enough: an item that is neither a column name nor a known kind of extra
    // makes the whole result empty. expandedTerm then keeps its column filter, which is correct
    // for any set of columns.
    for (const QString& part : match.captured(1).split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (item.contains(QLatin1Char('=')) || unindexed.match(item).hasMatch())
            continue;   // an option, or a column kept beside the index
        if (!plainName.match(item).hasMatch())
            return {};
        columns << item;
    }
    return columns;
}

} // namespace

// Every literal must occur in a match, so their conditions are joined with AND. A pattern that
// requires no literal gives no condition.
std::optional<SqlWhere> verseRegexNarrowing(const QString& pattern, VerseSearchField field,
                                            const NarrowingSources& sources)
{
    const QStringList& columns = verseColumnsOf(field);
    if (!sources.verses || columns.isEmpty())
        return std::nullopt;
    std::vector<std::optional<Condition>> parts;
    for (const QString& literal : requiredRegexLiterals(pattern))
        parts.push_back(expandedTerm(literal, false, *sources.verses, QStringLiteral("bible_verse_fts"),
                                     QStringLiteral("bv.verse_id"), QStringLiteral("bv"), columns));
    return toWhere(allOf(parts));
}

// A literal may be found in the text columns or in the key, depending on the field. For strongs
// there are no text columns, so the key test stands alone; for all, the two are joined with OR.
std::optional<SqlWhere> wordRegexNarrowing(const QString& pattern, BibleSearchField field,
                                           const NarrowingSources& sources)
{
    const QStringList& columns = wordColumnsOf(field);
    const bool key = field == BibleSearchField::all || field == BibleSearchField::strongs;
    if (!sources.words)
        return std::nullopt;
    std::vector<std::optional<Condition>> parts;
    for (const QString& literal : requiredRegexLiterals(pattern)) {
        std::optional<Condition> cond;
        if (!columns.isEmpty()) {
            cond = expandedTerm(literal, false, *sources.words, QStringLiteral("verse_word_fts"),
                                QStringLiteral("vw.word_id"), QStringLiteral("vw"), columns);
            // With OR, a text side that admits most rows would make the key test pointless, so the
            // literal is left out altogether.
            if (!cond)
                continue;   // in most rows
        }
        if (key)
            cond = cond ? both(cond, keyLiteralCondition(literal), "OR", true)
                        : std::optional<Condition>(keyLiteralCondition(literal));
        parts.push_back(std::move(cond));
    }
    return toWhere(allOf(parts));
}

// Reads every token with its row count through an fts5vocab table. That table lives in the
// connection's temp schema, so the main database gets no new table, and IF NOT EXISTS allows a
// second call on the same connection.
FtsVocabulary readFtsVocabulary(sql::Database& db, const QString& ftsTable, const QString& contentTable)
{
    const QString vocab = QStringLiteral("search_vocab_") + ftsTable;
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1 USING fts5vocab(main, %2, row)")
                .arg(vocab, ftsTable));
    FtsVocabulary out;
    // `doc` is the number of rows that hold the term, which expandedTerm weighs against the
    // table's row count.
    auto statement = db.prepare(QStringLiteral("SELECT term, doc FROM temp.") + vocab);
    while (auto row = statement.next())
        out.terms.push_back({row->at(0).toString(), row->at(1).toLongLong()});
    if (const auto n = db.queryOne(QStringLiteral("SELECT COUNT(*) FROM ") + contentTable))
        out.tableRows = n->at(0).toLongLong();
    out.columns = indexedFtsColumns(db, ftsTable);
    out.sorted = true;
    QByteArray previous;
    // The order is checked rather than assumed, because coverTokens would return wrong prefixes on
    // an unsorted list. Bytes are compared, as UTF-16 order differs for some characters. Equal
    // neighbours count as unsorted too.
    for (const auto& t : out.terms) {
        QByteArray bytes = t.text.toUtf8();
        if (!previous.isNull() && !(previous < bytes)) {
            out.sorted = false;
            break;
        }
        previous = std::move(bytes);
    }
    return out;
}

std::optional<SqlWhere> expandedTermCondition(const QString& term, bool wildcard, const FtsVocabulary& vocabulary,
                                              const QString& ftsTable, const QString& rowidExpr,
                                              const QString& alias, const QStringList& columns)
{
    return toWhere(expandedTerm(term, wildcard, vocabulary, ftsTable, rowidExpr, alias, columns));
}

// Recognises a condition that is nothing but one MATCH, and returns the inner query so that the
// ids can be read straight from the index. A condition joined in SQL or based on LIKE has other
// text and gives none.
std::optional<SqlWhere> fullTextRowids(const SqlWhere& narrowing, const QString& ftsTable, const QString& rowidExpr)
{
    if (narrowing.params.size() != 1 || narrowing.sql != rowidExpr + ftsRowidsIn(ftsTable))
        return std::nullopt;
    return SqlWhere{QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(ftsTable), narrowing.params};
}

std::optional<SqlWhere> verseQueryNarrowing(const BooleanSearchQuery& query, VerseSearchField field,
                                            const BibleSearchOptions& options, const NarrowingSources& sources)
{
    // textLeaf makes the same test, but the key conditions do not pass through it; stopping here
    // covers them too.
    if (options.patternMode == BibleSearchPatternMode::regex || options.matchMode == BibleSearchMatchMode::exact)
        return std::nullopt;
    // The leaves share this context and hold references into it, so it must live until the tree
    // has been walked.
    TermMatchContext ctx(options);
    const LeafSources s{options, sources};
    return toWhere(treeNarrowing(query, [&](const QString& term) { return verseLeaf(ctx, term, field, s); }));
}

std::optional<SqlWhere> wordQueryNarrowing(const BooleanSearchQuery& query, BibleSearchField field,
                                           const BibleSearchOptions& options, const NarrowingSources& sources)
{
    if (options.patternMode == BibleSearchPatternMode::regex || options.matchMode == BibleSearchMatchMode::exact)
        return std::nullopt;
    TermMatchContext ctx(options);
    const LeafSources s{options, sources};
    return toWhere(treeNarrowing(query, [&](const QString& term) { return wordLeaf(ctx, term, field, s); }));
}

// Narrows one side of a proximity search by its term. At most one of the two conditions is set, by
// words or by verses; an empty filter means that this side is not narrowed.
ProximitySideFilter proximitySideFilter(const QString& rawTerm, VerseSearchField field,
                                        const BibleSearchOptions& options, const NarrowingSources& sources)
{
    const QString term = stripOuterQuotes(rawTerm.trimmed());
    if (term.isEmpty() || field == VerseSearchField::strongs || looksLikeStrongKeyQuery(term))
        return {};   // a key side is narrowed by its own key condition
    const QString t = termBoundary(normalizeSearchTerm(term, true)).term;
    if (t.isEmpty() || t.contains(QLatin1Char('?')))
        return {};
    // Outside wildcard mode a term with a star is not narrowed at all.
    const bool star = t.contains(QLatin1Char('*'));
    if (star && options.patternMode != BibleSearchPatternMode::wildcard)
        return {};
    // The term itself can select the original-language columns, even when the field does not.
    const bool original = field == VerseSearchField::hebrew || field == VerseSearchField::greek
                       || inferredOriginalLanguageCorpusId(term);
    ProximitySideFilter filter;
    if (original) {
        // "%1" is left in the SQL as the place for a table alias, to be filled in before use.
        // Search text cannot disturb it, because that is bound as a parameter and never written
        // into the SQL.
        if (sources.words)
            filter.words = expandedTermCondition(t, star, *sources.words, QStringLiteral("verse_word_fts"),
                                                 QStringLiteral("%1.word_id"), QStringLiteral("%1"),
                                                 {QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv")});
    } else if (sources.verses) {
        // Here the alias is fixed, so the statement must name its verse table `bv2`.
        filter.verses = expandedTermCondition(t, star, *sources.verses, QStringLiteral("bible_verse_fts"),
                                              QStringLiteral("bv2.verse_id"), QStringLiteral("bv2"),
                                              {QStringLiteral("normalized_web"), QStringLiteral("normalized_kjv")});
    }
    return filter;
}

} // namespace zyv
