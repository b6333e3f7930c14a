/*
 * Checks the picker that leads from a book to a chapter to a verse, first its grids alone and then
 * the whole screen. The grid cases build a widget without a repository and compare columns, cell
 * sizes, groups and colours with fixed values. The screen cases share a host that puts a plain
 * page on a navigator, opens the picker above it as a running task and clicks tiles by their
 * labels. Answers come late from a repository double, so a case waits for loading to end between
 * two taps and finishes the task to get the chosen verse or nothing.
 */
#include "ui/navigator.h"
#include "data/bible_repository.h"
#include "features/read/reference_picker.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <numeric>
#include <stdexcept>

using namespace zyv;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace tst_reference_picker {

namespace {

std::vector<int> oneTo(int n)
{
    std::vector<int> out(static_cast<size_t>(n));
    std::iota(out.begin(), out.end(), 1);
    return out;
}

Book book(int id, const char* name, const char* abbrev)
{
    return Book{id, id < 40 ? 1 : 2, QString::fromUtf8(name), std::nullopt, QString::fromUtf8(abbrev)};
}

// Psalms has 150 chapters and 176 verses in Psalm 119; answers can be made to fail.
class PickerBible : public BibleRepository {
public:
    PickerBible() : BibleRepository(PendingCorpusConnection()) {}
    // Both go up before the wait and before a failure is thrown, so a failed request counts too:
    // one failure and its retry make 2.
    int chapterCalls = 0, verseCalls = 0;
    // How many of the next answers are to fail. Each failure takes one off, so a value of 1 fails
    // the first request and lets the retry through.
    int failChapters = 0, failVerses = 0;

    // Answers come a moment later, as from the corpus worker.
    static QCoro::Task<> later()
    {
        // The timer lives in the coroutine's frame, which outlasts the suspension, so it is still
        // there when its timeout resumes the coroutine.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }

    QCoro::Task<std::vector<int>> chapters(int bookId) override
    {
        ++chapterCalls;
        co_await later();
        if (failChapters > 0) {
            --failChapters;
            throw std::runtime_error("corpus unavailable");
        }
        co_return oneTo(bookId == 19 ? 150 : 3);
    }
    QCoro::Task<std::vector<int>> verses(int, int chapter) override
    {
        ++verseCalls;
        co_await later();
        if (failVerses > 0) {
            --failVerses;
            throw std::runtime_error("corpus unavailable");
        }
        co_return oneTo(chapter == 119 ? 176 : 10);
    }
};

const std::vector<Book> kBooks = {book(1, "Genesis", "Gen"), book(19, "Psalms", "Psa"), book(43, "John", "Jhn")};

// The tile labels row by row, as placed.
std::vector<QStringList> rowsOf(const NumberSelectionGrid& grid)
{
    // The map sorts by y, which gives the rows from top to bottom; within a row the labels keep
    // the order of tiles().
    std::map<int, QStringList> rows;
    for (const SelectionTile* tile : grid.tiles())
        rows[tile->y()] << tile->text();
    std::vector<QStringList> out;
    for (auto& [y, labels] : rows)
        out.push_back(labels);
    return out;
}

QStringList range(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

// Gives the first tile with that label, or null when none has it. PickerHost::tap clicks the
// result directly, so a test has to name a tile of the grid now shown.
SelectionTile* tileNamed(QWidget* grid, const QString& label)
{
    for (auto* tile : grid->findChildren<SelectionTile*>()) {
        if (tile->text() == label)
            return tile;
    }
    return nullptr;
}

struct PickerHost {
    Navigator navigator;
    PickerBible bible;
    PickerHost()
    {
        navigator.resize(900, 700);
        // A plain page lies beneath the picker, so the depth is 1 both before it opens and after
        // it closes, which is what the tests compare.
        spawn(navigator.push(std::make_unique<Route>(RouteSettings{QStringLiteral("read"), {}}, RouteKind::page, new QWidget)));
        navigator.show();
    }
    ReferencePickerScreen* picker() const { return qobject_cast<ReferencePickerScreen*>(navigator.currentPage()); }
    void tap(const QString& label) { tileNamed(picker()->grid(), label)->click(); }
    // A failed load ends loading as well, so this tells that the request is over, not that it
    // succeeded; hasFailed() tells the two apart.
    bool settled() { return waitUntil([this] { return !picker()->isLoading(); }); }
    void back() { picker()->findChild<AppNavigationBar*>()->backButton()->click(); }
};

} // namespace

class TestReferencePicker : public QObject {
    Q_OBJECT

private slots:
    void numberGridRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("third");
        // The first cell stays blank, so ten columns start with nine numbers and five columns with
        // four, and full rows follow from 10 or 5.
        QTest::newRow("wide: ten columns") << 800 << 10 << range(1, 9) << range(10, 19) << range(20, 29);
        QTest::newRow("narrow: five columns") << 400 << 5 << range(1, 4) << range(5, 9) << range(10, 14);
    }
    void numberGridRows()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        NumberSelectionGrid grid(oneTo(150), [](int) {});
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        QCOMPARE(grid.metrics().columns, columns);
        const auto rows = rowsOf(grid);
        QTEST(rows.at(0), "first");
        QTEST(rows.at(1), "second");
        QTEST(rows.at(2), "third");
        // With the blank, 150 numbers fill 151 cells: fifteen full rows of ten, or thirty of five,
        // and one cell over, so 150 stands alone in both cases.
        QCOMPARE(rows.back(), QStringList{"150"});
        // Every tile inside the grid's padding; the blank cell keeps the first row short.
        QCOMPARE(grid.tiles().front()->x(), NumberSelectionGrid::kPadding + grid.metrics().cellWidth + NumberSelectionGrid::kSpacing);
        QCOMPARE(grid.height(), grid.tiles().back()->geometry().bottom() + 1 + NumberSelectionGrid::kPadding);
    }

    void numberGridMetrics_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("textWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cellWidth");
        QTest::newRow("wide") << 800 << 20.0 << 10 << 44;
        // Ten cells of 44 take 440 and leave 70 of the 510; with one pixel less the grid changes
        // to five columns. At 200, five cells of 32 leave 40, and at 600 ten cells of 53 leave 70
        // again.
        QTest::newRow("ten cells plus 54 exactly") << 510 << 20.0 << 10 << 44;
        QTest::newRow("one pixel less") << 509 << 20.0 << 5 << 44;
        QTest::newRow("very narrow: cells shrink") << 200 << 20.0 << 5 << 32;
        QTest::newRow("wide text widens the cells") << 600 << 40.5 << 10 << 53;
        QTest::newRow("no width") << 0 << 20.0 << 5 << 0;
    }
    void numberGridMetrics()
    {
        QFETCH(int, width);
        QFETCH(qreal, textWidth);
        const auto m = NumberSelectionGrid::metricsFor(width, QSizeF(textWidth, 30));
        QTEST(m.columns, "columns");
        QTEST(m.cellWidth, "cellWidth");
        QCOMPARE(m.cellHeight, 38);   // text height plus 8, above the 36 minimum
    }

    void bookTones_data()
    {
        QTest::addColumn<int>("bookId");
        QTest::addColumn<int>("tone");
        // Pairs such as 5 and 6 or 11 and 12 lie on either side of a change of tone. The ids
        // outside 1 to 66, here 0, 67 and -3, fall back to deepBlue.
        const std::vector<std::pair<int, BookSelectorTone>> rows = {
            {1, BookSelectorTone::deepBlue},   {5, BookSelectorTone::deepBlue},   {6, BookSelectorTone::brightBlue},
            {11, BookSelectorTone::brightBlue}, {12, BookSelectorTone::deepBlue}, {26, BookSelectorTone::brightBlue},
            {29, BookSelectorTone::deepBlue},  {34, BookSelectorTone::brightBlue}, {39, BookSelectorTone::deepBlue},
            {40, BookSelectorTone::deepRed},   {45, BookSelectorTone::brightRed}, {65, BookSelectorTone::deepRed},
            {66, BookSelectorTone::brightRed}, {0, BookSelectorTone::deepBlue},   {67, BookSelectorTone::deepBlue},
            {-3, BookSelectorTone::deepBlue}};
        for (const auto& [id, tone] : rows)
            QTest::addRow("book %d", id) << id << static_cast<int>(tone);
    }
    void bookTones()
    {
        QFETCH(int, bookId);
        QTEST(static_cast<int>(bookSelectorTone(bookId)), "tone");
    }

    void bookGroupsAndColours()
    {
        std::vector<Book> books;
        for (int id = 1; id <= 66; ++id)
            books.push_back(book(id, "Book", "Bk"));
        books.push_back(book(70, "Extra", "Ext"));
        BookSelectionGrid grid(books, false, [](const Book&) {});
        std::vector<size_t> sizes;
        for (const auto& g : grid.groups())
            sizes.push_back(g.size());
        // The sizes add up to 67, the 66 books and the extra one. After five books the second
        // group starts with 6, and the id 70, which fits none of the others, gets a last group of
        // its own.
        QCOMPARE(sizes, (std::vector<size_t>{5, 6, 3, 12, 3, 5, 5, 5, 13, 8, 1, 1}));
        QCOMPARE(grid.groups()[1].front(), 6);
        QCOMPARE(grid.groups()[10], std::vector<int>{66});
        QCOMPARE(grid.groups()[11], std::vector<int>{70});
        const auto tiles = grid.findChildren<SelectionTile*>();
        QCOMPARE(tiles.size(), 67);
        QCOMPARE(tiles.front()->size(), QSize(58, 36));
        // An absent colour becomes an invalid QColor here, which fails the comparison instead of
        // reading an empty optional.
        QCOMPARE(tiles.front()->labelColor().value_or(QColor()), QColor(0x07306F));
        QCOMPARE(bookSelectorColor(6, false), QColor(0x0D6FB8));
        QCOMPARE(bookSelectorColor(6, true), QColor(0x65B7FF));
        QCOMPARE(bookSelectorColor(40, true), QColor(0xF2B4C0));
        QCOMPARE(bookSelectorColor(66, false), QColor(0xC94135));
        QCOMPARE(bookSelectorColor(70, true), QColor(0xB8CDFB));
    }

    void picksAVerseAndStepsBack()
    {
        PickerHost host;
        // The task stays suspended while the test plays the user, and pick.finish() below waits
        // for what the closing picker returns.
        StartedTask<std::optional<VerseSelection>> pick(ReferencePickerScreen::open(&host.navigator, &host.bible, kBooks));
        ReferencePickerScreen* picker = host.picker();
        QVERIFY(picker);
        QCOMPARE(picker->title(), QStringLiteral("Select Book"));
        QVERIFY(qobject_cast<BookSelectionGrid*>(picker->grid()));

        host.tap(QStringLiteral("Psa"));
        // No wait may come before this check: the double answers some milliseconds later, so right
        // after the tap the request is still open.
        QVERIFY(picker->isLoading());
        // isVisibleTo asks whether it would show if the picker did, so the result does not depend
        // on the window being on screen.
        QVERIFY(picker->progress()->isVisibleTo(picker));
        QCOMPARE(picker->progress()->label(), QStringLiteral("Loading picker options..."));
        QVERIFY(host.settled());
        QVERIFY(!picker->progress()->isVisibleTo(picker));
        QCOMPARE(picker->title(), QStringLiteral("Psalms"));
        QCOMPARE(picker->grid()->findChildren<SelectionTile*>().size(), 150);

        host.tap(QStringLiteral("119"));
        QVERIFY(host.settled());
        QCOMPARE(picker->title(), QStringLiteral("Psalms 119"));
        QCOMPARE(picker->verses().size(), 176u);

        host.back();   // to the chapters, which stay loaded
        QVERIFY(waitUntil([&] { return !picker->chosenChapter(); }));
        QCOMPARE(picker->title(), QStringLiteral("Psalms"));
        QVERIFY(picker->verses().empty());
        QCOMPARE(picker->grid()->findChildren<SelectionTile*>().size(), 150);
        QCOMPARE(host.bible.chapterCalls, 1);

        host.tap(QStringLiteral("23"));
        QVERIFY(host.settled());
        host.tap(QStringLiteral("4"));
        const std::optional<VerseSelection> chosen = pick.finish();
        QVERIFY(chosen);
        QCOMPARE(chosen->book.bookId, 19);
        QCOMPARE(chosen->chapter, 23);
        QCOMPARE(chosen->verse, 4);
        QCOMPARE(chosen->chapters.size(), 150u);
        QCOMPARE(chosen->verses.size(), 10u);
        QCOMPARE(host.navigator.depth(), 1);
    }

    void backFromTheBooksClosesWithoutResult()
    {
        PickerHost host;
        StartedTask<std::optional<VerseSelection>> pick(ReferencePickerScreen::open(&host.navigator, &host.bible, kBooks));
        host.tap(QStringLiteral("Gen"));
        QVERIFY(host.settled());
        host.back();
        QVERIFY(waitUntil([&] { return host.picker()->title() == QLatin1String("Select Book"); }));
        QVERIFY(host.picker()->chapters().empty());
        host.back();
        QVERIFY(!pick.finish());
        QCOMPARE(host.navigator.depth(), 1);

        // No books: nothing opens.
        QVERIFY(!test::runTask(ReferencePickerScreen::open(&host.navigator, &host.bible, {})));
    }

    void failedLoadsOfferRetry()
    {
        PickerHost host;
        host.bible.failChapters = 1;
        host.bible.failVerses = 1;
        StartedTask<std::optional<VerseSelection>> pick(ReferencePickerScreen::open(&host.navigator, &host.bible, kBooks));
        ReferencePickerScreen* picker = host.picker();
        // The failure area is part of the picker from the start and is shown or hidden, so one
        // pointer serves the whole test.
        auto* failure = picker->findChild<QWidget*>(QStringLiteral("referencePickerFailure"));

        // Has to be set before the tap that causes the warning, and Qt fails the test if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not load the chapters of Psalms")));
        host.tap(QStringLiteral("Psa"));
        QVERIFY(host.settled());
        QVERIFY(picker->hasFailed());
        QVERIFY(failure->isVisibleTo(picker));
        QVERIFY(!picker->progress()->isVisibleTo(picker));
        QCOMPARE(failure->findChild<QLabel*>()->text(), QStringLiteral("Unable to load picker options."));
        QCOMPARE(picker->retryButton()->text(), QStringLiteral("Retry"));
        picker->retryButton()->click();
        QVERIFY(host.settled());
        QVERIFY(!failure->isVisibleTo(picker));
        QCOMPARE(picker->chapters().size(), 150u);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not load the verses of Psalms 2")));
        host.tap(QStringLiteral("2"));
        QVERIFY(host.settled());
        QVERIFY(picker->hasFailed());
        picker->retryButton()->click();   // repeats the verses, not the chapters
        QVERIFY(host.settled());
        // Two each: the chapters failed once and were loaded on retry, and so were the verses. A
        // retry that began with the chapters again would make the first count 3.
        QCOMPARE(host.bible.chapterCalls, 2);
        QCOMPARE(host.bible.verseCalls, 2);
        QCOMPARE(picker->verses().size(), 10u);
        host.tap(QStringLiteral("7"));
        QCOMPARE(pick.finish()->verse, 7);
    }
};

ZYV_TEST_MAIN(TestReferencePicker)
} // namespace tst_reference_picker
#include "tst_reference_picker.moc"
