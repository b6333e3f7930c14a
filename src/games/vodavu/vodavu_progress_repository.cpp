/*
 * Keeps answer counts per entry as one JSON text in the preferences, with no copy held between
 * calls. Reading goes from the stored text through fromJson into a map; saving turns the map back
 * with toJson and replaces the whole text. The two record methods follow the same steps: read,
 * find or start the entry's record, derive its successor with copyWith, put that into the map,
 * save. A malformed record throws during the read, so such an update ends before anything is
 * written.
 */
#include "games/vodavu/vodavu_progress_repository.h"

#include "features/play/services/game_pack_lookup.h"
#include "platform/preferences/preferences.h"

#include <stdexcept>

namespace zyv {

namespace {

// An absent key counts as 0, so a record without that counter still loads. A value that is present
// but is no integer to gamePackInteger throws, with the key in the message.
int64_t countOf(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    if (!value)
        return 0;
    const std::optional<int64_t> count = gamePackInteger(*value);
    if (!count)
        throw std::runtime_error(std::string("VODAVU progress ") + key + " must be a number");
    return *count;
}

} // namespace

VodavuEntryProgress VodavuEntryProgress::empty(const QString& entryKey)
{
    VodavuEntryProgress progress;
    progress.entryKey = entryKey;
    return progress;
}

// Absent fields keep the struct's defaults. A time that does not parse is tolerated and leaves
// updatedAt at fromMillis(0), while a bad count fails the load.
VodavuEntryProgress VodavuEntryProgress::fromJson(const json& object)
{
    if (!object.is_object())
        throw std::runtime_error("VODAVU progress entry must be an object");
    VodavuEntryProgress progress;
    if (const json* key = jsonutil::member(object, "entryKey"))
        progress.entryKey = jsonutil::toQString(*key);
    progress.exposureCount = countOf(object, "exposureCount");
    progress.correctCount = countOf(object, "correctCount");
    progress.missedCount = countOf(object, "missedCount");
    const json* due = jsonutil::member(object, "reviewDue");
    // The type test must come before get<bool>, which throws on any other JSON type.
    progress.reviewDue = due && due->is_boolean() && due->get<bool>();
    if (const json* updated = jsonutil::member(object, "updatedAt"))
        if (const auto parsed = UtcTime::parse(jsonutil::toQString(*updated)))
            progress.updatedAt = *parsed;
    return progress;
}

json VodavuEntryProgress::toJson() const
{
    json out = json::object();
    out["entryKey"] = entryKey.toStdString();
    out["exposureCount"] = exposureCount;
    out["correctCount"] = correctCount;
    out["missedCount"] = missedCount;
    out["reviewDue"] = reviewDue;
    out["updatedAt"] = updatedAt.toIso().toStdString();
    return out;
}

// Counts in `changes` are new totals, not increments: to go from 4 to 5 the caller passes 5. The
// entry key is carried over and cannot be changed here.
VodavuEntryProgress VodavuEntryProgress::copyWith(UtcTime updated, const VodavuProgressChanges& changes) const
{
    VodavuEntryProgress copy = *this;
    copy.updatedAt = updated;
    copy.exposureCount = changes.exposureCount.value_or(exposureCount);
    copy.correctCount = changes.correctCount.value_or(correctCount);
    copy.missedCount = changes.missedCount.value_or(missedCount);
    copy.reviewDue = changes.reviewDue.value_or(reviewDue);
    return copy;
}

VodavuProgressRepository::VodavuProgressRepository(QString userKey, Preferences* preferences, Clock clock)
    : m_userKey(std::move(userKey)), m_preferences(preferences), m_clock(std::move(clock))
{
    // Calling an empty std::function throws, so a missing clock falls back to the real time.
    if (!m_clock)
        m_clock = &UtcTime::now;
}

QString VodavuProgressRepository::preferenceKey(const QString& userKey)
{
    return QStringLiteral("zyv.vodavu.progress.") + userKey;
}

// A null pointer means the shared preferences. A pointer that was passed in is not owned and has
// to outlive the repository.
Preferences& VodavuProgressRepository::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

// Absent or blank text and a root that is not an object give an empty map, but one bad record
// throws and fails the whole read. The map is keyed by the JSON member name, not by the record's
// own "entryKey".
std::map<QString, VodavuEntryProgress> VodavuProgressRepository::read() const
{
    std::map<QString, VodavuEntryProgress> out;
    const std::optional<QString> text = preferences().getString(preferenceKey(m_userKey));
    if (!text || text->trimmed().isEmpty())
        return out;
    const json doc = jsonutil::parse(*text);
    if (!doc.is_object())
        return out;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        out.insert_or_assign(QString::fromStdString(it.key()), VodavuEntryProgress::fromJson(it.value()));
    return out;
}

// Entries left out of `progress` are gone from the stored text, so callers pass the full map from
// read() with their change applied.
void VodavuProgressRepository::save(const std::map<QString, VodavuEntryProgress>& progress)
{
    json doc = json::object();
    for (const auto& [key, record] : progress)
        doc[key.toStdString()] = record.toJson();
    preferences().setString(preferenceKey(m_userKey), QString::fromUtf8(jsonutil::compact(doc)));
}

// Each update reads and writes the whole map before it returns, with nothing awaited in between,
// so updates started one after another without waiting apply in call order and none is lost.
QCoro::Task<std::map<QString, VodavuEntryProgress>> VodavuProgressRepository::progressByEntry()
{
    co_return read();
}

QCoro::Task<QSet<QString>> VodavuProgressRepository::dueReviewKeys()
{
    QSet<QString> due;
    for (const auto& [key, record] : read())
        if (record.reviewDue)
            due.insert(key);
    co_return due;
}

// An unknown key starts from an empty record, so its first exposure stores a count of 1. The
// review flag is left as it was.
QCoro::Task<VodavuEntryProgress> VodavuProgressRepository::recordExposure(QString entryKey)
{
    auto progress = read();
    const UtcTime now = m_clock();
    const auto found = progress.find(entryKey);
    const VodavuEntryProgress current = found != progress.end() ? found->second : VodavuEntryProgress::empty(entryKey);
    const VodavuEntryProgress next = current.copyWith(now, {.exposureCount = current.exposureCount + 1});
    progress.insert_or_assign(entryKey, next);
    save(progress);
    co_return next;
}

QCoro::Task<VodavuEntryProgress> VodavuProgressRepository::recordAnswer(bool correct, QString entryKey, bool firstAttempt)
{
    auto progress = read();
    const UtcTime now = m_clock();
    const auto found = progress.find(entryKey);
    const VodavuEntryProgress current = found != progress.end() ? found->second : VodavuEntryProgress::empty(entryKey);
    VodavuProgressChanges changes;
    if (correct)
        changes.correctCount = current.correctCount + 1;
    else
        changes.missedCount = current.missedCount + 1;
    // Example: a miss and then a right answer at the second attempt leave missedCount 1,
    // correctCount 1 and the flag still set.
    changes.reviewDue = !(correct && firstAttempt);
    const VodavuEntryProgress next = current.copyWith(now, changes);
    progress.insert_or_assign(entryKey, next);
    save(progress);
    co_return next;
}

} // namespace zyv
