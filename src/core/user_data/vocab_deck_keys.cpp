#include "core/user_data/vocab_deck_keys.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

std::optional<QString> normalizeVocabStrongsKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    QString text = key->trimmed().toUpper();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    text.remove(blanks);
    // [0-9], not \d: with Unicode properties \d would let "H٣" through.
    static const QRegularExpression shape(QStringLiteral("^[HG][0-9]+[A-Z]?$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    return text;
}

std::optional<BiblicalLanguage> languageForVocabStrongsKey(const std::optional<QString>& key)
{
    const auto normalized = normalizeVocabStrongsKey(key);
    if (!normalized)
        return std::nullopt;
    return normalized->startsWith(QLatin1Char('G')) ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
}

QString deckMemberIdentity(const QString& key)
{
    // ^([HG])0+(?=[0-9]) by hand: planners compare thousands of cards with it.
    QString text = key.trimmed().toUpper();
    if (text.size() < 2 || (text[0] != QLatin1Char('H') && text[0] != QLatin1Char('G')))
        return text;
    qsizetype zeros = 0;
    while (1 + zeros < text.size() && text[1 + zeros] == QLatin1Char('0'))
        ++zeros;
    const qsizetype next = 1 + zeros;
    const bool digitFollows = next < text.size() && text[next] >= QLatin1Char('0') && text[next] <= QLatin1Char('9');
    const qsizetype removed = digitFollows ? zeros : zeros - 1;   // the last zero stays when no digit follows
    if (removed > 0)
        text.remove(1, removed);
    return text;
}

std::vector<QString> vocabStrongsLookupCandidates(const std::optional<QString>& key)
{
    const auto normalized = normalizeVocabStrongsKey(key);
    if (!normalized)
        return {};
    std::vector<QString> forms{*normalized};
    static const QRegularExpression parts(QStringLiteral("^([HG])([0-9]+)([A-Z]?)$"));
    const auto match = parts.match(*normalized);
    bool ok = false;
    const qulonglong number = match.captured(2).toULongLong(&ok);
    if (!ok)
        return forms;
    const QString letter = match.captured(1);
    const QString sense = match.captured(3);
    const QString digits = QString::number(number);
    for (const QString& form : {letter + digits + sense, letter + digits.rightJustified(4, QLatin1Char('0')) + sense}) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
    }
    return forms;
}

} // namespace zyv
