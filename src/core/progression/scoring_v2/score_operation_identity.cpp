/*
 * Converts the identity of a scoring policy to JSON and back, and on reading refuses combinations
 * that the score versions do not allow. Both factories and fromMap tie the epoch to the version
 * through epochOf, so the pair stays in step. The constructor stores its arguments unchecked, so
 * code that calls it directly must keep the rules itself. toMap writes the version through
 * scoreVersionName and fromMap matches against the same function, so changing a name or an epoch
 * text makes maps written earlier unreadable.
 */
#include "core/progression/scoring_v2/score_operation_identity.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <QRegularExpression>

namespace zyv {

namespace {

QString epochOf(ScoreVersion version)
{
    return version == ScoreVersion::legacyV1 ? QStringLiteral("legacy-v1") : QStringLiteral("shadow-v2-1");
}

json optionalJsonText(const std::optional<QString>& value)
{
    return value ? jsonText(*value) : json(nullptr);
}

[[noreturn]] void invalid()
{
    throw ScoringFormatError(QStringLiteral("Invalid result policy identity"));
}

} // namespace

QString scoreVersionName(ScoreVersion version)
{
    return version == ScoreVersion::legacyV1 ? QStringLiteral("legacyV1") : QStringLiteral("vocabularyV2Fixture");
}

ScoreOperationIdentity::ScoreOperationIdentity(ScoreVersion version, QString epoch,
                                               std::optional<QString> policyChecksum, std::optional<QString> cohortId)
    : m_version(version), m_epoch(std::move(epoch)), m_policyChecksum(std::move(policyChecksum)),
      m_cohortId(std::move(cohortId))
{
}

ScoreOperationIdentity ScoreOperationIdentity::legacy()
{
    return ScoreOperationIdentity(ScoreVersion::legacyV1, epochOf(ScoreVersion::legacyV1));
}

ScoreOperationIdentity ScoreOperationIdentity::vocabularyFixture()
{
    return ScoreOperationIdentity(ScoreVersion::vocabularyV2Fixture, epochOf(ScoreVersion::vocabularyV2Fixture));
}

json ScoreOperationIdentity::toMap() const
{
    return json{{"version", jsonText(scoreVersionName(m_version))},
                {"epoch", jsonText(m_epoch)},
                {"policyChecksum", optionalJsonText(m_policyChecksum)},
                {"cohortId", optionalJsonText(m_cohortId)}};
}

ScoreOperationIdentity ScoreOperationIdentity::fromMap(const json& map)
{
    static const char* const keys[] = {"version", "epoch", "policyChecksum", "cohortId"};
    // Exactly four members, together with the presence of all four keys, also rules out extra
    // keys.
    bool known = map.is_object() && map.size() == 4;
    for (const char* key : keys)
        known = known && map.contains(key);
    std::optional<ScoreVersion> version;
    if (known) {
        const QString name = textOf(map.at("version"));
        if (map.at("version").is_string() && name == scoreVersionName(ScoreVersion::legacyV1))
            version = ScoreVersion::legacyV1;
        else if (map.at("version").is_string() && name == scoreVersionName(ScoreVersion::vocabularyV2Fixture))
            version = ScoreVersion::vocabularyV2Fixture;
    }
    // Past this point the map has all its keys, so the at() calls below cannot fail on a missing
    // one.
    if (!version)
        throw ScoringFormatError(QStringLiteral("Unknown result policy identity"));

    const json& epoch = map.at("epoch");
    if (!epoch.is_string() || textOf(epoch) != epochOf(*version))
        invalid();
    const json& checksum = map.at("policyChecksum");
    const json& cohort = map.at("cohortId");
    // Checksum and cohort come as a pair: one without the other is refused, and both null gives
    // the plain form for either version.
    if (checksum.is_null() != cohort.is_null())
        invalid();
    if (checksum.is_null())
        return ScoreOperationIdentity(*version, textOf(epoch));

    // Uppercase hex digits do not match.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!checksum.is_string() || !hex.match(textOf(checksum)).hasMatch())
        invalid();
    const QString cohortText = textOf(cohort);
    if (!cohort.is_string() || cohortText.isEmpty() || cohortText.trimmed() != cohortText || cohortText.size() > 256)
        invalid();
    // Reached with both values present, which the legacy version does not allow.
    if (*version == ScoreVersion::legacyV1)
        invalid();
    return ScoreOperationIdentity(*version, textOf(epoch), textOf(checksum), cohortText);
}

} // namespace zyv
