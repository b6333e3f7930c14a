/*
 * Checks which ids and scores the verse, word and lexicon searches store, and that the narrowed
 * plan gives the same rows as the plan that runs queries as written. initTestCase() writes a
 * fixture corpus and opens one bench that all tests share. storedUnder() picks a plan, searches,
 * copies the rows and disposes the snapshot; verseIdsOf() turns readable references into rows to
 * compare with. Since the connection is shared, each test disposes the snapshots it creates.
 */
#include "search_test_support.h"

#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::searchQuery;

namespace {

using Stored = std::vector<std::pair<int64_t, int>>;

} // namespace

class TestSearchCollectors : public QObject {
    Q_OBJECT

    Stored storedUnder(SearchPlan plan, const SearchQuery& q)
    {
        // The scope covers the search, the reading and the disposal, and puts the default plan
        // back on return. The rows are copied out before dispose(), as they are read from the
        // snapshot's own table.
        test::PlanScope scope(plan);
        auto s = m_bench->search(q);
        Stored out = m_bench->stored(*s);
        runTask(s->dispose());
        return out;
    }

    // Each entry reads "chapter:verse:score" within book 1, so "1:4:10" is the id of verse 1:4
    // paired with score 10; the last number is not a word position. Entries keep the order given,
    // while stored() sorts by id, so they must be listed in ascending verse id.
    Stored verseIdsOf(const QStringList& refs)
    {
        return runTask(m_bench->worker->run([refs](sql::Database& db) {
            Stored out;
            for (const QString& ref : refs) {
                const auto parts = ref.split(QLatin1Char(':'));
                out.emplace_back(db.queryOne(QStringLiteral("SELECT verse_id FROM bible_verses WHERE book_id=1 AND "
                                                            "chapter=? AND verse=?"),
                                             {parts[0].toInt(), parts[1].toInt()})
                                     ->at(0)
                                     .toLongLong(),
                                 parts[2].toInt());
            }
            return out;
        }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("corpus.sqlite"));
        // The file must be complete before the bench is made, because the bench opens it
        // read-only.
        test::writeFixtureCorpus(path, true);
        m_bench = std::make_unique<test::SearchBench>(path);
    }

    // The narrowed plan stores exactly what the plain candidate queries store.
    void plansAgree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("field");   // the mode's field selector
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<bool>("distinct");
        // A fixed total is needed besides the comparison of plans: two plans that fail in the same
        // way would still agree.
        QTest::addColumn<int>("total");
        const int v = int(SearchMode::verses), w = int(SearchMode::words), l = int(SearchMode::lexicon);
        const int partial = int(BibleSearchMatchMode::partial), whole = int(BibleSearchMatchMode::wholeWord);
        const int exact = int(BibleSearchMatchMode::exact);
        const int wild = int(BibleSearchPatternMode::wildcard), regex = int(BibleSearchPatternMode::regex);
        const int plain = int(BibleSearchPatternMode::plain);
        QTest::newRow("v and") << "light AND darkness" << v << 0 << partial << wild << false << 2;
        QTest::newRow("v plain words") << "God light" << v << 0 << partial << wild << false << 3;
        QTest::newRow("v substring") << "ligh" << v << 0 << partial << wild << false << 3;
        QTest::newRow("v not keys") << "strongs:H216 NOT strongs:H2822" << v << 0 << partial << wild << false << 1;
        QTest::newRow("v or") << "λογος OR darkness" << v << 0 << partial << wild << false << 3;
        // Follows from other rows: "light" is in 3 verses, "darkness" in 2 and both together in 2,
        // which leaves 3 + 2 - 2 * 2 = 1 verse with exactly one of them.
        QTest::newRow("v xor") << "light XOR darkness" << v << 0 << partial << wild << false << 1;
        QTest::newRow("v wildcard") << "lig* god" << v << 0 << partial << wild << false << 3;
        QTest::newRow("v phrase") << "\"the light\"" << v << 0 << partial << wild << false << 2;
        QTest::newRow("v english field") << "english:darkness" << v << 0 << partial << wild << false << 2;
        QTest::newRow("v hebrew words") << "hebrew:אור" << v << 0 << partial << wild << false << 3;
        QTest::newRow("v key field") << "H2896" << v << int(VerseSearchField::strongs) << partial << wild << false << 2;
        QTest::newRow("v exact") << "the light" << v << 0 << exact << wild << false << 0;
        QTest::newRow("v regex") << "lig.t" << v << 0 << partial << regex << false << 3;
        // The upper-case pattern reaches the same total as "lig.t", so regex matching has to
        // ignore case.
        QTest::newRow("v regex literal") << "LIG(ht|h)" << v << 0 << partial << regex << false << 3;
        QTest::newRow("v regex alternative") << "light|darkness" << v << 0 << partial << regex << false << 3;
        // A misspelling with two letters swapped finds nothing; both plans must agree on the empty
        // result too.
        QTest::newRow("v typo path") << "lihgt" << v << int(VerseSearchField::english) << partial << plain << false << 0;
        QTest::newRow("v whole word") << "light" << v << 0 << whole << wild << false << 3;
        QTest::newRow("v nearw") << "light nearw2 darkness" << v << 0 << partial << wild << false << 2;
        QTest::newRow("v nearw keys") << "H216 nearw3 H2822" << v << 0 << partial << wild << false << 2;
        QTest::newRow("v nearw hebrew") << "אור nearw3 חשך" << v << 0 << partial << wild << false << 2;
        // The two words stand in different verses, yet the pair counts as one result, not as two.
        // proximity() checks which verse it is.
        QTest::newRow("v nearv") << "good nearv1 heavens" << v << 0 << partial << wild << false << 1;
        QTest::newRow("v nearv wildcard") << "lig* nearv2 night" << v << 0 << partial << wild << false << 1;
        QTest::newRow("w key") << "H430" << w << 0 << partial << wild << false << 3;
        QTest::newRow("w gloss") << "light" << w << 0 << partial << wild << false << 4;
        QTest::newRow("w whole word greek") << "λογ*" << w << 0 << whole << wild << false << 3;
        QTest::newRow("w morphology") << "morphology:HVqw3ms" << w << 0 << partial << wild << false << 0;
        QTest::newRow("w qualified gloss") << "gloss:dark" << w << 0 << partial << wild << false << 2;
        // 4 words match "light" and 2 match "dark" in the gloss rows; the 6 here is their sum, so
        // no word is counted for both sides.
        QTest::newRow("w boolean") << "light OR darkness" << w << 0 << partial << wild << false << 6;
        // A key is not matched by its beginning: "H430" finds 3 words, but "h4" finds none.
        QTest::newRow("w key in all") << "h4" << w << 0 << partial << wild << false << 0;
        // With distinct set, words that share a key collapse into one result, so the total counts
        // keys rather than occurrences.
        QTest::newRow("w distinct") << "the" << w << 0 << partial << wild << true << 1;
        QTest::newRow("w regex") << "^ה" << w << int(BibleSearchField::original) << partial << regex << false << 6;
        // Adds an end anchor to the pattern above, which brings its 6 words down to 2. Both
        // anchors apply to the single original word, not to the verse.
        QTest::newRow("w regex letters") << "^ה.*ם$" << w << int(BibleSearchField::original) << partial << regex << false << 2;
        QTest::newRow("w regex gloss") << "dark(ness)?" << w << 0 << whole << regex << false << 2;
        QTest::newRow("l key") << "H430" << l << 0 << partial << wild << false << 1;
        QTest::newRow("l word") << "light" << l << 0 << partial << wild << false << 1;
        QTest::newRow("l sense") << "H1254A" << l << 0 << exact << wild << false << 1;
    }
    void plansAgree()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(int, field);
        QFETCH(int, match);
        QFETCH(int, pattern);
        QFETCH(bool, distinct);
        QFETCH(int, total);
        BibleSearchOptions o;
        o.matchMode = static_cast<BibleSearchMatchMode>(match);
        o.patternMode = static_cast<BibleSearchPatternMode>(pattern);
        o.distinctStrongs = distinct;
        auto q = searchQuery(text, static_cast<SearchMode>(mode), o);
        // The one number from the row is cast to all three selectors, so a row has to use the enum
        // that belongs to its own mode; 0 serves as the unrestricted choice in the rows above.
        q.verseField = static_cast<VerseSearchField>(field);
        q.bibleField = static_cast<BibleSearchField>(field);
        q.lexiconField = static_cast<LexiconSearchField>(field);
        const Stored literal = storedUnder(SearchPlan::asWritten, q);
        const Stored narrowed = storedUnder(SearchPlan::narrowed, q);
        // Compares ids and scores together, so a plan that finds the right rows but ranks them
        // differently fails as well.
        QCOMPARE(narrowed, literal);
        // Both scopes have ended, so this search runs under the default narrowed plan. It checks
        // the total the snapshot reports, which the stored rows alone would not show.
        auto s = m_bench->search(q);
        QCOMPARE(s->total(), total);
        runTask(s->dispose());
    }

    // However many terms a query has, and however deep its parentheses, the narrowing stays within
    // what the full-text index can parse: the long query finds what its one distinct term finds.
    void longQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QString nested = QStringLiteral("light");
        // Each pass wraps the text in one more pair of parentheses, and even passes also add an
        // OR: the first gives "(light AND light OR light)", the second "(light AND (light AND
        // light OR light))". After 40 passes there are 1 + 40 + 20 = 61 terms, and the whole still
        // means just "light".
        for (int i = 0; i < 40; ++i)
            nested = QStringLiteral("(light AND ") + nested + (i % 2 ? QStringLiteral(")") : QStringLiteral(" OR light)"));
        for (const int mode : {int(SearchMode::verses), int(SearchMode::words)}) {
            const char* name = mode == int(SearchMode::verses) ? "verses" : "words";
            QTest::addRow("%s, 150 plain words", name) << QStringList(150, QStringLiteral("light")).join(u' ') << mode;
            QTest::addRow("%s, 150 ORs", name) << QStringList(150, QStringLiteral("light")).join(QStringLiteral(" OR "))
                                               << mode;
            QTest::addRow("%s, 40 levels", name) << nested << mode;
        }
    }
    void longQueries()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        const Stored one = storedUnder(SearchPlan::narrowed, searchQuery(QStringLiteral("light"), SearchMode(mode)));
        // Without this check, two empty results would compare equal and the test would prove
        // nothing.
        QVERIFY(!one.empty());
        // Repeating a term must not change the scores either, since the whole rows are compared.
        QCOMPARE(storedUnder(SearchPlan::narrowed, searchQuery(text, SearchMode(mode))), one);
    }

    // Two plain words are an AND: all 0, in canonical order. Exact mode has no boolean query and
    // ranks by the verse score.
    void verseScores()
    {
        auto s = m_bench->search(searchQuery(QStringLiteral("light darkness"), SearchMode::verses));
        QCOMPARE(m_bench->stored(*s), verseIdsOf({"1:4:0", "1:5:0"}));
        runTask(s->dispose());

        BibleSearchOptions exact;
        exact.matchMode = BibleSearchMatchMode::exact;
        s = m_bench->search(searchQuery(QStringLiteral("\"were finished, The heavens\""), SearchMode::verses, exact));
        QCOMPARE(m_bench->stored(*s), verseIdsOf({"2:1:0"}));
        runTask(s->dispose());

        // Partial mode without a boolean query (a regex) takes the band score.
        BibleSearchOptions rx;
        rx.patternMode = BibleSearchPatternMode::regex;
        s = m_bench->search(searchQuery(QStringLiteral("dark"), SearchMode::verses, rx));
        QCOMPARE(m_bench->stored(*s), verseIdsOf({"1:4:10", "1:5:10"}));
        runTask(s->dispose());
    }

    // A key with a sense letter: verses holding that very sense first.
    void strongPreference()
    {
        auto q = searchQuery(QStringLiteral("H2896A"), SearchMode::verses);
        q.verseField = VerseSearchField::strongs;
        auto s = m_bench->search(q);
        // Lower scores rank higher: 1:4 gets 0 for the exact sense, while 1:31 still matches by
        // the key but gets 1.
        QCOMPARE(m_bench->stored(*s), verseIdsOf({"1:4:0", "1:31:1"}));
        // stored() sorts by id and can't show rank, so the order a reader would see is taken from
        // the page.
        const auto page = runTask(s->page());
        QCOMPARE(page.verses.front().referenceText(), QStringLiteral("Gen 1:4"));
        runTask(s->dispose());

        auto words = searchQuery(QStringLiteral("H2896A"), SearchMode::words);
        s = m_bench->search(words);
        const Stored stored = m_bench->stored(*s);
        QCOMPARE(stored.size(), size_t(2));
        // One word is expected to score 0 and the other 1. The sum leaves open which of them has
        // the lower id.
        QCOMPARE(stored[0].second + stored[1].second, 1);
        runTask(s->dispose());
    }

    void proximity()
    {
        // The distance runs on over the end of a chapter: "good" in 1:31 and "heavens" in 2:1 are
        // one verse apart. Counting by verse number within a chapter would miss this pair.
        auto s = m_bench->search(searchQuery(QStringLiteral("good nearv1 heavens"), SearchMode::verses));
        QCOMPARE(runTask(s->page()).verses.front().referenceText(), QStringLiteral("Gen 1:31"));   // across the chapter edge
        runTask(s->dispose());
        s = m_bench->search(searchQuery(QStringLiteral("H216 nearw3 H2822"), SearchMode::verses));
        QCOMPARE(m_bench->stored(*s), verseIdsOf({"1:4:0", "1:5:0"}));
        runTask(s->dispose());
        // A side in the wrong language gives nothing.
        auto greek = searchQuery(QStringLiteral("אור nearw3 חשך"), SearchMode::verses);
        // The same query without a field finds 2 verses in plansAgree(), so the empty result here
        // comes from the Greek restriction alone.
        greek.verseField = VerseSearchField::greek;
        s = m_bench->search(greek);
        QCOMPARE(s->total(), 0);
        runTask(s->dispose());
    }

    // Within earlier results the proximity statements of both plans keep the same verses.
    void proximityWithinAgrees()
    {
        // Every search in the loop takes this snapshot as its limit, so it has to stay undisposed
        // until the loop is done.
        auto earlier = m_bench->search(searchQuery(QStringLiteral("light OR heavens OR good OR night"), SearchMode::verses));
        for (const QString& text : {QStringLiteral("light nearw2 darkness"), QStringLiteral("good nearv1 heavens"),
                                    QStringLiteral("lig* nearv2 night")}) {
            std::optional<Stored> first;
            for (const SearchPlan plan : {SearchPlan::asWritten, SearchPlan::narrowed}) {
                // The scope is opened here because storedUnder() has no way to pass earlier
                // results. It ends with each pass, before the next plan is set.
                test::PlanScope scope(plan);
                auto s = m_bench->search(searchQuery(text, SearchMode::verses), earlier);
                const Stored stored = m_bench->stored(*s);
                runTask(s->dispose());
                // The first pass has nothing to compare with and only records the rows of the plan
                // as written; the second compares the narrowed rows with them.
                if (first)
                    QCOMPARE(stored, *first);
                first = stored;
            }
            // Guards against agreement on nothing: each query must keep at least one of the
            // earlier verses.
            QVERIFY2(!first->empty(), qPrintable(text));
        }
        runTask(earlier->dispose());
    }

    void wordEdgeCases()
    {
        auto q = searchQuery(QStringLiteral("light"), SearchMode::words);
        // The same text finds 4 words when no field is chosen; restricted to keys it can't match,
        // because "light" is not one.
        q.bibleField = BibleSearchField::strongs;
        auto s = m_bench->search(q);   // no key, no wildcard: nothing is read
        QCOMPARE(s->total(), 0);
        runTask(s->dispose());

        BibleSearchOptions distinct;
        distinct.distinctStrongs = true;
        // Without distinct both object markers would count, giving 2; the shared key makes them
        // one result.
        s = m_bench->search(searchQuery(QStringLiteral("object"), SearchMode::words, distinct));
        QCOMPARE(s->total(), 1);   // both object markers share H853
        runTask(s->dispose());
    }

    void lexiconPassage()
    {
        // Limits the lexicon search to 1:4 through 1:5. An entry counts only if its word occurs in
        // that passage, so the same options keep "light" and drop "heavens", although both are
        // words of the corpus.
        BibleSearchOptions o;
        o.startBookId = 1;
        o.startChapter = 1;
        o.startVerse = 4;
        o.endBookId = 1;
        o.endChapter = 1;
        o.endVerse = 5;
        auto s = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::lexicon, o));
        QCOMPARE(s->total(), 1);
        runTask(s->dispose());
        s = m_bench->search(searchQuery(QStringLiteral("heavens"), SearchMode::lexicon, o));
        QCOMPARE(s->total(), 0);   // H8064 is in 1:1 and 2:1 only
        runTask(s->dispose());
    }

private:
    test::TestHome m_home;
    QTemporaryDir m_dir;
    // Declared last so that it is destroyed first: members go in reverse order, and the bench
    // should let go of the corpus file before QTemporaryDir deletes the directory.
    std::unique_ptr<test::SearchBench> m_bench;
};

ZYV_QTEST_GUILESS_MAIN(TestSearchCollectors)
#include "tst_search_collectors.moc"
