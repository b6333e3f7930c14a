/*
 * Tests CachedForumStore by itself on an SQLite file: what it saves, what it leaves out, and in
 * which order it reads rows back. Most tests write through the save, replace and hide methods and
 * read through topics, posts, categories and search. Some go to the tables with SQL, either to see
 * rows that the reads filter out or to plant rows that do not read. Each data row starts with an
 * empty database built by init.
 */
#include "core/forum/cached_forum_store.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace tst_cached_forum_store {

namespace {

// The time must parse, as the result is dereferenced unchecked.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// Sets two link targets so that the round trip has a list to bring back; tests that want none
// clear it.
ForumTopic cachedTopic(const char* id, const char* category, const char* activity)
{
    ForumTopic t;
    t.id = QString::fromLatin1(id);
    t.categoryId = QString::fromLatin1(category);
    t.title = QStringLiteral("Topic ") + t.id;
    t.authorName = QStringLiteral("Ana");
    t.createdAt = at("2026-06-01T00:00:00Z");
    t.updatedAt = t.createdAt;
    t.lastActivityAt = at(activity);
    t.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://strongs/H7225")};
    return t;
}

// Sets on purpose what the store does not keep: an update time 60 seconds after creation, the
// viewer's reaction and canEdit. postsKeepOnlyVisible can then tell that they were dropped and not
// just empty from the start.
ForumPost cachedPost(const char* id, const char* topic, const char* created,
                     ModerationStatus status = ModerationStatus::visible)
{
    ForumPost p;
    p.id = QString::fromLatin1(id);
    p.topicId = QString::fromLatin1(topic);
    p.authorName = QStringLiteral("Ana");
    p.body = QStringLiteral("Body of ") + p.id;
    p.createdAt = at(created);
    p.updatedAt = p.createdAt.addSeconds(60);
    p.status = status;
    p.reactionCounts = {{QStringLiteral("heart"), 2}};
    p.reactedReactionIds = {QStringLiteral("heart")};
    p.canEdit = true;
    return p;
}

// Keeps the order, so comparisons of ids also check the sorting.
QStringList idsOf(const std::vector<ForumTopic>& topics)
{
    QStringList out;
    for (const auto& t : topics)
        out << t.id;
    return out;
}

} // namespace

class TestCachedForumStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void topicsRoundTrip();
    void notVisibleTopicsLeave_data();
    void notVisibleTopicsLeave();
    void replaceCategory();
    void postsKeepOnlyVisible();
    void hideTopic();
    void rowsWithNullTimes();
    void reactionSummary_data();
    void reactionSummary();
    void categoriesByteOrder();
    void search_data();
    void search();

private:
    // Each field needs the one before it: the database file lies in the home, and the store works
    // on the database.
    std::unique_ptr<zyv::test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    std::unique_ptr<CachedForumStore> m_store;
};

void TestCachedForumStore::init()
{
    m_home = std::make_unique<zyv::test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
    m_store = std::make_unique<CachedForumStore>(*m_db);
}

// Goes backwards through init, so the store is gone before its database, and the database before
// the directory of its file.
void TestCachedForumStore::cleanup()
{
    m_store.reset();
    m_db.reset();
    m_home.reset();
}

// Pinned topics come first, then the latest activity. So p leads although its activity of 1 June
// is the oldest, followed by f (5 June) and o (2 June). They are saved in another order, so the
// result cannot come from the order of insertion.
void TestCachedForumStore::topicsRoundTrip()
{
    ForumTopic pinned = cachedTopic("p", "community", "2026-06-01T00:00:00Z");
    pinned.isPinned = true;
    pinned.pinnedAt = at("2026-06-03T00:00:00Z");
    pinned.canEdit = true;
    pinned.acceptedPostId = QStringLiteral("x1");
    ForumTopic fresh = cachedTopic("f", "community", "2026-06-05T00:00:00Z");
    fresh.linkTargets.clear();
    m_store->saveTopics({cachedTopic("o", "community", "2026-06-02T00:00:00Z"), fresh, pinned,
                         cachedTopic("b", "bible_language", "2026-06-09T00:00:00Z")});
    const auto community = m_store->topics(QStringLiteral("community"));
    QCOMPARE(idsOf(community), (QStringList{"p", "f", "o"}));
    ForumTopic expected = pinned;
    expected.canEdit = false;   // the viewer's permissions are not kept
    QCOMPARE(community[0], expected);
    // The links are stored as text, and splitting an empty text in Qt gives one empty part unless
    // that case is handled.
    QVERIFY(community[1].linkTargets.empty());   // not one empty link
    QCOMPARE(m_store->topics().size(), size_t(4));
}

void TestCachedForumStore::notVisibleTopicsLeave_data()
{
    QTest::addColumn<ModerationStatus>("status");
    QTest::newRow("hidden") << ModerationStatus::hidden;
    QTest::newRow("flagged") << ModerationStatus::flagged;
    QTest::newRow("deleted") << ModerationStatus::deleted;
}

// Saving a topic that is no longer visible acts as a removal: the cached row with the same id
// goes, and its posts go with it.
void TestCachedForumStore::notVisibleTopicsLeave()
{
    QFETCH(ModerationStatus, status);
    m_store->saveTopics({cachedTopic("t", "community", "2026-06-02T00:00:00Z")});
    m_store->savePosts(QStringLiteral("t"), {cachedPost("a", "t", "2026-06-01T00:00:00Z")});
    ForumTopic gone = cachedTopic("t", "community", "2026-06-03T00:00:00Z");
    gone.status = status;
    m_store->saveTopics({gone});
    QVERIFY(m_store->topics().empty());
    // Counts the rows in the table, because posts() could return an empty list while hidden rows
    // stayed behind.
    QCOMPARE(m_db->database().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM cached_forum_posts"))->integer(
                 QStringLiteral("n")),
             0);
}

// The new list stands for the whole category. Topic a is not in it and leaves together with its
// posts, b is updated, and c stays because it belongs to another category.
void TestCachedForumStore::replaceCategory()
{
    m_store->saveTopics({cachedTopic("a", "community", "2026-06-02T00:00:00Z"),
                         cachedTopic("b", "community", "2026-06-03T00:00:00Z"),
                         cachedTopic("c", "technical", "2026-06-03T00:00:00Z")});
    m_store->savePosts(QStringLiteral("a"), {cachedPost("a1", "a", "2026-06-01T00:00:00Z")});
    m_store->replaceTopicsForCategory(QStringLiteral("community"),
                                      {cachedTopic("b", "community", "2026-06-04T00:00:00Z")});
    // b comes first through its new activity of 4 June; with the old one it would tie with c.
    QCOMPARE(idsOf(m_store->topics()), (QStringList{"b", "c"}));
    QVERIFY(m_store->posts(QStringLiteral("a")).empty());
    // An empty list is a valid answer and clears the category.
    m_store->replaceTopicsForCategory(QStringLiteral("community"), {});
    QCOMPARE(idsOf(m_store->topics()), QStringList{"c"});
}

// Posts differ from topics here: one that is not visible is still stored, and the read filters it
// out. Visible posts come back by creation time, not in the order they were saved.
void TestCachedForumStore::postsKeepOnlyVisible()
{
    m_store->savePosts(QStringLiteral("t"),
                       {cachedPost("late", "t", "2026-06-02T00:00:00Z"),
                        cachedPost("early", "t", "2026-06-01T00:00:00Z"),
                        cachedPost("flagged", "t", "2026-06-01T05:00:00Z", ModerationStatus::flagged),
                        cachedPost("byflags", "t", "2026-06-01T06:00:00Z", ModerationStatus::hiddenByFlags)});
    const auto posts = m_store->posts(QStringLiteral("t"));
    QCOMPARE(posts.size(), size_t(2));
    QCOMPARE(posts[0].id, QStringLiteral("early"));
    // No update time is kept; nor the viewer's reactions and permissions.
    QCOMPARE(posts[0].updatedAt, posts[0].createdAt);
    QVERIFY(posts[0].reactedReactionIds.empty());
    QVERIFY(!posts[0].canEdit);
    // The counts belong to the post and not to the viewer, so they are kept.
    QCOMPARE(posts[0].reactionCounts, (ForumReactionCounts{{QStringLiteral("heart"), 2}}));
    QCOMPARE(posts[0].linkTargets, std::vector<QString>{});
    // Read with SQL, since posts() does not return this post. It shows that the row exists and
    // that its status is stored as text.
    const auto stored = m_db->database().queryOne(
        QStringLiteral("SELECT status FROM cached_forum_posts WHERE post_id='byflags'"));
    QCOMPARE(stored->text(QStringLiteral("status")), QStringLiteral("hiddenByFlags"));
    m_store->savePosts(QStringLiteral("t"), {});
    QVERIFY(m_store->posts(QStringLiteral("t")).empty());
}

// Hiding takes the topic and its posts out of the reads with one call, without a new copy of the
// topic from the server.
void TestCachedForumStore::hideTopic()
{
    m_store->saveTopics({cachedTopic("t", "community", "2026-06-02T00:00:00Z")});
    m_store->savePosts(QStringLiteral("t"), {cachedPost("a", "t", "2026-06-01T00:00:00Z")});
    m_store->hideTopic(QStringLiteral("t"));
    QVERIFY(m_store->topics().empty());
    QVERIFY(m_store->posts(QStringLiteral("t")).empty());
}

// A last activity that is null falls back to the update time, and a null update time to the
// creation time. The second half shows that one unreadable row costs that row alone, not the whole
// list.
void TestCachedForumStore::rowsWithNullTimes()
{
    auto& db = m_db->database();
    // The two placeholders are the topic id and the update time; the last activity is null in each
    // row.
    const QString insert = QStringLiteral(
        "INSERT INTO cached_forum_topics (topic_id, category_id, title, author_name, reply_count, created_at, "
        "updated_at, last_activity_at, status, link_targets, cached_at) VALUES (?, 'c', 'T', 'Ana', 0, "
        "'2026-06-01T00:00:00.000Z', ?, NULL, 'visible', '', '2026-06-01T00:00:00.000Z')");
    // An invalid QVariant is bound as NULL.
    db.exec(insert, {QStringLiteral("bare"), QVariant()});
    db.exec(insert, {QStringLiteral("edited"), QStringLiteral("2026-06-02T00:00:00.000Z")});
    for (const auto& t : m_store->topics()) {
        if (t.id == QLatin1String("bare")) {
            QCOMPARE(t.updatedAt, t.createdAt);
            QCOMPARE(t.lastActivityAt, t.createdAt);
        } else {
            // This row has an update time, so that one wins over its creation time of 1 June.
            QCOMPARE(t.lastActivityAt, at("2026-06-02T00:00:00Z"));
        }
    }
    // The row goes in with a good creation time first, and the next statement makes it unreadable.
    db.exec(insert, {QStringLiteral("broken"), QVariant()});
    db.exec(QStringLiteral("UPDATE cached_forum_topics SET created_at='soon' WHERE topic_id='broken'"));
    // A row that does not read is left out; the board shows the rest.
    QCOMPARE(idsOf(m_store->topics()), (QStringList{"edited", "bare"}));
    // So is a post that does not read: the topic page shows the others, and search finds them.
    m_store->savePosts(QStringLiteral("edited"), {cachedPost("a", "edited", "2026-06-01T00:00:00Z"),
                                                  cachedPost("b", "edited", "2026-06-01T01:00:00Z"),
                                                  cachedPost("c", "edited", "2026-06-01T02:00:00Z")});
    // Two ways for a post to be unreadable: b has a time that does not parse, c has text in place
    // of a number.
    db.exec(QStringLiteral("UPDATE cached_forum_posts SET created_at='later' WHERE post_id='b'"));
    db.exec(QStringLiteral("UPDATE cached_forum_posts SET flag_count='x' WHERE post_id='c'"));
    const auto posts = m_store->posts(QStringLiteral("edited"));
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(posts[0].id, QStringLiteral("a"));
    // All three bodies start with "Body of", so b would be found as well if its time did not keep
    // it out.
    const auto hits = m_store->search(QStringLiteral("Body"), std::nullopt, true, 20);
    QVERIFY(std::any_of(hits.begin(), hits.end(), [](const ForumSearchHit& h) { return h.post && h.post->id == "a"; }));
    QVERIFY(std::none_of(hits.begin(), hits.end(), [](const ForumSearchHit& h) { return h.post && h.post->id == "b"; }));
}

void TestCachedForumStore::reactionSummary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counts");
    // A count of 0 and an empty id are dropped, and a count given as the text "3" is read as 3.
    // The order is that of the text, not of the alphabet.
    QTest::newRow("four entries") << R"({"counts":{"heart":2,"sad":0,"":5,"fire":"3"}})" << "heart=2 fire=3";
    QTest::newRow("not json") << "{counts" << "";
    QTest::newRow("counts not an object") << R"({"counts":[1]})" << "";
    QTest::newRow("empty") << "" << "";
}

// Text that is no JSON, has the wrong shape or is empty must give no counts at all, without an
// exception.
void TestCachedForumStore::reactionSummary()
{
    QFETCH(QString, text);
    QFETCH(QString, counts);
    QStringList out;
    for (const auto& [id, count] : CachedForumStore::cachedReactionCounts(text))
        out << QStringLiteral("%1=%2").arg(id).arg(count);
    QCOMPARE(out.join(QLatin1Char(' ')), counts);
}

// Titles sort by byte value: "Z" (0x5A) comes before "a" (0x61). An order that ignored case would
// put "apples" first.
void TestCachedForumStore::categoriesByteOrder()
{
    m_store->saveCategories({{QStringLiteral("c1"), QStringLiteral("apples"), QString(), 1},
                             {QStringLiteral("c2"), QStringLiteral("Zebras"), QStringLiteral("Z"), 4}});
    const auto categories = m_store->categories();
    QCOMPARE(categories.size(), size_t(2));
    QCOMPARE(categories[0].title, QStringLiteral("Zebras"));
    QCOMPARE(categories[0].topicCount, 4);
}

// The expected hits are written as "id=score" in the order they must come, for the posts and
// topics that search() saves.
void TestCachedForumStore::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("hits");
    // h1 also holds "scale", but its topic is hidden, so k1 must be the single hit.
    QTest::newRow("capitals and blanks") << "  SCALE " << "" << "k1=90";
    // Its lower case is ASCII: toLower() reads the Kelvin sign as "k".
    QTest::newRow("kelvin sign") << "kelvin" << "" << "k1=90";
    // "İ" lower-cases to "i" and a combining dot: an ASCII needle ending in "i" matches it.
    QTest::newRow("dotted capital I") << "hi" << "" << "d1=90";
    // Taken as an SQL LIKE pattern, "50%" would also match w1, "500 men".
    QTest::newRow("wildcards are letters") << "50%" << "" << "w2=90";
    // In the same way, "_" as a wildcard would let this match w4, "axb".
    QTest::newRow("underscore") << "a_b" << "" << "w3=90";
    // The post is in Greek capitals, so case has to be ignored beyond ASCII too.
    QTest::newRow("greek needle") << "σοφία" << "" << "g1=90";
    // The title matches and scores 120. Neither post holds the word, yet both come along with 40,
    // the newer g1 first.
    QTest::newRow("every post of a scoring topic") << "plain" << "" << "plain=120 g1=40 k1=40";
    // Both bodies match with 90, so the later w3 leads. h1 has the word and the category as well,
    // but its topic is hidden.
    QTest::newRow("category filter") << "body" << "technical" << "w3=90 w2=90";
    QTest::newRow("blank") << "   " << "" << "";
}

// Saves the same three topics and their posts for each data row, then runs one query with replies
// included. Titles and bodies are chosen so that a wrong match would show up as an extra id.
void TestCachedForumStore::search()
{
    QFETCH(QString, query);
    QFETCH(QString, category);
    QFETCH(QString, hits);
    ForumTopic plain = cachedTopic("plain", "community", "2026-06-02T00:00:00Z");
    plain.title = QStringLiteral("Plain words");
    plain.linkTargets.clear();
    ForumTopic other = cachedTopic("other", "technical", "2026-06-03T00:00:00Z");
    other.title = QStringLiteral("Other");
    other.linkTargets.clear();
    ForumTopic hidden = cachedTopic("hidden", "technical", "2026-06-03T00:00:00Z");
    hidden.title = QStringLiteral("Gone");
    hidden.linkTargets.clear();
    m_store->saveTopics({plain, other, hidden});
    // Replaces the body that cachedPost makes, since "Body of k1" would match the query "body".
    auto post = [](const char* id, const char* topic, const char* created, const QString& body) {
        ForumPost p = cachedPost(id, topic, created);
        p.body = body;
        return p;
    };
    m_store->savePosts(QStringLiteral("plain"),
                       {post("k1", "plain", "2026-06-01T01:00:00Z", QString(QChar(0x212A)) + QStringLiteral("ELVIN SCALE")),
                        post("g1", "plain", "2026-06-01T02:00:00Z", QStringLiteral("Η ΣΟΦΊΑ"))});
    m_store->savePosts(QStringLiteral("other"), {post("w1", "other", "2026-06-01T01:00:00Z", QStringLiteral("500 men")),
                                                 post("w2", "other", "2026-06-01T02:00:00Z", QStringLiteral("50% body")),
                                                 post("w3", "other", "2026-06-01T03:00:00Z", QStringLiteral("a_b body")),
                                                 post("w4", "other", "2026-06-01T04:00:00Z", QStringLiteral("axb")),
                                                 post("d1", "other", "2026-06-01T05:00:00Z",
                                                      QStringLiteral("H") + QChar(0x0130) + QStringLiteral("GH"))});
    m_store->savePosts(QStringLiteral("hidden"), {post("h1", "hidden", "2026-06-01T01:00:00Z", QStringLiteral("body scale"))});
    // Comes after the posts are saved, so the search must keep out rows that were cached while the
    // topic was visible.
    m_store->hideTopic(QStringLiteral("hidden"));
    // An empty category in the table stands for no filter.
    const auto found = m_store->search(query, category.isEmpty() ? std::nullopt : std::optional(category), true);
    QStringList out;
    for (const auto& hit : found) {
        // A hit with a post is shown by the post's id, a hit on the topic itself by the topic's
        // id.
        out << QStringLiteral("%1=%2").arg(hit.post ? hit.post->id : hit.topic.id).arg(hit.score);
        if (hit.post)
            QVERIFY(!hit.post->body.isEmpty());   // read whole
    }
    QCOMPARE(out.join(QLatin1Char(' ')), hits);
}

// Stands inside the namespace because it names the class without a qualifier. The .moc include
// follows after the closing brace, as moc writes the class name with its namespace.
ZYV_TEST_MAIN(TestCachedForumStore)
} // namespace tst_cached_forum_store
#include "tst_cached_forum_store.moc"
