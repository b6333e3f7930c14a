/*
 * Stores achievements, the cached account profile and resource versions, and lists context
 * achievements and bookmarks. Most reads go through readOne and readAll; resource versions have
 * their own pair of converters, because their type travels beside the record and not in it. Two
 * writes need a transaction: unlocking, which looks at the stored row before it writes, and the
 * batch save, whose rows belong together.
 */
#include "core/user_data/sqlite_record_repositories.h"

#include "core/user_data/sqlite_progress_repositories.h"
#include "platform/sqlite/database.h"

namespace zyv {

using detail::readAll;
using detail::readOne;

namespace {

const QString kAchievements = QStringLiteral("achievements");
const QString kCachedProfile = QStringLiteral("cached_account_profile");
const QString kResourceVersions = QStringLiteral("resource_versions");

} // namespace

// The resource_type column is not carried over, so whoever saves the result again has to supply
// the type.
LocalResourceVersion resourceVersionFromRow(const sql::Row& row)
{
    LocalResourceVersion v;
    v.resourceId = rowfields::requireText(row, "resource_id");
    v.version = rowfields::requireText(row, "version");
    v.checksum = rowfields::requireText(row, "checksum");
    v.localPath = rowfields::requireText(row, "local_path");
    v.updatedAt = rowfields::requireTime(row, "updated_at");
    return v;
}

namespace {

// Counterpart of resourceVersionFromRow(), with the type added. The time goes through timeValue()
// so that requireTime() can read it back.
ColumnValues resourceVersionRow(const LocalResourceVersion& v, const QString& resourceType)
{
    return {{QStringLiteral("resource_id"), v.resourceId},
            {QStringLiteral("resource_type"), resourceType},
            {QStringLiteral("version"), v.version},
            {QStringLiteral("checksum"), v.checksum},
            {QStringLiteral("local_path"), v.localPath},
            {QStringLiteral("updated_at"), rowfields::timeValue(v.updatedAt)}};
}

} // namespace

// Strips white space at both ends and upper-cases the rest: " g3056 " becomes "G3056". Inner
// spaces and leading zeros stay, so "g0025" and "g25" remain different keys.
QString normalizeStrongsKey(const QString& key) { return key.trimmed().toUpper(); }

// Achievements

std::optional<UserAchievement> SqliteAchievementRepository::achievement(const QString& achievementId)
{
    return readOne<UserAchievement>(m_db.database(),
                                    QStringLiteral("SELECT * FROM achievements WHERE achievement_id=? LIMIT 1"),
                                    {achievementId});
}

std::vector<UserAchievement> SqliteAchievementRepository::achievements()
{
    return readAll<UserAchievement>(m_db.database(), QStringLiteral("SELECT * FROM achievements ORDER BY updated_at DESC"));
}

// Returns true only if this call wrote the row. No row, or a row whose unlocked_at is null, is
// written; a row with an unlock time is left alone and gives false.
bool SqliteAchievementRepository::unlockAchievementGuarded(const UserAchievement& achievement,
                                                           const UserDataGuard& guard)
{
    guard();
    sql::Database& db = m_db.database();
    bool stored = false;
    db.transaction([&] {
        guard();
        // Only the one column is fetched, as a raw row, so the decision does not depend on the
        // rest of the record being readable.
        const auto existing = db.queryOne(
            QStringLiteral("SELECT unlocked_at FROM achievements WHERE achievement_id=? LIMIT 1"),
            {achievement.achievementId});
        guard();
        if (existing && !existing->isNull(QStringLiteral("unlocked_at")))
            return;   // the first unlock time stays
        // Replaces the whole row, so progress stored without an unlock time gives way to the
        // title, description and times passed in.
        rowfields::insertRow(db, kAchievements, achievement.toMap(), true);
        guard();
        stored = true;
    });
    return stored;
}

// Context achievements and bookmarks

std::vector<UserContextAchievement> SqliteContextAchievementRepository::contextAchievements()
{
    // Achievements earned at the same moment are ordered by their last update.
    return readAll<UserContextAchievement>(
        m_db.database(), QStringLiteral("SELECT * FROM context_achievements ORDER BY earned_at DESC, updated_at DESC"));
}

std::vector<UserBookmark> SqliteBookmarkRepository::bookmarks()
{
    return readAll<UserBookmark>(m_db.database(), QStringLiteral("SELECT * FROM bookmarks ORDER BY updated_at DESC"));
}

// Cached account profile

std::optional<CachedAccountProfile> SqliteCachedAccountProfileRepository::cachedAccountProfile()
{
    // The table is used as a single slot under the id "default"; clearCachedAccountProfile()
    // empties that same slot.
    return readOne<CachedAccountProfile>(
        m_db.database(), QStringLiteral("SELECT * FROM cached_account_profile WHERE profile_id=? LIMIT 1"),
        {QStringLiteral("default")});
}

void SqliteCachedAccountProfileRepository::saveCachedAccountProfile(const CachedAccountProfile& profile)
{
    rowfields::insertRow(m_db.database(), kCachedProfile, profile.toMap(), true);
}

void SqliteCachedAccountProfileRepository::clearCachedAccountProfile()
{
    // With no such row the statement deletes nothing, so clearing twice does no harm.
    m_db.database().exec(QStringLiteral("DELETE FROM cached_account_profile WHERE profile_id=?"),
                         {QStringLiteral("default")});
}

// Resource versions

std::optional<LocalResourceVersion> SqliteResourceVersionRepository::resourceVersion(const QString& resourceId)
{
    // Converted by resourceVersionFromRow() and not by a fromMap(), which is why readOne is not
    // used.
    if (auto row = m_db.database().queryOne(
            QStringLiteral("SELECT * FROM resource_versions WHERE resource_id=? LIMIT 1"), {resourceId}))
        return resourceVersionFromRow(*row);
    return std::nullopt;
}

std::vector<LocalResourceVersion> SqliteResourceVersionRepository::resourceVersions()
{
    std::vector<LocalResourceVersion> out;
    // There is no catch here: a row that the converter rejects ends the call with its exception,
    // where readAll would skip it.
    for (const auto& row : m_db.database().query(QStringLiteral("SELECT * FROM resource_versions ORDER BY resource_id")))
        out.push_back(resourceVersionFromRow(row));
    return out;
}

void SqliteResourceVersionRepository::saveResourceVersion(const LocalResourceVersion& version,
                                                          const QString& resourceType)
{
    rowfields::insertRow(m_db.database(), kResourceVersions, resourceVersionRow(version, resourceType), true);
}

// Each version needs an entry in resourceTypes, even if its row is already stored. If the third of
// three has none, the exception leaves the transaction after two inserts, so those two are not a
// finished batch.
void SqliteResourceVersionRepository::saveResourceVersionBatch(const std::vector<LocalResourceVersion>& versions,
                                                               const QHash<QString, QString>& resourceTypes)
{
    sql::Database& db = m_db.database();
    db.transaction([&] {
        for (const auto& version : versions) {
            // Looking for the entry itself tells a missing type from one that is present but
            // empty.
            const auto type = resourceTypes.constFind(version.resourceId);
            if (type == resourceTypes.constEnd())
                throw MissingResourceTypeError(version.resourceId);
            rowfields::insertRow(db, kResourceVersions, resourceVersionRow(version, *type), true);
        }
    });
}

void SqliteResourceVersionRepository::deleteResourceVersion(const QString& resourceId)
{
    // An unknown id matches no row and is not reported.
    m_db.database().exec(QStringLiteral("DELETE FROM resource_versions WHERE resource_id=?"), {resourceId});
}

} // namespace zyv
