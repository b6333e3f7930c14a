/*
 * Assembles the application and takes it apart again. build() registers the services, starts the
 * container and only then creates the frame, which is given references into it. The destructor
 * goes the other way, so nothing in the frame outlives the services it uses.
 */
#include "app/zyv_app.h"

#include "app/app_component.h"
#include "app/app_routes.h"
#include "app/registration/service_registration.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/services/play_feedback_service.h"
#include "platform/http/zyv_api_config.h"
#include "shared/widgets/support_invitation.h"
#include "ui/app_navigation_controller.h"
#include "ui/route_observer.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "widgets/morph_code_explainer.h"

namespace zyv {

namespace {
// One player of the games' feedback sounds for the whole app, stopped when the root goes down.
void registerPlayFeedbackService(ServiceContainer& c)
{
    c.addCreated<PlayFeedbackService>(
        entries::kPlayFeedbackService, [](ServiceContainer&) { return std::make_shared<PlayFeedbackService>(); },
        [](PlayFeedbackService& service) { service.dispose(); });
}

} // namespace

void registerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    // Each area holds one run of entry numbers, so they register in this order.
    registerFrameServices(c, config);
    registerServerServices(c, config);
    registerCorpusServices(c);
    registerPlayFavoritesService(c);
    registerAccountServices(c);
    registerAudioPlaybackService(c);
    registerPlayFeedbackService(c);
    registerLinkServices(c);
    registerForumServices(c);
    registerUserDataServices(c);
    registerDeckServices(c);
    registerProgressionServices(c);
    registerSuggestionServices(c);
    registerPlayResultServices(c);
    registerPracticeTargets(c);
    registerStudyScopePoolBuilder(c);
    registerSyncServices(c);
    registerResourceServices(c);
    registerLearnServices(c);
    registerMapServices(c);
    registerLearnCourseAdminRepository(c);
    registerAudioServices(c);
    registerMapsDatabase(c);
    registerForumDraftStore(c);
}

namespace {
std::vector<NavigatorObserver*> navigatorObservers(ServiceContainer& services)
{
    // The container is asked for two of the observers here, so this may run only after the
    // services are registered.
    return {&appRouteObserver(), &services.get<AppNavigationObserver>(), &services.get<SupportLearningObserver>()};
}
} // namespace

ZYVApp::ZYVApp(QObject* parent)
    : QObject(parent), m_config(std::make_unique<ZYVApiConfig>(ZYVApiConfig::fromEnvironment())),
      m_services(std::make_unique<ServiceContainer>())
{
}

ZYVApp::~ZYVApp()
{
    // The frame is a child of the host and may already have gone with it. The QPointer is null
    // then, and deleting null does nothing.
    delete m_component.data();
    // The loader holds a raw pointer to the container, so it is cleared before the container is
    // disposed; a later tooltip would otherwise reach released services.
    MorphCodeExplainer::setDefaultLoader({});
    m_services->dispose();
}

AppComponent& ZYVApp::build(QWidget* host)
{
    registerServices(*m_services, *m_config);
    m_services->start();
    // Every morphology tooltip of the process explains codes from the shared repository's table.
    ServiceContainer* services = m_services.get();
    // The repository is looked up when the loader runs, not when it is installed.
    MorphCodeExplainer::setDefaultLoader([services] {
        return services->get<BibleRepository>().morphInterpretations(MorphCodeExplainer::sourceSystems());
    });
    registerGames(gameScreens());
    // The frame must exist before its first route opens, because pages are built from the services
    // and routes handed over here.
    m_component = new AppComponent(*m_services, navigatorObservers(*m_services), host, applicationRoutes());
    m_component->openInitialRoute();
    return *m_component;
}

} // namespace zyv

#include "moc_zyv_app.cpp"
