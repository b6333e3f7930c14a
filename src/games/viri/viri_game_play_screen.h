#pragma once

#include "features/play/game_flow/round_game_controller.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/viri/viri_game.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace zyv {

class AppButton;
class RoundGameFrame;
class ServiceContainer;
class ViriAudioAvailability;
struct GameBuildArgs;

// What a test may set of the listening game: its clock, the pool and the draws.
struct ViriScreenOptions {
    RoundGameController::MonotonicClock clock;   // default: a steady clock
    // The vocabulary pool of a scope; default: the pool builder's 2,400 lexical items.
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)> pool;
    std::optional<uint32_t> seed;
};

// The listening game: the lexicon recording of a word plays once the round is drawn, and the
// learner picks the written word among four. Only words whose recording is installed and found
// are asked; the search for them shows its progress. A right answer shows the gloss with a link
// to the entry, the third wrong one reveals the word; a tap or Continue moves on. Answers go to
// the session and the practice record only: nothing here is scoring evidence.
class ViriGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRoundsPerLeg = 10;
    static constexpr int kPoolSize = 2400;

    explicit ViriGamePlayScreen(const GameBuildArgs& args, ViriScreenOptions options = {});
    ~ViriGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame& frame() const { return *m_frame; }
    const ViriRound* round() const;
    bool glossVisible() const { return m_glossVisible; }
    const QString& loadMessage() const { return m_loadMessage; }
    std::optional<double> loadProgress() const { return m_loadProgress; }
    AppButton* continueButton() const { return m_continue; }

    // The recording of the shown round again, with a notice of what plays.
    void replayCue();
    void advance();

signals:
    // A recording of a round was handed to the player (announced: asked for by the learner).
    void cueStarted(const QString& roundId, bool announced);

private:
    static QCoro::Task<RoundGameRounds> buildLeg(QPointer<ViriGamePlayScreen> self, RoundGameLegRequest request);
    static QCoro::Task<> playCue(QPointer<ViriGamePlayScreen> self, ViriRound round, bool announce);
    void setLoadProgress(const QString& message, std::optional<double> fraction);
    void refresh();
    void refreshLoadingPanel();
    void queueCueIfNeeded();
    void answered(bool correct, bool resolved);
    void openLexicon();
    void notify(const QString& text, std::chrono::milliseconds duration);

    ServiceContainer& m_services;
    GamePlayMode m_mode;
    ViriScreenOptions m_options;
    std::shared_ptr<ViriAudioAvailability> m_availability;
    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;

    QWidget* m_loadingPanel = nullptr;
    QLabel* m_loadingText = nullptr;
    QProgressBar* m_loadingBar = nullptr;
    QLabel* m_loadingCaption = nullptr;
    QWidget* m_prompt = nullptr;
    QVBoxLayout* m_referenceSlot = nullptr;
    QWidget* m_reference = nullptr;
    QWidget* m_gloss = nullptr;
    QLabel* m_glossText = nullptr;
    AppButton* m_lexicon = nullptr;
    AppButton* m_continue = nullptr;

    QString m_loadMessage = QStringLiteral("Preparing VIRI...");
    std::optional<double> m_loadProgress;
    bool m_glossVisible = false;
    std::optional<QString> m_cuedRoundId;
    QSet<QString> m_recordedQuestionIds;
    std::shared_ptr<void> m_shownLeg;
    int m_shownIndex = -1;
    int m_legSerial = 0;
};

} // namespace zyv
