#pragma once

#include "core/audio/audio_playback_service.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zyv {

class DisplaySettings;
class ServiceContainer;

// The verse the reader is on, with its words (for the length estimate).
struct VerseAudioVerse {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    std::vector<VerseWord> words;
};

// The reading area's scroll position as the auto-scroll of a long verse needs it. Attached: the
// view is there and laid out; a hook without `attached` counts as attached when all its other
// functions are set.
struct VerseAudioScrollHook {
    std::function<bool()> attached;
    std::function<double()> viewportHeight;
    std::function<double()> maxExtent;
    std::function<double()> offset;
    std::function<void(double offset, int durationMs, QEasingCurve curve)> animateTo;
};

// What the controller asks of the Read screen.
struct VerseAudioHooks {
    std::function<std::optional<VerseAudioVerse>()> currentVerse;
    // Steps to the next (1) or previous (-1) verse across chapters and books; false at an end.
    std::function<QCoro::Task<bool>(int step)> navigateVerse;
    // Whether the screen still shows; unset: always.
    std::function<bool()> isShown;
    std::function<bool()> chapterView;
    VerseAudioScrollHook scroll;
    // Whether a sound device exists; checked before every playback.
    std::function<bool()> hasAudioOutput;
};

// The Read screen's verse audio: one verse on request, or continuous play that moves on to the
// next verse whenever one ends, until the corpus ends, a verse has no audio, playback fails or the
// learner stops it; in verse-at-a-time mode a long verse scrolls slowly while it is read. Playback
// belongs to the container's AudioPlaybackService (followed when the container replaces it) and the
// lookup to its BibleAudioService. Leaving the screen is the screen's to report
// (`pauseReaderAudio`); the window being minimised and the application being hidden or suspended
// are watched here (a focus change is not leaving).
class VerseAudioController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageMs = 4000;
    static constexpr int kLoadingMessageMs = 10000;
    static constexpr int kAutoScrollDelayMs = 120;
    static constexpr double kFullyVisibleShare = 0.995;
    // A clip that ends sooner than this after it started playing was not heard: a player without a
    // working device reports a clean end at once, and continuous play would race through the corpus.
    static constexpr int kInstantEndMs = 250;

    // `messageHost`: a widget in the window whose snack bar shows the messages; its window is
    // watched for minimising.
    VerseAudioController(ServiceContainer& services, DisplaySettings* settings, VerseAudioHooks hooks,
                         QWidget* messageHost, QObject* parent = nullptr);
    ~VerseAudioController() override;

    // The audio button: stops while playing, else plays the current verse (continuously when the
    // setting asks for it).
    QCoro::Task<> playCurrentVerseAudio();
    QCoro::Task<> playSelectedVerseAudio(bool continuous, bool showLoading, bool showMissingHint);
    // Leaving the screen: continuous play ends and a playing verse stops.
    QCoro::Task<> pauseReaderAudio();

    void scheduleContinuousAudioAutoScroll(int64_t durationMs);
    int64_t estimatedCurrentVerseAudioDurationMs() const;
    // Every verse load and verse change calls this. A scroll already gliding is left to finish.
    void cancelContinuousAudioAutoScroll();

    // n words with text (1 to 120) × 650 ms + 1500 ms, within 7 s to 60 s.
    static int64_t estimatedVerseAudioDurationMs(const std::vector<VerseWord>& words);
    // The verse's length heard at `speed`; a speed not above 0 counts as 1.
    static int64_t effectiveVerseDurationMs(int64_t durationMs, double speed);

    // The playback state last seen on the audio service (idle without one).
    AudioPlaybackState playbackState() const { return m_lastState; }
    bool continuousPlay() const { return m_continuous; }
    // The verse's duration at the playback speed while an auto-scroll is planned.
    std::optional<int64_t> effectiveDurationMs() const { return m_effectiveMs; }
    AudioPlaybackService* audioService() const { return m_audio; }

    // The application's lifecycle; hidden or suspended is leaving.
    void handleApplicationStateChanged(Qt::ApplicationState state);

signals:
    void playbackStateChanged(AudioPlaybackState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ScrollStep { none, afterFrame, prepare, glide };

    void followAudioService();
    void handleAudioStateChanged();
    QCoro::Task<> playNextContinuousVerseAudio();
    void prepareContinuousAudioAutoScroll();
    void glide();
    void runScrollStep();
    void endContinuous();
    bool shown() const;
    bool scrollAttached() const;
    bool audioPlaying() const;
    void showMessage(const QString& text, int durationMs = kMessageMs);
    void showMissingAudioHint();
    void hideMessage();
    void hideMessageIf(const QString& text);
    void watchWindow();
    void leave();

    ServiceContainer& m_services;
    QPointer<DisplaySettings> m_settings;
    VerseAudioHooks m_hooks;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_window;

    QPointer<AudioPlaybackService> m_audio;
    QMetaObject::Connection m_audioConnection;
    AudioPlaybackState m_lastState = AudioPlaybackState::idle;
    QElapsedTimer m_playingSince;
    bool m_continuous = false;
    bool m_advancing = false;

    QTimer m_scrollTimer;
    ScrollStep m_scrollStep = ScrollStep::none;
    std::optional<int64_t> m_effectiveMs;
    double m_visibleShare = 0;
};

} // namespace zyv
