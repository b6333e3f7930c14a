/*
 * Finds the list of courses by falling back step by step: the installed pack, then the
 * application's asset copy, then the built-in playlist courses.
 * ResourceBackedCourseCatalogRepository::courses() first tries to install a newer pack, then
 * resolves and reads the installed file; both it and the seed repository pass the text through
 * coursesFromPackText. A pack that cannot be read or lists no course drops to the next step. A
 * failed update check or download does not stop the reading.
 */
#include "core/learn/course_catalog_repository.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/assets/asset_bundle.h"
#include "platform/records/pack_files.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLearn, "zyv.learn")

namespace zyv {

namespace {

CourseMetadata playlistCourse(const char* id, const char* title, const char* description, const char* lessonTitle,
                              const char* lessonDescription)
{
    // The playlist links are a deployment's setting; this build has no video service.
    const QString playlistUrl;
    CourseMetadata course;
    course.id = QString::fromUtf8(id);
    course.title = QString::fromUtf8(title);
    course.description = QString::fromUtf8(description);
    course.playlistUrl = playlistUrl;
    LessonMetadata lesson;
    lesson.id = QStringLiteral("playlist-overview");
    lesson.title = QString::fromUtf8(lessonTitle);
    lesson.description = QString::fromUtf8(lessonDescription);
    lesson.youtubeUrl = playlistUrl;
    course.lessons.push_back(std::move(lesson));
    return course;
}

// The fixed id matches exactly; other files match by name without regard to case, so
// "Hebrew-Course-2.json" is taken and "courses.zip" is not. The type is checked first, so a
// resource of another type is out whatever its name.
bool isCoursePackStatus(const ResourceUpdateStatus& status)
{
    if (status.remote.type != ResourceType::courseMetadata)
        return false;
    if (status.remote.id == kCoursePackResourceId)
        return true;
    const QString lower = status.remote.id.toLower();
    return lower.contains(u"course") && lower.endsWith(u".json");
}

// Puts the main pack first, then goes by id: "zyv-course-pack.json" comes before "a-course.json".
// Equal ids compare false both ways, which std::stable_sort requires.
bool compareCoursePackStatus(const ResourceUpdateStatus& a, const ResourceUpdateStatus& b)
{
    const bool aMain = a.remote.id == kCoursePackResourceId;
    const bool bMain = b.remote.id == kCoursePackResourceId;
    if (aMain != bMain)
        return aMain;
    return a.remote.id < b.remote.id;
}

} // namespace

std::vector<CourseMetadata> builtInCourseCatalog()
{
    return {
        playlistCourse("hebrew-getting-started", "Hebrew Getting Started",
                       "Foundational video lessons for beginning Hebrew.", "Open the Hebrew Getting Started playlist",
                       "Start this course from the first available playlist video."),
        playlistCourse("bible-read-along", "Bible Read-along Videos",
                       "Read biblical texts along with guided video support.", "Open the Bible Read-along playlist",
                       "Choose a read-along video from the current playlist."),
        playlistCourse("torah-portion-studies", "Torah Portion Studies", "Video studies organized around Torah portions.",
                       "Open the Torah Portion Studies playlist", "Select the relevant Torah portion video."),
        playlistCourse("haftarah-portion-studies", "Haftarah Portion Studies",
                       "Video studies organized around Haftarah readings.", "Open the Haftarah Portion Studies playlist",
                       "Select the relevant Haftarah portion video."),
        playlistCourse("psalms-studies", "Psalms Studies", "Video studies in the Psalms.",
                       "Open the Psalms Studies playlist", "Choose a Psalms study video from the playlist."),
    };
}

// Tells a missing file (no value) from one that is there but cannot be opened (an exception).
std::optional<QString> readCoursePackFileIfExists(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The file may have gone between the check above and the open; that still counts as
        // missing.
        if (!file.exists())
            return std::nullopt;
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    }
    file.close();
    return QString::fromUtf8(readPackFile(path, QStringLiteral("The course pack")));
}

std::vector<CourseMetadata> coursesFromPackText(const QByteArray& utf8)
{
    // A pack past the caps (huge texts, endless lists) is refused before the reader sees it: the
    // built-in courses stand in.
    if (utf8.size() > packlimits::kJsonFileBytes)
        throw PackLimitError(QStringLiteral("The course pack is larger than any pack holds."));
    // The length of texts and the number of entries are known only after parsing, so that check
    // sits between the parser and CoursePack::fromJson. The size check ahead of it bounds what the
    // parser takes on.
    const json doc = jsonutil::parse(utf8);
    requirePackJsonWithinCaps(doc, QStringLiteral("The course pack"), packlimits::kTextChars, packlimits::kEntries);
    return CoursePack::fromJson(doc).courses;
}

std::vector<CourseMetadata> SeedCourseCatalogRepository::coursesNow() const
{
    try {
        // A missing file at m_packPath becomes an empty text; that is not a JSON object, so it
        // ends in the built-in list like a damaged pack.
        const QByteArray text = m_packPath.isEmpty() ? AssetBundle::load(kCoursePackAssetKey)
                                                     : readCoursePackFileIfExists(m_packPath).value_or(QString()).toUtf8();
        auto courses = coursesFromPackText(text);
        // A valid pack without courses is passed over too, so the caller does not get an empty
        // list.
        if (!courses.empty())
            return courses;
    } catch (const std::exception& error) {
        qCDebug(lcLearn) << "Course pack asset is unreadable:" << error.what();
    }
    return builtInCourseCatalog();
}

QCoro::Task<std::vector<CourseMetadata>> SeedCourseCatalogRepository::courses()
{
    co_return coursesNow();
}

QCoro::Task<std::vector<CourseMetadata>> ResourceBackedCourseCatalogRepository::courses()
{
    // A weak copy in the coroutine's own frame, readable after the repository is gone. It has to
    // be checked after each co_await before a member is used; m_seed is a member too, hence the
    // built-in list on expiry.
    const std::weak_ptr<int> alive = m_alive;
    co_await installCurrentCoursePackIfAvailable();
    if (alive.expired())
        co_return builtInCourseCatalog();
    // A failing resolver reaches the caller.
    const auto path = co_await m_resolver.resolvedLocalPath(m_resourceId);
    if (alive.expired())
        co_return builtInCourseCatalog();
    if (!path) {
        qCDebug(lcLearn).noquote() << QStringLiteral("Missing installed course resource: ") + m_resourceId;
        co_return m_seed.coursesNow();
    }
    try {
        const auto text = readCoursePackFileIfExists(*path);
        if (!text)
            co_return m_seed.coursesNow();
        auto courses = coursesFromPackText(text->toUtf8());
        if (!courses.empty())
            co_return courses;
    } catch (const std::exception& error) {
        qCDebug(lcLearn).noquote() << QStringLiteral("Installed course resource is unreadable: ")
                                          + QString::fromUtf8(error.what());
    }
    co_return m_seed.coursesNow();
}

// Best effort: a std::exception is logged and swallowed, so that courses() goes on with what is
// installed. The candidates are tried in order until one succeeds.
QCoro::Task<> ResourceBackedCourseCatalogRepository::installCurrentCoursePackIfAvailable()
{
    const std::weak_ptr<int> alive = m_alive;
    try {
        auto statuses = co_await m_updates.checkForUpdates(m_versions.resourceVersions());
        if (alive.expired())
            co_return;
        std::erase_if(statuses, [](const ResourceUpdateStatus& status) { return !isCoursePackStatus(status); });
        std::stable_sort(statuses.begin(), statuses.end(), compareCoursePackStatus);
        for (const auto& status : statuses) {
            const bool wanted = co_await status.shouldDownload();
            if (alive.expired())
                co_return;
            if (!wanted)
                continue;
            // An inner try, so a failed download moves on to the next candidate; a throw from
            // shouldDownload() reaches the outer one and ends the loop.
            try {
                const auto installed = co_await m_downloads.downloadAndVerify(status.remote);
                if (alive.expired())
                    co_return;
                // Recorded only after downloadAndVerify has returned, so a failed download leaves
                // the stored versions as they were, and the next check starts from those.
                m_versions.saveResourceVersion(installed, wireName(ResourceType::courseMetadata));
                co_return;   // one pack per call
            } catch (const std::exception& error) {
                qCDebug(lcLearn) << "Course pack install failed:" << status.remote.id << error.what();
            }
        }
    } catch (const std::exception& error) {
        qCDebug(lcLearn) << "Course pack update check failed:" << error.what();
    }
}

// The argument order differs from the constructor's. The repository keeps references to the
// services, so they must stay alive while it is in use; the default seed reads the asset.
std::shared_ptr<CourseCatalogRepository> buildCourseCatalogRepository(ResourceResolver& resolver,
                                                                      ResourceDownloadService& downloads,
                                                                      ResourceVersionRepository& versions,
                                                                      UpdateCheckService& updates)
{
    return std::make_shared<ResourceBackedCourseCatalogRepository>(resolver, SeedCourseCatalogRepository(), updates,
                                                                    downloads, versions);
}

} // namespace zyv
