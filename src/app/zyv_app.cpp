#include "app/zyv_app.h"

#include "app/app_component.h"
#include "ui/route_observer.h"
#include "ui/service_container.h"
#include "ui/app_navigation_controller.h"
#include "core/access/access_control_service.h"
#include "core/api/duv_diagnostics.h"
#include "platform/http/zyv_api_config.h"
#include "core/access/user_access_profile.h"
#include "core/app_update/app_update_controller.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/external_link_service.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/remote_first_suggestion_repository.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "core/sync/remote_suggestion_service.h"
#include "core/sync/remote_user_data_sync_service.h"
#include "core/sync/suggestion_sync_coordinator.h"
#include "core/sync/sync_status_store.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "core/user_data/vocab_mastery_service.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "data/remote_bible_repository.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "platform/async/spawn.h"
#include "platform/links/url_launcher.h"
#include "settings/display_settings.h"
#include "widgets/morph_code_explainer.h"

#include <QPointer>

#include <chrono>

namespace zyv {

namespace {
// The corpus opening of this process: kept for its life, the connection is never closed.
AppDatabase& processCorpus(UserDatabase& userDatabase)
{
    static AppDatabase* corpus = new AppDatabase(
        {installedRecordReader(userDatabase, QString::fromLatin1(AppDatabase::kResourceId)), {}});
    return *corpus;
}

// What the syncs call after they changed local progress: the progression refresh signal.
std::function<void()> progressionCommitted(ServiceContainer& s)
{
    QPointer<ProgressionRefreshSignal> signal(&s.get<ProgressionRefreshSignal>());
    return [signal] {
        if (signal)
            signal->committed();
    };
}
} // namespace

void registerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    // Entry numbers follow the service graph's order; gaps are services not built yet.
    c.addNotifying<AppUpdateController>(1, [](ServiceContainer&) {
        return std::make_shared<AppUpdateController>(createAppUpdateBackend());
    });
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
    c.addCreated<BibleRepository>(12, [](ServiceContainer& s) {
        return std::make_shared<BibleRepository>(processCorpus(s.get<UserDatabase>()).pendingDatabase());
    });
    // When the local corpus cannot answer, the server's Bible API does (12 s per request). A build
    // without a server keeps the local answer, an empty table included.
    c.addCreated<FormsExplorerDataSource>(13, [](ServiceContainer& s) {
        const auto& config = s.get<ZYVApiConfig>();
        auto remote = config.isConfigured()
                          ? std::make_shared<RemoteBibleRepository>(config, std::chrono::seconds(12))
                          : nullptr;
        auto failureStatus = [](std::exception_ptr error) -> std::optional<int> {
            try {
                std::rethrow_exception(error);
            } catch (const RemoteBibleRepositoryException& e) {
                return e.statusCode();
            } catch (...) {
                return std::nullopt;
            }
        };
        return std::make_shared<FormsExplorerDataSource>(s.getShared<BibleRepository>(), std::move(remote),
                                                         failureStatus);
    });
    c.addCreated<AccessControlService>(15, [](ServiceContainer&) { return std::make_shared<AccessControlService>(); });
    c.addNotifying<UserProfileController>(16, [](ServiceContainer&) {
        auto controller = std::make_shared<UserProfileController>();
        spawn(controller->load(), "profile load");
        return controller;
    });
    c.addDerived<UserAccessProfile, UserProfileController>(
        17,
        [](ServiceContainer& s) { return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile()); },
        [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
    c.addCreated<ExternalLinkService>(21, [](ServiceContainer&) {
        return std::make_shared<UrlLauncherExternalLinkService>(std::make_shared<DesktopUrlLauncher>());
    });
    c.addCreated<SyncStatusStore>(26, [](ServiceContainer&) -> std::shared_ptr<SyncStatusStore> {
        return std::make_shared<PreferencesSyncStatusStore>();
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
    c.addCreated<VocabDeckRepository>(33, [](ServiceContainer& s) -> std::shared_ptr<VocabDeckRepository> {
        return std::make_shared<SqliteVocabDeckRepository>(s.get<UserDatabase>());
    });
    c.addCreated<VocabMasteryRepository>(35, [](ServiceContainer& s) -> std::shared_ptr<VocabMasteryRepository> {
        return std::make_shared<SqliteVocabMasteryRepository>(s.get<UserDatabase>());
    });
    c.addCreated<VocabDeckLexiconLookup>(36, [](ServiceContainer& s) -> std::shared_ptr<VocabDeckLexiconLookup> {
        return std::make_shared<BibleVocabDeckLexiconLookup>(s.getShared<BibleRepository>());
    });
    c.addCreated<AddToVocabDeckService>(37, [](ServiceContainer& s) -> std::shared_ptr<AddToVocabDeckService> {
        return std::make_shared<LexiconAddToVocabDeckService>(s.get<VocabDeckRepository>(), s.get<VocabDeckLexiconLookup>());
    });
    // Import checks every row against the lexicon before it writes, so it reads the lookup itself.
    c.addCreated<VocabDeckCsvService>(38, [](ServiceContainer& s) {
        return std::make_shared<VocabDeckCsvService>(s.get<VocabDeckRepository>(), s.get<VocabDeckLexiconLookup>());
    });
    c.addCreated<SharedVocabDeckService>(39, [](ServiceContainer& s) {
        return std::make_shared<SharedVocabDeckService>(
            s.get<VocabDeckRepository>(), HttpSharedVocabDeckTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(12)));
    });
    c.addCreated<VocabMasteryService>(40, [](ServiceContainer& s) {
        return std::make_shared<VocabMasteryService>(s.get<VocabMasteryRepository>());
    });
    c.addCreated<VocabDeckStudyPlanner>(41, [](ServiceContainer& s) {
        return std::make_shared<VocabDeckStudyPlanner>(s.get<VocabDeckRepository>(), s.get<VocabMasteryRepository>());
    });
    c.addCreated<ContextProgressRepository>(42, [](ServiceContainer& s) -> std::shared_ptr<ContextProgressRepository> {
        return std::make_shared<SqliteContextProgressRepository>(s.get<UserDatabase>());
    });
    c.addCreated<ContextAchievementRepository>(
        43, [](ServiceContainer& s) -> std::shared_ptr<ContextAchievementRepository> {
            return std::make_shared<SqliteContextAchievementRepository>(s.get<UserDatabase>());
        });
    c.addNotifying<ProgressionRefreshSignal>(44, [](ServiceContainer&) { return std::make_shared<ProgressionRefreshSignal>(); });
    c.addNotifying<ScoringEvidenceService>(45, [](ServiceContainer& s) {
        // The owner is read at every call: a sign-in or sign-out between capture and save is seen.
        UserProfileController* profiles = &s.get<UserProfileController>();
        return std::make_shared<ScoringEvidenceService>([profiles] { return profiles->profile().userId; },
                                                        s.get<UserDatabase>());
    });
    c.addNotifying<ScoreSnapshotLifecycle>(47, [](ServiceContainer& s) {
        auto& db = s.get<UserDatabase>();
        auto& profile = s.get<UserProfileController>();
        std::vector<ChangeNotifier*> scoreSources{&s.get<ProgressionRefreshSignal>()};
        return std::make_shared<ScoreSnapshotLifecycle>(profile, std::move(scoreSources), db);
    });
    c.addDerived<ScoreSnapshotRepository, ScoreSnapshotLifecycle>(
        49, [](ServiceContainer& s) { return s.get<ScoreSnapshotLifecycle>().snapshotsShared(); },
        [](const ScoreSnapshotRepository& a, const ScoreSnapshotRepository& b) { return &a == &b; });
    c.addCreated<RemoteSuggestionService>(51, [](ServiceContainer& s) {
        return std::make_shared<RemoteSuggestionService>(
            HttpSuggestionTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(8)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>());
    });
    c.addCreated<InMemorySuggestionRepository>(53, [](ServiceContainer&) {
        return std::make_shared<InMemorySuggestionRepository>();
    });
    c.addDerived<SuggestionRepository, RemoteSuggestionService>(
        54, [](ServiceContainer& s) -> std::shared_ptr<SuggestionRepository> {
            return std::make_shared<RemoteFirstSuggestionRepository>(
                std::make_shared<SqliteSuggestionRepository>(s.get<UserDatabase>(), AppLinkResolver::instance()),
                s.getShared<RemoteSuggestionService>());
        });
    c.addDerived<MapEditApplyService, SuggestionRepository, UserDatabase>(55, [](ServiceContainer& s) {
        ServiceContainer* services = &s;
        auto profile = [services] { return services->get<UserProfileController>().profile(); };
        auto captureGuard = [services]() -> UserDataGuard {
            return services->get<ScoreSnapshotRepository>().captureContextGuard();
        };
        return std::make_shared<MapEditApplyService>(s.getShared<SuggestionRepository>(), s.get<UserDatabase>(),
                                                     profile, captureGuard, AppLinkResolver::instance());
    });
    c.addCreated<UserDataBackupService>(63, [](ServiceContainer& s) {
        return std::make_shared<UserDataBackupService>(s.get<UserDatabase>(), 100);
    });
    c.addCreated<RemoteGameScoreSyncService>(74, [](ServiceContainer& s) {
        return std::make_shared<RemoteGameScoreSyncService>(s.get<ZYVApiConfig>(), std::chrono::seconds(8),
                                                            s.getShared<SyncStatusStore>(),
                                                            &s.get<ScoreSnapshotLifecycle>(), progressionCommitted(s));
    });
    c.addCreated<RemoteLessonProgressSyncService>(75, [](ServiceContainer& s) {
        return std::make_shared<RemoteLessonProgressSyncService>(
            HttpLessonProgressTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(8)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>(), progressionCommitted(s));
    });
    c.addCreated<RemoteUserDataSyncService>(76, [](ServiceContainer& s) {
        return std::make_shared<RemoteUserDataSyncService>(
            s.getShared<UserDataBackupService>(),
            HttpUserDataSyncTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(12)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>());
    });
    c.addNotifying<LessonProgressSyncCoordinator>(
        77, [](ServiceContainer&) { return std::make_shared<LessonProgressSyncCoordinator>(); });
    c.addNotifying<SuggestionSyncCoordinator>(
        78, [](ServiceContainer&) { return std::make_shared<SuggestionSyncCoordinator>(); });
    c.addNotifying<UserDataSyncCoordinator>(79, [](ServiceContainer& s) {
        return std::make_shared<UserDataSyncCoordinator>(progressionCommitted(s));
    });
    c.addCreated<ResourceVersionRepository>(80, [](ServiceContainer& s) -> std::shared_ptr<ResourceVersionRepository> {
        return std::make_shared<SqliteResourceVersionRepository>(s.get<UserDatabase>());
    });
    c.addDerived<ResourceResolver, ResourceVersionRepository>(82, [](ServiceContainer& s) {
        return std::make_shared<ResourceResolver>(s.get<ResourceVersionRepository>());
    });
    c.addCreated<UpdateCheckService>(83, [](ServiceContainer& s) {
        return std::make_shared<UpdateCheckService>(
            std::make_shared<RemoteDuvManifestService>(s.get<ZYVApiConfig>(), std::chrono::seconds(30)));
    });
    c.addCreated<ResourceDownloadService>(84, [](ServiceContainer&) {
        return std::make_shared<ResourceDownloadService>();   // 120 s per step, 5 attempts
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
