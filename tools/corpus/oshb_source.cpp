/*
 * Turns two XML sources into memory structures with forward-only readers: a book of Hebrew words
 * and a table of verse pairs. readOshbBook appends words as their elements arrive, and later
 * elements amend words already stored: punctuation joins the last word, and a variant note
 * rewrites the words just before it. The start index of the current verse keeps both kinds of
 * amendment inside that verse. Malformed XML ends either loop early and then throws, so no partial
 * result is returned.
 */
#include "oshb_source.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace zyv::corpus {

namespace {

// Leaves the reader at the word's closing tag, so elements nested in a word add their text here
// and never reach the caller's loop.
QString wordText(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).remove(QLatin1Char('/'));
}

// Accepts exactly three parts: "Gen.1.2" gives "Gen", 1 and 2. With another number of parts the
// outputs stay untouched; a part that is no number gives 0 and false.
bool parseOsisRef(const QString& ref, QString& book, int& chapter, int& verse)
{
    const QStringList parts = ref.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    bool ok1 = false, ok2 = false;
    book = parts[0];
    chapter = parts[1].toInt(&ok1);
    verse = parts[2].toInt(&ok2);
    return ok1 && ok2;
}

struct Qere {
    QStringList texts, lemmas, morphs, ids;
    int ketivCount = 1;
};

// Must be called with the reader on the note's start tag, and consumes through its end tag. The
// four lists grow together, one entry per qere word, so one index fits them all. Without a
// catchWord the note is taken to concern one written word.
Qere readVariantNote(QXmlStreamReader& xml)
{
    Qere q;
    bool isQere = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("note"))
                break;
            if (xml.name() == QLatin1String("rdg"))
                isQere = false;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("catchWord")) {
            q.ketivCount = static_cast<int>(xml.readElementText().split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        } else if (xml.name() == QLatin1String("rdg")) {
            isQere = xml.attributes().value(QLatin1String("type")) == QLatin1String("x-qere");
        } else if (xml.name() == QLatin1String("w") && isQere) {
            const auto a = xml.attributes();
            q.lemmas << a.value(QLatin1String("lemma")).toString();
            q.morphs << a.value(QLatin1String("morph")).toString();
            q.ids << a.value(QLatin1String("id")).toString();
            q.texts << wordText(xml);
        } else {
            // Skips whole subtrees, including the words of readings that are not the qere.
            xml.skipCurrentElement();
        }
    }
    return q;
}

} // namespace

std::vector<OtWord> readOshbBook(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    std::vector<OtWord> words;
    int chapter = 0, verse = 0, wordNum = 0;
    size_t verseStart = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("verse")) {
            QString book;
            parseOsisRef(xml.attributes().value(QLatin1String("osisID")).toString(), book, chapter, verse);
            wordNum = 0;
            verseStart = words.size();
        } else if (name == QLatin1String("w") && verse > 0) {
            OtWord w;
            const auto a = xml.attributes();
            w.chapter = chapter;
            w.verse = verse;
            w.wordNum = ++wordNum;
            w.lemma = a.value(QLatin1String("lemma")).toString();
            w.morph = a.value(QLatin1String("morph")).toString();
            w.sourceId = a.value(QLatin1String("id")).toString();
            // Comes after the attribute reads because it moves the reader past the start tag.
            w.text = wordText(xml);
            words.push_back(std::move(w));
        } else if (name == QLatin1String("seg")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString text = xml.readElementText();
            // A mark that comes before the verse's first word is dropped instead of being joined
            // to the previous verse.
            if (words.size() > verseStart
                && (type == QLatin1String("x-maqqef") || type == QLatin1String("x-paseq")
                    || type == QLatin1String("x-sof-pasuq")))
                words.back().text += text;
        } else if (name == QLatin1String("note")) {
            if (xml.attributes().value(QLatin1String("type")) != QLatin1String("variant")) {
                xml.skipCurrentElement();
                continue;
            }
            const Qere q = readVariantNote(xml);
            const size_t inVerse = words.size() - verseStart;
            if (q.texts.isEmpty() || inVerse == 0)
                continue;
            // Capping at the words read so far keeps `first` inside the verse. With five words in
            // the verse and a two-word catchWord, k is 2 and the fourth and fifth are replaced.
            const size_t k = std::min<size_t>(static_cast<size_t>(q.ketivCount), inVerse);
            const size_t first = words.size() - k;
            if (static_cast<size_t>(q.texts.size()) == k) {
                for (size_t i = 0; i < k; ++i) {
                    OtWord& w = words[first + i];
                    // The marks after the written form stay after the read form.
                    QString marks;
                    while (!w.text.isEmpty() && (w.text.back() == QChar(0x05BE) || w.text.back() == QChar(0x05C0)
                                                 || w.text.back() == QChar(0x05C3))) {
                        marks.prepend(w.text.back());
                        w.text.chop(1);
                    }
                    // Only text, lemma and morph change to the qere; sourceId remains that of the
                    // written word.
                    w.ketiv = w.text;
                    w.text = q.texts[static_cast<qsizetype>(i)] + marks;
                    w.lemma = q.lemmas[static_cast<qsizetype>(i)];
                    w.morph = q.morphs[static_cast<qsizetype>(i)];
                }
            } else {
                words.back().notes = QStringLiteral("Qere: ") + q.texts.join(QLatin1Char(' '));
            }
        }
    }
    if (xml.hasError())
        throw std::runtime_error("OSHB XML: " + xml.errorString().toStdString());
    return words;
}

QMap<VerseKey, VerseKey> readVerseMap(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    QMap<VerseKey, VerseKey> map;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("verse"))
            continue;
        const auto a = xml.attributes();
        QString hb, eb;
        int hc = 0, hv = 0, ec = 0, ev = 0;
        if (parseOsisRef(a.value(QLatin1String("wlc")).toString(), hb, hc, hv)
            && parseOsisRef(a.value(QLatin1String("kjv")).toString(), eb, ec, ev))
            map.insert({hb, hc, hv}, {eb, ec, ev});
    }
    // An error also makes atEnd() true, so the loop's end alone does not prove that the document
    // was complete.
    if (xml.hasError())
        throw std::runtime_error("VerseMap XML: " + xml.errorString().toStdString());
    return map;
}

} // namespace zyv::corpus
