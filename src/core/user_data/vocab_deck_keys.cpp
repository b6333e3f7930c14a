#include "core/user_data/vocab_deck_keys.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

// Blanks a key may carry from a word processor or a web page: every Unicode space, tab and line or
// paragraph separator (QChar::isSpace), and the zero-width characters that show as nothing.
bool isKeyBlank(QChar c)
{
    switch (c.unicode()) {
    case 0x200B:   // zero width space
    case 0x200C:   // zero width non-joiner
    case 0x200D:   // zero width joiner
    case 0x2060:   // word joiner
    case 0xFEFF:   // zero width no-break space (byte-order mark)
        return true;
    default:
        return c.isSpace();
    }
}

} // namespace

std::optional<QString> normalizeVocabStrongsKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    QString text = key->trimmed().toUpper();
    if (text.isEmpty())
        return std::nullopt;
    text.removeIf(isKeyBlank);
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
