/*
 * Declares the placement page together with the whole state of one run. The position is m_segments
 * plus m_segmentIndex; the optionals tell which phase the active segment is in, from loading
 * through a shown round to a parked result. The views call the public methods, which change this
 * state and rebuild the page. Work that suspends sits mostly in static coroutines holding a
 * QPointer, because the screen can be destroyed while they wait.
 */
#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/placement/placement_estimator.h"
#include "features/play/placement/placement_round_builder.h"
#include "features/play/placement/placement_score_application_service.h"
#include "ui/navigator.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace zyv {

class ScoreSnapshotRepository;
class ScoringEvidenceService;
class ScoringSessionBuffer;
class ServiceContainer;

struct PlacementSegment {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;
};

// A segment with its final estimate; only the language and the result go on to the save.
struct PlacementCompletedSegment {
    PlacementSegment segment;
    PlacementSegmentResult result;
};

// One answered comprehension question, kept for the page after the segment and cleared when the
// next one starts.
struct PlacementSentenceReview {
    QString answer;
    QString chosen;
    QString prompt;
};

// The routed placement test: setup, adaptive questions segment after segment, a short result per
// segment, then the save. A signed-out learner sees only a note.
class PlacementTestScreen final : public QWidget, public PopGuard {
    Q_OBJECT
public:
    explicit PlacementTestScreen(ServiceContainer& services, QWidget* parent = nullptr);
    // Defined in the .cpp file, where ScoringSessionBuffer is a complete type; the unique_ptr
    // members need that to delete it.
    ~PlacementTestScreen() override;

    QCoro::Task<bool> willPop() override;

    // The state the views show; read by tests.
    bool isRunning() const { return !m_segments.empty() && m_segmentIndex < static_cast<int>(m_segments.size()); }
    const std::vector<PlacementSegment>& segments() const { return m_segments; }
    const PlacementEstimator* estimator() const { return m_estimator ? &*m_estimator : nullptr; }
    const std::optional<PlacementRound>& round() const { return m_round; }
    bool capturing() const { return m_capturing; }
    const std::set<BiblicalLanguage>& selectedLanguages() const { return m_selectedLanguages; }
    const std::set<LanguageSkill>& selectedSkills() const { return m_selectedSkills; }

    void setLanguage(BiblicalLanguage language, bool selected);
    void setSkill(LanguageSkill skill, bool selected);
    void start();
    void answer(QString choice);
    void loadNextRound();
    void skipSegment();
    void continueAfterSegment();
    void retakeSegment();
    void skipRemaining();
    void saveResults();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<const ScoreConsumerPolicy> policy() const;
    std::shared_ptr<ScoreSnapshotRepository> scoreSnapshots() const;
    ScoringEvidenceService* evidenceService() const;
    const PlacementSegment* activeSegment() const;
    // Not a mere query: when the storage has changed it resets the run before returning false.
    bool placementStillCurrent();
    void resetForChangedStorage();
    void rebuild();
    QWidget* buildBody();
    QWidget* buildRoundView();
    void snack(const QString& text);
    QString presentation() const;

    static QCoro::Task<> loadRound(QPointer<PlacementTestScreen> self, int generation);
    static QCoro::Task<> captureAnswer(QPointer<PlacementTestScreen> self, QString choice, bool correct,
                                       std::optional<std::chrono::milliseconds> elapsed);
    static QCoro::Task<> save(QPointer<PlacementTestScreen> self, int generation);
    static QCoro::Task<> confirmSkip(QPointer<PlacementTestScreen> self);
    static QCoro::Task<> confirmSkipRemaining(QPointer<PlacementTestScreen> self);
    // A member coroutine without a QPointer, so it must not touch the screen after its await.
    QCoro::Task<std::optional<int>> startScore(PlacementSegment segment);

    ServiceContainer& m_services;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;

    std::set<BiblicalLanguage> m_selectedLanguages{BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                   BiblicalLanguage::greek};
    std::set<LanguageSkill> m_selectedSkills{LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology};
    std::vector<PlacementSegment> m_segments;
    // Runs from 0 to the number of segments; equal to that number means the run is over.
    int m_segmentIndex = 0;
    std::optional<PlacementCompletedSegment> m_pendingSegment;
    std::vector<PlacementCompletedSegment> m_completed;
    std::unique_ptr<PlacementRoundBuilder> m_builder;
    // Without answers it is a placeholder that loadRound() replaces with a seeded one.
    std::optional<PlacementEstimator> m_estimator;
    std::optional<PlacementRound> m_round;
    // Never set back, not even by a new run, so a late tap from an earlier round cannot match the
    // current one.
    int m_roundNumber = 0;
    std::optional<QDateTime> m_shownAt;
    std::optional<QString> m_selectedChoice;
    // Set while an answer is being stored and kept if that fails; it ties a retry to the same
    // choice.
    std::optional<QString> m_attemptedChoice;
    std::optional<std::chrono::milliseconds> m_attemptedElapsed;
    bool m_loadingRound = false;
    bool m_capturing = false;
    bool m_saving = false;
    bool m_saveFailed = false;
    std::optional<QString> m_error;
    std::unique_ptr<ScoringSessionBuffer> m_buffer;
    // Buffers of earlier runs, kept until the screen goes because a prompt observer may still
    // point into them.
    std::vector<std::unique_ptr<ScoringSessionBuffer>> m_retiredBuffers;
    // Fixed by start(); empty when there was no snapshot repository, and then no staleness check
    // applies.
    std::optional<ScoreSnapshotContext> m_context;
    std::optional<ScoreConsumerOperation> m_operation;
    std::vector<PlacementScoreChange> m_changes;
    std::optional<ScoreSnapshot> m_savedSnapshot;
    std::optional<PlacementScoreApplicationOutcome> m_outcome;
    std::vector<PlacementSentenceReview> m_sentenceReview;
    // Raised by each load, save, skip and reset; a load or save whose number no longer matches
    // drops its result.
    int m_generation = 0;
    bool m_staleResetScheduled = false;
    bool m_restylePending = false;
};

} // namespace zyv
