/*
 * Checks a set of award candidates against the catalog and converts it to and from a JSON record
 * with a checksum. The constructor is the one place where the candidate rules are enforced, so new
 * and restored objects pass the same tests. fromMap first verifies shape and checksum, then
 * rebuilds the rows and goes through that constructor.
 */
#include "core/achievements/frozen_achievement_awards.h"

#include "core/achievements/achievement_catalog.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/records/row_fields.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

// Reports a broken candidate rule. A stored record with a matching checksum can still end here,
// because fromMap finishes in the constructor.
[[noreturn]] void invalid()
{
    throw AchievementFormatError(QStringLiteral("Invalid frozen result awards"));
}

[[noreturn]] void corrupt()
{
    throw AchievementFormatError(QStringLiteral("Corrupt frozen result awards"));
}

} // namespace

FrozenAchievementAwards::FrozenAchievementAwards(std::optional<QString> accountId, bool allowProficiencyAwards,
                                                 std::vector<UserAchievement> candidates)
    : m_accountId(std::move(accountId)), m_allowProficiencyAwards(allowProficiencyAwards),
      m_candidates(std::move(candidates))
{
    const QHash<QString, AchievementDefinition> catalog = AchievementCatalog::byId();
    // Repeats and unknown ids are refused below, so a valid list can't be longer than the catalog;
    // this stops an oversized one before the loop.
    if (m_candidates.size() > static_cast<size_t>(catalog.size()))
        invalid();
    // A guest record is allowed, but only without candidates.
    if (!m_accountId && !m_candidates.empty())
        invalid();
    if (m_accountId && m_accountId->isEmpty())
        invalid();
    QSet<QString> seen;
    for (const UserAchievement& c : m_candidates) {
        const auto definition = catalog.constFind(c.achievementId);
        if (seen.contains(c.achievementId) || definition == catalog.constEnd())
            invalid();
        seen.insert(c.achievementId);
        // Language rows are the proficiency awards, which need the flag. earnedIds adds them from
        // scores under the same flag.
        if (definition->category == AchievementCategory::language && !m_allowProficiencyAwards)
            invalid();
        // Lengths are in UTF-16 units and the limit is inclusive: 512 passes, 513 fails.
        if (c.title.isEmpty() || c.title.size() > 512)
            invalid();
        if (c.description && c.description->size() > 2048)
            invalid();
        if (!c.unlockedAt || !(*c.unlockedAt == c.updatedAt))
            invalid();
    }
}

// A missing account is written as null instead of being left out, because fromMap requires the
// key.
json FrozenAchievementAwards::unsignedMap() const
{
    json candidates = json::array();
    for (const UserAchievement& c : m_candidates)
        candidates.push_back(rowfields::columnsToJson(c.toMap()));
    return {{"schema", kSchema},
            {"accountId", m_accountId ? jsonText(*m_accountId) : json(nullptr)},
            {"allowProficiencyAwards", m_allowProficiencyAwards},
            {"candidates", std::move(candidates)}};
}

QString FrozenAchievementAwards::checksum(const json& map)
{
    return sortedScoringFingerprint(map);
}

json FrozenAchievementAwards::toMap() const
{
    json map = unsignedMap();
    // The checksum is computed while the map has its four data keys, and then becomes the fifth.
    map["checksum"] = jsonText(checksum(map));
    return map;
}

FrozenAchievementAwards FrozenAchievementAwards::fromMap(const json& map)
{
    if (!map.is_object() || !map.contains("checksum") || !map.at("checksum").is_string())
        corrupt();
    // Exactly five keys: with the four named here and the checksum tested above, any additional
    // key makes the record corrupt.
    if (map.size() != 5 || !map.contains("schema") || !map.contains("accountId") ||
        !map.contains("allowProficiencyAwards") || !map.contains("candidates"))
        corrupt();
    const json& schema = map.at("schema");
    // A schema written as 1.0 is refused as well, since it is not a JSON integer.
    if (!schema.is_number_integer() || schema.get<int64_t>() != kSchema)
        corrupt();
    if (!map.at("allowProficiencyAwards").is_boolean() || !map.at("candidates").is_array())
        corrupt();
    // The checksum covers the map without its own key.
    if (textOf(map.at("checksum")) != sortedScoringFingerprint(map, "checksum"))
        corrupt();

    const json& account = map.at("accountId");
    if (!account.is_null() && !account.is_string())
        corrupt();
    std::vector<UserAchievement> candidates;
    for (const json& candidate : map.at("candidates")) {
        if (!candidate.is_object())
            corrupt();
        candidates.push_back(UserAchievement::fromMap(rowfields::rowFromJson(candidate)));
    }
    return FrozenAchievementAwards(account.is_null() ? std::nullopt : std::optional<QString>(textOf(account)),
                                   map.at("allowProficiencyAwards").get<bool>(), std::move(candidates));
}

} // namespace zyv
