/*
 * Turns the verse reference tags of entry HTML into in-app links and can reduce the result to
 * plain text. plainLexiconText starts from sanitizeLexiconHtml, which asks lexiconRefTarget about
 * each tag it finds, and that asks lexiconBookCode for the book. A target that fails at either
 * step yields none, and the tag then shrinks to its inner text. The book table and the expressions
 * are built on first use and shared by later calls.
 */
#include "utils/lexicon_html.h"

#include <QHash>
#include <QRegularExpression>

namespace zyv {

namespace {

const QHash<QString, QString>& bookCodes()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const QStringList codes = QStringLiteral(
            "GEN EXO LEV NUM DEU JOS JDG RUT 1SA 2SA 1KI 2KI 1CH 2CH EZR NEH EST JOB PSA PRO ECC SNG ISA JER "
            "LAM EZK DAN HOS JOL AMO OBA JON MIC NAM HAB ZEP HAG ZEC MAL MAT MRK LUK JHN ACT ROM 1CO 2CO GAL "
            "EPH PHP COL 1TH 2TH 1TI 2TI TIT PHM HEB JAS 1PE 2PE 1JN 2JN 3JN JUD REV").split(u' ');
        // Each code also maps to itself, so one lookup serves both codes and longer spellings.
        // Keys must be in upper case, because lexiconBookCode upper-cases the name before it
        // looks.
        for (const auto& code : codes)
            t.insert(code, code);
        const std::pair<const char*, const char*> spellings[] = {
            {"DEUT", "DEU"},   {"JOSH", "JOS"},   {"JUDG", "JDG"},   {"RUTH", "RUT"},     {"1SAM", "1SA"},
            {"2SAM", "2SA"},   {"1KGS", "1KI"},   {"2KGS", "2KI"},   {"1CHR", "1CH"},     {"2CHR", "2CH"},
            {"EZRA", "EZR"},   {"ESTH", "EST"},   {"PS", "PSA"},     {"PSALM", "PSA"},    {"PSALMS", "PSA"},
            {"PROV", "PRO"},   {"ECCL", "ECC"},   {"SONG", "SNG"},   {"EZEK", "EZK"},     {"JOEL", "JOL"},
            {"AMOS", "AMO"},   {"OBAD", "OBA"},   {"JONAH", "JON"},  {"NAH", "NAM"},      {"ZEPH", "ZEP"},
            {"ZECH", "ZEC"},   {"MATT", "MAT"},   {"MARK", "MRK"},   {"LUKE", "LUK"},     {"JOHN", "JHN"},
            {"ACTS", "ACT"},   {"1COR", "1CO"},   {"2COR", "2CO"},   {"PHIL", "PHP"},     {"1THESS", "1TH"},
            {"2THESS", "2TH"}, {"1TIM", "1TI"},   {"2TIM", "2TI"},   {"JAM", "JAS"},      {"JAMES", "JAS"},
            {"1PET", "1PE"},   {"2PET", "2PE"},   {"1JOHN", "1JN"},  {"2JOHN", "2JN"},    {"3JOHN", "3JN"},
            {"JUDE", "JUD"},
        };
        for (const auto& [spelling, code] : spellings)
            t.insert(QString::fromLatin1(spelling), QString::fromLatin1(code));
        return t;
    }();
    return table;
}

} // namespace

std::optional<QString> lexiconBookCode(const QString& name)
{
    const auto it = bookCodes().constFind(name.toUpper());
    if (it == bookCodes().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> lexiconRefTarget(const QString& target)
{
    static const QRegularExpression shape(QStringLiteral("^([1-3]?[A-Za-z]+)\\.([0-9]+)\\.([0-9]+)"));
    const auto m = shape.match(target.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto code = lexiconBookCode(m.captured(1));
    if (!code)
        return std::nullopt;
    bool chapterOk = false;
    bool verseOk = false;
    // Going through a number also drops leading zeros: "Gen.01.05" gives chapter 1, verse 5.
    const qlonglong chapter = m.captured(2).toLongLong(&chapterOk);
    const qlonglong verse = m.captured(3).toLongLong(&verseOk);
    if (!chapterOk || !verseOk)
        return std::nullopt;   // more digits than a number holds: no verse we can open
    return QStringLiteral("zyv://verse/eng/%1/%2/%3").arg(*code).arg(chapter).arg(verse);
}

QString sanitizeLexiconHtml(const std::optional<QString>& html)
{
    if (!html || html->isEmpty())
        return {};
    // The lazy inner group stops at the nearest closing tag, so two references on one line are not
    // joined into one. The dot does not match a newline, so a reference whose text spans lines is
    // left as it stands.
    static const QRegularExpression refTag(QStringLiteral("<ref='([^']*)'>(.*?)</ref>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html->size() + 64);
    // End of the input already copied; the text between two matches is taken over from here.
    qsizetype last = 0;
    for (auto it = refTag.globalMatch(*html); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(*html).mid(last, m.capturedStart() - last);
        const QString inner = m.captured(2);
        // The link consists of a table code and two numbers, so the tag's own attribute text is
        // not carried into the href.
        if (const auto link = lexiconRefTarget(m.captured(1)))
            out += QStringLiteral("<a href=\"") + *link + QStringLiteral("\">") + inner + QStringLiteral("</a>");
        else
            out += inner;
        last = m.capturedEnd();
    }
    // The rest after the last reference, or the whole input when there was none.
    out += QStringView(*html).mid(last);
    return out;
}

QString plainLexiconText(const std::optional<QString>& html)
{
    QString text = sanitizeLexiconHtml(html);
    if (text.trimmed().isEmpty())
        return {};
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pEnd(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    static const QRegularExpression lineEdges(QStringLiteral(" *\\n *"));
    static const QRegularExpression manyLines(QStringLiteral("\\n{3,}"));
    // Breaks and paragraph ends must be turned into newlines before the tags go, or the lines
    // would run together.
    text.replace(br, QStringLiteral("\n"));
    text.replace(pEnd, QStringLiteral("\n"));
    // Tags go before entities are decoded; otherwise an escaped &lt;b&gt; would become a tag and
    // vanish from the text.
    text.remove(tag);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The order matters: "a\n \n \nb" first loses the blanks around its newlines, and only then do
    // three newlines stand together and shrink to two.
    text.replace(blanks, QStringLiteral(" "));
    text.replace(lineEdges, QStringLiteral("\n"));
    text.replace(manyLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

} // namespace zyv
