/*
 * Tests section headings from the stored JSON asset through to the widgets that show them. A test
 * usually writes a small asset into a temporary data folder, builds a repository on it, and then
 * queries that repository directly or hands it to the heading bar or the picker sheet. The data
 * folder is a global override, so the folder object has to be set up before the repository loads
 * and must outlive the loading. Asynchronous queries are driven to their end with runTask, while
 * widget tests wait for a signal or a loaded state. The last tests cover the scrolling title, the
 * builder that turns commentary outlines into such an asset, and the built asset itself when one
 * is present.
 */
#include "features/read/headings/pericope_heading_bar.h"
#include "features/read/headings/pericope_heading_picker.h"
#include "core/pericope/pericope_headings.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/overflow_marquee_text.h"

#include "ui/navigator.h"
#include "platform/paths/app_paths.h"
#include "platform/async/spawn.h"
#include "pericope_outlines.h"

#include "support/task_runner.h"
#include "support/test_home.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>
#include <tuple>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Genesis has an overlap (2:1-2:3 lie in both of its first two), a blank heading and a gap
// before its first; Leviticus has none.
const char* const kFixture = R"({"headings":[
 {"bookId":1,"bookAbbrev":"Gen","startChapter":1,"startVerse":3,"endChapter":2,"endVerse":3,"heading":"The creation"},
 {"bookId":1,"bookAbbrev":"Gen","startChapter":2,"startVerse":1,"endChapter":2,"endVerse":25,"heading":"Eden"},
 {"bookId":1,"bookAbbrev":"Gen","startChapter":3,"startVerse":1,"endChapter":3,"endVerse":24,"heading":"   "},
 {"bookId":1,"bookAbbrev":"Gen","startChapter":4,"startVerse":1,"endChapter":4,"endVerse":26,"heading":"Cain and Abel"},
 {"bookId":2,"bookAbbrev":"Exod","startChapter":1,"startVerse":1,"endChapter":1,"endVerse":22,"heading":"Israel in Egypt"},
 {"bookId":40,"bookAbbrev":"Matt","startChapter":1,"startVerse":1,"endChapter":1,"endVerse":17,"heading":"Genealogy"}
]})";

// A data folder holding one headings asset.
class AssetFolder {
public:
    // The override is set for the whole process, so two of these must not be alive at once: the
    // second would redirect the first, and whichever dies first resets it for both.
    explicit AssetFolder(const QByteArray& content)
    {
        AppPaths::setDataDirOverride(m_dir.path());
        write(content);
    }
    // Resets the override before m_dir is destroyed and deletes the folder, since members go after
    // the destructor body. The path therefore never points at a deleted folder.
    ~AssetFolder() { AppPaths::setDataDirOverride(QString()); }
    // Replaces the whole asset. The file is closed when f leaves scope, so a repository that loads
    // afterwards sees the complete content. A failing QVERIFY records the failure but returns only
    // from this helper, not from the test that called it.
    void write(const QByteArray& content)
    {
        const QString path = QDir(m_dir.path()).filePath(PericopeHeadingRepository::kAssetKey);
        // Opening a file for writing does not create folders, so the parent of the asset key is
        // made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // Leaves the folder and the override in place, so a later load looks in the right place and
    // finds no file.
    void remove() { QFile::remove(QDir(m_dir.path()).filePath(PericopeHeadingRepository::kAssetKey)); }

private:
    QTemporaryDir m_dir;
};

// Reduces headings to their ids, which read bookId:startChapter:startVerse, as in 1:2:1 for Eden.
// Order is kept, so comparing two lists also checks the sorting.
QStringList ids(const std::vector<PericopeHeading>& list)
{
    QStringList out;
    for (const auto& h : list)
        out << h.id();
    return out;
}

// Builds only the fields set here. Ids from 40 up go to corpus 2, the others to corpus 1. The
// abbreviation is simply the first three letters, so Exodus gives Exo while the fixture says Exod;
// do not compare the two.
Book book(int id, const QString& name)
{
    Book b;
    b.bookId = id;
    b.corpusId = id >= 40 ? 2 : 1;
    b.nameEn = name;
    b.abbrev = name.left(3);
    return b;
}

// The list the picker steps through: Genesis is first, Matthew last, and Leviticus is there to be
// a book without headings. Tests rely on these neighbours and on id 7 being absent.
std::vector<Book> books()
{
    return {book(1, QStringLiteral("Genesis")), book(2, QStringLiteral("Exodus")), book(3, QStringLiteral("Leviticus")),
            book(40, QStringLiteral("Matthew"))};
}

// Returns false if loading does not finish within the default timeout of qWaitFor. The comma
// expression runs the extra 20 ms wait only after a successful load and then yields true, so a
// timeout is not masked.
bool waitLoaded(PericopeHeadingPickerSheet& sheet)
{
    // Loaded, and for a list the deferred scroll has run.
    return QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return sheet.isLoaded();
    }) && (QTest::qWait(20), true);
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row.
class TestPericopeHeadings : public QObject {
    Q_OBJECT

private slots:
    // Expected headings are given as ids. The three last columns are all empty where the verse
    // lies in no heading, because then there is no answer at all, not even neighbours.
    void navigation_data()
    {
        QTest::addColumn<int>("bookId");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("heading");   // empty: none
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::newRow("before the first heading") << 1 << 1 << 2 << "" << "" << "";
        QTest::newRow("first of the asset") << 1 << 1 << 3 << "1:1:3" << "" << "1:2:1";
        // Verse 2:2 lies in both 1:3-2:3 and 2:1-2:25. The one that comes first in the asset is
        // chosen, so the next heading is one that also contains the verse.
        QTest::newRow("overlap: earlier wins") << 1 << 2 << 2 << "1:1:3" << "" << "1:2:1";
        // One verse after the end of the first heading, 2:3, only Eden is left to match.
        QTest::newRow("past the overlap") << 1 << 2 << 4 << "1:2:1" << "1:1:3" << "1:3:1";
        QTest::newRow("blank heading is found") << 1 << 3 << 5 << "1:3:1" << "1:2:1" << "1:4:1";
        // Verse 4:26 is the end of its heading and still belongs to it. Stepping on from there
        // leaves Genesis, so neighbours are taken from the whole asset and not from one book.
        QTest::newRow("last verse inclusive, next book") << 1 << 4 << 26 << "1:4:1" << "1:3:1" << "2:1:1";
        QTest::newRow("past the end") << 1 << 4 << 27 << "" << "" << "";
        QTest::newRow("same chapter, other book") << 2 << 1 << 1 << "2:1:1" << "1:4:1" << "40:1:1";
        QTest::newRow("last of the asset") << 40 << 1 << 17 << "40:1:1" << "2:1:1" << "";
        // Leviticus lies between books that have headings, yet the lookup does not fall back to
        // the nearest one.
        QTest::newRow("book without headings") << 3 << 1 << 1 << "" << "" << "";
    }

    void navigation()
    {
        QFETCH(int, bookId);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QString, heading);
        QFETCH(QString, previous);
        QFETCH(QString, next);
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        const auto nav = runTask(repo.navigationFor(bookId, chapter, verse));
        // A missing answer and a missing neighbour both become an empty string, which matches the
        // empty columns and keeps the optionals from being dereferenced when unset.
        QCOMPARE(nav ? nav->heading.id() : QString(), heading);
        QCOMPARE(nav && nav->previous ? nav->previous->id() : QString(), previous);
        QCOMPARE(nav && nav->next ? nav->next->id() : QString(), next);
    }

    // Book bounds are inclusive. The chapter bounds apply only to the book at their own end of the
    // range: startChapter to the first, endChapter to the last.
    void headingsInRange_data()
    {
        QTest::addColumn<int>("first");   // 0: absent
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("startChapter");
        QTest::addColumn<int>("endChapter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one book") << 1 << 1 << 1000 << 0 << 0 << QStringList{"1:1:3", "1:2:1", "1:3:1", "1:4:1"};
        // The four Genesis headings end in chapters 2, 2, 3 and 4, so a start chapter of 3 drops
        // the first two.
        QTest::newRow("startChapter keeps those ending there or later")
            << 1 << 1 << 1000 << 3 << 0 << QStringList{"1:3:1", "1:4:1"};
        QTest::newRow("startChapter 2 keeps a heading ending in 2")
            << 1 << 1 << 1000 << 2 << 0 << QStringList{"1:1:3", "1:2:1", "1:3:1", "1:4:1"};
        // Here the start of a heading counts: they begin in chapters 1, 2, 3 and 4, and an end
        // chapter of 2 keeps two.
        QTest::newRow("endChapter bounds the last book") << 0 << 1 << 1000 << 0 << 2 << QStringList{"1:1:3", "1:2:1"};
        // Israel in Egypt ends in chapter 1, below the start chapter 4, but stays because that
        // bound concerns book 1 only.
        QTest::newRow("chapter bounds touch only their books")
            << 1 << 2 << 1000 << 4 << 0 << QStringList{"1:4:1", "2:1:1"};
        QTest::newRow("no bounds: first up to the limit") << 0 << 0 << 3 << 0 << 0
                                                          << QStringList{"1:1:3", "1:2:1", "1:3:1"};
        QTest::newRow("limit above the matches") << 2 << 0 << 100 << 0 << 0 << QStringList{"2:1:1", "40:1:1"};
        QTest::newRow("no book matches") << 41 << 66 << 10 << 0 << 0 << QStringList{};
    }

    void headingsInRange()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, limit);
        QFETCH(int, startChapter);
        QFETCH(int, endChapter);
        QFETCH(QStringList, expected);
        // Turns the 0 of the data table into an absent bound, since an optional is awkward to
        // write as a row value.
        auto opt = [](int v) { return v ? std::optional<int>(v) : std::nullopt; };
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        QCOMPARE(ids(runTask(repo.headingsInRange(opt(first), opt(last), limit, opt(startChapter), opt(endChapter)))),
                 expected);
        // Shuffled before the limit: as many, all from the matches.
        const auto all = ids(runTask(repo.headingsInRange(opt(first), opt(last), 1000, opt(startChapter),
                                                          opt(endChapter))));
        // With shuffling, the limit cuts a random order, so the ids can differ from the expected
        // ones. In the row without bounds, any three of the six headings are right; hence only the
        // size and membership in the full match are checked.
        const auto shuffled = ids(runTask(repo.headingsInRange(opt(first), opt(last), limit, opt(startChapter),
                                                               opt(endChapter), true)));
        QCOMPARE(shuffled.size(), expected.size());
        for (const QString& id : shuffled)
            QVERIFY(all.contains(id));
    }

    // Each row breaks one rule of the format. Together they show that the reader wants an object
    // holding an array of objects with exactly the known keys and true integers.
    void malformedAssetFailsAndStaysFailed_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The keys all element rows share, without bookId and heading. Rows add those themselves,
        // so each can spoil a single thing.
        const QByteArray good = R"("bookAbbrev":"Gen","startChapter":1,"startVerse":1,"endChapter":1,"endVerse":2)";
        QTest::newRow("not JSON") << QByteArray("{\"headings\":[");
        QTest::newRow("top level array") << QByteArray("[]");
        QTest::newRow("headings not an array") << QByteArray(R"({"headings":{}})");
        QTest::newRow("element not an object") << QByteArray(R"({"headings":[1]})");
        // The element closes right after the shared keys, so it is the heading that is missing.
        QTest::newRow("missing key") << QByteArray(R"({"headings":[{"bookId":1,)" + good + "}]}");
        QTest::newRow("string for an integer") << QByteArray(R"({"headings":[{"bookId":"1",)" + good + R"(,"heading":"x"}]})");
        // 1.0 equals an integer in value but is written as a real number, and that is enough to be
        // refused.
        QTest::newRow("real for an integer") << QByteArray(R"({"headings":[{"bookId":1.0,)" + good + R"(,"heading":"x"}]})");
        QTest::newRow("extra key") << QByteArray(R"({"headings":[{"bookId":1,)" + good + R"(,"heading":"x","n":1}]})");
        // Empty content is the mark for no file: the test deletes the asset when it sees it.
        QTest::newRow("missing file") << QByteArray();
    }

    void malformedAssetFailsAndStaysFailed()
    {
        QFETCH(QByteArray, content);
        AssetFolder folder(content);
        if (content.isEmpty())
            folder.remove();
        PericopeHeadingRepository repo;
        // An unreadable file gives the same exception type as bad content, so callers have one
        // failure to handle.
        QVERIFY_THROWS_EXCEPTION(PericopeHeadingFormatError, runTask(repo.headings()));
        // A good asset now changes nothing for this repository; a new one reads it.
        folder.write(kFixture);
        // Asks through another query on purpose: the stored failure belongs to the load that all
        // queries share, not to headings() alone.
        QVERIFY_THROWS_EXCEPTION(PericopeHeadingFormatError, runTask(repo.navigationFor(1, 1, 3)));
        PericopeHeadingRepository fresh;
        QCOMPARE(runTask(fresh.headings()).size(), 6u);
    }

    void oneLoadIsShared()
    {
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        // Both tasks are created before either is run to its end, so the second query joins while
        // the first may still be loading. Each is moved into runTask, which takes the task over.
        auto a = repo.headings();
        auto b = repo.navigationFor(2, 1, 1);
        QCOMPARE(runTask(std::move(a)).size(), 6u);
        QCOMPARE(runTask(std::move(b))->heading.heading, QStringLiteral("Israel in Egypt"));
        folder.remove();   // loaded once: later queries never read the file again
        QCOMPARE(runTask(repo.headings()).size(), 6u);
    }

    // The bar: absent without an answer or with a blank one, stepper states, its two actions.
    void barShowsTheHeadingOfTheVerse()
    {
        // Declaration order matters: the window, and the bar it owns as a child, are destroyed
        // before the repository the bar refers to.
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        QWidget window;
        window.resize(400, 60);
        auto* bar = new ActivePericopeHeading(repo, &window);
        bar->resize(400, 43);
        window.show();
        QSignalSpy answered(bar, &ActivePericopeHeading::answered);
        // Moves the bar and waits for its answer. The spy is cleared first so that an older answer
        // cannot count, and its count is checked before waiting, because an answer given inside
        // setLocation would otherwise leave wait() hoping for a second one.
        auto go = [&](std::optional<int> b, std::optional<int> c, std::optional<int> v) {
            answered.clear();
            bar->setLocation(b, c, v);
            return answered.count() > 0 || answered.wait(2000);
        };

        // Nothing until the first answer arrives.
        bar->setLocation(1, 1, 3);
        // A load that finished on its thread first is answered within setLocation itself.
        if (answered.count() == 0) {
            QVERIFY(bar->isPending());
            QVERIFY(!bar->isVisible());
        }
        QVERIFY(answered.count() > 0 || answered.wait(2000));
        QVERIFY(bar->isVisible());

        QVERIFY(go(1, 1, 2));   // before the first heading
        QVERIFY(!bar->isVisible());
        // Being hidden is not enough: the bar must also have let go of the heading it had shown
        // before.
        QVERIFY(!bar->shown());

        QVERIFY(go(1, 1, 3));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->title()->text(), QStringLiteral("The creation"));
        QVERIFY(!bar->stepper()->previousButton()->isEnabled());   // first of the asset
        QVERIFY(bar->stepper()->nextButton()->isEnabled());
        QCOMPARE(bar->stepper()->previousButton()->toolTip(), QStringLiteral("Previous heading"));
        QCOMPARE(bar->stepper()->nextButton()->toolTip(), QStringLiteral("Next heading"));
        // Two buttons of 38 by 42 side by side make the 76 by 42 stepper.
        QCOMPARE(bar->stepper()->size(), QSize(76, 42));
        QCOMPARE(bar->stepper()->nextButton()->size(), QSize(38, 42));

        QVERIFY(go(1, 4, 26));
        QCOMPARE(bar->title()->text(), QStringLiteral("Cain and Abel"));
        QVERIFY(bar->stepper()->previousButton()->isEnabled());

        QSignalSpy jumps(bar, &ActivePericopeHeading::jumpRequested);
        QSignalSpy picker(bar, &ActivePericopeHeading::openPickerRequested);
        QTest::mouseClick(bar->stepper()->nextButton(), Qt::LeftButton);
        // A step only asks for a jump and leaves the bar where it is. Had the first click moved it
        // to 2:1:1, this one would ask for 1:4:1 instead of 1:3:1.
        QTest::mouseClick(bar->stepper()->previousButton(), Qt::LeftButton);
        QCOMPARE(jumps.count(), 2);
        QCOMPARE(jumps.at(0).at(0).value<PericopeHeading>().id(), QStringLiteral("2:1:1"));   // across books
        QCOMPARE(jumps.at(1).at(0).value<PericopeHeading>().id(), QStringLiteral("1:3:1"));   // the blank one
        // Clicks near the left edge, at half height, so the press lands on the title even when its
        // text is short.
        QTest::mouseClick(bar->title(), Qt::LeftButton, {}, QPoint(5, bar->title()->height() / 2));
        QCOMPARE(picker.count(), 1);
        QCOMPARE(picker.at(0).at(0).value<PericopeHeading>().id(), QStringLiteral("1:4:1"));

        // The repository does find this heading, as the steppers above show; it is the bar that
        // hides for a text of blanks only.
        QVERIFY(go(1, 3, 5));   // blank heading: no bar
        QVERIFY(!bar->isVisible());
        // Returning to a titled heading shows the bar again, so a blank one does not hide it for
        // good.
        QVERIFY(go(1, 4, 1));
        QVERIFY(bar->isVisible());
        QVERIFY(go(std::nullopt, 4, 1));   // no book: nothing, at once
        QVERIFY(!bar->isVisible());
    }

    void barStaysAwayWhenTheAssetFails()
    {
        AssetFolder folder("[]");
        PericopeHeadingRepository repo;
        ActivePericopeHeading bar(repo);
        // The bar is shown explicitly, so finding it hidden later means that the failed answer hid
        // it.
        bar.show();
        QSignalSpy answered(&bar, &ActivePericopeHeading::answered);
        bar.setLocation(1, 1, 3);
        // A failure is announced through the same signal as a result, and it ends the pending
        // state; a caller waiting for an answer is not left hanging.
        QVERIFY(answered.count() > 0 || answered.wait(2000));
        QVERIFY(!bar.isVisible());
        QVERIFY(!bar.isPending());
    }

    // Where the list stands once a book's headings are shown.
    void sheetScrollsToTheCurrentHeading_data()
    {
        QTest::addColumn<int>("bookId");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("offset");   // -1: the largest offset
        QTest::addColumn<bool>("previousRow");
        // Cain and Abel has index 3, and no row stands above the list in the first book: 3 * 56 =
        // 168.
        QTest::newRow("first book: index times 56") << 1 << "1:4:1" << 3 * 56 << false;
        // The only Exodus heading has index 0, but the row for the previous book takes the first
        // 56 pixels.
        QTest::newRow("middle book: one leading row") << 2 << "2:1:1" << 56 << true;
        QTest::newRow("no such heading: top") << 1 << "1:9:9" << 0 << false;
        // Matthew also has one heading below a previous-book row, but no next-book row follows it,
        // so the content is shorter and the scroll stops at its end.
        QTest::newRow("clamped to the end") << 40 << "40:1:1" << -1 << true;
    }

    void sheetScrollsToTheCurrentHeading()
    {
        QFETCH(int, bookId);
        QFETCH(QString, current);
        QFETCH(int, offset);
        QFETCH(bool, previousRow);
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        PericopeHeadingPickerSheet sheet(repo, books(), bookId, current);
        // The small height is deliberate: the list must be taller than the view, or every offset
        // would be 0 and the checks below would prove nothing.
        sheet.resize(400, 150);
        sheet.show();
        QVERIFY(waitLoaded(sheet));
        QCOMPARE(sheet.findChild<QWidget*>(QStringLiteral("pericopePreviousBookRow")) != nullptr, previousRow);
        QVERIFY(sheet.maxScrollOffset() > 0);
        QCOMPARE(sheet.scrollOffset(), offset < 0 ? sheet.maxScrollOffset() : offset);
        const auto rows = sheet.findChildren<QAbstractButton*>(QStringLiteral("pericopeHeadingRow"));
        for (auto* row : rows) {
            QCOMPARE(row->height(), 56);
            // Exactly the row whose id was passed in is marked as current. For the unknown id
            // 1:9:9 that means none of them.
            QCOMPARE(row->property("current").toBool(), row->property("headingId").toString() == current);
        }
    }

    void sheetBookRowsStepAndScroll()
    {
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        PericopeHeadingPickerSheet sheet(repo, books(), 1, QStringLiteral("1:4:1"));
        sheet.resize(400, 150);
        sheet.show();
        QVERIFY(waitLoaded(sheet));
        QCOMPARE(sheet.headerText(), QStringLiteral("Genesis Headings"));
        // The blank Genesis heading has a row too; unlike the bar, the picker leaves nothing out.
        QCOMPARE(sheet.findChildren<QAbstractButton*>(QStringLiteral("pericopeHeadingRow")).size(), 4);
        auto* nextRow = sheet.findChild<QAbstractButton*>(QStringLiteral("pericopeNextBookRow"));
        QVERIFY(nextRow);
        QCOMPARE(nextRow->text(), QStringLiteral("Next Book: Exodus"));
        QCOMPARE(sheet.findChildren<QAbstractButton*>(QStringLiteral("pericopeHeadingRow")).at(1)->text(),
                 QStringLiteral("2 Eden"));

        QTest::mouseClick(nextRow, Qt::LeftButton);
        QVERIFY(waitLoaded(sheet));
        QCOMPARE(sheet.shownBookId(), 2);
        QCOMPARE(sheet.headerText(), QStringLiteral("Exodus Headings"));
        // Stepping forward starts at the top, with the previous-book row in view. Opening the
        // sheet directly on Exodus would have scrolled past that row to 56.
        QCOMPARE(sheet.scrollOffset(), 0);

        // Looked up only now because Genesis, as the first book, has no such row.
        auto* previousRow = sheet.findChild<QAbstractButton*>(QStringLiteral("pericopePreviousBookRow"));
        QVERIFY(previousRow);
        QCOMPARE(previousRow->text(), QStringLiteral("Previous Book: Genesis"));
        QTest::mouseClick(previousRow, Qt::LeftButton);
        QVERIFY(waitLoaded(sheet));
        QCOMPARE(sheet.shownBookId(), 1);
        // Back on the first book through a row: its bottom, not the current heading.
        QVERIFY(sheet.maxScrollOffset() > 3 * 56);
        QCOMPARE(sheet.scrollOffset(), sheet.maxScrollOffset());

        // Leviticus has no headings.
        sheet.showNextBook();
        QVERIFY(waitLoaded(sheet));
        sheet.showNextBook();
        QVERIFY(waitLoaded(sheet));
        QCOMPARE(sheet.shownBookId(), 3);
        auto* empty = sheet.findChild<QLabel*>(QStringLiteral("pericopePickerEmpty"));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("No headings available for this book."));
    }

    void sheetHeaderAndTextsOutsideTheList()
    {
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        // Id 7 is not in the list of books, so the sheet has no name for its header and no
        // position from which to find neighbours.
        PericopeHeadingPickerSheet sheet(repo, books(), 7, QString());
        QCOMPARE(sheet.headerText(), QStringLiteral("Section Headings"));
        // Checked before the sheet is shown or events are processed: the loading message is there
        // from construction on.
        auto* loading = sheet.findChild<LoadingMessage*>();
        QVERIFY(loading);
        QCOMPARE(loading->message(), QStringLiteral("Loading verse notes..."));
        sheet.show();
        QVERIFY(waitLoaded(sheet));
        QVERIFY(!sheet.findChild<QWidget*>(QStringLiteral("pericopePreviousBookRow")));
        QVERIFY(!sheet.findChild<QWidget*>(QStringLiteral("pericopeNextBookRow")));
        QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("pericopePickerEmpty")));
    }

    void sheetSaysWhenHeadingsAreUnavailable()
    {
        // An object without the headings array breaks the format, so the load fails and the sheet
        // shows its failure label, which is distinct from the one for an empty book.
        AssetFolder folder("{}");
        PericopeHeadingRepository repo;
        PericopeHeadingPickerSheet sheet(repo, books(), 1, QString());
        sheet.show();
        QVERIFY(waitLoaded(sheet));
        auto* failure = sheet.findChild<QLabel*>(QStringLiteral("pericopePickerFailure"));
        QVERIFY(failure);
        QCOMPARE(failure->text(), QStringLiteral("Section headings are unavailable."));
        // The failure is cached: the next book says the same at once.
        sheet.showNextBook();
        QVERIFY(waitLoaded(sheet));
        QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("pericopePickerFailure")));
    }

    void sheetRouteReturnsTheChosenHeading()
    {
        AssetFolder folder(kFixture);
        PericopeHeadingRepository repo;
        Navigator navigator;
        navigator.resize(480, 700);
        auto* home = new QWidget;
        spawn(navigator.push(std::make_unique<Route>(RouteSettings{QStringLiteral("home"), {}}, RouteKind::page, home)));
        navigator.show();
        // The task is kept and run to its end only after the click, because its result is the
        // heading chosen in the sheet.
        auto task = PericopeHeadingPickerSheet::open(home, repo, books(), 1, QStringLiteral("1:2:1"));
        PericopeHeadingPickerSheet* sheet = nullptr;
        // The lambda both assigns the pointer and tests it, so sheet is set as soon as the wait
        // succeeds.
        QVERIFY(QTest::qWaitFor([&] { return (sheet = navigator.findChild<PericopeHeadingPickerSheet*>()); }));
        QCOMPARE(navigator.top()->kind(), RouteKind::sheet);
        QCOMPARE(navigator.top()->heightShare(), std::optional<double>(0.72));
        QVERIFY(waitLoaded(*sheet));
        auto rows = sheet->findChildren<QAbstractButton*>(QStringLiteral("pericopeHeadingRow"));
        // The sheet was opened on 1:2:1, so getting the fourth heading back proves that the click
        // decided the result and not the preselection.
        QTest::mouseClick(rows.at(3), Qt::LeftButton);
        const auto chosen = runTask(std::move(task));
        QVERIFY(chosen);
        QCOMPARE(chosen->heading, QStringLiteral("Cain and Abel"));
    }

    // A title 100 px too wide: 900 ms wait, 3600 ms to the end, 800 rest, 650 back, 1200 again.
    void marqueeCycleForAHundredPixels()
    {
        OverflowMarqueeText text(QStringLiteral("Paul's greeting to the church of God at Corinth, and thanks"));
        const int full = text.fontMetrics().horizontalAdvance(text.text());
        // The width is taken from the font in use, so the overflow is 100 pixels whatever font the
        // platform provides.
        text.resize(full - 100, 20);
        text.show();
        QCOMPARE(text.overflow(), 100);
        using P = OverflowMarqueeText::Phase;
        // The opening wait occurs once. After the way back comes the longer pause, and from there
        // the cycle goes on with toEnd, as the sixth entry checks.
        const std::vector<std::pair<P, int>> cycle = {{P::waiting, 900}, {P::toEnd, 3600}, {P::resting, 800},
                                                      {P::back, 650},    {P::again, 1200}, {P::toEnd, 3600}};
        for (const auto& [phase, ms] : cycle) {
            QCOMPARE(text.phase(), phase);
            QCOMPARE(text.stepDurationMs(), std::optional<int>(ms));
            if (phase == P::resting)
                QCOMPARE(text.offset(), 100.0);
            if (phase == P::again)
                QCOMPARE(text.offset(), 0.0);
            // Moves to the next phase at once, so the cycle is checked without sitting through its
            // real durations.
            text.advance();
        }

        // Resizing mid-scroll snaps back and waits 900 ms again.
        QCOMPARE(text.phase(), P::resting);
        // The loop ended by leaving toEnd, so the text rests at offset 100. This step starts the
        // way back, and 50 of its 650 ms are enough to bring the offset below 100.
        text.advance();
        QTest::qWait(50);
        QVERIFY(text.offset() < 100.0);
        // Still 60 pixels too wide, so the text starts over with waiting; only a width that holds
        // the whole text leads to idle.
        text.resize(full - 60, 20);
        QCOMPARE(text.phase(), P::waiting);
        QCOMPARE(text.stepDurationMs(), std::optional<int>(900));
        QCOMPARE(text.offset(), 0.0);

        // A text that fits does not move.
        text.resize(full + 10, 20);
        QCOMPARE(text.phase(), P::idle);
        QVERIFY(!text.stepDurationMs());
    }

    // Keys shifted against content (the Isaiah 1:1 entry holds Ezekiel 28), a linked repeat, both
    // outline forms, English verses moved into corpus numbering, a start the corpus lacks.
    void builderReadsOutlinesOfAShiftedExport()
    {
        // The table form of an outline: each row has a title cell and a verse range cell. The bold
        // Verses line ends the outline, so the (3-4) cited after it yields no title.
        const QByteArray ezek28 =
            R"(<chapter eID="Ezek.27"/><chapter n="28" osisID="Ezek.28" sID="Ezek.28"/> <div sID="a" type="x-p"/>)"
            R"(<title type="x-s2">Chapter 28</title> <div sID="b" type="introduction"/> <title type="x-IS">Chapter Outline</title>)"
            R"( <table> <row><cell>The fall of the king of Tyre.</cell><cell>(1-19)</cell></row> </table>)"
            R"( <table> <row><cell>Zidon&apos;s judgments.</cell><cell>(20-26)</cell></row> </table>)"
            R"( <hi type="bold">Verses 1-19</hi> Commentary that cites (3-4) is no outline.)"
            "\n";
        // Book and chapter come from the opening chapter milestone inside an entry, never from its
        // key. The entry for Isaiah 1:4 has an outline but no milestone and therefore gives
        // nothing. The other form, running text with a range in brackets after each title, appears
        // with linked references and with the title and range split over div elements.
        const QByteArray exportText =
            "$$$Isaiah 1:1\n" + ezek28 + "$$$Isaiah 1:2\n" + ezek28 +
            "$$$Isaiah 1:3\n"
            R"(<chapter eID="Ezek.28"/><chapter n="29" osisID="Ezek.29" sID="Ezek.29"/><title type="x-s2">Chapter 29</title>)"
            R"( Egypt's fall. (<reference osisRef="Ezek.29.1-Ezek.29.16">Ezek 29:1-16</reference>) Given to Babylon.)"
            R"( (<reference osisRef="Ezek.29.17-Ezek.29.21">Ezek 29:17-21</reference>) <hi type="bold">Verses 1-16</hi> x)"
            "\n$$$Isaiah 1:4\n"
            R"(<title type="x-s2">Chapter 30</title> <title type="x-IS">Chapter Outline</title> No milestone. (1-5))"
            "\n$$$Obadiah 1:1\n"
            R"(<chapter n="4" osisID="Mal.4" sID="Mal.4"/><title type="x-s2">Chapter 4</title><title type="x-IS">Chapter Outline</title>)"
            R"(<div sID="c" type="x-p"/> The day of judgment. <div eID="c" type="x-p"/><div sID="d" type="x-p"/> (1-3))"
            R"(<div eID="d" type="x-p"/> Remember Moses. (4-6) <hi type="bold">Verses 1-3</hi>)"
            "\n$$$Nahum 1:1\n"
            R"(<chapter n="3" osisID="Ps.3" sID="Ps.3"/><title type="x-s2">Chapter 3</title><title type="x-IS">Chapter Outline</title>)"
            R"(<table><row><cell>David complains of his enemies.</cell><cell>(1-3)</cell></row></table>)"
            R"(<table><row><cell>A verse the corpus lacks.</cell><cell>(40)</cell></row></table><hi type="bold">V</hi>)"
            "\n";
        QBuffer buffer;
        buffer.setData(exportText);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const auto titles = corpus::readCommentaryOutlines(buffer);
        QStringList read;
        for (const auto& t : titles)
            read << QStringLiteral("%1 %2:%3 %4").arg(t.osis).arg(t.chapter).arg(t.verse).arg(t.title);
        // Chapter 28 occurs in two entries but is read once. Only the first verse of a range shows
        // up here, so (20-26) becomes 28:20. Psalm 3:40 passes, since the reader knows nothing of
        // which verses exist.
        QCOMPARE(read, (QStringList{"Ezek 28:1 The fall of the king of Tyre.", "Ezek 28:20 Zidon's judgments.",
                                    "Ezek 29:1 Egypt's fall.", "Ezek 29:17 Given to Babylon.",
                                    "Mal 4:1 The day of judgment.", "Mal 4:4 Remember Moses.",
                                    "Ps 3:1 David complains of his enemies.", "Ps 3:40 A verse the corpus lacks."}));

        // Maps corpus numbering to English numbering; the builder needs the opposite direction to
        // place the English outline verses. Malachi 3:19-24 stands for 4:1-6, hence v - 18, and
        // Psalm 3:2-9 for 3:1-8.
        QMap<corpus::VerseKey, corpus::VerseKey> hebrewToEnglish;
        for (int v = 19; v <= 24; ++v)
            hebrewToEnglish.insert({"Mal", 3, v}, {"Mal", 4, v - 18});
        for (int v = 2; v <= 9; ++v)
            hebrewToEnglish.insert({"Ps", 3, v}, {"Ps", 3, v - 1});
        corpus::CorpusVerseIndex index;
        // Lists the verses 1 to n, so range(3) gives 1, 2, 3.
        auto range = [](int n) {
            std::vector<int> v(static_cast<size_t>(n));
            std::iota(v.begin(), v.end(), 1);
            return v;
        };
        // Ezekiel has no entries in the map, so its verses keep their numbers. Malachi below has
        // no chapter 4 at all: an unmapped 4:1 would find no verse in the corpus.
        index.byOsis["Ezek"] = {16, "Ezek", {{28, range(26)}, {29, range(21)}}};
        index.byOsis["Mal"] = {26, "Mal", {{3, range(24)}}};
        index.byOsis["Ps"] = {27, "Ps", {{3, range(9)}}};
        const json asset = corpus::buildPericopeHeadings(titles, hebrewToEnglish, index);
        QStringList built;
        for (const auto& h : asset.at("headings")) {
            // Goes through the application's own parser, so the builder's output is also checked
            // to be something the reader accepts.
            const auto heading = PericopeHeading::fromJson(h);
            built << QStringLiteral("%1 %2 %3:%4-%5:%6 %7")
                         .arg(heading.bookId)
                         .arg(heading.bookAbbrev)
                         .arg(heading.startChapter)
                         .arg(heading.startVerse)
                         .arg(heading.endChapter)
                         .arg(heading.endVerse)
                         .arg(heading.heading);
        }
        // A heading ends just before the next one starts, or at the last verse of its chapter. The
        // outline's own end is not used: Psalm 3 says (1-3), yet the result runs from 3:2 to 3:9.
        // The title at 3:40 is dropped, because the corpus chapter stops at 9.
        QCOMPARE(built, (QStringList{"16 Ezek 28:1-28:19 The fall of the king of Tyre.",
                                     "16 Ezek 28:20-28:26 Zidon's judgments.", "16 Ezek 29:1-29:16 Egypt's fall.",
                                     "16 Ezek 29:17-29:21 Given to Babylon.", "26 Mal 3:19-3:21 The day of judgment.",
                                     "26 Mal 3:22-3:24 Remember Moses.",
                                     "27 Ps 3:2-3:9 David complains of his enemies."}));
    }

    // Checks the properties a full asset must have. It needs a built corpus and is skipped where
    // the environment does not lead to one.
    void realAsset()
    {
        const QString dir = qEnvironmentVariable("ZYV_DATA_DIR");
        if (!QFileInfo(QDir(dir).filePath(PericopeHeadingRepository::kAssetKey)).isFile())
            QSKIP("section headings not built: run scripts/build-corpus");
        AppPaths::setDataDirOverride(dir);
        PericopeHeadingRepository repo;
        const auto all = runTask(repo.headings());
        // Reset before the first check, because a failing QVERIFY returns at once and would leave
        // the override set for whatever runs next. The list is already in memory by then.
        AppPaths::setDataDirOverride(QString());
        QVERIFY2(all.size() > 2500 && all.size() < 3200, qPrintable(QString::number(all.size())));
        for (size_t i = 1; i < all.size(); ++i) {
            const auto& a = all[i - 1];
            const auto& b = all[i];
            // Compares book, then chapter, then verse. The strict order also rules out two
            // headings with the same start, which would give them the same id.
            QVERIFY(std::tie(a.bookId, a.startChapter, a.startVerse) < std::tie(b.bookId, b.startChapter, b.startVerse));
            QVERIFY(!b.heading.trimmed().isEmpty());
            QVERIFY(b.contains(b.endChapter, b.endVerse));
        }
        // The static form works on a list already loaded, so it needs neither the repository nor
        // the data folder.
        const auto sabbath = PericopeHeadingRepository::navigation(all, 1, 2, 1);
        QVERIFY(sabbath);
        QCOMPARE(sabbath->heading.heading, QStringLiteral("The first sabbath."));
        // English Malachi 4:1 is the corpus's 3:19.
        const auto mal = PericopeHeadingRepository::navigation(all, 26, 3, 19);
        QVERIFY(mal);
        // Asking for 3:19 and finding a heading that starts there shows that the numbering was
        // converted, not merely that some longer heading covers the verse.
        QCOMPARE(mal->heading.startVerse, 19);
    }
};

// The moc include after this line is required because the Q_OBJECT class is defined in a source
// file; without it the meta-object code would be missing at link time.
ZYV_TEST_MAIN(TestPericopeHeadings)
#include "tst_pericope_headings.moc"
