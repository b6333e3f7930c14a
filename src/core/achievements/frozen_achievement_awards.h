#pragma once

#include "core/user_data/user_records.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// A frozen award record that breaks the rules, or a stored one that does not match its checksum.
class AchievementFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The award candidates frozen with a game result inside its transaction and written after it.
// The checksum detects damage to the stored record; it involves no secret.
class FrozenAchievementAwards {
public:
    static constexpr int kSchema = 1;

    // "Invalid frozen result awards" when the candidates break the catalog's rules.
    FrozenAchievementAwards(std::optional<QString> accountId, bool allowProficiencyAwards,
                            std::vector<UserAchievement> candidates);

    const std::optional<QString>& accountId() const { return m_accountId; }
    bool allowProficiencyAwards() const { return m_allowProficiencyAwards; }
    const std::vector<UserAchievement>& candidates() const { return m_candidates; }

    // {"schema", "accountId", "allowProficiencyAwards", "candidates", "checksum"}.
    json toMap() const;
    // "Corrupt frozen result awards" for a wrong shape or checksum; then the checks of construction.
    static FrozenAchievementAwards fromMap(const json& map);

    // SHA-256 hex of the map's canonical text: keys sorted at every depth, no white space.
    static QString checksum(const json& map);

private:
    json unsignedMap() const;

    std::optional<QString> m_accountId;
    bool m_allowProficiencyAwards = false;
    std::vector<UserAchievement> m_candidates;
};

} // namespace zyv
