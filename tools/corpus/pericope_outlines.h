#pragma once

#include "oshb_source.h"

#include "platform/json/json.h"

#include <QIODevice>
#include <QMap>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace zyv::corpus {

// One outline title of the commentary, where its passage starts in English (KJV) numbering.
struct OutlineTitle {
    QString osis;   // OSIS book code
    int chapter = 0;
    int verse = 0;
    QString title;
};

// Reads the chapter outlines of a SWORD commentary export (mod2imp MHCC): "Chapter Outline"
// lists of titles followed by verse ranges, and chapter titles followed by ranges as references.
// The export's entry keys are shifted against their content and linked entries repeat it, so the
// book and chapter come from the chapter milestones and references inside the text, the first
// outline of each chapter wins and repeats are skipped. In file order.
std::vector<OutlineTitle> readCommentaryOutlines(QIODevice& device);

// What the corpus holds: per book its abbreviation, and the verse numbers of each chapter.
struct CorpusVerseIndex {
    struct BookVerses {
        int bookId = 0;
        QString abbrev;
        std::map<int, std::vector<int>> versesByChapter;   // ascending
    };
    std::map<QString, BookVerses> byOsis;
};

// The headings asset ({"headings":[...]}) from outline titles: English verses turned into corpus
// numbering through the Hebrew-to-English verse map (inverted), starts the corpus lacks dropped,
// each heading ending before the next one of its chapter or else at the chapter's last verse,
// ordered by book id, chapter and verse.
json buildPericopeHeadings(const std::vector<OutlineTitle>& titles, const QMap<VerseKey, VerseKey>& hebrewToEnglish,
                           const CorpusVerseIndex& corpus);

// Reads the corpus database and the verse map, runs `mod2imp MHCC` (or reads `exportFile`) and
// writes the asset to `output`. Returns the number of headings written.
int writePericopeHeadings(const QString& corpusPath, const QString& verseMapPath, const QString& exportFile,
                          const QString& output);

} // namespace zyv::corpus
