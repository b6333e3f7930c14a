/*
 * Turns a typed query into search terms, and terms into regular expression text. bibleSearchTerms
 * either checks a regex and keeps it whole, or splits at whitespace and folds the pieces that are
 * not Strong's keys, so that terms are spelled like the folded text they meet. Anchors have to
 * come off through termBoundary before a term is escaped, since escaping turns "^" and "$" into
 * literals. The field functions read the raw query instead, because folding would remove its
 * colons, quotes and brackets.
 */
#include "utils/search_terms.h"

#include "utils/strongs_keys.h"
#include "utils/search_regex.h"
#include "utils/search_text.h"

#include <QRegularExpression>

namespace zyv {

namespace {

constexpr qsizetype kRegexQueryLimit = 120;

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Blanks collapsed to one, none at either end.
QString simplifiedBlanks(const QString& text)
{
    return text.simplified();
}

QStringList splitAtWhitespace(const QString& text)
{
    QStringList out;
    qsizetype start = -1;
    // Runs one step past the last character: the end counts as a blank and so closes a word that
    // reaches it. A start of -1 means no word is open.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space) {
            if (start >= 0)
                out << text.mid(start, i - start);
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return out;
}

// Appends one code point of `text` at `i` (a surrogate pair whole) and advances `i` past it.
QString codePointAt(const QString& text, qsizetype& i)
{
    // An unpaired surrogate half has width 1, so the index moves on whatever the text holds.
    const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    QString one = text.mid(i, width);
    i += width;
    return one;
}

} // namespace

TermBoundary termBoundary(const QString& term)
{
    TermBoundary b;
    b.term = term.trimmed();
    // The text is not trimmed again after an anchor goes, and "^$" leaves an empty term with both
    // anchors set.
    if (b.term.startsWith(QLatin1Char('^'))) {
        b.term.remove(0, 1);
        b.anchoredStart = true;
    }
    if (b.term.endsWith(QLatin1Char('$'))) {
        b.term.chop(1);
        b.anchoredEnd = true;
    }
    return b;
}

QString normalizeSearchTerm(const QString& term, bool preserveWildcards)
{
    QString result;
    QString literal;
    // Folding would turn pattern characters into blanks, so the literal runs between them are
    // folded one by one and joined around them: "Love.*" gives "love" and "*", hence "love*".
    auto flushLiteral = [&] {
        const QString folded = normalizeSearchText(literal);
        if (!folded.isEmpty())
            result += folded;
        literal.clear();
    };
    for (QChar c : term) {
        // Pattern characters are ASCII, so a code unit walk sees surrogate pairs as literal runs.
        const char16_t u = c.unicode();
        const bool pattern = ((u == '?' || u == '*') && preserveWildcards)
                          || (u == '^' && result.isEmpty() && literal.isEmpty()) || u == '$';
        if (pattern) {
            flushLiteral();
            result += c;
        } else {
            literal += c;
        }
    }
    flushLiteral();
    return simplifiedBlanks(result);
}

QString normalizePlainSearchTerm(const QString& term)
{
    return normalizeSearchTerm(term, false);
}

QStringList bibleSearchTerms(const QString& query, const BibleSearchOptions& options)
{
    if (options.patternMode == BibleSearchPatternMode::regex) {
        const QString pattern = query.trimmed();
        // The length is checked first, so an overlong pattern is never compiled.
        if (pattern.size() > kRegexQueryLimit)
            throw SearchFormatError(regexTooLongQueryMessage());
        SearchRegex validate(pattern, SearchRegex::NoFlags);   // fails with the engine's message
        if (pattern.isEmpty())
            return {};
        return {pattern};
    }
    const bool wildcards = options.patternMode == BibleSearchPatternMode::wildcard;
    QStringList terms;
    for (const QString& piece : splitAtWhitespace(query)) {
        QString term;
        // Keys are tried before folding, which would lower-case "H430" to "h430". A folded piece
        // can still hold a blank: "a-b" becomes the single term "a b".
        if (auto key = normalizeStrongKeyQuery(piece))
            term = *key;
        else
            term = normalizeSearchTerm(piece, wildcards);
        if (!term.isEmpty())
            terms << term;
    }
    return terms;
}

std::optional<QString> quotedPhrase(const QString& query)
{
    const QString t = query.trimmed();
    // A lone quote both starts and ends the text; the size check rules it out, along with an empty
    // pair.
    if (t.size() < 3 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"')))
        return std::nullopt;
    const QString inside = t.mid(1, t.size() - 2);
    if (inside.contains(QLatin1Char('"')))
        return std::nullopt;
    // Quotes around blanks alone give an empty phrase, not none, so callers have to expect one.
    return inside.trimmed();
}

QStringList searchTokens(const QString& text)
{
    return splitAtWhitespace(normalizeSearchText(text));
}

bool hasWildcard(const QString& term)
{
    return term.contains(QLatin1Char('?')) || term.contains(QLatin1Char('*'));
}

QString wildcardPattern(const QString& term)
{
    QString out;
    out.reserve(term.size() * 2);
    for (qsizetype i = 0; i < term.size();) {
        const QChar c = term.at(i);
        if (c == QLatin1Char('?')) {
            out += QStringLiteral("[^\\s]");
            ++i;
        } else if (c == QLatin1Char('*')) {
            out += QStringLiteral("[^\\s]*");
            ++i;
        } else {
            // Escaping takes a whole code point, so a surrogate pair is never cut. "a?b*" comes
            // out as "a[^\s]b[^\s]*".
            out += escapeSearchRegex(codePointAt(term, i));
        }
    }
    return out;
}

QString advancedPattern(const QString& pattern, bool endsWord, bool startsWord, bool alreadyEscaped)
{
    QString out;
    // This group consumes the blank before the word, while the end test below only looks ahead and
    // leaves its blank unmatched. It also captures, so groups inside the pattern are then numbered
    // from 2.
    if (startsWord)
        out += QStringLiteral("(^|\\s)");
    // The group keeps an alternative such as "a|b" together; without it the boundary tests would
    // bind to one branch each.
    out += QStringLiteral("(?:") + (alreadyEscaped ? pattern : escapeSearchRegex(pattern)) + QLatin1Char(')');
    if (endsWord)
        out += QStringLiteral("(?=\\s|$)");
    return out;
}

QString fieldSearchText(const QString& query)
{
    static const QRegularExpression bracket(
        QStringLiteral("\\[\\s*([A-Za-z]+)\\s*=\\s*(\"[^\"]*\")\\s*\\]"));
    static const QRegularExpression commaBeforeField(QStringLiteral(",\\s*(?=[A-Za-z]+:)"));
    QString text = query;
    // Brackets go first, because the comma step recognises a field only by its colon: [a="x"],
    // [b="y"] becomes a:"x", b:"y" and then a:"x" b:"y".
    if (text.contains(QLatin1Char('[')))
        text.replace(bracket, QStringLiteral("\\1:\\2"));
    if (text.contains(QLatin1Char(',')))
        text.replace(commaBeforeField, QStringLiteral(" "));
    return text;
}

bool hasQualifiedTerms(const QString& query)
{
    // The word boundary is the ASCII one: a letter run that follows a digit or underscore is
    // inside a word.
    static const QRegularExpression qualified(QStringLiteral("(?<![A-Za-z0-9_])[A-Za-z]{2,}:"));
    const QString text = fieldSearchText(query);
    return text.contains(QLatin1Char(':')) && qualified.match(text).hasMatch();
}

std::optional<QualifiedTerm> qualifiedTerm(const QString& term)
{
    qsizetype letters = 0;
    while (letters < term.size() && isAsciiLetter(term.at(letters)))
        ++letters;
    // The size test must precede the read at the colon's position, as a term of letters alone ends
    // there.
    if (letters < 2 || letters >= term.size() || term.at(letters) != QLatin1Char(':'))
        return std::nullopt;
    return QualifiedTerm{term.left(letters).toLower(), term.mid(letters + 1)};
}

std::optional<QChar> morphologyPrefix(const QString& value)
{
    const QString t = value.trimmed();
    // Index of the language letter, 1 after a "^". For "^g:V" the colon is found at 2 and the
    // result is G; what follows the colon is not checked.
    qsizetype i = t.startsWith(QLatin1Char('^')) ? 1 : 0;
    if (i + 1 >= t.size() || t.at(i + 1) != QLatin1Char(':'))
        return std::nullopt;
    const QChar letter = t.at(i).toUpper();
    if (letter != QLatin1Char('H') && letter != QLatin1Char('A') && letter != QLatin1Char('G'))
        return std::nullopt;
    return letter;
}

} // namespace zyv
