/*
 * Splits a DikDuk round into roles, works out what share of them each step may claim, and ties a
 * learner's answer to that result. The audit turns a round and its step diagnostics into a task
 * allocation; capture does this for the candidate rounds of a round set and keeps the results by
 * round id. When an answer arrives, it is wrapped with its question key and support fingerprint,
 * then checked against the task allocation and the answers before it. Each stage hashes its inputs
 * together with the fingerprints of the stage below, so a changed value or array position changes
 * the fingerprints built on it. Broken structure throws invalid_argument, while answers that do
 * not fit together are recorded as review gates.
 */
#include "features/play/parse_steps/dik_duk_response_allocation.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"

#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace zyv {

namespace {

using Dim = MorphLabelDimension;

// The one role name that earns a share. The audit assigns it, the constructor sets extra
// conditions on it and candidateStepShares counts it; it is also hashed, so changing the text
// changes fingerprints.
const QString kProposal = QStringLiteral("single_source_role_proposal");

json integerList(const std::vector<int>& values)
{
    // Starting from an explicit array makes an empty list come out as an empty array rather than
    // null.
    json out = json::array();
    for (int value : values)
        out.push_back(value);
    return out;
}

json optionalBool(const std::optional<bool>& value)
{
    // Null keeps "not known" apart from false in the hashed values.
    return value ? json(*value) : json(nullptr);
}

// Returns the value of the first entry with this name. A missing name and a name without a value
// both give nullopt, so callers cannot tell them apart.
std::optional<QString> featureOf(const std::vector<std::pair<QString, std::optional<QString>>>& features,
                                 const QString& family)
{
    for (const auto& [name, value] : features) {
        if (name == family)
            return value;
    }
    return std::nullopt;
}

// A slot without a segment belongs to the first.
int slotSegment(const DikDukMorphSlot& slot)
{
    return slot.segmentIndex.value_or(0);
}

} // namespace

// Checks the roles before hashing them and throws if any rule is broken. The step codes and
// response fingerprints are parallel lists, and at least one role is required because
// candidateStepShares divides by the role count. The identity is not stored; it lives on only
// inside the fingerprint.
DikDukTaskAllocation::DikDukTaskAllocation(QStringList stepCodes, QString languageCode,
                                           QStringList responseFingerprints, std::vector<DikDukTaskRole> roles,
                                           json identity)
    : m_stepCodes(std::move(stepCodes))
    , m_languageCode(std::move(languageCode))
    , m_responseFingerprints(std::move(responseFingerprints))
    , m_roles(std::move(roles))
{
    bool valid = (m_languageCode == u"H" || m_languageCode == u"A" || m_languageCode == u"G") && !m_roles.empty()
        && m_stepCodes.size() == m_responseFingerprints.size();
    QSet<QString> keys;
    for (const DikDukTaskRole& role : m_roles) {
        // Segment and family together must be unique, as in "0:case"; the same family may appear
        // again under another segment.
        const QString key = QString::number(role.segmentIndex) + u':' + role.family;
        if (keys.contains(key))
            valid = false;
        keys.insert(key);
        for (int index : role.stepIndices) {
            if (index < 0 || index >= m_stepCodes.size())
                valid = false;
        }
        // A proposal must name its measurable unit and rest on exactly one step, since its whole
        // weight goes to that step.
        if (role.role == kProposal && (!role.unitId || role.stepIndices.size() != 1))
            valid = false;
    }
    if (!valid)
        throw std::invalid_argument("Invalid whole-task role allocation");
    // fingerprintValues reads the members, so this has to come after they are initialised and
    // checked.
    m_fingerprint = scoringFingerprint(
        json::array({"dik-duk-reserved-task-allocation-v1", std::move(identity), fingerprintValues()}));
}

// The role order and the positions inside each array are part of the hash, including the two
// constant nulls at the end.
json DikDukTaskAllocation::fingerprintValues() const
{
    json roles = json::array();
    for (const DikDukTaskRole& role : m_roles)
        roles.push_back(json::array({role.segmentIndex, jsonText(role.family), optionalText(role.feature),
                                     jsonText(role.role), integerList(role.stepIndices), optionalText(role.unitId)}));
    return json::array({jsonText(m_languageCode), std::move(roles), jsonTextList(m_responseFingerprints),
                        jsonTextList(m_stepCodes), nullptr, nullptr});
}

// Gives each step its number of proposal roles divided by the number of all roles. With 8 roles
// and proposals on steps 0 and 2 of three, the shares are 0.125, 0 and 0.125. Roles that are
// fixed, absent, excluded or unsupported stay in the divisor, so the shares add up to less than 1
// whenever some role is not a proposal.
std::vector<double> DikDukTaskAllocation::candidateStepShares() const
{
    std::vector<double> shares(size_t(m_responseFingerprints.size()), 0.0);
    for (const DikDukTaskRole& role : m_roles) {
        if (role.role == kProposal && role.stepIndices.size() == 1 && role.stepIndices[0] >= 0
            && size_t(role.stepIndices[0]) < shares.size())
            shares[size_t(role.stepIndices[0])] += 1.0;
    }
    for (double& share : shares)
        share /= double(m_roles.size());
    return shares;
}

// Builds one role for each segment and graded family, then one for each leftover slot of that
// segment. The diagnostics must be in step order, because index i is used for both lists.
DikDukTaskAllocation auditDikDukTaskAllocation(const DikDukRound& round,
                                               const std::vector<DikDukMorphologyDiagnostic>& diagnostics)
{
    if (diagnostics.empty() || diagnostics.size() != round.steps.size())
        throw std::invalid_argument("Whole-task diagnostics must cover every generated step");
    // The segments and classifier features are taken from the first step's diagnostic and applied
    // to the whole round.
    const DikDukMorphologyDiagnostic& first = diagnostics.front();
    const auto& segments = first.segmentRoleReview.segments;
    const bool simple = segments.size() == 1;

    std::vector<DikDukTaskRole> roles;
    for (const DikDukSourceSegment& segment : segments) {
        const int x = segment.index;
        for (const auto& [dimension, family] : DikDukMorphologyDiagnostic::gradedFamilies()) {
            DikDukTaskRole role;
            role.segmentIndex = x;
            role.family = family;
            // A word with one segment takes its features from the classifier; with several
            // segments, each one uses its own feature list.
            role.feature = simple ? featureOf(first.classifierFeatures, family) : featureOf(segment.features, family);
            for (int i = 0; i < int(round.steps.size()); ++i) {
                const DikDukStep& step = round.steps[size_t(i)];
                // Collects all matching steps rather than stopping at the first, so that a feature
                // asked twice can be recognised as repeated below.
                if (step.segmentIndex == x && step.dimension == dimension)
                    role.stepIndices.push_back(i);
            }
            const bool fixedCue = std::any_of(round.codeSlots.begin(), round.codeSlots.end(), [&](const auto& slot) {
                return slotSegment(slot) == x && slot.dimension == dimension && slot.isFixed;
            });
            // An empty feature string counts as absent, just like a missing one.
            const bool present = role.feature && !role.feature->isEmpty();
            bool proposing = false;
            if (role.stepIndices.size() == 1 && !fixedCue && present) {
                const DikDukMorphologyDiagnostic& d = diagnostics[size_t(role.stepIndices[0])];
                // The step must ask for exactly the value the source gives, and its response
                // allocation must be fully allocated; a partial amount such as 0.5 leaves the role
                // as excluded_response.
                proposing = d.correctCode == *role.feature && d.responseAllocation
                    && d.responseAllocation->candidateAllocated() == 1.0;
                if (proposing)
                    role.unitId = d.measurableUnitId;
            }
            // The order of these tests decides the role when several apply. A fixed cue wins even
            // if the feature is absent or a step asks for it, and an absent feature wins over the
            // step count. For example, a present feature with no fixed cue and two steps becomes
            // repeated_source_role.
            if (fixedCue)
                role.role = QStringLiteral("fixed_cue");
            else if (!present)
                role.role = QStringLiteral("absent_source_role");
            else if (role.stepIndices.empty())
                role.role = QStringLiteral("not_generated");
            else if (role.stepIndices.size() > 1)
                role.role = QStringLiteral("repeated_source_role");
            else if (proposing)
                role.role = kProposal;
            else
                role.role = QStringLiteral("excluded_response");
            roles.push_back(std::move(role));
        }
        for (int j = 0; j < int(round.codeSlots.size()); ++j) {
            const DikDukMorphSlot& slot = round.codeSlots[size_t(j)];
            if (slotSegment(slot) != x)
                continue;
            // Language slots get no role, and slots with a graded family are left to the loop
            // above; adding them here would count them twice in the divisor.
            if (slot.dimension
                && (*slot.dimension == Dim::language || DikDukMorphologyDiagnostic::familyOf(*slot.dimension)))
                continue;
            DikDukTaskRole role;
            role.segmentIndex = x;
            // The slot position keeps the family unique within the segment. Two unclassified slots
            // at positions 1 and 3 become "unclassified_slot:1" and "unclassified_slot:3"; without
            // the suffix the constructor would reject them as duplicates.
            role.family = (slot.dimension ? name(*slot.dimension) : QStringLiteral("unclassified_slot")) + u':'
                + QString::number(j);
            role.feature = slot.text;
            role.role = slot.isFixed ? QStringLiteral("fixed_cue") : QStringLiteral("unsupported_parser_role");
            // The index is taken as it stands here; the constructor throws if it lies outside the
            // round's steps.
            if (slot.stepIndex)
                role.stepIndices.push_back(*slot.stepIndex);
            roles.push_back(std::move(role));
        }
    }

    json segmentValues = json::array();
    for (const DikDukSourceSegment& segment : segments)
        segmentValues.push_back(segment.fingerprintValues());
    json diagnosticValues = json::array();
    QStringList stepCodes, responseFingerprints;
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const DikDukMorphologyDiagnostic& d = diagnostics[i];
        diagnosticValues.push_back(json::array({optionalText(d.sourceKey), optionalText(d.descriptorFingerprint),
                                                jsonText(d.stimulus.textSha256), jsonTextList(d.reasons)}));
        stepCodes << round.steps[i].correctCode;
        // A step without a response allocation still adds an empty entry, which keeps this list
        // the same length as the step codes.
        responseFingerprints << (d.responseAllocation ? d.responseAllocation->fingerprint() : QString());
    }
    json identity = json::array({jsonText(round.id), jsonText(round.morphologyCode), std::move(segmentValues),
                                 std::move(diagnosticValues)});
    // If the first step has no response allocation, the language stays empty and the constructor
    // throws, so such a round gets no task allocation.
    const QString language = first.responseAllocation ? first.responseAllocation->languageCode() : QString();
    return DikDukTaskAllocation(std::move(stepCodes), language, std::move(responseFingerprints), std::move(roles),
                                std::move(identity));
}

// Audits each candidate round and hashes the results together with the selection and the pool's
// support data. Requires a round set whose support was enumerated. An audit that throws, for
// instance on a candidate without steps, ends the whole capture.
DikDukAnswerableSupport DikDukAnswerableSupport::capture(const DikDukRoundSet& roundSet, StudyFormSource formSource,
                                                         const DikDukMorphologyProposal* proposal,
                                                         const ScoringSelectionSnapshot& selectionSnapshot,
                                                         const std::vector<std::vector<DikDukMorphologyDiagnostic>>* given)
{
    if (!roundSet.support)
        throw std::invalid_argument("Final builder support was not enumerated");
    const DikDukPoolSupport& support = *roundSet.support;
    // Ready-made diagnostics are used only if there is one list per candidate round. With 3 lists
    // for 4 candidates, all are dropped and the four rounds are diagnosed afresh, since the lists
    // are matched by position alone.
    if (given && given->size() != support.candidateRounds.size())
        given = nullptr;
    DikDukAnswerableSupport out;
    json steps = json::array();
    for (size_t c = 0; c < support.candidateRounds.size(); ++c) {
        const DikDukRound& candidate = support.candidateRounds[c];
        std::vector<DikDukMorphologyDiagnostic> made;
        if (!given) {
            made.reserve(candidate.steps.size());
            for (int j = 0; j < int(candidate.steps.size()); ++j)
                made.push_back(DikDukMorphologyDiagnostic::forStep(candidate, j, formSource, proposal));
        }
        // This refers to one of the two lists without copying, which is why made is declared
        // outside the if block.
        const std::vector<DikDukMorphologyDiagnostic>& diagnostics = given ? (*given)[c] : made;
        auto allocation = std::make_shared<const DikDukTaskAllocation>(auditDikDukTaskAllocation(candidate, diagnostics));
        // Must run before the insert below, which would make the id look already known. A repeated
        // id keeps its first place in the order, while its allocation is replaced by the later
        // one.
        if (!out.m_allocations.contains(candidate.id))
            out.m_order << candidate.id;
        out.m_allocations.insert(candidate.id, std::move(allocation));
        for (int j = 0; j < int(diagnostics.size()); ++j) {
            const DikDukMorphologyDiagnostic& d = diagnostics[size_t(j)];
            json choices = json::array();
            for (const DikDukChoice& choice : d.choices)
                choices.push_back(json::array({jsonText(choice.code), jsonText(choice.label)}));
            json provenances = json::array();
            for (const DikDukChoiceProvenance& provenance : d.choiceProvenances)
                provenances.push_back(provenance.toJson());
            // Absent values are written as null instead of being left out, so later fields keep
            // their positions in the hashed array.
            steps.push_back(json::array({
                jsonText(candidate.id), j, optionalText(d.descriptorFingerprint), d.sourceIdentityMatched,
                jsonText(d.stimulus.textSha256), jsonText(d.morphologyCode), jsonText(d.segmentCode),
                d.classifierId ? json(*d.classifierId) : json(nullptr),
                d.interpretationId ? json(*d.interpretationId) : json(nullptr), optionalText(d.featureFamily),
                jsonText(d.correctCode), jsonTextList(d.fixedCueCodes), jsonTextList(d.priorCorrectCodes),
                std::move(choices), std::move(provenances), jsonTextList(d.reasons), d.taskSemantics.fingerprintValues(),
                d.segmentRoleReview.fingerprintValues(),
                d.responseAllocation ? jsonText(d.responseAllocation->fingerprint()) : json(nullptr)}));
        }
    }
    json unparsed = json::array();
    for (const DikDukUnparsedMorphology& item : support.unparsed)
        unparsed.push_back(json::array({jsonText(item.itemId), jsonText(item.morphologyCode), jsonText(item.reason)}));
    json roundIds = json::array();
    for (const DikDukRound& round : roundSet.rounds)
        roundIds.push_back(jsonText(round.id));
    json allocations = json::array();
    // Walks the recorded order instead of the map, so the hash follows the order of the
    // candidates.
    for (const QString& id : out.m_order)
        allocations.push_back(json::array({jsonText(id), jsonText(out.m_allocations.value(id)->fingerprint())}));
    out.m_fingerprint = scoringFingerprint(json::array({
        "dik-duk-final-feature-window-v12", jsonText(selectionSnapshot.selectionJson()), support.poolItemCount,
        jsonTextList(support.excludedIds), jsonTextList(support.missingMorphologyIds), std::move(unparsed),
        jsonTextList(support.buildNotes), std::move(roundIds), std::move(allocations), std::move(steps)}));
    return out;
}

// Gives a null pointer for an id that was not among the candidate rounds, so check the result
// before using it.
std::shared_ptr<const DikDukTaskAllocation> DikDukAnswerableSupport::allocationFor(const QString& roundId) const
{
    return m_allocations.value(roundId);
}

// Binds one answer to the response allocation it was given under. The correctness flag, chosen
// code and selection are hashed but not kept as members. An empty assisted value means that
// assistance was not observed.
DikDukCapturedAllocation::DikDukCapturedAllocation(std::optional<bool> assisted, bool correct, QString questionKey,
                                                   std::shared_ptr<const DikDukResponseAllocation> responseAllocation,
                                                   QString chosenCode, std::optional<QString> selectionJson,
                                                   std::optional<QString> supportFingerprint)
    : m_responseAllocation(std::move(responseAllocation))
    , m_questionKey(std::move(questionKey))
    , m_supportFingerprint(std::move(supportFingerprint))
    , m_assisted(assisted)
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_responseAllocation)
        throw std::invalid_argument("Captured response has no response allocation");
    m_fingerprint = scoringFingerprint(json::array(
        {"dik-duk-captured-response-allocation-v1", jsonText(m_responseAllocation->fingerprint()),
         jsonText(m_questionKey), jsonText(chosenCode), correct, optionalText(m_supportFingerprint),
         optionalText(selectionJson), optionalBool(m_assisted)}));
}

// Checks that an answer and those before it belong to the same task. An index out of range throws,
// but a mismatch only adds a review gate and withholds the share. The task allocation must not be
// null, as it is used without a test.
DikDukCapturedTaskAllocation::DikDukCapturedTaskAllocation(std::vector<DikDukCapturedAllocation> priorResponses,
                                                           DikDukCapturedAllocation response, int stepIndex,
                                                           std::shared_ptr<const DikDukTaskAllocation> taskAllocation)
    : m_taskAllocation(std::move(taskAllocation))
    , m_stepIndex(stepIndex)
    , m_response(std::move(response))
    , m_priorResponses(std::move(priorResponses))
{
    const QStringList& fingerprints = m_taskAllocation->responseFingerprints();
    if (stepIndex < 0 || stepIndex >= fingerprints.size())
        throw std::invalid_argument("Task response index out of range");
    // Step 2, for example, needs exactly two prior answers, whose fingerprints match entries 0 and
    // 1 of the task.
    bool consistent = fingerprints[stepIndex] == m_response.responseAllocation().fingerprint()
        && int(m_priorResponses.size()) == stepIndex;
    // Starting with the current question's key means that a prior answer to the same question also
    // counts as a mismatch, as do two priors sharing a key.
    QSet<QString> keys{m_response.questionKey()};
    for (int j = 0; consistent && j < int(m_priorResponses.size()); ++j) {
        const DikDukCapturedAllocation& prior = m_priorResponses[size_t(j)];
        consistent = prior.responseAllocation().fingerprint() == fingerprints[j]
            && prior.supportFingerprint() == m_response.supportFingerprint() && !keys.contains(prior.questionKey());
        keys.insert(prior.questionKey());
    }
    // Only an observed false passes; both true and an unobserved value lead to the
    // assisted_or_unobserved_response gate.
    const bool unassisted = m_response.assisted() == std::optional<bool>(false);
    if (!consistent)
        m_reviewGates << QStringLiteral("missing_or_mismatched_originating_task_responses");
    if (!unassisted)
        m_reviewGates << QStringLiteral("assisted_or_unobserved_response");
    if (stepIndex > 0)
        m_reviewGates << QStringLiteral("prior_answer_feedback_requires_assistance_review");
    // Added without a condition, so the gate list is not empty even for a consistent, unassisted
    // first answer.
    m_reviewGates << QStringLiteral("unreviewed_complete_task_and_language_allocation");
    // Only the first step can receive a share, because later answers follow feedback on earlier
    // ones. With 8 roles and one proposal on step 0, the value is 0.125; in other cases the member
    // keeps its initial value.
    if (consistent && unassisted && stepIndex == 0)
        m_candidateObservedShare = m_taskAllocation->candidateStepShares()[0];

    json prior = json::array();
    for (const DikDukCapturedAllocation& p : m_priorResponses)
        prior.push_back(jsonText(p.fingerprint()));
    // Comes last because it hashes the finished gate list and the observed share.
    m_fingerprint = scoringFingerprint(json::array(
        {"dik-duk-captured-task-allocation-v1", jsonText(m_taskAllocation->fingerprint()), stepIndex,
         jsonText(m_response.fingerprint()), std::move(prior), jsonTextList(m_reviewGates), m_candidateObservedShare}));
}

namespace {

// Turns missing inputs into empty optionals. Without a timing sample the assistance is unknown
// rather than false, which later adds a review gate.
DikDukCapturedAllocation capturedFor(const DikDukMorphologyDiagnostic& diagnostic, bool correct,
                                     const QString& questionKey, const QString& chosenCode,
                                     const ScoringSelectionSnapshot* snapshot, const DikDukAnswerableSupport* support,
                                     const std::optional<ScoringTimingSample>& timing)
{
    return DikDukCapturedAllocation(
        timing ? std::optional<bool>(timing->assisted) : std::nullopt, correct, questionKey,
        diagnostic.responseAllocation, chosenCode,
        snapshot ? std::optional<QString>(snapshot->selectionJson()) : std::nullopt,
        support ? std::optional<QString>(support->fingerprint()) : std::nullopt);
}

} // namespace

// Builds the three members in a chain: the allocation reads the stored diagnostic, and the task
// allocation takes a copy of that allocation. The class must therefore declare them in this order.
// It throws if the diagnostic has no response allocation or the step index does not fit the task.
DikDukFirstResponse::DikDukFirstResponse(DikDukMorphologyDiagnostic diagnostic, bool correct,
                                         std::vector<DikDukCapturedAllocation> priorResponses,
                                         const QString& questionKey, const QString& chosenCode,
                                         const ScoringSelectionSnapshot* selectionSnapshot, int stepIndex,
                                         const DikDukAnswerableSupport* support,
                                         std::shared_ptr<const DikDukTaskAllocation> taskAllocation,
                                         const std::optional<ScoringTimingSample>& timingSample)
    : m_diagnostic(std::move(diagnostic))
    , m_allocation(capturedFor(m_diagnostic, correct, questionKey, chosenCode, selectionSnapshot, support, timingSample))
    , m_taskAllocation(std::move(priorResponses), m_allocation, stepIndex, std::move(taskAllocation))
{
}

} // namespace zyv
