/*
 * Drives the real app window through an administrator's handling of two suggestions, with a fake
 * HTTP server as the backend. The typo is turned into a content patch by create, validate and
 * preview requests, while the map edit is confirmed and recorded in the user database. The GET and
 * PATCH handlers share one ServerQueue, so a decision sent by the console also appears in the next
 * list it loads. Replies and the base URL must be in place before the app is built, and sign-in
 * waits for the profile to load. The audit log is read last and must show the same patch id.
 */
#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/user_data/user_database.h"
#include "features/admin/admin_components.h"
#include "features/admin/admin_screen.h"
#include "features/admin/audit_log_section.h"
#include "features/admin/suggestions/suggestion_queue_list.h"
#include "features/admin/suggestions/suggestion_review_dialogs.h"
#include "features/admin/suggestions/suggestion_review_section.h"
#include "platform/sqlite/database.h"
#include "settings/display_settings.h"
#include "support/app_window_shots.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <mutex>

using namespace zyv;
using zyv::test::waitUntil;

namespace tst_suggestion_review_road {

namespace {

// With ZYV_DATA_DIR unset the path starts at /assets, and initTestCase skips if no file is there.
QString roadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// The server's side of the review: the queue and what the console's decisions do to it.
struct ServerQueue {
    // Request handlers run on the server's threads, so list() and review() both take this lock.
    // The test fills the array without it, which works because that happens before the handlers
    // are registered.
    std::mutex mutex;
    json suggestions = json::array();

    std::string list()
    {
        std::lock_guard lock(mutex);
        json out = json::object();
        out["suggestions"] = suggestions;
        return out.dump();
    }
    // A PATCH of one suggestion: its new status and note, as the server keeps them.
    std::string review(const std::string& id, const json& body)
    {
        std::lock_guard lock(mutex);
        for (json& s : suggestions)
            if (s.at("id") == id) {
                // A body without a status throws here, while a missing note is stored as an empty
                // string.
                s["status"] = body.at("status");
                s["reviewNote"] = body.value("reviewNote", "");
                // One day after the creation time, so a reviewed suggestion differs from a new one
                // in its update time too.
                s["updatedAt"] = "2026-06-02T10:00:00.000Z";
                return s.dump();
            }
        // An unknown id changes nothing and gets an empty object.
        return "{}";
    }
};

json serverSuggestion(const char* id, const char* type, const QString& target, const QString& payload)
{
    json s = json::object();
    s["id"] = id;
    s["type"] = type;
    s["status"] = "submitted";
    s["targetAppLink"] = target.toStdString();
    // The payload travels as a string inside the suggestion, not as a nested object, so it is
    // encoded twice and the reader has to parse it separately.
    s["payloadJson"] = payload.toStdString();
    s["createdAt"] = "2026-06-01T10:00:00.000Z";
    s["updatedAt"] = "2026-06-01T10:00:00.000Z";
    return s;
}

} // namespace

class TestSuggestionReviewRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void adminTurnsSuggestionsIntoChanges();

private:
    void saveShot(const QString& name);
    std::unique_ptr<QMainWindow> m_window;
    // Set only while m_window exists; the test destroys the window first and then clears this
    // pointer.
    ZYVApp* m_app = nullptr;
};

void TestSuggestionReviewRoad::initTestCase()
{
    // A skip in initTestCase skips the test functions of the whole class, so the road below can
    // count on the corpus file being present.
    if (!QFileInfo::exists(roadCorpusPath()))
        QSKIP("the built corpus is not there");
}

void TestSuggestionReviewRoad::saveShot(const QString& name)
{
    // Needs both the window and the app's services, so it may be called only between building the
    // app and resetting m_window.
    test::saveAppWindowShots(*m_window, m_app->services().get<DisplaySettings>(), name);
}

void TestSuggestionReviewRoad::adminTurnsSuggestionsIntoChanges()
{
    // The first word of Genesis 1:1 and its gloss, from the corpus itself.
    QString gloss;
    {
        auto corpus = sql::Database::open(roadCorpusPath(), sql::OpenOptions{sql::OpenMode::ReadOnly});
        // Ordering by word_num makes the single row the lowest-numbered word of the verse. Reading
        // the gloss here instead of writing it into the test keeps oldValue equal to what the
        // corpus really holds.
        const auto row = corpus->queryOne(QStringLiteral("SELECT gloss FROM verse_words WHERE book_id = 1 AND chapter = 1 "
                                                        "AND verse = 1 ORDER BY word_num LIMIT 1"));
        QVERIFY(row);
        gloss = row->text("gloss");
    }
    QVERIFY(!gloss.isEmpty());

    test::TestHome home;
    test::FakeHttpServer http;
    test::FakeAccountServer accounts(http);
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
    // The dashboard request fails, so everything checked below has to work without its data.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard"), 500, R"({"detail":"down"})");

    json typoPayload = json::object();
    typoPayload["domain"] = "bible_word";
    typoPayload["fieldPath"] = "gloss";
    typoPayload["oldValue"] = gloss.toStdString();
    // A gloss of "beginning", for example, would be changed to "in the beginning".
    typoPayload["newValue"] = ("in the " + gloss).toStdString();
    // An edit and a delete in one payload; the delete is the destructive operation that leads to
    // the second dialog on approval.
    const char* const mapPayload = R"({"entityKind":"location","targetEntityId":"loc-bethel","operations":[
{"kind":"edit_field","fieldPath":"label","oldValue":"Bethel","newValue":"Beth-el"},
{"kind":"delete_field","fieldPath":"summary","reason":"duplicated text"}]})";
    ServerQueue queue;
    queue.suggestions.push_back(serverSuggestion("s-typo", "typo_correction", QStringLiteral("zyv://verse/GEN/1/1"),
                                                 QString::fromStdString(typoPayload.dump())));
    queue.suggestions.push_back(serverSuggestion("m-edit", "map_structured_edit", QStringLiteral("zyv://place/bethel"),
                                                 QString::fromLatin1(mapPayload)));
    http.on(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/suggestions"),
            [&queue](const httplib::Request&, httplib::Response& res) { res.set_content(queue.list(), "application/json"); });
    // Only the typo has a PATCH handler. The outcome of the map edit is checked in the user
    // database instead.
    http.on(QStringLiteral("PATCH"), QStringLiteral("/api/v1/admin/suggestions/s-typo"),
            [&queue](const httplib::Request& req, httplib::Response& res) {
                res.set_content(queue.review("s-typo", json::parse(req.body)), "application/json");
            });
    // The same id is used in the replies and in the checks, which lets one patch be followed from
    // its creation to the audit log.
    const QString patchId = QStringLiteral("patch-bible_word-s-typo");
    // arg() replaces both %1 markers, so a gloss of "beginning" gives "Gen 1:1 word 1 gloss:
    // beginning -> in the beginning".
    const QString summary = QStringLiteral("Gen 1:1 word 1 gloss: %1 -> in the %1").arg(gloss);
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches"), 200,
                 (R"({"patchId":")" + patchId + R"(","status":"pending_review"})").toUtf8());
    // The finding has severity info, and the conversion is expected to go on to the preview after
    // it.
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches/") + patchId + "/validate", 200,
                 R"({"messages":[{"severity":"info","message":"Gloss differs from the current corpus."}]})");
    // The summary is pasted into the JSON unescaped, so the gloss must contain no double quote or
    // backslash.
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches/") + patchId + "/preview", 200,
                 (R"({"patchId":")" + patchId + R"(","summary":")" + summary + R"("})").toUtf8());
    // The patch entry has to stay first, because the check at the end reads the front record. The
    // second entry has neither patchId nor summary.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/content-patches/audit"), 200,
                 (R"([{"auditId":"au-1","actorUserId":"u-admin","timestamp":"2026-06-02T10:00:00Z","action":"patch.create",)"
                  R"("domain":"bible_word","targetId":"GEN:1:1","patchId":")" + patchId + R"(","summary":")" + summary +
                  R"("},{"auditId":"au-2","actorUserId":"u-admin","timestamp":"2026-06-01T09:00:00Z",)"
                  R"("action":"support.repair","domain":"user_data","targetId":"u-ruth"}])")
                     .toUtf8());

    // Set before the app is constructed, so that its services can find the fake server from the
    // start.
    qputenv("ZYV_API_BASE_URL", http.baseUrl().toUtf8());
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(1280, 720);
    m_app = new ZYVApp(m_window.get());
    m_window->setCentralWidget(&m_app->build(m_window.get()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_app->component()->navigator().depth(), 1);
    auto& profile = m_app->services().get<UserProfileController>();
    // Signing in starts only after the profile has loaded, so the two do not overlap.
    QTRY_VERIFY(profile.loaded());
    UserAccessProfile admin;
    admin.status = AccountStatus::signedIn;
    // This id comes back at the end as applied_by_user_id of the stored map revision.
    admin.userId = QStringLiteral("u-admin");
    admin.username = QStringLiteral("ada");
    admin.isAdmin = true;
    accounts.signIn(profile, admin);

    auto* shell = m_window->findChild<AppShell*>();
    // The admin section is not expected right after sign-in, so the list is polled until it
    // appears. Each poll takes one result and searches within it.
    QVERIFY(waitUntil([&] {
        const auto s = shell->sections();
        return std::find(s.begin(), s.end(), AppSection::admin) != s.end();
    }));
    const auto sections = shell->sections();
    // tapDestination gets the position in the list, not the enum value: if admin were the fifth
    // section, the index would be 4.
    shell->tapDestination(static_cast<int>(std::find(sections.begin(), sections.end(), AppSection::admin) - sections.begin()));
    auto* page = qobject_cast<AdminScreen*>(shell->sectionPage(AppSection::admin));
    QVERIFY(page);
    auto& navigator = m_app->component()->navigator();

    // The queue: both suggestions, counted on the section's header.
    page->openSectionById(QStringLiteral("suggestion_review"));
    SuggestionReviewSection* review = nullptr;
    // The section is looked up again on each poll, since it may not exist until it has been opened
    // and its list arrives later still.
    QVERIFY(waitUntil([&] {
        review = page->findChild<SuggestionReviewSection*>();
        return review && review->shownIntakes().size() == 2;
    }, std::chrono::seconds(20)));
    QTRY_COMPARE(page->pendingCounts().count(QStringLiteral("suggestion_review")), 2);
    QCOMPARE(review->shownIntakes().front().listLabel(), QStringLiteral("Ready: Bible Word"));
    saveShot(QStringLiteral("admin-suggestions"));

    // The typo becomes a content patch: created, validated, previewed; the suggestion goes in review.
    review->showDetail(review->shownIntakes().front().suggestion);
    SuggestionDetailDialog* detail = nullptr;
    QVERIFY(waitUntil([&] {
        // The cast gives null while another page is on top, so the wait ends only when the dialog
        // itself is the top page.
        detail = navigator.top() ? qobject_cast<SuggestionDetailDialog*>(navigator.top()->content()) : nullptr;
        return detail != nullptr;
    }));
    saveShot(QStringLiteral("admin-suggestion-detail"));
    detail->findChild<QPushButton*>(QStringLiteral("admin.suggestion.createPatch"))->click();
    QVERIFY(waitUntil([&] { return m_app->component()->snackBar().currentText().startsWith(QStringLiteral("Created patch ")); }));
    // The create reply carries no summary, so this text shows that the preview's reply was read
    // too. The request checks below rely on that wait.
    QCOMPARE(m_app->component()->snackBar().currentText(), QStringLiteral("Created patch ") + patchId + ": " + summary);
    const json sent = json::parse(http.lastRequest(QStringLiteral("/api/v1/admin/content-patches")).body.toStdString());
    QCOMPARE(sent.at("targetId").get<std::string>(), std::string("GEN:1:1"));
    QCOMPARE(sent.at("operations").at(0).at("oldValue").get<std::string>(), gloss.toStdString());
    QCOMPARE(http.requestsTo(QStringLiteral("/api/v1/admin/content-patches/") + patchId + "/validate"), 1);
    QCOMPARE(http.requestsTo(QStringLiteral("/api/v1/admin/content-patches/") + patchId + "/preview"), 1);
    // The PATCH that marks the suggestion must name the patch, so that its note leads from the
    // suggestion to the patch.
    const json marked = json::parse(http.lastRequest(QStringLiteral("/api/v1/admin/suggestions/s-typo")).body.toStdString());
    QCOMPARE(marked.at("status").get<std::string>(), std::string("in_review"));
    QCOMPARE(marked.at("reviewNote").get<std::string>(), ("Converted to Admin content patch " + patchId + ".").toStdString());
    // The row's subtitle puts the new status in front of the label seen earlier, which shows that
    // in_review has reached the list.
    QVERIFY(waitUntil([&] {
        const auto* rows = review->findChild<SuggestionQueueList*>();
        return rows && rows->rowCount() > 0 &&
               rows->row(0).subtitle.startsWith(QStringLiteral("In Review - Ready: Bible Word"));
    }));

    // The structured map edit, with one destructive operation, is applied after confirming.
    const auto mapIntake = std::find_if(review->shownIntakes().begin(), review->shownIntakes().end(),
                                        [](const SuggestionIntake& i) { return i.suggestion.id == QLatin1String("m-edit"); });
    // Found by id, so its place in the list after the typo's change does not matter.
    QVERIFY(mapIntake != review->shownIntakes().end());
    review->showDetail(mapIntake->suggestion);
    QVERIFY(waitUntil([&] {
        detail = navigator.top() ? qobject_cast<SuggestionDetailDialog*>(navigator.top()->content()) : nullptr;
        return detail != nullptr;
    }));
    saveShot(QStringLiteral("admin-suggestion-map-detail"));
    // Approving only opens the confirmation dialog; the edit is applied by the button in that
    // second dialog.
    detail->findChild<QPushButton*>(QStringLiteral("admin.suggestion.approve"))->click();
    DestructiveMapEditDialog* confirm = nullptr;
    QVERIFY(waitUntil([&] {
        confirm = navigator.top() ? qobject_cast<DestructiveMapEditDialog*>(navigator.top()->content()) : nullptr;
        return confirm != nullptr;
    }));
    confirm->findChild<QPushButton*>(QStringLiteral("admin.suggestion.destructiveApply"))->click();
    QVERIFY(waitUntil([&] { return m_app->component()->snackBar().currentText().startsWith(QStringLiteral("Map edit applied")); }));
    // Reads the stored row itself, since the snack bar message alone would not prove that the
    // revision was saved.
    const auto revision = m_app->services().get<UserDatabase>().database().queryOne(
        QStringLiteral("SELECT status, applied_by_user_id FROM map_edit_revisions WHERE suggestion_id = ?"),
        {QStringLiteral("m-edit")});
    QVERIFY(revision);
    QCOMPARE(revision->text("status"), QStringLiteral("applied"));
    QCOMPARE(revision->text("applied_by_user_id"), QStringLiteral("u-admin"));
    page->section(QStringLiteral("suggestion_review"))->setExpanded(false);

    // The patch in the audit log.
    page->openSectionById(QStringLiteral("audit_log"));
    AuditLogSection* audit = nullptr;
    QVERIFY(waitUntil([&] {
        audit = page->findChild<AuditLogSection*>();
        // records() must hold a value and the list must have an entry before front() is read
        // below.
        return audit && audit->records() && !audit->records()->empty();
    }));
    QCOMPARE(audit->records()->front().patchId, patchId);
    bool shown = false;
    // The log has two entries, so one matching subtitle is enough. The start to find is "Bible
    // Word - GEN:1:1 - patch-bible_word-s-typo", taken from fullText() so that clamping on screen
    // cannot affect it.
    for (auto* line : audit->findChildren<AdminClampedText*>(QStringLiteral("admin.audit.subtitle")))
        shown = shown || line->fullText().startsWith(QStringLiteral("Bible Word - GEN:1:1 - ") + patchId);
    QVERIFY(shown);
    saveShot(QStringLiteral("admin-audit-log"));

    // m_window is a member and would outlive this function, so it is destroyed here while the test
    // home, the servers and the queue still exist.
    m_window.reset();
    m_app = nullptr;
    qunsetenv("ZYV_API_BASE_URL");
}

ZYV_TEST_MAIN(TestSuggestionReviewRoad)
} // namespace tst_suggestion_review_road
#include "tst_suggestion_review_road.moc"
