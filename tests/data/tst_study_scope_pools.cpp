// The study-scope pools over the fixture corpus, and over the real corpus when it is built.
#include "data/study_scope_queries.h"
#include "data/study_scope_rules.h"
#include "data/study_scope_sql.h"
#include "platform/records/record_error.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace tst_study_scope_pools {

namespace {

// Renders the pool as word ids in the order it was returned, so comparing it with a literal list
// checks both membership and sorting, and a failed comparison prints readable ids.
QStringList words(const std::vector<VerseWord>& pool)
{
    QStringList out;
    for (const auto& w : pool)
        out << QString::number(w.wordId);
    return out;
}

// Like words(), but for lexicon entries: the dstr keys in returned order, so the expected lists
// below pin the sort as well as the content.
QStringList keys(const std::vector<LexiconEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.dstr;
    return out;
}

// The verse-word count as the per-word statement and the in-memory proper-name test give it,
// whatever path scopedWordPoolCount takes.
int64_t perWordCount(sql::Database& db, const StudyScopeFilter& filter)
{
    // The statement comes in two shapes. Without a condition on names SQLite does the counting and
    // returns one row with a "count" column; with one it returns a row for each candidate,
    // carrying item_key, morphology and strongs_key for the test in memory.
    const auto statement = study_scope_sql::verseWordCountStatement(filter);
    const auto rows = db.query(statement.sql, statement.params);
    // A star asks for names only. Any other proper type code is an ordinary equality in the SQL
    // and needs no second test here.
    const bool properOnly = filter.properTypeCode && *filter.properTypeCode == "*";
    if (!filter.excludeProperNouns && !properOnly)
        return rows.front().integer("count");
    // Names by the lexicon's marks as well as by each word's code.
    QSet<QString> names;
    // Only the exclusion consults the lexicon; names-only goes by the word's code alone. The table
    // check is needed because some tests drop lexicon_entries, and then the codes have to decide
    // on their own.
    if (filter.excludeProperNouns && db.hasTable(QStringLiteral("lexicon_entries")))
        for (const auto& row : db.query("SELECT dstr FROM lexicon_entries WHERE morphology IN ('G:N-P') "
                                        "OR morphology GLOB '[HA]:N[pg]*' OR morphology GLOB '[HA]:Ag*' "
                                        "OR morphology LIKE '%n-pr%'"))
            names.insert(row.text("dstr"));
    // A set, because the rows are distinct over three columns while the count is over one. The
    // same form and code under two Strong's keys gives two rows but one item, and the item counts
    // as soon as one of its rows passes.
    QSet<QString> items;
    for (const auto& row : rows) {
        // A word without a key cannot be ruled out by the lexicon, so it falls through to the test
        // of its own code.
        if (const auto key = row.optText("strongs_key"); key && names.contains(*key))
            continue;
        const bool isProper = isProperNameMorphology(row.optText("morphology"));
        // With both wishes set, a name fails the first half and a common word the second, so
        // nothing is left and the count is 0.
        if ((filter.excludeProperNouns && isProper) || (properOnly && !isProper))
            continue;
        items.insert(row.text("item_key"));
    }
    return items.size();
}

// Lets a filter be written as one expression inside a table of cases. Fields the callback leaves
// alone keep their defaults, which add no condition.
StudyScopeFilter make(const std::function<void(StudyScopeFilter&)>& fill)
{
    StudyScopeFilter f;
    fill(f);
    return f;
}

// Filters whose count reads verse words (context forms, or keys and codes once the lexicon is gone).
std::vector<std::pair<const char*, StudyScopeFilter>> verseWordCountFilters()
{
    return {
        {"context", make([](auto& f) { f.useContextForms = true; })},
        {"context without names", make([](auto& f) { f.useContextForms = true; f.excludeProperNouns = true; })},
        {"context names only", make([](auto& f) { f.useContextForms = true; f.properTypeCode = "*"; })},
        {"names both ways", make([](auto& f) { f.useContextForms = true; f.properTypeCode = "*"; f.excludeProperNouns = true; })},
        {"hebrew qal", make([](auto& f) { f.useContextForms = true; f.languageCode = "H"; f.partOfSpeechCode = "V"; f.stemCode = "q"; })},
        {"pattern", make([](auto& f) { f.useContextForms = true; f.morphologyPattern = "H*"; f.excludeProperNouns = true; })},
        {"keys", make([](auto& f) { f.useContextForms = true; f.strongsKeys = {"H430", "G3056", "H3068"}; f.excludeProperNouns = true; })},
        {"frequency band", make([](auto& f) { f.useContextForms = true; f.frequencyRanges = {{2, 50}}; f.excludeProperNouns = true; })},
        {"minimum frequency", make([](auto& f) { f.useContextForms = true; f.minFrequency = 3; })},
        {"book range", make([](auto& f) { f.useContextForms = true; f.corpusRanges = {{1, 5}}; f.excludeProperNouns = true; })},
        {"greek keys by key", make([](auto& f) { f.languageCode = "G"; f.excludeProperNouns = true; })},
    };
}

} // namespace

// Qt Test calls init() before each test function, so each one starts from a newly written corpus.
// That is what allows tests to insert words, change interpretations or drop the lexicon without
// affecting the ones that follow.
class TestStudyScopePools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void verseWordPools();
    void properNames();
    void deckOfAnySize();
    void lexicalPools();
    void completeLexicalList();
    void poolCounts();
    void morphOptions();
    void withoutLexicon();
    void overtakenCountStops();
    void countsByCodeMatchPerWord();
    void realCorpusCounts();
    void realCorpusNamesLeftOut();

private:
    // Declared before m_db on purpose: members are destroyed in reverse order, so at the end the
    // connection object goes before the directory that holds its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sql::Database> m_db;
};

void TestStudyScopePools::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath("corpus.sqlite");
    test::writeFixtureCorpus(path);
    m_db = sql::Database::open(path);
    // The fixture's interpreter knows languages and parts of speech; give the Hebrew verbs a stem.
    m_db->exec("UPDATE morph_code_interpreter SET stem_code = 'q', stem_label = 'Qal' WHERE raw_code GLOB 'HVq*'");
}

void TestStudyScopePools::verseWordPools()
{
    StudyScopeFilter qal;
    qal.languageCode = "H";
    qal.partOfSpeechCode = "V";
    qal.stemCode = "q";
    // Without the random flag the pool comes in reading order (book, chapter, verse, word number),
    // so exact id lists can be expected, and a limit of 1 must return the first of them.
    QCOMPARE(words(scopedVerseWords(*m_db, qal, 10, false)), QStringList({"2", "9"}));
    QCOMPARE(words(scopedVerseWords(*m_db, qal, 1, false)), QStringList({"2"}));
    // SQLite reads a negative LIMIT as no limit at all, so an empty result shows that -5 was not
    // simply handed through to mean the whole pool.
    QVERIFY(scopedVerseWords(*m_db, qal, -5, false).empty());
    // A random draw has no fixed order. With a limit above the pool size its length is still
    // certain, so only that is compared.
    QCOMPARE(scopedVerseWords(*m_db, qal, 10, true).size(), size_t(2));

    StudyScopeFilter greekNouns;
    greekNouns.languageCodes = {"G"};
    greekNouns.partOfSpeechCodes = {"N"};
    // Both ends of a range are inclusive, so {43, 43} means exactly book 43.
    greekNouns.corpusRanges = {{43, 43}};
    QCOMPARE(scopedVerseWords(*m_db, greekNouns, 100, false).size(), size_t(8));
    greekNouns.minFrequency = 3;   // λόγος ×3, θεός ×3 (two spellings)
    // The frequency belongs to the Strong's key and not to the spelling, so the two spellings of
    // θεός share one total of 3 and stay in. Of the eight nouns, two have keys below the minimum
    // and drop out.
    QCOMPARE(scopedVerseWords(*m_db, greekNouns, 100, false).size(), size_t(6));

    StudyScopeFilter pattern;
    // The pattern is a GLOB over the whole code: the slash is literal and the star takes the rest,
    // so only codes that begin with exactly HTd/ match.
    pattern.morphologyPattern = "HTd/*";
    QCOMPARE(words(scopedVerseWords(*m_db, pattern, 10, false)), QStringList({"5", "7"}));

    StudyScopeFilter genesis12;
    genesis12.startBook = 1;
    genesis12.endBook = 1;
    // Start chapter 1 in book 1 together with end book 1 covers the entire book: later books pass
    // the start condition but are stopped by the end condition.
    genesis12.startChapter = 1;
    QCOMPARE(scopedVerseWords(*m_db, genesis12, 100, false).size(), size_t(10));
}

void TestStudyScopePools::properNames()
{
    // A proper name in Psalm 119:1, flagged by the interpreter and by its code.
    m_db->exec("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) VALUES (1000, 1, 27, 119, 1, 3, 'יְהוָה', 'H3068', 'HNpm')");
    // The interpreter row is as necessary as the word. Pools join each word to its code's
    // interpretation by code and source system, OT_WORD for corpus 1, so a word whose code has no
    // such row never appears.
    m_db->exec("INSERT INTO morph_code_interpreter (id, source_system, raw_code, normalized_code, occurrence_count, "
               "language_code, part_of_speech_code, proper_type_code, is_proper_name, sort_order) "
               "VALUES (9000, 'OT_WORD', 'HNpm', 'HNpm', 1, 'H', 'N', 'P', 1, 9000)");
    StudyScopeFilter psalm;
    psalm.corpusRanges = {{27, 27}};
    QCOMPARE(scopedVerseWords(*m_db, psalm, 10, false).size(), size_t(3));
    // Switching on context forms makes the count read verse words instead of the lexicon. The copy
    // inside the lambda leaves psalm unchanged for the filters derived from it below.
    QCOMPARE(scopedWordPoolCount(*m_db, [&] { auto f = psalm; f.useContextForms = true; return f; }()), 3);

    StudyScopeFilter without = psalm;
    without.excludeProperNouns = true;
    // Words 11 and 12 are the fixture's own; only the inserted word 1000 goes. The pool and the
    // count are checked side by side because they must agree on what a name is.
    QCOMPARE(words(scopedVerseWords(*m_db, without, 10, false)), QStringList({"11", "12"}));
    without.useContextForms = true;
    QCOMPARE(scopedWordPoolCount(*m_db, without), 2);

    StudyScopeFilter only = psalm;
    // The star is no code to compare with: it selects by the interpreter's name flags, so it finds
    // names whatever their proper type is.
    only.properTypeCode = "*";
    QCOMPARE(words(scopedVerseWords(*m_db, only, 10, false)), QStringList({"1000"}));
    only.useContextForms = true;
    QCOMPARE(scopedWordPoolCount(*m_db, only), 1);
    only.excludeProperNouns = true;   // both at once leave nothing
    QVERIFY(scopedVerseWords(*m_db, only, 10, false).empty());
    QCOMPARE(scopedWordPoolCount(*m_db, only), 0);

    // The 4× fetch: limit 1 over proper-only still finds the name behind two common words.
    StudyScopeFilter single = psalm;
    single.properTypeCode = "*";
    QCOMPARE(words(scopedVerseWords(*m_db, single, 1, false)), QStringList({"1000"}));
}

void TestStudyScopePools::deckOfAnySize()
{
    // Far past SQLite's limit of bound variables: the keys travel as one JSON array.
    QStringList deck;
    // Produces H100000X to H139999X, keys meant only to fill the deck. With the two real ones
    // below it holds 40002 keys, and the results must come from those two.
    for (int i = 0; i < 40000; ++i)
        deck << QStringLiteral("H%1X").arg(100000 + i);
    // The padded key has to be found too, since deck keys are trimmed before they are matched.
    deck << "G3056" << " H430 ";
    StudyScopeFilter f;
    f.strongsKeys = deck;
    QCOMPARE(scopedVerseWords(*m_db, f, 100, false).size(), size_t(5));
    QCOMPARE(scopedWordPoolCount(*m_db, f), 2);
    // The deck names G3056 first, yet H430 leads: entries are ordered by corpus and then by key,
    // and the order of the deck has no influence.
    QCOMPARE(keys(lexicalEntriesForStudyScope(*m_db, f, 10, false)), QStringList({"H430", "G3056"}));
}

void TestStudyScopePools::lexicalPools()
{
    StudyScopeFilter nouns;
    nouns.languageCode = "H";
    nouns.partOfSpeechCode = "N";
    // Keys sort as text and not by number, so H7225 precedes H776 and H8064 precedes H835. A limit
    // of 2 therefore cuts after H7225.
    QCOMPARE(keys(lexicalEntriesForStudyScope(*m_db, nouns, 10, false)),
             QStringList({"H430", "H7225", "H776", "H8064", "H835"}));
    QCOMPARE(keys(lexicalEntriesForStudyScope(*m_db, nouns, 2, false)), QStringList({"H430", "H7225"}));
    QVERIFY(lexicalEntriesForStudyScope(*m_db, nouns, 2, false).front().entryHtml.has_value());
    // A random draw keeps to the scope and its limit, reads the entries whole, and varies.
    const QStringList allNouns = {"H430", "H7225", "H776", "H8064", "H835"};
    QSet<QString> drawn;
    // Five nouns allow ten different pairs. For the variety check after the loop to fail by
    // chance, 29 further draws would all have to repeat the first pair, which is about 1 in 10^29.
    for (int i = 0; i < 30; ++i) {
        const auto entries = lexicalEntriesForStudyScope(*m_db, nouns, 2, true);
        QCOMPARE(entries.size(), size_t(2));
        // One draw must not offer the same entry twice, even though repeats between draws are
        // expected.
        QVERIFY(entries[0].dstr != entries[1].dstr);
        for (const auto& entry : entries) {
            QVERIFY2(allNouns.contains(entry.dstr), qPrintable(entry.dstr));
            QVERIFY(entry.entryHtml.has_value() && entry.lemma.has_value());
            drawn.insert(entry.dstr);
        }
    }
    QVERIFY(drawn.size() > 2);
    // With a limit above the five nouns the random draw has to return all of them. Both lists are
    // sorted first because only the membership is fixed.
    QStringList everyNoun = keys(lexicalEntriesForStudyScope(*m_db, nouns, 10, true));
    everyNoun.sort();
    QStringList sortedNouns = allNouns;
    sortedNouns.sort();
    QCOMPARE(everyNoun, sortedNouns);

    StudyScopeFilter aramaic;
    // Aramaic entries share corpus 1 with the Hebrew ones, so the corpus alone cannot separate
    // them; the language letter in the entry's morphology does.
    aramaic.languageCodes = {"A"};
    QCOMPARE(keys(lexicalEntriesForStudyScope(*m_db, aramaic, 10, false)), QStringList({"H4430"}));

    // The entry's frequency is the summary's total; books come from the attested forms.
    StudyScopeFilter genesisFrequent;
    genesisFrequent.corpusRanges = {{1, 1}};
    // A band without an upper end means 2 or more.
    genesisFrequent.frequencyRanges = {{2, std::nullopt}};
    const auto entries = lexicalEntriesForStudyScope(*m_db, genesisFrequent, 10, false);
    QCOMPARE(keys(entries), QStringList({"H430", "H776", "H853"}));
    // The fallback of -1 turns a missing frequency into a failed comparison instead of an access
    // to an empty optional.
    QCOMPARE(entries.front().dstrFreq.value_or(-1), 2);

    StudyScopeFilter preps;
    // R is the filter's code for prepositions, while the codes behind it are spelled PREP, so this
    // row depends on the translation between the two.
    preps.partOfSpeechCodes = {"R"};
    QCOMPARE(keys(lexicalEntriesForStudyScope(*m_db, preps, 10, false)), QStringList({"G1722", "G4314"}));
}

void TestStudyScopePools::completeLexicalList()
{
    StudyScopeFilter greek;
    greek.languageCode = "G";
    // The result is optional: a list means the scope is complete, and no value means the scope
    // cannot be given that way. Callers must not read the missing value as an empty scope.
    const auto all = completeLexicalEntriesForStudyScope(*m_db, greek);
    QVERIFY(all.has_value());
    QCOMPARE(all->size(), size_t(9));
    // The complete list leaves out the HTML body of each entry, unlike the limited pools in
    // lexicalPools(), which must carry it.
    QVERIFY(!all->front().entryHtml.has_value());

    StudyScopeFilter starStem = greek;
    // A star adds no condition on the stem in SQL, yet its presence is enough to refuse the
    // complete list, as are context forms and a proper type code below.
    starStem.stemCode = "*";
    QVERIFY(!completeLexicalEntriesForStudyScope(*m_db, starStem).has_value());
    StudyScopeFilter context = greek;
    context.useContextForms = true;
    QVERIFY(!completeLexicalEntriesForStudyScope(*m_db, context).has_value());
    StudyScopeFilter proper = greek;
    proper.properTypeCode = "P";
    QVERIFY(!completeLexicalEntriesForStudyScope(*m_db, proper).has_value());

    // 240 entries pass, 241 do not.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 231) "
               "INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, lemma, morphology, gloss) "
               "SELECT 5000 + i, 2, 'G' || (9000 + i), 'x', 'G:N-M', 'g' FROM n");
    // The nine Greek entries plus 231 generated ones, G9001 to G9231, make exactly 240. Falling
    // back to an empty vector makes a refusal show up as size 0.
    QCOMPARE(completeLexicalEntriesForStudyScope(*m_db, greek).value_or(std::vector<LexiconEntry>{}).size(),
             size_t(240));
    // G9999 lies outside the generated keys, so it really adds entry 241, and the whole list is
    // refused instead of being cut to 240.
    m_db->exec("INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, lemma, morphology, gloss) "
               "VALUES (6000, 2, 'G9999', 'x', 'G:N-M', 'g')");
    QVERIFY(!completeLexicalEntriesForStudyScope(*m_db, greek).has_value());
}

void TestStudyScopePools::poolCounts()
{
    StudyScopeFilter greek;
    greek.languageCode = "G";
    // Without context forms the unit of counting is the lexicon entry; the same filter with them
    // counts distinct pairs of written form and code, which is why the number rises from 9 to 12.
    QCOMPARE(scopedWordPoolCount(*m_db, greek), 9);   // lexical items
    greek.useContextForms = true;
    QCOMPARE(scopedWordPoolCount(*m_db, greek), 12);   // written form and code pairs (Ἐν and ἐν apart)

    // The stem plays no part on the lexical path.
    StudyScopeFilter qal;
    qal.languageCode = "H";
    qal.partOfSpeechCode = "V";
    qal.stemCode = "q";
    QCOMPARE(scopedWordPoolCount(*m_db, qal), 3);   // H1254A, H1254B, H1961

    // No lexicon entry passes the pattern: without keys and bands, verse words are counted…
    StudyScopeFilter pattern;
    // Lexicon codes have a colon after the language letter, as in H:N-M, so a pattern written for
    // word codes matches none of them and the lexical count is 0.
    pattern.morphologyPattern = "HVqp3*";
    QCOMPARE(scopedWordPoolCount(*m_db, pattern), 2);
    // …with keys the lexical 0 stands.
    pattern.strongsKeys = {"H1254A", "H1961"};
    QCOMPARE(scopedWordPoolCount(*m_db, pattern), 0);
    pattern.strongsKeys.clear();
    // A frequency band blocks the fallback just as keys do, so both must be absent before verse
    // words are counted in place of a lexical 0.
    pattern.frequencyRanges = {{1, 100}};
    QCOMPARE(scopedWordPoolCount(*m_db, pattern), 0);
}

void TestStudyScopePools::morphOptions()
{
    StudyScopeFilter greek;
    greek.languageCode = "G";
    greek.partOfSpeechCode = "V";   // skipped for its own dimension
    // Were the V applied to its own dimension, only the verb would be offered and the user could
    // not switch to another part of speech. Options come by falling total of occurrences, then by
    // label.
    const auto options = morphFilterOptions(*m_db, MorphDimension::partOfSpeech, greek);
    QStringList codes;
    for (const auto& o : options)
        codes << o.code + "=" + o.label;
    QCOMPARE(codes, QStringList({"N=Noun", "T=Particle", "PREP=Preposition", "V=Verb", "CONJ=Conjunction",
                                 "D=Demonstrative pronoun"}));

    StudyScopeFilter stems;
    // No interpretation has this stem, so finding Qal proves that the stem filter was skipped.
    stems.stemCode = "x";
    const auto stemOptions = morphFilterOptions(*m_db, MorphDimension::stem, stems);
    QCOMPARE(stemOptions.size(), size_t(1));
    QCOMPARE(stemOptions.front().label, QStringLiteral("Qal"));

    // A group whose count is no integer is a type error.
    m_db->exec("UPDATE morph_code_interpreter SET occurrence_count = 1.5 WHERE raw_code GLOB 'HVq*'");
    // SQLite keeps 1.5 as a REAL even in an integer column, and a sum with a REAL in it is REAL
    // too, even when the total happens to be whole. Reading it as an integer must throw, not
    // round.
    QVERIFY_THROWS_EXCEPTION(RecordError, morphFilterOptions(*m_db, MorphDimension::stem, stems));
}

void TestStudyScopePools::withoutLexicon()
{
    // From here on the database has no lexicon at all. Readers must answer with an empty pool or
    // no list instead of failing on the missing table.
    m_db->exec("DROP TABLE lexicon_entries");
    StudyScopeFilter greek;
    greek.languageCode = "G";
    QVERIFY(lexicalEntriesForStudyScope(*m_db, greek, 10, false).empty());
    QVERIFY(!completeLexicalEntriesForStudyScope(*m_db, greek).has_value());
    QCOMPARE(scopedWordPoolCount(*m_db, greek), 9);   // distinct Strong's keys of the Greek words
}

void TestStudyScopePools::overtakenCountStops()
{
    SupersedingRequests requests;
    // Each begin() hands out a check for its own request. Starting another makes the earlier check
    // report true, while the newest stays false.
    const StaleCheck first = requests.begin();
    QVERIFY(!first());
    const StaleCheck second = requests.begin();
    QVERIFY(first());
    QVERIFY(!second());

    StudyScopeFilter context;
    context.useContextForms = true;
    // This check is stale before the count begins, so the count must give up and throw; returning
    // a number would let an outdated result reach the caller.
    QVERIFY_THROWS_EXCEPTION(QueryOvertaken, scopedWordPoolCount(*m_db, context, first));
    QCOMPARE(scopedWordPoolCount(*m_db, context, second), 25);

    // Overtaken while the statement runs: enough rows that SQLite calls back several times.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
               "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) SELECT 10000 + i, 2, 44, 1, 1, i, 'w' || i, 'G1', 'G:N-NSM' FROM n");
    // The first three calls answer "still current" and the fourth "overtaken", so the count gets
    // past its early checks and is stopped later. The final comparison proves that the fourth call
    // took place.
    int calls = 0;
    const StaleCheck midway = [&calls] { return ++calls > 3; };
    QVERIFY_THROWS_EXCEPTION(QueryOvertaken, scopedWordPoolCount(*m_db, context, midway));
    QVERIFY(calls > 3);
    // The connection is usable again, without the callback.
    QCOMPARE(scopedWordPoolCount(*m_db, context), 25 + 200000);
}

void TestStudyScopePools::countsByCodeMatchPerWord()
{
    // Names by flag and by code alone, a form that holds the key separator, and a code found in both
    // corpora that passes in one and has no interpretation in the other (the per-word path decides).
    m_db->exec("INSERT INTO morph_code_interpreter (id, source_system, raw_code, normalized_code, occurrence_count, "
               "language_code, part_of_speech_code, proper_type_code, is_proper_name, sort_order) VALUES "
               "(9000, 'OT_WORD', 'HNpm', 'HNpm', 1, 'H', 'N', 'P', 1, 9000), "
               "(9001, 'OT_WORD', 'HNpl', 'HNpl', 1, 'H', 'N', NULL, NULL, 9001)");
    // Words 1001 and 1003 have the same form and code and are one item, a|b|HNpl; word 1002 is
    // another, a|HNpl. HNpl carries no name flag, so the SQL exclusion keeps it and only the test
    // of the code in memory removes it.
    m_db->exec("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) VALUES "
               "(1000, 1, 27, 119, 1, 3, 'יְהוָה', 'H3068', 'HNpm'), (1001, 1, 27, 119, 1, 4, 'a|b', 'H1', 'HNpl'), "
               "(1002, 1, 27, 119, 1, 5, 'a', 'H1', 'HNpl'), (1003, 1, 27, 119, 1, 6, 'a|b', 'H1', 'HNpl')");
    const auto filters = verseWordCountFilters();
    for (const auto& [name, filter] : filters)
        QVERIFY2(scopedWordPoolCount(*m_db, filter) == perWordCount(*m_db, filter), name);

    // HVqp3ms is a Hebrew code on a word of corpus 2, where it has no interpretation. The join
    // drops this word, so a count that judged codes without regard to the corpus would come out
    // one too high.
    m_db->exec("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) VALUES (1004, 2, 43, 1, 1, 9, 'x', 'G1', 'HVqp3ms')");
    m_db->exec("DROP TABLE lexicon_entries");   // the key counts then read verse words as well
    for (const auto& [name, filter] : filters)
        QVERIFY2(scopedWordPoolCount(*m_db, filter) == perWordCount(*m_db, filter), name);
}

void TestStudyScopePools::realCorpusCounts()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + "/assets/db/zyv.sqlite";
    // The variable is tested by itself because an unset one leaves a path starting at the root,
    // which could exist by accident.
    if (qEnvironmentVariableIsEmpty("ZYV_DATA_DIR") || !QFileInfo::exists(path))
        QSKIP("the real corpus is not built ($ZYV_DATA_DIR/assets/db/zyv.sqlite)");
    // Read-only, since this is the built corpus itself and not a copy made for the test.
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
    // Reads the first column of the single row that an aggregate query always returns. The
    // expected figures are thus computed by handwritten SQL, independent of the statement builder
    // under test.
    const auto direct = [&](const QString& sql) { return db->queryOne(sql)->at(0).toLongLong(); };
    // The source system has to be part of the join: a code interpreted in both systems would
    // otherwise match twice and inflate the plain row count used for Genesis below.
    const QString join = "FROM verse_words vw JOIN morph_code_interpreter m ON m.raw_code = vw.morphology AND "
                         "m.source_system = CASE WHEN vw.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END ";

    StudyScopeFilter qal;
    qal.languageCode = "H";
    qal.partOfSpeechCode = "V";
    qal.stemCode = "q";
    qal.useContextForms = true;
    QCOMPARE(scopedWordPoolCount(*db, qal),
             direct("SELECT COUNT(*) FROM (SELECT DISTINCT vw.original_word, vw.morphology " + join +
                    "WHERE m.language_code = 'H' AND UPPER(m.part_of_speech_code) = 'V' AND m.stem_code = 'q')"));

    StudyScopeFilter torahNouns;
    torahNouns.languageCode = "H";
    torahNouns.partOfSpeechCode = "N";
    torahNouns.corpusRanges = {{1, 5}};
    // The band needs a summary row with a total, so the handwritten query can use an inner join
    // where the real statement uses a left join.
    torahNouns.frequencyRanges = {{50, 500}};
    torahNouns.useContextForms = true;
    QCOMPARE(scopedWordPoolCount(*db, torahNouns),
             direct("SELECT COUNT(*) FROM (SELECT DISTINCT vw.original_word, vw.morphology " + join +
                    "JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key WHERE m.language_code = 'H' AND "
                    "UPPER(m.part_of_speech_code) = 'N' AND vw.book_id BETWEEN 1 AND 5 AND "
                    "ss.total_frequency BETWEEN 50 AND 500)"));

    StudyScopeFilter greek;
    greek.languageCode = "G";
    // Checks the lexical path. A null lemma or gloss is left out as well as a blank one, because
    // comparing NULL with an empty text is not true in SQL.
    QCOMPARE(scopedWordPoolCount(*db, greek),
             direct("SELECT COUNT(DISTINCT dstr) FROM lexicon_entries WHERE corpus_id = 2 AND TRIM(lemma) <> '' AND "
                    "TRIM(gloss) <> '' AND (SUBSTR(TRIM(morphology), 1, 2) = 'G:' OR TRIM(morphology) = 'G')"));

    for (const auto& [name, filter] : verseWordCountFilters()) {
        if (!filter.useContextForms)
            continue;   // counted from the lexicon here
        QVERIFY2(scopedWordPoolCount(*db, filter) == perWordCount(*db, filter), name);
    }

    // The limit must stay above the number of words in book 1, or the pool would be cut and the
    // comparison with the full count would fail.
    const auto genesis = scopedVerseWords(*db, [] { StudyScopeFilter f; f.corpusRanges = {{1, 1}}; return f; }(),
                                          100000, false);
    QCOMPARE(int64_t(genesis.size()), direct("SELECT COUNT(*) " + join + "WHERE vw.book_id = 1"));
}

// "No Proper Nouns" on the real corpus leaves out names and gentilics ("Moabite", "the Hittites")
// however the corpus spells them: lexicon entries marked Np, Ng or Ag, and word codes with the
// noun after a prefix ("HTd/Ngmsa", "HC/Npm").
void TestStudyScopePools::realCorpusNamesLeftOut()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + "/assets/db/zyv.sqlite";
    if (qEnvironmentVariableIsEmpty("ZYV_DATA_DIR") || !QFileInfo::exists(path))
        QSKIP("the real corpus is not built ($ZYV_DATA_DIR/assets/db/zyv.sqlite)");
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
    // Guards against an empty success: without a good number of gentilic adjectives in the
    // lexicon, their absence from the pool would prove nothing. The size checks on both pools
    // below serve the same purpose.
    QVERIFY(db->queryOne("SELECT COUNT(*) FROM lexicon_entries WHERE morphology = 'H:Ag'")->at(0).toLongLong() > 100);

    StudyScopeFilter hebrew;
    hebrew.languageCode = "H";
    hebrew.excludeProperNouns = true;
    const auto entries = lexicalEntriesForStudyScope(*db, hebrew, 100000, false);
    QVERIFY(entries.size() > 1000);
    static const QRegularExpression nameEntry("^[HA]:(Np|Ng|Ag)");
    for (const LexiconEntry& e : entries)
        QVERIFY2(!nameEntry.match(e.morphology.value_or(QString())).hasMatch(), qPrintable(e.dstr));

    hebrew.useContextForms = true;
    const auto words = scopedVerseWords(*db, hebrew, 1000000, false);
    QVERIFY(words.size() > 10000);
    // The noun may stand right after the language letter or after any slash, so HNpm and HTd/Ngmsa
    // both match while HNcmsa does not.
    static const QRegularExpression nameWord("(^[HA]|/)N[pg]");
    // Collects the keys the lexicon marks as names or gentilics. They catch words whose own code
    // looks like a common noun, which the pattern above cannot see.
    const QSet<QString> gentilics = [&] {
        QSet<QString> keys;
        for (const auto& row : db->query("SELECT dstr FROM lexicon_entries WHERE morphology GLOB '[HA]:[AN][gp]*'"))
            keys.insert(row.text("dstr"));
        return keys;
    }();
    for (const VerseWord& w : words) {
        QVERIFY2(!nameWord.match(w.morphology.value_or(QString())).hasMatch(), qPrintable(w.morphology.value_or(QString())));
        QVERIFY2(!gentilics.contains(w.strongsKey.value_or(QString())), qPrintable(w.strongsKey.value_or(QString())));
    }
}

ZYV_TEST_MAIN(TestStudyScopePools)
} // namespace tst_study_scope_pools
#include "tst_study_scope_pools.moc"
