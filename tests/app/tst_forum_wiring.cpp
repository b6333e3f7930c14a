/*
 * Runs the whole application against an in-process fake HTTP server and checks how forum data
 * reaches the sync status store, the forum repository and the shell's unread badge. Each test gets
 * a new home and server from init(), sets up the server's answers, and only then calls startApp(),
 * which hands the server's address over through the environment. signIn() needs a started
 * application, because it takes the profile controller from its service container. Most results
 * arrive asynchronously, so the tests poll for a state instead of checking it once.
 */
#include "app/app_component.h"
#include "app/bootstrap_sync_steps.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/sync/sync_status_store.h"
#include "settings/display_settings.h"
#include "support/fake_account_server.h"
#include "support/fake_forum_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

using namespace zyv;
using zyv::test::waitUntil;

namespace {

QString wiringCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// The running application in a window, for the pictures.
struct WiredApp {
    // Lasts 100 ms longer than the theme animation, so a picture taken after this delay does not
    // catch colours halfway between two themes.
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;
    // Both members are references: a WiredApp must not outlive the application and window it was
    // built from.
    ServiceContainer& services;
    QMainWindow& window;
};

} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each test,
// so moving a test changes which application starts first in the process.
class TestForumWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // First: the corpus the application installs at start opens once per process, in the home of
    // the first app, and the pictures show the reader over it.
    void badgeFollowsSummaryThenEvents();
    void signInRecordsForumPosts();
    void offlineStartRecordsNothing();
    void aSyncWaitingWhenTheAppClosesStops();

private:
    void startApp(const QString& baseUrl);
    ServiceContainer& services() { return m_app->services(); }
    // Searched for on every call and null while the window holds no shell, so the result must be
    // checked once before it is used freely.
    AppShell* shell() { return m_window->findChild<AppShell*>(); }
    void signIn();

    std::unique_ptr<test::TestHome> m_home;
    // Declared before the two fakes that are built on it, so even implicit destruction, which runs
    // in reverse order, would remove them first.
    std::unique_ptr<test::FakeHttpServer> m_http;
    std::unique_ptr<test::FakeAccountServer> m_accounts;
    std::unique_ptr<test::FakeForumServer> m_forum;
    std::unique_ptr<QMainWindow> m_window;
    // Not owned through this pointer: the application is created with the window as its parent and
    // goes with it. Set this to null wherever m_window is reset.
    ZYVApp* m_app = nullptr;
};

void TestForumWiring::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so a machine without the built
    // corpus reports a skip and not failures.
    if (!QFileInfo::exists(wiringCorpusPath()))
        QSKIP("the built corpus is not there");
}

void TestForumWiring::init()
{
    m_home = std::make_unique<test::TestHome>();
    m_http = std::make_unique<test::FakeHttpServer>();
    // Both fakes attach to the same HTTP server, so one base URL gives the application its
    // accounts and its forum.
    m_accounts = std::make_unique<test::FakeAccountServer>(*m_http);
    m_forum = std::make_unique<test::FakeForumServer>(*m_http);
    // Fixes the platform brightness, so the starting theme does not depend on the machine's own
    // setting.
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
}

void TestForumWiring::cleanup()
{
    // The window goes first and takes the application with it while the server and the home still
    // exist. The fakes follow before m_http, which they were built on. After a test that has
    // already closed the window, this reset does nothing.
    m_window.reset();
    m_app = nullptr;
    qunsetenv("ZYV_API_BASE_URL");
    m_forum.reset();
    m_accounts.reset();
    m_http.reset();
    m_home.reset();
}

void TestForumWiring::startApp(const QString& baseUrl)
{
    // Set before the application is constructed, so that no part of it can start up with another
    // address.
    qputenv("ZYV_API_BASE_URL", baseUrl.toUtf8());
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(1280, 720);
    m_app = new ZYVApp(m_window.get());
    m_window->setCentralWidget(&m_app->build(m_window.get()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A depth of 1 means that only the root page is on the navigator's stack, which is the state
    // the tests start from.
    QTRY_COMPARE(m_app->component()->navigator().depth(), 1);
}

void TestForumWiring::signIn()
{
    auto& profile = services().get<UserProfileController>();
    // Waits for the controller's first load, so that the sign-in below does not race with it.
    QTRY_VERIFY(profile.loaded());
    UserAccessProfile account;
    account.status = AccountStatus::signedIn;
    account.userId = QStringLiteral("u-forum");
    account.username = QStringLiteral("reader");
    m_accounts->signIn(profile, account);
}

void TestForumWiring::signInRecordsForumPosts()
{
    // Set before startApp(), so even the first topics request finds this one topic.
    m_forum->setTopics(R"([{"id":"t1","categoryId":"community","title":"Shalom","authorName":"Ana",
        "createdAt":"2026-06-01T10:00:00.000Z"}])");
    startApp(m_http->baseUrl());
    signIn();
    auto& status = services().get<SyncStatusStore>();
    // The test never calls the sync step itself: the recorded success has to come from the
    // application's own run after start and sign-in.
    QVERIFY(waitUntil([&] { return status.lastSuccess(QStringLiteral("forum_posts")).has_value(); },
                      std::chrono::seconds(20)));
    // At least one request, not exactly one, since other parts of the running application may ask
    // for the topics too.
    QVERIFY(m_http->requestsTo(QStringLiteral("/api/v1/forum/topics")) >= 1);
    // The container is keyed by the ForumRepository interface, but lastReadSource() is reached
    // through the concrete class, hence the cast.
    auto* repository = dynamic_cast<CacheBackedForumRepository*>(&services().get<ForumRepository>());
    QVERIFY(repository);
    QCOMPARE(repository->lastReadSource(), ForumReadSource::remote);
}

void TestForumWiring::offlineStartRecordsNothing()
{
    startApp(test::FakeHttpServer::refusedBaseUrl());
    // Runs the step to its end before the next check. Without that, a missing record could just
    // mean that the step had not finished yet.
    test::runTask(bootstrapSyncSteps(services()).forumPosts());
    QVERIFY(!services().get<SyncStatusStore>().lastSuccess(QStringLiteral("forum_posts")));
    auto* repository = dynamic_cast<CacheBackedForumRepository*>(&services().get<ForumRepository>());
    // The step still reads posts when the connection is refused, but from the bundled fallback,
    // and such a read must not count as a successful sync.
    QCOMPARE(repository->lastReadSource(), ForumReadSource::bundledFallback);
}

// The server answers the forum step after the application closed: the step ends there, without
// the cache (in the closed user database) and without recording anything.
void TestForumWiring::aSyncWaitingWhenTheAppClosesStops()
{
    // Holds the answer back until release(). The text here is the complete response body, an
    // object with a "topics" list, whereas setTopics() is given the bare list.
    const auto topics = m_http->hold(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200,
                                     R"({"topics":[{"id":"t1","categoryId":"community","title":"Shalom",
                                         "authorName":"Ana","createdAt":"2026-06-01T10:00:00.000Z"}]})");
    startApp(m_http->baseUrl());
    test::StartedTask<void> sync(bootstrapSyncSteps(services()).forumPosts());
    // Once the request has arrived, the step is known to be waiting for its answer, so the close
    // below really happens in the middle of it.
    QVERIFY(waitUntil([&] { return topics->arrived(); }));
    m_window.reset();
    m_app = nullptr;
    topics->release();
    // Drives the step to its end after the release. No check follows: the test passes if the step
    // finishes although its application is gone.
    sync.finish();
}

void TestForumWiring::badgeFollowsSummaryThenEvents()
{
    // Two unread topics and one unread reply, so the badge is expected to show 2 + 1 = 3.
    m_forum->setSummary(2, 1);
    startApp(m_http->baseUrl());
    signIn();
    QVERIFY(shell());
    QVERIFY(waitUntil([&] { return shell()->unreadCount() == 3; }));
    // An event reaches only streams that are already open, so sending it earlier would lose it.
    QVERIFY(waitUntil([&] { return m_forum->openStreams() >= 1; }, std::chrono::seconds(15)));
    // This event carries its own counters, 4 + 1 = 5, while the server's summary still says 3. A
    // badge of 5 therefore comes from the event. The blank line at the end completes the message.
    m_forum->sendEvent("event: forum_summary\nid: 1\ndata: {\"unreadTopicCount\":4,\"unreadReplyCount\":1,"
                       "\"revision\":\"r2\"}\n\n");
    QVERIFY(waitUntil([&] { return shell()->unreadCount() == 5; }));
    // The same event again changes nothing; a new one without counters asks for the summary.
    m_forum->setSummary(0, 7);
    // This event has no counters, so the expected 0 + 7 = 7 can only come from fetching the
    // summary again. That is why the summary is changed before the event is sent.
    m_forum->sendEvent("event: forum_reply_created\nid: 2\ndata: {\"topicId\":\"t1\"}\n\n");
    QVERIFY(waitUntil([&] { return shell()->unreadCount() == 7; }));

    WiredApp app{services(), *m_window};
    QMainWindow* window = m_window.get();
    test::saveThemeShots(app, QStringLiteral("discuss-badge"), [window] {
        // The reader behind the badge has its verse.
        waitUntil([window] {
            // One visible label with the loading text keeps the wait going; hidden labels do not
            // count.
            for (auto* label : window->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == QLatin1String("Loading verse text..."))
                    return false;
            }
            return true;
        });
    });
}

ZYV_TEST_MAIN(TestForumWiring)
#include "tst_forum_wiring.moc"
