#include "platform/records/record_error.h"

namespace zyv {

namespace {

QString describe(const QString& record, const QString& column, const QString& problem)
{
    QString text;
    if (!record.isEmpty())
        text += record + QStringLiteral(" row: ");
    if (!column.isEmpty())
        text += QStringLiteral("column ") + column + QLatin1Char(' ');
    return text + problem;
}

} // namespace

RecordError::RecordError(const QString& record, const QString& column, const QString& problem)
    : std::runtime_error(describe(record, column, problem).toStdString()), m_record(record), m_column(column)
{
}

} // namespace zyv
