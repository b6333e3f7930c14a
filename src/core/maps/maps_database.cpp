#include "core/maps/maps_database.h"

#include "platform/assets/asset_bundle.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <map>

namespace zyv {

namespace {

using MapsMetadata = std::map<QString, QString>;

MapsMetadata assetMapsMetadata()
{
    const json doc = jsonutil::parse(AssetBundle::load(QLatin1String(MapsDatabase::kAssetMetadata)));
    if (!doc.is_object())
        throw std::runtime_error("maps metadata is not a JSON object");
    MapsMetadata out;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_null())
            out[QString::fromStdString(key)] = jsonutil::toQString(value);
    }
    return out;
}

std::optional<QString> metadataValue(const MapsMetadata& meta, const char* key)
{
    const auto it = meta.find(QLatin1String(key));
    return it == meta.end() ? std::nullopt : std::optional<QString>(it->second);
}

bool hasMapSchema(sql::Database& db)
{
    // Every table the queries read (the descriptors and the full-text index are optional): a copy
    // with the right metadata and a table missing would show no markers and say nothing.
    static const QStringList required = {
        QStringLiteral("map_metadata"), QStringLiteral("map_entities"), QStringLiteral("map_entity_timeline"),
        QStringLiteral("map_entity_relationships"), QStringLiteral("map_person_relationships"),
        QStringLiteral("map_person_details"), QStringLiteral("map_event_participants"),
        QStringLiteral("map_entity_strongs"), QStringLiteral("map_entity_aliases"), QStringLiteral("map_entity_references"),
        QStringLiteral("map_entity_claims"), QStringLiteral("map_viewpoints"), QStringLiteral("map_geometry"),
        QStringLiteral("map_entity_redirects"), QStringLiteral("map_entity_links"), QStringLiteral("map_entity_occurrences"),
        QStringLiteral("map_concordance"), QStringLiteral("map_sources"), QStringLiteral("map_record_sources"),
        QStringLiteral("map_record_provenance")};
    QSet<QString> present;
    for (const auto& row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        present.insert(row.text(QStringLiteral("name")));
    for (const QString& table : required)
        if (!present.contains(table))
            return false;
    return true;
}

// Damaged pages behind readable metadata: the whole file is checked (a few milliseconds for the
// shipped copy; this runs on the maps worker, once per opening).
bool isIntact(sql::Database& db)
{
    const auto row = db.queryOne(QStringLiteral("PRAGMA integrity_check(1)"));
    return row && row->value(QStringLiteral("integrity_check")).toString() == QLatin1String("ok");
}

MapsMetadata databaseMapsMetadata(sql::Database& db)
{
    MapsMetadata out;
    for (const auto& row : db.query(QStringLiteral("SELECT key, value FROM map_metadata"))) {
        if (row.isNull(QStringLiteral("key")) || row.isNull(QStringLiteral("value")))
            continue;
        out[row.value(QStringLiteral("key")).toString()] = row.value(QStringLiteral("value")).toString();
    }
    return out;
}

std::unique_ptr<sql::Database> openMapsReadOnly(const QString& path, bool untrusted)
{
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly, untrusted});
    // A downloaded file is outside input: its schema may not run functions on our behalf.
    if (untrusted)
        db->exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    return db;
}

std::optional<QString> revisionDate(const QString& version)
{
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"));
    const auto m = date.match(version);
    return m.hasMatch() ? std::optional<QString>(m.captured(0)) : std::nullopt;
}

// Runs on the worker thread once the UI thread has read the record and resolved its file.
std::unique_ptr<sql::Database> openChosenMaps(const std::optional<QString>& downloadedFile)
{
    if (downloadedFile) {
        try {
            if (MapsDatabase::isUsableMapDatabase(*downloadedFile))
                return openMapsReadOnly(*downloadedFile, true);
        } catch (const sql::SqliteError&) {
            // unreadable download: the documents copy serves
        }
    }
    const QString path = MapsDatabase::documentsPath();
    if (!QFileInfo(path).isFile() || MapsDatabase::needsBundledAssetRefresh(path))
        MapsDatabase::copyAssetDatabase(path);
    return openMapsReadOnly(path, false);
}

QCoro::Task<std::optional<QString>> downloadedMapsFile(MapsDatabase::Options options)
{
    if (!options.downloadedRecord || !options.resolveLocalPath)
        co_return std::nullopt;
    // An unreadable record says nothing about the download's age; resolving its file below reads
    // it again, and that failure reaches the caller.
    try {
        const auto record = options.downloadedRecord();
        if (!record || MapsDatabase::downloadedIsOlderThanAsset(record->version))
            co_return std::nullopt;
    } catch (const std::exception&) {
    }
    co_return co_await options.resolveLocalPath(QString::fromLatin1(MapsDatabase::kResourceId));
}

} // namespace

MapsDatabase::MapsDatabase(Options options) : m_options(std::move(options)) {}

MapsDatabase::~MapsDatabase()
{
    // A query still running would outlive the connection's owner otherwise.
    if (!m_current.isValid())
        return;
    if (auto worker = m_current.peek(); worker && *worker)
        (*worker)->stopAndWait();
}

QString MapsDatabase::documentsPath()
{
    return AppPaths::join(AppPaths::documentsDir(), QLatin1String(kFileName));
}

QCoro::Task<MapsConnection> MapsDatabase::database()
{
    if (!m_current.isValid() || m_current.failed())
        m_current = SharedTask<MapsConnection>(open(m_options));
    return m_current.get();
}

QCoro::Task<> MapsDatabase::close()
{
    if (!m_current.isValid())
        co_return;
    // Forgotten first: a `database` call from here on opens afresh, never this connection.
    const SharedTask<MapsConnection> closing = std::move(m_current);
    m_current = {};
    MapsConnection worker;
    try {
        worker = co_await closing.get();
    } catch (...) {
        co_return;   // it never opened: nothing to close
    }
    if (worker)
        co_await runOffThread([worker] { worker->close(); });
}

QCoro::Task<MapsConnection> MapsDatabase::open(Options options)
{
    const auto downloaded = co_await downloadedMapsFile(options);
    auto worker = std::make_shared<DbWorker>([downloaded] { return openChosenMaps(downloaded); });
    // The first job opens the connection; an opening that throws leaves the worker unused.
    co_await worker->run([](sql::Database&) {});
    co_return worker;
}

bool MapsDatabase::isUsableMapDatabase(const QString& path)
{
    try {
        auto db = openMapsReadOnly(path, true);
        if (!hasMapSchema(*db) || !isIntact(*db))
            return false;
        const auto meta = databaseMapsMetadata(*db);
        const auto revision = metadataValue(meta, "content_revision");
        return metadataValue(meta, "schema_version") == QStringLiteral("1") && revision && !revision->isEmpty();
    } catch (const sql::SqliteError&) {
        return false;
    }
}

bool MapsDatabase::needsBundledAssetRefresh(const QString& path)
{
    MapsMetadata local;
    try {
        auto db = openMapsReadOnly(path, false);
        if (!hasMapSchema(*db) || !isIntact(*db))
            return true;
        local = databaseMapsMetadata(*db);
    } catch (const sql::SqliteError&) {
        return true;
    }
    const MapsMetadata bundled = assetMapsMetadata();
    if (metadataValue(local, "schema_version") != metadataValue(bundled, "schema_version"))
        return true;
    return metadataValue(local, "content_revision") != metadataValue(bundled, "content_revision");
}

bool MapsDatabase::downloadedIsOlderThanAsset(const QString& version)
{
    try {
        const auto installed = revisionDate(version);
        const auto bundled = revisionDate(metadataValue(assetMapsMetadata(), "sourceRevision").value_or(QString()));
        return installed && bundled && *installed < *bundled;
    } catch (const std::exception&) {
        return false;
    }
}

void MapsDatabase::copyAssetDatabase(const QString& path)
{
    const QByteArray bytes = AssetBundle::load(QLatin1String(kAssetDatabase));
    // Written beside the target and renamed into place: an interrupted copy never leaves a torn
    // file that a later start would take for current.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + target.errorString().toStdString());
}

} // namespace zyv
