#pragma once

#include <QString>

namespace zyv {

// The one folding of text for search: lower case, no HTML tags, no punctuation, Greek reduced
// to base letters (final sigma to σ), Hebrew points, accents and maqaf removed, single blanks
// between words. The corpus's normalized_* columns hold text folded by this same function.
QString normalizeSearchText(const QString& text);

// Every Greek letter with accents or breathings replaced by its base letter, final sigma by σ;
// other code points stay as they are.
QString stripGreekDiacritics(const QString& text);

// The base letter of one code point by the Greek base-letter table, or the code point itself.
char32_t greekSearchBaseChar(char32_t codePoint);

} // namespace zyv
