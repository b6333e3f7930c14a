// The colour-word game end to end on the real corpus: its words, a short play game to the outro
// with the evidence of every answer, and its pictures.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/rizuz/ink_word_label.h"
#include "games/rizuz/rizuz_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_rizuz_play {

namespace {

const QString kGame = QStringLiteral("rizuz");

// Keeps one game page alive for one test. Members are destroyed in reverse order, so the screen
// override in row goes before the harness that opened the page. page and s are filled by open()
// and not deleted here.
struct Play {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    RizuzGamePlayScreen* s = nullptr;

    // The override goes in before h.open(), so that the page builds its game with this test's
    // options; the lambda holds its own copy of them. s is looked up again on each poll, as the
    // page may not hold the game yet, and may be used only after this has returned true. A page
    // that fails to open gives false at once, a game that does not load gives it after 30 seconds.
    bool open(RizuzScreenOptions options, GamePlayMode mode = GamePlayMode::play)
    {
        row.emplace(kGame, [options](const GameBuildArgs& args) -> QWidget* { return new RizuzGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<RizuzGamePlayScreen*>(page->game());
            return s && s->controller().loaded();
        }, std::chrono::seconds(30));
    }
    // The first row is read without a check, so the query must yield one. COUNT(*) does so even
    // when nothing matches.
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestRizuzPlay : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, and a skip here skips that function too.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // The figures are exact for the corpus as built, so a change to its lexicon or to the gloss
    // rules can move them.
    void theCorpusColourWords()
    {
        GamePageHarness h;
        auto pools = h.services.getShared<StudyScopePoolBuilder>();
        const auto pool = runTask(pools->colorVocabularyPool(StudyScope()), std::chrono::seconds(60));
        const auto words = RizuzRoundSet::wordsFromPool(pool);
        std::vector<RizuzColorWord> hebrew, greek;
        // Anything that is not Greek lands in the Hebrew list, Aramaic words included.
        for (const auto& w : words)
            (w.language == BiblicalLanguage::greek ? greek : hebrew).push_back(w);
        // One entry a word: the lexicon no longer lists a family beside its senses (H1254 and H1254A).
        QCOMPARE(int(words.size()), 67);
        QCOMPARE(int(hebrew.size()), 49);
        QCOMPARE(int(greek.size()), 18);

        // Level 1: nine Hebrew words of ten or more occurrences; Greek has one, so all are asked.
        const auto hebrewSet = RizuzRoundSet::fromWords(hebrew, 1, {});
        QCOMPARE(int(hebrewSet.words.size()), 9);
        QSet<QString> colours(hebrewSet.colorNames.begin(), hebrewSet.colorNames.end());
        QCOMPARE(colours, (QSet<QString>{"blue", "green", "purple", "red", "scarlet", "white"}));
        const auto greekSet = RizuzRoundSet::fromWords(greek, 1, {});
        QCOMPARE(int(greekSet.words.size()), 18);
    }

    void aPlayGameEndsWithItsClock()
    {
        Play p;
        RizuzScreenOptions options;
        options.second = std::chrono::milliseconds(40);   // the two minutes in five seconds
        QVERIFY(p.open(options));
        auto& c = p.s->controller();
        int answers = 0;
        // Ends at the clock or after twelve answers, whichever comes first. While no answer is
        // accepted, the short wait keeps the event loop turning, without which the game's timers
        // could not run.
        while (!c.finished() && answers < 12) {
            if (c.canAnswer(RizuzRound::kYes)) {
                const int index = c.roundIndex();
                // Answers 0, 3, 6 and 9 say yes whatever the round shows, so they are wrong on a
                // mismatch; the others are correct.
                p.s->answer(answers % 3 ? p.s->round()->correctAnswer() : RizuzRound::kYes);
                ++answers;
                // The index was taken before the answer. Waiting for it to change keeps the loop
                // from answering one round twice and counting an answer too many.
                waitUntil([&] { return c.finished() || c.roundIndex() != index; });
            } else {
                QTest::qWait(5);
            }
        }
        // The outro lists the words asked.
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(p.h.top())) != nullptr; }));
        QVERIFY(!outro->args().reviewEntries.empty());
        QVERIFY(outro->args().reviewEntries.front().detail->contains(QLatin1Char('/')));
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'rizuz'") == 1; },
                          std::chrono::seconds(30)));
        // The count reaching 1 does not rule out a second save just behind it, so the test waits a
        // little and counts again.
        QTest::qWait(300);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'rizuz'"), 1);
        // Every answer, right or wrong, left its evidence.
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%rizuz.color-meaning-verification%'"),
                 int64_t(answers));
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%rizuz-stimulus-v1:%'"), int64_t(answers));
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        // Two games: one whose hint comes after 10 ms, and one whose hint is ten minutes off and
        // so stays out of the shots.
        for (const bool hint : {false, true}) {
            Play p;
            RizuzScreenOptions options;
            options.hintDelay = hint ? std::chrono::milliseconds(10) : std::chrono::minutes(10);
            options.seed = 5;
            QVERIFY(p.open(options));
            if (hint)
                QVERIFY(waitUntil([&] { return p.s->hintVisible(); }));
            saveThemeShots(p.h, hint ? QStringLiteral("rizuz-hint") : QStringLiteral("rizuz-round"), [] {});
            if (!hint) {
                // The lightest and the darkest ink, which lean on the shadows.
                p.s->word()->setInk(QColor::fromRgba(0xFFF8FAFCu));
                saveThemeShots(p.h, QStringLiteral("rizuz-white-ink"), [] {});
                p.s->word()->setInk(QColor::fromRgba(0xFF111827u));
                saveThemeShots(p.h, QStringLiteral("rizuz-black-ink"), [] {});
            }
        }
    }
};

ZYV_TEST_MAIN(TestRizuzPlay)
} // namespace tst_rizuz_play
#include "tst_rizuz_play.moc"
