/*
 * Tests the lexicon search state without any widgets, against a small corpus file and a real
 * worker thread. Each test gets a fresh bench, a repository that wraps the engine's snapshots, and
 * a state on top of them. The tests drive the state by its calls and read back rows, texts and
 * errors. After each one, cleanup destroys the state and then checks that no search table is left
 * and that each snapshot was disposed exactly once, so every test also checks ownership.
 */
#include "data/search/search_sessions.h"
#include "features/lexicon/lexicon_search_state.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include "../../data/search/search_test_support.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Counts every dispose of every snapshot the engine hands out.
class CountingRepository : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    // Stands in for the engine's snapshot: the base gets the same mode, query, total and key data,
    // and pages and disposal are passed on. The counts map belongs to the repository and is only
    // borrowed, so the repository must outlive any dispose call.
    struct Counted : SearchSnapshot {
        // The base is initialised before the members, so it reads the inner parameter before that
        // is moved from.
        Counted(std::shared_ptr<SearchSnapshot> inner, std::map<const SearchSnapshot*, int>* counts)
            : SearchSnapshot(inner->mode(), inner->query(), inner->total(), inner->distinctStrongs()), inner(std::move(inner)),
              counts(counts)
        {
        }
        // Not a coroutine itself, so with failPages set it throws at the call and not when the
        // task is awaited.
        QCoro::Task<SearchPage> page(int offset) override
        {
            if (failPages)
                throw sql::SqliteError(10, "disk I/O error");
            return inner->page(offset);
        }
        // Counts the call before passing it on and does not filter repeats, so a double disposal
        // shows up as 2.
        QCoro::Task<> dispose() override
        {
            ++(*counts)[this];
            return inner->dispose();
        }
        std::shared_ptr<SearchSnapshot> inner;
        std::map<const SearchSnapshot*, int>* counts;
        bool failPages = false;
    };

    QCoro::Task<std::shared_ptr<SearchSnapshot>> searchResults(SearchQuery query, std::shared_ptr<SearchSnapshot> within,
                                                               std::shared_ptr<SearchTask> task) override
    {
        // The engine has to be given its own snapshot and not the wrapper. The cast holds because
        // this repository hands out nothing but Counted snapshots.
        std::shared_ptr<SearchSnapshot> innerWithin = within ? static_cast<Counted&>(*within).inner : nullptr;
        auto inner = co_await BibleRepository::searchResults(query, innerWithin, task);
        auto counted = std::make_shared<Counted>(inner, &disposals);
        // Reached only if the engine's search succeeds: a failed or cancelled run throws at the
        // await above and records nothing. The raw pointer is kept as a map key and not
        // dereferenced, as the snapshot may be gone by the time it is used.
        made.push_back(counted.get());
        co_return counted;
    }

    std::map<const SearchSnapshot*, int> disposals;
    std::vector<const SearchSnapshot*> made;
};

} // namespace

class TestLexiconSearchFlow : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The tests share this corpus file, while each opens its own
    // bench on it.
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("corpus.sqlite"));
        test::writeFixtureCorpus(m_path, true);
    }

    void init()
    {
        m_bench = std::make_unique<test::SearchBench>(m_path);
        // The worker is passed as a parameter and not captured: a coroutine copies its parameters
        // into its own frame, whereas captures would die with the temporary lambda.
        m_repo = std::make_shared<CountingRepository>(PendingCorpusConnection(
            [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(m_bench->worker)));
        m_state = std::make_unique<LexiconSearchState>(m_repo);
    }

    // The state goes first because its destruction is what releases the snapshots it still holds.
    // The tables are dropped on the worker, hence the wait. A snapshot that was never disposed has
    // no map entry, reads as 0 and fails.
    void cleanup()
    {
        m_state.reset();
        QVERIFY(test::waitUntil([&] { return m_bench->searchTables().isEmpty(); }));
        for (const auto* made : m_repo->made)
            QCOMPARE(m_repo->disposals[made], 1);   // every snapshot disposed exactly once
    }

    void strongKeyRunsAtOnce()
    {
        m_state->openStrong(QStringLiteral("H430"));
        QCOMPARE(m_state->mode(), LexiconSearchMode::lexicon);
        QCOMPARE(m_state->settings().lexiconField, LexiconSearchField::strongs);
        // Holds directly after the call, with no event loop pass in between: the run has started
        // by the time openStrong returns.
        QVERIFY(m_state->searching());
        QVERIFY(test::waitUntil([&] { return !m_state->searching(); }));
        QVERIFY(m_state->rowCount() > 0);
        // Only the first four characters are compared, as the entry's key may carry more after
        // H430.
        QCOMPARE(m_state->entries().front().dstr.left(4), QStringLiteral("H430"));
        QCOMPARE(m_state->selectedIndex(), std::optional<int>(0));
        // The field that openStrong switched to counts as part of this run, so it does not mark
        // the result as out of date.
        QVERIFY(!m_state->settingsChanged());
    }

    void blankQueryRunsNothing()
    {
        m_state->setText(QStringLiteral("   "));
        runTask(m_state->search());
        QVERIFY(!m_state->searching());
        // Three blanks count as no query, so no snapshot is made, not even an empty one.
        QVERIFY(!m_state->currentSnapshot());
    }

    void keystrokeMidRunDropsTheResult()
    {
        m_state->setMode(LexiconSearchMode::verses);
        m_state->setText(QStringLiteral("light"));
        // The corpus thread is held until the keystroke, so the run is still under way then: on
        // an idle core the small corpus would otherwise answer before the search call returns.
        QSemaphore gate;
        // Queued ahead of the search, this job blocks the worker until the gate is released. It
        // holds the gate by reference, so the release has to come before the gate goes out of
        // scope.
        spawn(m_bench->worker->run([&gate](sql::Database&) { gate.acquire(); }), "test");
        spawn(m_state->search(), "test");
        QVERIFY(m_state->searching());
        // Even a trailing blank counts as an edit and ends the run from the user's view, though
        // the worker has not answered yet.
        m_state->editText(QStringLiteral("light "));
        gate.release();
        QVERIFY(!m_state->searching());
        // The engine's late answer (a snapshot or its cancellation) leaves nothing behind.
        QVERIFY(test::waitUntil([&] { return m_bench->searchTables().isEmpty(); }));
        // An empty table list could also be seen before the late answer arrives, so the loop runs
        // a little longer before the state is checked.
        QTest::qWait(50);
        QCOMPARE(m_state->rowCount(), 0);
        QVERIFY(!m_state->currentSnapshot());
    }

    // Narrows one result three times and then undoes each step. A step may find nothing, as only
    // errors fail the loop.
    void refinementsAndUndo()
    {
        m_state->setMode(LexiconSearchMode::verses);
        m_state->setText(QStringLiteral("light OR darkness OR God"));
        runTask(m_state->search());
        const int first = m_state->currentSnapshot()->total();
        QVERIFY(first > 0);
        m_state->setWithin(true);
        const QStringList steps{QStringLiteral("light OR darkness"), QStringLiteral("light"), QStringLiteral("day")};
        for (const auto& step : steps) {
            m_state->setText(step);
            runTask(m_state->search());
            QVERIFY(!m_state->errorText());
        }
        // The first search is the base and is not counted, so four searches give a depth of 3.
        QCOMPARE(m_state->refinementDepth(), 3);
        QVERIFY(m_state->summary().contains(QStringLiteral("Within")));
        // Each undo brings back the query before the one dropped: i = 2 restores "light", i = 1
        // "light OR darkness", and i = 0 the original query, which is not in steps.
        for (int i = 2; i >= 0; --i) {
            runTask(m_state->undoRefinement());
            QCOMPARE(m_state->text(), i == 0 ? QStringLiteral("light OR darkness OR God") : steps[i - 1]);
        }
        QCOMPARE(m_state->refinementDepth(), 0);
        QCOMPARE(m_state->currentSnapshot()->total(), first);
        // Undoing the last refinement leaves the option itself on. Only setWithin(false) turns it
        // off.
        QVERIFY(m_state->within());
        m_state->setWithin(false);
        QCOMPARE(m_state->refinementDepth(), 0);
    }

    void modesKeepTheirRows()
    {
        m_state->setMode(LexiconSearchMode::lexicon);
        m_state->setText(QStringLiteral("H430"));
        runTask(m_state->search());
        const int entries = m_state->rowCount();
        QVERIFY(entries > 0);
        m_state->setMode(LexiconSearchMode::verses);
        m_state->setText(QStringLiteral("light"));
        runTask(m_state->search());
        m_state->setMode(LexiconSearchMode::lexicon);
        // No search has run since the switch back, so these rows come from what the lexicon mode
        // kept. Two snapshots are alive, one for each mode used.
        QCOMPARE(m_state->rowCount(), entries);
        QVERIFY(m_state->modeSnapshot(LexiconSearchMode::verses));
        QCOMPARE(m_state->liveSnapshotCount(), 2);
    }

    void failedPageKeepsRowsAndRetries()
    {
        m_state->setMode(LexiconSearchMode::verses);
        m_state->setText(QStringLiteral("light"));
        runTask(m_state->search());
        const int rows = m_state->rowCount();
        // Makes the current mode's snapshot fail from now on. The first page is already loaded, so
        // only loadMore meets the error.
        static_cast<CountingRepository::Counted&>(*m_state->modeSnapshot()).failPages = true;
        runTask(m_state->loadMore());
        QCOMPARE(m_state->errorText(), std::optional<QString>(QStringLiteral("Search data could not be read. Retry the search.")));
        QCOMPARE(m_state->rowCount(), rows);
        static_cast<CountingRepository::Counted&>(*m_state->modeSnapshot()).failPages = false;
        // retry returns nothing to await, so its end is seen through loadingMore.
        m_state->retry();
        QVERIFY(test::waitUntil([&] { return !m_state->loadingMore(); }));
        QVERIFY(!m_state->errorText());
        // The retry neither loses rows nor adds any twice.
        QCOMPARE(m_state->rowCount(), rows);
    }

    void scopeFailureShownWordForWord()
    {
        m_state->setMode(LexiconSearchMode::verses);
        m_state->changeSettings([](LexiconSearchSettings& s) {
            s.advanced = true;
            s.scopeMode = BibleScopeMode::custom;
            s.customScope = QStringLiteral("Xyz 1");
        });
        m_state->setText(QStringLiteral("light"));
        runTask(m_state->search());
        // A bad scope is reported in its own words, quoting the text as entered, unlike a failed
        // read, which is replaced by a general sentence.
        QCOMPARE(m_state->errorText(), std::optional<QString>(QStringLiteral("Unknown Bible book in \"Xyz 1\".")));
    }

    // Destroys the state right after the search has been started, possibly before any snapshot
    // exists. The later reset in cleanup then acts on an empty pointer and does nothing.
    void closingMidRunLeavesNoTable()
    {
        m_state->setMode(LexiconSearchMode::verses);
        m_state->setText(QStringLiteral("light"));
        spawn(m_state->search(), "test");
        m_state.reset();   // cleanup checks the tables and the disposals
    }

private:
    // Members are destroyed in reverse order, so the state goes before the repository it uses,
    // then the bench, and the directory with the corpus file last. Keep this order when adding
    // fields.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<test::SearchBench> m_bench;
    std::shared_ptr<CountingRepository> m_repo;
    std::unique_ptr<LexiconSearchState> m_state;
};

ZYV_QTEST_MAIN(TestLexiconSearchFlow)
#include "tst_lexicon_search_flow.moc"
