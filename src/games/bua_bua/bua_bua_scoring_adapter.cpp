/*
 * Turns the bubbles shown on the board into a scored question and compares later frames with it.
 * begin finds the prompt and collects the gloss choices, observeFrame gathers the choices again
 * under the same rules, and submit does so once more before it passes on the tap. The adapter
 * holds its own inventory and prompt text, so later checks need just a new frame.
 */
#include "games/bua_bua/bua_bua_scoring_adapter.h"

#include <QSet>

namespace zyv {

namespace {

bool frameBubbleIdsDistinct(const BuaBuaScoringAdapter::Frame& frame)
{
    QSet<QString> ids;
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (ids.contains(bubble.bubbleId))
            return false;
        ids.insert(bubble.bubbleId);
    }
    return true;
}

// Every gloss bubble of the frame as a choice, or none when one of them is not a gloss of the
// language. Answers written in an original language are no choices: a tap on one leaves the
// question unanswered.
std::optional<std::vector<BuaBuaScoringChoice>> frameAnswers(const BuaBuaLexicalInventory& inventory,
                                                        const BuaBuaScoringAdapter::Frame& frame,
                                                        const QString& languageName)
{
    std::vector<BuaBuaScoringChoice> choices;
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (bubble.isPrompt || bubble.isWrittenAnswer())
            continue;
        // One unfit gloss discards the whole list rather than being skipped. An empty result
        // therefore differs from an empty list, which means that no gloss is on show.
        if (!inventory.places(bubble.pairId, languageName) || bubble.languageId != languageName)
            return std::nullopt;
        choices.push_back({bubble.bubbleId, bubble.pairId, bubble.text});
    }
    return choices;
}

} // namespace

std::optional<BuaBuaScoringAdapter> BuaBuaScoringAdapter::begin(const BuaBuaLexicalInventory& inventory,
                                                                const QString& presentationId, const Frame& frame,
                                                                bool repeatExposure, const QString& promptBubbleId)
{
    if (!frameBubbleIdsDistinct(frame))
        return std::nullopt;
    const BuaBuaRenderedBubble* prompt = nullptr;
    for (const BuaBuaRenderedBubble& bubble : frame)
        if (bubble.bubbleId == promptBubbleId)
            prompt = &bubble;
    // The prompt must belong to a gloss pair, which has no answer language, and its text must not
    // be blank.
    if (!prompt || !prompt->isPrompt || prompt->answerLanguageId || prompt->text.trimmed().isEmpty()
        || !inventory.places(prompt->pairId, prompt->languageId))
        return std::nullopt;
    std::optional<std::vector<BuaBuaScoringChoice>> choices = frameAnswers(inventory, frame, prompt->languageId);
    if (!choices)
        return std::nullopt;
    std::optional<BuaBuaScoringQuestion> question =
        BuaBuaScoringQuestion::begin(inventory, prompt->languageId, presentationId, promptBubbleId, std::move(*choices),
                                     repeatExposure, prompt->pairId);
    if (!question)
        return std::nullopt;
    return BuaBuaScoringAdapter(inventory, std::move(*question), prompt->text);
}

// The choices are collected only if the prompt appears exactly once and is unchanged, down to the
// spaces in its text. Otherwise the question receives an empty list, the same as for a frame
// without glosses.
void BuaBuaScoringAdapter::observeFrame(const Frame& frame)
{
    int prompts = 0;
    bool intact = true;
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (bubble.bubbleId != m_question.promptBubbleId())
            continue;
        ++prompts;
        intact = intact && bubble.isPrompt && bubble.pairId == m_question.targetId() && bubble.text == m_promptText
            && bubble.languageId == m_question.language() && !bubble.answerLanguageId;
    }
    std::optional<std::vector<BuaBuaScoringChoice>> choices;
    if (prompts == 1 && intact && frameBubbleIdsDistinct(frame))
        choices = frameAnswers(m_inventory, frame, m_question.language());
    m_question.observeRenderedAnswers(choices.value_or(std::vector<BuaBuaScoringChoice>{}));
}

std::optional<BuaBuaScoringResponse> BuaBuaScoringAdapter::submit(const QString& tappedBubbleId, const Frame& frame)
{
    // Must come before the submission, so that the question has seen the very frame in which the
    // tap fell.
    observeFrame(frame);
    QStringList answerIds;
    // Keeps frame order and leaves out prompts and written answers, matching what frameAnswers
    // accepts as choices.
    for (const BuaBuaRenderedBubble& bubble : frame)
        if (!bubble.isPrompt && !bubble.isWrittenAnswer())
            answerIds << bubble.bubbleId;
    return m_question.submit(tappedBubbleId, answerIds);
}

} // namespace zyv
