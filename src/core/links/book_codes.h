#pragma once

#include <QString>

#include <optional>

namespace zyv {

// The fixed map between the 66 three-character book codes and the corpus book ids: the Hebrew
// Bible in the order of the printed Tanakh (1-39), then the New Testament (40-66).
constexpr int kFirstBookId = 1;
constexpr int kLastBookId = 66;

bool isKnownBookId(int bookId);
// The code of a book id, or none outside 1-66.
std::optional<QString> bookCodeForId(int bookId);
// The id of an exact (upper-case) code, or none.
std::optional<int> bookIdForCode(const QString& code);
// The id of one of the corpus's book abbreviations ("Exod", "John", "1Thess"), in any letter case.
std::optional<int> bookIdForCorpusAbbreviation(const QString& abbreviation);

} // namespace zyv
