#pragma once

#include <QHash>
#include <QMap>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <tuple>
#include <vector>

namespace zyv::corpus {

// A run of English text: a tagged word group with its Strong's keys, or untagged text.
struct EnglishToken {
    QString text;
    QStringList keys;       // canonical keys (H430, G3056)
    QStringList greekForms; // KJV's lemma.TR forms, unaccented
};

struct EnglishVerse {
    std::vector<EnglishToken> tokens;
    QString text() const;   // the whole verse, blanks collapsed
};

// (OSIS book code, chapter, verse).
using EnglishVerseKey = std::tuple<QString, int, int>;
using EnglishBible = QMap<EnglishVerseKey, EnglishVerse>;

// kjv.xml (OSIS with milestone verses and Strong's tags).
EnglishBible readKjv(QIODevice& device);
// A SWORD export ("$$$Book C:V" lines followed by the verse's OSIS markup); book names are
// those of the SWORD book list, turned into OSIS codes by `osisForName`.
EnglishBible readSwordExport(QIODevice& device, const QHash<QString, QString>& osisForName);

} // namespace zyv::corpus
