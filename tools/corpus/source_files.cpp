/*
 * Works out the path of a numbered morphgnt file and turns an absent source file into an error
 * that names the package to install.
 */
#include "source_files.h"

#include <QDir>
#include <QFileInfo>

namespace zyv::corpus {

MissingSourceError::MissingSourceError(const QString& f, const QString& p)
    : std::runtime_error(QStringLiteral("missing source file %1 (install the Debian package %2: scripts/setup)")
                             .arg(f, p)
                             .toStdString()),
      file(f), package(p)
{
}

QString SourcePaths::morphGnt(int number, const QString&) const
{
    const QDir dir(bibleditRoot + QStringLiteral("/morphgnt"));
    const QStringList hits = dir.entryList({QStringLiteral("%1-*-morphgnt.txt").arg(number)}, QDir::Files);
    // Without a hit this still returns a path, so a caller can pass it to requireSourceFile and
    // get a named error; among several hits the first in name order wins.
    return hits.isEmpty() ? dir.filePath(QStringLiteral("%1-morphgnt.txt").arg(number)) : dir.filePath(hits.front());
}

void requireSourceFile(const QString& path, const QString& package)
{
    if (!QFileInfo(path).isFile())
        throw MissingSourceError(path, package);
}

} // namespace zyv::corpus
