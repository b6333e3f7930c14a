#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace zyv {

class Preferences;

// The fields a copy of a progress record changes; none keeps the record's own.
struct VodavuProgressChanges {
    std::optional<int64_t> exposureCount{};
    std::optional<int64_t> correctCount{};
    std::optional<int64_t> missedCount{};
    std::optional<bool> reviewDue{};
};

// One learner's record of one picture word.
struct VodavuEntryProgress {
    QString entryKey;
    int64_t exposureCount = 0;
    int64_t correctCount = 0;
    int64_t missedCount = 0;
    bool reviewDue = false;
    UtcTime updatedAt = UtcTime::fromMillis(0);

    static VodavuEntryProgress empty(const QString& entryKey);
    // Counts must be numbers (a type error otherwise); "reviewDue" is due only when it is JSON true.
    static VodavuEntryProgress fromJson(const json& object);
    json toJson() const;

    VodavuEntryProgress copyWith(UtcTime updated, const VodavuProgressChanges& changes = {}) const;
};

// The picture progress of one learner: one JSON text in the preferences under
// "zyv.vodavu.progress.<user key>". Every update reads and writes the whole map, one at a time.
class VodavuProgressRepository {
public:
    using Clock = std::function<UtcTime()>;

    explicit VodavuProgressRepository(QString userKey, Preferences* preferences = nullptr, Clock clock = {});

    static QString preferenceKey(const QString& userKey);
    const QString& userKey() const { return m_userKey; }

    QCoro::Task<std::map<QString, VodavuEntryProgress>> progressByEntry();
    QCoro::Task<QSet<QString>> dueReviewKeys();
    QCoro::Task<VodavuEntryProgress> recordExposure(QString entryKey);
    // A right answer at the first attempt clears the review flag; any other answer sets it.
    QCoro::Task<VodavuEntryProgress> recordAnswer(bool correct, QString entryKey, bool firstAttempt);

private:
    std::map<QString, VodavuEntryProgress> read() const;
    void save(const std::map<QString, VodavuEntryProgress>& progress);
    Preferences& preferences() const;

    QString m_userKey;
    Preferences* m_preferences = nullptr;
    Clock m_clock;
};

} // namespace zyv
