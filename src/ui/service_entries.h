#pragma once

// The places of the service graph's entries (see ServiceContainer). They are registered in
// increasing order and a creator reads only entries placed before its own, so a new entry takes
// a number between the entries it reads and the ones that read it. Gaps are services not built
// yet; an entry marked "tests" is not registered by the application yet, only by tests with fakes.
namespace zyv::entries {

inline constexpr int kAppUpdateController = 1;
inline constexpr int kAppNavigationController = 2;
inline constexpr int kAppNavigationObserver = 3;
inline constexpr int kSupportPromptController = 4;
inline constexpr int kSupportLearningObserver = 5;
inline constexpr int kApiConfig = 6;
inline constexpr int kDuvRelianceConfig = 7;
inline constexpr int kDuvDiagnosticsService = 8;
inline constexpr int kDisplaySettings = 9;
inline constexpr int kParentalControlsController = 10;
inline constexpr int kUserDatabase = 11;
inline constexpr int kBibleRepository = 12;
inline constexpr int kFormsExplorerDataSource = 13;
inline constexpr int kPlayFavoritesController = 14;
inline constexpr int kAccessControlService = 15;
inline constexpr int kUserProfileController = 16;
inline constexpr int kUserAccessProfile = 17;
inline constexpr int kAudioPlaybackService = 18;
inline constexpr int kPlayFeedbackService = 19;
inline constexpr int kExternalLinkService = 21;
inline constexpr int kPromoCampaignRepository = 22;
inline constexpr int kForumRepository = 23;
inline constexpr int kForumEventService = 24;
// The shell's Discuss badge over the two above (the topic drafts read only the user database: any
// free number after it serves them).
inline constexpr int kForumUnreadSource = 25;
inline constexpr int kSyncStatusStore = 26;
inline constexpr int kBookmarkRepository = 27;
inline constexpr int kLessonProgressRepository = 28;
inline constexpr int kGameScoreRepository = 29;
inline constexpr int kAbagadaProgressRepository = 30;
inline constexpr int kAchievementRepository = 31;
inline constexpr int kLanguageSkillRepository = 32;
inline constexpr int kVocabDeckRepository = 33;
inline constexpr int kStudyScopeController = 34;
inline constexpr int kVocabMasteryRepository = 35;
inline constexpr int kVocabDeckLexiconLookup = 36;
inline constexpr int kAddToVocabDeckService = 37;
inline constexpr int kVocabDeckCsvService = 38;
inline constexpr int kSharedVocabDeckService = 39;
inline constexpr int kVocabMasteryService = 40;
inline constexpr int kVocabDeckStudyPlanner = 41;
inline constexpr int kContextProgressRepository = 42;
inline constexpr int kContextAchievementRepository = 43;
inline constexpr int kProgressionRefreshSignal = 44;
inline constexpr int kScoringEvidenceService = 45;
inline constexpr int kProgressionReadModelRepository = 46;
inline constexpr int kScoreSnapshotLifecycle = 47;
inline constexpr int kScoringEvidenceSyncService = 48;
inline constexpr int kScoreSnapshotRepository = 49;
inline constexpr int kScoreConsumerPolicy = 50;
inline constexpr int kRemoteSuggestionService = 51;
inline constexpr int kRemoteAdminSuggestionService = 52;
inline constexpr int kInMemorySuggestionRepository = 53;
inline constexpr int kSuggestionRepository = 54;
inline constexpr int kMapEditApplyService = 55;
inline constexpr int kAdminSuggestionRepository = 56;
inline constexpr int kAchievementAwardService = 57;
inline constexpr int kProgressionScoreService = 58;
inline constexpr int kPlayResultService = 59;
inline constexpr int kPendingAwardRecovery = 60;
inline constexpr int kSqlitePracticeTargets = 61;
inline constexpr int kStudyScopePoolBuilder = 62;
inline constexpr int kUserDataBackupService = 63;
inline constexpr int kAdminOperationsService = 64;
inline constexpr int kAdminAccountService = 65;
inline constexpr int kAdminContentPatchRepository = 66;
inline constexpr int kAdminDashboardService = 67;
inline constexpr int kAdminAudioToolService = 68;
inline constexpr int kAdminZadarSongService = 69;
inline constexpr int kAdminStrongsService = 70;
inline constexpr int kAdminBibleWordService = 71;
inline constexpr int kAdminWebTextService = 72;
inline constexpr int kAdminPericopeHeadingService = 73;
inline constexpr int kRemoteGameScoreSyncService = 74;
inline constexpr int kRemoteLessonProgressSyncService = 75;
inline constexpr int kRemoteUserDataSyncService = 76;
inline constexpr int kLessonProgressSyncCoordinator = 77;
inline constexpr int kSuggestionSyncCoordinator = 78;
inline constexpr int kUserDataSyncCoordinator = 79;
inline constexpr int kResourceVersionRepository = 80;
inline constexpr int kAudioPackRepository = 81;
inline constexpr int kResourceResolver = 82;
inline constexpr int kUpdateCheckService = 83;
inline constexpr int kResourceDownloadService = 84;
inline constexpr int kResourceUpdateCoordinator = 85;
inline constexpr int kCourseCatalogRepository = 86;
inline constexpr int kHistoricalMapRepository = 87;
inline constexpr int kLearnCourseAdminRepository = 88;
inline constexpr int kBibleAudioService = 89;
inline constexpr int kLexiconAudioService = 90;
// The read-only maps database the map content and the maps screen query (closed around updates).
inline constexpr int kMapsDatabase = 91;
// The topic drafts read only the user database; the number their place in the list has is the
// Discuss badge's, so they take the first free one.
inline constexpr int kForumTopicDraftStore = 92;

} // namespace zyv::entries
