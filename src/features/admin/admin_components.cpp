#include "features/admin/admin_components.h"

#include <QStringList>

namespace zyv {

QString labelForId(const QString& id)
{
    QStringList words;
    for (const QString& piece : id.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1);
    return words.join(QLatin1Char(' '));
}

QString dateTimeLabel(const UtcTime& time)
{
    const QDateTime local = time.toDateTime().toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString optionalDateLabel(const std::optional<UtcTime>& time)
{
    return time ? dateTimeLabel(*time) : QStringLiteral("No activity");
}

} // namespace zyv
