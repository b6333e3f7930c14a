#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <functional>
#include <cstdint>
#include <optional>

namespace zyv {

// A UTC instant with microsecond precision. Its text form is ISO-8601 with milliseconds always,
// microseconds when they are not zero, and a closing Z ("2024-01-15T08:30:00.120Z").
class UtcTime {
public:
    UtcTime() = default;
    static UtcTime fromMicros(int64_t micros) { return UtcTime(micros); }
    static UtcTime fromMillis(int64_t millis) { return UtcTime(millis * 1000); }
    static UtcTime fromDateTime(const QDateTime& dt);
    static UtcTime now();
    // Accepts ISO-8601 with or without fraction and zone; text without a zone is local time.
    static std::optional<UtcTime> parse(const QString& text);

    int64_t micros() const { return m_micros; }
    int64_t millis() const;
    QDateTime toDateTime() const;
    QString toIso() const;

    UtcTime addMicros(int64_t d) const { return UtcTime(m_micros + d); }
    UtcTime addMillis(int64_t d) const { return UtcTime(m_micros + d * 1000); }
    UtcTime addSeconds(int64_t d) const { return UtcTime(m_micros + d * 1000000); }

    auto operator<=>(const UtcTime&) const = default;

private:
    explicit UtcTime(int64_t micros) : m_micros(micros) {}
    int64_t m_micros = 0;
};

// A clock that tests can replace.
using Clock = std::function<UtcTime()>;
inline Clock systemClock() { return [] { return UtcTime::now(); }; }

} // namespace zyv
