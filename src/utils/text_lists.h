#pragma once

#include <QString>
#include <QStringList>

namespace zyv {

// Each text trimmed, without empty texts (nor `skip`, when given), the first of repeats kept, in
// the given order: how key and code lists from a filter or a caller are cleaned before a query.
QStringList trimmedDistinct(const QStringList& texts, const QString& skip = QString());

} // namespace zyv
