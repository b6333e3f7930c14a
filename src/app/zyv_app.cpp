#include "app/zyv_app.h"

#include "app/app_component.h"
#include "app/route_observer.h"
#include "app/service_container.h"
#include "app/shell/app_navigation_controller.h"
#include "core/access/access_control_service.h"
#include "core/api/duv_diagnostics.h"
#include "core/api/zyv_api_config.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/external_link_service.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "platform/links/url_launcher.h"
#include "settings/display_settings.h"
#include "widgets/morph_code_explainer.h"

#include <chrono>

namespace zyv {

void registerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    // Entry numbers follow the service graph's order; gaps are services not built yet.
    c.addNotifying<AppNavigationController>(2, [](ServiceContainer&) {
        return std::make_shared<AppNavigationController>();
    });
    c.addCreated<AppNavigationObserver>(3, [](ServiceContainer& s) {
        return std::make_shared<AppNavigationObserver>(s.get<AppNavigationController>());
    });
    c.addValue<ZYVApiConfig>(6, const_cast<ZYVApiConfig*>(&config));
    c.addValue<DuvRelianceConfig>(7, DuvRelianceConfig::constant());
    c.addCreated<DuvDiagnosticsService>(8, [](ServiceContainer& s) -> std::shared_ptr<DuvDiagnosticsService> {
        return std::make_shared<RemoteDuvDiagnosticsService>(s.get<ZYVApiConfig>(), std::chrono::seconds(8));
    });
    c.addNotifying<DisplaySettings>(9, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
    c.addValue<UserDatabase>(11, &UserDatabase::instance());
    c.addCreated<BibleRepository>(12, [](ServiceContainer&) {
        return std::make_shared<BibleRepository>(AppDatabase::instance().pendingDatabase());
    });
    c.addCreated<AccessControlService>(15, [](ServiceContainer&) { return std::make_shared<AccessControlService>(); });
    c.addNotifying<UserProfileController>(16,
                                          [](ServiceContainer&) { return std::make_shared<UserProfileController>(); });
    c.addDerived<UserAccessProfile, UserProfileController>(
        17,
        [](ServiceContainer& s) { return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile()); },
        [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
    c.addCreated<ExternalLinkService>(21, [](ServiceContainer&) {
        return std::make_shared<UrlLauncherExternalLinkService>(std::make_shared<DesktopUrlLauncher>());
    });
    c.addCreated<BookmarkRepository>(27, [](ServiceContainer& s) -> std::shared_ptr<BookmarkRepository> {
        return std::make_shared<SqliteBookmarkRepository>(s.get<UserDatabase>());
    });
    c.addCreated<LessonProgressRepository>(28, [](ServiceContainer& s) -> std::shared_ptr<LessonProgressRepository> {
        return std::make_shared<SqliteLessonProgressRepository>(s.get<UserDatabase>());
    });
    c.addCreated<GameScoreRepository>(29, [](ServiceContainer& s) -> std::shared_ptr<GameScoreRepository> {
        return std::make_shared<SqliteGameScoreRepository>(s.get<UserDatabase>());
    });
    c.addCreated<AchievementRepository>(31, [](ServiceContainer& s) -> std::shared_ptr<AchievementRepository> {
        return std::make_shared<SqliteAchievementRepository>(s.get<UserDatabase>());
    });
    c.addCreated<LanguageSkillRepository>(32, [](ServiceContainer& s) -> std::shared_ptr<LanguageSkillRepository> {
        return std::make_shared<SqliteLanguageSkillRepository>(s.get<UserDatabase>());
    });
    c.addCreated<ContextProgressRepository>(42, [](ServiceContainer& s) -> std::shared_ptr<ContextProgressRepository> {
        return std::make_shared<SqliteContextProgressRepository>(s.get<UserDatabase>());
    });
    c.addCreated<ContextAchievementRepository>(
        43, [](ServiceContainer& s) -> std::shared_ptr<ContextAchievementRepository> {
            return std::make_shared<SqliteContextAchievementRepository>(s.get<UserDatabase>());
        });
    c.addNotifying<ScoringEvidenceService>(45, [](ServiceContainer& s) {
        // The owner is read at every call: a sign-in or sign-out between capture and save is seen.
        UserProfileController* profiles = &s.get<UserProfileController>();
        return std::make_shared<ScoringEvidenceService>([profiles] { return profiles->profile().userId; },
                                                        s.get<UserDatabase>());
    });
    c.addCreated<ResourceVersionRepository>(80, [](ServiceContainer& s) -> std::shared_ptr<ResourceVersionRepository> {
        return std::make_shared<SqliteResourceVersionRepository>(s.get<UserDatabase>());
    });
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
    m_component = new AppComponent(*m_services, navigatorObservers(*m_services), host);
    m_component->openInitialRoute();
    return *m_component;
}

} // namespace zyv
