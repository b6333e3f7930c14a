/*
 * Turns a captured answer into a size-limited JSON text and later ties that text to the evidence
 * record made for the same answer. freeze builds the document with diagnosticRecord and passes it
 * to freezeRecord, which encodes it, checks its size and keeps it beside a copy of the capture.
 * bind then works out from that capture what the evidence record must say, and refuses a record
 * that differs in a compared field. Neither the text nor the capture changes after construction.
 */
#include "games/bua_bua/bua_bua_scoring_diagnostic.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <algorithm>

namespace zyv {

namespace {

// QSet has no fixed iteration order, so the copies are sorted; equal sets then give the same list
// and the same frozen text.
json sortedExposureCopies(const QSet<QString>& copies)
{
    QStringList list(copies.begin(), copies.end());
    std::sort(list.begin(), list.end());
    return jsonTextList(list);
}

// Equality here means the same encoded UTF-8 text, so the scoring encoder decides it and not the
// comparison operator of the json type.
bool sameScoringJson(const json& a, const json& b)
{
    return encodeScoringJsonUtf8(a) == encodeScoringJsonUtf8(b);
}

} // namespace

json BuaBuaScoringDiagnostic::diagnosticRecord(const BuaBuaScoringCapture& capture, int difficulty, bool manual)
{
    const BuaBuaScoringObservation& observation = capture.observation();
    json exposure = json::object();
    for (const auto& [id, unit] : observation.exposure.entries())
        exposure[id.toStdString()] = {{"promptCopies", sortedExposureCopies(unit.promptCopies)},
                                      {"answerCopies", sortedExposureCopies(unit.answerCopies)},
                                      {"priorSelections", unit.priorSelections}};
    const ScoringTimingSample& sample = observation.timing;
    json timing = json::object();
    // A missing duration is written as null, not 0, so it stays distinct from a measured one; bind
    // uses the same form.
    timing["durationMs"] = sample.activeDurationMs ? json(*sample.activeDurationMs) : json(nullptr);
    timing["reasons"] = jsonTextList(sample.reasons);
    timing["assisted"] = sample.assisted;
    timing["inputClass"] = jsonText(sample.inputClass);
    timing["deviceClass"] = jsonText(sample.deviceClass);

    json record = json::object();
    record["policy"] = "bua-bua-originating-response-v1";
    record["question"] = observation.question.toJson();
    record["pool"] = observation.pool.diagnosticMetadata();
    // Null when no task demand was recorded for the question.
    record["taskDemand"] = observation.taskDemand().value_or(json(nullptr));
    record["priorBoardFeedback"] = jsonTextList(observation.priorBoardFeedback);
    record["exposure"] = std::move(exposure);
    record["promptCharacterCount"] = observation.promptCharacterCount;
    record["timing"] = std::move(timing);
    record["difficulty"] = difficulty;
    record["manual"] = manual;
    record["completeScope"] = false;
    record["demandReviewed"] = false;
    record["admitted"] = false;
    record["finalQuestionProbability"] = nullptr;
    return record;
}

std::shared_ptr<const BuaBuaScoringDiagnostic> BuaBuaScoringDiagnostic::freeze(const BuaBuaScoringCapture& capture,
                                                                               int difficulty, bool manual)
{
    return freezeRecord(capture, diagnosticRecord(capture, difficulty, manual));
}

// Takes the record as given, but bind later reads "manual" as a boolean and "difficulty" from it,
// so a hand-built record needs both.
std::shared_ptr<const BuaBuaScoringDiagnostic> BuaBuaScoringDiagnostic::freezeRecord(const BuaBuaScoringCapture& capture,
                                                                                     const json& record)
{
    QString frozen = ScoringAttemptDiagnostic::freeze(record);
    // The limit counts UTF-8 bytes, not QString units: a Hebrew letter is one unit but two bytes.
    if (frozen.toUtf8().size() > kMaxFrozenBytes)
        throw ScoringFormatError(kNoBudget);
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<const BuaBuaScoringDiagnostic>(new BuaBuaScoringDiagnostic(std::move(frozen), capture));
}

json BuaBuaScoringDiagnostic::diagnostic() const
{
    return decodeScoringJson(m_frozen);
}

// Checks the record against the capture field by field, taking only the mode and difficulty from
// the frozen text, and throws ScoringFormatError on any difference. Only a record that passes
// reaches the base class's bindValue.
QString BuaBuaScoringDiagnostic::bind(const json& capturedRecord) const
{
    const json record = diagnostic();
    const BuaBuaScoringCapture& capture = m_capture;
    const BuaBuaScoringQuestion& question = capture.observation().question;
    const ScoringTimingSample& sample = capture.observation().timing;
    const json language = jsonText(capture.language());
    const bool assisted = capture.assisted();
    const json duration = sample.activeDurationMs ? json(*sample.activeDurationMs) : json(nullptr);
    // A usable duration runs from 1 to 60000 ms inclusive: 60000 passes, 60001 does not, and
    // neither does a missing one. Any timing reason or assistance noted in the sample also rules
    // it out.
    const bool invalid = !sample.reasons.isEmpty() || sample.assisted || !sample.activeDurationMs
        || *sample.activeDurationMs < 1 || *sample.activeDurationMs > 60000;
    // Assistance known to the capture counts as well, so a clean 4000 ms sample is still expected
    // as not valid when capture.assisted() is true.
    const bool valid = invalid ? false : !assisted;
    const bool manual = record.at("manual").get<bool>();

    bool holds = true;
    try {
        const json& content = capturedRecord.at("content");
        const json& outcome = capturedRecord.at("outcome");
        const json& timing = capturedRecord.at("timing");
        const json field = "vocabulary";
        // Each array is compared whole, so an extra content id, language or unit fails just like a
        // wrong one. The demand of 0.5 matches the taskDemandPrior that BuaBuaScoringInteraction
        // writes; change the two together.
        holds = sameScoringJson(content.at("gameId"), "bua-bua")
            && sameScoringJson(content.at("templateId"), BuaBuaScoringCapture::kTemplateId)
            && sameScoringJson(content.at("contentIds"), json::array({jsonText(question.targetId())}))
            && sameScoringJson(content.at("languages"), json::array({language}))
            && sameScoringJson(content.at("knowledgeUnits"),
                        json::array({{{"unitId", jsonText(capture.unitId())}, {"language", language}, {"field", field},
                                      {"membership", 1}}}))
            && sameScoringJson(content.at("mode"), manual ? "manual" : "adaptive")
            && sameScoringJson(content.at("selectedTargets"),
                        json::array({{{"language", language}, {"field", field}, {"difficulty", record.at("difficulty")}}}))
            && sameScoringJson(content.at("requiredCharacterCount"), capture.promptCharacterCount())
            && sameScoringJson(content.at("requiredTokenCount"), 1)
            && sameScoringJson(content.at("requiredWordIds"), json::array())
            && sameScoringJson(content.at("requiredVerseIds"), json::array())
            && sameScoringJson(content.at("candidateCount"), capture.candidateCount())
            && sameScoringJson(content.at("choiceCount"), int(question.choices().size()))
            && sameScoringJson(content.at("actualDemand"),
                        json::array({{{"language", language}, {"field", field}, {"demand", 0.5}}}))
            && sameScoringJson(capturedRecord.at("selection"), capture.selection())
            && sameScoringJson(outcome.at("firstAttemptCorrect"), capture.correct())
            && sameScoringJson(outcome.at("hintUsed"), assisted) && sameScoringJson(outcome.at("answerRevealed"), assisted)
            && sameScoringJson(outcome.at("retried"), false) && sameScoringJson(outcome.at("reason"), "answered")
            && sameScoringJson(outcome.at("components"), json::array())
            && sameScoringJson(timing.at("activeDurationMs"), duration) && sameScoringJson(timing.at("valid"), valid)
            && sameScoringJson(timing.at("invalidationReasons"), jsonTextList(sample.reasons))
            && sameScoringJson(timing.at("inputClass"), jsonText(sample.inputClass))
            && sameScoringJson(timing.at("deviceClass"), jsonText(sample.deviceClass));
    } catch (const json::exception&) {
        // at() throws on a missing key or a non-object, and that is reported as the same mismatch
        // as a wrong value.
        holds = false;
    }
    if (!holds)
        throw ScoringFormatError(kMismatch);
    return bindValue(record, capturedRecord);
}

} // namespace zyv
