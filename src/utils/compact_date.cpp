/*
 * Converts a UTC time to local time before formatting, so the day can differ from UTC's.
 */
#include "utils/compact_date.h"

namespace zyv {

QString compactDate(const UtcTime& time)
{
    const QDate d = time.toDateTime().toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace zyv
