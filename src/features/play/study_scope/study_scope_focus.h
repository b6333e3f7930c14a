#pragma once

#include "features/play/study_scope/study_scope.h"
#include "models/morph_code_interpretation.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

// The choice that stands for nouns of any proper type in the part-of-speech row; no corpus code.
inline const QString kProperNounsChoice = QStringLiteral("__proper_nouns");

// One fixed choice of the part-of-speech row.
struct PartOfSpeechChoice {
    QString code;
    QString label;
};
// Nouns, Adjectives, Verbs, Adverbs, Prepositions, Conjunctions, Proper Nouns.
const std::vector<PartOfSpeechChoice>& partOfSpeechChoices();

// One detailed morphology row: which dimension it offers, and how it reads and writes its code.
struct MorphRow {
    QString label;
    MorphDimension dimension = MorphDimension::gender;
    std::function<std::optional<QString>(const StudyScope&)> read;
    std::function<StudyScope(const StudyScope&, const std::optional<QString>&)> write;
};

// The detailed rows that fit the scope: only with exactly one part of speech; verbs and other
// words, Greek and the rest (no single language counts as Hebrew) have rows of their own.
std::vector<MorphRow> activeMorphRows(const StudyScope& scope);

// "stem q | person 3 | HV*": the detailed codes, the proper type and the pattern; "All detailed
// values" when there are none.
QString focusSummary(const StudyScope& scope);

// A chip tap in a row of codes: the selection keeps its order; the code is appended when the tap
// selects it and it is missing, removed when the tap deselects it.
QStringList toggledCodes(const QStringList& selected, const QString& code, bool selects);

// What the rows of the focus section do to the scope. Every change of language or part of speech
// drops the detailed codes; the pattern stays.
StudyScope withLanguages(const StudyScope& scope, const QStringList& codes);
// ["__proper_nouns"] for nouns of any proper type, else the effective parts of speech.
QStringList partOfSpeechSelection(const StudyScope& scope);
StudyScope withPartsOfSpeech(const StudyScope& scope, const QStringList& codes);
// Switching the exclusion on drops a proper-noun choice.
StudyScope withExcludeProperNouns(const StudyScope& scope, bool exclude);
// The first code of the list, or none, written through the row.
StudyScope withMorphRowCodes(const StudyScope& scope, const MorphRow& row, const QStringList& codes);
// A trimmed pattern; blank text removes it.
StudyScope withMorphologyPattern(const StudyScope& scope, const QString& text);

} // namespace zyv
