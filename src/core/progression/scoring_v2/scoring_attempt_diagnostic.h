#pragma once

#include "platform/json/json.h"

#include <QString>

namespace zyv {

// A frozen document that a game binds to one stored attempt to explain how its prompt was built.
// An implementation checks that its own data describes the captured record, then builds the
// document with bindValue.
class ScoringAttemptDiagnostic {
public:
    static constexpr qsizetype kMaxDocumentBytes = 262144;

    virtual ~ScoringAttemptDiagnostic() = default;
    // The document text for the evidence record as captured; throws ScoringFormatError on a mismatch.
    virtual QString bind(const json& capturedRecord) const = 0;

    static QString checkpointId(const QString& attemptId);
    // Lower-case hex SHA-256 of the value's scoring JSON text.
    static QString fingerprint(const json& value);
    static QString bindValue(const json& diagnostic, const json& capturedRecord);
    // The object's text; throws "Attempt diagnostic exceeds local bound" past 262,144 UTF-8 bytes.
    static QString freeze(const json& object);
};

} // namespace zyv
