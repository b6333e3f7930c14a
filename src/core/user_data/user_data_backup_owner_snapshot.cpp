/*
 * Restores an account snapshot into the user-scoped storage in a way that allows the same call to
 * be repeated. Empty storage gets the full import plus a mark holding the snapshot's digest.
 * Storage whose mark has that digest only gets its favourites preference put right, and storage
 * without it must already match the snapshot's tables or the call throws. The caller's guard runs
 * again around these steps, inside the one transaction that covers them.
 */
#include "core/user_data/user_data_backup_service.h"

#include "core/user_data/user_data_backup_document.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"

#include <QCryptographicHash>

namespace zyv {

using namespace backupdocument;
using jsonutil::member;

namespace {

// Hashes the UTF-8 text itself, not the parsed document, so the same JSON with one extra space
// gives another digest and a repeat call then falls through to the table comparison.
QString digestOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The returned result is filled only when the import runs; the retry and the already-equal case
// both return it as default-built.
UserDataBackupImportResult UserDataBackupService::restoreOwnerSnapshot(const QString& snapshot,
                                                                       UserDataGuard requireCurrent)
{
    return m_database.mutateUserScopedStorage([&] {
        callGuard(requireCurrent);
        sql::Database& db = m_database.database();
        const QString digest = digestOf(snapshot);
        UserDataBackupImportResult result;
        db.transaction([&] {
            // Run a second time because the first check was made before the transaction began.
            callGuard(requireCurrent);
            if (!m_database.hasUserScopedData(&db)) {
                ImportOptions options;
                options.transaction = &db;
                options.requireCurrent = requireCurrent;
                result = importCore(snapshot, true, false, options);
                // Written in the transaction that is handed to `importCore`, so rows and mark
                // belong together. Rows without the mark would send a repeat call to the full
                // comparison instead of the favourites retry.
                db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                        {QString::fromLatin1(kRestoreMarkId), digest});
                callGuard(requireCurrent);
                return;
            }
            const auto marks = db.query(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
                                        {QString::fromLatin1(kRestoreMarkId)});
            if (marks.size() == 1 && marks.front().text(QStringLiteral("payload")) == digest) {
                // Restored before: only the favourites, which live outside the database, are put right.
                const json doc = decodeDocument(snapshot);
                const json* prefs = member(doc, "preferences");
                // Favourites sent as null are a value that cannot be written, not an absent list.
                const json* favorites = prefs && prefs->contains(kFavoritesKey) ? &prefs->at(kFavoritesKey) : nullptr;
                Preferences& store = preferences();
                callGuard(requireCurrent);
                bool ok = true;
                if (favorites) {
                    ok = setPreferenceByKind(store, QString::fromLatin1(kFavoritesKey), *favorites);
                } else {
                    // A snapshot without favourites clears the stored ones. A throw is turned into
                    // `ok = false` so that both ways of failing end in the same error after the
                    // guard has run.
                    try {
                        store.remove(QString::fromLatin1(kFavoritesKey));
                    } catch (const std::exception&) {
                        ok = false;
                    }
                }
                callGuard(requireCurrent);
                if (!ok)
                    throw BackupStateError(QStringLiteral("Account snapshot preference retry failed"));
                callGuard(requireCurrent);
                return;
            }
            // Reached when data exists but no mark fits this snapshot. Nothing is written here:
            // equal contents pass, and anything else is left as it is.
            if (!matchesOwnerSnapshot(db, snapshot))
                throw BackupStateError(QStringLiteral("Account snapshot requires an empty native namespace"));
            callGuard(requireCurrent);
        });
        return result;
    });
}

// Answers false for a snapshot that is malformed, too new or different; only `BackupFormatError`
// is caught, so database errors still reach the caller.
bool UserDataBackupService::matchesOwnerSnapshot(sql::Database& transaction, const QString& snapshot)
{
    json doc;
    try {
        doc = decodeDocument(snapshot);
    } catch (const BackupFormatError&) {
        return false;
    }
    const json* prefs = member(doc, "preferences");
    const json* tables = member(doc, "tables");
    if (!prefs || !prefs->is_object() || !tables || !isTableContainer(*tables))
        return false;
    // A document that states no version passes this test; only a stated version above the
    // supported one is turned away.
    if (const auto version = appSchemaVersion(doc); version && *version > kUserDatabaseSchemaVersion)
        return false;
    // The size test turns away extra tables and the loop a missing one, so a swapped table name
    // fails even when the count is right.
    const TableSet main = readTableSet(tables);
    if (main.size() != backupTableColumns().size())
        return false;
    for (const auto& t : backupTableColumns())
        if (!rowsOf(main, t.name))
            return false;

    TableSet sections[2];
    const char* names[2] = {"nativeResultCommits", "scoringV2"};
    // Both sections are optional. One that is absent leaves its set empty, which `sameRows` later
    // reads as no rows, so the local tables of that section must be empty too.
    for (int i = 0; i < 2; ++i) {
        const json* s = member(doc, names[i]);
        if (!s)
            continue;
        const json* version = member(*s, "schemaVersion");
        const json* inner = member(*s, "tables");
        if (!s->is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1 || !inner
            || !isTableContainer(*inner))
            return false;
        sections[i] = readTableSet(inner);
    }

    // Both sides go through `canonicalRows` before they are compared. A table absent from the set
    // counts as an empty list.
    auto sameRows = [&](const TableSet& set, const QString& name) {
        json local = readTable(transaction, name);
        json incoming = json::array();
        if (const auto* rows = rowsOf(set, name))
            for (const json* row : *rows)
                incoming.push_back(*row);
        return canonicalRows(local) == canonicalRows(incoming);
    };
    for (const auto& t : backupTableColumns())
        if (!sameRows(main, t.name))
            return false;
    for (const auto& name : nativeResultTables())
        if (!sameRows(sections[0], name))
            return false;
    for (const auto& t : scoringBackupTableColumns())
        if (!sameRows(sections[1], t.name))
            return false;
    return true;
}

} // namespace zyv
