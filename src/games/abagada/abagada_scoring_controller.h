#pragma once

#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "games/abagada/abagada_challenge.h"
#include "games/abagada/abagada_reading_proposal.h"
#include "games/abagada/abagada_scoring_inventory.h"
#include "games/abagada/abagada_scoring_selection.h"

#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// Marks that a question has its first accepted answer; it carries nothing anyone reads.
struct AbagadaScoringResponse {};

// One qualified prompt about a round's card, frozen when it began: a later change of the card or
// of its choices spoils it for good.
class AbagadaScoringQuestion {
public:
    // Nothing when the round cannot be a clean question (blank key, card or choices, repeated or
    // padded choices, a correct answer that is not offered).
    static std::optional<AbagadaScoringQuestion> begin(const QString& questionKey, bool previouslyExposed,
                                                       const AbagadaChallengeRound& round);

    void observeRound(const AbagadaChallengeRound& round);
    std::optional<AbagadaScoringResponse> submit(const QString& answer, const AbagadaChallengeRound& round);
    void markAssisted();
    void expire();

    const QString& questionKey() const { return m_key; }
    const QString& cardFingerprint() const { return m_fingerprint; }
    const AbagadaChallengeRound& round() const { return m_round; }
    bool previouslyExposed() const { return m_previouslyExposed; }
    bool assisted() const { return m_assisted; }
    bool expired() const { return m_expired; }
    const std::optional<AbagadaScoringResponse>& response() const { return m_response; }

private:
    QString m_key;
    QString m_fingerprint;
    AbagadaChallengeRound m_round;
    bool m_previouslyExposed = false;
    bool m_assisted = false;
    bool m_expired = false;
    std::optional<AbagadaScoringResponse> m_response;
};

// One round index as the learner saw it: its question (none when it did not qualify) and its
// prompt timing, finished exactly once.
struct AbagadaScoringPresentation {
    std::optional<AbagadaScoringQuestion> question;
    // Owned here so that the prompt observer can hold it while the presentation lives.
    std::unique_ptr<ScoringPromptTiming> timing = std::make_unique<ScoringPromptTiming>();
    std::optional<ScoringTimingSample> timingSample;

    void expire();
};

// Follows one loop generation of the challenge: qualifies each shown round, times it and keeps
// its first accepted answer, and remembers which cards the learner has seen. It only observes:
// nothing it builds is sent as scoring evidence.
class AbagadaScoringController {
public:
    struct Options {
        std::optional<AbagadaScoringInventory> inventory;
        std::optional<AbagadaReadingProposal> readingProposal;
        std::optional<AbagadaScoringSelection> selection;
        std::optional<std::vector<AbagadaCard>> finalChoicePool;
    };

    explicit AbagadaScoringController(QString keyPrefix, Options options = {});

    void observe(int roundIndex, const AbagadaChallengeRound& round, bool previouslyExposed = false);
    void expose(const AbagadaCard& card);
    void assistance(const QString& reason);
    std::optional<AbagadaScoringResponse> submit(const QString& answer, const AbagadaChallengeRound& round);
    void expire();
    AbagadaScoringPresentation* current();

    const QString& keyPrefix() const { return m_keyPrefix; }
    const std::map<int, AbagadaScoringPresentation>& presentations() const { return m_presentations; }
    const QSet<QString>& exposedCards() const { return m_exposedCards; }
    const QSet<QString>& exposedLexicalSources() const { return m_exposedLexicalSources; }
    const std::optional<AbagadaReadingChoicePool>& finalChoicePool() const { return m_pool; }
    const std::optional<AbagadaScoringInventory>& inventory() const { return m_inventory; }
    const std::optional<AbagadaReadingProposal>& readingProposal() const { return m_proposal; }
    const std::optional<AbagadaScoringSelection>& selection() const { return m_selection; }
    std::optional<int> currentIndex() const { return m_currentIndex; }

    // The card's language, normalised, a colon and its id: "hebrew:104".
    static QString key(const AbagadaCard& card);

private:
    QString m_keyPrefix;
    std::optional<AbagadaScoringInventory> m_inventory;
    std::optional<AbagadaReadingProposal> m_proposal;
    std::optional<AbagadaScoringSelection> m_selection;
    std::optional<AbagadaReadingChoicePool> m_pool;
    // Keyed by round index; entries are never removed, so a timing handed out stays valid.
    std::map<int, AbagadaScoringPresentation> m_presentations;
    QSet<QString> m_exposedCards;
    QSet<QString> m_exposedLexicalSources;
    std::optional<int> m_currentIndex;
};

} // namespace zyv
