#include "features/play/game_flow/study_help.h"

#include "shared/widgets/app_button.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/navigator.h"
#include "ui/route_observer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

// ---- controller ----

StudyHelpController::StudyHelpController(QObject* parent) : ChangeNotifier(parent) {}
StudyHelpController::~StudyHelpController() = default;

void StudyHelpController::hold()
{
    if (m_disposed || m_held)
        return;
    m_held = true;
    notifyListeners();
}

void StudyHelpController::runOrDefer(std::function<void()> callback)
{
    if (m_disposed || !callback)
        return;
    if (m_held) {
        m_pending.push_back(std::move(callback));
        return;
    }
    callback();
}

void StudyHelpController::resume()
{
    if (m_disposed)
        return;
    m_held = false;
    auto taken = std::move(m_pending);
    m_pending.clear();
    notifyListeners();
    QPointer<StudyHelpController> self(this);
    for (auto& callback : taken) {
        // A callback may end the game, and with it the boundary that owns this controller.
        if (!self || m_disposed)
            return;
        callback();
    }
}

void StudyHelpController::dismissPending()
{
    if (m_disposed)
        return;
    m_pending.clear();
    m_held = false;
    notifyListeners();
}

void StudyHelpController::dispose()
{
    m_disposed = true;
    m_pending.clear();
}

// ---- boundary ----

namespace {

// What a boundary provides below it: its controller when enabled, none in play mode. A disabled
// boundary still provides the empty value, so that it hides an enabled one further up.
class StudyHelpScope final : public WidgetScopeValue {
public:
    StudyHelpScope(QWidget* provider, StudyHelpController* controller)
        : WidgetScopeValue(provider), controller(controller)
    {
    }
    QPointer<StudyHelpController> controller;
};

} // namespace

struct StudyHelpBoundary::Impl final : RouteAware {
    StudyHelpBoundary* boundary = nullptr;
    StudyHelpController* controller = nullptr;
    QWidget* continueBar = nullptr;
    QPointer<Navigator> navigator;
    const Route* route = nullptr;
    bool lastHeld = false;

    void dependenciesChanged()
    {
        Navigator* nav = Navigator::of(boundary);
        const Route* current = nav ? nav->routeOf(boundary) : nullptr;
        if (current == route && nav == navigator)
            return;
        appRouteObserver().unsubscribe(this);
        route = current;
        navigator = nav;
        if (route)
            appRouteObserver().subscribe(this, route);
    }

    void didPushNext() override
    {
        if (boundary->m_enabled)
            controller->hold();
    }

    void didPopNext() override
    {
        // Games without "Continue game" go on at once; what they held is dropped, not replayed.
        // With nothing held back (a page opened from the setup) there is nothing to continue.
        if (!boundary->m_requiresContinue || !controller->hasPending())
            controller->dismissPending();
    }

    void refresh()
    {
        const bool held = boundary->held();
        continueBar->setVisible(boundary->m_enabled && boundary->m_requiresContinue && held);
        if (held != lastHeld) {
            lastHeld = held;
            emit boundary->heldChanged(held);
        }
    }
};

StudyHelpBoundary::StudyHelpBoundary(bool enabled, bool requiresContinue, QWidget* child, QWidget* parent)
    : QWidget(parent), m_enabled(enabled), m_requiresContinue(requiresContinue), m_child(child),
      m_impl(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("studyHelpBoundary"));
    m_impl->boundary = this;
    m_impl->controller = new StudyHelpController(this);
    new StudyHelpScope(this, enabled ? m_impl->controller : nullptr);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("studyHelpContinueBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 12);
    auto* resume =
        new AppButton(QStringLiteral("Continue game"), QStringLiteral("play_arrow"), AppButton::Style::filled, bar);
    resume->setObjectName(QStringLiteral("studyHelpContinue"));
    row->addWidget(resume, 1);
    layout->addWidget(bar);
    m_impl->continueBar = bar;
    bar->hide();

    StudyHelpController* controller = m_impl->controller;
    connect(resume, &QPushButton::clicked, controller, &StudyHelpController::resume);
    connect(controller, &StudyHelpController::changed, this, [this] { m_impl->refresh(); });
    onScopeChanged(this, [this] { m_impl->dependenciesChanged(); });
}

StudyHelpBoundary::~StudyHelpBoundary()
{
    appRouteObserver().unsubscribe(m_impl.get());
    // The game below is deleted after this body: nothing it left waiting may run from here on.
    m_impl->controller->dispose();
}

bool StudyHelpBoundary::held() const { return m_enabled && m_impl->controller->held(); }

StudyHelpController* StudyHelpBoundary::controller() const { return m_enabled ? m_impl->controller : nullptr; }

StudyHelpController* StudyHelpBoundary::controllerOf(const QWidget* widget)
{
    auto* scope = WidgetScopeValue::nearest<StudyHelpScope>(widget);
    return scope ? scope->controller.data() : nullptr;
}

// ---- feedback timer ----

namespace {

struct FeedbackTimerState {
    std::function<void()> callback;
    bool cancelled = false;
    bool fired = false;
};

class HelpFeedbackTimer final : public GameFeedbackTimer {
public:
    HelpFeedbackTimer(StudyHelpController* controller, std::chrono::milliseconds delay, std::function<void()> callback)
        : m_state(std::make_shared<FeedbackTimerState>()), m_controller(controller), m_hadController(controller)
    {
        m_state->callback = std::move(callback);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
        m_timer.start(delay);
    }

    bool isActive() const override { return !m_state->cancelled && !m_state->fired; }

    void cancel() override
    {
        m_state->cancelled = true;
        m_timer.stop();
    }

private:
    void fire()
    {
        // The step that may wait in the controller holds the state weakly: a timer deleted
        // meanwhile (the game left its round) leaves it nothing to run.
        std::function<void()> step = [weak = std::weak_ptr<FeedbackTimerState>(m_state)] {
            auto state = weak.lock();
            if (!state || state->cancelled || state->fired)
                return;
            state->fired = true;
            auto callback = state->callback;
            if (callback)
                callback();
        };
        if (!m_hadController) {
            step();
            return;
        }
        // A controller gone with its boundary runs nothing more.
        if (m_controller)
            m_controller->runOrDefer(std::move(step));
    }

    std::shared_ptr<FeedbackTimerState> m_state;
    QPointer<StudyHelpController> m_controller;
    bool m_hadController;
    QTimer m_timer;
};

} // namespace

std::unique_ptr<GameFeedbackTimer> gameFeedbackTimer(QWidget* context, std::chrono::milliseconds delay,
                                                     std::function<void()> callback)
{
    return std::make_unique<HelpFeedbackTimer>(StudyHelpBoundary::controllerOf(context), delay, std::move(callback));
}

} // namespace zyv

#include "moc_study_help.cpp"
