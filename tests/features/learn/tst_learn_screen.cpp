/*
 * Drives the Learn screen as a user would, from the route argument to the lesson page, with a
 * scripted course catalog and lesson progress stored in a real SQLite file. LearnFixture registers
 * both repositories with the harness, pushes the screen as a page and hands it back while its
 * courses may still be loading, so tests wait for loaded() before they look up widgets by object
 * name. Progress records and catalog changes go in before the screen opens, or before an explicit
 * reload. Resume choice and search matching are also checked on plain data, without a screen.
 */
#include "core/learn/course_catalog_repository.h"
#include "core/links/link_route_args.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "features/learn/learn_screen.h"
#include "features/learn/learn_state.h"
#include "features/learn/lesson_detail_screen.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// Courses as a test lays them out; throws when told to.
class ScriptedCatalog final : public CourseCatalogRepository {
public:
    std::vector<CourseMetadata> list = builtInCourseCatalog();
    bool fail = false;
    // Counts failed calls too, as it is raised before the throw; a test can wait on it to know
    // that a reload has begun.
    int calls = 0;
    QCoro::Task<std::vector<CourseMetadata>> courses() override
    {
        ++calls;
        if (fail)
            throw std::runtime_error("catalog down");
        auto copy = list;
        co_return copy;
    }
};

// The time text must be one that UtcTime::parse accepts, because its result is dereferenced
// without a check.
UserLessonProgress progressRecord(const char* course, const char* lesson, const char* status, const char* updated)
{
    UserLessonProgress p;
    p.courseId = QString::fromUtf8(course);
    p.lessonId = QString::fromUtf8(lesson);
    p.status = QString::fromUtf8(status);
    p.updatedAt = *UtcTime::parse(QString::fromUtf8(updated));
    return p;
}

// Member order matters: the database needs the home folder, the progress repository needs the
// database, and the harness is given the addresses of both repositories. Destruction runs the
// other way, so the harness goes first, while everything it points to is still alive. The set-up
// lambda holds this, so a fixture has to stay where it was built.
struct LearnFixture {
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteLessonProgressRepository progress{*db};
    ScriptedCatalog catalog;
    FrameHarness harness{[this](ServiceContainer& s) {
        s.addValue<LessonProgressRepository>(entries::kLessonProgressRepository, &progress);
        s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, &catalog);
    }, QSize(1000, 700), true};

    // The same argument goes to the screen and into the route's settings. The push is spawned, not
    // awaited, so the test carries on with the page open, and one round of events lets the first
    // work start. The courses may still be loading on return.
    LearnScreen* open(const QVariant& argument = {})
    {
        auto* screen = learnScreenFromArgs(harness.services, argument);
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/learn"), argument},
                                                               RouteKind::page, screen)));
        QCoreApplication::processEvents();
        return screen;
    }
    // A failed load counts as loaded as well, which lets statusMessages() wait on it in both of
    // its rows.
    static bool loaded(LearnScreen* screen) { return screen->state().status() != LearnState::Status::loading; }
    // Null while another page is on top, so it serves both to wait for a lesson and to show that
    // none opened.
    LessonDetailScreen* lessonPage() const { return qobject_cast<LessonDetailScreen*>(harness.top()); }
};

// A missing row or label gives an empty string, so the comparison fails with a readable message
// where a null pointer would crash the run.
QString titleOf(QWidget* row)
{
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
    return label ? label->text() : QString();
}

QString subtitleOf(QWidget* row)
{
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("subtitle")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class TestLearnScreen : public QObject {
    Q_OBJECT
private slots:
    void lessonArgumentOpensOnce()
    {
        LearnFixture f;
        auto* screen = f.open(QVariant::fromValue(
            LessonRouteArgs{QStringLiteral("psalms-studies"), QStringLiteral("playlist-overview"), 95}));
        QTRY_VERIFY(f.lessonPage());
        QCOMPARE(f.lessonPage()->startSeconds(), std::optional<int>(95));
        QCOMPARE(f.lessonPage()->selectedLesson().title, QStringLiteral("Open the Psalms Studies playlist"));
        f.harness.navigator().pop();
        // Coming back to Learn loads the catalog a second time. This is the moment the route
        // argument could open the lesson again, so the check has to wait until that load is over.
        QTRY_VERIFY(f.catalog.calls >= 2 && LearnFixture::loaded(screen));
        // Gives an opening that was merely queued by the reload the chance to happen before the
        // top page is compared.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.harness.top(), screen);
    }

    // A lesson asked for after Learn's page was popped (its widgets live until deleted later)
    // does not open over the page below.
    void lessonAfterThePageLeft()
    {
        LearnFixture f;
        auto* below = new QWidget;
        spawn(f.harness.navigator().push(
            std::make_unique<Route>(RouteSettings{QStringLiteral("/below"), {}}, RouteKind::page, below)));
        // A course argument expands the course without opening a lesson, so Learn stays on top and
        // its lesson rows can be clicked.
        auto* screen = f.open(QVariant::fromValue(CourseRouteArgs{QStringLiteral("psalms-studies")}));
        QTRY_VERIFY(LearnFixture::loaded(screen));
        QCOMPARE(f.harness.top(), screen);
        // Becomes null by itself if the button is deleted, whereas a plain pointer would dangle.
        QPointer<QPushButton> row;
        for (auto* button : screen->findChildren<QPushButton*>()) {
            if (button->objectName().startsWith(QStringLiteral("learn.lesson.")))
                row = button;
        }
        QVERIFY(row);
        f.harness.navigator().pop();
        // The click follows the pop at once: a deferred delete needs the event loop, so the button
        // is still there to receive it. Only afterwards are events processed, to let any wrongly
        // opened page appear.
        row->click();
        QCoreApplication::processEvents();
        QVERIFY(!f.lessonPage());
        QCOMPARE(f.harness.top(), below);
    }

    // Three arguments that must end alike: a lesson id the course lacks, the bare course id as
    // text, and a course argument. Each expands Psalms Studies and opens no lesson page.
    void unknownLessonAndTextArgument_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::newRow("unknown lesson") << QVariant::fromValue(
            LessonRouteArgs{QStringLiteral("psalms-studies"), QStringLiteral("missing"), std::nullopt});
        QTest::newRow("text") << QVariant(QStringLiteral("psalms-studies"));
        QTest::newRow("course") << QVariant::fromValue(CourseRouteArgs{QStringLiteral("psalms-studies")});
    }
    void unknownLessonAndTextArgument()
    {
        QFETCH(QVariant, argument);
        LearnFixture f;
        auto* screen = f.open(argument);
        QTRY_VERIFY(LearnFixture::loaded(screen));
        auto* card = screen->findChild<QWidget*>(QStringLiteral("learn.course.psalms-studies"));
        QVERIFY(card);
        QVERIFY(card->property("startsExpanded").toBool());
        QVERIFY(card->findChild<QWidget*>(QStringLiteral("learnCourseLessons"))->isVisible());
        auto* other = screen->findChild<QWidget*>(QStringLiteral("learn.course.bible-read-along"));
        QVERIFY(!other->property("startsExpanded").toBool());
        // Covers all push buttons on the screen, not just lesson rows; one without the property
        // reads as false and passes.
        for (auto* row : screen->findChildren<QPushButton*>())
            QVERIFY(!row->property("highlighted").toBool());
        QCOMPARE(f.harness.top(), screen);
    }

    void resumeCardAndBuiltInGuard()
    {
        LearnFixture f;
        // Every built-in lesson is "playlist-overview": the record counts only for its own course.
        f.progress.saveLessonProgress(progressRecord("psalms-studies", "playlist-overview", "inProgress", "2026-12-01T11:00:00Z"));
        auto* screen = f.open();
        QTRY_VERIFY(LearnFixture::loaded(screen));
        auto* resume = screen->findChild<QWidget*>(QStringLiteral("learnResumeCard"));
        QVERIFY(resume);
        QCOMPARE(titleOf(resume), QStringLiteral("Continue lesson"));
        QCOMPARE(subtitleOf(resume), QStringLiteral("Psalms Studies - Open the Psalms Studies playlist"));
        const auto& courses = screen->state().data().courses;
        // search_data() expects the Psalms lesson last of the five, so its first place here comes
        // from the progress record and not from the catalog order.
        QCOMPARE(courses.front().id, QStringLiteral("psalms-studies"));   // in progress first
        auto* psalms = screen->findChild<QWidget*>(QStringLiteral("learn.course.psalms-studies"));
        // A lesson in progress counts as active and not as complete, hence 0 of 1 complete with 1
        // active.
        QCOMPARE(subtitleOf(psalms->findChild<QPushButton*>(QStringLiteral("learnCourseHeader"))),
                 QStringLiteral("In progress - 0/1 complete - 1 active"));
        auto* torah = screen->findChild<QWidget*>(QStringLiteral("learn.course.torah-portion-studies"));
        // This course has a lesson with the same id as the saved record; matching on the lesson id
        // alone would show it as in progress too.
        QCOMPARE(subtitleOf(torah->findChild<QPushButton*>(QStringLiteral("learnCourseHeader"))),
                 QStringLiteral("Not started - 0/1 complete"));
    }

    void resumePicksTheLatest()
    {
        LearnData data;
        data.courses = builtInCourseCatalog();
        // The built-in course has a single lesson, so a copy under another id supplies the second
        // candidate.
        data.courses[0].lessons.push_back(data.courses[0].lessons[0]);
        data.courses[0].lessons[1].id = QStringLiteral("second");
        const QString course = data.courses[0].id;
        data.rowsByCourse[course].insert(QStringLiteral("playlist-overview"),
                                         progressRecord("hebrew-getting-started", "playlist-overview", "inProgress", "2026-12-01T10:00:00Z"));
        data.rowsByCourse[course].insert(QStringLiteral("second"),
                                         progressRecord("hebrew-getting-started", "second", "inProgress", "2026-12-01T11:00:00Z"));
        // Both lessons are in progress, and 11:00 is later than 10:00, so "second" wins. Once it
        // is completed the older one takes over, and with both completed there is no target at
        // all.
        QCOMPARE(data.resumeTarget()->lesson.id, QStringLiteral("second"));
        data.rowsByCourse[course][QStringLiteral("second")].status = QStringLiteral("completed");
        QCOMPARE(data.resumeTarget()->lesson.id, QStringLiteral("playlist-overview"));
        data.rowsByCourse[course][QStringLiteral("playlist-overview")].status = QStringLiteral("completed");
        QVERIFY(!data.resumeTarget());
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("courses");
        QTest::addColumn<QStringList>("lessons");
        // A query of blanks finds nothing; it does not match everything.
        QTest::newRow("blanks") << "   " << QStringList() << QStringList();
        // Matching ignores case, and one query can hit a course title and a lesson title at the
        // same time.
        QTest::newRow("PSALM") << "PSALM" << QStringList{"psalms-studies"} << QStringList{"Open the Psalms Studies playlist"};
        QTest::newRow("descriptions not searched") << "foundational" << QStringList() << QStringList();
        // "open the" occurs in the lesson titles but in no course title, so the course list stays
        // empty. The comparison includes the order of the lessons.
        QTest::newRow("lessons only") << "open the" << QStringList()
                                      << QStringList{"Open the Hebrew Getting Started playlist", "Open the Bible Read-along playlist",
                                                     "Open the Torah Portion Studies playlist", "Open the Haftarah Portion Studies playlist",
                                                     "Open the Psalms Studies playlist"};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, courses);
        QFETCH(QStringList, lessons);
        const auto results = LearnSearchResults::from(builtInCourseCatalog(), query);
        QStringList courseIds, lessonTitles;
        for (const auto& c : results.courses)
            courseIds << c.id;
        for (const auto& hit : results.lessons)
            lessonTitles << hit.lesson.title;
        QCOMPARE(courseIds, courses);
        QCOMPARE(lessonTitles, lessons);
    }

    void searchPanel()
    {
        LearnFixture f;
        auto* screen = f.open();
        QTRY_VERIFY(LearnFixture::loaded(screen));
        auto* toggle = screen->findChild<QToolButton*>(QStringLiteral("learnSearchToggle"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Search courses and lessons"));
        toggle->click();
        QVERIFY(screen->isSearchOpen());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Close lesson search"));
        auto* field = screen->findChild<QLineEdit*>(QStringLiteral("learnSearchField"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Search courses and lessons"));
        field->setText(QStringLiteral("   "));
        // Checked at once, without waiting: a blank query must leave the results hidden, not show
        // the no-match message that "zzz" brings.
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("learnSearchResults"))->isVisible());
        field->setText(QStringLiteral("zzz"));
        QTRY_VERIFY(screen->findChild<QLabel*>(QStringLiteral("learnNoMatches")));
        field->setText(QStringLiteral("psalm"));
        QWidget* courseRow = nullptr;
        // The rows appear some time after the text is set, so the lookup is repeated until it
        // succeeds, and the assignment inside the condition keeps the row found. The extra
        // parentheses hold the assignment together as one condition.
        QTRY_VERIFY((courseRow = screen->findChild<QWidget*>(QStringLiteral("learn.search.course.psalms-studies"))));
        QCOMPARE(subtitleOf(courseRow), QStringLiteral("1 lessons"));
        // Choosing a course closes the panel, clears the field and expands that course on the
        // Learn page; no lesson page opens.
        static_cast<QPushButton*>(courseRow)->click();
        QVERIFY(!screen->isSearchOpen());
        QCOMPARE(field->text(), QString());
        QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("learn.course.psalms-studies"))->property("startsExpanded").toBool());

        toggle->click();
        field->setText(QStringLiteral("psalm"));
        QWidget* lessonRow = nullptr;
        // The row's name holds only the lesson id, which the built-in courses share. "psalm"
        // leaves a single lesson in the results, so the name is unambiguous here; with "open the"
        // five rows would carry it.
        QTRY_VERIFY((lessonRow = screen->findChild<QWidget*>(QStringLiteral("learn.search.lesson.playlist-overview"))));
        static_cast<QPushButton*>(lessonRow)->click();
        QTRY_VERIFY(f.lessonPage());
        QCOMPARE(f.lessonPage()->selectedLesson().title, QStringLiteral("Open the Psalms Studies playlist"));
    }

    // A lesson's picture shows when it loads; a missing one, or an address that is not http, keeps
    // the play icon.
    void thumbnails()
    {
        FakeHttpServer server;
        // Twice the width of the 56 by 36 thumbnail but not of the same shape: fitted whole it
        // would come out as 56 by 20, so the size checked below shows that the box is filled.
        QImage image(112, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        server.serveFile(QStringLiteral("/thumb.png"), png);
        server.respond(QStringLiteral("GET"), QStringLiteral("/missing.png"), 404, QByteArray("no"), QStringLiteral("text/plain"));
        LearnFixture f;
        // The last course and its first lesson serve as templates; the loop below changes only the
        // id and the picture address, so the three lessons differ in nothing else.
        CourseMetadata course = f.catalog.list.back();
        LessonMetadata lesson = course.lessons.front();
        course.lessons.clear();
        const std::vector<std::pair<QString, QString>> lessons{
            {QStringLiteral("shown"), server.urlOf(QStringLiteral("/thumb.png"))},
            {QStringLiteral("missing"), server.urlOf(QStringLiteral("/missing.png"))},
            {QStringLiteral("file"), QStringLiteral("file:///etc/hostname")}};
        for (const auto& [id, url] : lessons) {
            lesson.id = id;
            lesson.thumbnailUrl = url;
            course.lessons.push_back(lesson);
        }
        f.catalog.list = {course};
        // The bare course id expands the course, as in unknownLessonAndTextArgument().
        auto* screen = f.open(QVariant(course.id));
        QTRY_VERIFY(LearnFixture::loaded(screen));
        // Looks the label up anew on each call, by a row name such as
        // "learn.lesson.psalms-studies.shown", so no pointer is kept across a rebuild of the rows.
        // Null means there is no row or no picture label in it.
        auto thumbOf = [&](const char* id) {
            auto* row = screen->findChild<QWidget*>(QStringLiteral("learn.lesson.") + course.id + u'.' + QLatin1String(id));
            return row ? row->findChild<QLabel*>(QStringLiteral("learnLessonThumbnail")) : nullptr;
        };
        QVERIFY(thumbOf("shown") && thumbOf("missing"));
        // An address that is not http gets no picture label at all, while a failed download has
        // its label but never marks it as loaded.
        QVERIFY(!thumbOf("file"));
        QTRY_VERIFY(thumbOf("shown")->property("loaded").toBool());
        QCOMPARE(thumbOf("shown")->pixmap().deviceIndependentSize().toSize(), QSize(56, 36));
        // Waiting for the request first gives the last check its meaning: before the server was
        // asked, "not loaded" would hold for any picture.
        QTRY_COMPARE(server.requestsTo(QStringLiteral("/missing.png")), 1);
        QCoreApplication::processEvents();
        QVERIFY(!thumbOf("missing")->property("loaded").toBool());
    }

    void statusMessages_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("title");
        QTest::newRow("catalog fails") << true << "Courses are unavailable";
        QTest::newRow("no course") << false << "No courses yet";
    }
    void statusMessages()
    {
        QFETCH(bool, fail);
        QFETCH(QString, title);
        LearnFixture f;
        f.catalog.fail = fail;
        // The list is emptied for both rows, so the titles differ only because one catalog throws
        // and the other answers with no courses.
        f.catalog.list.clear();
        auto* screen = f.open();
        QTRY_VERIFY(LearnFixture::loaded(screen));
        QLabel* shown = nullptr;
        QTRY_VERIFY((shown = screen->findChild<QLabel*>(QStringLiteral("learnStatusTitle"))));
        QCOMPARE(shown->text(), title);
        if (fail) {
            // A later reload that succeeds shows the courses.
            f.catalog.fail = false;
            f.catalog.list = builtInCourseCatalog();
            // The failure must not stick: the same screen, still open, has to replace its message
            // with the course cards.
            screen->state().reload();
            QTRY_VERIFY(screen->findChild<QWidget*>(QStringLiteral("learn.course.psalms-studies")));
        }
    }

    void shots()
    {
        LearnFixture f;
        // One course in progress and one completed, with the rest untouched, put all three states
        // in the picture.
        f.progress.saveLessonProgress(progressRecord("psalms-studies", "playlist-overview", "inProgress", "2026-12-01T11:00:00Z"));
        f.progress.saveLessonProgress(progressRecord("torah-portion-studies", "playlist-overview", "completed", "2026-12-01T09:00:00Z"));
        const auto openLoaded = [&f](const QVariant& argument) {
            auto* screen = f.open(argument);
            // QTRY_VERIFY cannot be used here, as it leaves with a bare return and this lambda
            // returns a pointer. A timeout is recorded as a failure, but the screen is still
            // returned.
            if (!waitUntil([screen] { return LearnFixture::loaded(screen); }))
                QTest::qFail("the courses did not load", __FILE__, __LINE__);
            return screen;
        };
        // Takes the page off again, so the next shot opens a new screen.
        const auto close = [&f] { f.harness.navigator().pop(); };
        saveThemeShots(f.harness, QStringLiteral("learn-courses"),
                       [&] { openLoaded(QVariant(QStringLiteral("psalms-studies"))); }, close);
        saveThemeShots(f.harness, QStringLiteral("learn-search"), [&] {
            auto* screen = openLoaded({});
            screen->findChild<QToolButton*>(QStringLiteral("learnSearchToggle"))->click();
            // "st" is found in every lesson title, since each ends in "playlist", and in course
            // names with "Studies", so the shot shows both kinds of result.
            screen->findChild<QLineEdit*>(QStringLiteral("learnSearchField"))->setText(QStringLiteral("st"));
        }, close);
    }
};

ZYV_TEST_MAIN(TestLearnScreen)
#include "tst_learn_screen.moc"
