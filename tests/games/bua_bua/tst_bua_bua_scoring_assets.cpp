// BUA-BUA's three scoring readers over assets made to measure and pinned by their own digests:
// every rule that refuses a file, the unit listed under two languages, and the ambiguous prompts.
#include "bua_bua_scoring_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "support/test_main.h"

#include <QTest>

#include <map>

using namespace zyv;
using namespace zyv::test;

namespace {

using Mutation = std::function<void(BuaBuaFixtureAssets&)>;

// Hands out a reference into the rules, so an assignment to a slot changes the asset in place. A
// binding is a positional array whose slots follow the order of its diagnostic: slot 0 is the
// language letter, slot 7 the prompt group and slot 9 the list of exclusions. The subscript
// inserts a null entry for an unknown unit instead of failing, so a mistyped id would add a
// binding rather than edit one.
json& bindingOf(BuaBuaFixtureAssets& a, const char* unit)
{
    return a.rules["entries"][unit];
}

// The keys are the row names of refusesFiles_data(), and refusesFiles() finds its mutation by the
// tag of the current row. A new case therefore needs both an entry here and a row there with
// exactly the same name; an entry without a row is never run.
const std::map<QString, Mutation>& mutations()
{
    // Edits to the JSON end in seal(), so that the pinned digests match again and the refusal
    // comes from the rule under test. Edits to the text fields leave seal() out, because there the
    // mismatch with the pin is itself the case. The corpus case seals first and changes the pin
    // afterwards, so that rules and pin disagree.
    static const std::map<QString, Mutation> table = {
        {"baseline key of another field", [](auto& a) { a.baseline["weights"]["H:morphology:H1"] = 1; a.seal(); }},
        {"baseline key of four parts", [](auto& a) { a.baseline["weights"]["H:vocabulary:H1:x"] = 1; a.seal(); }},
        {"baseline key of another letter", [](auto& a) { a.baseline["weights"]["X:vocabulary:H1"] = 1; a.seal(); }},
        {"baseline of another id", [](auto& a) { a.baseline["id"] = "baseline-phase1-identity-v1"; a.seal(); }},
        {"baseline text changed", [](auto& a) { a.baselineText.append(' '); }},
        {"rules with one added space", [](auto& a) { a.rulesText.insert(1, ' '); }},
        {"rules of another policy", [](auto& a) { a.rules["policy"] = "bua-bua-source-review-v2"; a.seal(); }},
        {"rules open for admission", [](auto& a) { a.rules["admission"] = "open"; a.seal(); }},
        {"rules of another corpus",
         [](auto& a) { a.seal(); a.pins.corpus = QString(64, QLatin1Char('f')); }},
        {"rules missing a unit", [](auto& a) { a.rules["entries"].erase("H68"); a.seal(); }},
        {"rules placing a Hebrew unit in Greek", [](auto& a) { bindingOf(a, "H68")[0] = "G"; a.seal(); }},
        {"rules with a unit of no language", [](auto& a) { bindingOf(a, "H68")[0] = "X"; a.seal(); }},
        {"review of an excluded unit",
         [](auto& a) {
             // The review added next has matching alternatives and witnesses, so the exclusion in
             // slot 9 is what makes it invalid.
             bindingOf(a, "H68")[9] = json::array({"blank_lemma_or_gloss"});
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"H2719"}, json::array({buaBuaWitness({"H2719"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"witnesses one alternative short",
         [](auto& a) {
             // The units named by the witnesses, taken together, must be exactly the alternatives.
             // Here the alternatives are H2719 and H1004 but the only witness names H2719, which
             // leaves H1004 without one.
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"H2719", "H1004"}, json::array({buaBuaWitness({"H2719"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"witnesses one alternative long",
         [](auto& a) {
             // The opposite direction of the same rule: the witness names H1004, which is not
             // among the alternatives.
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"H2719"}, json::array({buaBuaWitness({"H2719", "H1004"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"review naming its own unit",
         [](auto& a) {
             // Alternatives and witness agree with each other here, so only the reference of H68
             // to itself is left to refuse.
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"H68"}, json::array({buaBuaWitness({"H68"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"review naming a unit of another language",
         [](auto& a) {
             // G3056 is a unit of the inventory, but a Greek one, while H68 is Hebrew. Being known
             // is not enough: an alternative must share the language of the reviewed unit.
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"G3056"}, json::array({buaBuaWitness({"G3056"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"review without witnesses",
         [](auto& a) { a.rules["finalAlternativeReviews"]["H68"] = buaBuaReview({"H2719"}, json::array()); a.seal(); }},
        {"witness digest in upper case",
         [](auto& a) {
             json witness = buaBuaWitness({"H2719"}, "stone", "אֶבֶן");
             // The length and the digits are those of a SHA-256 in hex, so the case of the letters
             // alone decides.
             witness["witnessSha256"] = std::string(64, 'A');
             a.rules["finalAlternativeReviews"]["H68"] = buaBuaReview({"H2719"}, json::array({witness}));
             a.seal();
         }},
        {"witnesses repeating a conflicting gloss",
         [](auto& a) {
             // The two witnesses together cover both alternatives, so coverage holds and only the
             // gloss "stone" appearing twice breaks a rule. The accepted review in
             // loadsAssetsThatHoldEveryRule() uses "stone" and "rock" instead.
             a.rules["finalAlternativeReviews"]["H68"] =
                 buaBuaReview({"H2719", "H1004"}, json::array({buaBuaWitness({"H2719"}, "stone", "אֶבֶן"),
                                                               buaBuaWitness({"H1004"}, "stone", "אֶבֶן")}));
             a.seal();
         }},
        {"witness of another decision",
         [](auto& a) {
             json witness = buaBuaWitness({"H2719"}, "stone", "אֶבֶן");
             witness["decision"] = "include";
             a.rules["finalAlternativeReviews"]["H68"] = buaBuaReview({"H2719"}, json::array({witness}));
             a.seal();
         }},
        {"catalog text changed", [](auto& a) { a.catalogText.append('\n'); }},
        {"catalog of another baseline",
         [](auto& a) { a.catalog["baselineChecksum"] = std::string(64, '0'); a.seal(); }},
        {"catalog entry outside the inventory",
         [](auto& a) { a.catalog["entries"]["hebrew:H9999"] = {{"prompt", "x"}, {"answer", "y"}}; a.seal(); }},
    };
    return table;
}

} // namespace

// Each test builds its own fixture assets, so a change made in one cannot reach another. Qt Test
// calls the slots ending in _data to fill the rows for the slot of the same name without the
// suffix.
class TestBuaBuaScoringAssets : public QObject {
    Q_OBJECT
private slots:
    void loadsAssetsThatHoldEveryRule();
    void readsRulesOfAnyLayout_data();
    void readsRulesOfAnyLayout();
    void refusesFiles_data();
    void refusesFiles();
    void unitUnderTwoLanguagesIsLeftOut();
    void promptsAmbiguousInOneLanguageOnly();
};

// The counterpart of the refusals: one set of assets with a review that satisfies the rules must
// load, and what was read is checked through the accessors of all three readers.
void TestBuaBuaScoringAssets::loadsAssetsThatHoldEveryRule()
{
    BuaBuaFixtureAssets assets;
    // H2719 is named by both witnesses, which is allowed: only the union of their units has to
    // equal the alternatives, and a gloss may not repeat.
    assets.rules["finalAlternativeReviews"]["H68"] =
        buaBuaReview({"H2719", "H1004"}, json::array({buaBuaWitness({"H2719"}, "stone", "אֶבֶן"),
                                                      buaBuaWitness({"H1004", "H2719"}, "rock", "אֶבֶן")}));
    assets.seal();
    const BuaBuaScoringSemantics semantics = assets.semantics();
    QCOMPARE(semantics.inventory().languageOf("H4430"), QStringLiteral("aramaic"));
    QCOMPARE(semantics.inventory().languageOf("G3056"), QStringLiteral("greek"));
    // Equal counts show that no unit of the inventory is left without a binding.
    QCOMPARE(semantics.sources().bindingCount(), semantics.inventory().size());
    QCOMPARE(semantics.canonicalPair("H1004")->answer, QStringLiteral("house"));
    const BuaBuaFinalAlternativeReview* review = semantics.sources().review("H68");
    QVERIFY(review);
    // The alternatives were given as H2719, H1004 and come back sorted, so callers don't depend on
    // the order in the file.
    QCOMPARE(review->alternatives, QStringList({"H1004", "H2719"}));
    QCOMPARE(review->witnesses.size(), size_t(2));
    QCOMPARE(semantics.sources().reviewDigest(), QStringLiteral("review"));
    // The diagnostics carry the review flags after the fields, in this order.
    const json diagnostic = semantics.sources().binding("H68")->diagnostic();
    // Compared as encoded text rather than as JSON values, so that a change in the order of the
    // keys fails too. The two placeholders take the fixture's digests of 64 b's and 64 c's.
    QCOMPARE(QString::fromUtf8(encodeScoringJsonUtf8(diagnostic)),
             QStringLiteral("{\"language\":\"H\",\"lexiconId\":104,\"sourceIndex\":4,\"classifierId\":0,"
                            "\"sourceSystem\":\"OT_LEXICON\",\"sourceRecordSha256\":\"%1\",\"definitionSha256\":\"%2\","
                            "\"promptGroup\":null,\"sharedGlossGroup\":null,\"exclusions\":[],"
                            "\"senseEquivalenceReviewed\":false,\"approvedMembership\":null,\"approvedContribution\":null}")
                 .arg(QString(64, 'b'), QString(64, 'c')));
    QCOMPARE_JSON(review->diagnostic().at("witnesses").at(0).at("decision"),
             json("exclude_complete_response_when_conflicting_gloss_is_rendered"));
}

// The strings are matched literally in readsRulesOfAnyLayout(). "tool" has no branch there and
// keeps the text as first encoded, so a misspelled layout would silently repeat that case.
void TestBuaBuaScoringAssets::readsRulesOfAnyLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("as the tool writes") << "tool";
    QTest::newRow("indented") << "indented";
    QTest::newRow("escaped text") << "escaped text";
    QTest::newRow("review keys swapped") << "review keys swapped";
}

// The rules in the fixture's order of keys, in the shipped file's, and laid out otherwise read the same.
void TestBuaBuaScoringAssets::readsRulesOfAnyLayout()
{
    QFETCH(QString, layout);
    BuaBuaFixtureAssets assets;
    // Gives the prompt group a value, so that the comparison at the end covers a filled optional
    // and not just null.
    assets.rules["entries"]["H68"][7] = "stone";
    assets.rules["finalAlternativeReviews"]["H68"] =
        buaBuaReview({"H2719", "H1004"}, json::array({buaBuaWitness({"H2719"}, "stone", "אֶבֶן"),
                                                      buaBuaWitness({"H1004", "H2719"}, "rock", "אֶבֶן")}));
    assets.seal();
    // The expected sources come from the fixture's own text, and the same inventory is used for
    // both readings, so the layout of the rules is the only difference.
    const BuaBuaLexicalInventory inventory = assets.inventory();
    const BuaBuaScoringSources expected = assets.sources();

    json rules = json::object();   // the digests before the entries, as the tool writes them
    for (const char* key : {"schema", "policy", "admission", "baselineChecksum", "catalogChecksum", "resourceSha256",
                            "reviewSha256", "answerReviewSha256", "entries", "finalAlternativeReviews"})
        rules[key] = assets.rules.at(key);
    QByteArray text = encodeScoringJsonUtf8(rules) + '\n';
    if (layout == "indented") {
        text = QByteArray::fromStdString(rules.dump(2));
    } else if (layout == "escaped text") {
        text.replace("\"rock\"", "\"r\\u006fck\"");
    } else if (layout == "review keys swapped") {
        json& review = rules["finalAlternativeReviews"]["H68"];
        // The new object is complete, with copies of both values, before it replaces the one that
        // review refers to.
        review = json::object({{"witnesses", review.at("witnesses")}, {"alternatives", review.at("alternatives")}});
        text = encodeScoringJsonUtf8(rules);
    }
    // The pin covers the exact bytes, so each layout needs its own digest. Without this step a
    // changed layout would be refused as unpinned, as the case with one added space is, before its
    // content could be compared.
    BuaBuaScoringPins pins = assets.pins;
    pins.sourceRules = crypto::sha256Hex(text);
    const BuaBuaScoringSources read = BuaBuaScoringSources::fromJson(text, inventory, pins);

    QCOMPARE(read.boundUnitIds(), expected.boundUnitIds());
    for (const QString& unit : expected.boundUnitIds()) {
        QCOMPARE_JSON(read.binding(unit)->diagnostic(), expected.binding(unit)->diagnostic());
        // Compares presence first: when only one side has a review the test stops here, so the
        // dereferences below never meet a null pointer.
        QCOMPARE(bool(read.review(unit)), bool(expected.review(unit)));
        if (expected.review(unit))
            QCOMPARE_JSON(read.review(unit)->diagnostic(), expected.review(unit)->diagnostic());
    }
    QCOMPARE(read.reviewCount(), expected.reviewCount());
    QCOMPARE(read.reviewDigest(), expected.reviewDigest());
    QCOMPARE(read.answerReviewDigest(), expected.answerReviewDigest());
    QCOMPARE(read.binding("H68")->promptGroup, std::optional<QString>("stone"));
    QCOMPARE(read.review("H68")->witnesses.at(1).conflictingGloss, QStringLiteral("rock"));
}

// Pairs each mutation with the message its refusal must carry. The prefix of the constant tells
// which reader has to refuse: the inventory for the baseline, the sources for the rules, the
// semantics for the catalog.
void TestBuaBuaScoringAssets::refusesFiles_data()
{
    QTest::addColumn<QString>("message");
    const auto row = [](const char* name, const QString& message) { QTest::newRow(name) << message; };
    row("baseline key of another field", BuaBuaLexicalInventory::kAmbiguous);
    row("baseline key of four parts", BuaBuaLexicalInventory::kAmbiguous);
    row("baseline key of another letter", BuaBuaLexicalInventory::kAmbiguous);
    row("baseline of another id", BuaBuaLexicalInventory::kUnsupported);
    row("baseline text changed", BuaBuaLexicalInventory::kUnpinned);
    row("rules with one added space", BuaBuaScoringSources::kUnpinned);
    row("rules of another policy", BuaBuaScoringSources::kUnsupported);
    row("rules open for admission", BuaBuaScoringSources::kUnsupported);
    row("rules of another corpus", BuaBuaScoringSources::kUnsupported);
    row("rules missing a unit", BuaBuaScoringSources::kIncomplete);
    // Both language cases give the same message: a binding's letter has to agree with the language
    // the inventory holds for that unit, whether the wrong letter is a known language or not.
    row("rules placing a Hebrew unit in Greek", BuaBuaScoringSources::kOutsideInventory);
    row("rules with a unit of no language", BuaBuaScoringSources::kOutsideInventory);
    row("review of an excluded unit", BuaBuaScoringSources::kInvalidReview);
    row("witnesses one alternative short", BuaBuaScoringSources::kInvalidReview);
    row("witnesses one alternative long", BuaBuaScoringSources::kInvalidReview);
    row("review naming its own unit", BuaBuaScoringSources::kInvalidReview);
    row("review naming a unit of another language", BuaBuaScoringSources::kInvalidReview);
    row("review without witnesses", BuaBuaScoringSources::kInvalidReview);
    row("witness digest in upper case", BuaBuaScoringSources::kInvalidWitness);
    row("witnesses repeating a conflicting gloss", BuaBuaScoringSources::kInvalidWitness);
    row("witness of another decision", BuaBuaScoringSources::kInvalidWitness);
    row("catalog text changed", BuaBuaScoringSemantics::kUnpinned);
    row("catalog of another baseline", BuaBuaScoringSemantics::kUnsupported);
    row("catalog entry outside the inventory", BuaBuaScoringSemantics::kOutsideInventory);
}

void TestBuaBuaScoringAssets::refusesFiles()
{
    QFETCH(QString, message);
    BuaBuaFixtureAssets assets;
    // A row without a mutation makes at() throw std::out_of_range, which the handler below does
    // not catch, so a mismatch of names cannot pass as a refusal.
    mutations().at(QString::fromLatin1(QTest::currentDataTag()))(assets);
    try {
        // Building the semantics reads the baseline, the rules and the catalog, so one call
        // reaches the refusals of all three readers.
        assets.semantics();
        QFAIL("the assets loaded");
    } catch (const ScoringFormatError& error) {
        // Comparing the message matters: assets refused for some other reason than the intended
        // one must fail the test.
        QCOMPARE(error.message(), message);
    }
}

// A unit id listed under two languages has no single language, so the inventory drops it
// altogether instead of choosing one. Rules and catalog that still mention it are refused; once
// its entries are removed and the assets sealed again, they load.
void TestBuaBuaScoringAssets::unitUnderTwoLanguagesIsLeftOut()
{
    std::vector<BuaBuaFixtureUnit> units = buaBuaFixtureUnits();
    units.push_back({"H", "H3605", "כֹּל", "all"});
    units.push_back({"A", "H3605", "כֹּל", "all"});
    BuaBuaFixtureAssets assets(units);
    // Its two bindings name a unit the inventory does not hold.
    QVERIFY_THROWS_EXCEPTION(ScoringFormatError, assets.sources());
    assets.rules["entries"].erase("H3605");
    // Catalog keys carry the language, so the unit has two entries to remove here, while the rules
    // are keyed by the unit id alone.
    assets.catalog["entries"].erase("hebrew:H3605");
    assets.catalog["entries"].erase("aramaic:H3605");
    assets.seal();
    const BuaBuaScoringSemantics semantics = assets.semantics();
    QCOMPARE(semantics.inventory().languageOf("H3605"), QString());
    // Both added rows are gone, not just the second, hence two fewer than the units listed.
    QCOMPARE(semantics.inventory().size(), qsizetype(units.size() - 2));
    QCOMPARE(semantics.inventory().languageOf("H1004"), QStringLiteral("hebrew"));
}

// A prompt is ambiguous when units of one language give it different glosses. Keys have the form
// language:prompt, so the same spelling in Hebrew and Aramaic makes two separate prompts, and a
// second unit with an identical gloss adds no second answer.
void TestBuaBuaScoringAssets::promptsAmbiguousInOneLanguageOnly()
{
    std::vector<BuaBuaFixtureUnit> units = buaBuaFixtureUnits();
    units.push_back({"H", "H1005", "בַּיִת", "home"});   // a second gloss of a Hebrew prompt
    units.push_back({"G", "G1", "λόγος", "word"});      // the same gloss again: one answer only
    // The index relies on the order of buaBuaFixtureUnits(); units are appended above, which
    // leaves it valid, but inserting one earlier in the fixture would change a different word.
    units[6].answer = QStringLiteral("monarch");         // Aramaic מֶלֶךְ beside Hebrew מֶלֶךְ "king"
    const BuaBuaScoringSemantics semantics = BuaBuaFixtureAssets(units).semantics();
    QVERIFY(semantics.isAmbiguousPrompt(QStringLiteral("hebrew:בַּיִת")));
    QVERIFY(!semantics.isAmbiguousPrompt(QStringLiteral("greek:λόγος")));
    // One prompt text with a gloss of its own in each of two languages is not ambiguous.
    QVERIFY(!semantics.isAmbiguousPrompt(QStringLiteral("hebrew:מֶלֶךְ")));
    QVERIFY(!semantics.isAmbiguousPrompt(QStringLiteral("aramaic:מֶלֶךְ")));
    // Of the prompts set up here only the Hebrew one with "house" and "home" counts, which also
    // rules out ambiguous keys not asked about above.
    QCOMPARE(semantics.ambiguousPromptKeys().size(), qsizetype(1));
}

ZYV_QTEST_GUILESS_MAIN(TestBuaBuaScoringAssets)
#include "tst_bua_bua_scoring_assets.moc"
