// A scored BUA-BUA question built from rendered frames: which frames may open one, how a changed
// board invalidates it, and that its first response is final.
#include "bua_bua_scoring_fixture.h"
#include "games/bua_bua/bua_bua_scoring_adapter.h"
#include "support/test_main.h"

#include <QTest>

#include <map>

using namespace zyv;
using namespace zyv::test;

namespace tst_bua_bua_scoring_question {

namespace {

using Frame = std::vector<BuaBuaRenderedBubble>;

BuaBuaRenderedBubble word(const char* id, const QString& text) { return buaBuaBubble(id, text, true); }
BuaBuaRenderedBubble gloss(const char* id, const QString& text) { return buaBuaBubble(id, text, false); }

// The glosses run water, house, stone, so the answer to H1004 sits in the middle and a wrong gloss
// comes first. Tests below rely on these positions: index 0 is the prompt, 1 is water and 2 is
// house. H68:prompt is on the board too, as a bubble that is no choice.
Frame board()
{
    return {word("H1004", "בַּיִת"), gloss("H4325", "water"), gloss("H1004", "house"), word("H68", "אֶבֶן"),
            gloss("H68", "stone")};
}

// The key is both the row name and the way back to the frame, since the test looks up its current
// data tag here. Every frame except the three-gloss board has a flaw that must keep a question
// from opening. For example, " House" trimmed and lowercased equals "house", so H1004 would have
// two glosses that read as right.
const std::map<QString, Frame>& frames()
{
    // Static, so the reference a caller takes stays valid after the call.
    static const std::map<QString, Frame> table = {
        {"a board of three glosses", board()},
        {"one gloss beside the prompt", {word("H1004", "בַּיִת"), gloss("H1004", "house")}},
        {"the own gloss unseen", {word("H1004", "בַּיִת"), gloss("H4325", "water"), gloss("H68", "stone")}},
        {"glosses differing only in case and spaces",
         {word("H1004", "בַּיִת"), gloss("H1004", "house"), gloss("H4325", " House")}},
        {"one lexical id twice",
         {word("H1004", "בַּיִת"), gloss("H1004", "house"), gloss("H68", "stone"),
          buaBuaBubble("H1004", "house", false, "hebrew", "H1004#2")}},
        {"a Greek gloss on the board",
         {word("H1004", "בַּיִת"), gloss("H1004", "house"), buaBuaBubble("G3056", "word", false, "greek")}},
        {"a doubled bubble id", {word("H1004", "בַּיִת"), gloss("H1004", "house"), gloss("H1004", "stone")}},
        {"a blank prompt", {word("H1004", "  "), gloss("H1004", "house"), gloss("H68", "stone")}},
        {"a gloss outside the inventory",
         {word("H1004", "בַּיִת"), gloss("H1004", "house"), gloss("H9999", "tent")}},
    };
    return table;
}

// It stops through qFatal because QVERIFY leaves with a bare return, which a function returning an
// adapter cannot use.
BuaBuaScoringAdapter opened(const BuaBuaLexicalInventory& inventory)
{
    std::optional<BuaBuaScoringAdapter> adapter =
        BuaBuaScoringAdapter::begin(inventory, "s:leg0:H1004:prompt", board(), false, "H1004:prompt");
    if (!adapter)
        qFatal("the board opened no question");
    return *adapter;
}

} // namespace

class TestBuaBuaScoringQuestion : public QObject {
    Q_OBJECT
private slots:
    void opensOnlyOnAFairFrame_data();
    void opensOnlyOnAFairFrame();
    void changedBoardInvalidates_data();
    void changedBoardInvalidates();
    void firstResponseIsFinal();

private:
    BuaBuaLexicalInventory m_inventory = BuaBuaFixtureAssets().inventory();
};

void TestBuaBuaScoringQuestion::opensOnlyOnAFairFrame_data()
{
    QTest::addColumn<bool>("opens");
    // The expected verdict comes from the name alone, so renaming the three-gloss entry in
    // frames() without changing this line would make its row expect no question.
    for (const auto& [name, frame] : frames())
        QTest::newRow(name.toUtf8().constData()) << (name == QLatin1String("a board of three glosses"));
}

void TestBuaBuaScoringQuestion::opensOnlyOnAFairFrame()
{
    QFETCH(bool, opens);
    const Frame& frame = frames().at(QString::fromUtf8(QTest::currentDataTag()));
    const auto adapter = BuaBuaScoringAdapter::begin(m_inventory, "s:leg0:H1004:prompt", frame, false, "H1004:prompt");
    QCOMPARE(adapter.has_value(), opens);
    // Rows that expect no question end here; the checks below run for the three-gloss board only.
    if (!adapter)
        return;
    const BuaBuaScoringQuestion& question = adapter->question();
    QCOMPARE(question.targetId(), QStringLiteral("H1004"));
    QCOMPARE(question.language(), QStringLiteral("hebrew"));
    QCOMPARE(question.choices().size(), size_t(3));
    // Choices keep the order of the frame, so water comes first although house is the answer.
    QCOMPARE(question.choices().front().bubbleId, QStringLiteral("H4325:answer"));
    // A gloss bubble is never a prompt.
    QVERIFY(!BuaBuaScoringAdapter::begin(m_inventory, "s:leg0:H1004:answer", frame, false, "H1004:answer"));
}

void TestBuaBuaScoringQuestion::changedBoardInvalidates_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a gloss left the frame") << 0;
    QTest::newRow("a gloss joined the frame") << 1;
    QTest::newRow("the prompt left the frame") << 2;
    QTest::newRow("a gloss reads otherwise") << 3;
}

void TestBuaBuaScoringQuestion::changedBoardInvalidates()
{
    QFETCH(int, change);
    BuaBuaScoringAdapter adapter = opened(m_inventory);
    // Changes 0 and 3 hit different glosses: erasing index 1 removes water, a wrong choice, while
    // index 2 is the answer itself. "house" becoming "House" is enough to invalidate, so an open
    // question compares the exact text, although case is ignored when deciding whether two glosses
    // are too alike to open one.
    Frame next = board();
    if (change == 0)
        next.erase(next.begin() + 1);
    else if (change == 1)
        next.push_back(gloss("H2719", "sword"));
    else if (change == 2)
        next.erase(next.begin());
    else
        next[2].text = QStringLiteral("House");
    adapter.observeFrame(next);
    QVERIFY(adapter.question().invalidated());
    // The answer tap on the board as it was gives nothing, and the question stays invalidated.
    QVERIFY(!adapter.submit("H1004:answer", board()));
    QVERIFY(adapter.question().invalidated());

    // The same frame again, or one that only moved prompts, keeps it open.
    BuaBuaScoringAdapter steady = opened(m_inventory);
    // The added bubble is a prompt, and prompts other than the question's own are not part of what
    // it watches, so the choices are still the same three.
    Frame moved = board();
    moved.push_back(word("H2719", "חֶרֶב"));
    steady.observeFrame(board());
    steady.observeFrame(moved);
    QVERIFY(!steady.question().invalidated());
}

void TestBuaBuaScoringQuestion::firstResponseIsFinal()
{
    BuaBuaScoringAdapter adapter = opened(m_inventory);
    // A tap on no choice leaves it open.
    QVERIFY(!adapter.submit("H68:prompt", board()));
    // The target is H1004, so the gloss of H68 is a wrong choice, and it is now the recorded one.
    const auto wrong = adapter.submit("H68:answer", board());
    QVERIFY(wrong);
    QVERIFY(!wrong->correct);
    QVERIFY(!wrong->assisted);
    // Marking after the answer must change nothing, or help given later would alter a response
    // already made.
    adapter.question().markAssisted();
    // A second submit hands back the stored first response instead of nothing, even though this
    // tap names the right gloss.
    const auto again = adapter.submit("H1004:answer", board());
    QCOMPARE(again->choice, wrong->choice);
    QVERIFY(!adapter.question().assisted());
    // Compared as text, so the order of the keys is checked along with their values. The first
    // choice is still H68:answer, and the later tap on H1004:answer leaves no trace.
    QCOMPARE(QString::fromUtf8(encodeScoringJsonUtf8(adapter.question().toJson())),
             QStringLiteral("{\"boundaryVersion\":\"bua-bua-question-v1\",\"presentationId\":\"s:leg0:H1004:prompt\","
                            "\"promptBubbleId\":\"H1004:prompt\",\"targetId\":\"H1004\",\"language\":\"hebrew\","
                            "\"repeatExposure\":false,\"assisted\":false,\"invalidated\":false,\"choices\":["
                            "{\"bubbleId\":\"H4325:answer\",\"lexicalId\":\"H4325\",\"label\":\"water\"},"
                            "{\"bubbleId\":\"H1004:answer\",\"lexicalId\":\"H1004\",\"label\":\"house\"},"
                            "{\"bubbleId\":\"H68:answer\",\"lexicalId\":\"H68\",\"label\":\"stone\"}],"
                            "\"firstChoiceBubbleId\":\"H68:answer\"}"));

    // Assisted before the answer: the response says so.
    BuaBuaScoringAdapter helped = opened(m_inventory);
    // The flag is copied into the response on submit, so it has to be set before the answer.
    helped.question().markAssisted();
    const auto right = helped.submit("H1004:answer", board());
    QVERIFY(right->correct);
    QVERIFY(right->assisted);
}

ZYV_QTEST_GUILESS_MAIN(TestBuaBuaScoringQuestion)
} // namespace tst_bua_bua_scoring_question
#include "tst_bua_bua_scoring_question.moc"
