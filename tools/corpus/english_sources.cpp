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
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            const auto a = xml.attributes();
            if (n == QLatin1String("verse")) {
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
    static const QRegularExpression header(QStringLiteral("^\\$\\$\\$(.+) (\\d+):(\\d+)$"));
    static const QRegularExpression token(QStringLiteral("<[^>]*>|[^<]+"));
    static const QRegularExpression lemmaAttr(QStringLiteral("lemma=\"([^\"]*)\""));
    static const QRegularExpression tagName(QStringLiteral("^</?([A-Za-z]+)"));
    EnglishBible out;
    QTextStream in(&device);
    in.setEncoding(QStringConverter::Utf8);
    EnglishVerse* cur = nullptr;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(QLatin1String("$$$"))) {
            const auto m = header.match(line);
            cur = nullptr;
            if (m.hasMatch() && m.captured(3).toInt() > 0) {
                const QString osis = osisForName.value(m.captured(1));
                if (!osis.isEmpty())
                    cur = &out[{osis, m.captured(2).toInt(), m.captured(3).toInt()}];
            }
            continue;
        }
        if (!cur)
            continue;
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
            if (name == QLatin1String("note") || name == QLatin1String("title")) {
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
        cur->tokens.push_back({QStringLiteral(" "), {}, {}});
    }
    return out;
}

std::vector<QString> alignFragments(const std::vector<QString>& wordKeys, const std::vector<EnglishToken>& tokens,
                                    std::vector<bool>* matched)
{
    const size_t n = wordKeys.size();
    std::vector<QString> families(n);
    for (size_t i = 0; i < n; ++i)
        families[i] = wordKeys[i].isEmpty() ? QString() : strongsFamily(wordKeys[i]);
    std::vector<bool> used(n, false);
    std::vector<int> owner(tokens.size(), -1);
    for (size_t t = 0; t < tokens.size(); ++t) {
        const QStringList& keys = tokens[t].keys;
        // The last key of a group is its content word more often than the first (object
        // markers and articles come first), so it is tried first.
        for (qsizetype k = keys.size() - 1; k >= 0 && owner[t] < 0; --k) {
            const QString family = strongsFamily(keys[k]);
            for (size_t i = 0; i < n; ++i)
                if (!used[i] && families[i] == family) {
                    used[i] = true;
                    owner[t] = static_cast<int>(i);
                    break;
                }
        }
    }
    if (matched)
        *matched = used;
    std::vector<QString> out(n);
    if (n == 0)
        return out;
    int last = -1;
    for (size_t t = 0; t < tokens.size(); ++t)
        if (owner[t] >= 0) {
            last = owner[t];
            break;
        }
    if (last < 0)
        last = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (owner[t] >= 0)
            last = owner[t];
        out[static_cast<size_t>(last)] += tokens[t].text;
    }
    for (auto& f : out)
        f = f.simplified();
    return out;
}

} // namespace zyv::corpus
