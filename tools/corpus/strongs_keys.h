#pragma once

#include <QString>

#include <optional>

namespace zyv::corpus {

// Strong's keys are written one way everywhere: letter, number without padding, sense letter in
// upper case (H430, H1254A, G3056). Gives none for text that is not a key.
std::optional<QString> canonicalStrongsKey(const QString& text, QChar defaultLetter = QChar());
bool isCanonicalStrongsKey(const QString& key);
// The key without its sense letters (H1254A -> H1254).
QString strongsFamily(const QString& canonicalKey);

// The key of an OSHB lemma attribute: the last "/" part, its number and sense letter
// ("b/7225" -> H7225, "1254 a" -> H1254A, "c/d/776" -> H776, "430+" -> H430). None for
// prefix-only lemmas ("b", "c/d").
std::optional<QString> hebrewKeyFromLemma(const QString& lemma);

// Strong's keys of a lemma attribute of the English modules ("strong:H0430 strong:H01254").
QStringList strongsKeysFromEnglishLemma(const QString& lemmaAttribute);

} // namespace zyv::corpus
