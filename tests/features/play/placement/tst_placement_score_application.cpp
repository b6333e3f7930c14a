// Saving a placement: legacy rows, the provisional path with its practice reset, repeats and owner
// switches, on a real user database.
#include "core/progression/scoring_v2/score_read_fixture.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/placement/placement_score_application_service.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Runs the placement score service against a real user database and checks what a save leaves
// behind. Without a policy the service takes the legacy path, which writes language_skills rows;
// with a policy, evidence and a captured operation, the same kind of input leaves a practice reset
// checkpoint instead. Cases build their own Setup, call the service through runTask, then compare
// the outcome, the table counts and the number of notifications. The context or operation must be
// captured before the save and still match the owner's storage when the save runs.
PlacementScoreApplication application(BiblicalLanguage language, LanguageSkill skill, int score,
                                      const QString& session = QStringLiteral("placement-1767225600000"))
{
    // The counts are fixed, so cases differ only in language, skill, score and session. The
    // default session id is shared, which lets a second save be recognised as a repeat.
    PlacementSegmentResult result;
    result.skill = skill;
    result.score = score;
    result.confidence = 1.0;
    result.sampleCount = 16;
    result.correctCount = 5;
    result.questionCount = 14;
    result.sessionId = session;
    return {language, result};
}

// Counts by id prefix, so resets for every language and skill are included. A result of 0 means
// that no reset at all was written.
int64_t resetCheckpoints(sql::Database& db)
{
    return countRows(db, "SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id LIKE 'placement-practice-reset-v1:%'");
}

// Writes through the repository and not the service, so the row exists beforehand without raising
// the notification count.
void storeSkill(UserDatabase& db, BiblicalLanguage language, LanguageSkill skill, int score)
{
    UserLanguageSkill row;
    row.language = language;
    row.skill = skill;
    row.score = score;
    row.confidence = 1.0;
    row.sampleCount = 20;
    row.lastSessionId = QStringLiteral("game-1");
    row.updatedAt = UtcTime::now();
    SqliteLanguageSkillRepository(db).saveLanguageSkill(row);
}

// The services made here hold a callback that captures this object, so a Setup must outlive them
// and stay in place. Services from one Setup share the database and the counter.
struct Setup {
    ScoreReadFixture f;
    int notified = 0;

    Setup() { QVERIFY(f.prepareGuest()); }

    std::shared_ptr<const ScoreConsumerPolicy> policy()
    {
        return std::make_shared<const ScoreConsumerPolicy>(f.lifecycle->snapshotsShared(), f.lifecycle->context());
    }

    // The default null policy selects the legacy path. For the provisional path, pass the same
    // policy that captures the operation.
    PlacementScoreApplicationService service(std::shared_ptr<const ScoreConsumerPolicy> policy = {})
    {
        return PlacementScoreApplicationService(*f.db, [this] { ++notified; }, f.lifecycle->snapshotsShared(),
                                                std::move(policy));
    }
};

} // namespace

class TestPlacementScoreApplication : public QObject {
    Q_OBJECT

private slots:
    void legacyReplacesTheStoredScore()
    {
        Setup s;
        storeSkill(*s.f.db, BiblicalLanguage::hebrew, LanguageSkill::vocabulary, 700);
        auto service = s.service();
        const auto outcome = runTask(service.applyCommitted(
            {application(BiblicalLanguage::hebrew, LanguageSkill::vocabulary, 400),
             application(BiblicalLanguage::greek, LanguageSkill::reading, 610)},
            nullptr, nullptr, s.f.lifecycle->context(), std::nullopt));
        QCOMPARE(outcome.changes.size(), size_t(2));
        // Changes come back in the order of the input. The stored 700 gives way to the lower 400:
        // the new score replaces the old one and is neither averaged with it nor capped by the
        // higher value.
        QCOMPARE(outcome.changes[0].previous->score, 700);
        QCOMPARE(outcome.changes[0].updated.score, 400);
        QCOMPARE(outcome.changes[0].correctCount, 5);
        QVERIFY(!outcome.changes[1].previous);   // Greek reading had no row
        // Two changed fields in one save raise one notification.
        QCOMPARE(s.notified, 1);
        QVERIFY(outcome.snapshot);
        const auto stored = SqliteLanguageSkillRepository(*s.f.db).languageSkill(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(stored->score, 400);
        QCOMPARE(stored->lastSessionId, std::optional<QString>(QStringLiteral("placement-1767225600000")));
    }

    void applyingTwiceWritesOnce()
    {
        Setup s;
        const std::vector<PlacementScoreApplication> legacy{application(BiblicalLanguage::hebrew, LanguageSkill::reading, 500)};
        auto service = s.service();
        QCOMPARE(runTask(service.applyCommitted(legacy, nullptr, nullptr, std::nullopt, std::nullopt)).changes.size(), size_t(1));
        // Same session and same score again: no change is reported and the counter stays at 1.
        QCOMPARE(runTask(service.applyCommitted(legacy, nullptr, nullptr, std::nullopt, std::nullopt)).changes.size(), size_t(0));
        QCOMPARE(s.notified, 1);

        auto policy = s.policy();
        auto provisional = s.service(policy);
        ScoringSessionBuffer buffer;
        // Each pass captures a new operation, yet the second finds the reset already recorded, so
        // one checkpoint remains.
        for (int i = 0; i < 2; ++i)
            runTask(provisional.applyCommitted(legacy, &buffer, s.f.evidence.get(), s.f.lifecycle->context(),
                                               policy->captureOperation()));
        QCOMPARE(resetCheckpoints(s.f.sql()), 1);
    }

    void emptyLegacyListDoesNothing()
    {
        Setup s;
        auto service = s.service();
        QVERIFY(runTask(service.apply({}, std::nullopt)).empty());
        QCOMPARE(s.notified, 0);
    }

    void provisionalReadingResetsPractice()
    {
        Setup s;
        auto policy = s.policy();
        auto service = s.service(policy);
        ScoringSessionBuffer buffer;
        const auto outcome = runTask(service.applyCommitted(
            {application(BiblicalLanguage::hebrew, LanguageSkill::reading, 505)}, &buffer, s.f.evidence.get(),
            s.f.lifecycle->context(), policy->captureOperation()));
        // A provisional save reports no score changes and writes no skill row, but listeners are
        // still notified because the reset alters what they read.
        QVERIFY(outcome.changes.empty());
        QCOMPARE(tableRows(s.f.sql(), "language_skills"), 0);
        QCOMPARE(resetCheckpoints(s.f.sql()), 1);
        QCOMPARE(s.notified, 1);
        QVERIFY(outcome.view);
        // A provisional field handed to the legacy path is refused.
        QCOMPARE(errorOf([&] { runTask(service.apply({application(BiblicalLanguage::hebrew, LanguageSkill::reading, 505)},
                                                     std::nullopt)); }),
                 QStringLiteral("Use applyCommitted with durable prompt evidence."));
    }

    void evidenceStillWaiting()
    {
        Setup s;
        auto policy = s.policy();
        auto service = s.service(policy);
        // A buffer whose writes fail keeps its captured record pending.
        ScoringSessionBuffer::Options options;
        // The guard throws on every write, so the capture below fails and its record stays in the
        // buffer.
        options.writeGuard = [] { throw std::runtime_error("disk full"); };
        ScoringSessionBuffer buffer(options);
        auto capture = captureFor(QStringLiteral("placement.gloss-recognition"), buffer.questionKey(QStringLiteral("q1")));
        auto task = s.f.evidence->capture(buffer, capture);
        QVERIFY(task);
        QVERIFY(!errorOf([&] { runTask(std::move(*task)); }).isEmpty());
        QVERIFY(buffer.hasPending());
        QCOMPARE(errorOf([&] {
                     runTask(service.applyCommitted({application(BiblicalLanguage::hebrew, LanguageSkill::vocabulary, 400)},
                                                    &buffer, s.f.evidence.get(), s.f.lifecycle->context(),
                                                    policy->captureOperation()));
                 }),
                 QStringLiteral("Placement evidence is waiting for local storage."));
        // The refusal comes before anything is written: no reset may exist while the answers
        // behind it are unsaved.
        QCOMPARE(resetCheckpoints(s.f.sql()), 0);
        // A buffer without an evidence service is refused even when the list of applications is
        // empty.
        QCOMPARE(errorOf([&] {
                     runTask(service.applyCommitted({}, &buffer, nullptr, s.f.lifecycle->context(), std::nullopt));
                 }),
                 QStringLiteral("Evidence storage is required for v2 placement."));
    }

    void ownerSwitchStopsTheSave()
    {
        Setup s;
        // Taken before the storage changes, so it describes the earlier state. Even an empty
        // mutation is enough to make it stale.
        const auto context = s.f.lifecycle->context();
        s.f.db->mutateUserScopedStorage([] {});   // the owner's storage changed since the test began
        auto service = s.service();
        QVERIFY(isStale([&] {
            runTask(service.applyCommitted({application(BiblicalLanguage::hebrew, LanguageSkill::reading, 500)}, nullptr,
                                           nullptr, context, std::nullopt));
        }));
        QCOMPARE(tableRows(s.f.sql(), "language_skills"), 0);
        QCOMPARE(s.notified, 0);

        auto policy = s.policy();
        // The policy is created after the first mutation, so this operation starts out current;
        // the second mutation is what makes it stale.
        const auto operation = policy->captureOperation();
        s.f.db->mutateUserScopedStorage([] {});
        auto provisional = s.service(policy);
        ScoringSessionBuffer buffer;
        QVERIFY(isStale([&] {
            // The context comes from the operation itself, so the two agree with each other and
            // only the changed storage can cause the refusal.
            runTask(provisional.applyCommitted({application(BiblicalLanguage::hebrew, LanguageSkill::reading, 500)},
                                               &buffer, s.f.evidence.get(), operation.context(), operation));
        }));
        QCOMPARE(resetCheckpoints(s.f.sql()), 0);
    }
};

// The test class is declared in this source file, so its generated moc code has to be included
// after it.
ZYV_QTEST_GUILESS_MAIN(TestPlacementScoreApplication)
#include "tst_placement_score_application.moc"
