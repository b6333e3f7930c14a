// ABAGADA end to end on the shipped pack, the real corpus and the app's services: a new learner
// picks Hebrew, hears a card in Review Sounds (on the null sink when there is one), plays the
// loop's rounds with one miss and goes on into the next loop; and the pictures.
#include "core/audio/audio_playback_service.h"
#include "core/user_data/user_database.h"
#include "games/abagada/abagada_game_play_screen.h"
#include "games/abagada/abagada_review_sounds_screen.h"
#include "games/abagada/abagada_stage.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

struct Play {
    GamePageHarness h;
    GamePlayScreen* page = nullptr;
    AbagadaGamePlayScreen* s = nullptr;

    bool open()
    {
        StudyScope scope = h.scopes().scope();
        scope.languageCode.reset();
        scope.languageCodes.clear();
        runTask(h.scopes().update(scope));
        page = h.open(QStringLiteral("abagada"));
        return waitUntil([&] {
            s = page ? qobject_cast<AbagadaGamePlayScreen*>(page->game()) : nullptr;
            return s && !s->loading() && s->languageChoice();
        }, std::chrono::seconds(30));
    }
    AbagadaLoopScreen* loop() const { return s->loopScreen(); }
    AbagadaReviewSoundsScreen* review() const { return qobject_cast<AbagadaReviewSoundsScreen*>(h.top()); }
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
    QString wrongChoice() const
    {
        const AbagadaChallengeRound r = loop()->loop()->challenge->currentRound();
        for (const QString& c : r.choices)
            if (c != r.correctAnswer())
                return c;
        return {};
    }
};

} // namespace

class TestAbagadaPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aNewLearnerPlaysTwoLoops()
    {
        Play p;
        QVERIFY(p.open());
        const int64_t scoresBefore = p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'abagada'");
        QTest::mouseClick(p.s->languageChoice()->button(QStringLiteral("hebrew")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.review(); }, std::chrono::seconds(20)));

        // A card of the review, heard for real when a sound device exists.
        auto& playback = p.h.services.get<AudioPlaybackService>();
        const bool sink = !qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK");
        QTest::mouseClick(p.review()->tiles().at(1), Qt::LeftButton);
        if (sink)
            QVERIFY(waitUntil([&] { return playback.state() == AudioPlaybackState::playing; }, std::chrono::seconds(10)));
        else
            QVERIFY(waitUntil([&] {
                return p.h.snackText().startsWith(QStringLiteral("Could not play ABAGADA audio: "));
            }));
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM abagada_card_progress") == 1; }));
        p.h.navigator().pop();

        AbagadaLoopScreen* loop = p.loop();
        QSignalSpy saved(loop, &AbagadaLoopScreen::loopSaved);
        QVERIFY(waitUntil([&] { return loop->answerReady(); }, std::chrono::seconds(15)));
        const size_t rounds = loop->loop()->challenge->rounds().size();
        QVERIFY(rounds >= 3 && rounds <= 7);
        // One miss in the first audio round: the card comes back written.
        QCOMPARE(loop->loop()->challenge->currentRound().promptMode, AbagadaPromptMode::audioToOriginal);
        loop->answer(p.wrongChoice());
        for (size_t i = 0; i < rounds; ++i) {
            QVERIFY(waitUntil([&] { return loop->answerReady(); }, std::chrono::seconds(15)));
            const int index = loop->loop()->challenge->currentIndex();
            loop->answer(loop->loop()->challenge->currentRound().correctAnswer());
            QVERIFY(waitUntil([&] {
                return saved.size() == 1
                       || (loop->loop() && loop->loop()->challenge->currentIndex() == index + 1 && !loop->feedbackShowing());
            }, std::chrono::seconds(15)));
        }
        QVERIFY(waitUntil([&] { return saved.size() == 1; }, std::chrono::seconds(15)));
        const int64_t score = int64_t(rounds) * 100 - 20;
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'abagada'"), scoresBefore + 1);
        QCOMPARE(p.count("SELECT MAX(score) FROM game_scores WHERE game_id = 'abagada'"), score);
        QVERIFY(p.count("SELECT COUNT(*) FROM abagada_card_progress") >= int64_t(rounds));
        // ABAGADA sends no scoring evidence.
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts"), int64_t(0));
        // Into the next loop: not perfect, so nothing retired; the same band without its review.
        QVERIFY(waitUntil([&] { return loop->loop() && loop->loopGeneration() == 1; }, std::chrono::seconds(15)));
        QCOMPARE(p.count("SELECT COUNT(*) FROM abagada_card_progress WHERE mastered = 1"), int64_t(0));
        QVERIFY(waitUntil([&] { return loop->answerReady(); }, std::chrono::seconds(15)));
        QVERIFY(!p.review());
    }

    // Taps as a learner makes them: a right answer after the bar has run out earns nothing (the
    // bar, empty, says so), and every right answer in time adds its points to the line above the
    // stage.
    void pointsShownFollowTheBar()
    {
        Play p;
        QVERIFY(p.open());
        QTest::mouseClick(p.s->languageChoice()->button(QStringLiteral("hebrew")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.review(); }, std::chrono::seconds(20)));
        p.h.navigator().pop();
        AbagadaLoopScreen* loop = p.loop();
        const auto tapRight = [&] {
            const AbagadaChallengeRound round = loop->loop()->challenge->currentRound();
            AbagadaChoiceButton* right = loop->stage()->button(round.correctAnswer());
            QVERIFY(right && right->isVisible());
            QTest::mouseClick(right, Qt::LeftButton);
        };
        QVERIFY(waitUntil([&] { return loop->answerReady() && loop->countdownRunning(); }, std::chrono::seconds(15)));
        QVERIFY(waitUntil([&] { return loop->loop()->challenge->currentState().timedOut; }, std::chrono::seconds(10)));
        QCOMPARE(loop->status()->values().remaining, 0.0);
        tapRight();
        QCOMPARE(loop->status()->pointsText(), QStringLiteral("0 pts"));
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(waitUntil([&] { return loop->answerReady() && !loop->feedbackShowing(); }, std::chrono::seconds(15)));
            QTest::qWait(800);   // a moment's thought, well inside the bar
            QVERIFY(loop->status()->values().remaining > 0.25);
            tapRight();
            QCOMPARE(loop->status()->pointsText(), QStringLiteral("%1 pts").arg(i * 100));
        }
        // The feedback of the last tap runs to its end, so that nothing waits on its timer when the
        // page goes.
        QVERIFY(waitUntil([&] { return loop->answerReady() && !loop->feedbackShowing(); }, std::chrono::seconds(15)));
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        Play p;
        QVERIFY(p.open());
        QTest::qWait(200);
        saveThemeShots(p.h, QStringLiteral("abagada-languages"), [] {});
        p.s->chooseLanguage(QStringLiteral("hebrew"));
        QVERIFY(waitUntil([&] { return p.review(); }, std::chrono::seconds(20)));
        p.review()->selectCard(2);
        QTest::qWait(400);
        saveThemeShots(p.h, QStringLiteral("abagada-review"), [] {});
        p.h.navigator().pop();
        AbagadaLoopScreen* loop = p.loop();
        QVERIFY(waitUntil([&] { return loop->answerReady(); }, std::chrono::seconds(15)));
        QTest::qWait(200);
        saveThemeShots(p.h, QStringLiteral("abagada-audio-round"), [] {});
        loop->answer(p.wrongChoice());
        QVERIFY(waitUntil([&] { return loop->answerReady(); }, std::chrono::seconds(15)));
        loop->answer(p.wrongChoice());
        QTest::qWait(400);
        saveThemeShots(p.h, QStringLiteral("abagada-written-round"), [] {});
    }
};

ZYV_TEST_MAIN(TestAbagadaPlay)
#include "tst_abagada_play.moc"
