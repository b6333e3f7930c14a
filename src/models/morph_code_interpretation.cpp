#include "models/morph_code_interpretation.h"

#include "platform/sqlite/database.h"

#include <QMetaType>

namespace zyv {

MorphRecordError::MorphRecordError(const QString& column, const QString& problem)
    : std::runtime_error(QStringLiteral("morph_code_interpreter row: column %1 %2")
                             .arg(column, problem)
                             .toStdString())
    , m_column(column)
{
}

namespace {

bool isInteger(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

const QVariant& requiredValue(const sql::Row& row, const QString& column)
{
    if (!row.has(column))
        throw MorphRecordError(column, QStringLiteral("is missing"));
    const QVariant& v = row.value(column);
    if (v.isNull())
        throw MorphRecordError(column, QStringLiteral("is null"));
    return v;
}

QString requiredText(const sql::Row& row, const QString& column)
{
    const QVariant& v = requiredValue(row, column);
    if (!isText(v))
        throw MorphRecordError(column, QStringLiteral("is not text"));
    return v.toString();
}

int64_t requiredInteger(const sql::Row& row, const QString& column)
{
    const QVariant& v = requiredValue(row, column);
    if (!isInteger(v))
        throw MorphRecordError(column, QStringLiteral("is not an integer"));
    return v.toLongLong();
}

std::optional<QString> optionalText(const sql::Row& row, const QString& column)
{
    const QVariant& v = row.value(column);
    if (v.isNull())
        return std::nullopt;
    if (!isText(v))
        throw MorphRecordError(column, QStringLiteral("is not text"));
    return v.toString();
}

std::optional<int64_t> optionalInteger(const sql::Row& row, const QString& column)
{
    const QVariant& v = row.value(column);
    if (v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        throw MorphRecordError(column, QStringLiteral("is not an integer"));
    return v.toLongLong();
}

} // namespace

MorphCodeInterpretation MorphCodeInterpretation::fromMap(const sql::Row& row)
{
    MorphCodeInterpretation m;
    m.id = requiredInteger(row, QStringLiteral("id"));
    m.sourceSystem = requiredText(row, QStringLiteral("source_system"));
    m.rawCode = requiredText(row, QStringLiteral("raw_code"));
    m.normalizedCode = requiredText(row, QStringLiteral("normalized_code"));
    m.occurrenceCount = requiredInteger(row, QStringLiteral("occurrence_count"));
    m.languageCode = optionalText(row, QStringLiteral("language_code"));
    m.languageLabel = optionalText(row, QStringLiteral("language_label"));
    m.partOfSpeechCode = optionalText(row, QStringLiteral("part_of_speech_code"));
    m.partOfSpeechLabel = optionalText(row, QStringLiteral("part_of_speech_label"));
    m.stemCode = optionalText(row, QStringLiteral("stem_code"));
    m.stemLabel = optionalText(row, QStringLiteral("stem_label"));
    m.tenseFormCode = optionalText(row, QStringLiteral("tense_form_code"));
    m.tenseFormLabel = optionalText(row, QStringLiteral("tense_form_label"));
    m.voiceCode = optionalText(row, QStringLiteral("voice_code"));
    m.voiceLabel = optionalText(row, QStringLiteral("voice_label"));
    m.moodCode = optionalText(row, QStringLiteral("mood_code"));
    m.moodLabel = optionalText(row, QStringLiteral("mood_label"));
    m.personCode = optionalText(row, QStringLiteral("person_code"));
    m.personLabel = optionalText(row, QStringLiteral("person_label"));
    m.genderCode = optionalText(row, QStringLiteral("gender_code"));
    m.genderLabel = optionalText(row, QStringLiteral("gender_label"));
    m.numberCode = optionalText(row, QStringLiteral("number_code"));
    m.numberLabel = optionalText(row, QStringLiteral("number_label"));
    m.caseCode = optionalText(row, QStringLiteral("case_code"));
    m.caseLabel = optionalText(row, QStringLiteral("case_label"));
    m.stateCode = optionalText(row, QStringLiteral("state_code"));
    m.stateLabel = optionalText(row, QStringLiteral("state_label"));
    m.properTypeCode = optionalText(row, QStringLiteral("proper_type_code"));
    m.properTypeLabel = optionalText(row, QStringLiteral("proper_type_label"));
    m.isCompound = optionalInteger(row, QStringLiteral("is_compound")) == int64_t(1);

    // Not kept, but a row must carry them in the expected shape.
    optionalInteger(row, QStringLiteral("is_proper_name"));
    optionalInteger(row, QStringLiteral("is_location"));
    optionalInteger(row, QStringLiteral("is_person"));
    optionalText(row, QStringLiteral("display_label"));
    requiredInteger(row, QStringLiteral("sort_order"));
    return m;
}

QString name(MorphDimension dimension)
{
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
    return {};
}

QString toString(MorphDimension dimension)
{
    return QStringLiteral("MorphDimension.") + name(dimension);
}

} // namespace zyv
