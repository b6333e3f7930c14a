/*
 * Plays a song while its words follow the music, with pause, stop, a choice of speed and jumps
 * from word to word. The running position is not asked of the audio service: it is m_baseMs plus
 * the stopwatch time scaled by m_speed, so code that changes position, speed or play state must
 * also set the base and the clock to match. The actions are static coroutines holding the page
 * through a QPointer, since it may be closed while they wait for the service. Jumps are gathered
 * by a timer, so quick presses reach the service as one seek. toChallenge() stops the audio and
 * puts the challenge screen in this page's place.
 */
#include "games/zadar/zadar_learn_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "games/zadar/zadar_challenge_screen.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

QToolButton* controlButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(28, 28));
    // Keys belong to the page: a focused button would take Space for itself.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The buttons show only icons, so the same text serves as tooltip and as the name a screen reader
// speaks.
void label(QToolButton* button, const QString& text)
{
    button->setToolTip(text);
    button->setAccessibleName(text);
}

} // namespace

ZadarLearnScreen::ZadarLearnScreen(ZadarPageArgs args, QWidget* parent)
    : ZadarSongPage(std::move(args), QStringLiteral("Go to Challenge Mode"), QStringLiteral("favorite_border"), parent)
{
    setObjectName(QStringLiteral("zadarLearnScreen"));
    // Single shot, and started over by each queueSeek(): the seek goes out once the presses have
    // paused for kSeekCollapseMs.
    m_seekTimer.setSingleShot(true);
    m_seekTimer.setInterval(kSeekCollapseMs);
}

ZadarLearnScreen::~ZadarLearnScreen()
{
    m_seekTimer.stop();
    // The stop outlives the page, so the coroutine works on the service alone. The service is
    // passed as a parameter, which is copied into the coroutine's frame; a capture would live in
    // the temporary lambda and be gone after the first suspension. The speed goes back to 1.0 so
    // that a slowed song does not affect what is played next.
    if (QPointer<AudioPlaybackService> service = audio())
        spawn([](QPointer<AudioPlaybackService> service) -> QCoro::Task<> {
            co_await service->stop();
            if (service)
                co_await service->setPlaybackSpeed(1.0);
        }(service), "zadar learn close");
}

void ZadarLearnScreen::buildControls(QVBoxLayout* column)
{
    QWidget* parent = column->parentWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    m_size = new ZadarFontSizeButton(parent);
    connect(m_size, &ZadarFontSizeButton::scaleChanged, this, &ZadarLearnScreen::setLyricScale);
    m_speedButton = new ZadarPlaybackSpeedButton(parent);
    connect(m_speedButton, &ZadarPlaybackSpeedButton::speedChosen, this, &ZadarLearnScreen::setPlaybackSpeed);
    m_main = controlButton(QStringLiteral("zadarMainButton"), parent);
    connect(m_main, &QToolButton::clicked, this, &ZadarLearnScreen::togglePlayback);
    m_leftWord = controlButton(QStringLiteral("zadarLeftWordButton"), parent);
    m_rightWord = controlButton(QStringLiteral("zadarRightWordButton"), parent);
    // Read once, when the controls are built, and kept by both click handlers. Without a song the
    // direction counts as left to right.
    const bool rtl = m_song && m_song->direction == ZadarTextDirection::rtl;
    // In a right-to-left song the left button moves on.
    connect(m_leftWord, &QToolButton::clicked, this, [this, rtl] { seekToWordOffset(rtl ? 1 : -1); });
    connect(m_rightWord, &QToolButton::clicked, this, [this, rtl] { seekToWordOffset(rtl ? -1 : 1); });
    label(m_leftWord, rtl ? QStringLiteral("Next word") : QStringLiteral("Previous word"));
    label(m_rightWord, rtl ? QStringLiteral("Previous word") : QStringLiteral("Next word"));
    m_stop = controlButton(QStringLiteral("zadarStopButton"), parent);
    label(m_stop, QStringLiteral("Stop"));
    connect(m_stop, &QToolButton::clicked, this, &ZadarLearnScreen::stopAction);
    for (QWidget* w : std::initializer_list<QWidget*>{m_size, m_speedButton, m_main, m_leftWord, m_rightWord, m_stop})
        row->addWidget(w);
    column->addLayout(row);
    m_progress = new ZadarProgressBar(parent);
    column->addWidget(m_progress);
    m_time = new QLabel(parent);
    m_time->setObjectName(QStringLiteral("zadarTime"));
    column->addWidget(m_time);
}

// Two flags make three states: playing, paused, and stopped when both are false. Does nothing
// while the controls or the song are missing, so it may be called early.
void ZadarLearnScreen::refresh()
{
    if (!m_main || !m_song)
        return;
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor ink = scheme.onSurfaceVariant;
    if (m_playing) {
        m_main->setIcon(AppIcon::icon(QStringLiteral("pause"), scheme.primary, 28));
        label(m_main, QStringLiteral("Pause"));
    } else {
        m_main->setIcon(zadarRtlPlayIcon(scheme.primary, 28));
        label(m_main, m_paused ? QStringLiteral("Resume") : QStringLiteral("Play"));
    }
    m_leftWord->setIcon(AppIcon::icon(QStringLiteral("skip_previous"), ink, 28));
    m_rightWord->setIcon(AppIcon::icon(QStringLiteral("skip_next"), ink, 28));
    m_stop->setIcon(AppIcon::icon(QStringLiteral("stop"), ink, 28));
    m_size->recolor();
    m_speedButton->setSpeed(m_speed);
    refreshPosition();
    emit refreshed();
}

// The part of refresh() that changes as the song runs; tick() calls it alone and leaves the icons
// as they are. It uses m_song unchecked, so a caller must have made sure there is one.
void ZadarLearnScreen::refreshPosition()
{
    const int64_t duration = m_song->audio.durationMs;
    const bool rtl = m_song->direction == ZadarTextDirection::rtl;
    // Enabling goes by meaning and not by side: in a right-to-left song the right button is the
    // one that goes back, and at position 0 that one is disabled.
    QToolButton* previous = rtl ? m_rightWord : m_leftWord;
    QToolButton* next = rtl ? m_leftWord : m_rightWord;
    previous->setEnabled(m_positionMs > 0);
    next->setEnabled(m_positionMs < duration);
    m_stop->setEnabled(m_playing || m_paused || m_positionMs > 0);
    // The bar counts in thousandths: 45,000 ms of 180,000 ms gives 250. A duration of 0 shows an
    // empty bar instead of dividing by zero.
    m_progress->setValue(duration > 0 ? int(std::clamp<int64_t>(m_positionMs * 1000 / duration, 0, 1000)) : 0);
    m_time->setText(zadarClockText(m_positionMs) + QStringLiteral(" / ") + zadarClockText(duration));
    showActiveWord(false);
}

// Example: base 10,000 ms, 4,000 ms on the stopwatch and speed 0.75 give 13,000 ms. The result
// never passes the song's end, and without a song it is 0.
int64_t ZadarLearnScreen::projectedPositionMs() const
{
    const int64_t advanced = std::llround(double(m_stopwatch.elapsedMs()) * m_speed);
    const int64_t duration = m_song ? m_song->audio.durationMs : 0;
    return std::clamp<int64_t>(m_baseMs + advanced, 0, std::max<int64_t>(0, duration));
}

void ZadarLearnScreen::tick()
{
    // Once another page is in front the ticker stops itself.
    if (!isCurrent()) {
        stopTicker();
        return;
    }
    if (!m_song)
        return;
    const int64_t position = projectedPositionMs();
    if (position < m_song->audio.durationMs) {
        setPosition(position);
        showActiveWord(true);
        refreshPosition();
        return;
    }
    // The end: back to stopped with the position kept at the end.
    stopTicker();
    // Passing false keeps the position, so the display stays at the end of the song. The flags are
    // cleared right below and not only when the service has answered, so the page shows the
    // stopped state at once. The next press finds both flags false and plays from the start.
    spawn(stopAudio(this, false), "zadar learn end");
    m_playing = m_paused = false;
    setPosition(m_song->audio.durationMs);
    refresh();
}

void ZadarLearnScreen::togglePlayback()
{
    if (m_playing)
        spawn(pause(this), "zadar pause");
    else if (m_paused)
        spawn(resume(this), "zadar resume");
    else
        spawn(play(this), "zadar play");
}

void ZadarLearnScreen::stopAction()
{
    spawn(stopAudio(this, true), "zadar stop");
}

QCoro::Task<> ZadarLearnScreen::play(QPointer<ZadarLearnScreen> self)
{
    // A full stop first: it drops a waiting seek, halts an earlier run and returns the position to
    // 0. The page may have been left during that wait, hence the test that follows.
    co_await stopAudio(self, true);
    if (!self || !self->isCurrent() || !self->m_song)
        co_return;
    try {
        AudioPlaybackService* service = self->audio();
        co_await service->setPlaybackSpeed(self->m_speed);
        co_await service->playVerse(self->audioMetadata(QStringLiteral("zadar.")));
        if (!self || !self->isCurrent())
            co_return;
        // The service may settle on another speed than the one asked for. The projection
        // multiplies by m_speed, so it must hold the speed really in use or the words would drift
        // from the music.
        self->m_speed = service->effectivePlaybackSpeed();
        self->setPosition(0);
        self->m_baseMs = 0;
        self->m_playing = true;
        self->m_paused = false;
        self->lyrics()->forgetScrolled();
        // The clock starts only after playVerse() has come back, so the time spent waiting for it
        // is not counted as song time.
        self->m_stopwatch.restart();
        self->startTicker();
        self->refresh();
    } catch (const std::exception& error) {
        if (self)
            self->showAudioFailure(error);
    }
}

QCoro::Task<> ZadarLearnScreen::pause(QPointer<ZadarLearnScreen> self)
{
    if (!self->m_playing)
        co_return;
    self->stopTicker();
    // The position is fixed before waiting for the service, while the stopwatch still counts as
    // running; the wait itself then adds nothing.
    self->setPosition(self->projectedPositionMs());
    self->m_stopwatch.stop();
    co_await self->audio()->pause();
    if (!self)
        co_return;
    self->m_playing = false;
    self->m_paused = true;
    // resume() restarts the clock, so the time already played has to be in the base by then: 5,000
    // ms played at full speed from base 0 make a base of 5,000.
    self->m_baseMs = self->m_positionMs;
    self->refresh();
}

QCoro::Task<> ZadarLearnScreen::resume(QPointer<ZadarLearnScreen> self)
{
    if (!self->m_paused || !self->m_song)
        co_return;
    AudioPlaybackService* service = self->audio();
    // The speed is set before the sound starts again, so no part is heard at another one.
    co_await service->setPlaybackSpeed(self->m_speed);
    co_await service->resume();
    if (!self)
        co_return;
    self->m_speed = service->effectivePlaybackSpeed();
    self->m_playing = true;
    self->m_paused = false;
    self->m_baseMs = self->m_positionMs;
    self->m_stopwatch.restart();
    self->startTicker();
    self->refresh();
}

// Shared by play, stop, the end of the song, leaving and the change to challenge mode. Everything
// local that could act on its own, the waiting seek, the ticker and the clock, is halted before
// the first wait. self must be alive on entry; it is tested again after each wait.
QCoro::Task<> ZadarLearnScreen::stopAudio(QPointer<ZadarLearnScreen> self, bool resetPosition)
{
    self->cancelPendingSeek();
    self->stopTicker();
    self->m_stopwatch.reset();
    AudioPlaybackService* service = self->audio();
    co_await service->stop();
    if (!self)
        co_return;
    // Only the service returns to 1.0. m_speed keeps the learner's choice, and play() hands it
    // over again.
    co_await service->setPlaybackSpeed(1.0);
    if (!self)
        co_return;
    self->m_playing = false;
    self->m_paused = false;
    self->m_baseMs = 0;
    if (resetPosition) {
        self->setPosition(0);
        if (self->lyrics())
            self->lyrics()->forgetScrolled();
    }
    self->refresh();
}

QCoro::Task<> ZadarLearnScreen::stopForLeaving()
{
    // Awaited, so the leaving goes on only when the audio has been stopped.
    co_await stopAudio(this, true);
}

void ZadarLearnScreen::pauseExternally()
{
    if (m_playing)
        spawn(pause(this), "zadar pause outside");
}

void ZadarLearnScreen::setPlaybackSpeed(double speed)
{
    spawn(applySpeed(this, speed), "zadar speed");
}

QCoro::Task<> ZadarLearnScreen::applySpeed(QPointer<ZadarLearnScreen> self, double speed)
{
    // Songs can be slowed but not sped up. Asking for the present speed ends here, so the audio is
    // not restarted for nothing.
    speed = std::clamp(speed, kMinSpeed, 1.0);
    if (speed == self->m_speed)
        co_return;
    const bool wasPlaying = self->m_playing;
    // Read before m_speed changes, because the projection scales the whole elapsed time by it:
    // 4,000 ms on the clock at speed 1.0 would turn into 2,000 under a new speed of 0.5.
    const int64_t taken = self->currentPositionMs();
    if (wasPlaying) {
        self->stopTicker();
        self->m_stopwatch.stop();
    }
    self->m_speed = speed;
    self->setPosition(taken);
    self->m_baseMs = self->m_positionMs;
    if (self->lyrics())
        self->lyrics()->forgetScrolled();
    self->refresh();
    AudioPlaybackService* service = self->audio();
    try {
        co_await service->setPlaybackSpeed(speed);
        // A playing song is started again from the position taken above; a paused one only has its
        // speed set and stays where it is.
        if (wasPlaying && self)
            co_await service->playVerse(self->audioMetadata(QStringLiteral("zadar.")), std::chrono::milliseconds(taken));
    } catch (const std::exception& error) {
        if (self)
            self->showAudioFailure(error);
    }
    if (!self || !self->isCurrent())
        co_return;
    // The page has shown the requested speed since before the service answered; this corrects it
    // when the service uses another one.
    if (service->effectivePlaybackSpeed() != self->m_speed) {
        self->m_speed = service->effectivePlaybackSpeed();
        self->m_baseMs = taken;
    }
    if (wasPlaying) {
        self->m_stopwatch.restart();
        self->startTicker();
    }
    self->refresh();
}

void ZadarLearnScreen::setLyricScale(double scale)
{
    m_scale = scale;
    if (lyrics())
        lyrics()->setScale(scale);
}

void ZadarLearnScreen::seekToWordOffset(int offset)
{
    if (!m_song)
        return;
    const std::vector<ZadarWord> words = m_song->words();
    if (words.empty())
        return;
    const int64_t p = zadarDisplayPositionMs(*m_song, currentPositionMs());
    int current = -1;
    // Example: words at 1,000–1,500, 2,000–2,600 and 3,000–3,400 ms. At 1,700 no word contains the
    // position, so the second loop picks the word at 2,000 as current; one step on leads to 3,000
    // and one back to 1,000. After 3,400 neither loop finds a word and the last one counts. The
    // end of a word is not part of it.
    for (size_t i = 0; i < words.size() && current < 0; ++i)
        if (words[i].startMs <= p && p < words[i].endMs)
            current = int(i);
    for (size_t i = 0; i < words.size() && current < 0; ++i)
        if (p < words[i].startMs)
            current = int(i);
    if (current < 0)
        current = int(words.size()) - 1;
    // In a gap before word k, k counts as the current word.
    const int target = std::clamp(current + offset, 0, int(words.size()) - 1);
    const int64_t targetMs = zadarDisplayPositionMs(*m_song, words[size_t(target)].startMs);
    const bool wasPlaying = m_playing;
    // The clock rests until flushSeek() starts it again. m_playing stays true meanwhile, so
    // further presses still know that the song is to go on.
    if (wasPlaying) {
        stopTicker();
        m_stopwatch.reset();
    }
    setPosition(targetMs);
    m_baseMs = m_positionMs;
    lyrics()->forgetScrolled();
    showActiveWord(true);
    refresh();
    queueSeek(targetMs, wasPlaying);
}

void ZadarLearnScreen::queueSeek(int64_t target, bool resume)
{
    m_seekTarget = target;
    // Kept once set: a later press in the same group must not lose the wish to play on. A flush or
    // a cancel clears it.
    m_seekResumes = m_seekResumes || resume;
    const int generation = ++m_seekGeneration;
    // Without this the handlers of earlier presses would remain, and one timeout would start a
    // flush for each. Three quick presses to 2,000, 3,000 and 4,000 ms thus lead to one seek, to
    // 4,000.
    m_seekTimer.disconnect(this);
    m_seekTimer.stop();
    connect(&m_seekTimer, &QTimer::timeout, this, [this, generation] { spawn(flushSeek(this, generation), "zadar seek"); });
    m_seekTimer.start();
}

void ZadarLearnScreen::cancelPendingSeek()
{
    m_seekTimer.stop();
    m_seekTarget.reset();
    m_seekResumes = false;
    // A flush already waiting for the service compares its number with this one, sees that it is
    // outdated and leaves the clock stopped.
    ++m_seekGeneration;
}

QCoro::Task<> ZadarLearnScreen::flushSeek(QPointer<ZadarLearnScreen> self, int generation)
{
    if (self->m_seekInFlight || !self->m_seekTarget)
        co_return;   // the running flush takes what is pending
    const int64_t target = *self->m_seekTarget;
    const bool resumes = self->m_seekResumes;
    // The target is taken out before the wait, so one found afterwards must come from a newer
    // press.
    self->m_seekTarget.reset();
    self->m_seekResumes = false;
    self->m_seekInFlight = true;
    AudioPlaybackService* service = self->audio();
    try {
        co_await service->seek(std::chrono::milliseconds(target));
        if (resumes && self)
            co_await service->setPlaybackSpeed(self->m_speed);
    } catch (...) {
        // Cleared on failure too; otherwise each later flush would return at the top and no seek
        // would reach the service again.
        if (self)
            self->m_seekInFlight = false;
        throw;
    }
    if (!self)
        co_return;
    self->m_seekInFlight = false;
    // A press came in during the seek. Its target is sent at once instead of waiting for the
    // timer, and that flush takes over restarting the clock.
    if (self->m_seekTarget) {
        self->m_seekTimer.stop();
        co_await flushSeek(self, self->m_seekGeneration);
        co_return;
    }
    // No target but a new number means the seek was cancelled, for instance by a stop, so the
    // clock must not start.
    if (generation != self->m_seekGeneration)
        co_return;
    if (service->effectivePlaybackSpeed() != self->m_speed) {
        self->m_speed = service->effectivePlaybackSpeed();
        self->m_baseMs = target;
    }
    // If a pause took effect during the seek, m_playing is false and the clock stays still.
    if (resumes && self->m_playing) {
        self->m_stopwatch.restart();
        self->startTicker();
    }
}

void ZadarLearnScreen::openChallengeMode()
{
    spawn(toChallenge(this), "zadar challenge");
}

QCoro::Task<> ZadarLearnScreen::toChallenge(QPointer<ZadarLearnScreen> self)
{
    // A copy, because this page still needs its own arguments if the change is given up.
    ZadarPageArgs args = self->m_args;
    ServiceContainer& container = self->services();
    std::shared_ptr<ScoreSnapshotRepository> snapshots;
    try {
        // Both score services are optional. When one is not registered its stamp stays as it was
        // in the arguments, and the check further down skips a stamp that is empty.
        if (container.isRegistered<ScoreSnapshotRepository>()) {
            snapshots = container.getShared<ScoreSnapshotRepository>();
            args.scoreContext = snapshots->currentContext();
        }
        if (container.isRegistered<ScoreConsumerPolicy>())
            if (auto* policy = container.find<ScoreConsumerPolicy>())
                args.scoreOperation = policy->captureOperation();
    } catch (const StaleScoreSnapshot&) {
        // Given up before the audio is touched, so the song simply plays on.
        co_return;
    }
    if (args.setup)
        args.setup(args);
    co_await stopAudio(self, true);
    if (!self || !self->isCurrent())
        co_return;
    try {
        // The stamps were taken before the wait for the audio, and scores may change during it, so
        // they are checked again just before the new screen is made.
        if (snapshots && args.scoreContext)
            snapshots->requireContext(*args.scoreContext);
        if (args.scoreOperation)
            args.scoreOperation->requireCurrent();
    } catch (const StaleScoreSnapshot&) {
        co_return;   // the learner's scores moved on meanwhile: nothing opens
    }
    self->replaceWith(new ZadarChallengeScreen(std::move(args)));
}

} // namespace zyv

#include "moc_zadar_learn_screen.cpp"
