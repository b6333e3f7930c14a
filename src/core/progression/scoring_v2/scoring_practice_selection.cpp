/*
 * Keeps the draw behind a vocabulary prompt as a frozen JSON record, ties it to the evidence of
 * the first response, and later derives from the stored texts the highest band that was available.
 * The path is freeze, then bind once the evidence exists, then replayCeiling over the stored bound
 * text. Both bind and replay put the same question to the evidence through describes. Identity
 * rests on encoded text and its SHA-256, so member order and number form count as much as values.
 * Replay first proves the binding, then the record's shape, then its derived values, because later
 * steps read members that earlier ones have checked.
 */
#include "core/progression/scoring_v2/scoring_practice_selection.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "platform/crypto/crypto.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace zyv {

namespace {

// The members bindValue adds to a frozen record. Replay takes exactly these out again before
// hashing, so a member added there but not listed here would stay in the frozen text and break its
// fingerprint. The order here does not matter, since they are looked up by key.
const char* const kBoundKeys[] = {"diagnosticFingerprint", "attemptId",       "questionInstanceId",
                                  "sessionId",             "sourceAttemptFingerprint", "firstResponse"};

// Equality of the encoded text, stricter than comparing the values: 1 and 1.0 are equal numbers to
// the JSON library but differ here, as do objects whose members stand in another order.
bool sameText(const json& a, const json& b)
{
    return encodeScoringJsonUtf8(a) == encodeScoringJsonUtf8(b);
}

// A missing member and an explicit null look the same through this helper, so code that must tell
// them apart also asks contains().
const json& at(const json& object, const char* key)
{
    return jsonutil::memberOrNull(object, key);
}

bool isHexDigest(const json& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return value.is_string() && pattern.match(textOf(value)).hasMatch();
}

// A whole number written as a real, such as 3.0, is refused, because its JSON type is not integer.
bool isCount(const json& value, int64_t minimum = 0)
{
    return value.is_number_integer() && value.get<int64_t>() >= minimum;
}

// Integers pass as well as reals, so a demand may be written 3 or 3.0.
bool isFiniteNumber(const json& value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}

// Decides whether the evidence is about the very prompt the record was frozen for. It gates both
// binding and replay, so a condition added here also applies to records that are already stored.
bool describes(const json& frozen, const json& e)
{
    const json& content = at(e, "content");
    const json& selection = at(e, "selection");
    if (!content.is_object() || !selection.is_object())
        return false;
    const QString unitId = textOf(at(at(frozen, "draw"), "unitId"));
    if (!isJsonText(at(content, "gameId"), "zidiz") || !isJsonText(at(content, "templateId"), "zidiz.gloss-recognition"))
        return false;
    const json& units = at(content, "knowledgeUnits");
    if (!units.is_array() || units.size() != 1 || !at(units.front(), "unitId").is_string() ||
        textOf(at(units.front(), "unitId")) != unitId)
        return false;
    // The unit id carries language and content id at its ends: "H:vocabulary:12" demands languages
    // ["H"] and contentIds ["12"]. Splitting yields at least one part even for empty text, so
    // first() and last() have something to return.
    const QStringList parts = unitId.split(QLatin1Char(':'));
    if (!sameText(at(content, "contentIds"), json::array({jsonText(parts.last())})) ||
        !sameText(at(content, "languages"), json::array({jsonText(parts.first())})))
        return false;
    // Only a literal true counts as manual; a missing or null member leads to the adaptive mode.
    const bool manual = at(frozen, "manual") == json(true);
    if (!isJsonText(at(content, "mode"), manual ? "manual" : "adaptive"))
        return false;
    // The evidence calls the size of the pool candidateCount, the frozen record poolItemCount. A
    // pool of 40 must therefore appear as 40 under both names.
    if (!sameText(at(content, "requiredCharacterCount"), at(frozen, "characterCount")) ||
        !sameText(at(content, "requiredTokenCount"), at(frozen, "tokenCount")) ||
        !sameText(at(content, "choiceCount"), at(frozen, "choiceCount")) ||
        !sameText(at(content, "candidateCount"), at(frozen, "poolItemCount")) ||
        !sameText(at(content, "requiredWordIds"), at(frozen, "requiredWordIds")))
        return false;
    const json& scope = at(selection, "scopeDescriptor");
    // The sampling probability must be present and null. Asking contains() first keeps a missing
    // member from passing as null, and keeps the following at() from throwing.
    return at(selection, "isProbe") == json(false) &&
           isJsonText(at(selection, "probePolicyVersion"), "legacy-pool-snapshot-unmeasured-v1") &&
           selection.contains("samplingProbability") && selection.at("samplingProbability").is_null() &&
           scope.is_object() && sameText(at(scope, "poolFingerprint"), at(frozen, "poolFingerprint"));
}

// Checks types and ranges of the frozen members against the caller's prior band and baseline.
// checkConsistency and the end of the replay read these members with throwing accessors, so they
// depend on this having run first.
void checkShape(const json& f, int priorBand, const QString& baselineChecksum)
{
    auto require = [](bool ok) {
        if (!ok)
            failScoringFormat("Invalid practice selection schema");
    };
    static const std::set<QString> downstream = {QStringLiteral("zidiz-answerability-shuffle-limit-v1"),
                                                 QStringLiteral("zidiz-complete-probe-precedes-practice-v1"),
                                                 QStringLiteral("zidiz-conditional-probe-precedes-practice-v1")};
    const json& schema = at(f, "schema");
    require(schema.is_number_integer() && (schema.get<int64_t>() == 1 || schema.get<int64_t>() == 2));
    require(isJsonText(at(f, "policy"), "zidiz-prompt-practice-selection-v1") &&
            isJsonText(at(f, "bandPolicy"), "vocabulary-frequency-prior-bands-v1") &&
            isJsonText(at(f, "selectionPolicy"), "fractional-practice-targets-v1") &&
            isJsonText(at(f, "generatedStage"), "initial-rounds-before-controlled-preparation"));
    require(at(f, "baseline").is_string() && textOf(at(f, "baseline")) == baselineChecksum);
    require(at(f, "manual").is_boolean());
    require(f.contains("completeScope") && f.at("completeScope") == json(false));
    require(at(f, "finalQuestionProbability").is_null());
    for (const char* key : {"selectionFingerprint", "poolFingerprint", "promptFingerprint", "generatedFingerprint"})
        require(isHexDigest(at(f, key)));
    require(at(f, "downstreamPolicy").is_string() && downstream.contains(textOf(at(f, "downstreamPolicy"))));
    for (const char* key : {"drawIndex", "poolItemCount", "generatedRoundIndex", "generatedRoundCount",
                            "excludedTargetCount", "unmappedCandidates", "characterCount", "tokenCount"})
        require(isCount(at(f, key)));
    require(at(f, "poolItemCount").get<int64_t>() >= 1);
    // Indexes count from zero: a pool of 40 items allows draws 0 to 39. The same rule for rounds
    // refuses a round count of 0, since no index lies below it.
    require(at(f, "drawIndex").get<int64_t>() < at(f, "poolItemCount").get<int64_t>());
    require(at(f, "generatedRoundIndex").get<int64_t>() < at(f, "generatedRoundCount").get<int64_t>());
    require(at(f, "choiceCount").is_number_integer() && at(f, "choiceCount").get<int64_t>() == 4);

    const json& draw = at(f, "draw");
    require(draw.is_object());
    const json& demand = at(draw, "requestedDemand");
    require(isFiniteNumber(demand) && demand.get<double>() >= 1.0 && demand.get<double>() <= 5.0);
    require(at(draw, "actualBand").is_number_integer() && at(draw, "actualBand").get<int64_t>() == priorBand);
    require(at(draw, "probe").is_boolean());
    const json& probability = at(draw, "conditionalPoolDrawProbability");
    // Zero is refused because the candidate was in fact drawn; 1.0 is allowed, as for a draw with
    // a single candidate left.
    require(isFiniteNumber(probability) && probability.get<double>() > 0.0 && probability.get<double>() <= 1.0);
    require(isCount(at(draw, "remainingCandidates"), 1));

    const json& support = at(f, "support");
    require(support.is_object());
    const json& target = at(support, "target");
    require(isFiniteNumber(target) && target.get<double>() >= 1.0 && target.get<double>() <= 5.0);
    // The support must count at least as many candidates as remained at the draw: with 12
    // remaining, 11 is refused and 12 passes. The check of remainingCandidates above makes reading
    // it as an integer possible here.
    require(isCount(at(support, "candidateCount"), at(draw, "remainingCandidates").get<int64_t>()));
    const json& bands = at(support, "bands");
    require(bands.is_array() && !bands.empty());
    std::set<int64_t> distinct;
    for (const json& b : bands) {
        require(b.is_number_integer() && b.get<int64_t>() >= 1 && b.get<int64_t>() <= 5);
        // insert() reports false for a value already seen, so bands [2,3,3] fail at the second 3.
        require(distinct.insert(b.get<int64_t>()).second);
    }
    // The drawn candidate's own band must be among the supported ones; actualBand was already
    // required to equal priorBand.
    require(distinct.contains(priorBand));
    require(at(support, "targetUnavailable").is_boolean() && at(support, "noHarderCandidates").is_boolean());
}

// Recomputes the values that follow from target and bands and refuses a record that states others.
// Members are read without type checks, so checkShape must have accepted the record before.
void checkConsistency(const json& f)
{
    auto require = [](bool ok) {
        if (!ok)
            failScoringFormat("Inconsistent practice target support");
    };
    const json& support = f.at("support");
    const json& draw = f.at("draw");
    const double target = support.at("target").get<double>();
    std::set<int> bands;
    for (const json& b : support.at("bands"))
        bands.insert(b.get<int>());
    require(support.at("targetUnavailable").get<bool>() == VocabularyPracticeSupport::isTargetUnavailable(target, bands));
    // With bands 1, 2 and 3, a target of 3.0 leaves nothing harder, while a target of 2.5 still
    // has band 3 above it.
    const bool noHarder = std::all_of(bands.begin(), bands.end(), [target](int b) { return b <= target; });
    require(support.at("noHarderCandidates").get<bool>() == noHarder);
    const bool probe = draw.at("probe").get<bool>();
    // The comparison is exact, without tolerance. That works because the demand is recomputed from
    // the same stored target, and reals are encoded with enough digits to round-trip.
    require(draw.at("requestedDemand").get<double>() == (probe ? practiceProbeDemand(target) : target));
    const json& source = at(support, "targetSource");
    // A manual selection has its own target source and can never be a probe; an adaptive one must
    // name one of the three sources below.
    if (f.at("manual").get<bool>()) {
        require(isJsonText(source, "manual") && !probe);
    } else {
        require(isJsonText(source, "saved-practice-target") || isJsonText(source, "retained-evidence-practice-target") ||
                isJsonText(source, "unassessed-practice-prior"));
    }
}

} // namespace

// The record is decoded from the member, not from the parameter, which has been moved from by
// then. This needs m_diagnosticJson to be declared before m_frozen in the class. Text that is not
// valid JSON throws a ScoringFormatError.
ScoringPracticeSelection::ScoringPracticeSelection(QString diagnosticJson)
    : m_diagnosticJson(std::move(diagnosticJson)), m_frozen(decodeScoringJson(m_diagnosticJson))
{
}

// Derived from the attempt id alone, so an attempt has one such id: "a1" gives
// "practice-selection:a1".
QString ScoringPracticeSelection::checkpointId(const QString& attemptId)
{
    return QStringLiteral("practice-selection:") + attemptId;
}

json ScoringPracticeSelection::diagnostic() const
{
    return m_frozen;
}

// Builds the record from one draw and the facts of the prompt made from it. Nothing about an
// answer goes in here; that is added by binding.
ScoringPracticeSelection ScoringPracticeSelection::freeze(const VocabularyPracticeSelection& selection,
                                                          const Prompt& prompt)
{
    // The negative case is tested first, because the cast would turn it into a huge index. With 5
    // draws the indexes 0 to 4 pass; with none, every index is refused.
    if (prompt.drawIndex < 0 || size_t(prompt.drawIndex) >= selection.draws().size())
        throw ScoringArgumentError(QStringLiteral("Invalid practice selection draw"));
    const VocabularyPracticeDraw& draw = selection.draws()[size_t(prompt.drawIndex)];
    const json selectionJson = selection.toJson();
    const bool answerable = selection.answerableSupportFingerprint().has_value();
    const BiblicalLanguage language = draw.candidate.language;

    // Members are encoded in the order they are inserted, here and below. Moving one would give
    // the same draw another text and so another diagnosticFingerprint.
    json record = {{"schema", answerable ? 2 : 1},
                   {"policy", "zidiz-prompt-practice-selection-v1"},
                   {"selectionFingerprint", jsonText(scoringFingerprint(selectionJson))},
                   {"poolFingerprint", jsonText(prompt.poolFingerprint)},
                   {"promptFingerprint", jsonText(prompt.promptFingerprint)},
                   {"generatedFingerprint", jsonText(prompt.generatedFingerprint)},
                   {"manual", selection.manual()},
                   {"bandPolicy", "vocabulary-frequency-prior-bands-v1"},
                   {"selectionPolicy", selectionJson.at("policy")},
                   {"baseline", selectionJson.at("baseline")},
                   {"drawIndex", prompt.drawIndex},
                   {"draw", draw.toJson()},
                   {"support", selection.supportJson(language)},
                   {"targetReconstruction", selectionJson.at("targetReconstruction")},
                   {"poolItemCount", prompt.poolItemCount},
                   {"unmappedCandidates", selection.unmappedCandidates()},
                   {"generatedRoundIndex", prompt.generatedRoundIndex},
                   {"generatedRoundCount", prompt.generatedRoundCount},
                   {"excludedTargetCount", prompt.excludedTargetCount},
                   {"downstreamPolicy", jsonText(prompt.downstreamPolicy)},
                   {"generatedStage", "initial-rounds-before-controlled-preparation"},
                   {"completeScope", false}};
    // Schema 1 leaves this member out altogether instead of setting it to null, since replay
    // refuses a schema 1 record that merely contains it.
    if (answerable)
        record["answerableSupport"] = selectionJson.at("answerableSupport");
    record["finalQuestionProbability"] = nullptr;
    const auto support = selection.support().find(language);
    // The last band is taken as the highest, which relies on the bands being in ascending order:
    // 1, 2, 4 gives 4. Replay recomputes the maximum and refuses a schema 2 record whose ceiling
    // differs or is null.
    if (answerable && support != selection.support().end() && !support->second.bands.empty())
        record["verifiedAvailableMaximumBand"] = *support->second.bands.rbegin();
    else
        record["verifiedAvailableMaximumBand"] = nullptr;
    record["characterCount"] = prompt.characterCount;
    record["tokenCount"] = prompt.tokenCount;
    record["choiceCount"] = prompt.choiceCount;
    record["requiredWordIds"] = jsonTextList(prompt.requiredWordIds);
    // The constructor decodes this text again, so the kept value is what a later reader of the
    // text will see.
    return ScoringPracticeSelection(encodeScoringJson(record));
}

// Returns a copy of the frozen record with the bound members appended. Replay rebuilds the same
// text by hand, so the order of the assignments below must match the order of its append calls.
json ScoringPracticeSelection::bindValue(const json& frozen, const json& evidence)
{
    if (!describes(frozen, evidence))
        throw ScoringStateError(QStringLiteral("Practice selection does not describe this prompt"));
    const json& identity = evidence.at("identity");
    json bound = frozen;
    // Hashes the frozen record, not the growing copy; replay can recover that text by taking the
    // bound members out.
    bound["diagnosticFingerprint"] = jsonText(scoringFingerprint(frozen));
    bound["attemptId"] = identity.at("attemptId");
    bound["questionInstanceId"] = identity.at("questionInstanceId");
    bound["sessionId"] = identity.at("sessionId");
    // Covers the whole evidence record, outcome included, so a later change to its encoded text
    // breaks the binding.
    bound["sourceAttemptFingerprint"] = jsonText(scoringFingerprint(evidence));
    bound["firstResponse"] = evidence.at("outcome");
    return bound;
}

QString ScoringPracticeSelection::bind(const json& evidence) const
{
    return encodeScoringJson(bindValue(m_frozen, evidence));
}

// The comparison edits its argument for a while, so a caller with a const record pays for a copy
// here.
bool ScoringPracticeSelection::storedMatchesSource(const json& stored, const json& source, const QString& sourceText)
{
    json copy = stored;
    return storedMatchesSourceInPlace(copy, source, sourceText);
}

// Compares the stored record with the source text while letting three members differ: device id,
// device sequence and repeat exposure. It lends the stored record the source's values, compares
// the whole text, and puts the old values back, which avoids a deep copy. The record must not be
// read by others meanwhile.
bool ScoringPracticeSelection::storedMatchesSourceInPlace(json& stored, const json& source, const QString& sourceText)
{
    const json& sourceIdentity = at(source, "identity");
    const json& sourceSelection = at(source, "selection");
    if (!stored.is_object() || !at(stored, "identity").is_object() || !at(stored, "selection").is_object() ||
        !sourceIdentity.is_object() || !sourceSelection.is_object())
        return false;
    json& identity = stored["identity"];
    json& selection = stored["selection"];
    // Members the stored payload lacks are added as null and removed again afterwards.
    const bool hadDevice = identity.contains("deviceInstanceId");
    const bool hadSequence = identity.contains("deviceSequence");
    const bool hadRepeat = selection.contains("repeatExposure");
    json device = at(sourceIdentity, "deviceInstanceId");
    json sequence = at(sourceIdentity, "deviceSequence");
    json repeat = at(sourceSelection, "repeatExposure");
    // After each swap the local holds the stored value and the record the source's. With 7 stored
    // and null in the source, null is compared and the second swap brings the 7 back.
    std::swap(identity["deviceInstanceId"], device);
    std::swap(identity["deviceSequence"], sequence);
    std::swap(selection["repeatExposure"], repeat);
    const bool same = encodeScoringJsonUtf8(stored) == sourceText.toUtf8();
    std::swap(identity["deviceInstanceId"], device);
    std::swap(identity["deviceSequence"], sequence);
    std::swap(selection["repeatExposure"], repeat);
    // Erasing comes after the swaps back, and only for members that were absent at the start, so a
    // stored null stays in place.
    if (!hadDevice)
        identity.erase("deviceInstanceId");
    if (!hadSequence)
        identity.erase("deviceSequence");
    if (!hadRepeat)
        selection.erase("repeatExposure");
    return same;
}

std::optional<int> ScoringPracticeSelection::replayCeiling(const QString& boundJson, const QString& sourceText,
                                                           const json& source, const json& stored, int priorBand,
                                                           const QString& baselineChecksum)
{
    return replayCeilingWith(boundJson, sourceText, source, stored, priorBand, baselineChecksum,
                             [&] { return storedMatchesSource(stored, source, sourceText); });
}

// Works on the caller's record without a copy. Passing storedMatchShown as true skips the
// comparison, so the caller must already have established it for this same stored record and
// source.
std::optional<int> ScoringPracticeSelection::replayCeiling(const QString& boundJson, const QString& sourceText,
                                                           const json& source, json& stored, int priorBand,
                                                           const QString& baselineChecksum, bool storedMatchShown)
{
    // The callback changes the object that replayCeilingWith also sees through its const
    // reference. This works because the old values are back before the callback returns.
    return replayCeilingWith(boundJson, sourceText, source, stored, priorBand, baselineChecksum, [&] {
        return storedMatchShown || storedMatchesSourceInPlace(stored, source, sourceText);
    });
}

// Returns the highest supported band of a schema 2 record, or none for schema 1, which carries no
// ceiling. A check that fails ends in a ScoringFormatError, never in an empty result, so callers
// can tell the two apart.
std::optional<int> ScoringPracticeSelection::replayCeilingWith(const QString& boundJson, const QString& sourceText,
                                                               const json& source, const json& stored, int priorBand,
                                                               const QString& baselineChecksum,
                                                               const std::function<bool()>& storedMatches)
{
    json frozen = decodeScoringJson(boundJson);
    if (!frozen.is_object())
        failScoringFormat("Unbound practice selection history");
    // The bound members are taken out, which leaves the frozen record behind without a copy.
    std::map<std::string, json> boundMembers;
    for (const char* key : kBoundKeys) {
        const auto it = frozen.find(key);
        if (it != frozen.end()) {
            // The value is moved out before the erase, which would destroy it. Members that are
            // absent are skipped here and judged later.
            boundMembers.emplace(key, std::move(*it));
            frozen.erase(it);
        }
    }
    // The shared null is static so that the returned reference outlives the call.
    auto boundMember = [&boundMembers](const char* key) -> const json& {
        static const json none;
        const auto it = boundMembers.find(key);
        return it == boundMembers.end() ? none : it->second;
    };
    // A bound record may lack this member: the binding check and the rebuilt text then leave it
    // out, but a schema 2 ceiling is refused without it.
    const bool hasDiagnosticFingerprint = boundMembers.contains("diagnosticFingerprint");
    const QByteArray frozenText = encodeScoringJsonUtf8(frozen);
    const QString frozenFingerprint = crypto::sha256Hex(frozenText);

    // Binding to the history.
    auto bindingHolds = [&] {
        if (!storedMatches())
            return false;
        const json& sourceFingerprint = boundMember("sourceAttemptFingerprint");
        if (!sourceFingerprint.is_string() || textOf(sourceFingerprint) != crypto::sha256Hex(sourceText.toUtf8()))
            return false;
        // Presence is checked on its own, since a missing response would otherwise equal a missing
        // or null outcome.
        if (!boundMembers.contains("firstResponse") || !sameText(boundMember("firstResponse"), at(source, "outcome")))
            return false;
        // Each id must agree with both the stored and the source record, which ties the three
        // together.
        for (const char* key : {"attemptId", "questionInstanceId", "sessionId"}) {
            const json& value = boundMember(key);
            if (!value.is_string() || !sameText(value, at(at(stored, "identity"), key)) ||
                !sameText(value, at(at(source, "identity"), key)))
                return false;
        }
        return !hasDiagnosticFingerprint || isJsonText(boundMember("diagnosticFingerprint"), frozenFingerprint.toLatin1().constData());
    };
    if (!bindingHolds())
        failScoringFormat("Unbound practice selection history");

    // Binding the frozen record again to the source must give the stored record back. Binding
    // appends its members to the frozen record, so the text is built the same way.
    if (!describes(frozen, source))
        failScoringFormat("Conflicting practice first response");
    // Drops the closing brace so that members can be added as text: {"a":1} becomes {"a":1 and
    // then {"a":1,"attemptId":"x" before the brace returns at the end. The comma is left out only
    // when nothing but the opening brace remains.
    QByteArray rebound = frozenText;
    rebound.chop(1);
    auto append = [&rebound](const char* key, const json& value) {
        if (rebound.size() > 1)
            rebound += ',';
        rebound += '"';
        rebound += key;
        rebound += "\":";
        rebound += encodeScoringJsonUtf8(value);
    };
    const json& identity = source.at("identity");
    if (hasDiagnosticFingerprint)
        append("diagnosticFingerprint", jsonText(frozenFingerprint));
    append("attemptId", identity.at("attemptId"));
    append("questionInstanceId", identity.at("questionInstanceId"));
    append("sessionId", identity.at("sessionId"));
    // Hashed from the decoded source, whereas the binding check hashed sourceText. The rebuilt
    // text can match only if both give the same digest, so the value and the text passed in must
    // agree.
    append("sourceAttemptFingerprint", jsonText(scoringFingerprint(source)));
    append("firstResponse", source.at("outcome"));
    rebound += '}';
    // Comparing whole texts also catches what the member checks let through, such as bound members
    // in another order or added white space.
    if (rebound != boundJson.toUtf8())
        failScoringFormat("Conflicting practice first response");

    checkShape(frozen, priorBand, baselineChecksum);
    checkConsistency(frozen);

    const json& ceiling = at(frozen, "verifiedAvailableMaximumBand");
    if (frozen.at("schema").get<int64_t>() == 1) {
        if (!ceiling.is_null() || frozen.contains("answerableSupport"))
            failScoringFormat("Unverified legacy practice ceiling");
        return std::nullopt;
    }
    // checkShape has shown the bands to be non-empty and within 1 to 5, so the maximum ends up at
    // least 1.
    int maximum = 0;
    for (const json& b : frozen.at("support").at("bands"))
        maximum = std::max(maximum, b.get<int>());
    const json& answerable = at(frozen, "answerableSupport");
    // The ceiling must equal the recomputed maximum: for bands 1, 3 and 4 only 4 is accepted, not
    // 3 or 5. The integer test stands before get() so that a null ceiling is refused here and does
    // not throw a library error.
    const bool valid = hasDiagnosticFingerprint && answerable.is_object() &&
                       isJsonText(at(answerable, "policy"), "zidiz-scoped-answerable-targets-v1") &&
                       isJsonText(at(answerable, "source"), "bounded-scoped-candidate-window") &&
                       isHexDigest(at(answerable, "fingerprint")) && ceiling.is_number_integer() &&
                       ceiling.get<int64_t>() == maximum;
    if (!valid)
        failScoringFormat("Invalid answerable practice ceiling");
    return maximum;
}

} // namespace zyv
