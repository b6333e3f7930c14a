/*
 * Drives one signed-in learner through a forum topic in the whole application, against canned
 * server replies and the built corpus. A single fake HTTP server answers for both accounts and
 * forum, so its address has to be in the environment before the application is created. The test
 * signs in, opens the topic, follows a verse link into the reader and comes back, then reacts,
 * upvotes, edits and replies on the same page. Each step relies on the page left by the one
 * before, so their order matters. Work started through the interface is awaited by polling; calls
 * made directly on the page's state are run to their end.
 */
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "features/discuss/post_tile.h"
#include "features/discuss/reaction_strip.h"
#include "features/discuss/topic_banner.h"
#include "features/discuss/topic_detail_page.h"
#include "features/read/verse_screen.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_link_chip.h"
#include "support/fake_account_server.h"
#include "support/fake_forum_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::waitUntil;

namespace tst_topic_page_road {

namespace {

// The same data directory the tests are given through the environment; initTestCase skips the
// whole class when the corpus is not under it.
QString roadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// The Genesis link hangs on the topic, not on the opening post p0, and it is the chip looked for
// in the banner later on.
const QByteArray kRoadTopics = R"([{"id":"t1","categoryId":"community","title":"In the beginning","authorName":"Ana",
"authorUserId":"u-ana","createdAt":"2026-06-01T10:00:00.000Z","linkTargets":["zyv://verse/GEN/1/1"]}])";
// p1 belongs to u-forum, the account the test signs in with, so it can be edited but its upvote is
// refused. Its two votes are the number that must survive that refusal.
const QByteArray kRoadPosts = R"({"posts":[
{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana","body":"What does bara mean here?","createdAt":"2026-06-01T10:00:00.000Z"},
{"id":"p1","topicId":"t1","authorName":"Reader","authorUserId":"u-forum","body":"My own note.","createdAt":"2026-06-01T11:00:00.000Z",
"canEdit":true,"voteCount":2,"linkTargets":["zyv://verse/JHN/1/1"]}]})";
const QByteArray kRoadCategories = R"({"categories":[{"id":"community","title":"Community"}]})";
const QByteArray kRoadReactionTypes = R"({"reactionTypes":[{"id":"fire","label":"Fire","iconKey":"fire","sortOrder":1,"isActive":true}]})";
// A count of 1 on the fire reaction is what the strip later shows as its label.
const QByteArray kRoadReaction = R"({"targetType":"post","targetId":"p1","reactionId":"fire","reactionCount":1,"reactedByCurrentUser":true})";
// The server's version of p1 after the edit: the body and update time change, while the votes and
// the link stay as they were.
const QByteArray kRoadEdited = R"({"id":"p1","topicId":"t1","authorName":"Reader","authorUserId":"u-forum","body":"My own note, corrected.",
"createdAt":"2026-06-01T11:00:00.000Z","updatedAt":"2026-06-01T12:00:00.000Z","canEdit":true,"voteCount":2,"linkTargets":["zyv://verse/JHN/1/1"]})";
// The new id p2 is how the test recognises the reply's tile, and the single link target is the one
// chip expected on it.
const QByteArray kRoadReply = R"({"id":"p2","topicId":"t1","authorName":"Reader","authorUserId":"u-forum","body":"See this verse too.",
"createdAt":"2026-06-01T13:00:00.000Z","linkTargets":["zyv://verse/PSA/33/6"]})";

} // namespace

class TestTopicPageRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(roadCorpusPath()))
            QSKIP("the built corpus is not there");
    }

    void signedInLearnerReadsFollowsAndActs()
    {
        test::TestHome home;
        // Both fakes are built on this one server, so the single base URL set below covers sign-in
        // and forum alike.
        test::FakeHttpServer http;
        test::FakeAccountServer accounts(http);
        test::FakeForumServer forum(http);
        forum.setTopics(kRoadTopics);
        http.respond("GET", "/api/v1/forum/topics/t1/posts", 200, kRoadPosts);
        http.respond("GET", "/api/v1/forum/categories", 200, kRoadCategories);
        http.respond("GET", "/api/v1/forum/reactions/types", 200, kRoadReactionTypes);
        http.respond("POST", "/api/v1/forum/posts/p1/reactions/fire", 200, kRoadReaction);
        // The refusal carries the server's own wording, which differs from the sentence the snack
        // bar is expected to show.
        http.respond("POST", "/api/v1/forum/posts/p1/upvote", 409, R"({"detail":"You cannot upvote your own post."})");
        http.respond("PATCH", "/api/v1/forum/posts/p1", 200, kRoadEdited);
        http.respond("POST", "/api/v1/forum/topics/t1/posts", 200, kRoadReply);
        DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
        // Set before the application is created, so that its services start out with the fake
        // server's address.
        qputenv("ZYV_API_BASE_URL", http.baseUrl().toUtf8());
        auto window = std::make_unique<QMainWindow>();
        window->resize(1280, 720);
        auto* app = new ZYVApp(window.get());
        window->setCentralWidget(&app->build(window.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Navigator& navigator = app->component()->navigator();
        QTRY_COMPARE(navigator.depth(), 1);

        auto& profiles = app->services().get<UserProfileController>();
        QTRY_VERIFY(profiles.loaded());
        UserAccessProfile account;
        account.status = AccountStatus::signedIn;
        account.userId = QStringLiteral("u-forum");
        account.username = QStringLiteral("reader");
        // The user id matches the author of p1, which makes that post the learner's own.
        accounts.signIn(profiles, account);
        // The profile held by the service container is the one awaited, so the topic is opened
        // only once the rest of the application sees the learner as signed in.
        QTRY_VERIFY(app->services().get<UserAccessProfile>().isSignedIn());

        // The push is started without waiting for its end, since the test has to go on working
        // while the page is open. The poll below decides when the page is ready: it needs the
        // state and the tile for p1, not just the route.
        spawn(navigator.pushNamed(routes::discussTopic, QStringLiteral("t1")));
        TopicDetailPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = qobject_cast<TopicDetailPage*>(navigator.currentPage());
            return page && page->state() && page->tileFor("p1");
        }));
        QCOMPARE(page->state()->openingPost()->id, QStringLiteral("p0"));
        QVERIFY(page->tileFor("p1")->findChild<QToolButton*>("replyEdit"));

        // The opening post's verse chip opens the reader on Genesis 1:1; back returns to the page.
        AppLinkChip* chip = nullptr;
        // The banner may hold other chips, so the one wanted is picked by its exact link.
        for (auto* c : page->banner()->findChildren<AppLinkChip*>()) {
            if (c->link() == QLatin1String("zyv://verse/GEN/1/1"))
                chip = c;
        }
        QVERIFY(chip);
        chip->click();
        VerseScreen* reader = nullptr;
        // The read route's page holds the verse screen.
        QVERIFY(waitUntil([&] { return (reader = navigator.currentPage()->findChild<VerseScreen*>()) != nullptr; },
                          std::chrono::seconds(15)));
        QVERIFY(waitUntil([&] { return reader->referenceText().startsWith(QStringLiteral("Gen 1:1")); }));
        reader->selectCurrentVerseEnglish();
        // Finding the English sentence in the text to be copied shows that the verse was loaded
        // from the corpus and not merely named in the heading.
        QVERIFY(waitUntil([&] { return reader->webVerseCopyText().contains(
                                    QStringLiteral("In the beginning, God created the heavens and the earth.")); }));
        navigator.pop();
        // Compares pointers: going back must uncover the very page left behind, because the steps
        // below keep using it.
        QVERIFY(waitUntil([&] { return navigator.currentPage() == page; }));

        // A reaction, a refused upvote and an edit leave the page as the server has it.
        QVERIFY(waitUntil([&] { return page->tileFor("p1")->findChild<ReactionStrip*>() != nullptr; }));
        QMenu* menu = page->tileFor("p1")->findChild<ReactionStrip*>()->showMenu();
        QVERIFY(menu);
        menu->findChild<ReactionMenuIcon*>()->click();
        // Tile and strip are looked up afresh on each poll, as the server's answer may replace
        // them; a pointer kept from before the click could be dangling.
        QVERIFY(waitUntil([&] {
            auto* strip = page->tileFor("p1") ? page->tileFor("p1")->findChild<ReactionStrip*>() : nullptr;
            return strip && strip->label() == QStringLiteral("🔥 1");
        }));
        page->tileFor("p1")->findChild<QToolButton*>("replyUpvote")->click();
        auto* snacks = SnackBarHost::of(page);
        QVERIFY(snacks);
        // The application words the refusal itself: the server said "cannot", the snack bar says
        // "can't" and begins with an apology.
        QVERIFY(waitUntil([&] { return snacks->currentText() == QStringLiteral("Sorry, You can't upvote your own post."); }));
        QCOMPARE(page->tileFor("p1")->post().voteCount, 2);
        // The edit goes straight to the page's state, without a dialog. runTask returns when it is
        // finished, so the tile can be checked at once.
        test::runTask(page->state()->applyPostEdit(page->tileFor("p1")->post(), {QStringLiteral("My own note, corrected."), false}));
        QCOMPARE(page->tileFor("p1")->post().body, QStringLiteral("My own note, corrected."));
        // The edit passed only new text, yet the request must still name the post's verse;
        // otherwise saving a correction would drop its link.
        QVERIFY(http.lastRequest("/api/v1/forum/posts/p1").body.contains("zyv://verse/JHN/1/1"));

        // A reply with a link.
        QVERIFY(test::runTask(page->state()->submitReply(QStringLiteral("See this verse too."),
                                                         QStringLiteral("zyv://verse/PSA/33/6"))));
        // submitReply returning true says the server took the reply; the tile may appear a little
        // later, so it is awaited.
        QVERIFY(waitUntil([&] { return page->tileFor("p2") != nullptr; }));
        QCOMPARE(page->tileFor("p2")->findChildren<AppLinkChip*>().size(), 1);

        // The window goes first, so that nothing in it is still running when the base URL is taken
        // away.
        window.reset();
        qunsetenv("ZYV_API_BASE_URL");
    }
};

ZYV_TEST_MAIN(TestTopicPageRoad)
} // namespace tst_topic_page_road
#include "tst_topic_page_road.moc"
