// ZOZIZO end to end on the real corpus: a learner turns cards on a board of the default scope,
// misses once, finds every pair and ends on the outro with its review and one stored score; the
// Septuagint pairs of this corpus put Hebrew against Greek; and the pictures of the board.
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zozizo/zozizo_card_grid.h"
#include "games/zozizo/zozizo_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_zozizo_play {

namespace {

const QString kGame = QStringLiteral("zozizo");

struct Play {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    ZozizoGamePlayScreen* s = nullptr;
    ZozizoScreenOptions options;

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new ZozizoGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<ZozizoGamePlayScreen*>(page->game());
            return s && (s->loaded() || s->loadError());
        }, std::chrono::seconds(60)) && s->loaded();
    }
    const ZozizoPuzzle& puzzle() const { return s->loaded()->puzzle; }
    void click(const QString& pairId, const char* side)
    {
        ZozizoCardTile* tile = s->grid()->tile(pairId + QLatin1Char(':') + QLatin1String(side));
        QVERIFY(tile && tile->isVisible());
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    bool settled()
    {
        return waitUntil([&] { return !s->busy() || s->boardDone(); }, std::chrono::seconds(10));
    }
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestZozizoPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // The corpus lists Greek equivalents under Hebrew entries: each LXX pair of the default scope
    // has a Hebrew word on the left and a Greek one on the right.
    void lxxPairsOfTheCorpus()
    {
        GamePageHarness h;
        StudyScope scope = h.scopes().scope();
        const std::vector<LexiconEntry> entries =
            runTask(lxxEntriesForPairGame(h.services.get<StudyScopePoolBuilder>(), 180, scope));
        const std::vector<ZozizoPair> pairs = ZozizoPuzzle::lxxPairsFromEntries(entries);
        QVERIFY(pairs.size() >= 100);
        for (const ZozizoPair& p : pairs) {
            QVERIFY2(p.leftLanguage != BiblicalLanguage::greek, qPrintable(p.id));
            QCOMPARE(p.rightLanguage.value_or(BiblicalLanguage::hebrew), BiblicalLanguage::greek);
            QVERIFY(p.id.startsWith(QStringLiteral("lxx:H")));
        }
    }

    void aPlayBoardToTheOutro()
    {
        Play p;
        p.options.matchFeedback = std::chrono::milliseconds(50);
        p.options.missFeedback = std::chrono::milliseconds(50);
        QVERIFY(p.open());
        const QString scores = QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zozizo'");
        const int64_t before = p.count(scores);
        const ZozizoPuzzle& board = p.puzzle();
        QCOMPARE(int(board.pairs.size()), ZozizoGamePlayScreen::kPairCount);
        for (const ZozizoCard& c : board.cards)
            QVERIFY(!c.text.trimmed().isEmpty());
        const QString a = board.pairs[0].id;
        const QString b = board.pairs[1].id;
        p.click(a, "left");
        p.click(b, "right");
        QVERIFY(p.settled());
        p.click(a, "left");   // seen before: a miss that counts
        p.click(b, "right");
        QVERIFY(p.settled());
        QCOMPARE(p.s->session()->answeredCount(), 1);
        for (const ZozizoPair& pair : board.pairs) {
            p.click(pair.id, "right");
            p.click(pair.id, "left");
            QVERIFY(p.settled());
        }
        QVERIFY(waitUntil([&] { return p.s->boardDone(); }));
        QTest::mouseClick(p.s->doneButton(), Qt::LeftButton);
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(p.h.top())) != nullptr; }));
        const auto& entries = outro->args().reviewEntries;
        QCOMPARE(int(entries.size()), 6);
        int wrong = 0;
        for (const GameReviewEntry& e : entries) {
            wrong += e.correct ? 0 : 1;
            QVERIFY(e.lexiconKey && !e.lexiconKey->isEmpty());
            QVERIFY(!e.label.isEmpty() && !e.answer.isEmpty());
        }
        QCOMPARE(wrong, 2);
        QVERIFY(waitUntil([&] { return p.count(scores) == before + 1; }, std::chrono::seconds(30)));
        QTest::qWait(200);
        QCOMPARE(p.count(scores), before + 1);
    }

    // A deck board holds only the cards its planner picks, three to six, and no LXX pairs.
    void aDeckBoardPlaysItsPlannedCards()
    {
        Play p;
        const QStringList keys{"H430", "H1961", "H776", "H3605", "H559", "H4325", "H3117", "H8064", "H7200", "H5414"};
        p.h.studyDeck(QStringLiteral("Genesis 1"), keys);
        QVERIFY(p.open(GamePlayMode::study));
        for (const ZozizoPair& pair : p.puzzle().pairs) {
            QVERIFY2(keys.contains(StudyScopePoolResult::lexicalIdentity(pair.id)), qPrintable(pair.id));
            QVERIFY(pair.kind == ZozizoPairKind::vocabulary);
        }
        QVERIFY2(p.puzzle().pairs.size() >= 3 && p.puzzle().pairs.size() <= 6,
                 qPrintable(QString::number(p.puzzle().pairs.size())));
        runTask(p.h.scopes().reset());
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        Play p;
        p.options.matchFeedback = std::chrono::milliseconds(1);
        p.options.missFeedback = std::chrono::minutes(10);
        QVERIFY(p.open());
        // Two pairs found, one card face up beside the backs; an LXX pair among them when the
        // board has one.
        std::vector<QString> ids;
        for (const ZozizoPair& pair : p.puzzle().pairs)
            ids.push_back(pair.id);
        std::stable_partition(ids.begin(), ids.end(), [](const QString& id) { return id.startsWith("lxx:"); });
        for (int i = 0; i < 2; ++i) {
            p.click(ids[size_t(i)], "left");
            p.click(ids[size_t(i)], "right");
            QVERIFY(p.settled());
        }
        p.click(ids[2], "left");
        saveThemeShots(p.h, QStringLiteral("zozizo-board"), [] {});
        p.click(ids[3], "right");
        saveThemeShots(p.h, QStringLiteral("zozizo-miss"), [] {});
    }
};

ZYV_TEST_MAIN(TestZozizoPlay)
} // namespace tst_zozizo_play
#include "tst_zozizo_play.moc"
