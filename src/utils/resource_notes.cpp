/*
 * Finds the marked blocks in a note with one shared regular expression, then collects, removes or
 * renders them. The functions that rewrite a note walk the matches from left to right and remember
 * in `last` where the uncopied text begins. Text with an opening marker but no matching close is
 * not a block and is treated as plain text.
 */
#include "utils/resource_notes.h"

#include <QRegularExpression>

namespace zyv {

namespace {

const QString quotationOpen = QStringLiteral("<!-- zyv:ot-nt-citations:v1 -->");
const QString quotationClose = QStringLiteral("<!-- /zyv:ot-nt-citations -->");
const QString annotationHeading = QStringLiteral("<p><strong>QVL Volume 5</strong><br>");

QString quotationSource()
{
    // The lazy group stops at the first closing marker; a greedy one would merge two neighbouring
    // quotations into one block.
    return QRegularExpression::escape(quotationOpen) + QStringLiteral("(.*?)") + QRegularExpression::escape(quotationClose);
}

QString annotationSource()
{
    return QStringLiteral("<!-- zyv:qvl:v1:[A-Z0-9-]+:(word|verse) -->(.*?)<!-- /zyv:qvl -->");
}

// Group 1: quotation body; group 2: annotation scope; group 3: annotation body. "." spans lines.
const QRegularExpression& resourceNotePattern()
{
    // The group numbers used below depend on the quotation alternative, with its single group,
    // coming first.
    static const QRegularExpression pattern(quotationSource() + QLatin1Char('|') + annotationSource(),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// A group that took no part in the match starts at -1, so a quotation with an empty body still
// counts.
bool isQuotation(const QRegularExpressionMatch& m) { return m.capturedStart(1) >= 0; }

bool isVerseBlock(const QRegularExpressionMatch& m)
{
    return isQuotation(m) || m.captured(2) == QLatin1String("verse");
}

QString plainHtml(QStringView text)
{
    // Escaping comes first, or the inserted <br> tags would be escaped too.
    return escapeHtmlText(text.toString()).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

QString escapeHtmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

bool hasResourceNotes(const QString& text) { return resourceNotePattern().match(text).hasMatch(); }

QString verseResourceNotesIn(const std::vector<std::optional<QString>>& notes)
{
    QStringList kept;
    for (const auto& note : notes) {
        if (!note)
            continue;
        auto it = resourceNotePattern().globalMatch(*note);
        while (it.hasNext()) {
            const auto m = it.next();
            // Blocks are compared with their markers, so equal bodies under different annotation
            // ids both stay.
            if (isVerseBlock(m) && !kept.contains(m.captured(0)))
                kept << m.captured(0);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

QString withoutVerseResourceNotes(const QString& note)
{
    QString out;
    qsizetype last = 0;
    auto it = resourceNotePattern().globalMatch(note);
    while (it.hasNext()) {
        const auto m = it.next();
        // Leaving `last` alone lets the next copy include this word block, markers and all.
        if (!isVerseBlock(m))
            continue;
        out += QStringView(note).mid(last, m.capturedStart(0) - last);
        last = m.capturedEnd(0);
    }
    out += QStringView(note).mid(last);
    return out.trimmed();
}

QString resourceNoteHtml(const QString& note)
{
    QString out;
    qsizetype last = 0;
    auto it = resourceNotePattern().globalMatch(note);
    while (it.hasNext()) {
        const auto m = it.next();
        out += plainHtml(QStringView(note).mid(last, m.capturedStart(0) - last));
        if (isQuotation(m)) {
            out += m.captured(1);
        } else {
            QString body = m.captured(3);
            // Only a heading at the very start is replaced, and the new <p> keeps the paragraph
            // open for the text after it.
            if (body.startsWith(annotationHeading))
                body.replace(0, annotationHeading.size(), QStringLiteral("<p>"));
            out += body;
        }
        last = m.capturedEnd(0);
    }
    out += plainHtml(QStringView(note).mid(last));
    return out;
}

} // namespace zyv
