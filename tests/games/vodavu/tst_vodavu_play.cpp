// VODAVU played in the application's own services under a test home, over the real corpus and the
// shipped picture pack (recorded as installed at start, no server): a play game with one miss to
// its outro, a study batch into the next, and the pictures.
#include "core/sync/manifest_service.h"
#include "core/sync/manifest_update_check.h"
#include "games/vodavu/vodavu_game_play_screen.h"
#include "games/vodavu/vodavu_progress_repository.h"
#include "games/vodavu/vodavu_round_views.h"
#include "platform/preferences/preferences.h"
#include "support/ruzod_versus_play_fixture.h"
#include "support/fake_http_server.h"
#include "support/vodavu_taps.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Waits up to a minute for the page's game to be a VODAVU screen that has stopped loading. A null
// page, or a game of another type, never meets the condition and gives null. An end of loading
// isn't a success by itself, so the callers go on to check the controller's loaded().
VodavuGamePlayScreen* loadedGame(GamePlayScreen* page)
{
    VodavuGamePlayScreen* game = nullptr;
    waitUntil([&] {
        // The page is asked again at each poll, so a game widget that appears some time after the
        // page opened is still picked up.
        game = page ? qobject_cast<VodavuGamePlayScreen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    return game;
}

VodavuGamePlayScreen* openVodavu(GamePageHarness& app, GamePlayMode mode)
{
    return loadedGame(app.open(QStringLiteral("vodavu"), mode));
}

// Plays the open round to its end and returns true when the controller reports it resolved. With
// missFirst a wrong choice is tapped first, which leaves the round open, and the target follows.
// The caller must already have waited for an unresolved round, since round() is dereferenced here
// without a check.
bool answerRound(VodavuGamePlayScreen& game, bool missFirst)
{
    RoundGameController& c = game.controller();
    if (missFirst) {
        if (!tapVodavuChoice(game, *wrongVodavuChoice(*game.round())))
            return false;
        // The right tap has to wait until the feedback of the wrong one is gone and the round
        // takes picks again.
        if (!waitUntil([&] { return !game.answerShowing(); }, std::chrono::seconds(5)))
            return false;
    }
    // The tap comes first in the condition: roundResolved() means something only once the target
    // has been picked.
    return tapVodavuChoice(game, game.round()->target) && c.roundResolved();
}

} // namespace

class TestVodavuPlay : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so without the corpus each of them is reported
    // as skipped rather than failed.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // Misses the first word on purpose, then follows the effects: one extra round, a single score
    // row, no attempt rows, and a progress record in the preferences.
    void playGameToTheOutro()
    {
        GamePageHarness app;
        VodavuGamePlayScreen* game = openVodavu(app, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(c.loaded(), qPrintable(c.loadError().value_or(QString())));
        QVERIFY2(game->repository().imageFilePath(game->round()->target).contains(QStringLiteral("vodavu-image-pack")),
                 qPrintable(game->repository().imageFilePath(game->round()->target)));
        QVERIFY(game->roundView()->images().size() >= 1);
        QVERIFY(game->roundView()->images().front()->loaded());
        // Taken before the first answer, because roundCount() grows when a missed round is queued
        // again.
        const int planned = c.roundCount();
        QVERIFY(planned >= 4 && planned <= 10);
        const int64_t attemptsBefore = attemptRows(app);
        const int64_t scoresBefore = scoreRows(app, "vodavu");
        // Kept now, since round() moves on to other words while the loop plays.
        const QString missed = game->round()->target.lexiconKey;
        // The bound is read again on each pass, so the round added by the miss is played too: with
        // 4 planned rounds, i runs from 0 to 4.
        for (int i = 0; i < c.roundCount(); ++i) {
            // Both parts are needed: the index alone could match while the round is already
            // answered.
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
            QVERIFY(answerRound(*game, i == 0));
            // In a play game the tap on the body is what leaves the answered round, including the
            // last one before the outro.
            tapVodavuBody(*game);
        }
        QCOMPARE(c.roundCount(), planned + 1);   // the missed round came back once
        QVERIFY(waitUntil([&] { return scoreRows(app, "vodavu") > scoresBefore; }, std::chrono::seconds(30)));
        // The wait above ends at the first new row. This pause gives a second, unwanted save time
        // to show up before the exact count is checked.
        QTest::qWait(200);
        QCOMPARE(scoreRows(app, "vodavu"), scoresBefore + 1);
        QCOMPARE(attemptRows(app), attemptsBefore);   // no evidence
        const QString stored =
            Preferences::shared().getString(QStringLiteral("zyv.vodavu.progress.learner-1")).value_or(QString());
        const json progress = jsonutil::parse(stored);
        QVERIFY(progress.contains(missed.toStdString()));
        // Missed, found, then found at once when it came back: no longer due.
        const VodavuEntryProgress entry = VodavuEntryProgress::fromJson(progress[missed.toStdString()]);
        QCOMPARE(entry.missedCount, int64_t(1));
        QCOMPARE(entry.correctCount, int64_t(2));
        // The word was on screen in two rounds but counts as one exposure: the round that came
        // back adds none.
        QCOMPARE(entry.exposureCount, int64_t(1));
        QVERIFY(!entry.reviewDue);
    }

    // Answers a whole study batch without a miss and waits for the next one to open in the same
    // screen.
    void studyBatchIntoTheNext()
    {
        GamePageHarness app;
        VodavuGamePlayScreen* game = openVodavu(app, GamePlayMode::study);
        QVERIFY(game && game->controller().loaded());
        RoundGameController& c = game->controller();
        // Kept for its address alone: a different session pointer is the sign that the next batch
        // has taken over.
        const GameSession* firstLeg = c.session();
        const int64_t saved = scoreRows(app, "vodavu");
        for (int i = 0; i < c.roundCount(); ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
            // No tap on the body follows here, unlike in a play game: the next round has to open
            // by itself within the ten seconds of the wait above.
            QVERIFY(answerRound(*game, false));
        }
        // A new session isn't enough: its loading must have ended and a round must be open before
        // the checks below can read it. On a timeout the snack text is printed as the reason.
        QVERIFY2(waitUntil([&] { return c.session() != firstLeg && !c.loadingNextLeg() && game->round(); },
                           std::chrono::seconds(60)),
                 qPrintable(app.snackText()));
        QCOMPARE(scoreRows(app, "vodavu"), saved + 1);
        // Nothing has been answered in the new batch yet, so a score above zero must have been
        // carried over from the first.
        QVERIFY(c.session()->displayScore() > 0);
        QCOMPARE(c.roundIndex(), 0);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        {
            // The loading panel, while the server's manifest is still on its way.
            FakeHttpServer slow;
            // The held reply keeps the game in its loading state for as long as the pictures take,
            // and release() ends it.
            auto held = slow.hold("GET", "/api/v1/resources/manifest", 200, R"({"resources":[]})");
            GamePackServices services = gamePackServices(app.services);
            // Just the update check is pointed at the slow server. The other pack services stay
            // those of the app.
            services.updates = std::make_shared<UpdateCheckService>(
                std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(slow.baseUrl())));
            // The override lives until the end of this block, so the page opened after it is built
            // without these options.
            ScopedGameScreenOverride row(QStringLiteral("vodavu"), [services](const GameBuildArgs& args) -> QWidget* {
                VodavuScreenOptions options;
                options.packServices = services;
                return new VodavuGamePlayScreen(args, options);
            });
            app.open(QStringLiteral("vodavu"), GamePlayMode::play);
            // Loading has certainly reached the manifest request once it arrives, so the panel
            // can't vanish before the pictures are taken.
            QVERIFY(waitUntil([&] { return held->arrived(); }));
            saveThemeShots(app, QStringLiteral("vodavu-loading"), [] {});
            // The reply is let go and the page popped while the server object still exists, as it
            // is destroyed at the end of the block.
            held->release();
            app.navigator().pop();
        }
        GamePlayScreen* page = app.open(QStringLiteral("vodavu"), GamePlayMode::play);
        VodavuGamePlayScreen* game = loadedGame(page);
        QVERIFY(game && game->controller().loaded());
        RoundGameController& c = game->controller();
        // One round of each kind, as the leg brings them, and the feedback of a right pick.
        QSet<int> shot;
        for (int i = 0; i < c.roundCount() && shot.size() < 2; ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
            const bool pictures = game->round()->mode == VodavuPromptMode::wordToImage;
            if (!shot.contains(int(pictures))) {
                QTest::qWait(200);
                saveThemeShots(app, pictures ? QStringLiteral("vodavu-word-to-image") : QStringLiteral("vodavu-image-to-word"),
                               [] {});
            }
            QVERIFY(answerRound(*game, false));
            // The kind is still absent from the set here because it is inserted further down.
            // Moving the insert up would lose the feedback picture.
            if (!pictures && !shot.contains(int(pictures))) {
                QTest::qWait(300);
                saveThemeShots(app, QStringLiteral("vodavu-feedback"), [] {});
            }
            shot.insert(int(pictures));
            tapVodavuBody(*game);
        }
        QCOMPARE(shot.size(), 2);
    }

    // A wrong pick, the round unlocked again with the miss still marked, and the right pick, at
    // both window sizes, in each kind of round.
    void picksPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        // Each size gets its own app, resized before the game opens, so the game is laid out at
        // that size from the start.
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            GamePageHarness app;
            app.window.resize(size);
            VodavuGamePlayScreen* game = openVodavu(app, GamePlayMode::play);
            QVERIFY(game && game->controller().loaded());
            RoundGameController& c = game->controller();
            const QString at = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            QSet<int> shot;
            for (int i = 0; i < c.roundCount() && shot.size() < 2; ++i) {
                QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
                const bool pictures = game->round()->mode == VodavuPromptMode::wordToImage;
                const QString kind = pictures ? QStringLiteral("vodavu-pictures") : QStringLiteral("vodavu-words");
                if (!shot.contains(int(pictures))) {
                    // The first round of each kind takes three pictures: the wrong pick while its
                    // feedback shows, the unlocked round with the miss marked, and the right pick.
                    // Later rounds of that kind are just answered.
                    QVERIFY(tapVodavuChoice(*game, *wrongVodavuChoice(*game->round())));
                    // Long enough for the feedback to be drawn, yet the picture must be taken
                    // before it clears, which the wait after it looks for.
                    QTest::qWait(250);
                    saveThemeShots(app, kind + QStringLiteral("-wrong") + at, [] {});
                    QVERIFY(waitUntil([&] { return !game->answerShowing(); }, std::chrono::seconds(5)));
                    saveThemeShots(app, kind + QStringLiteral("-missed") + at, [] {});
                }
                QVERIFY(tapVodavuChoice(*game, game->round()->target));
                if (!shot.contains(int(pictures))) {
                    QTest::qWait(300);
                    saveThemeShots(app, kind + QStringLiteral("-right") + at, [] {});
                }
                shot.insert(int(pictures));
                tapVodavuBody(*game);
            }
        }
    }
};

ZYV_TEST_MAIN(TestVodavuPlay)
#include "tst_vodavu_play.moc"
