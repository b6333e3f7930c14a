#pragma once

#include "games/abagada/abagada_card.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace zyv {

class AbagadaChallengeException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Asking for the current round of a finished challenge.
class AbagadaChallengeStateError : public std::logic_error {
public:
    AbagadaChallengeStateError() : std::logic_error("ABAGADA challenge is complete.") {}
};

// The card's sound: its transliteration without surrounding white space; two cards with equal
// sounds are never offered together.
QString abagadaSoundKey(const AbagadaCard& card);
// What the learner hears of a card: its sound identity (the pack's sound id, else its audio
// file's digest) when known, else its sound key. A sound round offers one card per such sound.
QString abagadaAudibleKey(const AbagadaCard& card);

struct AbagadaChallengeRound {
    AbagadaCard card;
    QStringList choices;
    QString promptMode;

    QString correctAnswer() const;
    bool isCorrect(const QString& choice) const { return choice.trimmed() == correctAnswer(); }
    bool choicesAreOriginal() const { return promptMode == AbagadaPromptMode::audioToOriginal; }
    bool promptShowsOriginal() const { return promptMode != AbagadaPromptMode::audioToOriginal; }
    bool promptShowsTransliteration() const { return promptMode == AbagadaPromptMode::originalToSound; }
};

struct AbagadaChallengeRoundState {
    bool timedOut = false;
    bool answered = false;
    int incorrectAttempts = 0;
    int earnedPoints = 0;

    AbagadaChallengeRoundState copyWith(std::optional<bool> answered_, std::optional<int> earnedPoints_,
                                        std::optional<int> incorrectAttempts_, std::optional<bool> timedOut_) const;
};

enum class AbagadaChallengeOutcome { correct, incorrect, timeout, alreadyAnswered, complete };

struct AbagadaChallengeAnswerResult {
    AbagadaChallengeOutcome outcome = AbagadaChallengeOutcome::complete;
    int points = 0;
    std::optional<QString> correctAnswer;
};

struct AbagadaChallengeScoring {
    int basePoints = 100;
    int timedOutPoints = 0;
    int incorrectPenalty = 20;
};

class AbagadaChallengeSession {
public:
    AbagadaChallengeSession(std::vector<AbagadaChallengeRound> rounds, AbagadaChallengeScoring scoring);

    const std::vector<AbagadaChallengeRound>& rounds() const { return m_rounds; }
    const std::vector<AbagadaChallengeRoundState>& states() const { return m_states; }
    int currentIndex() const { return m_index; }
    int score() const { return m_score; }
    bool isComplete() const { return m_index >= static_cast<int>(m_rounds.size()); }

    const AbagadaChallengeRound& currentRound() const;         // throws AbagadaChallengeStateError when complete
    const AbagadaChallengeRoundState& currentState() const;    // likewise

    AbagadaChallengeAnswerResult answer(const QString& choice);
    AbagadaChallengeAnswerResult timeout();
    // Only while the current round is open; its state stays.
    void replaceCurrentRound(AbagadaChallengeRound round);

    int answeredCount() const;
    int timeoutCount() const;
    int incorrectAttemptCount() const;

private:
    std::vector<AbagadaChallengeRound> m_rounds;
    std::vector<AbagadaChallengeRoundState> m_states;
    AbagadaChallengeScoring m_scoring;
    int m_index = 0;
    int m_score = 0;
};

// Builds challenges from a deck: three choices per round, never two rounds with the same key.
class AbagadaChallengeEngine {
public:
    AbagadaChallengeScoring scoring;

    // `promptModes`: card id → mode; a card without one uses its default mode. `random` seeds tests.
    AbagadaChallengeSession createSession(const AbagadaDeck& deck, const QHash<int64_t, QString>& promptModes,
                                          int maximumRounds, std::mt19937* random = nullptr) const;
    AbagadaChallengeRound createRoundForPrompt(const AbagadaDeck& deck, const AbagadaCard& card,
                                               const QString& promptMode, std::mt19937* random = nullptr) const;
};

} // namespace zyv
