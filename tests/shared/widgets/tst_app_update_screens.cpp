/*
 * Drives the update page, the resource and app banners, the settings tile and the lifecycle
 * wrapper against a fixture with a scripted release backend and a manifest server. Each test
 * builds its own fixture, sets preferences, installed files and offers, runs a task on the
 * controller (the app's own release) or the coordinator (resource files), then reads the widgets
 * by object name. Preferences and offers have to be in place before the check that should see
 * them. Work started with runTask has ended when the next line runs, while work begun by spawn, a
 * click or an opened page is polled for with waitUntil.
 */
#include "shared/widgets/app_update_banner.h"
#include "shared/widgets/app_update_lifecycle.h"
#include "shared/widgets/app_update_screen.h"
#include "shared/widgets/app_update_settings_tile.h"
#include "shared/widgets/resource_update_banner.h"
#include "shared/widgets/resource_update_panel.h"
#include "support/update_services_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using test::UpdateServicesFixture;
using test::runTask;
using test::waitUntil;

namespace tst_app_update_screens {

namespace {

using Options = UpdateServicesFixture::Options;

// Reads a label as it would appear inside root. A label that is missing and one that is hidden
// both give "<hidden>", so a failed comparison prints a readable value.
QString textOf(QWidget* root, const QString& objectName)
{
    auto* label = root->findChild<QLabel*>(objectName);
    // isVisibleTo asks whether the label would show if root were shown, so the answer does not
    // depend on root being on screen.
    return label && label->isVisibleTo(root) ? label->text() : QStringLiteral("<hidden>");
}

// Looks a control up by both type and object name. The type defaults to QPushButton, so other
// controls must name theirs, as in child<QComboBox>; the right name with the wrong type counts as
// not found.
template <typename T = QPushButton>
T* child(QWidget* root, const QString& objectName)
{
    auto* w = root->findChild<T*>(objectName);
    // The callers dereference the result at once, so a missing control ends the whole run here
    // with its name.
    if (!w)
        qFatal("no %s", qPrintable(objectName));
    return w;
}

// Two installed course files with updates on offer, queued under the manual policy.
void queueTwoUpdates(UpdateServicesFixture& f)
{
    // The policy goes in before the check at the end, so that check leaves the files on offer and
    // downloads nothing.
    f.prefs.setString(ResourceUpdateCoordinator::kPolicyKey, "manual");
    auto a = f.file("course-a.json", "2", ResourceType::courseMetadata);
    auto b = f.file("course-b.json", "2", ResourceType::courseMetadata);
    f.install(a, false);
    f.install(b, false);
    // Both files go into one offer: the banner text that counts "2 installed resource updates"
    // depends on it.
    f.offer({a, b});
    runTask(f.coordinator->check(true));
}

} // namespace

// QTest calls the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the test it is named after. There is no init or cleanup slot, since each test has a
// fixture of its own.
class TestAppUpdateScreens : public QObject {
    Q_OBJECT
private slots:
    void lifecycleChecksAfterFirstFrameAndOnReturn();
    void lifecycleHidesTheBannerDuringAGame();
    void updatesPageFirstCheck_data();
    void updatesPageFirstCheck();
    void updatesPageDownloadAndSize();
    void updatesPageReadyDuringAGame();
    void updatesPageWhereNothingInstalls();
    void busyDisablesOnlyTheAppControls();
    void resourceBannerTexts_data();
    void resourceBannerTexts();
    void resourceBannerButtons();
    void panelLines();
    void appBannerAndSettingsTile();
};

// Follows the counter of started checks through its three triggers: the first frame, the periodic
// tick and the return to the foreground.
void TestAppUpdateScreens::lifecycleChecksAfterFirstFrameAndOnReturn()
{
    UpdateServicesFixture f(Options{});
    auto* content = new QLabel(QStringLiteral("content"));
    // The 40 ms interval makes ticks come round within the short waits of this test.
    auto* lifecycle = new AppUpdateLifecycle(f.harness->services, content, {}, nullptr, std::chrono::milliseconds(40));
    QCOMPARE(lifecycle->checksStarted(), 0);   // nothing before the first frame
    // The push is what brings the widget on screen and so sets off the first check.
    spawn(f.harness->navigator().push(std::make_unique<Route>(RouteSettings{"/x", {}}, RouteKind::page, lifecycle)));
    QVERIFY(waitUntil([&] { return lifecycle->checksStarted() >= 1; }));
    QVERIFY(waitUntil([&] { return f.server.requestsTo(test::kUpdateManifestPath) == 1; }));
    QVERIFY(waitUntil([&] { return lifecycle->checksStarted() >= 2; }));   // the periodic tick

    // The state is passed in by hand, so the test does not depend on the platform reporting a
    // focus change.
    lifecycle->setApplicationState(Qt::ApplicationInactive);
    const int background = lifecycle->checksStarted();
    // 150 ms spans three intervals of 40 ms, so a tick that still counted would show up.
    QTest::qWait(150);
    QCOMPARE(lifecycle->checksStarted(), background);   // ticks in the background run nothing
    lifecycle->setApplicationState(Qt::ApplicationActive);
    // No event loop runs between the two calls, so this one extra check comes from the return
    // itself and not from a tick.
    QCOMPARE(lifecycle->checksStarted(), background + 1);
}

// Takes the banner through showing, hiding while a game is active, coming back and being
// dismissed, and checks that the content makes room for it and takes the room back.
void TestAppUpdateScreens::lifecycleHidesTheBannerDuringAGame()
{
    // The second flag is set in the tests that register a game through f.navigation.
    UpdateServicesFixture f(Options::with(true, true));
    auto* lifecycle = new AppUpdateLifecycle(f.harness->services, new QLabel("content"), {});
    spawn(f.harness->navigator().push(std::make_unique<Route>(RouteSettings{"/x", {}}, RouteKind::page, lifecycle)));
    // Its own first check ends first: a forced check would join it and compare its older manifest.
    QVERIFY(waitUntil([&] { return lifecycle->checksStarted() == 1 && !f.coordinator->busy(); }));
    queueTwoUpdates(f);
    QVERIFY(f.coordinator->showBanner());
    QVERIFY(lifecycle->banner()->isVisible());
    // The content has to start at or below the banner's lower edge: with a banner 48 pixels high,
    // y must reach 48.
    QVERIFY(waitUntil([&] { return lifecycle->child()->y() >= lifecycle->banner()->height(); }));

    f.harness->push("/game");
    // The game is tied to the route on top of the stack, so it has to be pushed first, and popping
    // that route below is enough to end the game.
    f.navigation->registerGame(f.harness->navigator().top(), QStringLiteral("Zidiz"));
    QVERIFY(waitUntil([&] { return f.navigation->hasActiveGame(); }));
    // Visibility is asked relative to the lifecycle widget: plain isVisible would also be false if
    // the page were merely covered by the game's route.
    QVERIFY(waitUntil([&] { return !lifecycle->banner()->isVisibleTo(lifecycle); }));
    f.harness->navigator().pop();
    QVERIFY(waitUntil([&] { return lifecycle->banner()->isVisibleTo(lifecycle); }));
    f.coordinator->dismissBanner();
    QVERIFY(!lifecycle->banner()->isVisibleTo(lifecycle));
    QVERIFY(waitUntil([&] { return lifecycle->child()->y() == 0; }));   // the content reaches the top
}

// The expected numbers count what opening the page adds once an installer is ready: nothing
// without a coordinator, one release fetch and one manifest fetch with it.
void TestAppUpdateScreens::updatesPageFirstCheck_data()
{
    QTest::addColumn<bool>("coordinator");
    QTest::addColumn<int>("releaseFetches");
    QTest::addColumn<int>("manifestFetches");
    QTest::newRow("ready installer, no coordinator") << false << 0 << 0;
    QTest::newRow("ready installer, coordinator") << true << 1 << 1;
}

void TestAppUpdateScreens::updatesPageFirstCheck()
{
    QFETCH(bool, coordinator);
    QFETCH(int, releaseFetches);
    QFETCH(int, manifestFetches);
    UpdateServicesFixture f(Options::with(coordinator));
    f.backend->offer("2.0.0", 20);
    // The check has to find the release before there is something to download; together the two
    // calls bring the controller to the ready phase before the page exists.
    runTask(f.controller->check(true));
    runTask(f.controller->download());
    QCOMPARE(f.controller->phase(), AppUpdatePhase::ready);
    // The check above has already used the backend, so only the difference from here on belongs to
    // the page.
    const int before = f.backend->fetches;
    auto* page = f.open<AppUpdateScreen>();
    // The row without a coordinator expects no fetch, which gives no event to wait for, so a fixed
    // time has to pass.
    QTest::qWait(100);
    if (coordinator)
        QVERIFY(waitUntil([&] { return !f.coordinator->busy(); }));
    QCOMPARE(f.backend->fetches - before, releaseFetches);
    QCOMPARE(f.server.requestsTo(test::kUpdateManifestPath), manifestFetches);
    QCOMPARE(textOf(page, "appUpdateVersion"), QStringLiteral("Version 2.0.0"));
    QCOMPARE(textOf(page, "appUpdateInstalled"), QStringLiteral("Installed: 1.0.0 (build 10)"));
    // The shots are saved under one name, so just one of the two rows takes them.
    if (coordinator)
        test::saveThemeShots(*f.harness, "app-updates", [] {});
}

// Opening the page runs the check here; the test then stops the download half way to look at the
// progress text and the buttons.
void TestAppUpdateScreens::updatesPageDownloadAndSize()
{
    UpdateServicesFixture f(Options::with(false));
    // 157286400 / (1024 * 1024) = 150, so the page counts a megabyte as 1048576 bytes and shows
    // one decimal.
    f.backend->offer("2.0.0", 20, 157286400);
    // 0.127 is 12.7 percent and the page shows 12%, so the fraction is cut off; rounding would
    // give 13%.
    f.backend->progressSteps = {0.127, 1.0};
    // The backend stops at this step, which keeps the download running until Cancel is clicked.
    f.backend->holdAt = 0.127;
    auto* page = f.open<AppUpdateScreen>();
    QVERIFY(waitUntil([&] { return f.controller->phase() == AppUpdatePhase::available; }));
    QCOMPARE(textOf(page, "appUpdateSize"), QStringLiteral("150.0 MB"));
    child(page, "appUpdateDownload")->click();
    QVERIFY(waitUntil([&] { return textOf(page, "appUpdateProgressText") == "Downloading: 12%"; }));
    QVERIFY(child(page, "appUpdateCancel")->isVisibleTo(page));
    QVERIFY(!child(page, "appUpdateDownload")->isVisibleTo(page));
    child(page, "appUpdateCancel")->click();
    QVERIFY(waitUntil([&] { return f.controller->phase() != AppUpdatePhase::downloading; }));
}

// A finished download may not be installed during a game: the install button stays in place but
// disabled, with a hint beside it, while downloading again remains possible.
void TestAppUpdateScreens::updatesPageReadyDuringAGame()
{
    UpdateServicesFixture f(Options::with(false, true));
    f.backend->offer("2.0.0", 20);
    runTask(f.controller->check(true));
    runTask(f.controller->download());
    // The game gets its route before the update page opens above it, so it is still active while
    // the page is read.
    f.harness->push("/game");
    f.navigation->registerGame(f.harness->navigator().top(), QStringLiteral("Zidiz"));
    QVERIFY(waitUntil([&] { return f.navigation->hasActiveGame(); }));
    auto* page = f.open<AppUpdateScreen>();
    QCoreApplication::processEvents();
    QCOMPARE(textOf(page, "appUpdateGameHint"), QStringLiteral("Finish or quit your current game before installing the update."));
    QCOMPARE(child(page, "appUpdateInstall")->text(), QStringLiteral("Install update"));
    QVERIFY(!child(page, "appUpdateInstall")->isEnabled());
    QVERIFY(child(page, "appUpdateDownloadAgain")->isEnabled());
}

void TestAppUpdateScreens::updatesPageWhereNothingInstalls()
{
    UpdateServicesFixture f(Options::with(false));
    f.backend->installsHere = false;
    f.backend->offer("2.0.0", 20);
    // With automatic download on, the page's own check would go on to fetch the installer, which
    // makes the download count of 0 below a real test.
    runTask(f.controller->setAutomaticallyDownload(true));
    auto* page = f.open<AppUpdateScreen>();
    QVERIFY(waitUntil([&] { return f.controller->phase() == AppUpdatePhase::available; }));
    QCoreApplication::processEvents();
    // The release is shown, with the reason in place of the install button.
    QCOMPARE(textOf(page, "appUpdateVersion"), QStringLiteral("Version 2.0.0"));
    QCOMPARE(textOf(page, "appUpdateUnavailable"), QStringLiteral("Installing updates is not available on this platform."));
    // child() ends the run on a missing name, so this also shows that the buttons exist and are
    // merely hidden.
    for (const char* name : {"appUpdateDownload", "appUpdateInstall", "appUpdateDownloadAgain"})
        QVERIFY2(!child(page, name)->isVisibleTo(page), name);
    QVERIFY(!child<QCheckBox>(page, "appUpdateAutoDownload")->isVisibleTo(page));
    // Neither the automatic download after the check nor a direct request fetches the installer.
    runTask(f.controller->download());
    QCOMPARE(f.backend->downloads, 0);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
}

// An app download in progress locks the app's own controls, while the resource policy and the
// notices switch stay usable.
void TestAppUpdateScreens::busyDisablesOnlyTheAppControls()
{
    UpdateServicesFixture f(Options{});
    f.backend->offer("2.0.0", 20);
    f.backend->holdAt = 0.5;
    runTask(f.controller->check(true));
    auto* page = f.open<AppUpdateScreen>();
    // Opening the page starts a resource check as well. It has to end first, so that the controls
    // are judged with just the controller busy.
    QVERIFY(waitUntil([&] { return !f.coordinator->busy(); }));
    // The backend holds this download at 0.5, so waiting for its end with runTask would block; it
    // runs alongside until cancelDownload.
    spawn(f.controller->download());
    QVERIFY(waitUntil([&] { return f.controller->busy(); }));
    QCoreApplication::processEvents();
    QVERIFY(!child(page, "appUpdateCheckAgain")->isEnabled());
    QVERIFY(!child<QCheckBox>(page, "appUpdateAutoDownload")->isEnabled());
    QVERIFY(child<QComboBox>(page, "resourceDownloadPolicy")->isEnabled());
    QVERIFY(child<QCheckBox>(page, "resourceNoticesSwitch")->isEnabled());
    f.controller->cancelDownload();
    QVERIFY(waitUntil([&] { return !f.controller->busy(); }));
    QVERIFY(child(page, "appUpdateCheckAgain")->isEnabled());
}

void TestAppUpdateScreens::resourceBannerTexts_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");
    QTest::newRow("available") << "available" << "2 installed resource updates are available.";
    QTest::newRow("waiting") << "waiting" << "Resource updates are waiting for Wi-Fi or Ethernet.";
    QTest::newRow("attention") << "attention" << "Some resource updates need attention.";
    QTest::newRow("ready") << "ready" << "Verified resource updates are ready. Fully close and reopen the app to use them.";
    QTest::newRow("notices off") << "off" << "";
}

// The banner is created before the situation is set up, so it has to follow the coordinator's
// changes instead of reading its state once.
void TestAppUpdateScreens::resourceBannerTexts()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    UpdateServicesFixture f(Options{});
    auto* banner = new ResourceUpdateBanner(f.harness->services, {});
    // "off" has no branch in the chain below: it falls through to the last one, so two updates are
    // on offer and the switch alone keeps the banner away.
    if (situation == "off")
        runTask(f.coordinator->setNoticesEnabled(false));
    // With the network flag off and a policy that asks for Wi-Fi or Ethernet, the check finds the
    // update but leaves it waiting.
    if (situation == "waiting") {
        *f.network = false;
        f.prefs.setString(ResourceUpdateCoordinator::kPolicyKey, "wifiOrEthernet");
        auto a = f.file("course-a.json", "2", ResourceType::courseMetadata);
        f.install(a, false);
        f.offer({a});
        runTask(f.coordinator->check(true));
    } else if (situation == "attention") {
        f.prefs.setString(ResourceUpdateCoordinator::kPolicyKey, "manual");
        auto a = f.file("course-a.json", "2", ResourceType::courseMetadata);
        // The minimum version is set before install and offer receive the file; at 9.0.0 it is
        // above the fixture's app version 1.0.0, so the update cannot be applied.
        a.minAppVersion = QStringLiteral("9.0.0");
        f.install(a, false);
        f.offer({a});
        runTask(f.coordinator->check(true));
    } else if (situation == "ready") {
        auto a = f.file("course-a.json", "2", ResourceType::courseMetadata);
        // Installing directly needs no offer, check or policy, and leaves the file ready for the
        // next start.
        runTask(f.coordinator->install(a, {a}));
    } else {
        queueTwoUpdates(f);
    }
    // An empty expected text stands for no banner. wantsToShow is asked because the banner has no
    // parent here and is not put on screen by the test.
    QCOMPARE(banner->wantsToShow(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(banner->text(), text);
    // Without a parent the banner belongs to the test, which deletes it before the fixture it uses
    // goes away.
    delete banner;
}

void TestAppUpdateScreens::resourceBannerButtons()
{
    UpdateServicesFixture f(Options{});
    int opened = 0;
    auto* banner = new ResourceUpdateBanner(f.harness->services, [&opened] { ++opened; });
    queueTwoUpdates(f);
    QVERIFY(banner->wantsToShow());
    QCOMPARE(child<QToolButton>(banner, "resourceUpdateBannerClose")->accessibleName(),
             QStringLiteral("Dismiss resource update notice"));
    // Closing dismisses the notice but must not open the details, so the callback count stays 0.
    child<QToolButton>(banner, "resourceUpdateBannerClose")->click();
    QVERIFY(!banner->wantsToShow());
    QCOMPARE(opened, 0);

    // A dismissal covers what was on offer at the time: version 3 of the same file brings the
    // notice back.
    auto c = f.file("course-a.json", "3", ResourceType::courseMetadata);
    f.offer({c});
    runTask(f.coordinator->check(true));
    QVERIFY(banner->wantsToShow());
    // Details does two things, dismissing the notice and running the callback once.
    child(banner, "resourceUpdateBannerDetails")->click();
    QVERIFY(!banner->wantsToShow());
    QCOMPARE(opened, 1);
    delete banner;
}

// Checks the panel's lines for one usable and one blocked update, then switches the policy and
// expects the usable one to be fetched.
void TestAppUpdateScreens::panelLines()
{
    UpdateServicesFixture f(Options{});
    auto* panel = new ResourceUpdatePanel(f.harness->services);
    f.prefs.setString(ResourceUpdateCoordinator::kPolicyKey, "manual");
    auto a = f.file("course-a.json", "2", ResourceType::courseMetadata);
    auto blocked = f.file("course-b.json", "2", ResourceType::courseMetadata);
    blocked.minAppVersion = QStringLiteral("9.0.0");
    f.install(a, false);
    f.install(blocked, false);
    f.offer({a, blocked});
    runTask(f.coordinator->check(true));
    const QStringList lines = panel->statusLines();
    QCOMPARE(lines.size(), 3);
    // Two files are on offer but the count is 1: the blocked one is left out and gets a line of
    // its own with the reason.
    QCOMPARE(lines[0], QStringLiteral("1 installed resource updates available."));
    // Just the day is compared; the time that follows it is left open.
    QVERIFY(lines[1].startsWith("Last resource check: 2026-12-15 "));
    QCOMPARE(lines[2], QStringLiteral("course-b.json: Install app 9.0.0 or newer first."));
    QCOMPARE(child<QComboBox>(panel, "resourceDownloadPolicy")->currentText(), QStringLiteral("Manual downloads only"));

    // Choosing a policy stores it and runs a forced check that downloads.
    child<QComboBox>(panel, "resourceDownloadPolicy")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand. Index 1 is the policy checked at the end, anyConnection.
    emit child<QComboBox>(panel, "resourceDownloadPolicy")->activated(1);
    // One file becomes ready, not two, because course-b.json still needs a newer app.
    QVERIFY(waitUntil([&] { return f.coordinator->readyCount() == 1 && !f.coordinator->busy(); }));
    QVERIFY(panel->statusLines().contains(
        "1 verified resource updates are ready. Fully close and reopen the app to activate them."));
    QCOMPARE(f.coordinator->policy(), ResourceDownloadPolicy::anyConnection);
    delete panel;
}

// Both widgets exist before the release is found, so the check has to reach them through their own
// updates.
void TestAppUpdateScreens::appBannerAndSettingsTile()
{
    UpdateServicesFixture f(Options{});
    auto* banner = new AppUpdateBanner(f.harness->services);
    auto* tile = new AppUpdateSettingsTile(f.harness->services);
    // isHidden reports the banner's own state, which works although it has no parent window.
    QVERIFY(banner->isHidden());
    QCOMPARE(tile->subtitle(), QStringLiteral("Application and resource updates"));
    f.backend->offer("2.0.0", 20);
    runTask(f.controller->check(true));
    QVERIFY(!banner->isHidden());
    QCOMPARE(banner->title(), QStringLiteral("Morrowlark 2.0.0 is available"));
    QCOMPARE(tile->subtitle(), QStringLiteral("Version 2.0.0 is available"));
    // "Later" puts away the banner alone; the settings tile goes on naming the version.
    child(banner, "appUpdateBannerLater")->click();
    QVERIFY(waitUntil([&] { return banner->isHidden(); }));
    QCOMPARE(tile->subtitle(), QStringLiteral("Version 2.0.0 is available"));
    delete banner;
    delete tile;
}

ZYV_TEST_MAIN(TestAppUpdateScreens)
} // namespace tst_app_update_screens
#include "tst_app_update_screens.moc"
