/*
 * Shows the invitation to create an account at a quiet moment and feeds the prompt controller with
 * learning time. Screens mark themselves as learning, the observer reports which route is on top
 * and whether tracking is paused, and the boundary's ticks credit the time in which the app is
 * active and the learner not idle. The controller hands out a claim, which is answered with
 * accept, later or never. A route's address serves as its id, so the marking and the observer
 * agree on which route is current.
 */
#include "shared/widgets/support_invitation.h"

#include "core/audio/audio_playback_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/support/support_prompt_controller.h"
#include "platform/async/spawn.h"
#include "platform/time/countdown.h"
#include "settings/settings_section.h"
#include "ui/app_frame.h"
#include "ui/service_container.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kSettingsRoute = QStringLiteral("/settings");

struct SupportInvitationTexts {
    QString title;
    QString text;
    QString action;
};

SupportInvitationTexts invitationTexts(SupportInvitation kind)
{
    switch (kind) {
    case SupportInvitation::signup:
        break;
    }
    return {QStringLiteral("Make ZYV your own"),
            QStringLiteral("Enjoying Morrowlark? Create a free account to keep your learning connected across "
                           "devices."),
            QStringLiteral("Create free account")};
}

// Loading counts as busy, since sound may be about to start; without an audio service nothing is
// busy.
bool supportAudioBusy(ServiceContainer& services)
{
    auto* audio = services.find<AudioPlaybackService>();
    if (!audio)
        return false;
    const AudioPlaybackState state = audio->state();
    return state == AudioPlaybackState::playing || state == AudioPlaybackState::loading;
}

bool supportRouteIsCurrent(const QWidget* context)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    const Route* route = navigator ? navigator->routeOf(context) : nullptr;
    return route && navigator->top() == route;
}

bool supportInForeground(const QWidget* context)
{
    auto* boundary = SupportEngagementBoundary::of(context);
    return !boundary || boundary->appResumed();
}

} // namespace

QCoro::Task<> offerSupportInvitation(QWidget* context, bool completedSession)
{
    QPointer<QWidget> screen(context);
    ServiceContainer* services = context ? servicesOf(context) : nullptr;
    SupportPromptController* found = services ? services->find<SupportPromptController>() : nullptr;
    if (!found || supportAudioBusy(*services) || !supportRouteIsCurrent(context))
        co_return;
    // The controller and the screen can go away during a wait, so both are held by guarded
    // pointers, and the conditions above are tested again once a claim arrives.
    QPointer<SupportPromptController> engine(found);
    const std::optional<SupportPromptClaim> claim = co_await engine->safePoint(completedSession);
    if (!claim || !engine)
        co_return;
    if (!screen || !screen->isVisible() || supportAudioBusy(*services) || !supportRouteIsCurrent(screen) ||
        !supportInForeground(screen)) {
        // The claim is answered even though no dialog was shown, so that it does not stay open.
        engine->respond(*claim, QStringLiteral("later"));
        co_return;
    }
    const SupportInvitationTexts texts = invitationTexts(claim->kind);
    const QVariant answered = co_await showAppDialog(
        screen, texts.title, texts.text,
        {{QStringLiteral("Don't show these again"), QStringLiteral("never"), false},
         {QStringLiteral("Not now"), QStringLiteral("later"), false},
         {texts.action, QStringLiteral("accept"), true}},
        QStringLiteral("supportInvitationDialog"));
    if (!engine)
        co_return;
    // Escape, a click outside or the window closing: "later".
    const QString answer = answered.isValid() ? answered.toString() : QStringLiteral("later");
    // Read before respond, which may settle the claim and change the answer.
    const bool owned = engine->ownsClaim(*claim);
    engine->respond(*claim, answer);
    if (!owned || answer != QLatin1String("accept") || !screen)
        co_return;
    Navigator* navigator = Navigator::of(screen);
    if (!navigator)
        co_return;
    SettingsRouteArgs args;
    args.accountAction = AccountSettingsAction::signup;
    co_await navigator->pushNamed(kSettingsRoute, QVariant::fromValue(args));
}

void markSupportLearning(QWidget* screen, bool active)
{
    ServiceContainer* services = screen ? servicesOf(screen) : nullptr;
    SupportPromptController* engine = services ? services->find<SupportPromptController>() : nullptr;
    Navigator* navigator = engine ? Navigator::of(screen) : nullptr;
    const Route* route = navigator ? navigator->routeOf(screen) : nullptr;
    if (!route || navigator->top() != route)
        return;
    const auto id = reinterpret_cast<quintptr>(route);
    if (engine->currentRoute() == id) {
        engine->setLearningActive(active);
        return;
    }
    // The controller's current route is still a different one, so the mark waits for a later pass
    // of the event loop and is dropped if this route is not current by then. Using the screen as
    // context cancels the call if it is destroyed; the route is compared by number, not
    // dereferenced.
    QPointer<SupportPromptController> later(engine);
    QMetaObject::invokeMethod(screen, [later, id, active] {
        if (later && later->currentRoute() == id)
            later->setLearningActive(active);
    }, Qt::QueuedConnection);
}

// ---- boundary ----

SupportEngagementBoundary::SupportEngagementBoundary(ServiceContainer& services, QWidget* child,
                                                     std::unique_ptr<Countdown> tick, Clock clock, QWidget* parent)
    : QWidget(parent), m_services(services), m_tick(tick ? std::move(tick) : std::make_unique<TimerCountdown>()),
      m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("supportEngagementBoundary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Both times start at now, so the first tick credits nothing from before the boundary existed.
    // The clock must be callable, as it is used from here on.
    m_lastInteraction = m_clock();
    m_lastTick = m_lastInteraction;
    m_tick->setOnExpired([this] { this->tick(); });
    m_tick->start(kTickInterval);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &SupportEngagementBoundary::applicationStateChanged);
    if (auto* profile = m_services.find<UserProfileController>()) {
        connect(profile, &ChangeNotifier::changed, this, &SupportEngagementBoundary::followProfile);
        followProfile();
    }
}

SupportEngagementBoundary::~SupportEngagementBoundary()
{
    // The callback holds this, so it is cleared before the tick is stopped; qApp is null when the
    // application object went first.
    m_tick->setOnExpired({});
    m_tick->stop();
    if (qApp)
        qApp->removeEventFilter(this);
}

SupportEngagementBoundary* SupportEngagementBoundary::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* b = qobject_cast<const SupportEngagementBoundary*>(w))
            return const_cast<SupportEngagementBoundary*>(b);
    }
    // A widget can share the window without being below the boundary, so the whole window is
    // searched next.
    return widget && widget->window() ? widget->window()->findChild<SupportEngagementBoundary*>() : nullptr;
}

void SupportEngagementBoundary::followProfile()
{
    auto* profile = m_services.find<UserProfileController>();
    auto* engine = m_services.find<SupportPromptController>();
    if (profile && engine && profile->loaded())
        engine->setProfile(profile->profile());
}

// Keys count wherever the focus is, pointer input only on the boundary or widgets inside it. The
// result is false, so events travel on to their targets.
bool SupportEngagementBoundary::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        m_lastInteraction = m_clock();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)))
            m_lastInteraction = m_clock();
        break;
    }
    default:
        break;
    }
    return false;
}

void SupportEngagementBoundary::applicationStateChanged(Qt::ApplicationState state)
{
    m_appResumed = state == Qt::ApplicationActive;
    // Restarting the interval on each change keeps time spent in the background from being
    // credited after the return.
    m_lastTick = m_clock();
}

void SupportEngagementBoundary::tick()
{
    // Rearmed first, as the early returns below would otherwise end the ticking. The last tick
    // moves on before the checks too, so a skipped interval is lost and not added to the next one.
    m_tick->start(kTickInterval);
    const UtcTime now = m_clock();
    const int64_t elapsedMicros = now.micros() - m_lastTick.micros();
    m_lastTick = now;
    auto* engine = m_services.find<SupportPromptController>();
    if (!engine || !m_appResumed || !engine->learningActive() || engine->trackingPaused())
        return;
    // Whole seconds are compared: if the limit were 60, an idle time of 60.9 seconds would still
    // count and 61 would not.
    if ((now.micros() - m_lastInteraction.micros()) / 1000000 > kIdleSeconds)
        return;
    // A clock that stepped back gives less than zero and is skipped; 2500700 microseconds are
    // recorded as 2500 milliseconds.
    if (elapsedMicros > 0)
        engine->recordActivity(std::chrono::milliseconds(elapsedMicros / 1000));
}

// ---- observer ----

SupportLearningObserver::SupportLearningObserver(SupportPromptController& engine) : m_engine(engine) {}

void SupportLearningObserver::didPush(const Route& route, const Route*)
{
    m_routes.push_back(&route);
    update();
}

void SupportLearningObserver::didPop(const Route& route, const Route*)
{
    // Removes the route wherever it sits, as didRemove shares this. The id is forgotten because a
    // later route could be given the same address.
    m_routes.erase(std::remove(m_routes.begin(), m_routes.end(), &route), m_routes.end());
    m_engine.forgetLearningRoute(reinterpret_cast<quintptr>(&route));
    update();
}

void SupportLearningObserver::didRemove(const Route& route, const Route* previous)
{
    didPop(route, previous);
}

void SupportLearningObserver::didReplace(const Route* newRoute, const Route* oldRoute)
{
    // The new route takes the old one's place in the list, so a replacement below the top leaves
    // the current route as it was.
    const auto it = std::find(m_routes.begin(), m_routes.end(), oldRoute);
    if (it != m_routes.end()) {
        m_engine.forgetLearningRoute(reinterpret_cast<quintptr>(oldRoute));
        if (newRoute)
            *it = newRoute;
        else
            m_routes.erase(it);
    } else if (newRoute && !oldRoute) {
        // A replacement on an empty stack is a push.
        m_routes.push_back(newRoute);
    }
    update();
}

void SupportLearningObserver::update()
{
    const Route* top = m_routes.empty() ? nullptr : m_routes.back();
    m_engine.setCurrentRoute(top ? std::optional<quintptr>(reinterpret_cast<quintptr>(top)) : std::nullopt);
    // Settings pause tracking even when buried under other routes; a modal route does so only on
    // top.
    const bool settingsOpen = std::any_of(m_routes.begin(), m_routes.end(),
                                          [](const Route* r) { return r->name() == kSettingsRoute; });
    m_engine.setTrackingPaused(settingsOpen || (top && top->isModal()));
}

} // namespace zyv

#include "moc_support_invitation.cpp"
