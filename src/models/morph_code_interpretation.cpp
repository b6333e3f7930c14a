/*
 * Converts one row into a MorphCodeInterpretation and gives the grammatical dimensions their text
 * names. The four small wrappers bind the record name and are what fromMap reads through, so a
 * failing column throws from inside them and no partial object is returned. name() gives the bare
 * word for a dimension, and toString() puts the enum's name in front of it.
 */
#include "models/morph_code_interpretation.h"

#include "platform/records/row_fields.h"
#include "platform/sqlite/database.h"


namespace zyv {

namespace {
constexpr const char* kRecord = "MorphCodeInterpretation";

QString requiredText(const sql::Row& row, const char* column) { return rowfields::requireText(row, column, kRecord); }
int64_t requiredInteger(const sql::Row& row, const char* column) { return rowfields::requireInteger(row, column, kRecord); }
std::optional<QString> optionalText(const sql::Row& row, const char* column)
{
    return rowfields::optionalText(row, column, kRecord);
}
std::optional<int64_t> optionalInteger(const sql::Row& row, const char* column)
{
    return rowfields::optionalInteger(row, column, kRecord);
}
} // namespace

MorphCodeInterpretation MorphCodeInterpretation::fromMap(const sql::Row& row)
{
    MorphCodeInterpretation m;
    m.id = requiredInteger(row, "id");
    m.sourceSystem = requiredText(row, "source_system");
    m.rawCode = requiredText(row, "raw_code");
    m.normalizedCode = requiredText(row, "normalized_code");
    m.occurrenceCount = requiredInteger(row, "occurrence_count");
    // From here to proper_type_label each code and its label are read separately, so one can be
    // present without the other.
    m.languageCode = optionalText(row, "language_code");
    m.languageLabel = optionalText(row, "language_label");
    m.partOfSpeechCode = optionalText(row, "part_of_speech_code");
    m.partOfSpeechLabel = optionalText(row, "part_of_speech_label");
    m.stemCode = optionalText(row, "stem_code");
    m.stemLabel = optionalText(row, "stem_label");
    m.tenseFormCode = optionalText(row, "tense_form_code");
    m.tenseFormLabel = optionalText(row, "tense_form_label");
    m.voiceCode = optionalText(row, "voice_code");
    m.voiceLabel = optionalText(row, "voice_label");
    m.moodCode = optionalText(row, "mood_code");
    m.moodLabel = optionalText(row, "mood_label");
    m.personCode = optionalText(row, "person_code");
    m.personLabel = optionalText(row, "person_label");
    m.genderCode = optionalText(row, "gender_code");
    m.genderLabel = optionalText(row, "gender_label");
    m.numberCode = optionalText(row, "number_code");
    m.numberLabel = optionalText(row, "number_label");
    m.caseCode = optionalText(row, "case_code");
    m.caseLabel = optionalText(row, "case_label");
    m.stateCode = optionalText(row, "state_code");
    m.stateLabel = optionalText(row, "state_label");
    m.properTypeCode = optionalText(row, "proper_type_code");
    m.properTypeLabel = optionalText(row, "proper_type_label");
    // An empty optional never equals a number, so null gives false, as do 0 and 2; only a stored 1
    // gives true.
    m.isCompound = optionalInteger(row, "is_compound") == int64_t(1);

    // Not kept, but a row must carry them in the expected shape.
    optionalInteger(row, "is_proper_name");
    optionalInteger(row, "is_location");
    optionalInteger(row, "is_person");
    optionalText(row, "display_label");
    // The result is dropped, yet this column is required: a row with a null sort_order fails here,
    // while a null display_label above passes.
    requiredInteger(row, "sort_order");
    return m;
}

// The texts match the enumerators letter for letter, so renaming one means changing its line too.
QString name(MorphDimension dimension)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new one.
    switch (dimension) {
    case MorphDimension::language: return QStringLiteral("language");
    case MorphDimension::partOfSpeech: return QStringLiteral("partOfSpeech");
    case MorphDimension::stem: return QStringLiteral("stem");
    case MorphDimension::tenseForm: return QStringLiteral("tenseForm");
    case MorphDimension::voice: return QStringLiteral("voice");
    case MorphDimension::mood: return QStringLiteral("mood");
    case MorphDimension::person: return QStringLiteral("person");
    case MorphDimension::gender: return QStringLiteral("gender");
    case MorphDimension::number: return QStringLiteral("number");
    case MorphDimension::grammaticalCase: return QStringLiteral("grammaticalCase");
    case MorphDimension::state: return QStringLiteral("state");
    case MorphDimension::properType: return QStringLiteral("properType");
    }
    // Reached only for a value outside the enum, such as one cast from the number 12; toString()
    // then gives "MorphDimension." alone.
    return {};
}

QString toString(MorphDimension dimension)
{
    return QStringLiteral("MorphDimension.") + name(dimension);
}

} // namespace zyv
