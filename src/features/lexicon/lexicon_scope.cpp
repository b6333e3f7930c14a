/*
 * Turns typed Bible references into start and end points, and chooses the language label and
 * colour of a result. A range is split into its ends, each end is reduced to plain characters and
 * matched against the book names, and input that does not fit throws SearchFormatError. Tags are
 * chosen from the most specific evidence to the least, and colorFor then adapts the chosen colour
 * to a dark theme.
 */
#include "features/lexicon/lexicon_scope.h"

#include "models/search_types.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

// Keeps ASCII letters and digits only, so spacing and punctuation do not matter: "1 Sam. 2:3"
// becomes "1sam2:3". Book names go through the same step without the colon, which makes the two
// comparable.
QString cleaned(const QString& text, bool keepColon)
{
    QString out;
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (keepColon && u == u':'))
            out += c;
    }
    return out;
}

[[noreturn]] void fail(const QString& message) { throw SearchFormatError(message); }

int positiveNumber(const QString& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("Use references like Gen 1 or Gen 1:1."));   // too many digits for a number
    // A typed 0 ends here, since the digits-only pattern lets it through.
    if (value < 1)
        fail(QStringLiteral("Chapter and verse numbers must be positive."));
    return value;
}

} // namespace

BibleReferencePoint parseBibleReference(const QString& text, const std::vector<Book>& books, bool isEnd)
{
    const QString clean = cleaned(text, true);
    if (clean.isEmpty())
        fail(QStringLiteral("Reference scope is empty."));
    std::vector<std::pair<QString, int>> keys;
    for (const auto& book : books) {
        for (const QString& name : {book.abbrev, book.nameEn}) {
            const QString key = cleaned(name, false);
            if (!key.isEmpty())
                keys.emplace_back(key, book.bookId);
        }
    }
    // Longest names first, because the match is by prefix: for "genesis1" the key "gen" would
    // otherwise win and leave "esis1" as the chapter. Names of equal length keep the order of the
    // books.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return clean.startsWith(k.first); });
    if (found == keys.end())
        fail(QStringLiteral("Unknown Bible book in \"%1\".").arg(text));
    const QString rest = clean.mid(found->first.size());
    // Missing parts widen the range: "Gen 3" means 3:1 as a start and 3:999 as an end, and a bare
    // book runs from 1:1 to 999:999.
    BibleReferencePoint point{found->second, isEnd ? 999 : 1, isEnd ? 999 : 1};
    if (rest.isEmpty())
        return point;
    static const QRegularExpression shape(QStringLiteral("^([0-9]+)(?::([0-9]+))?$"));
    const auto m = shape.match(rest);
    if (!m.hasMatch())
        fail(QStringLiteral("Use references like Gen 1 or Gen 1:1."));
    point.chapter = positiveNumber(m.captured(1));
    if (m.hasCaptured(2))
        point.verse = positiveNumber(m.captured(2));
    return point;
}

BibleReferenceRange BibleReferenceRange::parse(const QString& text, const std::vector<Book>& books)
{
    static const QRegularExpression dash(QStringLiteral("\\s*[-\u2013]\\s*"));
    const QStringList parts = text.split(dash);
    // A leading, trailing or doubled dash yields a blank part and is refused here, before parts[1]
    // is used.
    const bool blankPart = std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p.trimmed().isEmpty(); });
    if (parts.size() > 2 || blankPart)
        fail(QStringLiteral("Use a range like Gen 1:1 - Gen 3:1."));
    BibleReferenceRange range;
    range.start = parseBibleReference(parts[0], books, false);
    // A single reference serves as both ends, so "Gen 1" covers 1:1 to 1:999. Each part must name
    // its own book, as nothing is carried over from the first.
    range.end = parseBibleReference(parts.size() == 2 ? parts[1] : parts[0], books, true);
    if (range.end.key() < range.start.key())
        fail(QStringLiteral("Reference range starts after it ends."));
    return range;
}

LanguageTag LanguageTag::hebrew() { return {QStringLiteral("Hebrew"), QColor(0x0B, 0x2F, 0x6B)}; }
LanguageTag LanguageTag::greek() { return {QStringLiteral("Greek"), QColor(0x8B, 0x10, 0x24)}; }
LanguageTag LanguageTag::aramaic() { return {QStringLiteral("Aramaic"), QColor(0x1B, 0x5E, 0x20)}; }

// Limits are inclusive: in book 35, verse 2:3 is not Aramaic, 2:4 is, and so are chapters 3 to 7
// entirely.
bool LanguageTag::isAramaicPassage(int bookId, int chapter, int verse)
{
    switch (bookId) {
    case 1: return chapter == 31 && verse == 47;
    case 13: return chapter == 10 && verse == 11;
    case 35: return (chapter == 2 && verse >= 4) || (chapter >= 3 && chapter <= 7);
    case 36:
        return (chapter == 4 && verse >= 8) || chapter == 5 || (chapter == 6 && verse >= 1 && verse <= 18)
            || (chapter == 7 && verse >= 12 && verse <= 26);
    default: return false;
    }
}

std::optional<QColor> LanguageTag::parseColor(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    if (t.size() != 6 && t.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha, so full opacity is added. Eight digits are read with alpha first:
    // "801B5E20" has alpha 0x80.
    if (t.size() == 6)
        return QColor::fromRgb(0xFF000000u | value);
    return QColor::fromRgba(value);
}

LanguageTag LanguageTag::fromVersion(const TextVersion& version)
{
    // Presence decides which text is read; a present text that does not parse falls back.
    const std::optional<QString>& chosen = version.labelColor ? version.labelColor
        : version.primaryLanguageColor                        ? version.primaryLanguageColor
                                                              : version.defaultColor;
    // Only the chosen text is tried: a malformed labelColor leads to the Hebrew colour even when
    // primaryLanguageColor would parse.
    return {version.primaryLanguageLabel, parseColor(chosen).value_or(hebrew().color)};
}

LanguageTag LanguageTag::from(int corpusId, const std::optional<QString>& morphology, std::optional<int> bookId,
                              std::optional<int> chapter, std::optional<int> verse,
                              const std::optional<TextVersion>& version)
{
    // Morphology outranks everything, including the version and corpus 2. The test ignores leading
    // spaces but is case-sensitive.
    if (morphology && morphology->trimmed().startsWith(u'A'))
        return aramaic();
    // All three parts are needed; a result without a verse falls through to the version or corpus.
    if (bookId && chapter && verse && isAramaicPassage(*bookId, *chapter, *verse))
        return aramaic();
    if (version)
        return fromVersion(*version);
    return corpusId == 2 ? greek() : hebrew();
}

QColor colorFor(const LanguageTag& tag, bool dark)
{
    if (!dark)
        return tag.color;
    const QColor hsl = tag.color.toHsl();
    const double s = std::clamp(hsl.hslSaturationF() + 0.16, 0.0, 1.0);
    // Lifts dark print colours into a readable band. The Hebrew blue has a lightness of about
    // 0.23, which becomes 0.67 and is raised to the floor of 0.68.
    const double l = std::clamp(hsl.lightnessF() + 0.44, 0.68, 0.86);
    // Qt reports a negative hue for greys, which is replaced by 0; the tag's alpha is kept.
    return QColor::fromHslF(hsl.hslHueF() < 0 ? 0 : hsl.hslHueF(), s, l, tag.color.alphaF()).toRgb();
}

} // namespace zyv
