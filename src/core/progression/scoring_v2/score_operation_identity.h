#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace zyv {

// The scoring generation under which a score write was made; written by name.
enum class ScoreVersion { legacyV1, vocabularyV2Fixture };

// Names the scoring policy of a score write. Valid forms: (legacyV1, "legacy-v1"), and
// (vocabularyV2Fixture, "shadow-v2-1") with neither or both of a checksum and a cohort.
class ScoreOperationIdentity {
public:
    ScoreOperationIdentity(ScoreVersion version, QString epoch, std::optional<QString> policyChecksum = std::nullopt,
                           std::optional<QString> cohortId = std::nullopt);

    static ScoreOperationIdentity legacy();
    static ScoreOperationIdentity vocabularyFixture();

    ScoreVersion version() const { return m_version; }
    const QString& epoch() const { return m_epoch; }
    const std::optional<QString>& policyChecksum() const { return m_policyChecksum; }
    const std::optional<QString>& cohortId() const { return m_cohortId; }

    // {"version", "epoch", "policyChecksum", "cohortId"}, absent values as null.
    json toMap() const;
    // Throws ScoringFormatError "Unknown result policy identity" for a wrong key set or version name,
    // "Invalid result policy identity" for an inconsistent epoch, checksum or cohort.
    static ScoreOperationIdentity fromMap(const json& map);

    bool operator==(const ScoreOperationIdentity& other) const = default;

private:
    ScoreVersion m_version;
    QString m_epoch;
    std::optional<QString> m_policyChecksum;
    std::optional<QString> m_cohortId;
};

QString scoreVersionName(ScoreVersion version);

} // namespace zyv
