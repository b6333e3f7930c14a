/*
 * Checks a BibleRepository over a fixture database against the free query functions run on a
 * second connection, and checks how pool counts overtake one another within a group. initTestCase
 * writes the database and builds the one repository that the later tests share. Repository calls
 * hand back tasks, and runTask turns a task into its result or its exception. Both connections are
 * read-only, so the tests leave the data as they found it.
 */
#include "data/bible_repository.h"
#include "data/forms_explorer_queries.h"
#include "data/study_scope_queries.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace zyv;
using zyv::test::runTask;

// The repository's pool and forms operations run the same queries as the free functions, on the
// corpus worker.
class TestBibleRepositoryPools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void poolsMatchTheDirectQueries();
    void aNewerCountOfTheSameGroupOvertakesAnOlderOne();
    void countsWithoutAGroupAreIndependent();

private:
    // Declared before m_repo and so destroyed after it: the repository goes first, then the
    // directory that holds its database.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<BibleRepository> m_repo;
};

void TestBibleRepositoryPools::initTestCase()
{
    // The file must be written before the worker opens it, because a read-only open can't create a
    // database.
    m_path = QDir(m_dir.path()).filePath("fixture.sqlite");
    zyv::test::writeFixtureCorpus(m_path);
    auto worker = std::make_shared<DbWorker>(sql::Database::open(m_path, {sql::OpenMode::ReadOnly}));
    // The lambda is a coroutine, so it takes the worker as a parameter, which is copied into the
    // coroutine frame. A capture would live in the temporary lambda object and dangle if the task
    // resumed after this statement.
    m_repo = std::make_unique<BibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
}

void TestBibleRepositoryPools::poolsMatchTheDirectQueries()
{
    auto direct = sql::Database::open(m_path, {sql::OpenMode::ReadOnly});
    StudyScopeFilter hebrew;
    hebrew.languageCode = QStringLiteral("H");
    const auto words = runTask(m_repo->scopedVerseWords(hebrew, 50, false));
    const auto expected = scopedVerseWords(*direct, hebrew, 50, false);
    // Two empty lists would agree without comparing a single word. The size check that follows
    // also keeps expected[i] in range, as a failed QCOMPARE returns from the test.
    QVERIFY(!words.empty());
    QCOMPARE(words.size(), expected.size());
    for (size_t i = 0; i < words.size(); ++i)
        QCOMPARE(words[i].wordId, expected[i].wordId);
    QCOMPARE(runTask(m_repo->scopedWordPoolCount(hebrew)), scopedWordPoolCount(*direct, hebrew));
    QCOMPARE(runTask(m_repo->lexicalEntriesForStudyScope(hebrew, 50, false)).size(),
             lexicalEntriesForStudyScope(*direct, hebrew, 50, false).size());

    StudyScopeFilter creation;
    creation.strongsKeys = {QStringLiteral("H1254A")};
    const auto forms = runTask(m_repo->formsExplorerDetails(creation));
    const auto formsDirect = formsExplorerDetails(*direct, creation);
    QCOMPARE(forms.has_value(), formsDirect.has_value());
}

void TestBibleRepositoryPools::aNewerCountOfTheSameGroupOvertakesAnOlderOne()
{
    StudyScopeFilter all;
    SupersedingRequests screen;
    SupersedingRequests otherScreen;
    // The worker is held until all four are queued, so the first is stale by the time the worker
    // reaches it, while the other group's count and an ungrouped one are untouched.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    // Without this job the worker could finish the first count before the second is requested, and
    // nothing would be overtaken. The shared_future is captured by value, so the job holds its own
    // share of the gate's state.
    auto hold = m_repo->runOnCorpus([opened](sql::Database&) {
        opened.wait();
        return 0;
    });
    auto first = m_repo->scopedWordPoolCount(all, screen);
    auto other = m_repo->scopedWordPoolCount(all, otherScreen);
    auto second = m_repo->scopedWordPoolCount(all, screen);
    auto ungrouped = m_repo->scopedWordPoolCount(all);
    // Must come before any runTask here: the held job can't finish while the gate is closed, so
    // waiting for it first would hang.
    gate.set_value();
    QCOMPARE(runTask(std::move(hold)), 0);
    QVERIFY_THROWS_EXCEPTION(QueryOvertaken, runTask(std::move(first)));
    const int64_t expected = runTask(std::move(second));
    QVERIFY(expected > 0);
    QCOMPARE(runTask(std::move(other)), expected);
    QCOMPARE(runTask(std::move(ungrouped)), expected);
}

void TestBibleRepositoryPools::countsWithoutAGroupAreIndependent()
{
    // Two screens counting at once on the one shared repository both get their answer.
    StudyScopeFilter all;
    StudyScopeFilter hebrew;
    hebrew.languageCode = QStringLiteral("H");
    auto first = m_repo->scopedWordPoolCount(all);
    auto second = m_repo->scopedWordPoolCount(hebrew);
    auto third = m_repo->scopedWordPoolCount(all);
    const int64_t allCount = runTask(std::move(first));
    const int64_t hebrewCount = runTask(std::move(second));
    // Strict bounds on both sides show that the language filter took effect and that the two
    // answers weren't swapped between requests.
    QVERIFY(hebrewCount > 0 && hebrewCount < allCount);
    QCOMPARE(runTask(std::move(third)), allCount);
}

ZYV_TEST_MAIN(TestBibleRepositoryPools)
#include "tst_bible_repository_pools.moc"
