/*
 * Turns a lemma and its three-letter root into a word pattern: the root letters, looked for in
 * order, give way to פ, ע and ל, while other letters and the vowels stay. A short description adds
 * the kind of word and its prefix or suffix. The result is empty when the root has not three
 * letters or the lemma does not show them all.
 */
#include "corpus_builder.h"

namespace zyv::corpus {

namespace {

// Final forms are folded for comparison only; a lemma letter that is kept enters the pattern as
// written.
QChar baseLetter(QChar c)
{
    switch (c.unicode()) {
    case u'ך': return QChar(u'כ');
    case u'ם': return QChar(u'מ');
    case u'ן': return QChar(u'נ');
    case u'ף': return QChar(u'פ');
    case u'ץ': return QChar(u'צ');
    default: return c;
    }
}

bool isLetter(QChar c) { return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA; }

// Accented lemmas would otherwise give patterns that differ from another only by an accent.
bool isCantillation(QChar c) { return c.unicode() >= 0x0591 && c.unicode() <= 0x05AF; }

} // namespace

LexicalPatterns deriveLexicalPatterns(const QString& lemma, const QString& root, const QString& pos)
{
    QString rootLetters;
    for (QChar c : root)
        if (isLetter(c))
            rootLetters += baseLetter(c);
    if (rootLetters.size() != 3 || lemma.isEmpty())
        return {};
    static const QChar paradigm[3] = {QChar(u'פ'), QChar(u'ע'), QChar(u'ל')};
    QString dia;
    int found = 0;
    QString prefix, suffix;
    int replaced = -1;   // the paradigm letter whose marks follow, if any
    for (qsizetype i = 0; i < lemma.size(); ++i) {
        const QChar c = lemma.at(i);
        if (isCantillation(c))
            continue;
        // With root שמר, the lemma מִשְׁמָר keeps its מ as a prefix and its ש, מ and ר become פ, ע
        // and ל, which gives מִפְעָל.
        if (isLetter(c) && found < 3 && baseLetter(c) == rootLetters.at(found)) {
            dia += paradigm[found];
            replaced = found;
            ++found;
            continue;
        }
        if (isLetter(c))
            replaced = -1;
        // A replaced letter's shin or sin dot belongs to it alone, and ayin takes no dagesh.
        if (replaced >= 0
            && (c == QChar(0x05C1) || c == QChar(0x05C2) || (replaced == 1 && c == QChar(0x05BC))))
            continue;
        // A letter between root letters, such as the ו of שׁוֹמֵר, stays in the pattern but is
        // neither prefix nor suffix.
        if (isLetter(c)) {
            if (found == 0)
                prefix += c;
            else if (found == 3)
                suffix += c;
        }
        dia += c;
    }
    if (found != 3)
        return {};
    QString kind;
    const QString p = pos.toLower();
    if (p.startsWith(QLatin1Char('v')))
        kind = QStringLiteral("verb");
    else if (p.startsWith(QLatin1Char('a')))
        kind = QStringLiteral("adjective");
    else
        kind = QStringLiteral("noun");
    QString syn = kind;
    if (!prefix.isEmpty() && !suffix.isEmpty())
        syn += QStringLiteral(", prefix %1־ and suffix ־%2").arg(prefix, suffix);
    else if (!prefix.isEmpty())
        syn += QStringLiteral(", prefix %1־").arg(prefix);
    else if (!suffix.isEmpty())
        syn += QStringLiteral(", suffix ־%1").arg(suffix);
    else
        syn += QStringLiteral(", triliteral");
    return {dia, syn};
}

} // namespace zyv::corpus
