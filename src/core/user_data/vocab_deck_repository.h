#pragma once

#include "core/user_data/vocab_deck_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

class UserDatabase;

// The learner's decks and cards. Nothing is removed physically: decks and cards carry a deletion
// mark that every list skips. Card keys are written and looked up trimmed and upper-cased; the
// store does not validate them. Calls run on the UI thread against the user database; a row that
// does not read fails the whole call.
class VocabDeckRepository {
public:
    virtual ~VocabDeckRepository() = default;

    // Live decks, latest change first, then by name.
    virtual std::vector<VocabDeck> decks() = 0;
    // The deck row, deleted or not.
    virtual std::optional<VocabDeck> deck(const QString& deckId) = 0;
    // Live cards by sort order, creation time, key.
    virtual std::vector<VocabDeckItem> items(const QString& deckId) = 0;
    // The live cards in the order of items(), with their id, key and sort order only.
    virtual std::vector<VocabDeckItemRef> itemRefs(const QString& deckId) = 0;
    // The deck's cards with those ids, removed ones included, in the order of the ids; ids without a
    // card are left out.
    virtual std::vector<VocabDeckItem> itemsWithIds(const QString& deckId, const QStringList& itemIds) = 0;
    // The card of that key, a removed one included.
    virtual std::optional<VocabDeckItem> itemByStrong(const QString& deckId, const QString& strongsKey) = 0;
    virtual void saveDeck(const VocabDeck& deck) = 0;
    // Replaces the row with the same item id or the same deck and key.
    virtual void saveItem(const VocabDeckItem& item) = 0;
    // All cards or none.
    virtual void saveItems(const std::vector<VocabDeckItem>& items) = 0;
    virtual void removeItem(const QString& deckId, const QString& strongsKey) = 0;
    // Position i for the i-th key; unknown keys and unlisted cards are left alone. All or none.
    virtual void reorderItems(const QString& deckId, const QStringList& strongsKeys) = 0;
    virtual void softDeleteDeck(const QString& deckId) = 0;
    virtual VocabDeckProgressSummary deckProgress(const QString& deckId) = 0;
    // Runs `work` as one unit of the store: every write inside it lands, or none does.
    virtual void transaction(const std::function<void()>& work) = 0;
};

class SqliteVocabDeckRepository final : public VocabDeckRepository {
public:
    explicit SqliteVocabDeckRepository(UserDatabase& db, Clock clock = systemClock());

    std::vector<VocabDeck> decks() override;
    std::optional<VocabDeck> deck(const QString& deckId) override;
    std::vector<VocabDeckItem> items(const QString& deckId) override;
    std::vector<VocabDeckItemRef> itemRefs(const QString& deckId) override;
    std::vector<VocabDeckItem> itemsWithIds(const QString& deckId, const QStringList& itemIds) override;
    std::optional<VocabDeckItem> itemByStrong(const QString& deckId, const QString& strongsKey) override;
    void saveDeck(const VocabDeck& deck) override;
    void saveItem(const VocabDeckItem& item) override;
    void saveItems(const std::vector<VocabDeckItem>& items) override;
    void removeItem(const QString& deckId, const QString& strongsKey) override;
    void reorderItems(const QString& deckId, const QStringList& strongsKeys) override;
    void softDeleteDeck(const QString& deckId) override;
    VocabDeckProgressSummary deckProgress(const QString& deckId) override;
    void transaction(const std::function<void()>& work) override;

    UserDatabase& database() const { return m_db; }

    // Ids bound in one query by itemsWithIds, well under SQLite's limit of bound values.
    static constexpr int kIdsPerQuery = 250;

private:
    UserDatabase& m_db;
    Clock m_clock;
};

} // namespace zyv
