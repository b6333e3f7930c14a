/*
 * Checks the widgets of the practice page: controls, pulse indicator, summary card, header and
 * Hebrew passage view. Most tests build a plain state value, hand it to a widget through its
 * setter and read back texts, enabled flags and geometry. Texts and flags are compared straight
 * after the setter, while opacity, highlight colour and pulse phase change over time and are
 * polled with QTRY macros. The last slot makes no comparisons; it saves pictures of a page put
 * together from these parts, and only when an environment variable names a folder.
 */
#include "games/zuzedude/zuzedude_passage_store.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "models/verse_word.h"
#include "shared/widgets/chip_button.h"
#include "settings/display_settings.h"
#include "support/test_home.h"
#include "ui/app_theme.h"

#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace zyv;

// Needed so that a whole controls state can be a column in the data table.
Q_DECLARE_METATYPE(zyv::ZuzedudeControlsState)

namespace {

// The cast is unchecked, so the button must already carry an opacity effect. The tests call this
// for the skip and restart buttons only.
double opacityOf(QToolButton* button)
{
    return static_cast<QGraphicsOpacityEffect*>(button->graphicsEffect())->opacity();
}

// Audio and the recording flags keep their defaults, so callers add just what their case is about.
// With nothing added, the label is "Ready to continue" and not "Ready".
ZuzedudeControlsState midPassage()
{
    ZuzedudeControlsState s;
    s.hasNextVerse = true;
    s.canRestart = true;
    s.totalPositionMs = 4000;
    return s;
}

} // namespace

// The slots run in this order. The pictures slot belongs at the end because it changes the
// application's theme and palette and leaves the dark ones in place.
class TestZuzedudeViews : public QObject {
    Q_OBJECT
private slots:
    void labelsAndPrimaryFace_data();
    void labelsAndPrimaryFace();
    void recordingHidesTheSideControls();
    void firstAndLastVerse();
    void pulseRunsWhileShown();
    void summaryChips();
    void headerPositionAndTotal();
    void passageViewLinesAndCurrentVerse();
    void pictures();
};

// Several rows set two flags at once to pin which one wins. Text and the enabled flag are decided
// separately, so a row can show one condition in its label and be disabled by another.
void TestZuzedudeViews::labelsAndPrimaryFace_data()
{
    QTest::addColumn<ZuzedudeControlsState>("state");
    QTest::addColumn<QString>("stateLabel");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("primaryEnabled");
    ZuzedudeControlsState fresh;
    QTest::newRow("fresh") << fresh << "Ready" << "Tap play to listen to the current verse." << "Play Bible audio" << true;
    QTest::newRow("paused mid-passage") << [] { auto s = midPassage(); s.audio = AudioPlaybackState::paused; return s; }()
                                        << "Paused" << "Tap play to listen to the current verse." << "Play Bible audio"
                                        << true;
    QTest::newRow("idle mid-passage") << midPassage() << "Ready to continue"
                                      << "Tap play to listen to the current verse." << "Play Bible audio" << true;
    QTest::newRow("loading") << [] { ZuzedudeControlsState s; s.audio = AudioPlaybackState::loading; return s; }()
                             << "Loading" << "Preparing audio..." << "Play Bible audio" << false;
    // Recording decides the label, hint and tooltip, yet loading still disables the button.
    QTest::newRow("recording while loading") << [] {
        ZuzedudeControlsState s;
        s.audio = AudioPlaybackState::loading;
        s.recording = true;
        return s;
    }() << "Recording" << "Tap to stop recording and listen back." << "Stop recording" << false;
    // Playing alone doesn't say whose sound is heard. bibleAudioPlaying marks the verse audio, for
    // which the button offers to stop and record.
    QTest::newRow("bible audio") << [] {
        ZuzedudeControlsState s;
        s.audio = AudioPlaybackState::playing;
        s.bibleAudioPlaying = true;
        return s;
    }() << "Listening" << "Tap when you want to repeat aloud." << "Stop and record" << true;
    QTest::newRow("ready to record") << [] { ZuzedudeControlsState s; s.readyToRecord = true; return s; }()
                                     << "Ready to record" << "Tap to record this segment." << "Record this segment" << true;
    // The audio is playing here too, but listeningBack takes over the label, and the button offers
    // a new recording.
    QTest::newRow("listening back") << [] {
        ZuzedudeControlsState s;
        s.listeningBack = true;
        s.audio = AudioPlaybackState::playing;
        return s;
    }() << "Listening back" << "Tap to record that section again." << "Record again" << true;
    QTest::newRow("completed") << [] { ZuzedudeControlsState s; s.completed = true; return s; }() << "Completed"
                               << "Tap play to listen to the current verse." << "Play Bible audio" << true;
    // busy shows up only as a disabled button; the label still reports the audio error.
    QTest::newRow("busy, audio error") << [] {
        ZuzedudeControlsState s;
        s.busy = true;
        s.audio = AudioPlaybackState::error;
        return s;
    }() << "Audio error" << "Tap play to listen to the current verse." << "Play Bible audio" << false;
}

void TestZuzedudeViews::labelsAndPrimaryFace()
{
    QFETCH(ZuzedudeControlsState, state);
    QFETCH(QString, stateLabel);
    QFETCH(QString, hint);
    QFETCH(QString, tooltip);
    QFETCH(bool, primaryEnabled);
    QCOMPARE(zuzedudeStateLabel(state), stateLabel);
    // The widget is never shown, so setState must update hint, tooltip and enabled flag directly,
    // without waiting for a show event or an animation.
    ZuzedudePracticeControls controls;
    controls.setState(state);
    QCOMPARE(controls.hintLabel()->text(), hint);
    QCOMPARE(controls.primaryButton()->toolTip(), tooltip);
    QCOMPARE(controls.primaryButton()->isEnabled(), primaryEnabled);
    // The icon is mirrored just for the play face. The expected value is derived from the tooltip,
    // so rewording that tooltip means changing this line as well.
    QCOMPARE(controls.primaryButton()->iconMirrored(), tooltip == QStringLiteral("Play Bible audio"));
}

void TestZuzedudeViews::recordingHidesTheSideControls()
{
    ZuzedudePracticeControls controls;
    controls.resize(900, ZuzedudePracticeControls::kHeight);
    controls.show();
    QSignalSpy skips(&controls, &ZuzedudePracticeControls::skipRequested);
    QSignalSpy restarts(&controls, &ZuzedudePracticeControls::restartRequested);
    controls.setState(midPassage());
    // Opacity is polled, since it may take some time to arrive. Waiting for 1.0 first also makes
    // the later 0.0 a real change and not a starting value.
    QTRY_COMPARE(opacityOf(controls.skipButton()), 1.0);
    QVERIFY(!controls.pulse());

    auto recording = midPassage();
    recording.recording = true;
    controls.setState(recording);
    QTRY_COMPARE(opacityOf(controls.skipButton()), 0.0);
    QTRY_COMPARE(opacityOf(controls.restartButton()), 0.0);
    QVERIFY(!ZuzedudePracticeControls::sideControlShown(controls.skipButton()));
    QTest::mouseClick(&controls, Qt::LeftButton, {}, controls.skipButton()->geometry().center());
    QTest::mouseClick(&controls, Qt::LeftButton, {}, controls.restartButton()->geometry().center());
    QCOMPARE(skips.size(), 0);
    QCOMPARE(restarts.size(), 0);
    // While recording, the speed can't be changed either. The slow chip is disabled, whereas the
    // two side buttons fade out.
    QVERIFY(!controls.slowChip()->isEnabled());
    QCOMPARE(controls.primaryButton()->toolTip(), QStringLiteral("Stop recording"));
    QVERIFY(controls.pulse());
    QCOMPARE(controls.pulse()->iconName(), QStringLiteral("mic"));
    QCOMPARE(controls.pulse()->label(), QStringLiteral("Recording"));

    // Free again: taps reach the controls.
    controls.setState(midPassage());
    // The indicator must be gone as soon as setState returns, unlike the opacity on the next line,
    // which is waited for.
    QVERIFY(!controls.pulse());
    QTRY_COMPARE(opacityOf(controls.skipButton()), 1.0);
    QTest::mouseClick(controls.skipButton(), Qt::LeftButton);
    QCOMPARE(skips.size(), 1);
}

void TestZuzedudeViews::firstAndLastVerse()
{
    ZuzedudePracticeControls controls;
    controls.show();
    ZuzedudeControlsState first;
    first.hasNextVerse = true;
    controls.setState(first);
    // On the first verse the restart button stays visible but disabled. Skip on the last verse is
    // treated differently and disappears.
    QVERIFY(ZuzedudePracticeControls::sideControlShown(controls.restartButton()));
    QVERIFY(!controls.restartButton()->isEnabled());

    ZuzedudeControlsState last;
    last.canRestart = true;
    controls.setState(last);
    // sideControlShown gives the intended state at once; the opacity follows later, so only that
    // is polled.
    QVERIFY(!ZuzedudePracticeControls::sideControlShown(controls.skipButton()));
    QTRY_COMPARE(opacityOf(controls.skipButton()), 0.0);
    QVERIFY(controls.restartButton()->isEnabled());
    // Only slow is added to the last-verse state: the chip must be checked and must stay usable
    // even with no next verse.
    last.slow = true;
    controls.setState(last);
    QVERIFY(controls.slowChip()->isChecked());
    QVERIFY(controls.slowChip()->isEnabled());
}

void TestZuzedudeViews::pulseRunsWhileShown()
{
    ZuzedudePracticeControls controls;
    controls.show();
    ZuzedudeControlsState playing;
    playing.audio = AudioPlaybackState::playing;
    playing.bibleAudioPlaying = true;
    controls.setState(playing);
    ZuzedudePulseIndicator* pulse = controls.pulse();
    QVERIFY(pulse);
    QCOMPARE(pulse->label(), QStringLiteral("Bible audio playing"));
    QVERIFY(pulse->isPulsing());
    // The rise has to be seen before the fall. A pulse standing still at 0 would pass the second
    // check on its own, but it can't pass this one.
    QTRY_VERIFY(pulse->phase() > 0.3);
    QTRY_VERIFY(pulse->phase() < 0.1);   // and back
    // bibleAudioPlaying stays true, so this also shows that listening back takes priority for icon
    // and label.
    playing.listeningBack = true;
    controls.setState(playing);
    // The indicator is fetched again after setState instead of reusing the earlier pointer,
    // because which object pulse() returns depends on the state.
    QCOMPARE(controls.pulse()->iconName(), QStringLiteral("volume_up"));
    QCOMPARE(controls.pulse()->label(), QStringLiteral("Playing your recording"));
}

void TestZuzedudeViews::summaryChips()
{
    // No state at all gives an explanatory text in place of chips, not chips full of zeros.
    ZuzedudePracticeSummaryCard empty(std::nullopt);
    QVERIFY(empty.chips().isEmpty());
    QCOMPARE(empty.findChild<QLabel*>(QStringLiteral("zuzedudeSummaryEmpty"))->text(),
             QStringLiteral("Practice minutes and last practiced passage will appear here."));

    ZuzedudePracticeState state;
    state.lastPassageLabel = QStringLiteral("Gen 1:1-3");
    state.totalPracticeMs = 61000;
    state.replayCycles = 1;
    state.recordCycles = 2;
    // Built from local time because the chips print local time. The expected 09:05 then holds in
    // whatever time zone the test runs.
    state.updatedAt = UtcTime::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 5), Qt::LocalTime));
    ZuzedudePracticeSummaryCard four(state);
    QStringList texts;
    for (const auto* chip : four.chips())
        texts << chip->text();
    // 61000 ms rounds to 1 minute. The list comparison fixes the order of the chips as well as
    // their wording.
    QCOMPARE(texts, (QStringList{"Practice minutes: 1", "Last practiced: 2026-03-01 09:05", "Replays: 1",
                                 "Recordings: 2"}));
    // The completion chip exists only when a completion time is set, and it comes after the other
    // four.
    state.completedAt = state.updatedAt;
    ZuzedudePracticeSummaryCard five(state);
    QCOMPARE(five.chips().size(), 5);
    QCOMPARE(five.chips().last()->text(), QStringLiteral("Completed: 2026-03-01 09:05"));
}

void TestZuzedudeViews::headerPositionAndTotal()
{
    ZuzedudePracticeHeader header;
    // 65400 ms is cut to 65 s, shown as 1:05, and 130000 ms is 2:10. Progress uses the uncut
    // milliseconds, about 0.503.
    header.setValues(QStringLiteral("Gen 1:1-8"), QStringLiteral("Listening"), 65400, 130000);
    QCOMPARE(header.timeText(), QStringLiteral("1:05 / 2:10"));
    QCOMPARE(header.progress(), 65400.0 / 130000.0);
    // A position beyond the total caps the progress at 1.0, but the text still shows the real
    // position, 12:30.
    header.setValues(QStringLiteral("Gen 1:1-8"), QStringLiteral("Ready"), 750000, 130000);
    QCOMPARE(header.progress(), 1.0);
    QCOMPARE(header.timeText(), QStringLiteral("12:30 / 2:10"));
    // A total of zero must give 0.0; dividing here would be 0 by 0.
    header.setValues(QStringLiteral("Gen 1:1"), QStringLiteral("Ready"), 0, 0);
    QCOMPARE(header.progress(), 0.0);
}

void TestZuzedudeViews::passageViewLinesAndCurrentVerse()
{
    ZuzedudePassage passage{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), 1, 1, 12, {}, 0};
    QHash<int, QList<VerseWord>> words;
    for (int v = 1; v <= 12; ++v) {
        passage.verses.append({1, QStringLiteral("Gen"), 1, v, QStringLiteral("verse:heb:GEN:001:%1").arg(v)});
        // Verse 5 is in the passage but gets no entry in the word map, so the view has to cope
        // with a failed lookup and still make a line for it.
        if (v != 5) {
            VerseWord first;
            first.verse = v;
            first.originalWord = QStringLiteral("בְּרֵאשִׁ֖ית");
            VerseWord second = first;
            second.originalWord = QStringLiteral("בָּרָ֣א");
            words.insert(v, {first, second});
        }
    }
    ZuzedudeHebrewPassageView view;
    view.resize(700, 400);
    view.setPassage(passage, words);
    view.show();
    QCOMPARE(view.lineForVerse(1)->wordTexts(), (QStringList{"בְּרֵאשִׁ֖ית", "בָּרָ֣א"}));
    QVERIFY(view.lineForVerse(5)->wordTexts().isEmpty());   // missing words: an empty line
    QCOMPARE(view.lineForVerse(1)->layoutDirection(), Qt::RightToLeft);
    ZuzedudeVerseLine* ninth = view.lineForVerse(9);
    // The index counts from 0 while lines are looked up by verse number. Index 8 is verse 9
    // because this passage starts at verse 1.
    view.setVerseIndex(8);
    QVERIFY(ninth->isCurrent());
    QVERIFY(!view.lineForVerse(1)->isCurrent());
    // The highlight is polled because the background may take time to reach its final colour;
    // isCurrent above must already be right.
    QTRY_COMPARE(ninth->background().rgba(), ZuzedudeHebrewPassageView::highlightColor().rgba());
    // The position is read on the next line without waiting, so the scroll has to finish within
    // this call.
    view.scrollToActiveVerse(false);
    const int top = ninth->mapTo(view.scrollArea()->viewport(), QPoint(0, 0)).y();
    // The top of the active line should sit 42 percent down the visible area: in a viewport 400
    // pixels high, at 168. Two pixels of slack allow for rounding.
    QVERIFY2(std::abs(top - int(0.42 * view.scrollArea()->viewport()->height())) <= 2, qPrintable(QString::number(top)));
    // A new position in the same passage keeps the lines.
    view.setPassage(passage.copyWith(9000), words);
    // Compares pointers: the same line object must survive a change of position alone. Rebuilding
    // the lines would also leave ninth dangling.
    QCOMPARE(view.lineForVerse(9), ninth);
}

// With ZYV_TEST_SHOTS, the practice page's parts in both themes: listening (pulse) and recording.
void TestZuzedudeViews::pictures()
{
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    if (folder.isEmpty())
        QSKIP("ZYV_TEST_SHOTS not set");
    QDir().mkpath(folder);
    DisplaySettings settings;
    ZuzedudePassage passage{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), 1, 1, 3, {}, 0};
    QHash<int, QList<VerseWord>> words;
    // The words of the first verse are reused for all three, which is enough text for a picture.
    const QStringList verse1{"בְּרֵאשִׁ֖ית", "בָּרָ֣א", "אֱלֹהִ֑ים", "אֵ֥ת", "הַשָּׁמַ֖יִם", "וְאֵ֥ת", "הָאָֽרֶץ"};
    for (int v = 1; v <= 3; ++v) {
        passage.verses.append({1, QStringLiteral("Gen"), 1, v, QStringLiteral("verse:heb:GEN:001:%1").arg(v)});
        for (const QString& text : verse1) {
            VerseWord w;
            w.verse = v;
            w.originalWord = text;
            words[v].append(w);
        }
    }
    for (const bool dark : {false, true}) {
        const ThemeData theme = dark ? AppTheme::dark(settings) : AppTheme::light(settings);
        // Theme and palette are set before the page is built, so its widgets are created and
        // painted with the right colours.
        AppTheme::setActive(theme);
        qApp->setPalette(theme.palette);
        for (const bool recording : {false, true}) {
            // The page lives on the stack and owns the header, view and controls through their
            // parent pointer, so they go with it at the end of each round.
            QWidget page;
            page.setAutoFillBackground(true);
            page.resize(900, 600);
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(0, 0, 0, 0);
            auto* header = new ZuzedudePracticeHeader(&page);
            ZuzedudeControlsState s;
            // The two pictured states exclude each other: either the verse audio plays and the
            // pulse marks it, or the audio is stopped and recording is on.
            s.audio = recording ? AudioPlaybackState::stopped : AudioPlaybackState::playing;
            s.bibleAudioPlaying = !recording;
            s.recording = recording;
            s.hasNextVerse = true;
            s.canRestart = true;
            s.totalPositionMs = 9400;
            header->setValues(passage.label(), zuzedudeStateLabel(s), 9400, 24600);
            auto* view = new ZuzedudeHebrewPassageView(&page);
            view->setPassage(passage, words);
            view->setVerseIndex(1);
            auto* controls = new ZuzedudePracticeControls(&page);
            controls->setState(s);
            column->addWidget(header);
            // The stretch of 1 gives the passage view the height left over by the header and
            // controls.
            column->addWidget(view, 1);
            column->addWidget(controls);
            page.show();
            // Lets the event loop run for 400 ms, so the fades and the pulse have time to move
            // before the picture is taken.
            QTest::qWait(400);
            // Two themes times two states give four files, for example
            // zuzedude-recording-dark.png. Files from an earlier run with the same names are
            // replaced.
            page.grab().save(QDir(folder).filePath(QStringLiteral("zuzedude-%1-%2.png")
                                                       .arg(recording ? "recording" : "practice", dark ? "dark" : "light")));
        }
    }
}

ZYV_TEST_MAIN(TestZuzedudeViews)
#include "tst_zuzedude_views.moc"
