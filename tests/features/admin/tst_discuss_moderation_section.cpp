/*
 * Tests the moderation section from HTTP answer to widget and back: queues are loaded into cards,
 * a card's button opens a note dialog, and applying the note posts a review and reloads the
 * queues. ModerationFixture answers for categories, topics and queues and collects the counts the
 * section hands to its callback. Loading is asynchronous, so tests wait for snapshot() before
 * touching a card and note the number of queue requests then, as a baseline for later reloads.
 * Cards are addressed by position: topic t9 is 0, post p1 is 1 and post p2 is 2.
 */
#include "core/auth/access_token_store.h"
#include "core/forum/remote_forum_repository.h"
#include "features/admin/discuss_moderation_section.h"
#include "platform/credentials/credential_store.h"
#include "platform/http/zyv_http_client.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;

namespace {

// Two categories, because the topic total is a sum over them.
const char* const kCategories = R"({"categories":[{"id":"c1","title":"Hebrew"},{"id":"c2","title":"Greek"}]})";

// Builds a topic list whose ids join category and index, such as tc10 and tc11 for c1 and tc20 for
// c2, so topics of the two categories do not share an id. A count of 0 gives an empty list.
QByteArray topicsOf(int count, const char* category)
{
    QByteArray out = R"({"topics":[)";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += QByteArray(R"({"id":"t)") + category + QByteArray::number(i) + R"(","categoryId":")" + category +
               R"(","title":"T","authorName":"A","createdAt":"2026-06-01T10:00:00.000Z"})";
    }
    return out + "]}";
}

// One topic and two posts: the second post hidden with a reason and its author frozen.
const char* const kQueues = R"({"topics":[{"id":"t9","categoryId":"c1","title":"Spam links","authorName":"Bo",
"createdAt":"2026-06-01T10:00:00.000Z","replyCount":4,"status":"flagged","openReportCount":2}],
"posts":[{"id":"p1","topicId":"t9","authorName":"Ana","body":"<b>hi</b>","createdAt":"2026-06-01T10:00:00.000Z",
"status":"flagged","openReportCount":1,"authorReportCount":0},
{"id":"p2","topicId":"t9","authorName":"Cy","body":"b","createdAt":"2026-06-01T10:00:00.000Z",
"status":"hidden_by_admin","hiddenReason":"abuse","openReportCount":3,"authorDiscussStatus":"suspended",
"authorReportCount":5}]})";

// A well-formed answer to a review of p1. The tests look at the request and at the reload that
// follows, not at these values.
const char* const kReviewAnswer =
    R"({"post":{"id":"p1","topicId":"t9","authorName":"A","body":"b","createdAt":"2026-06-01T00:00:00Z"},"auditId":"a"})";

// The container keeps a plain pointer to the forum repository, so harness is declared after forum
// and server and is destroyed before them.
struct ModerationFixture {
    test::TestHome home;
    FakeHttpServer server;
    std::shared_ptr<RemoteForumRepository> forum;
    std::unique_ptr<test::FrameHarness> harness;
    std::vector<int64_t> counts;
    DiscussModerationSection* section = nullptr;

    explicit ModerationFixture(const QByteArray& queues = kQueues)
    {
        // Stored before the section is built, because building it starts the first load.
        test::runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey),
                                                      QStringLiteral("admin-token")));
        server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/categories"), 200, kCategories);
        // Answers by category: two topics for c1 and one for any other. The right sum is then 3,
        // while a section that skipped a category or asked for the same one twice would show 1, 2
        // or 4.
        server.on(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"),
                  [](const httplib::Request& req, httplib::Response& res) {
                      const bool first = req.get_param_value("category_id") == "c1";
                      const QByteArray body = topicsOf(first ? 2 : 1, first ? "c1" : "c2");
                      res.set_content(body.toStdString(), "application/json");
                  });
        server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200, queues);
        forum = std::make_shared<RemoteForumRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        harness = std::make_unique<test::FrameHarness>([this](ServiceContainer& services) {
            services.addValue<ForumRepository>(entries::kForumRepository, forum.get());
        });
        harness->push(QStringLiteral("admin"));
        auto* page = harness->top();
        auto* layout = new QVBoxLayout(page);
        // The callback appends instead of overwriting, so the vector shows how often a count was
        // reported as well as its value.
        section = new DiscussModerationSection(
            harness->services, [this](int64_t count) { counts.push_back(count); }, page);
        layout->addWidget(section);
    }

    QStringList texts(const char* name) const
    {
        QStringList out;
        for (auto* label : section->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << label->text();
        return out;
    }
    // Searches inside one card, as the button names repeat from card to card. at() needs the card
    // to exist, so wait for snapshot() before calling this.
    QPushButton* action(int card, const char* value) const
    {
        const auto cards = section->findChildren<QWidget*>(QStringLiteral("admin.moderation.card"));
        return cards.at(card)->findChild<QPushButton*>(QStringLiteral("admin.moderation.action.") +
                                                       QString::fromLatin1(value));
    }
    // The note dialog once it is the top route, or null after five seconds.
    ModerationNoteDialog* waitForDialog() const
    {
        // There may be no route at all, or the top one may hold something other than the dialog;
        // both give null, so the wait goes on.
        const auto shown = [this] {
            const Route* top = harness->navigator().top();
            return top ? qobject_cast<ModerationNoteDialog*>(top->content()) : nullptr;
        };
        return QTest::qWaitFor([&] { return shown() != nullptr; }, 5000) ? shown() : nullptr;
    }
};

// Chips count from 0: topics, categories, then entries waiting for review.
QString chipValue(DiscussModerationSection* section, int index)
{
    return section->findChildren<QLabel*>(QStringLiteral("admin.metricChip.value")).at(index)->text();
}

} // namespace

class TestDiscussModerationSection : public QObject {
    Q_OBJECT
private slots:
    void snapshotAndCards();
    void noteCancelledOrBlank();
    void failedReviewKeepsTheEntry();
    void failedLoadAndRetry();
    void emptyQueues();
    void shots();
};

void TestDiscussModerationSection::snapshotAndCards()
{
    ModerationFixture f;
    QTRY_VERIFY(f.section->snapshot());
    // Topics over both categories, one after another; the two queues from one document.
    QCOMPARE(chipValue(f.section, 0), QStringLiteral("3"));
    QCOMPARE(chipValue(f.section, 1), QStringLiteral("2"));
    // One topic and two posts wait for review. The callback gets the same number, exactly once.
    QCOMPARE(chipValue(f.section, 2), QStringLiteral("3"));
    QCOMPARE(f.counts, std::vector<int64_t>{3});
    // One load asks this address twice, so a full reload adds 2 to the number of requests.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/moderation")), 2);
    const QStringList details = f.texts("admin.moderation.cardDetails");
    QCOMPARE(details.size(), 3);
    // The time of day depends on the machine's zone, so the comparison stops after the date.
    QVERIFY(details[0].startsWith(QStringLiteral("Flagged - 2 active flags - 4 replies - 2026-06-01 ")));
    // p1 has no authorDiscussStatus, which reads as clear, and no hidden reason, so its line has
    // four parts. p2 has a reason, which adds a fifth at the end.
    QCOMPARE(details[1], QStringLiteral("Flagged - 1 open reports - Discuss writing: clear - 0 author reports"));
    QCOMPARE(details[2].split(QStringLiteral(" - ")).size(), 5);
    QVERIFY(details[2].endsWith(QStringLiteral("Discuss writing: suspended - 5 author reports - abuse")));
    // The body as plain text.
    QCOMPARE(f.texts("admin.moderation.cardBody").first(), QStringLiteral("<b>hi</b>"));
    // text() returns the source whatever the format is, so the format is checked as well: a QLabel
    // left on automatic detection would render the tags as bold text.
    QCOMPARE(f.section->findChildren<QLabel*>(QStringLiteral("admin.moderation.cardBody")).first()->textFormat(),
             Qt::PlainText);
    QStringList order;
    const auto* firstCard = f.section->findChildren<QWidget*>(QStringLiteral("admin.moderation.card")).first();
    // Each button is looked up by the value it stands for, which ties every label to its value.
    // Where the buttons sit on the card is not tested by this.
    for (const char* value : {"restore", "warn", "suspend", "clear_restriction", "delete"})
        order << firstCard->findChild<QPushButton*>(QStringLiteral("admin.moderation.action.") + QLatin1String(value))
                     ->text();
    QCOMPARE(order, (QStringList{"Restore", "Warn", "Suspend Discuss writing", "Release Discuss freeze", "Delete"}));
}

void TestDiscussModerationSection::noteCancelledOrBlank()
{
    ModerationFixture f;
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/forum/admin/posts/p1/review"), 200, kReviewAnswer);
    QTRY_VERIFY(f.section->snapshot());
    const int loads = f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/moderation"));

    f.action(1, "warn")->click();
    auto* dialog = f.waitForDialog();
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("admin.moderation.cancel"))->click();
    // The cancelled dialog has to be gone before the next click, or waitForDialog() could return
    // it again.
    QTRY_VERIFY(!f.harness->navigator().top() ||
                !qobject_cast<ModerationNoteDialog*>(f.harness->navigator().top()->content()));
    // Nothing signals that a request was not sent, so a short wait gives an unwanted one time to
    // reach the server.
    QTest::qWait(50);
    QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/posts/p1/review")), 0);

    f.action(1, "warn")->click();
    dialog = f.waitForDialog();
    QVERIFY(dialog);
    auto* note = dialog->findChild<QPlainTextEdit*>(QStringLiteral("admin.moderation.note"));
    // 600 characters are cut to the limit of 500, and the counter shows the length after the cut.
    note->setPlainText(QString(600, QLatin1Char('x')));
    QCOMPARE(note->toPlainText().size(), ModerationNoteDialog::kMaxNoteLength);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("admin.moderation.noteCounter"))->text(),
             QStringLiteral("500/500"));
    // A note of spaces counts as no note: the review is still sent, but its body has no note key
    // rather than an empty one.
    note->setPlainText(QStringLiteral("   "));
    dialog->findChild<QPushButton*>(QStringLiteral("admin.moderation.apply"))->click();
    QTRY_COMPARE(f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/posts/p1/review")), 1);
    QCOMPARE(f.server.lastRequest(QStringLiteral("/api/v1/forum/admin/posts/p1/review")).body,
             QByteArray(R"({"action":"warn"})"));
    QTRY_COMPARE(f.harness->snackText(), QStringLiteral("Warn recorded."));
    // A recorded review loads the queues again, hence two more requests than at the baseline.
    QTRY_COMPARE(f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/moderation")), loads + 2);
}

void TestDiscussModerationSection::failedReviewKeepsTheEntry()
{
    ModerationFixture f;
    // The server refuses and gives a reason, which has to appear in the message the user sees.
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/forum/admin/topics/t9/review"), 403,
                     R"({"detail":"Admins only."})");
    QTRY_VERIFY(f.section->snapshot());
    const int loads = f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/moderation"));
    f.action(0, "delete")->click();
    auto* dialog = f.waitForDialog();
    QVERIFY(dialog);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("admin.moderation.note"))->setPlainText(QStringLiteral(" spam "));
    dialog->findChild<QPushButton*>(QStringLiteral("admin.moderation.apply"))->click();
    QTRY_VERIFY(f.harness->snackText().startsWith(QStringLiteral("Moderation action failed: ")));
    QVERIFY(f.harness->snackText().contains(QStringLiteral("Admins only.")));
    // The note is trimmed before sending: " spam " becomes "spam".
    QCOMPARE(f.server.lastRequest(QStringLiteral("/api/v1/forum/admin/topics/t9/review")).body,
             QByteArray(R"({"action":"delete","note":"spam"})"));
    // A failed review starts no reload, so the number of requests stays at the baseline and the
    // card is still there to be tried again.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/forum/admin/moderation")), loads);
    QCOMPARE(f.texts("admin.moderation.cardTitle").first(), QStringLiteral("Spam links"));
}

void TestDiscussModerationSection::failedLoadAndRetry()
{
    ModerationFixture f;
    // The failing answer is put in place before the test has waited for the first load. refresh()
    // then starts a second load, and its failure is the result shown.
    f.server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 500, "boom", "text/plain");
    f.section->refresh();
    QTRY_VERIFY(f.section->findChild<QLabel*>(QStringLiteral("admin.error.message")));
    QVERIFY(f.section->findChild<QLabel*>(QStringLiteral("admin.error.message"))
                ->text()
                .startsWith(QStringLiteral("Could not load moderation queues: ")));
    // The first load was overtaken before it could answer; a failed load reports no count.
    QVERIFY(f.counts.empty());
    f.server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200, kQueues);
    f.section->findChild<QPushButton*>(QStringLiteral("admin.error.retry"))->click();
    QTRY_VERIFY(f.section->snapshot());
    // Only the retry reports a count, so the vector holds a single 3. A late report from an
    // earlier load would show up as another element.
    QCOMPARE(f.counts, std::vector<int64_t>{3});
    QVERIFY(!f.section->findChild<QLabel*>(QStringLiteral("admin.error.message")));
}

void TestDiscussModerationSection::emptyQueues()
{
    ModerationFixture f(R"({"topics":[],"posts":[]})");
    QTRY_VERIFY(f.section->snapshot());
    QCOMPARE(chipValue(f.section, 2), QStringLiteral("0"));
    // An empty queue is reported as 0, unlike a failed load, which reports nothing. The receiver
    // can thus tell "none left" from "not known".
    QCOMPARE(f.counts, std::vector<int64_t>{0});
    const QStringList lines = f.texts("admin.emptyLine");
    // Each queue has its own text for being empty, so both lines must appear.
    QVERIFY(lines.contains(QStringLiteral("No flagged or hidden topics.")));
    QVERIFY(lines.contains(QStringLiteral("No flagged, hidden, or deleted posts.")));
}

void TestDiscussModerationSection::shots()
{
    // Screenshots are made on request: with the variable unset or empty the test is skipped before
    // it builds anything.
    if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
        QSKIP("ZYV_TEST_SHOTS is not set");
    test::TestHome home;
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/categories"), 200, kCategories);
    // Each category gets the same two topics here, since no numbers are checked.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200, topicsOf(2, "c1"));
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200, kQueues);
    test::runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("t")));
    // Declared before the harness, whose container keeps a plain pointer to it.
    RemoteForumRepository forum(ZYVApiConfig::forBaseUrl(server.baseUrl()));
    test::FrameHarness harness(
        [&forum](ServiceContainer& services) { services.addValue<ForumRepository>(entries::kForumRepository, &forum); },
        QSize(900, 720), true);
    harness.push(QStringLiteral("admin"));
    auto* layout = new QVBoxLayout(harness.top());
    // No count callback is passed, so this also needs a load that works without one.
    auto* section = new DiscussModerationSection(harness.services, {}, harness.top());
    layout->addWidget(section);
    // The stretch takes up the spare height, so the section is not pulled apart to fill the page.
    layout->addStretch(1);
    QTRY_VERIFY(section->snapshot());
    test::saveThemeShots(harness, QStringLiteral("admin-moderation"), [] {});
}

ZYV_TEST_MAIN(TestDiscussModerationSection)
#include "tst_discuss_moderation_section.moc"
