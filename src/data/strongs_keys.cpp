/*
 * Turns Strong's keys typed or stored in varying spellings (case, leading zeros, sense letters)
 * into forms that can be compared. Each parser trims its input and matches it whole against one of
 * the patterns, so text around a key makes it fail with an empty result. The functions keep no
 * state beyond the patterns, which are compiled on first use.
 */
#include "data/strongs_keys.h"

#include <QRegularExpression>

namespace zyv {

namespace {

// [0-9], not \d: QRegularExpression's \d also matches digits of other scripts.
const QRegularExpression& familyPattern()
{
    // Upper case only, so the caller must fold first. `0*` gives back a digit when the number is
    // all zeros: "H000" captures "0".
    static const QRegularExpression re(QStringLiteral("^([HG])\\s*0*([0-9]+)[A-Z]*$"));
    return re;
}

const QRegularExpression& candidatePattern()
{
    static const QRegularExpression re(QStringLiteral("^([HG])?\\s*0*([0-9]+)([A-Za-z]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& normalPattern()
{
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

// The digits stay text, so no length overflows: " h0430a" gives "H430".
std::optional<QString> strongsFamilyKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    const QString text = key->trimmed().toUpper();
    const auto match = familyPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) + match.captured(2);
}

// The SQL counterpart of strongsFamilyKey for stored keys. `column` is pasted in unquoted, so it
// must be a column expression, not a value.
QString strongsFamilySql(const QString& column)
{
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
    // Digits too long for 64 bits yield no candidates.
    if (!ok)
        return {};
    const QString n = QString::number(number);
    const QString p = n.size() >= 4 ? n : n.rightJustified(4, QLatin1Char('0'));
    const QString suffix = match.captured(3);
    const QString letter = match.captured(1).toUpper();

    QStringList out;
    const QStringList letters = letter.isEmpty() ? QStringList{QStringLiteral("H"), QStringLiteral("G")}
                                                 : QStringList{letter};
    // Suffixed spellings come first, then the bare ones: "H430a" gives H430a, H0430a, H430, H0430.
    // Without a suffix the second loop adds nothing new.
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

// Unlike strongKeyCandidates, the letter is required. The suffix keeps its typed case: "h0430a"
// gives "H430a".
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

// Empty unless sense letters follow the digits. Zeros stay: "h0430a" gives "H0430".
std::optional<QString> baseStrongKey(const QString& text)
{
    const auto match = basePattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUpper();
}

} // namespace zyv
