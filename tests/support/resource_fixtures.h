#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace zyv::test {

// A ZIP archive made with libzip: each name with its bytes; a name ending in "/" is a folder entry.
// Names are stored as given ("../x", "/x" and backslashes included).
QByteArray buildZip(const QList<QPair<QString, QByteArray>>& entries);

// The fixture corpus without its "lexicon_entries" table.
void writeCorpusWithoutLexicon(const QString& path);
// The fixture corpus with the page header of one table's b-tree overwritten: the file opens, but
// "PRAGMA integrity_check" reports (or raises) corruption.
void writeDamagedCorpus(const QString& path);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace zyv::test
