#pragma once

#include "games/zadar/zadar_song_page.h"

#include <QTimer>

class QLabel;
class QToolButton;

namespace zyv {

class ZadarFontSizeButton;
class ZadarProgressBar;
class ZadarPlaybackSpeedButton;

// Learn mode: the song plays with its lyrics, the word being sung highlighted; pause, resume,
// stop, step a word back or on, slow to 0.8x or 0.9x, enlarge the lyrics. Nothing is scored.
class ZadarLearnScreen final : public ZadarSongPage {
    Q_OBJECT
public:
    static constexpr int kSeekCollapseMs = 420;
    static constexpr double kMinSpeed = 0.8;

    explicit ZadarLearnScreen(ZadarPageArgs args, QWidget* parent = nullptr);
    ~ZadarLearnScreen() override;

    void tick() override;
    void playAction() override { togglePlayback(); }
    void stopAction() override;

    void togglePlayback();
    void setPlaybackSpeed(double speed);
    void seekToWordOffset(int offset);
    void setLyricScale(double scale);
    void openChallengeMode();

    bool playing() const { return m_playing; }
    bool paused() const { return m_paused; }
    double playbackSpeed() const { return m_speed; }
    int seekGeneration() const { return m_seekGeneration; }
    // The learner's view of the buttons, for tests and pictures.
    QToolButton* mainButton() const { return m_main; }
    QToolButton* leftWordButton() const { return m_leftWord; }
    QToolButton* rightWordButton() const { return m_rightWord; }
    QToolButton* stopButton() const { return m_stop; }
    QLabel* timeLabel() const { return m_time; }

protected:
    void buildControls(QVBoxLayout* column) override;
    QCoro::Task<> stopForLeaving() override;
    void pauseExternally() override;
    void modeAction() override { openChallengeMode(); }
    void refresh() override;

private:
    // What moves with the position: the word buttons, the progress, the time and the highlight.
    void refreshPosition();
    int64_t projectedPositionMs() const;
    int64_t currentPositionMs() const { return m_playing ? projectedPositionMs() : m_positionMs; }
    void queueSeek(int64_t target, bool resume);
    void cancelPendingSeek();

    static QCoro::Task<> play(QPointer<ZadarLearnScreen> self);
    static QCoro::Task<> pause(QPointer<ZadarLearnScreen> self);
    static QCoro::Task<> resume(QPointer<ZadarLearnScreen> self);
    static QCoro::Task<> stopAudio(QPointer<ZadarLearnScreen> self, bool resetPosition);
    static QCoro::Task<> applySpeed(QPointer<ZadarLearnScreen> self, double speed);
    static QCoro::Task<> flushSeek(QPointer<ZadarLearnScreen> self, int generation);
    static QCoro::Task<> toChallenge(QPointer<ZadarLearnScreen> self);

    bool m_playing = false;
    bool m_paused = false;
    double m_speed = 1.0;
    QTimer m_seekTimer;
    std::optional<int64_t> m_seekTarget;
    bool m_seekResumes = false;
    bool m_seekInFlight = false;
    int m_seekGeneration = 0;

    ZadarFontSizeButton* m_size = nullptr;
    ZadarPlaybackSpeedButton* m_speedButton = nullptr;
    QToolButton* m_main = nullptr;
    QToolButton* m_leftWord = nullptr;
    QToolButton* m_rightWord = nullptr;
    QToolButton* m_stop = nullptr;
    ZadarProgressBar* m_progress = nullptr;
    QLabel* m_time = nullptr;
};

} // namespace zyv
