#include "core/user_data/user_data_backup_service.h"

#include "core/user_data/user_data_backup_document.h"
#include "core/user_data/user_data_backup_merge.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"

#include <algorithm>
#include <optional>
#include <set>

namespace zyv {

using namespace backupdocument;
using namespace backupmerge;
using jsonutil::member;

bool setPreferenceByKind(Preferences& preferences, const QString& key, const json& value)
{
    try {
        switch (value.type()) {
        case json::value_t::boolean:
            preferences.setBool(key, value.get<bool>());
            return true;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            preferences.setInt(key, value.get<int64_t>());
            return true;
        case json::value_t::number_float:
            preferences.setDouble(key, value.get<double>());
            return true;
        case json::value_t::string:
            preferences.setString(key, qstr(value.get<std::string>()));
            return true;
        case json::value_t::array: {
            QStringList list;
            for (const auto& item : value) {
                if (!item.is_string())
                    return false;
                list << qstr(item.get<std::string>());
            }
            preferences.setStringList(key, list);
            return true;
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

UserDataBackupImportResult UserDataBackupService::importCore(const QString& source, bool importScoring,
                                                             bool overwritePreferences, const ImportOptions& options)
{
    const UserDataGuard& requireCurrent = options.requireCurrent;
    callGuard(requireCurrent);
    const json doc = decodeDocument(source);
    const bool snapshotMode = options.transaction != nullptr;
    if (snapshotMode) {
        const json* tables = member(doc, "tables");
        if (!tables || !isTableContainer(*tables))
            throw BackupFormatError(QStringLiteral("Malformed account snapshot tables"));
        for (const char* section : {"nativeResultCommits", "scoringV2"}) {
            const json* s = member(doc, section);
            if (s && s->is_object()) {
                const json* inner = member(*s, "tables");
                if (!inner || !isTableContainer(*inner))
                    throw BackupFormatError(QStringLiteral("Malformed account snapshot tables"));
            }
        }
        const json* prefs = member(doc, "preferences");
        if (!prefs || !prefs->is_object())
            throw BackupFormatError(QStringLiteral("Malformed account snapshot preferences"));
        if (const auto version = appSchemaVersion(doc); version && *version > kUserDatabaseSchemaVersion)
            throw BackupStateError(QStringLiteral("Account snapshot requires a newer database"));
    }

    UserDataBackupImportResult result;
    sql::Database& db = options.transaction ? *options.transaction : m_database.database();
    auto inTransaction = [&](const std::function<void()>& step) {
        callGuard(requireCurrent);
        if (options.transaction)
            step();
        else
            db.transaction(step);
        callGuard(requireCurrent);
    };

    std::set<QString> leftOut;
    // Native results: taken whole only onto a device without any, since they carry their own ids.
    // A section sent as null is present, and refused as a namespace of the wrong shape.
    if (importScoring && doc.contains("nativeResultCommits")) {
        const json& section = doc.at("nativeResultCommits");
        const json* version = member(section, "schemaVersion");
        if (!section.is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1)
            throw BackupFormatError(QStringLiteral("Unsupported native result backup namespace"));
        const TableSet set = readTableSet(member(section, "tables"));
        for (const auto& name : nativeResultTables())
            if (!rowsOf(set, name))
                throw BackupFormatError(QStringLiteral("Incomplete native result backup namespace"));
        std::vector<std::pair<const BackupTable*, json>> queued;
        for (const auto& name : nativeResultTables()) {
            const BackupTable& t = nativeTable(name);
            for (const json* row : *rowsOf(set, name))
                queued.emplace_back(&t, sanitizeRow(*row, t));
        }
        inTransaction([&] {
            bool localRows = false;
            for (const auto& name : nativeResultTables())
                localRows = localRows || tableHasRows(db, name);
            if (localRows) {
                result.skippedRows += rowCount(set);
                result.droppedSections.emplace_back(QStringLiteral("nativeResultCommits"), rowCount(set));
                return;
            }
            for (const auto& [t, row] : queued) {
                writeRow(db, *t, row, "INSERT");
                ++result.importedRows;
            }
        });
        for (const auto& name : nativeResultTables())
            leftOut.insert(name);
    }

    if (importScoring && doc.contains("scoringV2")) {
        const json& section = doc.at("scoringV2");
        const json* version = member(section, "schemaVersion");
        if (!section.is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1)
            throw BackupFormatError(QStringLiteral("Unsupported scoring backup namespace"));
        const TableSet set = readTableSet(member(section, "tables"));
        for (const auto& t : scoringBackupTableColumns())
            if (!rowsOf(set, t.name))
                throw BackupFormatError(QStringLiteral("Incomplete scoring backup namespace"));
        std::vector<std::pair<const BackupTable*, json>> queued;
        for (const auto& t : scoringBackupTableColumns())
            for (const json* row : *rowsOf(set, t.name))
                queued.emplace_back(&t, sanitizeRow(*row, t));
        inTransaction([&] {
            bool localRows = false;
            for (const auto& t : scoringBackupTableColumns())
                if (t.name != QLatin1String("grading_schedule_versions"))
                    localRows = localRows || tableHasRows(db, t.name);
            if (localRows) {
                int carried = 0;
                for (const auto& t : scoringBackupTableColumns())
                    carried += static_cast<int>(rowsOf(set, t.name)->size());
                result.droppedSections.emplace_back(QStringLiteral("scoringV2"), carried);
                return;
            }
            for (const auto& [t, row] : queued)
                writeRow(db, *t, row, "INSERT OR IGNORE");
        });
    }

    // Main tables: every row is checked before the first batch is written.
    struct Queued {
        const BackupTable* table;
        json row;
    };
    std::vector<Queued> queue;
    for (const auto& [name, rows] : readTableSet(member(doc, "tables"))) {
        if (leftOut.count(name))
            continue;
        const BackupTable* t = findTable(backupTableColumns(), name);
        if (!t) {
            ++result.skippedRows;
            continue;
        }
        for (const json* row : rows) {
            json reduced = sanitizeRow(*row, *t);
            if (reduced.empty())
                ++result.skippedRows;
            else
                queue.push_back({t, std::move(reduced)});
        }
    }
    for (size_t start = 0; start < queue.size(); start += static_cast<size_t>(m_batchSize)) {
        const size_t end = std::min(queue.size(), start + static_cast<size_t>(m_batchSize));
        UserDataBackupImportResult batch;
        inTransaction([&] {
            batch = {};
            for (size_t i = start; i < end; ++i) {
                if (mergeRow(db, *queue[i].table, queue[i].row))
                    ++batch.importedRows;
                else
                    ++batch.skippedRows;
            }
        });
        result.importedRows += batch.importedRows;
        result.skippedRows += batch.skippedRows;
    }

    // Preferences.
    Preferences& prefs = preferences();
    callGuard(requireCurrent);
    const json* entries = member(doc, "preferences");
    if (entries && entries->is_object()) {
        for (const auto& [rawKey, value] : entries->items()) {
            const QString key = qstr(rawKey);
            if (!isExportablePreference(key)) {
                ++result.skippedPreferences;
                continue;
            }
            if (!overwritePreferences && key != QLatin1String(kFavoritesKey) && prefs.contains(key)) {
                ++result.skippedPreferences;
                continue;
            }
            const bool written = setPreferenceByKind(prefs, key, value);
            callGuard(requireCurrent);
            if (written)
                ++result.importedPreferences;
            else if (snapshotMode)
                throw BackupStateError(QStringLiteral("Account snapshot preference restore failed"));
            else
                ++result.skippedPreferences;
        }
    }
    return result;
}

UserDataBackupImportResult UserDataBackupService::importFromJsonString(const QString& source,
                                                                       bool overwritePreferences)
{
    return m_database.mutateUserScopedStorage(
        [&] { return importCore(source, true, overwritePreferences, ImportOptions{}); });
}

UserDataBackupImportResult UserDataBackupService::importForCurrentOwner(const QString& source,
                                                                        UserDataGuard requireCurrent)
{
    return m_database.mutateUserScopedStorage([&] {
        callGuard(requireCurrent);
        Preferences& prefs = preferences();
        callGuard(requireCurrent);
        UserDataBackupImportResult result;
        try {
            // The document's entries are held in memory while its rows are merged and saved in one
            // write once the rows have committed: a kill leaves neither, the rows alone, or both,
            // never the server's entries over rows that were rolled back. A failure before the
            // save puts the held entries back (the batch's end) and writes none of them; a failed
            // save after the commit keeps the merged rows, which the next sync merges again.
            Preferences::Batch entries(prefs);
            sql::Database& db = m_database.database();
            db.transaction([&] {
                callGuard(requireCurrent);
                ImportOptions options;
                options.transaction = &db;
                options.requireCurrent = requireCurrent;
                result = importCore(source, false, false, options);
                callGuard(requireCurrent);
            });
            entries.commit();
        } catch (const std::exception& error) {
            const std::exception_ptr cause = std::current_exception();
            callGuard(requireCurrent);
            throw UserDataBackupImportRolledBack(errorText(error), cause);
        }
        return result;
    });
}

} // namespace zyv
