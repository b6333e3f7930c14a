/*
 * Checks how an observer widget around a prompt turns what happens on screen into a timing sample:
 * first paint, pause, loading, covering pages or dialogs, lost focus, input and removal.
 * ManualTiming supplies a clock that moves only when a test sets it, and PromptPage puts the
 * observer on a real page of a frame. A test changes the observer's configuration or its
 * surroundings, moves the clock, then calls finish() and compares the active time and the reasons.
 * Painting and window changes arrive through the event loop, so the tests let it run before they
 * look.
 */
#include "features/play/game_flow/scoring_prompt_observer.h"

#include "core/progression/scoring_v2/scoring_prompt_timing.h"

#include "support/frame_harness.h"
#include "support/test_home.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;

namespace {

// A timing on a hand-driven clock, so active time is exact.
struct ManualTiming {
    // Milliseconds. Declared before timing, whose clock reads it.
    int64_t now = 0;
    // The clock captures this, so a ManualTiming must stay where it was created and not be copied
    // or moved.
    ScoringPromptTiming timing{[this] { return now; }};
};

// A prompt with a button and a text field, shown inside an observer on its own page of a frame.
struct PromptPage {
    test::FrameHarness harness;
    // These three pointers do not own anything: the widgets belong to the Qt parents that the
    // layouts give them and go away with the page.
    ScoringPromptObserver* observer = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    // Counts the onRendered calls over all configurations given to the observer.
    int rendered = 0;

    // Builds the page and returns once the observer has had time to paint. The timing is not owned
    // and must outlive the page, because the observer still reports to it when it is destroyed;
    // the tests therefore declare the ManualTiming first.
    explicit PromptPage(ScoringPromptTiming* timing, bool paused = false)
    {
        harness.push(QStringLiteral("/game"));
        auto* prompt = new QWidget;
        auto* layout = new QVBoxLayout(prompt);
        button = new QPushButton(QStringLiteral("answer"));
        field = new QLineEdit;
        layout->addWidget(button);
        layout->addWidget(field);
        observer = new ScoringPromptObserver(prompt, configuration(timing, paused));
        auto* pageLayout = new QVBoxLayout(harness.top());
        pageLayout->addWidget(observer);
        observer->show();
        // The first paint comes through the event loop; without this wait the timing would not be
        // ready yet and rendered could still be 0.
        QTest::qWait(30);
    }

    // Makes a full configuration each time, since setConfiguration replaces the whole of it. The
    // callback captures this page, so the page must not move while the observer lives.
    ScoringPromptObserver::Configuration configuration(ScoringPromptTiming* timing, bool paused, bool loading = false)
    {
        return {.timing = timing, .paused = paused, .loading = loading, .onRendered = [this] { ++rendered; }};
    }
};

} // namespace

class TestScoringPromptObserver : public QObject {
    Q_OBJECT
private slots:
    void readyAfterFirstPaintAndRenderedOnce();
    void pauseBlocksActiveTime();
    void renderedOnlyOnceUnblocked();
    void loadingMarksTheSample();
    void pageAboveIsOverlay();
    void dialogAboveIsOverlay();
    void focusLostIsBackground();
    void newTimingInterruptsTheOld();
    void inputClasses_data();
    void inputClasses();
    void removalInterrupts();
};

void TestScoringPromptObserver::readyAfterFirstPaintAndRenderedOnce()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    QVERIFY(t.timing.isReady());
    QCOMPARE(page.rendered, 1);
    QCOMPARE(t.timing.deviceClass(), QStringLiteral("desktop"));
    // A repaint and an equal configuration with the same timing must neither report the prompt as
    // rendered again nor mark the sample.
    page.observer->update();
    page.observer->setConfiguration(page.configuration(&t.timing, false));
    QTest::qWait(30);
    QCOMPARE(page.rendered, 1);
    // The sample became ready at 0, so the whole 1500 ms is active.
    t.now = 1500;
    const auto sample = t.timing.finish();
    QCOMPARE(sample.activeDurationMs, std::optional<int64_t>(1500));
    QVERIFY(sample.reasons.isEmpty());
}

// Active time is 0 to 100 and 5000 to 5300, which makes 100 + 300 = 400 ms. The pause also leaves
// "interrupted" on the sample after play goes on.
void TestScoringPromptObserver::pauseBlocksActiveTime()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    t.now = 100;
    page.observer->setConfiguration(page.configuration(&t.timing, true));
    t.now = 5000;   // paused for 4.9 s: not counted
    page.observer->setConfiguration(page.configuration(&t.timing, false));
    t.now = 5300;
    const auto sample = t.timing.finish();
    QCOMPARE(sample.activeDurationMs, std::optional<int64_t>(400));
    QCOMPARE(sample.reasons, QStringList{QStringLiteral("interrupted")});
}

// Painting under a pause makes the timing ready but holds back onRendered until the prompt is
// unblocked. A later pause and resume must not call it a second time.
void TestScoringPromptObserver::renderedOnlyOnceUnblocked()
{
    ManualTiming t;
    PromptPage page(&t.timing, true);   // shown while the game is paused
    QVERIFY(t.timing.isReady());
    QCOMPARE(page.rendered, 0);
    page.observer->setConfiguration(page.configuration(&t.timing, false));
    QTest::qWait(30);
    QCOMPARE(page.rendered, 1);
    page.observer->setConfiguration(page.configuration(&t.timing, true));
    page.observer->setConfiguration(page.configuration(&t.timing, false));
    QTest::qWait(30);
    QCOMPARE(page.rendered, 1);
}

// Loading starts and ends without the clock moving, so the reason is noted for the state itself
// and not for the time it took.
void TestScoringPromptObserver::loadingMarksTheSample()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    page.observer->setConfiguration(page.configuration(&t.timing, false, true));
    page.observer->setConfiguration(page.configuration(&t.timing, false, false));
    t.now = 800;
    QCOMPARE(t.timing.finish().reasons, QStringList{QStringLiteral("loading")});
}

// The page above is there from 200 to 9000, so the active time is 200 + 100 = 300 ms. The one
// reason is "overlay": a covered prompt is not also marked as interrupted.
void TestScoringPromptObserver::pageAboveIsOverlay()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    t.now = 200;
    page.harness.push(QStringLiteral("/read"));
    QVERIFY(page.observer->overlay());
    t.now = 9000;
    page.harness.navigator().pop();
    // Lets the change of pages reach the observer before its overlay state is read.
    QCoreApplication::processEvents();
    QVERIFY(!page.observer->overlay());
    t.now = 9100;
    const auto sample = t.timing.finish();
    QCOMPARE(sample.activeDurationMs, std::optional<int64_t>(300));
    QCOMPARE(sample.reasons, QStringList{QStringLiteral("overlay")});
}

void TestScoringPromptObserver::dialogAboveIsOverlay()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    auto dialog = std::make_unique<Route>(RouteSettings{QStringLiteral("dialog"), {}}, RouteKind::dialog, new QWidget);
    // Kept because the unique_ptr is moved into the navigator on the next line, while popRoute
    // needs to know which route to take away.
    const Route* shown = dialog.get();
    // Spawned and not waited for, since the dialog has to be still open at the next check.
    spawn(page.harness.navigator().push(std::move(dialog)), "test dialog");
    QCoreApplication::processEvents();
    QVERIFY(page.observer->overlay());
    page.harness.navigator().popRoute(shown);
    QCoreApplication::processEvents();
    QVERIFY(!page.observer->overlay());
    t.now = 800;
    QCOMPARE(t.timing.finish().reasons, QStringList{QStringLiteral("overlay")});
}

// Needs real window activation, so each step waits for it. The page's window is made active first;
// otherwise there would be no focus to lose to the other window.
void TestScoringPromptObserver::focusLostIsBackground()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    page.harness.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.harness.window));
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    t.now = 50;
    page.harness.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.harness.window));
    // Looks for the one reason and does not compare the whole list.
    QVERIFY(t.timing.finish().reasons.contains(QStringLiteral("background")));
}

// Each timing has its own clock. Swapping the configuration closes the first sample as
// "interrupted" and starts the second without a reason, and the same prompt counts as rendered
// once for each.
void TestScoringPromptObserver::newTimingInterruptsTheOld()
{
    ManualTiming first, second;
    PromptPage page(&first.timing);
    QCOMPARE(page.rendered, 1);
    first.now = 300;
    page.observer->setConfiguration(page.configuration(&second.timing, false));
    QTest::qWait(30);
    QCOMPARE(page.rendered, 2);   // once per timing
    QVERIFY(second.timing.isReady());
    second.now = 800;
    QCOMPARE(first.timing.finish().reasons, QStringList{QStringLiteral("interrupted")});
    QVERIFY(second.timing.finish().reasons.isEmpty());
}

void TestScoringPromptObserver::inputClasses_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("touch") << "touch";
    QTest::newRow("keyboard") << "keyboard";
}

// The row's name of the input is also the class expected at the end; before any input the class is
// "unknown".
void TestScoringPromptObserver::inputClasses()
{
    QFETCH(QString, input);
    ManualTiming t;
    PromptPage page(&t.timing);
    QCOMPARE(t.timing.inputClass(), QStringLiteral("unknown"));
    if (input == "mouse") {
        QTest::mouseClick(page.button, Qt::LeftButton);
    } else if (input == "touch") {
        // Static, so that one touch device is registered however often the slot runs.
        static QPointingDevice* screen = QTest::createTouchDevice();
        // The events go to the window, not to the button, so the button's centre is mapped to
        // window coordinates. Each sequence is sent when its temporary object is destroyed, so
        // press and release stand in separate statements and arrive as two events.
        QTest::touchEvent(page.harness.window.windowHandle(), screen)
            .press(0, page.button->mapTo(&page.harness.window, page.button->rect().center()));
        QTest::touchEvent(page.harness.window.windowHandle(), screen)
            .release(0, page.button->mapTo(&page.harness.window, page.button->rect().center()));
    } else {
        page.field->setFocus();
        QTest::keyClicks(page.field, QStringLiteral("ab"));
        QCOMPARE(page.field->text(), QStringLiteral("ab"));   // the prompt still gets its keys
        QVERIFY(!page.observer->hasFocus());
    }
    QCOMPARE(t.timing.inputClass(), input);
}

void TestScoringPromptObserver::removalInterrupts()
{
    ManualTiming t;
    PromptPage page(&t.timing);
    t.now = 800;
    // Deleting the widget also takes it out of its parent, so the page does not delete it again.
    // The timing outlives it and can still be finished.
    delete page.observer;
    QCOMPARE(t.timing.finish().reasons, QStringList{QStringLiteral("interrupted")});
}

ZYV_TEST_MAIN(TestScoringPromptObserver)
#include "tst_scoring_prompt_observer.moc"
