/*
 * Drives the discussion search screen through its own widgets against a local HTTP server,
 * checking both what is shown and what was sent. Each test registers its JSON answers first,
 * builds the screen over a repository pointed at the server's base URL, and waits for the query
 * field before it types or clicks. Answers arrive asynchronously, so results are polled with
 * waitUntil, while request counts and query parameters are read from the server's own record.
 */
#include "features/discuss/discuss_search_screen.h"

#include "core/forum/remote_forum_repository.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <httplib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::waitUntil;

namespace {

// The order matters to the tests: the box puts "All categories" at index 0, so these four make
// five entries and "community", second here, is chosen with index 2.
const char* const kCategories = R"({"categories":[
{"id":"bible_language","title":"Bible & Language"},{"id":"community","title":"Community"},
{"id":"technical","title":"Support"},{"id":"announcements","title":"Announcements"}]})";

// Id and title are pasted in unescaped, so a quote or backslash in either would break the JSON.
// The author and the two counts reappear in the expected subtitle "Ana - 4 replies - 2 upvotes".
std::string topicDoc(const std::string& id, const std::string& title)
{
    return R"({"id":")" + id + R"(","categoryId":"community","title":")" + title
           + R"(","authorName":"Ana","replyCount":4,"voteCount":2,"createdAt":"2026-06-01T10:00:00Z"})";
}

// The "post" object beside the topic is what makes a hit a reply. Its author, vote count and body,
// not the topic's, feed the expected subtitle.
std::string replyHit(const std::string& topicId, const std::string& postId)
{
    return R"({"topic":)" + topicDoc(topicId, "Genesis one") + R"(,"post":{"id":")" + postId + R"(","topicId":")"
           + topicId + R"(","authorName":"Ben","body":"It means to create.","voteCount":3,"createdAt":"2026-06-01T11:00:00Z"},"categoryTitle":"Community","score":5})";
}

} // namespace

class TestDiscussSearchScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function, so every test starts with an empty in-memory
    // store and no credentials carry over from the previous one.
    void init() { CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>()); }

    void oneSearchPerKeystrokeTheNewestShown()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/categories", 200, kCategories);
        server.on("GET", "/api/v1/forum/search", [](const httplib::Request& req, httplib::Response& res) {
            const std::string q = req.get_param_value("q");
            // The first letters answer late: their answers must not replace the newest one's.
            if (q.size() < 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Only the complete query gets a reply hit. A prefix such as "bar" gets a topic hit
            // with id "tbar" and no post, so a late answer that replaced the newest one would fail
            // the post check below.
            const std::string hits = q == "bara!" ? "[" + replyHit("t1", "p7") + "]"
                                                  : R"([{"topic":)" + topicDoc("t" + q, q) + "}]";
            res.set_content(R"({"results":)" + hits + "}", "application/json");
        });
        DiscussSearchScreen screen(std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl())));
        screen.resize(900, 700);
        screen.show();
        QVERIFY(waitUntil([&] { return screen.queryField() != nullptr; }));
        QCOMPARE(screen.findChild<QLabel*>("emptyStateTitle")->text(), QStringLiteral("Search discussions"));
        QVERIFY(screen.advancedSection()->isHidden());
        // Every category is offered, not only the board's three.
        QCOMPARE(screen.categoryBox()->count(), 5);
        QCOMPARE(screen.categoryBox()->itemText(0), QStringLiteral("All categories"));

        // Each of the five characters is a separate key event that sends its own search, hence the
        // five requests counted below.
        QTest::keyClicks(screen.queryField(), QStringLiteral("bara!"));
        QVERIFY(waitUntil([&] { return screen.resultsList() != nullptr; }));
        QTest::qWait(600);   // the older answers arrive, and are dropped
        QCOMPARE(server.requestsTo("/api/v1/forum/search"), 5);
        QCOMPARE(screen.shownHits().size(), size_t(1));
        QVERIFY(screen.shownHits().front().post);
        // Only replies: "Topics" stands right before "Replies".
        QListWidget* list = screen.resultsList();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Topics"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Replies"));
        QCOMPARE(discusssearch::hitSubtitle(screen.shownHits().front()), QStringLiteral("Ben - 3 upvotes - It means to create."));

        std::optional<DiscussSearchSelection> chosen;
        screen.onSelect = [&](const DiscussSearchSelection& s) { chosen = s; };
        // Rows 0 and 1 are headings, so the hit is row 2. The click goes to the viewport because
        // visualItemRect gives viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QVERIFY(chosen);
        QCOMPARE(chosen->topic.id, QStringLiteral("t1"));
        QCOMPARE(chosen->postId, std::optional<QString>(QStringLiteral("p7")));
    }

    void blankQueryFiltersAndFailures()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/forum/categories", 200, kCategories);
        server.respond("GET", "/api/v1/forum/search", 200, R"({"results":[{"topic":)" + QByteArray::fromStdString(topicDoc("t2", "Alpha")) + "}]}");
        DiscussSearchScreen screen(std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl())));
        screen.show();
        QVERIFY(waitUntil([&] { return screen.queryField() != nullptr; }));
        QTest::keyClicks(screen.queryField(), QStringLiteral("   "));
        // A request that should not happen cannot be polled for, so the test gives one a moment to
        // show up before counting zero.
        QTest::qWait(50);
        QCOMPARE(server.requestsTo("/api/v1/forum/search"), 0);
        QVERIFY(screen.clearButton()->isHidden());

        screen.advancedToggle()->click();
        QVERIFY(!screen.advancedSection()->isHidden());
        screen.includeRepliesBox()->setChecked(false);   // a blank query still sends nothing
        screen.queryField()->setText(QStringLiteral("alpha"));
        // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
        // sent by hand.
        emit screen.queryField()->textEdited(QStringLiteral("alpha"));
        QVERIFY(waitUntil([&] { return screen.resultsList() != nullptr; }));
        QCOMPARE(server.requests().back().query.value("include_replies"), QStringLiteral("false"));
        QCOMPARE(screen.resultsList()->count(), 2);   // "Topics" and the hit, no "Replies"
        QCOMPARE(discusssearch::hitSubtitle(screen.shownHits().front()), QStringLiteral("Ana - 4 replies - 2 upvotes"));

        screen.categoryBox()->setCurrentIndex(2);
        // activated also stands for a user's choice and is not emitted by setCurrentIndex.
        emit screen.categoryBox()->activated(2);
        QVERIFY(waitUntil([&] { return server.requests().back().query.value("category_id") == QStringLiteral("community"); }));
        screen.categoryBox()->setCurrentIndex(0);
        emit screen.categoryBox()->activated(0);
        // The third search: "alpha" sent the first, "community" the second, and going back to all
        // categories this one. The unchecked box added none while the query was blank.
        QVERIFY(waitUntil([&] { return server.requestsTo("/api/v1/forum/search") == 3; }));
        // Searching all categories leaves the parameter out altogether instead of sending it
        // empty.
        QVERIFY(!server.requests().back().query.contains("category_id"));

        server.respond("GET", "/api/v1/forum/search", 500, R"({"detail":"down"})");
        screen.retrySearch();
        QVERIFY(waitUntil([&] {
            // More than one label can carry this object name, so the loop looks for one that is
            // both visible and has the failure title.
            for (QLabel* title : screen.findChildren<QLabel*>("emptyStateTitle"))
                if (title->isVisible() && title->text() == QStringLiteral("Search unavailable"))
                    return true;
            return false;
        }));
        // A failed search must leave the typed query in place, so that the user can try again
        // without retyping it.
        QCOMPARE(screen.queryField()->text(), QStringLiteral("alpha"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class.
ZYV_QTEST_MAIN(TestDiscussSearchScreen)
#include "tst_discuss_search_screen.moc"
