/*
 * Turns one placement question and its answer into a scoring capture. The constructor fixes the
 * content id and the measured unit from the pool item, prompt and skill; the policy version, task
 * kind and full unit id are derived from those on demand. capture() fills in the record and hands
 * it to the scoring service.
 */
#include "features/play/placement/placement_evidence.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "platform/crypto/crypto.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

QString hashOf(const QString& text) { return crypto::sha256Hex(text.toUtf8()); }

// The source word's id wins, then the lexical id, and last a hash of the pool item's id. The
// prefixes keep word ids and hashed ids from colliding.
QString itemIdOf(const StudyScopePoolItem& item, const std::optional<QString>& lexical)
{
    if (item.sourceWord)
        return QStringLiteral("word:") + QString::number(item.sourceWord->wordId);
    if (lexical)
        return *lexical;
    return QStringLiteral("item:") + hashOf(item.id);
}

} // namespace

// With a source word present only its own key counts: if that is missing or malformed the result
// is empty, with no fallback to the item's id. H7225 and G25A pass; h7225 doesn't.
std::optional<QString> PlacementEvidence::lexicalId(const StudyScopePoolItem& item)
{
    // [0-9], not \d: other scripts' digits are no Strong's number.
    static const QRegularExpression pattern(QStringLiteral("^[HG][0-9]+[A-Z]*$"));
    const QString candidate = (item.sourceWord ? item.sourceWord->strongsKey.value_or(QString()) : item.id).trimmed();
    if (pattern.match(candidate).hasMatch())
        return candidate;
    return std::nullopt;
}

PlacementEvidence::PlacementEvidence(const StudyScopePoolItem& item, BiblicalLanguage language, int level,
                                     const QString& prompt, ScoringSelectionSnapshot selection, LanguageSkill skill,
                                     std::optional<int> morphologyBand)
    : m_language(language),
      m_skill(skill),
      m_stimulus(item.requiredStimulus(prompt)),
      m_selection(std::move(selection)),
      m_level(level)
{
    const auto lexical = lexicalId(item);
    const QString itemId = itemIdOf(item, lexical);
    // Vocabulary questions about the same lexical entry share one content id even when they come
    // from different verse words. Other skills keep the word or item id.
    m_contentId = skill == LanguageSkill::vocabulary && lexical ? *lexical : itemId;
    switch (skill) {
    case LanguageSkill::comprehension: m_unit = QStringLiteral("sentence-v1:") + item.id; break;
    case LanguageSkill::reading:
        // The round builder asks only prompts with a decoding band, so the unit exists.
        m_unit = SimpleReadingScore::unit(prompt, language).value_or(itemId);
        break;
    case LanguageSkill::morphology:
        m_unit = SimpleMorphologyScore::unit(prompt, QStringLiteral("whole"), morphologyBand.value_or(0));
        break;
    case LanguageSkill::vocabulary:
        // Without a lexical id the unit is still stable for the item, but its prefix keeps it
        // apart from real entries.
        m_unit = lexical ? *lexical : QStringLiteral("unresolved:") + hashOf(item.id);
        break;
    }
}

// Judged by the unit's prefix as well as the skill, so a reading question that fell back to the
// item id gets the unmeasured policy. Vocabulary always ends there.
QString PlacementEvidence::probePolicyVersion() const
{
    if (m_skill == LanguageSkill::comprehension)
        return QStringLiteral("simple-hebrew-sentence-meaning-v1");
    if (m_skill == LanguageSkill::reading && m_unit.startsWith(QLatin1String("decoding-v1:")))
        return QStringLiteral("simple-pointed-decoding-v1");
    if (m_skill == LanguageSkill::morphology && m_unit.startsWith(QLatin1String("morph-v1:")))
        return QStringLiteral("simple-morphology-recognition-v1");
    return QStringLiteral("legacy-placement-ranked-unmeasured-v1");
}

QString PlacementEvidence::taskKind() const
{
    switch (m_skill) {
    case LanguageSkill::reading: return QStringLiteral("placement.decoding-recognition");
    case LanguageSkill::vocabulary: return QStringLiteral("placement.gloss-recognition");
    case LanguageSkill::morphology: return QStringLiteral("placement.parse-recognition");
    case LanguageSkill::comprehension: return QStringLiteral("placement.sentence-meaning");
    }
    return {};
}

// Language, skill and unit are joined by colons, so equal units in different languages or skills
// stay distinct.
QString PlacementEvidence::unitId() const
{
    return scoringLanguageLetter(m_language) + QLatin1Char(':') + toWireId(m_skill) + QLatin1Char(':') + m_unit;
}

// A coroutine that holds the service, the buffer and this object by reference: all three must
// outlive it until it finishes. The key and timing are taken by value and need no such care.
QCoro::Task<> PlacementEvidence::capture(ScoringEvidenceService& service, ScoringSessionBuffer& buffer,
                                         QString questionKey, bool skipped, bool correct,
                                         std::optional<ScoringTimingSample> timing) const
{
    json selection = m_selection.selection();
    selection["probePolicyVersion"] = probePolicyVersion().toStdString();

    ScoringCapture input;
    input.candidateCount = m_selection.poolSize();
    input.requiredCharacterCount = m_stimulus.characterCount;
    input.choiceCount = 3;   // the three real options; "I don't know" is no choice
    input.contentId = m_contentId;
    // A skipped question leaves this unset, so it isn't recorded as a wrong answer.
    if (!skipped)
        input.correct = correct;
    input.difficulty = std::clamp(m_level, 1, 5);
    input.field = toWireId(m_skill);
    input.gameId = QStringLiteral("placement");
    input.language = scoringLanguageLetter(m_language);
    input.manual = false;
    input.questionKey = questionKey;
    input.selection = std::move(selection);
    input.templateId = taskKind();
    input.timing = std::move(timing);
    input.unitId = unitId();
    input.requiredTokenCount = m_stimulus.tokenCount;
    input.requiredWordIds = m_stimulus.wordIds;
    input.reason = skipped ? QStringLiteral("skip") : QStringLiteral("answered");
    // The service may hand back no task; then there is nothing to wait for and the coroutine
    // simply ends.
    auto task = service.capture(buffer, std::move(input));
    if (task)
        co_await std::move(*task);
}

} // namespace zyv
