#include "app/zyv_app.h"

#include "app/app_component.h"
#include "app/app_routes.h"
#include "app/registration/service_registration.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/zidiz_answerable_support.h"
#include "features/play/services/play_feedback_service.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/http/zyv_api_config.h"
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

// The one pool builder, rebuilt with every new score policy so that a pool is always drawn for the
// current owner. Practice targets are read through the shared reader at the time of each draw.
void registerStudyScopePoolBuilder(ServiceContainer& c)
{
    c.addDerived<StudyScopePoolBuilder, BibleRepository, LanguageSkillRepository, VocabDeckRepository,
                 VocabDeckStudyPlanner, ScoreSnapshotRepository, SqlitePracticeTargets, ScoreConsumerPolicy>(
        entries::kStudyScopePoolBuilder, [](ServiceContainer& s) {
            StudyScopePoolDependencies d;
            d.repository = s.getShared<BibleRepository>();
            d.languageSkills = s.getShared<LanguageSkillRepository>();
            d.scoreSnapshots = s.getShared<ScoreSnapshotRepository>();
            d.scoreConsumerPolicy = s.getShared<ScoreConsumerPolicy>();
            d.deckRepository = s.getShared<VocabDeckRepository>();
            d.deckPlanner = s.getShared<VocabDeckStudyPlanner>();
            std::shared_ptr<SqlitePracticeTargets> targets = s.getShared<SqlitePracticeTargets>();
            d.practiceTargets = [targets](ScoreSnapshot snapshot) { return targets->read(std::move(snapshot)); };
            d.answerableSupport = &ZidizAnswerableSupport::enumerate;
            return std::make_shared<StudyScopePoolBuilder>(std::move(d));
        });
}
} // namespace

void registerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    // Each area holds one run of entry numbers, so they register in this order.
    registerFrameServices(c);
    registerServerServices(c, config);
    registerCorpusServices(c);
    registerPlayFavoritesService(c);
    registerAccountServices(c);
    registerAudioPlaybackService(c);
    registerPlayFeedbackService(c);
    registerLinkServices(c);
    registerUserDataServices(c);
    registerDeckServices(c);
    registerProgressionServices(c);
    registerSuggestionServices(c);
    registerPlayResultServices(c);
    registerPracticeTargets(c);
    registerStudyScopePoolBuilder(c);
    registerSyncServices(c);
    registerResourceServices(c);
    registerAudioServices(c);
}

namespace {
std::vector<NavigatorObserver*> navigatorObservers(ServiceContainer& services)
{
    return {&appRouteObserver(), &services.get<AppNavigationObserver>()};
}
} // namespace

ZYVApp::ZYVApp(QObject* parent)
    : QObject(parent), m_config(std::make_unique<ZYVApiConfig>(ZYVApiConfig::fromEnvironment())),
      m_services(std::make_unique<ServiceContainer>())
{
}

ZYVApp::~ZYVApp()
{
    delete m_component.data();
    MorphCodeExplainer::setDefaultLoader({});
    m_services->dispose();
}

AppComponent& ZYVApp::build(QWidget* host)
{
    registerServices(*m_services, *m_config);
    m_services->start();
    // Every morphology tooltip of the process explains codes from the shared repository's table.
    ServiceContainer* services = m_services.get();
    MorphCodeExplainer::setDefaultLoader([services] {
        return services->get<BibleRepository>().morphInterpretations(MorphCodeExplainer::sourceSystems());
    });
    m_component = new AppComponent(*m_services, navigatorObservers(*m_services), host, applicationRoutes());
    m_component->openInitialRoute();
    return *m_component;
}

} // namespace zyv
