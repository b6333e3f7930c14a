#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QByteArray>

#include <optional>

namespace zyv {

// Ordered JSON everywhere: key order is kept, and integers stay apart from reals.
using json = nlohmann::ordered_json;

namespace jsonutil {

// Parses UTF-8 text; throws json::parse_error on bad input.
json parse(const QByteArray& utf8);
json parse(const QString& text);
std::optional<json> tryParse(const QByteArray& utf8);

// 2-space indented text, as backups and drafts are written; compact for wire and stored payloads.
QByteArray pretty(const json& doc);
QByteArray compact(const json& doc);

QString toQString(const json& value);        // a string value, or the value's text form
json fromQString(const QString& text);

// Typed reads that fall back when a key is missing or of another type.
QString string(const json& obj, const char* key, const QString& fallback = {});
std::optional<QString> optString(const json& obj, const char* key);
int64_t integer(const json& obj, const char* key, int64_t fallback = 0);
double number(const json& obj, const char* key, double fallback = 0);
bool boolean(const json& obj, const char* key, bool fallback = false);

// First present key of several spellings (servers have used both camelCase and snake_case).
const json* find(const json& obj, std::initializer_list<const char*> keys);

} // namespace jsonutil
} // namespace zyv
