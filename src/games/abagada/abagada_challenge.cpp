/*
 * Builds multiple-choice rounds from a deck and keeps the score while they are played. For each
 * card the engine settles a prompt mode that the deck can support, works out the answer, picks two
 * distractors and drops the round if its key was already used. The session then walks the rounds
 * with one index, beside a vector of states that has one entry per round. Only a correct answer
 * moves the index on; a wrong choice or a timeout just marks the current state, which later lowers
 * the points.
 */
#include "games/abagada/abagada_challenge.h"

#include "features/play/rounds/round_draw.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

QString abagadaAnswerFor(const AbagadaCard& card, const QString& mode)
{
    return mode == AbagadaPromptMode::audioToOriginal ? card.displayText : card.transliteration;
}

// Counts how many different answers the deck can offer in `mode`. In a sound round the cards are
// counted by what is heard, not by their written form, because two cards that sound alike cannot
// be told apart: audible keys "b", "b" and "v" count as 2. Blank answers do not count.
qsizetype abagadaUniqueAnswerCount(const std::vector<AbagadaCard>& cards, const QString& mode)
{
    QSet<QString> answers;
    for (const auto& card : cards) {
        const QString answer = mode == AbagadaPromptMode::audioToOriginal ? abagadaAudibleKey(card) : abagadaAnswerFor(card, mode);
        if (!answer.trimmed().isEmpty())
            answers.insert(answer);
    }
    return answers.size();
}

bool abagadaModeIsUsable(const std::vector<AbagadaCard>& cards, const QString& mode)
{
    // Three is the size of a round: the right answer and two distractors.
    return abagadaUniqueAnswerCount(cards, mode) >= 3;
}

// The choice rests on the deck alone; `card` only names itself in the error. The requested mode
// wins if usable, then originalToSound, then audioToOriginal, so the returned mode can differ from
// the one asked for and callers must go on with the returned one.
QString abagadaSupportedMode(const AbagadaCard& card, const std::vector<AbagadaCard>& cards, const QString& requested)
{
    if (abagadaModeIsUsable(cards, requested))
        return requested;
    if (requested != AbagadaPromptMode::originalToSound && abagadaModeIsUsable(cards, AbagadaPromptMode::originalToSound))
        return AbagadaPromptMode::originalToSound;
    if (requested != AbagadaPromptMode::audioToOriginal && abagadaModeIsUsable(cards, AbagadaPromptMode::audioToOriginal))
        return AbagadaPromptMode::audioToOriginal;
    throw AbagadaChallengeException(
        QStringLiteral("ABAGADA challenge card %1 needs at least three unique answers.").arg(card.id));
}

// Gathers every different wrong answer, not just two, so that the shuffle decides which two the
// caller takes from the front. The card itself drops out because its text equals `answer`.
QStringList abagadaDistractors(const AbagadaCard& card, const std::vector<AbagadaCard>& cards, const QString& mode,
                               const QString& answer, std::mt19937& random)
{
    QStringList out;
    const bool byAudio = mode == AbagadaPromptMode::audioToOriginal;
    for (const auto& other : cards) {
        if (byAudio && abagadaAudibleKey(other) == abagadaAudibleKey(card))
            continue;   // a distractor that sounds like the prompt would be a second right answer
        const QString text = abagadaAnswerFor(other, mode);
        // Equal texts are kept once, or two buttons of one round could read the same.
        if (text != answer && !out.contains(text))
            out.append(text);
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

AbagadaChallengeRound abagadaRoundFor(const AbagadaCard& card, const std::vector<AbagadaCard>& cards,
                                      std::mt19937& random, const QString& requested)
{
    QString mode = abagadaSupportedMode(card, cards, requested);
    QString answer = abagadaAnswerFor(card, mode);
    QStringList distractors = abagadaDistractors(card, cards, mode, answer, random);
    if (distractors.size() < 2 && mode == AbagadaPromptMode::audioToOriginal) {
        // Three sounds, but too few other written forms (shared or equal to the prompt's): ask the
        // card the other way round, where three sounds always give two distractors.
        mode = abagadaSupportedMode(card, cards, AbagadaPromptMode::originalToSound);
        answer = abagadaAnswerFor(card, mode);
        distractors = abagadaDistractors(card, cards, mode, answer, random);
    }
    // Tested again because the second try can come back as audioToOriginal, when the deck has
    // fewer than three different transliterations. Without this the reads of at(0) and at(1) below
    // could run past the end.
    if (distractors.size() < 2)
        throw AbagadaChallengeException(
            QStringLiteral("ABAGADA challenge card %1 needs at least three unique answers.").arg(card.id));
    QStringList choices{answer, distractors.at(0), distractors.at(1)};
    std::shuffle(choices.begin(), choices.end(), random);
    return {card, choices, mode};
}

// Shared results for calls that change nothing: no points, and no correct answer to show.
const AbagadaChallengeAnswerResult kAbagadaAlreadyAnswered{AbagadaChallengeOutcome::alreadyAnswered, 0, std::nullopt};
const AbagadaChallengeAnswerResult kAbagadaComplete{AbagadaChallengeOutcome::complete, 0, std::nullopt};

} // namespace

QString abagadaSoundKey(const AbagadaCard& card)
{
    return card.transliteration.trimmed();
}

QString abagadaAudibleKey(const AbagadaCard& card)
{
    return card.soundIdentity.value_or(abagadaSoundKey(card));
}

QString AbagadaChallengeRound::correctAnswer() const
{
    return abagadaAnswerFor(card, promptMode);
}

// An empty argument keeps the old value, so false and 0 can still be set on purpose.
AbagadaChallengeRoundState AbagadaChallengeRoundState::copyWith(std::optional<bool> answered_,
                                                                std::optional<int> earnedPoints_,
                                                                std::optional<int> incorrectAttempts_,
                                                                std::optional<bool> timedOut_) const
{
    AbagadaChallengeRoundState out = *this;
    if (answered_)
        out.answered = *answered_;
    if (earnedPoints_)
        out.earnedPoints = *earnedPoints_;
    if (incorrectAttempts_)
        out.incorrectAttempts = *incorrectAttempts_;
    if (timedOut_)
        out.timedOut = *timedOut_;
    return out;
}

// `m_states` is sized from `m_rounds`, since `rounds` has been moved from by then. This relies on
// `m_rounds` being declared before `m_states` in the class.
AbagadaChallengeSession::AbagadaChallengeSession(std::vector<AbagadaChallengeRound> rounds, AbagadaChallengeScoring scoring)
    : m_rounds(std::move(rounds))
    , m_states(m_rounds.size())
    , m_scoring(scoring)
{
}

const AbagadaChallengeRound& AbagadaChallengeSession::currentRound() const
{
    // Complete means the index has reached the number of rounds, so a session without rounds is
    // complete from the start.
    if (isComplete())
        throw AbagadaChallengeStateError();
    return m_rounds[static_cast<size_t>(m_index)];
}

const AbagadaChallengeRoundState& AbagadaChallengeSession::currentState() const
{
    if (isComplete())
        throw AbagadaChallengeStateError();
    return m_states[static_cast<size_t>(m_index)];
}

AbagadaChallengeAnswerResult AbagadaChallengeSession::answer(const QString& choice)
{
    if (isComplete())
        return kAbagadaComplete;
    auto& state = m_states[static_cast<size_t>(m_index)];
    if (state.answered)
        return kAbagadaAlreadyAnswered;
    const auto& round = m_rounds[static_cast<size_t>(m_index)];
    if (round.isCorrect(choice)) {
        const int base = state.timedOut ? m_scoring.timedOutPoints : m_scoring.basePoints;
        // With the default scoring, two wrong tries before the right one give 100 - 20 * 2 = 60.
        // Five or more give 0, as the points never go below zero. After a timeout the base is
        // `timedOutPoints` instead.
        const int points = std::max(0, base - m_scoring.incorrectPenalty * state.incorrectAttempts);
        m_score += points;
        state = state.copyWith(true, points, std::nullopt, std::nullopt);
        ++m_index;
        return {AbagadaChallengeOutcome::correct, points, round.correctAnswer()};
    }
    // The index stays, so the same round remains open for another try at a lower price.
    state = state.copyWith(std::nullopt, std::nullopt, state.incorrectAttempts + 1, std::nullopt);
    return {AbagadaChallengeOutcome::incorrect, 0, round.correctAnswer()};
}

// Marks the round but does not close it: the learner must still answer correctly to move on, and
// is then paid from the timed-out base.
AbagadaChallengeAnswerResult AbagadaChallengeSession::timeout()
{
    if (isComplete())
        return kAbagadaComplete;
    auto& state = m_states[static_cast<size_t>(m_index)];
    state.timedOut = true;
    return {AbagadaChallengeOutcome::timeout, 0, m_rounds[static_cast<size_t>(m_index)].correctAnswer()};
}

// The new round's key is not compared with those of the other rounds; that is done only in
// createSession().
void AbagadaChallengeSession::replaceCurrentRound(AbagadaChallengeRound round)
{
    if (isComplete() || m_states[static_cast<size_t>(m_index)].answered)
        return;
    m_rounds[static_cast<size_t>(m_index)] = std::move(round);
}

int AbagadaChallengeSession::answeredCount() const
{
    return static_cast<int>(std::count_if(m_states.begin(), m_states.end(), [](const auto& s) { return s.answered; }));
}

// The mark outlives the answer, so a round that timed out and was then solved is counted both here
// and in answeredCount().
int AbagadaChallengeSession::timeoutCount() const
{
    return static_cast<int>(std::count_if(m_states.begin(), m_states.end(), [](const auto& s) { return s.timedOut; }));
}

int AbagadaChallengeSession::incorrectAttemptCount() const
{
    int sum = 0;
    for (const auto& s : m_states)
        sum += s.incorrectAttempts;
    return sum;
}

AbagadaChallengeSession AbagadaChallengeEngine::createSession(const AbagadaDeck& deck,
                                                              const QHash<int64_t, QString>& promptModes,
                                                              int maximumRounds, std::mt19937* random) const
{
    if (deck.cards.empty())
        throw AbagadaChallengeException(QStringLiteral("ABAGADA challenge deck is empty."));
    if (!abagadaModeIsUsable(deck.cards, AbagadaPromptMode::originalToSound)
        && !abagadaModeIsUsable(deck.cards, AbagadaPromptMode::audioToOriginal))
        throw AbagadaChallengeException(QStringLiteral("ABAGADA challenge needs at least three unique answers."));
    // `own` has to live as long as `draw`, which may refer to it.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<AbagadaCard> shuffled = deck.cards;
    std::shuffle(shuffled.begin(), shuffled.end(), draw);
    std::vector<AbagadaChallengeRound> rounds;
    QSet<QString> keys;
    for (const auto& card : shuffled) {
        // The limit counts rounds kept, not cards looked at, so duplicates do not shorten the
        // session while cards remain. A limit of 0 or less gives a session that is complete at
        // once.
        if (static_cast<int>(rounds.size()) >= maximumRounds)
            break;
        const QString requested = AbagadaPromptMode::normalize(promptModes.value(card.id, card.defaultPromptMode));
        // The key is taken from the mode the round was built in, which may be the fallback one.
        AbagadaChallengeRound round = abagadaRoundFor(card, deck.cards, draw, requested);
        const QString& mode = round.promptMode;
        const QString key = mode + QLatin1Char(':')
            + (mode == AbagadaPromptMode::audioToOriginal ? abagadaSoundKey(card) : abagadaAnswerFor(card, mode));
        // The dropped round has already used up draws from the generator, so testing earlier would
        // change the rounds a fixed seed gives.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        rounds.push_back(std::move(round));
    }
    return AbagadaChallengeSession(std::move(rounds), scoring);
}

// Distractors come from the whole deck, and the round's mode may be the fallback one, so read
// `promptMode` from the result.
AbagadaChallengeRound AbagadaChallengeEngine::createRoundForPrompt(const AbagadaDeck& deck, const AbagadaCard& card,
                                                                  const QString& promptMode, std::mt19937* random) const
{
    std::mt19937 own;
    return abagadaRoundFor(card, deck.cards, roundDraw(random, own), AbagadaPromptMode::normalize(promptMode));
}

} // namespace zyv
