// Golden text and parameters of the study-scope pool SQL, and the in-memory tests beside it.
#include "data/study_scope_rules.h"
#include "data/study_scope_sql.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using namespace zyv::study_scope_sql;

// Lets a whole filter be a column of a data table, since Qt Test stores cells by meta type. It
// stands outside the namespaces because the macro specialises a Qt template.
Q_DECLARE_METATYPE(zyv::StudyScopeFilter)

namespace tst_study_scope_sql {

namespace {

// "s:H|i:5": values with their kind, since a text "5" and an integer 5 compare differently.
QString render(const std::vector<sql::Value>& params)
{
    // No parameters render as an empty text, which is what rows without bound values expect. The
    // order is kept, because parameters are matched to their question marks by position.
    QStringList out;
    for (const auto& v : params) {
        // Both integer widths count as one kind, so a test does not depend on whether a book
        // number was bound as 32 or 64 bits. Everything else is marked as text.
        const bool integer = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
        out << (integer ? QStringLiteral("i:") : QStringLiteral("s:")) + v.toString();
    }
    return out.join(QLatin1Char('|'));
}

// Allows a filter to be built inside a row. Each callback names just the fields that matter for
// its case, and the rest stay at their defaults.
StudyScopeFilter make(const std::function<void(StudyScopeFilter&)>& fill)
{
    StudyScopeFilter f;
    fill(f);
    return f;
}

// Present even for an empty filter, so the text after WHERE is never empty and further conditions
// can be appended with AND.
const QString kBase = QStringLiteral("vw.morphology IS NOT NULL");
// An entry without a lemma, gloss or morphology is never in scope. Blank text counts as missing,
// hence the TRIM beside each null test.
const QString kLexBase = QStringLiteral(
    "le.lemma IS NOT NULL AND TRIM(le.lemma) <> '' AND le.gloss IS NOT NULL AND TRIM(le.gloss) <> '' AND "
    "le.morphology IS NOT NULL AND TRIM(le.morphology) <> ''");
// COALESCE matters most under NOT: with a bare NULL flag the whole OR could become NULL, NOT NULL
// is NULL again, and an exclusion of names would silently drop ordinary words too.
const QString kFlags = QStringLiteral(
    "COALESCE(m.is_proper_name, 0) = 1 OR COALESCE(m.is_location, 0) = 1 OR COALESCE(m.is_person, 0) = 1 "
    "OR COALESCE(m.proper_type_code, '') = 'g'");
// The interpretation is an inner join, so words with an unknown code disappear; the summary is a
// left join, so words without a frequency stay until a frequency condition asks for one.
const QString kFrom = QStringLiteral(
    "FROM verse_words vw JOIN morph_code_interpreter m ON m.raw_code = vw.morphology AND m.source_system = "
    "CASE WHEN vw.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END "
    "LEFT JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key");

} // namespace

// Needs no database: the builders are compared with exact text, so spacing, brackets and the order
// of clauses are all part of the expectation. Each function ending in _data fills the rows for the
// test of the same name, which runs once per row.
class TestStudyScopeSql : public QObject {
    Q_OBJECT
private slots:
    void verseWordConditions_data();
    void verseWordConditions();
    void lexicalConditions_data();
    void lexicalConditions();
    void morphOptions_data();
    void morphOptions();
    void statements();
    void morphColumns();
    void withStrongsKeysKeepsTheRest();
    void properName_data();
    void properName();
    void lexicalPartOfSpeech_data();
    void lexicalPartOfSpeech();
    void lexicalMorphology_data();
    void lexicalMorphology();
};

void TestStudyScopeSql::verseWordConditions_data()
{
    QTest::addColumn<StudyScopeFilter>("filter");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("params");

    QTest::newRow("empty") << StudyScopeFilter{} << kBase << "";
    QTest::newRow("single language wins over list")
        << make([](auto& f) { f.languageCode = "H"; f.languageCodes = {"G"}; })
        << kBase + " AND m.language_code = ?" << "s:H";
    // Blanks are trimmed, the star and the empty entry are dropped, and the second G is recognised
    // as a duplicate only after trimming. Two placeholders remain for five entries.
    QTest::newRow("language list cleaned")
        << make([](auto& f) { f.languageCodes = {" G ", "H", "*", "", "G"}; })
        << kBase + " AND m.language_code IN (?,?)" << "s:G|s:H";
    QTest::newRow("language star is no code, list then applies")
        << make([](auto& f) { f.languageCode = "*"; f.languageCodes = {"A"}; })
        << kBase + " AND m.language_code IN (?)" << "s:A";
    // The precedence is the reverse of the language's: here the list beats the single code. Known
    // parts of speech are written into the text as literals, so no parameter is bound.
    QTest::newRow("part-of-speech list wins")
        << make([](auto& f) { f.partOfSpeechCode = "N"; f.partOfSpeechCodes = {"V"}; })
        << kBase + " AND (UPPER(m.part_of_speech_code) = 'V')" << "";
    // X has no rule of its own, so it is bound as it stands and compared exactly, next to the
    // fixed condition for nouns.
    QTest::newRow("noun and other code")
        << make([](auto& f) { f.partOfSpeechCodes = {"N", "X"}; })
        << kBase + " AND (UPPER(m.part_of_speech_code) = 'N' OR m.part_of_speech_code IN (?))" << "s:X";
    // Names with a rule are recognised in any case: "a" gives the adjective rule, R the one for
    // PREP and "c" the one for conjunctions. Codes without a rule, Prt and x, share one IN list at
    // the end and keep their spelling.
    QTest::newRow("every named part of speech")
        << make([](auto& f) { f.partOfSpeechCodes = {"a", "ADV", "R", "c", " * ", "Prt", "x"}; })
        << kBase + " AND ((UPPER(m.part_of_speech_code) IN ('A', 'NUI') OR LOWER(COALESCE(m.part_of_speech_label, '')) "
                   "LIKE '%adject%') OR (UPPER(m.part_of_speech_code) = 'ADV' OR LOWER(COALESCE(m.part_of_speech_label, "
                   "'')) LIKE 'adverb%' OR LOWER(COALESCE(m.part_of_speech_label, '')) LIKE '% greek adverb%') OR "
                   "(UPPER(m.part_of_speech_code) = 'PREP' OR LOWER(COALESCE(m.part_of_speech_label, '')) LIKE "
                   "'preposition%') OR (UPPER(m.part_of_speech_code) IN ('CONJ', 'COND') OR m.part_of_speech_code = 'c' "
                   "OR LOWER(COALESCE(m.part_of_speech_label, '')) LIKE 'conjunction%' OR "
                   "LOWER(COALESCE(m.part_of_speech_label, '')) LIKE 'conditional%') OR m.part_of_speech_code IN (?,?))"
        << "s:Prt|s:x";
    QTest::newRow("stems and dimensions in order, star adds nothing")
        << make([](auto& f) {
               // The fields are assigned out of order on purpose: clauses follow the builder's
               // fixed sequence, with the state after the case and the proper type last. The star
               // for voice and the empty mood leave no trace in text or parameters.
               f.stateCode = "c"; f.stemCode = "q"; f.tenseFormCode = "p"; f.voiceCode = "*"; f.moodCode = "";
               f.personCode = "3"; f.genderCode = "m"; f.numberCode = "s"; f.caseCode = "N"; f.languageCode = "H";
               f.partOfSpeechCode = "V"; f.properTypeCode = "P";
           })
        << kBase + " AND m.language_code = ? AND (UPPER(m.part_of_speech_code) = 'V') AND m.stem_code = ? AND "
                   "m.tense_form_code = ? AND m.person_code = ? AND m.gender_code = ? AND m.number_code = ? AND "
                   "m.case_code = ? AND m.state_code = ? AND m.proper_type_code = ?"
        << "s:H|s:q|s:p|s:3|s:m|s:s|s:N|s:c|s:P";
    // Unlike the language list, inflection codes are bound exactly as given, so a stray blank
    // leads to a comparison that includes it.
    QTest::newRow("codes are not trimmed")
        << make([](auto& f) { f.stemCode = " q"; }) << kBase + " AND m.stem_code = ?" << "s: q";
    QTest::newRow("proper type star includes names")
        << make([](auto& f) { f.properTypeCode = "*"; }) << kBase + " AND (" + kFlags + ")" << "";
    // The two conditions contradict each other, but neither is dropped. The query stays valid and
    // finds nothing, which is the result properNames() expects of the pool.
    QTest::newRow("star with exclusion: both conditions")
        << make([](auto& f) { f.properTypeCode = "*"; f.excludeProperNouns = true; })
        << kBase + " AND (" + kFlags + ") AND NOT (" + kFlags + ")" << "";
    QTest::newRow("pattern trimmed")
        << make([](auto& f) { f.morphologyPattern = " HVq* "; }) << kBase + " AND vw.morphology GLOB ?" << "s:HVq*";
    // The star is recognised after trimming. A pattern matching everything is left out instead of
    // being bound as a GLOB.
    QTest::newRow("pattern star is none") << make([](auto& f) { f.morphologyPattern = " * "; }) << kBase << "";
    // Once ranges are given, the single start book is ignored: 7 appears in neither the text nor
    // the parameters.
    QTest::newRow("two corpus ranges")
        << make([](auto& f) { f.corpusRanges = {{1, 5}, {40, 43}}; f.startBook = 7; })
        << kBase + " AND ((vw.book_id BETWEEN ? AND ?) OR (vw.book_id BETWEEN ? AND ?))" << "i:1|i:5|i:40|i:43";
    // A range open at both ends already covers every book, so the whole OR is always true and is
    // omitted. The start book is not revived in its place.
    QTest::newRow("open corpus range drops all")
        << make([](auto& f) { f.corpusRanges = {{1, 5}, {std::nullopt, std::nullopt}, {40, 43}}; f.startBook = 7; })
        << kBase << "";
    // Each range keeps only the end it has. Here the ranges overlap, 40 and up or 5 and down,
    // without being merged or reordered.
    QTest::newRow("half-open corpus ranges")
        << make([](auto& f) { f.corpusRanges = {{40, std::nullopt}, {std::nullopt, 5}}; })
        << kBase + " AND (vw.book_id >= ? OR vw.book_id <= ?)" << "i:40|i:5";
    // The chapter only limits the start book itself. Book 11 chapter 1 passes through the first
    // half, 10:3 through the second, and 10:2 fails both, where a plain chapter >= 3 would wrongly
    // reject 11:1.
    QTest::newRow("start book and chapter")
        << make([](auto& f) { f.startBook = 10; f.startChapter = 3; })
        << kBase + " AND (vw.book_id > ? OR (vw.book_id = ? AND vw.chapter >= ?))" << "i:10|i:10|i:3";
    // The start has no chapter and stays a simple comparison, while the end mirrors the rule
    // above: any chapter of book 4 passes, 5:2 passes and 5:3 does not.
    QTest::newRow("start book, end book and chapter")
        << make([](auto& f) { f.startBook = 1; f.endBook = 5; f.endChapter = 2; })
        << kBase + " AND vw.book_id >= ? AND (vw.book_id < ? OR (vw.book_id = ? AND vw.chapter <= ?))"
        << "i:1|i:5|i:5|i:2";
    QTest::newRow("chapter without book ignored")
        << make([](auto& f) { f.startChapter = 3; f.endChapter = 4; }) << kBase << "";
    // As with books, one unlimited band cancels the clause and the minimum does not step in. The
    // null test goes with it, so words without a summary row stay in the pool.
    QTest::newRow("open frequency band drops all")
        << make([](auto& f) { f.frequencyRanges = {{1, 10}, {std::nullopt, std::nullopt}}; f.minFrequency = 3; })
        << kBase << "";
    QTest::newRow("single lower band")
        << make([](auto& f) { f.frequencyRanges = {{50, std::nullopt}}; })
        << kBase + " AND ss.total_frequency IS NOT NULL AND ((ss.total_frequency >= ?))" << "i:50";
    // Bands take the place of the minimum and maximum, so 5 and 6 are not bound. The null test
    // comes first and the bands are bracketed together, which keeps their OR from spilling over
    // the other conditions.
    QTest::newRow("bands replace min and max")
        << make([](auto& f) { f.frequencyRanges = {{1, 10}, {std::nullopt, 100}}; f.minFrequency = 5; f.maxFrequency = 6; })
        << kBase + " AND ss.total_frequency IS NOT NULL AND ((ss.total_frequency BETWEEN ? AND ?) OR "
                   "(ss.total_frequency <= ?))"
        << "i:1|i:10|i:100";
    // Without bands the limits are separate conditions and the null test follows them, the
    // opposite order from the case above. The expected text fixes this.
    QTest::newRow("min and max")
        << make([](auto& f) { f.minFrequency = 10; f.maxFrequency = 100; })
        << kBase + " AND ss.total_frequency >= ? AND ss.total_frequency <= ? AND ss.total_frequency IS NOT NULL"
        << "i:10|i:100";
    // Keys are trimmed and deduplicated, yet the star stays, since it has no special meaning among
    // keys. The quote is escaped by the JSON encoding, and the single parameter keeps a deck of
    // any length within SQLite's variable limit.
    QTest::newRow("deck keys as one JSON array")
        << make([](auto& f) { f.strongsKeys = {" H430 ", "", "H430", "G3056", "*", "a\"b"}; })
        << kBase + " AND vw.strongs_key IN (SELECT value FROM json_each(?))"
        << R"(s:["H430","G3056","*","a\"b"])";
    // Fixes the full sequence: codes, exclusion of names, pattern, books, keys, frequency. If
    // clauses moved without their values, the book number 3 could end up bound to the key list.
    QTest::newRow("all clauses in order")
        << make([](auto& f) {
               f.strongsKeys = {"H1"}; f.minFrequency = 2; f.startBook = 3; f.morphologyPattern = "H*";
               f.excludeProperNouns = true; f.stemCode = "q";
           })
        << kBase + " AND m.stem_code = ? AND NOT (" + kFlags + ") AND vw.morphology GLOB ? AND vw.book_id >= ? AND "
                   "vw.strongs_key IN (SELECT value FROM json_each(?)) AND ss.total_frequency >= ? AND "
                   "ss.total_frequency IS NOT NULL"
        << R"(s:q|s:H*|i:3|s:["H1"]|i:2)";
}

void TestStudyScopeSql::verseWordConditions()
{
    QFETCH(StudyScopeFilter, filter);
    QFETCH(QString, where);
    QFETCH(QString, params);
    // Text and values are produced together and compared separately, so a failure shows at once
    // whether the condition or its binding went wrong.
    const SqlConditions c = study_scope_sql::verseWordConditions(filter);
    QCOMPARE(c.joined(), where);
    QCOMPARE(render(c.params), params);
}

void TestStudyScopeSql::lexicalConditions_data()
{
    QTest::addColumn<StudyScopeFilter>("filter");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("params");

    // The lexicon holds base forms, so the stem has no effect here. The name and pattern
    // conditions are missing from the SQL because matchesLexicalMorphology applies them to each
    // entry's code afterwards.
    QTest::newRow("empty; inflections play no part")
        << make([](auto& f) { f.stemCode = "q"; f.properTypeCode = "P"; f.morphologyPattern = "H*"; })
        << kLexBase << "";
    // The reverse of the verse-word rule: for the lexicon the language list beats the single code.
    // Languages become corpus numbers, bound as integers.
    QTest::newRow("list wins over single language")
        << make([](auto& f) { f.languageCode = "H"; f.languageCodes = {"G"}; })
        << kLexBase + " AND le.corpus_id IN (?)" << "i:2";
    // Hebrew and Aramaic share corpus 1, so Aramaic alone needs the extra test of the morphology's
    // first letter.
    QTest::newRow("Aramaic alone")
        << make([](auto& f) { f.languageCode = "A"; })
        << kLexBase + " AND le.corpus_id IN (?) AND le.morphology LIKE 'A%'" << "i:1";
    // H and A both lead to corpus 1, which is bound once; X has no corpus and vanishes. With
    // Hebrew wanted as well, the Aramaic letter test must not be added or it would remove the
    // Hebrew entries.
    QTest::newRow("corpus ids deduplicated, unknown dropped")
        << make([](auto& f) { f.languageCodes = {"H", "X", "A", "G"}; })
        << kLexBase + " AND le.corpus_id IN (?,?)" << "i:1|i:2";
    // An entry has no book of its own, so it qualifies when one of its attested forms occurs in
    // the range. EXISTS keeps it to a single row however many references match, and the entry's
    // own key serves when there is no summary row.
    QTest::newRow("books through attested forms")
        << make([](auto& f) { f.corpusRanges = {{1, 5}}; })
        << kLexBase + " AND EXISTS (SELECT 1 FROM strongs_forms sf JOIN strongs_form_refs sfr ON sfr.form_id = "
                      "sf.form_id WHERE sf.strongs_key = COALESCE(ss.strongs_key, le.dstr) AND "
                      "((sfr.book_id BETWEEN ? AND ?)))"
        << "i:1|i:5";
    QTest::newRow("reference range through attested forms")
        << make([](auto& f) { f.startBook = 6; f.endBook = 26; })
        << kLexBase + " AND EXISTS (SELECT 1 FROM strongs_forms sf JOIN strongs_form_refs sfr ON sfr.form_id = "
                      "sf.form_id WHERE sf.strongs_key = COALESCE(ss.strongs_key, le.dstr) AND "
                      "sfr.book_id >= ? AND sfr.book_id <= ?)"
        << "i:6|i:26";
    // The subquery has to go entirely. Left in without a book condition, it would still demand an
    // attested form and lose entries that have none.
    QTest::newRow("open range: no EXISTS")
        << make([](auto& f) { f.corpusRanges = {{std::nullopt, std::nullopt}}; }) << kLexBase << "";
    // The frequency comes from the summary, then from the entry, then falls to 0. The same
    // expression replaces the plain column throughout the band clause, including its null test.
    QTest::newRow("keys and frequency")
        << make([](auto& f) { f.strongsKeys = {"H430"}; f.frequencyRanges = {{10, 100}}; })
        << kLexBase + " AND le.dstr IN (SELECT value FROM json_each(?)) AND "
                      "COALESCE(ss.total_frequency, le.dstr_freq, 0) IS NOT NULL AND "
                      "((COALESCE(ss.total_frequency, le.dstr_freq, 0) BETWEEN ? AND ?))"
        << R"(s:["H430"]|i:10|i:100)";
    // The expression cannot be null because it ends in 0, so no further test is added. An entry
    // without any known frequency counts as 0 and fails a minimum of 10.
    QTest::newRow("min alone, no extra not-null")
        << make([](auto& f) { f.minFrequency = 10; })
        << kLexBase + " AND COALESCE(ss.total_frequency, le.dstr_freq, 0) >= ?" << "i:10";
}

void TestStudyScopeSql::lexicalConditions()
{
    QFETCH(StudyScopeFilter, filter);
    QFETCH(QString, where);
    QFETCH(QString, params);
    const SqlConditions c = study_scope_sql::lexicalConditions(filter);
    QCOMPARE(c.joined(), where);
    QCOMPARE(render(c.params), params);
}

void TestStudyScopeSql::morphOptions_data()
{
    // The dimension travels as an int and is cast back in the test, which saves declaring the enum
    // as a meta type.
    QTest::addColumn<int>("dimension");
    QTest::addColumn<StudyScopeFilter>("filter");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("params");

    // Builds the expected statement from the parts that vary. Grouping by code and label together
    // means that one code with two labels gives two options, each with its own total.
    const auto stmt = [](const QString& code, const QString& label, const QString& where) {
        return "SELECT " + code + " AS code, " + label + " AS label, SUM(m.occurrence_count) AS count FROM "
               "morph_code_interpreter m WHERE m.source_system IN (?,?)" + where + " AND " + code +
               " IS NOT NULL AND TRIM(" + code + ") <> '' GROUP BY " + code + ", " + label +
               " ORDER BY count DESC, label";
    };
    // The statement reads the interpreter table alone, so pattern, keys, frequency and books
    // cannot apply and leave no trace. Its own stem is skipped as well; the language and the
    // exclusion of names remain, since both rest on interpreter columns.
    QTest::newRow("stem skips its own code, keeps the others")
        << int(MorphDimension::stem)
        << make([](auto& f) {
               f.stemCode = "q"; f.languageCode = "H"; f.morphologyPattern = "H*"; f.strongsKeys = {"H1"};
               f.minFrequency = 3; f.corpusRanges = {{1, 5}}; f.excludeProperNouns = true;
           })
        << stmt("m.stem_code", "m.stem_label", " AND m.language_code = ? AND NOT (" + kFlags + ")")
        << "s:OT_WORD|s:NT_WORD|s:H";
    // Only a concrete code counts as the dimension's own choice. The star is a condition on the
    // name flags and is kept, so just the types of names are offered.
    QTest::newRow("proper type keeps the inclusion")
        << int(MorphDimension::properType) << make([](auto& f) { f.properTypeCode = "*"; })
        << stmt("m.proper_type_code", "m.proper_type_label", " AND (" + kFlags + ")") << "s:OT_WORD|s:NT_WORD";
    QTest::newRow("part of speech skips its rule")
        << int(MorphDimension::partOfSpeech) << make([](auto& f) { f.partOfSpeechCodes = {"N"}; f.caseCode = "G"; })
        << stmt("m.part_of_speech_code", "m.part_of_speech_label", " AND m.case_code = ?")
        << "s:OT_WORD|s:NT_WORD|s:G";
    // Both ways of choosing a language must be skipped, otherwise the list would narrow the
    // options once the single code was ignored.
    QTest::newRow("language skips single code and list")
        << int(MorphDimension::language) << make([](auto& f) { f.languageCode = "H"; f.languageCodes = {"G"}; })
        << stmt("m.language_code", "m.language_label", "") << "s:OT_WORD|s:NT_WORD";
}

void TestStudyScopeSql::morphOptions()
{
    QFETCH(int, dimension);
    QFETCH(StudyScopeFilter, filter);
    QFETCH(QString, sql);
    QFETCH(QString, params);
    // The statement always binds the two source systems first, which is why they head the
    // parameters of each row.
    const auto s = morphFilterOptionsStatement(static_cast<MorphDimension>(dimension), filter);
    QCOMPARE(s.sql, sql);
    QCOMPARE(render(s.params), params);
}

void TestStudyScopeSql::statements()
{
    StudyScopeFilter f;
    f.languageCode = "H";

    auto pool = scopedVerseWordsStatement(f, 40, true);
    // The limit is bound and not written into the text, and it comes last, after the values of the
    // conditions.
    QCOMPARE(pool.sql, "SELECT vw.* " + kFrom + " WHERE " + kBase + " AND m.language_code = ? ORDER BY RANDOM() LIMIT ?");
    QCOMPARE(render(pool.params), QStringLiteral("s:H|i:40"));
    pool = scopedVerseWordsStatement(f, 10, false);
    // The word number is the final sort key, so words of one verse keep their order and a limit
    // cuts at a predictable place.
    QVERIFY(pool.sql.endsWith(" ORDER BY vw.book_id, vw.chapter, vw.verse, vw.word_num LIMIT ?"));

    auto count = verseWordCountStatement(f);
    // By default distinct Strong's keys are counted inside SQLite, and words with a null or blank
    // key are left out.
    QCOMPARE(count.sql, "SELECT COUNT(DISTINCT vw.strongs_key) AS count " + kFrom + " WHERE " + kBase +
                            " AND m.language_code = ? AND vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key) <> ''");
    // Excluding names changes the shape of the statement as well as its conditions: it now returns
    // rows, because the final decision on names falls in memory. The morphology and key are
    // selected for that test, and item_key identifies what is counted.
    f.useContextForms = true;
    f.excludeProperNouns = true;
    count = verseWordCountStatement(f);
    QCOMPARE(count.sql, "SELECT DISTINCT vw.original_word || '|' || IFNULL(vw.morphology, '') AS item_key, "
                        "vw.morphology AS morphology, vw.strongs_key AS strongs_key " + kFrom + " WHERE " + kBase + " AND m.language_code = ? AND NOT (" +
                            kFlags + ") AND vw.original_word IS NOT NULL AND TRIM(vw.original_word) <> ''");
    QCOMPARE(render(count.params), QStringLiteral("s:H"));

    const auto complete = lexicalEntriesStatement(StudyScopeFilter{}, 1501, false, true);
    // The HTML column is still selected, but as NULL, so the list stays light while rows keep the
    // same columns for reading. The dstr_freq returned is the same expression that the frequency
    // conditions compare.
    QCOMPARE(complete.sql,
             "SELECT DISTINCT le.lexicon_id, le.corpus_id, le.dstr, COALESCE(ss.total_frequency, le.dstr_freq, 0) AS "
             "dstr_freq, le.e_strong, le.lemma, le.transliteration, le.morphology, le.gloss, NULL AS entry_html, le.root, "
             "le.syn_pattern, le.dia_pattern, le.lxx FROM lexicon_entries le LEFT JOIN strongs_summary ss ON "
             "ss.strongs_key = le.dstr WHERE " + kLexBase + " ORDER BY le.corpus_id, le.dstr LIMIT ?");
    QCOMPARE(render(complete.params), QStringLiteral("i:1501"));
    // With the last flag off the entry's HTML is read in full, and the random order replaces the
    // one by corpus and key.
    const auto random = lexicalEntriesStatement(StudyScopeFilter{}, 60, true, false);
    QVERIFY(random.sql.contains("le.gloss, le.entry_html AS entry_html,"));
    QVERIFY(random.sql.endsWith(" ORDER BY RANDOM() LIMIT ?"));

    // Returns the rows instead of a number, because the morphology still has to pass the test in
    // memory before an entry may be counted.
    QCOMPARE(lexicalCountStatement(StudyScopeFilter{}).sql,
             "SELECT DISTINCT le.dstr, le.morphology FROM lexicon_entries le LEFT JOIN strongs_summary ss ON "
             "ss.strongs_key = le.dstr WHERE " + kLexBase);
}

void TestStudyScopeSql::morphColumns()
{
    // The names stand in the order of allMorphDimensions and are matched by position, so adding or
    // moving a dimension there means changing this list as well.
    const QStringList codes = {"language", "part_of_speech", "stem", "tense_form", "voice", "mood",
                               "person", "gender", "number", "case", "state", "proper_type"};
    for (size_t i = 0; i < allMorphDimensions.size(); ++i) {
        QCOMPARE(morphColumn(allMorphDimensions[i]), "m." + codes.at(qsizetype(i)) + "_code");
        QCOMPARE(morphColumn(allMorphDimensions[i], true), "m." + codes.at(qsizetype(i)) + "_label");
    }
}

void TestStudyScopeSql::withStrongsKeysKeepsTheRest()
{
    StudyScopeFilter f;
    f.stemCode = "q";
    f.corpusRanges = {{1, 5}};
    f.useContextForms = true;
    f.strongsKeys = {"H1"};
    // Returns a changed copy. The keys are replaced, not merged: H1 is gone from the copy, while
    // the original filter still has it at the end.
    const StudyScopeFilter g = f.withStrongsKeys({" H2 ", "H2"});
    // Trimming and deduplication happen only when the SQL is built, so the filter itself gives
    // back what it was given, blank and duplicate included.
    QCOMPARE(g.strongsKeys, QStringList({" H2 ", "H2"}));   // kept as given
    QCOMPARE(g.stemCode, f.stemCode);
    QCOMPARE(g.corpusRanges.size(), size_t(1));
    QVERIFY(g.useContextForms);
    QCOMPARE(f.strongsKeys, QStringList({"H1"}));
}

void TestStudyScopeSql::properName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("proper");
    QTest::newRow("greek marker P") << "G:N-M-P" << true;
    QTest::newRow("greek common noun") << "G:N-NSM" << false;
    QTest::newRow("hebrew proper, lower case") << "HNpm" << true;
    // Gentilics, words for members of a people, count as names although the third letter is g and
    // not p.
    QTest::newRow("hebrew gentilic") << "HNgmsa" << true;
    QTest::newRow("hebrew common") << "HNcmsa" << false;
    QTest::newRow("indeclinable proper") << "G:N-PRI" << true;
    // The same letter P that marks a name at the end of G:N-M-P means nothing in the first part,
    // so position matters as well as the letter.
    QTest::newRow("marker in first part only") << "G:P-NSM" << false;
    QTest::newRow("second piece after slash") << "HR/ANpm" << true;
    QTest::newRow("gentilic after the article") << "HTd/Ngmsa" << true;
    // The code is judged piece by piece, so the noun is found behind any number of prefixes.
    // Looking only at the start would see a conjunction here and miss the gentilic.
    QTest::newRow("gentilic after two prefixes") << "HC/Td/Ngmpa" << true;
    QTest::newRow("name after the conjunction") << "HC/Npm" << true;
    QTest::newRow("Aramaic gentilic, suffix after") << "ANgmpd/Td" << true;
    QTest::newRow("common noun after a prefix") << "HC/Td/Ncmsa" << false;
    // The suffix piece Sp3ms has a p in second place, but it follows an S and not an N, so it does
    // not turn the common noun into a name.
    QTest::newRow("suffix after a common noun") << "HNcmsc/Sp3ms" << false;
    // Plus signs divide a code as slashes do; the piece N-LI is then recognised by itself,
    // whatever stands before it.
    QTest::newRow("plus and backslash split") << "X+N-LI" << true;
    QTest::newRow("lexicon location") << "H:N-L" << true;
    QTest::newRow("lexicon proper") << "H:Np" << true;
    QTest::newRow("lexicon gentilic, Aramaic") << "A:Ng" << true;
    QTest::newRow("lexicon gentilic adjective") << "H:Ag" << true;
    QTest::newRow("lexicon adjective") << "H:A" << false;
    QTest::newRow("lexicon common") << "H:N" << false;
    // Guards the neighbouring case: Pr begins like a marker for names but must not be taken for
    // one.
    QTest::newRow("lexicon pronoun") << "H:Pr" << false;
    QTest::newRow("older lexicon proper") << "H:n-pr-m" << true;
    // An entry may list several senses, and one proper sense is enough to make it a name, even
    // behind a common one.
    QTest::newRow("older lexicon, second sense") << "H:n-m n-pr-loc" << true;
    QTest::newRow("older lexicon common") << "H:n-m n-f" << false;
    QTest::newRow("Greek name the corpus tool marks") << "G:N-P" << true;
    QTest::newRow("empty") << "  " << false;
}

void TestStudyScopeSql::properName()
{
    QFETCH(QString, code);
    QFETCH(bool, proper);
    QCOMPARE(isProperNameMorphology(code), proper);
    // A missing code is never a name, so callers can hand over an optional column without checking
    // it first.
    QVERIFY(!isProperNameMorphology(std::nullopt));
}

void TestStudyScopeSql::lexicalPartOfSpeech_data()
{
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("code");
    QTest::newRow("PREP-X") << "PREP-X" << "PREP";
    QTest::newRow("V-PAI") << "V-PAI" << "V";
    QTest::newRow("CONJ") << "CONJ" << "CONJ";
    // A known code must fill the whole part before the hyphen, as PREP does in PREP-X. ADVERB only
    // begins with ADV, so it is not read as that code and falls back to its first letter, A.
    QTest::newRow("ADVERB is no ADV") << "ADVERB" << "A";
    QTest::newRow("empty") << "" << "";
}

void TestStudyScopeSql::lexicalPartOfSpeech()
{
    QFETCH(QString, rest);
    QFETCH(QString, code);
    QCOMPARE(lexicalPartOfSpeechCode(rest), code);
}

void TestStudyScopeSql::lexicalMorphology_data()
{
    QTest::addColumn<StudyScopeFilter>("filter");
    QTest::addColumn<QString>("morphology");
    QTest::addColumn<bool>("matches");

    // A blank code fails even when the filter asks for nothing, in line with the SQL, which leaves
    // out entries without a morphology.
    QTest::newRow("empty fails") << StudyScopeFilter{} << " " << false;
    QTest::newRow("no filter") << StudyScopeFilter{} << "H:N-M" << true;
    QTest::newRow("language prefix") << make([](auto& f) { f.languageCodes = {"A", "G"}; }) << "G:V" << true;
    QTest::newRow("language mismatch") << make([](auto& f) { f.languageCode = "H"; }) << "A:N-M" << false;
    // The empty entry is not removed here as it is in the SQL list: it acts as a prefix that fits
    // any code, so H:V passes although only G is named.
    QTest::newRow("empty language code matches") << make([](auto& f) { f.languageCodes = {"", "G"}; }) << "H:V" << true;
    // NUI is read by its first letter as N, so the adjective filter rejects it. In the verse-word
    // SQL the same filter accepts NUI, a difference between the two paths that this row records.
    QTest::newRow("NUI entry reads as N") << make([](auto& f) { f.partOfSpeechCode = "a"; }) << "H:NUI" << false;
    QTest::newRow("part of speech list") << make([](auto& f) { f.partOfSpeechCodes = {"R", "V"}; }) << "G:PREP" << true;
    QTest::newRow("conj and c") << make([](auto& f) { f.partOfSpeechCodes = {"C"}; }) << "G:CONJ" << true;
    // The adverb filter also accepts the entry code D, so the two need not be spelled alike to
    // match.
    QTest::newRow("adv takes D") << make([](auto& f) { f.partOfSpeechCodes = {"ADV"}; }) << "G:D" << true;
    QTest::newRow("noun is no verb") << make([](auto& f) { f.partOfSpeechCodes = {"V"}; }) << "H:N-M" << false;
    // The question mark stands for exactly one character and the pattern must cover the whole
    // code: N takes the place of the mark and M that of the star.
    QTest::newRow("pattern over the whole text") << make([](auto& f) { f.morphologyPattern = "H:?-*"; }) << "H:N-M" << true;
    QTest::newRow("pattern is case-sensitive") << make([](auto& f) { f.morphologyPattern = "h:*"; }) << "H:N-M" << false;
    // A dot is literal. If the pattern went into a regular expression unescaped, the dot would
    // accept the x and this row would match.
    QTest::newRow("pattern escapes dots") << make([](auto& f) { f.morphologyPattern = "H.N*"; }) << "HxN-M" << false;
    QTest::newRow("proper only") << make([](auto& f) { f.properTypeCode = "*"; }) << "H:N-M" << false;
    // The same code as in the row before, with a final P, now passes, so the star depends on the
    // marker and not on the noun itself.
    QTest::newRow("proper only, proper") << make([](auto& f) { f.properTypeCode = "*"; }) << "H:N-M-P" << true;
}

void TestStudyScopeSql::lexicalMorphology()
{
    QFETCH(StudyScopeFilter, filter);
    QFETCH(QString, morphology);
    QFETCH(bool, matches);
    QCOMPARE(matchesLexicalMorphology(filter, morphology), matches);
}

ZYV_TEST_MAIN(TestStudyScopeSql)
} // namespace tst_study_scope_sql
#include "tst_study_scope_sql.moc"
