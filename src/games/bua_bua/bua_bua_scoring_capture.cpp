/*
 * Checks an answered question against its pool and hands it to the evidence service.
 * fromObservation is the gate: it refuses unfit observations and freezes the selection data as
 * encoded text. captureBuaBuaResponse passes through that gate first, then settles difficulty and
 * mode, tries to attach a diagnostic, and fills the record for the service. The accessors of the
 * capture rely on the gate having found a response.
 */
#include "games/bua_bua/bua_bua_scoring_capture.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "games/bua_bua/bua_bua_scoring_diagnostic.h"

#include <algorithm>

namespace zyv {

namespace {

const char* const kScopeDescriptorKeys[] = {"corpusIds",         "bookIds",           "rangeBoundaryIds", "lexicalIds",
                                       "morphologyCodes",   "includeProperNames", "poolFingerprint"};

// Equal size together with the presence of each listed key rules out extra keys as well as lacking
// ones.
bool hasExactlyScopeDescriptorKeys(const json& descriptor)
{
    if (!descriptor.is_object() || descriptor.size() != std::size(kScopeDescriptorKeys))
        return false;
    return std::all_of(std::begin(kScopeDescriptorKeys), std::end(kScopeDescriptorKeys),
                       [&](const char* key) { return descriptor.contains(key); });
}

} // namespace

std::optional<BuaBuaScoringCapture> BuaBuaScoringCapture::fromObservation(const BuaBuaScoringObservation& observation)
{
    const BuaBuaScoringQuestion& question = observation.question;
    // An answered question can still be invalidated, so both are checked. The later accessors read
    // the response without testing it again.
    if (!question.response() || question.invalidated() || observation.promptCharacterCount < 1)
        return std::nullopt;
    if (question.choices().size() > size_t(kMaxChoices))
        return std::nullopt;
    const BuaBuaScoringPool& pool = observation.pool;
    if (!pool.containsGlossTarget(question.targetId(), question.language()))
        return std::nullopt;
    // Wrong choices must be gloss targets of the pool too, not just the right one, or the
    // candidate count would not cover what was shown.
    for (const BuaBuaScoringChoice& choice : question.choices())
        if (!pool.containsGlossTarget(choice.lexicalId, question.language()))
            return std::nullopt;
    const QString language = buaBuaLanguageCode(question.language());
    if (language.isEmpty())
        return std::nullopt;
    const json record = pool.record();
    const json* sourceSelection = jsonutil::member(record, "sourceSelection");
    const json* descriptor = sourceSelection && sourceSelection->is_object()
        ? jsonutil::member(*sourceSelection, "scopeDescriptor") : nullptr;
    // The descriptor is null if sourceSelection is absent or not an object, so this one test
    // covers each of those cases.
    if (!descriptor || !hasExactlyScopeDescriptorKeys(*descriptor))
        return std::nullopt;

    QStringList choiceIds;
    for (const BuaBuaScoringChoice& choice : question.choices())
        choiceIds << choice.lexicalId;
    // Sorting makes the fingerprint independent of where the bubbles stood: choices b, a and a, b
    // give the same value.
    std::sort(choiceIds.begin(), choiceIds.end());
    json scoped = *descriptor;
    // Replaces the fingerprint in the copy with one that also covers the target and the choices,
    // so two questions from one pool normally differ here. The pool's own fingerprint is read from
    // the top level of the record, which must have it, and the record stays as it was.
    scoped["poolFingerprint"] = jsonText(scoringFingerprint(json{{"poolFingerprint", record.at("poolFingerprint")},
                                                                 {"target", jsonText(question.targetId())},
                                                                 {"choices", jsonTextList(choiceIds)}}));
    json selection = json::object();
    selection["scopeDescriptor"] = std::move(scoped);
    selection["probePolicyVersion"] = "bua-bua-final-fair-pool-unmeasured-v1";
    selection["isProbe"] = false;
    selection["samplingProbability"] = nullptr;
    selection["repeatExposure"] = question.repeatExposure();
    return BuaBuaScoringCapture(observation, language, pool.glossTargetCount(question.language()),
                                encodeScoringJson(selection));
}

bool BuaBuaScoringCapture::assisted() const
{
    return m_observation.question.response()->assisted || m_observation.timing.assisted;
}

bool BuaBuaScoringCapture::correct() const
{
    return m_observation.question.response()->correct;
}

// Decodes the stored text anew on each call, so a caller may change or move the result without
// touching the capture.
json BuaBuaScoringCapture::selection() const
{
    return decodeScoringJson(m_selection);
}

// The language code leads: code "en" and target "w7" give "en:vocabulary:w7".
QString BuaBuaScoringCapture::unitId() const
{
    return m_language + QStringLiteral(":vocabulary:") + m_observation.question.targetId();
}

// An empty result means the observation was refused and the service was not called. Otherwise the
// caller gets the service's task and has to await it to learn the outcome.
std::optional<QCoro::Task<>> captureBuaBuaResponse(ScoringEvidenceService& service, ScoringSessionBuffer& buffer,
                                                   const BuaBuaScoringObservation& observation, int difficulty,
                                                   bool manual)
{
    const std::optional<BuaBuaScoringCapture> capture = BuaBuaScoringCapture::fromObservation(observation);
    if (!capture)
        return std::nullopt;
    // Kept as a named local because the pointers below refer to parts of it.
    const json pool = observation.pool.record();
    // Values recorded with the pool win over the arguments, each on its own and only with the
    // right type. A sessionDifficulty of 3 replaces a passed 5, while a text "3" leaves the 5 in
    // place.
    if (const json* scope = jsonutil::member(pool, "scopeAudit")) {
        if (const json* request = jsonutil::member(*scope, "request")) {
            if (const json* level = jsonutil::member(*request, "sessionDifficulty"); level && level->is_number_integer())
                difficulty = level->get<int>();
            if (const json* flag = jsonutil::member(*request, "manual"); flag && flag->is_boolean())
                manual = flag->get<bool>();
        }
    }
    // Frozen after the values above are settled, so the diagnostic and the record carry the same
    // difficulty and mode. It stays null if freezing fails with a format error; other exceptions
    // pass on to the caller.
    std::shared_ptr<const BuaBuaScoringDiagnostic> diagnostic;
    try {
        diagnostic = BuaBuaScoringDiagnostic::freeze(*capture, difficulty, manual);
    } catch (const ScoringFormatError&) {
        // Too large to bind: the evidence is still captured, without its diagnostic.
    }
    const BuaBuaScoringQuestion& question = observation.question;
    ScoringCapture input;
    input.candidateCount = capture->candidateCount();
    input.requiredCharacterCount = capture->promptCharacterCount();
    input.choiceCount = int(question.choices().size());
    input.contentId = question.targetId();
    input.correct = capture->correct();
    input.difficulty = difficulty;
    input.field = QStringLiteral("vocabulary");
    input.gameId = QStringLiteral("bua-bua");
    input.language = capture->language();
    input.manual = manual;
    input.questionKey = question.presentationId();
    input.selection = capture->selection();
    input.templateId = QLatin1String(BuaBuaScoringCapture::kTemplateId);
    input.timing = observation.timing;
    input.unitId = capture->unitId();
    // True if either the response or the timing reports help, so neither source can hide the
    // other.
    input.assisted = capture->assisted();
    input.attemptDiagnostic = diagnostic;
    return service.capture(buffer, std::move(input));
}

} // namespace zyv
