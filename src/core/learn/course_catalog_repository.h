#pragma once

#include "core/learn/course_models.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ResourceDownloadService;
class ResourceResolver;
class ResourceVersionRepository;
class UpdateCheckService;

inline const QString kCoursePackResourceId = QStringLiteral("zyv-course-pack.json");
inline const QString kCoursePackAssetKey = QStringLiteral("server/content/course_packs/zyv-course-pack.json");

// The course catalog that every screen listing courses asks.
class CourseCatalogRepository {
public:
    virtual ~CourseCatalogRepository() = default;
    // In pack order; may throw (the resource store failing, for example).
    virtual QCoro::Task<std::vector<CourseMetadata>> courses() = 0;
};

// The five playlist courses that stand in when no pack yields a course.
std::vector<CourseMetadata> builtInCourseCatalog();

// The application's asset copy of the pack, else the built-in list. Never fails, never empty.
class SeedCourseCatalogRepository final : public CourseCatalogRepository {
public:
    // `packPath` replaces the asset file (tests); empty reads the asset.
    explicit SeedCourseCatalogRepository(QString packPath = {}) : m_packPath(std::move(packPath)) {}

    QCoro::Task<std::vector<CourseMetadata>> courses() override;
    std::vector<CourseMetadata> coursesNow() const;

private:
    QString m_packPath;
};

// The installed pack resource, installing a newer one first when the manifest offers it; the seed
// repository when nothing installed yields a course. Keeps no cache: each call reads again.
class ResourceBackedCourseCatalogRepository final : public CourseCatalogRepository {
public:
    ResourceBackedCourseCatalogRepository(ResourceResolver& resolver, SeedCourseCatalogRepository seed,
                                          UpdateCheckService& updates, ResourceDownloadService& downloads,
                                          ResourceVersionRepository& versions)
        : m_resolver(resolver), m_seed(std::move(seed)), m_updates(updates), m_downloads(downloads),
          m_versions(versions)
    {
    }

    QCoro::Task<std::vector<CourseMetadata>> courses() override;

private:
    QCoro::Task<> installCurrentCoursePackIfAvailable();

    ResourceResolver& m_resolver;
    SeedCourseCatalogRepository m_seed;
    // Expires with the repository: a read still waiting on the network when the application's
    // services go down must not touch them (or this) when it resumes.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QString m_resourceId = kCoursePackResourceId;
    UpdateCheckService& m_updates;
    ResourceDownloadService& m_downloads;
    ResourceVersionRepository& m_versions;
};

std::shared_ptr<CourseCatalogRepository> buildCourseCatalogRepository(ResourceResolver& resolver,
                                                                      ResourceDownloadService& downloads,
                                                                      ResourceVersionRepository& versions,
                                                                      UpdateCheckService& updates);

// The file's whole text as UTF-8, or none when no file is there.
std::optional<QString> readCoursePackFileIfExists(const QString& path);

// The courses of a pack document's text; throws on bad JSON or an unreadable pack.
std::vector<CourseMetadata> coursesFromPackText(const QByteArray& utf8);

} // namespace zyv
