/*
 * Runs the real HomeScreen in a test window and reads the result back from its widgets by object
 * name. HomeFixture supplies the services: SQLite repositories on a temporary database for scores
 * and progress, and scripted bookmarks, catalog and links that can fail or be held back. A test
 * normally prepares the stored data, calls open() and waits until the asynchronous reads have
 * arrived, then changes the account, the storage or a failure flag and waits again. The last tests
 * check the invitation card and the share panel more directly and save pictures of the page.
 */
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/learn/course_catalog_repository.h"
#include "core/links/external_link_service.h"
#include "core/links/link_route_args.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "features/home/home_screen.h"
#include "features/home/placement_invitation.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "platform/preferences/preferences.h"
#include "../../core/progression/scoring_v2/score_read_fixture.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroFuture>
#include <QFutureInterface>
#include <QLabel>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace tst_home_screen {

namespace {

// The list and the flag are consulted on each call, so a test can change them between two reads of
// the same screen.
class ScriptedBookmarks final : public BookmarkRepository {
public:
    std::vector<UserBookmark> list;
    bool fail = false;
    std::vector<UserBookmark> bookmarks() override
    {
        if (fail)
            throw std::runtime_error("bookmarks gone");
        return list;
    }
};

// Answers with the built-in courses by default. It can also throw, or hold one read back so that a
// test decides when it finishes.
class ScriptedCatalog final : public CourseCatalogRepository {
public:
    std::vector<CourseMetadata> list = builtInCourseCatalog();
    bool fail = false;
    // The next read answers `held` once open() is called.
    void holdNext(std::vector<CourseMetadata> answer)
    {
        // A finished future stays finished, so each hold needs a new gate; the old one would let
        // the read through at once.
        m_gate = QFutureInterface<void>();
        m_gate.reportStarted();
        m_held = std::move(answer);
        m_holdNext = true;
    }
    // Only finishes the gate. The waiting read resumes through the event loop, so a test has to
    // wait for heldAnswered before it looks at the outcome.
    void open() { m_gate.reportFinished(); }
    bool heldAnswered = false;

    QCoro::Task<std::vector<CourseMetadata>> courses() override
    {
        if (m_holdNext) {
            // Cleared before the wait, so that a second read started while the first is held takes
            // the normal path and can overtake it.
            m_holdNext = false;
            // The answer and the gate are copied into the coroutine before it suspends, so a later
            // holdNext() cannot change what this read returns.
            auto answer = m_held;
            QFuture<void> gate = m_gate.future();
            co_await gate;
            heldAnswered = true;
            co_return answer;
        }
        if (fail)
            throw std::runtime_error("catalog down");
        auto copy = list;
        co_return copy;
    }

private:
    QFutureInterface<void> m_gate;
    std::vector<CourseMetadata> m_held;
    bool m_holdNext = false;
};

class FailingLinks final : public ExternalLinkService {
public:
    QCoro::Task<> openUrl(QString) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // Without it the exception would leave openUrl at the call itself instead of arriving
        // through the task.
        throw ExternalLinkException(QStringLiteral("No browser."));
        co_return;
    }
};

// Owns everything the screen reads. Members are built in the order of declaration and destroyed in
// reverse: the database needs the temporary home, the repositories need the database, and the
// harness comes last because its callback hands out pointers to the members above it.
struct HomeFixture {
    HomeFixture() = default;
    // `more` registers further services (entries 47 to 85: the score snapshots) beside the fixture's own.
    explicit HomeFixture(std::function<void(ServiceContainer&)> more) : extra(std::move(more)) {}
    // A build that names no account server (the default build) when `server` is false.
    explicit HomeFixture(bool server) : serverConfigured(server) {}

    std::function<void(ServiceContainer&)> extra;
    // Declared before `accounts`, whose initializer reads it.
    bool serverConfigured = true;
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    std::shared_ptr<UserProfileController> accounts = idleAccountController(*db, serverConfigured);
    UserAccessProfile profile = UserAccessProfile::signedOut();
    FailingLinks links;
    ScriptedBookmarks bookmarks;
    // Shared with readModels below, so a score recorded through the fixture reaches both the score
    // list and the progression figures.
    std::shared_ptr<SqliteGameScoreRepository> scores = std::make_shared<SqliteGameScoreRepository>(*db);
    SqliteLessonProgressRepository progress{*db};
    std::shared_ptr<ProgressionReadModelRepository> readModels = std::make_shared<ProgressionReadModelRepository>(
        std::make_shared<SqliteLanguageSkillRepository>(*db), std::make_shared<SqliteContextProgressRepository>(*db),
        std::make_shared<SqliteContextAchievementRepository>(*db), scores);
    ScriptedCatalog catalog;
    // Most services are registered as plain pointers to members, so the fixture keeps ownership
    // and a test can go on changing the profile, bookmarks and catalog behind the screen's back.
    FrameHarness harness{[this](ServiceContainer& s) {
        s.addValue<UserProfileController>(entries::kUserProfileController, accounts.get());
        s.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
        s.addValue<ExternalLinkService>(entries::kExternalLinkService, &links);
        s.addValue<BookmarkRepository>(entries::kBookmarkRepository, &bookmarks);
        s.addValue<LessonProgressRepository>(entries::kLessonProgressRepository, &progress);
        s.addValue<GameScoreRepository>(entries::kGameScoreRepository, scores.get());
        s.addValue<ProgressionReadModelRepository>(entries::kProgressionReadModelRepository, readModels.get());
        if (extra)
            extra(s);
        s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, &catalog);
    }, QSize(1000, 1400), true};

    // Puts a new screen on the navigator and returns it for inspection. The push is spawned, not
    // awaited, and one round of events does not promise that the reads are finished, so callers
    // wait for the state they need. Only two games are offered here, which lets a test record a
    // score for a game the page does not know.
    HomeScreen* open()
    {
        HomeEnvironment env;
        env.games = {{QStringLiteral("zidiz"), QStringLiteral("ZIDIZ"), QStringLiteral("Vocabulary")},
                     {QStringLiteral("vevadiv"), QStringLiteral("VEVADIV"), QStringLiteral("Reading")}};
        auto* screen = new HomeScreen(harness.services, env, true);
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/home"), {}},
                                                               RouteKind::page, screen)));
        QCoreApplication::processEvents();
        return screen;
    }
    // The screen once its reads are in and the panels show them.
    static bool settled(HomeScreen* screen)
    {
        // Requires a catalog with courses, so a test that empties the catalog cannot use this and
        // has to wait on the first two conditions alone.
        return screen->scoresLoaded() && screen->planStatus() != HomeScreen::PlanStatus::loading
               && !screen->dashboard().courses.empty();
    }
};

// Looks the row up afresh on each call, because a rebuild of the page replaces its widgets. A
// missing panel or row gives a marker text, so a QTRY_COMPARE can keep polling while the page is
// being built. The part itself must exist in the row: "action" is taken as a button, other names
// as labels.
QString rowText(QWidget* screen, const QString& panel, const char* row, const char* part)
{
    auto* p = screen->findChild<QWidget*>(panel);
    auto* r = p ? p->findChild<QWidget*>(QStringLiteral("homeRow.") + QLatin1String(row)) : nullptr;
    if (!r)
        return QStringLiteral("<no row>");
    if (QLatin1String(part) == QLatin1String("action"))
        return r->findChild<QPushButton*>(QStringLiteral("action"))->text();
    return r->findChild<QLabel*>(QString::fromLatin1(part))->text();
}

UserBookmark bookmark(int book, int chapter, int verse)
{
    UserBookmark mark;
    mark.bookId = book;
    mark.chapter = chapter;
    mark.verse = verse;
    return mark;
}

// The time is part of the helper because the page shows the game played last.
UserGameScore score(const char* game, int64_t points, int64_t correct, int64_t total, const char* at)
{
    UserGameScore s;
    s.gameId = QString::fromUtf8(game);
    s.score = points;
    s.correctCount = correct;
    s.totalCount = total;
    s.playedAt = *UtcTime::parse(QString::fromUtf8(at));
    return s;
}

} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so a reading plan chosen in one test does not
    // carry over to the next.
    void init() { Preferences::resetShared(); }

    void emptyLearner()
    {
        HomeFixture f;
        f.catalog.list.clear();
        auto* screen = f.open();
        // settled() would never become true here, since it waits for courses and the catalog is
        // empty.
        QTRY_VERIFY(screen->scoresLoaded() && screen->planStatus() != HomeScreen::PlanStatus::loading);
        QCoreApplication::processEvents();
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("homeSignUpCard")));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure")));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "lesson", "title"), QStringLiteral("Start a lesson"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "lesson", "subtitle"),
                 QStringLiteral("0 lessons available"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "lesson", "action"), QStringLiteral("Learn"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "bookmark", "title"), QStringLiteral("Read Genesis 1:1"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "title"), QStringLiteral("Play ZIDIZ"));
        QCOMPARE(rowText(screen, QStringLiteral("homeNextStepsPanel"), "game", "title"), QStringLiteral("Try ZIDIZ"));
        QCOMPARE(rowText(screen, QStringLiteral("homeNextStepsPanel"), "course", "title"), QStringLiteral("Browse courses"));
        QCOMPARE(rowText(screen, QStringLiteral("homeNextStepsPanel"), "skill", "title"),
                 QStringLiteral("Build a first skill sample"));
        // A bare "0" is the wording for a cell without samples; a sampled zero would carry the "L"
        // prefix.
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("homeScoreCell.hebrew.reading"))->text(), QStringLiteral("0"));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("verseOfDayText"))->text(), QStringLiteral("בראשית ברא אלהים"));
    }

    // A build without a server offers no sign-up: it says why in its place.
    void noServerNoSignUp()
    {
        // The bool constructor leaves the account controller without a server, which is the only
        // difference from the other tests.
        HomeFixture f(false);
        auto* screen = f.open();
        QTRY_VERIFY(HomeFixture::settled(screen));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeSignUpCard")));
        auto* card = screen->findChild<QWidget*>(QStringLiteral("homeNoServerCard"));
        QVERIFY(card);
        QVERIFY(card->findChild<QLabel*>(QStringLiteral("text"))->text().startsWith(
            QStringLiteral("No server is configured for this build.")));
        QVERIFY(!card->findChild<QPushButton*>());
    }

    // Each list shows as it arrives; a failing one leaves the others.
    void activityRows()
    {
        HomeFixture f;
        // This game is not among those open() offers. It is still the latest one played, by a day,
        // so the row falls back to its id as the title. 7 of 9 gives the 78% in the subtitle.
        f.scores->recordGameScore(score("retired-game", 120, 7, 9, "2026-05-02T10:00:00Z"));
        f.scores->recordGameScore(score("zidiz", 80, 1, 8, "2026-05-01T10:00:00Z"));
        f.bookmarks.list = {bookmark(19, 23, 1)};
        UserLessonProgress started;
        started.courseId = QStringLiteral("psalms-studies");
        started.lessonId = QStringLiteral("playlist-overview");
        started.status = QStringLiteral("inProgress");
        started.updatedAt = UtcTime::now();
        f.progress.saveLessonProgress(started);
        auto* screen = f.open();
        QTRY_VERIFY(HomeFixture::settled(screen));
        QTRY_COMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "title"), QStringLiteral("retired-game"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "subtitle"), QStringLiteral("120 pts - 78%"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "action"), QStringLiteral("Replay"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "bookmark", "title"), QStringLiteral("19 23:1"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "lesson", "action"), QStringLiteral("Resume"));
        // The suggestion prefers a game never played: zidiz has a score already, which leaves
        // vevadiv.
        QCOMPARE(rowText(screen, QStringLiteral("homeNextStepsPanel"), "game", "title"), QStringLiteral("Try VEVADIV"));
        QCOMPARE(rowText(screen, QStringLiteral("homeNextStepsPanel"), "course", "subtitle"),
                 QStringLiteral("Continue Open the Psalms Studies playlist - 1 lessons in this course"));
        // Counts the retired game too, so two recorded games give 2.
        QCOMPARE(screen->findChild<QWidget*>(QStringLiteral("homeMetric.Games"))->findChild<QLabel*>(QStringLiteral("value"))->text(),
                 QStringLiteral("2"));

        // Both failures are set before the refresh. The bookmark and lesson rows drop to the
        // wording of an empty list, while the game row stays, since its repository still answers.
        f.bookmarks.fail = true;
        f.catalog.fail = true;
        screen->refreshScores();
        QTRY_COMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "bookmark", "title"), QStringLiteral("Read Genesis 1:1"));
        QTRY_COMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "lesson", "title"), QStringLiteral("Start a lesson"));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "title"), QStringLiteral("retired-game"));
    }

    // Another account: the old learner's lists go at once, the reads under way are dropped, and
    // the invitation is offered to the new account (no scores) until it is skipped.
    void profileSwitch()
    {
        HomeFixture f;
        f.scores->recordGameScore(score("zidiz", 80, 1, 8, "2026-05-01T10:00:00Z"));
        auto* screen = f.open();
        QTRY_VERIFY(HomeFixture::settled(screen));
        QCOMPARE(screen->dashboard().scores.size(), size_t(1));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("homeSignUpCard")));

        // The profile is changed in place, and the screen holds the same object; it learns of the
        // change only through the signal emitted below.
        f.profile.status = AccountStatus::signedIn;
        f.profile.userId = QStringLiteral("u-42");
        f.profile.displayName = QStringLiteral("Ruth & Naomi");
        // Both learners share one database in this test, so the old score has to be deleted or the
        // new account would read it again.
        f.db->database().exec(QStringLiteral("DELETE FROM game_scores"));
        // Taken before the signal, so that the wait below can tell a rebuilt page from the old
        // one.
        const int builds = screen->buildCount();
        emit f.harness.services.changes<UserAccessProfile>().changed();
        // The old learner's score is gone before the panels are built again.
        QVERIFY(screen->dashboard().scores.empty());
        QTRY_VERIFY(screen->scoresLoaded() && screen->buildCount() > builds);
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "game", "title"), QStringLiteral("Play ZIDIZ"));
        QTRY_VERIFY(screen->findChild<PlacementInvitation*>() && screen->findChild<PlacementInvitation*>()->isOffered());
        QCOMPARE(screen->findChild<PlacementInvitation*>()->identityKey(), QStringLiteral("account:u-42"));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeSignUpCard")));
        // Qt treats "&" in a button's text as a shortcut marker, so the check reads the accessible
        // name, which must hold the name unchanged.
        QCOMPARE(screen->findChild<QToolButton*>(QStringLiteral("homeProfileName"))->accessibleName(),
                 QStringLiteral("Ruth & Naomi"));
        // The same key again reloads nothing.
        const int reads = screen->buildCount();
        emit f.harness.services.changes<UserAccessProfile>().changed();
        QCoreApplication::processEvents();
        QVERIFY(screen->scoresLoaded());
        // One more build is tolerated, because only repeated reading is ruled out: scoresLoaded()
        // above would have turned false.
        QVERIFY(screen->buildCount() <= reads + 1);
    }

    // A catalog read of the old account that answers after the switch is not shown.
    void profileSwitchDuringCatalogRead()
    {
        HomeFixture f;
        CourseMetadata stale = builtInCourseCatalog().front();
        // An id found nowhere else makes the late answer recognizable if it ever reaches the page.
        stale.id = QStringLiteral("old-account-course");
        // Set before open(), so it is the first account's read that hangs.
        f.catalog.holdNext({stale});
        auto* screen = f.open();
        // The scores arrive although the catalog is still held, so the lists do not wait for one
        // another.
        QTRY_VERIFY(screen->scoresLoaded());
        QVERIFY(screen->dashboard().courses.empty());

        f.profile.status = AccountStatus::signedIn;
        f.profile.userId = QStringLiteral("u-7");
        emit f.harness.services.changes<UserAccessProfile>().changed();
        // The new account's catalog read gets through because the hold applied to one read only.
        QTRY_VERIFY(HomeFixture::settled(screen));
        const auto fresh = screen->dashboard().courses;
        f.catalog.open();
        // Waiting for the old read to finish is what gives the test its value; otherwise the
        // comparison could pass before the late answer had come back. The events processed next
        // give the screen the chance to receive it.
        QVERIFY(waitUntil([&] { return f.catalog.heldAnswered; }));
        QCoreApplication::processEvents();
        QCOMPARE(screen->dashboard().courses.size(), fresh.size());
        for (const auto& course : screen->dashboard().courses)
            QVERIFY(course.id != stale.id);
    }

    // A failed score read shows the card instead of zero scores; Retry reads again and the card goes.
    void scoreFailureAndRetry()
    {
        bool ready = false;
        // The second source returns `ready` through a reference, so the score read fails until the
        // test flips the flag. The repository is declared before the fixture and therefore
        // outlives the screen that uses it.
        auto snapshots = std::make_shared<ScoreSnapshotRepository>(ScoreSnapshotRepository::Sources{
            [] { return ScoreSnapshotContext{}; }, [&ready] { return ready; }, nullptr, {}});
        HomeFixture f([&](ServiceContainer& s) {
            s.addValue<ScoreSnapshotRepository>(entries::kScoreSnapshotRepository, snapshots.get());
        });
        f.scores->recordGameScore(score("zidiz", 80, 6, 8, "2026-05-01T10:00:00Z"));
        auto* screen = f.open();
        QTRY_VERIFY(screen->scoreLoadFailed());
        QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure")));
        // The card takes the invitation's place: a learner whose read failed is not sent to placement.
        QVERIFY(!screen->findChild<PlacementInvitation*>());
        auto* card = screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure"));
        QCOMPARE(card->findChild<QPushButton*>()->text(), QStringLiteral("Retry"));

        ready = true;
        card->findChild<QPushButton*>()->click();
        QTRY_VERIFY(screen->scoresLoaded() && !screen->scoreLoadFailed());
        QTRY_VERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure")));
        // The score stored before the failure appears after Retry: the failed read lost nothing.
        QCOMPARE(screen->dashboard().scores.size(), size_t(1));
    }

    // A learner whose answers weigh more than one read may load (1,700 answers of real play,
    // past 8 MiB): Home shows the figures, and the next steps follow them.
    void figuresOfALongHistory()
    {
        ScoreReadFixture learner;
        // Tells SQLite not to wait for the disk, which speeds up the many writes below. Durability
        // does not matter for a database that lives only as long as the test.
        learner.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(learner.prepareGuest());
        learner.answerLikePlay(1700);
        // Guards the premise: if the history fitted within the limit, the test would pass without
        // touching the case it is meant for.
        QVERIFY(learner.storedBytes() > RetainedEvidenceLimits::kMaxBytes);
        // The policy reads the same lifecycle that is registered below. Both are declared before
        // the fixture, so they are still alive while the screen is torn down.
        ScoreConsumerPolicy policy(learner.lifecycle->snapshotsShared(), learner.lifecycle->context());
        HomeFixture f([&](ServiceContainer& s) {
            s.addValue<ScoreSnapshotLifecycle>(entries::kScoreSnapshotLifecycle, learner.lifecycle.get());
            s.addValue<ScoreSnapshotRepository>(entries::kScoreSnapshotRepository, &learner.lifecycle->snapshots());
            s.addValue<ScoreConsumerPolicy>(entries::kScoreConsumerPolicy, &policy);
        });
        auto* screen = f.open();
        // Scoring this much history can exceed the default wait of the QTRY macros, hence the
        // limit of 60,000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(screen->scoresLoaded(), 60000);
        QVERIFY(!screen->scoreLoadFailed());
        QTRY_VERIFY(screen->findChild<QLabel*>(QStringLiteral("homeScoreCell.hebrew.vocabulary")));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure")));
        for (const char* cell : {"homeScoreCell.hebrew.vocabulary", "homeScoreCell.hebrew.reading"}) {
            bool number = false;
            // toInt() runs first and sets `number`, so texts such as "Unavailable" or "L 40" fail
            // here just as a zero does; only a plain positive number passes.
            QVERIFY(screen->findChild<QLabel*>(QString::fromLatin1(cell))->text().toInt(&number) > 0 && number);
        }
        QVERIFY(rowText(screen, QStringLiteral("homeNextStepsPanel"), "skill", "title") !=
                QStringLiteral("Build a first skill sample"));
    }

    // Before the owner's storage is ready nothing of the last owner shows; once prepared, Home reads.
    void storageNotReady()
    {
        SyncOwnerFixture owner;
        HomeFixture f([&](ServiceContainer& s) {
            s.addValue<ScoreSnapshotLifecycle>(entries::kScoreSnapshotLifecycle, owner.lifecycle.get());
            s.addValue<ScoreSnapshotRepository>(entries::kScoreSnapshotRepository, &owner.lifecycle->snapshots());
        });
        // Score and bookmark are stored before the screen opens, so the empty lists below come
        // from the storage not being ready and not from missing data.
        f.scores->recordGameScore(score("zidiz", 80, 6, 8, "2026-05-01T10:00:00Z"));
        f.bookmarks.list = {bookmark(19, 23, 1)};
        auto* screen = f.open();
        QCoreApplication::processEvents();
        QVERIFY(!owner.lifecycle->storageReady());
        QVERIFY(!screen->scoresLoaded());
        QVERIFY(screen->dashboard().scores.empty());
        QVERIFY(screen->dashboard().bookmarks.empty());
        // Waiting for storage is not a failed read, so the failure card must stay away.
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("homeScoreFailure")));
        QCOMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "bookmark", "title"), QStringLiteral("Read Genesis 1:1"));

        // Signing in prepares the storage. The test calls no refresh afterwards: the screen has to
        // notice the change and start reading by itself.
        owner.signIn(std::nullopt, std::nullopt);
        QTRY_VERIFY(screen->scoresLoaded());
        QTRY_COMPARE(rowText(screen, QStringLiteral("homeContinuePanel"), "bookmark", "title"), QStringLiteral("19 23:1"));
        QCOMPARE(screen->dashboard().scores.size(), size_t(1));
    }

    // The chosen plan is kept; the panel shows the day's chapters as buttons.
    void readingPlan()
    {
        HomeFixture f;
        auto* screen = f.open();
        QTRY_VERIFY(screen->planStatus() == HomeScreen::PlanStatus::ready);
        QTRY_VERIFY(screen->findChild<QLabel*>(QStringLiteral("readingPlanDay")));
        // Computes the expected day from today's date with the same function the plan uses, so the
        // test holds on any day of the year.
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("readingPlanDay"))->text(),
                 QStringLiteral("Day %1").arg(DailyReadingPlanRepository::dayNumberForDate(QDate::currentDate())));
        QVERIFY(!screen->findChildren<QPushButton*>(QStringLiteral("readingPlanChapter")).isEmpty());
        screen->findChild<QPushButton*>(QStringLiteral("readingPlanSegment.topical"))->click();
        QCOMPARE(screen->readingPlanKind(), ReadingPlanKind::topical);
        QCOMPARE(Preferences::shared().getString(ReadingPlanPreferenceStore::kKey), QStringLiteral("topical"));
        // A second screen on the same services starts with the topical plan, so the choice is read
        // back from the preferences and does not live in the first screen alone.
        auto* again = f.open();
        QCOMPARE(again->readingPlanKind(), ReadingPlanKind::topical);
    }

    // Switching the plan rebuilds the page under the learner: the view stays where it was, with
    // the plan's panel in it, and the pressed segment keeps the focus.
    void planSwitchKeepsTheView()
    {
        HomeFixture f;
        // The fixture's window is tall; at 520 pixels the page has to scroll, without which there
        // would be no position to keep.
        f.harness.window.resize(1000, 520);
        auto* screen = f.open();
        QTRY_VERIFY(HomeFixture::settled(screen) && screen->planStatus() == HomeScreen::PlanStatus::ready);
        auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("homeScroll"));
        // Waits for a finished layout with enough room to scroll. Before that the bar's range is
        // too small and would cut the position set below.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 400);
        auto* panel = screen->findChild<QWidget*>(QStringLiteral("homeReadingPlanPanel"));
        // The plan's panel at the top of the view, the page scrolled down to it.
        scroll->verticalScrollBar()->setValue(panel->mapTo(scroll->widget(), QPoint(0, 0)).y());
        QTest::qWait(20);
        // Read back from the bar instead of reusing the value passed in, since a scroll bar limits
        // its value to its range.
        const int before = scroll->verticalScrollBar()->value();
        QVERIFY(before > 0);
        auto* topical = screen->findChild<QPushButton*>(QStringLiteral("readingPlanSegment.topical"));
        topical->setFocus();
        QTest::mouseClick(topical, Qt::LeftButton);
        // A different button under the same name shows that the page was rebuilt. The old pointer
        // is only compared here, because the widget behind it may be gone.
        QTRY_VERIFY(screen->findChild<QPushButton*>(QStringLiteral("readingPlanSegment.topical")) != topical);
        QTRY_VERIFY(screen->planStatus() == HomeScreen::PlanStatus::ready);
        // Leaves time for a late scroll or layout step that could still move the view after the
        // plan is ready.
        QTest::qWait(50);
        QCOMPARE(scroll->verticalScrollBar()->value(), before);
        // The earlier panel belongs to the page before the rebuild, so it has to be looked up
        // again before it is measured against the viewport.
        panel = screen->findChild<QWidget*>(QStringLiteral("homeReadingPlanPanel"));
        const QRect shown(panel->mapTo(scroll->viewport(), QPoint(0, 0)), panel->size());
        QVERIFY(scroll->viewport()->rect().intersects(shown));
        // The pressed button was replaced too, so the focus must have been handed to its
        // successor.
        QCOMPARE(QApplication::focusWidget(), screen->findChild<QPushButton*>(QStringLiteral("readingPlanSegment.topical")));
    }

    // Dismissal is per account and survives a new card; a key change hides until read again.
    void placementInvitation()
    {
        TestHome home;
        // Uses a preferences file of its own instead of the shared store, so the stored key can be
        // checked directly.
        Preferences prefs(home.file("prefs.json"));
        PlacementInvitation card(&prefs, QStringLiteral("account:a"));
        QVERIFY(card.isOffered());
        card.findChild<QPushButton*>(QStringLiteral("placementSkip"))->click();
        QVERIFY(!card.isOffered());
        // The dismissal is stored under a fixed prefix followed by the identity key, which is what
        // keeps the accounts apart.
        QCOMPARE(prefs.getBool(QStringLiteral("placement-welcome-v1:account:a")), std::optional<bool>(true));
        // The same card moves to another account and back: b has dismissed nothing and gets the
        // offer, while a stays dismissed because its stored value is read again.
        card.setIdentityKey(QStringLiteral("account:b"));
        QVERIFY(card.isOffered());
        card.setIdentityKey(QStringLiteral("account:a"));
        QVERIFY(!card.isOffered());
        // Only a stored true counts as dismissed; an explicit false leaves the offer standing.
        prefs.setBool(QStringLiteral("placement-welcome-v1:account:c"), false);
        PlacementInvitation other(&prefs, QStringLiteral("account:c"));
        QVERIFY(other.isOffered());
        // Without preferences a dismissal could not be remembered, and the card makes no offer at
        // all.
        PlacementInvitation none(nullptr, QStringLiteral("account:d"));
        QVERIFY(!none.isOffered());
    }

    void sharePanel()
    {
        HomeFixture f;
        QrCodeView code(QStringLiteral("https://example.org/app"), 148, 8);
        // 21 modules a side is the smallest size a QR code can have.
        QVERIFY(code.modules() >= 21);
        // The hint adds the margin on both sides: 148 + 2 * 8 = 164.
        QCOMPARE(code.sizeHint(), QSize(164, 164));
        // The finder pattern's corner is dark, its inner ring light.
        QVERIFY(code.isDark(0, 0));
        QVERIFY(!code.isDark(1, 1));
        auto* panel = new SharePanel(&f.links, QStringLiteral("https://example.org/app"),
                                     QStringLiteral("https://example.org/give"));
        spawn(f.harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("share"), {}},
                                                                 RouteKind::page, panel)));
        QCoreApplication::processEvents();
        panel->findChild<QPushButton*>(QStringLiteral("shareDonate"))->click();
        // The message joins the panel's own prefix with the text of the exception FailingLinks
        // throws. It arrives through a task, hence the wait.
        QTRY_COMPARE(f.harness.snackText(), QStringLiteral("Could not open donation page: No browser."));

        // A build without addresses: a line in place of the code and no donate button.
        SharePanel bare(&f.links, QString(), QString());
        QVERIFY(!bare.findChild<QrCodeView*>());
        QCOMPARE(bare.findChild<QLabel*>(QStringLiteral("shareNoSite"))->text(),
                 QStringLiteral("No public page is configured for this build."));
        QVERIFY(!bare.findChild<QPushButton*>(QStringLiteral("shareDonate")));
    }

    void shots()
    {
        HomeFixture f;
        // The first callback opens the page and the second pops it again, so one fixture serves
        // for repeated pictures. A failing QTRY_VERIFY inside the lambda returns from the lambda
        // only, not from the test function.
        saveThemeShots(f.harness, QStringLiteral("home-guest"), [&] {
            auto* screen = f.open();
            QTRY_VERIFY(HomeFixture::settled(screen));
        }, [&] { f.harness.navigator().pop(); });
        // Added after the guest pictures, which therefore show a learner without activity.
        f.scores->recordGameScore(score("zidiz", 80, 6, 8, "2026-05-01T10:00:00Z"));
        UserBookmark mark = bookmark(27, 23, 1);
        mark.label = QStringLiteral("Psalm 23");
        f.bookmarks.list = {mark};
        // No change signal is needed here: the next open() creates a new screen, which starts from
        // the signed-in profile.
        f.profile.status = AccountStatus::signedIn;
        f.profile.userId = QStringLiteral("u-1");
        f.profile.displayName = QStringLiteral("Lydia");
        saveThemeShots(f.harness, QStringLiteral("home-dashboard"), [&] {
            auto* screen = f.open();
            QTRY_VERIFY(HomeFixture::settled(screen));
        }, [&] { f.harness.navigator().pop(); });
    }
};

ZYV_TEST_MAIN(TestHomeScreen)
} // namespace tst_home_screen
#include "tst_home_screen.moc"
