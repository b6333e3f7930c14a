/*
 * Reduces Hebrew answer texts to comparison keys by dropping the marks that do not set two answers
 * apart. Both key builders collapse white space first and then copy the text one UTF-16 unit at a
 * time; they differ in which marks they drop.
 */
#include "features/play/rounds/reading_alike_keys.h"

namespace zyv {

namespace {

constexpr char16_t kDagesh = 0x05BC;
constexpr char16_t kSheva = 0x05B0;
constexpr char16_t kShinDot = 0x05C1;
constexpr char16_t kSinDot = 0x05C2;
constexpr char16_t kShin = 0x05E9;

bool isHebrewLetter(char16_t c) { return c >= 0x05D0 && c <= 0x05EA; }

// A sheva is word-final when only marks stand between it and the end of its word.
bool endsWord(const QString& text, qsizetype after)
{
    // Accents or points after the sheva are skipped; the first other character decides, and
    // running out of text also counts as a word end.
    for (qsizetype i = after; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isHebrewCombiningMark(c))
            continue;
        return !isHebrewLetter(c);
    }
    return true;
}

} // namespace

bool isHebrewCombiningMark(char16_t c)
{
    return (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == kShinDot || c == kSinDot || c == 0x05C4
        || c == 0x05C5 || c == 0x05C7;
}

QString patternAnswerKey(const QString& answer)
{
    const QString text = answer.simplified();
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Only a closing sheva goes: one inside a word, with a letter after its marks, stays in
        // the key.
        if (c == kDagesh || (c == kSheva && endsWord(text, i + 1)))
            continue;
        key.append(text[i]);
    }
    return key;
}

QString rootAnswerKey(const QString& root)
{
    const QString text = root.simplified();
    QString key;
    // Leaves room for two added shin dots; the string still grows if more are needed.
    key.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Must come before the general mark test, which also matches these two dots and would drop
        // them.
        if (c == kShinDot || c == kSinDot) {
            key.append(text[i]);
            continue;
        }
        if (isHebrewCombiningMark(c))
            continue;
        key.append(text[i]);
        if (c != kShin)
            continue;
        // The dot, if any, may come after the vowel: look past the marks of this letter.
        bool dotted = false;
        for (qsizetype j = i + 1; j < text.size() && isHebrewCombiningMark(text[j].unicode()); ++j)
            dotted = dotted || text[j] == QChar(kShinDot) || text[j] == QChar(kSinDot);
        // A shin followed by qamats becomes shin plus shin dot. With qamats and then a sin dot
        // nothing is added here, and the loop copies the sin dot when it reaches it.
        if (!dotted)
            key.append(QChar(kShinDot));
    }
    return key;
}

} // namespace zyv
