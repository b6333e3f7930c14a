#pragma once

#include "features/play/services/study_scope_pool_result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyv {

// A round's key as the deck check reads it: a round without a lexical key schedules none.
inline QString scheduledKeyText(const QString& key)
{
    return key;
}

inline QString scheduledKeyText(const std::optional<QString>& key)
{
    return key.value_or(QString());
}

// Every pool-built round set ends alike: none built is the game's own `noRounds` error, and a
// scheduled deck card that no round's key (`keyOf`) carries blocks the leg.
template <typename Rounds, typename Failure, typename KeyOf>
void requireRoundsForTargets(const Rounds& rounds, const Failure& noRounds, const StudyScopePoolResult& pool,
                             KeyOf keyOf)
{
    if (rounds.empty())
        throw noRounds;
    QStringList keys;
    for (const auto& round : rounds)
        keys << scheduledKeyText(std::invoke(keyOf, round));
    pool.requireScheduledTargets(keys);
}

} // namespace zyv
