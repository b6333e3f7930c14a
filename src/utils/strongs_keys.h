#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// Strong's keys: the letter H (Hebrew, Aramaic) or G (Greek), a number and an optional sense
// suffix. Stored keys may carry leading zeros ("H0430") and a suffix ("H1254a").

// The key that groups all sense letters of one number: upper-case letter and the number without
// leading zeros ("h0430a" -> "H430"). None for anything that is not a key.
std::optional<QString> strongsFamilyKey(const std::optional<QString>& key);

// The same rule as an SQL expression over a column (no space allowed between letter and number;
// a number of all zeros gives the bare letter). `column` is an identifier of the code's own.
QString strongsFamilySql(const QString& column);

// The stored spellings a typed key may match: with and without the letter (H and G when none was
// typed), the number as written and padded to four digits, with and without the suffix.
QStringList strongKeyCandidates(const QString& text);

// Letter upper-cased, number without leading zeros, suffix as typed ("h0430a" -> "H430a").
// None when the text has no letter or is not a key.
std::optional<QString> normalizeStrongKeyQuery(const QString& text);

// The key without its suffix, upper-cased, zeros kept ("h01254a" -> "H01254"); none when the text
// has no suffix or is not a key.
std::optional<QString> baseStrongKey(const QString& text);

// The four-digit form the maps database stores and its search looks up: blanks removed, letter and
// suffix upper-cased, the number padded ("h 430" -> "H0430", "G00025" -> "G0025", "H1254a" ->
// "H1254A"). None for anything else, a number of five digits included.
std::optional<QString> paddedStrongsKey(const QString& text);

} // namespace zyv
