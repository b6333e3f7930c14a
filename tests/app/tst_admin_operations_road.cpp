/*
 * Walks an administrator through one long session of the app window against a fake HTTP server:
 * restoring a hidden forum post, reading the operations status, then previewing a repair and
 * copying a data export for one learner. The canned replies are registered before the app is
 * built, and the sign-in goes through a fake account server that shares the same HTTP server. The
 * steps run in order on a single admin page, and their results are polled for because replies
 * arrive through the event loop. The walk is skipped when the corpus database is absent.
 */
#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "features/admin/admin_components.h"
#include "features/admin/admin_screen.h"
#include "features/admin/discuss_moderation_section.h"
#include "features/admin/operations_section.h"
#include "features/admin/user_support_section.h"
#include "settings/display_settings.h"
#include "support/app_window_shots.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtCore/qfloat16.h>

using namespace zyv;
using zyv::test::waitUntil;

namespace tst_admin_operations_road {

namespace {

// With ZYV_DATA_DIR unset the variable reads as an empty string, the path becomes
// /assets/db/zyv.sqlite from the root, and initTestCase() skips unless a file is there.
QString roadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// The same account appears in the list, in the support replies and in the select() call, so its id
// has to stay in step with the u-ruth in the stubbed paths.
const QByteArray kLearner =
    R"({"userId":"u-ruth","username":"ruth_k","displayName":"Ruth K","gameScoreCount":4,"lessonProgressCount":1})";

QStringList titlesIn(QWidget* root)
{
    QStringList out;
    for (auto* line : root->findChildren<AdminStatusLine*>())
        out << line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text();
    return out;
}

} // namespace

class TestAdminOperationsRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void adminWorksThroughOperations();

private:
    void saveShot(const QString& name);
    std::unique_ptr<QMainWindow> m_window;
    // Made for the window and cleared right after the window is reset; it is not to be used past
    // that point.
    ZYVApp* m_app = nullptr;
};

// A skip in initTestCase() makes Qt Test pass over every test function of the class, so a machine
// without the built database reports a skip and not a failure.
void TestAdminOperationsRoad::initTestCase()
{
    if (!QFileInfo::exists(roadCorpusPath()))
        QSKIP("the built corpus is not there");
}

// With ZYV_TEST_SHOTS: the window in both themes.
void TestAdminOperationsRoad::saveShot(const QString& name)
{
    test::saveAppWindowShots(*m_window, m_app->services().get<DisplaySettings>(), name);
}

void TestAdminOperationsRoad::adminWorksThroughOperations()
{
    // Declaration order matters: the account server borrows the HTTP server and must be destroyed
    // before it, which the reverse destruction of locals gives. The home comes first and outlasts
    // both.
    test::TestHome home;
    test::FakeHttpServer http;
    test::FakeAccountServer accounts(http);
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
    // With the dashboard answering 500, the pending count checked further down cannot come from it
    // and has to come from another reply.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard"), 500, R"({"detail":"down"})");
    // Discuss: one category with one topic, one hidden post in the queue.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/categories"), 200,
                 R"({"categories":[{"id":"c1","title":"Hebrew"}]})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200,
                 R"({"topics":[{"id":"t1","categoryId":"c1","title":"Psalm 51:0","authorName":"Ana","createdAt":"2026-06-01T10:00:00.000Z"}]})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200,
                 R"({"topics":[],"posts":[{"id":"p1","topicId":"t1","authorName":"Ana","body":"hidden reply",
"createdAt":"2026-06-01T10:00:00.000Z","status":"hidden_by_admin","openReportCount":1}]})");
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/forum/admin/posts/p1/review"), 200,
                 R"({"post":{"id":"p1","topicId":"t1","authorName":"Ana","body":"b","createdAt":"2026-06-01T00:00:00Z"},"auditId":"a-1"})");
    // Operations: the server's status and a manifest naming this build's two word-audio packs.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/status"), 200,
                 R"({"adminUserId":"u-admin","adminDisplayName":"Ada","resources":{"total":3,"missingFiles":0,"recent":[]},
"operations":[],"recentOperationRuns":[]})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/health"), 200, R"({"status":"ok"})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/server-time"), 200, R"({"utc":"2026-06-01T10:00:00Z"})");
    // The two packs carry no checksum and the database has a type of its own; the operations
    // section shows the packs together on one line and the database on another.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/resources/manifest"), 200,
                 R"({"generated_at":"2026-06-01T10:00:00Z","resources":[
{"id":"audio-lexicon-greek","type":"audio_pack","version":"bundled","updated_at":"2026-06-01T10:00:00Z"},
{"id":"audio-lexicon-hebrew","type":"audio_pack","version":"bundled","updated_at":"2026-06-01T10:00:00Z"},
{"id":"zyv.sqlite","type":"sqlite_database","version":"9","updated_at":"2026-06-02T10:00:00Z"}]})");
    // Users: one learner with support detail, a repair preview and an export.
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts"), 200,
                 "{\"accounts\":[" + kLearner + "],\"total\":1}");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts/u-ruth/support"), 200,
                 "{\"account\":" + kLearner + R"(,"sync":{"sessionCount":3},"conflicts":{"issueCount":0}})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts/u-ruth/support/user-data-repair-preview"), 200,
                 "{\"account\":" + kLearner + R"(,"repairable":true,"actionCount":1,"actions":[{"action":"drop_duplicate","table":"bookmarks","removedCount":2,"message":"Duplicate bookmarks"}]})");
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts/u-ruth/support/user-data-export"), 200,
                 "{\"account\":" + kLearner + R"(,"tableCounts":{"bookmarks":1},"document":{"bookmarks":[{"verseRef":"19|51|0"}]}})");

    // Set before the app is constructed, so that the base URL is already the fake server's when
    // its services come up.
    qputenv("ZYV_API_BASE_URL", http.baseUrl().toUtf8());
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(1280, 720);
    m_app = new ZYVApp(m_window.get());
    m_window->setCentralWidget(&m_app->build(m_window.get()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_app->component()->navigator().depth(), 1);
    auto& profile = m_app->services().get<UserProfileController>();
    QTRY_VERIFY(profile.loaded());
    UserAccessProfile admin;
    admin.status = AccountStatus::signedIn;
    admin.userId = QStringLiteral("u-admin");
    admin.username = QStringLiteral("ada");
    admin.isAdmin = true;
    accounts.signIn(profile, admin);

    auto* shell = m_window->findChild<AppShell*>();
    // The admin section may join the shell's list some time after the sign-in, hence the polling.
    // The list is held in a local first, so that both iterators come from the same container.
    QVERIFY(waitUntil([&] {
        const auto s = shell->sections();
        return std::find(s.begin(), s.end(), AppSection::admin) != s.end();
    }));
    const auto sections = shell->sections();
    // tapDestination() takes a position, not a section, so the index is the distance from the
    // start of the list: admin in fifth place would give 4.
    shell->tapDestination(static_cast<int>(std::find(sections.begin(), sections.end(), AppSection::admin) - sections.begin()));
    auto* page = qobject_cast<AdminScreen*>(shell->sectionPage(AppSection::admin));
    QVERIFY(page);

    // Discuss Moderation: restore the hidden post with a note.
    page->openSectionById(QStringLiteral("discuss_moderation"));
    DiscussModerationSection* moderation = nullptr;
    // The lookup is repeated inside the poll: the section may not exist yet right after the call
    // that opens it, and its snapshot may come later still.
    QVERIFY(waitUntil([&] {
        moderation = page->findChild<DiscussModerationSection*>();
        return moderation && moderation->snapshot();
    }));
    // The queue holds no topics and one post, so 0 + 1 gives the pending count of 1.
    QTRY_COMPARE(page->pendingCounts().count(QStringLiteral("discuss_moderation")), 1);
    saveShot(QStringLiteral("admin-moderation"));
    // Restore opens a note dialog first; the review request goes out from that dialog's apply
    // button.
    moderation->findChild<QPushButton*>(QStringLiteral("admin.moderation.action.restore"))->click();
    auto& navigator = m_app->component()->navigator();
    ModerationNoteDialog* note = nullptr;
    QVERIFY(waitUntil([&] {
        note = navigator.top() ? qobject_cast<ModerationNoteDialog*>(navigator.top()->content()) : nullptr;
        return note != nullptr;
    }));
    note->findChild<QPlainTextEdit*>(QStringLiteral("admin.moderation.note"))->setPlainText(QStringLiteral("Reviewed"));
    note->findChild<QPushButton*>(QStringLiteral("admin.moderation.apply"))->click();
    QVERIFY(waitUntil([&] { return http.requestsTo(QStringLiteral("/api/v1/forum/admin/posts/p1/review")) == 1; }));
    // Compared as raw bytes, so the key order and the absence of spaces count as well as the
    // values.
    QCOMPARE(http.lastRequest(QStringLiteral("/api/v1/forum/admin/posts/p1/review")).body,
             QByteArray(R"({"action":"restore","note":"Reviewed"})"));
    page->section(QStringLiteral("discuss_moderation"))->setExpanded(false);

    // Operations Status: this build's two word-audio packs are installed; the corpus has no record.
    page->openSectionById(QStringLiteral("operations"));
    OperationsSection* operations = nullptr;
    QVERIFY(waitUntil([&] {
        operations = page->findChild<OperationsSection*>();
        return operations && operations->snapshot();
    }, std::chrono::seconds(20)));
    const QStringList lines = titlesIn(operations);
    QVERIFY2(lines.contains(QStringLiteral("Audio pack")), qPrintable(lines.join(QStringLiteral(", "))));
    // Lines are told apart by title because their title labels share one object name. A failed
    // check returns from the whole test, not just from the loop.
    for (auto* line : operations->findChildren<AdminStatusLine*>()) {
        const QString title = line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text();
        // Both packs are installed on a fresh start; the manifest names no checksum, so both count
        // as pending.
        if (title == QLatin1String("Audio pack"))
            QCOMPARE(line->subtitleShown(), QStringLiteral("2/2 installed, 2 pending"));
        if (title == QLatin1String("zyv.sqlite"))
            QVERIFY(!line->isOk());   // in the publish history: not installed here
    }
    saveShot(QStringLiteral("admin-operations"));
    page->section(QStringLiteral("operations"))->setExpanded(false);

    // Users: select the learner, preview a repair, copy the export.
    page->openSectionById(QStringLiteral("users"));
    AdminUserSupportSection* support = nullptr;
    QVERIFY(waitUntil([&] {
        support = page->findChild<AdminUserSupportSection*>();
        return support && !support->findChildren<AdminStatusLine*>().isEmpty();
    }));
    // Selects through the section's method with the same JSON as the stubs, so the support data
    // asked for is that of u-ruth.
    support->select(AdminAccountSummary::fromJson(json::parse(kLearner.constData())));
    QVERIFY(waitUntil([&] { return support->findChild<AdminUserSupportDetailView*>() != nullptr; }));
    saveShot(QStringLiteral("admin-user-support"));
    auto* detail = support->findChild<AdminUserSupportDetailView*>();
    detail->showUserDataRepairPreview();
    QVERIFY(waitUntil([&] { return navigator.top() && qobject_cast<UserDataRepairDialog*>(navigator.top()->content()); }));
    // The apply button is only looked up, not pressed: no reply for applying a repair is
    // registered.
    QVERIFY(navigator.top()->content()->findChild<QPushButton*>(QStringLiteral("admin.repair.apply")));
    navigator.top()->content()->findChild<QPushButton*>(QStringLiteral("admin.repair.close"))->click();
    // The repair dialog has to leave the top before the export starts; an empty top counts as
    // closed too.
    QVERIFY(waitUntil([&] { return !navigator.top() || !qobject_cast<UserDataRepairDialog*>(navigator.top()->content()); }));
    detail->showUserDataExport();
    QVERIFY(waitUntil([&] { return navigator.top() && qobject_cast<UserDataExportDialog*>(navigator.top()->content()); }));
    saveShot(QStringLiteral("admin-user-export"));
    navigator.top()->content()->findChild<QPushButton*>(QStringLiteral("admin.export.copy"))->click();
    // The reference is looked for with its quotes, so it must appear as a JSON string, as in the
    // stubbed document.
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\"19|51|0\"")));

    // The window goes while the home and both servers, which are locals, still exist, so the app
    // is torn down before what it talks to.
    m_window.reset();
    m_app = nullptr;
    qunsetenv("ZYV_API_BASE_URL");
}

ZYV_TEST_MAIN(TestAdminOperationsRoad)
} // namespace tst_admin_operations_road
#include "tst_admin_operations_road.moc"
