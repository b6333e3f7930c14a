#pragma once

#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_records.h"
#include "platform/time/utc_time.h"

#include <QString>

namespace zyv {

class ScoringSessionBuffer;
class VocabMasteryRepository;

// One scored answer about a word.
struct VocabMasteryAnswer {
    QString strongsKey;
    bool correct = false;
    // Helped, or not a clean answer: it counts as an exposure only.
    bool assisted = false;
    // The game session's deck; blank for an answer outside a deck.
    QString deckId;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::vocabulary;
    // Only for answers outside a deck; deck progress is always lexical.
    VocabPromptMode promptMode = VocabPromptMode::lexical;
    // The scoring key of the prompt: one prompt counts once per card and skill.
    QString questionKey;
    UserDataGuard writeGuard;
};

// Turns answers into progress: per deck card and skill (counted once per question), or per key,
// skill and prompt mode outside decks.
class VocabMasteryService {
public:
    explicit VocabMasteryService(VocabMasteryRepository& repository, Clock clock = systemClock());

    // Throws InvalidArgumentError "Invalid Strong key." before writing anything for a key that is
    // not a deck key. On the deck path the answer is a view of the card's progress, not stored.
    VocabItemMastery recordResult(const VocabMasteryAnswer& answer);

    // Queues the answer on the session's local progress writes under its question key (the first
    // answer per key wins), guarded by the buffer's write guard.
    void queueResult(ScoringSessionBuffer& buffer, VocabMasteryAnswer answer);

    // The two rules, applied to a previous state (none for a first answer).
    static VocabItemMastery applyMasteryRule(VocabItemMastery previous, bool correct, const UtcTime& now);
    static VocabDeckItemProgress applyDeckRule(const std::optional<VocabDeckItemProgress>& previous, bool correct,
                                               bool assisted, const QString& deckId, LanguageSkill skill,
                                               const QString& strongsKey, const UtcTime& now);

private:
    VocabMasteryRepository& m_repository;
    Clock m_clock;
};

} // namespace zyv
