// BUA-BUA end to end on the real corpus: a new learner pops bubbles on the board by tapping them
// until a leg clears and the next one loads, misses once, and the countdown ends the game; a study
// game saves its session after 240 counted seconds; and the pictures of the board.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/models/game_session.h"
#include "games/bua_bua/bua_bua_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QAccessible>
#include <QTest>

#include <chrono>
#include <memory>

using namespace zyv;
using namespace zyv::test;

namespace tst_bua_bua_play {

namespace {

const QString kGame = QStringLiteral("bua-bua");
const QString kHandle = QStringLiteral("bua-bua-bubble-");

struct Play {
    GamePageHarness h;
    BuaBuaScreenOptions options;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    BuaBuaGamePlayScreen* s = nullptr;
    // The board's clock is the test's: it moves a step each time the test looks at the board in
    // vain, and stands while the test taps, so that what the board does depends on what the test
    // did, not on how fast the machine ran meanwhile. The mode's clock ticks only when the test says.
    std::shared_ptr<int64_t> boardUs = std::make_shared<int64_t>(0);
    static constexpr int64_t kBoardStepUs = 100'000;

    Play()
    {
        options.clockRuns = false;
        options.boardClock = [now = boardUs] { return *now; };
    }

    // Waits until `predicate` holds, moving the board a step after each look that fails (not while
    // a tap's feedback shows: the board waits for the learner then).
    template <typename Predicate>
    bool onBoard(Predicate predicate, std::chrono::milliseconds timeout)
    {
        return waitUntil([&] {
            if (predicate())
                return true;
            if (s && s->board() && !s->feedbackActive()) {
                *boardUs += kBoardStepUs;
                s->board()->stepFrame();
            }
            return false;
        }, timeout);
    }

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new BuaBuaGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<BuaBuaGamePlayScreen*>(page->game());
            return s && s->loaded() && s->board();
        }, std::chrono::seconds(60));
    }

    // The bubbles on the board now, by id, as their named handles give them.
    QHash<QString, QRectF> shownBubbles() const
    {
        QHash<QString, QRectF> out;
        for (QObject* handle : s->board()->children()) {
            if (!handle->objectName().startsWith(kHandle))
                continue;
            const QRectF rect = handle->property("rect").toRectF();
            const QRectF inside = QRectF(s->board()->rect()).adjusted(4, 4, -4, -4);
            if (inside.contains(rect.center()))
                out.insert(handle->objectName().mid(kHandle.size()), rect);
        }
        return out;
    }

    void click(const QString& bubbleId)
    {
        const QRectF rect = s->board()->bubbleRect(bubbleId);
        QTest::mouseClick(s->board(), Qt::LeftButton, {}, rect.center().toPoint());
    }

    // Taps the two sides of one shown pair (or of two pairs when `wrongly`); false when none shows.
    bool tapShownPair(bool wrongly)
    {
        if (s->feedbackActive() || s->legLoading())
            return false;
        const QHash<QString, QRectF> shown = shownBubbles();
        const BuaBuaPuzzle& puzzle = s->loaded()->puzzle;
        for (auto a = shown.constBegin(); a != shown.constEnd(); ++a) {
            const BuaBuaBubble* first = puzzle.bubbleById(a.key());
            for (auto b = shown.constBegin(); b != shown.constEnd(); ++b) {
                const BuaBuaBubble* second = puzzle.bubbleById(b.key());
                if (!first || !second || first->id == second->id || first->side == second->side)
                    continue;
                if ((first->pairId == second->pairId) == wrongly)
                    continue;
                click(first->id);
                click(second->id);
                return true;
            }
        }
        return false;
    }

    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestBuaBuaPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aPlayGameOverTwoLegs()
    {
        Play p;
        QVERIFY(p.open());
        const int64_t scoresBefore = p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'");
        const BuaBuaLoadResult* first = p.s->loaded();
        QCOMPARE(int(first->puzzle.pairs().size()), BuaBuaGamePlayScreen::kPlayCopies);
        // Real lexicon words: every bubble has a text, the board names every shown bubble.
        for (const BuaBuaBubble& b : first->puzzle.bubbles())
            QVERIFY(!b.text.trimmed().isEmpty());
        // Assistive technology hears each bubble on the board as a button named by its text.
        QVERIFY(p.onBoard([&] { return !p.shownBubbles().isEmpty(); }, std::chrono::seconds(30)));
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(p.s->board());
        QVERIFY(board && board->childCount() > 0);
        QAccessibleInterface* bubble = board->child(0);
        QVERIFY(bubble && bubble->role() == QAccessible::Button);
        QCOMPARE(bubble->text(QAccessible::Name), bubble->object()->property("text").toString());
        QVERIFY(!bubble->text(QAccessible::Name).isEmpty());
        // One wrong pair first, then right ones until the leg is cleared.
        QVERIFY(p.onBoard([&] { return p.tapShownPair(true); }, std::chrono::seconds(30)));
        QVERIFY(waitUntil([&] { return !p.s->feedbackActive(); }));
        QCOMPARE(p.s->pressure(), 2);
        QVERIFY(p.onBoard([&] {
            p.tapShownPair(false);
            return p.s->loaded() != first || p.s->finished();
        }, std::chrono::seconds(120)));
        QVERIFY(!p.s->finished());
        QVERIFY(p.s->poppedBubbleIds().isEmpty());
        // The countdown runs out.
        for (int i = 0; i < BuaBuaGamePlayScreen::kClockSeconds; ++i)
            p.s->tickClock();
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(p.h.top())) != nullptr; }));
        QSet<QString> keys;
        for (const GameReviewEntry& e : outro->args().reviewEntries) {
            QVERIFY(e.lexiconKey);
            QVERIFY(!keys.contains(*e.lexiconKey));
            keys.insert(*e.lexiconKey);
        }
        QVERIFY(keys.size() >= 3);
        QVERIFY(waitUntil([&] {
            return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'") == scoresBefore + 1;
        }, std::chrono::seconds(30)));
        QTest::qWait(300);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'"), scoresBefore + 1);
    }

    void aStudyGameSavesAfterFourMinutes()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        const int64_t before = p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'");
        const QString session = p.s->session()->sessionId();
        for (int i = 0; i < BuaBuaGamePlayScreen::kClockSeconds - 1; ++i)
            p.s->tickClock();
        QTest::qWait(100);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'"), before);
        p.s->tickClock();
        QVERIFY(waitUntil([&] {
            return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'") == before + 1;
        }, std::chrono::seconds(30)));
        QVERIFY(waitUntil([&] { return p.s->session()->sessionId() != session; }, std::chrono::seconds(30)));
        QVERIFY(p.s->session()->displayScore() >= BuaBuaGamePlayScreen::kClockSeconds);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            Play p;
            QVERIFY(p.open());
            QVERIFY(p.onBoard([&] { return p.shownBubbles().size() >= 7; }, std::chrono::seconds(60)));
            saveThemeShots(p.h, QStringLiteral("bua-bua-board"), [] {});
            for (int i = 0; i < 4; ++i) {
                QVERIFY(p.onBoard([&] { return p.tapShownPair(true); }, std::chrono::seconds(30)));
                QVERIFY(waitUntil([&] { return !p.s->feedbackActive(); }));
            }
            p.click(p.shownBubbles().keys().front());
            saveThemeShots(p.h, QStringLiteral("bua-bua-grown"), [] {});
        }
        {
            Play p;
            QVERIFY(p.open(GamePlayMode::study));
            QVERIFY(p.onBoard([&] { return p.shownBubbles().size() >= 5; }, std::chrono::seconds(60)));
            saveThemeShots(p.h, QStringLiteral("bua-bua-study"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestBuaBuaPlay)
} // namespace tst_bua_bua_play
#include "tst_bua_bua_play.moc"
