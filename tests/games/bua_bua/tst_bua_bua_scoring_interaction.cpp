// BUA-BUA's scoring interaction fed taps and frames as the screen feeds them: which taps open and
// answer questions, repeat exposure and assistance, legs, and the observed task demand.
#include "bua_bua_scoring_fixture.h"
#include "games/bua_bua/bua_bua_scoring_interaction.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_bua_bua_scoring_interaction {

namespace {

using Frame = std::vector<BuaBuaRenderedBubble>;

std::vector<BuaBuaPair> legPairs()
{
    return {buaBuaPair("H1004", "בַּיִת", "house"), buaBuaPair("H4325", "מַיִם", "water"),
            buaBuaPair("H68", "אֶבֶן", "stone"), buaBuaPair("H2719", "חֶרֶב", "sword")};
}

BuaBuaRenderedBubble word(const char* id)
{
    for (const BuaBuaPair& pair : legPairs())
        if (pair.id == QLatin1String(id))
            return buaBuaBubble(id, pair.prompt, true);
    return {};
}

BuaBuaRenderedBubble gloss(const char* id)
{
    for (const BuaBuaPair& pair : legPairs())
        if (pair.id == QLatin1String(id))
            return buaBuaBubble(id, pair.answer, false);
    return {};
}

Frame board()
{
    return {word("H1004"), gloss("H4325"), gloss("H1004"), word("H68"), gloss("H68")};
}

struct Game {
    BuaBuaScoringSemantics semantics = BuaBuaFixtureAssets().semantics();
    BuaBuaPuzzle puzzle = buaBuaScheduledPuzzle(legPairs());
    BuaBuaScoringInteraction interaction{semantics.inventory(), "bua-bua-1", semantics.audit(puzzle)};

    // The first tap of a selection, and the second.
    void open(const QString& bubble, const Frame& frame = board()) { interaction.tap(bubble, frame, {}, true); }
    std::optional<BuaBuaScoringQuestion> answer(const QString& bubble, const Frame& frame = board())
    {
        return interaction.tap(bubble, frame, {}, false);
    }
};

} // namespace

class TestBuaBuaScoringInteraction : public QObject {
    Q_OBJECT
private slots:
    void wordThenGlossIsAnswered();
    void onlyPromptFirstTapsOpen();
    void aBubbleOpensOncePerLeg();
    void earlierPairFeedbackAssists();
    void repeatExposure();
    void anLxxAnswerIsNoChoice();
    void boardsThatOpenNothing_data();
    void boardsThatOpenNothing();
    void taskDemandRecord();
};

void TestBuaBuaScoringInteraction::wordThenGlossIsAnswered()
{
    Game g;
    g.open("H1004:prompt");
    QVERIFY(g.interaction.openQuestion());
    QVERIFY(g.interaction.promptTiming());
    const auto question = g.answer("H68:answer");
    QVERIFY(question);
    QVERIFY(!question->response()->correct);
    QCOMPARE(question->presentationId(), QStringLiteral("bua-bua-1:leg0:H1004:prompt"));
    QVERIFY(!g.interaction.openQuestion());
    const BuaBuaScoringObservation* observation = g.interaction.lastObservation();
    QVERIFY(observation);
    QCOMPARE(observation->promptCharacterCount, int(QStringLiteral("בַּיִת").toUcs4().size()));
    // Never shown on screen, so its timing says it never loaded.
    QVERIFY(observation->timing.reasons.contains("loading"));
    QVERIFY(observation->pool.containsGlossTarget("H1004", "hebrew"));
}

void TestBuaBuaScoringInteraction::onlyPromptFirstTapsOpen()
{
    Game g;
    g.open("H1004:answer");
    QVERIFY(!g.interaction.openQuestion());
    QVERIFY(!g.answer("H1004:prompt"));
    QVERIFY(!g.interaction.lastObservation());

    // A second tap on another word abandons the question.
    g.open("H68:prompt");
    QVERIFY(g.interaction.openQuestion());
    QVERIFY(!g.answer("H1004:prompt"));
    QVERIFY(!g.interaction.openQuestion());
    QVERIFY(!g.interaction.lastObservation());
}

void TestBuaBuaScoringInteraction::aBubbleOpensOncePerLeg()
{
    Game g;
    g.open("H1004:prompt");
    QVERIFY(g.answer("H68:answer"));
    g.open("H1004:prompt");
    QVERIFY(!g.interaction.openQuestion());
    g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
    g.open("H1004:prompt");
    QVERIFY(g.interaction.openQuestion());
    QCOMPARE(g.interaction.openQuestion()->presentationId(), QStringLiteral("bua-bua-1:leg1:H1004:prompt"));
}

void TestBuaBuaScoringInteraction::earlierPairFeedbackAssists()
{
    Game g;
    // Marks only for a resolved pair whose matched flag tells the truth about its two ids.
    g.interaction.recordPairFeedback("H68", "hebrew", true, "H2719");
    g.interaction.recordPairFeedback("H68", "greek", false, "H2719");
    g.open("H68:prompt");
    QVERIFY(!g.interaction.openQuestion()->assisted());
    g.interaction.abandon();

    g.interaction.recordPairFeedback("H68", "hebrew", false, "H2719");
    // The word itself was tried.
    g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
    g.open("H68:prompt");
    QVERIFY(g.interaction.openQuestion()->assisted());
    QVERIFY(g.interaction.promptTiming()->assisted());
    // One of its choices was tried.
    g.open("H1004:prompt");
    QVERIFY(g.interaction.openQuestion()->assisted());
    const auto answered = g.answer("H1004:answer");
    QVERIFY(answered->response()->assisted);
    QCOMPARE(g.interaction.lastObservation()->priorBoardFeedback, QStringList({"prior_pair_mismatch"}));
    // A board without tried words is not assisted.
    const Frame fresh = {word("H1004"), gloss("H1004"), gloss("H4325")};
    g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
    g.open("H1004:prompt", fresh);
    QVERIFY(!g.interaction.openQuestion()->assisted());
}

void TestBuaBuaScoringInteraction::repeatExposure()
{
    Game g;
    g.interaction.observeFrame(board());
    g.open("H4325:prompt", {word("H4325"), gloss("H4325"), gloss("H68")});
    // Its gloss was rendered in the first frame, and still is: the first sight.
    QVERIFY(!g.interaction.openQuestion()->repeatExposure());
    g.interaction.abandon();

    // A copy of the word rendered earlier and now gone makes it a repeat.
    g.interaction.observeFrame({buaBuaBubble("H2719", "חֶרֶב", true, "hebrew", "H2719#2"), gloss("H68")});
    g.open("H2719:prompt", {word("H2719"), gloss("H2719"), gloss("H68")});
    QVERIFY(g.interaction.openQuestion()->repeatExposure());

    // Selected once before (above), the same word is a repeat on the next leg too.
    g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
    g.open("H4325:prompt", {word("H4325"), gloss("H4325"), gloss("H68")});
    QVERIFY(g.interaction.openQuestion()->repeatExposure());
}

// A Greek word and its Hebrew equivalent on the board beside the glosses: the Hebrew word is no
// answer to what a word means, so the question's choices are the glosses alone, and a tap on it
// leaves the question unanswered rather than recording a choice the question never had.
void TestBuaBuaScoringInteraction::anLxxAnswerIsNoChoice()
{
    BuaBuaPair lxx = buaBuaPair("lxx:3056", "λόγος", "דָּבָר", BiblicalLanguage::greek);
    lxx.answerLanguage = BiblicalLanguage::hebrew;
    lxx.source = QStringLiteral("lxx");
    std::vector<BuaBuaPair> pairs = legPairs();
    pairs.push_back(lxx);
    Game g;
    g.puzzle = buaBuaScheduledPuzzle(pairs);
    g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
    QVERIFY(!g.interaction.support().supportedPairs().contains(lxx.id));
    Frame frame = board();
    frame.insert(frame.begin() + 2, {"lxx:3056:answer", lxx.id, lxx.answer, false, "greek", QStringLiteral("hebrew")});
    frame.push_back({"lxx:3056:prompt", lxx.id, lxx.prompt, true, "greek", QStringLiteral("hebrew")});

    // The same choices as on the board without the LXX pair.
    g.open("H1004:prompt", frame);
    QVERIFY(g.interaction.openQuestion());
    QStringList choices;
    for (const BuaBuaScoringChoice& choice : g.interaction.openQuestion()->choices())
        choices << choice.bubbleId;
    QCOMPARE(choices, QStringList({"H4325:answer", "H1004:answer", "H68:answer"}));
    // The tap on the Hebrew word: nothing answered, nothing observed, the question closed.
    QVERIFY(!g.answer("lxx:3056:answer", frame));
    QVERIFY(!g.interaction.lastObservation());
    QVERIFY(!g.interaction.openQuestion());

    // A wrong gloss on that board is a wrong answer among the glosses.
    g.open("H68:prompt", frame);
    const auto wrong = g.answer("H1004:answer", frame);
    QVERIFY(wrong && wrong->response());
    QVERIFY(!wrong->response()->correct);
    QCOMPARE(int(wrong->choices().size()), 3);
    QCOMPARE_JSON(g.interaction.lastObservation()->taskDemand()->at("choiceIds"), json::array({"H1004", "H4325", "H68"}));
    // The LXX word itself opens nothing.
    g.open("lxx:3056:prompt", frame);
    QVERIFY(!g.interaction.openQuestion());
}

void TestBuaBuaScoringInteraction::boardsThatOpenNothing_data()
{
    QTest::addColumn<int>("board");
    QTest::newRow("a gloss of an unsupported pair") << 0;
    QTest::newRow("a doubled bubble id") << 1;
    QTest::newRow("a non-canonical gloss text") << 2;
    // An English gloss of a word of another language could be taken for the answer, and a
    // question records the choices of its own language only.
    QTest::newRow("a gloss of a Greek word") << 3;
}

void TestBuaBuaScoringInteraction::boardsThatOpenNothing()
{
    QFETCH(int, board);
    Game g;
    if (board == 3) {
        // The Greek pair is a supported pair of the leg.
        std::vector<BuaBuaPair> pairs = legPairs();
        pairs.push_back(buaBuaPair("G3056", "λόγος", "word", BiblicalLanguage::greek));
        g.puzzle = buaBuaScheduledPuzzle(pairs);
        g.interaction.replaceLeg(g.semantics.audit(g.puzzle));
        QVERIFY(g.interaction.support().supportedPairs().contains("G3056"));
    }
    g.open("H68:prompt", tst_bua_bua_scoring_interaction::board());
    QVERIFY(g.interaction.openQuestion());
    Frame frame = tst_bua_bua_scoring_interaction::board();
    if (board == 0)
        frame.push_back(buaBuaBubble("H3899", "bread", false));
    else if (board == 1)
        frame.push_back(gloss("H68"));
    else if (board == 2)
        frame[1].text = QStringLiteral("waters");
    else
        frame.push_back(buaBuaBubble("G3056", "word", false, "greek"));
    // The tap on this frame abandons the open question and opens none.
    g.open("H1004:prompt", frame);
    QVERIFY(!g.interaction.openQuestion());
    QVERIFY(!g.interaction.promptTiming());
}

void TestBuaBuaScoringInteraction::taskDemandRecord()
{
    Game g;
    g.interaction.tap("H1004:prompt", board(), {{"H68:answer", 2}, {"gone", 1}}, true);
    QVERIFY(g.answer("H1004:answer"));
    const json demand = *g.interaction.lastObservation()->taskDemand();
    QStringList keys;
    for (const auto& [key, value] : demand.items())
        keys << QString::fromStdString(key);
    QCOMPARE(keys, QStringList({"policy", "request", "upstreamPracticeSelection", "upstreamTargetDraw",
                                "upstreamLanguageSupport", "poolFingerprint", "targetId", "choiceIds", "choiceCount",
                                "renderedPromptCount", "renderedBubbleCount", "renderedExpansionCounts",
                                "boardExpansionCount", "priorBoardFeedback", "repeatExposure", "timingPhase",
                                "taskDemandPrior", "demandReviewed", "finalQuestionProbability"}));
    QCOMPARE_JSON(demand.at("choiceIds"), json::array({"H1004", "H4325", "H68"}));
    QCOMPARE_JSON(demand.at("renderedPromptCount"), json(2));
    QCOMPARE_JSON(demand.at("renderedBubbleCount"), json(5));
    QCOMPARE_JSON(demand.at("renderedExpansionCounts").at("H68:answer"), json(2));
    QCOMPARE_JSON(demand.at("renderedExpansionCounts").at("H1004:prompt"), json(0));
    QCOMPARE_JSON(demand.at("boardExpansionCount"), json(3));
    QCOMPARE_JSON(demand.at("request"), json(nullptr));   // the pool has no scope audit
    QCOMPARE_JSON(demand.at("poolFingerprint"), g.interaction.support().pool().record().at("poolFingerprint"));
}

ZYV_QTEST_GUILESS_MAIN(TestBuaBuaScoringInteraction)
} // namespace tst_bua_bua_scoring_interaction
#include "tst_bua_bua_scoring_interaction.moc"
