#pragma once

#include "games/zadar/zadar_challenge_game.h"
#include "games/zadar/zadar_song_page.h"
#include "platform/async/shared_task.h"
#include "platform/time/utc_time.h"

#include <QTimer>

class QFrame;
class QLabel;
class QToolButton;

namespace zyv {

class AppButton;
class FlowLayout;
class ZadarFontSizeButton;
class ZadarProgressBar;

// Challenge mode: the song plays with words blanked; from 2.8 s before a blank its three choices
// are offered, and when the music reaches the word first it waits there for 8 seconds. The end of
// the song is a game result: the outro in play mode, saved at once and sung again in study mode.
class ZadarChallengeScreen final : public ZadarSongPage {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 8;

    explicit ZadarChallengeScreen(ZadarPageArgs args, QWidget* parent = nullptr);
    ~ZadarChallengeScreen() override;

    void tick() override;
    void playAction() override;
    void stopAction() override;

    void togglePlayback();
    void answer(const QString& text);
    void openLearnMode();

    const std::optional<ZadarChallengeSession>& session() const { return m_session; }
    bool playing() const { return m_playing; }
    bool awaiting() const { return m_awaiting; }
    bool pausedOutside() const { return m_pausedOutside; }
    bool finishing() const { return m_finishing; }
    int secondsLeft() const { return m_secondsLeft; }
    const std::optional<QString>& status() const { return m_status; }
    int64_t carriedScore() const { return m_carried; }
    int64_t shownScore() const;
    bool answerPanelShown() const;
    QList<AppButton*> choiceButtons() const;
    QToolButton* mainButton() const { return m_main; }
    QLabel* scoreLabel() const { return m_score; }

protected:
    void buildControls(QVBoxLayout* column) override;
    void buildFooter(QVBoxLayout* column) override;
    void onSongLoaded() override { ensureSession(); }
    QCoro::Task<> stopForLeaving() override;
    void pauseExternally() override;
    void modeAction() override { openLearnMode(); }
    void refresh() override;

private:
    bool ownerCurrent();
    void ensureSession();
    void cancelCountdown();
    void startCountdown();
    void countdownStep();
    void setStatus(std::optional<QString> status);
    void rebuildChoices();
    bool panelActive() const;

    static QCoro::Task<> play(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> stopAudio(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> pauseAtBlank(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> resumeAfterBlank(QPointer<ZadarChallengeScreen> self);
    // Plays on from the position shown; false when it failed (said to the learner) or the page is gone.
    static QCoro::Task<bool> restartFromPosition(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> pauseOutside(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> resumeOutside(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> finish(QPointer<ZadarChallengeScreen> self);
    static QCoro::Task<> toLearn(QPointer<ZadarChallengeScreen> self);
    std::shared_ptr<const GameResult> buildResult(UtcTime now) const;

    std::optional<ZadarChallengeSession> m_session;
    bool m_playing = false;
    bool m_awaiting = false;
    bool m_pausedOutside = false;
    bool m_finishing = false;
    SharedTask<void> m_pendingPause;
    QTimer m_countdown;
    int m_secondsLeft = kCountdownSeconds;
    std::optional<QString> m_status;
    std::optional<UtcTime> m_runStart;
    std::shared_ptr<const GameResult> m_pendingResult;
    int64_t m_carried = 0;
    QString m_shownChoicesFor;

    QLabel* m_score = nullptr;
    ZadarFontSizeButton* m_size = nullptr;
    QToolButton* m_main = nullptr;
    QToolButton* m_stop = nullptr;
    ZadarProgressBar* m_progress = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_blanks = nullptr;
    QFrame* m_panel = nullptr;
    QLabel* m_panelStatus = nullptr;
    QLabel* m_panelSeconds = nullptr;
    QWidget* m_choices = nullptr;
    FlowLayout* m_choiceFlow = nullptr;
};

} // namespace zyv
