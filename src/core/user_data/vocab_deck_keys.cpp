#include "core/user_data/vocab_deck_keys.h"

#include <QRegularExpression>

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

} // namespace zyv
