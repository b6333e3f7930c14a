/*
 * Holds the set of targets a board was drawn from as a JSON text sealed with a fingerprint, and
 * answers lookups on its gloss targets. capture validates and writes the first record; the audit
 * methods each return a new pool with one more section and a fresh fingerprint, leaving the old
 * pool as it was. The constructor parses the text once into a list and a set, so lookups need no
 * JSON decoding.
 */
#include "games/bua_bua/bua_bua_scoring_pool.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <algorithm>

namespace zyv {

namespace {

const QString kGloss = QStringLiteral("gloss");

json sortedTexts(QStringList texts)
{
    std::sort(texts.begin(), texts.end());
    return jsonTextList(texts);
}

// The record without its fingerprint, then the fingerprint of the rest as the last key.
void sealRecord(json& record)
{
    record.erase("poolFingerprint");
    const QString fingerprint = scoringFingerprint(record);
    record["poolFingerprint"] = jsonText(fingerprint);
}

} // namespace

// Gives "<language>:<id>:gloss" when no answer language is set. containsGlossTarget builds the
// same text, so the two formats must change together.
QString BuaBuaPoolTarget::targetText() const
{
    return languageName + QLatin1Char(':') + lexicalId + QLatin1Char(':') + answerLanguageName.value_or(kGloss);
}

BuaBuaScoringPool BuaBuaScoringPool::capture(const QStringList& duplicateSourceIds, const QStringList& excludedIds,
                                             const json& fairSelectionExclusions, int requestedCopyCount,
                                             int sourcePairCount, const std::optional<QString>& sourceSelection,
                                             const std::vector<BuaBuaPoolTarget>& targets, int textEligibleCount)
{
    QStringList texts;
    for (const BuaBuaPoolTarget& target : targets) {
        const QString text = target.targetText();
        if (!texts.contains(text))
            texts << text;
    }
    std::sort(texts.begin(), texts.end());
    // Counts must narrow from stage to stage: 40 source pairs, 30 eligible and 12 distinct targets
    // pass, while 31 targets from 30 eligible throw. Duplicates are removed first, so they do not
    // count.
    if (requestedCopyCount < 1 || textEligibleCount < int(texts.size()) || sourcePairCount < textEligibleCount
        || texts.isEmpty())
        throw ScoringArgumentError(kInvalidPool);

    json record = json::object();
    record["policy"] = "bua-bua-final-fair-pool-unmeasured-v1";
    record["sourceSelection"] = sourceSelection ? decodeScoringJson(*sourceSelection) : json(nullptr);
    record["sourcePairCount"] = sourcePairCount;
    record["textEligibleCount"] = textEligibleCount;
    record["finalTargetCount"] = int(texts.size());
    record["targets"] = jsonTextList(texts);
    record["excludedIds"] = sortedTexts(excludedIds);
    record["duplicateSourceIds"] = sortedTexts(duplicateSourceIds);
    // Anything but an array is stored as an empty list.
    record["fairSelectionExclusions"] = fairSelectionExclusions.is_array() ? fairSelectionExclusions : json::array();
    record["requestedCopyCount"] = requestedCopyCount;
    record["selectionStages"] = json::array({sourceSelection ? "scoped-upstream-limit-160" : "caller-pair-input-unmeasured",
                                             "text-and-exclusions", "shuffled-greedy-confusability-and-pair-cap",
                                             "shuffled-copy-scheduling"});
    record["samplingProbability"] = nullptr;
    record["completeScope"] = false;
    sealRecord(record);
    return BuaBuaScoringPool(encodeScoringJson(record));
}

BuaBuaScoringPool::BuaBuaScoringPool(QString payload) : m_payload(std::move(payload))
{
    const json record = decodeScoringJson(m_payload);
    const json* list = nullptr;
    // Supported targets from a semantic audit replace the captured ones for lookups. If that entry
    // exists but is not an array, the pool ends up with no targets and does not fall back.
    if (const json* audit = jsonutil::member(record, "semanticAudit"))
        list = jsonutil::member(*audit, "supportedTargets");
    if (!list)
        list = jsonutil::member(record, "targets");
    if (list && list->is_array()) {
        for (const json& value : *list) {
            if (!value.is_string())
                continue;
            const QString text = textOf(value);
            if (!m_glossTargetSet.contains(text)) {
                m_glossTargetSet.insert(text);
                m_glossTargets << text;
            }
        }
    }
}

json BuaBuaScoringPool::record() const
{
    return decodeScoringJson(m_payload);
}

// An existing section under the same key is replaced. Building through the constructor reads the
// targets again, which is how a semantic audit changes what containsGlossTarget accepts.
BuaBuaScoringPool BuaBuaScoringPool::withAudit(const char* key, const json& audit) const
{
    json record = this->record();
    record.erase("poolFingerprint");
    record[key] = audit;
    sealRecord(record);
    return BuaBuaScoringPool(encodeScoringJson(record));
}

BuaBuaScoringPool BuaBuaScoringPool::withScopeAudit(const json& audit) const
{
    return withAudit("scopeAudit", audit);
}

BuaBuaScoringPool BuaBuaScoringPool::withSemanticAudit(const json& audit) const
{
    return withAudit("semanticAudit", audit);
}

bool BuaBuaScoringPool::containsGlossTarget(const QString& lexicalId, const QString& languageName) const
{
    return m_glossTargetSet.contains(languageName + QLatin1Char(':') + lexicalId + QLatin1Char(':') + kGloss);
}

int BuaBuaScoringPool::glossTargetCount(const QString& languageName) const
{
    // The colon belongs to the prefix, so a language whose name merely starts with this one is not
    // counted.
    const QString head = languageName + QLatin1Char(':');
    const QString tail = QLatin1Char(':') + kGloss;
    return int(std::count_if(m_glossTargets.begin(), m_glossTargets.end(), [&](const QString& text) {
        return text.startsWith(head) && text.endsWith(tail);
    }));
}

// Shrinks the record for the diagnostic, whose size is limited, by replacing three lists with
// their count and fingerprint. poolFingerprint is kept and still describes the full record, so it
// does not match the shortened one.
json BuaBuaScoringPool::diagnosticMetadata() const
{
    json record = this->record();
    json summaries = json::object();
    for (const char* key : {"excludedIds", "duplicateSourceIds", "fairSelectionExclusions"}) {
        const json list = record.contains(key) ? record[key] : json::array();
        summaries[key] = json{{"count", list.is_array() ? int(list.size()) : 0}, {"fingerprint", jsonText(scoringFingerprint(list))}};
    }
    record["upstreamExclusionSummaries"] = summaries;
    // Emptied only after the summaries above have read the lists.
    for (const char* key : {"excludedIds", "duplicateSourceIds", "fairSelectionExclusions"})
        record[key] = json::array();
    // Computed before its own key is added, so it covers the shortened record, summaries and
    // poolFingerprint included, but not itself.
    record["diagnosticPoolFingerprint"] = jsonText(scoringFingerprint(record));
    return record;
}

} // namespace zyv
