#include "core/progression/scoring_v2/scoring_json.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "platform/crypto/crypto.h"

namespace zyv {

QByteArray encodeScoringJsonUtf8(const json& value)
{
    std::string text;
    try {
        text = value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::type_error&) {
        throw ScoringFormatError(QStringLiteral("Scoring JSON holds invalid UTF-8"));
    }
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString encodeScoringJson(const json& value)
{
    return QString::fromUtf8(encodeScoringJsonUtf8(value));
}

json decodeScoringJsonUtf8(const QByteArray& utf8)
{
    // Stored records are plain text; the full parser reads what is not, and gives the errors.
    if (std::optional<json> plain = jsonutil::parsePlain(utf8))
        return std::move(*plain);
    try {
        return jsonutil::parse(utf8);
    } catch (const json::exception&) {
        throw ScoringFormatError(QStringLiteral("Invalid scoring JSON"));
    }
}

json decodeScoringJson(const QString& text)
{
    return decodeScoringJsonUtf8(text.toUtf8());
}

QString scoringFingerprint(const json& value)
{
    return crypto::sha256Hex(encodeScoringJsonUtf8(value));
}

json jsonText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return json(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

json optionalText(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : json(nullptr);
}

QString textOf(const json& value)
{
    if (!value.is_string())
        return {};
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

json jsonTextList(const QStringList& texts)
{
    json list = json::array();
    for (const QString& t : texts)
        list.push_back(jsonText(t));
    return list;
}

bool isJsonText(const json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

void failScoringFormat(const char* message)
{
    throw ScoringFormatError(QString::fromLatin1(message));
}

} // namespace zyv
