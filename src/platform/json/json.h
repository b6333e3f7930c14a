#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QByteArray>

#include <optional>

namespace zyv {

// Ordered JSON everywhere: key order is kept, and integers stay apart from reals.
using json = nlohmann::ordered_json;

namespace jsonutil {

// Deepest nesting of arrays and objects accepted from any text. The parser itself is iterative,
// but copying and writing a document recurse once per level, so a file or answer nested a
// hundred thousand levels deep would end the process.
inline constexpr int kMaxJsonDepth = 512;

// Parses UTF-8 text; throws json::parse_error on bad input, also when it nests deeper than
// kMaxJsonDepth.
json parse(const QByteArray& utf8);
json parse(const QString& text);
std::optional<json> tryParse(const QByteArray& utf8);
// The document parse gives for text of the plain shape records are stored in (an object or array
// at the top, ASCII strings without escapes, no key twice, integers of up to 18 digits), read
// several times faster; none for any other text, which parse then judges.
std::optional<json> parsePlain(const QByteArray& utf8);

// 2-space indented text, as backups and drafts are written; compact for wire and stored payloads.
QByteArray pretty(const json& doc);
QByteArray compact(const json& doc);

QString toQString(const json& value);        // a string value, or the value's text form
json fromQString(const QString& text);

// The value of `key`, or none when `obj` is not an object, the key is missing or its value is
// null: a key sent as null reads like one left out. A read that must tell the two apart says so
// where it reads (`contains`, `at`).
const json* member(const json& obj, const char* key);
// The same as a reference, null when absent, for reads that go on to test the value's type.
const json& memberOrNull(const json& obj, const char* key);
// True only for the value true.
bool isTrue(const json& obj, const char* key);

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
