/*
 * Checks when learning time is counted and when a learner is offered an account, by driving a real
 * frame and navigator with a clock moved by hand. InvitationFixture builds the page stack; its
 * boundary hears interactions and ticks, its observer follows the routes, and both work on one
 * SupportPromptController, which the tests read back as seconds, sessions and policy entries. A
 * test first marks a page or makes the learner eligible, then moves time or makes an offer, then
 * looks at the engine and the top route.
 */
#include "core/audio/audio_playback_service.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "settings/settings_section.h"
#include "shared/widgets/support_invitation.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/manual_countdown.h"
#include "support/support_learner.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// The player's commands finish at once and leave the state alone, so an offer sees exactly the
// state a test last set with force.
class StatePlayback final : public AudioPlaybackService {
public:
    void force(AudioPlaybackState state) { setState(state); }
    QCoro::Task<void> playVerse(VerseAudioMetadata, std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(double) override { co_return; }
    double effectivePlaybackSpeed() const override { return 1.0; }
    void dispose() override {}
};

// The frame kit's frame wrapped in the support boundary, with the engine (its own preferences, a
// configured server that the local rules never call, a clock the test moves), the route observer
// on the navigator, a manual 15 s tick and an audio player whose state the test sets.
struct InvitationFixture {
    // Members are destroyed in reverse order, so server, prefs and now, which the harness's
    // factories reach through this, stand above harness and outlive the services in it.
    FakeHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
    UtcTime now = *UtcTime::parse(QStringLiteral("2026-03-01T10:00:00Z"));
    // Points into the countdown that the boundary owns, so it is good for as long as the boundary
    // lives.
    ManualCountdown* tick = nullptr;
    FrameHarness harness;
    std::unique_ptr<SupportLearningObserver> observer;
    SupportEngagementBoundary* boundary = nullptr;

    InvitationFixture()
        : harness(
              [this](ServiceContainer& s) {
                  s.addNotifying<SupportPromptController>(entries::kSupportPromptController, [this](ServiceContainer&) {
                      // The engine reads now through a lambda instead of keeping a copied time, so
                      // moving the fixture's clock takes effect without telling the engine.
                      return std::make_shared<SupportPromptController>(
                          std::make_shared<SupportPromptService>(ZYVApiConfig::forBaseUrl(server.baseUrl())), *prefs,
                          [this] { return now; });
                  });
                  addDisplaySettings(s);
                  s.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService,
                                                       [](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
                                                           return std::make_shared<StatePlayback>();
                                                       });
              },
              QSize(900, 600), false)
    {
        // The observer joins before the first push, so its route list starts with "/";
        // observerFollowsPushPopAndReplace counts on that.
        observer = std::make_unique<SupportLearningObserver>(engine());
        harness.navigator().addObserver(observer.get());
        QLayout* layout = harness.window.layout();
        // removeWidget takes the frame out of the layout without deleting it, so the boundary can
        // receive it and fill its place in the window.
        layout->removeWidget(harness.frame);
        auto countdown = std::make_unique<ManualCountdown>();
        // The raw pointer is taken before std::move hands the countdown over; afterwards countdown
        // is null.
        tick = countdown.get();
        boundary = new SupportEngagementBoundary(harness.services, harness.frame, std::move(countdown),
                                                 [this] { return now; }, &harness.window);
        layout->addWidget(boundary);
        engine().setProfile(UserAccessProfile::signedOut());
        harness.push(QStringLiteral("/"));
    }
    // The observer is destroyed before harness, so it has to leave the navigator here, or the
    // navigator would be left with a dangling pointer.
    ~InvitationFixture() { harness.navigator().removeObserver(observer.get()); }

    SupportPromptController& engine() { return harness.services.get<SupportPromptController>(); }
    StatePlayback& audio() { return static_cast<StatePlayback&>(harness.services.get<AudioPlaybackService>()); }
    QWidget* page() const { return harness.top(); }
    // The fallback of -1 keeps a missing entry apart from a stored 0, so comparing with 0 also
    // proves that the entry exists.
    int64_t seconds() { return engine().document().value("seconds", int64_t(-1)); }
    void interact() { QTest::keyClick(page(), Qt::Key_Shift); }
    // The clock and the tick move together.
    void wait(std::chrono::seconds by)
    {
        // The clock moves first, so a tick released by advance already sees the new time and the
        // elapsed span is the full `by`.
        now = now.addSeconds(by.count());
        tick->advance(by);
    }
    // A learner the local rules invite: three active days, half an hour, a week since the first use.
    void makeEligible()
    {
        // The helper moves the fixture's own clock, so now is later when it returns. The session
        // count is still 0 then, which offerIsRefused compares against.
        makeSupportInvitable(engine(), [this](int64_t s) { now = now.addSeconds(s); });
    }
    void offer(QWidget* context, bool completed = false)
    {
        // The offer lasts as long as its dialog is open, so it is spawned; running it to the end
        // here would block the test before it could answer.
        spawn(offerSupportInvitation(context, completed), "test offer");
    }
    bool waitForDialog()
    {
        return waitUntil([&] {
            return harness.navigator().top() && harness.navigator().top()->name() == QLatin1String("supportInvitationDialog");
        });
    }
    QPushButton* button(const QString& text) const
    {
        // Matches the whole text among the buttons of the top route and gives null when none fits.
        // Call it after waitForDialog, or the top route is still the page.
        for (auto* b : harness.navigator().top()->content()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

} // namespace

// QtTest runs a slot once for each row its _data partner adds. The test bodies build their own
// fixture, so clock, preferences and routes start afresh for each row.
class TestSupportInvitation : public QObject {
    Q_OBJECT
private slots:
    void learningTimeIsCountedWhileTheLearnerInteracts();
    void noTimeIsCounted_data();
    void noTimeIsCounted();
    void observerFollowsPushPopAndReplace();
    void offerIsRefused_data();
    void offerIsRefused();
    void dialogAnswers_data();
    void dialogAnswers();
    void acceptOpensTheAccountSettingsWithSignup();
    void twoSafePointsAtOnceShowOneDialog();
};

void TestSupportInvitation::learningTimeIsCountedWhileTheLearnerInteracts()
{
    InvitationFixture f;
    f.wait(15s);   // nothing is a learning route yet
    QCOMPARE(f.seconds(), 0);
    markSupportLearning(f.page(), true);
    QVERIFY(f.engine().learningActive());
    f.interact();
    f.wait(15s);
    QCOMPARE(f.seconds(), 15);
    // Idle up to 120 s still counts; past that nothing until the next interaction, and the first
    // tick after it reports only the time since the tick before.
    for (int i = 0; i < 7; ++i)
        f.wait(15s);   // 120 s since the interaction
    // 15 s from the first tick and 7 * 15 = 105 s from the loop make 120. The last of these ticks
    // falls exactly 120 s after the interaction, so the limit itself still counts.
    QCOMPARE(f.seconds(), 15 + 7 * 15);
    f.wait(15s);
    f.wait(15s);
    QCOMPARE(f.seconds(), 120);
    // The clock is moved apart from the tick here to place the interaction between two ticks: 5 s
    // before it and 10 s after it give 15 s since the last tick, so 120 becomes 135. Counting from
    // the interaction alone would give 130.
    f.now = f.now.addSeconds(5);
    f.interact();
    f.now = f.now.addSeconds(10);
    f.tick->advance(15s);
    QCOMPARE(f.seconds(), 135);
    // A long gap between ticks counts as 30 s at most.
    f.interact();
    // The clock jumps 50 s while the countdown advances its usual 15 s; capped at 30 s, the gap
    // takes 135 to 165.
    f.now = f.now.addSeconds(50);
    f.tick->advance(15s);
    QCOMPARE(f.seconds(), 165);
}

void TestSupportInvitation::noTimeIsCounted_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("in the background") << "background";
    QTest::newRow("settings below the page") << "settings";
    QTest::newRow("a dialog on top") << "dialog";
    QTest::newRow("a wheel outside the boundary") << "outside";
}

void TestSupportInvitation::noTimeIsCounted()
{
    QFETCH(QString, situation);
    InvitationFixture f;
    // Another page goes on top of the settings, so the marked page is the current one and the
    // pause can come just from the route below it.
    if (situation == QLatin1String("settings")) {
        f.harness.push(QStringLiteral("/settings"));
        f.harness.push(QStringLiteral("/reading"));
    }
    markSupportLearning(f.page(), true);
    QVERIFY(f.engine().learningActive());
    // 150 s is past the 120 s idle limit, so the mark or the page's start can no longer pass for
    // an interaction in the rows below.
    f.wait(150s);   // the start was long ago: no interaction since
    if (situation == QLatin1String("outside")) {
        // A window of its own, not a child of the boundary: a wheel event there must not renew the
        // interaction time, though it passes through the same application.
        QWidget outside;
        outside.show();
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&outside, &wheel);
        f.wait(15s);
        QCOMPARE(f.seconds(), 0);
        // The same inside counts.
        QWheelEvent inside(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.page(), &inside);
        f.wait(15s);
        QCOMPARE(f.seconds(), 15);
        // This row ends here because nothing pauses tracking in it; the trackingPaused check
        // further down is for the settings and dialog rows.
        return;
    }
    // A fresh interaction rules out idleness, so a count of 0 below has to come from the situation
    // itself.
    f.interact();
    if (situation == QLatin1String("background")) {
        // The signal is emitted by hand, so the case does not depend on the window system really
        // hiding a window.
        emit qApp->applicationStateChanged(Qt::ApplicationHidden);
        f.wait(15s);
        f.now = f.now.addSeconds(3600);   // an hour minimised
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        f.interact();
        // Measuring has to start again on activation. If the hour were still open, the cap would
        // let 30 s of it through and the count would be 30, not 0.
        f.tick->advance(15s);
        QCOMPARE(f.seconds(), 0);   // the hour is not counted; the tick came at once
        f.wait(15s);
        QCOMPARE(f.seconds(), 15);
        return;
    }
    if (situation == QLatin1String("dialog")) {
        // Spawned because the dialog is never answered in this row; the wait below makes sure it
        // is the top route before tracking is checked.
        spawn(showAppDialog(f.page(), QStringLiteral("A dialog"), QString(), {{QStringLiteral("OK"), true, true}}),
              "dialog");
        QVERIFY(waitUntil([&] { return f.harness.navigator().top()->isModal(); }));
    }
    QVERIFY(f.engine().trackingPaused());
    f.wait(15s);
    QCOMPARE(f.seconds(), 0);
}

void TestSupportInvitation::observerFollowsPushPopAndReplace()
{
    InvitationFixture f;
    Navigator& nav = f.harness.navigator();
    const auto names = [&] {
        QStringList out;
        for (const Route* r : f.observer->routes())
            out << r->name();
        return out;
    };
    // The engine knows a route by its address as a number, so this compares identity and would
    // tell two routes of the same name apart.
    const auto current = [&] { return f.engine().currentRoute() == reinterpret_cast<quintptr>(nav.top()); };
    f.harness.push(QStringLiteral("/game"));
    QCOMPARE(names(), (QStringList{"/", "/game"}));
    QVERIFY(current());
    markSupportLearning(f.page(), true);
    QVERIFY(f.engine().learningActive());

    // The replacement swaps the top entry in place: the list stays two long and "/game" gives way
    // to "/result". Events are processed first so that the change has arrived when the list is
    // read.
    spawn(nav.pushReplacementNamed(QStringLiteral("/result")), "replace");
    QCoreApplication::processEvents();
    QCOMPARE(names(), (QStringList{"/", "/result"}));
    QVERIFY(current());
    QVERIFY(!f.engine().learningActive());   // the new route carries no mark

    f.harness.push(QStringLiteral("/settings"));
    QVERIFY(f.engine().trackingPaused());
    nav.pop();
    QCOMPARE(names(), (QStringList{"/", "/result"}));
    QVERIFY(!f.engine().trackingPaused());
    QVERIFY(current());

    // A route taken out from below the top leaves the list too.
    f.harness.push(QStringLiteral("/settings"));
    f.harness.push(QStringLiteral("/more"));
    // routeAt counts from the bottom, starting at 0: "/", "/result", "/settings", "/more". Index 2
    // is the settings route, and removing it lifts the pause although the top route does not
    // change.
    nav.popRoute(nav.routeAt(2));
    QCOMPARE(names(), (QStringList{"/", "/result", "/more"}));
    QVERIFY(!f.engine().trackingPaused());
}

void TestSupportInvitation::offerIsRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("audio playing") << "playing";
    QTest::newRow("audio loading") << "loading";
    QTest::newRow("route not current") << "covered";
}

void TestSupportInvitation::offerIsRefused()
{
    QFETCH(QString, situation);
    InvitationFixture f;
    f.makeEligible();
    // Kept before anything is pushed, since page() gives the top page and would return "/above" in
    // the covered row.
    QWidget* home = f.page();
    if (situation == QLatin1String("playing"))
        f.audio().force(AudioPlaybackState::playing);
    else if (situation == QLatin1String("loading"))
        f.audio().force(AudioPlaybackState::loading);
    else
        f.harness.push(QStringLiteral("/above"));
    // A refused offer opens no dialog and finishes by itself, so it can be run to the end here. It
    // is passed as completed, so a session would show up if the engine had been asked.
    runTask(offerSupportInvitation(home, true));
    QCOMPARE(f.harness.navigator().top()->name(), situation == QLatin1String("covered") ? QStringLiteral("/above")
                                                                                          : QStringLiteral("/"));
    QCOMPARE(f.engine().document().value("sessions", -1), 0);   // the engine was not asked
    QVERIFY(!f.engine().policyState().contains("lastShownAt"));

    // Once calm, the same learner is invited.
    f.audio().force(AudioPlaybackState::paused);
    if (situation == QLatin1String("covered"))
        f.harness.navigator().pop();
    f.offer(home, true);
    QVERIFY(f.waitForDialog());
    // The count is 1, not 2: the refused offer added nothing and the accepted one added its
    // session once.
    QCOMPARE(f.engine().document().value("sessions", -1), 1);
}

void TestSupportInvitation::dialogAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addColumn<int>("dismissals");
    QTest::newRow("Escape (dismissed)") << "dismiss" << true << 1;
    QTest::newRow("Not now") << "Not now" << true << 1;
    // Opting out switches the engine off and is not a dismissal, hence 0; the two rows above leave
    // it on and count one.
    QTest::newRow("Don't show these again") << "Don't show these again" << false << 0;
}

void TestSupportInvitation::dialogAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, enabledAfter);
    QFETCH(int, dismissals);
    InvitationFixture f;
    f.makeEligible();
    f.offer(f.page());
    QVERIFY(f.waitForDialog());
    auto* dialog = f.harness.navigator().top()->content();
    // A missing title label ends the test here, before the next line reads through the pointer.
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Make ZYV your own"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
             QStringLiteral("Enjoying Morrowlark? Create a free account to keep your learning connected across devices."));
    QStringList buttons;
    for (auto* b : dialog->findChildren<QPushButton*>())
        buttons << b->text();
    QCOMPARE(buttons, (QStringList{"Don't show these again", "Not now", "Create free account"}));
    if (how == QLatin1String("dismiss"))
        runTask(f.harness.navigator().maybePop());   // what Escape does
    else
        QTest::mouseClick(f.button(how), Qt::LeftButton);
    // The answer reaches the engine once the dialog's result has come back to the flow.
    QVERIFY(waitUntil([&] { return f.engine().policyState().contains("dismissals") || !f.engine().enabled(); }));
    QCOMPARE(f.engine().enabled(), enabledAfter);
    QCOMPARE(f.engine().policyState().value("dismissals", 0), dismissals);
    QCOMPARE(f.harness.navigator().depth(), 1);
    if (!enabledAfter)   // the opt-out keeps the cool-down it had
        QVERIFY(!f.engine().policyState().contains("cooldownUntil"));
}

void TestSupportInvitation::acceptOpensTheAccountSettingsWithSignup()
{
    InvitationFixture f;
    f.makeEligible();
    f.offer(f.page());
    QVERIFY(f.waitForDialog());
    QTest::mouseClick(f.button(QStringLiteral("Create free account")), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return f.harness.navigator().top()->name() == QLatin1String("/settings"); }));
    const QVariant args = f.harness.navigator().top()->arguments();
    // The type is checked first because value() on a QVariant of another type gives a default-made
    // object, which would blur the cause of a failure below.
    QVERIFY(args.metaType() == QMetaType::fromType<SettingsRouteArgs>());
    const auto settings = args.value<SettingsRouteArgs>();
    QCOMPARE(settings.section, SettingsSection::home);
    QVERIFY(settings.expandSection);
    QVERIFY(settings.accountAction == AccountSettingsAction::signup);
    // With -1 as the fallback the entry must exist and be 0, so accepting is recorded as an answer
    // without counting as a dismissal.
    QCOMPARE(f.engine().policyState().value("dismissals", -1), 0);
}

void TestSupportInvitation::twoSafePointsAtOnceShowOneDialog()
{
    InvitationFixture f;
    f.makeEligible();
    // Both offers start before any dialog is answered. Processing events afterwards gives a second
    // dialog its chance to appear before the depth is read; 2 means "/" and a single dialog.
    f.offer(f.page(), true);
    f.offer(f.page(), true);
    QVERIFY(f.waitForDialog());
    QCoreApplication::processEvents();
    QCOMPARE(f.harness.navigator().depth(), 2);
    QTest::mouseClick(f.button(QStringLiteral("Not now")), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return f.harness.navigator().depth() == 1; }));
    // The second found a check running and gave nothing, its session uncounted.
    QCOMPARE(f.engine().document().value("sessions", -1), 1);
}

ZYV_TEST_MAIN(TestSupportInvitation)
#include "tst_support_invitation.moc"
