#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// The one JSON writer of the scoring engine. Records and checkpoints are compared as text and
// fingerprinted, so the text must be deterministic: keys in insertion order, no white space,
// integers without a fraction, reals always with one ("1.0") and enough digits to round-trip.
// Unlike jsonutil::compact it refuses invalid UTF-8 instead of replacing it (a replaced byte
// would silently change a stored record's identity).
QByteArray encodeScoringJsonUtf8(const json& value);
QString encodeScoringJson(const json& value);

// Decodes a scoring text; decoding and re-encoding reproduces it. Throws ScoringFormatError.
json decodeScoringJson(const QString& text);
json decodeScoringJsonUtf8(const QByteArray& utf8);

// Lower-case hex SHA-256 of the value's encoded text.
QString scoringFingerprint(const json& value);
// The same of the value with the keys of every object in ascending byte order, and `omittedKey`
// (if any) left out of the outer object. Written straight from the value: no sorted copy is made.
QString sortedScoringFingerprint(const json& value, const char* omittedKey = nullptr);

// A JSON string value from a QString, and back.
json jsonText(const QString& text);
QString textOf(const json& value);
// The text as a JSON string, or null for none.
json optionalText(const std::optional<QString>& text);

// A JSON array of the texts, in their order.
json jsonTextList(const QStringList& texts);

// Whether the value is the text `expected`.
bool isJsonText(const json& value, const char* expected);

// Refuses a record with a ScoringFormatError carrying the message.
[[noreturn]] void failScoringFormat(const char* message);

} // namespace zyv
