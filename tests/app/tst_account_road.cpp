// The Account group walked as a learner walks it in the application itself: the sign-up prompt
// opens the create dialog once, the new member edits the profile and signs out, and a parent
// locks Play, which the Play tab then refuses.
#include "app/app_component.h"
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/parental/parental_controls_controller.h"
#include "screens/account_panel.h"
#include "screens/parental_controls_panel.h"
#include "screens/profile_dialogs.h"
#include "screens/settings_group.h"
#include "settings/settings_section.h"
#include "support/account_panel_fixture.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// Runs the whole application in a window against a local fake account server, and gives the test
// short ways to its controllers, the dialog on top and widgets by name.
struct AccountRoad : FrameDriver {
    // The animation's length plus 100 ms, so that a wait this long outlasts it.
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;
    FakeAccountServer accounts;
    UserAccessProfile newcomer;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer* container = nullptr;

    AccountRoad()
    {
        newcomer.status = AccountStatus::signedIn;
        newcomer.userId = QStringLiteral("member-1");
        newcomer.username = QStringLiteral("newcomer");
        newcomer.displayName = QStringLiteral("Newcomer");
        newcomer.email = QStringLiteral("newcomer@example.org");
        installAccountFlowRoutes(accounts, newcomer);
        // Set before the application is created, so the address is in place whenever start-up
        // reads it.
        qputenv("ZYV_API_BASE_URL", accounts.baseUrl().toUtf8());
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(1280, 720));
        container = &app->services();
        // The test reads the profile as soon as the constructor returns, so both controllers have
        // to be loaded by then.
        waitUntil([this] { return profiles().loaded() && parental().loaded(); });
    }
    ~AccountRoad()
    {
        // Members are destroyed after this body, so the application goes while its window and the
        // fake server still exist.
        delete app;
        qunsetenv("ZYV_API_BASE_URL");
    }
    UserProfileController& profiles() { return container->get<UserProfileController>(); }
    ParentalControlsController& parental() { return container->get<ParentalControlsController>(); }
    // Null when nothing is on top or when the top is another kind of dialog, so it also serves to
    // check that no account form is open.
    AccountFormDialog* form() const { return qobject_cast<AccountFormDialog*>(top()); }
    template <typename T>
    T* named(const char* name)
    {
        // A page popped earlier may still wait for its deletion: the shown one counts.
        T* found = nullptr;
        // Polls because pages and panels appear some time after the action that asks for them.
        // Null comes back when no visible match turned up in time, which is what the callers
        // verify before using the widget.
        waitUntil([&] {
            found = nullptr;
            for (T* w : window.findChildren<T*>(QString::fromLatin1(name)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Values go in by field index, so their order must be the dialog's own. The form has to be on
    // top already; callers wait for it first.
    void fill(const QStringList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            form()->field(i)->setText(values[i]);
        form()->submit();
    }
};

// What saveThemeShots reads of a harness.
struct AccountRoadShots {
    static constexpr int kThemeSettleMs = AccountRoad::kThemeSettleMs;
    ServiceContainer& services;
    QWidget& window;
};

// The road reaches its container through a pointer, so this works only once the constructor has
// set it.
void accountShots(AccountRoad& road, const QString& name)
{
    AccountRoadShots shots{*road.container, road.window};
    saveThemeShots(shots, name, [] {});
}

} // namespace

// One long test, because each step starts from the state the step before it left behind.
class TestAccountRoad : public QObject {
    Q_OBJECT
private slots:
    void signUpEditSignOutAndLockPlay();
};

void TestAccountRoad::signUpEditSignOutAndLockPlay()
{
    AccountRoad road;
    // The walk begins signed out, whatever profile the application came up with.
    if (road.profiles().profile().isSignedIn())
        signOut(road.profiles());
    road.push(QStringLiteral("/settings"), QVariant::fromValue(SettingsSection::home));
    QVERIFY(road.named<AccountPanel>("accountPanel"));
    // Opened with a plain section and no account action, the settings must not raise a dialog by
    // themselves.
    QVERIFY(!road.form());
    accountShots(road, QStringLiteral("account-anonymous"));
    road.navigator().pop();

    // The sign-up prompt's way in: the create dialog opens once.
    SettingsRouteArgs args;
    args.accountAction = AccountSettingsAction::signup;
    road.push(QStringLiteral("/settings"), QVariant::fromValue(args));
    // The object name is checked as well, since form() accepts any account form.
    QVERIFY(waitUntil([&] { return road.form() && road.form()->objectName() == QLatin1String("createAccountDialog"); }));
    accountShots(road, QStringLiteral("account-create"));
    road.fill({QStringLiteral("newcomer"), QStringLiteral("newcomer@example.org"), QStringLiteral("Newcomer"),
               QStringLiteral("secret1"), QStringLiteral("secret1")});
    QVERIFY(waitUntil([&] { return road.snackText() == QLatin1String("Account created."); }));
    QVERIFY(road.profiles().profile().isSignedIn());
    QVERIFY(road.named<QPushButton>("editProfileButton"));
    // Lets events still queued run, so that a second opening of the create dialog would be caught
    // by the next check.
    QCoreApplication::processEvents();
    QVERIFY(!road.form());
    auto* panel = road.named<AccountPanel>("accountPanel");
    QStringList labels;
    for (auto* b : panel->actionButtons())
        labels << b->text();
    // Compares the whole list, so a missing, extra or reordered button fails.
    QCOMPARE(labels, (QStringList{"Edit profile", "Refresh status", "Change password", "Sign out"}));
    accountShots(road, QStringLiteral("account-member"));

    // Escape answers none: the editor closes and nothing is sent.
    const int sentBefore = road.accounts.http().requestsTo(QStringLiteral("/api/v1/me/profile"));
    QVERIFY(road.named<QPushButton>("editProfileButton"));
    road.named<QPushButton>("editProfileButton")->click();
    QVERIFY(waitUntil([&] { return qobject_cast<ProfileEditDialog*>(road.top()) != nullptr; }));
    QTest::keyClick(road.top(), Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !qobject_cast<ProfileEditDialog*>(road.top()); }));
    // Measured against the count from before the click, not against zero, so earlier requests to
    // this path do no harm.
    QCOMPARE(road.accounts.http().requestsTo(QStringLiteral("/api/v1/me/profile")), sentBefore);

    // Avatar 12, saved.
    QVERIFY(road.named<QPushButton>("editProfileButton"));
    road.named<QPushButton>("editProfileButton")->click();
    QVERIFY(waitUntil([&] { return qobject_cast<ProfileEditDialog*>(road.top()) != nullptr; }));
    accountShots(road, QStringLiteral("profile-edit"));
    // The picker's picture is taken over the page alone: over the editor, two barriers darken the
    // page past what the pictures' light-or-dark check reads.
    if (!qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS")) {
        road.navigator().pop();
        QVERIFY(waitUntil([&] { return !qobject_cast<ProfileEditDialog*>(road.top()); }));
        // Started without waiting for its result, because the test itself has to close the dialog
        // that the task opens.
        spawn(askAvatarPreset(road.top(), 0));
        QVERIFY(waitUntil([&] { return qobject_cast<AvatarPresetDialog*>(road.top()) != nullptr; }));
        accountShots(road, QStringLiteral("avatar-picker"));
        road.navigator().pop();
        QVERIFY(waitUntil([&] { return !road.top() || !qobject_cast<AvatarPresetDialog*>(road.top()); }));
        // Opens the editor again, so the steps below find it on top whether or not pictures are
        // taken.
        QVERIFY(road.named<QPushButton>("editProfileButton"));
        road.named<QPushButton>("editProfileButton")->click();
        QVERIFY(waitUntil([&] { return qobject_cast<ProfileEditDialog*>(road.top()) != nullptr; }));
    }
    // Looked up only now: when pictures are taken, the editor opened first is closed and another
    // stands in its place.
    auto* editor = qobject_cast<ProfileEditDialog*>(road.top());
    QVERIFY(editor);
    editor->findChild<QPushButton*>(QStringLiteral("chooseAvatar"))->click();
    QVERIFY(waitUntil([&] { return qobject_cast<AvatarPresetDialog*>(road.top()) != nullptr; }));
    qobject_cast<AvatarPresetDialog*>(road.top())->target(12)->click();
    // Waits for both halves of the answer: the picker gone from the top, and its choice arrived in
    // the editor.
    QVERIFY(waitUntil([&] { return road.top() == editor && editor->selectedAvatar() == 12; }));
    editor->submit();
    QVERIFY(waitUntil([&] { return road.snackText() == QLatin1String("Profile updated."); }));
    const json body = json::parse(road.accounts.http().lastRequest(QStringLiteral("/api/v1/me/profile")).body.toStdString());
    // The avatar travels as JSON text inside a string field, so its exact spelling is compared,
    // without spaces.
    QCOMPARE(QString::fromStdString(body.value("avatarConfigJson", std::string())), QStringLiteral("{\"presetIndex\":12}"));
    // The display name is sent along unchanged although only the avatar was edited.
    QCOMPARE(QString::fromStdString(body.value("displayName", std::string())), QStringLiteral("Newcomer"));

    QVERIFY(road.named<QPushButton>("signOutButton"));
    road.named<QPushButton>("signOutButton")->click();
    QVERIFY(waitUntil([&] { return !road.profiles().profile().isSignedIn(); }));
    QVERIFY(road.named<QPushButton>("createAccountButton"));

    // A parent locks Play.
    auto* lock = road.named<QCheckBox>("parentalEnableSwitch");
    QVERIFY(lock);
    lock->click();
    QVERIFY(waitUntil([&] { return road.form() != nullptr; }));
    // Turning the lock on asks for the secret twice; the change to Play further down asks for it
    // once.
    road.fill({QStringLiteral("parent-1"), QStringLiteral("parent-1")});
    QVERIFY(waitUntil([&] { return road.parental().enabled(); }, std::chrono::seconds(20)));
    // The limits are in their group, which the learner opens first.
    QVERIFY(road.named<SettingsGroup>("parentalLimitsGroup"));
    // named() finds visible widgets only, so the checkbox inside a closed group would never turn
    // up.
    road.named<SettingsGroup>("parentalLimitsGroup")->setExpanded(true);
    QVERIFY(road.named<QCheckBox>("parentalBlockPlay"));
    road.named<QCheckBox>("parentalBlockPlay")->click();
    QVERIFY(waitUntil([&] { return road.form() != nullptr; }));
    road.fill({QStringLiteral("parent-1")});
    QVERIFY(waitUntil([&] { return road.parental().blockPlay(); }, std::chrono::seconds(20)));
    accountShots(road, QStringLiteral("parental-panel"));
    road.navigator().pop();
    QCoreApplication::processEvents();
    auto* shell = road.window.findChild<AppShell*>();
    QVERIFY(shell);
    // Remembered before the click, so the refusal is checked by the section staying put as well as
    // by the message.
    const AppSection before = shell->shownSection();
    // A mouse event is sent because the destination is known here only as a QWidget, which has no
    // click() of its own.
    QTest::mouseClick(shell->findChild<QWidget*>(sectionDestinationName(AppSection::play)), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return road.snackText() == QLatin1String("Parental Control is on"); }));
    QCOMPARE(shell->shownSection(), before);
    // Leave the device as it was found.
    QVERIFY(runTask(road.parental().disable(QStringLiteral("parent-1"))));
}

ZYV_TEST_MAIN(TestAccountRoad)
#include "tst_account_road.moc"
