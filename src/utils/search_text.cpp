#include "utils/search_text.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace zyv {

namespace {

using Range = std::pair<char32_t, char32_t>;

struct BaseRow {
    char16_t base;
    std::initializer_list<Range> ranges;
};

// Tested in order; the first row holding the code point gives its base letter.
const BaseRow kGreekBaseRows[] = {
    {u'α', {{0x03AC, 0x03AC}, {0x1F00, 0x1F0F}, {0x1F70, 0x1F71}, {0x1FB0, 0x1FBC}}},
    {u'ε', {{0x03AD, 0x03AD}, {0x1F10, 0x1F1D}, {0x1F72, 0x1F73}}},
    {u'η', {{0x03AE, 0x03AE}, {0x1F20, 0x1F2F}, {0x1F74, 0x1F75}, {0x1FC2, 0x1FCC}}},
    {u'ι', {{0x0390, 0x0390}, {0x03AF, 0x03AF}, {0x03CA, 0x03CA}, {0x1F30, 0x1F3F}, {0x1F76, 0x1F77},
            {0x1FD0, 0x1FDB}}},
    {u'ο', {{0x03CC, 0x03CC}, {0x1F40, 0x1F4D}, {0x1F78, 0x1F79}}},
    {u'υ', {{0x03B0, 0x03B0}, {0x03CB, 0x03CB}, {0x03CD, 0x03CD}, {0x1F50, 0x1F5F}, {0x1F7A, 0x1F7B},
            {0x1FE0, 0x1FE3}, {0x1FE6, 0x1FEB}}},
    {u'ω', {{0x03CE, 0x03CE}, {0x1F60, 0x1F6F}, {0x1F7C, 0x1F7D}, {0x1FF2, 0x1FFC}}},
    {u'ρ', {{0x1FE4, 0x1FE5}, {0x1FEC, 0x1FEC}}},
    {u'σ', {{0x03C2, 0x03C2}}},   // final sigma
};

// The rows above as one lookup over the Greek and Coptic and the Greek Extended blocks, the only
// places they touch; 0 means "unchanged". Folding runs over every compared column of every
// candidate row, so a table lookup per character matters.
struct GreekBaseTable {
    std::array<char16_t, 0x90> greek{};      // U+0370..U+03FF
    std::array<char16_t, 0x100> extended{};  // U+1F00..U+1FFF

    GreekBaseTable()
    {
        for (const auto& row : kGreekBaseRows)
            for (const auto& [first, last] : row.ranges)
                for (char32_t cp = first; cp <= last; ++cp) {
                    char16_t& slot = cp < 0x1F00 ? greek[cp - 0x0370] : extended[cp - 0x1F00];
                    if (!slot)
                        slot = row.base;
                }
    }
};

const GreekBaseTable& greekTable()
{
    static const GreekBaseTable table;
    return table;
}

inline char16_t baseOf(const GreekBaseTable& table, char16_t u)
{
    char16_t mapped = 0;
    if (u >= 0x0370 && u <= 0x03FF)
        mapped = table.greek[u - 0x0370];
    else if (u >= 0x1F00 && u <= 0x1FFF)
        mapped = table.extended[u - 0x1F00];
    return mapped ? mapped : u;
}

inline bool isAsciiWordChar(char32_t cp)
{
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
}

inline bool isKeptChar(char32_t cp)
{
    return isAsciiWordChar(cp) || (cp >= 0x0370 && cp <= 0x03FF) || (cp >= 0x0590 && cp <= 0x05FF);
}

// Removed without a word break: Hebrew points, accents, maqaf, paseq, sof pasuq; combining marks.
inline bool isDroppedMark(char32_t cp)
{
    return (cp >= 0x0591 && cp <= 0x05C7) || (cp >= 0x0300 && cp <= 0x036F);
}

} // namespace

char32_t greekSearchBaseChar(char32_t cp)
{
    if (cp > 0xFFFF)
        return cp;
    return baseOf(greekTable(), static_cast<char16_t>(cp));
}

QString stripGreekDiacritics(const QString& text)
{
    const GreekBaseTable& table = greekTable();
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            o[i] = QChar(u);
            o[i + 1] = QChar(s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            o[i] = QChar(QChar::ReplacementCharacter);   // an unpaired half reads as U+FFFD
        } else {
            o[i] = QChar(baseOf(table, u));
        }
    }
    return out;
}

// One walk over the UTF-16 text, with the same result as the steps in order: tags to blanks,
// lower case, Greek base letters, Hebrew points and combining marks dropped, lower case again,
// runs of other characters to single blanks, trimmed. An all-ASCII text needs no shortcut: the
// Greek and Hebrew steps leave ASCII alone.
QString normalizeSearchText(const QString& input)
{
    const GreekBaseTable& table = greekTable();
    const char16_t* s = reinterpret_cast<const char16_t*>(input.constData());
    const qsizetype n = input.size();
    // Every kept character is one code unit, and a blank stands only between two of them.
    QString out(n, Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype len = 0;
    bool pendingBlank = false;
    qsizetype lastClose = -2;   // last '>' of the text, found once a '<' is seen

    auto keep = [&](char16_t c) {
        if (pendingBlank && len > 0)
            o[len++] = QLatin1Char(' ');
        pendingBlank = false;
        o[len++] = QChar(c);
    };

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
                keep(u);
            } else if (u >= 'A' && u <= 'Z') {
                keep(static_cast<char16_t>(u + 0x20));
            } else {
                if (u == '<') {
                    if (lastClose == -2)
                        lastClose = input.lastIndexOf(QLatin1Char('>'));
                    if (lastClose > i) {
                        // a whole tag is one break
                        i = input.indexOf(QLatin1Char('>'), i + 1);
                    }
                }
                pendingBlank = true;
            }
            continue;
        }
        if (QChar::isSurrogate(u)) {
            // Nothing outside the Basic Multilingual Plane is kept.
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
                ++i;
            pendingBlank = true;
            continue;
        }
        // U+0130 lowers to "i" and a combining dot (dropped below); QChar gives only one code point.
        const char16_t lower =
            u == 0x0130 ? char16_t('i') : static_cast<char16_t>(QChar::toLower(static_cast<char32_t>(u)));
        if (isDroppedMark(lower))
            continue;
        char16_t base = baseOf(table, lower);
        if (base != lower)
            base = static_cast<char16_t>(QChar::toLower(static_cast<char32_t>(base)));
        if (isKeptChar(base))
            keep(base);
        else
            pendingBlank = true;
    }
    out.truncate(len);
    return out;
}

} // namespace zyv
