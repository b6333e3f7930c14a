#include "data/app_database.h"

#include "platform/assets/asset_bundle.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <stdexcept>

namespace zyv {

namespace {

bool hasAll(const std::vector<QString>& present, std::initializer_list<const char*> wanted)
{
    const QSet<QString> names(present.begin(), present.end());
    for (const char* name : wanted) {
        if (!names.contains(QLatin1String(name)))
            return false;
    }
    return true;
}

// Everything this build reads without checking first. Any gap means the copy is stale.
bool schemaIsCurrent(sql::Database& db)
{
    if (!hasAll(db.tableColumns(QStringLiteral("lexicon_entries")), {"root", "syn_pattern", "dia_pattern", "lxx"}))
        return false;
    // One such entry is enough, and this runs at every start before the first chapter is read:
    // the search stops at the first row rather than counting the whole lexicon.
    const auto any = db.queryOne(QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM lexicon_entries WHERE corpus_id = 1 AND syn_pattern IS NOT NULL "
        "AND TRIM(syn_pattern) <> '' AND dia_pattern IS NOT NULL AND TRIM(dia_pattern) <> '') AS present"));
    if (!any || any->isNull(QStringLiteral("present")) || any->integer(QStringLiteral("present")) == 0)
        return false;

    std::vector<QString> tables;
    for (const auto& row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        tables.push_back(row.text(QStringLiteral("name")));
    if (!hasAll(tables, {"languages", "text_versions", "corpus_text_versions", "bible_verses", "bible_verse_fts",
                         "verse_word_fts", "version_sources", "version_source_verses", "version_source_tokens",
                         "version_verse_mappings", "lexicon_search_terms"}))
        return false;
    if (!hasAll(db.tableColumns(QStringLiteral("verse_words")),
                {"normalized_original", "normalized_ketiv", "normalized_gloss", "normalized_morphology"}))
        return false;
    if (!hasAll(db.tableColumns(QStringLiteral("bible_verses")),
                {"web_text", "kjv_text", "original_text", "normalized_web", "normalized_kjv", "normalized_original"}))
        return false;
    if (!hasAll(db.tableColumns(QStringLiteral("languages")), {"label_color"}))
        return false;
    if (!hasAll(db.tableColumns(QStringLiteral("text_versions")), {"default_color", "label_color"}))
        return false;
    return hasAll(db.tableColumns(QStringLiteral("morph_code_interpreter")),
                  {"source_system", "raw_code", "language_code", "part_of_speech_code", "proper_type_code",
                   "is_proper_name", "is_location", "is_person"});
}

std::unique_ptr<sql::Database> openReadOnly(const QString& path, bool untrusted)
{
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly, untrusted});
    // Search results live in temporary tables of this connection; kept in memory they never touch
    // a temporary file.
    db->exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // Searches walk far more of the file than the default 2 MB page cache holds, and every page it
    // misses is a read call and a copy. The bundled corpus is read through a memory map (the pages
    // stay in the system's file cache, shared); a downloaded one, which another process could cut
    // short under the map, gets a larger cache of its own instead.
    if (untrusted)
        db->query(QStringLiteral("PRAGMA cache_size=-65536"));
    else
        db->query(QStringLiteral("PRAGMA mmap_size=2147418112"));
    // A downloaded file is outside input: its schema may not call functions or run triggers with
    // side effects on our behalf.
    if (untrusted)
        db->exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    return db;
}

std::unique_ptr<sql::Database> openDownloadedDatabase(const std::optional<LocalResourceVersion>& record)
{
    if (!record)
        return nullptr;
    if (AppDatabase::downloadedResourceIsOlderThanBundled(record->version))
        return nullptr;
    const auto path = installedFileOf(record);
    if (!path)
        return nullptr;
    try {
        if (AppDatabase::needsAssetRefresh(*path, false, true))
            return nullptr;
        return openReadOnly(*path, true);
    } catch (const sql::SqliteError&) {
        return nullptr;
    }
}

// Runs on the corpus worker thread: the file work stays off the UI thread.
std::unique_ptr<sql::Database> openCorpus(const std::optional<LocalResourceVersion>& record,
                                          const QString& installedPath)
{
    if (auto downloaded = openDownloadedDatabase(record))
        return downloaded;
    if (!QFileInfo::exists(installedPath) || AppDatabase::needsAssetRefresh(installedPath, true))
        AppDatabase::copyAssetDatabase(installedPath);
    return openReadOnly(installedPath, false);
}

void commitOrThrow(QSaveFile& file)
{
    if (!file.commit())
        throw CorpusFileError("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

AppDatabase::AppDatabase(Options options) : m_options(std::move(options)) {}

PendingCorpusConnection AppDatabase::pendingDatabase()
{
    if (m_current.isValid() && !m_current.failed())
        return m_current;
    ++m_openings;
    m_current = PendingCorpusConnection(openWithRootRegister(m_options));
    return m_current;
}

void AppDatabase::stopRunningJobs()
{
    if (auto connection = m_current.peek(); connection && *connection)
        (*connection)->stopAndWait();
}

QCoro::Task<CorpusConnection> AppDatabase::database()
{
    return pendingDatabase().get();
}

QCoro::Task<CorpusConnection> AppDatabase::openWithRootRegister(Options options)
{
    // The user database belongs to the UI thread: read the record here, do the rest on the worker.
    std::optional<LocalResourceVersion> record;
    if (options.downloadedRecord)
        record = options.downloadedRecord();
    const QString path = installedPath();
    auto worker = std::make_shared<DbWorker>([record, path]() { return openCorpus(record, path); });
    // The first job opens the connection; an opening that throws leaves the worker unused.
    co_await worker->run([](sql::Database&) {});
    if (options.attachRootRegister)
        options.attachRootRegister(worker);   // a throw drops (closes) the connection
    co_return worker;
}

QString AppDatabase::installedPath()
{
    return AppPaths::join(AppPaths::documentsDir(), QLatin1String(kFileName));
}

QString AppDatabase::localMetadataFile(const QString& databasePath)
{
    return databasePath + QStringLiteral(".metadata.json");
}

bool AppDatabase::needsAssetRefresh(const QString& path, bool checkBundledMetadata, bool untrusted)
{
    try {
        bool current = false;
        {
            auto db = openReadOnly(path, untrusted);   // closed when this scope ends, whatever happens
            current = schemaIsCurrent(*db);
        }
        if (!current)
            return true;
        return checkBundledMetadata && metadataDiffersFromBundled(path);
    } catch (const sql::SqliteError&) {
        return true;
    }
}

bool AppDatabase::metadataDiffersFromBundled(const QString& databasePath)
{
    try {
        QFile sidecar(localMetadataFile(databasePath));
        if (!sidecar.exists() || !sidecar.open(QIODevice::ReadOnly))
            return true;
        const auto local = jsonutil::tryParse(sidecar.readAll());
        const auto bundled = jsonutil::tryParse(AssetBundle::load(QLatin1String(kAssetMetadata)));
        if (!local || !bundled)
            return true;
        return jsonutil::compact(*local) != jsonutil::compact(*bundled);
    } catch (const std::exception&) {
        return true;
    }
}

bool AppDatabase::downloadedResourceIsOlderThanBundled(const std::optional<QString>& revision)
{
    if (!revision)
        return false;
    const QString trimmed = revision->trimmed();
    if (trimmed.isEmpty())
        return false;
    try {
        const json meta = jsonutil::parse(AssetBundle::load(QLatin1String(kAssetMetadata)));
        if (!meta.is_object())
            return false;
        if (auto it = meta.find("supersedesRevisions"); it != meta.end() && !it->is_null()) {
            for (const auto& superseded : it->get_ref<const json::array_t&>()) {
                if (QString::fromStdString(superseded.get<std::string>()) == trimmed)
                    return true;
            }
        }
        const auto source = meta.find("sourceRevision");
        if (source == meta.end() || source->is_null())
            return false;
        QString bundled = jsonutil::toQString(*source).trimmed();
        if (bundled.isEmpty())
            return false;
        static const QRegularExpression datePrefix(QStringLiteral("^[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"));
        if (datePrefix.match(bundled).hasMatch())
            bundled = bundled.left(10);
        // Plain code-unit order: a later date, or the same date with a suffix, is not older.
        return QString::compare(trimmed, bundled, Qt::CaseSensitive) < 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<sql::Database> AppDatabase::openCorpusFile(const QString& path, bool untrusted)
{
    return openReadOnly(path, untrusted);
}

void AppDatabase::copyAssetDatabase(const QString& databasePath)
{
    const QString assetKey = QLatin1String(kAssetDatabase);
    if (!AssetBundle::exists(assetKey))
        throw AssetNotFound(assetKey);
    QFile source(AssetBundle::pathOf(assetKey));
    if (!source.open(QIODevice::ReadOnly))
        throw AssetNotFound(assetKey);

    // Written beside the target and renamed into place: an interrupted copy never leaves a torn file.
    QSaveFile target(databasePath);
    if (!target.open(QIODevice::WriteOnly))
        throw CorpusFileError("cannot write " + databasePath.toStdString() + ": " + target.errorString().toStdString());
    constexpr qint64 kChunk = 4 * 1024 * 1024;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(kChunk);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError)
            throw CorpusFileError("cannot read " + assetKey.toStdString());
        if (target.write(buffer) != buffer.size())
            throw CorpusFileError("cannot write " + databasePath.toStdString());
    }
    commitOrThrow(target);

    // The sidecar comes second, so an interrupted copy leaves none (or an old one) and is redone.
    const QByteArray metadata = AssetBundle::load(QLatin1String(kAssetMetadata));
    QSaveFile sidecar(localMetadataFile(databasePath));
    if (!sidecar.open(QIODevice::WriteOnly))
        throw CorpusFileError("cannot write " + sidecar.fileName().toStdString());
    sidecar.write(metadata);
    commitOrThrow(sidecar);
}

} // namespace zyv
