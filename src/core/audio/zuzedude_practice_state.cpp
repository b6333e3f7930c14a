/*
 * Converts a learner's practice totals between JSON text and a struct, and builds the labels that
 * show them. Reading goes from tryDecode to tryFromJson, which checks the shape of the members
 * before it reads them; writing goes from encode through toJson under the same member names. A
 * name changed on one side must change on the other, or saved states no longer load.
 */
#include "core/audio/zuzedude_practice_state.h"

#include <cmath>

namespace zyv {

namespace {

// The member's value as text, a missing or null member reading "null", then parsed as a time.
std::optional<UtcTime> zuzedudeTimeMember(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    const QString text = value ? jsonutil::toQString(*value) : QStringLiteral("null");
    return UtcTime::parse(text);
}

// A whole number written as a fraction, such as 3.0, is not an integer here and makes the state
// unreadable.
bool zuzedudeIsInteger(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    return value && value->is_number_integer();
}

bool zuzedudeIsString(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    return value && value->is_string();
}

// The member must exist and be an integer: the pointer is followed unchecked, so zuzedudeIsInteger
// has to come first.
int64_t zuzedudeInteger(const json& object, const char* key)
{
    const json& value = *jsonutil::member(object, key);
    // An unsigned value past int64 cannot be a real position or total; it saturates.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
        return INT64_MAX;
    return value.get<int64_t>();
}

} // namespace

std::optional<ZuzedudePracticeState> ZuzedudePracticeState::tryDecode(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    std::optional<json> parsed = jsonutil::tryParse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return tryFromJson(*parsed);
}

std::optional<ZuzedudePracticeState> ZuzedudePracticeState::tryFromJson(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const std::optional<UtcTime> updated = zuzedudeTimeMember(object, "updatedAt");
    std::optional<UtcTime> completed;
    // Optional, unlike updatedAt: a missing or null value means not completed, and one that does
    // not parse also leaves it empty instead of rejecting the whole state.
    if (const json* value = jsonutil::member(object, "completedAt"); value && !value->is_null())
        completed = zuzedudeTimeMember(object, "completedAt");
    // Only the types are checked, so negative numbers pass; the label and minute methods below
    // treat them as zero.
    if (!zuzedudeIsString(object, "lastPassageLabel") || !zuzedudeIsString(object, "lastReferenceLabel")
        || !zuzedudeIsInteger(object, "lastPositionMs") || !zuzedudeIsInteger(object, "totalPracticeMs")
        || !zuzedudeIsInteger(object, "replayCycles") || !zuzedudeIsInteger(object, "recordCycles") || !updated)
        return std::nullopt;
    ZuzedudePracticeState state;
    state.lastPassageLabel = QString::fromStdString(object["lastPassageLabel"].get<std::string>());
    state.lastReferenceLabel = QString::fromStdString(object["lastReferenceLabel"].get<std::string>());
    state.lastPositionMs = zuzedudeInteger(object, "lastPositionMs");
    state.totalPracticeMs = zuzedudeInteger(object, "totalPracticeMs");
    state.replayCycles = zuzedudeInteger(object, "replayCycles");
    state.recordCycles = zuzedudeInteger(object, "recordCycles");
    state.updatedAt = *updated;
    state.completedAt = completed;
    return state;
}

json ZuzedudePracticeState::toJson() const
{
    json out = json::object();
    out["lastPassageLabel"] = lastPassageLabel.toStdString();
    out["lastReferenceLabel"] = lastReferenceLabel.toStdString();
    out["lastPositionMs"] = lastPositionMs;
    out["totalPracticeMs"] = totalPracticeMs;
    out["replayCycles"] = replayCycles;
    out["recordCycles"] = recordCycles;
    out["updatedAt"] = updatedAt.toIso().toStdString();
    // Written as an explicit null when absent, which tryFromJson reads back as not completed.
    out["completedAt"] = completedAt ? json(completedAt->toIso().toStdString()) : json(nullptr);
    return out;
}

QString ZuzedudePracticeState::encode() const
{
    return QString::fromUtf8(jsonutil::compact(toJson()));
}

// A position of 65000 ms reads "at 1:05". Negative positions count as the beginning, while 500 ms
// is already past it and reads "at 0:00".
QString ZuzedudePracticeState::resumeLabel() const
{
    const QString where = lastPositionMs > 0 ? QStringLiteral("at ") + zuzedudeDurationLabel(lastPositionMs)
                                             : QStringLiteral("from beginning");
    return lastPassageLabel + QStringLiteral(" - ") + where;
}

// Halves round up, so 90000 ms gives 2. A practice of 20000 ms would round to 0 and is raised to
// 1.
int64_t ZuzedudePracticeState::practiceMinutes() const
{
    if (totalPracticeMs < 1)
        return 0;
    const auto minutes = int64_t(std::llround(double(totalPracticeMs) / 60000.0));
    return minutes < 1 ? 1 : minutes;
}

// Part seconds are cut, not rounded: 59999 ms is "0:59", and 3725000 ms is 3725 s, or "62:05".
QString zuzedudeDurationLabel(int64_t ms)
{
    const int64_t seconds = ms > 0 ? ms / 1000 : 0;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString zuzedudeDateLabel(const UtcTime& time)
{
    // Converted before the date is taken, because the local day can differ from the UTC day.
    const QDateTime local = time.toDateTime().toLocalTime();
    const QDate date = local.date();
    return QStringLiteral("%1-%2-%3 %4")
        .arg(date.year())
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(local.toString(QStringLiteral("HH:mm")));
}

} // namespace zyv
