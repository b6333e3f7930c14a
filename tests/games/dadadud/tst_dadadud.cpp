// DADADUD: the books of a scope, the puzzle's start order, the drag list and its reported moves,
// and, on the real corpus, the screen's checks, points, study puzzles and the road to the outro.
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/dadadud/dadadud_book_list.h"
#include "games/dadadud/dadadud_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <random>

using namespace zyv;
using namespace zyv::test;

namespace {

// The screen override and the page request both use this id, so the harness builds the screen made
// in Screen::open().
const QString kGame = QStringLiteral("dadadud");

// Sixty-six books numbered as the corpus numbers them, the Hebrew Bible first.
std::vector<Book> sixtySixBooks()
{
    // Ids 1 to 39 get corpus 1 and 40 to 66 get corpus 2. The expected ranges below rest on that
    // border: a Hebrew scope ends at 39 and a Greek one starts at 40.
    std::vector<Book> books;
    for (int id = 1; id <= 66; ++id) {
        Book b;
        b.bookId = id;
        b.corpusId = id <= 39 ? 1 : 2;
        b.nameEn = QStringLiteral("Book %1").arg(id);
        b.abbrev = QStringLiteral("B%1").arg(id);
        // The spaces around the original name are there to be trimmed: tileNames() expects
        // "original 5" for book 5, and the English "Book 7" for book 7, which has no original
        // name.
        if (id % 7 != 0)   // every seventh has no original-language name
            b.nameOriginal = QStringLiteral("  original %1 ").arg(id);
        books.push_back(b);
    }
    return books;
}

// An empty language leaves languageCode unset, which stands for any language. The custom bounds
// are independent of each other, so a range can be open at one end.
StudyScope scopeOf(StudyCorpus corpus, const QString& language, std::optional<int> first = {},
                   std::optional<int> last = {})
{
    StudyScope s;
    s.corpus = corpus;
    if (!language.isEmpty())
        s.languageCode = language;
    s.customStartBook = first;
    s.customEndBook = last;
    return s;
}

// Each tile gets the id 100 + i and the canonical index i, so a mix-up of ids and indices shows up
// in a comparison.
std::vector<DadadudBookTile> tilesOf(std::initializer_list<int> indices)
{
    std::vector<DadadudBookTile> out;
    for (int i : indices)
        out.push_back({100 + i, i, QStringLiteral("Book %1").arg(i), 1});
    return out;
}

// A press on the middle of tile `from`, a move in steps, and a release over slot `to`.
void drag(DadadudBookList* list, int from, int to, int grabFromCentre = 0)
{
    // The height is read from the laid-out list, so the list needs its size and its tiles before a
    // drag is made.
    const int h = list->tileHeight();
    const int x = list->width() / 3;
    // The same grab offset goes into both ends, so the pointer travels a whole number of tiles.
    // With tiles of 100, a drag from 3 to 0 goes from padding + 350 to padding + 50, wherever the
    // tile was grabbed.
    const int startY = DadadudBookList::kPadding + from * h + h / 2 + grabFromCentre;
    const int endY = DadadudBookList::kPadding + to * h + h / 2 + grabFromCentre;
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(x, startY));
    const int steps = 6;
    // Multiplying before dividing makes the last step land exactly on endY. A distance of 500 is
    // covered at 83, 166, 250, 333, 416 and 500.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(list, QPoint(x, startY + (endY - startY) * i / steps));
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(x, endY));
}

// Opens the real game screen inside the harness, with its clock and its source of books replaced.
// The callbacks capture this object's address, so it must stay where it is once open() has run.
struct Screen {
    GamePageHarness h;
    DadadudScreenOptions options;
    // This time stands still until a test moves it, which makes the time part of the score exact
    // however slowly the test runs.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    DadadudGamePlayScreen* s = nullptr;

    // Looked at on each request for books, so a test can let the first puzzle load and make a
    // later one fail.
    bool booksFail = false;

    // True only when the list of books is up. After a load error it returns false but leaves `s`
    // set, so the caller can still read the error.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        // Both options must be filled in before h.open(), because the builder below hands them to
        // the screen it creates.
        options.clock = [this] { return clock; };
        options.books = [this]() -> QCoro::Task<std::vector<Book>> {
            // The co_return below makes this lambda a coroutine, so the exception reaches whoever
            // awaits the task, as a failed read would, and not the code that merely calls the
            // function.
            if (booksFail)
                throw UserFacingError(QStringLiteral("The corpus could not be read."));
            co_return co_await h.services.get<BibleRepository>().books();
        };
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            return new DadadudGamePlayScreen(args, options);
        });
        page = h.open(kGame, mode);
        // The screen loads its books asynchronously, so each poll looks up the game again and
        // stops at either outcome, list or error. The last test then turns an error into false.
        return page && waitUntil([&] {
            s = qobject_cast<DadadudGamePlayScreen*>(page->game());
            return s && (s->bookList() || s->loadError());
        }, std::chrono::seconds(30)) && s->bookList();
    }
    // Moves tiles one at a time until their books stand in `order`.
    void arrange(const std::vector<int>& order)
    {
        // Places are settled from the front, so a later move never shifts an earlier book. From C,
        // A, B to A, B, C: place 0 takes index 1, giving A, C, B, then place 1 takes index 2.
        for (size_t place = 0; place < order.size(); ++place) {
            const auto& tiles = s->tiles();
            for (size_t i = place; i < tiles.size(); ++i)
                if (tiles[i].bookId == order[place]) {
                    // The move changes the very list this loop walks, so the loop has to stop
                    // right after it. A book already in place is moved onto its own index.
                    s->reorder(int(i), int(place));
                    break;
                }
        }
    }
    std::vector<int> canonical() const
    {
        // This is the puzzle's answer, not the order now on the screen, so it can be passed
        // straight to arrange().
        std::vector<int> ids;
        for (const DadadudBookTile& t : s->puzzle()->ordered)
            ids.push_back(t.bookId);
        return ids;
    }
    int64_t score() const { return s->session()->displayScore(); }
    int64_t count(const QString& sql)
    {
        // The first row is used without a test for its presence, so the query must always yield
        // one, as SELECT COUNT(*) does.
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

// The cases that open the screen read real books and skip themselves when this is false; the
// others run on the made-up books and tiles above.
bool realCorpus()
{
    return QFileInfo::exists(realCorpusPath());
}

} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot it is named after once for
// each row, which reads its values with QFETCH.
class TestDadadud : public QObject {
    Q_OBJECT

private slots:
    void booksForScope_data()
    {
        QTest::addColumn<int>("corpus");
        QTest::addColumn<QString>("language");
        // Book ids start at 1, which leaves 0 free to mean that no bound is set.
        QTest::addColumn<int>("first");   // 0: open
        QTest::addColumn<int>("last");
        // An empty list says that the scope keeps no book at all.
        QTest::addColumn<QList<int>>("books");   // the first and last book id and the count
        QTest::newRow("torah, Hebrew") << int(StudyCorpus::torah) << "H" << 0 << 0 << QList<int>{1, 5, 5};
        QTest::newRow("gospels, Hebrew") << int(StudyCorpus::gospels) << "H" << 0 << 0 << QList<int>{};
        QTest::newRow("gospels, Greek") << int(StudyCorpus::gospels) << "G" << 0 << 0 << QList<int>{40, 43, 4};
        // Aramaic keeps the same books of corpus 1 that Hebrew would: 27 to 39 makes 13.
        QTest::newRow("writings, Aramaic") << int(StudyCorpus::writings) << "A" << 0 << 0 << QList<int>{27, 39, 13};
        QTest::newRow("all, any language") << int(StudyCorpus::all) << "" << 0 << 0 << QList<int>{1, 66, 66};
        QTest::newRow("all, Greek") << int(StudyCorpus::all) << "G" << 0 << 0 << QList<int>{40, 66, 27};
        QTest::newRow("custom of three") << int(StudyCorpus::custom) << "" << 10 << 12 << QList<int>{10, 12, 3};
        QTest::newRow("custom of ten") << int(StudyCorpus::custom) << "" << 20 << 29 << QList<int>{20, 29, 10};
        QTest::newRow("custom open end") << int(StudyCorpus::custom) << "" << 60 << 0 << QList<int>{60, 66, 7};
        // The range 37 to 42 crosses the border at 39, and the language then drops 40, 41 and 42.
        QTest::newRow("custom over the testaments, Hebrew") << int(StudyCorpus::custom) << "H" << 37 << 42
                                                            << QList<int>{37, 39, 3};
    }

    void booksForScope()
    {
        QFETCH(int, corpus);
        QFETCH(QString, language);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, books);
        const StudyScope scope = scopeOf(StudyCorpus(corpus), language, first ? std::optional(first) : std::nullopt,
                                         last ? std::optional(last) : std::nullopt);
        const std::vector<Book> kept = DadadudPuzzle::booksForScope(sixtySixBooks(), scope);
        // A scope without books is not an error for booksForScope(), which returns an empty list;
        // it is fromBooks() that refuses it.
        if (books.isEmpty()) {
            QVERIFY(kept.empty());
            QVERIFY_THROWS_EXCEPTION(DadadudPuzzleBuildException, DadadudPuzzle::fromBooks(kept));
            return;
        }
        // In each row the count equals last - first + 1, so together with the strictly rising ids
        // checked below these three values fix the exact set: 10, 12 and 3 leave room only for 10,
        // 11 and 12.
        QCOMPARE(kept.front().bookId, books[0]);
        QCOMPARE(kept.back().bookId, books[1]);
        QCOMPARE(int(kept.size()), books[2]);
        for (size_t i = 1; i < kept.size(); ++i)
            QVERIFY(kept[i].bookId > kept[i - 1].bookId);
    }

    // Which order is asked: a learner of an English Bible would put Ruth after Judges.
    void theScreenSaysWhichOrder_data()
    {
        QTest::addColumn<QList<int>>("corpora");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hebrew") << QList<int>{1, 1, 1}
                                << "In the order of the Hebrew Bible: Torah, Prophets, Writings.";
        QTest::newRow("Greek") << QList<int>{2, 2, 2} << "In the order of the New Testament.";
        QTest::newRow("over both") << QList<int>{1, 1, 2}
                                   << "In the order of the Hebrew Bible (Torah, Prophets, Writings), then of the "
                                      "New Testament.";
    }

    void theScreenSaysWhichOrder()
    {
        QFETCH(QList<int>, corpora);
        QFETCH(QString, text);
        std::vector<DadadudBookTile> tiles;
        // The ids are 37, 38 and 39 in each row, even the Greek one, so the text has to come from
        // the corpus of the tiles and not from their ids.
        for (int i = 0; i < int(corpora.size()); ++i)
            tiles.push_back({37 + i, i, QStringLiteral("Book %1").arg(i), corpora[i]});
        QCOMPARE(dadadudOrderText(tiles), text);
    }

    void runsOfConsecutiveBooks_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("latestStart");
        QTest::newRow("torah: five from the first") << 1 << 5 << 5 << 0;
        QTest::newRow("three") << 10 << 12 << 3 << 0;
        // A puzzle takes at most six books, so ten leave 10 - 6 + 1 = 5 possible starts, 0 to 4.
        // Scopes of three or five are used whole and can only start at 0.
        QTest::newRow("ten: six from any of five starts") << 20 << 29 << 6 << 4;
    }

    void runsOfConsecutiveBooks()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, tiles);
        QFETCH(int, latestStart);
        const std::vector<Book> books =
            DadadudPuzzle::booksForScope(sixtySixBooks(), scopeOf(StudyCorpus::custom, {}, first, last));
        // A fixed seed gives the same draws on each run. The generator is passed by pointer, so
        // its state moves on from draw to draw and the starts vary.
        std::mt19937 random(9);
        QSet<int> starts;
        for (int draw = 0; draw < 1000; ++draw) {
            const DadadudPuzzle puzzle = DadadudPuzzle::fromBooks(books, &random);
            QCOMPARE(int(puzzle.ordered.size()), tiles);
            // canonicalIndex is the tile's place in the list given to fromBooks(), not its book
            // id; the loop below ties the two together.
            const int start = puzzle.ordered.front().canonicalIndex;
            starts.insert(start);
            for (int i = 0; i < tiles; ++i) {
                QCOMPARE(puzzle.ordered[size_t(i)].canonicalIndex, start + i);
                QCOMPARE(puzzle.ordered[size_t(i)].bookId, books[size_t(start + i)].bookId);
            }
            // Never solved before the first move.
            QVERIFY(!dadadudInOrder(puzzle.shuffled));
            // The shuffled tiles must be distinct and begin at the same lowest book as the answer.
            // Sorting comes first because std::unique only drops equal neighbours.
            std::vector<int> shuffled;
            for (const DadadudBookTile& t : puzzle.shuffled)
                shuffled.push_back(t.bookId);
            std::sort(shuffled.begin(), shuffled.end());
            QCOMPARE(shuffled.front(), puzzle.ordered.front().bookId);
            QCOMPARE(int(std::unique(shuffled.begin(), shuffled.end()) - shuffled.begin()), tiles);
        }
        // With indices counted from 0, a highest start of 4 and five different starts mean that
        // each of 0 to 4 was drawn.
        QCOMPARE(*std::max_element(starts.begin(), starts.end()), latestStart);
        QCOMPARE(int(starts.size()), latestStart + 1);
    }

    void tileNames()
    {
        std::mt19937 random(2);
        // Three books make a puzzle of exactly those three, so ordered[0] is book 5 and ordered[2]
        // is book 7 whatever the seed.
        const DadadudPuzzle puzzle = DadadudPuzzle::fromBooks(
            DadadudPuzzle::booksForScope(sixtySixBooks(), scopeOf(StudyCorpus::custom, {}, 5, 7)), &random);
        QCOMPARE(puzzle.ordered[0].name, QStringLiteral("original 5"));
        // No original-language name: the English one.
        QCOMPARE(puzzle.ordered[2].name, QStringLiteral("Book 7"));
    }

    void firstOutOfOrder_data()
    {
        QTest::addColumn<QList<int>>("arranged");
        QTest::addColumn<int>("first");   // -1: none
        QTest::newRow("B, A, C") << QList<int>{1, 0, 2} << 0;
        QTest::newRow("A, C, B") << QList<int>{0, 2, 1} << 1;
        QTest::newRow("in order") << QList<int>{0, 1, 2} << -1;
    }

    void firstOutOfOrder()
    {
        QFETCH(QList<int>, arranged);
        QFETCH(int, first);
        std::vector<DadadudBookTile> tiles;
        // tilesOf() takes an initializer list, which cannot be made from a list known only at run
        // time, so the tiles are fetched one by one.
        for (int i : arranged)
            tiles.push_back(tilesOf({i}).front());
        // The arranged tiles are compared with the answer place by place. For A, C, B place 0
        // agrees and place 1 holds C instead of B, so the result is 1; no difference gives no
        // value, shown here as -1.
        QCOMPARE(dadadudFirstOutOfOrder(tiles, tilesOf({0, 1, 2})).value_or(-1), first);
        QCOMPARE(dadadudInOrder(tiles), first < 0);
    }

    // Drags as the learner makes them, each from a point off the tile's middle, and the indices
    // the list reports: the old place and the new one in the list without the tile.
    void dragsReportTheirMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The offset from the tile's middle, in pixels. It has to stay under half a tile, which is
        // 50 here, or the press would land on a neighbour.
        QTest::addColumn<int>("grab");
        QTest::newRow("middle to first") << 3 << 0 << 0;
        QTest::newRow("first to last") << 0 << 5 << 20;
        QTest::newRow("down one") << 1 << 2 << -30;
        QTest::newRow("last to middle") << 5 << 2 << 35;
    }

    void dragsReportTheirMoves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, grab);
        QWidget window;
        auto* list = new DadadudBookList(&window);
        // Six tiles of 100 take 600 of the 616 pixels and the padding takes the rest, which gives
        // the round tile height checked below.
        list->setGeometry(0, 0, 420, 616);
        list->setTiles(tilesOf({0, 1, 2, 3, 4, 5}));
        window.resize(420, 616);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(list->tileHeight(), 100);
        QSignalSpy moves(list, &DadadudBookList::moved);
        drag(list, from, to, grab);
        // The six pointer moves of one drag must add up to a single report, made for the whole
        // drag.
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.first().at(0).toInt(), from);
        QCOMPARE(moves.first().at(1).toInt(), to);
        // A tap without a move, and a drag while drags are off, report nothing.
        const int y = DadadudBookList::kPadding + 150;
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(100, y));
        list->setDragEnabled(false);
        drag(list, 0, 4);
        QCOMPARE(moves.count(), 1);
        // Every tile fills its share of the height, numbered from 1.
        for (size_t i = 0; i < list->cards().size(); ++i) {
            QCOMPARE(list->cards()[i]->height(), 100);
            // The number on a card is its place in the list, not the canonical index of its book.
            QCOMPARE(list->cards()[i]->position(), int(i) + 1);
            QCOMPARE(list->cards()[i]->geometry().top(), DadadudBookList::kPadding + int(i) * 100);
        }
    }

    void checksAndPoints_data()
    {
        QTest::addColumn<int>("wrongChecks");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("score");
        // A wrong check never takes the score below 0.
        QTest::newRow("two wrong, then right after 10 s") << 2 << 10 << 150 + 40;
        // The time part is 2 points for each of 30 seconds left, with elapsed time counted in
        // whole seconds. After 10 s that is 20 × 2 = 40; 29.9 s counts as 29 and leaves 2; at 30 s
        // nothing is left.
        QTest::newRow("right after 29.9 s") << 0 << 29 << 150 + 2;
        QTest::newRow("right after 30 s") << 0 << 30 << 150;
    }

    void checksAndPoints()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        QFETCH(int, wrongChecks);
        QFETCH(int, seconds);
        QFETCH(int, score);
        Screen p;
        QVERIFY(p.open());
        QCOMPARE(p.s->statusBar()->values().progress, QStringLiteral("0 checks"));
        QCOMPARE(p.s->orderLine()->text(), dadadudOrderText(p.s->tiles()));
        // A puzzle never starts solved, so checking the untouched order is wrong each time, and
        // each repeat counts as a check of its own.
        for (int i = 0; i < wrongChecks; ++i) {
            p.s->checkOrder();
            QVERIFY(p.s->highlightIndex());
        }
        // Points lost at 0 are not carried as a debt either: the row with two wrong checks still
        // expects the full 190.
        if (wrongChecks)
            QCOMPARE(p.score(), 0);
        p.arrange(p.canonical());
        QVERIFY(!p.s->highlightIndex());
        // Only the 29 second row gets the extra 900 ms, which puts it just short of the limit.
        p.clock += std::chrono::seconds(seconds) + std::chrono::milliseconds(seconds == 29 ? 900 : 0);
        p.s->checkOrder();
        QVERIFY(p.s->solved());
        QCOMPARE(p.score(), score);
        // The right check counts too, so two wrong ones and the right one make 3.
        QCOMPARE(p.s->checkCount(), wrongChecks + 1);
        QCOMPARE(p.s->statusLine()->text(), DadadudGamePlayScreen::kInOrder);
        QCOMPARE(p.s->actionButton()->text(), QStringLiteral("Finish"));
        QVERIFY(!p.s->bookList()->dragEnabled());
        // Solved: moves and checks change nothing.
        const auto tiles = p.s->tiles();
        p.s->reorder(0, 2);
        p.s->checkOrder();
        QCOMPARE(p.s->tiles().front().bookId, tiles.front().bookId);
        QCOMPARE(p.score(), score);
    }

    void aWrongCheckHighlightsTheFirstTileOutOfOrder()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        Screen p;
        QVERIFY(p.open());
        std::vector<int> order = p.canonical();
        // Swapping the first two leaves the other places right, so the first mismatch is at index
        // 0.
        std::swap(order[0], order[1]);   // B, A, C, …
        p.arrange(order);
        p.s->checkOrder();
        QCOMPARE(p.s->highlightIndex().value_or(-1), 0);
        QCOMPARE(p.s->statusBar()->values().progress, QStringLiteral("1 checks"));
        QCOMPARE(p.s->statusLine()->text(), DadadudGamePlayScreen::kHighlightHint);
        DadadudBookTileCard* first = p.s->bookList()->cards().front();
        QCOMPARE(first->position(), 1);
        QVERIFY(first->tint() == DadadudBookTileCard::Tint::highlighted);
        // Any move clears it.
        p.s->reorder(3, 4);
        QVERIFY(!p.s->highlightIndex());
        QCOMPARE(p.s->statusLine()->text(), DadadudGamePlayScreen::kCheckHint);
        QVERIFY(first->tint() == DadadudBookTileCard::Tint::plain);
    }

    // A scope of one book holds too few books to order: the start error says to broaden it.
    void aOneBookScopeAsksToBroadenIt()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        Screen p;
        const StudyScope before = p.h.scopes().scope();
        StudyScope scope = before;
        scope.corpus = StudyCorpus::custom;
        scope.corpora.clear();
        scope.customStartBook = 31;   // Ruth
        scope.customEndBook = 31;
        // The scope has to be stored before the screen opens, because the screen builds its puzzle
        // from it while loading.
        runTask(p.h.scopes().update(scope));
        // The outcome is kept and verified only after the scope is restored. A failing QVERIFY
        // returns from the function at once and would leave the one-book scope to the cases that
        // follow.
        const bool opened = p.open();
        const QString error = p.s && p.s->loadError() ? *p.s->loadError() : QString();
        runTask(p.h.scopes().update(before));   // the test home is shared by every case
        QVERIFY(!opened);
        QVERIFY2(error.startsWith(QStringLiteral("DADADUD needs at least three Bible books to build an ordering puzzle.")),
                 qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("Broaden Study Scope")));
    }

    // The learner drags the tiles into order after one wrong check and finishes: one outro, one
    // stored score.
    void aPlayPuzzleToTheOutro()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        Screen p;
        QVERIFY(p.open());
        const QString scores = QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dadadud'");
        // Other cases may already have stored scores in the shared test home, so only the
        // difference from this count is checked.
        const int64_t before = p.count(scores);
        // The default scope is the whole Bible: six books with their own names.
        QCOMPARE(int(p.s->tiles().size()), DadadudPuzzle::kMaxTiles);
        for (const DadadudBookTile& t : p.s->tiles())
            QVERIFY(!t.name.isEmpty());
        // One button does three things in turn: it checks the order while the puzzle is unsolved,
        // finishes once it is solved, and does nothing after that.
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);
        QCOMPARE(p.s->checkCount(), 1);
        DadadudBookList* list = p.s->bookList();
        const std::vector<int> canonical = p.canonical();
        // The tile wanted is at or behind the current place, so each drag goes upwards and leaves
        // the settled places alone. The tiles are read again each time because the previous drag
        // changed them.
        for (size_t place = 0; place < canonical.size(); ++place) {
            const auto& tiles = p.s->tiles();
            const auto it = std::find_if(tiles.begin(), tiles.end(),
                                         [&](const DadadudBookTile& t) { return t.bookId == canonical[place]; });
            const int from = int(it - tiles.begin());
            if (from != int(place))
                drag(list, from, int(place));
            // This follows the whole path of a drag, from the list's report to the screen's own
            // tiles.
            QCOMPARE(p.s->tiles()[place].bookId, canonical[place]);
        }
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);
        QVERIFY(p.s->solved());
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);   // a second Finish does nothing
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(p.h.top())) != nullptr; }));
        QVERIFY(outro->args().reviewEntries.empty());
        QVERIFY(waitUntil([&] { return p.count(scores) == before + 1; }, std::chrono::seconds(30)));
        // The score is stored asynchronously, so a wrongly stored second one could arrive late.
        // The pause gives it time to show before the count is taken again.
        QTest::qWait(200);
        QCOMPARE(p.count(scores), before + 1);
    }

    // Study: a solved puzzle gives way to the next in the same session; when the next cannot be
    // built the solved one stays and the learner is told.
    void studyPuzzlesFollowInOneSession()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        Screen p;
        QVERIFY(p.open(GamePlayMode::study));
        // Kept to prove by address that the next puzzle runs in the same session and not in a new
        // one.
        GameSession* session = p.s->session();
        p.arrange(p.canonical());
        p.s->checkOrder();
        // A study puzzle is worth 30 where a play puzzle is worth 150. The clock has not moved, so
        // the full time part of 30 × 2 = 60 is added.
        QCOMPARE(p.score(), 30 + 60);
        QCOMPARE(p.s->actionButton()->text(), QStringLiteral("Next Puzzle"));
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);
        // Both conditions are needed: nothing may be loading before the load has begun, but the
        // puzzle stays solved until the next one has taken its place.
        QVERIFY(waitUntil([&] { return !p.s->loadingNext() && !p.s->solved(); }));
        QCOMPARE(p.s->session(), session);
        QCOMPARE(p.s->checkCount(), 0);
        QVERIFY(!dadadudInOrder(p.s->tiles()));
        // The points of the first puzzle stay in the session, while the count of checks starts
        // again at 0.
        QCOMPARE(p.score(), 90);

        p.arrange(p.canonical());
        p.s->checkOrder();
        // Set after the second puzzle is solved and before the click, so it is the request for the
        // third puzzle that fails.
        p.booksFail = true;
        const std::vector<int> solved = p.canonical();
        QTest::mouseClick(p.s->actionButton(), Qt::LeftButton);
        SnackBarHost* snacks = SnackBarHost::of(p.s);
        QVERIFY(snacks);
        QVERIFY(waitUntil([&] { return snacks->currentText() == DadadudGamePlayScreen::kNoNextPuzzle; }));
        // A failed load must leave everything as it was: the same solved puzzle, no load pending
        // and a button that can be pressed again.
        QVERIFY(p.s->solved());
        QVERIFY(!p.s->loadingNext());
        QVERIFY(p.canonical() == solved);
        QVERIFY(p.s->actionButton()->isEnabled());
    }

    void pictures()
    {
        if (!realCorpus())
            QSKIP("the real corpus is not built");
        // The pictures are for looking at and are compared with nothing, so they are made only on
        // request.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            Screen p;
            // The window gets its size before the screen opens, so the first layout is already
            // made for that size.
            p.h.window.resize(size);
            QVERIFY(p.open());
            const QString at = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            std::vector<int> order = p.canonical();
            // Swapping the second and third books puts the highlight on the second tile, with a
            // right one above it.
            std::swap(order[1], order[2]);
            p.arrange(order);
            p.s->checkOrder();
            saveThemeShots(p.h, QStringLiteral("dadadud-check") + at, [] {});
            p.arrange(p.canonical());
            p.s->checkOrder();
            saveThemeShots(p.h, QStringLiteral("dadadud-solved") + at, [] {});
        }
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the moc output has to be included here,
// after the class definition, for its slots and signals to link.
ZYV_TEST_MAIN(TestDadadud)
#include "tst_dadadud.moc"
