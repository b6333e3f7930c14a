/*
 * Turns pointed Hebrew and Greek into Latin letters with diacritics. Hebrew goes through two
 * steps: transliterateHebrew gathers each consonant with its points into a Letter, and at a space,
 * hyphen, maqaf or the end of the text hands the whole word to transliterateWord, because the
 * sound of a letter depends on its neighbours and its place in the word. Greek is left to ICU,
 * whose output singleDiacritic then thins to one mark a letter.
 */
#include "transliteration.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <vector>

namespace zyv::corpus {

namespace {

struct Letter {
    char16_t consonant = 0;
    bool dagesh = false, shinDot = false, sinDot = false;
    char16_t vowel = 0;     // the vowel point, if any
    bool holam = false;     // holam on this letter (vav: holam male)
    bool wordStart = false, wordEnd = false;
};

bool isConsonant(char16_t c) { return c >= 0x05D0 && c <= 0x05EA; }

// A letter with two sounds gets its spirant form unless it has a dagesh, and a shin without any
// dot is written as š.
QString consonantText(const Letter& l)
{
    switch (l.consonant) {
    case u'א': return QStringLiteral("ʾ");
    case u'ב': return l.dagesh ? QStringLiteral("b") : QStringLiteral("ḇ");
    case u'ג': return l.dagesh ? QStringLiteral("g") : QStringLiteral("ḡ");
    case u'ד': return l.dagesh ? QStringLiteral("d") : QStringLiteral("ḏ");
    case u'ה': return QStringLiteral("h");
    case u'ו': return QStringLiteral("w");
    case u'ז': return QStringLiteral("z");
    case u'ח': return QStringLiteral("ḥ");
    case u'ט': return QStringLiteral("ṭ");
    case u'י': return QStringLiteral("y");
    case u'כ': case u'ך': return l.dagesh ? QStringLiteral("k") : QStringLiteral("ḵ");
    case u'ל': return QStringLiteral("l");
    case u'מ': case u'ם': return QStringLiteral("m");
    case u'נ': case u'ן': return QStringLiteral("n");
    case u'ס': return QStringLiteral("s");
    case u'ע': return QStringLiteral("ʿ");
    case u'פ': case u'ף': return l.dagesh ? QStringLiteral("p") : QStringLiteral("p̄");
    case u'צ': case u'ץ': return QStringLiteral("ṣ");
    case u'ק': return QStringLiteral("q");
    case u'ר': return QStringLiteral("r");
    case u'ש': return l.sinDot ? QStringLiteral("ś") : QStringLiteral("š");
    case u'ת': return l.dagesh ? QStringLiteral("t") : QStringLiteral("ṯ");
    default: return {};
    }
}

QString vowelText(char16_t v)
{
    switch (v) {
    case 0x05B7: return QStringLiteral("a");
    case 0x05B8: return QStringLiteral("ā");
    case 0x05B6: return QStringLiteral("e");
    case 0x05B5: return QStringLiteral("ē");
    case 0x05B4: return QStringLiteral("i");
    case 0x05B9: case 0x05BA: return QStringLiteral("ō");
    case 0x05BB: return QStringLiteral("u");
    case 0x05B2: return QStringLiteral("ă");
    case 0x05B1: return QStringLiteral("ĕ");
    case 0x05B3: return QStringLiteral("ŏ");
    case 0x05C7: return QStringLiteral("o");
    default: return {};
    }
}

// Shewa is stored in the same field as the vowels but does not count as one, so a dagesh after it
// hardens the letter without doubling it.
bool isFullVowel(char16_t v) { return v != 0 && v != 0x05B0; }

QString transliterateWord(const std::vector<Letter>& w)
{
    QString out;
    for (size_t i = 0; i < w.size(); ++i) {
        const Letter& l = w[i];
        const Letter* prev = i > 0 ? &w[i - 1] : nullptr;
        const Letter* next = i + 1 < w.size() ? &w[i + 1] : nullptr;
        const bool prevHasVowel = prev && (isFullVowel(prev->vowel) || prev->holam);

        // Matres lectionis: vav with holam or shureq, yod after hiriq or tsere, final he after a vowel.
        if (l.consonant == u'ו' && prev && !prev->vowel && !prev->holam && l.vowel == 0) {
            // The letter before has no vowel of its own, so this vav supplies it and writes no w.
            if (l.holam) { out += QStringLiteral("ô"); continue; }
            if (l.dagesh) { out += QStringLiteral("û"); continue; }
        }
        // A word that begins with shureq has no letter before it, so the test above cannot catch
        // it.
        if (l.consonant == u'ו' && !prev && l.dagesh && l.vowel == 0) { out += QStringLiteral("û"); continue; }
        if (l.consonant == u'י' && prev && l.vowel == 0 && !l.dagesh && !l.holam
            && (prev->vowel == 0x05B4 || prev->vowel == 0x05B5 || prev->vowel == 0x05B6)) {
            // The vowel of the letter before is already written as one character; it is taken back
            // and replaced by its long form, so hiriq and yod give î, not iy.
            out.chop(1);
            out += prev->vowel == 0x05B4 ? QStringLiteral("î") : QStringLiteral("ê");
            continue;
        }
        // A final he after qamats turns the ā into â, and after another vowel it is dropped:
        // תּוֹרָה gives tôrâ. With a dagesh (mappiq) it is sounded and falls through to the
        // consonants.
        if (l.consonant == u'ה' && l.wordEnd && l.vowel == 0 && !l.dagesh && prevHasVowel) {
            if (prev->vowel == 0x05B8) { out.chop(1); out += QStringLiteral("â"); }
            continue;
        }
        // In רֹאשׁ the alef follows a vowel and the shin after it has none, so the word becomes
        // rōš.
        if (l.consonant == u'א' && l.vowel == 0 && !l.holam && prev && prevHasVowel && (l.wordEnd || !next || next->vowel == 0))
            continue;   // quiescent alef

        // Furtive patah: the vowel sounds before the final guttural.
        const bool furtive = l.wordEnd && l.vowel == 0x05B7
                          && (l.consonant == u'ח' || l.consonant == u'ע' || (l.consonant == u'ה' && l.dagesh));
        // In רוּחַ the final het has patah, so the a goes before the consonant: rûaḥ. The second
        // furtive test below keeps it from being written again after it.
        if (furtive)
            out += QStringLiteral("a");
        const QString c = consonantText(l);
        // A dagesh after a vowel doubles the letter, as in שַׁבָּת, šabbāṯ; elsewhere it only
        // picks the hard form. In he it is a mappiq and never doubles.
        const bool doubled = l.dagesh && prevHasVowel && l.consonant != u'ה';
        out += doubled ? c + c : c;
        if (furtive)
            continue;
        // Reached by a vav that is a real consonant because the letter before has a vowel: עָוֺן
        // gives ʿāwōn.
        if (l.holam)
            out += QStringLiteral("ō");
        if (isFullVowel(l.vowel)) {
            out += vowelText(l.vowel);
        } else if (l.vowel == 0x05B0) {
            // Vocal at the start, after another shewa, under a doubled letter; silent otherwise.
            const bool vocal = i == 0 || doubled || (prev && prev->vowel == 0x05B0 && i >= 2);
            // In יִשְׁמְרוּ the first shewa follows a full vowel and is silent, the second follows
            // a shewa and is vocal: yišmərû. The i >= 2 test keeps the second letter silent when
            // the first one already had the vocal shewa.
            if (vocal && !l.wordEnd)
                out += QStringLiteral("ə");
        }
    }
    return out;
}

} // namespace

// Points must be separate characters after their letter. Precomposed letters (U+FB1D and up),
// digits and other punctuation match no branch and are left out.
QString transliterateHebrew(const QString& pointed)
{
    QString result;
    std::vector<Letter> word;
    auto flush = [&] {
        if (word.empty())
            return;
        word.front().wordStart = true;
        word.back().wordEnd = true;
        result += transliterateWord(word);
        word.clear();
    };
    for (QChar qc : pointed) {
        const char16_t c = qc.unicode();
        if (isConsonant(c)) {
            Letter l;
            l.consonant = c;
            word.push_back(l);
            continue;
        }
        if (c == 0x05BE || c == u'-') { flush(); result += QLatin1Char('-'); continue; }
        if (c == u' ') { flush(); result += QLatin1Char(' '); continue; }
        // A point before the first letter of a word has nothing to attach to.
        if (word.empty())
            continue;
        Letter& l = word.back();
        if (c == 0x05BC) l.dagesh = true;
        else if (c == 0x05C1) l.shinDot = true;
        else if (c == 0x05C2) l.sinDot = true;
        else if (c == 0x05B9 || c == 0x05BA) {
            // On a vav the holam goes into its own flag and leaves the vowel at 0, which is how
            // transliterateWord recognises holam male. On other letters it is the vowel itself.
            if (l.consonant == u'ו' && l.vowel == 0) l.holam = true;
            else if (l.vowel == 0) l.vowel = c;
            else l.holam = true;
        }
        else if ((c >= 0x05B0 && c <= 0x05BB) || c == 0x05C7) l.vowel = c;
        // accents, meteg, rafe, paseq, sof pasuq: nothing to write
    }
    flush();
    return result.trimmed();
}

struct GreekTransliterator::Impl {
    std::unique_ptr<icu::Transliterator> t;
};

GreekTransliterator::GreekTransliterator() : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->t.reset(icu::Transliterator::createInstance("Greek-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !m_impl->t)
        throw std::runtime_error("ICU has no Greek-Latin transliterator");
}

// Defined here because the unique_ptr can delete Impl only where that type is complete.
GreekTransliterator::~GreekTransliterator() = default;

QString GreekTransliterator::operator()(const QString& greek) const
{
    icu::UnicodeString s(reinterpret_cast<const UChar*>(greek.utf16()), static_cast<int32_t>(greek.size()));
    m_impl->t->transliterate(s);
    return singleDiacritic(QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length()));
}

QString singleDiacritic(const QString& latin)
{
    // Decomposing splits each letter into a base and its marks, so that marks can be dropped one
    // by one; the last step composes what remains.
    const QString decomposed = latin.normalized(QString::NormalizationForm_D);
    QString out;
    QChar base;
    QString marks;
    auto flush = [&] {
        // Nothing has been collected yet when the first character arrives, or when the text is
        // empty.
        if (base.isNull())
            return;
        out += base;
        if (marks.contains(QChar(0x0304))) {
            out += QChar(0x0304);   // the long vowel's macron says enough
        } else if (!marks.isEmpty()) {
            const QChar m = marks.front();
            out += m == QChar(0x0303) || m == QChar(0x0342) ? QChar(0x0302) : m;   // perispomeni as circumflex
        }
        base = QChar();
        marks.clear();
    };
    for (QChar c : decomposed) {
        // A mark with no letter before it is treated as a base and kept.
        if (c.category() == QChar::Mark_NonSpacing && !base.isNull()) {
            marks += c;
            continue;
        }
        flush();
        base = c;
    }
    flush();
    return out.normalized(QString::NormalizationForm_C);
}

} // namespace zyv::corpus
