// The listening game end to end on the real corpus with the built-in word recordings: a play game
// to the outro, its sound played for real on a null sink, and its pictures.
#include "core/audio/audio_playback_service.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/viri/viri_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_viri_play {

namespace {

const QString kGame = QStringLiteral("viri");
// Has to match the game's message letter for letter, as both branches of the play test compare
// against it.
const QString kCannotPlay = QStringLiteral("Unable to play this lexicon audio.");

// One opened game with what the cases need to watch it. The harness comes first so that it is
// destroyed last, after the spy and the override. The override's function captures this, so a Play
// must stay where it was made; page and s only point to widgets held elsewhere.
struct Play {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    ViriGamePlayScreen* s = nullptr;
    std::unique_ptr<QSignalSpy> cues;

    // True only if the page opened, loading ended within 60 seconds and the game really loaded.
    // After a failed load s can still be set, which lets the caller read the load error.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        // The game as the table makes it, watched from its first cue on.
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            auto* screen = new ViriGamePlayScreen(args);
            // A spy counts only signals sent after it was made. Attached after the wait below, it
            // could miss the first cue, and the count for each round would be one short.
            cues = std::make_unique<QSignalSpy>(screen, &ViriGamePlayScreen::cueStarted);
            return screen;
        });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<ViriGamePlayScreen*>(page->game());
            return s && !s->controller().loading();
        }, std::chrono::seconds(60)) && s->controller().loaded();
    }
    // For queries that return at least one row, as COUNT(*) does: the first row is used without a
    // check.
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestViriPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before each case, so the skip is decided for each one separately.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aPlayGameOnTheBuiltInRecordings()
    {
        Play p;
        QVERIFY2(p.open(), qPrintable(p.s && p.s->controller().loadError() ? *p.s->controller().loadError() : QString()));
        auto& c = p.s->controller();
        QCOMPARE(c.roundCount(), ViriGamePlayScreen::kRoundsPerLeg);
        auto& playback = p.h.services.get<AudioPlaybackService>();
        // Decides which outcome is right: with the variable set the sound must play, without it
        // the game must say that it cannot.
        const bool sink = !qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK");
        QSignalSpy& cues = *p.cues;
        for (int i = 0; i < c.roundCount(); ++i) {
            // Exactly one cue for each round: in the first round the count must be 1, in the
            // second 2. A repeated cue would overshoot the number.
            QVERIFY(waitUntil([&] { return cues.size() == i + 1; }));
            if (sink) {
                // The word is heard: the player runs, and nobody is told it failed.
                QVERIFY(waitUntil([&] {
                    // Stopped counts as well, since a short recording can end between two looks at
                    // the state.
                    return playback.state() == AudioPlaybackState::playing || playback.state() == AudioPlaybackState::stopped;
                }));
                QVERIFY(p.h.snackText() != kCannotPlay);
            } else {
                QVERIFY(waitUntil([&] { return p.h.snackText() == kCannotPlay; }));
            }
            // The right answer shows the gloss at once, and the continue button then leads to the
            // next round's cue or, after the last round, to the end of the game.
            c.answer(p.s->round()->answer);
            QVERIFY(p.s->glossVisible());
            p.s->continueButton()->click();
        }
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'viri'") == 1; },
                          std::chrono::seconds(30)));
        // The score is already there; the extra wait gives a second save time to show up in the
        // repeated count.
        QTest::qWait(300);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'viri'"), 1);
        // Listening answers are not scoring evidence.
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts"), 0);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        Play p;
        QVERIFY(p.open());
        QTest::qWait(200);
        saveThemeShots(p.h, QStringLiteral("viri-round"), [] {});
        {
            // The small window: every choice in sight.
            const QSize normal = p.h.window.size();
            // Resized for one set of pictures and put back afterwards, so that the gloss pictures
            // have the usual size.
            p.h.window.resize(900, 600);
            QTest::qWait(200);
            saveThemeShots(p.h, QStringLiteral("viri-round-900"), [] {});
            p.h.window.resize(normal);
            QTest::qWait(200);
        }
        auto& c = p.s->controller();
        // A copy without the right answer. One wrong choice is answered first and then the right
        // one, so the gloss picture shows a round that had a mistake.
        QStringList others = p.s->round()->choices;
        others.removeAll(p.s->round()->answer);
        c.answer(others.front());
        c.answer(p.s->round()->answer);
        saveThemeShots(p.h, QStringLiteral("viri-gloss"), [] {});
    }
};

ZYV_TEST_MAIN(TestViriPlay)
} // namespace tst_viri_play
#include "tst_viri_play.moc"
