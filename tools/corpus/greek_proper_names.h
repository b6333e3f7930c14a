#pragma once

#include <QString>

namespace zyv::corpus {

// Whether a Greek lexicon entry names a person or a place. The Greek word codes do not mark
// proper nouns, so the lexicon decides: a capitalised gloss, and a Strong's definition that gives
// the name itself ("Epaphras, a Christian"; "Gamaliel (i.e. Gamliel), an Israelite") or calls the
// entry a place, a region or a person of some people ("a place in Palestine", "the name of six
// Christian females"). Titles with a capital ("God", "Christ", "Rabbi") fail the second test.
// `definition` is the dictionary's derivation and definition, joined by ';'.
bool isGreekProperName(const QString& gloss, const QString& definition);

// The code a Greek noun entry gets when it names a person or a place: the proper-name marker the
// study scope's filter reads after the part of speech ("G:N" becomes "G:N-P").
QString greekProperNameCode(const QString& partOfSpeech);

} // namespace zyv::corpus
