/*
 * Drives a TopicDetailPage inside a framed window and checks what a reader would see: tile order,
 * labels, dialogs, snack messages and the requests that reach a fake HTTP server. Each test builds
 * its own PageHarness, which joins server, profile, services and page; canned answers are
 * registered first, then the page is pushed as a route, either with ready topic data or with only
 * a topic id. Clicks and polls start asynchronous work, so the tests wait on conditions rather
 * than assume a result at once. Where nothing further should happen, a short fixed wait precedes
 * the check.
 */
#include "features/discuss/topic_detail_page.h"

#include "core/access/user_access_profile.h"
#include "core/auth/access_token_store.h"
#include "core/forum/remote_forum_repository.h"
#include "platform/json/json.h"
#include "features/discuss/forum_edit_dialogs.h"
#include "features/discuss/forum_post_flows.h"
#include "features/discuss/inline_reply_composer.h"
#include "features/discuss/post_tile.h"
#include "features/discuss/reaction_strip.h"
#include "features/discuss/topic_banner.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_forum_server.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::FrameHarness;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// A fixed "now", later on the same day than the posts built here, so ages shown on the page do not
// depend on when the test runs. For p3, created at 13:00, the age is five hours.
const Clock kPageClock = [] { return *UtcTime::parse(QStringLiteral("2026-06-01T18:00:00.000Z")); };

// The user id is derived from the author's name: "Dee" gives "u-dee", which is the user the
// harness signs in by default. Renaming an author here therefore also changes whose post it is.
// The timestamp must parse, because the result is dereferenced without a check.
ForumPost pagePost(const char* id, const char* author, const char* created, const char* body)
{
    ForumPost post;
    post.id = QString::fromLatin1(id);
    post.topicId = QStringLiteral("t1");
    post.authorName = QString::fromLatin1(author);
    post.authorUserId = QStringLiteral("u-") + post.authorName.toLower();
    post.body = QString::fromUtf8(body);
    post.createdAt = *UtcTime::parse(QString::fromLatin1(created));
    post.updatedAt = post.createdAt;
    return post;
}

// Ready-made data for a page that need not load its topic. The four posts cover distinct cases: p0
// the opening, p1 pinned with votes and reactions, p2 hidden by flags, and p3 the signed-in user's
// own. Several tests rely on these ids, vote counts and times, so changing one can change an
// expected order.
TopicDetailParams pageParams()
{
    TopicDetailParams params;
    params.topic.id = QStringLiteral("t1");
    params.topic.categoryId = QStringLiteral("community");
    params.topic.title = QStringLiteral("What does bara mean in Genesis 1:1?");
    params.topic.authorName = QStringLiteral("Ana");
    params.topic.authorUserId = QStringLiteral("u-ana");
    params.topic.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00.000Z"));
    params.topic.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};
    params.topic.replyCount = 3;
    params.categoryTitle = QStringLiteral("Bible Study");
    // The opening post stands first and is shown in the banner, not as a tile. That is why
    // replyCount is 3 while initialPosts holds four entries.
    auto opening = pagePost("p0", "Ana", "2026-06-01T10:00:00.000Z",
                            "The verb is used only with God as its subject. Is that **always** so?");
    opening.canEdit = true;
    auto pinned = pagePost("p1", "Ben", "2026-06-01T11:00:00.000Z",
                           "Yes: in the _Qal_ stem it always has God as subject. See also Isaiah 45:7.");
    // Pinning keeps p1 first under both sort orders, whatever the votes or dates of the others.
    pinned.isPinned = true;
    pinned.pinnedAt = *UtcTime::parse(QStringLiteral("2026-06-01T12:00:00.000Z"));
    pinned.authorReceivedUpvotes = 14;
    pinned.authorPostCount = 20;
    pinned.voteCount = 4;
    pinned.linkTargets = {QStringLiteral("zyv://verse/ISA/45/7")};
    pinned.reactionCounts = {{QStringLiteral("heart"), 3}, {QStringLiteral("fire"), 1}};
    pinned.reactedReactionIds = {QStringLiteral("heart")};
    auto flagged = pagePost("p2", "Cy", "2026-06-01T12:30:00.000Z", "Buy cheap sandals here!");
    // A hidden reply still gets a tile, so p2 counts in the expected order.
    flagged.status = ModerationStatus::hiddenByFlags;
    flagged.hiddenReason = QStringLiteral("Hidden after several reports.");
    auto mine = pagePost("p3", "Dee", "2026-06-01T13:00:00.000Z", "I read it as <u>create</u>, with nothing before.");
    // The post itself allows editing, which lets the restricted-member test show that the profile
    // can still withhold the edit button.
    mine.canEdit = true;
    mine.authorIsAdmin = true;
    mine.voteCount = 1;
    params.initialPosts = {opening, pinned, flagged, mine};
    params.highlightedPostId = QStringLiteral("p3");
    params.canWrite = params.canInteract = true;
    return params;
}

// The default status "clear" leaves writing open; the tests pass "restricted" or "suspended" to
// lock it.
UserAccessProfile pageProfile(const char* userId, const char* status = "clear")
{
    UserAccessProfile profile;
    profile.status = AccountStatus::signedIn;
    profile.userId = QString::fromLatin1(userId);
    profile.discussStatus = QString::fromLatin1(status);
    return profile;
}

// The inactive type has the lowest sortOrder, 0, so it would come first if it were not filtered
// out. "pray" is active but has no count on p1, which separates available reactions from counted
// ones.
const QByteArray kReactionTypesJson = R"({"reactionTypes":[
{"id":"heart","label":"Love","iconKey":"heart","sortOrder":1,"isActive":true},
{"id":"fire","label":"Fire","iconKey":"fire","sortOrder":2,"isActive":true},
{"id":"pray","label":"Praying","iconKey":"prayer-hands","sortOrder":3,"isActive":true},
{"id":"old","label":"Old","iconKey":"smile","sortOrder":0,"isActive":false}]})";

// The page in a frame over a fake forum; the profile is a value the test may change.
struct PageHarness {
    // Members are destroyed in reverse order, so the frame and its services go before the profile
    // and the server they refer to. Keep server and profile declared above frame.
    FakeHttpServer server;
    // The services get this object's address, not a copy. A test changes the signed-in user by
    // assigning to it, even while the page is open.
    UserAccessProfile profile = pageProfile("u-dee");
    std::unique_ptr<FrameHarness> frame;
    // The route takes the page, so the harness only observes it; the QPointer turns null if the
    // page is deleted.
    QPointer<TopicDetailPage> page;

    // The reaction types are registered before any page exists, since a page asks for them by
    // itself. The service callbacks capture this harness, so it must stay at one address for its
    // whole life.
    explicit PageHarness(QSize size = QSize(1280, 720))
    {
        server.respond("GET", "/api/v1/forum/reactions/types", 200, kReactionTypesJson);
        frame = std::make_unique<FrameHarness>(
            [this](ServiceContainer& services) {
                services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
                // A real RemoteForumRepository pointed at the fake server, so requests and JSON
                // parsing are exercised along with the page.
                services.addCreated<ForumRepository>(entries::kForumRepository, [this](ServiceContainer&) {
                    return std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
                });
            },
            size, true);
    }

    // Opens the page from data already at hand. The clock is set before the push so that the page
    // is not first shown with the real time.
    TopicDetailPage* open(TopicDetailParams params = pageParams())
    {
        page = new TopicDetailPage(frame->services, QVariant::fromValue(params));
        page->setClock(kPageClock);
        // The push is spawned, not awaited, so the test continues while the route is on screen.
        // Processing events once lets the queued work of the opening run before the page is
        // returned.
        spawn(frame->navigator().push(std::make_unique<Route>(RouteSettings{routes::discussTopic, {}}, RouteKind::page, page.data())));
        QCoreApplication::processEvents();
        return page;
    }

    // The page as its own route opens it: from the topic's id, loading the topic and its posts.
    TopicDetailPage* openStandalone(const QString& topicId)
    {
        // Only the id is known here, so state() stays null until loading has got far enough.
        // Callers must wait for it before they reach for the banner or the tiles.
        page = new TopicDetailPage(frame->services, topicId);
        spawn(frame->navigator().push(std::make_unique<Route>(RouteSettings{routes::discussTopic, {}}, RouteKind::page, page.data())));
        QCoreApplication::processEvents();
        return page;
    }

    // The ids in the page's own tile order, so one comparison checks both which replies are
    // present and how they are sorted. The page must still exist.
    QStringList tileIds() const
    {
        QStringList ids;
        for (PostTile* tile : page->tiles())
            ids << tile->post().id;
        return ids;
    }
};

} // namespace

// Qt Test runs each private slot as a test, apart from init, which it calls before each test and
// each data row, and the slot ending in _data, which supplies the rows for its namesake.
class TestTopicDetailPage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A new in-memory store for each run keeps tokens out of the system's credential storage
        // and stops one test's token from reaching the next. The write is run to its end, so the
        // token is present before a page makes its first request.
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("tok")));
    }

    void showsTheTopicAndItsRepliesInOrder()
    {
        PageHarness h;
        h.open();
        QCOMPARE(h.tileIds(), (QStringList{"p1", "p3", "p2"}));   // pinned, then by votes
        QCOMPARE(h.page->banner()->props().rootPost->id, QStringLiteral("p0"));
        QCOMPARE(h.page->findChild<QLabel*>("topicReplyCount")->text(), QStringLiteral("3 replies"));
        h.page->banner()->findChild<QToolButton*>("topicSort")->click();
        // Newest first gives the same list: p1 is pinned, then p3 from 13:00 precedes p2 from
        // 12:30. The order alone cannot show that the click worked, hence the check of the sort
        // flag below.
        QCOMPARE(h.tileIds(), (QStringList{"p1", "p3", "p2"}));
        QVERIFY(h.page->state()->sortNewestFirst());
        QCOMPARE(h.page->state()->pollTimer().interval(), 20000);
        // The reaction types arrive once; every tile then has its strip, without the inactive type.
        QVERIFY(waitUntil([&] { return h.page->tileFor("p1")->findChild<ReactionStrip*>() != nullptr; }));
        // Three tiles share one request; a count of 3 would mean that each tile fetched the types
        // for itself.
        QCOMPARE(h.server.requestsTo("/api/v1/forum/reactions/types"), 1);
        // The label joins the counts of p1, heart 3 and fire 1. "pray" has no count and is left
        // out.
        QCOMPARE(h.page->tileFor("p1")->findChild<ReactionStrip*>()->label(), QStringLiteral("♥ 3 🔥 1"));
    }

    void noRepliesYetUntilTheComposerOpens()
    {
        PageHarness h;
        TopicDetailParams params = pageParams();
        // Keeps only p0, which belongs to the banner, so the reply list is empty.
        params.initialPosts.resize(1);
        h.open(params);
        QVERIFY(h.page->findChild<QLabel*>("noReplies"));
        QCOMPARE(h.page->findChild<QLabel*>("noReplies")->text(), QStringLiteral("No replies yet"));
        h.page->banner()->findChild<QToolButton*>("topicReply")->click();
        QVERIFY(h.page->composerOpen());
        // The label may be removed or merely hidden, and perhaps not within the click itself, so
        // both outcomes are accepted and waited for.
        QVERIFY(waitUntil([&] {
            auto* none = h.page->findChild<QLabel*>("noReplies");
            return !none || none->isHidden();
        }));
        // The banner offers no second way to open a composer that is already open.
        QVERIFY(!h.page->banner()->findChild<QToolButton*>("topicReply"));
    }

    void composerRefusesTwoCharacters()
    {
        PageHarness h;
        h.open();
        h.page->openReplyComposer();
        // Four characters with the spaces, two without them, so padding must not help a reply past
        // the length check.
        h.page->composer()->bodyField()->setPlainText(QStringLiteral(" ok "));
        h.page->composer()->postButton()->click();
        QCOMPARE(h.page->composer()->bodyError()->text(), QStringLiteral("Enter a reply."));
        QVERIFY(!h.page->composer()->bodyError()->isHidden());
        // Gives a request sent by mistake time to arrive; checked at once, the count could be 0
        // merely because nothing had been delivered yet.
        QTest::qWait(50);
        QCOMPARE(h.server.requestsTo("/api/v1/forum/topics/t1/posts"), 0);
    }

    void postShowsASpinnerWhileSending()
    {
        PageHarness h;
        // The 300 ms delay keeps the request in flight long enough to observe the spinner and the
        // disabled button. With an immediate answer both could be gone before the first look.
        h.server.respondAfter("POST", "/api/v1/forum/topics/t1/posts", std::chrono::milliseconds(300), 200,
                              R"({"id":"p8","topicId":"t1","authorName":"Dee","body":"A new reply","createdAt":"2026-06-01T16:00:00.000Z"})");
        h.open();
        h.page->openReplyComposer();
        QVERIFY(!h.page->composer()->postSpinner());
        h.page->composer()->bodyField()->setPlainText(QStringLiteral("A new reply"));
        h.page->composer()->postButton()->click();
        QVERIFY(waitUntil([&] { return h.page->composer()->postSpinner() != nullptr; }));
        QVERIFY(!h.page->composer()->postButton()->isEnabled());
        QVERIFY(waitUntil([&] { return h.frame->snackText() == QStringLiteral("Reply posted."); }));
        QVERIFY(!h.page->composer()->postSpinner());
        // The new tile comes from the answer to the POST: p8 appears in no other data this test
        // serves.
        QVERIFY(h.page->tileFor("p8"));
    }

    void restrictedMemberSeesNoEditButtonsAndTheLockedMessage()
    {
        PageHarness h;
        // Set before the page opens, so its tiles and banner are built for a restricted member.
        // Both p3 and the opening post have canEdit set, and still no edit button may appear.
        h.profile = pageProfile("u-dee", "restricted");
        TopicDetailParams params = pageParams();
        int locked = 0;
        params.onPostingLocked = [&] { ++locked; };
        h.open(params);
        QVERIFY(!h.page->tileFor("p3")->findChild<QToolButton*>("replyEdit"));
        QVERIFY(!h.page->banner()->findChild<QToolButton*>("topicEdit"));
        // With posting locked, the click goes to the callback exactly once instead of opening the
        // composer.
        h.page->banner()->findChild<QToolButton*>("topicReply")->click();
        QCOMPARE(locked, 1);
        QVERIFY(!h.page->composerOpen());
    }

    void highlightTriesFourTimesForAMissingPost()
    {
        PageHarness h;
        TopicDetailParams params = pageParams();
        // An id that matches none of the posts, so no attempt to find its tile can succeed.
        params.highlightedPostId = QStringLiteral("nowhere");
        h.open(params);
        QVERIFY(waitUntil([&] { return h.page->highlightTries() == 4; }));
        // Reaching four is only half the check; the extra wait shows that no fifth try follows.
        QTest::qWait(100);
        QCOMPARE(h.page->highlightTries(), 4);
    }

    void editReplyThroughItsDialog()
    {
        PageHarness h;
        h.server.respond("PATCH", "/api/v1/forum/posts/p3", 200,
                         R"({"id":"p3","topicId":"t1","authorName":"Dee","body":"Edited reply","createdAt":"2026-06-01T13:00:00.000Z","updatedAt":"2026-06-01T14:00:00.000Z"})");
        h.open();
        h.page->tileFor("p3")->findChild<QToolButton*>("replyEdit")->click();
        EditPostDialog* dialog = nullptr;
        // The dialog opens after the click has returned, so the condition stores the pointer once
        // it is found. The search starts at the window because the dialog is not looked for inside
        // the page.
        QVERIFY(waitUntil([&] { return (dialog = h.frame->window.findChild<EditPostDialog*>()) != nullptr; }));
        dialog->bodyField()->setPlainText(QStringLiteral("  Edited reply  "));
        dialog->saveButton()->click();
        QVERIFY(waitUntil([&] { return h.frame->snackText() == QStringLiteral("Reply updated."); }));
        // The typed text has two spaces on either side, while the expected body has none, as in
        // the server's answer.
        QCOMPARE(h.page->tileFor("p3")->post().body, QStringLiteral("Edited reply"));
    }

    void pollBringsNewRepliesWithASnack()
    {
        PageHarness h;
        // The poll's path in order: the change check reports new replies, the posts are fetched
        // again, and the topic is marked as read.
        h.server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":true})");
        h.server.respond("GET", "/api/v1/forum/topics/t1/posts", 200,
                         R"({"posts":[{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana","body":"Opening","createdAt":"2026-06-01T10:00:00.000Z"},
{"id":"p9","topicId":"t1","authorName":"Eve","body":"Late reply","createdAt":"2026-06-01T15:00:00.000Z"}]})");
        h.server.respond("POST", "/api/v1/forum/topics/t1/read", 200, R"({"topicId":"t1","readAt":"2026-06-01T15:00:00Z"})");
        h.open();
        spawn(h.page->state()->checkReplyChanges());   // one tick of the poll
        QVERIFY(waitUntil([&] { return h.frame->snackText() == QStringLiteral("Discussion updated."); }));
        // The fetched list replaces the old one: p1, p2 and p3 are not in it and lose their tiles,
        // while p0 goes to the banner and leaves p9 alone.
        QCOMPARE(h.tileIds(), QStringList{"p9"});
    }

    // Opened on its own route, the page reports and deletes through the board's flows: the request,
    // the flow's message, and on failure the replies as they were.
    // Why writing is locked is told for the profile of the moment, not the one the page opened with.
    void standaloneLockedMessageFollowsTheProfile()
    {
        PageHarness h;
        h.profile = pageProfile("u-dee", "restricted");
        test::FakeForumServer forum(h.server);
        forum.setTopics(R"([{"id":"t1","categoryId":"community","title":"Bara","authorName":"Ana","createdAt":"2026-06-01T10:00:00.000Z"}])");
        h.server.respond("GET", "/api/v1/forum/topics/t1/posts", 200,
                         R"({"posts":[{"id":"p0","topicId":"t1","authorName":"Ana","body":"Opening","createdAt":"2026-06-01T10:00:00.000Z"}]})");
        h.openStandalone(QStringLiteral("t1"));
        QVERIFY(waitUntil([&] { return h.page->state() != nullptr; }));
        // The page was opened as restricted and is changed to suspended only after loading. The
        // message must name the suspension, which a status remembered from the opening would not
        // give.
        h.profile = pageProfile("u-dee", "suspended");
        h.page->banner()->findChild<QToolButton*>("topicReply")->click();
        // Checked without waiting: the message has to be shown within the click itself.
        QCOMPARE(h.frame->snackText(), QStringLiteral("Discuss writing is suspended for this account."));
        QVERIFY(!h.page->composerOpen());
    }

    // Each row picks the action, the server's status, the expected message and the tiles left
    // afterwards. Only a successful delete empties the list; p0 is in the banner and is never
    // listed.
    void standalonePageReportsAndDeletes_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QStringList>("tilesAfter");
        QTest::newRow("report") << false << 200 << "Report submitted." << QStringList{"p3"};
        // The server's detail says "flag" where the expected message says "Report", so this row
        // also checks that the wording is adapted for the user.
        QTest::newRow("report refused") << false << 409 << "You cannot Report your own post." << QStringList{"p3"};
        QTest::newRow("delete") << true << 200 << "Post deleted." << QStringList{};
        // Here the server's detail, "Server busy", is appended to the flow's own prefix, and the
        // tile must survive the failed delete.
        QTest::newRow("delete fails") << true << 500 << "Could not delete post: Server busy" << QStringList{"p3"};
    }

    void standalonePageReportsAndDeletes()
    {
        QFETCH(bool, remove);
        QFETCH(int, status);
        QFETCH(QString, snack);
        QFETCH(QStringList, tilesAfter);
        PageHarness h;
        test::FakeForumServer forum(h.server);
        forum.setTopics(R"([{"id":"t1","categoryId":"community","title":"Bara","authorName":"Ana","authorUserId":"u-ana",
"createdAt":"2026-06-01T10:00:00.000Z"}])");
        const QByteArray posts = R"({"posts":[
{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana","body":"Opening","createdAt":"2026-06-01T10:00:00.000Z"},
{"id":"p3","topicId":"t1","authorName":"Dee","authorUserId":"u-dee","body":"My reply","createdAt":"2026-06-01T13:00:00.000Z","canEdit":true}]})";
        h.server.respond("GET", "/api/v1/forum/topics/t1/posts", 200, posts);
        h.server.respond("GET", "/api/v1/forum/categories", 200, R"({"categories":[{"id":"community","title":"Community"}]})");
        h.server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":false})");
        const QString path = remove ? QStringLiteral("/api/v1/forum/posts/p3") : QStringLiteral("/api/v1/forum/posts/p3/flag");
        // One success body serves both requests: it carries the target and flag fields for a
        // report next to the ordinary post fields.
        const QByteArray answer = status == 200 ? QByteArray(R"({"id":"p3","topicId":"t1","targetType":"post","targetId":"p3",
"authorName":"Dee","body":"My reply","createdAt":"2026-06-01T13:00:00.000Z","flagCount":1,"status":"visible"})")
                                  : status == 409 ? QByteArray(R"({"detail":"You cannot flag your own post."})")
                                                  : QByteArray(R"({"detail":"Server busy"})");
        h.server.respond(remove ? "DELETE" : "POST", path, status, answer);
        h.openStandalone(QStringLiteral("t1"));
        // The order matters: state() is null while the topic loads, and tileFor is asked only once
        // it is set.
        QVERIFY(waitUntil([&] { return h.page->state() && h.page->tileFor("p3"); }));
        QStringList shown;
        // Each message is recorded because a later one may replace it on screen. Recording starts
        // after loading, so the list holds only what the action under test brings.
        connect(SnackBarHost::of(h.page), &SnackBarHost::messageShown, this, [&](const QString& text) { shown << text; });
        // Looks again until a visible button with this name and text exists, then clicks it and
        // stops, so it is clicked once. The text is needed because different dialogs name their
        // buttons "dialogAction" alike.
        auto clickVisible = [&](const QString& name, const QString& text) {
            return waitUntil([&] {
                for (auto* b : h.frame->window.findChildren<QPushButton*>(name)) {
                    if (b->isVisible() && b->text() == text) {
                        b->click();
                        return true;
                    }
                }
                return false;
            });
        };

        // Deleting passes through the edit dialog and a confirmation; reporting passes through a
        // menu of actions and then a form with a reason.
        if (remove) {
            h.page->tileFor("p3")->findChild<QToolButton*>("replyEdit")->click();
            EditPostDialog* dialog = nullptr;
            QVERIFY(waitUntil([&] { return (dialog = h.frame->window.findChild<EditPostDialog*>()) != nullptr; }));
            dialog->deleteButton()->click();
            QVERIFY(clickVisible(QStringLiteral("dialogAction"), QStringLiteral("Delete")));
        } else {
            h.page->tileFor("p3")->findChild<QToolButton*>("replyReport")->click();
            QVERIFY(clickVisible(QStringLiteral("dialogAction"), QStringLiteral("Report this post")));
            QComboBox* reason = nullptr;
            QVERIFY(waitUntil([&] {
                return (reason = h.frame->window.findChild<QComboBox*>(QStringLiteral("reportReason"))) && reason->isVisible();
            }));
            // Picks the entry by its text; on a combo box that is not editable, a text missing
            // from the list would leave the selection as it was.
            reason->setCurrentText(QStringLiteral("Spam"));
            h.frame->window.findChild<QPushButton*>(QStringLiteral("reportSend"))->click();
        }
        QVERIFY(waitUntil([&] { return shown.contains(snack); }));
        // Exactly one request, so neither a failure nor the refresh sends the action again.
        QCOMPARE(h.server.requestsTo(path), 1);
        // A report refreshes the replies afterwards, whatever its answer; a delete drops the tile.
        if (!remove)
            QVERIFY(waitUntil([&] { return h.server.requestsTo("/api/v1/forum/topics/t1/posts") >= 2; }));
        QVERIFY(waitUntil([&] { return h.tileIds() == tilesAfter; }));
        // Leaves time for a late message from the refresh before the checks that none came.
        QTest::qWait(100);
        // The answer to the learner's own report stays; the refresh's "Discussion updated." does
        // not take its place.
        QCOMPARE(h.frame->snackText(), snack);
        QVERIFY(!shown.contains(QStringLiteral("Discussion updated.")));
        // The dialogs have closed, and deleting a reply does not leave the topic.
        QCOMPARE(h.frame->navigator().currentPage(), h.page.data());
    }

    // A poll that brings one reply builds its tile in its place among the others; the tiles that
    // stay keep their widgets and their items in the list's layout.
    void pollKeepsTheTilesThatStay()
    {
        PageHarness h;
        const QByteArray before = R"({"posts":[
{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana","body":"Opening","createdAt":"2026-06-01T10:00:00.000Z"},
{"id":"pa","topicId":"t1","authorName":"Ben","body":"Five votes","createdAt":"2026-06-01T11:00:00.000Z","voteCount":5},
{"id":"pb","topicId":"t1","authorName":"Cy","body":"One vote","createdAt":"2026-06-01T12:00:00.000Z","voteCount":1}]})";
        QByteArray after = before;
        // "]}" occurs once in the text, at its end, so the new post goes in as the last array
        // entry. With three votes it belongs between pa with five and pb with one, not at the end
        // where the server lists it.
        after.replace("]}", R"(,{"id":"pn","topicId":"t1","authorName":"Eve","body":"Three votes","createdAt":"2026-06-01T15:00:00.000Z","voteCount":3}]})");
        TopicDetailParams params = pageParams();
        params.highlightedPostId.reset();
        params.initialPosts.clear();
        // The starting posts are parsed from the same JSON the poll later returns, so pa and pb
        // are unchanged by the poll and give no reason to rebuild their tiles.
        const json served = jsonutil::parse(before);
        for (const json& doc : served.at("posts"))
            params.initialPosts.push_back(forumwire::postFromJson(doc));
        h.server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":true})");
        h.server.respond("GET", "/api/v1/forum/topics/t1/posts", 200, after);
        h.open(params);
        // Waits for the reaction strips first, so that the arrival of the types does not alter the
        // tiles during the comparison.
        QVERIFY(waitUntil([&] { return h.page->tileFor("pb") && h.page->tileFor("pb")->reactions(); }));
        QLayout* list = h.page->tileFor("pa")->parentWidget()->layout();
        // Finds the layout item that currently holds a tile. Comparing items as well as widgets
        // detects a tile that was taken out of the layout and added again.
        auto itemOf = [&](const char* id) { return list->itemAt(list->indexOf(h.page->tileFor(id))); };
        PostTile* const tileA = h.page->tileFor("pa");
        PostTile* const tileB = h.page->tileFor("pb");
        QLayoutItem* const itemA = itemOf("pa");
        QLayoutItem* const itemB = itemOf("pb");
        spawn(h.page->state()->checkReplyChanges());
        QVERIFY(waitUntil([&] { return h.page->tileFor("pn") != nullptr; }));
        // By votes: 5, 3, 1.
        QCOMPARE(h.tileIds(), (QStringList{"pa", "pn", "pb"}));
        QCOMPARE(h.page->tileFor("pa"), tileA);
        QCOMPARE(h.page->tileFor("pb"), tileB);
        QCOMPARE(itemOf("pa"), itemA);
        QCOMPARE(itemOf("pb"), itemB);
        // Newest first moves the tiles that stay; none is built again.
        h.page->banner()->findChild<QToolButton*>("topicSort")->click();
        // By creation time: pn at 15:00, pb at 12:00, pa at 11:00. Sorting again may move the
        // tiles but must keep the widget of pa.
        QCOMPARE(h.tileIds(), (QStringList{"pn", "pb", "pa"}));
        QCOMPARE(h.page->tileFor("pa"), tileA);
    }

    void pictures()
    {
        // Skipped unless the environment variable is set, because this test saves screenshots for
        // people to look at.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("pictures only with ZYV_TEST_SHOTS");
        // A new harness for each size; the suffix keeps the smaller window's pictures from
        // overwriting the larger one's.
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            const QString suffix = size.width() == 900 ? QStringLiteral("-900") : QString();
            PageHarness h(size);
            UserAccessProfile admin = pageProfile("u-dee");
            admin.isAdmin = true;
            h.profile = admin;
            // The server's nine reaction types, all in the menu.
            h.server.respond("GET", "/api/v1/forum/reactions/types", 200, R"({"reactionTypes":[
{"id":"heart","label":"Love","iconKey":"heart","sortOrder":1,"isActive":true},
{"id":"smile","label":"Smile","iconKey":"smile","sortOrder":2,"isActive":true},
{"id":"laugh","label":"Laugh","iconKey":"laugh","sortOrder":3,"isActive":true},
{"id":"sad","label":"Sad","iconKey":"sad-tear-face","sortOrder":4,"isActive":true},
{"id":"fire","label":"Fire","iconKey":"fire","sortOrder":5,"isActive":true},
{"id":"pray","label":"Praying","iconKey":"prayer-hands","sortOrder":6,"isActive":true},
{"id":"curious","label":"Curious","iconKey":"curious","sortOrder":7,"isActive":true},
{"id":"nerd","label":"Nerd","iconKey":"nerd","sortOrder":8,"isActive":true},
{"id":"silly","label":"Silly","iconKey":"silly-face","sortOrder":9,"isActive":true}]})");
            h.server.respond("POST", "/api/v1/forum/posts/p3/flag", 409, R"({"detail":"You cannot flag your own post."})");
            // The refresh after the report finds the server busy: the page keeps its replies.
            h.server.respond("GET", "/api/v1/forum/changes", 503, "{}");
            TopicDetailParams params = pageParams();
            params.isAdmin = true;
            // The page was not opened by id here, so the report flow is supplied as a callback.
            // The post is taken by value, which gives the coroutine its own copy while it is
            // suspended.
            params.onReportPost = [&h](ForumPost post) -> QCoro::Task<> {
                co_await forumflows::reportPost(h.page, h.frame->services.getShared<ForumRepository>(), std::move(post));
            };
            h.open(params);
            QVERIFY(waitUntil([&] { return h.page->tileFor("p1")->findChild<ReactionStrip*>() != nullptr; }));
            zyv::test::saveThemeShots(*h.frame, QStringLiteral("forum-topic") + suffix, [&] {
                h.page->setClock(kPageClock);
                // Sets the highlight to 600 ms into its animation, so the picture shows a chosen
                // moment rather than whatever time has passed.
                if (PostTile* tile = h.page->tileFor("p3"))
                    tile->highlightAnimation().setCurrentTime(600);
            });
            zyv::test::saveThemeShots(*h.frame, QStringLiteral("forum-reply-composer") + suffix, [&] {
                h.page->setClock(kPageClock);
                // The composer is filled in before the picture, and the second callback closes it
                // so that the next one starts from a closed composer.
                h.page->openReplyComposer();
                h.page->composer()->bodyField()->setPlainText(QStringLiteral("It is also used of God creating **Israel** (Isa 43:1)."));
                h.page->composer()->linksField()->setPlainText(QStringLiteral("zyv://verse/ISA/43/1"));
                QTest::qWait(400);
            }, [&] { h.page->closeReplyComposer(); });
            zyv::test::saveThemeShots(*h.frame, QStringLiteral("forum-report-answer") + suffix, [&] {
                h.page->setClock(kPageClock);
                h.page->tileFor("p3")->findChild<QToolButton*>("replyReport")->click();
                QPushButton* choice = nullptr;
                // A failing QVERIFY returns from the enclosing function, which here is this lambda
                // and not the whole test.
                QVERIFY(waitUntil([&] {
                    for (auto* b : h.frame->window.findChildren<QPushButton*>(QStringLiteral("dialogAction")))
                        if (b->isVisible() && b->text() == QStringLiteral("Report this post"))
                            choice = b;
                    return choice != nullptr;
                }));
                choice->click();
                QPushButton* send = nullptr;
                QVERIFY(waitUntil([&] { return (send = h.frame->window.findChild<QPushButton*>(QStringLiteral("reportSend"))) && send->isVisible(); }));
                send->click();
                // The picture is meant to show the refusal, so the preparation ends only once that
                // message is on screen.
                QVERIFY(waitUntil([&] { return h.frame->snackText() == QStringLiteral("You cannot Report your own post."); }));
                QTest::qWait(300);
            });
            zyv::test::saveThemeShots(*h.frame, QStringLiteral("forum-reaction-menu") + suffix, [&] {
                h.page->setClock(kPageClock);
                // Scrolls to the top so that p1 is in view before its menu opens beside it.
                h.page->scrollArea()->verticalScrollBar()->setValue(0);
                QTest::qWait(50);
                h.page->tileFor("p1")->findChild<ReactionStrip*>()->showMenu();
            }, [&] {
                for (QMenu* menu : QApplication::topLevelWidgets().isEmpty() ? QList<QMenu*>{} : h.page->findChildren<QMenu*>())
                    menu->close();
            });
        }
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included here, after the class.
ZYV_QTEST_MAIN(TestTopicDetailPage)
#include "tst_topic_detail_page.moc"
