/*
 * Tracks the rounds a learner is shown: freezes each qualifying round as a question, times it and
 * accepts one answer. observe must come first for a round, because it sets the current index that
 * assistance, submit and expire act on. A question ends either answered or expired, and neither
 * state can be undone. Moving to another index expires the round left behind, and its entry stays
 * in the map, so coming back to it does not start it afresh.
 */
#include "games/abagada/abagada_scoring_controller.h"

#include <algorithm>

namespace zyv {

namespace {

// Covers whatever toJson writes, so a change in a field that observeRound does not compare by
// itself still shows up.
QString cardFingerprintOf(const AbagadaCard& card)
{
    return QString::fromStdString(card.toJson().dump());
}

bool qualifiesLanguage(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    return normalized == AbagadaCardLanguage::hebrew || normalized == AbagadaCardLanguage::aramaic
           || normalized == AbagadaCardLanguage::greek;
}

bool qualifiesMode(const QString& mode)
{
    return mode == AbagadaPromptMode::originalToSound || mode == AbagadaPromptMode::originalWithoutTransliteration
           || mode == AbagadaPromptMode::audioToOriginal;
}

// Choices must differ even when case is ignored: "Ba" and "ba" lower to one entry, and a set of 1
// against a list of 2 fails. An empty list would pass, which is why begin asks for at least two
// choices first.
bool cleanChoices(const QStringList& choices)
{
    QSet<QString> lowered;
    for (const QString& choice : choices) {
        if (choice.isEmpty() || choice != choice.trimmed())
            return false;
        lowered.insert(choice.toLower());
    }
    return lowered.size() == choices.size();
}

} // namespace

std::optional<AbagadaScoringQuestion> AbagadaScoringQuestion::begin(const QString& questionKey, bool previouslyExposed,
                                                                    const AbagadaChallengeRound& round)
{
    const AbagadaCard& card = round.card;
    // An earlier exposure does not disqualify the round; it is only recorded on the question.
    if (questionKey.trimmed().isEmpty() || card.id <= 0 || !qualifiesLanguage(card.language)
        || card.displayText.trimmed().isEmpty() || card.transliteration.trimmed().isEmpty()
        || !qualifiesMode(round.promptMode) || round.choices.size() < 2 || !cleanChoices(round.choices)
        || !round.choices.contains(round.correctAnswer()))
        return std::nullopt;
    AbagadaScoringQuestion question;
    question.m_key = questionKey;
    question.m_fingerprint = cardFingerprintOf(card);
    question.m_round = round;
    question.m_previouslyExposed = previouslyExposed;
    return question;
}

void AbagadaScoringQuestion::observeRound(const AbagadaChallengeRound& round)
{
    // Once answered or expired, the question ignores later rounds, so a change after the answer
    // cannot spoil it.
    if (m_response || m_expired)
        return;
    const AbagadaCard& seen = round.card;
    const AbagadaCard& frozen = m_round.card;
    // Choices are compared as a set, since a reshuffle is harmless. Equal sizes, no repeats and
    // every frozen choice present together prove the same set: for a, b, c the order c, a, b
    // passes, while a, b, b fails on the repeat.
    bool valid = cardFingerprintOf(seen) == m_fingerprint && seen.id == frozen.id && seen.language == frozen.language
                 && seen.displayText == frozen.displayText && seen.transliteration == frozen.transliteration
                 && seen.kind == frozen.kind && seen.audio == frozen.audio && round.promptMode == m_round.promptMode
                 && round.choices.size() == m_round.choices.size()
                 && QSet<QString>(round.choices.begin(), round.choices.end()).size() == round.choices.size();
    for (const QString& choice : m_round.choices)
        valid = valid && round.choices.contains(choice);
    if (!valid)
        m_expired = true;
}

std::optional<AbagadaScoringResponse> AbagadaScoringQuestion::submit(const QString& answer,
                                                                     const AbagadaChallengeRound& round)
{
    // A second submit gets the first response back, whatever answer it brings.
    if (m_response)
        return m_response;
    // The round is checked before the answer, so an answer to changed content expires the question
    // and is not accepted.
    observeRound(round);
    // An answer that was not offered is refused without expiring the question, so a later offered
    // one can still be accepted. Whether the answer is correct is not judged here.
    if (m_expired || !m_round.choices.contains(answer))
        return std::nullopt;
    m_response = AbagadaScoringResponse{};
    return m_response;
}

void AbagadaScoringQuestion::markAssisted()
{
    // Help that comes after the accepted answer does not count against it.
    if (!m_response)
        m_assisted = true;
}

void AbagadaScoringQuestion::expire()
{
    if (!m_response)
        m_expired = true;
}

void AbagadaScoringPresentation::expire()
{
    if (question)
        question->expire();
    // A sample taken when the answer was accepted is kept; finish runs only while there is none,
    // so calling expire again is harmless.
    if (!timingSample)
        timingSample = timing->finish(false);
}

AbagadaScoringController::AbagadaScoringController(QString keyPrefix, Options options)
    : m_keyPrefix(std::move(keyPrefix)), m_inventory(std::move(options.inventory)),
      m_proposal(std::move(options.readingProposal)), m_selection(std::move(options.selection))
{
    // Reads the members because the matching options were moved from above. The pool is audited
    // only when the pool, the inventory and the proposal are all given.
    if (options.finalChoicePool && m_inventory && m_proposal)
        m_pool = m_proposal->auditChoicePool(*options.finalChoicePool, *m_inventory);
}

QString AbagadaScoringController::key(const AbagadaCard& card)
{
    return AbagadaCardLanguage::normalize(card.language) + QLatin1Char(':') + QString::number(card.id);
}

void AbagadaScoringController::observe(int roundIndex, const AbagadaChallengeRound& round, bool previouslyExposed)
{
    if (m_currentIndex != roundIndex) {
        // Must run before m_currentIndex changes, because current() looks up the round being left.
        if (auto* shown = current())
            shown->expire();
    }
    m_currentIndex = roundIndex;
    auto found = m_presentations.find(roundIndex);
    if (found == m_presentations.end()) {
        AbagadaScoringPresentation presentation;
        const QString questionKey = m_keyPrefix + QLatin1Char(':') + QString::number(roundIndex);
        // The exposed set is read before expose adds this card at the end of observe, so a card's
        // first showing does not mark itself as seen. If hebrew:104 was shown in round 1, round 3
        // with the same card starts as previously exposed.
        presentation.question = AbagadaScoringQuestion::begin(
            questionKey, previouslyExposed || m_exposedCards.contains(key(round.card)), round);
        if (presentation.question) {
            // Computed to keep the qualification honest, then dropped: nothing here is evidence.
            if (m_selection)
                (void)m_selection->forRound(presentation.question->round());
            if (m_proposal)
                (void)m_proposal->forRound(round, m_inventory, m_pool);
        }
        found = m_presentations.emplace(roundIndex, std::move(presentation)).first;
    }
    AbagadaScoringPresentation& presentation = found->second;
    if (presentation.question)
        presentation.question->observeRound(round);
    // A round that did not qualify has its timing closed at once as unanswered, yet its card is
    // still exposed below.
    if (!presentation.question || presentation.question->expired())
        presentation.expire();
    expose(round.card);
}

void AbagadaScoringController::expose(const AbagadaCard& card)
{
    m_exposedCards.insert(key(card));
    if (m_inventory)
        if (const std::optional<QString> source = m_inventory->lexicalSourceFor(card))
            m_exposedLexicalSources.insert(*source);
}

void AbagadaScoringController::assistance(const QString& reason)
{
    AbagadaScoringPresentation* shown = current();
    if (!shown)
        return;
    if (shown->question)
        shown->question->markAssisted();
    // Timing records the help even when the round has no question.
    shown->timing->assistance(reason);
}

std::optional<AbagadaScoringResponse> AbagadaScoringController::submit(const QString& answer,
                                                                      const AbagadaChallengeRound& round)
{
    AbagadaScoringPresentation* shown = current();
    if (!shown)
        return std::nullopt;
    std::optional<AbagadaScoringResponse> response;
    if (shown->question)
        response = shown->question->submit(answer, round);
    // Handles a round that was spoiled by this very submit as well as one without a question; both
    // close the timing as unanswered.
    if (!shown->question || shown->question->expired())
        shown->expire();
    // A repeated submit returns a response again but finds the sample already set, so the timing
    // is finished once.
    if (response && !shown->timingSample)
        shown->timingSample = shown->timing->finish(true);
    return response;
}

void AbagadaScoringController::expire()
{
    if (auto* shown = current())
        shown->expire();
}

AbagadaScoringPresentation* AbagadaScoringController::current()
{
    // The pointer refers into a std::map, so adding later rounds does not move the entry.
    if (!m_currentIndex)
        return nullptr;
    const auto found = m_presentations.find(*m_currentIndex);
    return found == m_presentations.end() ? nullptr : &found->second;
}

} // namespace zyv
