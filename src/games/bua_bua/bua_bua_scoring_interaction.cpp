/*
 * Follows the taps of one game load and records a question when a prompt tap is followed by an
 * accepted answer tap. The first tap freezes the exposure so far, opens an adapter and a timing,
 * and stores the task demand; the second submits the answer, saves an observation and closes the
 * question. Rendered frames feed both the exposure history and the open question. Exposure, pair
 * feedback and saved observations last across legs, while the open question and the list of opened
 * prompts do not.
 */
#include "games/bua_bua/bua_bua_scoring_interaction.h"

#include "core/progression/scoring_v2/scoring_json.h"

#include <algorithm>

namespace zyv {

std::optional<json> BuaBuaScoringObservation::taskDemand() const
{
    if (!taskDemandText)
        return std::nullopt;
    return decodeScoringJson(*taskDemandText);
}

BuaBuaScoringInteraction::BuaBuaScoringInteraction(BuaBuaLexicalInventory inventory, QString sessionKey,
                                                   BuaBuaScoringSupport support)
    : m_inventory(std::move(inventory)), m_sessionKey(std::move(sessionKey)), m_support(std::move(support))
{
}

void BuaBuaScoringInteraction::observeFrame(const Frame& frame)
{
    // Exposure is recorded even with no question open, since later questions need to know what was
    // on screen before them.
    m_exposure.observe(m_legIndex, frame, m_inventory);
    if (!m_adapter)
        return;
    m_adapter->observeFrame(frame);
    // This follows the adapter's own look at the frame, so for a board the support does not allow,
    // the empty answer list is the last thing the question is told.
    if (!m_support.allowsFrame(m_adapter->question().promptBubbleId(), frame))
        m_adapter->question().observeRenderedAnswers({});
}

std::optional<BuaBuaScoringQuestion> BuaBuaScoringInteraction::tap(const QString& bubbleId, const Frame& frame,
                                                                   const QHash<QString, int>& expansionCounts,
                                                                   bool selectionWasEmpty)
{
    // The tapped frame goes into the exposure first, so the snapshot frozen below includes the
    // copies now on screen.
    observeFrame(frame);
    const BuaBuaRenderedBubble* tapped = nullptr;
    int matches = 0;
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (bubble.bubbleId == bubbleId) {
            ++matches;
            tapped = &bubble;
        }
    }
    // An id that is absent from the frame or shared by two bubbles cannot name the tapped one, so
    // any open question is dropped.
    if (matches != 1) {
        abandon();
        return std::nullopt;
    }

    if (selectionWasEmpty) {
        abandon();
        QStringList ids;
        QSet<QString> currentCopies;
        for (const BuaBuaRenderedBubble& bubble : frame) {
            ids << bubble.pairId;
            if (bubble.pairId == tapped->pairId)
                currentCopies.insert(BuaBuaScoringExposure::copyText(m_legIndex, bubble.bubbleId));
        }
        // Frozen before selected() below; otherwise this very tap would count as a prior selection
        // and each question would look like a repeat.
        const BuaBuaExposureSnapshot snapshot = m_exposure.freeze(ids);
        const BuaBuaLexicalExposure* exposure = snapshot.find(tapped->pairId);
        const bool repeatExposure = exposure && exposure->repeatedBeyond(currentCopies);
        m_exposure.selected(tapped->pairId);
        if (m_openedPrompts.contains(bubbleId))
            return std::nullopt;   // a bubble opens at most one question per leg
        // Marked before the checks below, so a bubble whose board is refused cannot open a
        // question later in the same leg either.
        m_openedPrompts.insert(bubbleId);

        const BuaBuaScoringPool& pool = m_support.pool();
        if (!m_support.allowsFrame(bubbleId, frame) || !pool.containsGlossTarget(tapped->pairId, tapped->languageId))
            return std::nullopt;
        // Every gloss answer on the board must be a supported target, not only the right one;
        // prompts and written answers are exempt.
        for (const BuaBuaRenderedBubble& bubble : frame)
            if (!bubble.isPrompt && !bubble.isWrittenAnswer() && !pool.containsGlossTarget(bubble.pairId, bubble.languageId))
                return std::nullopt;
        // For example "<session>:leg0:b7". It cannot recur within a session's load, because a
        // bubble opens once per leg and the leg index only grows.
        const QString presentationId =
            m_sessionKey + QStringLiteral(":leg") + QString::number(m_legIndex) + QLatin1Char(':') + bubbleId;
        m_adapter = BuaBuaScoringAdapter::begin(m_inventory, presentationId, frame, repeatExposure, bubbleId);
        if (!m_adapter)
            return std::nullopt;

        // Counts code points, not UTF-16 units, so a letter with a separate vowel point counts as
        // 2.
        m_promptCharacterCount = int(tapped->text.toUcs4().size());
        m_timing = std::make_shared<ScoringPromptTiming>();
        m_snapshot = snapshot;
        // Earlier feedback on the target or on any choice can give the answer away, so one mark on
        // any of them makes the question assisted. This has to follow the creation of the adapter
        // and timing, which markAssisted updates.
        QSet<QString> feedback = m_pairFeedback.value(m_adapter->question().targetId());
        for (const BuaBuaScoringChoice& choice : m_adapter->question().choices())
            feedback.unite(m_pairFeedback.value(choice.lexicalId));
        m_priorBoardFeedback = QStringList(feedback.begin(), feedback.end());
        std::sort(m_priorBoardFeedback.begin(), m_priorBoardFeedback.end());
        if (!m_priorBoardFeedback.isEmpty())
            markAssisted();
        recordTaskDemand(frame, expansionCounts);
        return std::nullopt;   // an opening tap is never an answer
    }

    m_exposure.selected(tapped->pairId);
    // A second prompt, or an answer with no question open, ends the attempt; its selection has
    // already been counted.
    if (!m_adapter || tapped->isPrompt) {
        abandon();
        return std::nullopt;
    }
    std::optional<BuaBuaScoringResponse> response = m_adapter->submit(bubbleId, frame);
    std::optional<BuaBuaScoringQuestion> answered;
    if (response && m_timing) {
        // The timing is finished with true here, before abandon() below finishes it with false and
        // clears the fields this observation copies.
        BuaBuaScoringObservation observation{m_adapter->question(), m_timing->finish(true),
                                             m_snapshot.value_or(BuaBuaExposureSnapshot()), m_support.pool(),
                                             m_promptCharacterCount, m_priorBoardFeedback, m_taskDemand};
        // Growing the vector can move its elements, so a pointer from lastObservation() should not
        // be kept past the next answer.
        m_observations.push_back(std::move(observation));
    }
    if (response)
        answered = m_adapter->question();
    abandon();
    return answered;
}

void BuaBuaScoringInteraction::recordTaskDemand(const Frame& frame, const QHash<QString, int>& expansionCounts)
{
    const BuaBuaScoringQuestion& question = m_adapter->question();
    // request, scopeAudit and upstream point into this local copy, so it must live until the
    // demand is encoded.
    const json pool = m_support.pool().record();
    const json* scopeAudit = jsonutil::member(pool, "scopeAudit");
    const json* request = scopeAudit ? jsonutil::member(*scopeAudit, "request") : nullptr;
    const json* upstream = scopeAudit ? jsonutil::member(*scopeAudit, "upstreamPracticeSelection") : nullptr;
    const QString code = buaBuaLanguageCode(question.language());
    json draw = nullptr;
    json support = nullptr;
    if (upstream) {
        const std::string unit = (code + QStringLiteral(":vocabulary:") + question.targetId()).toStdString();
        int found = 0;
        if (const json* draws = jsonutil::member(*upstream, "draws"); draws && draws->is_array()) {
            for (const json& candidate : *draws) {
                const json* id = jsonutil::member(candidate, "unitId");
                if (id && id->is_string() && id->get<std::string>() == unit) {
                    ++found;
                    draw = candidate;
                }
            }
        }
        // The draw is used only if exactly one entry has the unit's id; with two, neither can be
        // told to be the right one, and null is stored.
        if (found != 1)
            draw = nullptr;
        if (const json* languages = jsonutil::member(*upstream, "support"))
            if (const json* entry = jsonutil::member(*languages, code.toUtf8().constData()))
                support = *entry;
    }
    QStringList choiceIds;
    for (const BuaBuaScoringChoice& choice : question.choices())
        choiceIds << choice.lexicalId;
    std::sort(choiceIds.begin(), choiceIds.end());
    int prompts = 0;
    json expansions = json::object();
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (bubble.isPrompt)
            ++prompts;
        expansions[bubble.bubbleId.toStdString()] = expansionCounts.value(bubble.bubbleId, 0);
    }
    // Sums every bubble in the map, rendered or not: with counts a=2, c=1 and a frame of a and b,
    // the rendered counts are a=2, b=0 and the board total is 3.
    int boardExpansion = 0;
    for (const int count : expansionCounts)
        boardExpansion += count;

    json demand = json::object();
    demand["policy"] = "bua-bua-observed-task-demand-v1";
    demand["request"] = request ? *request : json(nullptr);
    demand["upstreamPracticeSelection"] = upstream ? *upstream : json(nullptr);
    demand["upstreamTargetDraw"] = draw;
    demand["upstreamLanguageSupport"] = support;
    demand["poolFingerprint"] = pool.at("poolFingerprint");
    demand["targetId"] = jsonText(question.targetId());
    demand["choiceIds"] = jsonTextList(choiceIds);
    demand["choiceCount"] = int(question.choices().size());
    demand["renderedPromptCount"] = prompts;
    demand["renderedBubbleCount"] = int(frame.size());
    demand["renderedExpansionCounts"] = std::move(expansions);
    demand["boardExpansionCount"] = boardExpansion;
    demand["priorBoardFeedback"] = jsonTextList(m_priorBoardFeedback);
    demand["repeatExposure"] = question.repeatExposure();
    demand["timingPhase"] = "after-prompt-selection";
    demand["taskDemandPrior"] = 0.5;
    demand["demandReviewed"] = false;
    demand["finalQuestionProbability"] = nullptr;
    m_taskDemand = encodeScoringJson(demand);
}

void BuaBuaScoringInteraction::recordPairFeedback(const QString& answerPairId, const QString& languageName,
                                                  bool matched, const QString& promptPairId)
{
    // Feedback is ignored if either unit is not in the inventory or if the flag contradicts the
    // ids, such as matched=true for two different pairs. A mismatch marks both units, since it
    // tells something about each.
    if (!m_inventory.places(promptPairId, languageName) || !m_inventory.places(answerPairId, languageName)
        || matched != (promptPairId == answerPairId))
        return;
    const QString mark = QLatin1String(matched ? kPriorMatch : kPriorMismatch);
    m_pairFeedback[promptPairId].insert(mark);
    m_pairFeedback[answerPairId].insert(mark);
}

// The index must advance before the new leg's frames are observed, or its copies would be labelled
// as the old leg's. Clearing the opened prompts lets a bubble id open a question again.
void BuaBuaScoringInteraction::replaceLeg(BuaBuaScoringSupport support)
{
    m_support = std::move(support);
    abandon();
    m_openedPrompts.clear();
    m_legIndex += 1;
}

// Closes the open question only; the opened prompts stay marked, so the same bubble cannot restart
// it in this leg.
void BuaBuaScoringInteraction::abandon()
{
    dropTiming();
    m_adapter.reset();
    m_snapshot.reset();
    m_taskDemand.reset();
    m_priorBoardFeedback.clear();
}

void BuaBuaScoringInteraction::dropTiming()
{
    if (!m_timing)
        return;
    m_timing->finish(false);
    // Only one retired timing is kept, so a pointer from promptTiming() must be replaced before a
    // second question is dropped.
    m_retiredTiming = std::move(m_timing);
    m_timing.reset();
}

// Does nothing when no question is open.
void BuaBuaScoringInteraction::markAssisted()
{
    if (m_adapter)
        m_adapter->question().markAssisted();
    if (m_timing)
        m_timing->assistance(QStringLiteral("unknown"));
}

} // namespace zyv
