/*
 * Walks a signed-in learner through Discuss in a running app: opening a topic, replying and
 * reacting, starting a topic from a Lexicon word, finding it again with the forum down, and
 * signing out. The fake server's answers hang on two flags, posted and down, which the walk
 * switches as it goes. Each stage needs what the one before left behind; the offline search, for
 * instance, finds the topic only because it was posted and read earlier. The run is skipped if the
 * built corpus is not there.
 */
#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "features/discuss/discuss_board.h"
#include "features/discuss/discuss_screen.h"
#include "features/discuss/discuss_search_screen.h"
#include "features/discuss/post_tile.h"
#include "features/discuss/reaction_strip.h"
#include "features/discuss/topic_composer_dialog.h"
#include "features/discuss/topic_detail_page.h"
#include "features/discuss/topic_detail_state.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "support/fake_account_server.h"
#include "support/fake_forum_server.h"
#include "support/road_app.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>

using namespace zyv;
using zyv::test::waitUntil;

namespace tst_discuss_road {

namespace {

// With ZYV_DATA_DIR unset this becomes /assets/db/zyv.sqlite, which normally does not exist, so
// the test is skipped and does not fail.
QString roadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// The order matters: the test takes the community list as the board's second, at index 1.
const QByteArray kCategories = R"({"categories":[{"id":"bible_language","title":"Bible & Language"},
{"id":"community","title":"Community"},{"id":"technical","title":"Support"}]})";
const QByteArray kWelcome = R"({"id":"t1","categoryId":"community","title":"Welcome to the reading circle","authorName":"Ana",
"authorUserId":"u-ana","createdAt":"2026-06-01T10:00:00.000Z","lastActivityAt":"2026-06-01T10:00:00.000Z","isUnread":true})";
// A fixed answer that does not echo what the composer sends, so its title must stay the same as
// the one typed in the test, which the search at the end looks for.
const QByteArray kPosted = R"({"id":"t2","categoryId":"bible_language","title":"Reshit without the article",
"authorName":"Lydia","authorUserId":"u-lydia","createdAt":"2026-06-05T10:00:00.000Z","lastActivityAt":"2026-06-05T10:00:00.000Z",
"linkTargets":["zyv://strongs/H7225"]})";
const QByteArray kPosts = R"({"posts":[{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana",
"body":"Say which book you are reading.","createdAt":"2026-06-01T10:00:00.000Z"}]})";
const QByteArray kReactionTypes = R"({"reactionTypes":[{"id":"fire","label":"Fire","iconKey":"fire","sortOrder":1,"isActive":true}]})";
// The count of 1 together with the "fire" icon makes the "🔥 1" label the test waits for.
const QByteArray kReaction = R"({"targetType":"post","targetId":"p1","reactionId":"fire","reactionCount":1,"reactedByCurrentUser":true})";
// The reply comes back as p1 on topic t1. The reaction route and the tile lookups use that id, so
// they must change together.
const QByteArray kReply = R"({"id":"p1","topicId":"t1","authorName":"Lydia","authorUserId":"u-lydia",
"body":"Genesis, slowly.","createdAt":"2026-06-01T12:00:00.000Z"})";

// Tries the content widget itself first, because findChild looks only at what is below it. Gives
// null while there is no route or no content yet, so callers can poll it with waitUntil.
template <typename T>
T* topContent(Navigator& navigator)
{
    if (!navigator.top())
        return nullptr;
    auto* content = navigator.top()->content();
    if (auto* direct = qobject_cast<T*>(content))
        return direct;
    return content ? content->findChild<T*>() : nullptr;
}

// The board on show (a rebuilt page deletes its old board later).
DiscussCategoryBoard* shownBoard(QWidget* page)
{
    for (auto* board : page->findChildren<DiscussCategoryBoard*>())
        if (board->isVisible())
            return board;
    return nullptr;
}

} // namespace

class TestDiscussRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void learnerTalksAboutAWord();

};

void TestDiscussRoad::initTestCase()
{
    // A QSKIP in initTestCase makes Qt Test skip the test functions of the whole class.
    if (!QFileInfo::exists(roadCorpusPath()))
        QSKIP("the built corpus is not there");
}

void TestDiscussRoad::learnerTalksAboutAWord()
{
    // Locals are destroyed in reverse order, so road, declared further down, closes the app while
    // the server and the home directory are still there.
    test::TestHome home;
    test::FakeHttpServer http;
    test::FakeAccountServer accounts(http);
    test::FakeForumServer forum(http);
    // The 1 is the unread count that the shell's badge is waited for below.
    forum.setSummary(1, 0);
    // The topics of the asked category, as the server filters them; the posted topic once it is posted.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    // Until the forum goes down: then every forum read fails and the app has only its cache.
    auto down = std::make_shared<std::atomic<bool>>(false);
    // The handler looks at down on every request and not when it is registered, so one store(true)
    // later turns all these routes to 503 at once.
    auto serve = [&](const char* method, const char* path, int status, QByteArray body) {
        http.on(QString::fromLatin1(method), QString::fromLatin1(path),
                [down, status, body](const httplib::Request&, httplib::Response& res) {
                    res.status = *down ? 503 : status;
                    res.set_content(*down ? std::string(R"({"detail":"Service unavailable"})") : body.toStdString(),
                                    "application/json");
                });
    };
    serve("GET", "/api/v1/forum/categories", 200, kCategories);
    serve("GET", "/api/v1/forum/topics/t1/posts", 200, kPosts);
    serve("GET", "/api/v1/forum/topics/t2/posts", 200, R"({"posts":[]})");
    serve("GET", "/api/v1/forum/reactions/types", 200, kReactionTypes);
    serve("POST", "/api/v1/forum/posts/p1/reactions/fire", 200, kReaction);
    serve("POST", "/api/v1/forum/topics/t1/posts", 200, kReply);
    // Finds nothing even while the forum is up, so a hit in the search at the end cannot have come
    // from the server.
    serve("GET", "/api/v1/forum/search", 200, R"({"results":[]})");
    http.on(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"),
            [down, posted](const httplib::Request& req, httplib::Response& res) {
                if (*down) {
                    res.status = 503;
                    res.set_content(R"({"detail":"Service unavailable"})", "application/json");
                    return;
                }
                // A missing parameter reads as an empty string and matches no category. For
                // "community" the answer holds t1, for "technical" it is an empty list, and for
                // "bible_language" it is empty until the flag is set and holds t2 from then on.
                const std::string category = req.get_param_value("category_id");
                std::string topics;
                if (category == "community")
                    topics = kWelcome.toStdString();
                else if (category == "bible_language" && *posted)
                    topics = kPosted.toStdString();
                res.set_content("{\"topics\":[" + topics + "]}", "application/json");
            });
    // Sets the flag before the answer is written, so a read that follows the answer already finds
    // the new topic.
    http.on(QStringLiteral("POST"), QStringLiteral("/api/v1/forum/topics"),
            [posted](const httplib::Request&, httplib::Response& res) {
                *posted = true;
                res.set_content(kPosted.toStdString(), "application/json");
            });
    test::RoadApp road;
    QVERIFY(road.start(http.baseUrl()));
    Navigator& navigator = road.navigator();
    auto& profiles = road.services().get<UserProfileController>();
    UserAccessProfile learner;
    learner.status = AccountStatus::signedIn;
    learner.userId = QStringLiteral("u-lydia");
    learner.username = QStringLiteral("lydia");
    learner.displayName = QStringLiteral("Lydia");
    accounts.signIn(profiles, learner);
    // The profile service catches up with the sign-in through the event loop, so this is polled
    // and not checked once.
    QTRY_VERIFY(road.services().get<UserAccessProfile>().isSignedIn());

    // Discuss from the shell: the three categories and the unread badge.
    QVERIFY(waitUntil([&] { return road.shell()->unreadCount() == 1; }, std::chrono::seconds(20)));
    auto* page = qobject_cast<DiscussScreen*>(road.openSection(AppSection::discuss));
    QVERIFY(page);
    QStringList told;   // the board's status snacks
    connect(page->state(), &DiscussScreenState::snackRequested, this, [&told](const QString& text) { told << text; });
    // Waits for the remote source by name, since a model alone could also have been built from the
    // cache.
    QVERIFY(waitUntil([&] {
        const auto& model = page->state()->model();
        return model && model->source == ForumReadSource::remote && shownBoard(page);
    }, std::chrono::seconds(20)));
    QCOMPARE(page->state()->model()->categories.size(), size_t(3));
    auto* board = shownBoard(page);
    QCOMPARE(board->lists().size(), 3);
    road.saveShots(QStringLiteral("discuss-board"));

    // A topic opened from its row; a reply and a reaction; back to the board.
    QListView* community = board->lists().at(1)->list();
    QVERIFY(community);
    QCOMPARE(community->model()->rowCount(), 1);
    const QRect row = community->visualRect(community->model()->index(0, 0));
    // Clicks on the viewport, because visualRect() gives viewport coordinates and an item view
    // takes its mouse events there.
    QTest::mouseClick(community->viewport(), Qt::LeftButton, {}, row.center());
    TopicDetailPage* topic = nullptr;
    QVERIFY(waitUntil([&] { return (topic = topContent<TopicDetailPage>(navigator)) && topic->state(); }));
    // Goes through the page's state and types nothing. The server answers with kReply whatever is
    // sent, so p1 appears as the new tile.
    QVERIFY(test::runTask(topic->state()->submitReply(QStringLiteral("Genesis, slowly."), QString())));
    QVERIFY(waitUntil([&] { return topic->tileFor("p1") && topic->tileFor("p1")->findChild<ReactionStrip*>(); }));
    QMenu* menu = topic->tileFor("p1")->findChild<ReactionStrip*>()->showMenu();
    QVERIFY(menu);
    // The server offers a single reaction type, so the first icon found in the menu is the fire
    // one.
    menu->findChild<ReactionMenuIcon*>()->click();
    // Looks the strip up anew on each try, since the tile may be rebuilt when the reaction arrives
    // and an older pointer would no longer hold.
    QVERIFY(waitUntil([&] { return topic->tileFor("p1")->findChild<ReactionStrip*>()->label() == QStringLiteral("🔥 1"); }));
    QCOMPARE(http.requestsTo(QStringLiteral("/api/v1/forum/posts/p1/reactions/fire")), 1);
    navigator.pop();
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));

    // The Lexicon on H7225: "Discuss" in its page actions opens Discuss about the word.
    const QString link = QStringLiteral("zyv://strongs/H7225");
    // Spawned and not awaited, so the test can go on to the page while its route is open.
    spawn(navigator.pushNamed(routes::lexicon, QStringLiteral("H7225")));
    PageActionsButton* actions = nullptr;
    // The actions button can be there before the entry has loaded. Clicking is held back until one
    // of its targets resolves to the word's link.
    QVERIFY(waitUntil([&] {
        auto* entry = topContent<LexiconEntryActions>(navigator);
        actions = entry ? entry->pageActions() : nullptr;
        if (!actions)
            return false;
        for (const auto& target : actions->visibleTargets())
            if (target.resolveAppLink() == link)
                return true;
        return false;
    }, std::chrono::seconds(20)));
    actions->click();
    QAbstractButton* discuss = nullptr;
    // Searched for under the whole window and not under the Lexicon page, and clicked only once it
    // is visible.
    QVERIFY(waitUntil([&] {
        return (discuss = road.window->findChild<QAbstractButton*>(QStringLiteral("discussButton"))) && discuss->isVisible();
    }));
    discuss->click();
    DiscussScreen* linked = nullptr;
    // The first shell has a Discuss page too, so the route's name is checked before its content is
    // taken. Until the right route is on top, linked goes back to null.
    QVERIFY(waitUntil([&] {
        linked = navigator.top()->name() == routes::discuss ? topContent<DiscussScreen>(navigator) : nullptr;
        return linked && linked->findChild<QPushButton*>(QStringLiteral("linkedTopicStart"));
    }, std::chrono::seconds(20)));
    QCOMPARE(linked->state()->props().linkedAppLink, std::optional<QString>(link));
    // The pushed shell's bar gives Back; the page's own header gives the title, once.
    auto* pushedShell = qobject_cast<AppShell*>(navigator.top()->content());
    QVERIFY(pushedShell);
    QVERIFY(pushedShell->appBar()->backButton()->isVisible());
    QCOMPARE(pushedShell->appBar()->title(), QString());
    linked->findChild<QPushButton*>(QStringLiteral("linkedTopicStart"))->click();
    TopicComposerDialog* composer = nullptr;
    QVERIFY(waitUntil([&] { return (composer = road.window->findChild<TopicComposerDialog*>()) && composer->isVisible(); }));
    // The link of the word is already in the field, though the test has typed nothing yet.
    QCOMPARE(composer->linksField()->toPlainText(), link);
    composer->titleField()->setText(QStringLiteral("Reshit without the article"));
    composer->bodyField()->setPlainText(QStringLiteral("Why does Genesis 1:1 read **bereshit**?"));
    road.saveShots(QStringLiteral("discuss-composer"));
    composer->submit();
    auto* snacks = SnackBarHost::of(linked);
    QVERIFY(snacks);
    QVERIFY(waitUntil([&] { return snacks->currentText() == QStringLiteral("Topic posted."); }));
    QByteArray sent;
    // Goes through all recorded requests and keeps the body of the last matching POST. QVERIFY2
    // then prints that body if the link is not in it.
    for (const auto& request : http.requests())
        if (request.method == QLatin1String("POST") && request.path == QLatin1String("/api/v1/forum/topics"))
            sent = request.body;
    QVERIFY2(sent.contains("zyv://strongs/H7225"), sent.constData());
    QVERIFY(waitUntil([&] {
        const auto& model = linked->state()->model();
        // Asks contains() before at(), because the category may not be in the model yet while the
        // board is loading.
        if (!model || !model->topicsByCategory.contains(QStringLiteral("bible_language")))
            return false;
        for (const auto& t : model->topicsByCategory.at(QStringLiteral("bible_language")))
            if (t.id == QLatin1String("t2"))
                return true;
        return false;
    }, std::chrono::seconds(20)));

    // Back on the board, the forum goes down: the board comes from the cache, and search finds the
    // new topic there.
    const Route* first = navigator.routeAt(0);
    // Compares routes by address, so everything above the first one is popped, the linked Discuss
    // and the Lexicon together, whatever their names are.
    navigator.popUntil([first](const Route& route) { return &route == first; });
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));
    // Set before the refresh; otherwise the refresh would read from the server again and the
    // source would stay remote.
    down->store(true);
    test::runTask(page->state()->refreshForum(false));
    QVERIFY(waitUntil([&] { return page->state()->model() && page->state()->model()->source == ForumReadSource::cache; }));
    // Told once per text: at the first open from the cache, or now.
    QVERIFY2(waitUntil([&] { return told.contains(QStringLiteral("Cached forum content")); }),
             qPrintable(told.join(QStringLiteral(", "))));
    spawn(page->openSearchPage());
    DiscussSearchScreen* search = nullptr;
    QVERIFY(waitUntil([&] { return (search = topContent<DiscussSearchScreen>(navigator)) && search->queryField(); },
                      std::chrono::seconds(20)));
    // Typed in lower case while the title starts with a capital, so the search has to ignore case.
    // With the server answering 503, the hit comes from the cached topics.
    QTest::keyClicks(search->queryField(), QStringLiteral("reshit"));
    QVERIFY(waitUntil([&] {
        auto* results = search->resultsList();
        if (!results || !results->isVisible())
            return false;
        for (int i = 0; i < results->count(); ++i)
            if (results->item(i)->text().contains(QLatin1String("Reshit without the article")))
                return true;
        return false;
    }, std::chrono::seconds(20)));
    road.saveShots(QStringLiteral("discuss-search"));
    navigator.pop();
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));

    // Signed out: the visitor's preview over the board.
    down->store(false);
    // The forum is up again before the sign-out, so the preview appears because nobody is signed
    // in and not because the reads fail.
    test::signOut(profiles);
    QVERIFY(waitUntil([&] {
        // More than one preview may hang under the page, so any visible one will do.
        for (auto* preview : page->findChildren<AnonymousDiscussPreview*>())
            if (preview->isVisible())
                return true;
        return false;
    }, std::chrono::seconds(20)));
    road.saveShots(QStringLiteral("discuss-visitor"));
}

ZYV_TEST_MAIN(TestDiscussRoad)
} // namespace tst_discuss_road
#include "tst_discuss_road.moc"
