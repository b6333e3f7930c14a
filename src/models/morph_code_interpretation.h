#pragma once

#include "platform/records/record_error.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zyv {

namespace sql {
class Row;
}

// A row of `morph_code_interpreter` that does not convert: a required column is missing, null
// or of another type. The message names the column.
// A row that does not become an interpretation fails with the records' error.
using MorphRecordError = RecordError;

// How the corpus explains one raw morphology code of one source system: a code and an English
// label for each of twelve grammatical dimensions.
struct MorphCodeInterpretation {
    int64_t id = 0;
    QString sourceSystem;
    QString rawCode;
    QString normalizedCode;
    int64_t occurrenceCount = 0;
    std::optional<QString> languageCode;
    std::optional<QString> languageLabel;
    std::optional<QString> partOfSpeechCode;
    std::optional<QString> partOfSpeechLabel;
    std::optional<QString> stemCode;
    std::optional<QString> stemLabel;
    std::optional<QString> tenseFormCode;
    std::optional<QString> tenseFormLabel;
    std::optional<QString> voiceCode;
    std::optional<QString> voiceLabel;
    std::optional<QString> moodCode;
    std::optional<QString> moodLabel;
    std::optional<QString> personCode;
    std::optional<QString> personLabel;
    std::optional<QString> genderCode;
    std::optional<QString> genderLabel;
    std::optional<QString> numberCode;
    std::optional<QString> numberLabel;
    std::optional<QString> caseCode;
    std::optional<QString> caseLabel;
    std::optional<QString> stateCode;
    std::optional<QString> stateLabel;
    std::optional<QString> properTypeCode;
    std::optional<QString> properTypeLabel;
    bool isCompound = false;

    // Required columns throw MorphRecordError naming the column; optional ones that are missing
    // or null give none. The flags, `display_label` and `sort_order` are checked but not kept.
    static MorphCodeInterpretation fromMap(const sql::Row& row);
};

// The twelve dimensions a study scope can filter on; the position is the value's index.
enum class MorphDimension {
    language,
    partOfSpeech,
    stem,
    tenseForm,
    voice,
    mood,
    person,
    gender,
    number,
    grammaticalCase,
    state,
    properType,
};

inline constexpr std::array<MorphDimension, 12> allMorphDimensions = {
    MorphDimension::language, MorphDimension::partOfSpeech, MorphDimension::stem,
    MorphDimension::tenseForm, MorphDimension::voice, MorphDimension::mood,
    MorphDimension::person, MorphDimension::gender, MorphDimension::number,
    MorphDimension::grammaticalCase, MorphDimension::state, MorphDimension::properType,
};

// "partOfSpeech"
QString name(MorphDimension dimension);
// "MorphDimension.partOfSpeech"
QString toString(MorphDimension dimension);

// One option of a morphology filter: the code and its label (the code when there is no label).
struct MorphFilterOption {
    QString code;
    QString label;
};

} // namespace zyv
