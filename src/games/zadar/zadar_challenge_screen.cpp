/*
 * Runs a song with blanked words: plays the audio, offers choices shortly before each blank and
 * halts there until it is answered or time runs out. While music plays, tick() works out the
 * position and leads to pauseAtBlank() or finish(). From a blank, a right answer or an expired
 * countdown leads to resumeAfterBlank(). The flags m_playing, m_awaiting, m_pausedOutside and
 * m_finishing hold the phase, and refresh() redraws the page from them. The actions are static
 * coroutines on a QPointer, because the page can be destroyed during a wait and the pointer must
 * be tested again afterwards.
 */
#include "games/zadar/zadar_challenge_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/services/play_result_service.h"
#include "games/zadar/zadar_learn_screen.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

QString outcomeStatus(ZadarChallengeAnswerOutcome outcome)
{
    switch (outcome) {
    case ZadarChallengeAnswerOutcome::correctBeforePause: return QStringLiteral("Correct");
    case ZadarChallengeAnswerOutcome::correctAfterPause: return QStringLiteral("Correct - keep singing");
    case ZadarChallengeAnswerOutcome::incorrect: return QStringLiteral("Try again");
    case ZadarChallengeAnswerOutcome::timeout: return QStringLiteral("Time is up");
    case ZadarChallengeAnswerOutcome::complete: return QStringLiteral("Song complete");
    case ZadarChallengeAnswerOutcome::alreadyAnswered: break;
    }
    return {};
}

// Takes the pointer by value, so the coroutine frame keeps the result alive during the save. An
// exception passes through to finish(), which offers a retry.
QCoro::Task<> savedByService(ServiceContainer& services, std::shared_ptr<const GameResult> result)
{
    (void)co_await services.get<PlayResultService>().saveResult(std::move(result));
}

} // namespace

ZadarChallengeScreen::ZadarChallengeScreen(ZadarPageArgs args, QWidget* parent)
    : ZadarSongPage(std::move(args), QStringLiteral("Return to Learn Mode"), QStringLiteral("school"), parent)
{
    setObjectName(QStringLiteral("zadarChallengeScreen"));
    m_countdown.setInterval(m_args.countdownStep);
    connect(&m_countdown, &QTimer::timeout, this, &ZadarChallengeScreen::countdownStep);
}

ZadarChallengeScreen::~ZadarChallengeScreen()
{
    m_countdown.stop();
    // The service is a parameter and not a capture: parameters live in the coroutine frame, while
    // captures go away with the temporary lambda at the end of this statement. The coroutine does
    // not touch the page, which may be gone before the stop ends.
    if (QPointer<AudioPlaybackService> service = audio())
        spawn([](QPointer<AudioPlaybackService> service) -> QCoro::Task<> { co_await service->stop(); }(service),
              "zadar challenge close");
}

// Creates the widgets without their changing texts, icons and colours, which refresh() sets.
void ZadarChallengeScreen::buildControls(QVBoxLayout* column)
{
    QWidget* parent = column->parentWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_score = new QLabel(parent);
    m_score->setObjectName(QStringLiteral("zadarScore"));
    QFont bold = m_score->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    m_score->setFont(bold);
    row->addWidget(m_score);
    row->addStretch(1);
    m_size = new ZadarFontSizeButton(parent);
    connect(m_size, &ZadarFontSizeButton::scaleChanged, this, [this](double scale) {
        m_scale = scale;
        lyrics()->setScale(scale);
        rebuildChoices();
    });
    row->addWidget(m_size);
    m_main = new QToolButton(parent);
    m_main->setObjectName(QStringLiteral("zadarMainButton"));
    m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main->setAutoRaise(true);
    m_main->setFocusPolicy(Qt::NoFocus);
    connect(m_main, &QToolButton::clicked, this, &ZadarChallengeScreen::togglePlayback);
    row->addWidget(m_main);
    m_stop = new QToolButton(parent);
    m_stop->setObjectName(QStringLiteral("zadarStopButton"));
    m_stop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_stop->setText(QStringLiteral("Stop"));
    m_stop->setAutoRaise(true);
    m_stop->setFocusPolicy(Qt::NoFocus);
    connect(m_stop, &QToolButton::clicked, this, &ZadarChallengeScreen::stopAction);
    row->addWidget(m_stop);
    column->addLayout(row);
    m_progress = new ZadarProgressBar(parent);
    column->addWidget(m_progress);
    auto* line = new QHBoxLayout;
    m_time = new QLabel(parent);
    m_time->setObjectName(QStringLiteral("zadarTime"));
    m_blanks = new QLabel(parent);
    m_blanks->setObjectName(QStringLiteral("zadarBlankCount"));
    line->addWidget(m_time);
    line->addStretch(1);
    line->addWidget(m_blanks);
    column->addLayout(line);
}

// refresh() tests m_main and m_song but uses the panel too, so this must have run before it gets
// past that test.
void ZadarChallengeScreen::buildFooter(QVBoxLayout* column)
{
    QWidget* parent = column->parentWidget();
    m_panel = new QFrame(parent);
    m_panel->setObjectName(QStringLiteral("zadarAnswerPanel"));
    m_panel->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(16, 10, 16, 14);
    panel->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    m_panelStatus = new QLabel(m_panel);
    m_panelStatus->setObjectName(QStringLiteral("zadarAnswerStatus"));
    QFont font = m_panelStatus->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    m_panelStatus->setFont(font);
    m_panelSeconds = new QLabel(m_panel);
    m_panelSeconds->setObjectName(QStringLiteral("zadarAnswerSeconds"));
    m_panelSeconds->setFont(font);
    line->addWidget(m_panelStatus);
    line->addWidget(m_panelSeconds);
    line->addStretch(1);
    panel->addLayout(line);
    m_choices = new QWidget(m_panel);
    m_choiceFlow = new FlowLayout(m_choices, 12, 10);
    m_choiceFlow->setAlignment(Qt::AlignHCenter);
    m_choiceFlow->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(m_choices);
    column->addWidget(m_panel);
}

// ---- state

bool ZadarChallengeScreen::ownerCurrent()
{
    // A page that is no longer current gets false with nothing stopped, while a stale score
    // context also halts the timers and the audio. So this is more than a test, and callers leave
    // at once on false.
    if (!isCurrent())
        return false;
    try {
        if (m_args.scoreOperation)
            m_args.scoreOperation->requireCurrent();
        if (m_args.scoreContext && services().isRegistered<ScoreSnapshotRepository>())
            services().get<ScoreSnapshotRepository>().requireContext(*m_args.scoreContext);
    } catch (const StaleScoreSnapshot&) {
        // Another learner or score context took over: everything stops, nothing is saved.
        cancelCountdown();
        stopTicker();
        spawn(audio()->stop(), "zadar stale stop");
        return false;
    }
    return true;
}

// Keeps the session while the song id is the same, so a restart goes on with the blanks already
// closed and their score. New blanks for the same song need m_session to be reset first, as
// finish() does.
void ZadarChallengeScreen::ensureSession()
{
    if (!m_song || (m_session && m_session->plan().song.songId == m_song->songId))
        return;
    m_session.emplace(m_args.plan ? m_args.plan(*m_song) : ZadarChallengePlan::forSong(*m_song));
    lyrics()->setBlanks(m_session->blanks());
    refresh();
}

// A saved study run of 250 and 100 in the present one show 350, while buildResult() takes just the
// 100.
int64_t ZadarChallengeScreen::shownScore() const
{
    return m_carried + (m_session ? m_session->score() : 0);
}

// For a blank at 5000 ms with its cue at 2200 ms, this holds from 2200 ms while playing, and also
// while the music waits at the blank.
bool ZadarChallengeScreen::panelActive() const
{
    if (!m_session || !m_session->currentBlank())
        return false;
    return m_awaiting || (m_playing && m_positionMs >= m_session->currentBlank()->cuePositionMs);
}

bool ZadarChallengeScreen::answerPanelShown() const
{
    return m_panel && !m_panel->isHidden();
}

QList<AppButton*> ZadarChallengeScreen::choiceButtons() const
{
    return m_choices ? m_choices->findChildren<AppButton*>(QStringLiteral("zadarChoice")) : QList<AppButton*>{};
}

void ZadarChallengeScreen::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
}

// The key, blank id plus scale, tells whether the buttons on show still fit. refresh() calls this
// again and again as the music plays, and without the key the buttons would be rebuilt each time,
// even between press and release of a click. A wrong guess leaves the key as it is, and an empty
// key clears the row.
void ZadarChallengeScreen::rebuildChoices()
{
    const std::optional<ZadarChallengeBlank> blank = m_session ? m_session->currentBlank() : std::nullopt;
    const QString key = blank && panelActive() ? blank->id + QString::number(m_scale) : QString();
    if (key == m_shownChoicesFor)
        return;
    m_shownChoicesFor = key;
    for (AppButton* button : choiceButtons())
        delete button;
    if (key.isEmpty())
        return;
    QFont font = zadarLyricFont(m_scale * 1.25);
    for (const QString& choice : blank->choices) {
        auto* button = new AppButton(choice, QString(), AppButton::Style::outlined, m_choices);
        button->setObjectName(QStringLiteral("zadarChoice"));
        button->setFont(font);
        button->setMinimumHeight(QFontMetrics(font).height() + 16);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, choice] { answer(choice); });
        m_choiceFlow->addWidget(button);
    }
}

// Changes no playback state, so it can follow any step. Does nothing until the controls are built
// and a song is loaded.
void ZadarChallengeScreen::refresh()
{
    if (!m_main || !m_song)
        return;
    const ColorScheme& scheme = AppTheme::active().scheme;
    const int64_t duration = m_song->audio.durationMs;
    m_score->setText(QString::number(shownScore()));
    QPalette ink = m_score->palette();
    ink.setColor(QPalette::WindowText, scheme.primary);
    m_score->setPalette(ink);
    m_size->recolor();
    if (m_playing) {
        m_main->setIcon(AppIcon::icon(QStringLiteral("replay"), scheme.primary, 24));
        m_main->setText(QStringLiteral("Restart"));
    } else {
        m_main->setIcon(zadarRtlPlayIcon(scheme.primary, 24));
        // Resume is offered under the same condition on which togglePlayback() resumes; the two
        // must change together.
        m_main->setText(m_pausedOutside && !m_awaiting ? QStringLiteral("Resume") : QStringLiteral("Play"));
    }
    m_stop->setIcon(AppIcon::icon(QStringLiteral("stop"), scheme.onSurfaceVariant, 24));
    m_stop->setEnabled(m_playing || m_awaiting || m_positionMs > 0);
    // Multiplied before the integer division, which would otherwise give 0 until the end: 30000 of
    // 120000 ms makes 250 of 1000.
    m_progress->setValue(duration > 0 ? int(std::clamp<int64_t>(m_positionMs * 1000 / duration, 0, 1000)) : 0);
    m_time->setText(zadarClockText(m_positionMs) + QStringLiteral(" / ") + zadarClockText(duration));
    const int64_t total = m_session ? int64_t(m_session->blanks().size()) : 0;
    // Counts right answers, so a blank revealed by timeout does not raise the first number.
    m_blanks->setText(QStringLiteral("%1/%2 blanks").arg(m_session ? m_session->correctAnswers() : 0).arg(total));
    if (m_session)
        lyrics()->setBlanks(m_session->blanks());
    showActiveWord(false);

    const bool hasBlank = m_session && m_session->currentBlank();
    const bool active = panelActive();
    // A status keeps the panel up between two cues, for instance after an early right answer. With
    // no open blank left it hides even then.
    m_panel->setVisible(hasBlank && (active || m_status));
    QPalette tint = m_panel->palette();
    QColor fill = m_awaiting ? scheme.errorContainer : scheme.primaryContainer;
    fill.setAlphaF(m_awaiting ? 0.6f : 0.55f);
    tint.setColor(QPalette::Window, fill);
    tint.setColor(QPalette::WindowText, m_awaiting ? scheme.onErrorContainer : scheme.onPrimaryContainer);
    m_panel->setPalette(tint);
    m_panelStatus->setText(m_status ? *m_status
                                    : (m_awaiting ? QStringLiteral("Music paused at the blank")
                                                  : QStringLiteral("Choose before the blank")));
    m_panelSeconds->setVisible(m_awaiting);
    m_panelSeconds->setText(QString::number(m_secondsLeft));
    QPalette alarm = m_panelSeconds->palette();
    alarm.setColor(QPalette::WindowText, scheme.error);
    m_panelSeconds->setPalette(alarm);
    rebuildChoices();
    emit refreshed();
}

// ---- actions

void ZadarChallengeScreen::playAction()
{
    spawn(play(this), "zadar challenge play");
}

void ZadarChallengeScreen::stopAction()
{
    spawn(stopAudio(this), "zadar challenge stop");
}

// While the music waits at a blank, this starts the song again from the top.
void ZadarChallengeScreen::togglePlayback()
{
    if (m_pausedOutside && !m_awaiting)
        spawn(resumeOutside(this), "zadar challenge resume");
    else
        playAction();
}

// Starts from the top with the present session. The pointer is used untested at first because a
// QCoro task runs at once up to its first wait, while the caller still exists.
QCoro::Task<> ZadarChallengeScreen::play(QPointer<ZadarChallengeScreen> self)
{
    if (!self->ownerCurrent())
        co_return;
    self->ensureSession();
    if (!self->m_session)
        co_return;
    if (self->m_session->blanks().empty()) {
        self->showSnack(QStringLiteral("This song does not have enough challenge words yet."));
        co_return;
    }
    co_await stopAudio(self);
    if (!self || !self->ownerCurrent())
        co_return;
    try {
        co_await self->audio()->playVerse(self->audioMetadata(QStringLiteral("zadar.challenge.")));
        if (!self || !self->ownerCurrent())
            co_return;
        // The state changes only after playVerse() has come back, so a failed start leaves the
        // page as stopAudio() set it.
        self->setPosition(0);
        self->m_baseMs = 0;
        self->m_playing = true;
        self->m_awaiting = self->m_pausedOutside = self->m_finishing = false;
        self->setStatus(std::nullopt);
        self->lyrics()->forgetScrolled();
        self->m_secondsLeft = kCountdownSeconds;
        // Set at a start from the top and not on a resume, so the result's elapsed time includes
        // the pauses since then.
        self->m_runStart = UtcTime::now();
        self->m_stopwatch.restart();
        self->startTicker();
        self->refresh();
    } catch (const std::exception& error) {
        if (self && self->ownerCurrent())
            self->showAudioFailure(error);
    }
}

// Both timers stop before the wait, so neither acts while the audio is stopping. Position, phase
// and seconds go back to the start, but the session keeps its closed blanks and score.
QCoro::Task<> ZadarChallengeScreen::stopAudio(QPointer<ZadarChallengeScreen> self)
{
    self->cancelCountdown();
    self->stopTicker();
    co_await self->audio()->stop();
    if (!self)
        co_return;
    self->m_playing = self->m_awaiting = self->m_pausedOutside = false;
    self->m_baseMs = 0;
    self->setPosition(0);
    self->m_stopwatch.reset();
    self->m_secondsLeft = kCountdownSeconds;
    if (self->lyrics())
        self->lyrics()->forgetScrolled();
    self->refresh();
}

QCoro::Task<> ZadarChallengeScreen::stopForLeaving()
{
    co_await stopAudio(this);
}

// m_baseMs is the song position at which the stopwatch last started: base 12000 and 500 ms elapsed
// make 12500. The blank is tested before the end of the song, so an open blank that has been
// reached comes first.
void ZadarChallengeScreen::tick()
{
    if (!ownerCurrent() || !m_song || !m_session || m_awaiting || m_finishing)
        return;
    const int64_t position = m_baseMs + m_stopwatch.elapsedMs();
    const std::optional<ZadarChallengeBlank> blank = m_session->currentBlank();
    if (blank && zadarDisplayPositionMs(*m_song, position) >= blank->word.startMs) {
        // Set to the exact start of the word, since a tick can come a little later. pauseAtBlank()
        // takes this as the base for resuming.
        setPosition(blank->word.startMs);
        spawn(pauseAtBlank(this), "zadar blank");
        return;
    }
    if (position < m_song->audio.durationMs) {
        setPosition(position);
        showActiveWord(true);
        refresh();
        return;
    }
    setPosition(m_song->audio.durationMs);
    spawn(finish(this), "zadar finish");
}

void ZadarChallengeScreen::cancelCountdown()
{
    m_countdown.stop();
}

void ZadarChallengeScreen::startCountdown()
{
    cancelCountdown();
    m_countdown.start();
}

// With 3 seconds left, two steps show 2 and 1, and the third reveals the word.
void ZadarChallengeScreen::countdownStep()
{
    if (!isCurrent()) {
        cancelCountdown();
        return;
    }
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        refresh();
        return;
    }
    cancelCountdown();
    if (!m_session)
        return;
    // Closes the blank before the resume; otherwise tick() would stop at the same word again.
    m_session->timeout();
    setStatus(QStringLiteral("Word revealed"));
    refresh();
    spawn(resumeAfterBlank(this), "zadar timeout resume");
}

// Called by tick() with the position already on the blank. m_awaiting is set before the wait, so
// tick() leaves at once and a choice clicked from now on counts as after the pause.
QCoro::Task<> ZadarChallengeScreen::pauseAtBlank(QPointer<ZadarChallengeScreen> self)
{
    if (self->m_awaiting || self->m_finishing)
        co_return;
    self->stopTicker();
    self->m_playing = false;
    self->m_awaiting = true;
    self->m_baseMs = self->m_positionMs;
    self->m_secondsLeft = kCountdownSeconds;
    self->setStatus(QStringLiteral("Choose the missing word"));
    self->showActiveWord(true);
    self->refresh();
    // Shared so that resumeAfterBlank() can wait for the same pause. The local copy stays valid if
    // the member is replaced during the wait.
    self->m_pendingPause = SharedTask<void>(self->audio()->pause());
    const SharedTask<void> pending = self->m_pendingPause;
    co_await pending.get();
    if (!self || !self->ownerCurrent() || self->m_finishing || !self->m_awaiting || self->m_pausedOutside)
        co_return;
    // The countdown begins only when the pause has gone through, so a slow pause takes nothing
    // from the player's time. A stop finished in the meantime has cleared m_awaiting, and then no
    // countdown starts.
    self->startCountdown();
}

// m_awaiting decides the points: 100 before the pause, 60 at it. An early right answer needs no
// resume, since the music is still playing and tick() moves on to the next blank. A wrong one
// leaves a running countdown alone.
void ZadarChallengeScreen::answer(const QString& text)
{
    if (!m_session)
        return;
    const ZadarChallengeAnswerOutcome outcome = m_session->answer(
        text, m_awaiting ? ZadarChallengeAnswerPhase::afterPause : ZadarChallengeAnswerPhase::beforePause);
    if (outcome != ZadarChallengeAnswerOutcome::alreadyAnswered)
        setStatus(outcomeStatus(outcome));
    refresh();
    if (outcome == ZadarChallengeAnswerOutcome::correctAfterPause)
        spawn(resumeAfterBlank(this), "zadar answer resume");
}

// Starts the verse anew at m_positionMs instead of unpausing it. Returns false on a failed start
// or when the page is gone, so after true the caller may use the pointer without another null
// test.
QCoro::Task<bool> ZadarChallengeScreen::restartFromPosition(QPointer<ZadarChallengeScreen> self)
{
    try {
        co_await self->audio()->playVerse(self->audioMetadata(QStringLiteral("zadar.challenge.")),
                                          std::chrono::milliseconds(self->m_positionMs));
    } catch (const std::exception& error) {
        if (self && self->ownerCurrent())
            self->showAudioFailure(error);
        co_return false;
    }
    co_return bool(self);
}

// The song goes on from the start of the blanked word, where tick() put the position.
QCoro::Task<> ZadarChallengeScreen::resumeAfterBlank(QPointer<ZadarChallengeScreen> self)
{
    if (self->m_finishing)
        co_return;
    self->cancelCountdown();
    // A pause and the play after it must not overtake each other.
    if (self->m_pendingPause.isValid()) {
        const SharedTask<void> pending = self->m_pendingPause;
        co_await pending.get();
    }
    if (!self || !self->ownerCurrent() || self->m_finishing || self->m_pausedOutside)
        co_return;
    if (!co_await restartFromPosition(self) || !self->ownerCurrent())
        co_return;
    self->m_playing = true;
    self->m_awaiting = self->m_pausedOutside = false;
    self->m_baseMs = self->m_positionMs;
    self->setStatus(std::nullopt);
    self->m_secondsLeft = kCountdownSeconds;
    self->m_stopwatch.restart();
    self->startTicker();
    self->refresh();
}

void ZadarChallengeScreen::pauseExternally()
{
    spawn(pauseOutside(this), "zadar challenge pause outside");
}

// Acts only while playing or waiting at a blank, and not again until resumed. While playing, the
// position is first fixed from the stopwatch; at a blank it is already exact.
QCoro::Task<> ZadarChallengeScreen::pauseOutside(QPointer<ZadarChallengeScreen> self)
{
    if (self->m_finishing || self->m_pausedOutside || !(self->m_playing || self->m_awaiting))
        co_return;
    self->cancelCountdown();
    self->stopTicker();
    if (self->m_playing)
        self->setPosition(self->m_baseMs + self->m_stopwatch.elapsedMs());
    self->m_stopwatch.stop();
    co_await self->audio()->pause();
    if (!self)
        co_return;
    self->m_playing = false;
    self->m_pausedOutside = true;
    self->m_baseMs = self->m_positionMs;
    self->refresh();
}

QCoro::Task<> ZadarChallengeScreen::resumeOutside(QPointer<ZadarChallengeScreen> self)
{
    if (self->m_finishing || !self->m_pausedOutside || self->m_awaiting || !self->m_song)
        co_return;
    // After a failed start m_pausedOutside is still set, so the button goes on offering Resume.
    if (!co_await restartFromPosition(self))
        co_return;
    self->m_playing = true;
    self->m_pausedOutside = false;
    self->m_baseMs = self->m_positionMs;
    self->setStatus(std::nullopt);
    self->m_stopwatch.restart();
    self->startTicker();
    self->refresh();
}

// Needs a song and a session. The session id contains the start time in microseconds, which tells
// two runs of one song apart. Without a recorded start, the present time is used and the elapsed
// time is 0. totalCount includes blanks that timed out.
std::shared_ptr<const GameResult> ZadarChallengeScreen::buildResult(UtcTime now) const
{
    const UtcTime start = m_runStart.value_or(now);
    auto result = std::make_shared<GameResult>();
    result->origin = PracticeOrigin::ownContentOrigin();
    result->gameId = m_args.metadata.id;
    result->sessionId = QStringLiteral("%1-%2-%3").arg(m_args.metadata.id).arg(start.micros()).arg(m_song->songId);
    result->category = m_args.metadata.category;
    result->activeLanguages = {BiblicalLanguage::hebrew};
    result->contributionProfile = m_args.metadata.contributionProfile;
    result->score = m_session->score();
    result->correctCount = m_session->correctAnswers();
    result->totalCount = int64_t(m_session->blanks().size());
    result->elapsedSeconds = std::max<int64_t>(0, (now.micros() - start.micros()) / 1000000);
    result->startedAt = start;
    result->playedAt = now;
    result->maxStreak = m_session->bestStreak();
    result->reservedA = 0;
    result->reservedB = 0;
    result->difficulty = 1;
    result->contextXpBase = 100;
    result->scoreContext = m_args.scoreContext;
    result->scoreOperation = m_args.scoreOperation;
    return result;
}

// In study mode saves the run and starts the next; otherwise hands the result to the outro, which
// replaces this page. m_finishing stays set during the save, so that tick(), pauses and resumes
// leave at once.
QCoro::Task<> ZadarChallengeScreen::finish(QPointer<ZadarChallengeScreen> self)
{
    if (self->m_finishing)
        co_return;
    self->m_finishing = true;
    self->cancelCountdown();
    self->stopTicker();
    co_await self->audio()->stop();
    if (!self)
        co_return;
    self->m_playing = self->m_awaiting = false;
    self->m_baseMs = 0;
    self->refresh();
    if (!self->m_session)
        co_return;
    // Built once per run and kept until saved, so a retry sends the same result with the same
    // session id and end time.
    if (!self->m_pendingResult)
        self->m_pendingResult = self->buildResult(UtcTime::now());
    const std::shared_ptr<const GameResult> result = self->m_pendingResult;
    if (self->m_args.mode == GamePlayMode::study) {
        if (!self->ownerCurrent())
            co_return;
        try {
            if (self->m_args.saveResult)
                co_await self->m_args.saveResult(result);
            else
                co_await savedByService(self->services(), result);
        } catch (const std::exception& error) {
            if (!self || !self->ownerCurrent())
                co_return;
            // Lets the retry past the guard at the top; m_pendingResult is still held for it.
            self->m_finishing = false;
            QPointer<ZadarChallengeScreen> page = self;
            if (SnackBarHost* host = SnackBarHost::of(self.data()))
                host->showMessage(QStringLiteral("Unable to save this song session: ") + errorText(error),
                                  std::chrono::milliseconds(-1), SnackBarAction{QStringLiteral("Retry"), [page] {
                                      if (page)
                                          spawn(finish(page), "zadar retry save");
                                  }});
            co_return;
        }
        if (!self || !self->ownerCurrent())
            co_return;
        // The saved run's score is carried; the song starts again with new blanks.
        self->m_carried += result->score;
        self->m_pendingResult.reset();
        // Without this reset ensureSession() would find the same song id and keep the finished
        // blanks.
        self->m_session.reset();
        self->m_finishing = false;
        self->ensureSession();
        co_await play(self);
        co_return;
    }
    GameOutroArgs outro;
    outro.metadata = self->m_args.metadata;
    outro.result = result;
    outro.playEndSound = true;
    if (Navigator* navigator = Navigator::of(self.data()))
        spawn(navigator->pushReplacement(makeGameOutroRoute(self->services(), std::move(outro))), "zadar outro");
}

void ZadarChallengeScreen::openLearnMode()
{
    spawn(toLearn(this), "zadar learn");
}

// The copy drops its score context and operation before setup runs, so what setup puts in stays.
// The test after the stop is isCurrent() and not ownerCurrent(), so a stale score context does not
// block the way to learn mode.
QCoro::Task<> ZadarChallengeScreen::toLearn(QPointer<ZadarChallengeScreen> self)
{
    ZadarPageArgs args = self->m_args;
    args.scoreContext.reset();
    args.scoreOperation.reset();
    if (args.setup)
        args.setup(args);
    co_await stopAudio(self);
    if (!self || !self->isCurrent())
        co_return;
    self->replaceWith(new ZadarLearnScreen(std::move(args)));
}

} // namespace zyv

#include "moc_zadar_challenge_screen.cpp"
