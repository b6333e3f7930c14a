// The VEVADIV game view over the built corpus: points per tile, the hint, taps that do nothing,
// the English display of a Greek book, words painted whole in each script, and the pool count
// taken before the passage loads.
#include "features/play/models/game_session.h"
#include "games/vevadiv/vevadiv_game_play_screen.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "ui/app_theme.h"
#include "support/translit_razezu_play_fixture.h"
#include "support/test_main.h"

#include <QPainter>
#include <QScrollArea>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

VevadivGamePlayScreen* startWith(GamePageHarness& app, const VevadivSavedSelection& selection, GamePlayMode mode)
{
    Preferences::shared().setString(QString::fromLatin1(kVevadivSelectionKey),
                                    QString::fromUtf8(jsonutil::compact(selection.toJson())));
    GamePlayScreen* page = app.open(QStringLiteral("vevadiv"), mode);
    VevadivGamePlayScreen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<VevadivGamePlayScreen*>(page->game()) : nullptr;
        return game && game->setupLoaded();
    }, std::chrono::seconds(60));
    if (!game || !game->setupLoaded())
        return nullptr;
    game->startSelectedPassage();
    waitUntil([&] { return game->puzzle() || !game->startFailure().isEmpty(); }, std::chrono::seconds(60));
    return game;
}

VevadivSavedSelection single(int book, int chapter, std::optional<int> verse,
                             VevadivLanguageMode language = VevadivLanguageMode::original)
{
    VevadivSavedSelection s;
    s.bookId = book;
    s.chapter = chapter;
    s.verse = verse;
    s.languageMode = language;
    s.selectedPoolId = QStringLiteral("my-pool");
    s.pools = {VevadivSavedPool::defaultPool()};
    return s;
}

std::optional<VevadivTile> tileFor(const VevadivGamePlayScreen* game, bool correct)
{
    for (const VevadivTile& tile : game->roundState()->tiles())
        if (game->roundState()->isCorrectTile(tile) == correct)
            return tile;
    return std::nullopt;
}

// What of the round lies out of view: a tile below the bank's fold, or the next blank outside the
// passage pane; empty when all of it shows.
QString outOfView(VevadivGamePlayScreen* game)
{
    const auto inView = [](QWidget* w) {
        QScrollArea* scroll = nullptr;
        for (QWidget* p = w->parentWidget(); p && !scroll; p = p->parentWidget())
            scroll = qobject_cast<QScrollArea*>(p);
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    for (VevadivTileButton* tile : game->tileButtons())
        if (!inView(tile))
            return QStringLiteral("tile \"%1\" below the bank's fold").arg(tile->tile().text);
    const int next = *game->roundState()->nextBlankIndex();
    if (!inView(game->tokenViews()[size_t(next)]))
        return QStringLiteral("the next blank out of the passage pane");
    return QString();
}

} // namespace

class TestVevadivScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void points_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("penalty");
        QTest::newRow("play") << int(GamePlayMode::play) << 18 << 8;
        QTest::newRow("study") << int(GamePlayMode::study) << 8 << 1;
    }

    // The first right tile of every round earns 11 speed points; a wrong one costs the mode's
    // penalty; the next right tile earns 12 − 2 (the streak begins again, so no streak bonus).
    void points()
    {
        QFETCH(int, mode);
        QFETCH(int, base);
        QFETCH(int, penalty);
        GamePageHarness app;
        VevadivGamePlayScreen* game = startWith(app, single(1, 1, 1), GamePlayMode(mode));   // Genesis 1:1, 7 words
        QVERIFY(game && game->puzzle());
        GameSession& session = *game->session();
        QCOMPARE(game->puzzle()->rounds.size(), size_t(4));   // 2, 4, 6, 7
        QCOMPARE(game->blankCounter(), QStringLiteral("0/7"));
        // Between rounds a tap does nothing.
        game->tapTile(game->puzzle()->rounds[0].tiles[0]);
        QCOMPARE(session.answeredCount(), int64_t(0));
        for (size_t r = 0; r < game->puzzle()->rounds.size(); ++r) {
            game->beginRound();
            QCOMPARE(game->blankCounter(), QStringLiteral("%1/7").arg(game->puzzle()->rounds[r].blanks.size()));
            int64_t before = session.score();
            const std::optional<VevadivTile> first = tileFor(game, true);
            QVERIFY(first);
            game->tapTile(*first);
            QCOMPARE(session.score() - before, int64_t(base + 11) + (r == 0 ? 0 : 10 * int64_t(session.streak() - 1)));
            if (r == 0) {
                // Once one of round one's two tiles is placed the other is right, so the wrong tap
                // is the placed tile tapped again: no longer in the bank, it places nothing.
                before = session.score();
                game->tapTile(*first);
                QCOMPARE(game->highlightCorrect(), false);
                QCOMPARE(session.score(), std::max<int64_t>(0, before - penalty));
                before = session.score();
                game->tapTile(*tileFor(game, true));
                QCOMPARE(session.score() - before, int64_t(base + 10));
            }
            while (game->roundState() && !game->roundState()->complete())
                game->tapTile(*tileFor(game, true));
        }
        QVERIFY(atOutro(app));
    }

    // Only the next blank gives a hint: it costs 3 and lights that blank's tile until the
    // highlight clears.
    void hint()
    {
        GamePageHarness app;
        VevadivGamePlayScreen* game = startWith(app, single(1, 1, 1), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        GameSession& session = *game->session();
        game->beginRound();
        game->tapTile(*tileFor(game, true));
        game->tapTile(*tileFor(game, true));
        QVERIFY(waitUntil([&] { return !game->highlightedTileId(); }));
        QCOMPARE(game->roundIndex(), 1);   // round one hid two words
        game->beginRound();
        const VevadivRoundState& state = *game->roundState();
        const int next = *state.nextBlankIndex();
        const int other = state.blankOrder().back();
        QVERIFY(other != next);
        const int64_t score = session.score();
        const int64_t answered = session.answeredCount();
        QTest::mouseClick(game->tokenViews()[size_t(other)], Qt::LeftButton);
        QCOMPARE(session.answeredCount(), answered);
        QVERIFY(!game->highlightedTileId());
        QCOMPARE(game->tokenViews()[size_t(other)]->shown(), VevadivTokenView::Shown::blank);
        QCOMPARE(game->tokenViews()[size_t(next)]->shown(), VevadivTokenView::Shown::nextBlank);
        QTest::mouseClick(game->tokenViews()[size_t(next)], Qt::LeftButton);
        QCOMPARE(session.answeredCount(), answered + 1);
        QCOMPARE(session.score(), std::max<int64_t>(0, score - 3));
        QVERIFY(game->highlightCorrect());
        const auto hinted = std::find_if(state.tiles().begin(), state.tiles().end(),
                                         [&](const VevadivTile& t) { return t.id == *game->highlightedTileId(); });
        QVERIFY(hinted != state.tiles().end());
        QCOMPARE(hinted->tokenIndex, next);
        QVERIFY(game->highlightTimerActive());
        QCOMPARE(int(VevadivGamePlayScreen::kHighlightMs), 420);
        QVERIFY(waitUntil([&] { return !game->highlightedTileId(); }));
        QCOMPARE(state.filled().size(), size_t(0));   // a hint places nothing
    }

    // John 3:16 in English reads left to right in the theme font; the session keeps the
    // factory's languages. In Greek it plays Greek.
    // Genesis 1:13 says one word twice. When the later word's tile fills the earlier blank, the
    // hint of the later blank lights the tile left with that word.
    void hintAfterTheTwinTile()
    {
        GamePageHarness app;
        VevadivGamePlayScreen* game = startWith(app, single(1, 1, 13), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        const std::vector<VevadivToken>& tokens = game->puzzle()->passage.tokens;
        QCOMPARE(tokens.size(), size_t(6));
        int first = -1, second = -1;
        for (size_t i = 0; i < tokens.size() && first < 0; ++i)
            for (size_t j = i + 1; j < tokens.size(); ++j)
                if (tokens[i].text == tokens[j].text) {
                    first = int(i);
                    second = int(j);
                    break;
                }
        QVERIFY(first >= 0);
        while (game->roundIndex() < int(game->puzzle()->rounds.size()) - 1) {
            const int round = game->roundIndex();
            game->beginRound();
            while (game->roundIndex() == round)
                game->tapTile(*tileFor(game, true));
        }
        game->beginRound();   // the last round hides every word
        const auto tileOf = [&](int index) {
            const auto& bank = game->roundState()->tiles();
            return *std::find_if(bank.begin(), bank.end(), [&](const VevadivTile& t) { return t.tokenIndex == index; });
        };
        while (*game->roundState()->nextBlankIndex() != second) {
            const int next = *game->roundState()->nextBlankIndex();
            game->tapTile(tileOf(next == first ? second : next));
        }
        const int64_t answered = game->session()->answeredCount();
        game->hintBlank(second);
        QCOMPARE(game->session()->answeredCount(), answered + 1);
        QVERIFY(game->highlightedTileId());
        QCOMPARE(*game->highlightedTileId(), tileOf(first).id);
    }

    void englishGreekBook()
    {
        GamePageHarness app;
        VevadivGamePlayScreen* game = startWith(app, single(43, 3, 16, VevadivLanguageMode::english), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        QCOMPARE(game->puzzle()->passage.displayLanguage, VevadivDisplayLanguage::english);
        QCOMPARE(game->passagePane()->widget()->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(game->puzzle()->passage.tokens.front().text, QStringLiteral("For"));
        const std::vector<BiblicalLanguage> catalog = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                       BiblicalLanguage::greek};
        QCOMPARE(game->session()->activeLanguages(), catalog);
        QVERIFY(!game->tokenViews().front()->font().families().contains(QStringLiteral("Noto Serif")));
        game = startWith(app, single(1, 1, 1), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        QCOMPARE(game->passagePane()->widget()->layoutDirection(), Qt::RightToLeft);
    }

    void tokensShowAllTheirInk_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("language");
        QTest::newRow("English Gen 1:1") << 1 << 1 << int(VevadivLanguageMode::english);
        QTest::newRow("English Gen 1:2") << 1 << 2 << int(VevadivLanguageMode::english);
        QTest::newRow("Hebrew Gen 1:2") << 1 << 2 << int(VevadivLanguageMode::original);
        QTest::newRow("Greek John 1:1") << 43 << 1 << int(VevadivLanguageMode::original);
    }

    // Every word of the passage is painted whole: its descenders ("g", a comma) and its marks
    // inside the token, as the same text painted with room all round.
    void tokensShowAllTheirInk()
    {
        QFETCH(int, book);
        QFETCH(int, verse);
        QFETCH(int, language);
        GamePageHarness app;
        VevadivGamePlayScreen* game =
            startWith(app, single(book, 1, verse, VevadivLanguageMode(language)), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        // Pixels other than the page behind the word.
        const auto inked = [](const QImage& image, QRgb page) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) != page;
            return n;
        };
        for (VevadivTokenView* token : game->tokenViews()) {
            QImage painted(token->size(), QImage::Format_ARGB32);
            painted.fill(Qt::transparent);
            token->render(&painted);
            const QRgb page = painted.pixel(0, 0);
            const QFontMetrics metrics(token->font());
            QImage roomy(token->width() + 2 * metrics.height(), 3 * metrics.height(), QImage::Format_ARGB32);
            roomy.fill(page);
            {
                QPainter p(&roomy);
                p.setFont(token->font());
                p.setPen(AppTheme::active().scheme.onSurface);
                p.drawText(roomy.rect(), Qt::AlignCenter, token->text());
            }
            const int whole = inked(roomy, page);
            const int shown = inked(painted, page);
            QVERIFY2(shown >= whole - whole / 100,
                     qPrintable(QStringLiteral("\"%1\" shows %2 of %3 inked pixels in %4x%5")
                                    .arg(token->text()).arg(shown).arg(whole).arg(token->width()).arg(token->height())));
        }
        if (book == 1 && verse == 1) {
            for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
                app.window.resize(size);
                saveThemeShots(app, QStringLiteral("vevadiv-english-%1x%2").arg(size.width()).arg(size.height()), [] {});
            }
            game->beginButton()->click();
            saveThemeShots(app, QStringLiteral("vevadiv-english-round-900x600"), [] {});
        }
    }

    // A chapter's first round at 900x600: every tile of the bank and the next blank in view, the
    // bank taking the height its tiles need and the passage pane keeping its blank in sight.
    void roundOneInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("900x600") << QSize(900, 600);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }

    void roundOneInView()
    {
        QFETCH(QSize, size);
        GamePageHarness app;
        app.window.resize(size);
        VevadivGamePlayScreen* game = startWith(app, single(1, 1, std::nullopt), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        game->beginButton()->click();
        QVERIFY(waitUntil([&] { return !game->tileButtons().empty(); }, std::chrono::seconds(5)));
        QString fault;
        const bool fits = waitUntil([&] { return (fault = outOfView(game)).isEmpty(); }, std::chrono::seconds(10));
        QVERIFY2(fits, qPrintable(fault));
        saveThemeShots(app, QStringLiteral("vevadiv-round-one-%1x%2").arg(size.width()).arg(size.height()), [] {});
    }

    // The bank keeps every tile in view as the window narrows and widens again, whichever way the
    // shuffled tiles wrap: a scroll bar shown while it was too short must not keep it too short.
    void bankFitsAfterEveryResize()
    {
        GamePageHarness app;
        app.window.resize(1280, 720);
        VevadivGamePlayScreen* game = startWith(app, single(1, 1, std::nullopt), GamePlayMode::play);
        QVERIFY(game && game->puzzle());
        game->beginButton()->click();
        QVERIFY(waitUntil([&] { return !game->tileButtons().empty(); }, std::chrono::seconds(5)));
        const QList<int> widths{1280, 900, 1113, 947, 1187, 971, 1039, 917, 1251, 903, 1061, 991, 1280};
        for (int width : widths) {
            app.window.resize(width, 600);
            QVERIFY(waitUntil([&] { return game->window()->width() == width; }));
            QTest::qWait(100);   // the page's deferred fitting runs
            QString fault;
            const bool fits = waitUntil([&] { return (fault = outOfView(game)).isEmpty(); }, std::chrono::seconds(5));
            QVERIFY2(fits, qPrintable(QStringLiteral("at %1x600: %2").arg(width).arg(fault)));
        }
    }

    // A pool's start counts its passage before the words load: a passage too short to play
    // fails and is still counted.
    void poolPlayCountedBeforeLoad()
    {
        GamePageHarness app;
        VevadivSavedSelection s = single(2, 20, 13);
        s.sourceMode = VevadivSourceMode::pool;
        s.pools.front().targets = {{2, 20, 13}};   // "You shall not murder": two words
        s.poolTargets = s.pools.front().targets;
        VevadivGamePlayScreen* game = startWith(app, s, GamePlayMode::play);
        QVERIFY(game);
        QCOMPARE(game->startFailure(), QStringLiteral("VEVADIV needs at least three words in the selected passage."));
        const auto stored = VevadivSavedSelection::parse(*Preferences::shared().getString(kVevadivSelectionKey));
        QVERIFY(stored);
        QCOMPARE(stored->pools.front().playCountFor({2, 20, 13}), 1);
        // An empty pool cannot start.
        s.pools.front().targets.clear();
        s.poolTargets.clear();
        Preferences::shared().setString(QString::fromLatin1(kVevadivSelectionKey),
                                        QString::fromUtf8(jsonutil::compact(s.toJson())));
        GamePlayScreen* page = app.open(QStringLiteral("vevadiv"), GamePlayMode::play);
        QVERIFY(waitUntil([&] {
            game = page ? qobject_cast<VevadivGamePlayScreen*>(page->game()) : nullptr;
            return game && game->setupLoaded();
        }));
        QVERIFY(!game->setupView()->startButton()->isEnabled());
        game->startSelectedPassage();
        QVERIFY(!game->started());
    }
};

ZYV_QTEST_MAIN(TestVevadivScreen)
#include "tst_vevadiv_screen.moc"
