/*
 * Carries a song page from its first frame to its exit. The constructor shows a loading message
 * and queues load(), which ends in either an error view or showLoaded(), where the subclass adds
 * its controls through virtual hooks. The coroutines hold the page through a QPointer, because it
 * can be destroyed while they are suspended. Leaving takes two passes: willPop() refuses the first
 * and starts handleBack(), which waits for the subclass to stop its audio, sets m_leaving and asks
 * for the pop again.
 */
#include "games/zadar/zadar_song_page.h"

#include "core/auth/user_profile_controller.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/game_start_error.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zyv {

// ---- stopwatch

ZadarStopwatch::ZadarStopwatch(std::function<int64_t()> now) : m_now(std::move(now)) {}

void ZadarStopwatch::restart()
{
    m_started = m_now();
    m_running = true;
}

void ZadarStopwatch::stop()
{
    // A second stop keeps the first one's time; without this test the elapsed time would grow
    // after the stop.
    if (!m_running)
        return;
    m_stoppedAt = m_now();
    m_running = false;
}

void ZadarStopwatch::reset()
{
    m_running = false;
    m_started = m_stoppedAt = 0;
}

int64_t ZadarStopwatch::elapsedMs() const
{
    // Running, the span ends now; stopped, it ends at the frozen time. Started at 1000 and stopped
    // at 3500, it stays 2500 however late it is asked.
    return (m_running ? m_now() : m_stoppedAt) - m_started;
}

// ---- page

namespace {

std::function<int64_t()> steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Copies of the returned function share one timer, so the page's args and its stopwatch read
    // the same time line.
    return [timer] { return timer->elapsed(); };
}

ZadarPageArgs withDefaults(ZadarPageArgs args)
{
    // Must happen before m_stopwatch is built, since that copies the clock out of m_args. It works
    // because m_args is declared ahead of m_stopwatch in the class.
    if (!args.monotonicMs)
        args.monotonicMs = steadyClock();
    return args;
}

} // namespace

QWidget* guardNestedGameRoute(ServiceContainer& services, QWidget* page)
{
    if (!services.isRegistered<UserProfileController>())
        return page;
    return new GameRouteBoundary(services, page);
}

ZadarSongPage::ZadarSongPage(ZadarPageArgs args, QString modeLabel, QString modeIcon, QWidget* parent)
    : QWidget(parent)
    , m_args(withDefaults(std::move(args)))
    , m_stopwatch(m_args.monotonicMs)
    , m_modeLabel(std::move(modeLabel))
    , m_modeIcon(std::move(modeIcon))
{
    // The shortcuts below need the focus to be on the page or inside it, so the page itself must
    // be able to take it.
    setFocusPolicy(Qt::StrongFocus);
    m_audio = m_args.audio ? m_args.audio : &services().get<AudioPlaybackService>();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(m_args.entry.title, this);
    m_title->setObjectName(QStringLiteral("zadarPageTitle"));
    // The title is song data; plain text keeps characters such as < and & literal.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    // Above the game's own page no pause is reachable: the bar shows the ordinary back arrow.
    m_bar = new GameAppBar(m_title, GameAppBar::Options{}, this);
    column->addWidget(m_bar);
    m_stack = new QStackedLayout;
    m_stack->addWidget(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
    column->addLayout(m_stack, 1);

    // The ticker is only set up here. It runs once a subclass calls startTicker(), at about 62
    // ticks a second.
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kFrameMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });

    // Keys while the page or anything in it has focus; a focused button neither takes Space nor is clicked.
    const auto bind = [this](QKeySequence key, std::function<void()> action) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // A held key triggers its action again and again, so playAction() and stopAction() must
        // bear repeated calls.
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::Key_Space), [this] { playAction(); });
    bind(QKeySequence(Qt::Key_P), [this] { playAction(); });
    bind(QKeySequence(Qt::Key_S), [this] { stopAction(); });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Inactive counts too, so a window that merely loses the foreground to another application
        // also pauses.
        if (state != Qt::ApplicationActive)
            pauseExternally();
    });
    onScopeChanged(this, [this] { subscribeRoute(); });
    QPointer<ZadarSongPage> self(this);
    // Waits one event-loop turn so that the derived class is fully built. A load that finished at
    // once would otherwise call pure virtual hooks such as buildControls() from within this
    // constructor.
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(load(self), "zadar song load");
    });
}

ZadarSongPage::~ZadarSongPage()
{
    // The derived part is already gone here. The flag makes isCurrent() answer false and keeps
    // changeEvent() from calling refresh().
    m_disposed = true;
    if (m_routeSubscribed)
        appRouteObserver().unsubscribe(this);
    m_ticker.stop();
}

void ZadarSongPage::subscribeRoute()
{
    // Scope changes can come more than once, and the first may come before the page has a route.
    // Each call tries again until one subscribes.
    if (m_routeSubscribed)
        return;
    Navigator* navigator = Navigator::of(this);
    const Route* route = navigator ? navigator->routeOf(this) : nullptr;
    // A page wrapped in a GameRouteBoundary is not the widget its route was given, so the search
    // climbs the parents until one of them has a route.
    for (QWidget* up = parentWidget(); !route && navigator && up; up = up->parentWidget())
        route = navigator->routeOf(up);
    if (!route)
        return;
    appRouteObserver().subscribe(this, route);
    m_routeSubscribed = true;
}

void ZadarSongPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ZadarSongPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change during the load needs nothing here, since showLoaded() calls refresh()
    // itself.
    if (event->type() == QEvent::PaletteChange && m_content && !m_disposed)
        refresh();
}

GameRouteLease* ZadarSongPage::lease() const
{
    return GameRouteBoundary::leaseOf(this);
}

bool ZadarSongPage::isCurrent() const
{
    if (m_disposed || !isGameWidgetMounted(this))
        return false;
    GameRouteLease* current = lease();
    try {
        // A page without a lease counts as current. A check that throws counts as not current, so
        // callers hold back when the answer is unknown.
        return !current || current->isCurrent();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "zadar lease check failed:" << errorText(error);
        return false;
    }
}

QCoro::Task<> ZadarSongPage::load(QPointer<ZadarSongPage> self)
{
    // self is used untested here because the caller has just checked it; after the await it must
    // be checked again.
    GameLoadOutcome<ZadarSong> loaded = co_await awaitGameLoad(self->m_args.repository->loadSong(self->m_args.entry));
    if (!self)
        co_return;
    if (loaded.failure) {
        self->m_failure = loaded.failure;
        self->m_stack->addWidget(new GameStartError(self->services(), *self->m_failure, self.data()));
        // Adding to a stack that already shows a widget does not switch to the new one.
        self->m_stack->setCurrentIndex(self->m_stack->count() - 1);
    } else {
        self->m_song = std::move(*loaded.value);
        self->showLoaded();
    }
    emit self->refreshed();
}

void ZadarSongPage::showLoaded()
{
    m_title->setText(m_song->title);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("zadarSongContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    // During this hook the mode button, the chips and the lyrics are still null; buildFooter()
    // runs after all three exist.
    buildControls(column);
    m_modeButton = new AppButton(m_modeLabel, m_modeIcon, AppButton::Style::text, m_content);
    m_modeButton->setObjectName(QStringLiteral("zadarModeButton"));
    m_modeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_modeButton, &QPushButton::clicked, this, [this] { modeAction(); });
    column->addWidget(m_modeButton, 0, Qt::AlignRight);
    m_references = new ZadarReferenceChips(services(), *m_song, m_content);
    column->addWidget(m_references);
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("zadarDivider"));
    column->addWidget(divider);
    m_lyrics = new ZadarLyricsView(m_content);
    m_lyrics->setSong(*m_song);
    column->addWidget(m_lyrics, 1);
    buildFooter(column);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
    // Comes after the widgets are built and before the first refresh(), so a subclass can prepare
    // the state that refresh() displays.
    onSongLoaded();
    refresh();
    setFocus(Qt::OtherFocusReason);
    emit songLoaded();
}

void ZadarSongPage::setPosition(int64_t ms)
{
    // For a song of 90000 ms, 95000 becomes 90000 and -20 becomes 0.
    m_positionMs = m_song ? zadarDisplayPositionMs(*m_song, ms) : 0;
}

void ZadarSongPage::showActiveWord(bool scroll)
{
    if (!m_song || !m_lyrics)
        return;
    // Clamped again because subclasses can write m_positionMs directly, without going through
    // setPosition().
    m_lyrics->setActiveWord(m_song->wordAt(zadarDisplayPositionMs(*m_song, m_positionMs)));
    if (scroll)
        m_lyrics->scrollToActive();
}

void ZadarSongPage::showSnack(const QString& text, std::chrono::milliseconds duration) const
{
    if (SnackBarHost* host = SnackBarHost::of(this))
        host->showMessage(text, duration);
}

void ZadarSongPage::showAudioFailure(const std::exception& error) const
{
    if (!isCurrent())
        return;
    showSnack(QStringLiteral("Could not play ZADAR audio: ") + errorText(error));
}

VerseAudioMetadata ZadarSongPage::audioMetadata(const QString& idPrefix) const
{
    VerseAudioMetadata metadata;
    // Before the load the pack entry supplies the id and the duration is 0; the path comes from
    // the entry either way.
    metadata.id = idPrefix + (m_song ? m_song->songId : m_args.entry.songId);
    metadata.durationMs = m_song ? m_song->audio.durationMs : 0;
    metadata.localPath = m_args.repository->audioFilePath(m_args.entry);
    return metadata;
}

void ZadarSongPage::replaceWith(QWidget* page)
{
    Navigator* navigator = Navigator::of(this);
    // The page passed in is owned from here on: with no navigator to take it, it is deleted, and
    // the caller must not use it afterwards.
    if (!navigator) {
        delete page;
        return;
    }
    // Set before the push, so that a willPop() during the replacement agrees at once and does not
    // start handleBack().
    m_leaving = true;
    QWidget* guarded = guardNestedGameRoute(services(), page);
    spawn(navigator->pushReplacement(
              std::make_unique<Route>(RouteSettings{page->objectName(), {}}, RouteKind::page, guarded)),
          "zadar mode switch");
}

QCoro::Task<bool> ZadarSongPage::willPop()
{
    if (m_leaving)
        co_return true;
    // Further back presses while the audio is stopping are refused without starting a second
    // handleBack().
    if (!m_handlingBack) {
        m_handlingBack = true;
        spawn(handleBack(this), "zadar back");
    }
    co_return false;
}

QCoro::Task<> ZadarSongPage::handleBack(QPointer<ZadarSongPage> self)
{
    // A failed stop is logged and leaving goes on, so an audio error cannot hold the learner on
    // the page.
    try {
        co_await self->stopForLeaving();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "zadar stop before leaving failed:" << errorText(error);
    }
    if (!self)
        co_return;
    // Must be set before the pop is asked for again; otherwise willPop() would refuse it, and
    // m_handlingBack would keep a new attempt from starting.
    self->m_leaving = true;
    // Asked for on a later event-loop turn, outside this coroutine, and the page is checked once
    // more because it may be gone by then.
    QTimer::singleShot(0, self.data(), [self] {
        if (Navigator* navigator = self ? Navigator::of(self.data()) : nullptr)
            spawn(navigator->maybePop(), "zadar leave");
    });
}

} // namespace zyv

#include "moc_zadar_song_page.cpp"
