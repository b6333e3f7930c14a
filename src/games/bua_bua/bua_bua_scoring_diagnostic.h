#pragma once

#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "games/bua_bua/bua_bua_scoring_capture.h"

#include <QString>

#include <memory>

namespace zyv {

// How one BUA-BUA question came about, frozen at capture and bound only to an evidence record
// that describes exactly this response.
class BuaBuaScoringDiagnostic final : public ScoringAttemptDiagnostic {
public:
    // Room left for the binding document around the frozen diagnostic.
    static constexpr qsizetype kMaxFrozenBytes = kMaxDocumentBytes - 4096;
    static inline const QString kNoBudget = QStringLiteral("BUA-BUA proof leaves no response binding budget");
    static inline const QString kMismatch = QStringLiteral("BUA-BUA proof does not describe this response");

    // Throws ScoringFormatError when the document is too large.
    static std::shared_ptr<const BuaBuaScoringDiagnostic> freeze(const BuaBuaScoringCapture& capture, int difficulty,
                                                                 bool manual);
    // The same for a document already built (tests of the bound).
    static std::shared_ptr<const BuaBuaScoringDiagnostic> freezeRecord(const BuaBuaScoringCapture& capture,
                                                                       const json& record);
    static json diagnosticRecord(const BuaBuaScoringCapture& capture, int difficulty, bool manual);

    QString bind(const json& capturedRecord) const override;
    json diagnostic() const;
    const QString& frozen() const { return m_frozen; }
    const BuaBuaScoringCapture& capture() const { return m_capture; }

private:
    BuaBuaScoringDiagnostic(QString frozen, BuaBuaScoringCapture capture)
        : m_frozen(std::move(frozen)), m_capture(std::move(capture))
    {
    }

    QString m_frozen;
    BuaBuaScoringCapture m_capture;
};

} // namespace zyv
