/*
 * Converts between a count of microseconds since the Unix epoch and QDateTime, the system clock or
 * ISO text. All of it rests on m_micros; QDateTime holds only milliseconds, so finer digits travel
 * beside it: toIso takes them from m_micros and parse adds them at the end. Division rounds down
 * rather than toward zero, which keeps instants before 1970 consistent.
 */
#include "platform/time/utc_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace zyv {

namespace {
// Rounds down where C++ division rounds toward zero: -1 / 1000 gives 0 with remainder -1, and the
// differing signs lower it to -1. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

UtcTime UtcTime::fromDateTime(const QDateTime& dt)
{
    return UtcTime(dt.toMSecsSinceEpoch() * 1000);
}

UtcTime UtcTime::now()
{
    using namespace std::chrono;
    return UtcTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

int64_t UtcTime::millis() const { return floorDiv(m_micros, 1000); }

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millis(), Qt::UTC);
}

QString UtcTime::toIso() const
{
    const QDateTime dt = toDateTime();
    // Lies in 0 to 999999 even before 1970: -1 gives 999999, which matches the 23:59:59 that
    // toDateTime yields.
    const int64_t subMicros = m_micros - floorDiv(m_micros, 1000000) * 1000000;
    QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (subMicros % 1000 == 0)
        out += QStringLiteral(".%1").arg(subMicros / 1000, 3, 10, QLatin1Char('0'));
    else
        out += QStringLiteral(".%1").arg(subMicros, 6, 10, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}

std::optional<UtcTime> UtcTime::parse(const QString& input)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?)?\s*(Z|z|[+-][0-9]{2}(?::?[0-9]{2})?)?\s*$)"));
    const auto m = re.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hh = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mm = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int ss = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // An hour of 24 or a second of 60 is invalid here and refused.
    const QTime time(hh, mm, ss);
    if (!time.isValid())
        return std::nullopt;
    QString frac = m.captured(7);
    int64_t fracMicros = 0;
    if (!frac.isEmpty()) {
        // Pads to six digits, so .5 becomes 500000; digits past the sixth are cut, not rounded.
        frac = frac.left(6).leftJustified(6, QLatin1Char('0'));
        fracMicros = frac.toLongLong();
    }
    const QString zone = m.captured(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        QString z = zone;
        z.remove(QLatin1Char(':'));
        const int sign = z.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int zh = z.mid(1, 2).toInt();
        // Without its colon the zone has three or five characters: -03:30 becomes -0330, an offset
        // of -12600 seconds.
        const int zm = z.size() > 3 ? z.mid(3, 2).toInt() : 0;
        if (zh > 23 || zm > 59)
            return std::nullopt;
        dt = QDateTime(date, time, Qt::OffsetFromUTC, sign * (zh * 3600 + zm * 60));
    }
    if (!dt.isValid())
        return std::nullopt;
    // Only times that toIso can write with a four-digit year, so that a time read is one written.
    const int utcYear = dt.toUTC().date().year();
    if (utcYear < 1 || utcYear > 9999)
        return std::nullopt;
    return UtcTime(dt.toMSecsSinceEpoch() * 1000 + fracMicros);
}

} // namespace zyv
