/*
 * Builds the export document from the database and the preference store, and holds helpers that
 * turn a stored row into JSON and make row lists comparable. Both exports take one path:
 * exportToPath asks exportToJsonString for the full text, scoring included, and hands it on to be
 * written. The table reads share one transaction, so all sections describe the same state of the
 * database. Preferences are read while it is open but are not covered by its snapshot.
 */
#include "core/user_data/user_data_backup_service.h"

#include "core/user_data/user_data_backup_document.h"
#include "core/user_data/user_data_backup_files.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <algorithm>

namespace zyv {

using namespace backupdocument;

// Switches on the type the value itself holds, so one column can give a number in one row and text
// in the next.
json UserDataBackupService::rowToJson(const sql::Row& row)
{
    json out = json::object();
    const auto& names = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const sql::Value& v = row.at(i);
        // Starts as JSON null: a type without a case below still gets its key.
        json value;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            value = static_cast<int64_t>(v.toLongLong());
            break;
        case QMetaType::Double:
            value = v.toDouble();
            break;
        case QMetaType::QString:
            value = utf8(v.toString());
            break;
        case QMetaType::QByteArray:
            // The explicit size keeps zero bytes inside the blob, where a plain C string would end
            // at the first.
            value = std::string(v.toByteArray().constData(), static_cast<size_t>(v.toByteArray().size()));
            break;
        default:
            break;   // NULL
        }
        out[utf8(names[static_cast<size_t>(i)])] = std::move(value);
    }
    return out;
}

// Anything but an array gives an empty list, just as an empty array does. Duplicates stay: b, a, a
// becomes a, a, b and differs from a, b.
std::vector<std::string> UserDataBackupService::canonicalRows(const json& rows)
{
    std::vector<std::string> out;
    if (rows.is_array()) {
        out.reserve(rows.size());
        for (const auto& row : rows)
            out.push_back(canonical(row));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- service --------------------------------------------------------------------------------

UserDataBackupService::UserDataBackupService(UserDatabase& database, int importBatchSize, PreferencesSource preferences)
    : m_database(database), m_batchSize(std::max(1, importBatchSize)), m_preferences(std::move(preferences))
{
}

// Defined here because the header only forward-declares DbWorker, which unique_ptr must see
// complete to delete.
UserDataBackupService::~UserDataBackupService() = default;

// The source is asked anew on each call, so an export keeps one reference throughout.
Preferences& UserDataBackupService::preferences() { return m_preferences ? m_preferences() : Preferences::shared(); }

QString UserDataBackupService::exportToJsonString(bool includeScoring)
{
    sql::Database& db = m_database.database();
    Preferences& prefs = preferences();
    json doc = json::object();
    db.transaction([&] {
        json tables = json::object();
        for (const auto& t : backupTableColumns())
            tables[utf8(t.name)] = readTable(db, t.name);
        json operations = includeScoring ? readTable(db, playResultOperations().name) : json::array();
        doc["kind"] = kKind;
        doc["schemaVersion"] = kSchemaVersion;
        doc["exportedAt"] = utf8(UtcTime::now().toIso());
        doc["app"] = json{{"userDatabaseSchemaVersion", kUserDatabaseSchemaVersion}};
        doc["tables"] = std::move(tables);
        json exported = json::object();
        for (const auto& key : prefs.keys()) {
            if (!isExportablePreference(key))
                continue;
            if (auto value = prefs.getRaw(key))
                exported[utf8(key)] = *value;
        }
        doc["preferences"] = std::move(exported);
        if (includeScoring) {
            // Without operations this section is absent, while scoringV2 is written even when its
            // tables are empty.
            if (!operations.empty()) {
                json native = json::object();
                for (const auto& name : nativeResultTables())
                    native[utf8(name)] = readTable(db, name);
                doc["nativeResultCommits"] = json{{"schemaVersion", 1}, {"tables", std::move(native)}};
            }
            json scoring = json::object();
            for (const auto& t : scoringBackupTableColumns())
                scoring[utf8(t.name)] = readTable(db, t.name);
            doc["scoringV2"] = json{{"schemaVersion", 1}, {"tables", std::move(scoring)}};
        }
    }, sql::Database::TxKind::Deferred);   // a read snapshot: a worker's writes need not wait for it
    return QString::fromUtf8(jsonutil::pretty(doc));
}

QString UserDataBackupService::exportToPath(const QString& path)
{
    // The text is complete before the writer is called, so a failed read throws before any writing
    // starts.
    return writeUserDataBackupFile(exportToJsonString(true), path);
}

} // namespace zyv
