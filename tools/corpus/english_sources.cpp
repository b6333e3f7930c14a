#include "english_sources.h"

#include "strongs_keys.h"

#include <QRegularExpression>
#include <QTextStream>
#include <QXmlStreamReader>

#include <stdexcept>

namespace zyv::corpus {

namespace {

void parseLemma(const QString& attr, EnglishToken& t)
{
    t.keys = strongsKeysFromEnglishLemma(attr);
    for (const QString& part : attr.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1String("lemma.TR:")))
            t.greekForms << part.mid(9);
}

bool parseRef(const QString& ref, EnglishVerseKey& key)
{
    const QStringList p = ref.split(QLatin1Char('.'));
    if (p.size() != 3)
        return false;
    key = {p[0], p[1].toInt(), p[2].toInt()};
    return true;
}

} // namespace

QString EnglishVerse::text() const
{
    QString out;
    for (const auto& t : tokens)
        out += t.text;
    return out.simplified();
}

EnglishBible readKjv(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    EnglishBible out;
    EnglishVerse* cur = nullptr;
    EnglishVerse* beforeTitle = nullptr;
    bool inTitle = false;
    QString book;
    int chapter = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (inTitle && xml.isEndElement() && xml.name() == QLatin1String("title")) {
            inTitle = false;
            cur = beforeTitle;
            continue;
        }
        if (xml.isStartElement()) {
            const auto n = xml.name();
            const auto a = xml.attributes();
            if (n == QLatin1String("chapter")) {
                const QStringList p = a.value(QLatin1String("osisID")).toString().split(QLatin1Char('.'));
                if (p.size() == 2) {
                    book = p[0];
                    chapter = p[1].toInt();
                }
            } else if (n == QLatin1String("title") && !inTitle && a.value(QLatin1String("type")) == QLatin1String("psalm")
                       && chapter > 0) {
                // A psalm's title is verse 0 of its chapter.
                beforeTitle = cur;
                cur = &out[{book, chapter, 0}];
                inTitle = true;
            } else if (n == QLatin1String("verse")) {
                if (a.hasAttribute(QLatin1String("sID"))) {
                    EnglishVerseKey key;
                    cur = parseRef(a.value(QLatin1String("osisID")).toString(), key) ? &out[key] : nullptr;
                } else if (a.hasAttribute(QLatin1String("eID"))) {
                    cur = nullptr;
                }
            } else if (!cur) {
                continue;
            } else if (n == QLatin1String("w")) {
                EnglishToken t;
                parseLemma(a.value(QLatin1String("lemma")).toString(), t);
                t.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                cur->tokens.push_back(std::move(t));
            } else if (n == QLatin1String("note") || n == QLatin1String("title")) {
                xml.skipCurrentElement();
            }
        } else if (xml.isCharacters() && cur) {
            cur->tokens.push_back({xml.text().toString(), {}, {}});
        }
    }
    if (xml.hasError())
        throw std::runtime_error("kjv.xml: " + xml.errorString().toStdString());
    return out;
}

EnglishBible readSwordExport(QIODevice& device, const QHash<QString, QString>& osisForName)
{
    static const QRegularExpression header(QStringLiteral("^\\$\\$\\$(.+) ([0-9]+):([0-9]+)$"));
    static const QRegularExpression token(QStringLiteral("<[^>]*>|[^<]+"));
    static const QRegularExpression lemmaAttr(QStringLiteral("lemma=\"([^\"]*)\""));
    static const QRegularExpression tagName(QStringLiteral("^</?([A-Za-z]+)"));
    EnglishBible out;
    QTextStream in(&device);
    in.setEncoding(QStringConverter::Utf8);
    EnglishVerse* cur = nullptr;
    QString line, osis;
    int chapter = 0;
    while (in.readLineInto(&line)) {
        if (line.startsWith(QLatin1String("$$$"))) {
            const auto m = header.match(line);
            cur = nullptr;
            if (m.hasMatch() && m.captured(3).toInt() > 0) {
                osis = osisForName.value(m.captured(1));
                chapter = m.captured(2).toInt();
                if (!osis.isEmpty())
                    cur = &out[{osis, chapter, m.captured(3).toInt()}];
            }
            continue;
        }
        if (!cur)
            continue;
        // A psalm's title, written before its first verse, is verse 0 of its chapter.
        EnglishVerse* const verse = cur;
        bool inTitle = false;
        int skipDepth = 0;
        EnglishToken* word = nullptr;
        EnglishToken wordToken;
        // A footnote removed from between two words sometimes took the only space with it
        // ("God<note>…</note>created"); the words are kept apart.
        bool afterNote = false;
        auto separateAfterNote = [&](const QString& next) {
            if (!afterNote || next.isEmpty())
                return;
            afterNote = false;
            const QString* before = nullptr;
            if (word && !word->text.isEmpty())
                before = &word->text;
            else if (!cur->tokens.empty())
                before = &cur->tokens.back().text;
            if (before && !before->isEmpty() && before->back().isLetterOrNumber() && next.front().isLetterOrNumber())
                cur->tokens.push_back({QStringLiteral(" "), {}, {}});
        };
        auto it = token.globalMatch(line);
        while (it.hasNext()) {
            const QString piece = it.next().captured(0);
            if (!piece.startsWith(QLatin1Char('<'))) {
                if (skipDepth > 0)
                    continue;
                if (!word)
                    separateAfterNote(piece);
                else
                    afterNote = false;
                if (word)
                    word->text += piece;
                else
                    cur->tokens.push_back({piece, {}, {}});
                continue;
            }
            const QString name = tagName.match(piece).captured(1);
            const bool closing = piece.startsWith(QLatin1String("</"));
            const bool selfClosing = piece.endsWith(QLatin1String("/>"));
            if (name == QLatin1String("title") && skipDepth == 0 && !closing && !selfClosing && !inTitle
                && piece.contains(QLatin1String("type=\"psalm\""))) {
                inTitle = true;
                cur = &out[{osis, chapter, 0}];
                continue;
            }
            if (name == QLatin1String("title") && closing && inTitle && skipDepth == 0) {
                inTitle = false;
                cur = verse;
                continue;
            }
            // Footnotes, headings and the speaker headings of the Song of Songs ("Lover",
            // "Friends") are not verse text.
            if (name == QLatin1String("note") || name == QLatin1String("title") || name == QLatin1String("speaker")) {
                if (!selfClosing)
                    skipDepth += closing ? -1 : 1;
                if (skipDepth < 0)
                    skipDepth = 0;
                if (closing && skipDepth == 0 && name == QLatin1String("note"))
                    afterNote = true;
            } else if (name == QLatin1String("w") && skipDepth == 0) {
                if (closing && word) {
                    cur->tokens.push_back(std::move(wordToken));
                    word = nullptr;
                } else if (!closing && !selfClosing) {
                    // The word's text follows: its first letter decides.
                    if (afterNote)
                        separateAfterNote(it.hasNext() ? it.peekNext().captured(0) : QString());
                    wordToken = EnglishToken();
                    parseLemma(lemmaAttr.match(piece).captured(1), wordToken);
                    word = &wordToken;
                }
            }
        }
        if (word)
            cur->tokens.push_back(std::move(wordToken));
        cur = verse;
        cur->tokens.push_back({QStringLiteral(" "), {}, {}});
    }
    return out;
}

} // namespace zyv::corpus
