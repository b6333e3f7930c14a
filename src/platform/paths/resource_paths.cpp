#include "platform/paths/resource_paths.h"

#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace zyv {

namespace {
// The cleaned absolute path with its deepest existing ancestor made canonical, so that a link
// anywhere along the way is followed, while a path not created yet still compares by its text.
QString resolved(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    QString existing = cleaned;
    QStringList rest;
    while (!existing.isEmpty()) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            // A dangling link resolves to nothing: it cannot be shown to stay inside.
            if (canonical.isEmpty())
                return {};
            QString out = canonical;
            for (auto it = rest.crbegin(); it != rest.crend(); ++it)
                out = QDir(out).filePath(*it);
            return QDir::cleanPath(out);
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        rest << existing.mid(slash + 1);
        existing = existing.left(slash);
    }
    return cleaned;
}
} // namespace

QString resourcesRootDir() { return AppPaths::join(AppPaths::applicationSupportDir(), QStringLiteral("zyv_resources")); }

bool pathLiesInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
        return false;
    const QString target = resolved(path);
    const QString root = resolved(folder);
    if (target.isEmpty() || root.isEmpty())
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return target.startsWith(prefix) && target.size() > prefix.size();
}

bool isInsideResourcesRoot(const QString& path) { return pathLiesInside(path, resourcesRootDir()); }

std::optional<QString> existingResourceFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return path;
}

bool resourcePathExistsNow(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();   // a dangling link still exists
}

} // namespace zyv
