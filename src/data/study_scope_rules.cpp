/*
 * Judges morphology codes in memory: whether a code marks a proper name, and whether a lexicon
 * entry's code fits a scope. A matcher takes its languages, parts of speech and pattern from the
 * filter when built, then tests a code against them in turn and stops at the first that fails. The
 * proper-name test serves that matcher too, when the scope asks for names alone, and leaves single
 * hyphen-separated parts to the marker test.
 */
#include "data/study_scope_rules.h"

#include "data/study_scope_sql.h"

#include <QRegularExpression>
#include <QSet>

namespace zyv {

// The comparison is exact, so the caller passes a part already trimmed and in upper case.
bool isProperNameMorphologyMarker(const QString& part)
{
    static const QSet<QString> markers = {
        QStringLiteral("P"),  QStringLiteral("L"),  QStringLiteral("G"),   QStringLiteral("PG"), QStringLiteral("LG"),
        QStringLiteral("TG"), QStringLiteral("T"),  QStringLiteral("PRI"), QStringLiteral("LI"),
    };
    return markers.contains(part);
}

bool isProperNameMorphology(const std::optional<QString>& code)
{
    if (!code)
        return false;
    const QString trimmed = code->trimmed();
    if (trimmed.isEmpty())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\+]"));
    static const QRegularExpression hebrewProper(QStringLiteral("^[HA]N[PGT]"));
    // A Hebrew or Aramaic word with a prefix names its language once, in front ("HTd/Ngmsa",
    // "HC/Npm"): the noun after a prefix is a name (p) or a gentilic (g) without the letter.
    static const QRegularExpression hebrewCode(QStringLiteral("^[HA][A-Z]"));
    static const QRegularExpression prefixedProper(QStringLiteral("^N[PG]"));
    const QString upper = trimmed.toUpper();
    // Taken from the whole code, since later pieces lack the language letter: "HTd/Ngmsa" starts
    // with "HT", which lets its second piece "NGMSA" count as a gentilic.
    const bool hebrewOrAramaic = hebrewCode.match(upper).hasMatch();
    bool first = true;
    for (const QString& rawPiece : upper.split(separators)) {
        QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        const bool afterPrefix = !first;
        first = false;
        if (hebrewProper.match(piece).hasMatch())
            return true;
        if (afterPrefix && hebrewOrAramaic && prefixedProper.match(piece).hasMatch())
            return true;
        // Drops the language, so "G:N-P" becomes "N-P", whose second part "P" is a marker.
        const qsizetype colon = piece.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            piece = piece.mid(colon + 1);
        // The lexicon's own codes: "Np", "Ng" and the gentilic adjective "Ag" (after the language),
        // and the older "n-pr-m", "n-pr-loc", one or more senses to an entry ("n-m n-pr-loc").
        static const QRegularExpression lexiconProper(QStringLiteral("^N[PG]$|^AG$|^N-PR(-|$)"));
        for (const QString& sense : piece.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (lexiconProper.match(sense).hasMatch())
                return true;
        QStringList parts;
        for (const QString& p : piece.split(QLatin1Char('-'))) {
            const QString t = p.trimmed();
            if (!t.isEmpty())
                parts << t;
        }
        if (parts.size() < 2)
            continue;
        // Starts at the second part because the first gives the part of speech: a leading "T", as
        // in "T-NSM", is no sign of a name.
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (isProperNameMorphologyMarker(parts.at(i)))
                return true;
    }
    return false;
}

// Whole words are tried before the first letter, or "ADV" would shorten to "A" and pass for an
// adjective. "ADV-N" gives "ADV", "N-M" gives "N".
QString lexicalPartOfSpeechCode(const QString& rest)
{
    const QString text = rest.trimmed();
    if (text.isEmpty())
        return text;
    for (const char* word : {"CONJ", "PREP", "ADV"}) {
        const QString w = QLatin1String(word);
        if (text == w || text.startsWith(w + QLatin1Char('-')))
            return w;
    }
    return text.left(1);
}

// The first two pairings run one way: a filter "ADV" takes an entry "D", but a filter "D" refuses
// "ADV". Prepositions and conjunctions match in both directions.
bool lexicalPartOfSpeechMatches(const QString& filterCode, const QString& entryCode)
{
    const QString f = filterCode.toUpper();
    const QString e = entryCode.toUpper();
    if (f == e)
        return true;
    if (f == QLatin1String("A"))
        return e == QLatin1String("NUI");
    if (f == QLatin1String("ADV"))
        return e == QLatin1String("D");
    const auto isPrep = [](const QString& c) { return c == QLatin1String("PREP") || c == QLatin1String("R"); };
    const auto isConj = [](const QString& c) { return c == QLatin1String("CONJ") || c == QLatin1String("C"); };
    return (isPrep(f) && isPrep(e)) || (isConj(f) && isConj(e));
}

LexicalMorphologyMatcher::LexicalMorphologyMatcher(const StudyScopeFilter& filter)
    : m_languages(filter.effectiveLanguageCodes()),
      m_parts(study_scope_sql::partOfSpeechFilterCodes(filter)),
      m_properOnly(filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar)
{
    const QString pattern = filter.morphologyPattern ? filter.morphologyPattern->trimmed() : QString();
    if (pattern.isEmpty() || pattern == kStudyScopeStar)
        return;
    // Translates the wildcards into an anchored expression, "N?S*" into "^N.S.*$"; other
    // characters are escaped so that a "+" in a code stays literal.
    QString re = QStringLiteral("^");
    for (const QChar ch : pattern) {
        if (ch == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (ch == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(ch));
    }
    re += QLatin1Char('$');
    m_pattern = QRegularExpression(re);
}

bool LexicalMorphologyMatcher::matches(const QString& morphology) const
{
    const QString text = morphology.trimmed();
    if (text.isEmpty())
        return false;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // "H:Np" gives prefix "H" and rest "Np"; without a colon the whole text stands for both.
    const QString prefix = (colon >= 0 ? text.left(colon) : text).trimmed();
    const QString rest = colon >= 0 ? text.mid(colon + 1) : text;
    const QString entryCode = lexicalPartOfSpeechCode(rest);

    // An empty list sets no limit, and an empty code within it admits any language.
    if (!m_languages.isEmpty()) {
        bool any = false;
        for (const QString& code : m_languages)
            any = any || code.isEmpty() || code == prefix;
        if (!any)
            return false;
    }
    if (!m_parts.isEmpty()) {
        bool any = false;
        for (const QString& code : m_parts)
            any = any || lexicalPartOfSpeechMatches(code, entryCode);
        if (!any)
            return false;
    }
    if (m_pattern && !m_pattern->match(text).hasMatch())
        return false;
    if (m_properOnly && !isProperNameMorphology(text))
        return false;
    return true;
}

bool matchesLexicalMorphology(const StudyScopeFilter& filter, const QString& morphology)
{
    return LexicalMorphologyMatcher(filter).matches(morphology);
}

// A zero from the lexicon is final for these scopes; otherwise scopedWordPoolCount goes on to
// count verse words. A plain minimum or maximum frequency does not make it final.
bool shouldKeepZeroLexicalCount(const StudyScopeFilter& filter)
{
    return !filter.frequencyRanges.empty() || !filter.strongsKeys.isEmpty();
}

} // namespace zyv
