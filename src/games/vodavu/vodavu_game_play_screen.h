#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_policy.h"
#include "games/vodavu/vodavu_game.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "games/vodavu/vodavu_progress_repository.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace zyv {

class AppButton;
class RoundGameFrame;
class SeeExampleButton;
class VodavuLoadingPanel;
class VodavuRoundView;

// One study leg of VODAVU: its rounds (missed ones appended), the learner's picture progress and
// the practice demands the focus selection chose them under.
struct VodavuLeg {
    std::vector<VodavuRound> rounds;
    std::shared_ptr<VodavuProgressRepository> progress;
    ScoreFieldMap<double> practiceDemands;
    bool focusPractice = false;   // progress is recorded only then
    QSet<QString> exposedKeys;
};

// What one leg's load works with: the screen's services and pack repository, and how it tells
// the screen its progress.
struct VodavuLegLoad {
    ServiceContainer* services = nullptr;
    std::shared_ptr<VodavuImagePackRepository> repository;
    Preferences* preferences = nullptr;          // the progress store's; null: the shared one
    std::optional<uint32_t> seed;                // the draws of this leg; none: fresh ones
    std::function<void(const QString&)> message; // the load's messages, in order
    std::function<bool()> alive;                 // false once the screen is gone
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope, StudyScopePoolResult)> selectTasks;   // none: the pool builder's
    QPointer<QWidget> widget;                    // the screen, for the scoped hooks
};

// One leg as the screen loads it: the pack, the learner's due words, the pack's words the corpus
// knows for a focus scope (asked in slices of 250), the rounds, the leg's schedule and, for a
// focus scope, the adaptive selection. Fails with the learner's texts.
QCoro::Task<RoundGameRounds> loadVodavuLeg(VodavuLegLoad load, RoundGameLegRequest request);

// What a test may set of the picture game: its clock, the pack and the draws.
struct VodavuScreenOptions {
    RoundGameController::MonotonicClock clock;   // default: a steady clock
    std::optional<GamePackServices> packServices;   // default: the container's resource services
    std::optional<QString> builtInDirectory;        // default: the data folder's
    std::optional<uint32_t> seed;                   // default: fresh draws each leg
    Preferences* preferences = nullptr;             // default: the shared preferences
    // The focus selection of a leg's rounds (the pool builder's answerable tasks by default).
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope, StudyScopePoolResult)> selectTasks;
};

// VODAVU: a picture with four words, or a word with four pictures; the learner tries until right,
// a missed round comes back once at the end of the leg. Answers count in the session, the scoped
// practice record and the picture progress, never as evidence.
class VodavuGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kFeedbackDelay = std::chrono::milliseconds(900);
    static inline const QString kNoPackText =
        QStringLiteral("VODAVU needs a downloaded image pack before it can be played.");
    static inline const QString kCancelledText = QStringLiteral("VODAVU loading was cancelled.");
    static inline const QString kNoFocusTaskText =
        QStringLiteral("No answerable picture task matches the active Focus filters.");

    explicit VodavuGamePlayScreen(const GameBuildArgs& args, VodavuScreenOptions options = {});
    ~VodavuGamePlayScreen() override;

    static RoundGamePolicy policy();
    // 1 up to one second, 0 from four, falling evenly between.
    static double speedCredit(std::chrono::milliseconds elapsed);
    static GameAnswer rightAnswer(bool firstTry, std::chrono::milliseconds elapsed);

    RoundGameController& controller() const;
    RoundGameFrame* frame() const { return m_frame; }
    const VodavuLeg* leg() const;
    const VodavuRound* round() const;
    VodavuRoundView* roundView() const { return m_view; }
    VodavuLoadingPanel* loadingPanel() const { return m_loadingPanel; }
    const std::optional<VodavuImageEntry>& selectedEntry() const { return m_selected; }
    const QSet<QString>& missedKeys() const { return m_missed; }
    AppButton* continueButton() const { return m_continue; }
    // The level chip's value: the practice demand of the word's field, else the session's level.
    int shownLevel() const;
    bool answerShowing() const { return m_answered; }
    const std::vector<GameReviewEntry>& reviewEntries() const { return m_reviewEntries; }
    const VodavuImagePackRepository& repository() const { return *m_repository; }

    // A pick of one of the round's choices; ignored while an answer shows.
    void selectEntry(const VodavuImageEntry& entry);
    // A tap on the game area: leaves a round answered right.
    void advanceAfterCorrectTap();
    // Back from the example page after `spent`: that time is not answer time.
    void exampleReturned(std::chrono::milliseconds spent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setLoadMessage(const QString& message);
    void refresh();
    void rebuildView();
    bool pickedRight() const;
    void syncRound();
    void recordExposure();
    void recordReviewEntry(const VodavuImageEntry& entry, bool right);
    void scheduleWrongReset();
    void markAssisted();
    void openLexicon(const VodavuImageEntry& entry);

    ServiceContainer& m_services;
    GamePlayMode m_mode;
    VodavuScreenOptions m_options;
    std::shared_ptr<VodavuImagePackRepository> m_repository;
    RoundGameFrame* m_frame = nullptr;
    QPointer<RoundGameController> m_controller;
    VodavuLoadingPanel* m_loadingPanel = nullptr;
    QWidget* m_roundHost = nullptr;
    VodavuRoundView* m_view = nullptr;
    QString m_viewKey;
    AppButton* m_continue = nullptr;
    AppButton* m_lexicon = nullptr;
    SeeExampleButton* m_example = nullptr;
    QTimer* m_wrongReset = nullptr;
    QString m_loadMessage = QStringLiteral("Checking VODAVU picture pack...");

    const void* m_shownLeg = nullptr;
    int m_shownIndex = -1;
    std::optional<VodavuImageEntry> m_selected;
    QSet<QString> m_missed;
    bool m_answered = false;
    int m_wrongAttempts = 0;
    int m_legSerial = 0;
    std::vector<GameReviewEntry> m_reviewEntries;
    std::map<QString, size_t> m_reviewIndex;
};

} // namespace zyv
