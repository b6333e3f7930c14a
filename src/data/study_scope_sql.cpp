/*
 * Turns a study scope into SQL text with its bound values; running the statements is left to the
 * callers. Small functions append conditions to a shared list, and larger ones join that list to a
 * selection and a FROM clause for picking, reading or counting words and entries. Placeholders are
 * filled by position, so values must be added in the order their question marks appear, with a
 * limit or code list last. Many conditions name fixed table aliases (vw, m, ss, le), which the
 * FROM clause has to supply.
 */
#include "data/study_scope_sql.h"

#include "platform/json/json.h"
#include "utils/text_lists.h"

#include <stdexcept>

namespace zyv {

namespace {

// `column IN (?,?,…)` with the values bound in list order.
void addListCondition(SqlConditions& out, const QString& column, const std::vector<sql::Value>& values)
{
    // The callers test for an empty list first, because a column matches no value of an empty IN
    // list.
    out.add(column + QStringLiteral(" IN (") + sql::placeholders(static_cast<qsizetype>(values.size()))
            + QStringLiteral(")"));
    out.params.insert(out.params.end(), values.begin(), values.end());
}

void addListCondition(SqlConditions& out, const QString& column, const QStringList& values)
{
    std::vector<sql::Value> bound;
    for (const QString& v : values)
        bound.emplace_back(v);
    addListCondition(out, column, bound);
}

// A code is in force when present, not empty and not "*" (it is compared untrimmed).
bool isSetCode(const std::optional<QString>& code)
{
    return code && !code->isEmpty() && *code != kStudyScopeStar;
}

// Gentilics (proper type g: "Moabite", "the Hittites") name peoples and count as names too.
const QString kProperFlags = QStringLiteral(
    "COALESCE(m.is_proper_name, 0) = 1 OR COALESCE(m.is_location, 0) = 1 OR COALESCE(m.is_person, 0) = 1 "
    "OR COALESCE(m.proper_type_code, '') = 'g'");

QString columnName(MorphDimension dimension)
{
    // These names go into the SQL as text, not as bound values, so they come from this fixed list
    // and not from the filter.
    switch (dimension) {
    case MorphDimension::language: return QStringLiteral("language");
    case MorphDimension::partOfSpeech: return QStringLiteral("part_of_speech");
    case MorphDimension::stem: return QStringLiteral("stem");
    case MorphDimension::tenseForm: return QStringLiteral("tense_form");
    case MorphDimension::voice: return QStringLiteral("voice");
    case MorphDimension::mood: return QStringLiteral("mood");
    case MorphDimension::person: return QStringLiteral("person");
    case MorphDimension::gender: return QStringLiteral("gender");
    case MorphDimension::number: return QStringLiteral("number");
    // An SQL keyword by itself; the suffix added by morphColumn makes it the plain name
    // "case_code" or "case_label".
    case MorphDimension::grammaticalCase: return QStringLiteral("case");
    case MorphDimension::state: return QStringLiteral("state");
    case MorphDimension::properType: return QStringLiteral("proper_type");
    }
    // Stops here for a value no case handles, rather than building a statement around a missing
    // column name.
    throw std::invalid_argument("unknown morphology dimension");
}

} // namespace

namespace study_scope_sql {

// For the stem this gives "m.stem_code", or "m.stem_label" when the label is asked for.
QString morphColumn(MorphDimension dimension, bool label)
{
    return QStringLiteral("m.") + columnName(dimension) + (label ? QStringLiteral("_label") : QStringLiteral("_code"));
}

// LexicalMorphologyMatcher reads this list as well, so the SQL and the in-memory test start from
// the same codes. An empty list means any part of speech.
QStringList partOfSpeechFilterCodes(const StudyScopeFilter& filter)
{
    return trimmedDistinct(filter.effectivePartOfSpeechCodes(), kStudyScopeStar);
}

QStringList strongsKeyList(const StudyScopeFilter& filter)
{
    return trimmedDistinct(filter.strongsKeys);
}

// Turns the chosen codes into one OR group. Codes with a case of their own become fixed tests,
// several of which also search the label, since a part of speech may be recognisable only there;
// the rest share one bound IN list.
void addPartOfSpeechWhere(SqlConditions& out, const StudyScopeFilter& filter, std::optional<MorphDimension> skip)
{
    if (skip == MorphDimension::partOfSpeech)
        return;
    const QStringList codes = partOfSpeechFilterCodes(filter);
    if (codes.isEmpty())
        return;
    const QString label = QStringLiteral("LOWER(COALESCE(m.part_of_speech_label, ''))");
    QStringList alternatives;
    QStringList others;
    for (const QString& code : codes) {
        const QString upper = code.toUpper();
        if (upper == QLatin1String("N")) {
            alternatives << QStringLiteral("UPPER(m.part_of_speech_code) = 'N'");
        } else if (upper == QLatin1String("A")) {
            alternatives << QStringLiteral("(UPPER(m.part_of_speech_code) IN ('A', 'NUI') OR ") + label
                                + QStringLiteral(" LIKE '%adject%')");
        } else if (upper == QLatin1String("V")) {
            alternatives << QStringLiteral("UPPER(m.part_of_speech_code) = 'V'");
        } else if (upper == QLatin1String("ADV")) {
            alternatives << QStringLiteral("(UPPER(m.part_of_speech_code) = 'ADV' OR ") + label
                                + QStringLiteral(" LIKE 'adverb%' OR ") + label
                                + QStringLiteral(" LIKE '% greek adverb%')");
        } else if (upper == QLatin1String("PREP") || upper == QLatin1String("R")) {
            alternatives << QStringLiteral("(UPPER(m.part_of_speech_code) = 'PREP' OR ") + label
                                + QStringLiteral(" LIKE 'preposition%')");
        } else if (upper == QLatin1String("CONJ") || upper == QLatin1String("C")) {
            // The lower-case 'c' is compared as stored, without UPPER. Choosing both "CONJ" and
            // "C" repeats this alternative, which changes nothing inside an OR.
            alternatives << QStringLiteral("(UPPER(m.part_of_speech_code) IN ('CONJ', 'COND') OR "
                                           "m.part_of_speech_code = 'c' OR ")
                                + label + QStringLiteral(" LIKE 'conjunction%' OR ") + label
                                + QStringLiteral(" LIKE 'conditional%')");
        } else {
            // Kept in the case the filter gave, because these are compared exactly.
            others << code;
        }
    }
    if (!others.isEmpty()) {
        alternatives << QStringLiteral("m.part_of_speech_code IN (") + sql::placeholders(others.size())
                            + QStringLiteral(")");
        // The other alternatives bind nothing, so these values stay in step with the group, whose
        // text is added just below.
        for (const QString& code : others)
            out.params.emplace_back(code);
    }
    // The outer brackets keep the ORs together when further conditions are joined to this one.
    out.add(QStringLiteral("(") + alternatives.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
}

// Walks the dimensions and adds an equality test for each code in force. `skip` leaves one
// dimension out, which lets morphFilterOptionsStatement list its values without the current choice
// narrowing them.
void addMorphFilterWhere(SqlConditions& out, const StudyScopeFilter& filter, std::optional<MorphDimension> skip)
{
    for (MorphDimension dimension : allMorphDimensions) {
        if (dimension == MorphDimension::partOfSpeech) {
            addPartOfSpeechWhere(out, filter, skip);
            continue;
        }
        // With no `skip` given the comparison is false for every dimension, so none is left out.
        if (dimension == skip)
            continue;
        const auto& code = filter.code(dimension);
        if (isSetCode(code)) {
            out.add(morphColumn(dimension) + QStringLiteral(" = ?"));
            out.params.emplace_back(*code);
            continue;
        }
        // Reached when the single language code is absent, empty or "*"; a code in force has
        // already moved the loop on, so it takes precedence over the list.
        if (dimension == MorphDimension::language) {
            const QStringList codes = trimmedDistinct(filter.languageCodes, kStudyScopeStar);
            if (!codes.isEmpty())
                addListCondition(out, morphColumn(dimension), codes);
        }
    }
    // For the proper type "*" means any kind of name, not "no limit". isSetCode turns it away in
    // the loop, so it takes effect here.
    if (filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar)
        addIncludeProperNounsWhere(out);
}

void addIncludeProperNounsWhere(SqlConditions& out)
{
    out.add(QStringLiteral("(") + kProperFlags + QStringLiteral(")"));
}

void addExcludeProperNounsWhere(SqlConditions& out, const StudyScopeFilter& filter)
{
    // The flags are wrapped in COALESCE because of this NOT: a bare null flag would make the whole
    // test null, and a word with no flags set would drop out instead of staying in.
    if (filter.excludeProperNouns)
        out.add(QStringLiteral("NOT (") + kProperFlags + QStringLiteral(")"));
}

void addMorphologyPatternWhere(SqlConditions& out, const StudyScopeFilter& filter)
{
    if (!filter.morphologyPattern)
        return;
    const QString pattern = filter.morphologyPattern->trimmed();
    if (pattern.isEmpty() || pattern == kStudyScopeStar)
        return;
    // GLOB is case-sensitive and must match the whole code. It reads the word's own column, so it
    // belongs only in statements that call the verse words vw.
    out.add(QStringLiteral("vw.morphology GLOB ?"));
    out.params.emplace_back(pattern);
}

void addCorpusWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias)
{
    addCorpusRangesWhere(out, filter, alias);
}

// Joins the ranges with OR. Books 1 to 5 and 40 onwards give "((vw.book_id BETWEEN ? AND ?) OR
// vw.book_id >= ?)" with 1, 5 and 40 bound.
void addCorpusRangesWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias)
{
    if (filter.corpusRanges.empty()) {
        addReferenceRangeWhere(out, filter, alias);
        return;
    }
    const QString book = alias + QStringLiteral(".book_id");
    QStringList pieces;
    // Text and values are held here until the loop ends, so that the early return leaves `out`
    // untouched and no value is bound without its placeholder.
    std::vector<sql::Value> values;
    for (const CorpusRange& range : filter.corpusRanges) {
        if (!range.startBook && !range.endBook)
            return;   // one open range leaves the whole scope unbounded
        if (range.startBook && range.endBook) {
            pieces << QStringLiteral("(") + book + QStringLiteral(" BETWEEN ? AND ?)");
            values.emplace_back(*range.startBook);
            values.emplace_back(*range.endBook);
        } else if (range.startBook) {
            pieces << book + QStringLiteral(" >= ?");
            values.emplace_back(*range.startBook);
        } else {
            pieces << book + QStringLiteral(" <= ?");
            values.emplace_back(*range.endBook);
        }
    }
    out.add(QStringLiteral("(") + pieces.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    out.params.insert(out.params.end(), values.begin(), values.end());
}

// A chapter counts only within its own boundary book. From book 1, chapter 12, the test is "book >
// 1 OR (book = 1 AND chapter >= 12)": book 2, chapter 1 passes and book 1, chapter 11 does not. A
// chapter given without its book is ignored.
void addReferenceRangeWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias)
{
    const QString book = alias + QStringLiteral(".book_id");
    const QString chapter = alias + QStringLiteral(".chapter");
    if (filter.startBook) {
        if (filter.startChapter) {
            out.add(QStringLiteral("(") + book + QStringLiteral(" > ? OR (") + book + QStringLiteral(" = ? AND ")
                    + chapter + QStringLiteral(" >= ?))"));
            // The book is bound twice, once for the later books and once for the boundary book
            // itself.
            out.params.insert(out.params.end(), {*filter.startBook, *filter.startBook, *filter.startChapter});
        } else {
            out.add(book + QStringLiteral(" >= ?"));
            out.params.emplace_back(*filter.startBook);
        }
    }
    // Mirrors the start and is independent of it, so a scope may be bounded at one end alone.
    if (filter.endBook) {
        if (filter.endChapter) {
            out.add(QStringLiteral("(") + book + QStringLiteral(" < ? OR (") + book + QStringLiteral(" = ? AND ")
                    + chapter + QStringLiteral(" <= ?))"));
            out.params.insert(out.params.end(), {*filter.endBook, *filter.endBook, *filter.endChapter});
        } else {
            out.add(book + QStringLiteral(" <= ?"));
            out.params.emplace_back(*filter.endBook);
        }
    }
}

// An entry has no place in the text, so it is in scope when at least one of its forms has a
// reference inside the range. EXISTS keeps an entry with many such references to a single row.
void addLexicalReferenceScopeWhere(SqlConditions& out, const StudyScopeFilter& filter)
{
    if (filter.corpusRanges.empty() && !filter.startBook && !filter.endBook)
        return;
    // Collected apart from `out` because these conditions belong inside the subquery, under its
    // alias sfr.
    SqlConditions books;
    addCorpusRangesWhere(books, filter, QStringLiteral("sfr"));
    // An open corpus range adds no condition. Going on would end the subquery on a dangling AND.
    if (books.conditions.isEmpty())
        return;
    // The summary is an outer join and may be null, hence the fall back to the entry's own key.
    out.add(QStringLiteral("EXISTS (SELECT 1 FROM strongs_forms sf "
                           "JOIN strongs_form_refs sfr ON sfr.form_id = sf.form_id "
                           "WHERE sf.strongs_key = COALESCE(ss.strongs_key, le.dstr) AND ")
            + books.joined() + QStringLiteral(")"));
    out.params.insert(out.params.end(), books.params.begin(), books.params.end());
}

// Binds the whole key list as one JSON array, which json_each unpacks into rows. Ten keys or ten
// thousand then take a single placeholder, so the list cannot run into SQLite's limit on bound
// values.
void addStrongsKeysWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& column)
{
    const QStringList keys = strongsKeyList(filter);
    if (keys.isEmpty())
        return;
    json array = json::array();
    for (const QString& key : keys)
        array.push_back(key.toStdString());
    out.add(column + QStringLiteral(" IN (SELECT value FROM json_each(?))"));
    out.params.emplace_back(QString::fromStdString(array.dump()));
}

// Reports whether a condition was added, which tells codeCountStatement if it needs the summary
// table at all.
bool addSummaryFrequencyWhere(SqlConditions& out, const StudyScopeFilter& filter)
{
    // Comparing sizes is surer than looking at the filter: a list holding an open band is not
    // empty, yet adds nothing.
    const qsizetype before = out.conditions.size();
    addFrequencyWhere(out, filter, QStringLiteral("ss.total_frequency"));
    // Only for the plain bounds; addFrequencyWhere adds the same null test itself for bands.
    if (filter.frequencyRanges.empty() && (filter.minFrequency || filter.maxFrequency))
        out.add(QStringLiteral("ss.total_frequency IS NOT NULL"));
    return out.conditions.size() > before;
}

// Tests any SQL expression for a frequency. Bands 1 to 10 and 100 upwards become "(x BETWEEN ? AND
// ?) OR (x >= ?)" with 1, 10 and 100 bound. A band whose minimum exceeds its maximum matches
// nothing, as BETWEEN does.
void addFrequencyWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& expression)
{
    if (filter.frequencyRanges.empty()) {
        if (filter.minFrequency) {
            out.add(expression + QStringLiteral(" >= ?"));
            out.params.emplace_back(*filter.minFrequency);
        }
        if (filter.maxFrequency) {
            out.add(expression + QStringLiteral(" <= ?"));
            out.params.emplace_back(*filter.maxFrequency);
        }
        return;
    }
    QStringList pieces;
    std::vector<sql::Value> values;
    for (const FrequencyRange& range : filter.frequencyRanges) {
        // Also discards the bands gathered so far, which is why they are not written to `out`
        // before the loop is over.
        if (!range.min && !range.max)
            return;   // an open band admits every frequency
        if (range.min && range.max) {
            pieces << QStringLiteral("(") + expression + QStringLiteral(" BETWEEN ? AND ?)");
            values.emplace_back(*range.min);
            values.emplace_back(*range.max);
        } else if (range.min) {
            pieces << QStringLiteral("(") + expression + QStringLiteral(" >= ?)");
            values.emplace_back(*range.min);
        } else {
            pieces << QStringLiteral("(") + expression + QStringLiteral(" <= ?)");
            values.emplace_back(*range.max);
        }
    }
    out.add(expression + QStringLiteral(" IS NOT NULL"));
    out.add(QStringLiteral("(") + pieces.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    out.params.insert(out.params.end(), values.begin(), values.end());
}

// The inner join drops words whose code has no interpretation. The source system follows the
// corpus, so a raw code is read under the system its word belongs to. The summary is joined from
// the left to keep words without a frequency; a frequency condition then removes them where one is
// set.
QString verseWordFrom()
{
    return QStringLiteral("FROM verse_words vw "
                          "JOIN morph_code_interpreter m "
                          "ON m.raw_code = vw.morphology "
                          "AND m.source_system = CASE WHEN vw.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END "
                          "LEFT JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key");
}

// Picking and counting share these conditions, so both see the same words. A condition added to
// one alone would make the count disagree with the pool.
SqlConditions verseWordConditions(const StudyScopeFilter& filter)
{
    SqlConditions out;
    out.add(QStringLiteral("vw.morphology IS NOT NULL"));
    addMorphFilterWhere(out, filter);
    addExcludeProperNounsWhere(out, filter);
    addMorphologyPatternWhere(out, filter);
    addCorpusWhere(out, filter, QStringLiteral("vw"));
    addStrongsKeysWhere(out, filter, QStringLiteral("vw.strongs_key"));
    addSummaryFrequencyWhere(out, filter);
    return out;
}

// Narrows the lexicon as far as columns allow. Part of speech, pattern and proper names are not
// tested here: the callers put each returned morphology through LexicalCodeTest, so these rows are
// candidates and not yet the result.
SqlConditions lexicalConditions(const StudyScopeFilter& filter)
{
    SqlConditions out;
    // Entries without a lemma, gloss or code are left out. These three tests also keep the WHERE
    // clause from being empty for an unrestricted scope.
    out.add(QStringLiteral("le.lemma IS NOT NULL AND TRIM(le.lemma) <> ''"));
    out.add(QStringLiteral("le.gloss IS NOT NULL AND TRIM(le.gloss) <> ''"));
    out.add(QStringLiteral("le.morphology IS NOT NULL AND TRIM(le.morphology) <> ''"));

    const QStringList languages = filter.effectiveLanguageCodes();
    std::vector<sql::Value> corpusIds;
    // Hebrew and Aramaic share an id, so "H" with "A" yields 1 once. A code other than G, H or A
    // adds no id and is left to the in-memory matcher.
    auto addCorpus = [&corpusIds](int id) {
        for (const auto& v : corpusIds)
            if (v.toInt() == id)
                return;
        corpusIds.emplace_back(id);
    };
    for (const QString& code : languages) {
        if (code == QLatin1String("G"))
            addCorpus(2);
        else if (code == QLatin1String("H") || code == QLatin1String("A"))
            addCorpus(1);
    }
    if (!corpusIds.empty())
        addListCondition(out, QStringLiteral("le.corpus_id"), corpusIds);

    addLexicalReferenceScopeWhere(out, filter);
    addStrongsKeysWhere(out, filter, QStringLiteral("le.dstr"));
    // Applies when Aramaic stands alone; with Hebrew chosen too, both kinds of entry in the corpus
    // are wanted.
    if (languages.size() == 1 && languages.front() == QLatin1String("A"))
        out.add(QStringLiteral("le.morphology LIKE 'A%'"));   // Aramaic shares corpus 1 with Hebrew
    // Prefers the summary's count, then the entry's own, then 0. An entry with neither therefore
    // fails a minimum of 1 but passes a maximum of 10.
    addFrequencyWhere(out, filter, QStringLiteral("COALESCE(ss.total_frequency, le.dstr_freq, 0)"));
    return out;
}

namespace {

SqlStatementText scopedVerseWordsSelecting(const QString& columns, const StudyScopeFilter& filter, int64_t fetchLimit,
                                           bool randomize)
{
    SqlConditions where = verseWordConditions(filter);
    SqlStatementText out;
    // Text order makes the cut at the limit repeatable. RANDOM() gives each matching row a random
    // place first, so the limit takes a draw from the whole scope and not from its beginning.
    out.sql = QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + verseWordFrom() + QStringLiteral(" WHERE ")
            + where.joined()
            + QStringLiteral(" ORDER BY ")
            + (randomize ? QStringLiteral("RANDOM()") : QStringLiteral("vw.book_id, vw.chapter, vw.verse, vw.word_num"))
            + QStringLiteral(" LIMIT ?");
    out.params = std::move(where.params);
    // The limit's placeholder ends the statement, so its value must follow those of the
    // conditions.
    out.params.emplace_back(static_cast<qlonglong>(fetchLimit));
    return out;
}

} // namespace

SqlStatementText scopedVerseWordsStatement(const StudyScopeFilter& filter, int64_t fetchLimit, bool randomize)
{
    return scopedVerseWordsSelecting(QStringLiteral("vw.*"), filter, fetchLimit, randomize);
}

// Rows come back as ids in the chosen order; scopedVerseWords keeps that order while it reads the
// words through verseWordsByIdStatement.
SqlStatementText scopedVerseWordIdsStatement(const StudyScopeFilter& filter, int64_t fetchLimit, bool randomize)
{
    return scopedVerseWordsSelecting(QStringLiteral("vw.word_id"), filter, fetchLimit, randomize);
}

// Counts distinct items, in one of two shapes: a single `count` row, or the distinct items
// themselves for the caller to test and count.
SqlStatementText verseWordCountStatement(const StudyScopeFilter& filter)
{
    SqlConditions where = verseWordConditions(filter);
    // With context forms an item is a form together with its code: "λόγος" and "λόγου" are two
    // items, though they share one Strong's key and count once without context forms. IFNULL is
    // there because joining text to a null gives null.
    const QString itemKey = filter.useContextForms ? QStringLiteral("vw.original_word || '|' || IFNULL(vw.morphology, '')")
                                                   : QStringLiteral("vw.strongs_key");
    where.add(filter.useContextForms ? QStringLiteral("vw.original_word IS NOT NULL AND TRIM(vw.original_word) <> ''")
                                     : QStringLiteral("vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key) <> ''"));
    // isProperNameMorphology cannot run inside SQL, so these scopes need the rows.
    // scopedWordPoolCount chooses its branch by the same test, and the two must change together or
    // it would look for a column that is not selected.
    const bool inMemory =
        filter.excludeProperNouns || (filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar);
    SqlStatementText out;
    // In memory, the key too: the lexicon's Greek names are left out by their key.
    out.sql = (inMemory ? QStringLiteral("SELECT DISTINCT ") + itemKey
                              + QStringLiteral(" AS item_key, vw.morphology AS morphology, vw.strongs_key AS strongs_key ")
                        : QStringLiteral("SELECT COUNT(DISTINCT ") + itemKey + QStringLiteral(") AS count "))
            + verseWordFrom() + QStringLiteral(" WHERE ") + where.joined();
    out.params = std::move(where.params);
    return out;
}

// Includes codes the interpreter does not know. They are missing from the passing pairs, and
// countByCodes therefore files them as failing.
SqlStatementText codePairsStatement()
{
    return {QStringLiteral("SELECT DISTINCT morphology, corpus_id FROM verse_words WHERE morphology IS NOT NULL"), {}};
}

// Applies just the conditions that depend on a word's code and corpus. Keys and frequencies are
// left to codeCountStatement, and countByCodes has already turned away scopes with a book range.
SqlStatementText passingCodePairsStatement(const StudyScopeFilter& filter)
{
    SqlConditions where;
    where.add(QStringLiteral("vw.morphology IS NOT NULL"));
    addMorphFilterWhere(where, filter);
    addExcludeProperNounsWhere(where, filter);
    addMorphologyPatternWhere(where, filter);
    SqlStatementText out;
    // The inner DISTINCT reduces the words to their code pairs before the join, so the
    // interpreter's conditions run once for a pair instead of once for a word. It is called vw
    // because the shared conditions use that alias.
    out.sql = QStringLiteral("SELECT DISTINCT vw.morphology AS morphology, vw.corpus_id AS corpus_id FROM "
                             "(SELECT DISTINCT morphology, corpus_id FROM verse_words WHERE morphology IS NOT NULL) vw "
                             "JOIN morph_code_interpreter m ON m.raw_code = vw.morphology "
                             "AND m.source_system = CASE WHEN vw.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END WHERE ")
            + where.joined();
    out.params = std::move(where.params);
    return out;
}

// Takes either the passing or the failing codes, whichever list is shorter: with 850 passing and
// 50 failing, the 50 go out under NOT IN. That form relies on the list naming every failing code,
// since a code left off it would be counted.
SqlStatementText codeCountStatement(const StudyScopeFilter& filter, const QStringList& codes, bool passing)
{
    SqlConditions where;
    where.add(QStringLiteral("vw.morphology IS NOT NULL"));
    addStrongsKeysWhere(where, filter, QStringLiteral("vw.strongs_key"));
    // Without a frequency condition nothing refers to ss, so the join can be left out.
    const bool needsSummary = addSummaryFrequencyWhere(where, filter);
    const QString itemKey = filter.useContextForms ? QStringLiteral("vw.original_word || '|' || IFNULL(vw.morphology, '')")
                                                   : QStringLiteral("vw.strongs_key");
    where.add(filter.useContextForms ? QStringLiteral("vw.original_word IS NOT NULL AND TRIM(vw.original_word) <> ''")
                                     : QStringLiteral("vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key) <> ''"));
    // Holds strings alone; a null in the list would make NOT IN reject every row.
    json array = json::array();
    for (const QString& code : codes)
        array.push_back(code.toStdString());
    // The inner grouping follows idx_verse_words_form (key, form, code), which holds every column
    // read here: one pass over the index without touching the table, and the code test then runs
    // once per group instead of once per word.
    SqlStatementText out;
    out.sql = QStringLiteral("SELECT COUNT(DISTINCT item_key) AS count FROM (SELECT ") + itemKey
            + QStringLiteral(" AS item_key, vw.morphology AS morphology FROM verse_words vw ")
            + (needsSummary ? QStringLiteral("LEFT JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key ")
                            : QString())
            + QStringLiteral("WHERE ") + where.joined()
            + QStringLiteral(" GROUP BY vw.strongs_key, vw.original_word, vw.morphology) WHERE morphology ")
            + (passing ? QStringLiteral("IN") : QStringLiteral("NOT IN"))
            + QStringLiteral(" (SELECT value FROM json_each(?))");
    out.params = std::move(where.params);
    // The code list is the last placeholder in the text, after those of the inner WHERE.
    out.params.emplace_back(QString::fromStdString(array.dump()));
    return out;
}

namespace {

// An entry's columns as `LexiconEntry::fromMap` reads them; `html` stands for its HTML text.
QString lexicalEntryColumns(const QString& html)
{
    // The combined frequency takes the name dstr_freq, so a reader of the row gets the summary's
    // count where there is one. The expression matches the one lexicalConditions filters by.
    return QStringLiteral(" le.lexicon_id, le.corpus_id, le.dstr, "
                          "COALESCE(ss.total_frequency, le.dstr_freq, 0) AS dstr_freq, "
                          "le.e_strong, le.lemma, le.transliteration, le.morphology, le.gloss, ")
         + html + QStringLiteral(" AS entry_html, le.root, le.syn_pattern, le.dia_pattern, le.lxx ");
}

// Ends with "WHERE ", so whoever uses it must append at least one condition.
const QString& lexicalEntryFrom()
{
    static const QString from =
        QStringLiteral("FROM lexicon_entries le LEFT JOIN strongs_summary ss ON ss.strongs_key = le.dstr WHERE ");
    return from;
}

// `selectColumns` brings its own SELECT and a trailing space, because the FROM clause is appended
// directly.
SqlStatementText lexicalEntriesSelecting(const QString& selectColumns, const StudyScopeFilter& filter,
                                         int64_t rowLimit, bool randomize)
{
    SqlConditions where = lexicalConditions(filter);
    SqlStatementText out;
    out.sql = selectColumns + lexicalEntryFrom() + where.joined() + QStringLiteral(" ORDER BY ")
            + (randomize ? QStringLiteral("RANDOM()") : QStringLiteral("le.corpus_id, le.dstr"))
            + QStringLiteral(" LIMIT ?");
    out.params = std::move(where.params);
    out.params.emplace_back(static_cast<qlonglong>(rowLimit));
    return out;
}

} // namespace

SqlStatementText lexicalEntriesStatement(const StudyScopeFilter& filter, int64_t rowLimit, bool randomize,
                                         bool requireComplete)
{
    // A complete list does without the HTML text; selecting NULL under the same column name keeps
    // the row's shape.
    return lexicalEntriesSelecting(
        QStringLiteral("SELECT DISTINCT")
            + lexicalEntryColumns(requireComplete ? QStringLiteral("NULL") : QStringLiteral("le.entry_html")),
        filter, rowLimit, randomize);
}

// The caller reads these columns by position, id first and morphology second, so their order
// matters.
SqlStatementText lexicalCandidatesStatement(const StudyScopeFilter& filter, int64_t rowLimit, bool randomize)
{
    // The entry's own primary key and a join on the summaries' primary key: every row is already
    // distinct.
    const QString columns = QStringLiteral("SELECT le.lexicon_id, le.morphology ");
    if (!randomize)
        return lexicalEntriesSelecting(columns, filter, rowLimit, false);
    // A random choice leaves out both order and limit, and `rowLimit` goes unused:
    // readLexicalStudyScope shuffles the ids in memory and cuts them itself, which needs every
    // candidate.
    SqlConditions where = lexicalConditions(filter);
    SqlStatementText out;
    out.sql = columns + lexicalEntryFrom() + where.joined();
    out.params = std::move(where.params);
    return out;
}

// `count` must equal the number of ids bound. The scope is not tested again, since the ids were
// chosen under it.
QString lexicalEntriesByIdStatement(qsizetype count, bool withHtml)
{
    return QStringLiteral("SELECT") + lexicalEntryColumns(withHtml ? QStringLiteral("le.entry_html") : QStringLiteral("NULL"))
         + lexicalEntryFrom() + QStringLiteral("le.lexicon_id IN (") + sql::placeholders(count) + QLatin1Char(')');
}

// An IN list promises no order of rows, so the caller looks them up by id to restore its own.
QString verseWordsByIdStatement(qsizetype count)
{
    return QStringLiteral("SELECT * FROM verse_words WHERE word_id IN (") + sql::placeholders(count) + QLatin1Char(')');
}

// Returns pairs of key and code instead of a number, because the codes are still to be judged in
// memory. A key with two codes gives two rows; the caller collects keys in a set, so it counts
// once if either code passes.
SqlStatementText lexicalCountStatement(const StudyScopeFilter& filter)
{
    SqlConditions where = lexicalConditions(filter);
    SqlStatementText out;
    out.sql = QStringLiteral("SELECT DISTINCT le.dstr, le.morphology FROM lexicon_entries le "
                             "LEFT JOIN strongs_summary ss ON ss.strongs_key = le.dstr WHERE ")
            + where.joined();
    out.params = std::move(where.params);
    return out;
}

// Lists the values of one dimension that fit the other morphology choices, most frequent first. It
// reads the interpreter table alone, so books, keys, frequencies and the pattern do not affect the
// list or its counts.
SqlStatementText morphFilterOptionsStatement(MorphDimension dimension, const StudyScopeFilter& filter)
{
    SqlConditions where;
    addListCondition(where, QStringLiteral("m.source_system"),
                     QStringList{QStringLiteral("OT_WORD"), QStringLiteral("NT_WORD")});
    // Leaves out this dimension's own code; otherwise the list would shrink to the value already
    // chosen.
    addMorphFilterWhere(where, filter, dimension);
    addExcludeProperNounsWhere(where, filter);
    const QString code = morphColumn(dimension);
    const QString label = morphColumn(dimension, true);
    SqlStatementText out;
    // Grouping by code and label gives a code with two labels two rows. The conditions added in
    // this text bind nothing, so the values gathered above still match their placeholders.
    out.sql = QStringLiteral("SELECT ") + code + QStringLiteral(" AS code, ") + label
            + QStringLiteral(" AS label, SUM(m.occurrence_count) AS count FROM morph_code_interpreter m WHERE ")
            + where.joined() + QStringLiteral(" AND ") + code + QStringLiteral(" IS NOT NULL AND TRIM(") + code
            + QStringLiteral(") <> '' GROUP BY ") + code + QStringLiteral(", ") + label
            + QStringLiteral(" ORDER BY count DESC, label");
    out.params = std::move(where.params);
    return out;
}

} // namespace study_scope_sql

} // namespace zyv
