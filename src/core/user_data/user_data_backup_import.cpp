#include "core/user_data/user_data_backup_service.h"

#include "core/user_data/user_data_backup_document.h"
#include "core/user_data/user_data_backup_files.h"
#include "core/user_data/user_data_backup_merge.h"
#include "core/user_data/user_data_backup_rows.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <optional>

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
            preferences.setInt(key, value.get<int64_t>());
            return true;
        case json::value_t::number_unsigned:
            // Beyond 64 bits it would wrap to a negative number.
            if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                return false;
            preferences.setInt(key, static_cast<int64_t>(value.get<uint64_t>()));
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

namespace {

using backuprows::countInvalid;
using backuprows::RowChecker;

constexpr size_t kPreferenceValueLimit = UserDataBackupService::kPreferenceValueLimit;

struct QueuedRow {
    const BackupTable* table;
    json values;
};

// A document read and checked whole: every refusal of the document itself comes before the first
// write, and every row that will be written has passed its table's reader.
struct PreparedImport {
    bool native = false;   // the native results section is there: its tables are left out of the main ones
    std::vector<QueuedRow> nativeRows;
    int nativeCarried = 0;
    bool scoring = false;
    std::vector<QueuedRow> scoringRows;
    int scoringCarried = 0;
    std::vector<QueuedRow> mainRows;
    json preferences;   // as the document sends them

    int64_t total() const { return int64_t(nativeRows.size() + scoringRows.size() + mainRows.size()); }
};

bool hasVersionOne(const json& section)
{
    const json* version = member(section, "schemaVersion");
    return section.is_object() && version && version->is_number_integer() && version->get<int64_t>() == 1;
}

int carried(const TableSet& set, const std::vector<QString>& names)
{
    int n = 0;
    for (const auto& name : names)
        if (const auto* rows = rowsOf(set, name))
            n += static_cast<int>(rows->size());
    return n;
}

std::vector<QString> namesOf(const std::vector<BackupTable>& tables)
{
    std::vector<QString> out;
    for (const auto& t : tables)
        out.push_back(t.name);
    return out;
}

PreparedImport prepareImport(sql::Database& db, const QString& source, bool importScoring, bool snapshotMode,
                             UserDataBackupImportResult& result)
{
    const json doc = decodeDocument(source);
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
        if (const auto version = appSchemaVersion(doc);
            version && *version > UserDataBackupService::kUserDatabaseSchemaVersion)
            throw BackupStateError(QStringLiteral("Account snapshot requires a newer database"));
    }

    // Both sections are checked before either is written: a malformed scoring section must not
    // leave the native results behind. A section sent as null is present, and of the wrong shape.
    PreparedImport prepared;
    TableSet nativeSet;
    TableSet scoringSet;
    if (importScoring && doc.contains("nativeResultCommits")) {
        const json& section = doc.at("nativeResultCommits");
        if (!hasVersionOne(section))
            throw BackupFormatError(QStringLiteral("Unsupported native result backup namespace"));
        nativeSet = readTableSet(member(section, "tables"));
        for (const auto& name : UserDataBackupService::nativeResultTables())
            if (!rowsOf(nativeSet, name))
                throw BackupFormatError(QStringLiteral("Incomplete native result backup namespace"));
        prepared.native = true;
    }
    if (importScoring && doc.contains("scoringV2")) {
        const json& section = doc.at("scoringV2");
        if (!hasVersionOne(section))
            throw BackupFormatError(QStringLiteral("Unsupported scoring backup namespace"));
        scoringSet = readTableSet(member(section, "tables"));
        for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
            if (!rowsOf(scoringSet, t.name))
                throw BackupFormatError(QStringLiteral("Incomplete scoring backup namespace"));
        prepared.scoring = true;
    }

    RowChecker checker(db);
    auto queue = [&](std::vector<QueuedRow>& out, const BackupTable& t, json reduced) {
        if (const auto why = checker.refusal(t, reduced))
            countInvalid(result, t.name, *why);
        else
            out.push_back({&t, std::move(reduced)});
    };
    if (prepared.native) {
        for (const auto& name : UserDataBackupService::nativeResultTables()) {
            const BackupTable& t = nativeTable(name);
            for (const json* row : *rowsOf(nativeSet, name))
                queue(prepared.nativeRows, t, sanitizeRow(*row, t));
        }
        prepared.nativeCarried = carried(nativeSet, UserDataBackupService::nativeResultTables());
    }
    if (prepared.scoring) {
        for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
            for (const json* row : *rowsOf(scoringSet, t.name))
                queue(prepared.scoringRows, t, sanitizeRow(*row, t));
        prepared.scoringCarried = carried(scoringSet, namesOf(UserDataBackupService::scoringBackupTableColumns()));
    }
    const auto& leftOut = UserDataBackupService::nativeResultTables();
    for (const auto& [name, rows] : readTableSet(member(doc, "tables"))) {
        if (prepared.native && std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end())
            continue;
        const BackupTable* t = findTable(UserDataBackupService::backupTableColumns(), name);
        if (!t) {
            ++result.skippedRows;
            continue;
        }
        for (const json* row : rows) {
            json reduced = sanitizeRow(*row, *t);
            if (reduced.empty())
                ++result.skippedRows;
            else
                queue(prepared.mainRows, *t, std::move(reduced));
        }
    }
    if (const json* entries = member(doc, "preferences"))
        prepared.preferences = *entries;
    return prepared;
}

// Writes the checked rows: each section in one step, the main tables in batches. Without the
// caller's transaction each step commits on its own, and a failure says how far its table got.
void applyRows(sql::Database& db, PreparedImport& prepared, const UserDataBackupService::ImportOptions& options,
               int batchSize, UserDataBackupImportResult& result, const BackupImportProgressFn& progress)
{
    const UserDataGuard& requireCurrent = options.requireCurrent;
    auto inTransaction = [&](const std::function<void()>& step) {
        callGuard(requireCurrent);
        if (options.transaction)
            step();
        else
            db.transaction(step, sql::Database::TxKind::Immediate);
        callGuard(requireCurrent);
    };

    BackupImportProgress reached{0, prepared.total()};
    auto report = [&](size_t rows) {
        reached.rowsDone += static_cast<int64_t>(rows);
        if (progress)
            progress(reached);
    };
    // Rows of each table: those in committed steps, and all that will be written.
    std::map<QString, std::pair<int64_t, int64_t>> tables;
    for (const auto* rows : {&prepared.nativeRows, &prepared.scoringRows, &prepared.mainRows})
        for (const auto& row : *rows)
            ++tables[row.table->name].second;
    auto committed = [&](const std::vector<QueuedRow>& rows, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            ++tables[rows[i].table->name].first;
        report(to - from);
    };
    const QueuedRow* current = nullptr;   // the row whose step was running when something failed

    // A section is written whole in one step, and only onto a device whose `looked` tables are
    // all empty; false when it was passed over.
    auto writeSection = [&](const std::vector<QueuedRow>& rows, const std::vector<QString>& looked, const char* verb) {
        bool written = false;
        current = rows.empty() ? nullptr : &rows.front();
        inTransaction([&] {
            written = std::none_of(looked.begin(), looked.end(), [&](const QString& t) { return tableHasRows(db, t); });
            if (!written)
                return;
            for (const auto& row : rows) {
                current = &row;
                writeRow(db, *row.table, row.values, verb);
            }
        });
        committed(rows, 0, rows.size());
        return written;
    };

    report(0);
    try {
        // Native results carry their own ids: taken only onto a device without any.
        if (prepared.native) {
            const auto rows = static_cast<int>(prepared.nativeRows.size());
            if (writeSection(prepared.nativeRows, UserDataBackupService::nativeResultTables(), "INSERT")) {
                result.importedRows += rows;
            } else {
                result.skippedRows += rows;
                result.droppedSections.emplace_back(QStringLiteral("nativeResultCommits"), prepared.nativeCarried);
            }
        }
        // Schedules are shared by every owner: their rows alone do not stop the section.
        if (prepared.scoring) {
            std::vector<QString> looked;
            for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
                if (t.name != QLatin1String("grading_schedule_versions"))
                    looked.push_back(t.name);
            if (!writeSection(prepared.scoringRows, looked, "INSERT OR IGNORE"))
                result.droppedSections.emplace_back(QStringLiteral("scoringV2"), prepared.scoringCarried);
        }
        const auto& queue = prepared.mainRows;
        for (size_t start = 0; start < queue.size(); start += static_cast<size_t>(batchSize)) {
            const size_t end = std::min(queue.size(), start + static_cast<size_t>(batchSize));
            int imported = 0;
            int skipped = 0;
            current = &queue[start];
            inTransaction([&] {
                imported = skipped = 0;
                for (size_t i = start; i < end; ++i) {
                    current = &queue[i];
                    if (mergeRow(db, *queue[i].table, queue[i].values))
                        ++imported;
                    else
                        ++skipped;
                }
            });
            result.importedRows += imported;
            result.skippedRows += skipped;
            committed(queue, start, end);
        }
    } catch (const std::exception& error) {
        if (options.transaction || !current)
            throw;
        const QString& table = current->table->name;
        const auto [done, of] = tables[table];
        throw BackupImportInterrupted(QStringLiteral("Imported %1 of %2 rows of %3 before: %4")
                                          .arg(done)
                                          .arg(of)
                                          .arg(table, errorText(error)),
                                      result, std::current_exception());
    }
}

// Why a preference value is not taken, or none. A huge entry would slow every later preference
// write, since the store is one file written whole.
std::optional<QString> preferenceRefusal(const json& value)
{
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return QStringLiteral("holds an integer too large to store");
    const size_t size = value.is_string() ? value.get_ref<const std::string&>().size() : value.dump().size();
    if (size > kPreferenceValueLimit)
        return QStringLiteral("is larger than 64 KB");
    return std::nullopt;
}

void applyPreferences(UserDataBackupService& service, const json& entries, bool overwritePreferences,
                      const UserDataBackupService::ImportOptions& options, UserDataBackupImportResult& result)
{
    const UserDataGuard& requireCurrent = options.requireCurrent;
    const bool snapshotMode = options.transaction != nullptr;
    Preferences& prefs = service.preferences();
    callGuard(requireCurrent);
    if (!entries.is_object())
        return;
    for (const auto& [rawKey, value] : entries.items()) {
        const QString key = qstr(rawKey);
        if (!UserDataBackupService::isExportablePreference(key)) {
            ++result.skippedPreferences;
            continue;
        }
        if (!overwritePreferences && key != QLatin1String(UserDataBackupService::kFavoritesKey)
            && prefs.contains(key)) {
            ++result.skippedPreferences;
            continue;
        }
        if (const auto why = preferenceRefusal(value)) {
            if (snapshotMode)
                throw BackupStateError(QStringLiteral("Account snapshot preference restore failed"));
            ++result.skippedPreferences;
            result.skippedInvalid.push_back(
                {QStringLiteral("preferences"), quoteForMessage(key) + QLatin1Char(' ') + *why, 1});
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

} // namespace

UserDataBackupImportResult UserDataBackupService::importCore(const QString& source, bool importScoring,
                                                             bool overwritePreferences, const ImportOptions& options)
{
    callGuard(options.requireCurrent);
    sql::Database& db = options.transaction ? *options.transaction : m_database.database();
    UserDataBackupImportResult result;
    PreparedImport prepared = prepareImport(db, source, importScoring, options.transaction != nullptr, result);
    applyRows(db, prepared, options, m_batchSize, result, {});
    applyPreferences(*this, prepared.preferences, overwritePreferences, options, result);
    return result;
}

UserDataBackupImportResult UserDataBackupService::importFromJsonString(const QString& source,
                                                                       bool overwritePreferences)
{
    return m_database.mutateUserScopedStorage(
        [&] { return importCore(source, true, overwritePreferences, ImportOptions{}); });
}

QCoro::Task<UserDataBackupImportResult> UserDataBackupService::importInBackground(QString pathOrDocument,
                                                                                  bool overwritePreferences,
                                                                                  BackupImportProgressFn progress)
{
    UserDatabase::UserScopedMutation mutation(m_database);
    // The worker's own connection, opened here once the schema is in place; it takes the main
    // connection's journal, durability and busy timeout.
    if (!m_worker)
        m_worker = std::make_unique<DbWorker>(m_database.openConnection());
    // Progress crosses back to this thread through `relay`, which outlives the job.
    QObject relay;
    BackupImportProgressFn relayed;
    if (progress) {
        relayed = [target = &relay, progress](const BackupImportProgress& reached) {
            QMetaObject::invokeMethod(target, [progress, reached] { progress(reached); }, Qt::QueuedConnection);
        };
    }
    struct Outcome {
        UserDataBackupImportResult result;
        json preferences;
    };
    const int batchSize = m_batchSize;
    Outcome outcome = co_await m_worker->run([pathOrDocument, relayed, batchSize](sql::Database& db) {
        Outcome out;
        const QString document = readUserDataBackupFileIfExists(pathOrDocument).value_or(pathOrDocument);
        PreparedImport prepared = prepareImport(db, document, true, false, out.result);
        applyRows(db, prepared, ImportOptions{}, batchSize, out.result, relayed);
        out.preferences = std::move(prepared.preferences);
        return out;   // the parsed document is freed here, on the worker
    });
    QCoreApplication::sendPostedEvents(&relay);
    // The store belongs to this thread: the entries are written here, after the rows.
    applyPreferences(*this, outcome.preferences, overwritePreferences, ImportOptions{}, outcome.result);
    co_return outcome.result;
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
