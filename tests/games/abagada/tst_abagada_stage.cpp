// The stage's components and the review-sounds page, as widgets.
#include "games/abagada/abagada_review_sounds_screen.h"
#include "games/abagada/abagada_stage.h"
#include "shared/widgets/app_button.h"
#include "support/abagada_pack_fixture.h"
#include "support/scripted_audio_playback.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>



using namespace zyv;
using namespace zyv::test;

namespace {

// Goes through the JSON reader, so the stage gets cards parsed the way a pack's are. The audio
// path follows the id: 104 gives audio/104.mp3.
AbagadaCard hebrewCard(int64_t id, const QString& text, const QString& sound)
{
    return AbagadaCard::fromJson(AbagadaPackFixture::card(id, text, sound, "hebrew", "consonantWithStaticVowel",
                                                           QStringLiteral("audio/%1.mp3").arg(id)));
}

// The choices are written forms, with the right one in the middle, so a stage that reordered them
// would be noticed.
AbagadaChallengeRound audioRound()
{
    return {hebrewCard(104, QStringLiteral("בַ"), "ba"), {QStringLiteral("גַ"), QStringLiteral("בַ"), QStringLiteral("דַ")},
            AbagadaPromptMode::audioToOriginal};
}

AbagadaChallengeRound writtenRound()
{
    return {hebrewCard(104, QStringLiteral("בַ"), "ba"), {"ga", "ba", "da"}, AbagadaPromptMode::originalToSound};
}

// A round ready to be answered and replayed. Everything else keeps its default, and tests change
// single fields to reach other states.
AbagadaChallengeStage::Inputs accepting(AbagadaChallengeRound round)
{
    AbagadaChallengeStage::Inputs in;
    in.round = std::move(round);
    in.acceptingAnswers = true;
    in.canReplay = true;
    return in;
}

// Holds all that the review page needs. The window is the page's parent and deletes it, while
// audio and services are declared earlier and so are destroyed after it.
struct ReviewHarness {
    ServiceContainer services;
    ScriptedAudioPlayback audio;
    QWidget window;
    AbagadaPackFixture pack;
    std::vector<AbagadaCard> exposed;
    AbagadaReviewSoundsScreen* screen = nullptr;

    explicit ReviewHarness(std::vector<AbagadaCard> cards)
    {
        // Playback doesn't finish by itself, so the focus test finds something still playing to
        // stop.
        audio.play = ScriptedAudioPlayback::Play::keepPlaying;
        services.addValue<AudioPlaybackService>(entries::kAudioPlaybackService, &audio);
        // The audio service is registered before the page is built, so it is there from the start.
        // The callback keeps a pointer to this harness, which therefore has to stay where it is.
        screen = new AbagadaReviewSoundsScreen(services, pack.repository(), std::move(cards),
                                               [this](const AbagadaCard& c) { exposed.push_back(c); }, &window);
        window.resize(900, 720);
        screen->resize(900, 720);
        window.show();
        // Lets the show and layout events run, so that clicks land on widgets already in place.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestAbagadaStage : public QObject {
    Q_OBJECT

private slots:
    // Sends one stage through several inputs and checks that prompt, choices and buttons follow
    // each of them.
    void promptsAndChoices()
    {
        AbagadaChallengeStage stage;
        stage.resize(800, 500);
        stage.setInputs(accepting(audioRound()));
        stage.show();
        QVERIFY(qobject_cast<AbagadaAudioPromptCard*>(stage.prompt()));
        QCOMPARE(stage.prompt()->accessibleName(), QStringLiteral("ABAGADA audio prompt for card 104"));
        QCOMPARE(stage.choiceButtons().size(), size_t(3));
        QCOMPARE(stage.choiceButtons()[1]->choice(), QStringLiteral("בַ"));

        stage.setInputs(accepting(writtenRound()));
        // Fetched again after setInputs, because the new mode needs another kind of prompt and the
        // earlier widget no longer stands for it.
        auto* focus = qobject_cast<AbagadaFocusCard*>(stage.prompt());
        QVERIFY(focus);
        // The sound is what this round asks for, so a visible label would give the answer away.
        QVERIFY(!focus->findChild<QLabel*>(QStringLiteral("abagadaFocusTransliteration")));
        QCOMPARE(focus->accessibleName(), QStringLiteral("ABAGADA card בַ, ba"));
        QCOMPARE(focus->hint()->resetKey(), QStringLiteral("104|||0"));
        // The choices are sounds in Latin letters, so they run left to right although the card is
        // Hebrew.
        QCOMPARE(stage.button("ba")->layoutDirection(), Qt::LeftToRight);

        // Before answers are accepted the buttons' place is held empty.
        AbagadaChallengeStage::Inputs waiting = accepting(writtenRound());
        waiting.acceptingAnswers = false;
        stage.setInputs(waiting);
        // The choices are absent, not merely disabled, so nothing can be clicked before answers
        // are accepted.
        QVERIFY(stage.choiceButtons().empty());
        // Replay only with a replay action; the review button only with a review.
        QSignalSpy replays(&stage, &AbagadaChallengeStage::replayRequested);
        waiting.canReplay = false;
        stage.setInputs(waiting);
        QTest::mouseClick(stage.prompt(), Qt::LeftButton);
        QCOMPARE(replays.size(), 0);
        QVERIFY(stage.reviewButton()->isHidden());
        waiting.canReplay = true;
        waiting.canReview = true;
        stage.setInputs(waiting);
        // The same click that did nothing before now emits one signal, which shows that the inputs
        // decide whether the prompt reacts.
        QTest::mouseClick(stage.prompt(), Qt::LeftButton);
        QCOMPARE(replays.size(), 1);
        QVERIFY(!stage.reviewButton()->isHidden());
    }

    // Feedback belongs to the moment a choice becomes wrong or revealed. Sending the same state
    // again must not replay it.
    void shakeAndPulseOnce()
    {
        AbagadaChallengeStage stage;
        stage.resize(800, 500);
        stage.show();
        QSignalSpy answers(&stage, &AbagadaChallengeStage::answerChosen);
        stage.setInputs(accepting(writtenRound()));
        QTest::mouseClick(stage.button("ga"), Qt::LeftButton);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().first().toString(), QStringLiteral("ga"));

        // The test plays the owner's part here: the click gave a signal, and the rejection arrives
        // with the next inputs.
        AbagadaChallengeStage::Inputs wrong = accepting(writtenRound());
        wrong.rejected = {"ga"};
        stage.setInputs(wrong);
        // This pointer is used through the later calls, so buttons have to be kept, not rebuilt,
        // while the round stays the same. A rebuilt one would also start its count again.
        AbagadaChoiceButton* ga = stage.button("ga");
        QCOMPARE(ga->feedbackRuns(), 1);
        QVERIFY(ga->animating());
        QVERIFY(!ga->isEnabled());
        QVERIFY(stage.button("ba")->isEnabled());
        QVERIFY(stage.button("da")->isEnabled());
        // Waits for the shake to end first, so that the unchanged count below can't be put down to
        // an animation still running.
        QVERIFY(waitUntil([&] { return !ga->animating(); }, std::chrono::seconds(2)));
        stage.setInputs(wrong);
        QCOMPARE(ga->feedbackRuns(), 1);

        // Still lists "ga" as rejected. Only "ba" is newly revealed, so its count goes from 0 to 1
        // while "ga" stays at 1 and "da" at 0.
        AbagadaChallengeStage::Inputs feedback = wrong;
        feedback.showingFeedback = true;
        feedback.acceptingAnswers = false;
        feedback.revealed = QStringLiteral("ba");
        stage.setInputs(feedback);
        for (auto* b : stage.choiceButtons())
            QVERIFY(!b->isEnabled());
        QCOMPARE(stage.button("ba")->feedbackRuns(), 1);
        QCOMPARE(ga->feedbackRuns(), 1);
        QCOMPARE(stage.button("da")->feedbackRuns(), 0);

        // Built already wrong or revealed: no animation.
        AbagadaChoiceButton built(QStringLiteral("ba"), QStringLiteral("hebrew"), false, false, {true, true, true});
        QVERIFY(!built.animating());
        QCOMPARE(built.feedbackRuns(), 0);
    }

    // Both curves take progress from 0 to 1. The shake is an offset that swings 7 to each side,
    // then 4, and returns to 0. The pulse is a scale that peaks at 1.055 and returns to 1, so a
    // button ends where it began.
    void feedbackCurves()
    {
        QCOMPARE(AbagadaChoiceButton::shakeAt(0.0), 0.0);
        QCOMPARE(AbagadaChoiceButton::shakeAt(0.18), -7.0);
        QCOMPARE(AbagadaChoiceButton::shakeAt(0.40), 7.0);
        QCOMPARE(AbagadaChoiceButton::shakeAt(0.60), -4.0);
        QCOMPARE(AbagadaChoiceButton::shakeAt(0.78), 4.0);
        QCOMPARE(AbagadaChoiceButton::shakeAt(1.0), 0.0);
        QCOMPARE(AbagadaChoiceButton::pulseAt(0.0), 1.0);
        QVERIFY(qFuzzyCompare(AbagadaChoiceButton::pulseAt(0.42), 1.055));
        QCOMPARE(AbagadaChoiceButton::pulseAt(1.0), 1.0);
    }

    void status()
    {
        AbagadaChallengeStatus status;
        // The first value counts rounds from 0 and is shown one higher.
        status.setValues({0, 7, 0, 1.0, false});
        QCOMPARE(status.roundText(), QStringLiteral("Round 1 / 7"));
        // Round 9 would read 10 of 7; the shown number is held at the total instead.
        status.setValues({9, 7, 340, 0.5, true});
        QCOMPARE(status.roundText(), QStringLiteral("Round 7 / 7"));
        QCOMPARE(status.pointsText(), QStringLiteral("340 pts"));
    }

    // The hint appears after a delay, and a new reset key starts that delay over.
    void delayedHint()
    {
        AbagadaFocusCard card(hebrewCard(104, QStringLiteral("בַ"), "ba"), false, true, true);
        // The real delay is only read from the timer. The waiting is done on a second hint with 60
        // milliseconds, so the test stays quick.
        QCOMPARE(card.hint()->timer().interval(), 5000);
        QCOMPARE(card.hint()->resetKey(), QStringLiteral("104|||1"));
        QWidget host;
        AbagadaDelayedHint hint(QStringLiteral("Tap to replay"), QStringLiteral("104|||0"), &host,
                                std::chrono::milliseconds(60));
        host.show();
        QVERIFY(!hint.hintVisible());
        QVERIFY(waitUntil([&] { return hint.hintVisible(); }, std::chrono::seconds(2)));
        // The next card hides it at once and starts the delay again.
        hint.setResetKey(QStringLiteral("105|||0"));
        QVERIFY(!hint.hintVisible());
        QVERIFY(hint.timer().isActive());
        // The same key again must leave the running delay alive, so repeated updates for one card
        // don't cancel its hint.
        hint.setResetKey(QStringLiteral("105|||0"));
        QVERIFY(hint.timer().isActive());
    }

    // With one card the page selects it at the start but stays silent. Tapping the large card or
    // its tile plays the sound.
    void reviewOneCard()
    {
        ReviewHarness h({hebrewCard(104, QStringLiteral("בַ"), "ba")});
        QCOMPARE(h.screen->tiles().size(), size_t(1));
        QVERIFY(h.screen->tiles().front()->selected());
        QVERIFY(h.audio.requests.isEmpty());   // nothing plays until a tap
        QTest::mouseClick(h.screen->focusCard(), Qt::LeftButton);
        // The request follows the tap only after the event loop has run, so the test waits for it
        // and does not check at once.
        QVERIFY(waitUntil([&] { return h.audio.requests.size() == 1; }));
        // The tile is already selected, yet tapping it plays again; selection must not swallow the
        // tap.
        QTest::mouseClick(h.screen->tiles().front(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return h.audio.requests.size() == 2; }));
        QCOMPARE(h.audio.requests, (QStringList{"abagada.104", "abagada.104"}));
        // Each tap reports the card as exposed, repeats included. Removing duplicates is left to
        // the receiver.
        QCOMPARE(h.exposed.size(), size_t(2));
    }

    // Two quick taps overlap while the player is still stopping. Only the later one may go on to
    // play.
    void secondTapWins()
    {
        ReviewHarness h({hebrewCard(104, QStringLiteral("בַ"), "ba"), hebrewCard(105, QStringLiteral("גַ"), "ga")});
        // Held stops keep both selections waiting at the same point, which makes the overlap
        // certain and not a matter of timing.
        h.audio.holdStops = true;
        h.screen->selectCard(0);
        h.screen->selectCard(1);
        QVERIFY(waitUntil([&] { return h.audio.heldStops() == 2; }));
        // Cleared before the release, so that any further stop goes through and nothing is left
        // waiting.
        h.audio.holdStops = false;
        h.audio.releaseStops();
        QVERIFY(waitUntil([&] { return !h.audio.requests.isEmpty(); }));
        // Gives a late request for the first card time to show up; checked at once, the list could
        // look right too early.
        QTest::qWait(50);
        QCOMPARE(h.audio.requests, QStringList{"abagada.105"});
        QVERIFY(h.screen->tiles()[1]->selected());
        QVERIFY(!h.screen->tiles()[0]->selected());
    }

    void focusLossStops()
    {
        ReviewHarness h({hebrewCard(104, QStringLiteral("בַ"), "ba")});
        h.screen->selectCard(0);
        QVERIFY(waitUntil([&] { return h.audio.state() == AudioPlaybackState::playing; }));
        // Counted after playback has begun, since selecting a card already stops the player once.
        // Only a stop beyond this number belongs to the focus loss.
        const int stops = h.audio.stops;
        // Emits the application's signal directly, so the test does not depend on the window
        // system really moving the focus.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(waitUntil([&] { return h.audio.state() == AudioPlaybackState::stopped; }));
        QVERIFY(h.audio.stops > stops);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // That something does not happen can't be waited for as a condition, so a short fixed
        // pause stands in.
        QTest::qWait(50);
        QCOMPARE(h.audio.requests.size(), 1);   // coming back plays nothing
    }

    // With no cards the page shows its message and has no large card, so callers must expect a
    // null focusCard.
    void emptyReview()
    {
        ReviewHarness h({});
        QVERIFY(h.screen->findChild<QLabel*>(QStringLiteral("abagadaNoReviewSounds")));
        QVERIFY(!h.screen->focusCard());
    }
};

ZYV_TEST_MAIN(TestAbagadaStage)
#include "tst_abagada_stage.moc"
