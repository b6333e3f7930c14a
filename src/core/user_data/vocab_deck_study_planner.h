#pragma once

#include "core/user_data/vocab_deck_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

class VocabDeckRepository;
class VocabMasteryRepository;

struct VocabDeckPlanOptions {
    // The keys the game can use; none when any key will do.
    std::optional<QStringList> eligibleKeys;
    int minimumTargetCount = 0;
    // Fixes the shuffles (tests); otherwise each call seeds its own generator.
    std::optional<uint32_t> seed;
};

// Which deck cards a game plays: cards still being learned, with about one review card in ten
// (rotating with the deck's total exposure), curriculum decks in order so that later cards unlock as
// earlier ones are mastered, and an optional top-up with review cards. Cards are compared by member
// identity, so H0042 and H42 are one card. Keeps no state between calls.
class VocabDeckStudyPlanner {
public:
    using Options = VocabDeckPlanOptions;

    struct Session {
        std::vector<VocabDeckItem> targets;
        std::vector<VocabDeckItem> support;
    };

    VocabDeckStudyPlanner(VocabDeckRepository& decks, VocabMasteryRepository& mastery);

    // Throws VocabDeckPlanBlocked when the next curriculum cards are not eligible.
    std::vector<VocabDeckItem> planItems(const QString& deckId, int limit, LanguageSkill skill, const Options& options = {});
    // Targets, plus mastered cards of the deck (within the curriculum frontier) to support them.
    Session planSession(const QString& deckId, int limit, LanguageSkill skill, std::optional<uint32_t> seed = std::nullopt);

private:
    std::vector<VocabDeckItem> plan(const QString& deckId, int limit, LanguageSkill skill, const Options& options,
                                    std::mt19937& random);

    VocabDeckRepository& m_decks;
    VocabMasteryRepository& m_mastery;
};

} // namespace zyv
