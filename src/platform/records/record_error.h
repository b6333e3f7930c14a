#pragma once

#include <QString>

#include <stdexcept>

namespace zyv {

// A row, or a stored or sent object, that cannot become a record: a required column is missing,
// null or of the wrong kind, or a time is not ISO-8601 text. It names the record (when the reader
// was told which) and the column, and the query or read that produced the row fails with it.
class RecordError : public std::runtime_error {
public:
    // The text is "<record> row: column <column> <problem>"; a part whose name is empty is left out.
    RecordError(const QString& record, const QString& column, const QString& problem);

    const QString& record() const { return m_record; }
    const QString& column() const { return m_column; }

private:
    QString m_record;
    QString m_column;
};

} // namespace zyv
