/*
 * Tests the saved passage selection: its JSON text, a reader that tolerates damaged parts, the
 * choice of the next pool passage, pool editing, share links and storage per learner. Stored text
 * is parsed into a VevadivSavedSelection, and reader() hands that to a VevadivSelectionState,
 * whose poolTargets mirror the selected pool. The other state cases start from a fresh state and
 * build on each earlier step, so the order of their calls matters. The storage case also depends
 * on a selection that the process keeps besides the preference files.
 */
#include "games/vevadiv/vevadiv_game.h"
#include "games/vevadiv/vevadiv_saved_selection.h"
#include "platform/preferences/preferences.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace {

// Leaving out the verse means the whole chapter: target(1, 2) has the storage key "1:2:0" and is
// written to JSON with a null verse.
VevadivPassageTarget target(int book, int chapter, std::optional<int> verse = std::nullopt)
{
    return {book, chapter, verse};
}

// The second pool is the selected one, so a reader that simply took the first pool would not give
// back an equal value.
VevadivSavedSelection twoPools()
{
    VevadivSavedSelection s;
    s.bookId = 1;
    s.chapter = 3;
    s.verse = std::nullopt;
    s.sourceMode = VevadivSourceMode::pool;
    s.languageMode = VevadivLanguageMode::english;
    s.selectedPoolId = QStringLiteral("pool-1700000000000000");
    // Play counts are keyed book:chapter:verse with 0 for a whole chapter, so "1:3:0" belongs to
    // target(1, 3). The second pool mixes a verse with a whole chapter, which puts both a number
    // and a null verse into the JSON.
    s.pools = {{QStringLiteral("my-pool"), QStringLiteral("My Pool"), {target(1, 3)}, {{QStringLiteral("1:3:0"), 2}}},
               {QStringLiteral("pool-1700000000000000"), QStringLiteral("Psalms"), {target(19, 23, 1), target(19, 1)},
                {}}};
    // A copy of the selected pool's list, taken once the pools are filled. The JSON holds both
    // lists, so a change to one in this fixture needs the same change in the other.
    s.poolTargets = s.pools[1].targets;
    return s;
}

} // namespace

class TestVevadivSelection : public QObject {
    Q_OBJECT
private slots:
    void goldenJson();
    // Qt Test pairs this with reader() by name and runs reader() once for each row added here.
    void reader_data();
    void reader();
    void nextPassage();
    void addingTwiceAndRemoving();
    void createPool();
    void shareLink();
    void ownerKeepsTheirSelection();
};

// moc cannot read the raw JSON literals below; it needs only the class.
#ifndef Q_MOC_RUN

void TestVevadivSelection::goldenJson()
{
    // The comparison is byte for byte, so it pins the order of the keys, the explicit null verse
    // and the absence of spaces, not just the values.
    const QByteArray text = jsonutil::compact(twoPools().toJson());
    QCOMPARE(text, QByteArray(R"({"bookId":1,"chapter":3,"verse":null,"sourceMode":"pool","languageMode":"english",)"
                              R"("selectedPoolId":"pool-1700000000000000","pools":[{"id":"my-pool","name":"My Pool",)"
                              R"("targets":[{"bookId":1,"chapter":3,"verse":null}],"playsByTarget":{"1:3:0":2}},)"
                              R"({"id":"pool-1700000000000000","name":"Psalms","targets":[{"bookId":19,"chapter":23,)"
                              R"("verse":1},{"bookId":19,"chapter":1,"verse":null}],"playsByTarget":{}}],)"
                              R"("poolTargets":[{"bookId":19,"chapter":23,"verse":1},{"bookId":19,"chapter":1,)"
                              R"("verse":null}]})"));
    QCOMPARE(VevadivSavedSelection::parse(QString::fromUtf8(text)), std::optional(twoPools()));
}

void TestVevadivSelection::reader_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    // The columns from here on are compared only for valid rows. Rejected rows fill them with an
    // empty id and zeros.
    QTest::addColumn<QString>("selectedPool");
    QTest::addColumn<int>("poolCount");
    QTest::addColumn<int>("selectedTargets");
    QTest::addColumn<int>("countOfFirst");   // the selected pool's count of its first passage, -1: none stored

    // Ends in a comma, so a row has to add at least one more member before its closing brace.
    const QString head = R"({"bookId":1,"chapter":2,"verse":3,"sourceMode":"pool","languageMode":"original",)";
    const QString oneTarget = R"("poolTargets":[{"bookId":1,"chapter":2,"verse":null}])";
    // The count goes in as raw JSON, so a string count has to bring its own quotes. The 7 among
    // the targets is not an object and must be dropped, which leaves one passage, and the padded
    // name " A " must come out trimmed.
    const auto pool = [](const QString& plays) {
        return QStringLiteral(R"("pools":[{"id":"a","name":" A ","targets":[{"bookId":1,"chapter":2},7],)"
                              R"("playsByTarget":{"1:2:0":%1}}])")
            .arg(plays);
    };
    // Without pools the reader makes one called "my-pool" and gives it the poolTargets passage,
    // which has no play count yet.
    QTest::newRow("no pools") << head + oneTarget + "}" << true << "my-pool" << 1 << 1 << -1;
    QTest::newRow("empty pools") << head + R"("pools":[],)" + oneTarget + "}" << true << "my-pool" << 1 << 1 << -1;
    // The unknown id "gone" falls back to the pool that exists, and the state then takes its
    // passages from that pool.
    QTest::newRow("missing selected pool") << head + R"("selectedPoolId":"gone",)" + pool("1") + "}" << true << "a" << 1
                                           << 1 << 1;
    // The fraction is cut off, not rounded: rounding would give 3.
    QTest::newRow("2.9 read as 2") << head + pool("2.9") + "}" << true << "a" << 1 << 1 << 2;
    QTest::newRow("string count dropped") << head + pool(R"("2")") + "}" << true << "a" << 1 << 1 << -1;
    QTest::newRow("1e300 dropped") << head + pool("1e300") + "}" << true << "a" << 1 << 1 << -1;
    // Unknown mode words fall back to single and original, as reader() checks for this row. A mode
    // that is not a string at all rejects the whole selection, as a later row shows.
    QTest::newRow("bad modes") << R"({"bookId":1,"chapter":2,"sourceMode":"both","languageMode":"latin"})" << true
                               << "my-pool" << 1 << 0 << -1;
    // 3000000000 does not fit a 32-bit int, whose largest value is 2147483647. In the selection's
    // own bookId that rejects everything, whereas inside a pool it would cost one passage.
    QTest::newRow("huge bookId") << R"({"bookId":3000000000,"chapter":2,"sourceMode":"pool","languageMode":"original"})"
                                 << false << "" << 0 << 0 << 0;
    QTest::newRow("real chapter") << R"({"bookId":1,"chapter":2.5,"sourceMode":"pool","languageMode":"original"})"
                                  << false << "" << 0 << 0 << 0;
    QTest::newRow("mode not a string") << R"({"bookId":1,"chapter":2,"sourceMode":1,"languageMode":"original"})"
                                       << false << "" << 0 << 0 << 0;
    // A passage or pool that does not read costs itself only.
    QTest::newRow("bad target") << head + R"("poolTargets":[{"bookId":"1","chapter":2}]})" << true << "my-pool" << 1
                                << 0 << -1;
    // The verse is too large for an int, so the passage is dropped. It must not turn into the
    // whole chapter, which would give a count of 1 here.
    QTest::newRow("huge verse in pool")
        << head + R"("pools":[{"id":"a","name":"A","targets":[{"bookId":1,"chapter":2,"verse":1e10}]}]})" << true << "a"
        << 1 << 0 << -1;
    // Of pool a's four entries the oversized verse and the "x" are dropped, leaving chapters 2 and
    // 4. Pool b is untouched, hence two pools and two selected passages.
    QTest::newRow("one bad passage among others")
        << head + R"("selectedPoolId":"a","pools":[{"id":"a","name":"A","targets":[{"bookId":1,"chapter":2},)"
                  R"({"bookId":1,"chapter":2,"verse":1e10},"x",{"bookId":1,"chapter":4}]},)"
                  R"({"id":"b","name":"B","targets":[{"bookId":2,"chapter":1}]}]})"
        << true << "a" << 2 << 2 << -1;
    // A missing targets list drops pool a, while an empty list is a valid pool, so b remains and
    // becomes the selected one.
    QTest::newRow("pool without targets") << head + R"("pools":[{"id":"a","name":"A"},{"id":"b","name":"B","targets":[]}]})"
                                          << true << "b" << 1 << 0 << -1;
    QTest::newRow("not an object") << "[1,2]" << false << "" << 0 << 0 << 0;
    QTest::newRow("not JSON") << "{bookId" << false << "" << 0 << 0 << 0;
    QTest::newRow("blank") << "  " << false << "" << 0 << 0 << 0;
}

void TestVevadivSelection::reader()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QFETCH(QString, selectedPool);
    QFETCH(int, poolCount);
    QFETCH(int, selectedTargets);
    QFETCH(int, countOfFirst);
    const std::optional<VevadivSavedSelection> read = VevadivSavedSelection::parse(stored);
    QCOMPARE(read.has_value(), valid);
    if (!read)
        return;
    QCOMPARE(read->selectedPoolId, selectedPool);
    QCOMPARE(int(read->pools.size()), poolCount);
    VevadivSelectionState state;
    state.takePools(*read);
    QCOMPARE(int(state.poolTargets.size()), selectedTargets);
    // An empty pool has no first passage, so for such rows the expected count is not compared.
    if (!state.poolTargets.empty()) {
        const VevadivSavedPool& pool = state.selectedPool();
        const QString key = state.poolTargets.front().storageKey();
        // Looks for the entry itself, so that a dropped count shows as -1 whatever playCountFor
        // gives for a passage without one. Inside this block the name hides the fetched JSON text.
        const bool stored = std::any_of(pool.playsByTarget.begin(), pool.playsByTarget.end(),
                                        [&](const auto& entry) { return entry.first == key; });
        QCOMPARE(stored ? pool.playCountFor(state.poolTargets.front()) : -1, countOfFirst);
    }
    // The tag has to equal the row's name exactly, as these checks run for that row alone.
    if (QByteArray(QTest::currentDataTag()) == "bad modes") {
        QCOMPARE(read->sourceMode, VevadivSourceMode::single);
        QCOMPARE(read->languageMode, VevadivLanguageMode::original);
    }
    if (QByteArray(QTest::currentDataTag()) == "missing selected pool")
        QCOMPARE(read->pools.front().name, QStringLiteral("A"));
}

void TestVevadivSelection::nextPassage()
{
    VevadivSelectionState state;
    const VevadivPassageTarget a = target(1, 1, 1), b = target(1, 2), c = target(1, 3, 4);
    QVERIFY_THROWS_EXCEPTION(VevadivBuildException, state.nextPoolTarget());
    // The macro above checks only the type of the exception, so a second call is made to read its
    // message.
    try {
        state.nextPoolTarget();
    } catch (const VevadivBuildException& error) {
        QCOMPARE(error.message(), QStringLiteral("Add a passage before playing."));
    }
    for (const auto& t : {a, b, c})
        state.addPoolPassage(t);
    for (int i = 0; i < 3; ++i)
        state.recordPoolTargetPlay(a);
    state.recordPoolTargetPlay(b);
    state.recordPoolTargetPlay(c);
    // The least played passage comes next, and a tie goes to the one added first. The counts are a
    // 3, b 1 and c 1, so b wins; after one more play b has 2 and c follows with 1.
    QCOMPARE(state.nextPoolTarget(), b);
    state.recordPoolTargetPlay(b);
    QCOMPARE(state.selectedPool().playCountFor(b), 2);
    QCOMPARE(state.nextPoolTarget(), c);
    // A whole chapter counts under the key ending in 0 and is stored with a null verse.
    QCOMPARE(b.storageKey(), QStringLiteral("1:2:0"));
    QCOMPARE(jsonutil::compact(b.toJson()), QByteArray(R"({"bookId":1,"chapter":2,"verse":null})"));
    // Counts are kept as a list of pairs. b stands at index 1 behind a, and its second play raised
    // the existing entry instead of adding another.
    QCOMPARE(state.selectedPool().playsByTarget.at(1), (std::pair<QString, int>(QStringLiteral("1:2:0"), 2)));
}

void TestVevadivSelection::addingTwiceAndRemoving()
{
    VevadivSelectionState state;
    state.bookId = 1;
    state.chapter = 1;
    state.addPoolPassage(target(2, 5, 3));
    state.recordPoolTargetPlay(target(2, 5, 3));
    // Book, chapter and mode are set back so that the values checked below can come only from the
    // second add.
    state.bookId = 1;
    state.chapter = 1;
    state.sourceMode = VevadivSourceMode::single;
    // A copy, so that it keeps the pool as it was before the repeated add.
    const VevadivSavedPool before = state.selectedPool();
    state.addPoolPassage(target(2, 5, 3));
    QCOMPARE(state.selectedPool(), before);
    QCOMPARE(state.poolTargets.size(), size_t(1));
    // It still becomes the single passage, and the game turns to the pool.
    QCOMPARE(state.bookId, std::optional(2));
    QCOMPARE(state.chapter, std::optional(5));
    QCOMPARE(state.verse, std::optional(3));
    QCOMPARE(state.sourceMode, VevadivSourceMode::pool);
    // Only the passage leaves the pool; its play count stays behind under its key.
    state.removePoolPassage(target(2, 5, 3));
    QVERIFY(state.poolTargets.empty());
    state.addPoolPassage(target(2, 5, 3));
    QCOMPARE(state.selectedPool().playCountFor(target(2, 5, 3)), 1);   // the old count comes back
}

void TestVevadivSelection::createPool()
{
    VevadivSelectionState state;
    // Gives the default pool a passage, so that the change to an empty new pool and back again can
    // be seen in poolTargets.
    state.addPoolPassage(target(1, 1));
    // A name of spaces alone is refused: the call returns false and the default pool remains the
    // only one.
    QVERIFY(!state.createPool(QStringLiteral("   "), QStringLiteral("pool-1")));
    QCOMPARE(state.pools.size(), size_t(1));
    QVERIFY(state.createPool(QStringLiteral("  Psalms "), newVevadivPoolId()));
    QCOMPARE(state.pools.size(), size_t(2));
    QCOMPARE(state.selectedPool().name, QStringLiteral("Psalms"));
    QVERIFY(state.selectedPool().id.startsWith(QStringLiteral("pool-")));
    // Skips the five characters of "pool-". A count in milliseconds would be a thousand times too
    // small to pass, and text that is not a number reads as 0 and fails too.
    QVERIFY(state.selectedPool().id.mid(5).toLongLong() > 1'600'000'000'000'000LL);   // microseconds
    QVERIFY(state.poolTargets.empty());
    state.selectPool(QStringLiteral("my-pool"));
    QCOMPARE(state.poolTargets, (std::vector<VevadivPassageTarget>{target(1, 1)}));
}

void TestVevadivSelection::shareLink()
{
    // Names chosen so that plain base64 would give "+", "/" and padding.
    VevadivSavedPool pool{QStringLiteral("pool-9"), QStringLiteral("Şàlm?>~ ?"), {target(19, 23, 1)}, {{"19:23:1", 4}}};
    // Base64 works on groups of three bytes. Each pass adds one byte to the name, so the three
    // passes meet every remainder and with it every length of padding that must be left out.
    for (int extra = 0; extra < 3; ++extra) {
        const QString link = pool.shareLink();
        QVERIFY(link.startsWith(QStringLiteral("zyv://game/vevadiv/pool/")));
        // 24 is the length of the prefix checked above.
        const QString payload = link.mid(24);
        QVERIFY(!payload.contains('=') && !payload.contains('+') && !payload.contains('/'));
        const QByteArray decoded = QByteArray::fromBase64(payload.toLatin1(), QByteArray::Base64UrlEncoding);
        // The shared JSON holds the name and the targets only; the pool's id and play counts stay
        // out of the link.
        QVERIFY(jsonutil::parse(decoded) == pool.toShareJson());
        QCOMPARE(decoded, QByteArray(R"({"name":")") + pool.name.toUtf8()
                              + R"(","targets":[{"bookId":19,"chapter":23,"verse":1}]})");
        pool.name += QLatin1Char('?');
    }
}

void TestVevadivSelection::ownerKeepsTheirSelection()
{
    QTemporaryDir dir;
    Preferences first(dir.filePath(QStringLiteral("a.json")));
    const std::optional<QString> ada = QStringLiteral("ada"), ben = QStringLiteral("ben");
    // Besides writing the preference, this makes the process remember the selection as ada's,
    // which the loads from the other file rely on.
    persistVevadivSelection(first, ada, twoPools());
    QCOMPARE(VevadivSavedSelection::parse(*first.getString(kVevadivSelectionKey)), std::optional(twoPools()));
    // Another learner's preference file, with nothing saved: ada's pools are not theirs.
    Preferences other(dir.filePath(QStringLiteral("b.json")));
    // Neither this load nor the one without an owner may disturb what is remembered for ada, since
    // the check after them still expects it.
    QCOMPARE(loadVevadivSelection(other, ben), std::nullopt);
    QCOMPARE(loadVevadivSelection(other, std::nullopt), std::nullopt);
    // ada's own run keeps serving her when her preference cannot be read.
    QCOMPARE(loadVevadivSelection(other, ada), std::optional(twoPools()));
    other.setString(kVevadivSelectionKey, QStringLiteral("not json"));
    QCOMPARE(loadVevadivSelection(other, ada), std::optional(twoPools()));
    // A read for ben makes the run's selection his.
    VevadivSavedSelection his = twoPools();
    // A different book, so that the final check cannot be met by ada's selection.
    his.bookId = 40;
    persistVevadivSelection(other, ben, his);
    // The process remembers one owner's selection at a time, so saving ben's leaves nothing for
    // ada.
    QCOMPARE(vevadivProcessSelection(ada), std::nullopt);
    QCOMPARE(vevadivProcessSelection(ben), std::optional(his));
}

#endif

ZYV_QTEST_GUILESS_MAIN(TestVevadivSelection)
#include "tst_vevadiv_selection.moc"
