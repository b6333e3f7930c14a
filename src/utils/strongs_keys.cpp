/*
 * Reads Strong's keys in the spellings people type and data stores, and rewrites them for
 * grouping, lookup or comparison. Each function trims its input and gives nothing when the whole
 * text does not fit, but they differ in what they keep: the family key drops zeros and suffix, the
 * query key drops only zeros, the base key drops only the suffix, and the padded key fixes the
 * width at four digits. strongsFamilyKey and strongsFamilySql have to change together, or keys
 * grouped in code and in SQL would no longer agree.
 */
#include "utils/strongs_keys.h"

#include <algorithm>

#include <QRegularExpression>

namespace zyv {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

const QRegularExpression& candidatePattern()
{
    // The zero run gives one digit back when nothing else is left, so "000" is still read as the
    // number 0.
    static const QRegularExpression re(QStringLiteral("^([HG])?\\s*0*([0-9]+)([A-Za-z]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& normalPattern()
{
    // Here the letter is required, so a bare "430" in a query stays an ordinary word.
    static const QRegularExpression re(QStringLiteral("^([HG])\\s*0*([0-9]+)([A-Za-z]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& basePattern()
{
    static const QRegularExpression re(QStringLiteral("^([HG][0-9]+)[A-Za-z]+$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void appendUnique(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

std::optional<QString> strongsFamilyKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    // Most keys are already their family ("H430"): given back as they are, without the copies
    // below.
    const qsizetype size = key->size();
    // A leading zero is accepted only as the sole digit: "H0" returns here, "H0430" goes on to the
    // slow path.
    if (size >= 2 && (key->at(0) == u'H' || key->at(0) == u'G') && (key->at(1) != u'0' || size == 2)
        && std::all_of(key->begin() + 1, key->end(), [](QChar c) { return isAsciiDigit(c); }))
        return *key;
    // The prefix, spaces, the number without its leading zeros (one digit at least), then only
    // letters A to Z: "H0430a" is "H430". Read by hand, not by a pattern: the reader takes the family
    // of every key of the corpus when it opens.
    const QString text = key->trimmed().toUpper();
    const qsizetype n = text.size();
    if (n == 0 || (text[0] != u'H' && text[0] != u'G'))
        return std::nullopt;
    qsizetype i = 1;
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype digits = i;
    while (i < n && isAsciiDigit(text[i]))
        ++i;
    if (i == digits)
        return std::nullopt;
    // Stops before the last digit, so "H000" gives "H0" and not a bare letter.
    qsizetype significant = digits;
    while (significant < i - 1 && text[significant] == u'0')
        ++significant;
    for (qsizetype j = i; j < n; ++j)
        if (text[j] < u'A' || text[j] > u'Z')
            return std::nullopt;
    return text[0] + text.mid(significant, i - significant);
}

QString strongsFamilySql(const QString& column)
{
    // Upper-casing comes first so that the trim also takes lower-case suffixes: "h0430a" splits
    // into "H" and "0430A", which trims to "430".
    return QStringLiteral("SUBSTR(UPPER(") + column + QStringLiteral("),1,1)||LTRIM(RTRIM(SUBSTR(UPPER(") + column
         + QStringLiteral("),2),'ABCDEFGHIJKLMNOPQRSTUVWXYZ'),'0')");
}

QStringList strongKeyCandidates(const QString& text)
{
    const auto match = candidatePattern().match(text.trimmed());
    if (!match.hasMatch())
        return {};
    bool ok = false;
    const qlonglong number = match.captured(2).toLongLong(&ok);
    // A number too large for 64 bits counts as no key.
    if (!ok)
        return {};
    const QString n = QString::number(number);
    const QString p = n.size() >= 4 ? n : n.rightJustified(4, QLatin1Char('0'));
    const QString suffix = match.captured(3);
    const QString letter = match.captured(1).toUpper();

    QStringList out;
    const QStringList letters = letter.isEmpty() ? QStringList{QStringLiteral("H"), QStringLiteral("G")}
                                                 : QStringList{letter};
    // Spellings with the suffix come before those without. "430a" gives H430a, H0430a, G430a,
    // G0430a, then H430, H0430, G430, G0430. With no suffix the second loop adds nothing new.
    for (const QString& l : letters) {
        appendUnique(out, l + n + suffix);
        appendUnique(out, l + p + suffix);
    }
    for (const QString& l : letters) {
        appendUnique(out, l + n);
        appendUnique(out, l + p);
    }
    return out;
}

std::optional<QString> normalizeStrongKeyQuery(const QString& text)
{
    const auto match = normalPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong number = match.captured(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return match.captured(1).toUpper() + QString::number(number) + match.captured(3);
}

std::optional<QString> baseStrongKey(const QString& text)
{
    const auto match = basePattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUpper();
}

std::optional<QString> paddedStrongsKey(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Surplus zeros go to the first run, so "G00025" leaves "25" to be padded, while "H12345"
    // fails for its fifth digit. Only one suffix letter is accepted.
    static const QRegularExpression key(QStringLiteral("^([HG])0*([0-9]{1,4})([A-Z]?)$"));
    QString compact = text.trimmed().toUpper();
    compact.remove(blanks);
    const auto m = key.match(compact);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + QStringLiteral("%1").arg(m.captured(2).toInt(), 4, 10, QLatin1Char('0')) + m.captured(3);
}

} // namespace zyv
