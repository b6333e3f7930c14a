/*
 * Keeps a learner's vocabulary decks and cards in the SQLite user database and counts how far a
 * deck has been learned. Reads turn table rows into records; saves turn records into column values
 * and replace the stored row. Card keys go through one normalization both when written and when
 * looked up, so differently typed forms of a key meet in the same row. Removal sets a deletion
 * mark, which the lists and the progress count filter out, while lookups by id or key still find
 * the marked row. Removal and reordering take their times from the injected clock; saved records
 * keep the times their caller gave them.
 */
#include "core/user_data/vocab_deck_repository.h"

#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"

#include <QHash>
#include <QSet>

namespace zyv {

using detail::readAll;
using detail::readOne;

namespace {
const QString kDecks = QStringLiteral("vocab_decks");
const QString kItems = QStringLiteral("vocab_deck_items");

// Normalizes the key on a copy, leaving the caller's card as it was. Both card saves go through
// here, because the lookups compare the key column with normalized text and would miss a card
// stored otherwise.
ColumnValues itemRow(const VocabDeckItem& item)
{
    VocabDeckItem stored = item;
    stored.strongsKey = normalizeStrongsKey(item.strongsKey);
    return stored.toMap();
}
} // namespace

SqliteVocabDeckRepository::SqliteVocabDeckRepository(UserDatabase& db, Clock clock) : m_db(db), m_clock(std::move(clock)) {}

std::vector<VocabDeck> SqliteVocabDeckRepository::decks()
{
    return readAll<VocabDeck>(m_db.database(), QStringLiteral("SELECT * FROM vocab_decks WHERE deleted_at IS NULL "
                                                              "ORDER BY updated_at DESC, name ASC"));
}

std::optional<VocabDeck> SqliteVocabDeckRepository::deck(const QString& deckId)
{
    return readOne<VocabDeck>(m_db.database(), QStringLiteral("SELECT * FROM vocab_decks WHERE deck_id=? LIMIT 1"),
                              {deckId});
}

std::vector<VocabDeckItem> SqliteVocabDeckRepository::items(const QString& deckId)
{
    return readAll<VocabDeckItem>(m_db.database(),
                                  QStringLiteral("SELECT * FROM vocab_deck_items WHERE deck_id=? AND deleted_at IS NULL "
                                                 "ORDER BY sort_order ASC, created_at ASC, strongs_key ASC"),
                                  {deckId});
}

std::vector<VocabDeckItemRef> SqliteVocabDeckRepository::itemRefs(const QString& deckId)
{
    // Same filter and ORDER BY as items(); change both together, or positions in the two lists no
    // longer match.
    return readAll<VocabDeckItemRef>(m_db.database(),
                                     QStringLiteral("SELECT item_id, strongs_key, sort_order FROM vocab_deck_items WHERE deck_id=? "
                                                    "AND deleted_at IS NULL ORDER BY sort_order ASC, created_at ASC, strongs_key ASC"),
                                     {deckId});
}

std::vector<VocabDeckItem> SqliteVocabDeckRepository::itemsWithIds(const QString& deckId, const QStringList& itemIds)
{
    // An IN query promises no row order, so the cards are gathered by id first and put in the
    // caller's order afterwards.
    QHash<QString, VocabDeckItem> byId;
    byId.reserve(itemIds.size());
    sql::Database& db = m_db.database();
    // With 600 ids this runs three queries, of 250, 250 and 100 ids; an empty list runs none.
    for (qsizetype start = 0; start < itemIds.size(); start += kIdsPerQuery) {
        const QStringList chunk = itemIds.mid(start, kIdsPerQuery);
        // The deck id takes the first placeholder, so a full chunk binds 251 values, and the id of
        // another deck's card finds nothing.
        std::vector<sql::Value> params{deckId};
        for (const QString& id : chunk)
            params.emplace_back(id);
        for (auto& item : readAll<VocabDeckItem>(
                 db, QStringLiteral("SELECT * FROM vocab_deck_items WHERE deck_id=? AND item_id IN (%1)").arg(sql::placeholders(chunk.size())),
                 params))
            byId.insert(item.itemId, std::move(item));
    }
    std::vector<VocabDeckItem> out;
    out.reserve(static_cast<size_t>(itemIds.size()));
    // Walking the requested ids means that an id given twice yields its card twice.
    for (const QString& id : itemIds) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            out.push_back(*it);
    }
    return out;
}

std::optional<VocabDeckItem> SqliteVocabDeckRepository::itemByStrong(const QString& deckId, const QString& strongsKey)
{
    return readOne<VocabDeckItem>(m_db.database(),
                                  QStringLiteral("SELECT * FROM vocab_deck_items WHERE deck_id=? AND strongs_key=? LIMIT 1"),
                                  {deckId, normalizeStrongsKey(strongsKey)});
}

void SqliteVocabDeckRepository::saveDeck(const VocabDeck& deck)
{
    rowfields::insertRow(m_db.database(), kDecks, deck.toMap(), true);
}

void SqliteVocabDeckRepository::saveItem(const VocabDeckItem& item)
{
    rowfields::insertRow(m_db.database(), kItems, itemRow(item), true);
}

void SqliteVocabDeckRepository::saveItems(const std::vector<VocabDeckItem>& items)
{
    sql::Database& db = m_db.database();
    db.transaction([&] {
        for (const auto& item : items)
            rowfields::insertRow(db, kItems, itemRow(item), true);
    });
}

void SqliteVocabDeckRepository::removeItem(const QString& deckId, const QString& strongsKey)
{
    // One clock reading serves both columns, so the removal time and the change time agree.
    const QString now = m_clock().toIso();
    m_db.database().exec(QStringLiteral("UPDATE vocab_deck_items SET deleted_at=?, updated_at=? WHERE deck_id=? AND strongs_key=?"),
                         {now, now, deckId, normalizeStrongsKey(strongsKey)});
}

void SqliteVocabDeckRepository::reorderItems(const QString& deckId, const QStringList& strongsKeys)
{
    const QString now = m_clock().toIso();
    sql::Database& db = m_db.database();
    db.transaction([&] {
        auto stmt = db.prepare(QStringLiteral("UPDATE vocab_deck_items SET sort_order=?, updated_at=? WHERE deck_id=? AND strongs_key=?"));
        // Positions count from 0: the keys G25, H1 get sort orders 0 and 1. A key listed twice
        // ends with its later position.
        for (qsizetype i = 0; i < strongsKeys.size(); ++i) {
            // The one prepared statement runs again for each key, and SQLite refuses new bindings
            // on a statement that was stepped and not reset.
            stmt.reset();
            stmt.bind(1, static_cast<int64_t>(i)).bind(2, now).bind(3, deckId).bind(4, normalizeStrongsKey(strongsKeys[i]));
            stmt.exec();
        }
    });
}

void SqliteVocabDeckRepository::softDeleteDeck(const QString& deckId)
{
    const QString now = m_clock().toIso();
    sql::Database& db = m_db.database();
    db.exec(QStringLiteral("UPDATE vocab_decks SET deleted_at=?, updated_at=? WHERE deck_id=?"), {now, now, deckId});
    // Cards removed earlier keep their own removal time, as the filter passes over rows already
    // marked.
    db.exec(QStringLiteral("UPDATE vocab_deck_items SET deleted_at=?, updated_at=? WHERE deck_id=? AND deleted_at IS NULL"),
            {now, now, deckId});
}

VocabDeckProgressSummary SqliteVocabDeckRepository::deckProgress(const QString& deckId)
{
    sql::Database& db = m_db.database();
    // Live cards bound the count: progress rows left over from removed cards are not looked up
    // below.
    QSet<QString> keys;
    for (const auto& row : db.query(QStringLiteral("SELECT strongs_key FROM vocab_deck_items WHERE deck_id=? AND deleted_at IS NULL"),
                                    {deckId}))
        keys.insert(rowfields::requireText(row, "strongs_key"));
    VocabDeckProgressSummary summary;
    if (keys.isEmpty())
        return summary;
    QHash<QString, sql::Row> byKey;
    // Progress is kept per skill and prompt mode, so without these filters one key could match
    // several rows and the hash would keep whichever was read last.
    for (auto& row : db.query(QStringLiteral("SELECT * FROM vocab_deck_item_progress WHERE deck_id=? AND skill='vocabulary' "
                                             "AND prompt_mode='lexical'"),
                              {deckId}))
        byKey.insert(rowfields::requireText(row, "strongs_key"), row);
    const UtcTime now = m_clock();
    for (const QString& key : keys) {
        const auto it = byKey.constFind(key);
        // A card without a progress row adds to the total alone.
        if (it == byKey.constEnd())
            continue;
        const auto progress = VocabDeckItemProgress::fromMap(*it);
        if (progress.status == VocabDeckItemProgressStatus::mastered)
            ++summary.masteredItems;
        if (progress.status == VocabDeckItemProgressStatus::lapsed)
            ++summary.lapsedItems;
        // Due is counted apart from the status, so a lapsed card whose time has come adds to both
        // counts, and a time equal to now is already due. Three cards, one mastered by status and
        // flag, one lapsed and overdue, one never studied, give total 3, mastered 1, lapsed 1, due
        // 1.
        if (progress.dueAt && !progress.mastered && *progress.dueAt <= now)
            ++summary.dueItems;
    }
    summary.totalItems = static_cast<int>(keys.size());
    return summary;
}

void SqliteVocabDeckRepository::transaction(const std::function<void()>& work) { m_db.database().transaction(work); }

} // namespace zyv
