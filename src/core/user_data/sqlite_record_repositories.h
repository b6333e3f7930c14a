/*
 * Declares the SQLite repositories for achievements, context achievements, bookmarks, the cached
 * profile and resource versions. Each keeps only a reference to the user database and asks it for
 * the connection on every call, so that database must outlive the repository. The cached profile
 * has no interface above it; its own virtual methods take that place.
 */
#pragma once

#include "core/user_data/cached_account_profile.h"
#include "core/user_data/user_data_repositories.h"

namespace zyv {

class SqliteAchievementRepository final : public AchievementRepository {
public:
    explicit SqliteAchievementRepository(UserDatabase& db) : m_db(db) {}
    std::optional<UserAchievement> achievement(const QString& achievementId) override;
    std::vector<UserAchievement> achievements() override;
    // False means that an unlock time was already stored, not that something failed; failures and
    // a refusing guard come out as exceptions.
    bool unlockAchievementGuarded(const UserAchievement& achievement, const UserDataGuard& guard) override;

private:
    UserDatabase& m_db;
};

class SqliteContextAchievementRepository final : public ContextAchievementRepository {
public:
    explicit SqliteContextAchievementRepository(UserDatabase& db) : m_db(db) {}
    std::vector<UserContextAchievement> contextAchievements() override;

private:
    UserDatabase& m_db;
};

class SqliteBookmarkRepository final : public BookmarkRepository {
public:
    explicit SqliteBookmarkRepository(UserDatabase& db) : m_db(db) {}
    std::vector<UserBookmark> bookmarks() override;

private:
    UserDatabase& m_db;
};

// The one cached profile row of the signed-in account.
class SqliteCachedAccountProfileRepository {
public:
    explicit SqliteCachedAccountProfileRepository(UserDatabase& db) : m_db(db) {}
    // Virtual because the methods can be overridden, so a derived object may be deleted through
    // this type.
    virtual ~SqliteCachedAccountProfileRepository() = default;
    virtual std::optional<CachedAccountProfile> cachedAccountProfile();
    virtual void saveCachedAccountProfile(const CachedAccountProfile& profile);
    virtual void clearCachedAccountProfile();

private:
    UserDatabase& m_db;
};

// A row of resource_versions as the repository reads it (also how an imported row is judged).
LocalResourceVersion resourceVersionFromRow(const sql::Row& row);

class SqliteResourceVersionRepository final : public ResourceVersionRepository {
public:
    explicit SqliteResourceVersionRepository(UserDatabase& db) : m_db(db) {}
    std::optional<LocalResourceVersion> resourceVersion(const QString& resourceId) override;
    std::vector<LocalResourceVersion> resourceVersions() override;
    // Reading a version does not give back its type, so the caller has to know it when saving.
    void saveResourceVersion(const LocalResourceVersion& version, const QString& resourceType) override;
    // Throws MissingResourceTypeError for a version without an entry in resourceTypes; entries for
    // other ids are ignored.
    void saveResourceVersionBatch(const std::vector<LocalResourceVersion>& versions,
                                  const QHash<QString, QString>& resourceTypes) override;
    void deleteResourceVersion(const QString& resourceId) override;

private:
    UserDatabase& m_db;
};

// A resource version whose type the batch was not given.
class MissingResourceTypeError : public std::runtime_error {
public:
    // The message holds the id as UTF-8, since runtime_error takes no QString.
    explicit MissingResourceTypeError(const QString& resourceId)
        : std::runtime_error("no resource type for " + resourceId.toStdString())
    {
    }
};

} // namespace zyv
