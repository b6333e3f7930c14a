#include "models/corpus_row.h"

#include "platform/sqlite/database.h"

#include <QMetaType>

namespace zyv {

CorpusRecordError::CorpusRecordError(const char* record, const QString& column, const QString& problem)
    : std::runtime_error(QStringLiteral("%1 row: column %2 %3")
                             .arg(QLatin1String(record), column, problem)
                             .toStdString())
    , m_column(column)
{
}

namespace corpusrow {

namespace {

bool isInteger(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

const QVariant& requiredValue(const sql::Row& row, const char* record, const char* column)
{
    const QString name = QLatin1String(column);
    const int index = row.indexOf(name);   // one lookup: rows of a chapter are read by the thousand
    if (index < 0)
        throw CorpusRecordError(record, name, QStringLiteral("is missing"));
    const QVariant& v = row.at(index);
    if (v.isNull())
        throw CorpusRecordError(record, name, QStringLiteral("is null"));
    return v;
}

} // namespace

QString requireText(const sql::Row& row, const char* record, const char* column)
{
    const QVariant& v = requiredValue(row, record, column);
    if (!isText(v))
        throw CorpusRecordError(record, QLatin1String(column), QStringLiteral("is not text"));
    return v.toString();
}

int64_t requireInteger(const sql::Row& row, const char* record, const char* column)
{
    const QVariant& v = requiredValue(row, record, column);
    if (!isInteger(v))
        throw CorpusRecordError(record, QLatin1String(column), QStringLiteral("is not an integer"));
    return v.toLongLong();
}

std::optional<QString> optionalText(const sql::Row& row, const char* record, const char* column)
{
    const QVariant& v = row.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    if (!isText(v))
        throw CorpusRecordError(record, QLatin1String(column), QStringLiteral("is not text"));
    return v.toString();
}

std::optional<int64_t> optionalInteger(const sql::Row& row, const char* record, const char* column)
{
    const QVariant& v = row.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        throw CorpusRecordError(record, QLatin1String(column), QStringLiteral("is not an integer"));
    return v.toLongLong();
}

void checkOptionalText(const sql::Row& row, const char* record, const char* column)
{
    (void)optionalText(row, record, column);
}

void checkOptionalInteger(const sql::Row& row, const char* record, const char* column)
{
    (void)optionalInteger(row, record, column);
}

} // namespace corpusrow
} // namespace zyv
