/*
 * Checks how morphology pool items and interpreter rows become parse rounds: tiles for the parts
 * of a code, steps for the tiles left open, and choices for those steps. Most tests go through
 * build or onlyRound, which hand a small fixture table and a seeded engine to
 * DikDukRoundSet::fromPool, then read the round back through tileRow, tileDimensions and stepOf.
 * The test class holds no data, so a test depends on its own pool and on the fixture rows alone.
 * The two realCorpus tests read the built corpus instead and skip when it is absent.
 */
#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "utils/morph_fixtures.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using zyv::test::morphRow;
using Dim = MorphLabelDimension;

namespace {

// The two word systems of the fixture rows. A step must report the system of the row it came from,
// so these strings are also expected values.
const QString kOt = QStringLiteral("OT_WORD");
const QString kNt = QStringLiteral("NT_WORD");

// Interpreter rows shaped as the corpus writes them (ids as the pinned table gives them where the
// code is pinned).
std::vector<MorphCodeInterpretation> fixtureRows()
{
    // Sets the id by hand after morphRow has built the row, because several tests compare a step's
    // interpretationId with these exact numbers.
    auto row = [](int64_t id, const QString& system, const char* raw, const QHash<QString, QString>& fields) {
        auto out = morphRow(system, QString::fromLatin1(raw), fields);
        out.id = id;
        return out;
    };
    // Tests share this table both for reading codes and as a source of choices, so a new row can
    // change results far from its own code. A third Aramaic part of speech, for instance, would
    // break the exact two choices expected in choicesApartByLabelKey.
    return {
        row(2885, kOt, "HVqp3ms", {{"lang", "H"}, {"langL", "Hebrew"}, {"pos", "V"}, {"posL", "Verb"}, {"stem", "q"},
                                   {"stemL", "Qal"}, {"tense", "p"}, {"tenseL", "Perfect"}, {"person", "3"},
                                   {"personL", "Third person"}, {"gender", "m"}, {"genderL", "Masculine"},
                                   {"number", "s"}, {"numberL", "Singular"}}),
        row(2700, kOt, "HVpp3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "p"}, {"stemL", "Piel"}, {"tense", "p"},
                                   {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        row(2850, kOt, "HVqi3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "i"}, {"tenseL", "Imperfect"},
                                   {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        row(239, kOt, "HC", {{"lang", "H"}, {"langL", "Hebrew"}, {"pos", "C"}, {"posL", "Conjunction"}}),
        row(2932, kOt, "HVqw3ms", {{"lang", "H"}, {"langL", "Hebrew"}, {"pos", "V"}, {"posL", "Verb"}, {"stem", "q"},
                                   {"stemL", "Qal"}, {"tense", "w"}, {"tenseL", "Sequential imperfect"},
                                   {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        // The whole compound's row spells the verb with its language letter: it covers no segment.
        row(6154, kOt, "HC/Vqw3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "w"}, {"person", "3"},
                                     {"gender", "m"}, {"number", "s"}}),
        row(1500, kOt, "HNcmsa", {{"lang", "H"}, {"pos", "N"}, {"posL", "Noun"}, {"proper", "c"}, {"gender", "m"},
                                  {"number", "s"}, {"state", "a"}}),
        row(60, kOt, "AVqp3ms", {{"lang", "A"}, {"langL", "Aramaic"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"},
                                 {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        // The one Aramaic part of speech beside the verb.
        row(1, kOt, "AC", {{"lang", "A"}, {"pos", "C"}, {"posL", "Conjunction"}}),
        // A second person labelled as the third but for case and spacing.
        row(2800, kOt, "HVqp2ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}, {"person", "2"},
                                   {"personL", "  THIRD   person "}, {"gender", "m"}, {"number", "s"}}),
        row(4291, kNt, "G:V-PAP-NSM", {{"lang", "G"}, {"langL", "Greek"}, {"pos", "V"}, {"posL", "Verb"},
                                       {"tense", "P"}, {"tenseL", "Present"}, {"voice", "A"}, {"voiceL", "Active"},
                                       {"mood", "P"}, {"moodL", "Participle"}, {"gender", "M"}, {"genderL", "Masculine"},
                                       {"number", "S"}, {"numberL", "Singular"}, {"case", "N"}, {"caseL", "Nominative"}}),
        row(4260, kNt, "G:V-PAI-3S", {{"lang", "G"}, {"pos", "V"}, {"tense", "P"}, {"voice", "A"}, {"mood", "I"},
                                      {"person", "3"}, {"number", "S"}}),
        row(4000, kNt, "G:V-AAI-3S", {{"lang", "G"}, {"pos", "V"}, {"tense", "A"}, {"voice", "A"}, {"mood", "I"},
                                      {"person", "3"}, {"number", "S"}}),
        row(3721, kNt, "G:P-1GS", {{"lang", "G"}, {"langL", "Greek"}, {"pos", "P"}, {"posL", "Personal pronoun"},
                                   {"person", "1"}, {"personL", "First person"}, {"number", "S"}, {"case", "G"}}),
        row(3720, kNt, "G:P-2GS", {{"lang", "G"}, {"pos", "P"}, {"person", "2"}, {"number", "S"}, {"case", "G"}}),
        row(3600, kNt, "G:N-GSF", {{"lang", "G"}, {"pos", "N"}, {"posL", "Noun"}, {"case", "G"}, {"number", "S"},
                                   {"gender", "F"}}),
        row(3560, kNt, "G:CONJ", {{"lang", "G"}, {"pos", "CONJ"}, {"posL", "Conjunction"}}),
        row(3561, kNt, "G:CONJ-N", {{"lang", "G"}, {"pos", "CONJ"}, {"posL", "Conjunction"}, {"proper", "N"}}),
        row(3400, kNt, "G:ADV", {{"lang", "G"}, {"pos", "ADV"}, {"posL", "Adverb"}}),
    };
}

// The code goes into answer and the word into prompt; detail is the reference that diagnostics
// print in brackets. The language stays Hebrew unless passed, whatever letter the code starts
// with.
StudyScopePoolItem item(const QString& id, const QString& code, BiblicalLanguage language = BiblicalLanguage::hebrew,
                        const QString& word = QStringLiteral("בָּרָא"))
{
    StudyScopePoolItem out;
    out.id = id;
    out.type = StudyScopePoolType::morphology;
    out.language = language;
    out.prompt = word;
    out.answer = code;
    out.detail = QStringLiteral("Gen 1:1");
    return out;
}

// Takes the items by value and moves them in, so callers may pass a temporary list or keep their
// own copy.
StudyScopePoolResult poolOf(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.type = StudyScopePoolType::morphology;
    pool.items = std::move(items);
    pool.minimumItems = 1;
    return pool;
}

// Wraps fromPool with defaults that make results repeatable: pool order, a fixed seed, and a
// target of 100, which is above the size of the hand-written pools.
DikDukRoundSet build(const std::vector<StudyScopePoolItem>& items, DikDukRoundOptions options = {},
                     std::optional<QString> language = std::nullopt, bool keepOrder = true, int targetCount = 100,
                     uint32_t seed = 7)
{
    // The engine lives on this stack frame and replaces whatever engine the caller's options held.
    // Options is a copy, so the pointer to the local engine never reaches the caller.
    std::mt19937 random(seed);
    options.random = &random;
    return DikDukRoundSet::fromPool(poolOf(items), fixtureRows(), language, keepOrder, targetCount, options);
}

// Builds a pool of one item with the id "w1" and returns its round, for tests that look at a
// single code.
DikDukRound onlyRound(const QString& code, DikDukRoundOptions options = {}, std::optional<QString> language = std::nullopt)
{
    // Splits on the letter G alone, so an Aramaic code such as AVqp3ms is wrapped in a Hebrew item
    // here. A test that needs an Aramaic item has to call build itself.
    const BiblicalLanguage lang = code.startsWith(u'G') ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
    const auto set = build({item(QStringLiteral("w1"), code, lang)}, std::move(options), std::move(language));
    if (set.rounds.size() != 1)
        qWarning() << "no round for" << code << (set.unparsed.empty() ? QString() : set.unparsed[0].reason);
    return set.rounds.empty() ? DikDukRound{} : set.rounds.front();
}

// Lists given and open tiles alike, separators included: HC/Vqw3ms yields nine texts with "/" as
// the third.
QStringList tileTexts(const DikDukRound& round)
{
    QStringList out;
    for (const auto& slot : round.codeSlots)
        out << slot.text;
    return out;
}

// "H" for a given tile, "[3]" for an open one.
QString tileRow(const DikDukRound& round)
{
    // Separators are fixed slots, so they print bare like given letters: "[G] : [P]" has two open
    // tiles and one separator.
    QStringList out;
    for (const auto& slot : round.codeSlots)
        out << (slot.isFixed ? slot.text : u'[' + slot.text + u']');
    return out.join(u' ');
}

// The dimension names of the code tiles, in tile order.
QStringList tileDimensions(const DikDukRound& round)
{
    // Slots without a dimension are separators and drop out. Given tiles stay in, and a compound
    // code lists a dimension once per tile, so partOfSpeech appears twice for HC/Vqw3ms.
    QStringList out;
    for (const auto& slot : round.codeSlots) {
        if (slot.dimension)
            out << name(*slot.dimension);
    }
    return out;
}

// Builds expected lists through the same name() as tileDimensions, so the comparison is about
// dimensions and their order, not about how they are spelled.
QStringList names(std::initializer_list<Dim> dimensions)
{
    QStringList out;
    for (Dim d : dimensions)
        out << name(d);
    return out;
}

// Returns the first match, which in a compound code is the earliest segment that asks the
// dimension. The pointer refers into round.steps: keep the round alive while using it, and use a
// temporary round for a null check only.
const DikDukStep* stepOf(const DikDukRound& round, Dim dimension)
{
    for (const auto& step : round.steps) {
        if (step.dimension == dimension)
            return &step;
    }
    return nullptr;
}

// Keeps the order of the rounds, since order is what most callers compare.
QStringList roundIds(const std::vector<DikDukRound>& rounds)
{
    QStringList out;
    for (const auto& round : rounds)
        out << round.id;
    return out;
}

// Fills in just the id and language, which is enough for the balancing test.
DikDukRound roundOf(const QString& id, BiblicalLanguage language)
{
    DikDukRound round;
    round.id = id;
    round.language = language;
    return round;
}

// Returns the message of a failed build, or an empty string if the build succeeds. Other exception
// types pass through and fail the test that called it.
QString buildFailure(const std::vector<StudyScopePoolItem>& items)
{
    try {
        build(items);
    } catch (const DikDukRoundBuildException& error) {
        return error.message();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in declared order and calls a slot ending in _data to supply the
// rows of its namesake. As the class sits in a .cpp file, the .moc include at the end is needed
// for Q_OBJECT to link.
class TestDikDukRounds : public QObject {
    Q_OBJECT
private slots:
    void targetCountBelowOneKeepsOneRound();
    void orderFollowsThePoolOrTheDraw();
    void languageTileGivenForTheScopeLanguage();
    void patternGivesTheLettersItSpells();
    void stepsHoldTheirChoices();
    void choicesApartByLabelKey();
    void codeShapes_data();
    void codeShapes();
    void compoundCodeContinuesInItsLanguage();
    void greekParticipleInCodeOrder();
    void qualifiedParticleLeavesANote();
    void lexicalProperName();
    void unparsedReasons_data();
    void unparsedReasons();
    void failureMessages();
    void supportEnumeratesThePool();
    void balancedRounds();
    void featureWeights();
    void realCorpusScopes_data();
    void realCorpusScopes();
    void realCorpusCodeCoverage();
};

// A target below one is raised to one rather than giving an empty set: of three usable items, 0
// and -3 both keep one round, while 2 keeps two.
void TestDikDukRounds::targetCountBelowOneKeepsOneRound()
{
    const std::vector items{item("a", "HVqp3ms"), item("b", "HVqi3ms"), item("c", "HNcmsa")};
    QCOMPARE(int(build(items, {}, std::nullopt, true, 0).rounds.size()), 1);
    QCOMPARE(int(build(items, {}, std::nullopt, true, -3).rounds.size()), 1);
    QCOMPARE(int(build(items, {}, std::nullopt, true, 2).rounds.size()), 2);
}

// Separates the two sources of order: keepOrder follows the pool, otherwise the engine decides.
// The order of choices depends on the engine in both modes.
void TestDikDukRounds::orderFollowsThePoolOrTheDraw()
{
    std::vector<StudyScopePoolItem> items;
    // The ids run from 0 to 11, so the list of ids shows the order. The two codes alternate, which
    // puts HVqi3ms first.
    for (int i = 0; i < 12; ++i)
        items.push_back(item(QString::number(i), i % 2 ? "HVqp3ms" : "HVqi3ms"));
    QStringList poolOrder;
    for (const auto& i : items)
        poolOrder << i.id;
    QCOMPARE(roundIds(build(items, {}, std::nullopt, true).rounds), poolOrder);

    // Twelve items make it very unlikely that a draw lands on the pool order or that two draws
    // agree, and the fixed seeds keep the outcome from changing between runs.
    const auto first = build(items, {}, std::nullopt, false, 100, 1);
    const auto second = build(items, {}, std::nullopt, false, 100, 2);
    QVERIFY(roundIds(first.rounds) != poolOrder);
    QVERIFY(roundIds(first.rounds) != roundIds(second.rounds));
    // The same seed replays the leg, choice order included.
    const auto replay = build(items, {}, std::nullopt, false, 100, 1);
    QCOMPARE(roundIds(replay.rounds), roundIds(first.rounds));
    QCOMPARE(replay.rounds[0].steps[0].choices, first.rounds[0].steps[0].choices);
    // With keepOrder on, round 0 is the same item for each seed, so a difference can only come
    // from the choices. So few choices may fall in the same order by chance, hence up to seven
    // seeds (3 to 9) are compared with seed 1.
    bool choiceOrderDiffers = false;
    for (uint32_t seed = 3; seed < 10 && !choiceOrderDiffers; ++seed) {
        const auto other = build(items, {}, std::nullopt, true, 100, seed);
        choiceOrderDiffers = other.rounds[0].steps[0].choices != build(items, {}, std::nullopt, true, 100, 1).rounds[0].steps[0].choices;
    }
    QVERIFY(choiceOrderDiffers);
}

// The language tile is given when the scope language equals the letter in the code, or when
// skipLanguageStep is set. A given tile stays in codeSlots as fixed but has no step.
void TestDikDukRounds::languageTileGivenForTheScopeLanguage()
{
    const DikDukRound open = onlyRound("HVqp3ms");
    QVERIFY(!open.codeSlots[0].isFixed);
    QVERIFY(stepOf(open, Dim::language));

    // The scope language H matches the code's first letter, so the answer is already known and
    // asking it would be pointless.
    const DikDukRound hebrew = onlyRound("HVqp3ms", {}, QStringLiteral("H"));
    QCOMPARE(hebrew.codeSlots[0].text, QStringLiteral("H"));
    QVERIFY(hebrew.codeSlots[0].isFixed);
    QVERIFY(!stepOf(hebrew, Dim::language));
    // Another scope language leaves the tile open.
    QVERIFY(stepOf(onlyRound("HVqp3ms", {}, QStringLiteral("G")), Dim::language));

    DikDukRoundOptions skip;
    // Works without a scope language, so one pool may mix Hebrew and Greek and still get its
    // language tiles given.
    skip.skipLanguageStep = true;
    const auto set = build({item("h", "HC/Vqw3ms"), item("g", "G:V-PAI-3S", BiblicalLanguage::greek)}, skip);
    QCOMPARE(int(set.rounds.size()), 2);
    for (const auto& round : set.rounds) {
        QVERIFY(!stepOf(round, Dim::language));
        for (const auto& slot : round.codeSlots) {
            if (slot.dimension == Dim::language)
                QVERIFY(slot.isFixed);
        }
    }
}

// Covers the two ways to give letters in advance: a pattern laid over the code from its start, and
// a set of codes for one dimension.
void TestDikDukRounds::patternGivesTheLettersItSpells()
{
    DikDukRoundOptions options;
    // The pattern spells H, V and q, so those three tiles are given; the star covers the remaining
    // p, 3, m and s, which stay open.
    options.prefilledMorphologyPattern = QStringLiteral("HVq*");
    const DikDukRound round = onlyRound("HVqp3ms", options);
    QCOMPARE(tileRow(round), QStringLiteral("H V q [p] [3] [m] [s]"));

    // One prefilled code of a dimension gives that tile; two codes give nothing.
    DikDukRoundOptions single;
    // A single code for the stem settles the answer, so q is given while the other six tiles are
    // asked.
    single.prefilledCodesByDimension[Dim::stem] = {QStringLiteral("q")};
    QCOMPARE(tileRow(onlyRound("HVqp3ms", single)), QStringLiteral("[H] [V] q [p] [3] [m] [s]"));
    DikDukRoundOptions two;
    // Two candidate codes leave the answer open, so the tile has to remain a question.
    two.prefilledCodesByDimension[Dim::stem] = {QStringLiteral("q"), QStringLiteral("p")};
    QCOMPARE(tileRow(onlyRound("HVqp3ms", two)), QStringLiteral("[H] [V] [q] [p] [3] [m] [s]"));
    // A wildcard at a letter's place asks it; "*" alone is no pattern.
    DikDukRoundOptions wild;
    // The blanks around the pattern are ignored, otherwise H would not line up with the first
    // letter. H and q are given, "?" leaves V open, and the letters past the pattern's end are
    // asked as well.
    wild.prefilledMorphologyPattern = QStringLiteral(" H?q ");
    QCOMPARE(tileRow(onlyRound("HVqp3ms", wild)), QStringLiteral("H [V] q [p] [3] [m] [s]"));
    DikDukRoundOptions star;
    star.prefilledMorphologyPattern = QStringLiteral("*");
    QCOMPARE(tileRow(onlyRound("HVqp3ms", star)), QStringLiteral("[H] [V] [q] [p] [3] [m] [s]"));
}

// Checks the links inside one round: step to slot and back, the correct code among the choices,
// and the row and segment behind the answer.
void TestDikDukRounds::stepsHoldTheirChoices()
{
    const DikDukRound round = onlyRound("HVqp3ms");
    QCOMPARE(round.morphologyCode, QStringLiteral("HVqp3ms"));
    QCOMPARE(round.referenceLabel.value_or(QString()), QStringLiteral("Gen 1:1"));
    QVERIFY(round.tooltipText.startsWith(QStringLiteral("HVqp3ms\n")));
    // HVqp3ms has seven letters, no separator and nothing given, so step i belongs to slot i. The
    // index checks in the loop rest on this and would not hold for a code with separators or given
    // tiles.
    QCOMPARE(int(round.steps.size()), 7);
    for (int i = 0; i < int(round.steps.size()); ++i) {
        const DikDukStep& step = round.steps[size_t(i)];
        QCOMPARE(step.slotIndices, std::vector<int>{i});
        QCOMPARE(round.codeSlots[size_t(i)].stepIndex, std::optional<int>(i));
        QCOMPARE(step.dimensionLabel, label(step.dimension));
        QVERIFY2(step.choices.size() >= 2 && step.choices.size() <= 3, qPrintable(step.dimensionLabel));
        // Exactly one choice may carry the correct code; with none the step could not be answered,
        // and with two the same answer would be offered twice.
        QCOMPARE(std::count_if(step.choices.begin(), step.choices.end(),
                               [&](const DikDukChoice& c) { return c.code == step.correctCode; }),
                 1);
        QVERIFY(step.isCorrect(step.correctCode));
        // The comparison is exact: a trailing space already makes the answer wrong.
        QVERIFY(!step.isCorrect(step.correctCode + u' '));
        QCOMPARE(step.sourceSystem.value_or(QString()), kOt);
        // Row 2885 spells the whole code, so each step takes its provenance from that row, with
        // the full code as segment 0.
        QCOMPARE(step.interpretationId, std::optional<int64_t>(2885));
        QCOMPARE(step.segmentCode, QStringLiteral("HVqp3ms"));
        QCOMPARE(step.segmentIndex, 0);
    }
    const DikDukStep* stem = stepOf(round, Dim::stem);
    QCOMPARE(stem->correctLabel, QStringLiteral("Qal"));
    QCOMPARE(stepOf(round, Dim::person)->dimensionLabel, QStringLiteral("Person"));
}

// Repeats the check over twelve seeds, because a clash between two labels might show up only in
// some draws.
void TestDikDukRounds::choicesApartByLabelKey()
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // "  THIRD   person " (2) reads as the correct "Third person" (3): never offered beside it.
        const auto hebrew = build({item("w", "HVqp3ms")}, {}, std::nullopt, true, 1, seed);
        const DikDukStep* person = stepOf(hebrew.rounds.front(), Dim::person);
        QVERIFY(person);
        // Sets swallow duplicates, so a set smaller than the list of choices means that two
        // choices share a label key or a code.
        QSet<QString> keys, codes;
        for (const auto& choice : person->choices) {
            keys.insert(DikDukChoiceVocabulary::labelKey(choice.label));
            codes.insert(choice.code);
        }
        QCOMPARE(int(keys.size()), int(person->choices.size()));
        QCOMPARE(int(codes.size()), int(person->choices.size()));
        // No fixture row writes the label "Second person", so this choice must get its wording
        // from somewhere other than a row's personL.
        QVERIFY(keys.contains(QStringLiteral("third person")) && keys.contains(QStringLiteral("second person")));
        // Three choices at most, though four options exist.
        QCOMPARE(int(person->choices.size()), 3);
        // One other Aramaic part of speech: two choices.
        const auto aramaic = build({item("w", "AVqp3ms", BiblicalLanguage::aramaic)}, {}, std::nullopt, true, 1, seed);
        // The Aramaic rows hold just the verb and the conjunction. Noun and pronoun rows exist for
        // the other languages but must not be borrowed to fill a third choice.
        const DikDukStep* pos = stepOf(aramaic.rounds.front(), Dim::partOfSpeech);
        QVERIFY(pos);
        // Has to come before the is_permutation check, which is given only the start of the
        // expected list and reads as many entries from it as there are choices. A third choice
        // would otherwise run past its end.
        QCOMPARE(int(pos->choices.size()), 2);
        QVERIFY(std::is_permutation(pos->choices.begin(), pos->choices.end(),
                                    std::vector<DikDukChoice>{{"V", "Verb"}, {"C", "Conjunction"}}.begin()));
    }
}

// In the tiles column brackets mark an open tile, while bare text is given or a separator. The
// dimensions column includes given tiles but no separators.
void TestDikDukRounds::codeShapes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tiles");
    QTest::addColumn<QStringList>("dimensions");
    // The letter c counts as properType in the list of dimensions although it is expected as a
    // given tile: a tile keeps its dimension even when it is not asked.
    QTest::newRow("Hebrew noun") << "HNcmsa" << "[H] [N] c [m] [s] [a]"
                                 << names({Dim::language, Dim::partOfSpeech, Dim::properType, Dim::gender,
                                               Dim::number, Dim::state});
    QTest::newRow("Aramaic verb") << "AVqp3ms" << "[A] [V] [q] [p] [3] [m] [s]"
                                  << names({Dim::language, Dim::partOfSpeech, Dim::stem, Dim::tenseForm,
                                                Dim::person, Dim::gender, Dim::number});
    // The colon and both dashes are tiles of their own, so seven dimensions make ten tiles.
    QTest::newRow("Greek finite verb") << "G:V-PAI-3S" << "[G] : [V] - [P] [A] [I] - [3] [S]"
                                       << names({Dim::language, Dim::partOfSpeech, Dim::tenseForm, Dim::voice,
                                                     Dim::mood, Dim::person, Dim::number});
    // Tiles follow the code's own spelling: here the order is person, case, number, where the
    // finite verb has person, number.
    QTest::newRow("Greek pronoun with its person") << "G:P-1GS" << "[G] : [P] - [1] [G] [S]"
                                                   << names({Dim::language, Dim::partOfSpeech, Dim::person,
                                                                 Dim::grammaticalCase, Dim::number});
    // ADV is one tile, not three: a Greek part of speech may be longer than a letter.
    QTest::newRow("Greek lexical part of speech") << "G:ADV" << "[G] : [ADV]"
                                                  << names({Dim::language, Dim::partOfSpeech});
    QTest::newRow("Hebrew lexical letters") << "H:N" << "[H] : [N]" << names({Dim::language, Dim::partOfSpeech});
    // No rows: read letter by letter.
    QTest::newRow("Hebrew particle letters") << "HTd" << "[H] [T] d" << names({Dim::language, Dim::partOfSpeech, Dim::properType});
    // The letter c occurs twice, as tenseForm in the fourth tile and as gender in the sixth, so
    // its place in the code decides the dimension, not the letter.
    QTest::newRow("Hebrew verb letters") << "HVhc1cs" << "[H] [V] [h] [c] [1] [c] [s]"
                                         << names({Dim::language, Dim::partOfSpeech, Dim::stem, Dim::tenseForm,
                                                   Dim::person, Dim::gender, Dim::number});
}

void TestDikDukRounds::codeShapes()
{
    QFETCH(QString, code);
    QFETCH(QString, tiles);
    QFETCH(QStringList, dimensions);
    // No scope language is passed, which is why the expected language tiles are open in each row.
    const DikDukRound round = onlyRound(code);
    QCOMPARE(tileRow(round), tiles);
    QCOMPARE(tileDimensions(round), dimensions);
}

// A code with "/" is read segment by segment. The second segment has no language letter and takes
// over that of the first.
void TestDikDukRounds::compoundCodeContinuesInItsLanguage()
{
    // The fixture also holds row 6154 for this whole compound, yet the expected ids are those of
    // the two segments, 239 and 2932.
    const DikDukRound round = onlyRound("HC/Vqw3ms");
    QCOMPARE(tileTexts(round), QStringList({"H", "C", "/", "V", "q", "w", "3", "m", "s"}));
    const DikDukMorphSlot& separator = round.codeSlots[2];
    // A separator belongs to neither segment and has no dimension, so code that walks the slots
    // must test both optionals before reading them.
    QVERIFY(separator.isFixed && !separator.dimension && !separator.segmentIndex);
    QCOMPARE(round.codeSlots[0].segmentIndex, std::optional<int>(0));
    QCOMPARE(round.codeSlots[3].segmentIndex, std::optional<int>(1));
    // The continuation spells no language: one language tile, the first segment's.
    QCOMPARE(tileDimensions(round).count(QStringLiteral("language")), 1);
    const DikDukStep* tense = stepOf(round, Dim::tenseForm);
    QVERIFY(tense);
    QCOMPARE(tense->segmentIndex, 1);
    QCOMPARE(tense->segmentCode, QStringLiteral("Vqw3ms"));
    // The segment is written Vqw3ms, but row 2932 spells HVqw3ms: the lookup succeeds only with
    // the H of the first segment put in front. segmentCode still reports the text as written.
    QCOMPARE(tense->interpretationId, std::optional<int64_t>(2932));
    QCOMPARE(tense->correctLabel, QStringLiteral("Sequential imperfect"));
    // stepOf finds the first partOfSpeech step, which is the C of segment 0 and so comes from row
    // 239, not from the verb.
    QCOMPARE(stepOf(round, Dim::partOfSpeech)->interpretationId, std::optional<int64_t>(239));
    // The encoded offset runs on across the separator: a pattern reaches the continuation.
    DikDukRoundOptions options;
    // The pattern's "/" lines up with the separator, so V and q in the second segment are given
    // and the questions start at w.
    options.prefilledMorphologyPattern = QStringLiteral("HC/Vq");
    QCOMPARE(tileRow(onlyRound("HC/Vqw3ms", options)), QStringLiteral("H C / V q [w] [3] [m] [s]"));
}

// A participle has case, number and gender where a finite verb has person and number, and the
// tiles must follow that order.
void TestDikDukRounds::greekParticipleInCodeOrder()
{
    const DikDukRound round = onlyRound("G:V-PAP-NSM");
    // P appears twice with different meanings, Present as the tense and Participle as the mood, so
    // the labels checked below depend on the position of the letter.
    QCOMPARE(tileRow(round), QStringLiteral("[G] : [V] - [P] [A] [P] - [N] [S] [M]"));
    QCOMPARE(tileDimensions(round), (names({Dim::language, Dim::partOfSpeech, Dim::tenseForm, Dim::voice, Dim::mood,
                                                Dim::grammaticalCase, Dim::number, Dim::gender})));
    QVERIFY(!stepOf(round, Dim::stem));
    QCOMPARE(stepOf(round, Dim::grammaticalCase)->correctLabel, QStringLiteral("Nominative"));
    QCOMPARE(stepOf(round, Dim::mood)->correctLabel, QStringLiteral("Participle"));
    QCOMPARE(stepOf(round, Dim::gender)->interpretationId, std::optional<int64_t>(4291));
}

// Row 3561 gives the N of CONJ-N but no label for it. A tile without a meaning cannot be asked, so
// it becomes a given tile with a build note, and the rest of the round survives.
void TestDikDukRounds::qualifiedParticleLeavesANote()
{
    const auto set = build({item("c", "G:CONJ-N", BiblicalLanguage::greek)});
    QCOMPARE(int(set.rounds.size()), 1);
    const DikDukRound& round = set.rounds.front();
    QCOMPARE(tileRow(round), QStringLiteral("[G] : [CONJ] - N"));
    QVERIFY(round.codeSlots.back().dimension == Dim::properType);
    // A note names the code, the item id in brackets, the dimension with its letter, and the
    // reason.
    QCOMPARE(set.buildNotes, QStringList{QStringLiteral("G:CONJ-N (c): Type N: unresolved meaning")});
}

// A code in a lexical shape is still read although no fixture row spells it; only the language
// remains to be asked.
void TestDikDukRounds::lexicalProperName()
{
    const auto set = build({item("l", "H:N--L")});
    QCOMPARE(int(set.rounds.size()), 1);
    const DikDukRound& round = set.rounds.front();
    // Two dashes in a row become two tiles and are not merged.
    QCOMPARE(tileTexts(round), QStringList({"H", ":", "N", "-", "-", "L"}));
    QCOMPARE(tileDimensions(round), (names({Dim::language, Dim::partOfSpeech, Dim::properType})));
    const DikDukStep* language = stepOf(round, Dim::language);
    QVERIFY(language);
    QCOMPARE(language->correctLabel, QStringLiteral("Hebrew"));
    // The source is named as OT_LEXICON, a system with no fixture row, which goes with the missing
    // interpretationId checked next.
    QCOMPARE(language->sourceSystem.value_or(QString()), QStringLiteral("OT_LEXICON"));
    QVERIFY(!language->interpretationId);
    // No lexicon row offers another part of speech or type: given tiles with their notes.
    QVERIFY(!stepOf(round, Dim::partOfSpeech));
    QVERIFY(!stepOf(round, Dim::properType));
    // Both problems of one item are joined with "; " into a single note, so the list has one entry
    // and not two.
    QCOMPARE(set.buildNotes, QStringList{QStringLiteral("H:N--L (l): Part of speech N: insufficient valid choices; "
                                                        "Type L: insufficient valid choices")});
}

// An empty language column means no scope language. The reasons tell two cases apart: a code that
// cannot be read, and a readable one that leaves no question.
void TestDikDukRounds::unparsedReasons_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reason");
    QTest::newRow("separators only") << "/+" << "" << "Nothing left to ask about this form";
    QTest::newRow("unknown language letter") << "XQ" << "" << "Unsupported morphology pattern";
    QTest::newRow("unknown part-of-speech letter") << "HZqp" << "" << "Unsupported morphology pattern";
    // Row 3561 covers CONJ-N but nothing covers CONJ-X. Greek codes without a row are refused,
    // unlike Hebrew ones such as HTd, which are read letter by letter.
    QTest::newRow("Greek letters no row spells") << "G:CONJ-X" << "" << "Unsupported morphology pattern";
    QTest::newRow("Greek code without a row") << "G:V-XXX-3S" << "" << "Unsupported morphology pattern";
    // HC could be read alone, but a round must cover the whole code, so the unreadable second
    // segment rejects it all.
    QTest::newRow("one bad segment spoils the code") << "HC/Qz" << "" << "Unsupported morphology pattern";
    // The scope language gives H and the prefilled partOfSpeech gives C, so both tiles are fixed
    // and no step is left.
    QTest::newRow("every dimension given") << "HC" << "H" << "Nothing left to ask about this form";
}

void TestDikDukRounds::unparsedReasons()
{
    QFETCH(QString, code);
    QFETCH(QString, language);
    QFETCH(QString, reason);
    DikDukRoundOptions options;
    // Set for each data row but decisive just for the last one, where it closes the C tile.
    options.prefilledCodesByDimension[Dim::partOfSpeech] = {QStringLiteral("C")};
    // The good item is needed beside the bad one: a pool in which nothing can be built raises an
    // exception, as failureMessages shows, and unparsed could then not be read.
    const auto set = build({item("bad", code), item("good", "HVqp3ms")}, options,
                           language.isEmpty() ? std::nullopt : std::optional<QString>(language));
    QCOMPARE(roundIds(set.rounds), QStringList{QStringLiteral("good")});
    QCOMPARE(int(set.unparsed.size()), 1);
    QCOMPARE(set.unparsed[0].reason, reason);
    // The format is word, reference in brackets, code, then reason. The failure message reuses it
    // for its lines.
    QCOMPARE(set.unparsed[0].diagnosticLabel(), QStringLiteral("בָּרָא (Gen 1:1): ") + code + QStringLiteral(" - ") + reason);
}

// Two failures have their own wording: no item usable at all, and usable items of which none could
// be parsed.
void TestDikDukRounds::failureMessages()
{
    // Item a has a blank code and item b a blank word. Both are dropped before parsing, so the
    // valid code of b does not help.
    QCOMPARE(buildFailure({item("a", "  "), item("b", "HVqp3ms", BiblicalLanguage::hebrew, QStringLiteral(" "))}),
             QStringLiteral("DIK-DUK needs morphology words that exist in the interpreter table. Broaden Study Scope "
                            "and try again."));

    std::vector<StudyScopePoolItem> bad;
    for (int i = 0; i < 10; ++i)
        bad.push_back(item(QString::number(i), QStringLiteral("XQ%1").arg(i)));
    // A blank reference must drop the brackets as well, as the first listed line shows.
    bad[0].detail = QStringLiteral("  ");
    const QStringList lines = buildFailure(bad).split(u'\n');
    // Nine lines are one heading and eight examples. Ten codes fail, so XQ8 and XQ9 are left out
    // to keep the message short.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("DIK-DUK could not build progressive parse rounds from this Study Scope."));
    QCOMPARE(lines[1], QStringLiteral("בָּרָא: XQ0 - Unsupported morphology pattern"));
    QCOMPARE(lines[8], QStringLiteral("בָּרָא (Gen 1:1): XQ7 - Unsupported morphology pattern"));
}

// Support describes the whole pool even though the round list stops at the target, here one round
// out of two possible.
void TestDikDukRounds::supportEnumeratesThePool()
{
    DikDukRoundOptions options;
    options.enumerateSupport = true;
    options.excludedIds = {QStringLiteral("x")};
    // One item for each outcome: a and b can be built, x is excluded, bad cannot be parsed and
    // blank has no code.
    auto pool = poolOf({item("a", "HVqp3ms"), item("x", "HVqi3ms"), item("bad", "XQ"), item("b", "HNcmsa"),
                        item("blank", "")});
    std::mt19937 random(3);
    options.random = &random;
    const auto set = DikDukRoundSet::fromPool(pool, fixtureRows(), std::nullopt, true, 1, options);
    QCOMPARE(roundIds(set.rounds), QStringList{QStringLiteral("a")});
    QVERIFY(set.unparsed.empty());   // collected only while fewer rounds than asked were kept
    QVERIFY(set.support);
    // The count covers the pool before filtering: two candidates, one excluded, one without a code
    // and one unparsed make five.
    QCOMPARE(set.support->poolItemCount, 5);
    QCOMPARE(set.support->excludedIds, QStringList{QStringLiteral("x")});
    QCOMPARE(set.support->missingMorphologyIds, QStringList{QStringLiteral("blank")});
    QCOMPARE(roundIds(set.support->candidateRounds), QStringList({"a", "b"}));
    QCOMPARE(int(set.support->unparsed.size()), 1);
    // Without enumerateSupport the field stays empty, so readers have to test it first.
    QVERIFY(!build({item("a", "HVqp3ms")}).support);
}

// Languages take turns, in the order in which they first appear, and the result stops at eight
// rounds. An empty list gives an empty result.
void TestDikDukRounds::balancedRounds()
{
    using L = BiblicalLanguage;
    QVERIFY(DikDukRoundSet::balancedRounds({}).empty());
    // Greek runs out after G1, so the remaining turns go to Hebrew: H1, G1, H2, H3.
    QCOMPARE(roundIds(DikDukRoundSet::balancedRounds(
                 {roundOf("H1", L::hebrew), roundOf("H2", L::hebrew), roundOf("H3", L::hebrew), roundOf("G1", L::greek)})),
             QStringList({"H1", "G1", "H2", "H3"}));
    std::vector<DikDukRound> many;
    QStringList firstEight;
    for (int i = 0; i < 20; ++i) {
        many.push_back(roundOf(QStringLiteral("H%1").arg(i), L::hebrew));
        if (i < 8)
            firstEight << many.back().id;
    }
    QCOMPARE(roundIds(DikDukRoundSet::balancedRounds(many)), firstEight);
    // The first pass takes G1, A1 and H1, the second takes G2. Although G2 stands before H1 in the
    // input, a language not yet served goes first.
    QCOMPARE(roundIds(DikDukRoundSet::balancedRounds({roundOf("G1", L::greek), roundOf("A1", L::aramaic),
                                                      roundOf("G2", L::greek), roundOf("H1", L::hebrew)})),
             QStringList({"G1", "A1", "H1", "G2"}));
}

// Compares the complete map, so an added or missing feature fails just like a changed weight.
void TestDikDukRounds::featureWeights()
{
    const std::map<QString, int> expected = {{"part_of_speech", 1}, {"person", 2}, {"gender", 2}, {"number", 2},
                                             {"case", 3},           {"state", 3},  {"stem", 4},   {"tense_form", 4},
                                             {"voice", 4},          {"mood", 4}};
    QCOMPARE(dikDukFeatureWeights(), expected);
}

void TestDikDukRounds::realCorpusScopes_data()
{
    QTest::addColumn<QString>("language");
    // The letter serves twice: as the scope's languageCode and as the language whose tile is given
    // in the rounds.
    QTest::newRow("Hebrew") << "H";
    QTest::newRow("Aramaic") << "A";
    QTest::newRow("Greek") << "G";
}

// The leg's own draw: 240 context forms of a one-language scope from the app's pool builder.
void TestDikDukRounds::realCorpusScopes()
{
    QFETCH(QString, language);
    if (!QFileInfo::exists(test::realCorpusPath()))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    test::GamePageHarness harness;
    // A reference into the harness, which therefore has to outlive each use of the builder.
    auto& pools = harness.services.get<StudyScopePoolBuilder>();
    StudyScope scope;
    scope.languageCode = language;
    scope.formSource = StudyFormSource::context;
    const auto pool = test::runTask(pools.morphologyPool(scope, 240));
    // The builder must fill the request completely, as the threshold of rounds below is counted
    // against 240.
    QCOMPARE(int(pool.items.size()), 240);
    const auto interpretations = test::runTask(pools.morphologyInterpretations(StudyFormSource::context));
    DikDukRoundOptions options;
    options.enumerateSupport = true;
    // No engine is set in the options here, unlike in build, so the checks below must hold for
    // whatever order is drawn.
    const auto set = DikDukRoundSet::fromPool(pool, interpretations, language, false, int(pool.targets().size()), options);
    qInfo("%s: %zu rounds of %zu targets", qPrintable(language), set.rounds.size(), pool.targets().size());
    // 228 is 95 percent of the 240 forms, which leaves room for twelve that give no round.
    QVERIFY(set.rounds.size() >= 228);
    for (const auto& round : set.rounds) {
        // An open first tile passes; a fixed one is accepted only as the language tile, the one
        // the scope gives away.
        QVERIFY(!round.codeSlots.front().isFixed || round.codeSlots.front().dimension == Dim::language);
        if (language == u"G")
            QVERIFY2(!stepOf(round, Dim::stem), qPrintable(round.morphologyCode));
    }
}

// Every distinct code written on the words, weighted by its tokens.
void TestDikDukRounds::realCorpusCodeCoverage()
{
    if (!QFileInfo::exists(test::realCorpusPath()))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    // Opened read-only, so the test cannot change the corpus that other runs rely on.
    auto db = sql::Database::open(test::realCorpusPath(), {sql::OpenMode::ReadOnly});
    std::vector<StudyScopePoolItem> items;
    QHash<QString, int64_t> tokens;
    // One row for each distinct code, with the number of words that carry it. The WHERE clause
    // drops null codes and those made of spaces, which the call to front() below relies on.
    for (const auto& row : db->query(QStringLiteral(
             "SELECT morphology, COUNT(*) AS n FROM verse_words WHERE TRIM(COALESCE(morphology, '')) <> '' "
             "GROUP BY morphology"))) {
        const QString code = row.text(QStringLiteral("morphology"));
        const QChar letter = code.trimmed().front();
        // Whatever does not start with G or A is counted as Hebrew, including a code with an
        // unexpected first letter, so such codes lower the Hebrew share.
        const BiblicalLanguage language = letter == u'G' ? BiblicalLanguage::greek
                                          : letter == u'A' ? BiblicalLanguage::aramaic
                                                           : BiblicalLanguage::hebrew;
        // The code doubles as the item id, which lets rounds and unparsed entries find their token
        // count later. The word is a filler but may not be blank, or the item would be dropped.
        items.push_back(item(code, code, language, QStringLiteral("w")));
        tokens.insert(code, row.integer(QStringLiteral("n")));
    }
    std::vector<MorphCodeInterpretation> interpretations;
    for (const auto& row : db->query(QStringLiteral(
             "SELECT * FROM morph_code_interpreter WHERE source_system IN ('OT_WORD', 'NT_WORD') ORDER BY sort_order")))
        interpretations.push_back(MorphCodeInterpretation::fromMap(row));
    // An exact count: a corpus whose interpreter table has gained or lost rows for these two
    // systems stops here, before the shares are measured.
    QCOMPARE(int(interpretations.size()), 4418);

    std::mt19937 random(11);
    DikDukRoundOptions options;
    options.random = &random;
    // The target equals the number of codes, so no code is cut off. A failing code then keeps the
    // set below its target, which is the condition for unparsed to be collected.
    const auto set = DikDukRoundSet::fromPool(poolOf(items), interpretations, std::nullopt, true, int(items.size()), options);
    std::map<BiblicalLanguage, std::pair<int64_t, int64_t>> built;   // tokens with a round, all tokens
    std::map<BiblicalLanguage, std::pair<int64_t, int64_t>> tiles;   // tiles × tokens, tokens with a round
    std::map<BiblicalLanguage, int64_t> codeTiles, steps;             // × tokens
    // The totals come from the pool, not from the rounds, so codes without a round count against
    // the share.
    for (const auto& i : items)
        built[i.language].second += tokens.value(i.id);
    for (const auto& round : set.rounds) {
        const int64_t n = tokens.value(round.id);
        built[round.language].first += n;
        // Weighted by use: a code with 7 tiles on 100 words adds 700 here and 100 to the divisor,
        // so the mean describes a word of the text rather than a distinct code.
        tiles[round.language].first += n * int64_t(round.codeSlots.size());
        tiles[round.language].second += n;
        // Leaves separators out, so this mean is at most the mean of all tiles.
        codeTiles[round.language] += n * tileDimensions(round).size();
        steps[round.language] += n * int64_t(round.steps.size());
        if (round.language == BiblicalLanguage::greek)
            QVERIFY2(!tileDimensions(round).contains(QStringLiteral("stem")), qPrintable(round.morphologyCode));
    }
    // Converted to double before dividing, since integer division would turn 95 of 100 into 0. A
    // language with no tokens yields 0/0, which is not a number and fails the thresholds at the
    // end.
    auto share = [&](BiblicalLanguage l) { return 100.0 * double(built[l].first) / double(built[l].second); };
    auto meanTiles = [&](BiblicalLanguage l) { return double(tiles[l].first) / double(tiles[l].second); };
    qInfo("tokens with a round: Hebrew %.1f%%, Aramaic %.1f%%, Greek %.1f%%; mean tiles (separators and "
          "punctuation included) Hebrew %.1f, Aramaic %.1f, Greek %.1f",
          share(BiblicalLanguage::hebrew), share(BiblicalLanguage::aramaic), share(BiblicalLanguage::greek),
          meanTiles(BiblicalLanguage::hebrew), meanTiles(BiblicalLanguage::aramaic), meanTiles(BiblicalLanguage::greek));
    for (BiblicalLanguage l : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek})
        qInfo("%s: code tiles %.1f, steps %.1f per round", qPrintable(toWireId(l)),
              double(codeTiles[l]) / double(tiles[l].second), double(steps[l]) / double(tiles[l].second));
    std::vector<std::pair<int64_t, QString>> failed;
    for (const auto& entry : set.unparsed)
        failed.emplace_back(tokens.value(entry.itemId), entry.morphologyCode + QStringLiteral(" - ") + entry.reason);
    // Sorting through reverse iterators puts the highest token count first, so the five logged
    // entries are the codes whose failure costs the most words.
    std::sort(failed.rbegin(), failed.rend());
    for (size_t i = 0; i < failed.size() && i < 5; ++i)
        qInfo("unparsed: %lld tokens %s", static_cast<long long>(failed[i].first), qPrintable(failed[i].second));
    // The thresholds come last, so the figures and the worst codes are already in the log when one
    // of them fails.
    QVERIFY(share(BiblicalLanguage::hebrew) >= 95.0);
    QVERIFY(share(BiblicalLanguage::aramaic) >= 95.0);
    QVERIFY(share(BiblicalLanguage::greek) >= 99.0);
}

ZYV_QTEST_MAIN(TestDikDukRounds)
#include "tst_dik_duk_rounds.moc"
