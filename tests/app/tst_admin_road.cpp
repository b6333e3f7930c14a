/*
 * Starts the app window against a fake server and checks who gets the admin section: an
 * administrator creates, edits and deletes accounts there and resets a password, while a signed-in
 * learner is not offered it. Each test gets a new home and new servers from init(), then calls
 * startApp() and signIn() in that order, since the sign-in uses the profile service of the running
 * app. Replies are registered before the start, and the admin steps are judged mainly by the
 * requests the server recorded.
 */
#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "features/admin/admin_accounts.h"
#include "features/admin/admin_screen.h"
#include "settings/display_settings.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtCore/qfloat16.h>

using namespace zyv;
using zyv::test::waitUntil;

namespace {

QString adminRoadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// Doubles as the reply to the edit and to the password reset. It stays the same after an edit, so
// the list goes on showing one account, u-ruth, for the later steps.
const QByteArray kAdminRoadRow = R"({"userId":"u-ruth","username":"ruth_k","displayName":"Ruth K","gameScoreCount":4})";

QLabel* adminRoadLabel(QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

class TestAdminRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void adminManagesAnAccount();
    void learnerHasNoAdmin();

private:
    void startApp();
    void signIn(bool admin);
    // Looked up afresh on each call; needs the window that startApp() makes.
    AppShell* shell() { return m_window->findChild<AppShell*>(); }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::FakeHttpServer> m_http;
    std::unique_ptr<test::FakeAccountServer> m_accounts;
    std::unique_ptr<QMainWindow> m_window;
    ZYVApp* m_app = nullptr;
};

void TestAdminRoad::initTestCase()
{
    if (!QFileInfo::exists(adminRoadCorpusPath()))
        QSKIP("the built corpus is not there");
}

void TestAdminRoad::init()
{
    m_home = std::make_unique<test::TestHome>();
    m_http = std::make_unique<test::FakeHttpServer>();
    m_accounts = std::make_unique<test::FakeAccountServer>(*m_http);
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
}

// Runs after each test, also a failed one. The window goes first, while the servers are still
// there; then the account server, which borrows the HTTP server; the home goes last.
void TestAdminRoad::cleanup()
{
    m_window.reset();
    m_app = nullptr;
    qunsetenv("ZYV_API_BASE_URL");
    m_accounts.reset();
    m_http.reset();
    m_home.reset();
}

void TestAdminRoad::startApp()
{
    qputenv("ZYV_API_BASE_URL", m_http->baseUrl().toUtf8());
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(1280, 720);
    m_app = new ZYVApp(m_window.get());
    m_window->setCentralWidget(&m_app->build(m_window.get()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_app->component()->navigator().depth(), 1);
}

void TestAdminRoad::signIn(bool admin)
{
    auto& profile = m_app->services().get<UserProfileController>();
    QTRY_VERIFY(profile.loaded());
    UserAccessProfile account;
    account.status = AccountStatus::signedIn;
    account.userId = admin ? QStringLiteral("u-admin") : QStringLiteral("u-learner");
    account.username = admin ? QStringLiteral("ada") : QStringLiteral("reader");
    account.isAdmin = admin;
    m_accounts->signIn(profile, account);
}

void TestAdminRoad::adminManagesAnAccount()
{
    // The page adds the sections up: 2 + 1 gives the "3 open" expected below.
    m_http->respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard"), 200,
                    R"({"counts":[{"sectionId":"suggestion_review","count":2},{"sectionId":"discuss_moderation","count":1}]})");
    // The same path is registered once for GET and once for POST, so listing and creating get
    // separate replies.
    m_http->respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts"), 200,
                    "{\"accounts\":[" + kAdminRoadRow + "],\"total\":1}");
    m_http->respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/accounts"), 200,
                    R"({"userId":"u-new","username":"noa_b","displayName":"Noa B","subscriptionStatus":"free"})");
    m_http->respond(QStringLiteral("PATCH"), QStringLiteral("/api/v1/admin/accounts/u-ruth"), 200, kAdminRoadRow);
    m_http->respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/accounts/u-ruth/password"), 200, kAdminRoadRow);
    m_http->respond(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/accounts/u-ruth"), 204, "");
    startApp();
    signIn(true);

    // The shell offers Admin to the admin; the page shows the server's counts.
    QVERIFY(waitUntil([&] {
        const auto s = shell()->sections();
        return std::find(s.begin(), s.end(), AppSection::admin) != s.end();
    }));
    const auto sections = shell()->sections();
    shell()->tapDestination(static_cast<int>(std::find(sections.begin(), sections.end(), AppSection::admin) - sections.begin()));
    auto* page = qobject_cast<AdminScreen*>(shell()->sectionPage(AppSection::admin));
    QVERIFY(page);
    QVERIFY(waitUntil([&] { return adminRoadLabel(page, "admin.dashboard.total")->text() == QLatin1String("3 open"); }));

    // Users: create an account.
    page->openSectionById(QStringLiteral("users"));
    auto* create = page->findChild<AdminAccountCreatePanel*>();
    QVERIFY(create);
    create->findChild<QLineEdit*>(QStringLiteral("admin.create.username"))->setText(QStringLiteral("noa_b"));
    create->findChild<QLineEdit*>(QStringLiteral("admin.create.password"))->setText(QStringLiteral("secret1"));
    create->createAccount();
    // The list is loaded from this path too, so the wait looks at the method, not just at a
    // request having arrived.
    QVERIFY(waitUntil([&] { return m_http->lastRequest(QStringLiteral("/api/v1/admin/accounts")).method == QLatin1String("POST"); }));
    const auto posted = json::parse(m_http->lastRequest(QStringLiteral("/api/v1/admin/accounts")).body.toStdString());
    QCOMPARE(posted.at("username"), json("noa_b"));
    // The first seven characters are the scheme and its space; the token after them is not
    // compared.
    QCOMPARE(m_http->lastRequest(QStringLiteral("/api/v1/admin/accounts")).header(QStringLiteral("authorization")).left(7),
             QStringLiteral("Bearer "));

    // Find the account and edit it.
    auto* manage = page->findChild<AdminAccountManagePanel*>();
    QVERIFY(waitUntil([&] { return manage->findChild<QPushButton*>(QStringLiteral("admin.accounts.tile")) != nullptr; }));
    // QVERIFY cannot stand in a lambda that returns a value, because it returns without one. The
    // lambda therefore gives null when the dialog does not appear in time, and each caller checks
    // for that.
    auto openDialog = [&]() -> AdminAccountEditDialog* {
        manage->findChild<QPushButton*>(QStringLiteral("admin.accounts.tile"))->click();
        AdminAccountEditDialog* dialog = nullptr;
        waitUntil([&] { return (dialog = m_window->findChild<AdminAccountEditDialog*>()) != nullptr; });
        return dialog;
    };
    AdminAccountEditDialog* dialog = openDialog();
    QVERIFY(dialog);
    // The spy is set up before save() because the dialog is destroyed once the save has succeeded;
    // after that the old pointer must not be used, and the signal is the sign that it closed.
    QSignalSpy closedAfterSave(dialog, &QObject::destroyed);
    // The spaces at both ends test the trimming: the patch must carry the address without them.
    dialog->findChild<QLineEdit*>(QStringLiteral("admin.edit.email"))->setText(QStringLiteral(" ruth@example.org "));
    dialog->save();
    QVERIFY(waitUntil([&] { return closedAfterSave.count() == 1; }));
    const auto patched = json::parse(m_http->lastRequest(QStringLiteral("/api/v1/admin/accounts/u-ruth")).body.toStdString());
    QCOMPARE(patched.at("email"), json("ruth@example.org"));

    // Reset the password.
    QVERIFY(waitUntil([&] { return manage->findChild<QPushButton*>(QStringLiteral("admin.accounts.tile")) != nullptr; }));
    dialog = openDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("admin.edit.password"))->setText(QStringLiteral("newpass1"));
    dialog->resetPassword();
    QVERIFY(waitUntil([&] { return m_http->requestsTo(QStringLiteral("/api/v1/admin/accounts/u-ruth/password")) == 1; }));

    // Delete it, confirming in the app's dialog; the empty 204 is a success.
    QVERIFY(waitUntil([&] { return m_window->findChild<AdminAccountEditDialog*>() == nullptr; }));
    // With the password dialog gone, openDialog() cannot pick it up in place of the new one. The
    // tile is awaited as well, since openDialog() clicks it straight away.
    QVERIFY(waitUntil([&] { return manage->findChild<QPushButton*>(QStringLiteral("admin.accounts.tile")) != nullptr; }));
    dialog = openDialog();
    QVERIFY(dialog);
    QSignalSpy closedAfterDelete(dialog, &QObject::destroyed);
    dialog->deleteAccount();
    QPushButton* confirm = nullptr;
    QVERIFY(waitUntil([&] {
        // Dialog buttons share this object name, so the right one is picked by being visible and
        // by its text.
        for (auto* button : m_window->findChildren<QPushButton*>(QStringLiteral("dialogAction")))
            if (button->isVisible() && button->text() == QLatin1String("Delete"))
                confirm = button;
        return confirm != nullptr;
    }));
    confirm->click();
    QVERIFY(waitUntil([&] { return closedAfterDelete.count() == 1; }));
    // The edit used this path as well, with PATCH, so the last method shows that the deletion was
    // the newest request to it.
    QCOMPARE(m_http->lastRequest(QStringLiteral("/api/v1/admin/accounts/u-ruth")).method, QStringLiteral("DELETE"));
}

void TestAdminRoad::learnerHasNoAdmin()
{
    startApp();
    signIn(false);
    // Without this wait the sections could be read before the sign-in took effect, and the check
    // would say nothing about a learner.
    QVERIFY(waitUntil([&] { return m_app->services().get<UserAccessProfile>().isSignedIn(); }));
    const auto sections = shell()->sections();
    QVERIFY(std::find(sections.begin(), sections.end(), AppSection::admin) == sections.end());
}

ZYV_TEST_MAIN(TestAdminRoad)
#include "tst_admin_road.moc"
