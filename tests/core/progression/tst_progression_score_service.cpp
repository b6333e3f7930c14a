// The progression score service: how one result moves stored skills and context XP, what a score
// policy leaves to the scoring engine, the commit listener, and the guard carried into the result's
// transaction.
#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "platform/sqlite/database.h"
#include "scoring_v2/score_read_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>

using namespace zyv;
using namespace zyv::test;

namespace {

// One fixed time for every result, so updatedAt can be compared exactly. The store helpers below
// write rows dated 60 seconds earlier, which means a row that still carries the old time was not
// touched by the result.
const UtcTime kPlayedAt = UtcTime::fromMillis(1767225600000);

// With no credit the score target comes from correct / total, so 9 of 10 aims at 900 on the 0 to
// 1000 scale. A credit replaces that ratio, as the credit row in skillMoves_data shows.
ProgressionGameResult resultOf(int64_t correct, int64_t total, std::optional<double> credit = std::nullopt)
{
    return {QStringLiteral("ruror"), QStringLiteral("ruror-1"), correct, total, 100, credit, kPlayedAt};
}

// Builds a profile with Hebrew as its only language. The context weight defaults to 0, and at that
// weight the result carries no context change at all, so tests that look only at skills need not
// account for XP.
ProgressionContributionProfile profileOf(ProgressionContributionProfile::SkillWeights hebrew, double contextWeight = 0.0)
{
    ProgressionContributionProfile p;
    p.languageSkills = {{BiblicalLanguage::hebrew, std::move(hebrew)}};
    p.contextWeight = contextWeight;
    return p;
}

// Holds the score fixture with its database and the count of commit notices. Services made here
// capture this object by pointer, so it has to stay in place and outlive them.
struct Progress {
    ScoreReadFixture f;
    int committed = 0;

    ProgressionScoreService service(ProgressionScoreOptions options = {})
    {
        // Replaces whatever listener the caller put into the options, so the committed counter is
        // the one place to look for notices. The other options pass through unchanged.
        options.onCommitted = [this] { ++committed; };
        return ProgressionScoreService(std::make_shared<SqliteLanguageSkillRepository>(*f.db),
                                       std::make_shared<SqliteContextProgressRepository>(*f.db), std::move(options));
    }
    ScoreConsumerPolicySource policy()
    {
        // Captures the raw lifecycle pointer, not a snapshot. Each call of the source builds a
        // policy from the snapshots and context that are current at that moment, so the fixture
        // must be prepared before the source is first used.
        ScoreSnapshotLifecycle* l = f.lifecycle.get();
        return [l] { return std::optional(ScoreConsumerPolicy(l->snapshotsShared(), l->context())); };
    }

    // Prepares and applies in one transaction, as the result store does.
    ProgressionApplicationResult run(const ProgressionScoreService& s, ProgressionContributionProfile profile,
                                     ProgressionGameResult result)
    {
        // Preparation finishes before the transaction opens, and only apply runs inside it. No
        // score context is passed, so tests that use a policy call prepareGameResult themselves.
        const PreparedGameProgression prepared =
            runTask(s.prepareGameResult(std::move(profile), std::nullopt, std::move(result)));
        ProgressionApplicationResult out;
        // If apply throws, the exception leaves through transaction, which rolls the writes back,
        // and run never returns a half-filled result.
        f.sql().transaction([&] { out = prepared.apply(*f.db, f.sql()); });
        return out;
    }

    void storeSkill(BiblicalLanguage language, LanguageSkill skill, int64_t score, double confidence, int64_t samples)
    {
        // The session id "old" and the earlier time are markers: a result that moves the skill has
        // to replace both. The repository is built for this one call, so nothing is kept between
        // writing and reading.
        SqliteLanguageSkillRepository(*f.db).saveLanguageSkill(
            {language, skill, score, confidence, samples, QStringLiteral("old"), kPlayedAt.addSeconds(-60)});
    }
    std::optional<UserLanguageSkill> skill(BiblicalLanguage language, LanguageSkill skill)
    {
        return SqliteLanguageSkillRepository(*f.db).languageSkill(language, skill);
    }
    void storeContext(int64_t xp, int64_t level)
    {
        // The streak and suggestion counters get values other than zero so that a save which
        // rebuilt the row from XP and level alone would show up as lost counters.
        UserContextProgress p;
        p.xpTotal = xp;
        p.level = level;
        p.bestStreak = 4;
        p.approvedSuggestions = 2;
        p.updatedAt = kPlayedAt.addSeconds(-60);
        SqliteContextProgressRepository(*f.db).saveContextProgress(p);
    }
    std::optional<UserContextProgress> context() { return SqliteContextProgressRepository(*f.db).contextProgress(); }
};

} // namespace

// Each slot builds its own Progress, so rows, guards and the notice count never carry over from
// one test to the next.
class TestProgressionScoreService : public QObject {
    Q_OBJECT

private slots:
    // A skill without a stored row starts at 500 with 0 samples. The target is 900, so the step is
    // 400 × 0.85 × 0.12 = 40.8, rounded to 41, which gives 541. The weight also scales the
    // confidence gain: 0.03 × 0.85 = 0.0255.
    void firstSession()
    {
        Progress p;
        const ProgressionApplicationResult out =
            p.run(p.service(), profileOf({{LanguageSkill::vocabulary, 0.85}}), resultOf(9, 10));
        QCOMPARE(out.gameId, QStringLiteral("ruror"));
        QCOMPARE(out.sessionId, QStringLiteral("ruror-1"));
        QCOMPARE(out.languageChanges.size(), size_t(1));
        QCOMPARE(out.languageChanges.front(), (LanguageSkillProgressionChange{BiblicalLanguage::hebrew,
                                                                             LanguageSkill::vocabulary, 0.85, 500, 541,
                                                                             0, 1}));
        QVERIFY(!out.contextChange);
        const UserLanguageSkill stored = *p.skill(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(stored.score, 541);
        // Confidence is a product of binary fractions, so it is compared with a tolerance, while
        // the score is rounded to an integer and must match exactly.
        QVERIFY(std::abs(stored.confidence - 0.0255) < 1e-12);
        QCOMPARE(stored.sampleCount, 1);
        QCOMPARE(stored.lastSessionId, std::optional<QString>(QStringLiteral("ruror-1")));
        QCOMPARE(stored.updatedAt, kPlayedAt);
    }

    // previous, confidence, weight, correct/total or credit, rates: the stored score after.
    void skillMoves_data()
    {
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<double>("weight");
        QTest::addColumn<qint64>("correct");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("credit");     // NaN: none
        QTest::addColumn<double>("lossRate");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<double>("confidence");
        const double none = qQNaN();
        // The target is 500, below the stored 800, so the loss rate applies: 300 × 0.28 = 84, and
        // 800 − 84 = 716. Confidence still rises by 0.03, because it follows the number of results
        // and not their direction.
        QTest::newRow("target below the score") << qint64(800) << 1.0 << qint64(1) << qint64(2) << none << 0.28
                                                << qint64(716) << 0.53;
        // By accuracy 0 of 4 would pull the score down. The credit of 1.0 sets the target to 1000
        // instead, so the score gains 500 × 0.12 = 60.
        QTest::newRow("credit wins over accuracy") << qint64(500) << 1.0 << qint64(0) << qint64(4) << 1.0 << 0.28
                                                   << qint64(560) << 0.53;
        // Without answers there is no ratio to divide out, and the target counts as 0: 600 × 0.28
        // × 0.5 = 84 points are lost. The half weight also halves the confidence gain to 0.015.
        QTest::newRow("0 answers: down by 28 % times the weight") << qint64(600) << 0.5 << qint64(0) << qint64(0)
                                                                  << none << 0.28 << qint64(516) << 0.515;
        // The step is −5 × 0.5 = −2.5 and becomes −3, hence 502. Rounding toward zero, or rounding
        // the sum 502.5 upward, would give 503.
        QTest::newRow("a negative half rounds away from zero") << qint64(505) << 1.0 << qint64(1) << qint64(2)
                                                               << none << 0.5 << qint64(502) << 0.53;
        // With the weight held to 1 the step is 1000 × 0.12 = 120. An unclamped 3.0 would give 360
        // and three times the confidence gain.
        QTest::newRow("weight above 1 counts as 1") << qint64(0) << 3.0 << qint64(1) << qint64(1) << none << 0.28
                                                    << qint64(120) << 0.53;
        // This is the one row that starts at confidence 0.99, so adding 0.03 would pass 1. The
        // score is already at its target and does not move, yet the sample is still counted.
        QTest::newRow("confidence stops at 1") << qint64(1000) << 1.0 << qint64(1) << qint64(1) << none << 0.28
                                               << qint64(1000) << 1.0;
    }

    void skillMoves()
    {
        QFETCH(qint64, previous);
        QFETCH(double, weight);
        QFETCH(qint64, correct);
        QFETCH(qint64, total);
        QFETCH(double, credit);
        QFETCH(double, lossRate);
        QFETCH(qint64, expected);
        QFETCH(double, confidence);
        Progress p;
        // The starting confidence is picked by the previous score, 0.99 for the row at 1000 and
        // 0.5 for the others. Seven stored samples make the expected count 8 in every row.
        p.storeSkill(BiblicalLanguage::hebrew, LanguageSkill::reading, previous, previous == 1000 ? 0.99 : 0.5, 7);
        ProgressionScoreOptions options;
        // Only the loss rate varies between rows. Gains use the default rate, so a change of that
        // default shows in the rows that expect 560 and 120.
        options.rates.lossRate = lossRate;
        const auto out = p.run(p.service(options), profileOf({{LanguageSkill::reading, weight}}),
                               resultOf(correct, total, qIsNaN(credit) ? std::nullopt : std::optional(credit)));
        QCOMPARE(out.languageChanges.front().previousScore, previous);
        QCOMPARE(out.languageChanges.front().newScore, expected);
        QCOMPARE(out.languageChanges.front().newSampleCount, 8);
        const UserLanguageSkill stored = *p.skill(BiblicalLanguage::hebrew, LanguageSkill::reading);
        QCOMPARE(stored.score, expected);
        QVERIFY(std::abs(stored.confidence - confidence) < 1e-12);
    }

    // A positive context weight yields a context change even when the gain is 0 XP. Such a change
    // is enough for the listener to be told, and it creates the context row at level 1.
    void zeroAnswersStillMoveTheContext()
    {
        Progress p;
        const ProgressionScoreService s = p.service();
        const auto out = p.run(s, profileOf({{LanguageSkill::vocabulary, 1.0}}, 0.5), resultOf(0, 0));
        QCOMPARE(out.languageChanges.front().newScore, 360);   // 500 − round(500 × 0.28)
        QCOMPARE(*out.contextChange, (ContextProgressionChange{0, 0, 1, 1, 0, 0}));
        s.notifyCommitted(out);
        QCOMPARE(p.committed, 1);
        QCOMPARE(p.context()->xpTotal, 0);
        QCOMPARE(p.context()->level, 1);
    }

    // A weight of zero or below drops the skill completely: no change is reported and no row is
    // created. A context weight above 1 is held to 1, so 3 of 4 correct earns 75 XP and not the
    // 187.5 that 2.5 would give.
    void weightsOutsideTheRange()
    {
        Progress p;
        const auto out = p.run(p.service(),
                               profileOf({{LanguageSkill::reading, -0.5}, {LanguageSkill::vocabulary, 0.0}}, 2.5),
                               resultOf(3, 4));
        QVERIFY(out.languageChanges.empty());
        QVERIFY(!p.skill(BiblicalLanguage::hebrew, LanguageSkill::reading));
        QCOMPARE(out.contextChange->xpGained, 75);   // the context weight counts as 1
    }

    // A perfect result at weight 0.49 earns 49 XP and one at 0.5 earns 50, which puts 450 just
    // under and exactly on the step to level 2. The new level is worked out from the new total, so
    // a stored 9 at 1210 XP becomes 3 and is not counted up from.
    void contextLevels_data()
    {
        QTest::addColumn<qint64>("storedXp");
        QTest::addColumn<qint64>("storedLevel");
        QTest::addColumn<double>("weight");
        QTest::addColumn<qint64>("newXp");
        QTest::addColumn<qint64>("newLevel");
        QTest::newRow("499 is level 1") << qint64(450) << qint64(1) << 0.49 << qint64(499) << qint64(1);
        QTest::newRow("500 is level 2") << qint64(450) << qint64(1) << 0.5 << qint64(500) << qint64(2);
        QTest::newRow("a wrong stored level is mended") << qint64(1200) << qint64(9) << 0.1 << qint64(1210)
                                                        << qint64(3);
    }

    void contextLevels()
    {
        QFETCH(qint64, storedXp);
        QFETCH(qint64, storedLevel);
        QFETCH(double, weight);
        QFETCH(qint64, newXp);
        QFETCH(qint64, newLevel);
        Progress p;
        p.storeContext(storedXp, storedLevel);
        const auto out = p.run(p.service(), profileOf({}, weight), resultOf(1, 1));
        QCOMPARE(out.contextChange->previousXp, storedXp);
        // The previous level is reported as it was stored, even where it does not fit the XP, so
        // the change tells what the row really held before.
        QCOMPARE(out.contextChange->previousLevel, storedLevel);
        QCOMPARE(out.contextChange->newXp, newXp);
        QCOMPARE(out.contextChange->newLevel, newLevel);
        const UserContextProgress stored = *p.context();
        QCOMPARE(stored.xpTotal, newXp);
        QCOMPARE(stored.level, newLevel);
        // The other counters stay.
        QCOMPARE(stored.bestStreak, 4);
        QCOMPARE(stored.approvedSuggestions, 2);
        QCOMPARE(stored.updatedAt, kPlayedAt);
    }

    // In this setup the policy takes both Hebrew skills and Greek reading away from the service
    // and leaves comprehension in Aramaic and Greek. Filtering happens during preparation, so
    // apply sees only the skills that remain.
    void policyLeavesOnlyLegacyFields()
    {
        Progress p;
        QVERIFY(p.f.prepareGuest());
        ProgressionScoreOptions options;
        options.policy = p.policy();
        const ProgressionScoreService s = p.service(options);
        ProgressionContributionProfile profile;
        profile.languageSkills = {
            {BiblicalLanguage::hebrew, {{LanguageSkill::vocabulary, 0.8}, {LanguageSkill::comprehension, 0.5}}},
            {BiblicalLanguage::aramaic, {{LanguageSkill::comprehension, 0.5}}},
            {BiblicalLanguage::greek, {{LanguageSkill::reading, 0.4}, {LanguageSkill::comprehension, 0.3}}}};
        // The context comes from the lifecycle after prepareGuest, so it matches the snapshots the
        // policy reads. The identity of the policy travels with the prepared result, and a caller
        // can tell which scoring operation the filtered profile belongs to.
        const PreparedGameProgression prepared =
            runTask(s.prepareGameResult(profile, p.f.lifecycle->context(), resultOf(1, 1)));
        QCOMPARE(prepared.policyIdentity(), std::optional(ScoreOperationIdentity::vocabularyFixture()));
        // A language may be left without skills.
        QCOMPARE(prepared.profile().languageSkills.size(), size_t(3));
        QVERIFY(prepared.profile().languageSkills.front().second.empty());
        ProgressionApplicationResult out;
        p.f.sql().transaction([&] { out = prepared.apply(*p.f.db, p.f.sql()); });
        QCOMPARE(out.languageChanges.size(), size_t(2));
        QCOMPARE(out.languageChanges[0].language, BiblicalLanguage::aramaic);
        QCOMPARE(out.languageChanges[1].language, BiblicalLanguage::greek);
        QCOMPARE(out.languageChanges[1].skill, LanguageSkill::comprehension);
        QVERIFY(!p.skill(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));

        // Without a policy nothing is filtered and no identity is given.
        const PreparedGameProgression plain = runTask(p.service().prepareGameResult(profile, std::nullopt, resultOf(1, 1)));
        QVERIFY(!plain.policyIdentity());
        QCOMPARE(plain.profile(), profile);
    }

    // notifyCommitted looks at the result it is given: with no skill changes and no context change
    // the listener stays silent. The call comes after run has returned, because a notice from
    // inside the transaction could announce writes that are later rolled back.
    void notifyOnlyWithChanges()
    {
        Progress p;
        const ProgressionScoreService s = p.service();
        const auto nothing = p.run(s, ProgressionContributionProfile::empty(), resultOf(1, 1));
        QVERIFY(nothing.languageChanges.empty());
        QVERIFY(!nothing.contextChange);
        s.notifyCommitted(nothing);
        QCOMPARE(p.committed, 0);
        s.notifyCommitted(p.run(s, profileOf({{LanguageSkill::vocabulary, 1.0}}), resultOf(1, 1)));
        QCOMPARE(p.committed, 1);
    }

    // A guard that fails after the skill row was written inside the result's transaction: the
    // caller's transaction takes the write back.
    void guardFailingMidwayRollsBack()
    {
        Progress p;
        auto calls = std::make_shared<int>(0);
        // The counter is shared so that the test can read and reset it while the guard keeps its
        // own copy of the pointer. The test is tied to the number of checks: with fewer than six
        // the guard would never throw, which the check of *calls below would reveal.
        const ScoreGuard guard = [calls] {
            if (++*calls == 6)
                throw StaleScoreSnapshot();
        };
        // Builds the prepared result directly, without the service, so that a guard of the test's
        // own can be put in.
        const PreparedGameProgression prepared(ProgressionRates{}, resultOf(1, 1),
                                               profileOf({{LanguageSkill::vocabulary, 1.0}}, 1.0), std::nullopt, guard);
        QVERIFY(isStale([&] { p.f.sql().transaction([&] { prepared.apply(*p.f.db, p.f.sql()); }); }));
        QVERIFY(*calls >= 6);
        QVERIFY(!p.skill(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
        QVERIFY(!p.context());
        // Without a failure the same progression commits.
        *calls = -100;
        p.f.sql().transaction([&] { prepared.apply(*p.f.db, p.f.sql()); });
        QCOMPARE(p.skill(BiblicalLanguage::hebrew, LanguageSkill::vocabulary)->score, 560);
        QCOMPARE(p.context()->xpTotal, 100);
    }

    // The guard is checked at two points. A prepared result refuses to apply once the snapshots
    // have moved on, and preparation itself refuses a context taken before the user storage
    // changed hands.
    void staleGuards()
    {
        Progress p;
        QVERIFY(p.f.prepareGuest());
        ProgressionScoreOptions options;
        options.policy = p.policy();
        const ProgressionScoreService s = p.service(options);
        const ScoreSnapshotContext before = p.f.lifecycle->context();
        const PreparedGameProgression prepared =
            runTask(s.prepareGameResult(profileOf({}, 1.0), before, resultOf(1, 1)));
        // A newer snapshot generation between preparation and commit: nothing is written.
        p.f.snapshots().invalidate();
        QVERIFY(isStale([&] { p.f.sql().transaction([&] { prepared.apply(*p.f.db, p.f.sql()); }); }));
        QVERIFY(!p.context());
        // A context of before an owner change is refused at once.
        p.f.db->mutateUserScopedStorage([] {});
        QVERIFY(isStale([&] { runTask(s.prepareGameResult(profileOf({}, 1.0), before, resultOf(1, 1))); }));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestProgressionScoreService)
#include "tst_progression_score_service.moc"
