/*
 * Checks the forum repository that answers from bundled, read-only data without a server. The
 * expected ids, counts, scores and times belong to that data, so a change to it must be followed
 * here. Each test builds its own repository, and nothing is carried over from one to the next.
 * Reads return fixed results, while the writes tried here must fail.
 */
#include "core/forum/static_forum_repository.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Writes each hit as id=score, with the post's id for a reply and the topic's id otherwise. One
// string then checks which hits came, their order and their scores.
QString hitList(const std::vector<ForumSearchHit>& hits)
{
    QStringList out;
    for (const auto& hit : hits)
        out << QStringLiteral("%1=%2").arg(hit.post ? hit.post->id : hit.topic.id).arg(hit.score);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestStaticForumRepository : public QObject {
    Q_OBJECT
private slots:
    void boardOrder();
    void search_data();
    void search();
    void summaryAndChanges_data();
    void summaryAndChanges();
    void readMarkAndWrites();
};

void TestStaticForumRepository::boardOrder()
{
    StaticForumRepository repo;
    const auto all = runTask(repo.topics());
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].id, QStringLiteral("lesson-week-01"));
    QCOMPARE(all[1].id, QStringLiteral("genesis-1-1-root"));
    QVERIFY(runTask(repo.topics(QStringLiteral("community"))).empty());
    QCOMPARE(runTask(repo.categories()).size(), size_t(3));
    QCOMPARE(runTask(repo.reactionTypes()).size(), size_t(9));
    // The last type has the same number as the count above, 9, so the list must end with the
    // highest sort order.
    QCOMPARE(runTask(repo.reactionTypes()).back().sortOrder, 9);
    QCOMPARE(runTask(repo.posts(QStringLiteral("genesis-1-1-root"))).size(), size_t(2));
    // An unknown topic id gives an empty list, not a failure.
    QVERIFY(runTask(repo.posts(QStringLiteral("nowhere"))).empty());
}

void TestStaticForumRepository::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("replies");
    QTest::addColumn<QString>("hits");
    // The capital and the trailing blank make no difference: the topic scores 120, as it does for
    // "root" in the next row.
    QTest::newRow("capital and blank, with replies")
        << "Root " << true << "genesis-1-1-root=120 post-002=40 post-001=40";
    QTest::newRow("without replies") << "root" << false << "genesis-1-1-root=120";
    // A query of blanks finds nothing; it does not match everything.
    QTest::newRow("blanks") << "   " << true << "";
    // Matches on the author alone put replies (37) ahead of topics (28).
    QTest::newRow("author everywhere")
        << "system" << true << "post-002=37 post-001=37 genesis-1-1-root=28 lesson-week-01=28";
}

void TestStaticForumRepository::search()
{
    QFETCH(QString, query);
    QFETCH(bool, replies);
    QFETCH(QString, hits);
    StaticForumRepository repo;
    const auto found = runTask(repo.search(query, std::nullopt, replies));
    QCOMPARE(hitList(found), hits);
    // The row of blanks has no first hit to look at.
    if (!found.empty())
        QCOMPARE(found.front().categoryTitle, QStringLiteral("Bible & Language"));
}

void TestStaticForumRepository::summaryAndChanges_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("topicId");
    QTest::addColumn<bool>("newTopics");
    QTest::addColumn<bool>("newReplies");
    QTest::newRow("before everything") << "2026-06-01T00:00:00Z" << "" << true << true;
    // Passing the current revision back means nothing is new; only later changes count.
    QTest::newRow("the own revision") << "2026-06-02T00:00:00.000Z" << "" << false << false;
    // Text that is not a time is accepted and reports no news.
    QTest::newRow("no time, small letter") << "revision" << "" << false << false;
    // With a topic given, new topics are not reported however early the time is, and only that
    // topic's own replies count.
    QTest::newRow("a topic without replies") << "2000-01-01T00:00:00Z" << "lesson-week-01" << false << false;
    QTest::newRow("a topic with replies") << "2000-01-01T00:00:00Z" << "genesis-1-1-root" << false << true;
}

void TestStaticForumRepository::summaryAndChanges()
{
    QFETCH(QString, since);
    QFETCH(QString, topicId);
    QFETCH(bool, newTopics);
    QFETCH(bool, newReplies);
    StaticForumRepository repo;
    const ForumSummary summary = runTask(repo.summary());
    QCOMPARE(summary.revision, QStringLiteral("2026-06-02T00:00:00.000Z"));
    QCOMPARE(summary.latestReplyAt->toIso(), QStringLiteral("2026-06-01T13:00:00.000Z"));
    QCOMPARE(summary.unreadTopicCount, 0);
    // An empty cell in the data stands for no topic filter.
    const auto changes =
        runTask(repo.changes(since, topicId.isEmpty() ? std::nullopt : std::optional<QString>(topicId)));
    QCOMPARE(changes.hasNewTopics, newTopics);
    QCOMPARE(changes.hasNewReplies, newReplies);
    QCOMPARE(changes.revision, summary.revision);
    QVERIFY(!changes.userId);
}

void TestStaticForumRepository::readMarkAndWrites()
{
    StaticForumRepository repo;
    // The count equals the two posts boardOrder finds in this topic.
    QCOMPARE(runTask(repo.markTopicRead(QStringLiteral("genesis-1-1-root"))).readPostCount, 2);
    QVERIFY(!runTask(repo.reputation()));
    // Caught by hand because the message and the missing status are checked too; QFAIL is reached
    // only if the write goes through.
    try {
        runTask(repo.createTopic({QStringLiteral("community"), QStringLiteral("Hi"), QStringLiteral("Body"),
                                  ForumTopicType::discussion, {}}));
        QFAIL("the preview took a topic");
    } catch (const ForumRepositoryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Bundled forum data is read-only."));
        QVERIFY(!e.statusCode());
    }
    QVERIFY_THROWS_EXCEPTION(ForumRepositoryException, runTask(repo.upvotePost(QStringLiteral("post-001"))));
}

ZYV_TEST_MAIN(TestStaticForumRepository)
#include "tst_static_forum_repository.moc"
