#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/bua_bua/bua_bua_scoring_pool.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One vocabulary pair: an original-language word and its English gloss, or a lexicon lemma and
// its first Septuagint equivalent.
struct BuaBuaPair {
    QString id;       // the Strong's key, or "lxx:" and the entry's dstr
    QString prompt;   // the original-language side, trimmed
    QString answer;   // the gloss or the equivalent, trimmed
    BiblicalLanguage promptLanguage = BiblicalLanguage::hebrew;
    std::optional<BiblicalLanguage> answerLanguage;   // none for an English gloss
    std::optional<QString> reference;
    std::optional<VerseWord> sourceWord;
    QString source;   // "lexical_pool", "context_or_word_fallback" or "lxx"
};

enum class BuaBuaBubbleSide { prompt, answer };

// "BuaBuaBubbleSide.prompt" or "BuaBuaBubbleSide.answer".
QString toText(BuaBuaBubbleSide side);

// One side of one scheduled copy of a pair, released in slot order.
struct BuaBuaBubble {
    QString id;       // copy key + ":prompt"/":answer"; copy key: pair id, or "<id>#<copy>" for copy 2 on
    QString pairId;
    BuaBuaBubbleSide side = BuaBuaBubbleSide::prompt;
    QString text;
    std::optional<BiblicalLanguage> language;   // none on gloss bubbles
    int laneSeed = 0;   // 0..3
    int slot = 0;
};

// A puzzle that cannot be played; its message goes to the start-error panel.
class BuaBuaPuzzleBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The named arguments of a build from a pool.
struct BuaBuaPoolBuildOptions {
    int pairCount = 6;
    QSet<QString> excludedPairIds{};
    std::vector<LexiconEntry> lxxEntries{};
    std::optional<QString> sourceSelectionPayload{};   // the selection snapshot's JSON text
    std::mt19937* random = nullptr;                     // a test's seeded draws; default: fresh ones
};

// One leg of BUA-BUA: fair pairs scheduled as copies, every copy two bubbles in release slots.
// Immutable and cheap to copy; copies share one body, which is what identifies the puzzle.
class BuaBuaPuzzle {
public:
    static inline const QString kTooFewPairs =
        QStringLiteral("BUA-BUA needs at least three vocabulary pairs. Broaden Study Scope and try again.");
    static inline const QString kTooFewFairPairs = QStringLiteral(
        "BUA-BUA needs at least three clearly different vocabulary pairs. Broaden Study Scope and try again.");

    // Pairs from the pool's targets and the LXX entries; planned deck items must all be scheduled
    // (VocabDeckPlanBlocked otherwise).
    static BuaBuaPuzzle fromPool(const StudyScopePoolResult& pool, const BuaBuaPoolBuildOptions& options = {});
    static BuaBuaPuzzle fromPairs(const std::vector<BuaBuaPair>& pairs, const QSet<QString>& excludedPairIds,
                                  int pairCount, const QStringList& duplicateSourceIds,
                                  const std::optional<QString>& sourceSelectionPayload,
                                  std::mt19937* random = nullptr);
    // The entry's lemma against the first equivalent its lxx text lists; the languages follow the
    // entry's corpus (a Hebrew or Aramaic lemma has a Greek answer, and the other way round).
    // A puzzle of copies and bubbles scheduled elsewhere, with their pool record: no selection runs
    // (boards a test lays out, records read back).
    static BuaBuaPuzzle fromSchedule(std::vector<BuaBuaPair> pairs, std::vector<BuaBuaBubble> bubbles,
                                     BuaBuaScoringPool pool);
    static std::vector<BuaBuaPair> lxxPairsFromEntries(const std::vector<LexiconEntry>& entries);
    static bool isMatchingPair(const BuaBuaBubble& a, const BuaBuaBubble& b);
    // The first part of an lxx text (split at , ; and the Arabic comma) that has text.
    static QString firstEquivalent(const std::optional<QString>& lxx);

    // One per scheduled copy, in schedule order.
    const std::vector<BuaBuaPair>& pairs() const { return m_body->pairs; }
    // Two per copy, by ascending slot.
    const std::vector<BuaBuaBubble>& bubbles() const { return m_body->bubbles; }
    const BuaBuaScoringPool& scoringPool() const { return m_body->scoringPool; }
    // The first pair of the list with the id, or null.
    const BuaBuaPair* pairById(const QString& id) const;
    const BuaBuaBubble* bubbleById(const QString& id) const;
    // A copy with another record of its selection (the audits); the same pairs and bubbles.
    BuaBuaPuzzle withScoringPool(BuaBuaScoringPool pool) const;

    // Whether the two are the same build.
    bool sameBuild(const BuaBuaPuzzle& other) const { return m_body->pairs.data() == other.m_body->pairs.data(); }

private:
    struct Layout {
        std::vector<BuaBuaPair> pairs;
        std::vector<BuaBuaBubble> bubbles;
    };
    struct Body {
        std::shared_ptr<const Layout> layout;
        const std::vector<BuaBuaPair>& pairs;
        const std::vector<BuaBuaBubble>& bubbles;
        BuaBuaScoringPool scoringPool;
        Body(std::shared_ptr<const Layout> l, BuaBuaScoringPool pool)
            : layout(std::move(l)), pairs(layout->pairs), bubbles(layout->bubbles), scoringPool(std::move(pool))
        {
        }
    };
    explicit BuaBuaPuzzle(std::shared_ptr<const Body> body) : m_body(std::move(body)) {}

    std::shared_ptr<const Body> m_body;
};

} // namespace zyv
