/*
 * Checks the frame of the app on a freshly started window: the root widget and its banner slot,
 * which services exist at start and which come on first read, and how pages, dialogs, the snack
 * bar, themes and the Page Down key behave. init() starts a whole app on a fake account server
 * before each test and cleanup() takes it down, so no test builds on another. The tests reach the
 * app through its service container and navigator. Those that need owned storage first remove the
 * background bootstrap, so that they decide themselves when it becomes ready.
 */
#include "app/app_component.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/snack_bar.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "data/bible_repository.h"
#include "features/play/services/play_feedback_service.h"
#include "core/auth/authenticated_sync_bootstrap.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/remote_first_suggestion_repository.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_link_text.h"
#include "support/fake_account_server.h"
#include "support/manual_countdown.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;

class TestAppFrame : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rootShowsTheFrame();
    void onlyTheProfileChainIsCreatedAtStart();
    void theScoreLifecycleFollowsTheProfile();
    void suggestionEntriesAreServed();
    void playFeedbackIsOneServiceCreatedOnFirstRead();
    void escapeClosesAPushedPageButNotTheFirst();
    void dialogRoutesGiveTheirResult();
    void snackBarShowsForFourSeconds();
    void themeFollowsTheSettings();
    void linkTextFollowsTheTheme();
    // Qt Test pairs this slot with the one of the same name without _data and runs that one once
    // for each row.
    void pageKeysGoToTheFocusedWidgetFirst_data();
    void pageKeysGoToTheFocusedWidgetFirst();

private:
    // The test readies owned storage itself: the application's bootstrap would ready it on its own
    // after a sign-in, sooner or later than the test looks.
    void withoutStorageBootstrap()
    {
        auto* bootstrap = m_app->component()->findChild<AuthenticatedSyncBootstrap*>();
        QVERIFY(bootstrap);
        // The deletion waits until both of its jobs are idle, so no running work is cut off
        // halfway.
        QTRY_VERIFY(!bootstrap->hideRunning() && !bootstrap->running());
        delete bootstrap;
    }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::FakeAccountServer> m_accounts;
    std::unique_ptr<QMainWindow> m_window;
    ZYVApp* m_app = nullptr;
};

void TestAppFrame::init()
{
    m_home = std::make_unique<test::TestHome>();
    // The application's server is the fake account server, so the profile can be signed in.
    m_accounts = std::make_unique<test::FakeAccountServer>();
    qputenv("ZYV_API_BASE_URL", m_accounts->baseUrl().toUtf8());
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(1280, 720);
    m_app = new ZYVApp(m_window.get());
    m_window->setCentralWidget(&m_app->build(m_window.get()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A depth of 1 means the first page is in place, which the tests take as their starting point.
    QTRY_COMPARE(m_app->component()->navigator().depth(), 1);
}

// The window and its app go before the server and the home they use.
void TestAppFrame::cleanup()
{
    m_window.reset();
    qunsetenv("ZYV_API_BASE_URL");
    m_accounts.reset();
    m_home.reset();
}

void TestAppFrame::rootShowsTheFrame()
{
    AppComponent* root = m_app->component();
    QCOMPARE(root->windowTitle(), QString("Morrowlark"));
    QCOMPARE(root->navigator().top()->name(), QString("/"));
    QVERIFY(root->navigator().currentPage()->isVisible());
    // The banner slot sits under the pages and is 60 pixels high when a banner is shown.
    QVERIFY(!root->bannerSlot().isVisible());
    root->bannerSlot().show();
    // Showing the slot does not lay it out at once, so the height is polled; the position checks
    // after it rely on the layout being done.
    QTRY_COMPARE(root->bannerSlot().height(), AppComponent::kBannerHeight);
    // The navigator's bottom edge is mapped into the root's coordinates, the same ones the slot's
    // y uses. In a root 720 pixels high, the 60 pixel slot would start at 660 and the pages would
    // end there or above.
    const int pagesBottom = root->navigator().mapTo(root, QPoint(0, root->navigator().height())).y();
    QVERIFY(root->bannerSlot().y() >= pagesBottom);
    QCOMPARE(root->bannerSlot().y() + root->bannerSlot().height(), root->height());
}

void TestAppFrame::onlyTheProfileChainIsCreatedAtStart()
{
    ServiceContainer& s = m_app->services();
    // After start only the values and what the frame itself reads exist: the navigation
    // controller and its observer, the update check that runs after the first frame (and the
    // banner that shows its outcome), the display settings and the signed-in profile the shell
    // shows, what the owner-storage bootstrap and the score lifecycle need to ready the guest's
    // storage at start, the corpus and verse audio the Read section (the first shown) reads, and
    // the forum behind the shell's Discuss badge. The parental controls the shell honours come with
    // the profile controller, which tells them who is signed in. The support engine and its route
    // observer come with the navigator's observers, the promotions with the strip under the pages.
    // Any other entry here was created
    // eagerly.
    using namespace entries;
    // The pending-award recovery is the one eager entry: it and the score lifecycle it listens to
    // come first.
    const std::vector<int> expected{kApiConfig, kDuvRelianceConfig, kUserDatabase, kParentalControlsController,
                                    kUserProfileController,
                                    kProgressionRefreshSignal, kScoringEvidenceService, kLanguageSkillRepository,
                                    kContextProgressRepository, kContextAchievementRepository, kGameScoreRepository,
                                    kProgressionReadModelRepository, kScoreSnapshotLifecycle, kPendingAwardRecovery,
                                    kAppNavigationController, kAppNavigationObserver, kSupportPromptController,
                                    kSupportLearningObserver, kAppUpdateController,
                                    kUpdateCheckService, kResourceDownloadService, kResourceVersionRepository,
                                    kResourceUpdateCoordinator, kPromoCampaignRepository, kUserDataBackupService,
                                    kDisplaySettings, kUserAccessProfile, kBibleRepository,
                                    kAudioPlaybackService, kAudioPackRepository, kBibleAudioService,
                                    kForumRepository, kForumEventService, kForumUnreadSource};
    // Read before the test asks for any service, as a get() could create one and add to the list.
    // The comparison is exact, so a missing, extra or reordered entry fails.
    QCOMPARE(s.creationOrder(), expected);
    QVERIFY(s.isCreated<BibleRepository>());
    QVERIFY(s.isRegistered<UserAccessProfile>());
    auto& first = s.get<UserAccessProfile>();
    QCOMPARE(&s.get<UserAccessProfile>(), &first);
    QVERIFY(!first.isSignedIn());
}

void TestAppFrame::theScoreLifecycleFollowsTheProfile()
{
    ServiceContainer& s = m_app->services();
    auto& profile = s.get<UserProfileController>();
    QTRY_VERIFY(profile.loaded());   // its load starts with the entry (the keyring answers later)
    // With the bootstrap left in place, storageReady() could turn true before the check below that
    // expects false.
    withoutStorageBootstrap();
    auto& lifecycle = s.get<ScoreSnapshotLifecycle>();
    auto* snapshots = &s.get<ScoreSnapshotRepository>();
    // The repository entry is the lifecycle's own object, not a second one; the address is kept to
    // be compared again after the sign-in.
    QCOMPARE(snapshots, &lifecycle.snapshots());
    // Connected before the sign-in, so that a change reported during signIn() is counted too.
    QSignalSpy changes(&s.changes<ScoreSnapshotLifecycle>(), &ServiceEntrySignal::changed);
    UserAccessProfile signedIn;
    signedIn.status = AccountStatus::signedIn;
    signedIn.userId = QStringLiteral("u-1");
    m_accounts->signIn(profile, signedIn);
    // Compared without waiting: the context has to name the new account by the time signIn()
    // returns, while storage for it is not ready yet.
    QCOMPARE(lifecycle.context().accountId, QStringLiteral("u-1"));
    QVERIFY(!lifecycle.storageReady());
    QTRY_VERIFY(changes.count() >= 1);
    QCOMPARE(&s.get<ScoreSnapshotRepository>(), snapshots);   // one repository for the lifecycle's life
    QVERIFY(!s.get<LessonProgressSyncCoordinator>().isSyncing());
}

void TestAppFrame::playFeedbackIsOneServiceCreatedOnFirstRead()
{
    ServiceContainer& s = m_app->services();
    QVERIFY(s.isRegistered<PlayFeedbackService>());
    QVERIFY(!s.isCreated<PlayFeedbackService>());
    auto& feedback = s.get<PlayFeedbackService>();
    QCOMPARE(&s.get<PlayFeedbackService>(), &feedback);
}

void TestAppFrame::suggestionEntriesAreServed()
{
    ServiceContainer& s = m_app->services();
    QTRY_VERIFY(s.get<UserProfileController>().loaded());
    withoutStorageBootstrap();
    QCOMPARE(&s.get<InMemorySuggestionRepository>(), &s.get<InMemorySuggestionRepository>());
    // The entry is asked for by its interface; the cast proves that the remote-first
    // implementation stands behind it.
    QVERIFY(dynamic_cast<RemoteFirstSuggestionRepository*>(&s.get<SuggestionRepository>()));
    auto& apply = s.get<MapEditApplyService>();
    QCOMPARE(&s.get<MapEditApplyService>(), &apply);
    // The service reads the signed-in profile from the container: nobody is signed in here.
    UserSuggestion edit;
    edit.id = QStringLiteral("s1");
    edit.type = SuggestionType::mapStructuredEdit;
    edit.status = SuggestionStatus::submitted;
    edit.targetAppLink = QStringLiteral("zyv://place/bethel");
    edit.payloadJson = QStringLiteral("{\"entityKind\":\"location\",\"targetEntityId\":\"bethel\","
                                      "\"operations\":[{\"kind\":\"edit_field\",\"fieldPath\":\"label\",\"newValue\":\"Luz\"}]}");
    edit.syncState = QStringLiteral("submitted");
    // Passing the id admin-1 is not enough: with nobody signed in, the call throws whatever the
    // argument says.
    QVERIFY_THROWS_EXCEPTION(MapEditAccessError, apply.applyNow(edit, "admin-1", ""));

    // An administrator applies under the score lifecycle's owner context, once owned storage is ready.
    UserAccessProfile admin;
    admin.status = AccountStatus::signedIn;
    admin.userId = QStringLiteral("admin-1");
    admin.isAdmin = true;
    m_accounts->signIn(s.get<UserProfileController>(), admin);
    // The same call now gets past the access check but is turned away with another exception,
    // since owned storage has not been readied for admin-1.
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, apply.applyNow(edit, "admin-1", ""));
    // The preparation is run to its end before the next call. Its callback is an empty coroutine,
    // so the storage becomes ready without further work there.
    QVERIFY(test::runTask(s.get<ScoreSnapshotLifecycle>().prepareOwnedStorage(
        QStringLiteral("admin-1"), [](UserDataGuard) -> QCoro::Task<> { co_return; })));
    QCOMPARE(apply.applyNow(edit, "admin-1", "").suggestionId, QStringLiteral("s1"));
    // The test does not store the edit itself, so the single approved entry must come from
    // applyNow().
    QCOMPARE(s.get<SuggestionRepository>().suggestions({SuggestionStatus::approved}).size(), size_t(1));
}

void TestAppFrame::escapeClosesAPushedPageButNotTheFirst()
{
    Navigator& nav = m_app->component()->navigator();
    auto* page = new QLabel("pushed");
    // Starts as a valid value: closing with Escape gives an invalid QVariant, and only by
    // beginning with something else can the test see that it was written.
    QVariant popped = QStringLiteral("unset");
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters, because parameters are copied
    // into the coroutine frame while captures would die with the temporary lambda at the end of
    // the statement. The locals pointed to have to live until the coroutine is done.
    spawn([](Navigator* n, QWidget* p, QVariant* out, bool* d) -> QCoro::Task<> {
        *out = co_await n->push(std::make_unique<Route>(RouteSettings{"/pushed", {}}, RouteKind::page, p));
        *d = true;
    }(&nav, page, &popped, &done));
    // No waiting here: the coroutine runs up to its first suspension inside spawn(), so the page
    // is already pushed.
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.currentPage(), page);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(done);
    QVERIFY(!popped.isValid());
    QCOMPARE(nav.depth(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // When nothing should happen there is no change to wait for, so pending events are handled
    // once before the depth is read again.
    QCoreApplication::processEvents();
    QCOMPARE(nav.depth(), 1);
}

void TestAppFrame::dialogRoutesGiveTheirResult()
{
    Navigator& nav = m_app->component()->navigator();
    QVariant answer;
    bool done = false;
    spawn([](Navigator* n, QVariant* out, bool* d) -> QCoro::Task<> {
        *out = co_await showAppDialog(n, "Exit app?", "Leave Morrowlark?", {{"Cancel", false}, {"Exit", true, true}});
        *d = true;
    }(&nav, &answer, &done));
    QCOMPARE(nav.depth(), 2);
    QVERIFY(nav.top()->isModal());
    QVERIFY(nav.currentPage()->isVisible());   // the page stays under the dialog
    QPushButton* exitButton = nullptr;
    // Both actions share one object name, so the button is picked by its label; Exit carries the
    // value true that is expected as the answer.
    for (auto* b : nav.findChildren<QPushButton*>("dialogAction")) {
        if (b->text() == "Exit")
            exitButton = b;
    }
    QVERIFY(exitButton);
    QTest::mouseClick(exitButton, Qt::LeftButton);
    QTRY_VERIFY(done);
    QCOMPARE(answer, QVariant(true));
    QCOMPARE(nav.depth(), 1);
}

void TestAppFrame::snackBarShowsForFourSeconds()
{
    AppComponent* root = m_app->component();
    auto countdown = std::make_unique<test::ManualCountdown>();
    // The reference is taken before ownership moves to the snack bar, so the test can still turn
    // the clock; it holds as long as the snack bar keeps that countdown.
    test::ManualCountdown& clock = *countdown;
    root->snackBar().setCountdown(std::move(countdown));
    SnackBarHost::show(root->navigator().currentPage(), "Saved.");
    QVERIFY(root->snackBar().isShowing());
    QCOMPARE(root->snackBar().currentText(), QString("Saved."));
    // 3999 ms is one short of the limit; the next single millisecond makes 4000 and must hide the
    // bar.
    clock.advance(std::chrono::milliseconds(3999));
    QVERIFY(root->snackBar().isShowing());
    clock.advance(std::chrono::milliseconds(1));
    QVERIFY(!root->snackBar().isShowing());
}

void TestAppFrame::themeFollowsTheSettings()
{
    auto& settings = m_app->services().get<DisplaySettings>();
    settings.setThemePreference(AppThemePreference::dark);
    // The palette is polled, as the new theme may reach the window after the setter returns.
    // 0xFF15111D reads as alpha, red, green, blue: opaque, with 21, 17 and 29.
    QTRY_COMPARE(m_window->palette().color(QPalette::Window), QColor::fromRgba(0xFF15111D));
    settings.setThemePreference(AppThemePreference::light);
    QTRY_COMPARE(m_window->palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
}

void TestAppFrame::linkTextFollowsTheTheme()
{
    auto& settings = m_app->services().get<DisplaySettings>();
    auto* text = new AppLinkText(QStringLiteral("zyv://strongs/H430"), QStringLiteral("H430"), std::nullopt,
                                 AppLinkNavigator(), m_app->component()->navigator().currentPage());
    text->show();
    // Kept to prove two things later: that dark gives another colour and that light brings this
    // very one back.
    const QColor light = text->palette().color(QPalette::WindowText);
    QCOMPARE(light, AppTheme::active().scheme.primary);

    settings.setThemePreference(AppThemePreference::dark);
    QTRY_COMPARE(m_window->palette().color(QPalette::Window), QColor::fromRgba(0xFF15111D));
    // Read directly, without polling: once the window shows the dark palette, the link must have
    // followed.
    QCOMPARE(text->palette().color(QPalette::WindowText), AppTheme::active().scheme.primary);
    QVERIFY(text->palette().color(QPalette::WindowText) != light);

    settings.setThemePreference(AppThemePreference::light);
    QTRY_COMPARE(m_window->palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
    QCOMPARE(text->palette().color(QPalette::WindowText), light);
}

void TestAppFrame::pageKeysGoToTheFocusedWidgetFirst_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("list moves its current row") << "list";
    QTest::newRow("text editor moves its cursor") << "editor";
    QTest::newRow("spin box steps") << "spin box";
    // This text matches none of the names compared in the test and falls to the final else, as
    // would any new row without a branch of its own.
    QTest::newRow("button scrolls its area") << "button in a scroll area";
}

void TestAppFrame::pageKeysGoToTheFocusedWidgetFirst()
{
    QFETCH(QString, focused);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QWidget* target = nullptr;
    // Each branch fills in its own proof that the key had an effect, measured from a start that
    // leaves room to move.
    std::function<bool()> moved;
    if (focused == "list") {
        auto* list = new QListWidget;
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("item %1").arg(i));
        list->setCurrentRow(0);
        layout->addWidget(list);
        target = list;
        moved = [list] { return list->currentRow() > 0; };
    } else if (focused == "editor") {
        auto* editor = new QPlainTextEdit;
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("line %1").arg(i);
        editor->setPlainText(lines.join('\n'));
        editor->moveCursor(QTextCursor::Start);
        layout->addWidget(editor);
        target = editor;
        moved = [editor] { return editor->textCursor().position() > 0; };
    } else if (focused == "spin box") {
        auto* spin = new QSpinBox;
        // The range keeps the step clear of the limits: 50 - 10 = 40, with no clamping at 0.
        spin->setRange(0, 100);
        spin->setValue(50);
        layout->addWidget(spin);
        target = spin;
        moved = [spin] { return spin->value() == 40; };   // Page Down steps ten down
    } else {
        auto* area = new QScrollArea;
        auto* content = new QWidget;
        // Far taller than the window's 720 pixels, so the area has something to scroll.
        content->setMinimumHeight(5000);
        // A push button ignores Page Down, so Qt passes the key up through its parents until the
        // scroll area takes it.
        auto* button = new QPushButton(QStringLiteral("top"), content);
        area->setWidget(content);
        layout->addWidget(area);
        target = button;
        moved = [area] { return area->verticalScrollBar()->value() > 0; };
    }
    Navigator& nav = m_app->component()->navigator();
    // The result is not awaited here; the pop at the end finishes the push.
    spawn(nav.push(std::make_unique<Route>(RouteSettings{"/keys", {}}, RouteKind::page, page)));
    QTRY_COMPARE(nav.currentPage(), page);
    // Focus is given only once the page is current, and confirmed before the key is sent, so that
    // a failure below points to the key handling and not to missing focus.
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_PageDown);
    QVERIFY(moved());
    nav.pop();
}

ZYV_TEST_MAIN(TestAppFrame)
#include "tst_app_frame.moc"
