/*
 * Checks the state behind a forum topic page against a scripted local HTTP server. Page builds one
 * TopicDetailState around two known posts and a replaceable user profile, and records its messages
 * and callbacks; a test then scripts the server's answers, runs an action and compares posts,
 * messages, counters and the requests received. Answers have to be registered before the action
 * that asks for them. The free functions in topicdetail are checked separately on posts built by
 * hand, with no server.
 */
#include "features/discuss/topic_detail_state.h"

#include "core/auth/access_token_store.h"
#include "core/forum/remote_forum_repository.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace tst_topic_detail_state {

namespace {

// The parsed value is dereferenced without a check, so the literal must be a well-formed instant.
UtcTime at(const char* iso)
{
    return *UtcTime::parse(QString::fromLatin1(iso));
}

// The update time equals the creation time, so a post's revision is its creation instant until a
// test changes updatedAt. Without a userId the post can be matched to the topic's author by name
// alone.
ForumPost makePost(const char* id, const char* author, const char* created, std::optional<QString> userId = std::nullopt)
{
    ForumPost post;
    post.id = QString::fromLatin1(id);
    post.topicId = QStringLiteral("t1");
    post.authorName = QString::fromLatin1(author);
    post.body = QStringLiteral("Body of ") + post.id;
    post.createdAt = at(created);
    post.updatedAt = post.createdAt;
    post.authorUserId = std::move(userId);
    return post;
}

// The author id and creation instant are those of the p0 post that Page supplies, which makes p0
// the opening post. The single link target lets the edit test see that existing targets survive.
ForumTopic makeTopic()
{
    ForumTopic topic;
    topic.id = QStringLiteral("t1");
    topic.categoryId = QStringLiteral("community");
    topic.title = QStringLiteral("In the beginning");
    topic.authorName = QStringLiteral("Ana");
    topic.authorUserId = QStringLiteral("u-ana");
    topic.createdAt = at("2026-06-01T10:00:00.000Z");
    topic.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};
    return topic;
}

// Keeps the order of the posts, so comparing two lists checks sorting as well as membership.
QStringList ids(const std::vector<ForumPost>& posts)
{
    QStringList out;
    for (const ForumPost& post : posts)
        out << post.id;
    return out;
}

// p0 and p1 repeat the posts a default Page starts with, and p2 is one hour younger. Loading this
// list therefore adds exactly one reply and moves the revision from 11:00 to 12:00.
const QByteArray kPostsJson = R"({"posts":[
{"id":"p0","topicId":"t1","authorName":"Ana","authorUserId":"u-ana","body":"Opening","createdAt":"2026-06-01T10:00:00.000Z"},
{"id":"p1","topicId":"t1","authorName":"Ben","authorUserId":"u-ben","body":"First","createdAt":"2026-06-01T11:00:00.000Z"},
{"id":"p2","topicId":"t1","authorName":"Cy","body":"New","createdAt":"2026-06-01T12:00:00.000Z"}]})";

// Outside the test class: moc misreads raw strings holding quotes and then slashes.
const QByteArray kEditedTopicJson = R"({"id":"t1","categoryId":"community","title":"In the beginning, corrected","authorName":"Ana",
"createdAt":"2026-06-01T10:00:00.000Z","updatedAt":"2026-06-02T10:00:00.000Z","linkTargets":["zyv://verse/GEN/1/1","zyv://word/x"]})";
// The id and creation time stay those of p1 and only the body, update time and targets carry the
// edit, so the answer replaces the post in its place.
const QByteArray kEditedPostJson = R"({"id":"p1","topicId":"t1","authorName":"Ben","body":"Edited","createdAt":"2026-06-01T11:00:00.000Z",
"updatedAt":"2026-06-02T11:00:00.000Z","linkTargets":["zyv://verse/JHN/1/1"]})";

// Varies only the id and the discussion status. The default "clear" permits writing, while the
// tests pass "restricted" or "suspended" to have it refused.
UserAccessProfile member(const char* userId, const char* discussStatus = "clear")
{
    UserAccessProfile profile;
    profile.status = AccountStatus::signedIn;
    profile.userId = QString::fromLatin1(userId);
    profile.discussStatus = QString::fromLatin1(discussStatus);
    return profile;
}

// One state over the fake server, with counters for the board's callbacks.
struct Page {
    // The callbacks and connections capture this, so a Page must stay at the address where it was
    // built. Tests create it in place or through make_unique and never move it.
    explicit Page(FakeHttpServer& server, TopicDetailParams params = {}, UserAccessProfile who = member("u-ben"))
    {
        // An empty id stands for "no topic given". A test that sets only initialPosts still gets
        // the usual topic.
        if (params.topic.id.isEmpty())
            params.topic = makeTopic();
        // An empty list is replaced as well, so a page without posts can't be made through this
        // struct.
        if (params.initialPosts.empty())
            params.initialPosts = {makePost("p0", "Ana", "2026-06-01T10:00:00.000Z", QStringLiteral("u-ana")),
                                   makePost("p1", "Ben", "2026-06-01T11:00:00.000Z", QStringLiteral("u-ben"))};
        // Both flags are forced on, whatever the caller passed. What a user may do is then decided
        // by the profile and by the flags on the posts.
        params.canWrite = params.canInteract = true;
        params.onChanged = [this] { ++changed; };
        params.onUnreadChanged = [this] { ++unread; };
        profile = who;
        // Everything in params must be set by now, because it is moved away here. The last
        // argument reads the profile member at the time of each call, so a test can switch the
        // user after construction.
        state = std::make_unique<TopicDetailState>(std::move(params),
                                                   std::make_shared<RemoteForumRepository>(
                                                       ZYVApiConfig::forBaseUrl(server.baseUrl())),
                                                   [this] { return profile; });
        QObject::connect(state.get(), &TopicDetailState::snackRequested, [this](const QString& text) { snacks << text; });
        // Both signals append to the same list, so tests check the texts and their order but not
        // which of the two signals carried them.
        QObject::connect(state.get(), &TopicDetailState::statusRequested, [this](const QString& text) { snacks << text; });
    }
    // Held by pointer so that a test can destroy the state alone and still read the counters
    // afterwards.
    std::unique_ptr<TopicDetailState> state;
    UserAccessProfile profile;
    QStringList snacks;
    // Running totals since construction, never reset; a test with several steps compares the sum
    // over all of them.
    int changed = 0;
    int unread = 0;
};

} // namespace

// Tests that talk to a server declare it before the Page, so the state is destroyed first and the
// server outlives it.
class TestTopicDetailState : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and data row. The in-memory store has to be
    // installed before the token is written, otherwise the write would go to whatever store was
    // shared before. A fresh store also keeps one test's token out of the next.
    void init()
    {
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("tok")));
    }

    // The rows fix the order of preference: the author's post at the topic's instant, then the
    // author's oldest post, then the oldest post by anyone.
    void openingPost_data()
    {
        QTest::addColumn<std::vector<ForumPost>>("posts");
        QTest::addColumn<QString>("expected");
        const char* topicTime = "2026-06-01T10:00:00.000Z";
        // Post a is an hour older than the topic but belongs to another user, so age alone must
        // not win.
        QTest::newRow("earlier post by another user") << std::vector<ForumPost>{
            makePost("a", "Zed", "2026-06-01T09:00:00.000Z", QStringLiteral("u-zed")),
            makePost("b", "Ana", topicTime, QStringLiteral("u-ana"))} << "b";
        // The topic starts at 10:00 and Ana's posts are from 12:00 and 11:00, so no instant
        // matches. Her older one, b, is chosen, although Zed's post from 09:00 is older still.
        QTest::newRow("author's oldest when no instant matches") << std::vector<ForumPost>{
            makePost("a", "Zed", "2026-06-01T09:00:00.000Z", QStringLiteral("u-zed")),
            makePost("c", "Ana", "2026-06-01T12:00:00.000Z", QStringLiteral("u-ana")),
            makePost("b", "Ana", "2026-06-01T11:00:00.000Z", QStringLiteral("u-ana"))} << "b";
        // Neither writer is Ana, so the earliest post wins: b at 11:00 before c at 12:00, although
        // c is listed first.
        QTest::newRow("oldest without the author") << std::vector<ForumPost>{
            makePost("c", "Zed", "2026-06-01T12:00:00.000Z"), makePost("b", "Cy", "2026-06-01T11:00:00.000Z")} << "b";
        // The topic has an author id but the posts have none, so names decide. "  aNA " becomes
        // "ana" and equals the topic's "Ana" in lower case.
        QTest::newRow("name compared trimmed and lower-cased without ids") << std::vector<ForumPost>{
            makePost("a", "Zed", "2026-06-01T09:00:00.000Z"), makePost("b", "  aNA ", "2026-06-01T12:00:00.000Z")} << "b";
        // Both posts fit the topic equally well. The smaller id settles it, which keeps the result
        // independent of the input order, here q before p.
        QTest::newRow("same instant: smaller id") << std::vector<ForumPost>{
            makePost("q", "Ana", topicTime, QStringLiteral("u-ana")),
            makePost("p", "Ana", topicTime, QStringLiteral("u-ana"))} << "p";
        QTest::newRow("none") << std::vector<ForumPost>{} << "";
    }
    // A missing root is turned into an empty string, which is the value the "none" row expects.
    void openingPost()
    {
        QFETCH(std::vector<ForumPost>, posts);
        QFETCH(QString, expected);
        const auto root = topicdetail::rootPost(makeTopic(), posts);
        QCOMPARE(root ? root->id : QString(), expected);
    }

    // Pinned replies lead in both modes. By upvotes, 10 comes before 2 and the two equal counts
    // fall back to the newer one first, 13:00 before 12:00. With newest first the counts are
    // ignored, so the reply with 10 votes, created at 11:00, comes last.
    void replyOrder_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by upvotes") << false << QStringList{"pinLate", "pinEarly", "votes10", "votes2new", "votes2old"};
        QTest::newRow("newest first") << true << QStringList{"pinLate", "pinEarly", "votes2new", "votes2old", "votes10"};
    }
    void replyOrder()
    {
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, expected);
        auto votes10 = makePost("votes10", "A", "2026-06-01T11:00:00.000Z");
        votes10.voteCount = 10;
        auto old2 = makePost("votes2old", "A", "2026-06-01T12:00:00.000Z");
        old2.voteCount = 2;
        auto new2 = makePost("votes2new", "A", "2026-06-01T13:00:00.000Z");
        new2.voteCount = 2;
        // Created last of all, at 14:00, but pinned before the other one. Sorting pins by creation
        // time would wrongly put it first.
        auto pinEarly = makePost("pinEarly", "A", "2026-06-01T14:00:00.000Z");
        pinEarly.isPinned = true;
        pinEarly.pinnedAt = at("2026-06-02T00:00:00.000Z");
        auto pinLate = makePost("pinLate", "A", "2026-06-01T09:00:00.000Z");
        pinLate.isPinned = true;   // no pin time: its creation stands in, and it is later than none
        // The later pin time, 3 June against 2 June, places this reply ahead of pinEarly even
        // though it was created at 09:00.
        pinLate.pinnedAt = at("2026-06-03T00:00:00.000Z");
        // The input order matches neither expected list, so a sort that did nothing would fail in
        // both rows.
        QCOMPARE(ids(topicdetail::sortedReplyPosts({votes10, old2, new2, pinEarly, pinLate}, newestFirst)), expected);
    }

    // The revision is the latest update time among the posts, written as text, and there is none
    // when there are no posts.
    void revisionText()
    {
        QVERIFY(!topicdetail::revisionForPosts({}));
        auto a = makePost("a", "A", "2026-06-01T11:00:00.000Z");
        auto b = makePost("b", "A", "2026-06-01T10:00:00.000Z");
        // b was created before a but updated after it, so the update time must decide. The extra
        // 123 microseconds have to survive in the text; cut to milliseconds, the revision would be
        // earlier than the post it describes.
        b.updatedAt = at("2026-06-01T12:00:00.000123Z");
        QCOMPARE(*topicdetail::revisionForPosts({a, b}), QStringLiteral("2026-06-01T12:00:00.000123Z"));
        QCOMPARE(*topicdetail::revisionForPosts({a}), QStringLiteral("2026-06-01T11:00:00.000Z"));
    }

    // Editing needs both the edit flag on the post and a user in good standing who wrote it. An
    // admin needs neither the flag nor authorship.
    void permissions()
    {
        ForumTopic topic = makeTopic();
        auto opening = makePost("p0", "Ana", "2026-06-01T10:00:00.000Z", QStringLiteral("u-ana"));
        // Only the opening post carries the flag; the topic's own is left as it was. The first
        // check therefore passes through the opening post, and the same user fails further down
        // when no opening post is given.
        opening.canEdit = true;
        QVERIFY(topicdetail::canEditTopic(topic, opening, member("u-ana")));
        QVERIFY(!topicdetail::canEditTopic(topic, opening, member("u-ben")));
        QVERIFY(!topicdetail::canEditTopic(topic, opening, member("u-ana", "restricted")));
        QVERIFY(!topicdetail::canEditTopic(topic, std::nullopt, member("u-ana")));   // neither may edit
        UserAccessProfile admin = member("u-admin");
        admin.isAdmin = true;
        QVERIFY(topicdetail::canEditTopic(topic, std::nullopt, admin));
        QVERIFY(topicdetail::canEditPost(makePost("x", "B", "2026-06-01T10:00:00.000Z"), admin));
        QVERIFY(!topicdetail::canEditPost(opening, member("u-ben")));
        QVERIFY(topicdetail::canEditPost(opening, member("u-ana")));
        QVERIFY(!topicdetail::canEditPost(opening, member("u-ana", "suspended")));
        // A default profile has none of the fields that member fills in, so even a post flagged as
        // editable stays closed to it.
        QVERIFY(!topicdetail::canEditPost(opening, UserAccessProfile()));
    }

    void restrictedMemberSeesNoEditAndCannotWrite()
    {
        FakeHttpServer server;
        TopicDetailParams params;
        auto mine = makePost("p1", "Ben", "2026-06-01T11:00:00.000Z", QStringLiteral("u-ben"));
        // The post itself allows both actions, so any refusal below must come from the profile.
        mine.canEdit = mine.canDelete = true;
        params.initialPosts = {makePost("p0", "Ana", "2026-06-01T10:00:00.000Z", QStringLiteral("u-ana")), mine};
        Page page(server, params, member("u-ben", "restricted"));
        QVERIFY(!page.state->writingPossible());
        // Replies exclude the opening post, so index 0 is p1 and not p0.
        QVERIFY(!page.state->visibleReplies().at(0).canEdit);
        // Only the profile changes, and nothing tells the state about it. The flag reappears on
        // the next read, so the restriction must be applied when replies are read and must not be
        // written into the stored post.
        page.profile = member("u-ben");
        QVERIFY(page.state->writingPossible());
        QVERIFY(page.state->visibleReplies().at(0).canEdit);
    }

    // Runs two polls in a row: the first finds nothing new but moves the revision, the second
    // loads the posts and reports one change.
    void pollSendsSinceAndLoadsOnlyNewReplies()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":false,"revision":"2026-06-01T11:30:00.000Z"})");
        Page page(server);
        // The interval is in milliseconds, so 20 seconds. The test calls the check directly and
        // doesn't wait for the timer.
        QCOMPARE(page.state->pollTimer().interval(), 20000);
        QVERIFY(page.state->pollTimer().isActive());
        runTask(page.state->checkReplyChanges());
        // The first "since" value is the latest update among the starting posts, p1's 11:00, with
        // its colons percent-encoded.
        QCOMPARE(server.lastRequest("/api/v1/forum/changes").target,
                 "/api/v1/forum/changes?since=2026-06-01T11%3A00%3A00.000Z&topic_id=t1");
        QCOMPARE(server.requestsTo("/api/v1/forum/topics/t1/posts"), 0);
        // The server's revision is adopted even though there were no replies, so the next poll
        // asks from 11:30 and not from 11:00 again.
        QCOMPARE(*page.state->revision(), QStringLiteral("2026-06-01T11:30:00.000Z"));
        QVERIFY(page.snacks.isEmpty());

        // This answer has no revision. The value expected after the load, 12:00, therefore comes
        // from p2, the newest post in the list.
        server.respond("GET", "/api/v1/forum/changes", 200, R"({"hasNewReplies":true})");
        server.respond("GET", "/api/v1/forum/topics/t1/posts", 200, kPostsJson);
        server.respond("POST", "/api/v1/forum/topics/t1/read", 200, R"({"topicId":"t1","readAt":"2026-06-01T12:00:00Z"})");
        runTask(page.state->checkReplyChanges());
        QVERIFY(server.lastRequest("/api/v1/forum/changes").target.contains("since=2026-06-01T11%3A30%3A00.000Z"));
        QCOMPARE(ids(page.state->posts()), (QStringList{"p0", "p1", "p2"}));
        QCOMPARE(*page.state->revision(), QStringLiteral("2026-06-01T12:00:00.000Z"));
        QCOMPARE(page.snacks, QStringList{"Discussion updated."});
        // The counters cover both polls, so the one without new replies must not have reported a
        // change if the load did.
        QCOMPARE(page.changed, 1);
        QCOMPARE(page.unread, 1);
        QVERIFY(!page.state->refreshing());
    }

    // A background check that fails must leave no trace: the posts stay, no message appears, and
    // the refreshing flag is cleared again.
    void pollFailsSilently()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/changes", 500, R"({"detail":"down"})");
        Page page(server);
        const auto before = page.state->posts();
        runTask(page.state->checkReplyChanges());
        QCOMPARE(page.state->posts(), before);
        QVERIFY(page.snacks.isEmpty());
        QVERIFY(!page.state->refreshing());
    }

    void eventsHandledOnceAndOnlyForThisTopic()
    {
        FakeHttpServer server;
        // The empty object doesn't announce new replies, yet the posts are loaded all the same. An
        // event is reason enough to refresh, unlike a timer poll.
        server.respond("GET", "/api/v1/forum/changes", 200, R"({})");
        server.respond("GET", "/api/v1/forum/topics/t1/posts", 200, kPostsJson);
        server.respond("POST", "/api/v1/forum/topics/t1/read", 200, R"({"topicId":"t1","readAt":"2026-06-01T12:00:00Z"})");
        Page page(server);
        ForumEvent other;
        other.type = QStringLiteral("forum_reply_created");
        other.id = QStringLiteral("e1");
        other.payload = json{{"topicId", "t9"}};
        page.state->handleForumEvent(other);
        page.state->handleForumEvent(std::nullopt);
        // Gives the event loop a turn, so a request started by mistake would have a chance to go
        // out before the count is checked.
        QTest::qWait(0);
        QCOMPARE(server.requestsTo("/api/v1/forum/changes"), 0);

        // The copy keeps the event type. The new id matters as much as the topic, since handled
        // events are recognised by id.
        ForumEvent reply = other;
        reply.id = QStringLiteral("e2");
        reply.payload = json{{"topicId", "t1"}};
        page.state->handleForumEvent(reply);
        QVERIFY(waitUntil([&] { return page.snacks.size() == 1; }));
        // The same event is delivered again. The single request counted below shows that the
        // repeat was dropped.
        page.state->handleForumEvent(reply);
        QVERIFY(waitUntil([&] { return !page.state->refreshing(); }));
        QCOMPARE(server.requestsTo("/api/v1/forum/changes"), 1);
        // No "since" is sent on this path, in contrast to the poll, which sends the current
        // revision.
        QCOMPARE(server.lastRequest("/api/v1/forum/changes").target, "/api/v1/forum/changes?topic_id=t1");
        QCOMPARE(ids(page.state->posts()), (QStringList{"p0", "p1", "p2"}));

        // Carries no topic id at all and still triggers a refresh, so the topic filter must not
        // reject this type of event.
        ForumEvent moderation;
        moderation.type = QStringLiteral("forum_moderation_changed");
        moderation.id = QStringLiteral("e3");
        page.state->handleForumEvent(moderation);
        QVERIFY(waitUntil([&] { return page.snacks.size() == 2; }));
    }

    void eventRefreshClosesOn404()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/changes", 200, R"({})");
        server.respond("GET", "/api/v1/forum/topics/t1/posts", 404, R"({"detail":"Topic not found."})");
        Page page(server);
        // A spy records only what is emitted after it is attached, so it has to exist before the
        // refresh runs.
        QSignalSpy closed(page.state.get(), &TopicDetailState::closeRequested);
        runTask(page.state->refreshRepliesFromEvent());
        // A topic that no longer exists closes the page once and without a message, where other
        // failures of a user's action show a text.
        QCOMPARE(closed.count(), 1);
        QVERIFY(page.snacks.isEmpty());
    }

    void actionsChangeNothingBeforeTheAnswer()
    {
        FakeHttpServer server;
        // The server keeps this answer back until release is called, which opens a window between
        // request and answer.
        auto held = server.hold("POST", "/api/v1/forum/posts/p1/upvote", 200, R"({"targetType":"post","targetId":"p1","voteCount":4,"votedByCurrentUser":true})");
        Page page(server);
        // Started but not waited for: running it to the end here would block, because the answer
        // is still held.
        StartedTask<void> upvote(page.state->upvote(page.state->posts().at(1)));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        // The request has arrived and the count is still 0, so the vote isn't shown ahead of the
        // server's confirmation. The 4 appears only after the release.
        QCOMPARE(page.state->posts().at(1).voteCount, 0);
        held->release();
        upvote.finish();
        QCOMPARE(page.state->posts().at(1).voteCount, 4);
        QVERIFY(page.state->posts().at(1).votedByCurrentUser);
        QCOMPARE(page.snacks, QStringList{"Reply upvoted."});
        QCOMPARE(page.changed, 1);
    }

    // Each row names the request that fails and the action that sends it; the action text selects
    // a branch in the test. The two rows with status 409 expect a fixed sentence, while the others
    // append the server's detail, "Broken".
    void failuresShowTheirTextAndLeaveThePage_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("snack");
        QTest::newRow("own upvote") << "POST" << "/api/v1/forum/posts/p1/upvote" << 409 << "upvote"
                                    << "Sorry, You can't upvote your own post.";
        QTest::newRow("own topic report") << "POST" << "/api/v1/forum/topics/t1/flag" << 409 << "flagTopic"
                                          << "You cannot Report your own topic.";
        QTest::newRow("reaction") << "POST" << "/api/v1/forum/posts/p1/reactions/fire" << 500 << "react"
                                  << "Could not update reaction: Broken";
        QTest::newRow("pin") << "POST" << "/api/v1/forum/topics/t1/pin" << 403 << "pinTopic" << "Could not update pin: Broken";
        QTest::newRow("reply edit") << "PATCH" << "/api/v1/forum/posts/p1" << 500 << "editPost"
                                    << "Could not update reply: Broken";
        QTest::newRow("topic edit") << "PATCH" << "/api/v1/forum/topics/t1" << 500 << "editTopic"
                                    << "Could not update topic: Broken";
        QTest::newRow("delete topic") << "DELETE" << "/api/v1/forum/topics/t1" << 500 << "deleteTopic"
                                      << "Could not delete topic: Broken";
    }
    void failuresShowTheirTextAndLeaveThePage()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, action);
        QFETCH(QString, snack);
        FakeHttpServer server;
        // The detail differs for 409 so that the fixed sentences can't be mistaken for text passed
        // on from the server.
        server.respond(method, path, status, status == 409 ? R"({"detail":"Conflict 409"})" : R"({"detail":"Broken"})");
        Page page(server);
        // Copies taken before the action, so the comparisons at the end see any change to the live
        // state.
        const auto posts = page.state->posts();
        const auto topic = page.state->topic();
        const ForumPost reply = posts.at(1);
        ForumReactionType fire{QStringLiteral("fire"), QStringLiteral("Fire"), QStringLiteral("fire"), 1, true};
        if (action == "upvote")
            runTask(page.state->upvote(reply));
        else if (action == "flagTopic")
            runTask(page.state->toggleTopicFlag(QStringLiteral("Spam")));
        else if (action == "react")
            runTask(page.state->toggleReaction(reply, fire));
        else if (action == "pinTopic")
            runTask(page.state->toggleTopicPin());
        else if (action == "editPost")
            runTask(page.state->applyPostEdit(reply, {QStringLiteral("Longer text"), false}));
        else if (action == "editTopic")
            runTask(page.state->applyTopicEdit({QStringLiteral("New title"), QStringLiteral("New body"), false}));
        else if (action == "deleteTopic")
            runTask(page.state->deleteTopic());
        // An action name that fits no branch would send nothing, and the missing text would then
        // fail here.
        QCOMPARE(page.snacks, QStringList{snack});
        QCOMPARE(page.state->posts(), posts);
        QCOMPARE(page.state->topic(), topic);
        QVERIFY(page.state->reactionCounts().empty());
        QCOMPARE(page.changed, 0);
    }

    void offlineActionSaysSo()
    {
        FakeHttpServer server;
        auto page = std::make_unique<Page>(server);
        TopicDetailParams params;
        params.topic = makeTopic();
        params.initialPosts = page->state->posts();
        // Passes params by copy because its posts are read again below. The base URL refuses
        // connections, so the failure has no HTTP status and gets the general text about internet
        // access.
        TopicDetailState offline(params,
                                 std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl())),
                                 [] { return member("u-ben"); });
        QStringList snacks;
        connect(&offline, &TopicDetailState::snackRequested, [&](const QString& t) { snacks << t; });
        runTask(offline.upvote(params.initialPosts.at(1)));
        QCOMPARE(snacks, QStringList{"No Internet Access."});
    }

    void reactionsFollowTheServer()
    {
        FakeHttpServer server;
        server.respond("POST", "/api/v1/forum/posts/p1/reactions/fire", 200,
                       R"({"targetType":"post","targetId":"p1","reactionId":"fire","reactionCount":2,"reactedByCurrentUser":true})");
        server.respond("DELETE", "/api/v1/forum/posts/p1/reactions/fire", 200,
                       R"({"targetType":"post","targetId":"p1","reactionId":"fire","reactionCount":0,"reactedByCurrentUser":false})");
        Page page(server);
        ForumReactionType fire{QStringLiteral("fire"), QStringLiteral("Fire"), QStringLiteral("fire"), 1, true};
        // This copy is never updated, and both toggles use it. The second can become a removal
        // only if the state looks at its own record of reactions.
        const ForumPost reply = page.state->posts().at(1);
        runTask(page.state->toggleReaction(reply, fire));
        // The key joins target type, target id and reaction id. The count is the server's 2, not a
        // local 0 + 1.
        QCOMPARE(page.state->reactionCounts().at("post:p1:fire"), 2);
        QVERIFY(page.state->reactedKeys().contains("post:p1:fire"));
        runTask(page.state->toggleReaction(reply, fire));
        // A count of 0 removes the entry instead of storing a zero.
        QVERIFY(!page.state->reactionCounts().contains("post:p1:fire"));
        QVERIFY(page.state->reactedKeys().empty());
        // Requests are counted by path whatever the method, so this is one POST and one DELETE.
        QCOMPARE(server.requestsTo("/api/v1/forum/posts/p1/reactions/fire"), 2);
        QCOMPARE(page.changed, 0);
    }

    void composerRefusesShortTextAndSendsALinkOnce()
    {
        FakeHttpServer server;
        server.respond("POST", "/api/v1/forum/topics/t1/posts", 200,
                       R"({"id":"p9","topicId":"t1","authorName":"Ben","body":"Yes indeed","createdAt":"2026-06-01T13:00:00.000Z"})");
        Page page(server);
        // Trimming leaves the two letters "ok", which is too short. The refusal comes before any
        // request is sent.
        QVERIFY(!runTask(page.state->submitReply(QStringLiteral("  ok  "), QString())));
        QCOMPARE(server.requestsTo("/api/v1/forum/topics/t1/posts"), 0);
        // The body is trimmed before sending, and the link that appears twice in the
        // comma-separated text is sent once.
        QVERIFY(runTask(page.state->submitReply(QStringLiteral("  Yes indeed "),
                                                QStringLiteral("zyv://verse/GEN/1/1, zyv://verse/GEN/1/1"))));
        const auto sent = json::parse(server.lastRequest("/api/v1/forum/topics/t1/posts").body.toStdString());
        QVERIFY(sent["body"] == "Yes indeed");
        QVERIFY(sent["linkTargets"] == json::array({"zyv://verse/GEN/1/1"}));
        // p9 comes from the answer to the POST and is appended to the list; no request for the
        // posts is scripted here.
        QCOMPARE(ids(page.state->posts()), (QStringList{"p0", "p1", "p9"}));
        QCOMPARE(page.snacks, QStringList{"Reply posted."});
    }

    // Editing keeps the targets the post or topic already had, then adds the body's links.
    void editsKeepTheirLinkTargets()
    {
        FakeHttpServer server;
        server.respond("PATCH", "/api/v1/forum/topics/t1", 200,
                       kEditedTopicJson);
        server.respond("PATCH", "/api/v1/forum/posts/p1", 200,
                       kEditedPostJson);
        TopicDetailParams params;
        auto reply = makePost("p1", "Ben", "2026-06-01T11:00:00.000Z", QStringLiteral("u-ben"));
        // The new text below contains no link, so the target expected in the request can only come
        // from the post itself.
        reply.linkTargets = {QStringLiteral("zyv://verse/JHN/1/1")};
        params.initialPosts = {makePost("p0", "Ana", "2026-06-01T10:00:00.000Z", QStringLiteral("u-ana")), reply};
        Page page(server, params);
        runTask(page.state->applyTopicEdit(
            {QStringLiteral("In the beginning, corrected"), QStringLiteral("See zyv://word/x and zyv://verse/GEN/1/1"), false}));
        auto sent = json::parse(server.lastRequest("/api/v1/forum/topics/t1").body.toStdString());
        // The topic's own target stays first although the body mentions it second, and it isn't
        // repeated.
        QVERIFY(sent["linkTargets"] == json::array({"zyv://verse/GEN/1/1", "zyv://word/x"}));
        QCOMPARE(page.state->topic().title, QStringLiteral("In the beginning, corrected"));
        // The answer to the topic edit has no body, so the opening post takes the text that was
        // submitted.
        QCOMPARE(page.state->openingPost()->body, QStringLiteral("See zyv://word/x and zyv://verse/GEN/1/1"));
        QCOMPARE(page.snacks, QStringList{"Topic updated."});

        runTask(page.state->applyPostEdit(reply, {QStringLiteral("Edited"), false}));
        sent = json::parse(server.lastRequest("/api/v1/forum/posts/p1").body.toStdString());
        QVERIFY(sent["linkTargets"] == json::array({"zyv://verse/JHN/1/1"}));
        QCOMPARE(page.state->posts().at(1).body, QStringLiteral("Edited"));
    }

    void answerAfterThePageClosedChangesNothing()
    {
        FakeHttpServer server;
        auto held = server.hold("POST", "/api/v1/forum/posts/p1/upvote", 200, R"({"targetType":"post","targetId":"p1","voteCount":4,"votedByCurrentUser":true})");
        auto page = std::make_unique<Page>(server);
        StartedTask<void> upvote(page->state->upvote(page->state->posts().at(1)));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        // Closes the page while its request is still open. The Page object stays alive so that the
        // counters can be read.
        page->state.reset();
        held->release();
        // The task must still run to its end, without touching the destroyed state or calling back
        // into the page.
        upvote.finish();
        QCOMPARE(page->snacks, QStringList{});
        QCOMPARE(page->changed, 0);
    }
};

ZYV_QTEST_MAIN(TestTopicDetailState)
} // namespace tst_topic_detail_state
#include "tst_topic_detail_state.moc"
