/*
 * Tests the Discuss board, its state object and the dialogs opened from it, mostly by serving
 * canned forum answers from a fake HTTP server and checking what is shown and what was requested.
 * StateHarness runs the state without a page, MemberPage puts the page in a frame over the remote
 * repository, and CachedBoard adds a user database and the preview forum. Tests set up routes and
 * profile first, then load, then poll with waitUntil, because answers arrive while the event loop
 * runs; a fixed qWait often gives an unwanted second effect time to show. The service containers
 * are given pointers to local objects, so those are declared before the frame and outlive it.
 */
#include "features/discuss/discuss_screen.h"

#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/cached_forum_store.h"
#include "core/forum/remote_forum_repository.h"
#include "core/forum/static_forum_repository.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_database.h"
#include "core/forum/forum_topic_draft_store.h"
#include "features/discuss/discuss_board.h"
#include "features/discuss/discuss_search_screen.h"
#include "features/discuss/topic_detail_page.h"
#include "features/discuss/topic_composer_dialog.h"
#include "ui/service_entries.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "platform/credentials/credential_store.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::FrameHarness;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace tst_discuss_screen {

namespace {

// The one topic of the fake forum. Its lastActivityAt differs from createdAt and has milliseconds,
// so a test can tell which of the two became the board's revision and that the fraction was kept.
const QByteArray kTopics = R"({"topics":[{"id":"t1","categoryId":"community","title":"Hello all","authorName":"Ana",
"createdAt":"2026-06-01T10:00:00Z","lastActivityAt":"2026-06-02T10:00:00.250Z"}]})";

// A signed-in profile whose discussStatus is the given text. The tests use "clear" for a member
// who may post and "restricted" for one whose writing is frozen.
UserAccessProfile member(const char* status = "clear")
{
    UserAccessProfile profile;
    profile.status = AccountStatus::signedIn;
    profile.userId = QStringLiteral("u-ana");
    profile.discussStatus = QString::fromLatin1(status);
    return profile;
}

// The screen's state over a real remote repository, with no widgets. The state is declared last
// and so destroyed first, while the server and the profile it reads are still there.
struct StateHarness {
    FakeHttpServer server;
    UserAccessProfile profile = member();
    std::unique_ptr<DiscussScreenState> state;

    // Takes the caller's props but forces isActive on; a test that wants an inactive screen
    // changes it later through setProps().
    explicit StateHarness(DiscussScreenProps props = {})
    {
        // "news" is not one of the categories the board shows, which lets
        // requiredCategoriesFromServerAndCatalog() check that it is left out.
        server.respond("GET", "/api/v1/forum/categories", 200,
                       R"({"categories":[{"id":"community","title":"Our Community"},{"id":"news","title":"News"}]})");
        // The topic is in "community" only.
        server.on("GET", "/api/v1/forum/topics", [](const httplib::Request& req, httplib::Response& res) {
            // Answers by the category_id of the request: "community" gets t1 and other values get
            // an empty list, so t1 lands in one category. Both branches are std::string because
            // the conditional needs one common type.
            res.set_content(req.get_param_value("category_id") == "community" ? kTopics.toStdString()
                                                                              : std::string(R"({"topics":[]})"),
                            "application/json");
        });
        props.isActive = true;
        // The state gets the profile through a callback that reads the member at the time of the
        // call, so the harness must stay at one address for as long as the state lives.
        state = std::make_unique<DiscussScreenState>(
            props, std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl())),
            [this] { return profile; });
    }
};

// An event as the state receives it. The id matters as much as the type: two events with the same
// type and id count as one.
ForumEvent forumEvent(const char* type, const char* id)
{
    ForumEvent e;
    e.type = QString::fromLatin1(type);
    e.id = QString::fromLatin1(id);
    return e;
}

// A member's Discuss page over a fake forum holding one topic, pushed in a frame; the test adds
// its own routes before open().
struct MemberPage {
    FakeHttpServer server;
    UserAccessProfile profile = member();
    std::unique_ptr<FrameHarness> frame;
    // Null until open() creates the page, or for good where a test builds its own, as
    // visitorInvitation() does.
    DiscussScreen* screen = nullptr;

    MemberPage()
    {
        // An empty category list is enough for a board: the required categories come from the
        // catalog, so tests can still look up "community" in the loaded model.
        server.respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[]})");
        server.respond("GET", "/api/v1/forum/topics", 200, kTopics);
    }

    // True once the board has loaded.
    bool open()
    {
        // Built here and not in the constructor, so that routes and profile can be set between the
        // two. The repository factory reads the server's address when it runs.
        frame = std::make_unique<FrameHarness>([this](ServiceContainer& services) {
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
            services.addCreated<ForumRepository>(entries::kForumRepository, [this](ServiceContainer&) {
                return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
            });
        });
        DiscussScreenProps props;
        props.isActive = true;
        screen = new DiscussScreen(frame->services, props);
        // Spawned and not awaited, so that open() goes on to poll for the load while the route
        // stays on the navigator.
        spawn(frame->navigator().push(
            std::make_unique<Route>(RouteSettings{QStringLiteral("/discuss"), {}}, RouteKind::page, screen)));
        // False when the wait runs out, so callers wrap open() in QVERIFY and stop before they
        // touch a board that has no model.
        return waitUntil([&] { return screen->state()->status() == DiscussScreenState::LoadStatus::loaded; });
    }
};

// Databases of finished cases, open until the program ends: a request a page started may be
// answered after its case, and the cache-backed repository then writes what it got to the store,
// as it does in the application, where the database outlives every page.
std::vector<std::unique_ptr<UserDatabase>>& retiredDatabases()
{
    // A function-local static: made on first use and destroyed at program exit, after the test
    // functions have run.
    static std::vector<std::unique_ptr<UserDatabase>> databases;
    return databases;
}

// A Discuss page over the application's cache-backed repository: a real user database holding
// the device's cache, a fake server, the preview forum. `cacheTopics` fills the cache first.
struct CachedBoard {
    // Members are initialised in the order they are declared, and the initialiser list depends on
    // it: the database needs the home's path, the store needs the database, and the configuration
    // needs the server's address.
    zyv::test::TestHome home;
    FakeHttpServer server;
    std::unique_ptr<UserDatabase> db;
    std::shared_ptr<CachedForumStore> store;
    UserAccessProfile profile = member();
    ZYVApiConfig config;
    std::unique_ptr<FrameHarness> frame;
    DiscussScreen* screen = nullptr;
    // One entry for each stateChanged signal that finds a model, so a board announced twice from
    // the same source appears twice. previewNeverFlashesOverTheLiveBoard() compares the whole
    // list.
    std::vector<ForumReadSource> shownSources;   // the source of every board shown, in order
    // Holds the text of each snackRequested signal of the state, not just those about the source
    // of the board.
    QStringList statusSnacks;

    // Without a server the configuration gets an empty address. The fake server still runs, which
    // lets a test check that it received no request.
    explicit CachedBoard(bool cacheTopics, bool withServer = true)
        : db(UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")))),
          store(std::make_shared<CachedForumStore>(*db)),
          config(withServer ? ZYVApiConfig::forBaseUrl(server.baseUrl()) : ZYVApiConfig(ZYVApiEnvironment::local, QString()))
    {
        if (cacheTopics) {
            // The saved topic has the server topic's id, t1, but another title, "Saved topic"
            // against "Hello all", so the two boards can be told apart.
            store->saveCategories({{QStringLiteral("community"), QStringLiteral("Community"), {}, 0}});
            ForumTopic topic;
            topic.id = QStringLiteral("t1");
            topic.categoryId = QStringLiteral("community");
            topic.title = QStringLiteral("Saved topic");
            topic.authorName = QStringLiteral("Ana");
            topic.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00Z"));
            topic.updatedAt = topic.lastActivityAt = topic.createdAt;
            store->replaceTopicsForCategory(QStringLiteral("community"), {topic});
            // One saved reply under t1. Once the server is offline, this is what the topic page
            // and the search page have to show.
            ForumPost post;
            post.id = QStringLiteral("p0");
            post.topicId = topic.id;
            post.authorName = topic.authorName;
            post.body = QStringLiteral("Saved opening post");
            post.createdAt = post.updatedAt = topic.createdAt;
            store->savePosts(topic.id, {post});
        }
        server.respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[{"id":"community","title":"Community"}]})");
        server.respond("GET", "/api/v1/forum/topics", 200, kTopics);
    }

    ~CachedBoard()
    {
        // The frame goes first, so the page is gone before the database changes hands. Moving the
        // unique_ptr does not move the UserDatabase itself, so the store built on it still refers
        // to the same object.
        frame.reset();
        retiredDatabases().push_back(std::move(db));
    }

    // Offline here means that the server still answers, but with 503. The new answers replace
    // those set earlier, and the posts and search routes are included so that the topic page and
    // the search page have to fall back as well.
    void goOffline()
    {
        for (const char* path : {"/api/v1/forum/categories", "/api/v1/forum/topics", "/api/v1/forum/search",
                                 "/api/v1/forum/topics/t1/posts", "/api/v1/forum/reactions/types"})
            server.respond("GET", path, 503, R"({"detail":"Unavailable"})");
    }

    // Creates the frame and pushes the page without waiting for the load, so a test can look at
    // the board before the server has answered; settled() does the waiting.
    void open(QSize size = QSize(1000, 700), bool displaySettings = false)
    {
        frame = std::make_unique<FrameHarness>([this, displaySettings](ServiceContainer& services) {
            // The configuration's entry comes before the display settings': without it the page
            // takes a server to be there.
            if (!displaySettings)
                services.addValue<ZYVApiConfig>(entries::kApiConfig, &config);
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
            services.addCreated<ForumRepository>(entries::kForumRepository, [this](ServiceContainer&) {
                // The three sources the page can show: the remote repository, the store with the
                // device's saved copy, and the static forum as the preview.
                return std::make_shared<CacheBackedForumRepository>(std::make_shared<RemoteForumRepository>(config),
                                                                    store, std::make_shared<StaticForumRepository>());
            });
        }, size, displaySettings);
        DiscussScreenProps props;
        props.isActive = true;
        screen = new DiscussScreen(frame->services, props);
        // Connected before the push, so that boards shown during the first load are recorded too.
        // The screen is the context object, so the connection ends with it.
        QObject::connect(screen->state(), &DiscussScreenState::stateChanged, screen, [this] {
            if (screen->state()->model())
                shownSources.push_back(screen->state()->model()->source);
        });
        QObject::connect(screen->state(), &DiscussScreenState::snackRequested, screen,
                         [this](const QString& text) { statusSnacks << text; });
        spawn(frame->navigator().push(
            std::make_unique<Route>(RouteSettings{QStringLiteral("/discuss"), {}}, RouteKind::page, screen)));
    }

    // The board has its server's answer (or its fallback) and nothing more is on its way.
    bool settled()
    {
        // A model alone is not enough, because the cached board is a model too and is provisional
        // until the server has answered or failed. False when the wait runs out.
        return waitUntil([&] { return screen->state()->serverLoadSource().has_value() && !screen->state()->isProvisional(); });
    }

    // The text of the source mark as the user would see it: empty both when there is no mark and
    // when it is hidden. isVisibleTo() judges visibility relative to the page, so the window's own
    // state does not matter.
    QString markText() const
    {
        auto* mark = screen->findChild<ForumSourceMark*>();
        return mark && mark->isVisibleTo(screen) ? mark->text() : QString();
    }
};

} // namespace

// The test cases. Qt Test runs each private slot as a test; a slot ending in _data fills the table
// for the slot of the same name, which then runs once for each row.
class TestDiscussScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. A fresh in-memory store replaces the
    // shared one, so a token left by an earlier case cannot leak in and the system's credential
    // store is not used.
    void init()
    {
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("tok")));
    }

    // A visitor is invited to an account only where the build has a server to make one on.
    void visitorInvitation_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("server") << true;
        QTest::newRow("no server") << false;
    }

    void visitorInvitation()
    {
        QFETCH(bool, server);
        zyv::test::TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        // Declared before the page, so it is destroyed after it: the frame's services are given a
        // plain pointer to this controller.
        auto accounts = zyv::test::idleAccountController(*db, server);
        // Used for its fake server and its member slots. open() is not called, because this page
        // needs the account controller among its services and no loaded board to wait for.
        MemberPage page;
        page.profile = UserAccessProfile::signedOut();
        page.frame = std::make_unique<FrameHarness>([&](ServiceContainer& services) {
            services.addValue<UserProfileController>(entries::kUserProfileController, accounts.get());
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &page.profile);
            services.addCreated<ForumRepository>(entries::kForumRepository, [&](ServiceContainer&) {
                return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(page.server.baseUrl()));
            });
        });
        DiscussScreenProps props;
        props.isActive = true;
        auto* screen = new DiscussScreen(page.frame->services, props);
        spawn(page.frame->navigator().push(
            std::make_unique<Route>(RouteSettings{QStringLiteral("/discuss"), {}}, RouteKind::page, screen)));
        QVERIFY(waitUntil([&] { return screen->findChild<QLabel*>(QStringLiteral("visitorMessage")) != nullptr; }));
        const QString message = screen->findChild<QLabel*>(QStringLiteral("visitorMessage"))->text();
        auto* signIn = screen->findChild<QPushButton*>(QStringLiteral("visitorSignIn"));
        // Two things hang on the flag: the wording, and whether the sign-in button exists at all.
        // Without a server the button is absent, not merely disabled.
        if (server) {
            QCOMPARE(message, QStringLiteral("Create a free account to read discussions."));
            QVERIFY(signIn);
        } else {
            QCOMPARE(message, QStringLiteral("No server is configured for this build."));
            QVERIFY(!signIn);
        }
    }

    // The forms of route argument: a post target gives topic and post, a linked target gives link
    // and label, and a plain string is taken as a topic id.
    void routeArguments()
    {
        const auto post = discussscreen::propsFromArgs(QVariant::fromValue(ForumPostRouteArgs{"t1", "p2"}));
        QCOMPARE(post.initialTopicId, std::optional<QString>("t1"));
        QCOMPARE(post.initialPostId, std::optional<QString>("p2"));
        const auto linked = discussscreen::propsFromArgs(
            QVariant::fromValue(ForumLinkedTopicRouteArgs{"zyv://strongs/H7225", "H7225"}));
        QCOMPARE(linked.linkedAppLink, std::optional<QString>("zyv://strongs/H7225"));
        QCOMPARE(linked.linkedLabel, std::optional<QString>("H7225"));
        QCOMPARE(discussscreen::propsFromArgs(QStringLiteral("t9")).initialTopicId, std::optional<QString>("t9"));
        // A QVariant holding 42 could be converted to the text "42", so this checks that a number
        // is not mistaken for a topic id.
        QVERIFY(!discussscreen::propsFromArgs(QVariant(42)).initialTopicId);
    }

    // The board has a fixed set of categories in a fixed order. Of the server's two, "community"
    // replaces the catalog's title with "Our Community" and "news" is dropped; the other two
    // titles come from the catalog.
    void requiredCategoriesFromServerAndCatalog()
    {
        StateHarness h;
        runTask(h.state->refreshForum(false));
        const auto& model = *h.state->model();
        QStringList titles;
        for (const ForumCategory& c : model.categories)
            titles << c.title;
        QCOMPARE(titles, (QStringList{"Bible & Language", "Our Community", "Support"}));
        QCOMPARE(model.source, ForumReadSource::remote);
        // The revision is t1's lastActivityAt and not its createdAt, down to the millisecond. The
        // poll later sends this text back as "since".
        QCOMPARE(h.state->forumRevision(), std::optional<QString>("2026-06-02T10:00:00.250Z"));
        // One topics request for each of the three categories shown. Other tests count in threes
        // as well: 3 requests are one load, 6 are two.
        QCOMPARE(h.server.requestsTo("/api/v1/forum/topics"), 3);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("visitor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remote member") << int(ForumReadSource::remote) << "clear" << false << "";
        QTest::newRow("cache") << int(ForumReadSource::cache) << "clear" << false << "Cached forum content";
        // Two messages apply here, the source of the board and the reason writing is locked, so
        // the row also fixes their order.
        QTest::newRow("preview, restricted") << int(ForumReadSource::bundledFallback) << "restricted" << false
                                             << "Bundled forum preview - Read-only: Discuss writing is frozen pending admin review.";
        QTest::newRow("visitor") << int(ForumReadSource::remote) << "clear" << true << "";
    }
    void statusTexts()
    {
        // The source travels through the table as an int and is turned back into the enum below,
        // so the enum itself need not be a column type.
        QFETCH(int, source);
        QFETCH(QString, status);
        QFETCH(bool, visitor);
        QFETCH(QString, expected);
        ForumReadModel model;
        model.source = ForumReadSource(source);
        // The visitor row uses a default profile and ignores the status column. The temporary byte
        // array lives until the end of the full expression, long enough for member() to copy its
        // text.
        UserAccessProfile profile = visitor ? UserAccessProfile() : member(status.toLatin1().constData());
        const AccessControlService access;
        QCOMPARE(discussscreen::statusMessagesFor(model, access.evaluate(profile, AppFeature::discussRead),
                                                  access.evaluate(profile, AppFeature::discussWrite))
                     .join(" - "),
                 expected);
    }

    // Queues the same message twice and then an empty list. One snack may come out: the repeat is
    // swallowed and an empty list says nothing.
    void statusSnackOncePerText()
    {
        StateHarness h;
        QSignalSpy snacks(h.state.get(), &DiscussScreenState::snackRequested);
        h.state->queueStatusSnack({QStringLiteral("Cached forum content")});
        h.state->queueStatusSnack({QStringLiteral("Cached forum content")});
        h.state->queueStatusSnack({});
        // The snack need not be emitted within the call, so the first one is waited for; the short
        // pause after it gives a wrong second one time to arrive.
        QVERIFY(waitUntil([&] { return snacks.size() == 1; }));
        QTest::qWait(20);
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.front().at(1).toInt(), 3000);
    }

    // Loads from a filled cache while the server is slow, and checks the board, the shell's
    // callback and the poll timer on both sides of the server's answer.
    void cacheFirstThenServer()
    {
        zyv::test::TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        auto store = std::make_shared<CachedForumStore>(*db);
        store->saveCategories({{QStringLiteral("community"), QStringLiteral("Cached Community"), {}, 0}});
        FakeHttpServer server;
        // The delay keeps the server's board away long enough for the checks right after start()
        // to see the cached one.
        server.respondAfter("GET", "/api/v1/forum/categories", std::chrono::milliseconds(200), 200,
                            R"({"categories":[{"id":"community","title":"Live Community"}]})");
        server.respond("GET", "/api/v1/forum/topics", 200, kTopics);
        UserAccessProfile profile = member();
        DiscussScreenProps props;
        props.isActive = true;
        int unread = 0;
        props.onUnreadChanged = [&] { ++unread; };
        DiscussScreenState state(props,
                                 std::make_shared<CacheBackedForumRepository>(
                                     std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl())),
                                     store, std::make_shared<StaticForumRepository>()),
                                 [&] { return profile; });
        // The checks below follow with no wait in between: start() must have the cached board in
        // place by the time it returns.
        state.start(nullptr);
        QVERIFY(state.model());
        QCOMPARE(state.model()->source, ForumReadSource::cache);
        // Index 1, because the board's order puts "Bible & Language" first and the community
        // category second, whichever source filled it.
        QCOMPARE(state.model()->categories[1].title, QStringLiteral("Cached Community"));
        QCOMPARE(unread, 0);   // a cache-only load tells the shell nothing
        QVERIFY(waitUntil([&] { return state.model()->source == ForumReadSource::remote; }));
        QCOMPARE(state.model()->categories[1].title, QStringLiteral("Live Community"));
        // The callback has fired once by now, for the server's board, though two boards have been
        // shown.
        QCOMPARE(unread, 1);
        // The poll runs every 30 seconds, and start() has left it running.
        QCOMPARE(state.pollTimer().interval(), 30000);
        QVERIFY(state.pollTimer().isActive());
    }

    // Online, the saved board shows at once but says nothing about where it came from; the server's
    // board replaces it, and "Cached forum content" is never said.
    void cachedIsSaidOnlyWhenTheCacheIsShown()
    {
        CachedBoard b(/*cacheTopics=*/true);
        // Replaces the immediate answer set by the constructor, so that the cached board can be
        // seen before the live one takes its place.
        b.server.respondAfter("GET", "/api/v1/forum/categories", std::chrono::milliseconds(200), 200,
                              R"({"categories":[{"id":"community","title":"Community"}]})");
        b.open();
        QVERIFY(waitUntil([&] { return b.screen->state()->model().has_value(); }));
        QVERIFY(b.screen->state()->isProvisional());
        QVERIFY(b.screen->state()->statusMessages().isEmpty());
        QCOMPARE(b.markText(), QString());
        QVERIFY(b.settled());
        QCOMPARE(b.screen->state()->model()->source, ForumReadSource::remote);
        // Back from a topic: the cache first again, still unsaid.
        runTask(b.screen->state()->refreshForum(true));
        // Time for a late snack. The refresh is already done, but a queued message could still
        // come after it.
        QTest::qWait(100);
        QVERIFY(!b.statusSnacks.contains(QStringLiteral("Cached forum content")));
        QCOMPARE(b.markText(), QString());
        // Stricter than the check above: markText() is also empty for a hidden mark, while this
        // requires that no mark exists at all.
        QVERIFY(!b.screen->findChild<ForumSourceMark*>());

        // Really offline: the saved board stays, once said in the snack bar and lastingly on the board.
        b.goOffline();
        // The refresh now meets 503 answers. What follows is waited for step by step, because the
        // snack and the mark may appear after the task has finished.
        runTask(b.screen->state()->refreshForum(true));
        QVERIFY(waitUntil([&] { return b.screen->state()->isOffline(); }));
        QVERIFY(waitUntil([&] { return b.statusSnacks.contains(QStringLiteral("Cached forum content")); }));
        QVERIFY(waitUntil([&] { return !b.markText().isEmpty(); }));
        QCOMPARE(b.markText(), QStringLiteral("Offline: showing discussions saved on this device and the forum preview."));
        QTest::qWait(3500);   // long after the snack bar has gone
        QCOMPARE(b.markText(), QStringLiteral("Offline: showing discussions saved on this device and the forum preview."));

        // The topic page opened from it says where its replies come from too.
        spawn(b.screen->showTopicDetails(b.screen->state()->model()->topicsByCategory.at("community").front(),
                                         QStringLiteral("Community"), std::nullopt));
        // Set inside the wait condition, so the pointer that ends the wait is the one used
        // afterwards.
        TopicDetailPage* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = b.frame->window.findChild<TopicDetailPage*>()) != nullptr; }));
        QVERIFY(waitUntil([&] { return page->findChild<ForumSourceMark*>() != nullptr; }));
        // Shorter than the board's text: the replies come from the saved copy alone, while the
        // board also mentions the preview.
        QCOMPARE(page->findChild<ForumSourceMark*>()->text(), QStringLiteral("Offline: showing discussions saved on this device."));
        // Takes the topic page away again, so that the search page opens over the board.
        b.frame->navigator().pop();

        // And the search page's hits from the saved replies.
        spawn(b.screen->openSearchPage());
        DiscussSearchScreen* search = nullptr;
        // The search page can exist before its input field does, so both are waited for before
        // typing.
        QVERIFY(waitUntil([&] { return (search = b.frame->window.findChild<DiscussSearchScreen*>()) && search->queryField(); }));
        // The word occurs in the saved topic's title and in the saved reply, but not in the
        // server's topic, so hits have to come from the device's copy.
        QTest::keyClicks(search->queryField(), QStringLiteral("Saved"));
        QVERIFY(waitUntil([&] { return search->resultsList() != nullptr; }));
        QVERIFY(waitUntil([&] { return search->findChild<ForumSourceMark*>() != nullptr; }));
        QCOMPARE(search->findChild<ForumSourceMark*>()->text(), QStringLiteral("Offline: showing discussions saved on this device."));
    }

    // An empty cache online: the preview never flashes over the live board.
    void previewNeverFlashesOverTheLiveBoard()
    {
        CachedBoard b(/*cacheTopics=*/false);
        // For 150 ms there is neither a cached nor a live board. That is the gap in which a
        // preview could slip in.
        b.server.respondAfter("GET", "/api/v1/forum/categories", std::chrono::milliseconds(150), 200,
                              R"({"categories":[{"id":"community","title":"Community"}]})");
        b.open();
        QVERIFY(b.settled());
        // Compares the whole list: a preview before the live board would make it two entries long,
        // and so would a second announcement of the live board.
        QCOMPARE(b.shownSources, std::vector<ForumReadSource>{ForumReadSource::remote});
        QVERIFY(!b.statusSnacks.contains(QStringLiteral("Bundled forum preview")));
    }

    // Without a server the preview is shown as a preview: not greyed, and marked as what it is.
    void withoutAServerThePreviewIsAPreview()
    {
        CachedBoard b(/*cacheTopics=*/false, /*withServer=*/false);
        // Set before open(), so that the page is built for a visitor and shows the anonymous
        // preview.
        b.profile = UserAccessProfile();
        b.open();
        QVERIFY(b.settled());
        auto* preview = b.screen->findChild<AnonymousDiscussPreview*>();
        QVERIFY(preview);
        QVERIFY(preview->board()->isEnabled());
        QCOMPARE(b.markText(), QStringLiteral("This is a preview of the forum."));
        // The fake server is running all the same, so a count of 0 shows that the page did not try
        // to reach one.
        QCOMPARE(b.server.requestCount(), 0);
    }

    // Three taps on a topic while its replies load open it once, and the page says at once that
    // it is loading.
    void openingATopicIsSingleFlight()
    {
        MemberPage m;
        // The replies take 400 ms, so all three calls below fall within the time the first one is
        // still loading.
        m.server.respondAfter("GET", "/api/v1/forum/topics/t1/posts", std::chrono::milliseconds(400), 200,
                              R"({"posts":[{"id":"p0","topicId":"t1","authorName":"Ana","body":"Hello","createdAt":"2026-06-01T10:00:00Z"}]})");
        m.server.respond("POST", "/api/v1/forum/topics/t1/read", 200, R"({"topicId":"t1"})");
        QVERIFY(m.open());
        const ForumTopic topic = m.screen->state()->model()->topicsByCategory.at("community").front();
        // The calls follow each other with no wait between them, as quick taps would. A spawned
        // coroutine runs at once up to its first suspension, so the first call has already marked
        // the topic as opening when the second arrives.
        for (int i = 0; i < 3; ++i)
            spawn(m.screen->showTopicDetails(topic, QStringLiteral("Community"), std::nullopt));
        QVERIFY(m.screen->isOpeningTopic());
        auto* loading = m.screen->findChild<QWidget*>(QStringLiteral("discussOpeningTopic"));
        QVERIFY(loading && loading->isVisibleTo(m.screen));
        QVERIFY(waitUntil([&] { return m.frame->window.findChild<TopicDetailPage*>() != nullptr; }));
        // A second page would be pushed a little after the first, so the depth is checked after a
        // pause.
        QTest::qWait(200);
        // Two routes: the Discuss page and one topic page on top of it.
        QCOMPARE(m.frame->navigator().depth(), 2);
        QCOMPARE(m.server.requestsTo("/api/v1/forum/topics/t1/posts"), 1);
        QVERIFY(!m.screen->isOpeningTopic());
    }

    // Walks the poll through its three cases: with no revision nothing is asked; with no new
    // topics the new revision is stored and nothing is reloaded; with new topics the whole board
    // is loaded again.
    void pollStoresTheRevisionOrReloads()
    {
        StateHarness h;
        // No revision yet: a tick does nothing.
        runTask(h.state->checkForumChanges());
        QCOMPARE(h.server.requestsTo("/api/v1/forum/changes"), 0);
        runTask(h.state->refreshForum(false));
        h.server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewTopics":false,"revision":"2026-06-03T00:00:00.000Z"})");
        runTask(h.state->checkForumChanges());
        // "since" is the revision of the last load. The answer carries a newer one, which replaces
        // it for the next poll.
        QCOMPARE(h.server.requests().back().query.value("since"), QStringLiteral("2026-06-02T10:00:00.250Z"));
        QCOMPARE(h.state->forumRevision(), std::optional<QString>("2026-06-03T00:00:00.000Z"));
        // Still the 3 requests of the first load, so storing a revision did not fetch the topics
        // again.
        QCOMPARE(h.server.requestsTo("/api/v1/forum/topics"), 3);
        h.server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewTopics":true})");
        QSignalSpy snacks(h.state.get(), &DiscussScreenState::snackRequested);
        runTask(h.state->checkForumChanges());
        // The reload adds one request for each category, 3 + 3 = 6. It is waited for because it
        // may go on after the check itself has returned.
        QVERIFY(waitUntil([&] { return h.server.requestsTo("/api/v1/forum/topics") == 6; }));
        QCOMPARE(snacks.front().at(0).toString(), QStringLiteral("New discussion topics loaded."));
    }

    // An event makes the state reload, with three guards: a repeated type and id is ignored,
    // "forum_summary" does not cause a load, and an inactive screen does not react.
    void eventsOncePerKeyAndOnlyWhileActive()
    {
        StateHarness h;
        h.state->handleForumEvent(forumEvent("forum_reply_created", "e1"));
        h.state->handleForumEvent(forumEvent("forum_reply_created", "e1"));
        QVERIFY(waitUntil([&] { return h.server.requestsTo("/api/v1/forum/topics") == 3; }));
        QTest::qWait(50);
        // The categories are fetched once per load, so this count is the number of reloads. It
        // must still be 1 at the end, after two more events.
        QCOMPARE(h.server.requestsTo("/api/v1/forum/categories"), 1);
        h.state->handleForumEvent(forumEvent("forum_summary", "e2"));
        // Starts from the current props, so that isActive is the one thing setProps() sees change.
        DiscussScreenProps inactive = h.state->props();
        inactive.isActive = false;
        h.state->setProps(inactive);
        QVERIFY(!h.state->pollTimer().isActive());
        h.state->handleForumEvent(forumEvent("forum_topic_created", "e3"));
        QTest::qWait(50);
        QCOMPARE(h.server.requestsTo("/api/v1/forum/categories"), 1);
    }

    void linkedTopicOpensOnce_data()
    {
        QTest::addColumn<QString>("topicId");
        QTest::addColumn<int>("opens");
        QTest::newRow("loaded topic") << "t1" << 1;
        // An id that is not on the loaded board, so there is no topic to open and no signal may
        // come.
        QTest::newRow("unknown topic") << "t404" << 0;
        QTest::newRow("empty id") << "" << 0;
    }
    // The topic a route points to opens once the board has it, and is then used up: later calls do
    // nothing until the route's target changes.
    void linkedTopicOpensOnce()
    {
        QFETCH(QString, topicId);
        QFETCH(int, opens);
        DiscussScreenProps props;
        props.initialTopicId = topicId;
        props.initialPostId = QStringLiteral("p2");
        StateHarness h(props);
        QSignalSpy opened(h.state.get(), &DiscussScreenState::openTopicRequested);
        runTask(h.state->refreshForum(false));
        // Called twice on purpose: the second call must not open the topic again.
        h.state->maybeOpenInitialTopic();
        h.state->maybeOpenInitialTopic();
        QTest::qWait(20);
        QCOMPARE(opened.size(), opens);
        if (opens) {
            // The signal's second argument is the category's title as the board shows it, here the
            // server's and not the catalog's.
            QCOMPARE(opened.front().at(1).toString(), QStringLiteral("Our Community"));
            // Another target of the route opens again.
            DiscussScreenProps next = h.state->props();
            // The topic stays t1 and just the post changes from p2 to p3. That is enough to count
            // as a new target.
            next.initialPostId = QStringLiteral("p3");
            h.state->setProps(next);
            h.state->maybeOpenInitialTopic();
            QVERIFY(waitUntil([&] { return opened.size() == 2; }));
        }
    }

    // The locked text gives the reason by itself, without the "Read-only:" that statusTexts()
    // finds in front of the same sentence. For a member who may write it says so instead of being
    // empty.
    void postingLockedText()
    {
        const AccessControlService access;
        QCOMPARE(discussscreen::postingLockedText(access.evaluate(member("restricted"), AppFeature::discussWrite)),
                 QStringLiteral("Discuss writing is frozen pending admin review."));
        QCOMPARE(discussscreen::postingLockedText(access.evaluate(member(), AppFeature::discussWrite)),
                 QStringLiteral("Posting is available."));
    }

    // Follows deletePost() through: it asks for confirmation, sends the DELETE once confirmed,
    // yields true and reports in the snack bar. The post need not be on the board, since its id is
    // what the request uses.
    void deleteAndReportFlows()
    {
        MemberPage m;
        m.server.respond("DELETE", "/api/v1/forum/posts/p5", 200,
                         R"({"id":"p5","topicId":"t1","authorName":"Ana","body":"x","createdAt":"2026-06-01T10:00:00Z"})");
        QVERIFY(m.open());
        FrameHarness& frame = *m.frame;
        DiscussScreen* screen = m.screen;
        QVERIFY(screen->searchButton()->isEnabled());

        ForumPost post;
        post.id = QStringLiteral("p5");
        post.authorName = QStringLiteral("Ana");
        // An empty optional means that the task is still running, so it can be told apart from a
        // finished false. The shared pointer is copied into the coroutine, which keeps the slot
        // alive even if the test returns early.
        auto deleted = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement.
        spawn([](DiscussScreen* s, ForumPost p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await s->deletePost(p);
        }(screen, post, deleted));
        QPushButton* confirm = nullptr;
        QVERIFY(waitUntil([&] {
            // The dialog's button is found by its text among the visible ones, since the test has
            // no pointer to the dialog. The wait goes on until such a button has appeared.
            for (auto* b : frame.window.findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == QStringLiteral("Delete"))
                    confirm = b;
            return confirm != nullptr;
        }));
        confirm->click();
        QVERIFY(waitUntil([&] { return deleted->has_value(); }));
        // The first star opens the shared pointer, the second the optional, which the wait above
        // has shown to be filled.
        QVERIFY(**deleted);
        QCOMPARE(frame.snackText(), QStringLiteral("Post deleted."));
    }

    // A post or its author reported: the two dialogs, the request, and what the snack bar says.
    void reportFlow_data()
    {
        // Each row gives the choice in the first dialog, the server's status code and body, and
        // the snack text expected from them.
        QTest::addColumn<bool>("author");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("snack");
        const QByteArray hidden = R"({"targetType":"post","targetId":"p5","flagCount":3,"status":"hidden_by_flags"})";
        const QByteArray visible = R"({"targetType":"post","targetId":"p5","flagCount":1,"status":"visible"})";
        QTest::newRow("post hidden") << false << 200 << hidden
                                     << "Report submitted. The post is hidden pending admin review.";
        QTest::newRow("post visible") << false << 200 << visible << "Report submitted.";
        // An author report never says the post is hidden.
        QTest::newRow("author") << true << 200 << hidden << "Report submitted.";
        // A 409 has its own wording and does not show the server's sentence.
        QTest::newRow("own post") << false << 409 << QByteArray(R"({"detail":"You cannot flag your own post."})")
                                  << "You cannot Report your own post.";
        // For another failure the server's "detail" is shown after a fixed beginning, so the user
        // learns the reason.
        QTest::newRow("server down") << false << 500 << QByteArray(R"({"detail":"Server busy"})")
                                     << "Could not report post: Server busy";
    }

    // Goes through both dialogs: what to report, then the reason with details. The first choice
    // decides the path of the request, while the body has the same form for both.
    void reportFlow()
    {
        QFETCH(bool, author);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, snack);
        MemberPage m;
        const QString path = author ? QStringLiteral("/api/v1/forum/posts/p5/report-author")
                                    : QStringLiteral("/api/v1/forum/posts/p5/flag");
        m.server.respond(QStringLiteral("POST"), path, status, answer);
        QVERIFY(m.open());
        FrameHarness& frame = *m.frame;
        FakeHttpServer& server = m.server;
        DiscussScreen* screen = m.screen;

        ForumPost post;
        post.id = QStringLiteral("p5");
        // The ampersand is deliberate. A push button takes a single & as the mark of a shortcut
        // key, so the name has to be doubled to "Ana && Co" in the button's text to be shown as
        // written.
        post.authorName = QStringLiteral("Ana & Co");
        // Spawned, because the task cannot finish until the dialogs have been answered further
        // down.
        spawn(screen->reportPost(post));
        QPushButton* choice = nullptr;
        const QString wanted = author ? QStringLiteral("Report author: Ana && Co") : QStringLiteral("Report this post");
        QVERIFY(waitUntil([&] {
            for (auto* b : frame.window.findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == wanted)
                    choice = b;
            return choice != nullptr;
        }));
        choice->click();
        QComboBox* reason = nullptr;
        QVERIFY(waitUntil([&] { return (reason = frame.window.findChild<QComboBox*>(QStringLiteral("reportReason"))) && reason->isVisible(); }));
        reason->setCurrentText(QStringLiteral("Harassment"));
        // The spaces around the text check the trimming: the reason and the details are sent as
        // "Harassment: keeps posting", with one space after the colon.
        frame.window.findChild<QPlainTextEdit*>(QStringLiteral("reportDetails"))->setPlainText(QStringLiteral("  keeps posting  "));
        frame.window.findChild<QPushButton*>(QStringLiteral("reportSend"))->click();
        QVERIFY(waitUntil([&] { return frame.snackText() == snack; }));
        // One press of the button, one request, also where the server refuses: a failure is
        // reported and not retried.
        QCOMPARE(server.requestsTo(path), 1);
        QCOMPARE(server.lastRequest(path).body, QByteArray(R"({"reason":"Harassment: keeps posting"})"));
    }

    // Dismissing either dialog sends nothing.
    void reportCancelled()
    {
        MemberPage m;
        QVERIFY(m.open());
        FrameHarness& frame = *m.frame;
        DiscussScreen* screen = m.screen;
        ForumPost post;
        post.id = QStringLiteral("p5");
        post.authorName = QStringLiteral("Ana");
        bool finished = false;
        spawn([](DiscussScreen* s, ForumPost p, bool* done) -> QCoro::Task<> {
            co_await s->reportPost(p);
            *done = true;
        }(screen, post, &finished));
        // The dialog counts as a route on top of the Discuss page, so a depth of 2 means it is
        // open, and popping the navigator dismisses it.
        QVERIFY(waitUntil([&] { return frame.navigator().depth() == 2; }));
        frame.navigator().pop();
        // The task has to end after the dismissal too; otherwise it would wait for an answer that
        // cannot come.
        QVERIFY(waitUntil([&] { return finished; }));
        // Looks at the method and not at the two report paths, so any other POST would fail the
        // test as well.
        for (const auto& request : m.server.requests())
            QVERIFY(request.method != QStringLiteral("POST"));
    }

    // "Topic posted." once the server has the topic, and the stored draft goes; a refused post keeps it.
    void newTopicFromALinkKeepsOrReplacesTheDraft()
    {
        zyv::test::TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        // Shared between the test and the page's services, so the test sees at once what the page
        // saves or clears.
        auto drafts = std::make_shared<ForumTopicDraftStore>(*db);
        ForumTopicLocalDraft stored;
        // Not the first category of the board, so a fresh draft, which starts in the first one,
        // can be told from this one.
        stored.categoryId = QStringLiteral("technical");
        stored.title = QStringLiteral("Half-written question");
        stored.body = QString();
        stored.updatedAt = UtcTime::now();
        drafts->saveCurrentDraft(stored);
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[]})");
        server.respond("GET", "/api/v1/forum/topics", 200, kTopics);
        // The first attempt is refused on purpose, to see that the draft survives it. The answer
        // is replaced before the second attempt.
        server.respond("POST", "/api/v1/forum/topics", 500, R"({"detail":"Server busy"})");
        UserAccessProfile profile = member();
        FrameHarness frame([&](ServiceContainer& services) {
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
            services.addCreated<ForumRepository>(entries::kForumRepository, [&](ServiceContainer&) {
                return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
            });
            services.addCreated<ForumTopicDraftStore>(entries::kForumTopicDraftStore,
                                                      [&](ServiceContainer&) { return drafts; });
        });
        DiscussScreenProps props;
        props.isActive = true;
        auto* screen = new DiscussScreen(frame.services, props);
        spawn(frame.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/discuss"), {}}, RouteKind::page, screen)));
        QVERIFY(waitUntil([&] { return screen->state()->status() == DiscussScreenState::LoadStatus::loaded; }));
        // Waits for a visible button with this text and clicks it. Returns false when none
        // appears, so that QVERIFY at the call names the step that failed.
        auto press = [&](const QString& text) {
            QPushButton* found = nullptr;
            const bool seen = waitUntil([&] {
                for (auto* b : frame.window.findChildren<QPushButton*>())
                    if (b->isVisible() && b->text() == text)
                        found = b;
                return found != nullptr;
            });
            if (seen)
                found->click();
            return seen;
        };
        const QString link = QStringLiteral("zyv://strongs/H7225");
        // "Keep Draft": the stored draft, with the link added.
        spawn(screen->createTopic(link, std::nullopt));
        QVERIFY(press(QStringLiteral("Keep Draft")));
        TopicComposerDialog* dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = frame.window.findChild<TopicComposerDialog*>()) != nullptr; }));
        QCOMPARE(dialog->titleField()->text(), QStringLiteral("Half-written question"));
        // The stored draft had no link, so the field holds exactly the one that was passed in.
        QCOMPARE(dialog->linksField()->toPlainText(), link);
        dialog->bodyField()->setPlainText(QStringLiteral("Why no article?"));
        dialog->submit();
        QVERIFY(waitUntil([&] { return frame.snackText().startsWith(QStringLiteral("Could not post topic")); }));
        QCOMPARE(drafts->currentDraft()->body, QStringLiteral("Why no article?"));   // typed just before Post

        server.respond("POST", "/api/v1/forum/topics", 200, R"({"id":"t9","categoryId":"technical","title":"Half-written question","authorName":"Ana","createdAt":"2026-06-05T10:00:00Z"})");
        // A draft that already holds the link is not asked about; one without it is. "Replace": a
        // fresh draft about the link, in the first category.
        drafts->saveCurrentDraft(stored);
        spawn(screen->createTopic(link, std::nullopt));
        QVERIFY(press(QStringLiteral("Replace")));
        // The first composer may still exist as a hidden child of the window, so findChild() could
        // return the old one. The pointer is cleared on each pass and set from visible dialogs.
        QVERIFY(waitUntil([&] {
            dialog = nullptr;
            for (auto* open : frame.window.findChildren<TopicComposerDialog*>())
                if (open->isVisible())
                    dialog = open;
            return dialog != nullptr;
        }));
        QCOMPARE(dialog->titleField()->text(), QString());
        // The first category of the board, and no longer the "technical" of the stored draft:
        // nothing of the old draft is carried over.
        QCOMPARE(dialog->categoryId(), QStringLiteral("bible_language"));
        dialog->titleField()->setText(QStringLiteral("Reshit without the article"));
        dialog->bodyField()->setPlainText(QStringLiteral("Why?"));
        dialog->submit();
        QVERIFY(waitUntil([&] { return frame.snackText() == QStringLiteral("Topic posted."); }));
        // The draft is cleared once the topic is posted, in contrast to the refused attempt above,
        // which left it in the store.
        QVERIFY(!drafts->currentDraft());
        // Each match adds 1 to the sum. The path is compared in full, so requests below a topic
        // are not counted; the two are the refused attempt and the accepted one.
        int posts = 0;
        for (const auto& request : server.requests())
            posts += request.method == QStringLiteral("POST") && request.path == QStringLiteral("/api/v1/forum/topics");
        QCOMPARE(posts, 2);   // one Post, one topic
    }

    // With ZYV_TEST_SHOTS: the board offline, on the device's saved topics, in both sizes.
    void offlinePictures()
    {
        // The pictures involve long waits and check little, so they are skipped unless the
        // variable is set. QSKIP also leaves the function.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("pictures only with ZYV_TEST_SHOTS");
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            CachedBoard b(/*cacheTopics=*/true);
            // Before open(), so that the very first load already fails and the page has no live
            // board to fall back on.
            b.goOffline();
            b.open(size, true);
            QVERIFY(b.settled());
            QVERIFY(waitUntil([&] { return !b.markText().isEmpty(); }));
            QTest::qWait(3500);   // the snack bar gone: the mark is what stays
            // The size goes into the name, "discuss-offline" for the wide window and
            // "discuss-offline-900" for the narrow one, so the two sets do not overwrite each
            // other.
            zyv::test::saveThemeShots(*b.frame, QStringLiteral("discuss-offline") + (size.width() == 900 ? "-900" : ""),
                                      [] { QTest::qWait(100); });
        }
    }

    // Takes pictures of the board, the composer and the search for a member, and of the board for
    // a visitor, all from the same canned forum.
    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("pictures only with ZYV_TEST_SHOTS");
        zyv::test::TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[
{"id":"bible_language","title":"Bible & Language"},{"id":"community","title":"Community"},{"id":"technical","title":"Support"}]})");
        server.on("GET", "/api/v1/forum/topics", [](const httplib::Request& req, httplib::Response& res) {
            const std::string c = req.get_param_value("category_id");
            // Builds the JSON of one topic. `at` serves as both creation and last activity;
            // `extra` goes in just before the closing brace and so must bring its own leading
            // comma, as in ,"isUnread":true.
            auto t = [&](const char* id, const char* title, const char* at, const char* extra = "") {
                return std::string(R"({"id":")") + id + R"(","categoryId":")" + c + R"(","title":")" + title
                       + R"(","authorName":"Ana","createdAt":")" + at + R"(","lastActivityAt":")" + at + "\"" + extra + "}";
            };
            std::string topics;
            // "technical" matches neither branch, so its list stays empty and the pictures also
            // show a category without topics.
            if (c == "bible_language")
                topics = t("b1", "What does bara mean in Genesis 1:1?", "2026-06-03T10:00:00Z", R"(,"isPinned":true,"pinnedAt":"2026-06-03T10:00:00Z")") + ","
                         + t("b2", "Reading the Shema aloud: where does the stress fall?", "2026-06-02T10:00:00Z", R"(,"isUnread":true)") + ","
                         + t("b3", "Logos in John 1:1 and the Septuagint", "2026-06-01T10:00:00Z");
            else if (c == "community")
                topics = t("c1", "Introduce yourself", "2026-06-02T09:00:00Z") + "," + t("c2", "Study partners for Psalms in Hebrew", "2026-05-30T09:00:00Z");
            res.set_content(R"({"topics":[)" + topics + "]}", "application/json");
        });
        // The same two results whatever is typed: one hit on a topic itself and one on a reply
        // within the same topic.
        server.respond("GET", "/api/v1/forum/search", 200, R"({"results":[{"topic":{"id":"b1","categoryId":"bible_language","title":"What does bara mean in Genesis 1:1?","authorName":"Ana","replyCount":4,"voteCount":6,"createdAt":"2026-06-03T10:00:00Z"},"categoryTitle":"Bible & Language","score":9},
{"topic":{"id":"b1","categoryId":"bible_language","title":"What does bara mean in Genesis 1:1?","authorName":"Ana","createdAt":"2026-06-03T10:00:00Z"},"post":{"id":"p2","topicId":"b1","authorName":"Ben","body":"In the Qal stem bara always has God as its subject.","voteCount":3,"createdAt":"2026-06-03T11:00:00Z"},"categoryTitle":"Bible & Language","score":5}]})");
        // Profile and frame are made anew on each pass, the profile first, because the services
        // are given its address.
        for (bool visitor : {false, true}) {
            UserAccessProfile profile = visitor ? UserAccessProfile() : member();
            profile.displayName = QStringLiteral("Ana");
            FrameHarness frame(
                [&](ServiceContainer& services) {
                    services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
                    services.addCreated<ForumRepository>(entries::kForumRepository, [&](ServiceContainer&) {
                        return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
                    });
                    services.addCreated<ForumTopicDraftStore>(entries::kForumTopicDraftStore, [&](ServiceContainer&) {
                        return std::make_shared<ForumTopicDraftStore>(*db);
                    });
                },
                QSize(1280, 720), true);
            DiscussScreenProps props;
            props.isActive = true;
            if (!visitor) {
                props.linkedAppLink = QStringLiteral("zyv://strongs/H7225");
                props.linkedLabel = QStringLiteral("H7225 reshit");
            }
            auto* screen = new DiscussScreen(frame.services, props);
            spawn(frame.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/discuss"), {}}, RouteKind::page, screen)));
            // Waits for the server's board and not just for any model, so that the pictures show
            // the canned topics.
            QVERIFY(waitUntil([&] { return screen->state()->model() && screen->state()->model()->source == ForumReadSource::remote; }));
            if (visitor) {
                zyv::test::saveThemeShots(frame, QStringLiteral("discuss-visitor"), [] {});
                // A visitor's pass ends here; the composer and search pictures belong to the
                // member.
                continue;
            }
            zyv::test::saveThemeShots(frame, QStringLiteral("discuss-board"), [] {});
            zyv::test::saveThemeShots(
                frame, QStringLiteral("discuss-composer"),
                [&] {
                    spawn(screen->createTopic(props.linkedAppLink, std::nullopt));
                    // Inside a lambda a failed QVERIFY returns from the lambda and not from the
                    // test. It still stops before the dialog pointer below is used.
                    QVERIFY(waitUntil([&] { return frame.window.findChild<TopicComposerDialog*>() != nullptr; }));
                    auto* dialog = frame.window.findChild<TopicComposerDialog*>();
                    dialog->titleField()->setText(QStringLiteral("Why is reshit without the article?"));
                    dialog->bodyField()->setPlainText(QStringLiteral("Genesis 1:1 reads **bereshit**, not _bareshit_."));
                },
                [&] {
                    // Checked for null, since the composer may not have opened or may be gone
                    // already.
                    if (auto* dialog = frame.window.findChild<TopicComposerDialog*>())
                        dialog->cancel();
                    QTest::qWait(100);
                });
            zyv::test::saveThemeShots(
                frame, QStringLiteral("discuss-search"),
                [&] {
                    spawn(screen->openSearchPage());
                    QVERIFY(waitUntil([&] {
                        auto* search = frame.window.findChild<DiscussSearchScreen*>();
                        return search && search->queryField();
                    }));
                    // Looked up again because the pointer in the wait condition is local to that
                    // lambda.
                    auto* search = frame.window.findChild<DiscussSearchScreen*>();
                    QTest::keyClicks(search->queryField(), QStringLiteral("bara"));
                    QVERIFY(waitUntil([&] { return search->resultsList() != nullptr; }));
                },
                [&] { frame.navigator().pop(); QTest::qWait(100); });
        }
    }
};

// The test class is declared in a .cpp file, so the meta-object code that moc generates for it is
// included below, after the class is complete.
ZYV_TEST_MAIN(TestDiscussScreen)
} // namespace tst_discuss_screen
#include "tst_discuss_screen.moc"
