// BUA-BUA scored on the real corpus with the application's own evidence service: a word bubble and
// then its gloss tapped on a board of supported glosses store one attempt with its diagnostic;
// a gloss-first pair and LXX pairs store nothing.
#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/user_database.h"
#include "games/bua_bua/bua_bua_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <chrono>

using namespace zyv;
using namespace zyv::test;

namespace tst_bua_bua_scored_play {

namespace {

const QString kGame = QStringLiteral("bua-bua");
const char* const kTemplate = "bua-bua.prompt-first-gloss-matching";

int64_t steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ScoredPlay {
    GamePageHarness h;
    BuaBuaScreenOptions options;
    std::optional<ScopedGameScreenOverride> row;
    // The game replaces itself with the outro when its board overflows.
    QPointer<BuaBuaGamePlayScreen> s;

    explicit ScoredPlay(int speed = 6)
    {
        options.clockRuns = false;
        const int64_t start = steadyUs();
        options.boardClock = [start, speed] { return (steadyUs() - start) * speed; };
    }

    // Hebrew only: the game then draws no LXX pairs, whose answers are never scored. Every
    // language (the scope is the program's, shared by its tests): it draws them.
    void setLanguage(std::optional<QString> code)
    {
        StudyScope scope = h.scopes().scope();
        scope.languageCode = std::move(code);
        scope.languageCodes.clear();
        runTask(h.scopes().update(scope));
    }

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new BuaBuaGamePlayScreen(args, options); });
        GamePlayScreen* page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<BuaBuaGamePlayScreen*>(page->game());
            return s && s->loaded() && s->board();
        }, std::chrono::seconds(60));
    }

    // A copy: a tap redraws the board, which replaces its frame.
    BuaBuaBoard::RenderedFrame frame() const { return s->board()->lastFrame().rendered; }

    bool ready() const
    {
        return s && !s->feedbackActive() && !s->legLoading() && s->selectedBubbleIds().isEmpty();
    }

    void click(const QString& bubbleId)
    {
        if (!s)
            return;
        QTest::mouseClick(s->board(), Qt::LeftButton, {}, s->board()->bubbleRect(bubbleId).center().toPoint());
    }

    // A word bubble of the current frame that may open a question, and its own gloss bubble.
    std::optional<std::pair<QString, QString>> scorableWord() const
    {
        const BuaBuaScoringInteraction* scoring = s ? s->scoring() : nullptr;
        if (!scoring)
            return std::nullopt;
        const BuaBuaScoringPool& pool = scoring->support().pool();
        const BuaBuaBoard::RenderedFrame shown = frame();
        int glosses = 0;
        for (const BuaBuaRenderedBubble& bubble : shown) {
            if (bubble.isPrompt)
                continue;
            if (!pool.containsGlossTarget(bubble.pairId, bubble.languageId))
                return std::nullopt;
            ++glosses;
        }
        if (glosses < 2)
            return std::nullopt;
        for (const BuaBuaRenderedBubble& word : shown) {
            if (!word.isPrompt || !scoring->support().allowsFrame(word.bubbleId, shown))
                continue;
            for (const BuaBuaRenderedBubble& gloss : shown)
                if (!gloss.isPrompt && gloss.pairId == word.pairId && !s->poppedBubbleIds().contains(gloss.bubbleId))
                    return std::pair{word.bubbleId, gloss.bubbleId};
        }
        return std::nullopt;
    }

    // Pops, gloss first (never scored), a shown pair whose gloss keeps every frame from being scored.
    bool clearUnscorablePair()
    {
        const BuaBuaScoringInteraction* scoring = s ? s->scoring() : nullptr;
        if (!scoring || !ready())
            return false;
        const BuaBuaBoard::RenderedFrame shown = frame();
        for (const BuaBuaRenderedBubble& answer : shown) {
            if (answer.isPrompt || scoring->support().supportedPairs().contains(answer.pairId))
                continue;
            for (const BuaBuaRenderedBubble& word : shown)
                if (word.isPrompt && word.pairId == answer.pairId) {
                    click(answer.bubbleId);
                    click(word.bubbleId);
                    return true;
                }
        }
        return false;
    }

    // Clears what keeps the board unscorable; when nothing changed for a while, pops any shown pair
    // gloss first, so that the leg moves on to words of the next.
    void tidy()
    {
        if (clearUnscorablePair()) {
            idle.restart();
            return;
        }
        if (!ready() || idle.elapsed() < 3000)
            return;
        const BuaBuaBoard::RenderedFrame shown = frame();
        for (const BuaBuaRenderedBubble& answer : shown) {
            if (answer.isPrompt)
                continue;
            for (const BuaBuaRenderedBubble& word : shown)
                if (word.isPrompt && word.pairId == answer.pairId) {
                    click(answer.bubbleId);
                    click(word.bubbleId);
                    idle.restart();
                    return;
                }
        }
    }
    QElapsedTimer idle;

    // A word and gloss of one LXX pair on the board.
    std::optional<std::pair<QString, QString>> lxxPair() const
    {
        const BuaBuaBoard::RenderedFrame shown = frame();
        for (const BuaBuaRenderedBubble& word : shown) {
            if (!word.isPrompt || !word.pairId.startsWith(QLatin1String("lxx:")))
                continue;
            for (const BuaBuaRenderedBubble& answer : shown)
                if (!answer.isPrompt && answer.pairId == word.pairId)
                    return std::pair{word.bubbleId, answer.bubbleId};
        }
        return std::nullopt;
    }

    int64_t attempts()
    {
        return h.services.get<UserDatabase>()
            .database()
            .queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE ?"),
                      {QStringLiteral("%") + QLatin1String(kTemplate) + QStringLiteral("%")})
            ->at(0)
            .toLongLong();
    }
};

} // namespace

class TestBuaBuaScoredPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A board left to fill up ends the game early, and the outro says why.
    void aFullBoardSaysWhyTheGameEnded()
    {
        ScoredPlay p(400);
        QVERIFY(p.open());
        QVERIFY(waitUntil([&] { return p.h.navigator().top()->name() == QStringLiteral("gameOutro"); },
                          std::chrono::seconds(30)));
        auto* reason = p.h.top()->findChild<QLabel*>(QStringLiteral("gameOutroReason"));
        QVERIFY(reason);
        QVERIFY2(reason->text().startsWith(QStringLiteral("The board filled up")), qPrintable(reason->text()));
    }

    void wordThenGlossStoresOneAttempt()
    {
        ScoredPlay p(3);
        p.setLanguage(QStringLiteral("H"));
        QVERIFY(p.open(GamePlayMode::study));
        QVERIFY2(p.s->scoring(), "the pinned assets did not load");
        const int64_t before = p.attempts();

        // Gloss first, then its word: a pair popped, nothing stored.
        std::optional<std::pair<QString, QString>> pair;
        p.idle.start();
        QVERIFY(waitUntil([&] {
            p.tidy();
            return p.ready() && (pair = p.scorableWord());
        }, std::chrono::seconds(90)));
        p.click(pair->second);
        p.click(pair->first);
        QVERIFY(p.s->poppedBubbleIds().contains(pair->first));
        QVERIFY(waitUntil([&] { return p.ready(); }));
        QTest::qWait(200);
        QCOMPARE(p.attempts(), before);

        // Word first, then its gloss, both clicked on one frame of the board.
        QVERIFY(waitUntil([&] {
            if (!p.s)
                return true;   // the game ended first: the count below fails
            p.tidy();
            if (!p.ready() || !(pair = p.scorableWord()))
                return false;
            p.idle.restart();
            p.click(pair->first);
            if (!p.s->scoring()->openQuestion())
                return false;
            p.click(pair->second);
            return waitUntil([&] { return p.attempts() == before + 1; }, std::chrono::seconds(5));
        }, std::chrono::seconds(120)));
        QTest::qWait(200);
        QCOMPARE(p.attempts(), before + 1);

        sql::Database& db = p.h.services.get<UserDatabase>().database();
        const auto row = db.queryOne(QStringLiteral("SELECT attempt_id, payload FROM scoring_attempts WHERE payload LIKE ? "
                                                    "ORDER BY created_at DESC LIMIT 1"),
                                     {QStringLiteral("%") + QLatin1String(kTemplate) + QStringLiteral("%")});
        const QString attemptId = row->at(0).toString();
        const json record = decodeScoringJson(row->at(1).toString());
        QCOMPARE(textOf(record.at("content").at("gameId")), QStringLiteral("bua-bua"));
        QVERIFY(!textOf(record.at("content").at("contentIds").at(0)).startsWith(QLatin1String("lxx:")));
        QVERIFY(record.at("content").at("choiceCount").get<int>() >= 2);
        QVERIFY(record.at("outcome").at("firstAttemptCorrect").get<bool>());
        const auto checkpoint = db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
                                            {ScoringAttemptDiagnostic::checkpointId(attemptId)});
        QVERIFY(checkpoint);
        const json bound = decodeScoringJson(checkpoint->at(0).toString());
        QCOMPARE(textOf(bound.at("diagnostic").at("policy")), QStringLiteral("bua-bua-originating-response-v1"));
        QCOMPARE(textOf(bound.at("attemptId")), attemptId);
    }

    // The default scope mixes words with LXX pairs: a Greek word's Hebrew equivalent on the board
    // is no choice of a gloss question, so ordinary word-first play stores evidence.
    void lxxPairsAndAPlayedLegStoreGlossAnswers()
    {
        ScoredPlay p;
        p.setLanguage(std::nullopt);
        QVERIFY(p.open());
        QVERIFY(p.s->scoring());
        const int64_t before = p.attempts();
        const bool lxxShown = waitUntil([&] { return p.ready() && p.lxxPair(); }, std::chrono::seconds(30));
        if (lxxShown) {
            const auto pair = *p.lxxPair();
            p.click(pair.first);
            QVERIFY(!p.s->scoring()->openQuestion());
            p.click(pair.second);
            QVERIFY(waitUntil([&] { return p.ready(); }));
            QCOMPARE(p.attempts(), before);
        } else {
            qInfo("no LXX pair reached the board of this leg");
        }

        // The rest of the leg played word first, and the next legs until one stored evidence (a
        // few questions open in a leg): only gloss answers are stored.
        const BuaBuaLoadResult* leg = p.s->loaded();
        const int openedBefore = p.s->openedQuestions();
        int opened = 0;
        int wordTaps = 0;
        int legs = 1;
        QVERIFY(waitUntil([&] {
            if (!p.s || p.s->finished())
                return true;
            if (p.s->loaded() != leg) {
                if (p.attempts() > before || ++legs > 3)
                    return true;
                leg = p.s->loaded();
            }
            opened = p.s->openedQuestions() - openedBefore;
            if (!p.ready())
                return false;
            const BuaBuaPuzzle& puzzle = leg->puzzle;
            const BuaBuaBoard::RenderedFrame frame = p.frame();
            for (const BuaBuaRenderedBubble& word : frame) {
                if (!word.isPrompt)
                    continue;
                for (const BuaBuaRenderedBubble& answer : frame) {
                    if (answer.isPrompt || answer.pairId != word.pairId || !puzzle.bubbleById(answer.bubbleId))
                        continue;
                    ++wordTaps;
                    p.click(word.bubbleId);
                    p.click(answer.bubbleId);
                    return false;
                }
            }
            return false;
        }, std::chrono::seconds(180)));
        waitUntil([&] { return p.attempts() - before >= opened; }, std::chrono::seconds(5));   // saving is queued
        qInfo("%d played legs of %d copies: %d word-first pairs, %d questions opened, %lld attempts stored", legs,
              BuaBuaGamePlayScreen::kPlayCopies, wordTaps, opened, static_cast<long long>(p.attempts() - before));
        QVERIFY2(p.attempts() > before, "ordinary play stored no evidence");
        sql::Database& db = p.h.services.get<UserDatabase>().database();
        for (const auto& stored : db.query(QStringLiteral("SELECT payload FROM scoring_attempts WHERE payload LIKE ?"),
                                           {QStringLiteral("%") + QLatin1String(kTemplate) + QStringLiteral("%")})) {
            const json record = decodeScoringJson(stored.at(0).toString());
            QVERIFY(!textOf(record.at("content").at("contentIds").at(0)).startsWith(QLatin1String("lxx:")));
        }
    }
};

ZYV_TEST_MAIN(TestBuaBuaScoredPlay)
} // namespace tst_bua_bua_scored_play
#include "tst_bua_bua_scored_play.moc"
