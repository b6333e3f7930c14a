/*
 * Keeps word progress in SQLite: vocab_item_mastery holds answers outside decks,
 * vocab_deck_item_progress holds one card's progress in one deck for one skill. Keys go through
 * normalizeStrongsKey before they are bound, so reads and writes agree on one spelling. A deck
 * answer is counted in a transaction that also writes a row to scoring_checkpoints, and that row
 * is what turns a repeated question into a plain read. The two bulk reads take a list of keys and
 * return hashes by stored key, one with chunked queries and one with a single scan.
 */
#include "core/user_data/vocab_mastery_repository.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/sqlite/database.h"

#include <QSet>

namespace zyv {

namespace {

// Lets an empty guard pass, so a caller without one can still write. A guard objects by throwing;
// there is no result to check.
void call(const UserDataGuard& guard)
{
    if (guard)
        guard();
}

} // namespace

QString SqliteVocabMasteryRepository::checkpointId(const QString& deckId, const QString& strongsKey, LanguageSkill skill,
                                                   const QString& questionKey)
{
    // The parts are encoded as a JSON array because its quoting keeps them apart: with plain
    // joining, "a:b" and "c" would give the same id as "a" and "b:c". Changing the parts or their
    // order would orphan the stored checkpoints, and questions already counted would count again.
    const json parts = json::array({jsonText(deckId), jsonText(strongsKey), jsonText(toWireId(skill)), jsonText(questionKey)});
    return QStringLiteral("deck-mastery:") + encodeScoringJson(parts);
}

std::optional<VocabItemMastery> SqliteVocabMasteryRepository::masteryForStrong(const QString& strongsKey,
                                                                               LanguageSkill skill,
                                                                               VocabPromptMode promptMode)
{
    // Prompt mode is part of the lookup, so the same key and skill can have separate progress for
    // separate modes.
    return detail::readOne<VocabItemMastery>(
        m_db.database(),
        QStringLiteral("SELECT * FROM vocab_item_mastery WHERE strongs_key=? AND skill=? AND prompt_mode=? LIMIT 1"),
        {normalizeStrongsKey(strongsKey), toWireId(skill), toWireId(promptMode)});
}

void SqliteVocabMasteryRepository::saveMastery(const VocabItemMastery& mastery)
{
    // The copy exists to carry the normalized key. A row saved under the raw spelling would be
    // missed by masteryForStrong, which normalizes its own argument.
    VocabItemMastery stored = mastery;
    stored.strongsKey = normalizeStrongsKey(mastery.strongsKey);
    rowfields::insertRow(m_db.database(), QStringLiteral("vocab_item_mastery"), stored.toMap(), true);
}

VocabDeckItemProgress SqliteVocabMasteryRepository::updateDeckItemProgress(const QString& questionKey,
                                                                           const QString& deckId,
                                                                           const UserDataGuard& writeGuard,
                                                                           LanguageSkill skill, const QString& strongsKey,
                                                                           const ProgressUpdate& update)
{
    const QString key = normalizeStrongsKey(strongsKey);
    const QString checkpoint = checkpointId(deckId, key, skill, questionKey);
    sql::Database& db = m_db.database();
    // The first check refuses before a transaction is opened. The guard is asked again at the
    // steps inside, since what it watches may change in between.
    call(writeGuard);
    VocabDeckItemProgress result;
    // A guard that throws in here is not caught: the progress and its checkpoint roll back together.
    db.transaction([&] {
        call(writeGuard);
        // A checkpoint means this question has been counted for this deck, key and skill: the
        // stored payload is the answer and update does not run. If the first answer was right and
        // the repeat is wrong, the right one still stands.
        if (auto existing = db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id=? LIMIT 1"),
                                        {checkpoint})) {
            call(writeGuard);
            result = VocabDeckItemProgress::fromMap(rowfields::rowFromJson(decodeScoringJson(rowfields::requireText(*existing, "payload"))));
            return;
        }
        // Read inside the transaction, so that the counters update raises come from the same state
        // that the write below replaces.
        const auto previous = detail::readOne<VocabDeckItemProgress>(
            db,
            QStringLiteral("SELECT * FROM vocab_deck_item_progress WHERE deck_id=? AND strongs_key=? AND prompt_mode='lexical' "
                           "AND skill=? LIMIT 1"),
            {deckId, key, toWireId(skill)});
        // Gets no previous state on a card's first answer. An exception from update leaves the
        // transaction before anything is written.
        result = update(previous);
        call(writeGuard);
        // Both the card and its deck must be undeleted. The check comes after update, so a result
        // exists to return and to record even when the card has been removed.
        const bool member = db.queryOne(QStringLiteral("SELECT 1 FROM vocab_deck_items i JOIN vocab_decks d ON d.deck_id=i.deck_id "
                                                       "WHERE i.deck_id=? AND i.strongs_key=? AND i.deleted_at IS NULL "
                                                       "AND d.deleted_at IS NULL LIMIT 1"),
                                        {deckId, key})
                                .has_value();
        // The row is written exactly as update returned it. Its deck id, key, skill and prompt
        // mode must therefore match the values in the query above, or the next answer would not
        // find it.
        const ColumnValues row = result.toMap();
        json payload = rowfields::columnsToJson(row);
        if (member)
            rowfields::insertRow(db, QStringLiteral("vocab_deck_item_progress"), row, true);
        else
            payload["discarded"] = "membership_removed";
        // A plain INSERT is enough, as the lookup above found no row with this id. It is written
        // for a discarded result too, so repeating the question after the card is back in the deck
        // does not count it late.
        db.exec(QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                {checkpoint, encodeScoringJson(payload)});
        // The last check before the commit: a throw here still undoes both writes.
        call(writeGuard);
    });
    return result;
}

QHash<QString, VocabDeckItemProgress> SqliteVocabMasteryRepository::deckProgressForItems(const QString& deckId,
                                                                                         const QStringList& strongsKeys,
                                                                                         LanguageSkill skill)
{
    QStringList keys;
    QSet<QString> seen;
    // Drops repeated keys after normalizing and keeps the first-seen order, so two spellings of
    // one key take a single bound parameter.
    for (const QString& raw : strongsKeys) {
        const QString key = normalizeStrongsKey(raw);
        if (!seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    }
    QHash<QString, VocabDeckItemProgress> out;
    if (keys.isEmpty())
        return out;
    sql::Database& db = m_db.database();
    // Splits the keys so that one statement stays small: 600 keys run as 250, 250 and 100, since
    // mid() cuts the last chunk short.
    for (qsizetype start = 0; start < keys.size(); start += kKeysPerQuery) {
        const QStringList chunk = keys.mid(start, kKeysPerQuery);
        // The order must follow the placeholders in the SQL: deck, skill, prompt mode, then the
        // keys of the chunk.
        std::vector<sql::Value> params{deckId, toWireId(skill), QStringLiteral("lexical")};
        for (const QString& key : chunk)
            params.emplace_back(key);
        const auto rows = db.query(QStringLiteral("SELECT * FROM vocab_deck_item_progress WHERE deck_id=? AND skill=? "
                                                  "AND prompt_mode=? AND strongs_key IN (%1)")
                                       .arg(sql::placeholders(chunk.size())),
                                   params);
        for (const auto& row : rows) {
            auto progress = VocabDeckItemProgress::fromMap(row);
            out.insert(progress.strongsKey, std::move(progress));
        }
    }
    // Keys without a row are absent from the hash, so a caller has to read a missing entry as no
    // progress yet.
    return out;
}

QHash<QString, VocabDeckProgressMark> SqliteVocabMasteryRepository::deckProgressMarks(const QString& deckId,
                                                                                      const QStringList& strongsKeys,
                                                                                      LanguageSkill skill)
{
    // The set takes the place of the IN list: filtering happens in memory, and the statement binds
    // three values however many keys are asked for.
    QSet<QString> keys;
    keys.reserve(strongsKeys.size());
    for (const QString& raw : strongsKeys)
        keys.insert(normalizeStrongsKey(raw));
    QHash<QString, VocabDeckProgressMark> out;
    if (keys.isEmpty())
        return out;
    // One scan of the deck's rows for the skill in place of a query per 250 keys; rows of other
    // keys (cards removed since) are passed over unread.
    auto stmt = m_db.database().prepare(QStringLiteral("SELECT strongs_key, exposure_count, mastered FROM vocab_deck_item_progress "
                                                       "WHERE deck_id=? AND skill=? AND prompt_mode=?"));
    stmt.bindAll({deckId, toWireId(skill), QStringLiteral("lexical")});
    while (const auto row = stmt.next()) {
        QString key = rowfields::requireText(*row, "strongs_key");
        if (!keys.contains(key))
            continue;
        out.insert(std::move(key), {rowfields::counterOrZero(*row, "exposure_count"), rowfields::flagExactlyOne(*row, "mastered")});
    }
    return out;
}

} // namespace zyv
