/*
 * Works out the application's folders and creates the writable ones on request. Those getters read
 * ZYV_HOME on every call and use the standard locations when it is unset or empty. The data folder
 * is looked up separately, ignores ZYV_HOME and is not created here.
 */
#include "platform/paths/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zyv {

namespace {
QString& dataDirOverride()
{
    static QString dir;
    return dir;
}

QString ensured(const QString& dir)
{
    // Makes missing parents too, and an existing folder is no error, so repeated calls are
    // harmless.
    QDir().mkpath(dir);
    return dir;
}

QString homeRoot() { return qEnvironmentVariable("ZYV_HOME"); }
} // namespace

QString AppPaths::documentsDir()
{
    const QString home = homeRoot();
    if (!home.isEmpty())
        return ensured(QDir(home).filePath(QStringLiteral("documents")));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::applicationSupportDir()
{
    const QString home = homeRoot();
    if (!home.isEmpty())
        return ensured(QDir(home).filePath(QStringLiteral("support")));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString AppPaths::temporaryDir()
{
    const QString home = homeRoot();
    if (!home.isEmpty())
        return ensured(QDir(home).filePath(QStringLiteral("tmp")));
    // Not the shared system temporary folder: downloads here are emptied and replaced, so the
    // folder must be the user's own and closed to others.
    const QString dir = ensured(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                    .filePath(QStringLiteral("tmp")));
    // Set on every call, so a folder left with wider permissions is narrowed again; the owner
    // needs the execute bit to enter it.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString AppPaths::dataDir()
{
    if (!dataDirOverride().isEmpty())
        return dataDirOverride();
    const QString env = qEnvironmentVariable("ZYV_DATA_DIR");
    if (!env.isEmpty())
        return env;
    // Needs the QCoreApplication object to exist already.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

// An empty `dir` clears the override, so ZYV_DATA_DIR counts again.
void AppPaths::setDataDirOverride(const QString& dir) { dataDirOverride() = dir; }

QString AppPaths::join(const QString& dir, const QString& name) { return QDir(dir).filePath(name); }

} // namespace zyv
