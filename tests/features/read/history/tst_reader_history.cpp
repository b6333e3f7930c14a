/*
 * Tests the reading history as a tree of stops, from navigation to storage. A visit adds a child
 * under the current stop, a read moves the current stop's position and keeps its landing, and a
 * select changes the current stop without adding one. Each stop remembers a preferred child, which
 * decides where forward leads. The tree is then encoded to JSON, decoded with strict checks, built
 * from the older list of strings, and written to preferences by a writer that merges pending
 * saves. The last test covers the texts derived from the tree for the button and the sheet.
 */
#include "features/read/history/reader_history.h"
#include "platform/preferences/preferences.h"
#include "support/test_home.h"

#include <QTemporaryDir>

#include <QTest>

using namespace zyv;

namespace {

// The name stays "Genesis" whatever the book number unless a test passes one, so labels of books 2
// and 3 below also read Genesis.
ReaderLocation at(int book, int chapter, int verse, const QString& name = QStringLiteral("Genesis"))
{
    return ReaderLocation{book, name, chapter, verse};
}

QString locationJson(int book, int chapter, int verse)
{
    return QStringLiteral(R"({"bookId":%1,"bookName":"B","chapter":%2,"verse":%3})").arg(book).arg(chapter).arg(verse);
}

// The id and both links go in as raw JSON text, so a case can pass a quoted string or a fraction
// to get a wrong type. Landing and position are the same place, since %3 is replaced twice.
QString stopJson(const QString& id, const QString& parent = QStringLiteral("null"),
                 const QString& preferred = QStringLiteral("null"))
{
    return QStringLiteral(R"({"id":%1,"parentId":%2,"landing":%3,"position":%3,"preferredChildId":%4})")
        .arg(id, parent, locationJson(1, 1, 1), preferred);
}

QList<int64_t> ids(const std::vector<const ReaderHistoryStop*>& stops)
{
    QList<int64_t> out;
    for (const auto* s : stops)
        out << s->id;
    return out;
}

} // namespace

class TestReaderHistory : public QObject {
    Q_OBJECT

private slots:
    void visitAndRead();
    void branchesAndSelect();
    void encodeByteForByte();
    void decodeRejects_data();
    void decodeRejects();
    void decodeAccepts_data();
    void decodeAccepts();
    void roundTrip();
    void legacyStrings_data();
    void legacyStrings();
    void legacyMigration();
    void writerCoalescesAndFlushes();
    void buttonAndSheetTexts();
};

void TestReaderHistory::visitAndRead()
{
    ReaderNavigationHistory h;
    // Reading with no current stop creates the first one, a root without a parent.
    h.read(at(1, 1, 1));
    QCOMPARE(h.stops().size(), size_t(1));
    QVERIFY(!h.current()->parentId);
    h.read(at(1, 1, 4));
    QCOMPARE(h.stops().size(), size_t(1));
    QCOMPARE(h.current()->position.verse, 4);
    QCOMPARE(h.current()->landing.verse, 1);

    // Same place whatever the book name: no stop; another verse of the chapter: a stop.
    h.visit(at(1, 1, 4, QStringLiteral("Bereshit")));
    QCOMPARE(h.stops().size(), size_t(1));
    // The comparison is with the current position, verse 4, not with the landing, verse 1. That is
    // why the visit to verse 4 added nothing and this one to verse 5 does.
    h.visit(at(1, 1, 5));
    QCOMPARE(h.stops().size(), size_t(2));
    QCOMPARE(h.current()->parentId, std::optional<int64_t>(1));
    // Adding the child also made it the parent's preferred one, so forward from stop 1 leads to
    // stop 2.
    QCOMPARE(h.stop(1)->preferredChildId, std::optional<int64_t>(2));
    QCOMPARE(h.current()->label(), QStringLiteral("Genesis 1:5"));

    ReaderNavigationHistory root;
    root.visit(at(2, 3, 4));
    QVERIFY(root.backStops().empty());
    QVERIFY(!root.backTarget());
    QVERIFY(!root.forwardTarget());
    // No id gives no stop, and selecting an id the history lacks returns false.
    QVERIFY(!ReaderNavigationHistory().stop(std::nullopt));
    QVERIFY(!ReaderNavigationHistory().select(1));
}

void TestReaderHistory::branchesAndSelect()
{
    ReaderNavigationHistory h;
    h.visit(at(1, 1, 1));                 // 1
    h.visit(at(1, 2, 1));                 // 2
    h.visit(at(1, 3, 1));                 // 3
    // The way back starts with the nearest ancestor and leaves out the current stop 3.
    QCOMPARE(ids(h.backStops()), (QList<int64_t>{2, 1}));
    QVERIFY(h.select(1));
    // Forward moves one level at a time: from 1 it leads to its child 2, not straight to 3.
    QCOMPARE(h.forwardTarget()->id, int64_t(2));
    h.visit(at(5, 1, 1));                 // 4: a second branch under 1
    QVERIFY(h.select(1));
    // Both children of 1 are offered, and the grandchild 3 is not. The newer branch, 4, has become
    // the preferred one.
    QCOMPARE(ids(h.forwardStops()), (QList<int64_t>{4, 2}));
    QCOMPARE(h.forwardTarget()->id, int64_t(4));
    // Choosing the older branch deep down and coming back retraces it.
    QVERIFY(h.select(3));
    // Selecting 3 brought the branch through 2 back into use, so from 1 forward now leads to 2
    // instead of 4.
    QVERIFY(h.select(1));
    QCOMPARE(h.forwardTarget()->id, int64_t(2));
    QVERIFY(h.select(2));
    QCOMPARE(h.forwardTarget()->id, int64_t(3));
    // A failed select must leave the current stop as it was, here 2.
    QVERIFY(!h.select(99));
    QCOMPARE(h.currentId(), std::optional<int64_t>(2));
    // This list covers the whole tree in falling id order, whichever stop is current.
    QCOMPARE(ids(h.recentStops()), (QList<int64_t>{4, 3, 2, 1}));
}

// Compares the exact text, so key order, spacing and the nulls for absent links are all fixed. The
// keys are not in alphabetical order, which is how QJsonObject would write them, so an encoder
// built on it alone would fail here.
void TestReaderHistory::encodeByteForByte()
{
    ReaderNavigationHistory h;
    h.visit(at(1, 1, 1));
    h.read(at(1, 1, 2));
    h.visit(at(40, 5, 3, QStringLiteral("Matthew")));
    QCOMPARE(h.encode(),
             QStringLiteral(R"({"version":2,"nextId":3,"currentId":2,"stops":[)"
                            R"({"id":1,"parentId":null,"landing":{"bookId":1,"bookName":"Genesis","chapter":1,"verse":1},)"
                            R"("position":{"bookId":1,"bookName":"Genesis","chapter":1,"verse":2},"preferredChildId":2},)"
                            R"({"id":2,"parentId":1,"landing":{"bookId":40,"bookName":"Matthew","chapter":5,"verse":3},)"
                            R"("position":{"bookId":40,"bookName":"Matthew","chapter":5,"verse":3},"preferredChildId":null}]})"));
    QCOMPARE(ReaderNavigationHistory().encode(),
             QStringLiteral(R"({"version":2,"nextId":1,"currentId":null,"stops":[]})"));
}

// Each row breaks one rule of the stored form, and decode must then refuse the whole text rather
// than keep the good stops.
void TestReaderHistory::decodeRejects_data()
{
    QTest::addColumn<QString>("text");
    const QString one = stopJson(QStringLiteral("1"));
    QTest::newRow("not json") << QStringLiteral("{");
    QTest::newRow("array") << QStringLiteral("[]");
    QTest::newRow("version 1") << QStringLiteral(R"({"version":1,"stops":[]})");
    QTest::newRow("stops missing") << QStringLiteral(R"({"version":2})");
    QTest::newRow("stop not object") << QStringLiteral(R"({"version":2,"stops":[1]})");
    QTest::newRow("id text") << QStringLiteral(R"({"version":2,"stops":[%1]})").arg(stopJson(QStringLiteral("\"1\"")));
    // Both places marked %1 receive the same stop, so id 1 occurs twice.
    QTest::newRow("duplicate id") << QStringLiteral(R"({"version":2,"stops":[%1,%1]})").arg(one);
    QTest::newRow("parent is itself") << QStringLiteral(R"({"version":2,"stops":[%1]})").arg(stopJson("1", "1"));
    // Stop 2 names parent 1, which is not in the list.
    QTest::newRow("parent missing") << QStringLiteral(R"({"version":2,"stops":[%1]})").arg(stopJson("2", "1"));
    // Stop 1 prefers 2, and 2 exists, but its parent is null, so the link does not match the tree.
    QTest::newRow("preferred not a child")
        << QStringLiteral(R"({"version":2,"stops":[%1,%2]})").arg(stopJson("1", "null", "2"), stopJson("2"));
    // The landing has a book id but no name, chapter or verse.
    QTest::newRow("bad landing")
        << QStringLiteral(R"({"version":2,"stops":[{"id":1,"landing":{"bookId":1},"position":%1}]})").arg(locationJson(1, 1, 1));
    QTest::newRow("current names none") << QStringLiteral(R"({"version":2,"currentId":7,"stops":[%1]})").arg(one);
    QTest::newRow("current text") << QStringLiteral(R"({"version":2,"currentId":"1","stops":[%1]})").arg(one);
    // This is 2^53 + 1, the first whole number a double cannot hold. Parsed as a double it would
    // silently become 2^53, so it has to be refused rather than rounded.
    QTest::newRow("nextId above 2^53") << QStringLiteral(R"({"version":2,"nextId":9007199254740993,"stops":[%1]})").arg(one);
    QTest::newRow("id above 2^53")
        << QStringLiteral(R"({"version":2,"stops":[%1]})").arg(stopJson(QStringLiteral("9007199254740993")));
    // The value is 2^64 - 1, too large for a signed 64-bit id. The stop list is empty but valid,
    // so the number alone causes the refusal.
    QTest::newRow("huge unsigned nextId")
        << QStringLiteral(R"({"version":2,"nextId":18446744073709551615,"stops":[]})");
}

void TestReaderHistory::decodeRejects()
{
    QFETCH(QString, text);
    QVERIFY(!ReaderNavigationHistory::decode(text));
    // An absent stored value is refused like a damaged one, so callers have a single failure to
    // handle.
    QVERIFY(!ReaderNavigationHistory::decode(std::nullopt));
}

// Lists the gaps that decode repairs instead of refusing, with the next id it must arrive at.
void TestReaderHistory::decodeAccepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("nextId");
    QTest::addColumn<bool>("hasCurrent");
    // Stop 1 and its child 3, linked both ways. The highest id is 3, so the next id must be at
    // least 4.
    const QString two = QStringLiteral("%1,%2").arg(stopJson("1", "null", "3"), stopJson("3", "1"));
    // A stored 2 would lead to handing out id 3 again, so it is raised to 4.
    QTest::newRow("nextId too small") << QStringLiteral(R"({"version":2,"nextId":2,"currentId":3,"stops":[%1]})").arg(two)
                                      << qint64(4) << true;
    QTest::newRow("nextId missing") << QStringLiteral(R"({"version":2,"currentId":1,"stops":[%1]})").arg(two)
                                    << qint64(4) << true;
    // A larger stored value is kept, here 10, and ids 4 to 9 stay unused.
    QTest::newRow("nextId larger") << QStringLiteral(R"({"version":2,"nextId":10,"stops":[%1]})").arg(two)
                                   << qint64(10) << false;
    QTest::newRow("current null") << QStringLiteral(R"({"version":2,"currentId":null,"stops":[%1]})").arg(two)
                                  << qint64(4) << false;
    QTest::newRow("empty") << QStringLiteral(R"({"version":2,"stops":[]})") << qint64(1) << false;
    // Links of the wrong type, a string and a fraction, count as no link. A whole number that
    // names a missing stop is refused instead, as the rows above show.
    QTest::newRow("odd links read as absent")
        << QStringLiteral(R"({"version":2,"stops":[%1]})").arg(stopJson("1", "\"x\"", "1.5")) << qint64(2) << false;
}

void TestReaderHistory::decodeAccepts()
{
    QFETCH(QString, text);
    QFETCH(qint64, nextId);
    QFETCH(bool, hasCurrent);
    auto h = ReaderNavigationHistory::decode(text);
    QVERIFY(h);
    QCOMPARE(h->nextId(), nextId);
    QCOMPARE(h->current() != nullptr, hasCurrent);
    if (!hasCurrent) {
        // Without a current stop the next jump starts a new root.
        h->visit(at(9, 9, 9));
        QVERIFY(!h->current()->parentId);
        // The new root takes the id that was next, for example 10 in the "nextId larger" row.
        QCOMPARE(h->current()->id, nextId);
    }
}

void TestReaderHistory::roundTrip()
{
    ReaderNavigationHistory h;
    // The name holds a quote, which JSON must escape, and the separator of the older string form,
    // which JSON must leave alone.
    h.visit(at(1, 1, 1, QStringLiteral("Gen|esis \"x\"")));
    h.visit(at(2, 1, 1));
    // Going back first gives stop 1 two children, so the round trip covers a branch as well as a
    // chain.
    h.select(1);
    h.visit(at(3, 1, 1));
    const auto back = ReaderNavigationHistory::decode(h.encode());
    QVERIFY(back);
    // Encoding again and comparing covers ids, links, places and the current stop in one check.
    QCOMPARE(back->encode(), h.encode());
    QCOMPARE(back->stop(1)->landing.bookName, QStringLiteral("Gen|esis \"x\""));
}

// The older form has exactly four fields split by "|": book id, chapter, verse and name.
void TestReaderHistory::legacyStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("1|2|3|Genesis") << true;
    QTest::newRow("three fields") << QStringLiteral("1|2|3") << false;
    QTest::newRow("five fields") << QStringLiteral("1|2|3|Gen|x") << false;
    QTest::newRow("chapter not a number") << QStringLiteral("1|x|3|Genesis") << false;
}

void TestReaderHistory::legacyStrings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ReaderLocation::fromLegacyString(text).has_value(), valid);

    const ReaderLocation odd = at(12, 3, 4, QStringLiteral("Song|of Songs 100%"));
    // The name is percent-encoded, so "|" becomes %7C and cannot be taken for a separator. "%"
    // itself becomes %25, which keeps decoding unambiguous.
    QCOMPARE(odd.toLegacyString(), QStringLiteral("12|3|4|Song%7Cof%20Songs%20100%25"));
    const auto back = ReaderLocation::fromLegacyString(odd.toLegacyString());
    QVERIFY(back);
    QCOMPARE(back->bookName, odd.bookName);
    QVERIFY(back->samePlace(odd));
    QVERIFY(!ReaderLocation::fromLegacyString(std::nullopt));
}

void TestReaderHistory::legacyMigration()
{
    // The older list runs from newest to oldest, so migration walks it from the end. The entry
    // that cannot be parsed is skipped and gets no stop.
    const QStringList entries{at(1, 1, 1).toLegacyString(), at(1, 1, 5).toLegacyString(), QStringLiteral("bad"),
                              at(1, 2, 1).toLegacyString()};
    // Index 3 (2:1) is the oldest; 1:5 then 1:1 stay in one stop opened at 1:5.
    auto h = ReaderNavigationHistory::fromLegacy(entries, 0);
    // Three readable entries give two stops, because neighbours in the same chapter are folded
    // together. A visit to another verse of the chapter would have added a stop.
    QCOMPARE(h.stops().size(), size_t(2));
    QCOMPARE(h.stop(1)->landing.chapter, 2);
    QCOMPARE(h.stop(2)->parentId, std::optional<int64_t>(1));
    QCOMPARE(h.stop(2)->landing.verse, 5);
    QCOMPARE(h.stop(2)->position.verse, 1);
    QCOMPARE(h.currentId(), std::optional<int64_t>(2));

    // The cursor is an index into the original list, bad entry included: 3 is the oldest entry,
    // hence stop 1, with stop 2 ahead of it.
    auto atOldest = ReaderNavigationHistory::fromLegacy(entries, 3);
    QCOMPARE(atOldest.currentId(), std::optional<int64_t>(1));
    QCOMPARE(atOldest.forwardTarget()->id, int64_t(2));
    // A cursor past the list keeps the stop reached last.
    QCOMPARE(ReaderNavigationHistory::fromLegacy(entries, 17).currentId(), std::optional<int64_t>(2));
    QVERIFY(ReaderNavigationHistory::fromLegacy({}, 0).stops().empty());
}

// Several schedules made before the event loop runs end in one save with the latest values, and
// destroying the writer saves what is still pending.
void TestReaderHistory::writerCoalescesAndFlushes()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    int saves = 0;
    // The signal comes once per key, so one save of the history and the last verse counts as 2.
    connect(&prefs, &Preferences::keyChanged, this, [&saves] { ++saves; });
    ReaderNavigationHistory h;
    {
        // The inner block ends the writer's life before the final checks, while the preferences it
        // writes to and the history are still alive.
        ReaderHistoryWriter writer(prefs);
        h.visit(at(1, 1, 1));
        writer.schedule(h, at(1, 1, 1));
        h.read(at(1, 1, 2));
        writer.schedule(h, at(1, 1, 2));   // the first step had not started: it takes these values
        // The wait runs the event loop, which lets the pending step start and finish. Two separate
        // saves would have brought the count to 4.
        QTRY_VERIFY(!writer.hasPending());
        QCOMPARE(saves, 2);               // one save, both keys
        QCOMPARE(prefs.getString(QLatin1String(kReaderLastVerseKey)), std::optional<QString>(QStringLiteral("1|1|2|Genesis")));
        h.visit(at(2, 1, 1));
        // Nothing runs the event loop between this call and the end of the block, so this save is
        // left to the destructor.
        writer.schedule(h, at(2, 1, 1));
    }
    // The step still waiting was written when the writer went away.
    QCOMPARE(prefs.getString(QLatin1String(kReaderHistoryKey)), std::optional<QString>(h.encode()));
    QCOMPARE(prefs.getString(QLatin1String(kReaderLastVerseKey)), std::optional<QString>(QStringLiteral("2|1|1|Genesis")));
    // Runs events still queued after the writer is gone, so a late step that touched it would show
    // up within this test.
    QCoreApplication::processEvents();
}

void TestReaderHistory::buttonAndSheetTexts()
{
    const QString forward = QLatin1String(kNoForwardDestinations);
    // The count appears for forward with more than one path. One path, or a back button with five
    // stops, gets the plain text.
    QCOMPARE(historyButtonTooltip(forward, 3), QStringLiteral("Forward (3 paths; long-press to choose)"));
    QCOMPARE(historyButtonTooltip(forward, 1), QStringLiteral("Forward to destination"));
    QCOMPARE(historyButtonTooltip(QLatin1String(kNoEarlierDestinations), 5), QStringLiteral("Back to destination"));

    ReaderNavigationHistory h;
    h.visit(at(1, 1, 1));
    h.read(at(1, 1, 3));
    h.visit(at(2, 1, 1));
    h.select(1);
    h.visit(at(3, 1, 1));
    // Stop 1 was opened at 1:1 and read on to 1:3, so its landing is shown.
    QCOMPARE(historySheetSubtitle(h, *h.stop(1)), QStringLiteral("Opened at Genesis 1:1"));   // a root: no alternate path
    // Stops 2 and 3 share parent 1, which makes 3 an alternate path. Its position still equals its
    // landing, so "Opened at" is left out.
    QCOMPARE(historySheetSubtitle(h, *h.stop(3)), QStringLiteral("Alternate path"));
    // Reading on into chapter 2 moves stop 3 without adding a stop, and its landing stays 1:1, so
    // both parts now appear.
    h.read(at(3, 2, 2));
    QCOMPARE(historySheetSubtitle(h, *h.stop(3)), QStringLiteral("Opened at Genesis 1:1 · Alternate path"));
}

ZYV_TEST_MAIN(TestReaderHistory)
#include "tst_reader_history.moc"
