/*
 * Plays verse audio for a reading screen and, in continuous play, moves on when a verse ends. The
 * player's state changes drive that loop: playing turning into stopped starts a step that
 * navigates, looks up the new verse and plays it. m_continuous is the shared switch, and clearing
 * it before a stop keeps that stop from counting as a verse's end. Beside the loop, a single-shot
 * timer walks through the steps of the automatic scroll. Coroutines that use the controller after
 * an await check a QPointer to it first, since it may be gone by then.
 */
#include "features/read/audio/verse_audio_controller.h"

#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/audio/bible_audio_service.h"
#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "platform/audio/audio_output.h"
#include "settings/display_settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Both the text shown and the mark by which hideMessageIf knows the loading message again, so both
// uses must share this constant.
const QString kLoadingAudio = QStringLiteral("Loading audio...");
const QString kNoVerseAudio = QStringLiteral("No downloaded Bible audio covers this verse.");
const QString kUpdateStatus = QStringLiteral("Update Status");
const QString kUnableToLoad = QStringLiteral("Unable to load verse audio. Check your connection and try again.");
const QString kReachedEnd = QStringLiteral("Continuous audio reached the end.");
const QString kNoOutput = QStringLiteral("No audio output device is available.");

// Whole milliseconds, halves away from zero.
int64_t roundedMs(double ms) { return std::llround(ms); }

// The shared pointer is passed only so that the coroutine frame keeps the service alive until the
// fetch ends; the call itself goes through the raw pointer.
QCoro::Task<> prefetchQuietly(BibleAudioService* audio, std::shared_ptr<BibleAudioService> keep, int bookId,
                              int chapter)
{
    (void)keep;
    try {
        co_await audio->prefetchAroundVerse(bookId, chapter);
    } catch (...) {
        // A pack that could not be fetched ahead is fetched when its verse is played.
    }
}

} // namespace

VerseAudioController::VerseAudioController(ServiceContainer& services, DisplaySettings* settings, VerseAudioHooks hooks,
                                           QWidget* messageHost, QObject* parent)
    : QObject(parent), m_services(services), m_settings(settings), m_hooks(std::move(hooks)), m_host(messageHost)
{
    // An unset hook falls back to the platform's check, so playSelectedVerseAudio can call it
    // without testing it first.
    if (!m_hooks.hasAudioOutput)
        m_hooks.hasAudioOutput = &hasAudioOutput;
    m_scrollTimer.setSingleShot(true);
    connect(&m_scrollTimer, &QTimer::timeout, this, &VerseAudioController::runScrollStep);
    if (m_services.isRegistered<AudioPlaybackService>())
        connect(&m_services.changes<AudioPlaybackService>(), &ServiceEntrySignal::changed, this,
                &VerseAudioController::followAudioService);
    followAudioService();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &VerseAudioController::handleApplicationStateChanged);
    if (m_host)
        m_host->installEventFilter(this);
    watchWindow();
}

VerseAudioController::~VerseAudioController()
{
    // Playback goes on when the screen goes; only the listening ends.
    disconnect(m_audioConnection);
}

// Moves the listening to the container's present player. The state is read once here because the
// new player's earlier changes were not heard, and if it is already playing, the clock counts from
// this moment. The playback methods call this too before they use m_audio.
void VerseAudioController::followAudioService()
{
    AudioPlaybackService* current = m_services.find<AudioPlaybackService>();
    if (current == m_audio.data())
        return;
    disconnect(m_audioConnection);
    m_audio = current;
    m_lastState = current ? current->state() : AudioPlaybackState::idle;
    if (m_lastState == AudioPlaybackState::playing)
        m_playingSince.start();
    if (current)
        m_audioConnection = connect(current, &ChangeNotifier::changed, this,
                                    &VerseAudioController::handleAudioStateChanged);
    emit playbackStateChanged(m_lastState);
}

void VerseAudioController::handleAudioStateChanged()
{
    if (!m_audio)
        return;
    const AudioPlaybackState previous = m_lastState;
    m_lastState = m_audio->state();
    // A notification that leaves the state as it was is dropped, so the clock is not restarted and
    // a verse's end is handled once.
    if (m_lastState == previous)
        return;
    const bool wasPlaying = previous == AudioPlaybackState::playing;
    const qint64 playedMs = wasPlaying && m_playingSince.isValid() ? m_playingSince.elapsed() : 0;
    if (m_lastState == AudioPlaybackState::playing)
        m_playingSince.start();
    emit playbackStateChanged(m_lastState);
    // Only playing turning straight into stopped moves continuous play on. A clip that stops after
    // 100 ms is below the limit of 250 and ends it with a message; one that stops after 3000 ms
    // leads to the next verse. Any other way out of playing just drops the planned scroll.
    if (wasPlaying && m_lastState == AudioPlaybackState::stopped && m_continuous) {
        if (playedMs < kInstantEndMs) {
            endContinuous();
            if (shown())
                showMessage(kNoOutput);
            return;
        }
        spawn(playNextContinuousVerseAudio(), "continuous verse audio");
    } else if (wasPlaying && m_lastState != AudioPlaybackState::playing) {
        cancelContinuousAudioAutoScroll();
    }
}

QCoro::Task<> VerseAudioController::playCurrentVerseAudio()
{
    followAudioService();
    if (m_audio && m_audio->state() == AudioPlaybackState::playing) {
        // This comes before the stop; otherwise the change to stopped would look like a verse's
        // end and start the next verse.
        endContinuous();
        co_await m_audio->stop();
        co_return;
    }
    const bool continuous = m_settings && m_settings->continuousVerseAudio();
    co_await playSelectedVerseAudio(continuous, true, true);
}

// Looks up the clip, checks for an output device, sets the speed and then plays, so a verse
// without audio or a missing device leaves the player untouched. Both of these cases, like an
// exception, end continuous play.
QCoro::Task<> VerseAudioController::playSelectedVerseAudio(bool continuous, bool showLoading, bool showMissingHint)
{
    const auto verse = m_hooks.currentVerse ? m_hooks.currentVerse() : std::nullopt;
    if (!verse)
        co_return;
    QPointer<VerseAudioController> self(this);
    followAudioService();
    std::shared_ptr<BibleAudioService> bible =
        m_services.isRegistered<BibleAudioService>() ? m_services.getShared<BibleAudioService>() : nullptr;
    QPointer<AudioPlaybackService> playback = m_audio;
    if (showLoading)
        showMessage(kLoadingAudio, kLoadingMessageMs);
    bool failed = false;
    try {
        // Missing services are thrown into the handler below, so they end in the same message and
        // clean-up as a failing lookup.
        if (!bible || !playback)
            throw std::runtime_error("no verse audio services");
        const auto metadata = co_await bible->metadataForVerse(verse->bookId, verse->chapter, verse->verse);
        if (!self)
            co_return;
        if (!metadata) {
            endContinuous();
            if (showLoading)
                hideMessageIf(kLoadingAudio);
            if (showMissingHint && shown())
                showMissingAudioHint();
            co_return;
        }
        if (!m_hooks.hasAudioOutput()) {
            endContinuous();
            if (showLoading)
                hideMessageIf(kLoadingAudio);
            if (shown())
                showMessage(kNoOutput);
            co_return;
        }
        const double speed = m_settings ? m_settings->audioPlaybackSpeed() : 1.0;
        co_await playback->setPlaybackSpeed(speed);
        if (!self || !playback)
            co_return;
        // Set before playVerse is awaited, because the state can change during the wait and
        // handleAudioStateChanged reads this flag.
        m_continuous = continuous;
        co_await playback->playVerse(*metadata);
        if (!self)
            co_return;
        scheduleContinuousAudioAutoScroll(metadata->durationMs);
        spawn(prefetchQuietly(bible.get(), bible, verse->bookId, verse->chapter), "verse audio prefetch");
        if (showLoading && shown())
            hideMessageIf(kLoadingAudio);
    } catch (...) {
        failed = true;
    }
    if (failed && self) {
        endContinuous();
        if (shown()) {
            hideMessage();
            showMessage(kUnableToLoad);
        }
    }
}

QCoro::Task<> VerseAudioController::playNextContinuousVerseAudio()
{
    // While one step is under way, from the navigation until playSelectedVerseAudio returns, a
    // further call does nothing, so two steps cannot move the reader at once.
    if (m_advancing)
        co_return;
    m_advancing = true;
    QPointer<VerseAudioController> self(this);
    // The mark is cleared however the step ends, a failing one included.
    struct ClearAdvancing {
        QPointer<VerseAudioController> controller;
        ~ClearAdvancing()
        {
            if (controller)
                controller->m_advancing = false;
        }
    } clear{self};
    bool moved = false;
    if (m_hooks.navigateVerse)
        moved = co_await m_hooks.navigateVerse(1);
    // Continuous play may have been ended during the navigation; the new verse must then stay
    // silent.
    if (!self || !m_continuous)
        co_return;
    if (moved) {
        // Between verses no loading message appears, and a verse without audio ends continuous
        // play without the hint.
        co_await playSelectedVerseAudio(true, false, false);
        co_return;
    }
    endContinuous();
    if (shown())
        showMessage(kReachedEnd);
}

// Continuous play is ended even when nothing is playing, which also halts a step still waiting for
// its navigation.
QCoro::Task<> VerseAudioController::pauseReaderAudio()
{
    endContinuous();
    if (m_audio && m_audio->state() == AudioPlaybackState::playing)
        co_await m_audio->stop();
}

void VerseAudioController::endContinuous()
{
    m_continuous = false;
    cancelContinuousAudioAutoScroll();
}

int64_t VerseAudioController::estimatedVerseAudioDurationMs(const std::vector<VerseWord>& words)
{
    const auto spoken = std::count_if(words.begin(), words.end(),
                                      [](const VerseWord& w) { return !w.originalWord.trimmed().isEmpty(); });
    // Ten words give 10 * 650 + 1500 = 8000 ms. An empty list counts as one word, and its 2150 ms
    // are raised to 7000; 120 words give 79500 ms, cut to 60000.
    const int64_t n = std::clamp<int64_t>(spoken, 1, 120);
    return std::clamp<int64_t>(n * 650 + 1500, 7000, 60000);
}

int64_t VerseAudioController::effectiveVerseDurationMs(int64_t durationMs, double speed)
{
    // The negated comparison also catches NaN, which a test for speed <= 0 would let through. At
    // speed 1.5, 9000 ms become 6000.
    if (!(speed > 0))
        speed = 1;
    return roundedMs(double(durationMs) / speed);
}

int64_t VerseAudioController::estimatedCurrentVerseAudioDurationMs() const
{
    const auto verse = m_hooks.currentVerse ? m_hooks.currentVerse() : std::nullopt;
    return estimatedVerseAudioDurationMs(verse ? verse->words : std::vector<VerseWord>());
}

void VerseAudioController::scheduleContinuousAudioAutoScroll(int64_t durationMs)
{
    // The old plan goes first, so an early return below leaves no scroll pending and no effective
    // duration.
    cancelContinuousAudioAutoScroll();
    if (!m_continuous || !m_settings || !m_settings->continuousVerseAudio() ||
        !m_settings->continuousVerseAudioAutoScroll() || (m_hooks.chapterView && m_hooks.chapterView()))
        return;
    // The player's own figures where it has them: the clip's length, and the speed it really
    // plays at, so that the page moves with the voice.
    if (m_audio && m_audio->duration().count() > 0)
        durationMs = m_audio->duration().count();
    // With no length from the player or the caller, the verse's words supply an estimate.
    if (durationMs < 1)
        durationMs = estimatedCurrentVerseAudioDurationMs();
    const double speed = m_audio ? m_audio->effectivePlaybackSpeed() : m_settings->audioPlaybackSpeed();
    m_effectiveMs = effectiveVerseDurationMs(durationMs, speed);
    // The verse is laid out by the next frame.
    m_scrollStep = ScrollStep::afterFrame;
    m_scrollTimer.start(0);
}

void VerseAudioController::cancelContinuousAudioAutoScroll()
{
    m_scrollTimer.stop();
    m_scrollStep = ScrollStep::none;
    m_effectiveMs.reset();
}

void VerseAudioController::runScrollStep()
{
    // The step is taken and cleared before the switch, because the calls below may set the next
    // one; clearing it afterwards would lose that.
    const ScrollStep step = m_scrollStep;
    m_scrollStep = ScrollStep::none;
    switch (step) {
    case ScrollStep::afterFrame:
        if (shown() && m_continuous && scrollAttached()) {
            m_scrollStep = ScrollStep::prepare;
            m_scrollTimer.start(kAutoScrollDelayMs);
        }
        break;
    case ScrollStep::prepare:
        prepareContinuousAudioAutoScroll();
        break;
    case ScrollStep::glide:
        glide();
        break;
    case ScrollStep::none:
        break;
    }
}

void VerseAudioController::prepareContinuousAudioAutoScroll()
{
    // Playback or the view may have changed since the timer was started, so each timed step tests
    // its conditions anew and otherwise lets the plan lapse.
    if (!shown() || !m_effectiveMs || !m_continuous || !scrollAttached() || !audioPlaying())
        return;
    const double v = m_hooks.scroll.viewportHeight();
    const double m = m_hooks.scroll.maxExtent();
    // A range of 1 or less leaves nothing worth scrolling; the negated forms also turn NaN away.
    if (!(m > 1) || !(v > 0))
        return;
    // The full height is the scroll range plus one viewport. A viewport of 600 with a range of
    // 1400 gives 600 / 2000 = 0.3. For a verse of 20000 ms the glide then waits 0.15 * 20000 =
    // 3000 ms and lasts 0.7 * 20000 = 14000 ms, so it ends roughly 3000 ms before the voice does.
    const double f = std::clamp(v / (m + v), 0.0, 1.0);
    if (f >= kFullyVisibleShare)
        return;   // the verse fits on the screen
    if (roundedMs((1 - f) * double(*m_effectiveMs)) <= 0)
        return;
    m_visibleShare = f;
    // Reading starts on the visible part: the glide waits until half of it has been heard.
    m_scrollStep = ScrollStep::glide;
    m_scrollTimer.start(std::chrono::milliseconds(roundedMs(f / 2 * double(*m_effectiveMs))));
}

void VerseAudioController::glide()
{
    if (!shown() || !m_effectiveMs || !m_continuous || !scrollAttached() || !audioPlaying())
        return;
    // The range is read again because the layout may have changed during the wait. A page already
    // within 1 of the end is left alone.
    const double m = m_hooks.scroll.maxExtent();
    if (!(m > m_hooks.scroll.offset() + 1))
        return;
    const int64_t glideMs = roundedMs((1 - m_visibleShare) * double(*m_effectiveMs));
    if (glideMs > 0)
        m_hooks.scroll.animateTo(m, int(glideMs), QEasingCurve(QEasingCurve::Linear));
}

bool VerseAudioController::shown() const { return !m_hooks.isShown || m_hooks.isShown(); }

bool VerseAudioController::scrollAttached() const
{
    const auto& s = m_hooks.scroll;
    if (!s.viewportHeight || !s.maxExtent || !s.offset || !s.animateTo)
        return false;
    return !s.attached || s.attached();
}

bool VerseAudioController::audioPlaying() const { return m_audio && m_audio->state() == AudioPlaybackState::playing; }

void VerseAudioController::showMessage(const QString& text, int durationMs)
{
    if (auto* snackBar = SnackBarHost::of(m_host))
        snackBar->showMessage(text, std::chrono::milliseconds(durationMs));
}

void VerseAudioController::showMissingAudioHint()
{
    auto* snackBar = SnackBarHost::of(m_host);
    if (!snackBar)
        return;
    // It stays until the learner acts on it: the way to get audio is the update screen.
    QPointer<QWidget> host = m_host;
    snackBar->showMessage(kNoVerseAudio, std::chrono::milliseconds(kMessageMs),
                          SnackBarAction{kUpdateStatus, [host] {
                                             // The action can be pressed long after the message
                                             // was built, so the host is held weakly and tested at
                                             // that moment.
                                             if (auto* navigator = host ? Navigator::of(host) : nullptr)
                                                 spawn(navigator->pushNamed(routes::updates), "update status");
                                         }});
}

void VerseAudioController::hideMessage()
{
    if (auto* snackBar = SnackBarHost::of(m_host))
        snackBar->hide();
}

void VerseAudioController::hideMessageIf(const QString& text)
{
    // Only the message this step put up: another one may have replaced it meanwhile.
    auto* snackBar = SnackBarHost::of(m_host);
    if (snackBar && snackBar->currentText() == text)
        snackBar->hide();
}

void VerseAudioController::handleApplicationStateChanged(Qt::ApplicationState state)
{
    // Inactive is only another window taking the focus; the learner may still be listening.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        leave();
}

// The callers are ordinary event handlers and cannot await the stop, so it runs as a task of its
// own.
void VerseAudioController::leave() { spawn(pauseReaderAudio(), "pause reader audio"); }

// Runs at construction and again when the host is shown or gets a new parent, since it may then
// sit in another window. The filter is taken off the former window so that minimising that one no
// longer counts as leaving.
void VerseAudioController::watchWindow()
{
    QWidget* window = m_host ? m_host->window() : nullptr;
    if (window == m_window.data())
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != m_host)
        m_window->installEventFilter(this);
}

bool VerseAudioController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        watchWindow();
    // A separate test rather than an else branch, because a host that is itself the window matches
    // both.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
        leave();
    // The filter only watches: the event goes on to its receiver in every case.
    return QObject::eventFilter(watched, event);
}

} // namespace zyv

#include "moc_verse_audio_controller.cpp"
