#pragma once

#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_records.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyv {

// What a planner needs of a card's progress: its exposure and whether it is mastered.
struct VocabDeckProgressMark {
    int64_t exposureCount = 0;
    bool mastered = false;
};

// Mastery outside decks, and the per-deck progress of cards. Keys are stored and looked up
// trimmed and upper-cased.
class VocabMasteryRepository {
public:
    using ProgressUpdate = std::function<VocabDeckItemProgress(const std::optional<VocabDeckItemProgress>& previous)>;

    virtual ~VocabMasteryRepository() = default;
    virtual std::optional<VocabItemMastery> masteryForStrong(const QString& strongsKey, LanguageSkill skill,
                                                             VocabPromptMode promptMode) = 0;
    virtual void saveMastery(const VocabItemMastery& mastery) = 0;
    // Applies `update` to the card's lexical progress for `skill` at most once per question: the
    // read, the write and a checkpoint named after the question commit together, and a repeat
    // returns the first result unchanged. A card that is no longer a live member of a live deck is
    // not written; its checkpoint records the result as discarded. A throwing guard rolls all back.
    virtual VocabDeckItemProgress updateDeckItemProgress(const QString& questionKey, const QString& deckId,
                                                         const UserDataGuard& writeGuard, LanguageSkill skill,
                                                         const QString& strongsKey, const ProgressUpdate& update) = 0;
    // Lexical progress of the deck for those keys and that skill, by stored key.
    virtual QHash<QString, VocabDeckItemProgress> deckProgressForItems(const QString& deckId, const QStringList& strongsKeys,
                                                                       LanguageSkill skill) = 0;
    // The rows deckProgressForItems finds, read for exposure and the mastered flag only: a deck of
    // thousands of cards is planned in one pass over its progress.
    virtual QHash<QString, VocabDeckProgressMark> deckProgressMarks(const QString& deckId, const QStringList& strongsKeys,
                                                                    LanguageSkill skill) = 0;
};

class SqliteVocabMasteryRepository final : public VocabMasteryRepository {
public:
    // Keys per progress query: well under SQLite's bound-parameter limit.
    static constexpr int kKeysPerQuery = 250;

    explicit SqliteVocabMasteryRepository(UserDatabase& db) : m_db(db) {}

    std::optional<VocabItemMastery> masteryForStrong(const QString& strongsKey, LanguageSkill skill,
                                                     VocabPromptMode promptMode) override;
    void saveMastery(const VocabItemMastery& mastery) override;
    VocabDeckItemProgress updateDeckItemProgress(const QString& questionKey, const QString& deckId,
                                                 const UserDataGuard& writeGuard, LanguageSkill skill,
                                                 const QString& strongsKey, const ProgressUpdate& update) override;
    QHash<QString, VocabDeckItemProgress> deckProgressForItems(const QString& deckId, const QStringList& strongsKeys,
                                                               LanguageSkill skill) override;
    QHash<QString, VocabDeckProgressMark> deckProgressMarks(const QString& deckId, const QStringList& strongsKeys,
                                                            LanguageSkill skill) override;

    // "deck-mastery:" and the compact JSON array [deck id, key, skill id, question key].
    static QString checkpointId(const QString& deckId, const QString& strongsKey, LanguageSkill skill,
                                const QString& questionKey);

private:
    UserDatabase& m_db;
};

} // namespace zyv
