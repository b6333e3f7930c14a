// The support invitation walked as a learner walks it in the application itself: a new learner
// reads on three days for half an hour with interactions, a week passes, and arriving on Home
// shows the invitation once; "Not now", and Home again within half an hour shows nothing.
#include "app/app_component.h"
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/support/support_prompt_controller.h"
#include "settings/settings_section.h"
#include "shared/widgets/promo_banner.h"
#include "shared/widgets/support_invitation.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

struct SupportRoad : FrameDriver {
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;
    FakeAccountServer accounts;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer* container = nullptr;
    UtcTime now = UtcTime::now();

    SupportRoad()
    {
        qputenv("ZYV_API_BASE_URL", accounts.baseUrl().toUtf8());
        qputenv("ZYV_PUBLIC_SITE_URL", "https://morrowlark.test/");
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(1280, 720));
        container = &app->services();
        waitUntil([this] { return profiles().loaded() && engine().isLoaded(); });
        engine().setClock([this] { return now; });
        boundary().setClock([this] { return now; });
        boundary().runTick();   // the boundary's last tick now stands on the test's clock
    }
    ~SupportRoad()
    {
        delete app;
        qunsetenv("ZYV_API_BASE_URL");
        qunsetenv("ZYV_PUBLIC_SITE_URL");
    }
    UserProfileController& profiles() { return container->get<UserProfileController>(); }
    SupportPromptController& engine() { return container->get<SupportPromptController>(); }
    SupportEngagementBoundary& boundary() { return *window.findChild<SupportEngagementBoundary*>(); }
    AppShell* shell() const { return qobject_cast<AppShell*>(navigator().routeAt(0)->content()); }
    void tap(AppSection section)
    {
        const auto list = shellSections(false);
        shell()->tapDestination(static_cast<int>(std::find(list.begin(), list.end(), section) - list.begin()));
        QCoreApplication::processEvents();
    }
    // One 15 s stretch of reading with a key pressed in it.
    void readFor15s()
    {
        QTest::keyClick(shell(), Qt::Key_Down);
        now = now.addSeconds(15);
        boundary().runTick();
    }
    bool invitationShown() const
    {
        return navigator().top() && navigator().top()->name() == QLatin1String("supportInvitationDialog");
    }
};

struct SupportRoadShots {
    static constexpr int kThemeSettleMs = SupportRoad::kThemeSettleMs;
    ServiceContainer& services;
    QWidget& window;
};

void supportShots(SupportRoad& road, const QString& name)
{
    SupportRoadShots shots{*road.container, road.window};
    saveThemeShots(shots, name, [] {});
}

} // namespace

class TestSupportRoad : public QObject {
    Q_OBJECT
private slots:
    void aWeekOfReadingBringsOneInvitation();
};

void TestSupportRoad::aWeekOfReadingBringsOneInvitation()
{
    SupportRoad road;
    QVERIFY(!road.profiles().profile().isSignedIn());
    QVERIFY(road.shell());
    // The strip under the pages shows the application's own campaign once a site is set.
    auto* banner = road.window.findChild<PromoBanner*>();
    QVERIFY(banner);
    QVERIFY(waitUntil([&] { return banner->present(); }));
    auto* frame = qobject_cast<AppComponent*>(AppComponent::of(road.shell()));
    QVERIFY(frame && frame->bannerSlot().isVisible());
    QCOMPARE(frame->bannerSlot().height(), 60);
    supportShots(road, QStringLiteral("promo-banner"));

    // Three days of reading, 11 minutes a day.
    for (int day = 0; day < 3; ++day) {
        road.tap(AppSection::read);
        QVERIFY(road.engine().learningActive());
        for (int i = 0; i < 44; ++i)
            road.readFor15s();
        road.tap(AppSection::maps);
        road.now = road.now.addSeconds(86400);
        road.boundary().runTick();   // ticks run on while the learner is away from Read
    }
    // The application's own 15 s timer may tick between the test's ticks and split one in two
    // (whole seconds are counted): at most a second less per split.
    const int seconds = road.engine().document().value("seconds", -1);
    QVERIFY2(seconds > 1800 && seconds <= 3 * 44 * 15, qPrintable(QString::number(seconds)));
    // Nothing on Home before the week is over.
    road.tap(AppSection::home);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(!road.invitationShown());

    road.now = road.now.addSeconds(7 * 86400);
    road.boundary().runTick();
    road.tap(AppSection::read);
    road.tap(AppSection::home);
    QVERIFY(waitUntil([&] { return road.invitationShown(); }));
    supportShots(road, QStringLiteral("support-invitation"));
    QPushButton* notNow = nullptr;
    for (auto* b : road.navigator().top()->content()->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Not now"))
            notNow = b;
    QVERIFY(notNow);
    QTest::mouseClick(notNow, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return road.engine().policyState().contains("dismissals"); }));
    QVERIFY(!road.invitationShown());

    // Home again within half an hour: nothing.
    road.now = road.now.addSeconds(20 * 60);
    road.tap(AppSection::read);
    road.tap(AppSection::home);
    QVERIFY(!waitUntil([&] { return road.invitationShown(); }, std::chrono::milliseconds(300)));
    QCOMPARE(road.navigator().depth(), 1);

    // Past the two-week cool-down and five more minutes of reading: invited again, and Escape
    // answers "later".
    road.now = road.now.addSeconds(15 * 86400);
    road.boundary().runTick();
    road.tap(AppSection::read);
    for (int i = 0; i < 21; ++i)
        road.readFor15s();
    road.tap(AppSection::home);
    QVERIFY(waitUntil([&] { return road.invitationShown(); }));
    QTest::keyClick(&road.window, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return road.engine().policyState().value("dismissals", 0) == 2; }));
    QVERIFY(!road.invitationShown());

    // The switch in the App group.
    road.push(QStringLiteral("/settings"), QVariant::fromValue(SettingsSection::app));
    QCheckBox* box = nullptr;
    QVERIFY(waitUntil([&] {
        for (auto* b : road.window.findChildren<QCheckBox*>(QStringLiteral("supportInvitationsSwitch")))
            if (b->isVisible())
                box = b;
        return box != nullptr;
    }));
    QVERIFY(box->isChecked());
    supportShots(road, QStringLiteral("settings-invitations"));
}

ZYV_TEST_MAIN(TestSupportRoad)
#include "tst_support_road.moc"
