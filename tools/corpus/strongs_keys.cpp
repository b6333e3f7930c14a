/*
 * Brings Strong's keys from several notations into one spelling, so that they can be compared as
 * plain strings. The two lemma readers cut the key out of their attribute and hand it to
 * canonicalStrongsKey, which does the parsing and rejects what is no key.
 */
#include "strongs_keys.h"

#include <QRegularExpression>
#include <QStringList>

namespace zyv::corpus {

std::optional<QString> canonicalStrongsKey(const QString& text, QChar defaultLetter)
{
    static const QRegularExpression re(QStringLiteral("^([HGhg])?\\s*0*([0-9]+)\\s*([A-Za-z]?)$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString letter = m.captured(1).toUpper();
    if (letter.isEmpty()) {
        if (defaultLetter.isNull())
            return std::nullopt;
        letter = defaultLetter.toUpper();
    }
    // The conversion drops padding (0430 gives 430) and yields 0 for a number too large for 64
    // bits, which the check below rejects along with a real zero.
    const QString number = QString::number(m.captured(2).toLongLong());
    if (number == QLatin1String("0"))
        return std::nullopt;
    return letter + number + m.captured(3).toUpper();
}

bool isCanonicalStrongsKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^[HG][1-9][0-9]*[A-Z]?$"));
    return re.match(key).hasMatch();
}

QString strongsFamily(const QString& key)
{
    QString out = key;
    // The size test keeps the leading letter when no digits follow it.
    while (!out.isEmpty() && out.back().isLetter() && out.size() > 1)
        out.chop(1);
    return out;
}

std::optional<QString> hebrewKeyFromLemma(const QString& lemma)
{
    QString last = lemma.section(QLatin1Char('/'), -1).trimmed();
    while (last.endsWith(QLatin1Char('+')))
        last.chop(1);
    if (last.isEmpty() || !last.at(0).isDigit())
        return std::nullopt;
    return canonicalStrongsKey(last, QLatin1Char('H'));
}

QStringList strongsKeysFromEnglishLemma(const QString& attribute)
{
    QStringList out;
    for (const QString& part : attribute.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!part.startsWith(QLatin1String("strong:")))
            continue;
        // No default letter is passed, so a part with a bare number is skipped.
        if (auto key = canonicalStrongsKey(part.mid(7)))
            out << *key;
    }
    return out;
}

} // namespace zyv::corpus
