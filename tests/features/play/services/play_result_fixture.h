/*
 * Gives a test everything needed to save a game result and look at what reached the database. A
 * test first makes the fixture, then calls signIn or guest, which prepares the owner's storage and
 * ends in build. Before that the policy, awards, progression, store and service are null; the
 * repositories exist from the start. After it, result makes a game to save, and count and payload
 * read the tables back.
 */
#pragma once

// A learner who saves game results: a real user database under a test home, the scoring
// services and snapshot lifecycle over it, the award, progression and result services built the
// way the application builds them (one shared score policy), and a fixed result to save.
#include "../../../core/progression/scoring_v2/score_read_fixture.h"
#include "core/achievements/achievement_award_service.h"
#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "features/play/models/game_result.h"
#include "features/play/services/play_result_service.h"
#include "features/play/services/sqlite_play_result_store.h"
#include "support/sync_owner_fixture.h"

#include <QTest>

namespace zyv::test {

// The digits below the millisecond matter: a store that kept only milliseconds would give back
// .123 and no longer compare equal.
inline const UtcTime kResultPlayedAt = UtcTime::fromMicros(1767225600123456);   // 2026-01-01T00:00:00.123456Z

struct PlayResultFixture {
    // Must stay the first member: the repositories below are initialised from its database, and
    // members are destroyed in reverse order, so the fixture's own references to them go before
    // the database does.
    ScoreReadFixture f;
    std::shared_ptr<SqliteGameScoreRepository> gameScores = std::make_shared<SqliteGameScoreRepository>(*f.db);
    std::shared_ptr<SqliteAchievementRepository> achievements = std::make_shared<SqliteAchievementRepository>(*f.db);
    // What the award service reads lessons through; a test may replace it before build().
    std::shared_ptr<LessonProgressRepository> lessonProgress = std::make_shared<SqliteLessonProgressRepository>(*f.db);
    std::shared_ptr<const ScoreConsumerPolicy> policy;
    std::shared_ptr<AchievementAwardService> awards;
    std::shared_ptr<ProgressionScoreService> progression;
    std::shared_ptr<SqlitePlayResultStore> store;
    std::shared_ptr<PlayResultService> service;
    // Goes up by one at each progression commit. Calling build again does not reset it.
    int committed = 0;

    PlayResultFixture() = default;
    // Over a user database file that outlives the fixture.
    explicit PlayResultFixture(const QString& databaseFile) : f({}, true, databaseFile) {}

    // The account and the evidence owner are set before the storage is prepared for the same id,
    // and build comes last because it reads the resulting context. If the QVERIFY fails, the
    // method returns before build.
    void signIn(const QString& id = QStringLiteral("u-1"))
    {
        f.accounts->signIn(*f.profile, signedInProfile(id));
        *f.evidenceOwner = id;
        QVERIFY(runTask(f.lifecycle->prepareOwnedStorage(id, [](UserDataGuard) -> QCoro::Task<> { co_return; })));
        build();
    }
    void guest()
    {
        QVERIFY(f.prepareGuest());
        build();
    }

    // The services over the policy of the lifecycle's current context.
    void build()
    {
        // The policy is tied to the context of this moment. After a change of context build has to
        // run again, and a test must then take the new service, since a pointer it kept still
        // holds the old policy.
        policy = std::make_shared<const ScoreConsumerPolicy>(f.lifecycle->snapshotsShared(), f.lifecycle->context());
        // The lesson repository is handed over here, which is why replacing the member later has
        // no effect on these awards.
        awards = std::make_shared<AchievementAwardService>(
            AchievementAwardService::Repositories{achievements, std::make_shared<SqliteLanguageSkillRepository>(*f.db),
                                                  gameScores, lessonProgress,
                                                  std::make_shared<SqliteContextProgressRepository>(*f.db),
                                                  std::make_shared<SqliteSuggestionRepository>(*f.db)},
            SharedScorePolicy{policy}, f.clock.clock());
        ProgressionScoreOptions options;
        // The callback keeps a pointer to this fixture, so the fixture must not be copied or moved
        // once build has run.
        options.onCommitted = [this] {
            ++committed;
            f.refresh->committed();
        };
        options.policy = SharedScorePolicy{policy};
        progression = std::make_shared<ProgressionScoreService>(std::make_shared<SqliteLanguageSkillRepository>(*f.db),
                                                                std::make_shared<SqliteContextProgressRepository>(*f.db),
                                                                options);
        store = std::make_shared<SqlitePlayResultStore>(*f.db, f.clock.clock());
        PlayResultService::Collaborators c;
        c.gameScores = gameScores;
        c.progression = progression;
        c.awards = awards;
        UserProfileController* profiles = f.profile.get();
        // The profile is fetched at each call, not stored, so the service sees a later change of
        // profile.
        c.profile = [profiles] { return profiles->profile(); };
        c.evidence = f.evidence.get();
        c.policy = policy;
        c.store = store;
        service = std::make_shared<PlayResultService>(std::move(c));
    }

    // A finished vocabulary game under the current context and a fresh score operation.
    GameResult result(const QString& sessionId = QStringLiteral("ruror-1767225600123456")) const
    {
        GameResult r;
        r.gameId = QStringLiteral("ruror");
        r.sessionId = sessionId;
        r.category = GameCategory::vocabulary;
        r.activeLanguages = {BiblicalLanguage::hebrew, BiblicalLanguage::greek};
        r.contributionProfile.languageSkills = {
            {BiblicalLanguage::hebrew, {{LanguageSkill::vocabulary, 0.85}, {LanguageSkill::reading, 0.15}}},
            {BiblicalLanguage::greek, {{LanguageSkill::vocabulary, 0.7}}}};
        r.contributionProfile.contextWeight = 0.2;
        r.score = 460;
        r.correctCount = 4;
        r.totalCount = 5;
        r.elapsedSeconds = 61;
        // Agrees with elapsedSeconds: 61 seconds before the played time is 23:58:59.123456 on the
        // day before.
        r.startedAt = kResultPlayedAt.addSeconds(-61);
        r.playedAt = kResultPlayedAt;
        r.maxStreak = 4;
        r.difficulty = 2;
        // Four right out of five gives 0.8. Written as whole numbers, 4 / 5 would be 0.
        r.progressionCredit = 4.0 / 5.0;
        r.scoreContext = f.lifecycle->context();
        // Before build there is no policy, and the result then carries a context but no operation.
        if (policy)
            r.scoreOperation = policy->captureOperation();
        return r;
    }

    static std::shared_ptr<const GameResult> shared(GameResult r) { return std::make_shared<const GameResult>(std::move(r)); }

    int64_t count(const char* table)
    {
        // A table name cannot be bound as a parameter, so it goes into the SQL text; pass only a
        // fixed name. COUNT gives one row even for an empty table.
        return f.sql().queryOne(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->at(0).toLongLong();
    }
    // The operation must already be stored, because the row is read without a check.
    json payload(const QString& operationId)
    {
        return decodeScoringJson(
            f.sql()
                .queryOne(QStringLiteral("SELECT payload FROM play_result_operations WHERE operation_id = ?"), {operationId})
                ->text(QStringLiteral("payload")));
    }
    // Game i is dated 3600 + i seconds before the fixed result, so a count of 3 gives 3600, 3601
    // and 3602: all earlier, no two at the same time. The rows go straight to the score
    // repository, so committed stays as it was.
    void playEarlier(int count)
    {
        for (int i = 0; i < count; ++i)
            gameScores->recordGameScore({std::nullopt, QStringLiteral("ruror"), 100, 1, 1, 30, kResultPlayedAt.addSeconds(-3600 - i)});
    }
};

} // namespace zyv::test
