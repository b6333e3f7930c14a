#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/lexicon_entry.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

enum class ZozizoPairKind { vocabulary, lxx };

// One pair of the board: a word with its English gloss, or a lexicon lemma with its first
// Septuagint equivalent.
struct ZozizoPair {
    QString id;   // the Strong's key, or "lxx:" and the entry's dstr
    ZozizoPairKind kind = ZozizoPairKind::vocabulary;
    QString leftText;
    QString rightText;
    BiblicalLanguage leftLanguage = BiblicalLanguage::hebrew;
    std::optional<BiblicalLanguage> rightLanguage;   // none for an English gloss
};

// One face-down card; two per pair.
struct ZozizoCard {
    QString id;       // pair id + ":left" or ":right"
    QString pairId;
    QString text;
    std::optional<BiblicalLanguage> language;   // none for an English gloss
};

// A board that cannot be played; its message goes to the start-error panel.
class ZozizoPuzzleBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct ZozizoPoolBuildOptions {
    QSet<QString> excludedPairIds{};
    std::vector<LexiconEntry> lxxEntries{};
    int pairCount = 6;
    std::mt19937* random = nullptr;   // a test's seeded draws; default: fresh ones
};

// One memory board: fair pairs in the order chosen, and their cards shuffled. A value.
struct ZozizoPuzzle {
    static inline const QString kTooFewPairs =
        QStringLiteral("ZOZIZO needs at least three matching pairs. Broaden Study Scope and try again.");
    static inline const QString kTooFewFairPairs = QStringLiteral(
        "ZOZIZO needs at least three clearly different matching pairs. Broaden Study Scope and try again.");

    std::vector<ZozizoPair> pairs;
    std::vector<ZozizoCard> cards;

    // The pool's vocabulary pairs, then the LXX pairs; planned deck items must all reach the board
    // (VocabDeckPlanBlocked otherwise).
    static ZozizoPuzzle fromPool(const StudyScopePoolResult& pool, const ZozizoPoolBuildOptions& options = {});
    static std::vector<ZozizoPair> pairsFromPool(const StudyScopePoolResult& pool);
    static std::vector<ZozizoPair> lxxPairsFromEntries(const std::vector<LexiconEntry>& entries);
    static ZozizoPuzzle fromPairs(const std::vector<ZozizoPair>& pairs, const QSet<QString>& excludedPairIds,
                                  int pairCount, std::mt19937* random = nullptr);

    // The first pair with the id, or null.
    const ZozizoPair* pairById(const QString& id) const;
    // The pair's place on the board, or -1.
    int pairIndex(const QString& id) const;
};

// Two different cards of one pair.
bool isMatchingPair(const ZozizoCard& a, const ZozizoCard& b);

// How the cards fill an area: the column count whose cards have the longest shorter side, and the
// width-to-height ratio of a card.
struct ZozizoGridMetrics {
    static constexpr double kGap = 10;

    int columns = 1;
    double aspectRatio = 1;

    static ZozizoGridMetrics forSize(int cardCount, double height, double width);
};

} // namespace zyv
