/*
 * Builds the bounded JSON text that ties a diagnostic to one captured attempt record, with
 * fingerprints of both so that a change in either can be detected.
 */
#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

namespace zyv {

QString ScoringAttemptDiagnostic::checkpointId(const QString& attemptId)
{
    return QStringLiteral("attempt-diagnostic:") + attemptId;
}

QString ScoringAttemptDiagnostic::fingerprint(const json& value)
{
    return scoringFingerprint(value);
}

QString ScoringAttemptDiagnostic::bindValue(const json& diagnostic, const json& capturedRecord)
{
    // A record without an identity, one of the three ids or an outcome makes at() throw, so no
    // partly bound document is produced.
    const json& identity = capturedRecord.at("identity");
    json document = {{"schema", 1},
                     {"diagnostic", diagnostic},
                     {"diagnosticFingerprint", jsonText(fingerprint(diagnostic))},
                     {"attemptId", identity.at("attemptId")},
                     {"questionInstanceId", identity.at("questionInstanceId")},
                     {"sessionId", identity.at("sessionId")},
                     {"sourceAttemptFingerprint", jsonText(fingerprint(capturedRecord))},
                     {"firstResponse", capturedRecord.at("outcome")}};
    return freeze(document);
}

QString ScoringAttemptDiagnostic::freeze(const json& object)
{
    const QByteArray utf8 = encodeScoringJsonUtf8(object);
    // The bound counts encoded bytes, not characters, and is inclusive: 262,144 bytes pass and
    // 262,145 throw.
    if (utf8.size() > kMaxDocumentBytes)
        throw ScoringFormatError(QStringLiteral("Attempt diagnostic exceeds local bound"));
    return QString::fromUtf8(utf8);
}

} // namespace zyv
