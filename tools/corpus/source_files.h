#pragma once

#include <QString>

#include <stdexcept>

namespace zyv::corpus {

// A source file of the open data is missing: names the file and the package that installs it.
class MissingSourceError : public std::runtime_error {
public:
    MissingSourceError(const QString& file, const QString& package);
    QString file;
    QString package;
};

// Where the open data lies. Defaults to the Debian install locations; tests point it elsewhere.
struct SourcePaths {
    QString bibleditRoot = QStringLiteral("/usr/share/bibledit/sources");
    QString webExport;            // a WEB export file; empty: run mod2imp
    QString webModule = QStringLiteral("engWEB2015eb");

    QString oshbBook(const QString& file) const { return bibleditRoot + QStringLiteral("/morphhb/") + file; }
    QString verseMap() const { return bibleditRoot + QStringLiteral("/morphhb/VerseMap.xml"); }
    QString morphGnt(int number, const QString& code) const;
    QString hebrewLexicon(const QString& file) const
    {
        return bibleditRoot + QStringLiteral("/hebrewlexicon/") + file;
    }
    QString strongsGreek() const { return bibleditRoot + QStringLiteral("/sblgnt/strongsgreek.xml"); }
    QString abbottSmith() const { return bibleditRoot + QStringLiteral("/abbott-smith/abbott-smith.tei_lemma.xml"); }
    QString kjv() const { return bibleditRoot + QStringLiteral("/kjv.xml"); }
};

// Throws MissingSourceError unless the file exists.
void requireSourceFile(const QString& path, const QString& package);

} // namespace zyv::corpus
