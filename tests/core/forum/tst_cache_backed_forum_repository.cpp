/*
 * Drives a CacheBackedForumRepository over a fake HTTP server, an SQLite cache and the bundled
 * preview, and checks which of the three answers a read and what a write leaves in the cache. A
 * test registers server answers and fills m_cache, builds the repository with repoFor and runs its
 * calls to the end through runTask. It then checks the result, lastReadSource, cacheUsed and the
 * rows read straight from m_cache. Database, cache and server are built anew for each data row, so
 * no row sees what another one saved.
 */
#include "core/auth/access_token_store.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/cached_forum_store.h"
#include "core/forum/remote_forum_repository.h"
#include "core/forum/static_forum_repository.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/sqlite/database.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

// failing still answers, with a 500; refused uses a base URL where the connection itself fails.
// Both must lead to the same fallback. The values travel through the data table as int.
enum class ServerMode { up, failing, refused };

// The three values go into one arg() call, which replaces all places in a single pass, so a title
// that held "%3" would not be filled in again.
QByteArray topicJson(const QString& id, const QString& title, const char* status = "visible")
{
    return QStringLiteral(R"({"id":"%1","categoryId":"community","title":"%2","authorName":"Ana","status":"%3",
        "createdAt":"2026-06-01T10:00:00.000Z"})")
        .arg(id, title, QString::fromLatin1(status))
        .toUtf8();
}

// %1 stands twice, so each post gets a body of its own: id "r1" gives "Body r1".
QByteArray postJson(const QString& id, const QString& topicId, const char* created = "2026-06-01T11:00:00.000Z")
{
    return QStringLiteral(R"({"id":"%1","topicId":"%2","authorName":"Ben","body":"Body %1","createdAt":"%3"})")
        .arg(id, topicId, QString::fromLatin1(created))
        .toUtf8();
}

// The activity time is the one time a caller can vary, since the order of search hits and the
// offline revision depend on it. It must parse: the result is dereferenced unchecked.
ForumTopic localTopic(const QString& id, const QString& title, const char* activity = "2026-06-02T00:00:00Z")
{
    ForumTopic t;
    t.id = id;
    t.categoryId = QStringLiteral("community");
    t.title = title;
    t.authorName = QStringLiteral("Ana");
    t.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T00:00:00Z"));
    t.updatedAt = t.createdAt;
    t.lastActivityAt = *UtcTime::parse(QString::fromLatin1(activity));
    return t;
}

// The body is the same for each post and holds no id; localSearch counts on the word "Words" to
// match posts but no topic title.
ForumPost localPost(const QString& id, const QString& topicId, const char* created = "2026-06-01T12:00:00Z")
{
    ForumPost p;
    p.id = id;
    p.topicId = topicId;
    p.authorName = QStringLiteral("Ben");
    p.body = QStringLiteral("Words");
    p.createdAt = *UtcTime::parse(QString::fromLatin1(created));
    p.updatedAt = p.createdAt;
    return p;
}

// Keeps the order of the posts, so a comparison of ids also checks how the cache sorts them.
QStringList postIds(const std::vector<ForumPost>& posts)
{
    QStringList out;
    for (const auto& p : posts)
        out << p.id;
    return out;
}

} // namespace

class TestCacheBackedForumRepository : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readFallback_data();
    void readFallback();
    void cacheUsedUntilReset();
    void goneTopicHidden_data();
    void goneTopicHidden();
    void failedCacheWriteAfterGoodRead();
    void localSearch();
    void serverSearchCachesHits();
    void offlineChangesAndSummary();
    void createTopicStandsOnceApplied();
    void replyCacheEffect();
    void postEditsAndDeletion();
    void topicWrites();
    void failedWriteKeepsReadSource();
    void callOutlivingTheRepositoryStops();

private:
    CacheBackedForumRepository& repoFor(const QString& baseUrl);
    QString serverUrl(ServerMode mode);

    // The fields are declared in the order they depend on each other, so that the implicit
    // destruction, which runs backwards, also fits.
    std::unique_ptr<zyv::test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    // Shared with the repository, which lets a test fill and read the cache without going through
    // the repository.
    std::shared_ptr<CachedForumStore> m_cache;
    std::unique_ptr<FakeHttpServer> m_server;
    // Null until a test calls repoFor.
    std::unique_ptr<CacheBackedForumRepository> m_repo;
};

// Qt Test runs this before each test function and each data row. The home comes first because the
// database file lies in it, and the cache is built on the open database.
void TestCacheBackedForumRepository::init()
{
    m_home = std::make_unique<zyv::test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
    m_cache = std::make_shared<CachedForumStore>(*m_db);
    m_server = std::make_unique<FakeHttpServer>();
    // The in-memory store has to be in place before the token is written, or the token would go to
    // whichever store was shared before.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("tok")));
}

// Takes things down in the reverse order of init: the repository before the cache it uses, the
// cache before its database, the database before the directory with its file. Resetting a pointer
// that a test has already emptied does nothing.
void TestCacheBackedForumRepository::cleanup()
{
    m_repo.reset();
    m_server.reset();
    m_cache.reset();
    m_db.reset();
    m_home.reset();
}

// Builds the repository on m_cache, so rows saved before or after this call are the ones it sees.
// A second call destroys the first repository, and references to that one dangle.
CacheBackedForumRepository& TestCacheBackedForumRepository::repoFor(const QString& baseUrl)
{
    m_repo = std::make_unique<CacheBackedForumRepository>(
        std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(baseUrl)), m_cache,
        std::make_shared<StaticForumRepository>());
    return *m_repo;
}

// up and failing share one address; what sets them apart is the answers that readFallback
// registers.
QString TestCacheBackedForumRepository::serverUrl(ServerMode mode)
{
    return mode == ServerMode::refused ? FakeHttpServer::refusedBaseUrl() : m_server->baseUrl();
}

// Builds 42 rows: 7 reads, each with an empty and a filled cache, against a server that is up,
// failing or refusing. A server that is up wins even over a filled cache; otherwise the cache
// answers if filled, and the preview if not.
void TestCacheBackedForumRepository::readFallback_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("source");
    const int remote = int(ForumReadSource::remote);
    const int cache = int(ForumReadSource::cache);
    const int bundled = int(ForumReadSource::bundledFallback);
    // The answer expected from each source, as the text that readFallback boils a result down to.
    // An empty text expects an empty list. For the summary it is the unread topic count: 7 from
    // the server, 1 from the cache, 0 from the preview.
    struct Read {
        const char* name;
        const char* server;
        const char* cacheAnswer;
        const char* preview;
    };
    const Read reads[] = {
        {"categories", "srv-cat", "cached-cat", "bible_language"},
        {"topics", "srv-t", "cached-t", "lesson-week-01"},
        {"category topics", "srv-t", "cached-t", ""},
        {"posts", "srv-p", "cached-p", ""},
        {"summary", "7", "1", "0"},
        {"search", "srv-t", "cached-t", "genesis-1-1-root"},
        {"reaction types", "srv-fire", "heart", "heart"},
    };
    for (const Read& r : reads) {
        for (const bool cached : {false, true}) {
            const char* filled = cached ? "filled" : "empty";
            QTest::addRow("%s up %s", r.name, filled)
                << r.name << int(ServerMode::up) << cached << r.server << remote;
            for (const auto& [mode, label] : {std::pair{ServerMode::failing, "500"}, {ServerMode::refused, "refused"}}) {
                // Reaction types are never cached: they go straight to the preview.
                const bool fromCache = cached && QLatin1String(r.name) != QLatin1String("reaction types");
                // For example, "posts refused filled" expects cached-p from the cache, while
                // "posts refused empty" expects an empty list and still names the preview as its
                // source.
                QTest::addRow("%s %s %s", r.name, label, filled)
                    << r.name << int(mode) << cached << (fromCache ? r.cacheAnswer : r.preview)
                    << (fromCache ? cache : bundled);
            }
        }
    }
}

// Runs one read against one state of server and cache, and reduces the result to a single string,
// so that seven result types can share one table.
void TestCacheBackedForumRepository::readFallback()
{
    QFETCH(QString, read);
    QFETCH(int, mode);
    QFETCH(bool, cached);
    QFETCH(QString, answer);
    QFETCH(int, source);
    const QString api = QStringLiteral("/api/v1/forum");
    if (ServerMode(mode) == ServerMode::up) {
        m_server->respond("GET", api + "/categories", 200, R"({"categories":[{"id":"srv-cat","title":"Server"}]})");
        m_server->respond("GET", api + "/topics", 200, "{\"topics\":[" + topicJson("srv-t", "root") + "]}");
        // The posts read asks for cached-t even when the server is up. The posts of srv-t are
        // there for the search row, whose hit is srv-t, since a search can go on to fetch posts,
        // as serverSearchCachesHits shows.
        m_server->respond("GET", api + "/topics/cached-t/posts", 200, "{\"posts\":[" + postJson("srv-p", "cached-t") + "]}");
        m_server->respond("GET", api + "/topics/srv-t/posts", 200, "{\"posts\":[" + postJson("srv-p", "srv-t") + "]}");
        m_server->respond("GET", api + "/summary", 200, R"({"unreadTopicCount":7})");
        m_server->respond("GET", api + "/reactions/types", 200, R"({"reactionTypes":[{"id":"srv-fire"}]})");
        m_server->respond("GET", api + "/search", 200,
                          "{\"results\":[{\"topic\":" + topicJson("srv-t", "root") + ",\"score\":120}]}");
    } else {
        // The body is HTML, so the fallback must work without a JSON error to read. In refused
        // mode these answers are registered too but not reached, as the repository gets another
        // address.
        for (const char* path : {"/categories", "/topics", "/topics/cached-t/posts", "/summary", "/reactions/types",
                                 "/search"})
            m_server->respond("GET", api + path, 500, "<html>down</html>", "text/html");
    }
    if (cached) {
        m_cache->saveCategories({{QStringLiteral("cached-cat"), QStringLiteral("Cached"), QString(), 1}});
        ForumTopic topic = localTopic(QStringLiteral("cached-t"), QStringLiteral("The root"));
        // This flag is what makes the cached summary count 1 unread topic. The title "The root" in
        // turn is what the search for "root" finds.
        topic.isUnread = true;
        m_cache->saveTopics({topic});
        m_cache->savePosts(QStringLiteral("cached-t"), {localPost(QStringLiteral("cached-p"), QStringLiteral("cached-t"))});
    }
    auto& repo = repoFor(serverUrl(ServerMode(mode)));
    QString got;
    if (read == QLatin1String("categories")) {
        // front() needs no check here or for the reaction types, because each of their rows
        // expects an entry. The lists of topics, posts and hits can be empty.
        got = runTask(repo.categories()).front().id;
    } else if (read == QLatin1String("topics") || read == QLatin1String("category topics")) {
        const auto list = runTask(repo.topics(read == QLatin1String("topics") ? std::nullopt
                                                                               : std::optional(QStringLiteral("community"))));
        got = list.empty() ? QString() : list.front().id;
    } else if (read == QLatin1String("posts")) {
        const auto list = runTask(repo.posts(QStringLiteral("cached-t")));
        got = list.empty() ? QString() : list.front().id;
    } else if (read == QLatin1String("summary")) {
        got = QString::number(runTask(repo.summary()).unreadTopicCount);
    } else if (read == QLatin1String("search")) {
        const auto hits = runTask(repo.search(QStringLiteral("root"), std::nullopt, false));
        got = hits.empty() ? QString() : hits.front().topic.id;
    } else {
        got = runTask(repo.reactionTypes()).front().id;
    }
    QCOMPARE(got, answer);
    QCOMPARE(int(repo.lastReadSource()), source);
    // The two agree because the repository is new and has made one read. After several reads they
    // can differ, as cacheUsedUntilReset shows.
    QCOMPARE(repo.cacheUsed(), source == int(ForumReadSource::cache));
}

// lastReadSource follows the latest read, while cacheUsed stays set once a read came from the
// cache, until resetReadSource clears it.
void TestCacheBackedForumRepository::cacheUsedUntilReset()
{
    m_cache->saveTopics({localTopic(QStringLiteral("a"), QStringLiteral("A"))});
    m_server->respond("GET", "/api/v1/forum/topics", 500, "{}");
    auto& repo = repoFor(m_server->baseUrl());
    runTask(repo.topics(QStringLiteral("community")));
    QVERIFY(repo.cacheUsed());
    // An empty list with status 200 counts as an answer from the server and does not lead to the
    // fallback.
    m_server->respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[]})");
    runTask(repo.categories());
    QCOMPARE(repo.lastReadSource(), ForumReadSource::remote);
    QVERIFY(repo.cacheUsed());
    repo.resetReadSource();
    QVERIFY(!repo.cacheUsed());
}

void TestCacheBackedForumRepository::goneTopicHidden_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("403") << 403;
    QTest::newRow("404") << 404;
}

// A 403 or 404 for a topic's posts is an answer about that topic, not an outage. So the read
// throws instead of showing the cached post, and the topic and its posts leave the cache, where a
// 500 would have been answered from it.
void TestCacheBackedForumRepository::goneTopicHidden()
{
    QFETCH(int, status);
    m_cache->saveTopics({localTopic(QStringLiteral("t"), QStringLiteral("T"))});
    m_cache->savePosts(QStringLiteral("t"), {localPost(QStringLiteral("p"), QStringLiteral("t"))});
    m_server->respond("GET", "/api/v1/forum/topics/t/posts", status, R"({"detail":"Gone."})");
    auto& repo = repoFor(m_server->baseUrl());
    // Caught by hand, as the test looks into the exception: it must carry the status and the text
    // of "detail".
    try {
        runTask(repo.posts(QStringLiteral("t")));
        QFAIL("a gone topic answered");
    } catch (const ForumRepositoryException& e) {
        QCOMPARE(e.statusCode(), std::optional<int>(status));
        QCOMPARE(e.message(), QStringLiteral("Gone."));
    }
    QVERIFY(m_cache->topics().empty());
    QVERIFY(m_cache->posts(QStringLiteral("t")).empty());
}

// The server answers well but its categories cannot be stored. The read then returns what the
// cache holds, and reports the cache as its source. That cached-cat comes back also shows that the
// refused save left the old row in place.
void TestCacheBackedForumRepository::failedCacheWriteAfterGoodRead()
{
    m_cache->saveCategories({{QStringLiteral("cached-cat"), QStringLiteral("Cached"), QString(), 1}});
    // The trigger aborts each later insert into the table, so the row above has to be saved first.
    m_db->database().execScript(QStringLiteral(
        "CREATE TRIGGER refuse_categories BEFORE INSERT ON cached_forum_categories BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    m_server->respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[{"id":"srv-cat","title":"S"}]})");
    auto& repo = repoFor(m_server->baseUrl());
    QCOMPARE(runTask(repo.categories()).front().id, QStringLiteral("cached-cat"));
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);
}

// With the server refused, the search runs over the cache. The test pins down trimming and case,
// the limit of 40, the order of equal scores, and what a reply scores by itself or through its
// topic.
void TestCacheBackedForumRepository::localSearch()
{
    std::vector<ForumTopic> topics;
    // Ids run from t00 to t44, padded to two digits. Topic 7 alone gets a later activity, which
    // must put it first among equal scores.
    for (int i = 0; i < 45; ++i)
        topics.push_back(localTopic(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("About the root %1").arg(i),
                                    i == 7 ? "2026-06-09T00:00:00Z" : "2026-06-02T00:00:00Z"));
    // Its title does not hold "root", so neither it nor its reply may turn up in the searches for
    // that word.
    topics.push_back(localTopic(QStringLiteral("other"), QStringLiteral("Something else")));
    m_cache->saveTopics(topics);
    m_cache->savePosts(QStringLiteral("other"), {localPost(QStringLiteral("p-other"), QStringLiteral("other"))});
    m_cache->savePosts(QStringLiteral("t03"), {localPost(QStringLiteral("p3"), QStringLiteral("t03"))});
    auto& repo = repoFor(FakeHttpServer::refusedBaseUrl());

    auto hits = runTask(repo.search(QStringLiteral("  ROOT "), std::nullopt, false));
    // 45 titles match, so this is the limit at work.
    QCOMPARE(hits.size(), size_t(40));
    QCOMPARE(hits.front().topic.id, QStringLiteral("t07"));   // equal scores and votes: the newest first
    QCOMPARE(hits.front().score, 120);
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);

    // Replies are on now. p3 belongs to a scoring topic and would get 40, far below the 120 of the
    // topic hits that already fill the 40 places.
    hits = runTask(repo.search(QStringLiteral("ROOT"), QStringLiteral("community"), true));
    bool replySeen = false;
    for (const auto& hit : hits) {
        QVERIFY(hit.post ? hit.post->id != QLatin1String("p-other") : true);   // its topic does not score
        if (hit.post && hit.post->id == QLatin1String("p3")) {
            replySeen = true;
            QCOMPARE(hit.score, 40);
        }
    }
    // 45 topic hits outrank the reply, so only a search that leaves room shows it.
    QVERIFY(!replySeen);
    // No title holds "words", so the hits are the two posts themselves. A match in a post's own
    // body scores 90, against 40 for a post that comes along with its topic.
    hits = runTask(repo.search(QStringLiteral("words"), std::nullopt, true));
    QCOMPARE(hits.size(), size_t(2));
    QCOMPARE(hits.front().score, 90);

    // A query that is blank after trimming finds nothing and names the preview as its source,
    // although the cache is filled.
    hits = runTask(repo.search(QStringLiteral("   "), std::nullopt, true));
    QVERIFY(hits.empty());
    QCOMPARE(repo.lastReadSource(), ForumReadSource::bundledFallback);
}

// Both hits belong to s1: one is a reply, the other the topic. The search then fetches the posts
// of s1 once, not once per hit, and stores the topic once. With the reply r1 alone the cache would
// lack r0, the earlier post.
void TestCacheBackedForumRepository::serverSearchCachesHits()
{
    m_server->respond("GET", "/api/v1/forum/search", 200,
                      "{\"results\":[{\"topic\":" + topicJson("s1", "Root") + ",\"post\":" + postJson("r1", "s1") +
                          ",\"score\":90},{\"topic\":" + topicJson("s1", "Root") + ",\"score\":120}]}");
    m_server->respond("GET", "/api/v1/forum/topics/s1/posts", 200,
                      "{\"posts\":[" + postJson("r0", "s1", "2026-06-01T10:00:00Z") + "," + postJson("r1", "s1") + "]}");
    auto& repo = repoFor(m_server->baseUrl());
    QCOMPARE(runTask(repo.search(QStringLiteral("root"), std::nullopt, true)).size(), size_t(2));
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/forum/topics/s1/posts")), 1);
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("s1"))), (QStringList{"r0", "r1"}));
    QCOMPARE(m_cache->topics().size(), size_t(1));

    // A post fetch that fails discards the server's answer for the local search.
    m_server->respond("GET", "/api/v1/forum/topics/s1/posts", 500, "{}");
    // The first search left s1 in the cache, so the local search has a topic titled "Root" to
    // find.
    runTask(repo.search(QStringLiteral("root"), std::nullopt, true));
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);
}

// Offline, nothing can be known to be new: both flags stay false although both topics are later
// than the given 2020 time. The revision is the latest activity among the cached topics, here that
// of b, written with milliseconds.
void TestCacheBackedForumRepository::offlineChangesAndSummary()
{
    m_cache->saveTopics({localTopic(QStringLiteral("a"), QStringLiteral("A"), "2026-06-03T00:00:00Z"),
                         localTopic(QStringLiteral("b"), QStringLiteral("B"), "2026-06-05T00:00:00Z")});
    auto& repo = repoFor(FakeHttpServer::refusedBaseUrl());
    const auto changes = runTask(repo.changes(QStringLiteral("2020-01-01T00:00:00Z"), std::nullopt));
    QVERIFY(!changes.hasNewTopics);
    QVERIFY(!changes.hasNewReplies);
    QCOMPARE(changes.revision, QStringLiteral("2026-06-05T00:00:00.000Z"));
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);
    QCOMPARE(runTask(repo.summary()).unreadReplyCount, 0);
}

// Creating a topic also fetches its posts and caches them. The second half shows that neither step
// can turn a topic the server has accepted into a failure.
void TestCacheBackedForumRepository::createTopicStandsOnceApplied()
{
    m_server->respond("POST", "/api/v1/forum/topics", 201, topicJson("n1", "New"));
    m_server->respond("GET", "/api/v1/forum/topics/n1/posts", 200, "{\"posts\":[" + postJson("n1-p", "n1") + "]}");
    auto& repo = repoFor(m_server->baseUrl());
    const ForumTopicDraft draft{QStringLiteral("community"), QStringLiteral("New"), QStringLiteral("Body"),
                                ForumTopicType::discussion, {}};
    QCOMPARE(runTask(repo.createTopic(draft)).id, QStringLiteral("n1"));
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("n1"))), QStringList{"n1-p"});

    // The server applied it: a failed follow-up fetch or cache write must not report a failure
    // (a second Post would make a second topic).
    m_server->respond("POST", "/api/v1/forum/topics", 201, topicJson("n2", "Again"));
    m_server->respond("GET", "/api/v1/forum/topics/n2/posts", 500, "{}");
    // The trigger comes after n1 is stored. For n2 both follow-ups fail at once: the posts answer
    // 500 and the topic row is refused.
    m_db->database().execScript(QStringLiteral(
        "CREATE TRIGGER refuse_topics BEFORE INSERT ON cached_forum_topics BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    QCOMPARE(runTask(repo.createTopic(draft)).id, QStringLiteral("n2"));
    // One request for each of the two createTopic calls: none was sent again after the failures.
    // The fetches of posts go to other paths and do not count.
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/forum/topics")), 2);
    QCOMPARE(repo.lastReadSource(), ForumReadSource::remote);
}

// A new reply joins the cache where the topic's posts are already held, and is left out where none
// are.
void TestCacheBackedForumRepository::replyCacheEffect()
{
    // r2 is dated after r1, so it must come last when the posts are read back in order of
    // creation.
    m_server->respond("POST", "/api/v1/forum/topics/t/posts", 201, postJson("r2", "t", "2026-06-03T00:00:00Z"));
    m_server->respond("POST", "/api/v1/forum/topics/never/posts", 201, postJson("r9", "never"));
    m_cache->savePosts(QStringLiteral("t"), {localPost(QStringLiteral("r1"), QStringLiteral("t"))});
    auto& repo = repoFor(m_server->baseUrl());
    runTask(repo.createReply({QStringLiteral("t"), QStringLiteral("Yes"), {}}));
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("t"))), (QStringList{"r1", "r2"}));
    // Posts never cached: the reply alone would read back offline as the opening post.
    runTask(repo.createReply({QStringLiteral("never"), QStringLiteral("Yes"), {}}));
    QVERIFY(m_cache->posts(QStringLiteral("never")).empty());
}

// An edit replaces a cached post but does not add one the cache lacks; a deletion removes the
// cached post.
void TestCacheBackedForumRepository::postEditsAndDeletion()
{
    m_cache->savePosts(QStringLiteral("t"), {localPost(QStringLiteral("p1"), QStringLiteral("t")),
                                             localPost(QStringLiteral("p2"), QStringLiteral("t"), "2026-06-01T13:00:00Z")});
    // The creation time equals that of the cached p1, which keeps it ahead of p2 and lets the
    // check look at front().
    m_server->respond("PATCH", "/api/v1/forum/posts/p1", 200,
                      R"({"id":"p1","topicId":"t","authorName":"Ben","body":"Edited","createdAt":"2026-06-01T12:00:00Z"})");
    // x would sort between p1 (12:00) and p2 (13:00), so the comparison of ids below would show it
    // if it were added.
    m_server->respond("PATCH", "/api/v1/forum/posts/x", 200,
                      R"({"id":"x","topicId":"t","authorName":"Ben","body":"New","createdAt":"2026-06-01T12:30:00Z"})");
    // This answer carries no status, so the post leaves the cache because of the delete call and
    // not because of a "deleted" in the reply.
    m_server->respond("DELETE", "/api/v1/forum/posts/p2", 200, postJson("p2", "t"));
    auto& repo = repoFor(m_server->baseUrl());
    runTask(repo.updatePost(QStringLiteral("p1"), QStringLiteral("Edited"), {}));
    QCOMPARE(m_cache->posts(QStringLiteral("t")).front().body, QStringLiteral("Edited"));
    runTask(repo.updatePost(QStringLiteral("x"), QStringLiteral("New"), {}));
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("t"))), (QStringList{"p1", "p2"}));
    runTask(repo.deletePost(QStringLiteral("p2")));
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("t"))), QStringList{"p1"});
}

// Deleting a topic takes its posts along and leaves the other topic alone. Marking a topic read
// refreshes it in the cache.
void TestCacheBackedForumRepository::topicWrites()
{
    m_cache->saveTopics({localTopic(QStringLiteral("t"), QStringLiteral("T")),
                         localTopic(QStringLiteral("u"), QStringLiteral("U"))});
    m_cache->savePosts(QStringLiteral("t"), {localPost(QStringLiteral("p1"), QStringLiteral("t"))});
    m_server->respond("DELETE", "/api/v1/forum/topics/t", 200, topicJson("t", "T", "deleted"));
    // The answer holds just an id and a time, so the new title and posts must come from the two
    // GET answers below.
    m_server->respond("POST", "/api/v1/forum/topics/u/read", 200, R"({"topicId":"u","readAt":"2026-06-04T00:00:00Z"})");
    m_server->respond("GET", "/api/v1/forum/topics/u", 200, topicJson("u", "Read now"));
    m_server->respond("GET", "/api/v1/forum/topics/u/posts", 200, "{\"posts\":[" + postJson("u1", "u") + "]}");
    auto& repo = repoFor(m_server->baseUrl());
    runTask(repo.deleteTopic(QStringLiteral("t")));
    QVERIFY(m_cache->posts(QStringLiteral("t")).empty());
    QCOMPARE(m_cache->topics().size(), size_t(1));
    QCOMPARE(runTask(repo.markTopicRead(QStringLiteral("u"))).topicId, QStringLiteral("u"));
    QCOMPARE(m_cache->topics().front().title, QStringLiteral("Read now"));
    QCOMPARE(postIds(m_cache->posts(QStringLiteral("u"))), QStringList{"u1"});

    // The topic fetch after a read mark fails: the read mark still stands.
    m_server->respond("GET", "/api/v1/forum/topics/u", 500, "{}");
    QCOMPARE(runTask(repo.markTopicRead(QStringLiteral("u"))).topicId, QStringLiteral("u"));
}

// A write has no fallback: when it fails it throws, and lastReadSource still tells where the last
// read came from. A write that succeeds sets it to remote, yet cacheUsed stays set from the
// earlier read.
void TestCacheBackedForumRepository::failedWriteKeepsReadSource()
{
    m_cache->saveTopics({localTopic(QStringLiteral("a"), QStringLiteral("A"))});
    auto& repo = repoFor(m_server->baseUrl());
    runTask(repo.topics());   // the fake answers 404: from the cache
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);
    m_server->respond("POST", "/api/v1/forum/posts/p/upvote", 409, R"({"detail":"Already voted (409)."})");
    QVERIFY_THROWS_EXCEPTION(ForumRepositoryException, runTask(repo.upvotePost(QStringLiteral("p"))));
    QCOMPARE(repo.lastReadSource(), ForumReadSource::cache);
    m_server->respond("POST", "/api/v1/forum/posts/p/upvote", 200, R"({"targetType":"post","targetId":"p"})");
    runTask(repo.upvotePost(QStringLiteral("p")));
    QCOMPARE(repo.lastReadSource(), ForumReadSource::remote);
    QVERIFY(repo.cacheUsed());
}

// The order matters: start the call, wait until the server has it, destroy repository, cache and
// database, and only then let the answer go. The 500 would otherwise lead summary() to the cache;
// here the call must end with an exception.
void TestCacheBackedForumRepository::callOutlivingTheRepositoryStops()
{
    // The application closes while the badge's summary is on its way: the answer (or its failure)
    // must not reach into the cache, which is gone with the repository.
    const auto held = m_server->hold("GET", "/api/v1/forum/summary", 500, "{}");
    auto& repo = repoFor(m_server->baseUrl());
    zyv::test::StartedTask<ForumSummary> pending(repo.summary());
    // Without this wait the repository could be gone before the request was sent, and no answer
    // would be on its way.
    QVERIFY(zyv::test::waitUntil([&] { return held->arrived(); }));
    m_repo.reset();
    // This drops the test's own share of the store; the repository's share went with it in the
    // line above.
    m_cache.reset();
    m_db.reset();
    held->release();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, pending.finish());
}

// The .moc file is included below because a Q_OBJECT class defined in a source file needs its
// generated code compiled where the class is visible.
ZYV_TEST_MAIN(TestCacheBackedForumRepository)
#include "tst_cache_backed_forum_repository.moc"
