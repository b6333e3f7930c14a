#include "utils/search_text.h"

#include <QRegularExpression>

#include <iterator>
#include <utility>

namespace zyv {

namespace {

using Range = std::pair<char32_t, char32_t>;

struct BaseRow {
    char32_t base;
    std::initializer_list<Range> ranges;
};

// Tested in order; the first row holding the code point gives its base letter.
const BaseRow kGreekBaseRows[] = {
    {U'α', {{0x03AC, 0x03AC}, {0x1F00, 0x1F0F}, {0x1F70, 0x1F71}, {0x1FB0, 0x1FBC}}},
    {U'ε', {{0x03AD, 0x03AD}, {0x1F10, 0x1F1D}, {0x1F72, 0x1F73}}},
    {U'η', {{0x03AE, 0x03AE}, {0x1F20, 0x1F2F}, {0x1F74, 0x1F75}, {0x1FC2, 0x1FCC}}},
    {U'ι', {{0x0390, 0x0390}, {0x03AF, 0x03AF}, {0x03CA, 0x03CA}, {0x1F30, 0x1F3F}, {0x1F76, 0x1F77},
            {0x1FD0, 0x1FDB}}},
    {U'ο', {{0x03CC, 0x03CC}, {0x1F40, 0x1F4D}, {0x1F78, 0x1F79}}},
    {U'υ', {{0x03B0, 0x03B0}, {0x03CB, 0x03CB}, {0x03CD, 0x03CD}, {0x1F50, 0x1F5F}, {0x1F7A, 0x1F7B},
            {0x1FE0, 0x1FE3}, {0x1FE6, 0x1FEB}}},
    {U'ω', {{0x03CE, 0x03CE}, {0x1F60, 0x1F6F}, {0x1F7C, 0x1F7D}, {0x1FF2, 0x1FFC}}},
    {U'ρ', {{0x1FE4, 0x1FE5}, {0x1FEC, 0x1FEC}}},
};

bool inRanges(char32_t cp, std::initializer_list<Range> ranges)
{
    for (const auto& [first, last] : ranges)
        if (cp >= first && cp <= last)
            return true;
    return false;
}

bool isAsciiWordChar(char32_t cp)
{
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
}

bool isKeptChar(char32_t cp)
{
    return isAsciiWordChar(cp) || (cp >= 0x0370 && cp <= 0x03FF) || (cp >= 0x0590 && cp <= 0x05FF);
}

// Keeps the runs of kept characters, one blank between runs, none at either end.
QString collapse(const QString& text, bool (*kept)(char32_t))
{
    QString out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (char32_t cp : text.toUcs4()) {
        if (kept(cp)) {
            if (pendingBlank && !out.isEmpty())
                out += QLatin1Char(' ');
            pendingBlank = false;
            const char32_t one[] = {cp};
            out += QString::fromUcs4(one, 1);
        } else {
            pendingBlank = true;
        }
    }
    return out;
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace

char32_t greekSearchBaseChar(char32_t cp)
{
    for (const auto& row : kGreekBaseRows)
        if (inRanges(cp, row.ranges))
            return row.base;
    if (cp == 0x03C2)
        return 0x03C3;
    return cp;
}

QString stripGreekDiacritics(const QString& text)
{
    std::u32string out;
    for (char32_t cp : text.toUcs4())
        out.push_back(greekSearchBaseChar(cp));
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
}

QString normalizeSearchText(const QString& input)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = input;
    if (text.contains(QLatin1Char('<')))
        text.replace(tag, QStringLiteral(" "));
    text = text.toLower();
    if (isAscii(text))
        return collapse(text, isAsciiWordChar);

    std::u32string folded;
    folded.reserve(static_cast<size_t>(text.size()));
    for (char32_t cp : text.toUcs4()) {
        if (cp >= 0x0591 && cp <= 0x05C7)
            continue;   // points, accents, maqaf, paseq, sof pasuq: no word break
        if (cp >= 0x0300 && cp <= 0x036F)
            continue;   // combining marks
        folded.push_back(greekSearchBaseChar(cp));
    }
    text = QString::fromUcs4(folded.data(), static_cast<qsizetype>(folded.size())).toLower();
    return collapse(text, isKeptChar);
}

} // namespace zyv
