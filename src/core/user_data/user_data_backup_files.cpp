/*
 * Moves backup documents between memory and disk, and works out the folder and name for an export.
 * Failures to open, read or write become a UserFacingError with the path and the system's reason.
 * The reader answers none for text that names no regular file, which lets importInBackground take
 * that same text as the document itself.
 */
#include "core/user_data/user_data_backup_files.h"

#include "platform/errors/user_facing_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace zyv {

QString writeUserDataBackupFile(const QString& document, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserFacingError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = document.toUtf8();
    // A short write counts as a failure too. The old file is untouched at this point, because only
    // commit() replaces it.
    if (file.write(bytes) != bytes.size()) {
        // cancelWriting() sets an error text of its own, so the reason is copied first.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw UserFacingError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    // commit() flushes and syncs before it renames over the old file.
    if (!file.commit())
        throw UserFacingError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return path;
}

std::optional<QString> readUserDataBackupFileIfExists(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QFileInfo info(trimmed);
    // Only regular files: reading a pipe or a device would never end.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    QFile file(trimmed);
    if (!file.open(QIODevice::ReadOnly))
        throw UserFacingError(QStringLiteral("Cannot read %1: %2").arg(trimmed, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw UserFacingError(QStringLiteral("Cannot read %1: %2").arg(trimmed, file.errorString()));
    // Bytes that are not UTF-8 would be replaced without a word, and the import would store the
    // replacement characters as the learner's text.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are converted by this assignment, so hasError() has its answer only after it.
    QString content = decode(bytes);
    if (decode.hasError())
        throw UserFacingError(QStringLiteral("The backup file is not valid UTF-8."));
    return content;
}

QString defaultUserDataBackupExportPath(const QString& fileName)
{
    const QString home = qEnvironmentVariable("ZYV_HOME");
    QString dir = home.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                 : QDir(home).filePath(QStringLiteral("Documents"));
    // With an empty folder the joined path would be relative to the working directory.
    if (dir.isEmpty())
        dir = QDir::homePath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(fileName);
}

QString userDataBackupFileName(const QString& isoUtcTime)
{
    QString stamp = isoUtcTime;
    // 2024-05-01T10:20:30.123Z becomes 2024-05-01T102030-123Z; Windows file names cannot hold a
    // colon.
    stamp.remove(QLatin1Char(':'));
    stamp.replace(QLatin1Char('.'), QLatin1Char('-'));
    return QStringLiteral("zyv-user-backup-") + stamp + QStringLiteral(".json");
}

} // namespace zyv
