/*
 * Follows search sessions from the search to dispose over a small corpus that initTestCase writes
 * into a temporary directory. One SearchBench is shared by the tests, so each test closes the
 * sessions it opens; several of them check searchTables(), and a table left behind by one would
 * fail another. A session given as the third argument of search limits the new search to the
 * earlier results. Expected failures go through failureOf, which turns an exception into its
 * message for comparison.
 */
#include "search_test_support.h"

#include "data/search/search_worker.h"
#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::searchQuery;

namespace {

// The caller names the error type and Fn is deduced from the argument. An exception of an
// unrelated type isn't caught here and so fails the test, and a call that doesn't throw gives a
// text that no expected message equals.
template <typename Error, typename Fn>
QString failureOf(Fn&& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class TestSearchSessions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("corpus.sqlite"));
        // The corpus has to be written before the bench opens it in the next step.
        test::writeFixtureCorpus(m_path, true);
        m_bench = std::make_unique<test::SearchBench>(m_path);
    }

    void blankQueryIsEmpty()
    {
        auto s = m_bench->search(searchQuery(QStringLiteral("   "), SearchMode::verses));
        QCOMPARE(s->total(), 0);
        // The query text is kept as typed, blanks included, even though nothing is searched for.
        QCOMPARE(s->query(), QStringLiteral("   "));
        QVERIFY(runTask(s->page()).verses.empty());
        runTask(s->dispose());
    }

    void pagesAndDispose()
    {
        auto s = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        QCOMPARE(s->total(), 3);   // Genesis 1:3, 1:4, 1:5
        const SearchPage first = runTask(s->page());
        QCOMPARE(first.verses.size(), size_t(3));
        QCOMPARE(first.verses[0].referenceText(), QStringLiteral("Gen 1:3"));
        // Asking beyond the three results gives an empty page, whereas a negative argument is an
        // error.
        QVERIFY(runTask(s->page(3)).verses.empty());
        QCOMPARE(failureOf<SearchArgumentError>([&] { runTask(s->page(-1)); }), QStringLiteral("Invalid results page"));
        runTask(s->dispose());
        runTask(s->dispose());   // a second call does nothing
        // The closed state is checked after the second dispose, so that call must neither throw
        // nor reopen the results.
        QCOMPARE(failureOf<SearchStateError>([&] { runTask(s->page(0)); }),
                 QStringLiteral("These results have been closed."));
        QVERIFY(m_bench->searchTables().isEmpty());
    }

    // The search reads its first page in the job that counts its matches; handed out once, it is
    // the page a read of the table gives.
    void firstPageIsThePageOfTheTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("narrowed");
        for (const bool narrowed : {false, true}) {
            const char* plan = narrowed ? "narrowed" : "as written";
            // The plan is part of the row name, so the same query appears once for each plan under
            // a name of its own.
            QTest::addRow("verses, %s", plan) << "light OR darkness" << int(SearchMode::verses) << narrowed;
            QTest::addRow("words, %s", plan) << "light" << int(SearchMode::words) << narrowed;
            QTest::addRow("lexicon, %s", plan) << "light" << int(SearchMode::lexicon) << narrowed;
        }
    }
    void firstPageIsThePageOfTheTable()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(bool, narrowed);
        // Lives to the end of the test, so the chosen plan holds for the page reads as well as for
        // the search.
        test::PlanScope scope(narrowed ? SearchPlan::narrowed : SearchPlan::asWritten);
        auto s = m_bench->search(searchQuery(text, static_cast<SearchMode>(mode)));
        QVERIFY(s->total() > 0);
        // Flattens a page to strings, so that one comparison covers content and order. The
        // prefixes v, w and l keep results of different kinds apart, and a lexicon entry without a
        // gloss gives empty text.
        const auto rowsOf = [](const SearchPage& page) {
            QStringList out;
            for (const auto& v : page.verses)
                out << QStringLiteral("v%1/%2 %3|%4|%5").arg(v.verseId).arg(v.score).arg(v.webText, v.kjvText, v.originalText);
            for (const auto& w : page.words)
                out << QStringLiteral("w%1 %2 %3").arg(w.word.wordId).arg(w.word.originalWord, w.bookAbbrev);
            for (const auto& e : page.lexicon)
                out << QStringLiteral("l%1 %2 %3").arg(e.lexiconId).arg(e.dstr, e.gloss.value_or(QString()));
            return out;
        };
        const QStringList first = rowsOf(runTask(s->page(0)));
        // Holds only while the whole result fits on one page, so the corpus must stay small for
        // these queries.
        QCOMPARE(first.size(), s->total());
        // The order of the two reads matters: the first uses up the page kept from the search, and
        // this one has to come from the table.
        QCOMPARE(rowsOf(runTask(s->page(0))), first);
        runTask(s->dispose());
        QCOMPARE(failureOf<SearchStateError>([&] { runTask(s->page(0)); }),
                 QStringLiteral("These results have been closed."));
    }

    void withinSameModeNarrows()
    {
        auto god = m_bench->search(searchQuery(QStringLiteral("God"), SearchMode::verses));
        auto light = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        auto both = m_bench->search(searchQuery(QStringLiteral("saw"), SearchMode::verses), light);
        QCOMPARE(both->total(), 1);   // Genesis 1:4 of the light verses
        // The God search took no part in the narrowing. It only confirms that the verse found,
        // Genesis 1:4, is one of its verses; the scores are ignored because they belong to
        // different queries.
        const auto godIds = m_bench->stored(*god);
        for (const auto& [id, score] : m_bench->stored(*both))
            QVERIFY(std::any_of(godIds.begin(), godIds.end(), [&](const auto& g) { return g.first == id; }));
        for (auto& s : {god, light, both})
            runTask(s->dispose());
    }

    // Words within verses keep the words of those verses; lexicon within words the entries of
    // their keys; verses within lexicon the verses of the entries' words.
    void withinAcrossModes()
    {
        auto verses = m_bench->search(searchQuery(QStringLiteral("darkness"), SearchMode::verses));
        QCOMPARE(verses->total(), 2);
        auto words = m_bench->search(searchQuery(QStringLiteral("H216"), SearchMode::words), verses);
        QCOMPARE(words->total(), 2);   // the light of 1:4 and 1:5, not the two of 1:3
        // Both words have the key H216, so they lead to one entry, not two.
        auto entries = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::lexicon), words);
        QCOMPARE(entries->total(), 1);
        QCOMPARE(runTask(entries->page()).lexicon.front().dstr, QStringLiteral("H216"));
        // The entry stands for the words of its key wherever they occur, not just the two words it
        // was found through. So Genesis 1:3 is back, and the total is 3 although the chain began
        // with two verses.
        auto back = m_bench->search(searchQuery(QStringLiteral("God"), SearchMode::verses), entries);
        QCOMPARE(back->total(), 3);
        for (auto& s : {verses, words, entries, back})
            runTask(s->dispose());
        QVERIFY(m_bench->searchTables().isEmpty());
    }

    void withinClosedOrForeignFails()
    {
        const QString gone =
            QStringLiteral("The previous results are no longer available. Turn off Within results and search again.");
        auto s = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        runTask(s->dispose());
        // The failing search returns no session, so there is nothing to dispose here.
        QCOMPARE(failureOf<SearchStateError>([&] { m_bench->search(searchQuery("God", SearchMode::verses), s); }), gone);

        // A second bench on the same file. Its results are alive, but they belong to another
        // bench, so they are refused with the same message as closed ones.
        test::SearchBench other(m_path);
        auto foreign = other.search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        QCOMPARE(failureOf<SearchStateError>([&] { m_bench->search(searchQuery("God", SearchMode::verses), foreign); }),
                 gone);
        runTask(foreign->dispose());
        // Looks only at the tables of m_bench, to show that neither refused search left one there.
        QVERIFY(m_bench->searchTables().isEmpty());
    }

    void requestChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        // One field that doesn't fit the mode refuses the whole query, although light alone would
        // be a valid search.
        QTest::newRow("field of another mode") << "light gloss:x" << int(SearchMode::verses)
                                               << "Field gloss is not available in verses search.";
        QTest::newRow("bracket field syntax") << "[lemma = \"x\"]" << int(SearchMode::words)
                                              << "Field lemma is not available in words search.";
        QTest::newRow("root register outside lexicon") << "root-exact: אור" << int(SearchMode::words)
                                                       << "Root register searches are available in Lexicon mode.";
        // The prefix is recognised despite the leading blank, the mixed case and the quotes.
        // Lexicon mode passes the mode check that stops the row above, and the query then fails
        // because there is no register.
        QTest::newRow("no root register") << " ROOT-alias: \"אור\"" << int(SearchMode::lexicon)
                                          << "Root register review is not enabled.";
    }
    void requestChecks()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, message);
        QCOMPARE(failureOf<SearchFormatError>(
                     [&] { m_bench->search(searchQuery(text, static_cast<SearchMode>(mode))); }),
                 message);
        // A refused request must not leave a results table behind.
        QVERIFY(m_bench->searchTables().isEmpty());
    }

    void distinctStrongs()
    {
        BibleSearchOptions o;
        o.distinctStrongs = true;
        auto q = searchQuery(QStringLiteral("H430 OR H216"), SearchMode::words, o);
        q.bibleField = BibleSearchField::strongs;
        auto s = m_bench->search(q);
        // The seven words fall into two families, H430 and H216, and the total counts families
        // instead of words.
        QCOMPARE(s->total(), 2);   // God three times, light four times
        QVERIFY(s->distinctStrongs());
        const auto page = runTask(s->page());
        QCOMPARE(page.words.size(), size_t(2));
        QCOMPARE(page.words[0].word.wordId, int64_t(3));   // the first word of each family
        runTask(s->dispose());
        // Only Words mode counts families.
        auto verses = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses, o));
        QVERIFY(!verses->distinctStrongs());
        runTask(verses->dispose());
    }

    // A cancelled search leaves neither table behind, and the earlier results stay usable.
    void cancelledLeavesNothing()
    {
        auto earlier = m_bench->search(searchQuery(QStringLiteral("God"), SearchMode::verses));
        auto task = std::make_shared<SearchTask>();
        // Cancelled before the search is started, so the outcome doesn't depend on timing.
        task->cancel();
        QCOMPARE(failureOf<SearchStateError>(
                     [&] { m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::words), earlier, task); }),
                 QStringLiteral("Search cancelled"));
        // Compares the full list, so the one table allowed is that of the earlier session. The
        // cast to a reference throws if the session is of another type.
        QCOMPARE(m_bench->searchTables(), QStringList{dynamic_cast<SqliteSearchSnapshot&>(*earlier).resultsTable()});
        // Reading a page shows that the earlier table still has its rows and not just its name.
        QCOMPARE(runTask(earlier->page()).verses.size(), size_t(earlier->total()));
        runTask(earlier->dispose());
    }

    // Dropped without dispose: the table goes by a job nobody waits for.
    void droppedSnapshotDropsItsTable()
    {
        {
            // The inner block ends the life of the last reference held by the test, and that alone
            // has to trigger the drop.
            auto s = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
            QCOMPARE(m_bench->searchTables().size(), 1);
        }
        // Retries while events are processed, since the table may still be there right after the
        // block ends.
        QTRY_VERIFY(m_bench->searchTables().isEmpty());
    }

    void tableNamesNeverRepeat()
    {
        auto a = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        auto b = m_bench->search(searchQuery(QStringLiteral("light"), SearchMode::verses));
        // Both sessions are open at once with the same query, so a name made from the query alone
        // would make them share one table.
        QVERIFY(dynamic_cast<SqliteSearchSnapshot&>(*a).resultsTable()
                != dynamic_cast<SqliteSearchSnapshot&>(*b).resultsTable());
        runTask(a->dispose());
        runTask(b->dispose());
    }

private:
    // The bench is declared last and so destroyed first, before the temporary directory that holds
    // its database is removed.
    test::TestHome m_home;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<test::SearchBench> m_bench;
};

ZYV_QTEST_GUILESS_MAIN(TestSearchSessions)
#include "tst_search_sessions.moc"
