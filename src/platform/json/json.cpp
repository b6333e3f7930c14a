#include "platform/json/json.h"

namespace zyv::jsonutil {

namespace {

// Byte offset of the first bracket that opens a level past kMaxJsonDepth, or -1. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that).
qsizetype tooDeepAt(const QByteArray& utf8)
{
    int depth = 0;
    bool inString = false;
    const char* data = utf8.constData();
    for (qsizetype i = 0, n = utf8.size(); i < n; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return -1;
}

} // namespace

json parse(const QByteArray& utf8)
{
    if (const qsizetype at = tooDeepAt(utf8); at >= 0) {
        throw json::parse_error::create(
            101, static_cast<std::size_t>(at) + 1,
            "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", static_cast<const json*>(nullptr));
    }
    return json::parse(utf8.constBegin(), utf8.constEnd());
}

json parse(const QString& text) { return parse(text.toUtf8()); }

std::optional<json> tryParse(const QByteArray& utf8)
{
    if (tooDeepAt(utf8) >= 0)
        return std::nullopt;
    auto doc = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    return doc;
}

QByteArray pretty(const json& doc)
{
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray compact(const json& doc)
{
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString toQString(const json& value)
{
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    if (value.is_null())
        return {};
    return QString::fromUtf8(compact(value));
}

json fromQString(const QString& text) { return json(text.toStdString()); }

const json* find(const json& obj, std::initializer_list<const char*> keys)
{
    if (!obj.is_object())
        return nullptr;
    for (const char* key : keys) {
        auto it = obj.find(key);
        if (it != obj.end())
            return &*it;
    }
    return nullptr;
}

const json* member(const json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

const json& memberOrNull(const json& obj, const char* key)
{
    static const json null;
    const json* value = member(obj, key);
    return value ? *value : null;
}

bool isTrue(const json& obj, const char* key) { return boolean(obj, key, false); }

QString string(const json& obj, const char* key, const QString& fallback)
{
    auto v = optString(obj, key);
    return v ? *v : fallback;
}

std::optional<QString> optString(const json& obj, const char* key)
{
    const json* v = member(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(*v);
}

int64_t integer(const json& obj, const char* key, int64_t fallback)
{
    const json* v = member(obj, key);
    if (v && v->is_number_integer())
        return v->get<int64_t>();
    if (v && v->is_number_float())
        return static_cast<int64_t>(v->get<double>());
    return fallback;
}

double number(const json& obj, const char* key, double fallback)
{
    const json* v = member(obj, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool boolean(const json& obj, const char* key, bool fallback)
{
    const json* v = member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

} // namespace zyv::jsonutil
