/*
 * Builds one multiple-choice question from an opened word bubble and judges its first answer.
 * begin() admits only a consistent set of choices and returns nothing otherwise, so a question
 * that exists has unique choices with the target among them. Rendered frames are then compared
 * with those choices, and a mismatch invalidates the question. submit() fixes the first valid tap
 * as the response. A response and an invalidation exclude each other, because each is set only
 * while the other is absent.
 */
#include "games/bua_bua/bua_bua_scoring_question.h"

#include "core/progression/scoring_v2/scoring_json.h"

#include <QSet>

namespace zyv {

std::optional<BuaBuaScoringQuestion> BuaBuaScoringQuestion::begin(const BuaBuaLexicalInventory& inventory,
                                                                  const QString& languageName,
                                                                  const QString& presentationId,
                                                                  const QString& promptBubbleId,
                                                                  std::vector<BuaBuaScoringChoice> choices,
                                                                  bool repeatExposure, const QString& targetId)
{
    // The target has to be placed under the asked language in the inventory, and
    // buaBuaLanguageCode() gives an empty text for any name but hebrew, aramaic or greek.
    if (presentationId.trimmed().isEmpty() || promptBubbleId.trimmed().isEmpty()
        || buaBuaLanguageCode(languageName).isEmpty() || !inventory.places(targetId, languageName))
        return std::nullopt;
    QSet<QString> bubbles;
    QSet<QString> lexicalIds;
    QSet<QString> labels;
    bool hasTarget = false;
    for (const BuaBuaScoringChoice& choice : choices) {
        // Labels are compared trimmed and in lower case, so "Lord " and "lord" count as the same
        // answer and refuse the question. Bubble and lexical ids are compared as they stand.
        const QString label = choice.label.trimmed().toLower();
        if (choice.bubbleId.trimmed().isEmpty() || label.isEmpty() || bubbles.contains(choice.bubbleId)
            || lexicalIds.contains(choice.lexicalId) || labels.contains(label)
            || !inventory.places(choice.lexicalId, languageName))
            return std::nullopt;
        bubbles.insert(choice.bubbleId);
        lexicalIds.insert(choice.lexicalId);
        labels.insert(label);
        hasTarget = hasTarget || choice.lexicalId == targetId;
    }
    // One choice would leave nothing to choose, and without the target among the choices no tap
    // could be correct.
    if (choices.size() < 2 || !hasTarget)
        return std::nullopt;
    BuaBuaScoringQuestion question;
    question.m_presentationId = presentationId;
    question.m_promptBubbleId = promptBubbleId;
    question.m_targetId = targetId;
    question.m_language = languageName;
    question.m_choices = std::move(choices);
    question.m_repeatExposure = repeatExposure;
    return question;
}

void BuaBuaScoringQuestion::observeRenderedAnswers(const std::vector<BuaBuaScoringChoice>& rendered)
{
    // Both end states are final: a frame drawn after the response can no longer invalidate it.
    if (m_response || m_invalidated)
        return;
    // Order does not matter. Equal size, no repeated bubble id and every rendered choice found
    // among the recorded ones together mean the frame shows exactly the recorded set, because
    // begin() made the bubble ids unique.
    bool acceptable = rendered.size() == m_choices.size();
    QSet<QString> ids;
    for (const BuaBuaScoringChoice& choice : rendered) {
        if (!acceptable)
            break;
        acceptable = !ids.contains(choice.bubbleId)
            && std::find(m_choices.begin(), m_choices.end(), choice) != m_choices.end();
        ids.insert(choice.bubbleId);
    }
    if (!acceptable)
        m_invalidated = true;
}

std::optional<BuaBuaScoringResponse> BuaBuaScoringQuestion::submit(const QString& tappedBubbleId,
                                                                   const QStringList& renderedAnswerIds)
{
    // A second tap gets the first response back, even when it names another bubble.
    if (m_response)
        return m_response;
    if (m_invalidated)
        return std::nullopt;
    QSet<QString> expected;
    for (const BuaBuaScoringChoice& choice : m_choices)
        expected.insert(choice.bubbleId);
    // The set drops repeats, so a smaller set than list reveals an answer rendered twice: ids a,
    // a, b give 2 against 3.
    const QSet<QString> rendered(renderedAnswerIds.begin(), renderedAnswerIds.end());
    if (rendered.size() != renderedAnswerIds.size() || rendered != expected) {
        m_invalidated = true;
        return std::nullopt;
    }
    for (const BuaBuaScoringChoice& choice : m_choices) {
        if (choice.bubbleId == tappedBubbleId) {
            // The assisted flag is copied here, so the response keeps the state at the moment of
            // the tap.
            m_response = BuaBuaScoringResponse{choice, choice.lexicalId == m_targetId, m_assisted};
            return m_response;
        }
    }
    // A tap on a bubble outside the choices leaves the question open, and a later tap can still
    // answer it.
    return std::nullopt;
}

void BuaBuaScoringQuestion::markAssisted()
{
    // Help that comes after the response does not change the question's flag.
    if (!m_response)
        m_assisted = true;
}

json BuaBuaScoringQuestion::toJson() const
{
    json record = json::object();
    record["boundaryVersion"] = "bua-bua-question-v1";
    record["presentationId"] = jsonText(m_presentationId);
    record["promptBubbleId"] = jsonText(m_promptBubbleId);
    record["targetId"] = jsonText(m_targetId);
    record["language"] = jsonText(m_language);
    record["repeatExposure"] = m_repeatExposure;
    record["assisted"] = m_assisted;
    record["invalidated"] = m_invalidated;
    json choices = json::array();
    for (const BuaBuaScoringChoice& choice : m_choices)
        choices.push_back({{"bubbleId", jsonText(choice.bubbleId)},
                           {"lexicalId", jsonText(choice.lexicalId)},
                           {"label", jsonText(choice.label)}});
    record["choices"] = std::move(choices);
    // Null stands for a question without a response, whether still open or invalidated.
    record["firstChoiceBubbleId"] = m_response ? jsonText(m_response->choice.bubbleId) : json(nullptr);
    return record;
}

} // namespace zyv
