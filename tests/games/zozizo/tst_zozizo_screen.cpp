// The ZOZIZO screen on the application's own services over a fixture pool, with short feedback
// delays: points per attempt, the tap rules, review entries, the Done button, study boards and
// their exclusions, the scoring hooks, and the card back it draws.
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/zozizo/zozizo_card_grid.h"
#include "games/zozizo/zozizo_game_play_screen.h"
#include "platform/assets/asset_bundle.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace tst_zozizo_screen {

namespace {

const QString kGame = QStringLiteral("zozizo");

StudyScopePoolItem word(int n, const QString& lemma, const QString& gloss)
{
    StudyScopePoolItem i;
    i.id = QStringLiteral("H%1").arg(n);
    i.prompt = lemma;
    i.answer = gloss;
    i.frequency = 60;
    return i;
}

// Fourteen words no two of which look or mean alike.
std::vector<StudyScopePoolItem> fourteenWords()
{
    return {word(1004, "בַּיִת", "house"), word(4325, "מַיִם", "water"),  word(3899, "לֶחֶם", "bread"),
            word(4428, "מֶלֶךְ", "king"),  word(68, "אֶבֶן", "stone"),    word(5104, "נָהָר", "river"),
            word(2719, "חֶרֶב", "sword"),  word(2091, "זָהָב", "gold"),   word(6086, "עֵץ", "tree"),
            word(6051, "עָנָן", "cloud"),   word(8179, "שַׁעַר", "gate"),  word(784, "אֵשׁ", "fire"),
            word(6963, "קוֹל", "voice"),   word(4057, "מִדְבָּר", "desert")};
}

LexiconEntry lxxEntry(const QString& dstr, const QString& lemma, const QString& lxx)
{
    LexiconEntry e;
    e.dstr = dstr;
    e.corpusId = 1;
    e.lemma = lemma;
    e.lxx = lxx;
    e.morphology = QStringLiteral("H:N");
    e.dstrFreq = 100;
    return e;
}

struct Zozizo {
    GamePageHarness h;
    std::vector<StudyScopePoolItem> words = fourteenWords();
    std::vector<LexiconEntry> lxx;
    bool poolFails = false;
    std::optional<size_t> narrowedSize;   // scopes narrowed by frequency get only this many words
    std::vector<StudyScope> drawn;
    ZozizoScreenOptions options;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    ZozizoGamePlayScreen* s = nullptr;

    Zozizo(size_t wordCount = 8)
    {
        words.resize(wordCount);
        options.matchFeedback = std::chrono::milliseconds(1);
        options.missFeedback = std::chrono::milliseconds(1);
        options.seed = 5;
    }

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        options.pool = [this](StudyScope scope) -> QCoro::Task<StudyScopePoolResult> {
            if (poolFails)
                throw UserFacingError(QStringLiteral("The word list could not be read."));
            drawn.push_back(scope);
            StudyScopePoolResult pool;
            pool.items = words;
            if (narrowedSize && (scope.minFrequency || scope.maxFrequency))
                pool.items.resize(std::min(pool.items.size(), *narrowedSize));
            pool.minimumItems = 1;
            co_return pool;
        };
        options.lxx = [this](StudyScope) -> QCoro::Task<std::vector<LexiconEntry>> { co_return lxx; };
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new ZozizoGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<ZozizoGamePlayScreen*>(page->game());
            return s && (s->loaded() || s->loadError());
        }, std::chrono::seconds(30)) && s->loaded();
    }
    const ZozizoPuzzle& puzzle() const { return s->loaded()->puzzle; }
    const ZozizoCard& card(int pair, bool left) const
    {
        const QString id = puzzle().pairs.at(size_t(pair)).id + (left ? QStringLiteral(":left") : QStringLiteral(":right"));
        for (const ZozizoCard& c : puzzle().cards)
            if (c.id == id)
                return c;
        qFatal("no card");
    }
    // Taps two cards as the learner does and waits for the feedback to end.
    bool turn(const ZozizoCard& a, const ZozizoCard& b)
    {
        QTest::mouseClick(s->grid()->tile(a.id), Qt::LeftButton);
        QTest::mouseClick(s->grid()->tile(b.id), Qt::LeftButton);
        return waitUntil([&] { return !s->busy() || s->boardDone(); });
    }
    bool match(int pair) { return turn(card(pair, false), card(pair, true)); }
    int64_t score() const { return s->session()->displayScore(); }
    int responses() const { return int(s->session()->scoring().focusResponses().responses().size()); }
};

GameSession::Answer right(int64_t base, int64_t bonus)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

GameSession::Answer wrong(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

int64_t expected(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

} // namespace

class TestZozizoScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // The speed bonus falls by one a attempt, a first look is free and a seen miss costs 12.
    void playPoints()
    {
        Zozizo z;
        QVERIFY(z.open());
        QCOMPARE(int(z.puzzle().pairs.size()), ZozizoGamePlayScreen::kPairCount);
        QCOMPARE(z.s->statusBar()->values().progress, QStringLiteral("0/6"));
        QVERIFY(z.match(0));
        std::vector<std::pair<bool, GameSession::Answer>> answers{{true, right(55, 19)}};
        QCOMPARE(z.score(), expected(answers));
        // Four misses of cards never seen: nothing recorded, the streak stands.
        QVERIFY(z.turn(z.card(1, true), z.card(2, true)));
        QVERIFY(z.turn(z.card(3, true), z.card(4, true)));
        QVERIFY(z.turn(z.card(5, true), z.card(1, false)));
        QVERIFY(z.turn(z.card(2, false), z.card(3, false)));
        QCOMPARE(z.score(), expected(answers));
        QCOMPARE(z.s->session()->answeredCount(), 1);
        QVERIFY(z.match(1));   // the sixth attempt
        answers.push_back({true, right(55, 14)});
        QCOMPARE(z.score(), expected(answers));
        QCOMPARE(z.s->statusBar()->values().progress, QStringLiteral("2/6"));
        QCOMPARE(z.s->statusBar()->values().timer.value_or(QString()), QStringLiteral("6"));
        // Seen misses up to the nineteenth attempt, then a match without a bonus.
        for (int attempt = 7; attempt < 20; ++attempt) {
            QVERIFY(z.turn(z.card(2, true), z.card(3, true)));
            answers.push_back({false, wrong(12)});
        }
        QCOMPARE(z.score(), expected(answers));
        QVERIFY(z.match(2));
        answers.push_back({true, right(55, 0)});
        QCOMPARE(z.s->attempts(), 20);
        QCOMPARE(z.score(), expected(answers));
        QCOMPARE(z.score(), 55);
    }

    void tapRules()
    {
        Zozizo z;
        z.options.missFeedback = std::chrono::milliseconds(300);
        QVERIFY(z.open());
        const ZozizoCard& a = z.card(0, true);
        const ZozizoCard& b = z.card(1, true);
        const ZozizoCard& c = z.card(2, true);
        // A card tapped twice is one card.
        z.s->tapCard(a);
        z.s->tapCard(a);
        QCOMPARE(z.s->selectedCardIds().size(), 1);
        z.s->tapCard(b);
        QVERIFY(z.s->busy());
        // A third card during the miss delay is ignored.
        z.s->tapCard(c);
        QCOMPARE(z.s->selectedCardIds(), (QSet<QString>{a.id, b.id}));
        QVERIFY(z.s->grid()->tile(a.id)->face() == ZozizoCardTile::Face::selected);
        QVERIFY(waitUntil([&] { return !z.s->busy(); }));
        QVERIFY(z.s->selectedCardIds().isEmpty());
        QVERIFY(z.s->grid()->tile(a.id)->face() == ZozizoCardTile::Face::down);
        // A matched card takes no more taps.
        QVERIFY(z.match(3));
        z.s->tapCard(z.card(3, true));
        QVERIFY(z.s->selectedCardIds().isEmpty());
        QVERIFY(!z.s->grid()->tile(z.card(3, true).id)->isEnabled());
        QVERIFY(z.s->grid()->tile(z.card(3, true).id)->face() == ZozizoCardTile::Face::matched);
    }

    // After the last match "Done" shows at once; the outro lists every pair by its first result.
    void doneAndTheReview()
    {
        Zozizo z;
        QVERIFY(z.open());
        QVERIFY(z.turn(z.card(0, true), z.card(1, true)));   // first looks
        QVERIFY(z.turn(z.card(0, true), z.card(1, true)));   // seen: both pairs wrong
        z.s->continueAfterFinalMatch();                       // no Done before the end
        QVERIFY(!z.s->finished());
        for (int pair = 0; pair < 6; ++pair)
            QVERIFY(z.match(pair));
        QVERIFY(waitUntil([&] { return z.s->boardDone(); }));
        QVERIFY(z.s->doneButton()->isVisible());
        QCOMPARE(z.s->doneButton()->objectName(), QStringLiteral("zozizo-final-done"));
        QTest::mouseClick(z.s->doneButton(), Qt::LeftButton);
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(z.h.top())) != nullptr; }));
        const auto& entries = outro->args().reviewEntries;
        QCOMPARE(int(entries.size()), 6);
        // Missed first, found later: both stay wrong.
        QCOMPARE((QSet<QString>{*entries[0].lexiconKey, *entries[1].lexiconKey}),
                 (QSet<QString>{z.puzzle().pairs[0].id, z.puzzle().pairs[1].id}));
        QVERIFY(!entries[0].correct);
        QVERIFY(!entries[1].correct);
        for (size_t i = 2; i < entries.size(); ++i)
            QVERIFY(entries[i].correct);
        QCOMPARE(entries[2].label, z.puzzle().pairs[2].leftText);
        QCOMPARE(entries[2].answer, z.puzzle().pairs[2].rightText);
        QVERIFY(entries[2].deckCandidate);
        QCOMPARE(entries[2].deckCandidate->strongsKey, z.puzzle().pairs[2].id);
        QVERIFY(entries[2].deckCandidate->source == VocabDeckCandidateSource::game);
    }

    // Study: the last match goes straight to a new board in a new session; the score keeps counting;
    // the pairs found stay off until too few are left, and then all may come back.
    void studyBoardsAndTheirExclusions()
    {
        Zozizo z(14);
        QVERIFY(z.open(GamePlayMode::study));
        const ZozizoLoadResult* first = z.s->loaded();
        QSet<QString> found;
        for (int pair = 0; pair < 6; ++pair) {
            found.insert(z.puzzle().pairs[size_t(pair)].id);
            QVERIFY(z.match(pair));
        }
        QVERIFY(waitUntil([&] { return z.s->loaded() != first && !z.s->loadingNextLeg(); }, std::chrono::seconds(30)));
        const int64_t carried = z.s->session()->carriedScore();
        QVERIFY(carried > 0);
        QCOMPARE(z.s->session()->score(), 0);
        QVERIFY(!z.s->boardDone());
        QCOMPARE(z.s->attempts(), 0);
        for (const ZozizoPair& p : z.puzzle().pairs)
            QVERIFY2(!found.contains(p.id), qPrintable(p.id));
        const ZozizoLoadResult* second = z.s->loaded();
        for (int pair = 0; pair < 6; ++pair)
            QVERIFY(z.match(pair));
        QVERIFY(z.score() > carried);
        // Two words are left unfound: too few for a board, so every word may come back.
        QVERIFY(waitUntil([&] { return z.s->loaded() != second && !z.s->loadingNextLeg(); }, std::chrono::seconds(30)));
        QCOMPARE(int(z.puzzle().pairs.size()), 6);
        QVERIFY(z.s->matchedPairIds().isEmpty());
    }

    // A next board that cannot be built keeps the finished one, every card face up and no Done,
    // and offers Retry, which builds it.
    void aFailedNextBoardOffersRetry()
    {
        Zozizo z;
        QVERIFY(z.open(GamePlayMode::study));
        const ZozizoLoadResult* first = z.s->loaded();
        z.poolFails = true;
        for (int pair = 0; pair < 6; ++pair)
            QVERIFY(z.match(pair));
        SnackBarHost* snacks = SnackBarHost::of(z.s);
        QVERIFY(snacks);
        QVERIFY(waitUntil([&] { return snacks->actionLabel() == QStringLiteral("Retry"); }, std::chrono::seconds(20)));
        QVERIFY(snacks->currentText().contains(QStringLiteral("The word list could not be read.")));
        QCOMPARE(z.s->loaded(), first);
        QCOMPARE(z.s->matchedCardIds().size(), 12);
        QVERIFY(!z.s->boardDone() && !z.s->doneButton()->isVisible() && !z.s->loadingNextLeg());
        z.poolFails = false;
        snacks->findChild<QToolButton*>(QStringLiteral("snackBarAction"))->click();
        QVERIFY(waitUntil([&] { return z.s->loaded() != first; }, std::chrono::seconds(20)));
        QVERIFY(z.s->matchedCardIds().isEmpty());
    }

    // Every attempt with a vocabulary pair reaches the scoring hooks, a first look too; LXX pairs
    // never do, and their cards are set in their own languages.
    void scopedTasksForVocabularyPairsOnly()
    {
        Zozizo z(3);
        z.lxx = {lxxEntry(QStringLiteral("H1697"), QStringLiteral("דָּבָר"), QStringLiteral("ῥῆμα, λόγος")),
                 lxxEntry(QStringLiteral("H5975"), QStringLiteral("עָמַד"), QStringLiteral("ἵστημι")),
                 lxxEntry(QStringLiteral("H3212"), QStringLiteral("יָלַךְ"), QStringLiteral("πορεύομαι"))};
        QVERIFY(z.open());
        std::vector<int> vocabs;
        int lxx = -1;
        for (size_t i = 0; i < z.puzzle().pairs.size(); ++i) {
            if (z.puzzle().pairs[i].kind == ZozizoPairKind::lxx)
                lxx = int(i);
            else
                vocabs.push_back(int(i));
        }
        QVERIFY(vocabs.size() >= 2 && lxx >= 0);
        const int vocab = vocabs[0];
        const ZozizoPair& l = z.puzzle().pairs[size_t(lxx)];
        QCOMPARE(l.leftLanguage, BiblicalLanguage::hebrew);
        QCOMPARE(l.rightLanguage.value_or(BiblicalLanguage::hebrew), BiblicalLanguage::greek);
        QCOMPARE(z.card(lxx, false).language.value_or(BiblicalLanguage::hebrew), BiblicalLanguage::greek);
        QVERIFY(!z.card(vocab, false).language);
        QCOMPARE(z.responses(), 0);
        const FocusPracticeResponses& focus = z.s->session()->scoring().focusResponses();
        QVERIFY(z.turn(z.card(vocab, true), z.card(lxx, true)));   // a first look
        QCOMPARE(z.responses(), 1);
        QVERIFY(!focus.responses()[0].response.correct);
        QVERIFY(z.match(lxx));
        QCOMPARE(z.responses(), 1);
        // The first response of a question stands; another word's match is its own.
        QVERIFY(z.match(vocab));
        QCOMPARE(z.responses(), 1);
        QVERIFY(z.match(vocabs[1]));
        QCOMPARE(z.responses(), 2);
        QVERIFY(focus.responses()[1].response.correct);
        std::vector<BiblicalLanguage> languages = z.s->session()->activeLanguages();
        QVERIFY(std::find(languages.begin(), languages.end(), BiblicalLanguage::greek) != languages.end());
    }

    // A fixed level plays its frequency band; too few words there, and the scope as it was set.
    void aNarrowBandFallsBackToTheScope()
    {
        Zozizo z;
        StudyScope scope = z.h.scopes().scope();
        scope.difficulty = StudyDifficulty::easy;
        runTask(z.h.scopes().update(scope));
        z.narrowedSize = 2;
        QVERIFY(z.open());
        QCOMPARE(int(z.puzzle().pairs.size()), 6);
        QCOMPARE(int(z.drawn.size()), 2);
        QCOMPARE(z.drawn[0].minFrequency.value_or(0), 50);
        QVERIFY(!z.drawn[1].minFrequency && !z.drawn[1].maxFrequency);
        runTask(z.h.scopes().reset());
    }

    void tooFewWordsShowTheStartError()
    {
        Zozizo z(2);
        QVERIFY(!z.open());
        QCOMPARE(z.s->loadError().value_or(QString()), ZozizoPuzzle::kTooFewPairs);
    }

    // The card back: the committed picture is the tool's output, square and not a flat fill.
    void cardBack()
    {
        const QString key = QStringLiteral("assets/images/Morrowlark Logo.png");
        QVERIFY(AssetBundle::exists(key));
        const QImage stored = QImage::fromData(AssetBundle::load(key)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(stored.size(), QSize(512, 512));
        QCOMPARE(qAlpha(stored.pixel(0, 0)), 0);
        QSet<QRgb> colours;
        for (int y = 0; y < stored.height(); y += 4)
            for (int x = 0; x < stored.width(); x += 4)
                colours.insert(stored.pixel(x, y));
        QVERIFY(colours.size() > 8);
        QVERIFY(!ZozizoCardTile::backPicture().isNull());
        const QString tool =
            QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath("../tools/assets/zyv_card_back");
        if (!QFile::exists(tool))
            QSKIP("the card back tool is not built");
        QTemporaryDir out;
        QProcess p;
        p.start(tool, {out.filePath("back.png")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(QImage(out.filePath("back.png")).convertToFormat(QImage::Format_ARGB32) == stored,
                 "the card back differs from the tool's output: run the tool again");
    }
};

ZYV_TEST_MAIN(TestZozizoScreen)
} // namespace tst_zozizo_screen
#include "tst_zozizo_screen.moc"
