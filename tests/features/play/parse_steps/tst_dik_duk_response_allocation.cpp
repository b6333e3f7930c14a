// The whole-task allocation of a DIK-DUK word and the records of its first answers, on words and
// diagnostics shaped as the builder and the step diagnostic make them for a Hebrew noun.
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "features/play/parse_steps/dik_duk_response_allocation.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/study_scope/study_scope.h"
#include "support/test_home.h"

#include <QTest>

#include <stdexcept>

using namespace zyv;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_response_allocation {

namespace {

// Builds one tile of the code. Leaving out the step makes it a given tile; passing one makes it a
// tile the player is asked for. All tiles belong to segment 0.
DikDukMorphSlot slot(const QString& text, std::optional<Dim> dimension, std::optional<int> step = std::nullopt)
{
    DikDukMorphSlot s;
    s.text = text;
    // Tests whether a step was passed, not its value: step 0 is a present optional, so its tile is
    // not fixed.
    s.isFixed = !step;
    s.stepIndex = step;
    s.dimension = dimension;
    s.segmentIndex = 0;
    return s;
}

// Builds a question with two choices, the correct code and a wrong one coded "x", which
// firstResponses later submits as its answer. slotIndex is a position in the round's codeSlots,
// not a step number.
DikDukStep step(Dim dimension, const QString& code, int slotIndex)
{
    DikDukStep s;
    s.slotIndices = {slotIndex};
    s.dimension = dimension;
    s.correctCode = code;
    s.dimensionLabel = name(dimension);
    s.choices = {{code, code}, {QStringLiteral("x"), QStringLiteral("other")}};
    s.segmentCode = QStringLiteral("HNcmsa");
    return s;
}

// HNcmsa as the builder asks it: the language given, the noun type as an extra fixed tile, then
// part of speech, gender, number and state asked. Variants change one thing each.
DikDukRound noun(const QString& variant = {})
{
    DikDukRound r;
    r.id = QStringLiteral("word:2");
    r.promptText = QStringLiteral("אֱלֹהִים");
    r.morphologyCode = QStringLiteral("HNcmsa");
    // Slots and steps refer to each other by index and must agree. H at slot 0 and c at slot 2 are
    // fixed, so steps 0 to 3 sit at slots 1, 3, 4 and 5.
    r.codeSlots = {slot("H", Dim::language), slot("N", Dim::partOfSpeech, 0), slot("c", Dim::properType),
                   slot("m", Dim::gender, 1), slot("s", Dim::number, 2), slot("a", Dim::state, 3)};
    r.steps = {step(Dim::partOfSpeech, "N", 1), step(Dim::gender, "m", 3), step(Dim::number, "s", 4),
               step(Dim::state, "a", 5)};
    // Dropping the properType tile takes away its fixed_cue role, which leaves ten roles and makes
    // every share a plain tenth.
    if (variant == u"no extra slot")
        r.codeSlots.erase(r.codeSlots.begin() + 2);
    // The second number is appended, so it takes the next free positions: slot 6 after slots 0 to
    // 5, and step 4 after steps 0 to 3.
    if (variant == u"repeated") {
        r.codeSlots.push_back(slot("s", Dim::number, 4));
        r.steps.push_back(step(Dim::number, "s", 6));
    }
    return r;
}

// The step's diagnostic: measurable (its whole answer one proposal) or excluded with a reason.
DikDukMorphologyDiagnostic diagnostic(const DikDukRound& round, int index, bool measurable,
                                      std::vector<std::pair<QString, std::optional<QString>>> features)
{
    const DikDukStep& s = round.steps[size_t(index)];
    DikDukMorphologyDiagnostic d;
    d.morphologyCode = round.morphologyCode;
    d.correctCode = s.correctCode;
    d.featureFamily = DikDukMorphologyDiagnostic::familyOf(s.dimension);
    d.classifierFeatures = std::move(features);
    DikDukSourceSegment segment;
    segment.text = round.morphologyCode;
    segment.code = round.morphologyCode;
    d.segmentRoleReview.segments = {segment};
    // For step 0 this gives "H:morphology:OT_WORD:part_of_speech:N", the same text roles_data
    // expects as the unit of the whole-task role.
    const QString unit = QStringLiteral("H:morphology:OT_WORD:") + d.featureFamily.value_or(QString()) + u':' + s.correctCode;
    DikDukAllocationRole role;
    role.family = d.featureFamily.value_or(QString());
    role.feature = s.correctCode;
    // A share of 1.0 is relative to this one step; the whole-task allocation scales it down, to
    // 0.1 when there are ten roles. An excluded step gets a reason and no unit.
    if (measurable) {
        role.role = QStringLiteral("single_graded_feature_proposal");
        role.share = 1.0;
        role.unitId = unit;
        d.measurableUnitId = unit;
    } else {
        role.role = QStringLiteral("excluded");
        d.reasons << QStringLiteral("missing_classifier_feature");
    }
    d.responseAllocation = std::make_shared<const DikDukResponseAllocation>(
        QStringLiteral("H"), std::vector<DikDukAllocationRole>{role}, json::array({index}));
    return d;
}

std::vector<std::pair<QString, std::optional<QString>>> nounFeatures(const QString& variant)
{
    // Each step's diagnostic receives this same full list, because it describes the word and not
    // the single question.
    std::vector<std::pair<QString, std::optional<QString>>> f = {
        {"part_of_speech", QStringLiteral("N")}, {"gender", QStringLiteral("m")}, {"number", QStringLiteral("s")},
        {"state", QStringLiteral("a")}};
    // Adds a feature that no step of the noun asks about, which is the case reported as
    // not_generated.
    if (variant == u"not generated")
        f.push_back({"person", QStringLiteral("3")});
    // Index 3 is state, so the order of the list above matters. The value becomes a present but
    // empty string, not a missing optional, and the state step itself stays in the round.
    if (variant == u"empty feature")
        f[3].second = QString();
    return f;
}

// Steps 0 and 2 measurable, the others excluded (in the repeated variant the second number too).
std::vector<DikDukMorphologyDiagnostic> diagnostics(const DikDukRound& round, const QString& variant)
{
    std::vector<DikDukMorphologyDiagnostic> out;
    for (int i = 0; i < int(round.steps.size()); ++i)
        out.push_back(diagnostic(round, i, i == 0 || i == 2, nounFeatures(variant)));
    return out;
}

// Keeps the order of the steps, so the repeated number reads "2,4"; an empty list gives the empty
// text that the rows use for "no step".
QString joined(const std::vector<int>& values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(u',');
}

// Returns the first role of that family, or null if there is none. The pointer refers to an
// element of the allocation's roles, so callers keep the allocation in a local variable for as
// long as they use it.
const DikDukTaskRole* roleOf(const DikDukTaskAllocation& allocation, const QString& family)
{
    for (const DikDukTaskRole& role : allocation.roles())
        if (role.family == family)
            return &role;
    return nullptr;
}

// The pool holds the single item word:2, matching the id that noun() gives its round.
ScoringSelectionSnapshot snapshot()
{
    StudyScopePoolResult pool;
    StudyScopePoolItem item;
    item.id = QStringLiteral("word:2");
    item.type = StudyScopePoolType::morphology;
    pool.items = {item};
    return ScoringSelectionSnapshot::capture(StudyScope(), pool);
}

// Three states are needed: "true" and "false" give a sample with that flag, while "none" gives no
// sample at all, so that an unobserved answer can be told from an unassisted one.
std::optional<ScoringTimingSample> timing(const QString& assisted)
{
    if (assisted == u"none")
        return std::nullopt;
    ScoringTimingSample sample;
    sample.assisted = assisted == u"true";
    return sample;
}

} // namespace

// The tests follow the chain from a round to one diagnostic per step, then to the whole-task
// allocation, and last to the recorded answers that carry a share of it.
class TestDikDukResponseAllocation : public QObject {
    Q_OBJECT

private slots:
    void roles_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("unit");
        QTest::newRow("one measurable step") << "" << "part_of_speech" << "single_source_role_proposal" << "0"
                                             << "H:morphology:OT_WORD:part_of_speech:N";
        // The step is still listed although its diagnostic excluded it; what it lacks is a unit.
        QTest::newRow("asked but excluded") << "" << "gender" << "excluded_response" << "1" << "";
        // The noun has neither a stem feature nor a stem step, yet the family still gets a role,
        // because the graded families are listed whether or not the word uses them.
        QTest::newRow("no feature, no step") << "" << "stem" << "absent_source_role" << "" << "";
        // An extra tile's family name ends in its slot index, here 2, the position of c in HNcmsa.
        QTest::newRow("extra tile") << "" << "properType:2" << "fixed_cue" << "" << "";
        // Number is asked at steps 2 and 4. Step 2 alone is measurable and has a unit in its own
        // diagnostic, but the repetition leaves the combined role without one.
        QTest::newRow("repeated") << "repeated" << "number" << "repeated_source_role" << "2,4" << "";
        QTest::newRow("feature without a step") << "not generated" << "person" << "not_generated" << "" << "";
        // The empty feature value decides the role even though step 3 asks for state, so the step
        // is listed under an absent role.
        QTest::newRow("empty feature with a step") << "empty feature" << "state" << "absent_source_role" << "3" << "";
    }

    // Ten graded families of the one segment, then one role per extra tile; the language tile has
    // none.
    void roles()
    {
        QFETCH(QString, variant);
        QFETCH(QString, family);
        QFETCH(QString, role);
        QFETCH(QString, steps);
        QFETCH(QString, unit);
        const DikDukRound round = noun(variant);
        const DikDukTaskAllocation allocation = auditDikDukTaskAllocation(round, diagnostics(round, variant));
        // Ten families plus the properType tile make eleven in every variant: the repeated number
        // joins the existing number role instead of adding another.
        QCOMPARE(allocation.roles().size(), size_t(11));
        QCOMPARE(allocation.languageCode(), QStringLiteral("H"));
        QVERIFY(!roleOf(allocation, QStringLiteral("language:0")));
        const DikDukTaskRole* found = roleOf(allocation, family);
        QVERIFY(found);
        QCOMPARE(found->role, role);
        QCOMPARE(joined(found->stepIndices), steps);
        QCOMPARE(found->unitId.value_or(QString()), unit);
        QCOMPARE(allocation.fingerprint().size(), 64);
    }

    void candidateStepShares()
    {
        const DikDukRound round = noun(QStringLiteral("no extra slot"));
        const DikDukTaskAllocation allocation = auditDikDukTaskAllocation(round, diagnostics(round, {}));
        QCOMPARE(allocation.roles().size(), size_t(10));
        // One entry per step, in step order. With ten roles, measurable steps 0 and 2 carry 1.0 /
        // 10 = 0.1 each, and the excluded steps 1 and 3 carry nothing.
        QCOMPARE(allocation.candidateStepShares(), (std::vector<double>{0.1, 0.0, 0.1, 0.0}));
    }

    void failures()
    {
        const DikDukRound round = noun();
        auto fewer = diagnostics(round, {});
        // Leaves three diagnostics for four steps; the audit requires exactly one for each step.
        fewer.pop_back();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, auditDikDukTaskAllocation(round, fewer));
        // The role claims step 3 although the lists passed with it have a single element.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 DikDukTaskAllocation({"N"}, "H", {"f"}, {DikDukTaskRole{0, "x", {}, "fixed_cue", {3}, {}}},
                                                      json::array()));
        // Differs from the call above in two values: the role names no step, and the language code
        // is X instead of H.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 DikDukTaskAllocation({"N"}, "X", {"f"}, {DikDukTaskRole{0, "x", {}, "fixed_cue", {}, {}}},
                                                      json::array()));
        // A set built without its support cannot be captured.
        DikDukRoundSet set;
        set.rounds = {round};
        // Caught by hand because the message is checked as well as the type; QFAIL covers the case
        // where nothing is thrown.
        try {
            DikDukAnswerableSupport::capture(set, StudyFormSource::context, nullptr, snapshot());
            QFAIL("captured a set without support");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Final builder support was not enumerated"));
        }
    }

    void supportHoldsEveryCandidate()
    {
        DikDukRoundSet set;
        set.rounds = {noun()};
        DikDukPoolSupport support;
        support.poolItemCount = 2;
        DikDukRound other = noun();
        other.id = QStringLiteral("word:3");
        // The support lists two candidates while the set itself plays only word:2. Allocations are
        // therefore expected for both, in the order given here.
        support.candidateRounds = {noun(), other};
        set.support = support;
        const DikDukAnswerableSupport captured =
            DikDukAnswerableSupport::capture(set, StudyFormSource::context, nullptr, snapshot());
        QCOMPARE(captured.allocationOrder(), (QStringList{"word:2", "word:3"}));
        QVERIFY(captured.allocationFor(QStringLiteral("word:3")));
        QVERIFY(!captured.allocationFor(QStringLiteral("word:9")));
        QCOMPARE(captured.fingerprint().size(), 64);
        // The window's fingerprint moves with the leg's rounds.
        set.rounds = {other};
        // Only the played rounds have changed since the first capture, from word:2 to word:3. The
        // support and the selection are the same, so the rounds alone must account for the
        // different fingerprint.
        QVERIFY(DikDukAnswerableSupport::capture(set, StudyFormSource::context, nullptr, snapshot()).fingerprint()
                != captured.fingerprint());
    }

    void firstResponses_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("assisted");   // "none": no timing sample
        QTest::addColumn<bool>("withPrior");
        QTest::addColumn<QStringList>("gates");
        QTest::addColumn<double>("share");
        // Present in every row below, so even the answer that earns a share still has a gate open.
        const QString last = QStringLiteral("unreviewed_complete_task_and_language_allocation");
        QTest::newRow("first step, unassisted") << 0 << "false" << false << QStringList{last} << 0.1;
        QTest::newRow("first step, assisted")
            << 0 << "true" << false << QStringList{"assisted_or_unobserved_response", last} << 0.0;
        // A missing observation is treated like an assisted answer: same gates, and no share.
        QTest::newRow("no timing sample")
            << 0 << "none" << false << QStringList{"assisted_or_unobserved_response", last} << 0.0;
        // Step 2 has a candidate share of 0.1, but the feedback on steps 0 and 1 came before it,
        // so the observed share falls to 0.
        QTest::newRow("later step")
            << 2 << "false" << true << QStringList{"prior_answer_feedback_requires_assistance_review", last} << 0.0;
        // Leaving out the earlier answers adds a gate in front and does not replace the one for
        // prior feedback. The gates are compared as a list, so their order counts.
        QTest::newRow("later step without its earlier answers")
            << 2 << "false" << false
            << QStringList{"missing_or_mismatched_originating_task_responses",
                           "prior_answer_feedback_requires_assistance_review", last}
            << 0.0;
    }

    // Only the unassisted, consistent first answer of a word carries its step's share; the gates
    // always end with the whole-task review.
    void firstResponses()
    {
        QFETCH(int, step);
        QFETCH(QString, assisted);
        QFETCH(bool, withPrior);
        QFETCH(QStringList, gates);
        QFETCH(double, share);
        const DikDukRound round = noun(QStringLiteral("no extra slot"));
        const auto diags = diagnostics(round, {});
        auto allocation = std::make_shared<const DikDukTaskAllocation>(auditDikDukTaskAllocation(round, diags));
        const ScoringSelectionSnapshot selection = snapshot();
        std::vector<DikDukCapturedAllocation> prior;
        // For step 2 this records correct, unassisted answers to steps 0 and 1 and keeps their
        // captured allocations. They use the same selection and shared task allocation as the
        // answer under test, so they count as belonging to the same task.
        if (withPrior)
            for (int j = 0; j < step; ++j)
                prior.push_back(DikDukFirstResponse(diags[size_t(j)], true, {}, QStringLiteral("key-%1").arg(j),
                                                    round.steps[size_t(j)].correctCode, &selection, j, nullptr,
                                                    allocation, timing(QStringLiteral("false")))
                                    .allocation());
        // The answer is the wrong choice "x", marked incorrect, and the first row still expects
        // 0.1: the share says how much the response weighs, not whether it was right.
        const DikDukFirstResponse response(diags[size_t(step)], false, prior, QStringLiteral("key-%1").arg(step),
                                           QStringLiteral("x"), &selection, step, nullptr, allocation,
                                           timing(assisted));
        QCOMPARE(response.taskAllocation().reviewGates(), gates);
        QCOMPARE(response.taskAllocation().candidateObservedShare(), share);
        // Without a timing sample the flag stays empty instead of turning into false.
        QCOMPARE(response.allocation().assisted().has_value(), assisted != u"none");
        QCOMPARE(response.taskAllocation().fingerprint().size(), 64);
        // The round has steps 0 to 3, so 4 is the first index past the end and must be rejected.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 DikDukCapturedTaskAllocation({}, response.allocation(), 4, allocation));
    }
};

ZYV_TEST_MAIN(TestDikDukResponseAllocation)
} // namespace tst_dik_duk_response_allocation
#include "tst_dik_duk_response_allocation.moc"
