#pragma once

#include "core/progression/focus_practice_responses.h"
#include "core/progression/practice_origin.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_uuid.h"
#include "platform/async/shared_task.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

class ScoringAttemptDiagnostic;
class ScoringEvidenceService;
class ScoringPracticeSelection;

// Throws (typically StaleScoreSnapshot) when the session may no longer write.
using ScoringWriteGuard = std::function<void()>;

// The scoring state of one game session: question keys and timings of its prompts, assisted
// prompts, captured evidence until it is stored, and the two serial chains of background writes
// (evidence saves and keyed local-progress writes). Lives exactly as long as its session.
class ScoringSessionBuffer : public QObject {
    Q_OBJECT
public:
    using LocalWrite = std::function<QCoro::Task<>()>;

    struct Options {
        PracticeOrigin origin = PracticeOrigin::focusOrigin();
        ScoringWriteGuard writeGuard;
        ScoringUuidSource uuids;   // default: newScoringUuid
    };

    ScoringSessionBuffer();
    explicit ScoringSessionBuffer(Options options, QObject* parent = nullptr);
    ~ScoringSessionBuffer() override;

    const QString& sessionId() const { return m_sessionId; }
    const PracticeOrigin& origin() const { return m_origin; }
    const ScoringWriteGuard& writeGuard() const { return m_writeGuard; }
    FocusPracticeResponses& focusResponses() { return m_focusResponses; }
    const FocusPracticeResponses& focusResponses() const { return m_focusResponses; }

    // A presentation is the identity a game gives one prompt (its round, step or card).
    QString questionKey(const QString& presentation, int attemptIndex = 0);
    ScoringPromptTiming& timingFor(const QString& questionKey);
    // The timing of the prompt's question key; picks up an assist mark of the presentation.
    ScoringPromptTiming& timingForPresentation(const QString& presentation, int attemptIndex = 0);
    // The timing of a key without creating one.
    ScoringPromptTiming* existingTiming(const QString& questionKey);
    void assistPresentation(const QString& presentation, const QString& reason = QStringLiteral("example_visit"));
    // Records the delivery of a probe draw; false (and nothing changed) when it does not match.
    bool attachProbeDelivery(const QString& questionKey, const json& draw, const json& delivery);

    // Registers a write under its key (the first registration wins) and runs a pass; a failure
    // stays with the pass.
    void queueLocalProgress(const QString& key, LocalWrite write);
    // Runs every registered write not yet completed, after the previous pass; rethrows the first
    // failure of this pass (the write or the guard).
    QCoro::Task<> flushLocalProgress();

    // True while some captured evidence is not stored.
    bool hasPending() const;

    // Read-only views of the evidence bookkeeping (the evidence service writes it).
    const QHash<QString, json>& capturedEvidence() const { return m_capturedEvidence; }
    const std::vector<QString>& captureOrder() const { return m_captureOrder; }
    const QSet<QString>& savedKeys() const { return m_savedKeys; }
    const QHash<QString, std::exception_ptr>& saveFailures() const { return m_saveFailures; }
    const QHash<QString, std::optional<QString>>& captureOwners() const { return m_captureOwners; }
    const QHash<QString, json>& probeDraws() const { return m_probeDraws; }
    const QHash<QString, json>& presentationContexts() const { return m_presentationContexts; }
    const QHash<QString, json>& capturedProbes() const { return m_capturedProbes; }
    const QHash<QString, json>& capturedPresentations() const { return m_capturedPresentations; }
    QSet<QString>& reportedProbes() { return m_reportedProbes; }
    const QSet<QString>& completedLocalWrites() const { return m_completedLocalWrites; }

private:
    friend class ScoringEvidenceService;

    static QCoro::Task<> localPass(QPointer<ScoringSessionBuffer> self, SharedTask<void> previous);

    FocusPracticeResponses m_focusResponses;
    PracticeOrigin m_origin;
    ScoringWriteGuard m_writeGuard;
    ScoringUuidSource m_uuids;
    QHash<QString, std::shared_ptr<ScoringPromptTiming>> m_timings;
    QHash<QString, QString> m_assistedPresentations;
    QString m_sessionId;
    QHash<std::pair<QString, int>, QString> m_questionKeys;
    QHash<QString, json> m_probeDraws;
    QSet<QString> m_reportedProbes;
    QHash<QString, json> m_capturedProbes;
    QHash<QString, json> m_capturedEvidence;
    std::vector<QString> m_captureOrder;
    QHash<QString, json> m_presentationContexts;
    QHash<QString, json> m_capturedPresentations;
    QHash<QString, std::shared_ptr<const ScoringPracticeSelection>> m_practiceSelections;
    QHash<QString, std::shared_ptr<const ScoringAttemptDiagnostic>> m_attemptDiagnostics;
    QSet<QString> m_savedKeys;
    QHash<QString, std::exception_ptr> m_saveFailures;
    QHash<QString, std::optional<QString>> m_captureOwners;
    SharedTask<void> m_evidenceChain;
    std::vector<std::pair<QString, LocalWrite>> m_localWrites;
    QSet<QString> m_completedLocalWrites;
    SharedTask<void> m_localWriteChain;
};

} // namespace zyv
