/*
 * Resolves asset keys to files under the data folder and reads them whole. Both load and exists
 * check the key before they touch the disk, and load answers a refused key and a file that will
 * not open with the same AssetNotFound.
 */
#include "platform/assets/asset_bundle.h"

#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv {

AssetNotFound::AssetNotFound(const QString& key)
    : std::runtime_error(("asset not found: " + key).toStdString())
{
}

namespace {
bool validKey(const QString& key)
{
    // Keys are relative paths inside the data folder; nothing may climb out of it.
    if (key.isEmpty() || QDir::isAbsolutePath(key))
        return false;
    const auto parts = key.split(QLatin1Char('/'));
    for (const auto& part : parts) {
        // Whole segments are compared, so "a/../b" is refused while "a..b" passes.
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}
} // namespace

QString AssetBundle::pathOf(const QString& key)
{
    return QDir(AppPaths::dataDir()).filePath(key);
}

bool AssetBundle::exists(const QString& key)
{
    return validKey(key) && QFileInfo(pathOf(key)).isFile();
}

QByteArray AssetBundle::load(const QString& key)
{
    if (!validKey(key))
        throw AssetNotFound(key);
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        throw AssetNotFound(key);
    return file.readAll();
}

} // namespace zyv
