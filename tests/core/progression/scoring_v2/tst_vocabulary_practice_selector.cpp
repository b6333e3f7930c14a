// Vocabulary draws around each language's practice demand, from the installed corpus weights.
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QTest>

#include <deque>
#include <functional>

using namespace zyv;

namespace {

using test::errorOf;

// Hands out the given uniform numbers in order, then 0; indices are always the first.
class ScriptedRandom final : public PracticeRandomSource {
public:
    // The tests rely on the order in which the selector asks for numbers: the probe decision of a
    // draw comes first, then its band.
    explicit ScriptedRandom(std::deque<double> uniforms) : m_uniforms(std::move(uniforms)) {}
    double nextUniform() override
    {
        // Running out of scripted numbers is not an error: further requests get 0.0, the lowest
        // uniform value, so a short script still gives a fixed result.
        if (m_uniforms.empty())
            return 0.0;
        // Copied before the pop, because front() returns a reference that pop_front() invalidates.
        const double u = m_uniforms.front();
        m_uniforms.pop_front();
        return u;
    }
    // The bound is ignored; 0 is a valid index for any group that isn't empty.
    uint64_t nextIndex(uint64_t) override { return 0; }

private:
    std::deque<double> m_uniforms;
};

const ScoringBaseline& baseline()
{
    // Loaded on the first call and kept until the process ends, so the slots share one baseline
    // and the returned reference stays valid for them.
    static const ScoringBaseline loaded = ScoringBaseline::loadNow();
    return loaded;
}

const ScoreSnapshotContext kContext{QStringLiteral("u-1"), QStringLiteral("score-reader-1:1")};

// Puts at most one target into the vector, for Hebrew vocabulary. With nullopt the map stays
// empty, which is how tests reach the unassessed prior.
PracticeTargetVector vectorWith(std::optional<FieldPracticeTarget> hebrew, PracticeTargetReconstruction r = {})
{
    ScoreFieldMap<FieldPracticeTarget> targets;
    if (hebrew)
        targets.insert({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, *hebrew);
    return PracticeTargetVector(kContext, targets, ScoreSnapshot{kContext}, r);
}

// The language comes from the helper, not from the id. Aramaic ids also start with H, so an
// Aramaic candidate has to be built by hand.
VocabularyPracticeCandidate hebrew(const char* id)
{
    return {QString::fromLatin1(id), BiblicalLanguage::hebrew};
}

VocabularyPracticeCandidate greek(const char* id)
{
    return {QString::fromLatin1(id), BiblicalLanguage::greek};
}

// Hebrew words of bands 1 (H1, H1004B), 2 (H1058, H1115), 3 (H1002, H1008) and 5 (H10).
std::vector<VocabularyPracticeCandidate> hebrewPool()
{
    // The order follows neither band nor id, and band 4 has no word. Adding a band 4 word would
    // change the masses that the strong probe test and the seeded text expect.
    return {hebrew("H1008"), hebrew("H1"), hebrew("H1058"), hebrew("H1002"), hebrew("H10"), hebrew("H1115"),
            hebrew("H1004B")};
}

// Seed 42: a draw from band 2, a probe into band 3, band 2 again.
static constexpr const char* kSeededSelection =
    R"({"policy":"fractional-practice-targets-v1","bandPolicy":"vocabulary-frequency-prior-bands-v1","baseline":"%1",)"
    R"("manual":false,"completeScope":false,"unmappedCandidates":0,"answerableSupport":{"policy":"zidiz-scoped-answer)"
    R"(able-targets-v1","fingerprint":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","source":"bo)"
    R"(unded-scoped-candidate-window"},"targetReconstruction":{"policy":"owned-retained-vocabulary-target-replay-v2",)"
    R"("initialSource":"unassessed-practice-prior","ceilingSource":"validated-answerable-support-or-observed-prompt",)"
    R"("verifiedCeilingResponses":1,"retainedAttempts":5,"eligibleResponses":3},"support":{"H":{"target":2.3,"targetS)"
    R"(ource":"retained-evidence-practice-target","bands":[1,2,3,5],"candidateCount":7,"targetUnavailable":false,"noH)"
    R"(arderCandidates":false}},"draws":[{"unitId":"H:vocabulary:H1058","requestedDemand":2.3,"actualBand":2,"probe":)"
    R"(false,"conditionalPoolDrawProbability":0.3250000000000001,"remainingCandidates":7},{"unitId":"H:vocabulary:H10)"
    R"(02","requestedDemand":2.55,"actualBand":3,"probe":true,"conditionalPoolDrawProbability":0.17499999999999993,"r)"
    R"(emainingCandidates":6},{"unitId":"H:vocabulary:H1115","requestedDemand":2.3,"actualBand":2,"probe":false,"cond)"
    R"(itionalPoolDrawProbability":0.6500000000000002,"remainingCandidates":5}]})";
// Covers the whole selection text, including the baseline checksum put in for %1. A different
// installed baseline therefore changes this value even if the same words are drawn.
static constexpr const char* kSeededFingerprint = "9ad57314194e8afc17299640752511dea7d391f6d6e000edf76cb040f4d70654";

} // namespace

// Qt calls a slot ending in _data first, then runs the slot of the same name once for each row it
// added.
class TestVocabularyPracticeSelector : public QObject {
    Q_OBJECT

private slots:
    void weightBands_data()
    {
        QTest::addColumn<qint64>("weight");
        QTest::addColumn<int>("band");
        // The rows sit on both sides of each cut: 2 is band 5, 3 to 9 band 4, 10 to 99 band 3, 100
        // to 999 band 2, and 1000 band 1. A higher weight means a lower, easier band.
        const std::vector<std::pair<qint64, int>> rows = {{2, 5},  {3, 4},   {9, 4},   {10, 3},
                                                          {99, 3}, {100, 2}, {999, 2}, {1000, 1}};
        for (const auto& [weight, band] : rows)
            QTest::addRow("%lld", weight) << weight << band;
    }

    void weightBands()
    {
        QFETCH(qint64, weight);
        QFETCH(int, band);
        QCOMPARE(VocabularyPracticeSelector::bandOfWeight(weight), band);
    }

    void candidateBandsFromTheBaseline()
    {
        const VocabularyPracticeSelector selector(baseline());
        QCOMPARE(selector.band(hebrew("H430")), std::optional<int>(1));
        // Built without the hebrew() helper, which would set the wrong language for this id.
        QCOMPARE(selector.band({QStringLiteral("H1768"), BiblicalLanguage::aramaic}), std::optional<int>(2));
        // An id with no weight in the baseline has no band at all, rather than falling into the
        // rarest one.
        QCOMPARE(selector.band(hebrew("H99999")), std::nullopt);
    }

    void bandMass_data()
    {
        QTest::addColumn<double>("demand");
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<QList<int>>("massBands");
        QTest::addColumn<QList<double>>("masses");
        // A demand between two bands is split by distance: 2.3 lies 0.3 of the way from 2 to 3, so
        // band 2 gets 0.7 and band 3 gets 0.3. Bands 1 and 5 get no entry.
        QTest::newRow("2.3 over 1, 2, 3, 5") << 2.3 << QList<int>{1, 2, 3, 5} << QList<int>{2, 3} << QList<double>{0.7, 0.3};
        // A demand above the highest band present puts everything on that band.
        QTest::newRow("4.0 over 1, 2") << 4.0 << QList<int>{1, 2} << QList<int>{2} << QList<double>{1.0};
        QTest::newRow("3.0 over 2, 4: tie to the lower") << 3.0 << QList<int>{2, 4} << QList<int>{2} << QList<double>{1.0};
        // The halves meant for the missing bands 2 and 3 each move to the nearest band present: 2
        // goes to 1 and 3 goes to 4.
        QTest::newRow("2.5 over 1, 4") << 2.5 << QList<int>{1, 4} << QList<int>{1, 4} << QList<double>{0.5, 0.5};
        // Both halves land on band 4 and must be merged into one entry of 1.0, not listed twice.
        QTest::newRow("2.5 over 4 only") << 2.5 << QList<int>{4} << QList<int>{4} << QList<double>{1.0};
    }

    void bandMass()
    {
        QFETCH(double, demand);
        QFETCH(QList<int>, bands);
        QFETCH(QList<int>, massBands);
        QFETCH(QList<double>, masses);
        const auto mass = VocabularyPracticeSelector::bandMass(std::set<int>(bands.begin(), bands.end()), demand);
        // QCOMPARE leaves the slot on failure, so the loop below can't index past the end of the
        // expected lists.
        QCOMPARE(int(mass.size()), massBands.size());
        for (size_t i = 0; i < mass.size(); ++i) {
            QCOMPARE(mass[i].first, massBands[qsizetype(i)]);
            // Shares such as 3 - 2.3 aren't exact in binary, hence the fuzzy comparison. It suits
            // these rows because no expected mass is 0.
            QVERIFY(qFuzzyCompare(mass[i].second, masses[qsizetype(i)]));
        }
    }

    void targetAvailability_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("noHarder");
        // A target between two bands needs both of them: 2.5 is available over 2 and 3 but not
        // over 2 alone.
        QTest::newRow("2.5 over 2, 3") << 2.5 << QList<int>{2, 3} << false << false;
        QTest::newRow("2.5 over 2") << 2.5 << QList<int>{2} << true << true;
        // Harder means strictly above the target, so band 3 itself doesn't count for a target of
        // 3.0.
        QTest::newRow("3.0 over 3") << 3.0 << QList<int>{3} << false << true;
        // The two answers are independent: band 3 is missing, yet band 4 is still harder.
        QTest::newRow("3.0 over 2, 4") << 3.0 << QList<int>{2, 4} << true << false;
    }

    void targetAvailability()
    {
        QFETCH(double, target);
        QFETCH(QList<int>, bands);
        QFETCH(bool, unavailable);
        QFETCH(bool, noHarder);
        // Filled in by hand, since the target and the bands are enough for both answers; no
        // selector or baseline is involved.
        VocabularyPracticeSupport s;
        s.target = target;
        s.bands = std::set<int>(bands.begin(), bands.end());
        QCOMPARE(s.targetUnavailable(), unavailable);
        QCOMPARE(s.noHarderCandidates(), noHarder);
    }

    void strongProbeAtTheTopAsksForFive()
    {
        const VocabularyPracticeSelector selector(baseline());
        // The first uniform number makes the draw a probe, the second chooses the first band.
        ScriptedRandom random({0.0, 0.0});
        const auto selection = selector.select(std::nullopt, hebrewPool(), 1, std::nullopt, random,
                                               vectorWith(FieldPracticeTarget(4.9, PracticeAdjustment::strongProbe)));
        QCOMPARE(selection.draws().size(), size_t(1));
        const VocabularyPracticeDraw& draw = selection.draws().front();
        QVERIFY(draw.probe);
        // A probe asks for more than the target of 4.9, but the demand is capped at 5.0, the
        // highest band.
        QCOMPARE(draw.requestedDemand, 5.0);
        QCOMPARE(draw.actualBand, 5);
        QCOMPARE(draw.candidate.contentId, QStringLiteral("H10"));
        // Band 4 is missing: its 0.1 goes to band 3 (the tie goes lower), 0.9 to band 5; the probe
        // mass is all on band 5. So 0.65 × 0.9 + 0.35 × 1.0.
        QVERIFY(qFuzzyCompare(draw.conditionalPoolDrawProbability, 0.935));
        // Counted before the drawn word is taken out, so the first draw reports the full pool of
        // 7.
        QCOMPARE(draw.remainingCandidates, 7);
    }

    void manualNeverProbes()
    {
        const VocabularyPracticeSelector selector(baseline());
        MersennePracticeRandom random(11);
        // The saved target would probe on about 35 % of draws. The manual demand of 3 has to
        // switch that off and also replace the saved 2.0.
        const auto selection = selector.select(std::nullopt, hebrewPool(), 5, 3, random,
                                               vectorWith(FieldPracticeTarget(2.0, PracticeAdjustment::strongProbe)));
        QCOMPARE(selection.draws().size(), size_t(5));
        for (const auto& draw : selection.draws()) {
            QVERIFY(!draw.probe);
            QCOMPARE(draw.requestedDemand, 3.0);
        }
        QVERIFY(selection.manual());
        QCOMPARE(textOf(selection.supportJson(BiblicalLanguage::hebrew).at("targetSource")), QStringLiteral("manual"));
        // The support reports the manual demand too, not the saved target it replaced.
        QCOMPARE(selection.support().at(BiblicalLanguage::hebrew).target, 3.0);
    }

    void languagesTakeTurns()
    {
        const VocabularyPracticeSelector selector(baseline());
        MersennePracticeRandom random(3);
        // Greek stands first in the pool, yet the expected turns start with Hebrew, so the order
        // doesn't come from the candidates.
        const auto selection = selector.select(std::nullopt, {greek("G1161"), hebrew("H1"), greek("G1473"), hebrew("H1004B")},
                                               3, std::nullopt, random, vectorWith(std::nullopt));
        QStringList letters;
        // A unit id starts with its language letter, as in H:vocabulary:H1058, so one character is
        // enough to tell the turns apart.
        for (const auto& draw : selection.draws())
            letters << draw.candidate.unitId().left(1);
        QCOMPARE(letters, (QStringList{"H", "G", "H"}));
        // Without saved targets the prior applies: demand 1.0.
        QCOMPARE(textOf(selection.supportJson(BiblicalLanguage::greek).at("targetSource")),
                 QStringLiteral("unassessed-practice-prior"));
    }

    void duplicatesAndUnmappedCandidates()
    {
        const VocabularyPracticeSelector selector(baseline());
        MersennePracticeRandom random(5);
        // Four draws are requested from four entries that come down to one usable word and one
        // without a band.
        const auto selection = selector.select(std::nullopt,
                                               {hebrew("H430"), hebrew("H430"), hebrew("H99999"), hebrew("H99999")}, 4,
                                               std::nullopt, random, vectorWith(FieldPracticeTarget(2.0)));
        // Distinct ids are counted: H99999 appears twice but adds 1.
        QCOMPARE(selection.unmappedCandidates(), 1);
        QCOMPARE(selection.support().at(BiblicalLanguage::hebrew).candidateCount, 1);
        // Words aren't drawn twice in one selection, so a small pool gives fewer draws than
        // requested instead of an error.
        QCOMPARE(selection.draws().size(), size_t(1));
        QCOMPARE(textOf(selection.supportJson(BiblicalLanguage::hebrew).at("targetSource")),
                 QStringLiteral("retained-evidence-practice-target"));

        // Nothing with a band: no support and no draws.
        const auto empty = selector.select(std::nullopt, {hebrew("H99999")}, 2, std::nullopt, random, vectorWith(std::nullopt));
        QVERIFY(empty.draws().empty());
        QVERIFY(empty.support().empty());
    }

    void invalidRequests_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("manual");   // 0: none
        QTest::newRow("count 0") << 0 << 0;
        QTest::newRow("manual 6") << 2 << 6;
        // The data column uses 0 for no manual demand, so -1 stands for a manual demand of 0,
        // which must be refused and not read as absent.
        QTest::newRow("manual 0 given") << 2 << -1;
    }

    void invalidRequests()
    {
        QFETCH(int, count);
        QFETCH(int, manual);
        const VocabularyPracticeSelector selector(baseline());
        MersennePracticeRandom random(1);
        // Turns the column back into a demand: 0 becomes nullopt, -1 becomes 0, and 6 stays 6.
        const std::optional<int> demand = manual == 0 ? std::nullopt : std::optional<int>(manual < 0 ? 0 : manual);
        QCOMPARE(errorOf([&] { selector.select(std::nullopt, hebrewPool(), count, demand, random, vectorWith(std::nullopt)); }),
                 QStringLiteral("Invalid practice pool request"));
    }

    void seededSelectionText()
    {
        const VocabularyPracticeSelector selector(baseline());
        MersennePracticeRandom random(42);
        // The three counts {5, 3, 1} appear in the text as retained attempts, eligible responses
        // and verified ceiling responses. The first draw's probability can be traced with a probe
        // share of 0.2: band 2 gets 0.8 × 0.7 at demand 2.3 plus 0.2 × 0.45 at 2.55, which is
        // 0.65, and its two words share that as 0.325 each.
        const auto selection =
            selector.select(QString(64, QLatin1Char('c')), hebrewPool(), 3, std::nullopt, random,
                            vectorWith(FieldPracticeTarget(2.3, PracticeAdjustment::probe), {5, 3, 1}));
        const QString text = encodeScoringJson(selection.toJson());
        // Compares the exact text, so key order and the digits of each double are part of the
        // expectation.
        QCOMPARE(text, QString::fromUtf8(kSeededSelection).arg(baseline().checksum()));
        // Recomputing the fingerprint from the decoded text shows that it depends on nothing the
        // text leaves out.
        QCOMPARE(selection.fingerprint(), scoringFingerprint(decodeScoringJson(text)));
        QCOMPARE(selection.fingerprint(), QString::fromLatin1(kSeededFingerprint));
    }

    void seededDrawsRepeat()
    {
        const VocabularyPracticeSelector selector(baseline());
        // Two generators with the same seed are needed, because a shared one would have moved on
        // by the second selection.
        MersennePracticeRandom a(9);
        MersennePracticeRandom b(9);
        const auto vector = vectorWith(FieldPracticeTarget(2.5, PracticeAdjustment::strongProbe));
        QCOMPARE(selector.select(std::nullopt, hebrewPool(), 6, std::nullopt, a, vector).fingerprint(),
                 selector.select(std::nullopt, hebrewPool(), 6, std::nullopt, b, vector).fingerprint());
    }

};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
ZYV_QTEST_GUILESS_MAIN(TestVocabularyPracticeSelector)
#include "tst_vocabulary_practice_selector.moc"
