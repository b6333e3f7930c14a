#include "core/progression/scoring_v2/scoring_json.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "platform/crypto/crypto.h"
#include "platform/json/plain_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zyv {

namespace {

[[noreturn]] void invalidScoringUtf8()
{
    throw ScoringFormatError(QStringLiteral("Scoring JSON holds invalid UTF-8"));
}

// Writes the compact text of `value` into the writer's string, its members in their order or
// sorted by key: brackets and separators here, plain text as it stands, every other key and
// scalar through the library's own writer, so that the text is the one the library (of a sorted
// copy, when sorted) would dump. Plain text is most of a stored record, and the library's writer
// takes it byte by byte.
class ScoringJsonWriter {
public:
    ScoringJsonWriter(std::string& out, bool sorted) : m_out(out), m_sorted(sorted) {}

    void write(const json& value, const char* omittedKey)
    {
        if (value.is_object() && !m_sorted && !omittedKey) {
            m_out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
                if (!first)
                    m_out.push_back(',');
                first = false;
                writeText(key);
                m_out.push_back(':');
                write(member, nullptr);
            }
            m_out.push_back('}');
        } else if (value.is_object()) {
            std::vector<const json::object_t::value_type*> members;
            members.reserve(value.size());
            for (const auto& member : value.get_ref<const json::object_t&>()) {
                if (!omittedKey || member.first != omittedKey)
                    members.push_back(&member);
            }
            if (m_sorted)
                std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            m_out.push_back('{');
            for (size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    m_out.push_back(',');
                writeText(members[i]->first);
                m_out.push_back(':');
                write(members[i]->second, nullptr);
            }
            m_out.push_back('}');
        } else if (value.is_array()) {
            m_out.push_back('[');
            bool first = true;
            for (const json& item : value) {
                if (!first)
                    m_out.push_back(',');
                first = false;
                write(item, nullptr);
            }
            m_out.push_back(']');
        } else if (value.is_string()) {
            writeText(value.get_ref<const std::string&>());
        } else if (value.is_number_integer()) {
            // Decimal digits with a sign for negatives, as the library's writer gives them.
            char digits[24];
            const auto written = value.is_number_unsigned()
                                     ? std::to_chars(std::begin(digits), std::end(digits), value.get<uint64_t>())
                                     : std::to_chars(std::begin(digits), std::end(digits), value.get<int64_t>());
            m_out.append(digits, written.ptr);
        } else if (value.is_boolean()) {
            m_out.append(value.get<bool>() ? "true" : "false");
        } else if (value.is_null()) {
            m_out.append("null");
        } else {
            writer().dump(value, false, false, 0);
        }
    }

private:
    // Printable ASCII without quote or backslash is written as it stands, as the library's writer
    // would; anything else goes through that writer (escapes, UTF-8 checks).
    void writeText(const std::string& text)
    {
        const char* end = text.data() + text.size();
        if (jsonutil::plainTextEnd(text.data(), end) == end) {
            m_out.push_back('"');
            m_out.append(text);
            m_out.push_back('"');
            return;
        }
        if (!m_key)
            m_key.emplace(std::string());
        m_key->get_ref<std::string&>() = text;
        writer().dump(*m_key, false, false, 0);
    }

    // Made when first needed: the library's writer allocates as it is made and reads the
    // locale, and most texts need it for no value at all.
    nlohmann::detail::serializer<json>& writer()
    {
        if (!m_writer)
            m_writer.emplace(nlohmann::detail::output_adapter<char, std::string>(m_out), ' ', json::error_handler_t::strict);
        return *m_writer;
    }

    std::string& m_out;
    bool m_sorted;
    std::optional<nlohmann::detail::serializer<json>> m_writer;
    std::optional<json> m_key;   // the text being written, for the library's writer
};

} // namespace

QByteArray encodeScoringJsonUtf8(const json& value)
{
    std::string text;
    try {
        ScoringJsonWriter(text, false).write(value, nullptr);
    } catch (const json::type_error&) {
        invalidScoringUtf8();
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

QString sortedScoringFingerprint(const json& value, const char* omittedKey)
{
    std::string text;
    try {
        ScoringJsonWriter(text, true).write(value, omittedKey);
    } catch (const json::type_error&) {
        invalidScoringUtf8();
    }
    return crypto::sha256Hex(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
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
