#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zyv {

class ScoringEvidenceSyncService;
class ScoringPromptObserver;
class ScoringPromptTiming;
struct StudyScope;

// The single language ("H", "A" or "G") of a scope plain enough for catalogue questions: a focus
// scope over the whole Bible in lexical forms, adaptive, with proper nouns, one language and no
// other filter. None otherwise.
std::optional<QString> catalogAssignmentLanguage(const StudyScope& scope);

// One catalogue question that the evidence sync service assigned to the learner: a word in the
// original language, its English meanings to choose from, and "I don't know". The answer is timed
// like any scored prompt, saved through the sync service and, once graded, answered with "Correct."
// or the right meaning. It is shown only while the owner it started under is current: a change of
// owner hides it and turns every action into a no-op.
class CatalogAssignmentPrompt final : public QWidget {
    Q_OBJECT
public:
    // `assignment` as the sync service prepared it: "prompt", "language" and "choices" (each with
    // "choiceId" and "text") are read here, the rest belongs to the service.
    CatalogAssignmentPrompt(json assignment, ScoringEvidenceSyncService& sync, std::function<void()> onContinue,
                            Clock clock = systemClock(), QWidget* parent = nullptr);
    ~CatalogAssignmentPrompt() override;

    // While paused every button is disabled.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // Still on screen under the owner it started with.
    bool isCurrent() const;
    bool isAnswered() const { return m_answered; }
    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }
    const std::optional<QString>& choiceId() const { return m_choiceId; }
    const std::optional<QString>& receiptId() const { return m_receiptId; }
    // The observation of the first answer, kept through retries.
    const std::optional<json>& observation() const { return m_observation; }
    const ScoringPromptTiming& timing() const { return *m_timing; }
    ScoringPromptObserver* observer() const { return m_observer; }

private:
    void refresh();
    void ready();
    void save(std::optional<QString> choiceId);
    void continueOn();
    QString resultText() const;
    static QCoro::Task<> acknowledge(QPointer<CatalogAssignmentPrompt> self);
    static QCoro::Task<> runSave(QPointer<CatalogAssignmentPrompt> self);
    static QCoro::Task<> upload(QPointer<CatalogAssignmentPrompt> self);

    json m_assignment;
    QPointer<ScoringEvidenceSyncService> m_sync;
    std::function<void()> m_onContinue;
    Clock m_clock;
    bool m_paused = false;

    std::optional<ScoreSnapshotContext> m_origin;
    std::unique_ptr<ScoringPromptTiming> m_timing;
    bool m_answered = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_saveFailed = false;   // the last save threw (a response merely not kept shows no error)
    std::optional<QString> m_choiceId;
    std::optional<json> m_observation;
    std::optional<QString> m_receiptId;
    std::optional<QString> m_responseReceiptId;
    std::optional<json> m_grade;

    ScoringPromptObserver* m_observer = nullptr;
    QLabel* m_prompt = nullptr;
    std::vector<QPushButton*> m_choices;
    QPushButton* m_dontKnow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_skip = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace zyv
