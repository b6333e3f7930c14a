#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zyv::corpus {

// OSHB code to the code the system pins: infinitives carry a state letter (HVqc -> HVqcc),
// cohortatives use c (HVqh1cs -> HVqc1cs), bare proper nouns get their kind from the lexicon's
// part of speech (HNp -> HNpm with "n-pr-m"), first-person common pronouns and suffixes use b.
QString convertOshbMorphology(const QString& code, const QStringList& properNounPos = {});

// MorphGNT part of speech ("V-", "RA") and 8-letter parse ("3PAI-S--") to a "G:" code in the
// Robinson style (G:V-PAI-3S, G:N-NSM, G:T-NSM, G:P-1GS). The lemma separates classes that
// MorphGNT merges (reflexive and reciprocal pronouns, conditionals, negative particles).
QString convertMorphGntMorphology(const QString& pos, const QString& parse, const QString& lemma);

// The twelve dimensions in the order of the interpreter table's columns.
enum class MorphDim { Language, PartOfSpeech, Stem, TenseForm, Voice, Mood, Person, Gender, Number, Case,
                      State, ProperType };
constexpr int kMorphDimCount = 12;

// The interpretation of one code or segment: code and label per dimension, flags, a label.
struct MorphInterpretation {
    std::array<QString, kMorphDimCount> codes;
    std::array<QString, kMorphDimCount> labels;
    bool isCompound = false;
    bool isProperName = false;
    bool isLocation = false;
    bool isPerson = false;
    QString displayLabel;
    bool recognised = false;   // every letter of the code was understood
};

// Interprets a whole word code: "HVqp3ms", "HC/Vqw3ms" (compound: the dimensions of its main
// segment), a segment with its language letter ("HSp3ms"), or a Greek "G:" code.
MorphInterpretation interpretMorphology(const QString& code);

// The segments of a compound Hebrew or Aramaic code as the label resolver looks them up, each
// with the language letter of the whole code ("AC/Vqrmsa" -> "AC", "AVqrmsa"): a continuation
// is written without one, and the same letters mean different stems in the two languages.
QStringList morphologySegments(const QString& code);

} // namespace zyv::corpus
