// A game's guards against the world changing around it: the lease of a page a game opened, which
// goes stale with the owner or the score context and takes its page away, and study help, which
// holds a game's feedback while another page covers it.
#include "../services/play_result_fixture.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/study_help.h"
#include "support/frame_harness.h"
#include "ui/route_observer.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace tst_study_help {

namespace {

// The services a game page reads, over a learner's real user database and score lifecycle.
void addScoreServices(ServiceContainer& s, PlayResultFixture& p)
{
    s.addValue<UserProfileController>(entries::kUserProfileController, p.f.profile.get());
    s.addValue<ScoreSnapshotLifecycle>(entries::kScoreSnapshotLifecycle, p.f.lifecycle.get());
    s.addValue<ScoreSnapshotRepository>(entries::kScoreSnapshotRepository, &p.f.lifecycle->snapshots());
    s.addValue<ScoreConsumerPolicy>(entries::kScoreConsumerPolicy, const_cast<ScoreConsumerPolicy*>(p.policy.get()));
}

std::unique_ptr<Route> page(const QString& name, QWidget* content = nullptr)
{
    return std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::page, content ? content : new QWidget);
}

void pushPage(Navigator& navigator, std::unique_ptr<Route> route)
{
    spawn(navigator.push(std::move(route)), "test push");
    QCoreApplication::processEvents();
}

struct GameFrame : FrameHarness {
    GameFrame(PlayResultFixture* p = nullptr)
        : FrameHarness([p](ServiceContainer& s) {
              if (p)
                  addScoreServices(s, *p);
          },
                       QSize(700, 420), true)
    {
        navigator().addObserver(&appRouteObserver());
        pushPage(navigator(), page(QStringLiteral("/play")));
    }
    ~GameFrame() { navigator().removeObserver(&appRouteObserver()); }
};

} // namespace

class TestStudyHelp : public QObject {
    Q_OBJECT

private slots:
    // Each row changes the world (or not) after the lease was made for a signed-in learner or a guest.
    void leaseFollowsOwnerAndContext_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("current");
        QTest::newRow("signed out") << "u-1" << "signOut" << false;
        QTest::newRow("another account") << "u-1" << "signInOther" << false;
        QTest::newRow("owner storage rewritten") << "u-1" << "storage" << false;
        QTest::newRow("a guest while nobody signs in") << "" << "none" << true;
        QTest::newRow("a guest who signs in") << "" << "signInOther" << false;
        QTest::newRow("a new answer saved") << "u-1" << "answer" << true;
    }

    void leaseFollowsOwnerAndContext()
    {
        QFETCH(QString, owner);
        QFETCH(QString, change);
        QFETCH(bool, current);
        PlayResultFixture p;
        owner.isEmpty() ? p.guest() : p.signIn(owner);
        int invalidated = 0;
        UserProfileController* profiles = p.f.profile.get();
        GameRouteLease lease({profiles, p.f.lifecycle.get()}, [profiles] { return GameRouteLease::ownerOf(*profiles); },
                             [&] { ++invalidated; }, GameRouteLease::ownerOf(*profiles), p.f.lifecycle->snapshotsShared(),
                             p.f.lifecycle->context(), p.policy->captureOperation());
        QVERIFY(lease.isCurrent());

        if (change == "signOut")
            signOut(*profiles);
        else if (change == "signInOther")
            p.f.accounts->signIn(*profiles, signedInProfile(QStringLiteral("u-2")));
        else if (change == "storage")
            p.f.db->mutateUserScopedStorage([] {});
        else if (change == "answer")
            p.f.refresh->committed();
        QCoreApplication::processEvents();

        // The notification alone decided it: no check ran in between.
        QCOMPARE(lease.isInvalidated(), !current);
        QCOMPARE(lease.isCurrent(), current);
        QCOMPARE(lease.canFinalize(), current);
        QCOMPARE(invalidated, current ? 0 : 1);
        p.f.refresh->committed();
        QCoreApplication::processEvents();
        QCOMPARE(invalidated, current ? 0 : 1);
    }

    void disposedLeaseCanStillFinalize()
    {
        PlayResultFixture p;
        p.signIn();
        int invalidated = 0;
        UserProfileController* profiles = p.f.profile.get();
        GameRouteLease lease({profiles}, [profiles] { return GameRouteLease::ownerOf(*profiles); }, [&] { ++invalidated; },
                             QStringLiteral("u-1"), p.f.lifecycle->snapshotsShared(), p.f.lifecycle->context());
        lease.dispose();
        lease.dispose();
        QVERIFY(lease.isDisposed());
        QVERIFY(!lease.isCurrent());
        QVERIFY(lease.canFinalize());
        // No longer listening: the sign-out is found by the next check, not by a notification.
        signOut(*profiles);
        QCoreApplication::processEvents();
        QCOMPARE(invalidated, 0);
        QVERIFY(!lease.canFinalize());
        QCOMPARE(invalidated, 1);
    }

    void signOutRemovesTheNestedPage()
    {
        PlayResultFixture p;
        p.signIn();
        GameFrame frame(&p);
        pushPage(frame.navigator(), page(QStringLiteral("/game")));
        QPointer<QWidget> content = new QWidget;
        auto* boundary = new GameRouteBoundary(frame.services, content);
        pushPage(frame.navigator(), page(QStringLiteral("practice"), boundary));
        QCOMPARE(GameRouteBoundary::leaseOf(content), &boundary->lease());
        QVERIFY(boundary->lease().isCurrent());

        signOut(*p.f.profile);
        // At once nothing acts; the page itself goes after the event.
        QVERIFY(boundary->isInvalidated());
        QCOMPARE(frame.navigator().depth(), 3);
        QVERIFY(waitUntil([&] { return frame.navigator().depth() == 2; }));
        QCOMPARE(frame.navigator().top()->name(), QStringLiteral("/game"));
        QVERIFY(waitUntil([&] { return content.isNull(); }));
    }

    // Runs a feedback delay while another page covers the game, then uncovers it and, where the
    // game shows it, presses "Continue game".
    void feedbackWhileCovered_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("requiresContinue");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("ranCovered");
        QTest::addColumn<bool>("ranUncovered");
        QTest::addColumn<bool>("ranContinued");
        QTest::newRow("play mode holds nothing") << false << true << false << true << true << true;
        QTest::newRow("held until Continue game") << true << true << false << false << false << true;
        QTest::newRow("dropped without Continue game") << true << false << false << false << false << false;
        QTest::newRow("cancelled while held") << true << true << true << false << false << false;
    }

    void feedbackWhileCovered()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, requiresContinue);
        QFETCH(bool, cancel);
        QFETCH(bool, ranCovered);
        QFETCH(bool, ranUncovered);
        QFETCH(bool, ranContinued);
        GameFrame frame;
        auto* game = new QLabel(QStringLiteral("The game board"));
        game->setAlignment(Qt::AlignCenter);
        auto* boundary = new StudyHelpBoundary(enabled, requiresContinue, game);
        QList<bool> heldChanges;
        connect(boundary, &StudyHelpBoundary::heldChanged, this, [&](bool held) { heldChanges << held; });
        pushPage(frame.navigator(), page(QStringLiteral("/game"), boundary));
        QCOMPARE(StudyHelpBoundary::controllerOf(game), boundary->controller());
        QCOMPARE(boundary->controller() != nullptr, enabled);

        pushPage(frame.navigator(), page(QStringLiteral("/lexicon")));
        QCOMPARE(boundary->held(), enabled);
        int runs = 0;
        auto timer = gameFeedbackTimer(game, 20ms, [&] { ++runs; });
        QTest::qWait(80);
        if (cancel)
            timer->cancel();
        QCOMPARE(runs > 0, ranCovered);
        QCOMPARE(timer->isActive(), !ranCovered && !cancel);

        frame.navigator().pop();
        QCoreApplication::processEvents();
        QCOMPARE(runs > 0, ranUncovered);
        auto* resume = boundary->findChild<QPushButton*>(QStringLiteral("studyHelpContinue"));
        QCOMPARE(resume->isVisibleTo(boundary), enabled && requiresContinue);
        if (enabled && requiresContinue && !cancel)
            saveThemeShots(frame, QStringLiteral("study-help-continue"), [] {});
        if (resume->isVisibleTo(boundary))
            QTest::mouseClick(resume, Qt::LeftButton);
        QCOMPARE(runs, ranContinued ? 1 : 0);
        QVERIFY(!boundary->held());
        // A dropped step never ran, so its timer still counts as waiting.
        QCOMPARE(timer->isActive(), enabled && !requiresContinue && !cancel);
        const QList<bool> expected = enabled ? QList<bool>{true, false} : QList<bool>{};
        QCOMPARE(heldChanges, expected);
    }

    // A page opened and closed while no feedback was due (a passage picker over a game's setup)
    // leaves nothing to continue: no "Continue game" bar stays over the setup.
    void nothingHeldBackNothingToContinue()
    {
        GameFrame frame;
        auto* setup = new QLabel(QStringLiteral("Start Memorizing"));
        auto* boundary = new StudyHelpBoundary(true, true, setup);
        pushPage(frame.navigator(), page(QStringLiteral("/game"), boundary));
        pushPage(frame.navigator(), page(QStringLiteral("/picker")));
        QVERIFY(boundary->held());
        frame.navigator().pop();
        QCoreApplication::processEvents();
        QVERIFY(!boundary->held());
        QVERIFY(!boundary->findChild<QPushButton*>(QStringLiteral("studyHelpContinue"))->isVisibleTo(boundary));
    }

    // Deferred steps run in order inside resume, and stop once one of them disposed the controller.
    void resumeStopsAtDisposal()
    {
        StudyHelpController controller;
        QStringList ran;
        controller.hold();
        controller.runOrDefer([&] { ran << "a"; });
        controller.runOrDefer([&] {
            ran << "b";
            controller.dispose();
        });
        controller.runOrDefer([&] { ran << "c"; });
        QVERIFY(ran.isEmpty());
        controller.resume();
        QCOMPARE(ran, QStringList({"a", "b"}));
        controller.runOrDefer([&] { ran << "d"; });
        controller.hold();
        QVERIFY(!controller.held());
        QCOMPARE(ran, QStringList({"a", "b"}));
    }

    // A boundary that goes away with a step still held: the step never runs.
    void heldStepDiesWithTheBoundary()
    {
        GameFrame frame;
        auto* game = new QWidget;
        auto* boundary = new StudyHelpBoundary(true, true, game);
        pushPage(frame.navigator(), page(QStringLiteral("/game"), boundary));
        pushPage(frame.navigator(), page(QStringLiteral("/lexicon")));
        int runs = 0;
        auto timer = gameFeedbackTimer(game, 1ms, [&] { ++runs; });
        QTest::qWait(30);
        delete boundary;
        QTest::qWait(30);
        QCOMPARE(runs, 0);
    }
};

ZYV_QTEST_MAIN(TestStudyHelp)
} // namespace tst_study_help
#include "tst_study_help.moc"
