#pragma once

#include <QString>

#include <memory>

namespace zyv::corpus {

// Hebrew and Aramaic in an academic Latin transliteration by our own rules: consonants with
// their spirant forms, vowels with length marks, matres lectionis, doubling by dagesh forte,
// vocal and silent shewa, furtive patah. Accents are ignored; maqaf becomes a hyphen.
QString transliterateHebrew(const QString& pointed);

// Latin letters with at most one diacritic each: a macron alone where there is one (η, ω),
// otherwise the first accent ("ē̂" -> "ē", "ḕ" -> "ē", "ũ" -> "û").
QString singleDiacritic(const QString& latin);

// Greek by ICU's Greek-Latin transliterator with one diacritic per vowel (one instance; not
// for use from several threads).
class GreekTransliterator {
public:
    GreekTransliterator();
    ~GreekTransliterator();
    QString operator()(const QString& greek) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zyv::corpus
