#pragma once

#include <QString>

#include <vector>

namespace zyv::corpus {

// One book of the corpus: ids in the order of the printed Hebrew Bible, then the New Testament.
struct BookInfo {
    int id = 0;
    int corpusId = 0;
    QString osis;         // OSIS code, also the display abbreviation (Gen, Ps, John)
    QString nameEn;
    QString nameOriginal;
    QString oshbFile;     // file name under morphhb/ (Old Testament)
    QString swordName;    // book name in the exported English modules ("Genesis", "Song of Solomon")
    int morphgntNumber = 0;   // file number of the Greek book (61 = Matthew)
};

const std::vector<BookInfo>& corpusBooks();
const BookInfo* bookByOsis(const QString& osis);
const BookInfo* bookById(int id);
const BookInfo* bookBySwordName(const QString& name);

} // namespace zyv::corpus
