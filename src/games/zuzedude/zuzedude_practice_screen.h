#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/progression/practice_origin.h"
#include "features/play/models/game_metadata.h"
#include "games/zuzedude/zuzedude_passage_builder.h"
#include "games/zuzedude/zuzedude_passage_store.h"
#include "games/zuzedude/zuzedude_practice_position.h"
#include "models/verse_word.h"
#include "platform/time/utc_time.h"
#include "ui/route_observer.h"

#include <QCoroTask>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace zyv {

class SnackBarHost;

class BibleAudioService;
class BibleRepository;
class GameRouteLease;
class GameSession;
class ServiceContainer;
class ZuzedudeHebrewPassageView;
class ZuzedudePlaybackSession;
class ZuzedudePracticeControls;
class ZuzedudePracticeHeader;
class ZuzedudeRecordingService;

// The passage the entry screen hands on when a passage ends in study mode.
struct ZuzedudeNextPassage {
    std::optional<VerseWord> anchor;
    ZuzedudePassage passage;
};

// What the practice page works from. The audio, the verse audio lookup, the recorder and the clock
// are the application's unless given (tests script them).
struct ZuzedudePracticeArgs {
    ServiceContainer* services = nullptr;
    ZuzedudePassage passage;
    GameMetadata game;
    PracticeOrigin origin;
    std::optional<VerseWord> anchor;
    bool studyMode = false;
    std::function<QCoro::Task<ZuzedudeNextPassage>()> nextPassage;

    AudioPlaybackService* audio = nullptr;
    std::shared_ptr<BibleAudioService> bibleAudio;
    std::function<std::unique_ptr<ZuzedudeRecordingService>()> makeRecordingService;
    Clock clock = systemClock();
};

// The practice page: verse audio verse by verse, stop to repeat aloud, record, hear it at once and
// go on. It scores nothing; it keeps the position and the totals for the next visit.
class ZuzedudePracticeScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    static constexpr int kTickMs = 350;
    static constexpr double kSlowRate = 0.75;

    explicit ZuzedudePracticeScreen(ZuzedudePracticeArgs args, QWidget* parent = nullptr);
    ~ZuzedudePracticeScreen() override;

    // The controls as the learner uses them.
    void handlePrimaryAction();
    void advanceToNextVerseAndPlay();
    void restartOrPreviousVerse();
    void toggleSlowerPlayback();

    // What the page shows, for tests and pictures.
    const ZuzedudePassage& passage() const { return m_passage; }
    const std::optional<VerseWord>& anchor() const { return m_anchor; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_load.has_value(); }
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    const ZuzedudePracticePosition& position() const { return m_position; }
    bool busy() const { return m_busy; }
    bool bibleAudioPlaying() const { return m_bibleAudioPlaying; }
    bool recording() const { return m_recording; }
    bool listeningBack() const { return m_listeningBack; }
    bool completed() const { return m_completed; }
    bool slow() const { return m_slow; }
    bool preparingNextPassage() const { return m_preparingNext; }
    bool progressTimerActive() const { return m_tick.isActive(); }
    const std::optional<QString>& latestRecordingPath() const { return m_latestRecording; }
    GameSession* activitySession() const { return m_session.get(); }
    QString stateLabel() const;
    ZuzedudePracticeControls* controls() const { return m_controls; }
    ZuzedudePracticeHeader* header() const { return m_header; }
    ZuzedudeHebrewPassageView* passageView() const { return m_passageView; }

    // The application left the foreground or a page covers this one.
    void stopPlayback();

    void didPushNext() override { stopPlayback(); }
    // Taken off the navigator: the last save lands before the entry screen reads it again.
    void didPop() override { close(); }

protected:
    void changeEvent(QEvent* event) override;

signals:
    // Each time the page has acted on a change of the audio service (tests wait on it).
    void refreshed();

private:
    // Saves one last time and releases the audio and the recorder; once.
    void close();
    void buildViews();
    bool isActive() const;
    GameRouteLease* lease() const;
    std::unique_ptr<GameSession> newActivitySession() const;
    void bindAudio();
    void subscribeRoute();
    void startLoad();
    void refresh();
    void showBody();
    void scrollToActiveVerse();
    void startProgressTimer();
    void tick();
    void handleAudioStateChanged();
    void storeLiveElapsed();
    // Brings the estimate up to now and stops it and the progress timer: the verse audio is done.
    void haltLiveClock();
    double currentAudioProgressRate() const;
    double baseSpeed() const;
    double requestedSpeed() const { return m_slow ? kSlowRate : baseSpeed(); }
    QString currentReferenceLabel() const;
    VerseAudioMetadata recordingMetadata(const QString& path) const;
    void showSnack(const QString& text) const;

    static QCoro::Task<> load(QPointer<ZuzedudePracticeScreen> self, bool playWhenLoaded);
    static QCoro::Task<> playCurrentVerse(QPointer<ZuzedudePracticeScreen> self, bool fromStart);
    static QCoro::Task<> stopAtVerseBoundary(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> beginRecordingFromBiblePlayback(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> toggleRecording(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> stopRecordingIfNeeded(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> playLatestRecording(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> primaryAction(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> goToNextVerse(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> advance(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> restart(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> applySpeed(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> stopPlaybackForSideAction(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> stopAudio(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> stopForLeaving(QPointer<ZuzedudePracticeScreen> self);
    static QCoro::Task<> prepareNextPassage(QPointer<ZuzedudePracticeScreen> self);

    struct SaveOptions {
        bool completed = false;
        bool finalize = false;
        int64_t recordIncrement = 0;
        int64_t replayIncrement = 0;
    };
    QCoro::Task<> saveProgress(SaveOptions options);
    void saveProgressNow(SaveOptions options);

    ServiceContainer& m_services;
    ZuzedudePassage m_passage;
    GameMetadata m_game;
    PracticeOrigin m_origin;
    std::optional<VerseWord> m_anchor;
    bool m_studyMode = false;
    std::function<QCoro::Task<ZuzedudeNextPassage>()> m_nextPassage;
    Clock m_clock;
    std::shared_ptr<BibleAudioService> m_bibleAudio;
    std::shared_ptr<BibleRepository> m_bible;
    std::unique_ptr<ZuzedudeRecordingService> m_recordingService;
    QPointer<AudioPlaybackService> m_audio;
    std::unique_ptr<ZuzedudePlaybackSession> m_playback;
    AudioPlaybackState m_lastAudioState = AudioPlaybackState::idle;
    double m_effectiveRate = 1.0;   // the speed the player really plays verse audio at
    std::unique_ptr<GameSession> m_session;
    std::unique_ptr<GameRouteLease> m_lease;
    QString m_lastPassageKey;
    QString m_practiceStateKey;

    int m_loadGeneration = 0;
    bool m_loading = false;
    std::optional<QString> m_loadFailure;
    std::optional<ZuzedudePracticeLoadResult> m_load;
    ZuzedudePracticePosition m_position;
    std::optional<QString> m_latestRecording;
    QTimer m_tick;
    bool m_routeSubscribed = false;
    bool m_closing = false;
    // The failure message of the next passage, which waits for the learner: it goes with the page.
    QPointer<SnackBarHost> m_nextFailureHost;
    quint64 m_nextFailureMessage = 0;   // the host's id of the failure's message

    bool m_busy = false;
    bool m_bibleAudioPlaying = false;
    bool m_commandInFlight = false;
    bool m_recording = false;
    bool m_listeningBack = false;
    bool m_completed = false;
    bool m_slow = false;
    bool m_preparingNext = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_failureView = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_practiceView = nullptr;
    QVBoxLayout* m_practiceLayout = nullptr;
    QVBoxLayout* m_column = nullptr;
    QColor m_builtScheme;
    QTimer* m_restyle = nullptr;
    ZuzedudePracticeHeader* m_header = nullptr;
    ZuzedudeHebrewPassageView* m_passageView = nullptr;
    ZuzedudePracticeControls* m_controls = nullptr;
};

} // namespace zyv
