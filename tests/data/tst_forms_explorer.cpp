// The forms explorer's data over the fixture corpus.
#include "data/forms_explorer_queries.h"
#include "data/study_scope_sql.h"
#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

class TestFormsExplorer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void plainFamily();
    void familyWithStem();
    void patternCutAt160();
    void patternOf160NotCut();
    void severalKeys();
    void compoundSegments_data();
    void compoundSegments();
    void firstTwentyVerses();
    void greekHeaderAndRanges();
    void noMatchOrNoTables();
    void morphologyFreeStatement();
    void rankedFormsMatchFullRanking();
    void keyedReferencesMatchBatches();

private:
    void addForms(int count, const QString& key, const QString& morph);
    // Declared before m_db, so at the end the connection is closed before its directory is
    // removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sql::Database> m_db;
};

// Qt Test calls this before each test function and each data row, so a test may add, change or
// drop anything without affecting the next.
void TestFormsExplorer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath("corpus.sqlite");
    test::writeFixtureCorpus(path);
    m_db = sql::Database::open(path);
    // Gives the qal codes the stem that familyWithStem and keyedReferencesMatchBatches filter on.
    // GLOB is case-sensitive, so a code that begins with HVQ isn't touched.
    m_db->exec("UPDATE morph_code_interpreter SET stem_code = 'q' WHERE raw_code GLOB 'HVq*'");
}

// `count` distinct written forms of one key and code, one word each, in Genesis 2.
void TestFormsExplorer::addForms(int count, const QString& key, const QString& morph)
{
    // The parameters bind in the order count, key, morph. Word i gets id 20000 + i and verse i, so
    // each form has a single reference. A second call in the same test would reuse those ids. The
    // first row is produced before the bound is tested, so a count of 0 would still add one form.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) SELECT 20000 + i, 1, 1, 2, i, 1, 'form' || i, ?, ? FROM n",
               {count, key, morph});
}

void TestFormsExplorer::plainFamily()
{
    StudyScopeFilter f;
    // The blanks are trimmed and the key widens to its family, H1254A and H1254B. The summary
    // keeps the key as it was typed, with the small a.
    f.strongsKeys = {" H1254a "};
    const auto d = formsExplorerDetails(*m_db, f);
    QVERIFY(d.has_value());
    QCOMPARE(d->familySummaries.size(), size_t(2));
    QCOMPARE(d->familySummaries[0].strongsKey, QStringLiteral("H1254A"));
    QCOMPARE(d->familySummaries[1].strongsKey, QStringLiteral("H1254B"));
    QCOMPARE(d->summary.strongsKey, QStringLiteral("H1254a"));
    QCOMPARE(d->summary.totalFrequency, 1);
    QCOMPARE(d->summary.gloss.value_or(""), QStringLiteral("shape"));   // the first family row's
    QVERIFY(!d->truncated);
    QCOMPARE(d->forms.size(), size_t(1));
    QCOMPARE(d->forms[0].formId, 2);
    QCOMPARE(d->forms[0].morphology.value_or(""), QStringLiteral("HVqp3ms"));
    QCOMPARE(d->forms[0].refs.size(), size_t(1));
    QCOMPARE(d->forms[0].refs[0].refText, QStringLiteral("Gen 1:1"));

    // The language the explorer always sends keeps the family's own summary.
    f.languageCode = "H";
    QCOMPARE(formsExplorerDetails(*m_db, f)->summary.gloss.value_or(""), QStringLiteral("shape"));
    f.languageCode.reset();
    // A family request is never cut, however many forms it has.
    addForms(300, "H1254B", "HVqp3ms");
    // The 300 added forms and the one from the fixture make 301, well over the 160 groups at which
    // a pattern request stops.
    const auto big = formsExplorerDetails(*m_db, f);
    QCOMPARE(big->forms.size(), size_t(301));
    QVERIFY(!big->truncated);
    QCOMPARE(big->summary.totalFrequency, 1);   // the summaries' totals, not the listed forms
    QCOMPARE(big->forms.back().refs.size(), size_t(1));   // references fetched past the first batch
}

void TestFormsExplorer::familyWithStem()
{
    StudyScopeFilter f;
    f.strongsKeys = {"H1254a"};
    f.stemCode = "q";
    // These forms join the family by key, but their noun code doesn't pass the stem filter, so a
    // single form is left.
    addForms(3, "H1254B", "HNcmsa");   // same family, not qal
    const auto d = formsExplorerDetails(*m_db, f);
    QVERIFY(d.has_value());
    QCOMPARE(d->familySummaries.size(), size_t(2));
    QCOMPARE(d->forms.size(), size_t(1));
    QCOMPARE(d->summary.strongsKey, QStringLiteral("H1254a"));
    // With a stem filter the header is no longer the family's own: the requested key serves as the
    // lemma and there is no gloss, although both family summaries are still returned.
    QCOMPARE(d->summary.lemma.value_or(""), QStringLiteral("H1254a"));
    QCOMPARE(d->summary.totalFrequency, 1);
    QVERIFY(!d->summary.gloss);
    QCOMPARE(d->summary.corpusId, 1);
}

void TestFormsExplorer::patternCutAt160()
{
    // With the fixture's two HVq forms, 502 groups match the pattern, and 160 of them are listed.
    addForms(500, "H9999", "HVqp3ms");
    StudyScopeFilter f;
    f.morphologyPattern = " HVq* ";
    const auto d = formsExplorerDetails(*m_db, f);
    QVERIFY(d.has_value());
    QCOMPARE(d->forms.size(), size_t(160));
    QVERIFY(d->truncated);
    // The header of a pattern request carries the trimmed pattern as both key and lemma. Its gloss
    // holds the notice that the list was cut.
    QCOMPARE(d->summary.strongsKey, QStringLiteral("HVq*"));
    QCOMPARE(d->summary.lemma.value_or(""), QStringLiteral("HVq*"));
    QCOMPARE(d->summary.gloss.value_or(""), QStringLiteral("Showing first 160 form groups"));
    // Counts what is listed, not the 502 words that match.
    QCOMPARE(d->summary.totalFrequency, 160);
    QVERIFY(d->familySummaries.empty());
    for (const auto& form : d->forms)
        QCOMPARE(form.refs.size(), size_t(1));   // both batches: 1-150 and 151-160
}

void TestFormsExplorer::patternOf160NotCut()
{
    addForms(158, "H9999", "HVqp3ms");   // with בָּרָא and הָיְתָה: 160 groups
    StudyScopeFilter f;
    f.morphologyPattern = "HVq*";
    const auto d = formsExplorerDetails(*m_db, f);
    QCOMPARE(d->forms.size(), size_t(160));
    // Exactly at the limit: only a 161st group makes the result truncated, so a test for 160 or
    // more would fail here.
    QVERIFY(!d->truncated);
    QVERIFY(!d->summary.gloss);
}

void TestFormsExplorer::severalKeys()
{
    StudyScopeFilter f;
    // H430 is given twice and must not list its forms twice or double the total. With more than
    // one key there is no family, so the header falls back to a general title.
    f.strongsKeys = {"H430", "H776", "H430"};
    auto d = formsExplorerDetails(*m_db, f);
    QVERIFY(d.has_value());
    QVERIFY(d->familySummaries.empty());
    QCOMPARE(d->summary.strongsKey, QStringLiteral("Forms Explorer"));
    QVERIFY(!d->summary.lemma);
    QCOMPARE(d->forms.size(), size_t(4));   // two spellings each of אֱלֹהִים and אֶרֶץ
    QCOMPARE(d->summary.totalFrequency, 4);

    // The pattern narrows the keys' forms from four to two and takes the place of the general
    // title.
    f.morphologyPattern = "HNc*";
    d = formsExplorerDetails(*m_db, f);
    QCOMPARE(d->summary.strongsKey, QStringLiteral("HNc*"));
    QCOMPARE(d->forms.size(), size_t(2));

    // A key that is no Strong's key: no family, still a filter, title from the pattern.
    StudyScopeFilter odd;
    odd.strongsKeys = {"X12"};
    QVERIFY(!formsExplorerDetails(*m_db, odd).has_value());
}

void TestFormsExplorer::compoundSegments_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("partOfSpeech");
    QTest::addColumn<int>("forms");
    // A code with slashes is tested segment by segment, and one matching segment is enough. The
    // same H8064 word passes as N and as T, but not as V.
    QTest::newRow("second segment") << "H8064" << "N" << 1;
    QTest::newRow("first segment") << "H8064" << "T" << 1;
    QTest::newRow("no segment") << "H8064" << "V" << 0;
    QTest::newRow("two segments together") << "H776" << "X" << 2;
}

void TestFormsExplorer::compoundSegments()
{
    QFETCH(QString, key);
    QFETCH(QString, partOfSpeech);
    QFETCH(int, forms);
    // Only HTd/Ncbsa is an X. The run "Td/Ncbsa" of HC/Td/Ncbsa starts after the first segment,
    // so it is read with the code's language letter: the same code, and the word passes too.
    m_db->exec("UPDATE morph_code_interpreter SET part_of_speech_code = 'X' WHERE raw_code = 'HTd/Ncbsa'");
    StudyScopeFilter f;
    f.strongsKeys = {key, "H0"};   // two keys: no family widening
    f.partOfSpeechCodes = {partOfSpeech};
    const auto d = formsExplorerDetails(*m_db, f);
    // A request that matches nothing returns no value, not an empty list, so both count as 0 here.
    // Since the X row expects two forms, the forms[0] below is reached only when there are some.
    QCOMPARE(d ? int(d->forms.size()) : 0, forms);
    if (partOfSpeech == "X")
        QCOMPARE(d->forms[0].morphology.value_or(""), QStringLiteral("HC/Td/Ncbsa"));
}

void TestFormsExplorer::firstTwentyVerses()
{
    // One form in 30 verses, twice in the first of them.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
               "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) SELECT 30000 + i, 1, 27, 1 + i / 10, i, 1, 'שׁוּב', 'H7725', 'HVqp3ms' FROM n");
    // A second word in Ps 1:1, to be counted within that verse's reference and not listed as a
    // reference of its own.
    m_db->exec("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) VALUES (29999, 1, 27, 1, 1, 2, 'שׁוּב', 'H7725', 'HVqp3ms')");
    // The same key, form and code in book 99, so it belongs to the same group although the book
    // has no name.
    m_db->exec("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "strongs_key, morphology) VALUES (29998, 1, 99, 1, 1, 1, 'שׁוּב', 'H7725', 'HVqp3ms')");
    StudyScopeFilter f;
    f.strongsKeys = {"H7725", "H1"};
    const auto d = formsExplorerDetails(*m_db, f);
    QCOMPARE(d->forms.size(), size_t(1));
    const auto& refs = d->forms[0].refs;
    // The 30 verses, the second word in Ps 1:1 and the one in book 99 make 32. The frequency
    // covers the whole group, while the references stop at twenty verses.
    QCOMPARE(d->forms[0].frequency, 32);
    // The form id is the lowest word id in the group, even though that word stands in the last
    // book.
    QCOMPARE(d->forms[0].formId, 29998);
    QCOMPARE(refs.size(), size_t(20));
    QCOMPARE(refs[0].refText, QStringLiteral("Ps 1:1"));
    QCOMPARE(refs[0].occurrenceCountInVerse, 2);
    // Word i lies in chapter 1 + i / 10, verse i, so the twentieth verse is in chapter 1 + 20 / 10
    // = 3. Book 99 sorts after Psalms and doesn't reach the list.
    QCOMPARE(refs[19].refText, QStringLiteral("Ps 3:20"));

    // Both ends of a range are included, so {99, 99} keeps just that book and the frequency falls
    // from 32 to 1.
    f.corpusRanges = {{99, 99}};   // a book without a name: the bare chapter and verse
    const auto unknownBook = formsExplorerDetails(*m_db, f);
    QCOMPARE(unknownBook->forms[0].frequency, 1);
    QCOMPARE(unknownBook->forms[0].refs[0].refText, QStringLiteral("1:1"));
}

void TestFormsExplorer::greekHeaderAndRanges()
{
    StudyScopeFilter f;
    f.morphologyPattern = "G:N-*";
    f.minFrequency = 3;
    const auto d = formsExplorerDetails(*m_db, f);
    QVERIFY(d.has_value());
    QCOMPARE(d->summary.corpusId, 2);   // from the first row's code
    QCOMPARE(d->forms.size(), size_t(3));   // λόγος, θεόν, θεὸς
    QCOMPARE(d->forms[0].formText, QStringLiteral("λόγος"));
    QCOMPARE(d->forms[0].frequency, 3);
    QCOMPARE(d->forms[1].formText, QStringLiteral("θεόν"));
    QCOMPARE(d->forms[1].refs.size(), size_t(2));

    StudyScopeFilter hebrew;
    hebrew.languageCode = "G";   // the filter's language decides before the rows
    hebrew.strongsKeys = {"H430", "H1"};
    // severalKeys finds forms for H430, so it is the language that excludes them here.
    QCOMPARE(formsExplorerDetails(*m_db, hebrew).has_value(), false);
    hebrew.languageCode.reset();
    hebrew.languageCodes = {"H", "G"};
    QCOMPARE(formsExplorerDetails(*m_db, hebrew)->summary.corpusId, 2);
}

void TestFormsExplorer::noMatchOrNoTables()
{
    StudyScopeFilter f;
    f.morphologyPattern = "Q*";
    QVERIFY(!formsExplorerDetails(*m_db, f).has_value());
    // Shows first that this pattern matches, so the missing value after the DROP can only come
    // from the lost table. A missing table yields no value and no exception.
    f.morphologyPattern = "H*";
    QVERIFY(formsExplorerDetails(*m_db, f).has_value());
    m_db->exec("DROP TABLE strongs_summary");
    QVERIFY(!formsExplorerDetails(*m_db, f).has_value());
}

void TestFormsExplorer::morphologyFreeStatement()
{
    SqlConditions candidates;
    candidates.add("vw.morphology IS NOT NULL");
    // With no morphology condition the words are read straight from the candidates. The split of
    // codes into fragments and the join to the interpreter are left out, and 1 = 1 gives the
    // further conditions something to attach to with AND.
    const QString free = forms_explorer_sql::formsStatement(candidates, {});
    QVERIFY(free.contains("FROM candidates vw WHERE 1 = 1 AND vw.strongs_key IS NOT NULL"));
    QVERIFY(!free.contains("FROM fragments c"));
    SqlConditions morph;
    // One condition is enough to bring in the fragments. Each is looked up under the source system
    // of its corpus, and DISTINCT keeps a code with several passing fragments from multiplying its
    // words.
    morph.add("m.stem_code = ?");
    QVERIFY(forms_explorer_sql::formsStatement(candidates, morph)
                .contains("passed AS (SELECT DISTINCT c.corpus_id, c.morphology FROM fragments c JOIN "
                          "morph_code_interpreter m ON m.raw_code = c.raw_code AND m.source_system = CASE WHEN "
                          "c.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END WHERE m.stem_code = ?)"));

    // Words reached through their keys or through the codes that passed: the same rows.
    StudyScopeFilter f;
    f.strongsKeys = {"H1254A", "H430", "H776", "H853"};
    f.languageCode = "H";
    addForms(3, "H430", "HNcmsa");
    const auto keyed = forms_explorer_sql::formsStatementFor(f, false);
    QVERIFY(keyed.sql.contains("(vw.corpus_id, vw.morphology) IN (SELECT corpus_id, morphology FROM passed)"));
    SqlConditions keys;
    keys.add("vw.morphology IS NOT NULL");
    study_scope_sql::addStrongsKeysWhere(keys, f, "vw.strongs_key");
    SqlConditions language;
    study_scope_sql::addMorphFilterWhere(language, f);
    // Key conditions come before the language filter, in the order in which keyed.params is bound,
    // so that one list of values serves both statements below.
    const QString byCodes = forms_explorer_sql::formsStatement(keys, language, false);
    // Rows are kept in the order the statement returns them, so the comparison covers the ranking
    // as well as the content.
    auto rows = [this](const QString& sqlText, const std::vector<sql::Value>& params) {
        QStringList out;
        for (const auto& r : m_db->query(sqlText, params))
            out << r.text("strongs_key") + u' ' + r.text("form_text") + u' ' + r.text("morphology");
        return out;
    };
    const QStringList expected = rows(byCodes, keyed.params);
    QCOMPARE(expected.size(), 7);   // the added forms' code has no interpretation: left out by both
    QCOMPARE(rows(keyed.sql, keyed.params), expected);
}

void TestFormsExplorer::rankedFormsMatchFullRanking()
{
    // Each group as the full grouping statement ranks it, cut at 160.
    const auto expected = [this](const StudyScopeFilter& f) {
        // This statement isn't limited to 160 groups, so the loop does the cutting. A missing
        // transliteration becomes an empty string here and in actual, which keeps the lines
        // comparable.
        const auto s = forms_explorer_sql::formsStatementFor(f, false);
        QStringList out;
        for (const auto& row : m_db->query(s.sql, s.params))
            if (out.size() < forms_explorer_sql::kMaxFormGroups)
                out << QStringLiteral("%1 %2 %3 %4").arg(row.integer("form_id")).arg(row.text("form_text"),
                           row.value("transliteration").toString()).arg(row.integer("frequency"));
        return out;
    };
    const auto actual = [this](const StudyScopeFilter& f) {
        QStringList out;
        if (const auto d = formsExplorerDetails(*m_db, f))
            for (const auto& form : d->forms)
                out << QStringLiteral("%1 %2 %3 %4").arg(form.formId).arg(form.formText,
                           form.transliteration.value_or(QString())).arg(form.frequency);
        return out;
    };
    StudyScopeFilter pattern;
    pattern.morphologyPattern = "HVq*";
    StudyScopeFilter frequent = pattern;
    frequent.minFrequency = 1;

    // 100 forms of two words each; 200 forms of three words, each word transliterated its own way, so
    // the (key, form, code) triples rank these first while their groups hold one word each.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
               "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "transliteration, strongs_key, morphology) "
               "SELECT 40000 + i, 1, 1, 3, i, 1, 'pair' || (i % 100), 't', 'H9999', 'HVqp3ms' FROM n "
               "UNION ALL SELECT 41000 + i * 3 + k, 1, 1, 4, i, k, 'split' || i, 't' || k, 'H9999', 'HVqp3ms' "
               "FROM n, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)");
    for (const auto& f : {pattern, frequent})
        QCOMPARE(actual(f), expected(f));
    // The 100 pairs, two words each, must lead, which leaves 60 places for smaller groups. Ranking
    // by triples alone would put the split forms, three words each, in front.
    QCOMPARE(actual(pattern).size(), qsizetype(160));
    QVERIFY(actual(pattern).front().endsWith(" 2"));

    // The same transliteration throughout: the triples' ranking is the groups' ranking.
    m_db->exec("UPDATE verse_words SET transliteration = 't' WHERE word_id > 41000");
    for (const auto& f : {pattern, frequent})
        QCOMPARE(actual(f), expected(f));
    // Each split form is now one group of three words. There are 200 of them for 160 places, so
    // the pairs drop out of the list.
    QVERIFY(actual(pattern).front().endsWith(" 3"));
}

// The references of a keyed request, read in one pass over the keys' words, are those the batched
// statement gives each form: shared by forms that differ only in transliteration, kept within the
// book ranges, the first twenty in verse order, counted per verse.
void TestFormsExplorer::keyedReferencesMatchBatches()
{
    // The first 30 words are spread over books 1 to 3 and alternate between t0 and t1, which makes
    // two groups with shared references. The next 30 fall on four verses of Psalms, so those
    // verses count several words each. Together that is 34 verses, more than the twenty kept. The
    // last 30 words make five forms in book 2, with six verses each.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
               "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
               "transliteration, strongs_key, morphology) "
               "SELECT 50000 + i, 1, 1 + i % 3, 1 + i / 7, i, 1, 'שׁוּב', 't' || (i % 2), 'H7725', 'HVqp3ms' FROM n "
               "UNION ALL SELECT 50100 + i, 1, 27, 1, i % 4, 2, 'שׁוּב', 't0', 'H7725', 'HVqp3ms' FROM n "
               "UNION ALL SELECT 50200 + i, 1, 2, 1, i, 3, 'other' || (i % 5), NULL, 'H7725', 'HVqw3ms' FROM n");
    const auto batched = [this](const StudyScopeFilter& f, const FormsExplorerDetails& d) {
        SqlConditions books;
        study_scope_sql::addCorpusRangesWhere(books, f, QStringLiteral("vw"));
        QStringList out;
        for (const auto& form : d.forms) {
            const qlonglong id = form.formId;
            // The form carries no key of its own, but its id is the id of one of its words, so the
            // key is read from there.
            const QString key = m_db->queryOne("SELECT strongs_key FROM verse_words WHERE word_id = ?", {id})->text("strongs_key");
            std::vector<sql::Value> values{id, key, form.formText, form.morphology.value_or(QString())};
            // The book ranges' values go last, after the four that describe the single form in
            // this batch. The transliteration isn't among them, so t0 and t1 get the same
            // references.
            values.insert(values.end(), books.params.begin(), books.params.end());
            for (const auto& row : m_db->query(forms_explorer_sql::referencesStatement(1, books), values))
                out << QStringLiteral("%1 %2 %3").arg(form.formId).arg(row.text("ref_text"))
                           .arg(row.integer("occurrence_count_in_verse"));
        }
        return out;
    };
    const auto keyed = [](const FormsExplorerDetails& d) {
        QStringList out;
        for (const auto& form : d.forms)
            for (const auto& ref : form.refs)
                out << QStringLiteral("%1 %2 %3").arg(form.formId).arg(ref.refText).arg(ref.occurrenceCountInVerse);
        return out;
    };
    StudyScopeFilter family;
    family.strongsKeys = {"H7725"};
    StudyScopeFilter several;
    several.strongsKeys = {"H7725", "H430", "H776"};
    StudyScopeFilter ranged = several;
    // Leaves out book 1, which holds ten of the verses. The remaining 24 still exceed twenty, so
    // range and cut are tested together.
    ranged.corpusRanges = {{2, 27}};
    StudyScopeFilter stem = family;
    // Works because init gave the HVq codes this stem.
    stem.stemCode = "q";
    for (const auto& f : {family, several, ranged, stem}) {
        const auto d = formsExplorerDetails(*m_db, f);
        QVERIFY(d.has_value());
        // The t0 and t1 groups guarantee two forms for each filter, so the comparison below can't
        // pass on empty lists.
        QVERIFY(d->forms.size() >= 2);
        QCOMPARE(keyed(*d), batched(f, *d));
    }
}

ZYV_TEST_MAIN(TestFormsExplorer)
#include "tst_forms_explorer.moc"
