#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

// The identity under which scores are read or written: the signed-in account (none for a guest), a
// lease that changes whenever the owner's storage may have changed, and the fixed scoring epoch.
struct ScoreSnapshotContext {
    static constexpr const char* kEpoch = "shadow-v2-1";

    std::optional<QString> accountId;
    QString lease;
    QString epoch = QString::fromLatin1(kEpoch);

    // The epoch never differs, so it takes no part in equality.
    bool operator==(const ScoreSnapshotContext& other) const
    {
        return accountId == other.accountId && lease == other.lease;
    }
};

size_t qHash(const ScoreSnapshotContext& context, size_t seed = 0);

} // namespace zyv

template <>
struct std::hash<zyv::ScoreSnapshotContext> {
    size_t operator()(const zyv::ScoreSnapshotContext& context) const noexcept { return zyv::qHash(context); }
};
