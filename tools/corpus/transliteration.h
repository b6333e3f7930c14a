#pragma once

#include <QString>

#include <memory>

namespace zyv::corpus {

// Hebrew and Aramaic in an academic Latin transliteration by our own rules: consonants with
// their spirant forms, vowels with length marks, matres lectionis, doubling by dagesh forte,
// vocal and silent shewa, furtive patah. Accents are ignored; maqaf becomes a hyphen.
QString transliterateHebrew(const QString& pointed);

// Greek by ICU's Greek-Latin transliterator (one instance; not for use from several threads).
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
