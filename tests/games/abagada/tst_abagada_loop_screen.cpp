// The loop screen's rounds with scripted playback, silent feedback sounds and a clock the test
// moves: points, support mode, encouragement, prompt readiness, pauses, reviews and saving.
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "features/play/services/play_feedback_cue.h"
#include "features/play/services/play_feedback_service.h"
#include "games/abagada/abagada_loop_screen.h"
#include "games/abagada/abagada_review_sounds_screen.h"
#include "games/abagada/abagada_stage.h"
#include "platform/sqlite/database.h"
#include "support/abagada_pack_fixture.h"
#include "support/scripted_audio_playback.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;
using std::chrono::milliseconds;

namespace {

// The user database's game scores, failing while told to.
struct FlakyScores final : GameScoreRepository {
    SqliteGameScoreRepository real;
    // Saves still to fail. Each failing save takes one off, so a value of 1 lets the first save
    // throw and the second one through.
    int failures = 0;
    explicit FlakyScores(UserDatabase& db) : real(db) {}
    UserGameScore recordGameScore(const UserGameScore& score) override
    {
        // Throws before the real repository is reached, so a failed save leaves no row behind.
        // Only this call can fail; reading and merging pass straight through.
        if (failures > 0) {
            --failures;
            throw std::runtime_error("disk full");
        }
        return real.recordGameScore(score);
    }
    std::vector<UserGameScore> gameScores(const QString& id) override { return real.gameScores(id); }
    std::vector<UserGameScore> allGameScores() override { return real.allGameScores(); }
    int mergeGameScoresGuarded(const std::vector<UserGameScore>& scores, const UserDataGuard& guard) override
    {
        return real.mergeGameScoresGuarded(scores, guard);
    }
};

// Members are built from top to bottom and destroyed from bottom to top. The window stands below
// the database, the playback and the services, so it goes before them and takes its child widgets
// along while what they use still exists. Keep that order when adding a member.
struct LoopHarness {
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    std::shared_ptr<AbagadaProgressRepository> progress = std::make_shared<AbagadaProgressRepository>(*db);
    FlakyScores scores{*db};
    ScriptedAudioPlayback audio;
    PlayFeedbackService feedback{7};
    ServiceContainer services;
    AbagadaPackFixture pack;
    QWidget window;
    Navigator* navigator = nullptr;
    QWidget* page = nullptr;
    GamePauseScope* pause = nullptr;
    // Play time in milliseconds. It moves only when a test adds to it, so a countdown cannot run
    // out because the machine is slow. Waits for prompts and feedback still take real time.
    milliseconds clock{1'000'000};
    AbagadaLoopScreen* screen = nullptr;
    // Records each clip the feedback service asks for, which is how the tests count cues and
    // encouragements without a sound being heard.
    std::unique_ptr<QSignalSpy> clips;
    std::function<void()> languageChange;   // the game page's way back to the language choice

    LoopHarness()
    {
        // Reports no sound output, so the tests run silently and on machines without a device.
        // Requests are still signalled and counted.
        feedback.setOutputCheck([] { return false; });
        clips = std::make_unique<QSignalSpy>(&feedback, &PlayFeedbackService::clipRequested);
        services.addValue<AudioPlaybackService>(entries::kAudioPlaybackService, &audio);
        services.addValue<PlayFeedbackService>(entries::kPlayFeedbackService, &feedback);
        services.addValue<GameScoreRepository>(entries::kGameScoreRepository, &scores);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        // The host belongs to the navigator, and the tests reach it from the screen with
        // SnackBarHost::of.
        new SnackBarHost(navigator);
        window.resize(900, 720);
        // A widget counts as visible only while its window is shown, and the test of the error
        // page relies on isVisible().
        window.show();
    }

    // Loads the pack and pushes a page with the loop screen on it. Bands, stored progress,
    // failures and languageChange have to be set before the call, because the screen starts
    // loading from what is there now.
    void open(const QString& language = QStringLiteral("hebrew"), std::optional<int> levelLimit = std::nullopt)
    {
        auto packs = pack.repository();
        auto loaded = runTask(packs->loadPack());
        page = new QWidget;
        // The pause scope hangs on the same page as the screen. Tests pause the game through it
        // and never call the screen directly for that.
        pause = new GamePauseScope(page);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        AbagadaLoopScreenInputs inputs{*GameCatalog::byId(QStringLiteral("abagada")),
                                       packs,
                                       progress,
                                       std::make_shared<const AbagadaCardPack>(*loaded),
                                       language,
                                       StudyScope(),
                                       levelLimit,
                                       languageChange};
        AbagadaLoopScreenOptions options;
        // Captures the harness by address, so the harness must stay where it is while the screen
        // lives.
        options.clock = [this] { return clock; };
        // A fixed seed keeps the rounds the same from run to run.
        options.seed = 11;
        screen = new AbagadaLoopScreen(services, std::move(inputs), options, page);
        column->addWidget(screen);
        spawn(navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("loop"), {}}, RouteKind::page, page)));
        // Lets events already waiting run, but does not promise that the load is done. Tests go on
        // with loaded() or ready().
        QCoreApplication::processEvents();
    }

    // Seven Hebrew cards outside the sound-review range: no review opens.
    void plainBand(int count = 7, int64_t band = 1000) { pack.addPlainBand(band, "hebrew", count); }

    // Dereferences the loop and its challenge, so it needs a finished load and a deck with enough
    // sounds for a challenge.
    const AbagadaChallengeSession& challenge() const { return *screen->loop()->challenge; }
    // Returns a copy, which keeps its values when an answer moves the challenge on.
    AbagadaChallengeRound current() const { return challenge().currentRound(); }
    // Gives the first wrong choice in the order shown, and the same one again on a later call for
    // that round. It does not skip choices already rejected, so a second wrong answer has to be
    // picked in the test.
    QString wrongChoice() const
    {
        const AbagadaChallengeRound r = current();
        for (const QString& c : r.choices)
            if (c != r.correctAnswer())
                return c;
        return {};
    }
    // The limit is eight seconds because a prompt whose sound never starts takes four before it
    // can be answered.
    bool ready() { return waitUntil([this] { return screen->answerReady(); }, std::chrono::seconds(8)); }
    // Needs both a loop and no load under way, so a loop still held while its successor loads does
    // not count.
    bool loaded() { return waitUntil([this] { return screen->loop() && !screen->loading(); }); }
    // Answers right and waits for the next round (or the next loop).
    bool answerRight()
    {
        // Index and generation are read before answering, since the answer may change either.
        const int index = challenge().currentIndex();
        const int generation = screen->loopGeneration();
        screen->answer(current().correctAnswer());
        return waitUntil([&] {
            // The generation is looked at first. After the last round there is no next index, and
            // only the new loop ends the wait. The check of loop() then guards challenge() while
            // no loop is there.
            return screen->loopGeneration() != generation
                   || (screen->loop() && challenge().currentIndex() == index + 1 && !screen->feedbackShowing());
        });
    }
    int clipCount(const QStringList& keys) const
    {
        int n = 0;
        for (const auto& call : *clips)
            n += keys.contains(call.first().toString());
        return n;
    }
    // The query has to give a row, as COUNT(*) does even for an empty table, because the result is
    // used unchecked.
    int64_t count(const QString& sql) { return db->database().queryOne(sql)->at(0).toLongLong(); }
};

} // namespace

class TestAbagadaLoopScreen : public QObject {
    Q_OBJECT

private slots:
    void pointsOfAudioRounds()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.loaded());
        QVERIFY(h.ready());
        // No sound device: the prompt is answerable at once, and nobody is told.
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::audioToOriginal);
        // The sound of the prompt was asked for all the same; only its failure to play is passed
        // over.
        QVERIFY(h.audio.requests.size() >= 1);
        QVERIFY(h.audio.requests.first().startsWith(QStringLiteral("abagada.")));
        // The countdown starts when the prompt becomes answerable, not when the round is first
        // shown.
        QVERIFY(h.screen->countdownRunning());
        QVERIFY(h.answerRight());
        QCOMPARE(h.challenge().score(), 100);
        QCOMPARE(h.screen->loop()->session->score(), 100);
        QCOMPARE(h.screen->status()->pointsText(), QStringLiteral("100 pts"));

        // The countdown runs out by the clock: the round stays answerable for nothing.
        QVERIFY(h.ready());
        // One millisecond past the six seconds of a round. The screen notices it on its own next
        // check, hence the wait below.
        h.clock += milliseconds(6001);
        QVERIFY(waitUntil([&] { return h.screen->timeRemaining().count() == 0; }));
        QVERIFY(h.screen->answerReady());
        QVERIFY(!h.screen->countdownRunning());
        QVERIFY(h.challenge().currentState().timedOut);
        // The run of right answers is still 1, so running out of time does not break it by itself.
        // The wrong answer that follows does.
        const int runBefore = h.screen->correctRun();
        QCOMPARE(runBefore, 1);
        // A wrong tap then: the card comes back worth nothing, its bar empty and still.
        h.screen->answer(h.wrongChoice());
        QVERIFY(waitUntil([&] { return h.screen->answerReady() && !h.screen->feedbackShowing(); }));
        QCOMPARE(h.screen->timeRemaining().count(), 0);
        QVERIFY(!h.screen->countdownRunning());
        QVERIFY(h.answerRight());
        // Still the 100 of the first round: a right answer after the time-out adds nothing.
        QCOMPARE(h.challenge().score(), 100);
        // The late right answer does not start a new run either.
        QCOMPARE(h.screen->correctRun(), 0);
        QCOMPARE(h.screen->loop()->session->correctCount(), int64_t(1));
        // Three attempts were answered: the first right one, the wrong one and the late right one.
        // The time-out is not an attempt, and the late answer is missing from the correct count
        // above.
        QCOMPARE(h.screen->loop()->session->answeredCount(), int64_t(3));
    }

    void wrongAudioRoundTurnsWritten()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.ready());
        // Kept from before the wrong answer, to show that the next round asks the same card.
        const int64_t card = h.current().card.id;
        // Uses up 2.5 of the 6 seconds. If the countdown merely went on, 3500 ms would be left
        // below and not 6000.
        h.clock += milliseconds(2500);
        h.screen->answer(h.wrongChoice());
        // No wait is needed: support mode, the written prompt and the wrong cue are all in place
        // when answer() returns. Only the prompt itself takes time to become answerable.
        QVERIFY(h.screen->supportMode());
        // The same card, now written with its transliteration, and a full countdown.
        QCOMPARE(h.current().card.id, card);
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::originalToSound);
        QVERIFY(!h.screen->answerReady());
        QCOMPARE(h.screen->roundPhase(), AbagadaLoopScreen::RoundPhase::preparingPrompt);
        QCOMPARE(h.clipCount({feedbackCueAsset(PlayFeedbackCue::wrong)}), 1);
        QVERIFY(h.ready());
        QCOMPARE(h.screen->timeRemaining(), milliseconds(6000));
        QVERIFY(h.screen->countdownRunning());
        // A written prompt's correct answer plays the card and advances when it ends.
        const int requests = h.audio.requests.size();
        QVERIFY(h.answerRight());
        // 100 less 20 for the one wrong attempt. The change from a spoken to a written prompt does
        // not wipe out the miss.
        QCOMPARE(h.challenge().score(), 80);
        // The prompt was written, so this new request is the card's sound played for the right
        // answer.
        QVERIFY(h.audio.requests.size() > requests);
        // Both attempts are stored for the same card, one as a miss and one as correct.
        QCOMPARE(h.screen->loop()->progress.value(card).missCount, int64_t(1));
        QCOMPARE(h.screen->loop()->progress.value(card).correctCount, int64_t(1));
    }

    void wrongWrittenRoundHasNoCountdown()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.ready());
        h.screen->answer(h.wrongChoice());   // support mode: written from now on
        QVERIFY(h.ready());
        // Kept in a variable, because the rejected choice stays on the stage as a disabled button
        // and has to be left out by hand later.
        const QString first = h.wrongChoice();
        h.screen->answer(first);
        QVERIFY(h.screen->rejectedAnswers().contains(first));
        // A miss in a written round differs from one in an audio round: the prompt is not prepared
        // again and no new countdown starts, so the next tap can follow at once.
        QVERIFY(!h.screen->countdownRunning());
        QVERIFY(h.screen->answerReady());
        QVERIFY(!h.screen->stage()->button(first)->isEnabled());
        // A pause and a resume bring the round back without a countdown.
        h.pause->setPaused(true);
        // The pause takes the readiness away first. Without this wait, ready() after the resume
        // could be satisfied by the state from before the pause.
        QVERIFY(waitUntil([&] { return !h.screen->answerReady(); }));
        h.pause->setPaused(false);
        QVERIFY(h.ready());
        QVERIFY(!h.screen->countdownRunning());
        // Ends as a choice that is neither right nor the one already rejected.
        QString second;
        for (const QString& c : h.current().choices)
            if (c != h.current().correctAnswer() && c != first)
                second = c;
        h.screen->answer(second);
        QVERIFY(h.answerRight());
        // Two wrong attempts in the written round: 100 - 2 × 20; the audio miss before it too.
        QCOMPARE(h.challenge().score(), 40);
        // The first round's state is read from the list, since the right answer has already moved
        // the current round on. It holds three misses, one from the audio prompt and two from the
        // written one: 100 - 3 × 20 = 40.
        QCOMPARE(h.challenge().states().front().incorrectAttempts, 3);
    }

    void writtenRoundPoints()
    {
        LoopHarness h;
        h.plainBand(3);
        // Every card due for review: written prompts from the start.
        for (int64_t id : {1001, 1002, 1003})
            h.progress->recordCardResult(AbagadaCard::fromJson(AbagadaPackFixture::card(id, "x", "y")), false,
                                         AbagadaPromptMode::originalToSound, true);
        // Opened only after the results were recorded, because the load reads the stored progress
        // when it chooses the prompts.
        h.open();
        QVERIFY(h.loaded());
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::originalToSound);
        // Not answerable until half a second after it is shown.
        QVERIFY(!h.screen->answerReady());
        QCOMPARE(h.screen->roundPhase(), AbagadaLoopScreen::RoundPhase::preparingPrompt);
        QVERIFY(h.ready());
        QString first = h.wrongChoice();
        h.screen->answer(first);
        // Tries each remaining wrong choice. A written round stays on its card and stays
        // answerable after a miss, so there is no need to wait between the taps.
        for (const QString& c : h.current().choices)
            if (c != h.current().correctAnswer() && c != first)
                h.screen->answer(c);
        QVERIFY(h.answerRight());
        // 100 - 2 × 20, which also shows that the round had exactly two wrong choices to try.
        QCOMPARE(h.challenge().score(), 60);
        // Two misses before the right answer earn an encouragement 300 ms after the feedback.
        QVERIFY(waitUntil([&] { return h.clipCount(encouragementAssets()) == 1; }));
    }

    void supportModeEndsAfterTwo()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.ready());
        h.screen->answer(h.wrongChoice());
        QVERIFY(h.ready());
        QVERIFY(h.answerRight());   // support success 1
        // One success is not enough, even though it was on the very card that was missed.
        QVERIFY(h.screen->supportMode());
        QVERIFY(h.ready());
        // The second card is written too although it was not missed itself: support mode covers
        // the rounds that follow, not just the failed card.
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::originalToSound);
        QVERIFY(h.answerRight());   // success 2: support ends
        QVERIFY(!h.screen->supportMode());
        QVERIFY(h.ready());
        // The third round is asked by sound again, as it would have been without the miss.
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::audioToOriginal);
    }

    void encouragementAtFive()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        for (int i = 0; i < 4; ++i) {
            QVERIFY(h.ready());
            QVERIFY(h.answerRight());
        }
        // Checked after four right answers, so an encouragement that came too early would be
        // caught here and not be taken for the fifth one's.
        QCOMPARE(h.clipCount(encouragementAssets()), 0);
        QVERIFY(h.ready());
        QVERIFY(h.answerRight());
        QCOMPARE(h.screen->correctRun(), 5);
        // Read without a wait: the clip has been requested by the time the next round shows. The
        // band has seven cards, so the fifth answer does not end the loop.
        QCOMPARE(h.clipCount(encouragementAssets()), 1);
    }

    void promptAudioReadiness()
    {
        LoopHarness h;
        h.plainBand();
        // Set before open(), because the first prompt starts to play as soon as the loop is
        // loaded.
        h.audio.play = ScriptedAudioPlayback::Play::keepPlaying;
        h.open();
        QVERIFY(h.loaded());
        QVERIFY(waitUntil([&] { return h.audio.state() == AudioPlaybackState::playing; }));
        // Gives the screen real time to become ready too early. While the sound plays, it must
        // not.
        QTest::qWait(100);
        QVERIFY(!h.screen->answerReady());
        QCOMPARE(h.screen->roundPhase(), AbagadaLoopScreen::RoundPhase::playingPrompt);
        // The test decides when the sound ends, and that end is what makes the round answerable
        // and starts the countdown.
        h.audio.finishPlaying();
        QVERIFY(h.ready());
        QVERIFY(h.screen->countdownRunning());
        // An audio answer: the next round follows 700 ms later, not at once.
        h.audio.play = ScriptedAudioPlayback::Play::neverStart;
        // The index of the round about to be answered. The revealed answer is compared with this
        // round, whichever one is current by then.
        const int index = h.challenge().currentIndex();
        h.screen->answer(h.current().correctAnswer());
        // Well inside the 700 ms, so the feedback must still be up.
        QTest::qWait(300);
        QVERIFY(h.screen->feedbackShowing());
        QCOMPARE(h.screen->revealedAnswer(), h.challenge().rounds()[size_t(index)].correctAnswer());
        QVERIFY(waitUntil([&] { return h.challenge().currentIndex() == index + 1 && !h.screen->feedbackShowing(); }));
        // A prompt whose sound never starts is answerable after 4 seconds, without a message.
        QVERIFY(!h.screen->answerReady());
        QVERIFY(h.ready());
        QVERIFY(!SnackBarHost::of(h.screen)->isShowing());
    }

    void pauseRestartsTheRound()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.ready());
        // Half of the countdown is used before the pause, so that a restart and a mere
        // continuation give different times afterwards.
        h.clock += milliseconds(3000);
        QVERIFY(waitUntil([&] { return h.screen->timeRemaining() <= milliseconds(3000); }));
        h.pause->setPaused(true);
        // The pause drops the round back to idle and does not freeze it. The resume then prepares
        // the prompt from the start.
        QVERIFY(waitUntil([&] { return h.screen->roundPhase() == AbagadaLoopScreen::RoundPhase::idle; }));
        QVERIFY(!h.screen->countdownRunning());
        h.clock += milliseconds(10000);   // paused time is no play time
        h.pause->setPaused(false);
        QVERIFY(h.ready());
        // The full six seconds, not the three that were left. The ten seconds added during the
        // pause would have been more than enough to run the round out, and the check below shows
        // that they did not.
        QCOMPARE(h.screen->timeRemaining(), milliseconds(6000));
        QVERIFY(h.screen->countdownRunning());
        QVERIFY(!h.challenge().currentState().timedOut);
    }

    void reviewOncePerBandAndPerfectRetirement()
    {
        LoopHarness h;
        // The cards get the ids 101 to 103, inside the Hebrew range for the sound review. The
        // other tests use band 1000 to stay out of it.
        h.pack.addPlainBand(100, "hebrew", 3);
        h.open();
        QVERIFY(h.loaded());
        // The first loop of the band opens its sounds; the rounds wait for it to close.
        QVERIFY(waitUntil([&] { return qobject_cast<AbagadaReviewSoundsScreen*>(h.navigator->currentPage()); }));
        QVERIFY(h.screen->bandReviewScheduled());
        QVERIFY(!h.screen->answerReady());
        // Looked up again, because the wait above only reports that the page is there.
        auto* review = qobject_cast<AbagadaReviewSoundsScreen*>(h.navigator->currentPage());
        QCOMPARE(review->tiles().size(), size_t(3));
        // Choosing a tile already stores something for its card, and the screen's own loop sees
        // it: its progress goes from no cards to one.
        review->selectCard(1);
        QVERIFY(waitUntil([&] { return h.screen->loop()->progress.size() == 1; }));
        // The rounds start only when the review has closed, so this has to come before ready().
        // The review page is not touched after it.
        h.navigator->pop();
        QVERIFY(h.ready());
        // The key joins the language and the band. A later loop with the same key opens no review,
        // as the end of this test shows.
        QCOMPARE(*h.screen->lastBandReviewKey(), QStringLiteral("hebrew:100"));
        // Attached before the first answer, since a spy records only the signals sent after it was
        // made.
        QSignalSpy saved(h.screen, &AbagadaLoopScreen::loopSaved);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(h.ready());
            QVERIFY(h.answerRight());
        }
        QVERIFY(waitUntil([&] { return saved.size() == 1; }));
        // Three clean rounds: 3 × 100 points, 3 correct out of 3 attempts, and 3 × 6 = 18 seconds.
        QCOMPARE(h.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'abagada' AND score = 300 AND "
                         "correct_count = 3 AND total_count = 3 AND elapsed_seconds = 18"),
                 int64_t(1));
        // The perfect loop marks its cards as mastered, one row for each of the three.
        QCOMPARE(h.count("SELECT COUNT(*) FROM abagada_card_progress WHERE mastered = 1"), int64_t(3));
        // The next loop of the same band starts its rounds at once.
        QVERIFY(h.loaded());
        QCOMPARE(h.screen->loopGeneration(), 1);
        QVERIFY(h.ready());
        // Only the page of the loop is on the navigator, so no second review was pushed over it.
        QCOMPARE(h.navigator->depth(), 1);
        // The band's three cards are now mastered, and yet the band still gives a loop to play.
        QCOMPARE(h.screen->summary()->values().remainingLabel, QStringLiteral("0 left"));
    }

    void remainingAndProgressLine_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("mastered");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("progressLine");
        // 12 cards less 11 mastered leave 1. Bands 999 and 1000 lie on the two sides of the edge
        // for the progress line.
        QTest::newRow("band 999, 11 of 12") << 999 << 11 << "1 left" << true;
        QTest::newRow("band 1000, none") << 1000 << 0 << "12 left" << false;
        // Even with every card mastered band 1000 shows no progress line, so its absence above
        // does not come from a count of zero.
        QTest::newRow("band 1000, 12 of 12") << 1000 << 12 << "0 left" << false;
    }

    void remainingAndProgressLine()
    {
        QFETCH(int, band);
        QFETCH(int, mastered);
        QFETCH(QString, label);
        QFETCH(bool, progressLine);
        LoopHarness h;
        std::vector<json> cards;
        std::vector<AbagadaCard> retired;
        for (int i = 1; i <= 12; ++i) {
            // The ids stay 2001 to 2012 in each row and do not follow the band, so that the rows
            // differ only in the band number and in how many cards are mastered.
            json c = AbagadaPackFixture::card(2000 + i, QStringLiteral("c%1").arg(i), QStringLiteral("s%1").arg(i));
            // Set before the card is copied into the pack and turned into a retired card, so both
            // carry the same band.
            c["band"] = band;
            cards.push_back(c);
            if (i <= mastered)
                retired.push_back(AbagadaCard::fromJson(c));
        }
        h.pack.addBand(band, "hebrew", cards);
        // Retired before the screen opens, as the label is worked out from the progress found by
        // the load.
        if (!retired.empty())
            h.progress->retirePerfectSet(retired);
        h.open();
        QVERIFY(h.loaded());
        QVERIFY(waitUntil([&] { return h.screen->summary(); }));
        // The count is over the whole band. With none mastered it says 12, more than the seven
        // cards a loop can hold.
        QCOMPARE(h.screen->summary()->values().remainingLabel, label);
        QCOMPARE(h.screen->summary()->values().showProgress, progressLine);
    }

    void failedWrongAnswerWriteIsNotLost()
    {
        LoopHarness h;
        h.plainBand();
        h.open();
        QVERIFY(h.ready());
        const int64_t card = h.current().card.id;
        // Dropped only now, after the load has read the table, so that the loop is in place and
        // the next write of progress is the first thing to fail.
        h.db->database().exec(QStringLiteral("DROP TABLE abagada_card_progress"));
        h.screen->answer(h.wrongChoice());
        // The message is there as soon as answer() returns, so it is read without a wait.
        QVERIFY(SnackBarHost::of(h.screen)->currentText().startsWith(QStringLiteral("Could not save ABAGADA progress: ")));
        // This message goes away by itself after a time, unlike the one for a failed save of the
        // whole lesson, which reports -1.
        QCOMPARE(SnackBarHost::of(h.screen)->remainingMs() > 0, true);
        // The answer counts all the same: the session has it and the card is asked again, written.
        QCOMPARE(h.screen->loop()->session->answeredCount(), int64_t(1));
        QCOMPARE(h.current().card.id, card);
        QCOMPARE(h.current().promptMode, AbagadaPromptMode::originalToSound);
        QVERIFY(h.ready());
        const QString wrong = h.wrongChoice();
        h.screen->answer(wrong);
        QVERIFY(h.screen->rejectedAnswers().contains(wrong));
        // The second miss fails to be stored as well, and still it is rejected on the stage and
        // counted in the session.
        QCOMPARE(h.screen->loop()->session->answeredCount(), int64_t(2));
    }

    void statePages()
    {
        {
            // Two sounds only: no rounds, and "Continue" loads the next loop.
            LoopHarness h;
            // " ba " trims to "ba", so the band has two sounds and the load gives a loop without a
            // challenge. The helpers that read the challenge cannot be used in this block.
            h.pack.addBand(1000, "hebrew", {h.pack.card(1001, "a", "ba"), h.pack.card(1002, "b", "ga"),
                                            h.pack.card(1003, "c", " ba ")});
            h.open();
            QVERIFY(h.loaded());
            auto* next = h.screen->body()->findChild<QPushButton*>(QStringLiteral("abagadaContinue"));
            QVERIFY(next);
            QCOMPARE(next->text(), QStringLiteral("Continue"));
            next->click();
            QVERIFY(waitUntil([&] { return h.screen->loopGeneration() == 1 && h.screen->loop(); }));
        }
        {
            LoopHarness h;
            h.pack.addBand(1000, "hebrew", {});
            h.open();
            QVERIFY(h.loaded());
            auto* empty = h.screen->body()->findChild<QLabel*>(QStringLiteral("abagadaNoCards"));
            // findChild looks only below the widget it is called on, so the case where the body is
            // itself the label needs its own check.
            QVERIFY(empty || h.screen->body()->objectName() == QLatin1String("abagadaNoCards"));
        }
        {
            LoopHarness h;
            h.plainBand();
            // Removed after the pack was written and before the screen opens. The pack still
            // loads, which open() relies on, and the failure comes when the loop asks for its
            // band.
            QFile::remove(h.pack.dir.filePath(QStringLiteral("cards/1000.json")));
            int changes = 0;
            // Set before open(), which hands the function to the screen.
            h.languageChange = [&changes] { ++changes; };
            h.open();
            QVERIFY(waitUntil([&] { return h.screen->loadError().has_value(); }));
            QVERIFY(h.screen->loadError()->startsWith(QStringLiteral("ABAGADA band manifest missing: ")));
            // The error page leads back to the language choice.
            QPushButton* change = nullptr;
            // Waits for a button that is visible and not merely created, since it is clicked as a
            // user would.
            QVERIFY(waitUntil([&] {
                change = h.screen->findChild<QPushButton*>(QStringLiteral("abagadaChooseLanguage"));
                return change && change->isVisible();
            }));
            change->click();
            QCOMPARE(changes, 1);
        }
    }

    void failedSaveOffersRetry()
    {
        LoopHarness h;
        h.plainBand(3);
        // The first save fails and the next one, made by the retry, goes through.
        h.scores.failures = 1;
        h.open();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(h.ready());
            // answerRight() would not do for the last card: with the save failing there is neither
            // a next round nor a new loop for it to wait for.
            h.screen->answer(h.current().correctAnswer());
            // Only the first two answers lead to another round. After the third, the wait is for
            // the message.
            if (i < 2)
                QVERIFY(waitUntil([&] { return h.challenge().currentIndex() == i + 1 && !h.screen->feedbackShowing(); }));
        }
        SnackBarHost* snack = SnackBarHost::of(h.screen);
        QVERIFY(waitUntil([&] { return snack->currentText().startsWith(QStringLiteral("Unable to save this lesson: ")); }));
        QCOMPARE(snack->actionLabel(), QStringLiteral("Retry"));
        // Not a number of milliseconds left: the message has no running time, so the offer to
        // retry does not vanish on its own.
        QCOMPARE(snack->remainingMs(), -1);
        // The screen stays on the finished loop until it is saved. Moving on now would lose the
        // result.
        QCOMPARE(h.screen->loopGeneration(), 0);
        QCOMPARE(h.count("SELECT COUNT(*) FROM game_scores"), int64_t(0));
        auto* retry = snack->findChild<QToolButton*>(QStringLiteral("snackBarAction"));
        QVERIFY(retry);
        retry->click();
        // The next loop follows the successful save, and the count below finds the one row with
        // the full 3 × 100 points, so the retry neither lost nor doubled the result.
        QVERIFY(waitUntil([&] { return h.screen->loopGeneration() == 1; }));
        QCOMPARE(h.count("SELECT COUNT(*) FROM game_scores WHERE score = 300"), int64_t(1));
    }

    void resetDuringALoad()
    {
        LoopHarness h;
        h.plainBand();
        h.pack.addPlainBand(1200, "aramaic", 4);
        h.open();
        // Another language while the first load runs: only the newest load is shown.
        AbagadaLoopScreenInputs inputs{*GameCatalog::byId(QStringLiteral("abagada")),
                                       h.pack.repository(),
                                       h.progress,
                                       std::make_shared<const AbagadaCardPack>(*runTask(h.pack.repository()->loadPack())),
                                       QStringLiteral("aramaic"),
                                       StudyScope(),
                                       std::nullopt,
                                       {}};
        // Starts a second load without waiting for the first, so the two may finish in either
        // order.
        h.screen->setInputs(std::move(inputs));
        QVERIFY(h.loaded());
        // Leaves time for a late result of the first load to arrive. If it were taken over, the
        // band below would be 1000 again.
        QTest::qWait(100);
        // The change of inputs counts as a new loop, so the generation is 1 although no loop was
        // played to its end.
        QCOMPARE(h.screen->loopGeneration(), 1);
        QCOMPARE(h.screen->loop()->loop.band.band, int64_t(1200));
        // The prefix ends in the loop generation, which keeps the scoring keys of the new loop
        // apart from those of the one it replaced.
        QCOMPARE(h.screen->scoringController().keyPrefix(), QStringLiteral("abagada:1"));
    }
};

ZYV_TEST_MAIN(TestAbagadaLoopScreen)
#include "tst_abagada_loop_screen.moc"
