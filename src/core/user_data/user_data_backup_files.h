#pragma once

#include <QString>

#include <optional>

namespace zyv {

// Writes the document as UTF-8 through a save file: the old file stays whole until the new one is
// on disk. Throws UserFacingError when the file cannot be written. Answers the path unchanged.
QString writeUserDataBackupFile(const QString& document, const QString& path);

// The content of the file that the trimmed text names, when it names an existing regular file;
// none otherwise (blank text, no such file, a folder, a pipe or device). Throws when an existing
// file cannot be read or is not valid UTF-8.
std::optional<QString> readUserDataBackupFileIfExists(const QString& text);

// The user's documents folder joined with the file name (under ZYV_HOME when that is set).
QString defaultUserDataBackupExportPath(const QString& fileName);

// "zyv-user-backup-" + the UTC time with ":" removed and "." turned into "-" + ".json".
QString userDataBackupFileName(const QString& isoUtcTime);

} // namespace zyv
