/*
 * Walks a learner through Home in the running application and checks that its buttons open the
 * right route, in most cases with the right arguments. It is one long test over one application,
 * so accounts, study scope and scores carry over from step to step and the order matters. Every
 * page opened before the last step is popped again, and the test waits for depth 1 before it uses
 * Home further. Lookups are repeated inside polling waits, because Home fills in its content
 * asynchronously.
 */
#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_data_repositories.h"
#include "features/home/home_screen.h"
#include "features/home/placement_invitation.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "features/read/verse_screen.h"
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/road_app.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::waitUntil;

namespace tst_home_road {

namespace {

QString roadCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// Uses the id as the username too. The id also shows up in the invitation's key: "u-ana" gives
// "account:u-ana".
UserAccessProfile learner(const char* id)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = QString::fromLatin1(id);
    p.username = QString::fromLatin1(id);
    return p;
}

// Looks for the panel, then the row inside it, then the row's button, so an equally named row in
// another panel is not picked up. The row "lesson" is found as "homeRow.lesson". A missing step
// gives null, which lets callers poll while Home is still filling.
QPushButton* rowAction(QWidget* screen, const char* panel, const char* row)
{
    auto* p = screen->findChild<QWidget*>(QString::fromLatin1(panel));
    auto* r = p ? p->findChild<QWidget*>(QStringLiteral("homeRow.") + QLatin1String(row)) : nullptr;
    return r ? r->findChild<QPushButton*>(QStringLiteral("action")) : nullptr;
}

// Returns the card only when it is both offered and visible; a missing, withdrawn or hidden card
// gives null, so one null check covers all three.
PlacementInvitation* offeredInvitation(QWidget* screen)
{
    auto* card = screen->findChild<PlacementInvitation*>();
    return card && card->isOffered() && card->isVisible() ? card : nullptr;
}

} // namespace

class TestHomeRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(roadCorpusPath()))
            QSKIP("the built corpus is not there");
    }

    void learnerStartsFromHome();
};

void TestHomeRoad::learnerStartsFromHome()
{
    // The declaration order matters: locals are destroyed in reverse, so the application stops
    // before the servers and the home it uses.
    test::TestHome home;
    test::FakeHttpServer http;
    test::FakeAccountServer accounts(http);
    test::RoadApp road;
    QVERIFY(road.start(http.baseUrl(), QSize(1280, 900)));
    Navigator& navigator = road.navigator();
    auto& profiles = road.services().get<UserProfileController>();
    // The cast gives null if the section's page is not a HomeScreen. The pointer is kept for the
    // whole test, as Home stays at the bottom of the stack.
    auto* screen = qobject_cast<HomeScreen*>(road.openSection(AppSection::home));
    QVERIFY(screen);

    // A new account without scores is invited; skipping hides the card for that account only.
    accounts.signIn(profiles, learner("u-ana"));
    QVERIFY(waitUntil([&] { return offeredInvitation(screen) != nullptr; }, std::chrono::seconds(20)));
    QCOMPARE(offeredInvitation(screen)->identityKey(), QStringLiteral("account:u-ana"));
    // Taken before the skip below, while the card is still on screen.
    road.saveShots(QStringLiteral("home-invitation"));
    offeredInvitation(screen)->findChild<QPushButton*>(QStringLiteral("placementSkip"))->click();
    QVERIFY(waitUntil([&] { return offeredInvitation(screen) == nullptr; }));
    accounts.signIn(profiles, learner("u-ben"));
    QVERIFY(waitUntil([&] {
        auto* card = offeredInvitation(screen);
        // Waiting for the key, and not just for a card, ties the offer to the account that has
        // just signed in.
        return card && card->identityKey() == QLatin1String("account:u-ben");
    }, std::chrono::seconds(20)));
    // Back to the account that skipped. That a card does not appear cannot be awaited directly, so
    // the test first waits until this account is current and its scores are loaded, the point at
    // which an offer could be decided.
    accounts.signIn(profiles, learner("u-ana"));
    QVERIFY(waitUntil([&] {
        return screen->scoresLoaded() && road.services().get<UserAccessProfile>().userId == QStringLiteral("u-ana");
    }, std::chrono::seconds(20)));
    // Lets updates that are already queued run, so that a card about to appear would be seen by
    // the next check.
    QCoreApplication::processEvents();
    QVERIFY(!offeredInvitation(screen));

    // A Hebrew scope draws a Hebrew verse, right to left, and its reference opens Read there.
    auto& scopes = road.services().get<StudyScopeController>();
    // Starts from a copy of the current scope and changes only the language, so the learner's
    // other choices stay as they are.
    StudyScope hebrew = scopes.scope();
    hebrew.languageCode = QStringLiteral("H");
    // The update has to be complete before the refresh below, or Home could draw its verse from
    // the old scope.
    test::runTask(scopes.update(hebrew));
    screen->refreshDashboard();
    QVERIFY(waitUntil([&] {
        // Three conditions together: the book lies in the Hebrew part, the text is not the
        // built-in fallback verse, and the label already shows what the screen's state holds.
        // Without the last one, the direction check could look at an outdated label.
        return screen->verse().reference.bookId < 40 && screen->verse().text != VerseOfDay::fallback().text
               && screen->findChild<QLabel*>(QStringLiteral("verseOfDayText"))->text() == screen->verse().text;
    }, std::chrono::seconds(30)));
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("verseOfDayText"))->layoutDirection(), Qt::RightToLeft);
    // Copied before the click, so the comparison does not depend on Home keeping the same verse
    // while Read is open.
    const VerseReference drawn = screen->verse().reference;
    screen->findChild<QPushButton*>(QStringLiteral("verseOfDayOpen"))->click();
    QVERIFY(waitUntil([&] { return navigator.top()->name() == routes::read; }));
    // If the argument is of another type, value() returns a default VerseReference, which the
    // comparison below is there to catch.
    const auto opened = navigator.top()->arguments().value<VerseReference>();
    QCOMPARE(std::tuple(opened.bookId, opened.chapter, opened.verse), std::tuple(drawn.bookId, drawn.chapter, drawn.verse));
    VerseScreen* reader = nullptr;
    // The route can be on top before its reader exists, so the search is repeated and stores what
    // it finds in reader.
    QVERIFY(waitUntil([&] { return (reader = navigator.currentPage()->findChild<VerseScreen*>()) != nullptr; },
                      std::chrono::seconds(15)));
    QVERIFY(waitUntil([&] {
        // For chapter 3, verse 16 this looks for " 3:16"; the leading space keeps "13:16" from
        // matching.
        return reader->referenceText().contains(QStringLiteral(" %1:%2").arg(drawn.chapter).arg(drawn.verse));
    }, std::chrono::seconds(15)));
    navigator.pop();
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));

    // A chapter of today's reading opens Read at that chapter.
    QVERIFY(waitUntil([&] { return !screen->findChildren<QPushButton*>(QStringLiteral("readingPlanChapter")).isEmpty(); }));
    auto* chapter = screen->findChildren<QPushButton*>(QStringLiteral("readingPlanChapter")).front();
    // toInt() gives 0 for text that is not a plain number, which the next check rejects. The
    // number is read before the click, while the button is certain to exist.
    const int chapterNumber = chapter->text().toInt();
    QVERIFY(chapterNumber > 0);
    chapter->click();
    QVERIFY(waitUntil([&] { return navigator.top()->name() == routes::read; }));
    QCOMPARE(navigator.top()->arguments().value<VerseReference>().chapter, chapterNumber);
    // reader still points into the page popped earlier, so it has to be assigned again before it
    // is used.
    QVERIFY(waitUntil([&] { return (reader = navigator.currentPage()->findChild<VerseScreen*>()) != nullptr; },
                      std::chrono::seconds(15)));
    // Only the chapter is known here, so chapter 3 is matched as " 3:" with whatever verse
    // follows.
    QVERIFY(waitUntil([&] { return reader->referenceText().contains(QStringLiteral(" %1:").arg(chapterNumber)); },
                      std::chrono::seconds(15)));
    navigator.pop();
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));

    // Continue's lesson row opens Learn on its lesson.
    QVERIFY(waitUntil([&] { return rowAction(screen, "homeContinuePanel", "lesson") != nullptr; }));
    rowAction(screen, "homeContinuePanel", "lesson")->click();
    QVERIFY(waitUntil([&] { return navigator.top()->name() == routes::learn; }));
    // Checks the kind of argument only, not which lesson it names, since that depends on what Home
    // suggested.
    QVERIFY(navigator.top()->arguments().canConvert<LessonRouteArgs>());
    navigator.pop();
    QVERIFY(waitUntil([&] { return navigator.depth() == 1; }));

    // A game played: F5 reloads Home and Continue offers the replay.
    UserGameScore played;
    played.gameId = QStringLiteral("zidiz");
    played.score = 90;
    played.correctCount = 9;
    played.totalCount = 10;
    played.playedAt = UtcTime::now();
    // Written straight to the repository and not by playing, so the test asks Home to reload with
    // the key press below.
    road.services().get<GameScoreRepository>().recordGameScore(played);
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_F5);
    QVERIFY(waitUntil([&] {
        auto* replay = rowAction(screen, "homeContinuePanel", "game");
        // Waits for the button's text as well, because a game row may already be there with
        // another action.
        return replay && replay->text() == QLatin1String("Replay");
    }, std::chrono::seconds(20)));

    rowAction(screen, "homeContinuePanel", "game")->click();
    QVERIFY(waitUntil([&] { return navigator.top()->name() == routes::game; }));
}

ZYV_TEST_MAIN(TestHomeRoad)
} // namespace tst_home_road
#include "tst_home_road.moc"
