#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/models/game_metadata.h"
#include "features/play/models/game_result.h"
#include "games/zadar/zadar_challenge_game.h"
#include "games/zadar/zadar_song.h"
#include "ui/navigator.h"
#include "ui/route_observer.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace zyv {

class AppButton;
class GameAppBar;
class GameRouteLease;
class ServiceContainer;
class ZadarLyricsView;
class ZadarReferenceChips;
class ZadarSongPackRepository;

// What the learn and challenge pages are made from. The audio, the clock, the countdown's step and
// the save are the application's unless given (tests script them).
struct ZadarPageArgs {
    ServiceContainer* services = nullptr;
    GameMetadata metadata;
    GamePlayMode mode = GamePlayMode::play;
    std::shared_ptr<ZadarSongPackRepository> repository;
    ZadarSongPackEntry entry;
    // Captured when learn mode opens the challenge.
    std::optional<ScoreSnapshotContext> scoreContext;
    std::optional<ScoreConsumerOperation> scoreOperation;

    AudioPlaybackService* audio = nullptr;
    std::function<int64_t()> monotonicMs;   // a steady clock in milliseconds
    std::chrono::milliseconds countdownStep{1000};
    std::function<QCoro::Task<>(std::shared_ptr<const GameResult>)> saveResult;
    std::function<ZadarChallengePlan(const ZadarSong&)> plan;   // fresh random blanks when empty
    // Applied to the args of every page these pages open.
    std::function<void(ZadarPageArgs&)> setup;
};

// Real time since a start, from the page's clock; the position is derived from it on every frame,
// never read back from the player.
class ZadarStopwatch {
public:
    explicit ZadarStopwatch(std::function<int64_t()> now);
    void restart();
    void stop();
    void reset();
    int64_t elapsedMs() const;
    bool running() const { return m_running; }

private:
    std::function<int64_t()> m_now;
    int64_t m_started = 0;
    int64_t m_stoppedAt = 0;
    bool m_running = false;
};

// The frame the learn and challenge pages share: the song's load, title bar, mode button,
// reference chips and lyrics, the frame ticker, the keys (Space and P play, S stops), the refused
// back until the audio has stopped, and the pauses when the app leaves the foreground or a page
// covers this one.
class ZadarSongPage : public QWidget, public PopGuard, public RouteAware {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    ZadarSongPage(ZadarPageArgs args, QString modeLabel, QString modeIcon, QWidget* parent = nullptr);
    ~ZadarSongPage() override;

    const std::optional<ZadarSong>& song() const { return m_song; }
    const std::optional<QString>& loadFailure() const { return m_failure; }
    int64_t positionMs() const { return m_positionMs; }
    bool tickerActive() const { return m_ticker.isActive(); }
    bool leaving() const { return m_leaving; }
    ZadarLyricsView* lyrics() const { return m_lyrics; }
    AppButton* modeButton() const { return m_modeButton; }
    ZadarReferenceChips* referenceChips() const { return m_references; }
    const ZadarPageArgs& args() const { return m_args; }

    // One frame: tests call it after moving their clock.
    virtual void tick() = 0;
    virtual void playAction() = 0;
    virtual void stopAction() = 0;

    QCoro::Task<bool> willPop() override;
    void didPushNext() override { pauseExternally(); }

signals:
    void songLoaded();
    // After each change of what the page shows (tests wait on it).
    void refreshed();

protected:
    // Adds the page's own controls above the mode button, and anything below the lyrics.
    virtual void buildControls(QVBoxLayout* column) = 0;
    virtual void buildFooter(QVBoxLayout* column) { (void)column; }
    virtual void onSongLoaded() {}
    virtual QCoro::Task<> stopForLeaving() = 0;
    virtual void pauseExternally() = 0;
    virtual void modeAction() = 0;
    virtual void refresh() = 0;

    void showEvent(QShowEvent* event) override;
    // A new theme recolours the controls.
    void changeEvent(QEvent* event) override;

    ServiceContainer& services() const { return *m_args.services; }
    AudioPlaybackService* audio() const { return m_audio.data(); }
    // Still on screen and its lease (when it has one) current.
    bool isCurrent() const;
    GameRouteLease* lease() const;
    void setPosition(int64_t ms);
    void showActiveWord(bool scroll);
    void showSnack(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000)) const;
    // "Could not play ZADAR audio: " and the failure's text, while the page is current.
    void showAudioFailure(const std::exception& error) const;
    VerseAudioMetadata audioMetadata(const QString& idPrefix) const;
    // Replaces this page's route with `page` (its own boundary when the container has a profile).
    void replaceWith(QWidget* page);
    int64_t clockMs() const { return m_args.monotonicMs(); }
    void startTicker() { m_ticker.start(); }
    void stopTicker() { m_ticker.stop(); }

    ZadarPageArgs m_args;
    std::optional<ZadarSong> m_song;
    int64_t m_positionMs = 0;
    int64_t m_baseMs = 0;
    double m_scale = 1.0;
    ZadarStopwatch m_stopwatch;
    bool m_disposed = false;

private:
    void subscribeRoute();
    void showLoaded();
    static QCoro::Task<> load(QPointer<ZadarSongPage> self);
    static QCoro::Task<> handleBack(QPointer<ZadarSongPage> self);

    QPointer<AudioPlaybackService> m_audio;
    QTimer m_ticker;
    std::optional<QString> m_failure;
    bool m_routeSubscribed = false;
    bool m_leaving = false;
    bool m_handlingBack = false;
    QString m_modeLabel;
    QString m_modeIcon;

    GameAppBar* m_bar = nullptr;
    QLabel* m_title = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    ZadarLyricsView* m_lyrics = nullptr;
    ZadarReferenceChips* m_references = nullptr;
    AppButton* m_modeButton = nullptr;
};

// The page itself, or inside a game route boundary when the container keeps a profile: such a page
// lasts only while the learner and score context it was opened under are current.
QWidget* guardNestedGameRoute(ServiceContainer& services, QWidget* page);

} // namespace zyv
