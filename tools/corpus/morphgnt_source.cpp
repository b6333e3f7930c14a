/*
 * Turns one MorphGNT book into word records in file order, taking chapter and verse from each
 * line's reference and counting word positions itself.
 */
#include "morphgnt_source.h"

#include <QTextStream>

#include <stdexcept>

namespace zyv::corpus {

std::vector<NtWord> readMorphGntBook(QIODevice& device)
{
    std::vector<NtWord> out;
    QTextStream in(&device);
    in.setEncoding(QStringConverter::Utf8);
    int lastChapter = 0, lastVerse = 0, num = 0, lineNo = 0;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNo;
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines still count towards the number reported here.
        if (f.size() < 7 || f[0].size() != 6)
            throw std::runtime_error("MorphGNT line " + std::to_string(lineNo) + " is malformed");
        NtWord w;
        // From 040316 this takes chapter 3 and verse 16, skipping the book digits.
        w.chapter = f[0].mid(2, 2).toInt();
        w.verse = f[0].mid(4, 2).toInt();
        // Numbering restarts at 1 whenever the reference changes.
        if (w.chapter != lastChapter || w.verse != lastVerse)
            num = 0;
        lastChapter = w.chapter;
        lastVerse = w.verse;
        w.wordNum = ++num;
        w.pos = f[1];
        w.parse = f[2];
        w.text = f[3];
        w.word = f[4];
        w.normalized = f[5];
        w.lemma = f[6];
        out.push_back(std::move(w));
    }
    return out;
}

} // namespace zyv::corpus
