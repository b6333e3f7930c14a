/*
 * Keeps a fixed table of Hebrew cantillation marks and writes the name of one mark as if it
 * carried the sign of another. displayNameWithReplacement drives this: it strips the mark's own
 * signs from its marked name, remembers where the first one found stood, and lets the other mark's
 * placement choose the helper that inserts the new sign. Searches compare exact code points, so
 * the strings must not be normalised. Positions are QString indices, that is, UTF-16 units, and
 * refer to the stripped text.
 */
#include "features/play/cantillation/taam_cat_game.h"

#include <algorithm>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Signs that need handling of their own: the verse end goes in and out together with a meteg, and
// shene pashtin puts a kadma and a pashta in two different places.
constexpr char16_t kSofPassuk = 0x05C3;
constexpr char16_t kMeteg = 0x05BD;
constexpr char16_t kKadma = 0x05A8;
constexpr char16_t kPashta = 0x0599;

bool isHebrewLetter(QChar c)
{
    // Alef to tav, with the final letter forms inside the range.
    return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA;
}

// The points that stay with the first letter before a pre-positive mark.
bool isSkippedPoint(QChar c)
{
    // Vowel points, dagesh, the shin and sin dots and qamats qatan. The range ends just before the
    // meteg (05BD), and accents lie below it, so the skipping stops at either of them.
    const char16_t u = c.unicode();
    return (u >= 0x05B0 && u <= 0x05BC) || u == 0x05C1 || u == 0x05C2 || u == 0x05C7;
}

QString codePointText(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

QString insertedAt(QString text, qsizetype index, const QString& inserted)
{
    // QString::insert pads with spaces when the index lies past the end; the clamp makes such an
    // index mean the end itself.
    text.insert(std::clamp<qsizetype>(index, 0, text.size()), inserted);
    return text;
}

// Each row holds the id, the name without its sign, the name with it, a Latin spelling, the bare
// signs, a number from 1 to 5 and the placement. The signs must occur in the marked name code
// point for code point, since removal searches for them there.
std::vector<DizoVizMark> makeRegistry()
{
    using P = DizoVizMarkPlacement;
    // Escapes keep every point and accent exactly as written (no normalisation: paseq has its
    // dagesh before the qamats, and telisha ketana's names end with a space).
    return {
        {u"sof-passuk"_s, u"\u05E1\u05D5\u05B9\u05E3 \u05E4\u05B8\u05BC\u05E1\u05BD\u05D5\u05BC\u05E7"_s, u"\u05E1\u05D5\u05B9\u05E3 \u05E4\u05B8\u05BC\u05E1\u05BD\u05D5\u05BC\u05E7\u05C3"_s, u"Sof passuk"_s, u"\u05C3"_s, 1, P::sofPassuk},
        {u"etnachta"_s, u"\u05D0\u05B6\u05EA\u05B0\u05E0\u05B7\u05D7\u05B0\u05EA\u05B8\u05BC\u05D0"_s, u"\u05D0\u05B6\u05EA\u05B0\u05E0\u05B7\u05D7\u05B0\u05EA\u05B8\u05BC\u0591\u05D0"_s, u"Etnachta"_s, u"\u0591"_s, 1, P::medial},
        {u"segol"_s, u"\u05E1\u05B6\u05D2\u05BC\u05D5\u05B9\u05DC"_s, u"\u05E1\u05B6\u05D2\u05BC\u05D5\u05B9\u05DC\u0592"_s, u"Segol"_s, u"\u0592"_s, 2, P::postPositive},
        {u"shalshelet"_s, u"\u05E9\u05B7\u05C1\u05DC\u05B0\u05E9\u05B6\u05C1\u05DC\u05B6\u05EA"_s, u"\u05E9\u05B7\u05C1\u05DC\u05B0\u05E9\u05B6\u05C1\u0593\u05DC\u05B6\u05EA"_s, u"Shalshelet"_s, u"\u0593"_s, 2, P::medial},
        {u"zakef-katan"_s, u"\u05D6\u05B8\u05E7\u05B5\u05E3 \u05E7\u05B8\u05D8\u05B8\u05DF"_s, u"\u05D6\u05B8\u05E7\u05B5\u05E3 \u05E7\u05B8\u05D8\u05B8\u0594\u05DF"_s, u"Zakef katan"_s, u"\u0594"_s, 1, P::medial},
        {u"zakef-gadol"_s, u"\u05D6\u05B8\u05E7\u05B5\u05E3 \u05D2\u05B8\u05BC\u05D3\u05D5\u05B9\u05DC"_s, u"\u05D6\u05B8\u05E7\u05B5\u05E3 \u05D2\u05B8\u05BC\u05D3\u0595\u05D5\u05B9\u05DC"_s, u"Zakef gadol"_s, u"\u0595"_s, 1, P::medial},
        {u"tifcha"_s, u"\u05D8\u05B4\u05E4\u05B0\u05D7\u05B8\u05D0"_s, u"\u05D8\u05B4\u05E4\u05B0\u05D7\u05B8\u0596\u05D0"_s, u"Tifcha"_s, u"\u0596"_s, 1, P::medial},
        {u"revia"_s, u"\u05E8\u05B0\u05D1\u05B4\u05D9\u05E2\u05B7"_s, u"\u05E8\u05B0\u05D1\u05B4\u0597\u05D9\u05E2\u05B7"_s, u"Revia"_s, u"\u0597"_s, 3, P::medial},
        {u"zarka"_s, u"\u05D6\u05B7\u05E8\u05B0\u05E7\u05B8\u05D0"_s, u"\u05D6\u05B7\u05E8\u05B0\u05E7\u05B8\u05D0\u05AE"_s, u"Zarka"_s, u"\u05AE"_s, 3, P::postPositive},
        {u"pashta"_s, u"\u05E4\u05B7\u05BC\u05E9\u05B0\u05C1\u05D8\u05B8\u05D0"_s, u"\u05E4\u05B7\u05BC\u05E9\u05B0\u05C1\u05D8\u05B8\u05D0\u0599"_s, u"Pashta"_s, u"\u0599"_s, 3, P::postPositive},
        {u"shene-pashtin"_s, u"\u05E9\u05B0\u05C1\u05E0\u05B5\u05D9 \u05E4\u05B7\u05BC\u05E9\u05B0\u05C1\u05D8\u05B4\u05D9\u05DF"_s, u"\u05E9\u05B0\u05C1\u05E0\u05B5\u05A8\u05D9 \u05E4\u05B7\u05BC\u05E9\u05B0\u05C1\u05D8\u05B4\u05D9\u05DF\u0599"_s, u"Shene pashtin"_s, u"\u0599\u05A8"_s, 3, P::medial},
        {u"yetiv"_s, u"\u05D9\u05B0\u05EA\u05B4\u05D9\u05D1"_s, u"\u05D9\u05B0\u059A\u05EA\u05B4\u05D9\u05D1"_s, u"Yetiv"_s, u"\u059A"_s, 3, P::prePositive},
        {u"tevir"_s, u"\u05EA\u05B0\u05BC\u05D1\u05B4\u05D9\u05E8"_s, u"\u05EA\u05B0\u05BC\u05D1\u05B4\u059B\u05D9\u05E8"_s, u"Tevir"_s, u"\u059B"_s, 3, P::medial},
        {u"pazer"_s, u"\u05E4\u05B8\u05BC\u05D6\u05B5\u05E8"_s, u"\u05E4\u05B8\u05BC\u05D6\u05B5\u05A1\u05E8"_s, u"Pazer"_s, u"\u05A1"_s, 4, P::medial},
        {u"qarne-farah"_s, u"\u05E7\u05B7\u05E8\u05B0\u05E0\u05B5\u05D9 \u05E4\u05B8\u05E8\u05B8\u05D4"_s, u"\u05E7\u05B7\u05E8\u05B0\u05E0\u05B5\u05D9 \u05E4\u05B8\u05E8\u05B8\u059F\u05D4"_s, u"Qarne farah"_s, u"\u059F"_s, 4, P::medial},
        {u"telisha-gedola"_s, u"\u05EA\u05B0\u05BC\u05DC\u05B4\u05D9\u05E9\u05B8\u05D0 \u05D2\u05B0\u05D3\u05D5\u05B9\u05DC\u05B8\u05D4"_s, u"\u05EA\u05B0\u05BC\u05A0\u05DC\u05B4\u05D9\u05E9\u05B8\u05D0 \u05D2\u05B0\u05D3\u05D5\u05B9\u05DC\u05B8\u05D4"_s, u"Telisha gedola"_s, u"\u05A0"_s, 4, P::prePositive},
        {u"geresh"_s, u"\u05D0\u05B7\u05D6\u05B0\u05DC\u05B8\u05D0-\u05D2\u05B5\u05BC\u05E8\u05B5\u05E9\u05C1"_s, u"\u05D0\u05B7\u05D6\u05B0\u05DC\u05B8\u05D0-\u05D2\u05B5\u05BC\u059C\u05E8\u05B5\u05E9\u05C1"_s, u"Geresh"_s, u"\u059C"_s, 4, P::medial},
        {u"gershayim"_s, u"\u05D2\u05B5\u05BC\u05E8\u05B0\u05E9\u05B7\u05C1\u05D9\u05B4\u05DD"_s, u"\u05D2\u05B5\u05BC\u05E8\u05B0\u05E9\u05B7\u05C1\u059E\u05D9\u05B4\u05DD"_s, u"Gershayim"_s, u"\u059E"_s, 4, P::medial},
        {u"paseq"_s, u"\u05E4\u05BC\u05B8\u05E1\u05B5\u05E7"_s, u"\u05E4\u05BC\u05B8\u05E1\u05B5\u05E7\u05C0"_s, u"Paseq"_s, u"\u05C0"_s, 4, P::postPositive},
        {u"mercha"_s, u"\u05DE\u05B5\u05E8\u05B0\u05DB\u05B8\u05D0"_s, u"\u05DE\u05B5\u05E8\u05B0\u05DB\u05B8\u05A5\u05D0"_s, u"Mercha"_s, u"\u05A5"_s, 5, P::medial},
        {u"munach"_s, u"\u05DE\u05BB\u05E0\u05B7\u05BC\u05D7"_s, u"\u05DE\u05BB\u05E0\u05B7\u05BC\u05A3\u05D7"_s, u"Munach"_s, u"\u05A3"_s, 5, P::medial},
        {u"mahpach"_s, u"\u05DE\u05B7\u05D4\u05B0\u05E4\u05B7\u05BC\u05DA\u05B0"_s, u"\u05DE\u05B7\u05D4\u05B0\u05E4\u05B7\u05BC\u05A4\u05DA\u05B0"_s, u"Mahpach"_s, u"\u05A4"_s, 5, P::medial},
        {u"darga"_s, u"\u05D3\u05B7\u05BC\u05E8\u05B0\u05D2\u05B8\u05BC\u05D0"_s, u"\u05D3\u05B7\u05BC\u05E8\u05B0\u05D2\u05B8\u05BC\u05A7\u05D0"_s, u"Darga"_s, u"\u05A7"_s, 5, P::medial},
        {u"kadma"_s, u"\u05E7\u05B7\u05D3\u05B0\u05DE\u05B8\u05D0"_s, u"\u05E7\u05B7\u05D3\u05B0\u05DE\u05B8\u05A8\u05D0"_s, u"Kadma"_s, u"\u05A8"_s, 5, P::medial},
        {u"telisha-ketana"_s, u"\u05EA\u05B0\u05BC\u05DC\u05B4\u05D9\u05E9\u05B8\u05D0 \u05E7\u05B0\u05D8\u05B7\u05E0\u05B8\u05BC\u05D4 "_s, u"\u05EA\u05B0\u05BC\u05DC\u05B4\u05D9\u05E9\u05B8\u05D0 \u05E7\u05B0\u05D8\u05B7\u05E0\u05B8\u05BC\u05D4\u05A9 "_s, u"Telisha ketana"_s, u"\u05A9"_s, 5, P::postPositive},
        {u"mercha-kefula"_s, u"\u05DE\u05B5\u05E8\u05B0\u05DB\u05B8\u05D0 \u05DB\u05B0\u05BC\u05E4\u05D5\u05BC\u05DC\u05B8\u05D4"_s, u"\u05DE\u05B5\u05E8\u05B0\u05DB\u05B8\u05D0 \u05DB\u05B0\u05BC\u05E4\u05D5\u05BC\u05DC\u05B8\u05A6\u05D4"_s, u"Mercha kefula"_s, u"\u05A6"_s, 5, P::medial},
        {u"yerach-ben-yomo"_s, u"\u05D9\u05B6\u05E8\u05B7\u05D7 \u05D1\u05B6\u05BC\u05DF \u05D9\u05D5\u05B9\u05DE\u05D5\u05B9"_s, u"\u05D9\u05B6\u05E8\u05B7\u05D7 \u05D1\u05B6\u05BC\u05DF \u05D9\u05D5\u05B9\u05DE\u05AA\u05D5\u05B9"_s, u"Yerach ben yomo"_s, u"\u05AA"_s, 5, P::medial},
    };
}

} // namespace

QString toString(DizoVizMarkPlacement placement)
{
    switch (placement) {
    case DizoVizMarkPlacement::medial: return u"DizoVizMarkPlacement.medial"_s;
    case DizoVizMarkPlacement::prePositive: return u"DizoVizMarkPlacement.prePositive"_s;
    case DizoVizMarkPlacement::postPositive: return u"DizoVizMarkPlacement.postPositive"_s;
    case DizoVizMarkPlacement::sofPassuk: return u"DizoVizMarkPlacement.sofPassuk"_s;
    }
    // Reached for a value that no case names. Leaving out a default label lets compilers warn when
    // an enumerator is not handled.
    return {};
}

const std::vector<DizoVizMark>& dizoVizMarks()
{
    // Built on the first call, which C++ makes safe across threads, and constant afterwards, so
    // pointers to its elements stay valid until static objects are destroyed at exit.
    static const std::vector<DizoVizMark> registry = makeRegistry();
    return registry;
}

const DizoVizMark* dizoVizMarkById(const QString& id)
{
    // The comparison is exact and case-sensitive; an unknown id gives null, which callers have to
    // check.
    for (const DizoVizMark& mark : dizoVizMarks())
        if (mark.id == id)
            return &mark;
    return nullptr;
}

std::vector<char32_t> dizoVizCodePoints(const QString& text)
{
    std::vector<char32_t> out;
    // toUcs4 joins surrogate pairs, so each element is a whole code point even where the QString
    // needs two units for it.
    for (const char32_t cp : text.toUcs4())
        out.push_back(cp);
    return out;
}

// Returns the marked name without the mark's own signs, plus the index where a replacement can go.
// The index stays unset when none of the signs was found, and insertMedial then looks for a place
// itself.
DizoVizMark::MarkRemoval DizoVizMark::displayNameWithOwnMarksRemoved() const
{
    MarkRemoval out;
    if (marks == QString(QChar(kSofPassuk))) {
        // The verse-end sign takes the meteg with it; the meteg's place is where a mark goes back.
        const qsizetype meteg = markedName.indexOf(QChar(kMeteg));
        if (meteg >= 0)
            out.insertionIndex = meteg;
        // The index was taken before any removal and still fits afterwards: in this name the meteg
        // stands at 9 and the verse-end sign behind it at 13, so nothing in front of the meteg
        // moves.
        out.text = markedName;
        if (const qsizetype sof = out.text.indexOf(QChar(kSofPassuk)); sof >= 0)
            out.text.remove(sof, 1);
        if (const qsizetype m = out.text.indexOf(QChar(kMeteg)); m >= 0)
            out.text.remove(m, 1);
        return out;
    }
    out.text = markedName;
    for (const char32_t cp : dizoVizCodePoints(marks)) {
        const QString mark = codePointText(cp);
        const qsizetype at = out.text.indexOf(mark);
        // A sign that is absent from the name is passed over, not treated as an error.
        if (at < 0)
            continue;
        // The first sign found fixes the spot. In tifcha the accent stands at 6, right after the
        // qamats, so a replacement goes in at 6 as well, before the final alef.
        if (!out.insertionIndex)
            out.insertionIndex = at;
        out.text.remove(at, mark.size());
    }
    return out;
}

// Chooses a place inside the word when none was recorded: the index of the last Hebrew letter, so
// that the sign lands before it and combines with the letter in front. Zarka without its accent
// ends in an alef at 6, so the sign follows the qamats at 5. A text without Hebrew letters gets
// the sign at its end.
qsizetype DizoVizMark::medialFallbackInsertionIndex(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    for (qsizetype i = end - 1; i >= 0; --i)
        if (isHebrewLetter(text.at(i)))
            return i;
    return text.size();
}

// Here the object is the mark whose name is being written and `inserted` is the foreign sign, so
// the placement tested is that of the name's owner, not that of the sign.
QString DizoVizMark::insertMedial(const QString& text, const QString& inserted, std::optional<qsizetype> index) const
{
    // A pre- or post-positive accent's own mark stood at the word's edge, not inside it.
    const bool edge = placement == DizoVizMarkPlacement::prePositive || placement == DizoVizMarkPlacement::postPositive;
    const qsizetype at = edge || !index ? medialFallbackInsertionIndex(text) : *index;
    return insertedAt(text, at, inserted);
}

// Finds the spot behind the first Hebrew letter and its points. Combining signs follow their base
// letter, so index 0 would leave the sign without one. Tevir's name starts with a tav, a sheva and
// a dagesh, which gives index 3, just before the bet.
qsizetype DizoVizMark::prePositiveInsertionIndex(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && !isHebrewLetter(text.at(i)))
        ++i;
    // Without a Hebrew letter there is nothing to attach to, and the sign goes to the front.
    if (i == text.size())
        return 0;
    ++i;
    while (i < text.size() && isSkippedPoint(text.at(i)))
        ++i;
    return i;
}

QString DizoVizMark::insertPrePositive(const QString& text, const QString& inserted)
{
    return insertedAt(text, prePositiveInsertionIndex(text), inserted);
}

QString DizoVizMark::insertPostPositive(const QString& text, const QString& inserted)
{
    // Trailing spaces are stepped over so that the sign attaches to the last letter. This matters
    // for telisha ketana, whose name ends with a space.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return insertedAt(text, end, inserted);
}

QString DizoVizMark::withSofPassuk(const QString& text, std::optional<qsizetype> index) const
{
    // The counterpart of the removal above: the meteg goes inside the word and the verse-end sign
    // closes the text. The meteg is inserted first, while the index still fits the text.
    return insertMedial(text, QString(QChar(kMeteg)), index) + QChar(kSofPassuk);
}

// Writes this mark's name with the sign of `other`. The special cases come first, since they place
// two signs; what remains is a single insertion chosen by the other mark's placement.
QString DizoVizMark::displayNameWithReplacement(const DizoVizMark& other) const
{
    // With itself as the replacement the stored name is returned unchanged, so its sign keeps its
    // exact place instead of one worked out by a helper.
    if (id == other.id)
        return markedName;
    // Stripping has to come first: the helpers expect a text without the old sign, and the
    // recorded index belongs to that text.
    const MarkRemoval removed = displayNameWithOwnMarksRemoved();
    if (other.placement == DizoVizMarkPlacement::sofPassuk)
        return withSofPassuk(removed.text, removed.insertionIndex);
    // Listed as medial, but its two signs belong in different places, so it must be caught before
    // the switch, which would insert both at one spot. The inner sign goes in first because the
    // index was taken without the outer one. In tifcha's name the kadma lands at 6 and the pashta
    // at the end, at 8.
    if (other.id == u"shene-pashtin"_s)
        return insertPostPositive(insertMedial(removed.text, QString(QChar(kKadma)), removed.insertionIndex),
                                  QString(QChar(kPashta)));
    switch (other.placement) {
    // Tifcha's name with etnachta's sign, for example, gets 0591 at index 6, where its own accent
    // stood.
    case DizoVizMarkPlacement::medial: return insertMedial(removed.text, other.marks, removed.insertionIndex);
    case DizoVizMarkPlacement::prePositive: return insertPrePositive(removed.text, other.marks);
    case DizoVizMarkPlacement::postPositive: return insertPostPositive(removed.text, other.marks);
    // Already answered above; the case is listed so that the switch names this placement too.
    case DizoVizMarkPlacement::sofPassuk: break;
    }
    return removed.text;
}

} // namespace zyv
