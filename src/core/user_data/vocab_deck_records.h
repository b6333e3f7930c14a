#pragma once

#include "platform/records/row_fields.h"
#include "core/user_data/user_data_enums.h"
#include "platform/errors/user_facing_error.h"
#include "platform/time/utc_time.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zyv {

// Deck enumerations: `toWireId` is the stored and sent id, `label` the shown text, and the
// `...FromId` readers compare exactly and fall back to the default for any other text.
enum class VocabDeckVisibility { privateDeck, unlisted, publicDeck };
enum class VocabDeckStudyOrderMode { curriculum, randomMastery };
enum class VocabPromptMode { lexical, context };
enum class VocabDeckItemProgressStatus { newItem, learning, review, mastered, lapsed };
enum class VocabDeckCsvImportMode { createDeck, appendOrUpdate, replaceActiveItems };

QString toWireId(VocabDeckVisibility value);
QString toWireId(VocabDeckStudyOrderMode value);
QString toWireId(VocabPromptMode value);
QString toWireId(VocabDeckItemProgressStatus value);
QString label(VocabDeckVisibility value);
QString label(VocabDeckStudyOrderMode value);
QString label(VocabPromptMode value);
QString label(VocabDeckItemProgressStatus value);
VocabDeckVisibility vocabDeckVisibilityFromId(const std::optional<QString>& id);
VocabDeckStudyOrderMode vocabDeckStudyOrderModeFromId(const std::optional<QString>& id);
VocabPromptMode vocabPromptModeFromId(const std::optional<QString>& id);
VocabDeckItemProgressStatus vocabDeckItemProgressStatusFromId(const std::optional<QString>& id);

// A language cell of a deck row or document: blank or missing is none, another id fails.
std::optional<BiblicalLanguage> optionalLanguageFromId(const std::optional<QString>& id);

// Records of the deck tables. `fromMap` reads leniently where old rows may lack values (times,
// flags, counters) and fails the record on a cell of the wrong kind or an unknown language or skill;
// `toMap` gives the columns in the table's order.

struct VocabDeck {
    QString deckId;
    std::optional<QString> ownerUserId;
    QString name;
    std::optional<QString> description;
    std::optional<BiblicalLanguage> language;
    VocabPromptMode defaultPromptMode = VocabPromptMode::lexical;          // column default_form_source
    VocabDeckStudyOrderMode studyOrderMode = VocabDeckStudyOrderMode::randomMastery;
    VocabDeckVisibility visibility = VocabDeckVisibility::privateDeck;
    std::optional<QString> shareSlug;
    std::optional<QString> sourceDeckId;
    UtcTime createdAt;
    UtcTime updatedAt;
    std::optional<UtcTime> deletedAt;

    // A change: time and visibility always; any other value given replaces the field, and a clear
    // flag empties it whatever value is given. Identity, owner, source and marks are kept.
    struct Changes {
        UtcTime updatedAt;
        VocabDeckVisibility visibility = VocabDeckVisibility::privateDeck;
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<BiblicalLanguage> language;
        std::optional<VocabPromptMode> defaultPromptMode;
        std::optional<VocabDeckStudyOrderMode> studyOrderMode;
        std::optional<QString> shareSlug;
        bool clearDescription = false;
        bool clearLanguage = false;
        bool clearShareSlug = false;
    };

    bool isDeleted() const { return deletedAt.has_value(); }
    VocabDeck copyWith(const Changes& changes) const;
    static VocabDeck fromMap(const sql::Row& row);
    ColumnValues toMap() const;
    bool operator==(const VocabDeck&) const = default;
};

struct VocabDeckItem {
    QString itemId;
    QString deckId;
    QString strongsKey;
    std::optional<QString> lemma;
    std::optional<QString> gloss;
    std::optional<QString> morphology;
    std::optional<QString> transliteration;
    std::optional<int64_t> sampleWordId;
    std::optional<QString> sampleReference;
    std::optional<QString> notes;
    int64_t sortOrder = 0;
    std::optional<QString> addedFrom;   // a candidate source id, or "shared_deck_copy"
    UtcTime createdAt;
    UtcTime updatedAt;
    std::optional<UtcTime> deletedAt;

    bool isDeleted() const { return deletedAt.has_value(); }
    static VocabDeckItem fromMap(const sql::Row& row);
    ColumnValues toMap() const;
    bool operator==(const VocabDeckItem&) const = default;
};

// The part of a live card that decides where it goes in a plan. A planner chooses among thousands
// of these and reads the few cards it returns in full.
struct VocabDeckItemRef {
    QString itemId;
    QString strongsKey;
    int64_t sortOrder = 0;

    static VocabDeckItemRef fromMap(const sql::Row& row);
};

// The learner's command of one key for one skill and prompt mode, outside any deck.
struct VocabItemMastery {
    QString masteryId;
    QString strongsKey;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::vocabulary;
    VocabPromptMode promptMode = VocabPromptMode::lexical;
    int64_t seenCount = 0;
    int64_t correctCount = 0;
    int64_t missCount = 0;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    double confidence = 0.0;
    bool mastered = false;
    std::optional<UtcTime> lastSeenAt;
    UtcTime updatedAt;

    static VocabItemMastery fromMap(const sql::Row& row);
    ColumnValues toMap() const;
    bool operator==(const VocabItemMastery&) const = default;
};

// Progress of one card of one deck for one skill. A row without a skill predates skills and is
// stored as "legacy".
struct VocabDeckItemProgress {
    std::optional<LanguageSkill> skill;
    int64_t qualifyingSuccesses = 0;
    QString progressId;
    QString deckId;
    QString strongsKey;
    VocabPromptMode promptMode = VocabPromptMode::lexical;
    VocabDeckItemProgressStatus status = VocabDeckItemProgressStatus::newItem;
    int64_t exposureCount = 0;
    int64_t correctCount = 0;
    int64_t missCount = 0;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    double confidence = 0.0;
    bool mastered = false;
    std::optional<UtcTime> dueAt;
    std::optional<UtcTime> lastSeenAt;
    UtcTime updatedAt;

    static VocabDeckItemProgress fromMap(const sql::Row& row);
    // Skill first, updated_at last: the same order is the text of the deck-mastery checkpoint.
    ColumnValues toMap() const;
    bool operator==(const VocabDeckItemProgress&) const = default;
};

struct VocabDeckProgressSummary {
    int totalItems = 0;
    int masteredItems = 0;
    int lapsedItems = 0;
    int dueItems = 0;

    double masteryRatio() const;
    bool operator==(const VocabDeckProgressSummary&) const = default;
};

// The next curriculum cards cannot be played in the chosen game.
class VocabDeckPlanBlocked : public UserFacingError {
public:
    explicit VocabDeckPlanBlocked(QStringList blockedKeys);
    const QStringList& blockedKeys() const { return m_blockedKeys; }

private:
    QStringList m_blockedKeys;
};

struct VocabDeckCsvImportResult {
    QString deckId;
    int addedCount = 0;
    int updatedCount = 0;
    int invalidCount = 0;
    int failedCount = 0;
    int duplicateCount = 0;
    // One line per skipped row or refused file: "Line 4: invalid Strong's key "X12"".
    QStringList problems;
};

} // namespace zyv
