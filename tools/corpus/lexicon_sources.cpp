/*
 * Reads XML lexicons into entry structs, keyed by canonical Strong's key where the source gives a
 * usable one. Each reader walks its device once to the end and collects fields, and most also
 * build simple HTML on the way. A parse error ends the loop just as the end of the document does,
 * so check runs after it and throws rather than let a partial result out. readAbbottSmith also
 * scores how firmly a note ties the Greek word to each Hebrew word it cites: septuagintStrength
 * gives 0 to 4 from the text before the word, and weakenConditioned may lower that to 0 from the
 * text after it.
 */
#include "lexicon_sources.h"

#include "strongs_keys.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <stdexcept>

namespace zyv::corpus {

namespace {

void check(const QXmlStreamReader& xml, const char* what)
{
    if (xml.hasError())
        throw std::runtime_error(std::string(what) + ": " + xml.errorString().toStdString());
}

// The content of the current element as simple HTML: definitions and glosses bold, foreign
// words in their language, senses as paragraphs; every other tag keeps only its text.
QString contentHtml(QXmlStreamReader& xml)
{
    // The reader must stand on the element's start tag and is left on its end tag, so the caller's
    // loop goes on with what follows. Text is escaped, so the tags added here are the only markup
    // in the result.
    QString out;
    // Holds one closer for each open child, an empty one where the tag is not kept. Without the
    // empty ones, the end of an unknown element inside a definition would close the bold too
    // early.
    QStringList closers;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            out += xml.text().toString().toHtmlEscaped();
        } else if (xml.isStartElement()) {
            ++depth;
            const auto n = xml.name();
            QString open, close;
            if (n == QLatin1String("def") || n == QLatin1String("gloss")) {
                open = QStringLiteral("<b>"); close = QStringLiteral("</b>");
            } else if (n == QLatin1String("foreign") || n == QLatin1String("w") || n == QLatin1String("orth")) {
                const QString lang = xml.attributes().value(QLatin1String("xml:lang")).toString();
                open = lang.isEmpty() ? QStringLiteral("<span>")
                                      : QStringLiteral("<span lang=\"%1\">").arg(lang.toHtmlEscaped());
                close = QStringLiteral("</span>");
            } else if (n == QLatin1String("sense")) {
                const QString num = xml.attributes().value(QLatin1String("n")).toString();
                open = QStringLiteral("<p>") + (num.isEmpty() ? QString() : num.toHtmlEscaped() + QLatin1Char(' '));
                close = QStringLiteral("</p>");
            } else if (n == QLatin1String("pos")) {
                open = QStringLiteral("<i>"); close = QStringLiteral("</i>");
            } else if (n == QLatin1String("note") || n == QLatin1String("status") || n == QLatin1String("pb")) {
                // Skipping consumes the end tag as well, so the depth is taken back here and no
                // closer is pushed.
                xml.skipCurrentElement();
                --depth;
                continue;
            }
            out += open;
            closers << close;
        } else if (xml.isEndElement()) {
            --depth;
            if (depth > 0 && !closers.isEmpty())
                out += closers.takeLast();
        }
    }
    return out.simplified();
}

} // namespace

// Returns the entries in document order, including those without a key. Each takes its language
// from the part it stands in, and its root is filled in only after the whole file is read.
std::vector<HebrewSense> readLexicalIndex(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    std::vector<HebrewSense> out;
    QHash<QString, QString> rootById;
    QHash<QString, QString> parentById;
    bool aramaic = false;
    HebrewSense cur;
    bool inEntry = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            const auto a = xml.attributes();
            if (n == QLatin1String("part")) {
                aramaic = a.value(QLatin1String("xml:lang")) == QLatin1String("arc");
            } else if (n == QLatin1String("entry")) {
                cur = HebrewSense();
                cur.entryId = a.value(QLatin1String("id")).toString();
                cur.aramaic = aramaic;
                inEntry = true;
            } else if (inEntry && n == QLatin1String("w")) {
                cur.xlit = a.value(QLatin1String("xlit")).toString();
                cur.lemma = xml.readElementText();
            } else if (inEntry && n == QLatin1String("pos")) {
                cur.pos = xml.readElementText();
            } else if (inEntry && n == QLatin1String("def")) {
                cur.def = xml.readElementText().trimmed();
            } else if (inEntry && n == QLatin1String("xref")) {
                cur.bdbId = a.value(QLatin1String("bdb")).toString();
                const QString strong = a.value(QLatin1String("strong")).toString();
                const QString aug = a.value(QLatin1String("aug")).toString();
                if (!strong.isEmpty()) {
                    // A one-letter aug belongs to the key: strong 1254 with aug "a" is passed on
                    // as "1254a". An aug of any other shape is ignored.
                    const bool letter = aug.size() == 1 && aug.at(0).isLetter();
                    cur.key = canonicalStrongsKey(strong + (letter ? aug : QString()), QLatin1Char('H')).value_or(QString());
                }
            } else if (inEntry && n == QLatin1String("etym")) {
                const QString root = a.value(QLatin1String("root")).toString();
                const QString type = a.value(QLatin1String("type")).toString();
                const QString text = xml.readElementText().trimmed();
                if (!root.isEmpty())
                    rootById.insert(cur.entryId, root);
                // Only what stands before the first comma is taken as the parent's id.
                if (type == QLatin1String("sub") && !text.isEmpty())
                    parentById.insert(cur.entryId, text.section(QLatin1Char(','), 0, 0).trimmed());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("entry")) {
            inEntry = false;
            out.push_back(cur);
        }
    }
    check(xml, "LexicalIndex.xml");
    // A parent may stand later in the file than its derivatives, so roots cannot be resolved while
    // reading.
    for (auto& s : out) {
        QString id = s.entryId;
        // Tries the entry itself and then up to three ancestors, stopping at the first with a
        // root. An entry without a parent gives an empty id, and the limit ends the walk where
        // entries name each other as parents.
        for (int hops = 0; hops < 4 && !id.isEmpty(); ++hops) {
            if (rootById.contains(id)) {
                s.root = rootById.value(id);
                break;
            }
            id = parentById.value(id);
        }
    }
    return out;
}

// The id also serves as the sign of an open, usable entry: where the attribute gives no key it is
// empty, the content is passed over and nothing is stored. If a key occurs twice, the later entry
// replaces the earlier.
QHash<QString, HebrewStrongEntry> readHebrewStrong(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    QHash<QString, HebrewStrongEntry> out;
    QString id;
    HebrewStrongEntry cur;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            if (n == QLatin1String("entry")) {
                id = canonicalStrongsKey(xml.attributes().value(QLatin1String("id")).toString()).value_or(QString());
                cur = HebrewStrongEntry();
            } else if (!id.isEmpty() && n == QLatin1String("w") && cur.lemma.isEmpty()) {
                // The attributes are read before readElementText, which moves the reader on. Words
                // cited inside a meaning, usage or source do not get here, because contentHtml
                // reads those elements whole.
                cur.pos = xml.attributes().value(QLatin1String("pos")).toString();
                cur.xlit = xml.attributes().value(QLatin1String("xlit")).toString();
                cur.lemma = xml.readElementText();
            } else if (!id.isEmpty() && (n == QLatin1String("meaning") || n == QLatin1String("usage")
                                         || n == QLatin1String("source"))) {
                // The name is a view into the reader's data, so it is tested before contentHtml
                // moves the reader on.
                const bool usage = n == QLatin1String("usage");
                const bool meaning = n == QLatin1String("meaning");
                const QString html = contentHtml(xml);
                if (meaning) {
                    // contentHtml has made definitions and glosses bold, so each bold run without
                    // inner tags is one sense. The ampersand is restored because the text was
                    // escaped there.
                    static const QRegularExpression def(QStringLiteral("<b>([^<]*)</b>"));
                    for (auto it = def.globalMatch(html); it.hasNext();)
                        cur.defs << it.next().captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")).simplified();
                } else if (usage) {
                    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
                    cur.usage = QString(html).remove(tag).simplified();
                } else {
                    // Tags may stand before the number, since contentHtml wraps a cited word in a
                    // span. "a variation of 1234" at the very start gives H1234; the same words
                    // further on do not count.
                    static const QRegularExpression variant(QStringLiteral("^a variation of (?:<[^>]*>)*([0-9]+)"));
                    if (const auto m = variant.match(html); m.hasMatch())
                        cur.variantOf = QStringLiteral("H") + m.captured(1);
                }
                if (!html.isEmpty())
                    cur.html += usage ? QStringLiteral("<p><i>KJV:</i> %1</p>").arg(html) : QStringLiteral("<p>%1</p>").arg(html);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("entry") && !id.isEmpty()) {
            out.insert(id, cur);
            id.clear();
        }
    }
    check(xml, "HebrewStrong.xml");
    return out;
}

// contentHtml reads an entry up to its end tag even when it has no id, so nothing inside it is
// seen by this loop; such an entry is then dropped.
QHash<QString, QString> readBdbHtml(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    QHash<QString, QString> out;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("entry")) {
            const QString id = xml.attributes().value(QLatin1String("id")).toString();
            const QString html = contentHtml(xml);
            if (!id.isEmpty())
                out.insert(id, QStringLiteral("<p>") + html + QStringLiteral("</p>"));
        }
    }
    check(xml, "BrownDriverBriggs.xml");
    return out;
}

// The HTML follows the order of the elements in the file, while definition, KJV text and
// derivation are also kept apart as plain text. An entry without a key is read but not returned.
std::vector<GreekStrongEntry> readStrongsGreek(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    std::vector<GreekStrongEntry> out;
    GreekStrongEntry cur;
    bool inEntry = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            const auto a = xml.attributes();
            if (n == QLatin1String("entry")) {
                cur = GreekStrongEntry();
                cur.key = canonicalStrongsKey(a.value(QLatin1String("strongs")).toString(), QLatin1Char('G')).value_or(QString());
                inEntry = true;
            } else if (inEntry && n == QLatin1String("greek") && cur.lemma.isEmpty()) {
                // Filled once, so a later greek element of the same entry does not replace the
                // headword.
                cur.lemma = a.value(QLatin1String("unicode")).toString();
                cur.xlit = a.value(QLatin1String("translit")).toString();
            } else if (inEntry && n == QLatin1String("strongs_def")) {
                // Child elements must be allowed here: by default readElementText raises an error
                // at the first one, and check would then throw for the whole file.
                cur.definition = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                cur.html += QStringLiteral("<p>%1</p>").arg(cur.definition.toHtmlEscaped());
            } else if (inEntry && n == QLatin1String("kjv_def")) {
                cur.kjvDefinition = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                QString kjv = cur.kjvDefinition;
                // The leading mark is cut for display only; kjvDefinition keeps it, and code that
                // reads that field must expect it.
                if (kjv.startsWith(QLatin1String(":--")))
                    kjv = kjv.mid(3);
                cur.html += QStringLiteral("<p><i>KJV:</i> %1</p>").arg(kjv.toHtmlEscaped());
            } else if (inEntry && n == QLatin1String("strongs_derivation")) {
                const QString d = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                cur.derivation = d;
                if (!d.isEmpty())
                    cur.html += QStringLiteral("<p>%1</p>").arg(d.toHtmlEscaped());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("entry") && inEntry) {
            inEntry = false;
            if (!cur.key.isEmpty())
                out.push_back(cur);
        }
    }
    check(xml, "strongsgreek.xml");
    return out;
}

namespace {

// The note's words for how often the Greek word renders the Hebrew one, with the strength each
// sets; the last of them before a cited word holds for it.
const std::pair<const char*, int> kSeptuagintQualifiers[] = {
    {"nearly always", 4}, {"almost always", 4}, {"always", 4}, {"exclusively", 4}, {"regularly", 4},
    {"chiefly", 3}, {"ehiefly", 3}, {"mostly", 3}, {"most freq", 3}, {"usually", 3}, {"generally", 3},
    {"mainly", 3}, {"principally", 3}, {"very freq", 3},
    {"freq", 2}, {"often", 2}, {"commonly", 2},
    {"also", 0}, {"sometimes", 0}, {"occas", 0}, {"rarely", 0}, {"once", 0}, {"seldom", 0}, {"in a few", 0},
    {"elsewhere", 0}, {"cf.", 0}};

// Where in the text the last qualifier ends, and its strength; -1 for none.
std::pair<qsizetype, int> lastQualifier(const QString& text)
{
    // The end is that of the matched text, not of the whole word: in "frequently" it lies after
    // "freq".
    qsizetype bestAt = -1, bestEnd = -1;
    int strength = -1;
    // In "very freq" the long form spans 0 to 9 and "freq" 5 to 9. The ends tie, so the earlier
    // start wins and gives 3 instead of 2, whatever the order of the table.
    for (const auto& [word, s] : kSeptuagintQualifiers) {
        const QString w = QString::fromUtf8(word);
        const qsizetype at = text.lastIndexOf(w, -1, Qt::CaseInsensitive);
        // The longest qualifier wins where several end at one place ("nearly always", "always").
        if (at >= 0 && (at + w.size() > bestEnd || (at + w.size() == bestEnd && at < bestAt))) {
            bestAt = at;
            bestEnd = at + w.size();
            strength = s;
        }
    }
    return {bestEnd, strength};
}

// "chiefly for עוֹד c. neg.": a condition after the cited word ("with a negative") makes the
// Greek word render a phrase, not the word.
void weakenConditioned(AbbottSmithEntry& e, const QString& textAfter, int order)
{
    // The text begins with the cited word itself.
    qsizetype at = 0;
    // Steps over the cited word, its vowel points and the spaces, so that the test below meets the
    // "c." itself.
    while (at < textAfter.size() && (textAfter.at(at).isSpace() || (textAfter.at(at).unicode() >= 0x0590
                                                                     && textAfter.at(at).unicode() <= 0x05FF)))
        ++at;
    // A citation that gave no key still used up an order number. Without this comparison its
    // condition would fall on the word cited before it.
    if (!e.septuagintSources.empty() && e.septuagintSources.back().order == order - 1
        && QStringView(textAfter).mid(at).startsWith(QLatin1String("c.")))
        e.septuagintSources.back().strength = 0;
}

} // namespace

// In "chiefly for" one word, then a comma and another, the second inherits 3. Brackets and verse
// references are left out of account here: they lower the word they precede, not the ones after
// it.
int septuagintCarriedStrength(const QString& textBefore, int carried)
{
    const auto [end, strength] = lastQualifier(textBefore);
    return end < 0 ? carried : strength;
}

int septuagintStrength(const QString& textBefore, int carried, bool inBrackets)
{
    // A reference such as 1:2 before the word ties it to that place alone, so it gets 0 whatever
    // qualifier stands there.
    static const QRegularExpression verse(QStringLiteral("[0-9]:[0-9]"));
    if (inBrackets || textBefore.contains(verse))
        return 0;
    // The search for a bracket starts at the qualifier's end, so one before it does no harm:
    // "(rare) chiefly for" still gives 3. Without a qualifier the whole text is searched.
    const auto [end, strength] = lastQualifier(textBefore);
    // A bracket after the qualifier narrows it to a phrase or a form ("chiefly (ὃν τ.) for").
    if (textBefore.indexOf(QLatin1Char('('), std::max<qsizetype>(end, 0)) >= 0)
        return 0;
    return end < 0 ? carried : strength;
}

// The inner loop reads one entry to its end tag. Its depth counts the open elements, and comparing
// it with septuagintDepth and listedDepth tells when the note or a cited list closes. An entry
// without a usable key is returned too, with the key empty.
std::vector<AbbottSmithEntry> readAbbottSmith(QIODevice& device)
{
    QXmlStreamReader xml(&device);
    std::vector<AbbottSmithEntry> out;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("entry"))
            continue;
        AbbottSmithEntry e;
        e.lemma = xml.attributes().value(QLatin1String("lemma")).toString();
        e.key = canonicalStrongsKey(xml.attributes().value(QLatin1String("strong")).toString()).value_or(QString());
        // One pass: HTML, glosses and Hebrew equivalents together.
        QString html;
        QStringList closers;
        int depth = 1;
        bool inSeptuagint = false;
        int septuagintDepth = 0;
        QString noteText;    // the note's text since the last Hebrew word it cites
        int brackets = 0;    // brackets of the note open before that word
        // A word cited with no qualifier has strength 1. The value is set back at each Septuagint
        // segment, so a qualifier does not reach into the next one.
        int carried = 1;
        // Numbers the citations through the whole entry, including those that give no key; the
        // words of a list share one number.
        int order = 0;
        // A citation of several keys: a list of words when its text has a comma ("פֶּשַׁע ,עָוֹן"), each
        // tied a step less firmly than a word named alone; else one phrase ("בְּלִי־דַּעַת"), which
        // ties none of them alone.
        QStringList listed;
        QString listedText;
        int listedDepth = -1, listedStrength = 0, listedOrder = 0;
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isCharacters()) {
                html += xml.text().toString().toHtmlEscaped();
                if (inSeptuagint)
                    noteText += xml.text();
                if (listedDepth >= 0)
                    listedText += xml.text();
            } else if (xml.isStartElement()) {
                ++depth;
                const auto n = xml.name();
                const auto a = xml.attributes();
                if (n == QLatin1String("note") || n == QLatin1String("pb")) {
                    // Skipped text enters neither the HTML nor noteText, so a qualifier or bracket
                    // inside it has no effect on the strengths.
                    xml.skipCurrentElement();
                    --depth;
                    continue;
                }
                if (n == QLatin1String("seg") && a.value(QLatin1String("type")) == QLatin1String("septuagint")) {
                    inSeptuagint = true;
                    septuagintDepth = depth;
                    noteText.clear();
                    brackets = 0;
                    carried = 1;
                }
                if (n == QLatin1String("foreign") && inSeptuagint && a.hasAttribute(QLatin1String("n"))) {
                    // The text now holds the previous cited word and what follows it, so that
                    // word's condition is settled before a new source is added.
                    weakenConditioned(e, noteText, order);
                    // The brackets of the note's outer "[in LXX ...]" do not count.
                    QString text = noteText;
                    if (brackets == 0 && text.trimmed().startsWith(QLatin1Char('[')))
                        text = text.trimmed().mid(1);
                    // The balance runs on from word to word. In "chiefly for A (B), C", B stands
                    // in an open bracket and gets 0, while C comes after it has closed and
                    // inherits 3.
                    brackets += int(text.count(QLatin1Char('('))) - int(text.count(QLatin1Char(')')));
                    const int strength = septuagintStrength(text, carried, brackets > 0);
                    carried = septuagintCarriedStrength(text, carried);
                    const QString cited = a.value(QLatin1String("n")).toString();
                    // Whether the keys are a list depends on the element's text, which is not read
                    // yet, so keys, strength and order wait for the end tag.
                    if (cited.contains(QLatin1Char(','))) {
                        listed = cited.split(QLatin1Char(','));
                        listedText.clear();
                        listedDepth = depth;
                        listedStrength = strength;
                        listedOrder = order;
                    } else if (auto key = canonicalStrongsKey(cited)) {
                        e.septuagintSources.push_back({*key, strength, order});
                    }
                    ++order;
                    // From here the text collects the cited word itself and what follows it, which
                    // weakenConditioned relies on.
                    noteText.clear();
                }
                QString open, close;
                if (n == QLatin1String("gloss")) {
                    const QString g = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                    // readElementText has consumed the end tag, so the depth goes back and no
                    // closer is pushed.
                    --depth;
                    if (!g.isEmpty() && !e.glosses.contains(g))
                        e.glosses << g;
                    html += QStringLiteral("<b>%1</b>").arg(g.toHtmlEscaped());
                    continue;
                }
                if (n == QLatin1String("foreign") || n == QLatin1String("orth")) {
                    const QString lang = a.value(QLatin1String("xml:lang")).toString();
                    open = lang.isEmpty() ? QStringLiteral("<span>") : QStringLiteral("<span lang=\"%1\">").arg(lang);
                    close = QStringLiteral("</span>");
                } else if (n == QLatin1String("sense")) {
                    const QString num = a.value(QLatin1String("n")).toString();
                    open = QStringLiteral("<p>") + (num.isEmpty() ? QString() : num.toHtmlEscaped() + QLatin1Char(' '));
                    close = QStringLiteral("</p>");
                }
                html += open;
                closers << close;
            } else if (xml.isEndElement()) {
                // The depth is compared before it is lowered, as it still counts the element that
                // is closing. A list cited with strength 3 gives each word 2, and one without a
                // qualifier gives 0.
                if (depth == listedDepth) {
                    if (listedText.contains(QLatin1Char(',')))
                        for (const QString& k : listed)
                            if (auto key = canonicalStrongsKey(k.trimmed()))
                                e.septuagintSources.push_back({*key, std::max(0, listedStrength - 1), listedOrder});
                    listedDepth = -1;
                }
                if (inSeptuagint && depth == septuagintDepth) {
                    // The last cited word has no later citation to settle its condition, so the
                    // end of the note does it.
                    weakenConditioned(e, noteText, order);
                    inSeptuagint = false;
                }
                --depth;
                if (depth > 0 && !closers.isEmpty())
                    html += closers.takeLast();
            }
        }
        e.html = html.simplified();
        out.push_back(std::move(e));
    }
    check(xml, "abbott-smith.tei_lemma.xml");
    return out;
}

} // namespace zyv::corpus
