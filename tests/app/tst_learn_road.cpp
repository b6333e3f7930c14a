// Learn walked as a learner walks it in the application itself, over the real corpus and the
// shipped course pack: search a read-along, start a lesson, come back to the resume card; a lesson
// link opens its page at the position; the tutorial button opens the pack's tutorial.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/learn/learn_screen.h"
#include "features/learn/learn_state.h"
#include "features/learn/lesson_detail_screen.h"
#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/tutorial_help_button.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// These ids come from the course pack. The lesson's id starts with its course's id, but links and
// object names still need both.
const QString kGenesis = QStringLiteral("genesis-1-3-read-along");
const QString kSabbath = QStringLiteral("genesis-1-3-read-along-2-1");

// One running application for one test. push(), navigator() and snackText() come from FrameDriver;
// this type adds the window, the application and lookups that wait.
struct LearnRoad : FrameDriver {
    QWidget window;
    ZYVApp* app = nullptr;

    LearnRoad()
    {
        // Removes a server address left in the environment, so the application does not pick one
        // up from there.
        qunsetenv("ZYV_API_BASE_URL");
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(1280, 720));
    }
    // The destructor's body runs before the members are destroyed, so the application goes while
    // its window still exists.
    ~LearnRoad() { delete app; }

    // Polls until a visible T with the given name exists; an empty name accepts every T. If
    // several match, the last one found wins. Since found is cleared on each poll, a timeout
    // returns null, so callers check the result before using it.
    template <typename T>
    T* shown(const QString& name = {}) const
    {
        T* found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (T* w : window.findChildren<T*>(name))
                if (w->isVisible() && (name.isEmpty() || w->objectName() == name))
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Waits for the page and then for its data, because the screen is visible before its courses
    // have loaded and the tests read state().data() directly.
    LearnScreen* learn() const
    {
        auto* screen = shown<LearnScreen>();
        if (screen)
            waitUntil([screen] { return screen->state().hasLoaded(); });
        return screen;
    }
};

// Accepts a null row and gives an empty string if the row or its label is missing, so a comparison
// fails with a readable text instead of a crash.
QString subtitleOf(QWidget* row)
{
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("subtitle")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class TestLearnRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both the corpus and the course pack are needed; if either is missing, all tests of the
        // class are skipped.
        const QString data = qEnvironmentVariable("ZYV_DATA_DIR");
        if (!QFileInfo::exists(data + QStringLiteral("/assets/db/zyv.sqlite"))
            || !QFileInfo::exists(data + u'/' + kCoursePackAssetKey))
            QSKIP("the real corpus or the course pack is not built (scripts/build-corpus)");
    }

    void searchStartAndResume()
    {
        LearnRoad road;
        road.push(routes::learn);
        auto* screen = road.learn();
        QVERIFY(screen);
        // Tied to the course pack: adding or removing a course there changes this number.
        QCOMPARE(screen->state().data().courses.size(), size_t(5));
        screen->findChild<QToolButton*>(QStringLiteral("learnSearchToggle"))->click();
        screen->findChild<QLineEdit*>(QStringLiteral("learnSearchField"))->setText(QStringLiteral("read-along"));
        // Rows are found by object names built from the ids, here
        // "learn.search.course.genesis-1-3-read-along". The lesson rows below join course and
        // lesson with a dot.
        auto* courseRow = road.shown<QPushButton>(QStringLiteral("learn.search.course.") + kGenesis);
        QVERIFY(courseRow);
        courseRow->click();
        auto* lessonRow = road.shown<QPushButton>(QStringLiteral("learn.lesson.") + kGenesis + u'.' + kSabbath);
        QVERIFY(lessonRow);
        lessonRow->click();
        auto* page = road.shown<LessonDetailScreen>();
        QVERIFY(page);
        QCOMPARE(page->selectedLesson().title, QStringLiteral("The first sabbath."));
        // A read-along is read: its steps and the passage's link, labelled as the Reader labels it.
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("learnVideoMessage")));
        QVERIFY(page->findChildren<QLabel*>(QStringLiteral("lessonStep")).size() >= 3);
        // Waits for the chip, as its label may be filled in after the page is shown. The lesson
        // ending in "2-1" has to be labelled "Genesis 2:1".
        QVERIFY(waitUntil([&] {
            for (auto* chip : page->findChildren<AppLinkChip*>())
                if (chip->label() == QStringLiteral("Genesis 2:1"))
                    return true;
            return false;
        }));
        // click() runs directly connected handlers before it returns, so the progress is checked
        // at once, without a wait.
        page->findChild<QPushButton*>(QStringLiteral("lessonMarkStarted"))->click();
        QCOMPARE(page->currentProgress(), LessonProgress::inProgress);
        road.navigator().pop();
        QWidget* resume = nullptr;
        // Uses the same Learn screen as before the lesson: it stayed on the stack and has to pick
        // up the new progress after the pop.
        QVERIFY(waitUntil([&] {
            resume = screen->findChild<QWidget*>(QStringLiteral("learnResumeCard"));
            return resume && resume->isVisible();
        }));
        // The subtitle joins the course title and the lesson title with " - ", so it proves both
        // that the right course and the right lesson are resumed.
        QCOMPARE(subtitleOf(resume), QStringLiteral("Genesis 1-3 Read-along - The first sabbath."));
        QCOMPARE(screen->state().data().courses.front().id, kGenesis);   // in progress first
    }

    void lessonLinkOpensAtThePosition()
    {
        LearnRoad road;
        // The parts of the link are course, lesson and position, so the final "/95" has to arrive
        // as a start at 95 seconds.
        const auto target = AppLinkResolver::instance().resolve(QStringLiteral("zyv://lesson/") + kGenesis + u'/' + kSabbath
                                                                + QStringLiteral("/95"));
        QVERIFY(target);
        // Pushes exactly what the resolver returned, so the test covers the route's own reading of
        // the argument too.
        road.push(target->routeName, target->argument);
        auto* page = road.shown<LessonDetailScreen>();
        QVERIFY(page);
        QCOMPARE(page->selectedLesson().id, kSabbath);
        // Compared as an optional, so a page that opens without a position fails just as one with
        // a wrong position does.
        QCOMPARE(page->startSeconds(), std::optional<int>(95));
    }

    // The pack's tutorial is what the help button opens: its lesson page, with its text.
    void tutorialOpensItsLesson()
    {
        LearnRoad road;
        road.push(routes::learn);
        auto* screen = road.learn();
        QVERIFY(screen);
        auto* help = road.shown<TutorialHelpButton>();
        QVERIFY(help);
        help->click();
        // Checks the lesson's id along with visibility, so opening some other lesson does not
        // pass.
        QVERIFY(waitUntil([&] {
            auto* page = road.window.findChild<LessonDetailScreen*>();
            return page && page->isVisible() && page->selectedLesson().id == QStringLiteral("learn-lessons");
        }));
        // An empty snack text means that the button did not put up a message instead of, or along
        // with, the lesson.
        QVERIFY(road.snackText().isEmpty());
        QVERIFY(!road.window.findChild<LessonDetailScreen*>()->findChildren<QLabel*>(QStringLiteral("lessonStep")).isEmpty());
    }
};

ZYV_TEST_MAIN(TestLearnRoad)
#include "tst_learn_road.moc"
