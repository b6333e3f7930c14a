/*
 * Decides in memory whether one lexicon, word or verse row matches one search term. The boolean
 * term tests at the end are the entry points: a term with a field name goes to
 * matchesQualifiedSearchTerm, other terms go to the test of the field the user picked. Both routes
 * read the row's columns, folded where text is compared, and finish in a text test or in
 * matchesStrongTerm for key lists. A TermMatchContext travels through the calls and keeps the
 * parsed terms, folded query text, key candidates and match plans, so this work is done once per
 * distinct term and not once per row.
 */
#include "data/search/term_matching.h"

#include "utils/strongs_keys.h"
#include "platform/sqlite/database.h"
#include "utils/search_terms.h"
#include "utils/search_text.h"

#include <QRegularExpression>
#include <QStringTokenizer>

#include <algorithm>

#include <vector>

namespace zyv {

namespace {

// Which table a row comes from: it decides where the pre-folded copy of a column lives.
enum class RowKind { lexicon, word, verse };

// Null means that the column has no stored fold and its text must be folded on demand, as for
// "entry_html". The row kind is needed because the same fold name serves different columns:
// "normalized_original" belongs to original_word in a word row and to original_text in a verse
// row.
const char* prefoldedColumn(RowKind kind, const char* column)
{
    // Wrapping the pointer makes the comparisons below go by content; comparing two const char
    // pointers would compare addresses.
    const QLatin1String c(column);
    switch (kind) {
    case RowKind::lexicon:
        if (c == QLatin1String("lemma")) return "normalized_lemma";
        if (c == QLatin1String("gloss")) return "normalized_gloss";
        break;
    case RowKind::word:
        if (c == QLatin1String("original_word")) return "normalized_original";
        if (c == QLatin1String("ketiv")) return "normalized_ketiv";
        if (c == QLatin1String("gloss")) return "normalized_gloss";
        if (c == QLatin1String("morphology")) return "normalized_morphology";
        break;
    case RowKind::verse:
        if (c == QLatin1String("web_text")) return "normalized_web";
        if (c == QLatin1String("kjv_text")) return "normalized_kjv";
        if (c == QLatin1String("original_text")) return "normalized_original";
        break;
    }
    return nullptr;
}

// The value of a column by its name, without building a QString per lookup: the tests read a
// handful of columns of every row, several times per row inside a boolean query.
const QVariant& columnValue(const sql::Row& row, const char* column)
{
    // The function returns a reference, so a missing column needs a null value that outlives the
    // call.
    static const QVariant null;
    if (row.size() == 0)
        return null;   // an empty row may have no column list at all
    const QLatin1String name(column);
    const auto& names = row.columns();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return row.at(static_cast<int>(i));
    return null;
}

// A missing or null column is empty text.
QString columnText(const sql::Row& row, const char* column)
{
    const QVariant& v = columnValue(row, column);
    return v.isNull() ? QString() : v.toString();
}

// A missing, null or non-numeric column gives 0, which equals neither corpus id tested below (1
// and 2), so such a row fails the corpus-bound tests.
int64_t columnInteger(const sql::Row& row, const char* column)
{
    return columnValue(row, column).toLongLong();
}

QString upperMorphology(const sql::Row& row)
{
    return columnText(row, "morphology").toUpper();
}

// The stored code is upper-cased but `letter` is not, so callers must pass a capital. A row
// without morphology begins with no letter and fails.
bool morphologyBegins(const sql::Row& row, QChar letter)
{
    return upperMorphology(row).startsWith(letter);
}

// One column's value: its raw text and, when the row carries it, the same text pre-folded.
struct ColumnValue {
    QString raw;
    // Unset means that the row carries no stored fold. A stored fold that is empty text still
    // counts as set and is used as it is.
    std::optional<QString> folded;

    QString foldedText() const { return folded ? *folded : normalizeSearchText(raw); }
};

// Gives one entry per requested column, in the order asked, even when the row lacks the column;
// its raw text is then empty. A null in the pre-folded column leaves `folded` unset, so
// foldedText() falls back to folding the raw text.
std::vector<ColumnValue> columnValues(const sql::Row& row, RowKind kind, std::initializer_list<const char*> columns)
{
    std::vector<ColumnValue> out;
    out.reserve(columns.size());
    for (const char* column : columns) {
        ColumnValue value{columnText(row, column), std::nullopt};
        if (const char* pre = prefoldedColumn(kind, column)) {
            const QVariant& v = columnValue(row, pre);
            if (!v.isNull())
                value.folded = v.toString();
        }
        out.push_back(std::move(value));
    }
    return out;
}

// Looking at the last "<" is enough: a ">" after it also comes after every earlier "<". "a <b> c"
// is closed, "a <b" is not, and text without "<" never is open.
bool hasUnclosedTag(const QString& text)
{
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    return open >= 0 && text.indexOf(QLatin1Char('>'), open) < 0;
}

// The values joined by single blanks, folded. Folding each value and joining the non-empty folds
// gives the same text, unless a value leaves a tag open for a later one to close.
QString joinedFolded(const std::vector<ColumnValue>& values)
{
    bool separate = true;
    for (const auto& v : values)
        if (hasUnclosedTag(v.raw))
            separate = false;
    // With an open tag somewhere, the stored folds can't be used, because each was made from its
    // value alone. "x <b" and "c> y" only form a complete tag once the raw texts are joined, so
    // the joined text is folded as a whole.
    if (!separate) {
        QStringList raws;
        for (const auto& v : values)
            raws << v.raw;
        return normalizeSearchText(raws.join(QLatin1Char(' ')));
    }
    QString out;
    for (const auto& v : values) {
        const QString f = v.foldedText();
        // Skipping empty folds keeps a single blank between neighbours: "light", "" and "day" give
        // "light day".
        if (f.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += f;
    }
    return out;
}

// Empty values stay in and leave empty pieces between separators. That is harmless for key lists,
// since matchesStrongTerm skips blank pieces.
QString joinedRaw(const std::vector<ColumnValue>& values, QChar separator)
{
    QStringList raws;
    for (const auto& v : values)
        raws << v.raw;
    return raws.join(separator);
}

// The value-list test: exact values, then a phrase, then every term in one value (everyWord),
// else the values together.
bool valuesMatch(TermMatchContext& ctx, const std::vector<ColumnValue>& values, const std::optional<QString>& phrase,
                 const QStringList& terms)
{
    // In exact mode one single value has to equal the query; terms spread over several columns do
    // not add up to a match.
    if (ctx.matchMode() == BibleSearchMatchMode::exact) {
        for (const auto& v : values)
            if (matchesExactBibleField(ctx, v.foldedText(), phrase, terms, true))
                return true;
        return false;
    }
    // The folded phrase is passed as one term, blanks included, so its words must stand together
    // inside one value and cannot run from one column into the next. In regex mode the quotes have
    // no such effect and the parsed terms are used below.
    if (phrase && ctx.patternMode() != BibleSearchPatternMode::regex) {
        const QStringList only{ctx.folded(*phrase)};
        for (const auto& v : values)
            if (matchesTerms(ctx, v.foldedText(), only, true))
                return true;
        return false;
    }
    // With the values "beginning" and "god", the terms "beginning" and "god" fail here because
    // neither value holds both. In the remaining modes they pass, since the values are joined to
    // "beginning god" first.
    if (ctx.matchMode() == BibleSearchMatchMode::everyWord) {
        for (const auto& v : values)
            if (matchesTerms(ctx, v.foldedText(), terms, true))
                return true;
        return false;
    }
    return matchesTerms(ctx, joinedFolded(values), terms, true);
}

// The order of the columns matters where values are joined, because it fixes the order of the
// joined text or key list. For `strongs` the result is meant to be joined with commas and read as
// keys, not compared as folded text.
std::vector<ColumnValue> lexiconFieldValues(const sql::Row& row, LexiconSearchField field)
{
    switch (field) {
    case LexiconSearchField::all:
    case LexiconSearchField::contains:
        return columnValues(row, RowKind::lexicon,
                            {"dstr", "e_strong", "lemma", "root", "root_search_aliases", "gloss", "morphology", "entry_html"});
    case LexiconSearchField::strongs:
        return columnValues(row, RowKind::lexicon, {"dstr", "e_strong", "dstrong", "ustrong"});
    case LexiconSearchField::lemma:
        return columnValues(row, RowKind::lexicon, {"lemma", "root", "root_search_aliases"});
    case LexiconSearchField::gloss:
        return columnValues(row, RowKind::lexicon, {"gloss"});
    case LexiconSearchField::morphology:
        return columnValues(row, RowKind::lexicon, {"morphology"});
    case LexiconSearchField::definition:
        return columnValues(row, RowKind::lexicon, {"entry_html"});
    }
    return {};
}

std::vector<ColumnValue> bibleFieldValues(const sql::Row& row, BibleSearchField field)
{
    switch (field) {
    case BibleSearchField::all:
        return columnValues(row, RowKind::word, {"original_word", "ketiv", "gloss", "morphology", "strongs_key"});
    case BibleSearchField::strongs:
        return columnValues(row, RowKind::word, {"strongs_key"});
    case BibleSearchField::original:
        return columnValues(row, RowKind::word, {"original_word", "ketiv"});
    case BibleSearchField::translation:
        return columnValues(row, RowKind::word, {"gloss"});
    case BibleSearchField::morphology:
        return columnValues(row, RowKind::word, {"morphology"});
    }
    return {};
}


// The group keeps an alternation inside the anchors: "a|b" becomes "^(?:a|b)$", while "^a|b$"
// would also accept any text that begins with a or ends with b.
QString wholePattern(const QString& pattern)
{
    return QStringLiteral("^(?:") + pattern + QStringLiteral(")$");
}

// `stem` followed by one or more letters A to Z (either case): the test of a "[A-Z]*" pattern,
// without building the pattern for every stored key.
bool keyWithSenseLetters(QStringView upperKey, QStringView stem)
{
    // A key no longer than the stem has no sense letter, so the stem itself fails here and callers
    // test equality separately. For the stem "H430", "H430G" and "H430AB" pass, while "H4301"
    // fails at the digit.
    if (upperKey.size() <= stem.size() || !upperKey.startsWith(stem, Qt::CaseInsensitive))
        return false;
    for (qsizetype i = stem.size(); i < upperKey.size(); ++i) {
        const char16_t u = upperKey.at(i).unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return true;
}

// A candidate that ends in a digit names no sense and therefore stands for all senses of its
// number. One that ends in a letter, such as "H430G", stands for itself alone.
bool isSenseless(const QString& candidate)
{
    return !candidate.isEmpty() && candidate.back().isDigit();
}

// Qualified field names and the modes that accept them.
enum class QualifiedField {
    strongs, hebrew, aramaic, greek, english, gloss, original, lemma, root, definition, transliteration, morphology,
    // Covers a bare term and a field name that the current mode does not accept. The row tests
    // answer it with a broad set of columns and do not reject the row.
    other
};

// The mode is asked first, so a name that exists but does not belong to the mode becomes `other`:
// "lemma" is a field of its own in lexicon mode but not in words mode. Names are compared
// case-sensitively.
QualifiedField qualifiedField(const QString& name, SearchMode mode)
{
    if (!isQualifiedFieldAccepted(name, mode))
        return QualifiedField::other;
    static const std::pair<const char*, QualifiedField> names[] = {
        {"strongs", QualifiedField::strongs},       {"hebrew", QualifiedField::hebrew},
        {"aramaic", QualifiedField::aramaic},       {"greek", QualifiedField::greek},
        {"english", QualifiedField::english},       {"gloss", QualifiedField::gloss},
        {"original", QualifiedField::original},     {"lemma", QualifiedField::lemma},
        {"root", QualifiedField::root},             {"definition", QualifiedField::definition},
        {"transliteration", QualifiedField::transliteration}, {"morphology", QualifiedField::morphology},
    };
    for (const auto& [text, field] : names)
        if (name == QLatin1String(text))
            return field;
    return QualifiedField::other;
}

// Anything but hebrew and aramaic yields "G", so this may be called for the three language fields
// only, as the callers' case labels ensure.
QChar languageLetter(QualifiedField field)
{
    return field == QualifiedField::hebrew ? QLatin1Char('H') : field == QualifiedField::aramaic ? QLatin1Char('A')
                                                                                              : QLatin1Char('G');
}

bool matchesQualifiedLexicon(TermMatchContext& ctx, const sql::Row& row, QualifiedField field, const TermParts& p)
{
    auto values = [&](std::initializer_list<const char*> columns) {
        return valuesMatch(ctx, columnValues(row, RowKind::lexicon, columns), p.phrase, p.terms);
    };
    switch (field) {
    case QualifiedField::strongs:
        // The four key columns are read as one comma-separated list, so a hit in any of them is
        // enough. valueText has the quotes removed, which lets a quoted key work like a bare one.
        return matchesStrongTerm(
            ctx, joinedRaw(columnValues(row, RowKind::lexicon, {"dstr", "e_strong", "dstrong", "ustrong"}), QLatin1Char(',')),
            p.valueText);
    case QualifiedField::hebrew:
    case QualifiedField::aramaic:
    case QualifiedField::greek:
        // The cheap language check comes first and spares the text test for entries of another
        // language.
        return morphologyBegins(row, languageLetter(field)) && values({"lemma"});
    case QualifiedField::english:
    case QualifiedField::gloss:
        return values({"gloss"});
    case QualifiedField::original:
    case QualifiedField::lemma:
        return values({"lemma"});
    case QualifiedField::root:
        return values({"root", "root_search_aliases"});
    case QualifiedField::definition:
        return values({"entry_html"});
    case QualifiedField::transliteration:
        return values({"transliteration"});
    case QualifiedField::morphology:
        return values({"morphology"});
    case QualifiedField::other:
        return values({"lemma", "root", "gloss", "entry_html", "transliteration", "morphology", "dstr", "e_strong"});
    }
    return false;
}

// The language of a word is taken from the first letter of its morphology, not from its corpus,
// which is how Hebrew and Aramaic words are told apart.
bool matchesQualifiedWord(TermMatchContext& ctx, const sql::Row& row, QualifiedField field, const TermParts& p)
{
    auto values = [&](std::initializer_list<const char*> columns) {
        return valuesMatch(ctx, columnValues(row, RowKind::word, columns), p.phrase, p.terms);
    };
    switch (field) {
    case QualifiedField::strongs:
        return matchesStrongTerm(ctx, columnText(row, "strongs_key"), p.valueText);
    case QualifiedField::hebrew:
    case QualifiedField::aramaic:
    case QualifiedField::greek:
        return morphologyBegins(row, languageLetter(field)) && values({"original_word", "ketiv"});
    case QualifiedField::english:
    case QualifiedField::gloss:
        return values({"gloss"});
    case QualifiedField::original:
        return values({"original_word", "ketiv"});
    case QualifiedField::morphology:
        return values({"morphology"});
    // Takes `other` in practice: qualifiedField never returns lemma, root, definition or
    // transliteration for words mode.
    default:
        return values({"original_word", "ketiv", "gloss", "morphology", "strongs_key"});
    }
}

bool matchesQualifiedVerse(TermMatchContext& ctx, const sql::Row& row, QualifiedField field, const TermParts& p)
{
    auto values = [&](std::initializer_list<const char*> columns) {
        return valuesMatch(ctx, columnValues(row, RowKind::verse, columns), p.phrase, p.terms);
    };
    // A verse row has no single morphology to tell its language, so the corpus id does it: 1 goes
    // with Hebrew and 2 with Greek. Aramaic has a word column of its own and needs no corpus
    // check.
    const int64_t corpus = columnInteger(row, "corpus_id");
    switch (field) {
    case QualifiedField::strongs:
        return matchesStrongTerm(ctx, columnText(row, "strongs_keys"), p.valueText);
    case QualifiedField::hebrew:
        return corpus == 1 && values({"hebrew_words"});
    case QualifiedField::aramaic:
        return values({"aramaic_words"});
    case QualifiedField::greek:
        return corpus == 2 && values({"original_text"});
    case QualifiedField::english:
        return values({"web_text", "kjv_text"});
    case QualifiedField::original:
        return values({"original_text"});
    case QualifiedField::morphology:
        return values({"morphology_keys"});
    // Reached by bare terms and by names that verses do not accept, such as "gloss"; they search
    // both English texts and the original.
    default:
        return values({"web_text", "kjv_text", "original_text"});
    }
}

} // namespace

// Returns folded, non-empty texts. An empty list means that the row cannot match through its text:
// the verse belongs to the other corpus, its columns are empty, or the field is `strongs`, which
// is tested on strongs_keys instead.
QStringList verseFieldTexts(const sql::Row& row, VerseSearchField field)
{
    std::vector<ColumnValue> values;
    const int64_t corpus = columnInteger(row, "corpus_id");
    switch (field) {
    case VerseSearchField::all:
        values = columnValues(row, RowKind::verse, {"web_text", "kjv_text", "original_text"});
        break;
    case VerseSearchField::english:
        values = columnValues(row, RowKind::verse, {"web_text", "kjv_text"});
        break;
    case VerseSearchField::hebrew:
        if (corpus == 1)
            values = columnValues(row, RowKind::verse, {"original_text"});
        break;
    case VerseSearchField::greek:
        if (corpus == 2)
            values = columnValues(row, RowKind::verse, {"original_text"});
        break;
    case VerseSearchField::strongs:
        break;
    }
    QStringList texts;
    for (const auto& v : values) {
        QString f = v.foldedText();
        if (!f.isEmpty())
            texts << std::move(f);
    }
    return texts;
}

// The caches are keyed by text alone while their content depends on these options, so a search
// with other options needs a context of its own.
TermMatchContext::TermMatchContext(BibleSearchOptions options) : m_options(std::move(options)) {}

// plan() stores the address of the regex returned here, so that object has to stay in place as
// long as the context's plans are used.
SearchRegex& TermMatchContext::regex(const QString& pattern)
{
    return m_regexes.get(pattern, SearchRegex::Caseless | SearchRegex::Unicode);
}

// Callers hold the returned reference while they call back into the context, so entries must not
// be moved or dropped during a search.
const TermParts& TermMatchContext::parts(const QString& text)
{
    auto it = m_parts.find(text);
    if (it == m_parts.end()) {
        TermParts p;
        p.phrase = quotedPhrase(text);
        // The quotes are removed before the terms are split, so `terms` describes the words inside
        // a phrase. An empty `terms` is the sign of a term with nothing to search for, and the
        // callers treat it as no match.
        p.valueText = p.phrase ? *p.phrase : text;
        p.terms = bibleSearchTerms(p.valueText, m_options);
        it = m_parts.emplace(text, std::move(p)).first;
    }
    return it->second;
}

// Unlike parts(), this splits the text as given, without looking for quotes. matchesStrongTerm
// uses it for regex and wildcard keys.
const QStringList& TermMatchContext::terms(const QString& text)
{
    auto it = m_terms.find(text);
    if (it == m_terms.end())
        it = m_terms.emplace(text, bibleSearchTerms(text, m_options)).first;
    return it->second;
}

const QString& TermMatchContext::folded(const QString& text)
{
    auto it = m_folded.find(text);
    if (it == m_folded.end())
        it = m_folded.emplace(text, normalizeSearchText(text)).first;
    return it->second;
}

// A term that is not key-shaped is remembered as well, with an empty optional, so it is not parsed
// again for each row.
const std::optional<QString>& TermMatchContext::strongKey(const QString& term)
{
    auto it = m_strongKeys.find(term);
    if (it == m_strongKeys.end())
        it = m_strongKeys.emplace(term, normalizeStrongKeyQuery(term)).first;
    return it->second;
}

// Candidates are upper-cased once here because strongKeyMatchesQuery compares them
// case-sensitively with an upper-cased key. An empty list means that the term is not a Strong's
// key.
const QStringList& TermMatchContext::strongCandidates(const QString& term)
{
    auto it = m_strongCandidates.find(term);
    if (it == m_strongCandidates.end()) {
        QStringList upper;
        for (const QString& c : strongKeyCandidates(term))
            upper << c.toUpper();
        it = m_strongCandidates.emplace(term, std::move(upper)).first;
    }
    return it->second;
}

// Turns a term into one of two tests, a regex or a plain substring, and keeps the choice. The
// substring is used only when neither the term nor the match mode asks for a word boundary and no
// wildcard applies.
const TermMatchContext::TermPlan& TermMatchContext::plan(const QString& term)
{
    auto it = m_plans.find(term);
    if (it != m_plans.end())
        return it->second;
    TermPlan p;
    // Both modes demand whole words; how the terms may be spread over the columns is settled in
    // valuesMatch, not here.
    const bool wordAnchors = matchMode() == BibleSearchMatchMode::wholeWord
                          || matchMode() == BibleSearchMatchMode::everyWord;
    if (patternMode() == BibleSearchPatternMode::regex) {
        p.regex = &regex(advancedPattern(term, wordAnchors, wordAnchors, true));
    } else {
        // Outside regex mode a term may carry its own boundary marks, so the wildcard check and
        // the needle work on the bare `b.term`. The match mode can add anchors but never removes
        // one that the term asked for.
        TermBoundary b = termBoundary(term);
        if (wordAnchors)
            b.anchoredEnd = b.anchoredStart = true;
        if (patternMode() == BibleSearchPatternMode::wildcard && hasWildcard(b.term))
            p.regex = &regex(advancedPattern(wildcardPattern(b.term), b.anchoredEnd, b.anchoredStart, true));
        else if (!b.anchoredEnd && !b.anchoredStart)
            p.needle = b.term;   // case-sensitive: a key term ("H430") never matches folded text
        else
            p.regex = &regex(advancedPattern(b.term, b.anchoredEnd, b.anchoredStart));
    }
    return m_plans.emplace(term, std::move(p)).first->second;
}

// `foldedText` must already be folded. The needle is compared case-sensitively, so raw text with
// capitals would be missed.
bool TermMatchContext::termTest(const QString& foldedText, const QString& term)
{
    const TermPlan& p = plan(term);
    return p.regex ? p.regex->search(foldedText) : foldedText.contains(p.needle);
}

// All terms must be found, in any order. An empty list passes, so a caller for whom "no terms"
// means "no match" has to check that first.
bool matchesTerms(TermMatchContext& ctx, const QString& text, const QStringList& terms, bool normalized)
{
    // Row text is folded directly and not through ctx.folded(), which would keep an entry for
    // every row text it saw.
    const QString folded = normalized ? text : normalizeSearchText(text);
    for (const QString& term : terms)
        if (!ctx.termTest(folded, term))
            return false;
    return true;
}

bool matchesExactBibleField(TermMatchContext& ctx, const QString& value, const std::optional<QString>& phrase,
                            const QStringList& terms, bool normalized)
{
    const QString folded = normalized ? value : normalizeSearchText(value);
    if (folded.isEmpty())
        return false;
    // Only the first term serves as the pattern, and it must cover the whole value.
    if (ctx.patternMode() == BibleSearchPatternMode::regex) {
        if (terms.isEmpty())
            return false;
        return ctx.regex(wholePattern(terms.first())).search(folded);
    }
    QString expected;
    // In wildcard mode a phrase is not taken as literal text; the expected value is built from the
    // terms, so that their wildcards still count.
    if (phrase && ctx.patternMode() != BibleSearchPatternMode::wildcard) {
        expected = ctx.folded(*phrase);
    } else {
        // The bare terms are joined with single blanks and compared as one text: "in" and
        // "beginning" match the value "in beginning" but not "in the beginning".
        QStringList bare;
        for (const QString& t : terms)
            bare << termBoundary(t).term;
        expected = bare.join(QLatin1Char(' '));
    }
    // Terms can keep capitals, as key terms do, while the value is folded, so the expected text is
    // lowered. The wildcard branch below needs no lowering because the regexes ignore case.
    if (ctx.patternMode() == BibleSearchPatternMode::plain || !hasWildcard(expected))
        return folded == expected.toLower();
    return ctx.regex(wholePattern(wildcardPattern(expected))).search(folded);
}

// `storedKeys` is a comma-separated list, and one matching key is enough. Patterns are run against
// each key by itself, so a wildcard cannot stretch from one key into the next; other terms are
// compared as keys.
bool matchesStrongTerm(TermMatchContext& ctx, const std::optional<QString>& storedKeys, const QString& term)
{
    if (!storedKeys)
        return false;
    // Called for every row and term: the keys are read in place, with no list built per call.
    const auto keys = QStringView(*storedKeys).tokenize(QLatin1Char(','));
    const auto pattern = ctx.patternMode();
    if (pattern == BibleSearchPatternMode::regex || (pattern == BibleSearchPatternMode::wildcard && hasWildcard(term))) {
        const QStringList& terms = ctx.terms(term);
        const bool exact = ctx.matchMode() == BibleSearchMatchMode::exact;
        for (const QStringView piece : keys) {
            const QStringView trimmed = piece.trimmed();
            if (trimmed.isEmpty())
                continue;
            // The pattern tests take a QString, so only this branch pays for a copy of each key.
            const QString key = trimmed.toString();
            if (exact ? matchesExactBibleField(ctx, key, std::nullopt, terms) : matchesTerms(ctx, key, terms))
                return true;
        }
        return false;
    }
    // Ordinary words end here before the keys are walked, so a bare word tested against a key
    // column matches no row.
    if (ctx.strongCandidates(term).isEmpty())
        return false;   // not a Strong's key
    for (const QStringView piece : keys) {
        const QStringView key = piece.trimmed();
        if (!key.isEmpty() && strongKeyMatchesQuery(ctx, key, term))
            return true;
    }
    return false;
}

// Tries the strictest reading first. An exact query with a sense letter accepts that sense alone;
// otherwise the key must equal a candidate or extend a senseless one by letters. With the
// candidate "H430", the keys "H430" and "H430G" match and "H4301" does not.
bool strongKeyMatchesQuery(TermMatchContext& ctx, QStringView key, const QString& term)
{
    if (key.trimmed().isEmpty())
        return false;
    if (exactSuffixedStrongQuery(term, ctx.options())) {
        // Both sides go through the same normalisation, so a difference in notation that it
        // removes does not count, while the comparison itself stays case-sensitive.
        const auto k = normalizeStrongKeyQuery(key.toString());
        const auto& t = ctx.strongKey(term);
        return k && t && *k == *t;   // sense letters as written
    }
    // Stored keys are upper-case ASCII already: only others need an upper-cased copy.
    QString upperCopy;
    // `upper` may come to point into `upperCopy`, which is why the copy is declared outside the
    // block and must live as long as the view.
    QStringView upper = key;
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.unicode() >= 0x80 || (c >= u'a' && c <= u'z'); })) {
        upperCopy = key.toString().toUpper();
        upper = upperCopy;
    }
    const QStringList& candidates = ctx.strongCandidates(term);
    if (candidates.contains(upper))
        return true;
    // Only candidates without a sense are widened; a query for one sense must not bring in keys
    // that merely start with it.
    for (const QString& candidate : candidates)
        if (isSenseless(candidate) && keyWithSenseLetters(upper, candidate))
            return true;
    return false;
}

// Handles the one pattern form used for descendants: "H430[A-Z]*" is cut to the stem "H430", and
// letters must follow up to the end of the key. A pattern without that ending is compared as a
// whole key, ignoring case.
bool strongGlobPatternMatches(const QString& upperKey, const QString& pattern)
{
    static const QString marker = QStringLiteral("[A-Z]*");
    if (!pattern.endsWith(marker))
        return upperKey.compare(pattern, Qt::CaseInsensitive) == 0;
    return keyWithSenseLetters(upperKey, QStringView(pattern).chopped(marker.size()));
}

bool exactSuffixedStrongQuery(const QString& term, const BibleSearchOptions& options)
{
    if (options.matchMode != BibleSearchMatchMode::exact)
        return false;
    // Needs the language letter, a number and at least one sense letter: "H430G" and "h 0430g"
    // qualify, while "H430" has no sense and "430G" no language.
    static const QRegularExpression suffixed(QStringLiteral("^[HG]\\s*0*[0-9]+[A-Za-z]+$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return suffixed.match(term.trimmed()).hasMatch();
}

// Finds a key that every match of the query must have, so "strongs:H430 light" gives "H430". When
// several are present the first is returned.
std::optional<QString> positiveQualifiedStrongTerm(const QString& query)
{
    // Word boundaries are the ASCII ones.
    static const QRegularExpression alternative(QStringLiteral("(?<![A-Za-z0-9_])(OR|NOT|XOR)(?![A-Za-z0-9_])"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression required(
        QStringLiteral("(?<![A-Za-z0-9_])strongs:([HG][0-9]+[A-Za-z]*)(?![A-Za-z0-9_])"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = fieldSearchText(query);
    // With OR, NOT or XOR in the query, a key it mentions is no longer certain to be required, so
    // none is returned. The test does not look at context: the word "or" inside a phrase has the
    // same effect.
    if (alternative.match(text).hasMatch())
        return std::nullopt;
    const auto match = required.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// The first list holds in every mode. "gloss" is added for words and lexicon, the other dictionary
// fields for lexicon alone, and verses get no extras.
bool isQualifiedFieldAccepted(const QString& field, SearchMode mode)
{
    static const char* const everyMode[] = {"english", "strongs", "original", "hebrew", "aramaic", "greek", "morphology"};
    static const char* const lexiconOnly[] = {"lemma", "root", "gloss", "definition", "transliteration"};
    for (const char* name : everyMode)
        if (field == QLatin1String(name))
            return true;
    if (mode == SearchMode::words)
        return field == QLatin1String("gloss");
    if (mode == SearchMode::lexicon)
        for (const char* name : lexiconOnly)
            if (field == QLatin1String(name))
                return true;
    return false;
}

bool matchesQualifiedSearchTerm(TermMatchContext& ctx, const sql::Row& row, const QString& term, SearchMode mode)
{
    const auto qualified = qualifiedTerm(term);
    const QString name = qualified ? qualified->field : QStringLiteral("all");
    // Refers to either the parsed value or the term itself without a copy, so `qualified` has to
    // stay alive as long as `value` is used.
    const QString& value = qualified ? qualified->value : term;
    const TermParts& p = ctx.parts(value);
    if (p.terms.isEmpty())
        return false;
    const QualifiedField field = qualifiedField(name, mode);
    // When the value carries a language prefix, a row whose morphology begins with another letter
    // is turned away early; passing is not yet a match, as the text test still follows. Verses are
    // left out because their codes are in morphology_keys, not in the `morphology` column read
    // here.
    if (mode != SearchMode::verses && (field == QualifiedField::morphology || field == QualifiedField::other)) {
        if (const auto prefix = morphologyPrefix(p.valueText); prefix && !morphologyBegins(row, *prefix))
            return false;
    }
    switch (mode) {
    case SearchMode::lexicon:
        return matchesQualifiedLexicon(ctx, row, field, p);
    case SearchMode::words:
        return matchesQualifiedWord(ctx, row, field, p);
    case SearchMode::verses:
        return matchesQualifiedVerse(ctx, row, field, p);
    }
    return false;
}

bool matchesBibleRow(TermMatchContext& ctx, const sql::Row& row, BibleSearchField field,
                     const std::optional<QString>& phrase, const QStringList& terms)
{
    // Every term must be met by the row's keys. The phrase plays no part, and an empty term list
    // passes.
    if (field == BibleSearchField::strongs) {
        const QString keys = columnText(row, "strongs_key");
        for (const QString& term : terms)
            if (!matchesStrongTerm(ctx, keys, term))
                return false;
        return true;
    }
    if (field == BibleSearchField::all && !phrase && ctx.patternMode() != BibleSearchPatternMode::regex) {
        // A key-shaped term asks for that key and its senses: "H430" is not a piece of "H4301".
        QStringList text;
        // For "H430 god", the key term is settled against strongs_key and only "god" is left in
        // `text` for the columns.
        for (const QString& term : terms) {
            if (!ctx.strongKey(term))
                text << term;
            else if (!matchesStrongTerm(ctx, columnText(row, "strongs_key"), term))
                return false;
        }
        // A shorter `text` shows that at least one key term was found and matched. If nothing else
        // remains the row matches; otherwise only the remaining words are tested. Without key
        // terms the ordinary test below runs.
        if (text.size() < terms.size())
            return text.isEmpty() || valuesMatch(ctx, bibleFieldValues(row, field), std::nullopt, text);
    }
    return valuesMatch(ctx, bibleFieldValues(row, field), phrase, terms);
}

// The texts are built on first use and kept, so several terms of a boolean query share one
// folding. An empty result is kept too, since the optional is then set.
const QStringList& VerseRowTexts::texts()
{
    if (!m_texts)
        m_texts = verseFieldTexts(m_row, m_field);
    return *m_texts;
}

// Each text is tested by itself: all terms have to occur in the same one, so a word from one
// translation and a word from the other do not combine.
bool matchesVerseBooleanTerm(TermMatchContext& ctx, VerseRowTexts& row, const QString& term)
{
    const QStringList& texts = row.texts();
    if (texts.isEmpty())
        return false;
    const TermParts& p = ctx.parts(term);
    if (p.terms.isEmpty())
        return false;
    if (ctx.matchMode() == BibleSearchMatchMode::exact) {
        for (const QString& text : texts)
            if (matchesExactBibleField(ctx, text, p.phrase, p.terms, true))
                return true;
        return false;
    }
    if (!p.phrase || ctx.patternMode() == BibleSearchPatternMode::regex) {
        for (const QString& text : texts)
            if (matchesTerms(ctx, text, p.terms, true))
                return true;
        return false;
    }
    // A quoted phrase is looked up as a plain piece of each folded text.
    const QString& phrase = ctx.folded(*p.phrase);
    for (const QString& text : texts)
        if (text.contains(phrase))
            return true;
    return false;
}

bool matchesLexiconTerm(TermMatchContext& ctx, const sql::Row& row, const QString& term, LexiconSearchField field)
{
    if (field == LexiconSearchField::contains)
        field = LexiconSearchField::all;
    // A term with a language prefix rules out entries of another language before their columns are
    // collected.
    if (field == LexiconSearchField::morphology || field == LexiconSearchField::all) {
        if (const auto prefix = morphologyPrefix(term); prefix && !morphologyBegins(row, *prefix))
            return false;
    }
    const std::vector<ColumnValue> values = lexiconFieldValues(row, field);
    // In the `all` field a key-shaped term is decided by the key comparison alone; if that fails,
    // there is no second try as ordinary text.
    if (field == LexiconSearchField::strongs || (field == LexiconSearchField::all && ctx.strongKey(term)))
        return matchesStrongTerm(ctx, joinedRaw(values, QLatin1Char(',')), term);
    const TermParts& p = ctx.parts(term);
    if (p.terms.isEmpty())
        return false;
    return valuesMatch(ctx, values, p.phrase, p.terms);
}

bool wordBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, BibleSearchField field, const QString& term)
{
    // A field named in the term overrides the `field` chosen for the search.
    if (qualifiedTerm(term))
        return matchesQualifiedSearchTerm(ctx, row, term, SearchMode::words);
    const TermParts& p = ctx.parts(term);
    if (p.terms.isEmpty())
        return false;
    return matchesBibleRow(ctx, row, field, p.phrase, p.terms);
}

// Suits a single term. To test several terms on one row, create one VerseRowTexts and call the
// overload below, or the texts are folded anew for each term.
bool verseBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, VerseSearchField field, const QString& term)
{
    VerseRowTexts texts(row, field);
    return verseBooleanTermTest(ctx, texts, term);
}

bool verseBooleanTermTest(TermMatchContext& ctx, VerseRowTexts& row, const QString& term)
{
    if (qualifiedTerm(term))
        return matchesQualifiedSearchTerm(ctx, row.row(), term, SearchMode::verses);
    // Qualified terms and the strongs field read the row directly, so the verse texts are not
    // built for them.
    if (row.field() == VerseSearchField::strongs)
        return matchesStrongTerm(ctx, columnText(row.row(), "strongs_keys"), term);
    return matchesVerseBooleanTerm(ctx, row, term);
}

bool lexiconBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, LexiconSearchField field, const QString& term)
{
    if (qualifiedTerm(term))
        return matchesQualifiedSearchTerm(ctx, row, term, SearchMode::lexicon);
    return matchesLexiconTerm(ctx, row, term, field);
}

} // namespace zyv
