#pragma once

#include <QString>

namespace zyv {

// Keys under which two answer texts read the same to a learner, so that one round never offers
// both. Equal keys mean the same answer; the texts themselves are shown as the corpus spells them.

// Cantillation accents, vowel points with dagesh, mapiq and meteg, rafe, the shin and sin dots,
// the upper and lower dots and qamats qatan. Maqaf (05BE), paseq (05C0), sof pasuq (05C3) and nun
// hafukha (05C6) are not marks: they stay part of the written form.
bool isHebrewCombiningMark(char16_t c);

// A pattern answer ("פָּעַל > verb, triliteral"): the lexicon writes one pattern with and without
// dagesh, and with or without a closing sheva, so both are left out of the key.
QString patternAnswerKey(const QString& answer);

// A root: vowel points and accents are left out (the lexicon points a few roots), the shin and sin
// dots stay (שׁכר and שׂכר are two roots), and a shin without a dot reads as שׁ.
QString rootAnswerKey(const QString& root);

} // namespace zyv
