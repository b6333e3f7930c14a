// Page arrow steps, the loading message, and the tutorial help button with its lesson lookup.
#include "support/course_fixtures.h"
#include "support/frame_harness.h"
#include "core/learn/course_catalog_repository.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/page_arrow_navigation.h"
#include "shared/widgets/tutorial_help_button.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QComboBox>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// What the page's two step callbacks were asked to do, in order. A delay above zero keeps each
// step pending for that long, which is how a test makes the page busy.
struct Steps {
    std::vector<std::pair<char, int>> taken;   // 'v' or 'h', step
    std::chrono::milliseconds delay = 0ms;
};

// Logs the step before it waits, so the count rises as soon as the key is handled, even while the
// step is still running. Without a delay it finishes without suspending.
QCoro::Task<> recordStep(Steps* steps, char axis, int step)
{
    steps->taken.emplace_back(axis, step);
    if (steps->delay > 0ms)
        co_await QCoro::sleepFor(steps->delay);
}

// A shown page with four kinds of focusable widget inside it, for pressing keys and reading back
// which ones became steps and which ones reached the widget.
struct ArrowPage {
    FrameHarness harness;
    Steps steps;
    PageArrowNavigation* page = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* field = nullptr;
    QSpinBox* spin = nullptr;
    QComboBox* combo = nullptr;

    ArrowPage()
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        list = new QListWidget;
        list->addItems({"one", "two", "three"});
        // The middle row is current, so an arrow key that reached the list would show as a move in
        // either direction.
        list->setCurrentRow(1);
        field = new QLineEdit(QStringLiteral("some text"));
        spin = new QSpinBox;
        combo = new QComboBox;
        // Being editable gives the combo box an inner line edit, which is where typed keys and the
        // focus go.
        combo->setEditable(true);
        combo->addItems({"a", "b"});
        layout->addWidget(list);
        layout->addWidget(field);
        layout->addWidget(spin);
        layout->addWidget(combo);
        // The callbacks keep this bare pointer, so an ArrowPage must stay where it was built; a
        // copy would still record into the first one's steps.
        Steps* s = &steps;
        page = new PageArrowNavigation(
            content, [s](int step) { return recordStep(s, 'v', step); }, [s](int step) { return recordStep(s, 'h', step); });
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/read"), {}}, RouteKind::page, page)));
        QCoreApplication::processEvents();
        harness.window.activateWindow();
        // Focus follows the active window, and activation may arrive from the platform a little
        // after the request.
        QTest::qWait(10);
    }

    // A key press as the platform delivers it: to the focused widget, through the application.
    void press(int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        QWidget* target = QApplication::focusWidget();
        // A failed QVERIFY returns from press only. The calling test is marked as failed but runs
        // on to its next line.
        QVERIFY(target);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &event);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &release);
    }
};

// Courses as a test lays them out; throws when told to.
class FakeCatalog final : public CourseCatalogRepository {
public:
    // Read when courses() gets past its delay, so a test can fill it after registering the
    // catalog.
    std::vector<CourseMetadata> list;
    bool fail = false;
    std::chrono::milliseconds delay = 0ms;
    QCoro::Task<std::vector<CourseMetadata>> courses() override
    {
        // The wait comes before the failure, so a failing catalog also keeps its caller waiting
        // first.
        if (delay > 0ms)
            co_await QCoro::sleepFor(delay);
        if (fail)
            throw std::runtime_error("No Internet Access.");
        auto copy = list;
        co_return copy;
    }
};

LessonMetadata lesson(const char* id, std::optional<QString> video, QStringList links = {})
{
    return test::lessonOf(id, std::move(video), std::move(links));
}

using test::courseOf;

} // namespace

class TestSharedComponents : public QObject {
    Q_OBJECT
private slots:
    void arrowsStep()
    {
        ArrowPage p;
        p.list->setFocus();
        QTRY_VERIFY(p.list->hasFocus());
        p.press(Qt::Key_Down);
        p.press(Qt::Key_Up);
        p.press(Qt::Key_Left);
        p.press(Qt::Key_Right);
        // Without a delay each step is over before the next press, so none of the four is
        // swallowed as coming during a busy step.
        QTRY_COMPARE(p.steps.taken.size(), size_t(4));
        // Down and Right step forward with 1, Up and Left step back with −1, each on its own axis.
        QCOMPARE(p.steps.taken, (std::vector<std::pair<char, int>>{{'v', 1}, {'v', -1}, {'h', -1}, {'h', 1}}));
        QCOMPARE(p.list->currentRow(), 1);   // the list never saw them
    }

    // No widget is given the focus here. The page must take it when shown, on itself or on
    // something inside it, or the first arrow key would have no effect.
    void firstShowTakesFocus()
    {
        ArrowPage p;
        QTRY_VERIFY(QApplication::focusWidget());
        QVERIFY(p.page == QApplication::focusWidget() || p.page->isAncestorOf(QApplication::focusWidget()));
        p.press(Qt::Key_Down);
        QTRY_COMPARE(p.steps.taken.size(), size_t(1));
    }

    // Keys the page must leave alone: arrows with a modifier, keys that are not arrows, and plain
    // arrows while the focus is in a widget that needs them for editing. Flags and keys travel as
    // int and are turned back in passedOn.
    void passedOn_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::newRow("shift") << "list" << int(Qt::ShiftModifier) << int(Qt::Key_Down);
        QTest::newRow("control") << "list" << int(Qt::ControlModifier) << int(Qt::Key_Down);
        QTest::newRow("alt") << "list" << int(Qt::AltModifier) << int(Qt::Key_Right);
        QTest::newRow("other key") << "list" << 0 << int(Qt::Key_PageDown);
        QTest::newRow("line edit") << "field" << 0 << int(Qt::Key_Left);
        QTest::newRow("spin box") << "spin" << 0 << int(Qt::Key_Up);
        QTest::newRow("editable combo") << "combo" << 0 << int(Qt::Key_Down);
    }
    void passedOn()
    {
        QFETCH(QString, focus);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        ArrowPage p;
        QWidget* target = focus == QLatin1String("list")    ? static_cast<QWidget*>(p.list)
                          : focus == QLatin1String("field") ? static_cast<QWidget*>(p.field)
                          : focus == QLatin1String("spin")  ? static_cast<QWidget*>(p.spin)
                                                            : static_cast<QWidget*>(p.combo);
        target->setFocus();
        // The editable combo box may hand its focus to the inner line edit, so a focused
        // descendant counts as well.
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
        // A known caret place inside the text, so that Left has room to move and must end at 3.
        p.field->setCursorPosition(4);
        p.press(key, Qt::KeyboardModifiers(modifiers));
        // A step that should not happen cannot be waited for, so this allows a little time for a
        // late one to show up.
        QTest::qWait(20);
        QVERIFY(p.steps.taken.empty());
        if (focus == QLatin1String("field"))
            QCOMPARE(p.field->cursorPosition(), 3);   // the caret moved
        // Covers the shift and control rows: the list starts at row 1 and Down takes it to row 2.
        // The alt and page-down rows only check that no step was taken.
        if (focus == QLatin1String("list") && key == Qt::Key_Down)
            QCOMPARE(p.list->currentRow(), 2);   // the list had it
    }

    void repeatsWhileBusy()
    {
        ArrowPage p;
        // Keeps the first step running while the presses below arrive.
        p.steps.delay = 120ms;
        p.list->setFocus();
        QTRY_VERIFY(p.list->hasFocus());
        p.press(Qt::Key_Down);
        // Compared without waiting, since the step is logged within the key press itself.
        QCOMPARE(p.steps.taken.size(), size_t(1));
        QVERIFY(p.page->isBusy());
        for (int i = 0; i < 5; ++i)
            p.press(Qt::Key_Down, {}, /*repeat=*/true);
        // The other axis is blocked too: one running step holds back both callbacks.
        p.press(Qt::Key_Right);
        QCOMPARE(p.steps.taken.size(), size_t(1));   // swallowed, not passed to the list
        QCOMPARE(p.list->currentRow(), 1);
        QTRY_VERIFY(!p.page->isBusy());
        // An auto-repeated press steps again once the page is idle, so holding a key down keeps
        // paging, one finished step at a time. It is the running step that blocks a repeat, not
        // the repeat flag.
        p.press(Qt::Key_Down, {}, /*repeat=*/true);
        QCOMPARE(p.steps.taken.size(), size_t(2));
    }

    void coveredByDialog()
    {
        ArrowPage p;
        // Spawned and not awaited, because the dialog has to stay open for the rest of the test.
        spawn(showAppDialog(p.page, QStringLiteral("Over the page"), QString(), {{QStringLiteral("OK"), 1, true}}));
        QCoreApplication::processEvents();
        QCOMPARE(p.harness.navigator().top()->kind(), RouteKind::dialog);
        p.list->setFocus();   // even with the focus left in the page
        QTRY_VERIFY(p.list->hasFocus());
        p.press(Qt::Key_Down);
        QTest::qWait(20);
        QVERIFY(p.steps.taken.empty());
        // Under a dialog the key is passed on, not swallowed as during a busy step: the list moves
        // from row 1 to row 2.
        QCOMPARE(p.list->currentRow(), 2);
    }

    void loadingMessage()
    {
        LoadingMessage compact(QStringLiteral("Loading maps..."), /*compact=*/true);
        QCOMPARE(compact.findChild<QLabel*>(QStringLiteral("loadingMessageText"))->text(), QStringLiteral("Loading maps..."));
        QCOMPARE(compact.findChild<ProgressSpinner*>()->size(), QSize(22, 22));
        QCOMPARE(compact.accessibleName(), QStringLiteral("Loading maps..."));
        LoadingMessage full(QStringLiteral("Preparing practice..."));
        // Only the compact form has a fixed expected size; the full one just has to be wider.
        QVERIFY(full.findChild<ProgressSpinner*>()->width() > 22);
        // A new message must reach the accessible name too, or a screen reader would go on
        // announcing the old one.
        full.setMessage(QStringLiteral("Loading forum topics..."));
        QCOMPARE(full.accessibleName(), QStringLiteral("Loading forum topics..."));
    }

    // The layout number picks a catalog in the switch of findLesson; found tells whether that
    // catalog should give a lesson to open.
    void findLesson_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("found");
        QTest::newRow("published lesson") << 0 << true;
        QTest::newRow("no tutorial course") << 1 << false;
        QTest::newRow("lesson without video") << 2 << false;
        // An id that is present but empty counts the same as no video at all.
        QTest::newRow("empty video id") << 3 << false;
        QTest::newRow("unpublished first, published in a later course") << 4 << true;
        QTest::newRow("other lesson id") << 5 << false;
        QTest::newRow("no video, a text of its own") << 6 << true;
    }
    void findLesson()
    {
        QFETCH(int, layout);
        QFETCH(bool, found);
        FakeCatalog catalog;
        const CourseMetadata published = courseOf(QStringLiteral("app-essentials"),
                                       {lesson("first-look", QStringLiteral("v0")), lesson("forms-explorer", QStringLiteral("v1"))});
        switch (layout) {
        case 0: catalog.list = {published}; break;
        case 1: catalog.list = {courseOf(QStringLiteral("hebrew-basics"), {lesson("forms-explorer", QStringLiteral("v1"))})}; break;
        case 2: catalog.list = {courseOf(QStringLiteral("app-essentials"), {lesson("forms-explorer", std::nullopt)})}; break;
        case 3: catalog.list = {courseOf(QStringLiteral("app-essentials"), {lesson("forms-explorer", QString())})}; break;
        // Both courses have the same id. The first match has nothing to show, so the search must
        // go on to the second course and not stop at the first lesson with the right id.
        case 4: catalog.list = {courseOf(QStringLiteral("app-essentials"), {lesson("forms-explorer", std::nullopt)}), published}; break;
        case 5: catalog.list = {courseOf(QStringLiteral("app-essentials"), {lesson("first-look", QStringLiteral("v0"))})}; break;
        // A lesson without a video still counts as published when it has a section with a step to
        // read.
        case 6: {
            LessonMetadata text = lesson("forms-explorer", std::nullopt);
            LessonSection section;
            section.steps = {QStringLiteral("Open a word.")};
            text.sections = {section};
            catalog.list = {courseOf(QStringLiteral("app-essentials"), {text})};
            break;
        }
        }
        const auto args = runTask(findTutorialLesson(catalog, QStringLiteral("forms-explorer")));
        QCOMPARE(args.has_value(), found);
        // The arguments are read only when a lesson was expected, and then name both the course
        // and the lesson, with the last member left unset.
        if (found)
            QCOMPARE(*args, (LessonRouteArgs{QStringLiteral("app-essentials"), QStringLiteral("forms-explorer"), std::nullopt}));
    }

    // An empty snack text means the lesson should open; any other text is the message expected in
    // its place. A missing catalog and an unpublished lesson read the same to the user, while a
    // failing catalog asks for another try.
    void helpButton_data()
    {
        QTest::addColumn<int>("catalog");   // 0 none registered, 1 not published, 2 failing, 3 published
        QTest::addColumn<QString>("snack");
        QTest::newRow("no catalog") << 0 << "This tutorial is not available yet. Published videos appear in Learn.";
        QTest::newRow("not published") << 1 << "This tutorial is not available yet. Published videos appear in Learn.";
        QTest::newRow("catalog fails") << 2 << "Could not open the tutorial. Please try again.";
        QTest::newRow("published") << 3 << "";
    }
    void helpButton()
    {
        QFETCH(int, catalog);
        QFETCH(QString, snack);
        // Declared before the harness and so destroyed after it, as the container is given only a
        // bare pointer to the catalog.
        auto fake = std::make_shared<FakeCatalog>();
        // Leaves time between the click and the answer in which the disabled button can be
        // observed.
        fake->delay = 60ms;
        fake->fail = catalog == 2;
        if (catalog == 3)
            fake->list = {courseOf(QStringLiteral("app-essentials"), {lesson("forms-explorer", QStringLiteral("v1"))})};
        FrameHarness harness([catalog, fake](ServiceContainer& s) {
            // Case 0 registers nothing, so the button has to cope with a service that is not
            // there.
            if (catalog > 0)
                s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, fake.get());
        });
        auto* button = new TutorialHelpButton(QStringLiteral("forms-explorer"));
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/forms-explorer"), {}}, RouteKind::page, button)));
        QCoreApplication::processEvents();
        QCOMPARE(button->toolTip(), QStringLiteral("Watch tutorial"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Watch tutorial"));

        QTest::mouseClick(button, Qt::LeftButton);
        if (catalog > 0) {   // disabled while the catalog answers
            QVERIFY(button->isBusy());
            QVERIFY(!button->isEnabled());
        }
        if (snack.isEmpty()) {
            QTRY_COMPARE(harness.navigator().top()->name(), QStringLiteral("/learn"));
            QCOMPARE(harness.navigator().top()->arguments().value<LessonRouteArgs>(),
                     (LessonRouteArgs{QStringLiteral("app-essentials"), QStringLiteral("forms-explorer"), std::nullopt}));
            // Opening the lesson does not end the busy state. The button stays busy while the
            // lesson is on top, which prevents a second copy being opened.
            QVERIFY(button->isBusy());   // until the lesson is closed
            harness.navigator().pop();
        } else {
            QTRY_COMPARE(harness.snackText(), snack);
        }
        // Whichever way the click ended, the button must become usable again.
        QTRY_VERIFY(button->isEnabled());
        QVERIFY(!button->isBusy());
    }

    void helpButtonGoneWhileLoading()
    {
        auto fake = std::make_shared<FakeCatalog>();
        fake->delay = 60ms;
        FrameHarness harness([fake](ServiceContainer& s) { s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, fake.get()); });
        auto* button = new TutorialHelpButton(QStringLiteral("first-look"));
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/home"), {}}, RouteKind::page, button)));
        QCoreApplication::processEvents();
        QTest::mouseClick(button, Qt::LeftButton);
        // Destroys the button while its lookup is still waiting on the catalog.
        delete button;
        // Longer than the catalog's 60 ms, so the lookup does resume after the button is gone. The
        // empty catalog would otherwise lead to the not-available message.
        QTest::qWait(100);
        QCOMPARE(harness.snackText(), QString());   // the screen is gone: nothing shown
    }
};

ZYV_TEST_MAIN(TestSharedComponents)
#include "tst_shared_components.moc"
