// Also a server that answers every topic list with 60,000 topics (about 38 MB, three categories
// mixed): the Discuss page's load from it, with the longest the UI thread went without turning its
// event loop ("max_stall_ms"), and a category's expand after it.
// The forum's cache on a forum the size of the real corpus: a topic per pericope heading in three
// categories, ten replies each from the WEB verses of its passage. Local search (with replies, all
// categories, a two-word query: one per keystroke of the search page while offline), one
// category's cached topics in board order, and saving a topic's 300 replies. Warm p50/p95 in
// milliseconds and a "p95_ms" summary line per case. Skips (exit 0) when the real corpus is not
// built.
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/cached_forum_store.h"
#include "core/forum/remote_forum_repository.h"
#include "core/forum/static_forum_repository.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "features/discuss/discuss_screen.h"
#include "features/discuss/discuss_search_screen.h"
#include "features/discuss/post_tile.h"
#include "features/discuss/topic_detail_page.h"
#include "support/fake_http_server.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Each case records its p95 here under its own name, and main prints them after the run. The names
// in the print call must match the recorded ones.
P95Summary g_summary;
std::unique_ptr<UserDatabase> g_user;
std::shared_ptr<CachedForumStore> g_store;
std::shared_ptr<CacheBackedForumRepository> g_repo;
std::unique_ptr<ServiceContainer> g_boardServices;
UserAccessProfile g_member;
// The replies of the first topics, gathered while the cache is filled. The save case writes them
// and buildBigTopic makes its page from them, so buildForumCache must run before both.
std::vector<ForumPost> g_manyReplies;
std::unique_ptr<test::FakeHttpServer> g_forumServer;
std::unique_ptr<ServiceContainer> g_pageServices;
TopicDetailParams g_bigTopic;

// Topics are dealt out over these by number modulo 3, both in the cache and in the large answer,
// so a change in their count has to be made in both places.
const char* const kForumCategories[] = {"bible_language", "community", "technical"};

// Fills the cache: returns the number of topics and posts written.
std::pair<int, int> buildForumCache(const QString& corpus, const QString& headingsFile)
{
    // When the headings cannot be opened nothing has been written yet, and the two zeros show up
    // in the line that main prints.
    QFile file(headingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const json headings = jsonutil::parse(file.readAll()).at("headings");
    auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
    // A passage may run over a chapter's end, so chapter and verse are compared as one number:
    // 1:31 to 2:3 becomes 1031 to 2003. This holds as long as a chapter has fewer than 1000
    // verses. Verses without a WEB text are left out.
    auto verses = db->prepare(QStringLiteral(
        "SELECT web_text FROM bible_verses WHERE book_id = ? AND (chapter * 1000 + verse) BETWEEN ? AND ? "
        "AND web_text IS NOT NULL AND web_text <> '' ORDER BY chapter, verse"));
    std::vector<ForumCategory> categories;
    for (const char* id : kForumCategories)
        categories.push_back({QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), QString(), 0});
    g_store->saveCategories(categories);
    const UtcTime start = *UtcTime::parse(QStringLiteral("2026-01-01T00:00:00Z"));
    std::vector<ForumTopic> topics;
    int posts = 0;
    int n = 0;
    for (const json& h : headings) {
        // The fields follow from the topic's number, so each run of the program gets the same
        // forum. Topic 4 is in "community" (4 % 3 = 1), is by Reader 4, has 4 votes and starts
        // four hours after the first; its last activity is ten minutes after its start.
        ForumTopic t;
        t.id = QStringLiteral("topic-%1").arg(n);
        t.categoryId = QString::fromLatin1(kForumCategories[n % 3]);
        t.title = QString::fromStdString(h.at("heading").get<std::string>());
        t.authorName = QStringLiteral("Reader %1").arg(n % 97);
        t.createdAt = start.addSeconds(int64_t(n) * 3600);
        t.updatedAt = t.createdAt;
        t.lastActivityAt = t.createdAt.addSeconds(600);
        t.replyCount = 10;
        t.voteCount = n % 7;
        t.linkTargets = {QStringLiteral("zyv://verse/%1/%2/%3")
                             .arg(QString::fromStdString(h.at("bookAbbrev").get<std::string>()).toUpper())
                             .arg(h.at("startChapter").get<int>())
                             .arg(h.at("startVerse").get<int>())};
        topics.push_back(t);
        // The one prepared statement serves each heading. SQLite refuses new bindings on a
        // statement that has been stepped and not reset, so the reset comes first.
        verses.reset();
        verses.bind(1, h.at("bookId").get<int>());
        verses.bind(2, h.at("startChapter").get<int>() * 1000 + h.at("startVerse").get<int>());
        verses.bind(3, h.at("endChapter").get<int>() * 1000 + h.at("endVerse").get<int>());
        std::vector<QString> texts;
        while (auto row = verses.next())
            texts.push_back(row->text(QStringLiteral("web_text")));
        // The replies choose their text by a remainder over this list, so it must not be empty. A
        // passage with no verse text falls back on the heading.
        if (texts.empty())
            texts.push_back(t.title);
        std::vector<ForumPost> replies;
        for (int r = 0; r < 10; ++r) {
            ForumPost p;
            p.id = QStringLiteral("post-%1-%2").arg(n).arg(r);
            p.topicId = t.id;
            p.authorName = QStringLiteral("Reader %1").arg((n + r) % 97);
            // Goes round the passage's verses when there are fewer than ten: with three verses,
            // reply 4 takes the second one (4 % 3 = 1).
            p.body = texts[size_t(r) % texts.size()];
            p.createdAt = t.createdAt.addSeconds(int64_t(r) * 60);
            p.updatedAt = p.createdAt;
            p.voteCount = (n + r) % 5;
            // Reply 0 stands alone and the nine others answer it, so a topic is one thread, one
            // level deep.
            if (r > 0)
                p.parentPostId = QStringLiteral("post-%1-0").arg(n);
            replies.push_back(p);
        }
        // The size is tested before ten are added, so the list stops at exactly 300, from the
        // first 30 topics, if there are that many headings.
        if (g_manyReplies.size() < 300)
            g_manyReplies.insert(g_manyReplies.end(), replies.begin(), replies.end());
        // Replies are saved topic by topic, which makes a great many small writes. The topics
        // themselves are saved in one call after the loop.
        g_store->savePosts(t.id, replies);
        posts += int(replies.size());
        ++n;
    }
    g_store->saveTopics(topics);
    // The copies are moved to a topic of their own. This comes after the loop, so the replies
    // saved above keep the topic they were made for.
    for (ForumPost& p : g_manyReplies)
        p.topicId = QStringLiteral("topic-bulk");
    return {n, posts};
}

void BM_ForumLocalSearch(benchmark::State& state)
{
    // The count comes from the last run and is reported beside the times, so that a fast result
    // with no hits is noticed.
    size_t hits = 0;
    timed(
        state,
        [&hits] {
            hits = await(g_repo->search(QStringLiteral("his people"), std::nullopt, true)).size();
        },
        {true, &g_summary, "ForumLocalSearch"});
    state.counters["hits"] = double(hits);
}

void BM_ForumCachedTopics(benchmark::State& state)
{
    // Goes to the store directly, without the repository above it, so it measures only the read of
    // one category.
    size_t count = 0;
    timed(
        state, [&count] { count = g_store->topics(QStringLiteral("community")).size(); },
        {true, &g_summary, "ForumCachedTopics"});
    state.counters["topics"] = double(count);
}

void BM_ForumSavePosts300(benchmark::State& state)
{
    // Each run saves the same 300 replies with the same ids, so from the second run on the store
    // is given posts it has already been given.
    timed(
        state, [] { g_store->savePosts(QStringLiteral("topic-bulk"), g_manyReplies); },
        {true, &g_summary, "ForumSavePosts300"});
}

// A topic of 300 replies with three links and two reactions each, and the server that answers a
// poll of it with one reply more.
void buildBigTopic()
{
    // The id is the one buildForumCache gave to the gathered replies and the one in the server's
    // paths below. The three must stay the same, or the page's requests find no answer.
    g_bigTopic.topic.id = QStringLiteral("topic-bulk");
    g_bigTopic.topic.title = QStringLiteral("Three hundred replies");
    g_bigTopic.topic.authorName = QStringLiteral("Reader 1");
    g_bigTopic.topic.createdAt = *UtcTime::parse(QStringLiteral("2026-01-01T00:00:00Z"));
    g_bigTopic.categoryTitle = QStringLiteral("Community");
    g_bigTopic.canWrite = g_bigTopic.canInteract = true;
    json posts = json::array();
    ForumPost opening;
    opening.id = QStringLiteral("bulk-opening");
    opening.topicId = g_bigTopic.topic.id;
    opening.authorName = g_bigTopic.topic.authorName;
    opening.body = QStringLiteral("Opening text");
    opening.createdAt = g_bigTopic.topic.createdAt;
    opening.updatedAt = opening.createdAt;
    g_bigTopic.initialPosts.push_back(opening);
    // Turns a post into the JSON the server sends. It writes the same reaction counts for each
    // post, the opening one too, and leaves out the parent, so the replies reach the page without
    // one.
    auto toDoc = [](const ForumPost& p) {
        json links = json::array();
        for (const QString& l : p.linkTargets)
            links.push_back(l.toStdString());
        return json{{"id", p.id.toStdString()}, {"topicId", p.topicId.toStdString()},
                    {"authorName", p.authorName.toStdString()}, {"body", p.body.toStdString()},
                    {"createdAt", p.createdAt.toIso().toStdString()}, {"linkTargets", links},
                    {"voteCount", p.voteCount}, {"reactionCounts", {{"heart", 2}, {"fire", 1}}}};
    };
    posts.push_back(toDoc(opening));
    for (size_t i = 0; i < g_manyReplies.size(); ++i) {
        // Works on a copy, as the save case still needs the gathered replies unchanged. They are
        // spaced a minute apart after the opening: the first (i = 0) is at one minute and links to
        // GEN 1:1 and H1000, and at i = 31 the verse link is back at GEN 1:1.
        ForumPost p = g_manyReplies[i];
        p.createdAt = opening.createdAt.addSeconds(int64_t(i + 1) * 60);
        p.updatedAt = p.createdAt;
        p.linkTargets = {QStringLiteral("zyv://verse/GEN/1/%1").arg(i % 31 + 1), QStringLiteral("zyv://verse/JHN/1/1"),
                         QStringLiteral("zyv://strongs/H%1").arg(1000 + i)};
        p.reactionCounts = {{QStringLiteral("heart"), 2}, {QStringLiteral("fire"), 1}};
        g_bigTopic.initialPosts.push_back(p);
        posts.push_back(toDoc(p));
    }
    // The reply that the poll finds: the last one again under a new id and an hour later. The id
    // must differ, or it would be the same post as the one before it.
    ForumPost late = g_bigTopic.initialPosts.back();
    late.id = QStringLiteral("bulk-late");
    late.createdAt = late.createdAt.addSeconds(3600);
    // The page opens on what the server serves, as the board hands it over.
    g_bigTopic.initialPosts.clear();
    for (const json& doc : posts)
        g_bigTopic.initialPosts.push_back(forumwire::postFromJson(doc));
    // Added only after the page's posts have been read back from the array. With 300 replies the
    // page opens on 301 posts and the server answers with 302.
    posts.push_back(toDoc(late));
    g_forumServer = std::make_unique<test::FakeHttpServer>();
    // The answers are fixed: each poll is told that there are new replies, and the list it then
    // gets is the same each time.
    g_forumServer->respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":true})");
    g_forumServer->respond("GET", "/api/v1/forum/topics/topic-bulk/posts", 200,
                           QByteArray::fromStdString(json{{"posts", posts}}.dump()));
    g_forumServer->respond("POST", "/api/v1/forum/topics/topic-bulk/read", 500, "{}");
    g_forumServer->respond("GET", "/api/v1/forum/reactions/types", 200,
                           R"({"reactionTypes":[{"id":"heart","label":"Love","iconKey":"heart","sortOrder":1},
{"id":"fire","label":"Fire","iconKey":"fire","sortOrder":2}]})");
    // The token is read before every call: from memory here, as the desktop keyring is not what is timed.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    // The repository here talks to the fake server with no cache in between. The server's address
    // is read when the repository is created, so the server has to be there first.
    g_pageServices = std::make_unique<ServiceContainer>();
    g_pageServices->addCreated<ForumRepository>(entries::kForumRepository, [](ServiceContainer&) {
        return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(g_forumServer->baseUrl()));
    });
}

std::unique_ptr<TopicDetailPage> openBigTopic()
{
    // fromValue copies the parameters into the variant, so a page never changes g_bigTopic, and
    // each open starts from the same posts.
    auto page = std::make_unique<TopicDetailPage>(*g_pageServices, QVariant::fromValue(g_bigTopic));
    page->resize(1280, 720);
    page->show();
    (void)page->grab();   // the first frame, painted
    return page;
}

// What the event loop does after the first frame (the widgets' deferred polish and layout, the
// reaction types arriving): done before a page is timed again or closed, as it is in use long
// before a learner leaves the page or a poll comes.
void settle(TopicDetailPage& page)
{
    // Waits until the last tile has its reactions, which shows that the reaction types have
    // arrived and been applied. After ten seconds it goes on without them, so a lost answer slows
    // the run but does not hang it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const auto tiles = page.tiles();
        if (!tiles.isEmpty() && tiles.back()->reactions())
            break;
    }
    // Delivers what the last turn has posted, then lets the loop turn once more for what that
    // delivery causes in its turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_TopicPageOpen300(benchmark::State& state)
{
    // The page built and its first frame painted; closing it afterwards is not timed. The first
    // open still meets the process's cold caches; it no longer follows the cache's filling at once.
    std::vector<double> samples;
    // Processor time is kept beside elapsed time, so that a slow run that was merely waiting can
    // be told from one that worked.
    std::vector<double> cpuSamples;
    size_t tiles = 0;
    idleFor(std::chrono::seconds(1));
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto page = openBigTopic();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpuSamples.push_back(processCpuMs() - cpuStart);
        // The library takes the time in seconds, while the samples stay in milliseconds for the
        // percentiles.
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        tiles = size_t(page->tiles().size());
        // Comes after both clocks are read. The page is destroyed at the end of the loop's body,
        // also outside the time.
        settle(*page);
    }
    percentiles(state, samples);
    cpuPercentile(state, cpuSamples);
    g_summary.record("TopicPageOpen300", p95(samples));
    state.counters["tiles"] = double(tiles);
}

void BM_TopicPageRefresh300(benchmark::State& state)
{
    // Only the poll is timed: opening the page before each run is not.
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    size_t tiles = 0;
    for (auto _ : state) {
        // A page that has been refreshed already shows the late reply, so a second poll on it
        // would add nothing. Each run therefore needs a new page, settled before the clock starts
        // so that its deferred work is not charged to the poll.
        auto page = openBigTopic();
        settle(*page);
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        // Waits for the whole poll, so the time holds the requests to the local server, the
        // reading of the answer and the change to the page. The grab after it adds the painting.
        await(page->state()->checkReplyChanges());
        (void)page->grab();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpuSamples.push_back(processCpuMs() - cpuStart);
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        tiles = size_t(page->tiles().size());
        settle(*page);
    }
    percentiles(state, samples);
    cpuPercentile(state, cpuSamples);
    g_summary.record("TopicPageRefresh300", p95(samples));
    state.counters["tiles"] = double(tiles);
}

// The Discuss page offline over the cache of 951 topics a category: the board built from the cache
// and its first frame painted.
void BM_DiscussBoardFromCache(benchmark::State& state)
{
    std::vector<double> samples;
    size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new screen for each run, so the board is built from the start and not merely updated.
        // The services and the cache behind them are shared by the runs.
        auto screen = std::make_unique<DiscussScreen>(*g_boardServices, DiscussScreenProps{});
        screen->resize(1280, 720);
        screen->show();
        (void)screen->grab();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        // Counted after the clock is read, and set to zero each time so that the counter shows one
        // board's rows and not the sum over the runs. Without a model it stays zero.
        rows = 0;
        if (const auto& model = screen->state()->model())
            for (const auto& [id, topics] : model->topicsByCategory)
                rows += topics.size();
        QCoreApplication::processEvents();
    }
    percentiles(state, samples);
    g_summary.record("DiscussBoardFromCache", p95(samples));
    state.counters["rows"] = double(rows);
}

// One keystroke on the search page while offline: the search over the cache and the list rebuilt.
void BM_DiscussSearchKeystroke(benchmark::State& state)
{
    // One screen serves the whole case, as one page takes many keystrokes.
    DiscussSearchScreen screen(g_repo);
    screen.resize(1280, 720);
    screen.show();
    // The field is not there at once, so the loop turns until the page has made it. There is no
    // time limit here.
    while (!screen.queryField())
        QCoreApplication::processEvents();
    std::vector<double> samples;
    size_t hits = 0;
    int n = 0;
    for (auto _ : state) {
        // The text alternates between "his peopl" (even runs) and "his people" (odd runs), so that
        // each search has a query different from the one before. The text is set before the clock
        // starts, so the change of the field is not timed.
        screen.queryField()->setText(n++ % 2 ? QStringLiteral("his people") : QStringLiteral("his peopl"));
        const auto start = std::chrono::steady_clock::now();
        await(screen.search());
        (void)screen.grab();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        hits = screen.shownHits().size();
        QCoreApplication::processEvents();
    }
    percentiles(state, samples);
    g_summary.record("DiscussSearchKeystroke", p95(samples));
    state.counters["hits"] = double(hits);
}

// A second server, cache and container of their own, so that the 60,000 topics never enter the
// cache that the other cases read.
std::unique_ptr<test::FakeHttpServer> g_largeServer;
std::unique_ptr<UserDatabase> g_largeUser;
std::unique_ptr<ServiceContainer> g_largeServices;
double g_largeAnswerMb = 0;

void buildLargeAnswerServer(const QString& homeFile)
{
    json topics = json::array();
    const std::string filler(420, 'x');
    const UtcTime start = *UtcTime::parse(QStringLiteral("2026-01-01T00:00:00Z"));
    for (int i = 0; i < 60000; ++i) {
        // Each category gets 20,000 of the topics, and twelve are pinned (60,000 / 5000). Last
        // activity grows by 90 seconds a topic and creation by 60, so it is never earlier than the
        // creation: topic 100 starts at 6000 seconds and was last active at 9000.
        topics.push_back({{"id", "big-" + std::to_string(i)},
                          {"categoryId", kForumCategories[i % 3]},
                          {"title", "A long discussion title number " + std::to_string(i)},
                          {"body", filler},
                          {"authorName", "Reader " + std::to_string(i % 97)},
                          {"createdAt", start.addSeconds(int64_t(i) * 60).toIso().toStdString()},
                          {"lastActivityAt", start.addSeconds(int64_t(i) * 90).toIso().toStdString()},
                          {"replyCount", i % 40},
                          {"voteCount", i % 11},
                          {"isPinned", i % 5000 == 0}});
    }
    const QByteArray answer = QByteArray::fromStdString(json{{"topics", topics}}.dump());
    // Measured on the text that is really sent and reported with the result, as the size changes
    // with any edit of the fields above.
    g_largeAnswerMb = double(answer.size()) / (1024.0 * 1024.0);
    g_largeServer = std::make_unique<test::FakeHttpServer>();
    g_largeServer->respond("GET", "/api/v1/forum/categories", 200,
                           R"({"categories":[{"id":"bible_language","title":"Bible & Language"},)"
                           R"({"id":"community","title":"Community"},{"id":"technical","title":"Support"}]})");
    // The same mixed answer for every category, as the server that sent it did.
    g_largeServer->respond("GET", "/api/v1/forum/topics", 200, answer);
    g_largeServer->respond("GET", "/api/v1/forum/summary", 200, R"({"unreadTopicCount":0})");
    g_largeUser = UserDatabase::openAt(homeFile);
    // The store is built on the database that g_largeUser owns, and the container's function holds
    // the repository that holds the store. The container must therefore be reset before the
    // database.
    auto store = std::make_shared<CachedForumStore>(*g_largeUser);
    auto repo = std::make_shared<CacheBackedForumRepository>(
        std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(g_largeServer->baseUrl()),
                                                std::chrono::seconds(60)),
        store, std::make_shared<StaticForumRepository>());
    g_largeServices = std::make_unique<ServiceContainer>();
    // The profile is given by address while it is still empty. Main fills it in afterwards, and
    // before a case opens a page.
    g_largeServices->addValue<UserAccessProfile>(entries::kUserAccessProfile, &g_member);
    g_largeServices->addCreated<ForumRepository>(entries::kForumRepository,
                                                 [repo](ServiceContainer&) -> std::shared_ptr<ForumRepository> { return repo; });
}

// The longest gap between turns of the UI thread's event loop while it runs.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(1);
        // The timer is due each millisecond but can fire only when the loop turns, so the time
        // between two firings shows how long the thread was busy: firings at 10 and 90 ms give a
        // gap of 80. The function uses this object's address, so the watch must stay where it was
        // made.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_worst = std::max(m_worst, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
        // Set before the timer starts, as the first firing measures from here. Otherwise the first
        // gap would be counted from the clock's origin.
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    double worstMs()
    {
        // Also counts the gap that is still open. Work done since the last firing has not been
        // seen by the timer, and would be missed if only the recorded maximum were returned.
        const auto now = std::chrono::steady_clock::now();
        return std::max(m_worst, std::chrono::duration<double, std::milli>(now - m_last).count());
    }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_worst = 0;
};

void BM_DiscussLargeAnswer(benchmark::State& state)
{
    std::vector<double> samples;
    // Stalls and expands are collected apart from the load times: the first is reported as its
    // maximum, the second as a p95, and neither goes into the summary line.
    std::vector<double> stalls;
    std::vector<double> expands;
    size_t rows = 0;
    for (auto _ : state) {
        DiscussScreenProps props;
        props.isActive = true;
        const auto start = std::chrono::steady_clock::now();
        auto screen = std::make_unique<DiscussScreen>(*g_largeServices, props);
        screen->resize(1280, 720);
        screen->show();
        // Made after the screen is shown, so the building of the page counts in the load time but
        // not as a stall.
        StallWatch watch;
        const auto deadline = start + std::chrono::minutes(2);
        // The load is done when the model has a server source and is no longer provisional. Until
        // then each turn handles events for at most about 5 ms before the test is made again.
        // After two minutes the wait ends, and the time is recorded as it stands.
        while (!(screen->state()->serverLoadSource() && !screen->state()->isProvisional())
               && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        (void)screen->grab();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Read after the grab and with no turn of the loop in between, so the painting of the
        // loaded page counts as part of the last gap.
        stalls.push_back(watch.worstMs());
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        rows = 0;
        if (const auto& model = screen->state()->model())
            for (const auto& [id, topics] : model->topicsByCategory)
                rows += topics.size();
        // The expand has its own clock, since the load's time has already been handed over. It
        // covers the change of state and the painting of the page with the category toggled.
        const auto expandStart = std::chrono::steady_clock::now();
        screen->state()->toggleCategory(QStringLiteral("community"));
        (void)screen->grab();
        expands.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - expandStart).count());
        QCoreApplication::processEvents();
    }
    percentiles(state, samples);
    g_summary.record("DiscussLargeAnswer", p95(samples));
    // The worst gap of all the runs. The list must not be empty here, which the fixed number of
    // runs sees to.
    state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["expand_p95_ms"] = p95(expands);
    state.counters["rows"] = double(rows);
    state.counters["answer_mb"] = g_largeAnswerMb;
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_forum", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    // The database file lies in the program's own home folder, not in the learner's. The store is
    // built on this object, so it has to live longer than the store.
    g_user = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
    g_store = std::make_shared<CachedForumStore>(*g_user);
    // No server: every read goes to the cache at once, as offline.
    g_repo = std::make_shared<CacheBackedForumRepository>(
        std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(QString())), g_store,
        std::make_shared<StaticForumRepository>());
    // Filling the cache is not measured: its thousands of commits skip the disk's flush meanwhile.
    g_user->database().exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // Must come before buildBigTopic, which takes its replies from the list that is filled here.
    const auto [topics, posts] = buildForumCache(
        corpus, QDir(program.dataDir()).filePath(QStringLiteral("assets/content/pericope_headings/headings.json")));
    // The save case writes through this same database, so full flushing has to be back before
    // anything is timed. Otherwise its commits would look cheaper than they are in use.
    g_user->database().exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // Nor is folding that log into the file: the timed saves start from an empty one.
    g_user->database().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::printf("bench_forum: %d topics, %d posts cached\n", topics, posts);
    buildBigTopic();
    buildLargeAnswerServer(program.homeFile(QStringLiteral("large.sqlite")));
    g_member.status = AccountStatus::signedIn;
    g_member.userId = QStringLiteral("u-bench");
    // The board's services give out the same cached repository that the search cases use, so these
    // cases all read one cache.
    g_boardServices = std::make_unique<ServiceContainer>();
    g_boardServices->addValue<UserAccessProfile>(entries::kUserAccessProfile, &g_member);
    g_boardServices->addCreated<ForumRepository>(entries::kForumRepository,
                                                 [](ServiceContainer&) -> std::shared_ptr<ForumRepository> { return g_repo; });

    // The number of runs is fixed, not left to the library, which would otherwise choose it from
    // how long a run takes.
    for (auto* b : {benchmark::RegisterBenchmark("ForumLocalSearch", BM_ForumLocalSearch),
                    benchmark::RegisterBenchmark("ForumCachedTopics", BM_ForumCachedTopics),
                    benchmark::RegisterBenchmark("ForumSavePosts300", BM_ForumSavePosts300),
                    benchmark::RegisterBenchmark("TopicPageOpen300", BM_TopicPageOpen300),
                    benchmark::RegisterBenchmark("TopicPageRefresh300", BM_TopicPageRefresh300),
                    benchmark::RegisterBenchmark("DiscussBoardFromCache", BM_DiscussBoardFromCache),
                    benchmark::RegisterBenchmark("DiscussSearchKeystroke", BM_DiscussSearchKeystroke)})
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    // Registered apart because it gets fewer runs: each one loads the large answer again.
    benchmark::RegisterBenchmark("DiscussLargeAnswer", BM_DiscussLargeAnswer)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(3));
    program.run();
    // Printed after the run, when the cases have recorded their values.
    g_summary.print("bench_forum", {"ForumLocalSearch", "ForumCachedTopics", "ForumSavePosts300", "TopicPageOpen300",
                                    "TopicPageRefresh300", "DiscussBoardFromCache", "DiscussSearchKeystroke",
                                    "DiscussLargeAnswer"});
    // Taken down by hand, users before what they use: containers, then servers, then the
    // repository, the store and the database. Left to the end of the process, the globals would go
    // after the application object, which ends with main.
    g_largeServices.reset();
    g_largeServer.reset();
    g_largeUser.reset();
    g_boardServices.reset();
    g_pageServices.reset();
    g_forumServer.reset();
    g_repo.reset();
    g_store.reset();
    g_user.reset();
    return 0;
}
