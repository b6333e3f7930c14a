/*
 * Runs the practice page, on which the learner hears a verse, stops it, records the same stretch,
 * listens back and moves on. Loading fills m_load and m_position; the controls then start
 * coroutines that send audio commands through m_playback, and state changes of the audio service
 * come back to detect the end of a clip. Flags such as m_busy, m_recording, m_listeningBack and
 * m_commandInFlight tell these flows apart, and refresh turns them into what the views show.
 * Progress is saved on ticks, on transitions and once more on closing. In study mode, completing a
 * passage fetches and plays the next.
 */
#include "games/zuzedude/zuzedude_practice_screen.h"

#include "core/audio/bible_audio_service.h"
#include "core/audio/zuzedude_recording_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/models/game_session.h"
#include "features/play/services/play_result_service.h"
#include "games/zuzedude/zuzedude_playback_session.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "features/play/game_flow/current_game_route_lease.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kZuzedudeTitle = QStringLiteral("ZUZEDUDE");

BiblicalLanguage zuzedudeAnchorLanguage(const VerseWord& word)
{
    // A morphology code that starts with A marks an Aramaic word; any other code, or none, is
    // taken as Hebrew.
    return word.morphology && word.morphology->startsWith(QLatin1Char('A')) ? BiblicalLanguage::aramaic
                                                                             : BiblicalLanguage::hebrew;
}

// Runs one playback command on the page's queue.
QCoro::Task<void> zuzedudeRun(ZuzedudePlaybackSession& session, ZuzedudePlaybackSession::Command command)
{
    return session.run(std::move(command));
}

} // namespace

ZuzedudePracticeScreen::ZuzedudePracticeScreen(ZuzedudePracticeArgs args, QWidget* parent)
    : QWidget(parent),
      m_services(*args.services),
      m_passage(std::move(args.passage)),
      m_game(std::move(args.game)),
      m_origin(std::move(args.origin)),
      m_anchor(std::move(args.anchor)),
      m_studyMode(args.studyMode),
      m_nextPassage(std::move(args.nextPassage)),
      m_clock(std::move(args.clock)),
      m_bibleAudio(std::move(args.bibleAudio))
{
    setObjectName(QStringLiteral("zuzedudePracticeScreen"));
    if (!m_bibleAudio)
        m_bibleAudio = m_services.getShared<BibleAudioService>();
    m_bible = m_services.getShared<BibleRepository>();
    // A factory passed in the arguments replaces the microphone recorder, and an audio service
    // given there likewise replaces the container's further down.
    m_recordingService = args.makeRecordingService ? args.makeRecordingService()
                                                   : ZuzedudeRecordingService::overMicrophone();
    // Without a profile controller both keys stay empty and saveProgressNow stores nothing. The
    // keys are built once, so the page keeps writing to the profile it was opened with.
    if (auto* profiles = m_services.find<UserProfileController>()) {
        m_lastPassageKey = zuzedudeLastPassageKey(profiles->profile());
        m_practiceStateKey = zuzedudePracticeStateKey(profiles->profile());
    }
    // Taken when the page opens, as the route boundary around it takes its own.
    m_lease = makeCurrentGameRouteLease(m_services);
    m_session = newActivitySession();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    GameAppBar::Options bar;
    bar.playing = false;   // its back button closes the page
    column->addWidget(new GameAppBar(kZuzedudeTitle, bar, this));

    m_stack = new QStackedLayout;
    m_loadingView = new LoadingMessage(QStringLiteral("Loading game..."), false, this);
    m_stack->addWidget(m_loadingView);

    m_failureView = new QWidget(this);
    m_failureView->setObjectName(QStringLiteral("zuzedudeLoadFailure"));
    auto* failure = new QVBoxLayout(m_failureView);
    failure->setContentsMargins(24, 24, 24, 24);
    failure->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Unable to load ZUZEDUDE passage."), m_failureView);
    QFont large = title->font();
    large.setPixelSize(22);
    title->setFont(large);
    title->setWordWrap(true);
    m_failureText = new QLabel(m_failureView);
    m_failureText->setObjectName(QStringLiteral("zuzedudeLoadFailureText"));
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    auto* back = new AppButton(QStringLiteral("Back"), QStringLiteral("arrow_back"), AppButton::Style::filled,
                               m_failureView);
    back->setObjectName(QStringLiteral("zuzedudeBack"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Pops the route that holds this page, which need not be the topmost one.
        if (Navigator* navigator = Navigator::of(this))
            if (const Route* route = navigator->routeOf(this))
                navigator->popRoute(route);
    });
    failure->addWidget(title);
    failure->addWidget(m_failureText);
    failure->addStretch(1);
    failure->addWidget(back, 0, Qt::AlignLeft);
    m_stack->addWidget(m_failureView);

    m_practiceView = new QWidget(this);
    m_practiceLayout = new QVBoxLayout(m_practiceView);
    m_practiceLayout->setContentsMargins(16, 12, 16, 0);
    m_practiceLayout->setSpacing(8);
    m_stack->addWidget(m_practiceView);
    m_column = column;
    column->addLayout(m_stack, 1);
    // Needs m_practiceLayout and m_column in place. It runs after the stack has joined the column,
    // which puts the controls beneath the stack.
    buildViews();

    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ZuzedudePracticeScreen::tick);
    // Leaving the active state stops audio and also ends a running recording, by way of
    // stopForLeaving.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopPlayback();
    });
    // The page may not yet belong to a route while it is being constructed, so subscribing is
    // tried again when its scope changes.
    onScopeChanged(this, [this] { subscribeRoute(); });

    m_audio = args.audio ? args.audio : &m_services.get<AudioPlaybackService>();
    // Creates m_playback, which the play, stop and speed coroutines dereference, so it has to
    // precede the load.
    bindAudio();
    startLoad();
}

ZuzedudePracticeScreen::~ZuzedudePracticeScreen()
{
    // close returns at once if it has already run, so an earlier explicit close is fine.
    close();
}

void ZuzedudePracticeScreen::close()
{
    if (m_closing)
        return;
    // Set first because isActive reads it: queued audio commands are then skipped and resuming
    // coroutines give up. The final save below passes finalize to get past that check.
    m_closing = true;
    // Shown or still queued behind a newer message, its Retry must not outlive the page.
    if (m_nextFailureHost)
        m_nextFailureHost->withdraw(m_nextFailureMessage);
    if (m_routeSubscribed)
        appRouteObserver().unsubscribe(this);
    m_tick.stop();
    // The stop queued below changes the service's state, which this page must no longer react to.
    if (m_audio)
        disconnect(m_audio, nullptr, this, nullptr);
    try {
        // Asks canFinalize and not isCurrent, since this is the closing save. Without loaded
        // verses there is no position worth storing.
        if (m_load && m_lease && m_lease->canFinalize()) {
            storeLiveElapsed();
            saveProgressNow({.finalize = true});
        }
    } catch (const std::exception& error) {
        // close also runs from the destructor, where an escaping exception would end the program,
        // so a failed save is just logged.
        qCWarning(lcServices) << "zuzedude final save failed:" << errorText(error);
    }
    if (m_playback) {
        // The session moves into the coroutine's parameter and so lives until its stop has
        // finished, although the page may be gone by then. As a capture it would die with the
        // temporary lambda.
        spawn([](std::unique_ptr<ZuzedudePlaybackSession> session) -> QCoro::Task<> {
            try {
                co_await session->close();
            } catch (...) {
            }
        }(std::move(m_playback)), "zuzedude playback close");
    }
    if (m_recordingService) {
        // The recorder is handed over in the same way and outlives the page until dispose
        // completes.
        spawn([](std::unique_ptr<ZuzedudeRecordingService> service) -> QCoro::Task<> {
            try {
                co_await service->dispose();
            } catch (...) {
            }
        }(std::move(m_recordingService)), "zuzedude recorder dispose");
    }
}

GameRouteLease* ZuzedudePracticeScreen::lease() const
{
    return m_lease.get();
}

bool ZuzedudePracticeScreen::isActive() const
{
    // The boundary around the page takes it down once its lease is stale; the page checks its own.
    if (m_closing || !isGameWidgetMounted(this))
        return false;
    GameRouteLease* current = lease();
    if (!current)
        return false;
    // A lease check that throws counts as inactive, so callers can treat this method as a plain
    // yes or no.
    try {
        return current->isCurrent();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "zuzedude lease check failed:" << errorText(error);
        return false;
    }
}

std::unique_ptr<GameSession> ZuzedudePracticeScreen::newActivitySession() const
{
    GameSession::Options options;
    options.difficulty = 1;
    options.activeLanguages = m_game.languages;
    if (m_services.isRegistered<ScoreSnapshotRepository>()) {
        try {
            // A stale snapshot leaves the score context unset instead of keeping the page from
            // opening.
            options.scoreContext = m_services.get<ScoreSnapshotRepository>().currentContext();
        } catch (const StaleScoreSnapshot&) {
        }
    }
    if (m_services.isRegistered<ScoreConsumerPolicy>())
        if (auto* policy = m_services.find<ScoreConsumerPolicy>())
            options.scoreOperation = policy->captureOperation();
    // The session's scoring buffer is shared and can be held by a coroutine after the page has
    // gone, so the guard holds a QPointer and refuses the write once page or lease is no longer
    // current.
    QPointer<const ZuzedudePracticeScreen> self(this);
    options.scoringWriteGuard = [self] {
        if (!self || !self->lease() || !self->lease()->isCurrent())
            throw StaleScoreSnapshot();
    };
    options.clock = m_clock;
    return std::make_unique<GameSession>(m_game, m_origin, std::move(options));
}

void ZuzedudePracticeScreen::bindAudio()
{
    if (!m_audio)
        return;
    QPointer<ZuzedudePracticeScreen> self(this);
    // This test is asked again before each queued command, so a command requested by a page that
    // has since closed does not run.
    m_playback = std::make_unique<ZuzedudePlaybackSession>(m_audio.data(), [self] { return self && self->isActive(); });
    // Recorded now so that the first change is compared with the real state; a service already
    // playing would otherwise have its first stop misread.
    m_lastAudioState = m_audio->state();
    m_effectiveRate = m_audio->effectivePlaybackSpeed();
    connect(m_audio, &ChangeNotifier::changed, this, &ZuzedudePracticeScreen::handleAudioStateChanged);
}

void ZuzedudePracticeScreen::subscribeRoute()
{
    // Called from scope changes and from the start of loading. The flag prevents a double
    // subscription, and a missing route leaves it unset for a later try.
    if (m_routeSubscribed)
        return;
    Navigator* navigator = Navigator::of(this);
    const Route* route = navigator ? navigator->routeOf(this) : nullptr;
    if (!route)
        return;
    appRouteObserver().subscribe(this, route);
    m_routeSubscribed = true;
}

void ZuzedudePracticeScreen::showSnack(const QString& text) const
{
    if (SnackBarHost* host = SnackBarHost::of(this))
        host->showMessage(text);
}

void ZuzedudePracticeScreen::buildViews()
{
    // The views take the theme's colours when they are made: a new theme makes them again.
    m_builtScheme = AppTheme::active().scheme.surface;
    // Null on the first build, where delete does nothing. On a rebuild the deleted widgets leave
    // their layouts, so the new ones take their places.
    delete m_header;
    delete m_passageView;
    delete m_controls;
    m_header = new ZuzedudePracticeHeader(m_practiceView);
    m_passageView = new ZuzedudeHebrewPassageView(m_practiceView);
    m_practiceLayout->addWidget(m_header);
    m_practiceLayout->addWidget(m_passageView, 1);
    m_controls = new ZuzedudePracticeControls(this);
    // The controls sit outside the stack, so they stay in view while loading and on failure.
    m_column->addWidget(m_controls);
    connect(m_controls, &ZuzedudePracticeControls::primaryRequested, this, &ZuzedudePracticeScreen::handlePrimaryAction);
    connect(m_controls, &ZuzedudePracticeControls::skipRequested, this,
            &ZuzedudePracticeScreen::advanceToNextVerseAndPlay);
    connect(m_controls, &ZuzedudePracticeControls::restartRequested, this,
            &ZuzedudePracticeScreen::restartOrPreviousVerse);
    connect(m_controls, &ZuzedudePracticeControls::slowRequested, this, &ZuzedudePracticeScreen::toggleSlowerPlayback);
    // True when the views are rebuilt after loading: the new passage view starts empty and needs
    // its verses and current index again.
    if (m_load) {
        m_passageView->setPassage(m_passage, m_load->wordsByVerse);
        m_passageView->setVerseIndex(m_position.verseIndex());
        m_passageView->scrollToActiveVerse(false);
    }
}

void ZuzedudePracticeScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme switch blends the palette over a few frames; the views are made again once it has
    // settled (made mid-way, their style sheets would keep a colour of the blend).
    if (event->type() != QEvent::PaletteChange || m_closing)
        return;
    if (!m_restyle) {
        // One reusable timer, restarted by each palette change, so the rebuild comes after 120 ms
        // without a further one.
        m_restyle = new QTimer(this);
        m_restyle->setSingleShot(true);
        m_restyle->setInterval(120);
        connect(m_restyle, &QTimer::timeout, this, [this] {
            // Palette changes that leave the surface colour as it was need no new views.
            if (AppTheme::active().scheme.surface == m_builtScheme || m_closing)
                return;
            buildViews();
            // The new header and controls hold no values until refresh supplies them.
            refresh();
        });
    }
    m_restyle->start();
}

// ---- position

double ZuzedudePracticeScreen::baseSpeed() const
{
    auto* display = m_services.find<DisplaySettings>();
    const double speed = display ? display->audioPlaybackSpeed() : 1.0;
    // A zero or negative setting falls back to normal speed.
    return speed > 0 ? speed : 1.0;
}

double ZuzedudePracticeScreen::currentAudioProgressRate() const
{
    // The speed the player honours (MP3 plays at 1.0 whatever was asked), not the one asked for.
    return m_effectiveRate > 0 ? m_effectiveRate : 1.0;
}

void ZuzedudePracticeScreen::storeLiveElapsed()
{
    // Also does nothing while the live clock is stopped, so callers need not check whether audio
    // is playing.
    if (m_load)
        m_position.storeLiveElapsed(m_clock(), currentAudioProgressRate());
}

QString ZuzedudePracticeScreen::currentReferenceLabel() const
{
    if (m_passage.verses.isEmpty())
        return m_passage.label();
    // The index is bounded by the loaded durations and not by this list, hence the clamp before
    // indexing.
    const int index = std::clamp(m_position.verseIndex(), 0, int(m_passage.verses.size()) - 1);
    return m_passage.verses[index].label();
}

VerseAudioMetadata ZuzedudePracticeScreen::recordingMetadata(const QString& path) const
{
    return VerseAudioMetadata{QStringLiteral("zuzedude.recording.") + m_passage.label(), 0, {}, path};
}

QString ZuzedudePracticeScreen::stateLabel() const
{
    ZuzedudeControlsState s;
    s.audio = m_audio ? m_audio->state() : AudioPlaybackState::idle;
    s.recording = m_recording;
    s.listeningBack = m_listeningBack;
    s.readyToRecord = m_position.readyToRecord();
    s.completed = m_completed;
    s.totalPositionMs = m_load ? m_position.totalPositionMs() : 0;
    return zuzedudeStateLabel(s);
}

// ---- view

void ZuzedudePracticeScreen::showBody()
{
    // The order matters: a reload hides an earlier failure, and a failure hides the practice view.
    // If none applies, the page shown stays.
    if (m_loading)
        m_stack->setCurrentWidget(m_loadingView);
    else if (m_loadFailure)
        m_stack->setCurrentWidget(m_failureView);
    else if (m_load)
        m_stack->setCurrentWidget(m_practiceView);
}

void ZuzedudePracticeScreen::refresh()
{
    if (m_closing)
        return;
    ZuzedudeControlsState s;
    s.audio = m_audio ? m_audio->state() : AudioPlaybackState::idle;
    s.busy = m_busy;
    s.slow = m_slow;
    s.recording = m_recording;
    s.listeningBack = m_listeningBack;
    s.readyToRecord = m_position.readyToRecord();
    // The page's flag says a verse was started, the service's state that it is sounding. Both are
    // needed, because the flag stays set until haltLiveClock clears it.
    s.bibleAudioPlaying = m_bibleAudioPlaying && s.audio == AudioPlaybackState::playing;
    s.hasNextVerse = m_load && m_position.hasNextVerse();
    s.canRestart = m_position.canRestart();
    s.completed = m_completed;
    s.totalPositionMs = m_load ? m_position.totalPositionMs() : 0;
    m_controls->setState(s);
    if (m_load) {
        // Shown against totalMs, which is at least 1 even for a passage without lengths.
        m_header->setValues(m_passage.label(), zuzedudeStateLabel(s), s.totalPositionMs, m_position.totalMs());
        m_passageView->setVerseIndex(m_position.verseIndex());
    }
    showBody();
}

void ZuzedudePracticeScreen::scrollToActiveVerse()
{
    if (m_load && isActive())
        m_passageView->scrollToActiveVerse();
}

void ZuzedudePracticeScreen::startProgressTimer()
{
    m_tick.start();
}

void ZuzedudePracticeScreen::tick()
{
    // A page that has become inactive ends its own ticking instead of saving on.
    if (!isActive()) {
        m_tick.stop();
        return;
    }
    // The estimate comes first, because the display and the save below both read the position it
    // updates.
    storeLiveElapsed();
    refresh();
    // Each save takes the practice time since the last one and lets the clock run on while audio
    // plays, so an abrupt end loses about one tick at most.
    saveProgressNow({});
    scrollToActiveVerse();
}

// ---- loading

void ZuzedudePracticeScreen::startLoad()
{
    // Once the page is on the navigator: the load's guard and the route observer need it there.
    m_loading = true;
    // The page can be deleted before the timer fires or while the load is suspended. The QPointer
    // becomes null then, and the coroutine can notice.
    QPointer<ZuzedudePracticeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->subscribeRoute();
        spawn(load(self, false), "zuzedude load");
    });
}

// Static with a QPointer, like the other coroutines that take self: after each suspension the page
// may be gone, so self is tested again before it is used.
QCoro::Task<> ZuzedudePracticeScreen::load(QPointer<ZuzedudePracticeScreen> self, bool playWhenLoaded)
{
    // A later load raises the number, and an earlier one that finishes afterwards sees the
    // mismatch and drops its result.
    const int generation = ++self->m_loadGeneration;
    self->m_loading = true;
    self->m_load.reset();
    self->m_loadFailure.reset();
    self->refresh();
    std::optional<QString> failure;
    std::optional<ZuzedudePracticeLoadResult> result;
    try {
        const GameLoadGuard guard([self] { return self && self->isActive(); },
                                  scoreSnapshotGuardOptions(self->m_services));
        // Local copies remain valid through the suspension, even if the page goes or takes another
        // passage meanwhile.
        std::shared_ptr<BibleAudioService> audio = self->m_bibleAudio;
        const ZuzedudePassage passage = self->m_passage;
        result = co_await loadZuzedudePractice(audio, self->m_bible, passage, guard);
        // Runs detached, so the passage does not wait for it. The arguments are parameters because
        // a coroutine copies those into its frame, whereas captures would vanish with the
        // temporary lambda.
        spawn([](std::shared_ptr<BibleAudioService> a, int book, int chapter) -> QCoro::Task<> {
            try {
                co_await a->prefetchAroundVerse(book, chapter);
            } catch (...) {
                // A pre-fetch is a courtesy; the passage plays without it.
            }
        }(audio, passage.bookId, passage.chapter), "zuzedude prefetch");
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // The checks come before any member is touched, failure or not; self may be null here.
    if (!self || self->m_closing || generation != self->m_loadGeneration)
        co_return;
    self->m_loading = false;
    if (failure) {
        self->m_loadFailure = failure;
        self->m_failureText->setText(*failure);
        self->refresh();
        co_return;
    }
    // The lengths are known only now, so this is where the stored passage position is split into
    // verse and offset.
    self->m_position = ZuzedudePracticePosition(result->durations(), self->m_passage.positionMs);
    self->m_load = std::move(result);
    self->m_passageView->setPassage(self->m_passage, self->m_load->wordsByVerse);
    self->refresh();
    QPointer<ZuzedudePracticeScreen> page = self;
    // Scrolls one event-loop turn later, after refresh has brought the practice view forward.
    QTimer::singleShot(0, self.data(), [page] {
        if (page)
            page->scrollToActiveVerse();
    });
    // Asked for when study mode moves on; the first load of a page waits for the learner.
    if (playWhenLoaded && self->isActive())
        co_await playCurrentVerse(self, true);
}

// ---- the learner's controls

void ZuzedudePracticeScreen::handlePrimaryAction()
{
    // A tap during a running command is dropped, not queued.
    if (!m_audio || !m_load || m_busy || !isActive())
        return;
    spawn(primaryAction(this), "zuzedude primary action");
}

QCoro::Task<> ZuzedudePracticeScreen::primaryAction(QPointer<ZuzedudePracticeScreen> self)
{
    // The first matching state decides. Recording leads to listening back, a sounding verse leads
    // to recording, interrupted listening leads to recording again, a waiting segment is recorded,
    // and otherwise a verse is played.
    if (self->m_recording) {
        co_await stopRecordingIfNeeded(self);
        if (self && self->isActive())
            co_await playLatestRecording(self);
        co_return;
    }
    if (self->m_audio->state() == AudioPlaybackState::playing && self->m_bibleAudioPlaying) {
        co_await beginRecordingFromBiblePlayback(self);
        co_return;
    }
    // Listening was cut short, so the learner records again. A segment that is still ready is kept
    // by toggleRecording, so the new take covers the same stretch.
    if (self->m_listeningBack) {
        co_await stopPlaybackForSideAction(self);
        if (self && self->isActive())
            co_await toggleRecording(self);
        co_return;
    }
    // Reached, for instance, after a verse has played to its end: stopAtVerseBoundary leaves its
    // last stretch waiting to be recorded.
    if (self->m_position.readyToRecord() && self->m_position.segment()) {
        co_await toggleRecording(self);
        co_return;
    }
    // Comes after the recording cases, so the last segment of a finished passage can still be
    // recorded before the passage starts over.
    if (self->m_completed) {
        self->m_position.startOver();
        self->m_completed = false;
    }
    // At the verse's end there is nothing left to resume, so the next verse is played.
    if (self->m_position.atCurrentVerseEnd())
        co_await advance(self);
    else
        co_await playCurrentVerse(self, false);
}

void ZuzedudePracticeScreen::advanceToNextVerseAndPlay()
{
    if (!m_load || m_busy || !isActive())
        return;
    spawn(advance(this), "zuzedude skip");
}

QCoro::Task<> ZuzedudePracticeScreen::advance(QPointer<ZuzedudePracticeScreen> self)
{
    if (!self->m_load)
        co_return;
    if (self->m_position.hasNextVerse()) {
        co_await goToNextVerse(self);
    } else {
        // The last verse plays again from its start.
        self->m_position.resetVerse();
        self->m_completed = false;
        self->refresh();
    }
    // Passing false still starts at the beginning: both paths set the landmark to 0, and beginPlay
    // limits 0 - 350 to 0.
    if (self && self->isActive())
        co_await playCurrentVerse(self, false);
}

void ZuzedudePracticeScreen::restartOrPreviousVerse()
{
    if (!m_load || m_busy || !isActive())
        return;
    spawn(restart(this), "zuzedude restart");
}

QCoro::Task<> ZuzedudePracticeScreen::restart(QPointer<ZuzedudePracticeScreen> self)
{
    // Recording and audio are stopped before the position changes. stopRecordingIfNeeded counts
    // the recording, and halting the clock adds its last stretch to the old position, which the
    // move then discards.
    co_await stopRecordingIfNeeded(self);
    if (!self || !self->isActive())
        co_return;
    co_await stopPlaybackForSideAction(self);
    if (!self || !self->isActive())
        co_return;
    self->m_position.restartOrPreviousVerse(self->m_clock());
    self->m_completed = false;
    self->refresh();
    co_await self->saveProgress({});
    if (self)
        self->scrollToActiveVerse();
}

QCoro::Task<> ZuzedudePracticeScreen::goToNextVerse(QPointer<ZuzedudePracticeScreen> self)
{
    if (self->m_busy || !self->m_load || !self->m_position.hasNextVerse())
        co_return;
    co_await stopRecordingIfNeeded(self);
    if (!self || !self->isActive())
        co_return;
    co_await stopPlaybackForSideAction(self);
    if (!self || !self->isActive())
        co_return;
    // Saved before the move so that the practice time is stored with the verse it was spent on.
    co_await self->saveProgress({});
    if (!self || !self->isActive())
        co_return;
    self->m_position.goToNextVerse();
    self->m_completed = false;
    self->refresh();
    // The save above emptied the practice clock, so this one adds no time; it stores the new
    // verse's reference and position.
    co_await self->saveProgress({});
    if (self)
        self->scrollToActiveVerse();
}

void ZuzedudePracticeScreen::toggleSlowerPlayback()
{
    if (!m_audio || m_busy || !isActive())
        return;
    // Flipped and shown at once, before the service has taken the new speed.
    m_slow = !m_slow;
    refresh();
    spawn(applySpeed(this), "zuzedude speed");
}

QCoro::Task<> ZuzedudePracticeScreen::applySpeed(QPointer<ZuzedudePracticeScreen> self)
{
    const double speed = self->requestedSpeed();
    // The estimate up to now ran at the old speed.
    self->storeLiveElapsed();
    co_await zuzedudeRun(*self->m_playback, [speed](AudioPlaybackService& audio) { return audio.setPlaybackSpeed(speed); });
    // Read back after the command, because the service may honour a speed other than the requested
    // one.
    if (self && self->m_audio)
        self->m_effectiveRate = self->m_audio->effectivePlaybackSpeed();
}

// ---- verse audio

QCoro::Task<> ZuzedudePracticeScreen::playCurrentVerse(QPointer<ZuzedudePracticeScreen> self, bool fromStart)
{
    if (!self->m_load || self->m_load->verseAudio.isEmpty() || !self->m_audio)
        co_return;
    self->m_busy = true;
    self->refresh();
    try {
        // Stopping a sounding verse causes the same change from playing to stopped as its natural
        // end. This flag keeps handleAudioStateChanged from taking it for one.
        self->m_commandInFlight = true;
        co_await zuzedudeRun(*self->m_playback, [](AudioPlaybackService& audio) { return audio.stop(); });
        if (!self || !self->isActive()) {
            if (self) {
                // This exit skips the shared ending below, so both flags are cleared here; left
                // set, m_busy would block the controls.
                self->m_commandInFlight = false;
                self->m_busy = false;
            }
            co_return;
        }
        self->m_commandInFlight = false;
        const int64_t start = self->m_position.beginPlay(fromStart, self->m_clock());
        // beginPlay has started the estimate, but the player is not running yet. Stopping the
        // clock here keeps the start-up delay out of the position.
        self->m_position.stopLiveClock();
        self->m_listeningBack = false;
        const double speed = self->requestedSpeed();
        co_await zuzedudeRun(*self->m_playback, [speed](AudioPlaybackService& audio) { return audio.setPlaybackSpeed(speed); });
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        self->m_effectiveRate = self->m_audio->effectivePlaybackSpeed();
        // A copy, because the queued command may run after m_load has been replaced.
        const VerseAudioMetadata clip = self->m_load->verseAudio[self->m_position.verseIndex()];
        co_await zuzedudeRun(*self->m_playback, [clip, start](AudioPlaybackService& audio) {
            return audio.playVerse(clip, std::chrono::milliseconds(start));
        });
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // Set once playVerse has completed, so a start that failed is not treated as a sounding
        // verse.
        self->m_bibleAudioPlaying = true;
        self->m_completed = false;
        // Read afresh: the clock reading passed to beginPlay predates the two commands above.
        const UtcTime now = self->m_clock();
        self->m_position.startLiveClock(now);
        self->m_position.startPracticeActivity(now);
        self->startProgressTimer();
        self->scrollToActiveVerse();
    } catch (const StaleScoreSnapshot&) {
        // The page has gone or moved on: nothing to tell.
    } catch (const std::exception& error) {
        if (self) {
            self->m_bibleAudioPlaying = false;
            if (self->isActive())
                self->showSnack(QStringLiteral("Unable to play ZUZEDUDE audio: ") + errorText(error));
        }
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so a failed play does not leave the controls
    // blocked or later verse ends ignored.
    self->m_commandInFlight = false;
    self->m_busy = false;
    self->refresh();
}

void ZuzedudePracticeScreen::handleAudioStateChanged()
{
    if (!m_audio || m_closing)
        return;
    const AudioPlaybackState previous = m_lastAudioState;
    const AudioPlaybackState current = m_audio->state();
    // Stored before the activity check, so that the next change is compared with the state really
    // seen last.
    m_lastAudioState = current;
    if (!isActive())
        return;
    const bool ended = previous == AudioPlaybackState::playing && current == AudioPlaybackState::stopped;
    // Tested before the verse case, since a recording goes through the same audio service and ends
    // with the same change.
    if (ended && m_listeningBack) {
        // Cleared before the save, which thereby takes the listening time and leaves the practice
        // clock stopped.
        m_listeningBack = false;
        // Once the take has been heard, the next primary action plays on instead of recording the
        // segment again.
        m_position.setReadyToRecord(false);
        // Heard to its end: one replay, and the listening time joins the practice total.
        saveProgressNow({.replayIncrement = m_commandInFlight ? 0 : 1});
        refresh();
    } else if (ended && m_bibleAudioPlaying && !m_commandInFlight) {
        spawn(stopAtVerseBoundary(this), "zuzedude verse end");
    } else {
        refresh();
    }
    emit refreshed();
}

QCoro::Task<> ZuzedudePracticeScreen::stopAtVerseBoundary(QPointer<ZuzedudePracticeScreen> self)
{
    if (!self->m_load)
        co_return;
    // Halting comes first. reachVerseEnd then replaces the estimate with the verse's known end,
    // and the segment is built up to that point; in another order it would end at the estimate.
    self->haltLiveClock();
    self->m_position.reachVerseEnd();
    self->m_position.setLandmarkSegmentForCurrentPosition();
    const bool last = self->m_position.verseIndex() >= self->m_position.verseCount() - 1;
    co_await self->saveProgress({.completed = last});
    if (!self || !self->isActive())
        co_return;
    // Set after the save, which can suspend while scoring progress is flushed.
    self->m_completed = last;
    self->refresh();
    if (self->m_completed && self->m_studyMode)
        co_await prepareNextPassage(self);
}

void ZuzedudePracticeScreen::haltLiveClock()
{
    // The remaining time is added before the anchor is cleared; the other way round, what had
    // played since the last tick would be lost. Practice time is untouched and goes into the next
    // save.
    storeLiveElapsed();
    m_position.stopLiveClock();
    m_bibleAudioPlaying = false;
    m_tick.stop();
}

QCoro::Task<> ZuzedudePracticeScreen::stopPlaybackForSideAction(QPointer<ZuzedudePracticeScreen> self)
{
    self->haltLiveClock();
    co_await stopAudio(self);
}

QCoro::Task<> ZuzedudePracticeScreen::stopAudio(QPointer<ZuzedudePracticeScreen> self)
{
    if (!self->m_audio)
        co_return;
    // The stop the page commands is no verse end.
    self->m_commandInFlight = true;
    try {
        co_await zuzedudeRun(*self->m_playback, [](AudioPlaybackService& audio) { return audio.stop(); });
    } catch (...) {
        // A flag left set would make the page ignore the next real verse end.
        if (self)
            self->m_commandInFlight = false;
        throw;
    }
    if (!self)
        co_return;
    // Cleared once the stop is done. haltLiveClock covers verse playback only, so a recording
    // being played is ended here.
    self->m_listeningBack = false;
    self->m_commandInFlight = false;
}

void ZuzedudePracticeScreen::stopPlayback()
{
    if (!isActive())
        return;
    spawn(stopForLeaving(this), "zuzedude stop");
}

QCoro::Task<> ZuzedudePracticeScreen::stopForLeaving(QPointer<ZuzedudePracticeScreen> self)
{
    // Takes the final position while the audio still sounds; the stop itself may have to wait in
    // the queue.
    self->haltLiveClock();
    if (self->m_recording && self->m_recordingService) {
        // Cut short: it stays the latest recording but is not counted.
        const std::optional<QString> path = co_await self->m_recordingService->stop();
        if (!self)
            co_return;
        // Cleared before the save so that the practice clock does not run on because of the
        // recording.
        self->m_recording = false;
        // A stop that returns no path falls back to the recorder's last known one.
        self->m_latestRecording = path ? path : self->m_recordingService->latestPath();
    }
    co_await self->saveProgress({});
    if (!self)
        co_return;
    co_await stopAudio(self);
    if (self)
        self->refresh();
}

// ---- recording

QCoro::Task<> ZuzedudePracticeScreen::beginRecordingFromBiblePlayback(QPointer<ZuzedudePracticeScreen> self)
{
    // Brings the position up to now before the segment is cut. toggleRecording halts again later,
    // which moves nothing because the anchor is gone.
    self->haltLiveClock();
    // The segment runs from the previous landmark to where the learner stopped.
    self->m_position.setLandmarkSegmentForCurrentPosition();
    co_await self->saveProgress({});
    if (self && self->isActive())
        co_await toggleRecording(self);
}

QCoro::Task<> ZuzedudePracticeScreen::toggleRecording(QPointer<ZuzedudePracticeScreen> self)
{
    if (self->m_busy)
        co_return;
    if (self->m_recording) {
        // Also used as a stop. The branch lies before m_busy is set, so stopping does not mark the
        // page busy.
        co_await stopRecordingIfNeeded(self);
        co_return;
    }
    self->m_busy = true;
    self->refresh();
    try {
        // Audio is stopped before the recorder starts, so the verse does not play into the take.
        co_await stopPlaybackForSideAction(self);
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        co_await self->saveProgress({});
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // Keeps a segment that is ready and cuts a new one otherwise. Repeating a take therefore
        // uses the same segment id.
        if (!self->m_position.segment() || !self->m_position.readyToRecord())
            self->m_position.setLandmarkSegmentForCurrentPosition();
        // The reference is used up before the next suspension, so a later change of m_passage
        // cannot leave it dangling.
        const ZuzedudeVerseRef& ref = self->m_passage.verses[self->m_position.verseIndex()];
        const QString segmentId = self->m_position.recordingSegmentId(ref.bookAbbrev, ref.chapter, ref.verse);
        // The recorder receives a test it can call after the page has gone; the QPointer then
        // makes it answer false.
        QPointer<ZuzedudePracticeScreen> page = self;
        const QString path =
            co_await self->m_recordingService->start([page] { return page && page->isActive(); }, segmentId);
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // Started once the recorder is running, so a failed start adds no practice time.
        self->m_position.startPracticeActivity(self->m_clock());
        self->m_recording = true;
        self->m_latestRecording = path;
    } catch (const StaleScoreSnapshot&) {
    } catch (const std::exception& error) {
        if (self && self->isActive())
            self->showSnack(QStringLiteral("Unable to record ZUZEDUDE practice: ") + errorText(error));
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
}

QCoro::Task<> ZuzedudePracticeScreen::stopRecordingIfNeeded(QPointer<ZuzedudePracticeScreen> self)
{
    // Callers use this without checking first; with no recording under way nothing is saved or
    // counted.
    if (!self->m_recording || !self->m_recordingService)
        co_return;
    const std::optional<QString> path = co_await self->m_recordingService->stop();
    if (!self)
        co_return;
    // Cleared first, so the save takes the recording's time and does not restart the clock.
    self->m_recording = false;
    self->m_latestRecording = path ? path : self->m_recordingService->latestPath();
    co_await self->saveProgress({.recordIncrement = 1});
    if (self)
        self->refresh();
}

QCoro::Task<> ZuzedudePracticeScreen::playLatestRecording(QPointer<ZuzedudePracticeScreen> self)
{
    if (self->m_busy || !self->m_audio || !self->m_latestRecording || self->m_latestRecording->trimmed().isEmpty())
        co_return;
    // The file can have disappeared since it was recorded. The stale path is dropped, so the next
    // attempt ends at the check above.
    if (!QFileInfo::exists(*self->m_latestRecording)) {
        self->m_latestRecording.reset();
        self->refresh();
        self->showSnack(QStringLiteral("No ZUZEDUDE recording is available."));
        co_return;
    }
    self->m_busy = true;
    self->refresh();
    try {
        co_await stopPlaybackForSideAction(self);
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // The learner's own voice always plays at its own speed.
        co_await zuzedudeRun(*self->m_playback, [](AudioPlaybackService& audio) { return audio.setPlaybackSpeed(1.0); });
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // Set after the stop, which clears it, and before the clip starts, so that even a very
        // short take is recognised as listening back when it ends.
        self->m_listeningBack = true;
        const VerseAudioMetadata clip = self->recordingMetadata(*self->m_latestRecording);
        co_await zuzedudeRun(*self->m_playback, [clip](AudioPlaybackService& audio) { return audio.playVerse(clip); });
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // The listening time runs from here. No tick is started for it; the save at the end of the
        // clip collects it.
        self->m_position.startPracticeActivity(self->m_clock());
    } catch (const StaleScoreSnapshot&) {
    } catch (const std::exception& error) {
        if (self) {
            self->m_listeningBack = false;
            if (self->isActive())
                self->showSnack(QStringLiteral("Unable to play ZUZEDUDE recording: ") + errorText(error));
        }
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
}

// ---- saving

QCoro::Task<> ZuzedudePracticeScreen::saveProgress(SaveOptions options)
{
    // A closing save asks whether the lease may still be finalised, any other whether the page is
    // active. isActive would refuse each save once closing has begun.
    if (!m_load || (options.finalize ? !(lease() && lease()->canFinalize()) : !isActive()))
        co_return;
    // The assessment is tied to completing the passage and to a word with a Strong's key. Without
    // such a word only the totals are saved.
    if (options.completed && !options.finalize && m_anchor && m_anchor->strongsKey) {
        DeckAssessmentOptions deck;
        deck.assisted = true;
        recordDeckAssessment(GameHookContext{m_services, this}, false, zuzedudeAnchorLanguage(*m_anchor),
                             m_passage.label(), *m_session, LanguageSkill::reading, *m_anchor->strongsKey, deck);
        QPointer<ZuzedudePracticeScreen> self(this);
        // Shared ownership keeps the buffer alive through the flush, even if the page and its
        // session go meanwhile.
        std::shared_ptr<ScoringSessionBuffer> buffer = m_session->scoringShared();
        co_await buffer->flushLocalProgress();
        // A page that has become inactive during the flush writes no totals here; close does its
        // own final save when the lease allows.
        if (!self || !self->isActive())
            co_return;
    }
    // Read and written with nothing in between: an older save never lands over a newer one.
    saveProgressNow(options);
}

void ZuzedudePracticeScreen::saveProgressNow(SaveOptions options)
{
    if (!m_load || m_lastPassageKey.isEmpty() || m_practiceStateKey.isEmpty())
        return;
    if (!options.finalize && !isActive())
        return;
    const UtcTime now = m_clock();
    ZuzedudeProgressStep step;
    step.referenceLabel = currentReferenceLabel();
    // Reading the practice time also empties or restarts its clock, so it happens once per save. A
    // clock started 1500 ms ago yields 1500 and, with audio, recording or listening still on,
    // begins again at now.
    step.elapsedMs =
        m_position.consumePracticeActivityMs(now, m_bibleAudioPlaying || m_recording || m_listeningBack);
    step.recordIncrement = options.recordIncrement;
    step.replayIncrement = options.replayIncrement;
    step.completed = options.completed;
    step.now = now;
    saveZuzedudeProgress(Preferences::shared(), m_lastPassageKey, m_practiceStateKey,
                         m_passage.copyWith(m_position.totalPositionMs()), step);
}

// ---- study mode

QCoro::Task<> ZuzedudePracticeScreen::prepareNextPassage(QPointer<ZuzedudePracticeScreen> self)
{
    // Keeps a Retry from starting a second run while one is under way.
    if (!self->isActive() || self->m_preparingNext)
        co_return;
    self->m_preparingNext = true;
    try {
        std::shared_ptr<ScoringSessionBuffer> buffer = self->m_session->scoringShared();
        // Pending scoring progress is written before the session is completed and later replaced.
        co_await buffer->flushLocalProgress();
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        if (self->m_services.isRegistered<PlayResultService>()) {
            std::shared_ptr<PlayResultService> results = self->m_services.getShared<PlayResultService>();
            co_await self->m_session->completeStudySession([results](std::shared_ptr<const GameResult> result) -> QCoro::Task<> {
                co_await results->saveResult(std::move(result));
            });
            if (!self || !self->isActive())
                throw StaleScoreSnapshot();
        }
        // Reported like any other failure below, with a message and a Retry.
        if (!self->m_nextPassage)
            throw UserFacingError(QStringLiteral("No next passage is available."));
        ZuzedudeNextPassage next = co_await self->m_nextPassage();
        if (!self || !self->isActive())
            throw StaleScoreSnapshot();
        // Replaced only after the next passage has arrived, so a failure before this point leaves
        // the finished passage on the page. Anchor and session change with it, so later
        // assessments belong to the new passage.
        self->m_passage = std::move(next.passage);
        self->m_anchor = std::move(next.anchor);
        self->m_session = self->newActivitySession();
        self->m_completed = false;
        // An empty position has no verses, so nothing of the old one shows until load builds the
        // new one.
        self->m_position = ZuzedudePracticePosition();
        co_await load(self, true);
    } catch (const StaleScoreSnapshot&) {
    } catch (const std::exception& error) {
        if (self && self->isActive()) {
            const QString text = QStringLiteral("Unable to prepare the next passage: ") + errorText(error);
            // The message can still be on screen after the page has gone, so its Retry holds a
            // QPointer and then does nothing.
            QPointer<ZuzedudePracticeScreen> page = self;
            if (SnackBarHost* host = SnackBarHost::of(self.data())) {
                self->m_nextFailureMessage = host->showMessage(
                    text, std::chrono::milliseconds(-1), SnackBarAction{QStringLiteral("Retry"), [page] {
                        if (page)
                            spawn(prepareNextPassage(page), "zuzedude next passage");
                    }});
                // Kept together with the message's handle so that close can withdraw the message
                // from the host that shows it.
                self->m_nextFailureHost = host;
            }
        }
    }
    // Cleared on success and failure alike; otherwise neither Retry nor the next completion could
    // get past the check at the top.
    if (self)
        self->m_preparingNext = false;
}

} // namespace zyv

#include "moc_zuzedude_practice_screen.cpp"
