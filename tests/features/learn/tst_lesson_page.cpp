#include "core/learn/course_catalog_repository.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/preferences/preferences.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "features/learn/lesson_detail_screen.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/route_observer.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <limits>

using namespace zyv;
using namespace zyv::test;

namespace {

// The real store, whose writes fail when told to.
class FailableProgress final : public LessonProgressRepository {
public:
    explicit FailableProgress(UserDatabase& db) : m_real(db) {}
    bool failSaves = false;
    std::optional<UserLessonProgress> lessonProgress(const QString& id) override { return m_real.lessonProgress(id); }
    std::vector<UserLessonProgress> lessonProgressForCourse(const QString& id) override
    {
        return m_real.lessonProgressForCourse(id);
    }
    std::vector<UserLessonProgress> allLessonProgress() override { return m_real.allLessonProgress(); }
    void saveLessonProgress(const UserLessonProgress& p) override
    {
        if (failSaves)
            throw std::runtime_error("disk full");
        m_real.saveLessonProgress(p);
    }
    int mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& p, const UserDataGuard& g) override
    {
        return m_real.mergeLessonProgressGuarded(p, g);
    }

private:
    SqliteLessonProgressRepository m_real;
};

const UtcTime kEarlier = *UtcTime::parse(QStringLiteral("2026-11-01T08:00:00Z"));

struct LessonFixture {
    explicit LessonFixture(bool withSupport = false) : withSupport(withSupport) {}
    bool withSupport;
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    FailableProgress progress{*db};
    Preferences prefs{home.file("prefs.json")};
    FrameHarness harness{[this](ServiceContainer& s) {
        if (withSupport) {
            // No server: the engine keeps its counts locally.
            s.addNotifying<SupportPromptController>(entries::kSupportPromptController, [this](ServiceContainer&) {
                return std::make_shared<SupportPromptController>(
                    std::make_shared<SupportPromptService>(ZYVApiConfig::forBaseUrl(QString())), prefs);
            });
        }
        // Entries in number order: the support engine comes before the display settings.
        addDisplaySettings(s);
        s.addValue<LessonProgressRepository>(entries::kLessonProgressRepository, &progress);
    }, QSize(1000, 700), false};
    CourseMetadata course = builtInCourseCatalog().back();   // psalms-studies

    LessonDetailScreen* open()
    {
        auto* page = new LessonDetailScreen(harness.services, course, course.lessons.front());
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{LessonDetailScreen::kRouteName, {}},
                                                               RouteKind::page, page)));
        QCoreApplication::processEvents();
        return page;
    }
    void seed(const char* courseId, const char* status, bool started, bool completed)
    {
        UserLessonProgress p;
        p.lessonId = QStringLiteral("playlist-overview");
        p.courseId = QString::fromUtf8(courseId);
        p.status = QString::fromUtf8(status);
        if (started)
            p.startedAt = kEarlier;
        if (completed)
            p.completedAt = kEarlier;
        p.updatedAt = kEarlier;
        progress.saveLessonProgress(p);
    }
};

QPushButton* buttonOf(QWidget* page, const char* name)
{
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
}

QString progressLine(QWidget* page)
{
    return page->findChild<QLabel*>(QStringLiteral("lessonProgressLine"))->accessibleName();
}

} // namespace

class TestLessonPage : public QObject {
    Q_OBJECT
private slots:
    void writes_data()
    {
        QTest::addColumn<QString>("seeded");     // "": no record; else "course/status"
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("startedAt");      // 0 none, 1 the earlier time, 2 now
        QTest::addColumn<bool>("completedAt");
        QTest::newRow("no record, started") << "" << "Not started" << "lessonMarkStarted" << "inProgress" << 2 << false;
        QTest::newRow("completed to started") << "psalms-studies/completed" << "Completed" << "lessonMarkStarted"
                                              << "inProgress" << 1 << false;
        QTest::newRow("started to not started") << "psalms-studies/inProgress" << "Started" << "lessonMarkNotStarted"
                                                << "notStarted" << 0 << false;
        QTest::newRow("started to completed") << "psalms-studies/inProgress" << "Started" << "lessonMarkCompleted"
                                              << "completed" << 1 << true;
        // Another built-in course's record of the same lesson id is not this course's progress.
        QTest::newRow("other course's record") << "bible-read-along/completed" << "Not started" << "lessonMarkStarted"
                                               << "inProgress" << 2 << false;
    }
    void writes()
    {
        QFETCH(QString, seeded);
        QFETCH(QString, shownBefore);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(int, startedAt);
        QFETCH(bool, completedAt);
        LessonFixture f;
        if (!seeded.isEmpty()) {
            const auto parts = seeded.split(u'/');
            f.seed(qPrintable(parts[0]), qPrintable(parts[1]), parts[1] != u"notStarted", parts[1] == u"completed");
        }
        auto* page = f.open();
        QCOMPARE(progressLine(page), QStringLiteral("Progress: ") + shownBefore);
        const auto before = UtcTime::now();
        buttonOf(page, qPrintable(button))->click();
        const auto record = f.progress.lessonProgress(QStringLiteral("playlist-overview"));
        QVERIFY(record);
        QCOMPARE(record->courseId, QStringLiteral("psalms-studies"));
        QCOMPARE(record->status, status);
        QVERIFY(record->updatedAt >= before);
        switch (startedAt) {
        case 0: QVERIFY(!record->startedAt); break;
        case 1: QCOMPARE(record->startedAt, std::optional<UtcTime>(kEarlier)); break;
        case 2: QCOMPARE(record->startedAt, std::optional<UtcTime>(record->updatedAt)); break;
        }
        QCOMPARE(record->completedAt.has_value(), completedAt);
        QCOMPARE(progressLine(page), QStringLiteral("Progress: ") + lessonProgressLabel(lessonProgressFromName(status)));
        QVERIFY(!buttonOf(page, qPrintable(button))->isEnabled());
    }

    void buttonsFollowTheProgress()
    {
        LessonFixture f;
        auto* page = f.open();
        QVERIFY(buttonOf(page, "lessonMarkStarted")->isEnabled());
        QVERIFY(buttonOf(page, "lessonMarkCompleted")->isEnabled());
        QVERIFY(!buttonOf(page, "lessonMarkNotStarted")->isEnabled());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("learnVideoMessage"))->text(),
                 QStringLiteral("This lesson does not have an embedded video yet."));
    }

    void failingSaveChangesNothing()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        auto* page = f.open();
        f.progress.failSaves = true;
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(f.harness.snackText(), QStringLiteral("Could not save lesson progress. Please try again."));
        QCOMPARE(progressLine(page), QStringLiteral("Progress: Started"));
        QVERIFY(buttonOf(page, "lessonMarkCompleted")->isEnabled());
        QCOMPARE(f.progress.lessonProgress(QStringLiteral("playlist-overview"))->status, QStringLiteral("inProgress"));
    }

    // A completed lesson is a completed learning session for the support engine; other writes are not.
    void completionCountsASession()
    {
        LessonFixture f(true);
        auto& engine = f.harness.services.get<SupportPromptController>();
        engine.setProfile(UserAccessProfile::signedOut());
        QVERIFY(engine.isLoaded());
        auto* page = f.open();
        buttonOf(page, "lessonMarkStarted")->click();
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(0));
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(1));
        // A failed write counts nothing.
        buttonOf(page, "lessonMarkNotStarted")->click();
        f.progress.failSaves = true;
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(1));
    }

    // The video stops when another page covers the lesson and when the app leaves the foreground.
    void pausesWhenCoveredOrInBackground()
    {
        LessonFixture f;
        f.harness.navigator().addObserver(&appRouteObserver());
        auto* page = f.open();
        QVERIFY(page->isVisible());
        const int before = page->pauseCount();
        spawn(f.harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("cover"), {}},
                                                                 RouteKind::page, new QWidget)));
        QCoreApplication::processEvents();
        QCOMPARE(page->pauseCount(), before + 1);
        f.harness.navigator().pop();
        QCoreApplication::processEvents();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(page->pauseCount(), before + 2);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(page->pauseCount(), before + 2);
        f.harness.navigator().removeObserver(&appRouteObserver());
    }

    void shots()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        saveThemeShots(f.harness, QStringLiteral("lesson-page"), [&] { f.open(); },
                       [&] { f.harness.navigator().pop(); });
    }

    void timestampLinks_data()
    {
        QTest::addColumn<double>("position");   // -1: none
        QTest::addColumn<QString>("tail");
        QTest::newRow("95.5") << 95.5 << "/96";
        QTest::newRow("half rounds away from zero") << 0.5 << "/1";
        QTest::newRow("100000") << 100000.0 << "/86400";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "/0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "/0";
        QTest::newRow("negative") << -3.0 << "/0";
        QTest::newRow("none") << -1.0 << "/0";
    }
    void timestampLinks()
    {
        QFETCH(double, position);
        QFETCH(QString, tail);
        const auto at = position == -1.0 ? std::nullopt : std::optional<double>(position);
        QCOMPARE(lessonTimestampAppLink(QStringLiteral("psalms-studies"), QStringLiteral("playlist-overview"), at),
                 QStringLiteral("zyv://lesson/psalms-studies/playlist-overview") + tail);
    }

    void pageActions()
    {
        LessonFixture f;
        auto* page = f.open();
        auto* actions = page->findChild<PageActionsButton*>(QStringLiteral("lessonPageActions"));
        QVERIFY(actions);
        QCOMPARE(actions->toolTip(), QStringLiteral("Page actions"));
        const auto targets = actions->visibleTargets();
        QCOMPARE(targets.size(), size_t(2));
        QCOMPARE(targets[0].resolveAppLink(), QStringLiteral("zyv://lesson/psalms-studies/playlist-overview"));
        QCOMPARE(targets[1].label, QStringLiteral("Open the Psalms Studies playlist timestamp"));
        QCOMPARE(targets[1].resolveAppLink(), QStringLiteral("zyv://lesson/psalms-studies/playlist-overview/0"));
    }

    void selectionResets()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        auto second = f.course.lessons.front();
        second.id = QStringLiteral("second-lesson");
        second.title = QStringLiteral("Second lesson");
        second.order = 2;
        f.course.lessons.push_back(second);
        auto* page = new LessonDetailScreen(f.harness.services, f.course, f.course.lessons.front(), 95);
        spawn(f.harness.navigator().push(std::make_unique<Route>(RouteSettings{LessonDetailScreen::kRouteName, {}},
                                                                 RouteKind::page, page)));
        QCoreApplication::processEvents();
        QCOMPARE(progressLine(page), QStringLiteral("Progress: Started"));
        auto* row = page->findChild<QPushButton*>(QStringLiteral("lessonCourseVideo.second-lesson"));
        QVERIFY(row);
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("lessonCourseVideo.playlist-overview"))->property("selected").toBool());
        row->click();
        QCOMPARE(page->selectedLesson().id, QStringLiteral("second-lesson"));
        QVERIFY(!page->startSeconds());
        QTRY_COMPARE(progressLine(page), QStringLiteral("Progress: Not started"));
        QCOMPARE(page->findChild<PageActionsButton*>(QStringLiteral("lessonPageActions"))->visibleTargets()[0].resolveAppLink(),
                 QStringLiteral("zyv://lesson/psalms-studies/second-lesson"));
    }

    void descriptionSummary_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("summary");
        QTest::newRow("blank lines first") << "\n   \r\nIntroduction\nMore" << "Introduction";
        QTest::newRow("one line") << "  In the beginning  " << "In the beginning";
        QTest::newRow("blank") << " \n\t" << "";
    }
    void descriptionSummary()
    {
        QFETCH(QString, description);
        QFETCH(QString, summary);
        QCOMPARE(lessonDescriptionSummary(description), summary);
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("95") << qint64(95) << "1:35";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        QTest::newRow("100000") << qint64(100000) << "27:46:40";
        QTest::newRow("negative") << qint64(-5) << "0:00";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(compactLessonDuration(seconds), text);
    }
};

ZYV_TEST_MAIN(TestLessonPage)
#include "tst_lesson_page.moc"
