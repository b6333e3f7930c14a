/*
 * Checks the controls around a game round: answer buttons, pause scopes, the app bar, the status
 * chips and the verse reference link. The answer tests feed a button an old choice and then a new
 * one, because its shake, pulse and sound come from the change between the two and not from the
 * final state. Pure functions such as the colour table, the two animation curves and the timer
 * text are tested apart from the widgets, from tables of rows or by sampling. The tests that need
 * navigation or a theme switch run inside a frame harness, which supplies the navigator and the
 * display settings. The last test lays the controls out on one page and hands its builder to the
 * theme screenshot helper.
 */
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/services/play_feedback_service.h"

#include "support/frame_harness.h"
#include "support/test_home.h"
#include "ui/color_contrast.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;
using namespace std::chrono_literals;

namespace {

// The handler does nothing but is set, so the choice counts as pressable. Tests that need a choice
// without a press clear onPressed on their copy.
AnswerChoice choiceOf(const QString& label, const QString& correct, QSet<QString> wrong = {}, bool resolved = false)
{
    AnswerChoice c;
    c.label = label;
    c.correctValue = correct;
    c.wrongChoices = std::move(wrong);
    c.resolved = resolved;
    c.onPressed = [] {};
    return c;
}

// A feedback service that counts the clips asked for and never touches a device.
struct SilentFeedback {
    PlayFeedbackService service{1u};
    QStringList requested;
    SilentFeedback()
    {
        // With the output check answering false the service still emits clipRequested, which is
        // how wrongPickShakesAndCuesOnce can read the asset path it asked for.
        service.setOutputCheck([] { return false; });
        // The lambda holds this object's address, so a SilentFeedback has to stay where it was
        // built for as long as its service lives.
        QObject::connect(&service, &PlayFeedbackService::clipRequested, &service,
                         [this](const QString& key) { requested << key; });
    }
};

// Fills only the id and the place in the text, which is what a link target needs to open a reader
// at the word's verse. The other fields keep their defaults.
VerseWord wordAt(int64_t id, int book, int chapter, int verse)
{
    VerseWord w;
    w.wordId = id;
    w.bookId = book;
    w.chapter = chapter;
    w.verse = verse;
    return w;
}

// Joins object name and label, as in "game-status-level=Level 3", so that one list comparison
// covers which chips exist, what they say and the order they come in.
QStringList chipNames(const GameStatusBar& bar)
{
    QStringList names;
    for (auto* chip : bar.findChildren<StatusChip*>())
        names << chip->objectName() + "=" + chip->label();
    return names;
}

} // namespace

class TestPlayControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // answerColours reads AppTheme::active(), so a known theme has to be active before the
        // first test.
        DisplaySettings settings;
        AppTheme::setActive(AppTheme::light(settings));
    }

    void answerColours_data();
    void answerColours();
    void answerStatesApart_data();
    void answerStatesApart();
    void wrongPickShakesAndCuesOnce();
    void buttonCreatedWrongOrResolvedStaysStill();
    void revealPulsesOnlyTheCorrectChoice();
    void feedbackCurves();
    void pausedAnimationHolds();

    void pauseScopeLookup();
    void gameAppBarLeading();

    void statusBarChips_data();
    void statusBarChips();
    void formatTimer_data();
    void formatTimer();
    void promptFontSize_data();
    void promptFontSize();
    void verseReferenceLink_data();
    void verseReferenceLink();
    void verseReferenceLinkOpensReader();
    void verseReferenceLinkFollowsTheTheme();

    void themeShots();
};

void TestPlayControls::answerColours_data()
{
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<bool>("wrong");
    QTest::addColumn<QString>("role");
    QTest::newRow("open round") << false << false << false << "open";
    // Being the correct choice must not show while the round is open, or the colours would give
    // the answer away.
    QTest::newRow("open, correct choice not shown yet") << false << true << false << "open";
    QTest::newRow("picked wrong") << false << false << true << "error";
    QTest::newRow("resolved, wrong pick stays red") << true << false << true << "error";
    QTest::newRow("resolved correct") << true << true << false << "tertiary";
    QTest::newRow("resolved, other choice dims") << true << false << false << "dimmed";
}

void TestPlayControls::answerColours()
{
    QFETCH(bool, resolved);
    QFETCH(bool, correct);
    QFETCH(bool, wrong);
    QFETCH(QString, role);
    const ColorScheme& s = AppTheme::active().scheme;
    // colorsFor takes correct, wrong, resolved, while the table's columns run resolved, correct,
    // wrong. With three bools in a row a swapped pair would still compile.
    const auto colors = AnswerChoiceButton::colorsFor(s, correct, wrong, resolved);
    QColor dimmed = s.onSurfaceVariant;
    // The dimmed text is the onSurfaceVariant role with its alpha lowered to 0.72. QCOMPARE on
    // QColor includes alpha, so the same role at full opacity would fail.
    dimmed.setAlphaF(0.72f);
    // An empty border is an invalid QColor and an empty icon an empty string, so the open and
    // dimmed states carry no mark. Only the error and tertiary states have both.
    const QHash<QString, AnswerChoiceColors> expected{
        {"open", {s.surfaceContainerHighest, s.onSurface, {}, {}}},
        {"error", {s.errorContainer, s.onErrorContainer, s.error, "cancel"}},
        {"tertiary", {s.tertiaryContainer, s.onTertiaryContainer, s.tertiary, "check_circle"}},
        {"dimmed", {s.surfaceContainer, dimmed, {}, {}}},
    };
    QCOMPARE(colors.background, expected[role].background);
    QCOMPARE(colors.foreground, expected[role].foreground);
    QCOMPARE(colors.border, expected[role].border);
    QCOMPARE(colors.icon, expected[role].icon);
}

// States shown side by side in one round differ by lightness (3:1) or carry an icon and a border;
// each label reads on its fill; in both themes.
void TestPlayControls::answerStatesApart_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestPlayControls::answerStatesApart()
{
    QFETCH(bool, dark);
    DisplaySettings settings;
    // The scheme is taken straight from a theme built here, so the active theme stays as
    // initTestCase set it.
    const ColorScheme s = (dark ? AppTheme::dark(settings) : AppTheme::light(settings)).scheme;
    const auto open = AnswerChoiceButton::colorsFor(s, false, false, false);
    const auto wrong = AnswerChoiceButton::colorsFor(s, false, true, false);
    const auto right = AnswerChoiceButton::colorsFor(s, true, false, true);
    const auto dimmed = AnswerChoiceButton::colorsFor(s, false, false, true);
    const auto wrongSettled = AnswerChoiceButton::colorsFor(s, false, true, true);
    // A state counts as marked only with both a border and an icon. Either one alone is not
    // accepted as a substitute for contrast.
    auto marked = [](const AnswerChoiceColors& c) { return c.border.isValid() && !c.icon.isEmpty(); };
    // Only states that can meet in one round are paired. Open and dimmed are not, since one needs
    // an unresolved round and the other a resolved one.
    const std::vector<std::pair<const char*, std::pair<AnswerChoiceColors, AnswerChoiceColors>>> together{
        {"open/wrong", {open, wrong}}, {"right/wrong", {right, wrongSettled}},
        {"right/dimmed", {right, dimmed}}, {"wrong/dimmed", {wrongSettled, dimmed}}};
    for (const auto& [name, pair] : together) {
        // Two fills closer than 3:1 still pass if one side is marked. Right against dimmed, for
        // instance, can rest on the border and check_circle of the right choice.
        const bool apart = contrastRatio(pair.first.background, pair.second.background) >= 3.0;
        QVERIFY2(apart || marked(pair.first) || marked(pair.second), name);
    }
    // Right and wrong are both marked, so the pair check above passes for them whatever their
    // fills. Different icons are what tells them apart without colour.
    QVERIFY(wrong.icon != right.icon);
    for (const auto& c : {open, wrong, right}) {
        QVERIFY2(contrastRatio(c.foreground, c.background) >= 4.5,
                 qPrintable(c.foreground.name() + " on " + c.background.name()));
    }
}

// Follows one button through a wrong pick and two rebuilds. The cue belongs to the moment the
// button's own label enters wrongChoices, so later choices that still contain it must start
// nothing.
void TestPlayControls::wrongPickShakesAndCuesOnce()
{
    SilentFeedback feedback;
    AnswerChoiceButton button(choiceOf("dog", "cat"));
    button.setFeedbackService(&feedback.service);
    // The button was built with no wrong choices, so this call is the change that counts. The
    // service is attached first, because the clip is requested during setChoice and checked right
    // after it with no event loop in between.
    button.setChoice(choiceOf("dog", "cat", {"dog"}));
    QVERIFY(button.isAnimating());
    QCOMPARE(feedback.requested, QStringList{"assets/play/sfx/wrong.wav"});

    // The animation needs a running event loop, which QTRY_VERIFY provides while it polls. The
    // 2000 ms are an upper limit, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(!button.isAnimating(), 2000);
    QCOMPARE(button.currentShakeOffset(), 0.0);
    // The game rebuilds its round with the same wrong set: nothing moves or sounds again.
    button.setChoice(choiceOf("dog", "cat", {"dog"}));
    // Another label joins the wrong set and the round resolves, yet "dog" was wrong already and is
    // not the correct value, so it neither shakes nor pulses.
    button.setChoice(choiceOf("dog", "cat", {"dog", "cow"}, true));
    QVERIFY(!button.isAnimating());
    QCOMPARE(feedback.requested.size(), 1);
}

// A button that starts out wrong or revealed has seen no change, for example when a page is built
// again in the middle of a round. It must show its final colours without replaying the feedback.
void TestPlayControls::buttonCreatedWrongOrResolvedStaysStill()
{
    SilentFeedback feedback;
    AnswerChoiceButton wrong(choiceOf("dog", "cat", {"dog"}));
    AnswerChoiceButton revealed(choiceOf("cat", "cat", {}, true));
    for (auto* b : {&wrong, &revealed}) {
        b->setFeedbackService(&feedback.service);
        // Setting the button's own choice again makes the old and new states equal, so even an
        // explicit update counts as no change.
        b->setChoice(b->choice());
        QVERIFY(!b->isAnimating());
    }
    QVERIFY(feedback.requested.isEmpty());
}

void TestPlayControls::revealPulsesOnlyTheCorrectChoice()
{
    SilentFeedback feedback;
    // Widgets can be neither copied nor moved, so the vector holds pointers to them. They have no
    // parent, and the unique_ptrs delete them.
    std::vector<std::unique_ptr<AnswerChoiceButton>> buttons;
    for (const QString label : {"cat", "dog", "cow"}) {
        buttons.push_back(std::make_unique<AnswerChoiceButton>(choiceOf(label, "cat")));
        buttons.back()->setFeedbackService(&feedback.service);
    }
    // Resolves the three buttons as a game would: resolved goes from false to true and the press
    // handler is dropped. The first change starts the pulse on "cat", and the second leaves the
    // others disabled.
    for (auto& b : buttons) {
        auto c = b->choice();
        c.resolved = true;
        c.onPressed = {};
        b->setChoice(c);
    }
    QVERIFY(buttons[0]->isAnimating());
    QVERIFY(!buttons[1]->isAnimating() && !buttons[2]->isAnimating());
    QVERIFY(!buttons[1]->isEnabled());
    QTest::qWait(120);   // mid-pulse: only the correct choice grows, nothing shakes
    // The scale is 1.0 at both ends of the pulse, so this reading only works while the animation
    // is under way. A pulse shorter than the wait would read 1.0 here and fail.
    QVERIFY(buttons[0]->currentScale() > 1.0);
    QCOMPARE(buttons[0]->currentShakeOffset(), 0.0);
    QCOMPARE(buttons[1]->currentScale(), 1.0);
    QVERIFY(feedback.requested.isEmpty());   // revealing is silent
}

// Tests the curves as plain functions of progress from 0 to 1, with no widget and no clock. Both
// have to end at rest, or the button would jump when its animation stops.
void TestPlayControls::feedbackCurves()
{
    QCOMPARE(AnswerChoiceButton::pulseScale(0), 1.0);
    // At 42% of the way the button is 4.5% larger than at rest. The tolerance absorbs floating
    // point error only.
    QVERIFY(qAbs(AnswerChoiceButton::pulseScale(0.42) - 1.045) < 1e-9);
    QVERIFY(qAbs(AnswerChoiceButton::pulseScale(1) - 1.0) < 1e-9);
    // The swing is found by sampling 20001 points rather than by naming the progress at which it
    // peaks. Both limits start at 0, so a curve that moved to one side only would leave the other
    // at 0 and miss the 7 by far more than 0.05.
    double lowest = 0, highest = 0;
    for (int i = 0; i <= 20000; ++i) {
        const double x = AnswerChoiceButton::shakeOffset(i / 20000.0);
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    QVERIFY(qAbs(lowest + 7) < 0.05 && qAbs(highest - 7) < 0.05);
    // QCOMPARE on doubles is relative, so against zero it accepts nothing but an exact 0.
    QCOMPARE(AnswerChoiceButton::shakeOffset(1), 0.0);
}

// A cue that falls due while the game is held must neither run nor get lost: it starts paused,
// stays at its position and runs once the scope is released.
void TestPlayControls::pausedAnimationHolds()
{
    SilentFeedback feedback;
    QWidget page;
    // The scope is a child of the page and already paused when the button is created under it. The
    // button is never given the scope directly.
    auto* scope = new GamePauseScope(&page, true);
    auto* button = new AnswerChoiceButton(choiceOf("dog", "cat"), &page);
    button->setFeedbackService(&feedback.service);
    page.show();
    button->setChoice(choiceOf("dog", "cat", {"dog"}));
    QCOMPARE(button->feedbackAnimation().state(), QAbstractAnimation::Paused);
    const int heldAt = button->feedbackAnimation().currentTime();
    // Time passes with the event loop running, so an animation that was merely slow to start would
    // have moved by now.
    QTest::qWait(400);
    QCOMPARE(button->feedbackAnimation().currentTime(), heldAt);
    // Releasing the scope is enough to set the animation running. Nobody calls setChoice again.
    scope->setPaused(false);
    QCOMPARE(button->feedbackAnimation().state(), QAbstractAnimation::Running);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isAnimating(), 2000);
}

// The lookup climbs from a widget through its parents and takes the nearest scope, the widget's
// own included. With no scope on the way up, the answer is not paused.
void TestPlayControls::pauseScopeLookup()
{
    QWidget outside;
    QVERIFY(!GamePauseScope::isPaused(&outside));

    QWidget route;
    auto* routeScope = new GamePauseScope(&route, false);
    auto* game = new QWidget(&route);
    auto* gameScope = new GamePauseScope(game, true);   // study help holds the game
    auto* leaf = new QWidget(game);
    QCOMPARE(GamePauseScope::of(leaf), gameScope);
    // The route's scope is not paused but the inner one is, so the nearest scope decides and the
    // outer one is not consulted.
    QVERIFY(GamePauseScope::isPaused(leaf));
    QCOMPARE(GamePauseScope::of(&route), routeScope);

    QSignalSpy changes(gameScope, &GamePauseScope::pausedChanged);
    // Setting the value it already has emits nothing, so listeners hear about real changes only.
    gameScope->setPaused(true);
    QCOMPARE(changes.count(), 0);
    gameScope->setPaused(false);
    QCOMPARE(changes.count(), 1);
    QVERIFY(!GamePauseScope::isPaused(leaf));
}

// Walks through what can stand at the start of the bar: a pause button while playing inside a
// pause route, a back button otherwise, or a widget the game supplies.
void TestPlayControls::gameAppBarLeading()
{
    // The counters are declared before the route, so they outlive the objects whose callbacks
    // write to them by reference.
    int pauses = 0, quits = 0;
    QWidget route;
    new GamePauseAction(&route, [&] { ++pauses; }, [&] { ++quits; });
    auto* layout = new QVBoxLayout(&route);
    auto* bar = new GameAppBar(QStringLiteral("Zidiz"), {}, &route);
    layout->addWidget(bar);
    route.show();
    auto* pause = qobject_cast<QToolButton*>(bar->leadingWidget());
    QVERIFY(pause);
    QCOMPARE(pause->toolTip(), QStringLiteral("Pause"));
    pause->click();
    QCOMPARE(pauses, 1);
    bar->setPlaying(false);
    // setPlaying replaces the leading widget, so it has to be fetched again and the old pause
    // pointer must not be used. Inside a pause route this back button runs the quit callback.
    auto* back = qobject_cast<QToolButton*>(bar->leadingWidget());
    QVERIFY(back && back->objectName() == QStringLiteral("game-app-bar-back"));
    back->click();
    QCOMPARE(quits, 1);

    // A leading widget of the game's own wins over both.
    auto* own = new QLabel(QStringLiteral("x"));
    GameAppBar custom(QStringLiteral("Zidiz"), {.actions = {}, .leading = own, .playing = true}, &route);
    QCOMPARE(custom.leadingWidget(), own);

    // Outside a pause route a playing game keeps the page's back button.
    test::FrameHarness harness;
    // Two pages are pushed so that going back has somewhere to land: the depth falls from 2 to 1.
    harness.push(QStringLiteral("/home"));
    harness.push(QStringLiteral("/game"));
    auto* pageLayout = new QVBoxLayout(harness.top());
    auto* plain = new GameAppBar(QStringLiteral("Zidiz"), {}, harness.top());
    pageLayout->addWidget(plain);
    plain->show();
    QVERIFY(plain->leadingWidget());
    QCOMPARE(plain->leadingWidget()->objectName(), QStringLiteral("game-app-bar-back"));
    const int depth = harness.navigator().depth();
    qobject_cast<QToolButton*>(plain->leadingWidget())->click();
    QTRY_COMPARE(harness.navigator().depth(), depth - 1);
}

void TestPlayControls::statusBarChips_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("chips");
    QTest::newRow("normal") << false << true
                            << QStringList{"game-status-score=1240", "game-status-level=Level 3",
                                           "game-status-progress=3/10", "game-status-timer=1:05"};
    // Compact mode shortens the level chip from "Level 3" to "3" and leaves the other texts alone.
    QTest::newRow("compact") << true << true
                             << QStringList{"game-status-score=1240", "game-status-level=3",
                                            "game-status-progress=3/10", "game-status-timer=1:05"};
    QTest::newRow("no progress or timer") << false << false
                                          << QStringList{"game-status-score=1240", "game-status-level=Level 3"};
}

void TestPlayControls::statusBarChips()
{
    QFETCH(bool, compact);
    QFETCH(bool, full);
    QFETCH(QStringList, chips);
    // Progress and timer stay unset here, and an unset value gives no chip at all rather than an
    // empty one. That is why the last row expects only two chips.
    GameStatusBar::Values values{.score = 1240, .level = 3, .progress = {}, .timer = {}, .compact = compact};
    if (full) {
        values.progress = QStringLiteral("3/10");
        values.timer = formatGameTimer(65s);
    }
    GameStatusBar bar(values);
    QCOMPARE(chipNames(bar), chips);
    auto* score = bar.findChild<StatusChip*>(QStringLiteral("game-status-score"));
    QCOMPARE(score->compact(), compact);
    QCOMPARE(score->sizeHint().height(), compact ? 24 : 48);
    // Rebuilding keeps one set of chips.
    bar.setValues(values);
    // Counted straight after setValues with no event loop in between, so the old chips must
    // already be gone from the bar. Leaving them to deleteLater would give twice the number.
    QCOMPARE(bar.findChildren<StatusChip*>().size(), chips.size());
}

void TestPlayControls::formatTimer_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // A clock that has run past zero shows as 0:00, with no minus sign.
    QTest::newRow("negative") << -3000 << "0:00";
    QTest::newRow("zero") << 0 << "0:00";
    // 59900 ms is 59 whole seconds. Rounding would show 1:00 a tenth of a second early.
    QTest::newRow("part of a second dropped") << 59900 << "0:59";
    QTest::newRow("minute and seconds") << 65000 << "1:05";
    // 3725000 ms is 3725 s, or 62 minutes and 5 seconds. Minutes go on past 59, as there is no
    // hours field.
    QTest::newRow("minutes past an hour") << 3725000 << "62:05";
}

void TestPlayControls::formatTimer()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(formatGameTimer(std::chrono::milliseconds(ms)), text);
}

void TestPlayControls::promptFontSize_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("size");
    QTest::newRow("hebrew wide") << int(BiblicalLanguage::hebrew) << 1280.0 << 114.6667;
    QTest::newRow("aramaic wide") << int(BiblicalLanguage::aramaic) << 1280.0 << 114.6667;
    // Greek gets half the size of Hebrew and Aramaic: 57.3333 against 114.6667 here, and 30
    // against 60 at the narrow width.
    QTest::newRow("greek wide") << int(BiblicalLanguage::greek) << 1280.0 << 57.3333;
    QTest::newRow("hebrew narrow") << int(BiblicalLanguage::hebrew) << 200.0 << 60.0;
    QTest::newRow("greek narrow") << int(BiblicalLanguage::greek) << 200.0 << 30.0;
    // The same size as at 1280, so beyond some width the prompt stops growing.
    QTest::newRow("greek very wide") << int(BiblicalLanguage::greek) << 4000.0 << 57.3333;
}

void TestPlayControls::promptFontSize()
{
    QFETCH(int, language);
    QFETCH(double, width);
    QFETCH(double, size);
    const double got = OriginalLanguageGameTypography::promptFontSize(static_cast<BiblicalLanguage>(language), width);
    // The expected sizes are rounded to four decimals, so an exact comparison would fail.
    QVERIFY2(qAbs(got - size) < 0.01, qPrintable(QString::number(got)));
}

// The object name tells which of three widgets came back. Text decides first, since a blank one
// gives the empty widget even with a full verse target. After that a verse or a word is needed for
// a link, and a book and chapter alone give plain text.
void TestPlayControls::verseReferenceLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("verse");
    QTest::addColumn<bool>("chapterOnly");
    QTest::addColumn<bool>("word");
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << "" << true << false << false << "verse-reference-empty";
    QTest::newRow("blank") << "   " << true << false << false << "verse-reference-empty";
    QTest::newRow("whole verse") << " Gen 1:1 " << true << false << false << "verse-reference-link";
    QTest::newRow("word") << "Gen 1:1" << false << false << true << "verse-reference-link";
    QTest::newRow("book and chapter, no verse") << "Gen 1" << false << true << false << "verse-reference-text";
    QTest::newRow("nothing to open") << "Gen 1:1" << false << false << false << "verse-reference-text";
}

void TestPlayControls::verseReferenceLink()
{
    QFETCH(QString, text);
    QFETCH(bool, verse);
    QFETCH(bool, chapterOnly);
    QFETCH(bool, word);
    QFETCH(QString, kind);
    VerseReferenceLinkTarget target;
    if (verse || chapterOnly) {
        target.bookId = 1;
        target.chapter = 1;
    }
    if (verse)
        target.verse = 1;
    if (word)
        target.word = wordAt(7, 1, 1, 1);
    QWidget parent;
    // The zyv:: is needed because this test slot has the same name and would hide the free
    // function.
    QWidget* link = zyv::verseReferenceLink(&parent, text, parent.font(), target);
    QCOMPARE(link->objectName(), kind);
    // The empty kind takes up no room in a layout, the plain text is a QLabel and the link a
    // QPushButton. The last two show the text without its outer spaces.
    if (kind == "verse-reference-empty")
        QCOMPARE(link->size(), QSize(0, 0));
    else if (auto* label = qobject_cast<QLabel*>(link))
        QCOMPARE(label->text(), text.trimmed());
    else
        QCOMPARE(qobject_cast<QPushButton*>(link)->text(), text.trimmed());
}

void TestPlayControls::verseReferenceLinkOpensReader()
{
    test::FrameHarness harness;
    harness.push(QStringLiteral("/game"));
    // Stays at -1 if the callback never runs, which no real depth can equal.
    int depthWhenStudyStarted = -1;
    VerseReferenceLinkTarget target;
    // Only the word is set, so the book, chapter and verse that reach the reader must come from
    // it.
    target.word = wordAt(9, 40, 5, 3);
    target.onStudyStarted = [&] { depthWhenStudyStarted = harness.navigator().depth(); };
    auto* link = qobject_cast<QPushButton*>(zyv::verseReferenceLink(harness.top(), QStringLiteral(" Matt 5:3 "),
                                                                    harness.top()->font(), target));
    link->click();
    QCoreApplication::processEvents();
    QCOMPARE(depthWhenStudyStarted, 1);   // the prompt is marked assisted before the reader opens
    QCOMPARE(harness.navigator().depth(), 2);
    const Route* top = harness.navigator().top();
    QCOMPARE(top->name(), QStringLiteral("/read"));
    // The reader gets its place as a VerseReference in the route's arguments. Its label is the
    // link's text with the outer spaces trimmed.
    const auto reference = top->arguments().value<VerseReference>();
    QCOMPARE(reference.bookId, 40);
    QCOMPARE(reference.chapter, 5);
    QCOMPARE(reference.verse, 3);
    QCOMPARE(reference.label, QStringLiteral("Matt 5:3"));
}

// Built in one theme, the link takes the other theme's link colour after a switch, without being
// built again.
void TestPlayControls::verseReferenceLinkFollowsTheTheme()
{
    test::FrameHarness harness({}, QSize(400, 200), true);
    auto& display = harness.services.get<DisplaySettings>();
    // The dark theme is chosen before the link is built, so the later switch to light has to reach
    // a widget that already exists.
    display.setThemePreference(AppThemePreference::dark);
    harness.push(QStringLiteral("/game"));
    QWidget* page = harness.top();
    auto* layout = new QVBoxLayout(page);
    VerseReferenceLinkTarget target;
    target.bookId = 1;
    target.chapter = 1;
    target.verse = 1;
    QFont large = page->font();
    large.setPixelSize(32);   // glyphs with pixels of the full colour, not only blended edges
    large.setBold(true);
    auto* link = qobject_cast<QPushButton*>(zyv::verseReferenceLink(page, QStringLiteral("Genesis 1:1"), large, target));
    QVERIFY(link);
    layout->addWidget(link);
    page->show();
    // The link's text as painted: some pixels in exactly the link colour.
    auto painted = [link](const QColor& color) {
        // RGB32 has no alpha, so pixels compare directly with the opaque rgb() of the wanted
        // colour. Blended edge pixels do not match and are not counted.
        const QImage image = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)).rgb() == color.rgb();
        return count;
    };
    const QColor dark = AppTheme::dark(display).scheme.primary;
    QTRY_VERIFY(painted(dark) > 3);
    display.setThemePreference(AppThemePreference::light);
    const QColor light = AppTheme::light(display).scheme.primary;
    // Waits for the repaint in the new colour first. Only then does a count of zero dark pixels
    // prove that the old colour is gone and not just about to go.
    QTRY_VERIFY(painted(light) > 3);
    QCOMPARE(painted(dark), 0);
    QVERIFY(contrastRatio(light, AppTheme::light(display).background) >= 4.5);
    // Its text colour as a widget tells the link colour, also after a theme switch.
    QCOMPARE(link->palette().color(link->foregroundRole()), light);
}

void TestPlayControls::themeShots()
{
    test::FrameHarness harness({}, QSize(520, 460), true);
    harness.push(QStringLiteral("/game"));
    QWidget* page = harness.top();
    std::vector<AnswerChoiceButton*> buttons;
    // Builds the whole page in one function, so it can be run here for the count check and then
    // handed to saveThemeShots to be run again.
    auto build = [&] {
        qDeleteAll(page->children());
        buttons.clear();
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 16, 24, 16);
        layout->setSpacing(12);
        layout->addWidget(new GameStatusBar({.score = 1240, .level = 3, .progress = QStringLiteral("3/10"),
                                             .timer = formatGameTimer(65s), .compact = false}));
        layout->addWidget(new GameStatusBar({.score = 1240, .level = 3, .progress = QStringLiteral("3/10"),
                                             .timer = formatGameTimer(65s), .compact = true}));
        // One wrong set serves the resolved buttons, and each button's label decides its look:
        // "the earth" is in the set, "in the beginning" is the correct value, and "and God said"
        // is neither and so dims.
        const QSet<QString> wrong{"the earth"};
        // Left unresolved beside the resolved ones, so that a single picture holds the four looks
        // of an answer.
        layout->addWidget(new AnswerChoiceButton(choiceOf("the heavens", "in the beginning")));   // open
        layout->addWidget(new AnswerChoiceButton(choiceOf("the earth", "in the beginning", wrong, true)));   // wrong
        layout->addWidget(new AnswerChoiceButton(choiceOf("in the beginning", "in the beginning", wrong, true)));
        auto dim = choiceOf("and God said", "in the beginning", wrong, true);
        dim.onPressed = {};
        layout->addWidget(new AnswerChoiceButton(dim));   // dimmed once resolved
        layout->addStretch();
        page->show();
    };
    build();
    QCOMPARE(page->findChildren<AnswerChoiceButton*>().size(), 4);
    test::saveThemeShots(harness, QStringLiteral("play-controls"), build);
}

ZYV_TEST_MAIN(TestPlayControls)
#include "tst_play_controls.moc"
