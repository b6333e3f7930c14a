// The score consumer policy and its views: currency under lease rotations and score changes, legacy
// or provisional fields, and the policy the application's container hands out.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "platform/http/zyv_api_config.h"
#include "score_read_fixture.h"
#include "support/error_text.h"
#include "ui/service_container.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {
// The context is taken at the moment of the call, so a policy built before a rotation keeps its
// old context and a later call binds to the new one. The tests below rely on that difference.
ScoreConsumerPolicy policyOf(ScoreReadFixture& f)
{
    return ScoreConsumerPolicy(f.lifecycle->snapshotsShared(), f.lifecycle->context());
}
} // namespace

class TestScoreConsumerPolicy : public QObject {
    Q_OBJECT

private slots:
    // A policy and an operation captured from it both belong to the context they were made under.
    // After a rotation every use of either must fail as stale, and a new policy must not accept
    // the old operation.
    void policyFromBeforeALeaseRotation()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        const ScoreConsumerPolicy old = policyOf(f);
        old.requireContext(f.lifecycle->context());
        const ScoreConsumerOperation operation = old.captureOperation();
        old.requireOperation(operation);

        // An empty mutation is enough: it writes nothing, yet the lifecycle's context is a
        // different one afterwards.
        f.db->mutateUserScopedStorage([] {});
        // The new context is current, but not the old policy's own.
        f.snapshots().requireContext(f.lifecycle->context());
        QVERIFY(isStale([&] { old.requireContext(f.lifecycle->context()); }));
        QVERIFY(isStale([&] { operation.requireCurrent(); }));
        QVERIFY(isStale([&] { runTask(old.read()); }));
        const ScoreConsumerPolicy fresh = policyOf(f);
        fresh.requireContext(f.lifecycle->context());
        // The policy is current here, so the refusal comes from the operation, which was captured
        // under the context before the rotation.
        QVERIFY(isStale([&] { fresh.requireOperation(operation); }));
    }

    // Two repositories that report the same context must still not accept each other's operations,
    // so equality of contexts is not enough to pass requireOperation.
    void operationOfAnotherRepository()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        // A second repository over the same lifecycle: equal contexts, another repository object.
        ScoreSnapshotLifecycle* l = f.lifecycle.get();
        // The lambdas keep a raw pointer to the lifecycle, which the fixture owns and which
        // outlives both policies in this scope. The last two sources stay empty because the test
        // only captures an operation and reads no scores.
        auto other = std::make_shared<ScoreSnapshotRepository>(ScoreSnapshotRepository::Sources{
            [l] { return l->context(); }, [l] { return l->storageReady(); }, nullptr, {}});
        const ScoreConsumerPolicy mine = policyOf(f);
        const ScoreConsumerPolicy theirs(other, l->context());
        const ScoreConsumerOperation operation = theirs.captureOperation();
        // Equal contexts and an operation that is current by itself rule out both other causes,
        // which leaves the differing repository as the reason for the refusal below.
        QCOMPARE(operation.context(), mine.context());
        operation.requireCurrent();
        QVERIFY(isStale([&] { mine.requireOperation(operation); }));
        QCOMPARE(operation.identity(), ScoreOperationIdentity::vocabularyFixture());
    }

    // A view hands out figures only while its snapshot is current. The first half reads each
    // figure once to show that it works, the second repeats the calls after an invalidation and
    // expects each to fail instead of returning old values.
    void viewOperationsFailOnceStale()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(5);
        const ScoreConsumerPolicy policy = policyOf(f);
        const ScoreConsumerView view = runTask(policy.read());
        QCOMPARE(view.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 5);
        const ScoreFieldMap<int> scores = view.achievementScores();
        // Only fields with a score appear: five vocabulary answers give one entry, and the other
        // fields are absent rather than zero.
        QCOMPARE(scores.size(), size_t(1));
        QCOMPARE(*scores.find({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}),
                 *view.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).displayScore());
        QVERIFY(view.requirePracticeTargets().field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
        QVERIFY(view.practiceTargets()->field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
        QVERIFY(view.proficiencyAwardIds().isEmpty());

        // No answer is added and no lease rotates here, so the invalidation alone must make the
        // view stale.
        f.snapshots().invalidate();
        QVERIFY(isStale([&] { view.requireCurrent(); }));
        QVERIFY(isStale([&] { view.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary); }));
        QVERIFY(isStale([&] { view.achievementScores(); }));
        QVERIFY(isStale([&] { view.proficiencyAwardIds(); }));
        QVERIFY(isStale([&] { policy.resolve(view.snapshot()); }));
        // A snapshot from elsewhere is never current here.
        QVERIFY(isStale([&] { policy.resolve(ScoreSnapshot{f.lifecycle->context()}); }));
    }

    // When the read yields no projection the view is still usable, but each accessor answers
    // differently: an empty map, an unavailable field, an error with text for the user, or an
    // empty optional.
    void snapshotWithoutProjection()
    {
        ScoreReadFixture f({}, false);
        QVERIFY(f.prepareGuest());
        f.answerWords(2);
        const ScoreConsumerView view = runTask(policyOf(f).read());
        QVERIFY(view.achievementScores().empty());
        QCOMPARE(view.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).assessment, ScoreAssessment::unavailable);
        QCOMPARE(errorOf([&] { view.requirePracticeTargets(); }),
                 QStringLiteral("Your scores are temporarily unavailable. Retry after account data has loaded."));
        // The study legs' read: nothing, and play goes on at the scope's difficulty.
        QVERIFY(!view.practiceTargets());
    }

    // The loops cover 3 languages by 4 skills, 12 rows. The expected value is true just for
    // comprehension in a language other than Hebrew. The casts need both enums to be numbered from
    // 0 without gaps.
    void usesLegacyField_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("skill");
        QTest::addColumn<bool>("legacy");
        for (int l = 0; l < 3; ++l) {
            for (int s = 0; s < 4; ++s) {
                const auto language = static_cast<BiblicalLanguage>(l);
                const auto skill = static_cast<LanguageSkill>(s);
                QTest::addRow("%s %s", qPrintable(toWireId(language)), qPrintable(toWireId(skill)))
                    << l << s << (skill == LanguageSkill::comprehension && language != BiblicalLanguage::hebrew);
            }
        }
    }

    void usesLegacyField()
    {
        QFETCH(int, language);
        QFETCH(int, skill);
        QFETCH(bool, legacy);
        QCOMPARE(ScoreConsumerPolicy::usesLegacyField(static_cast<LanguageSkill>(skill),
                                                      static_cast<BiblicalLanguage>(language)),
                 legacy);
    }

    // The application's registrations over this test's home, as the running app reads them.
    void containerPolicy()
    {
        // The container is local, so the policy, the lifecycle and the evidence service all come
        // from the same registrations. Storage has to be prepared for the guest owner before the
        // first answer is captured.
        ServiceContainer services;
        registerServices(services, ZYVApiConfig::fromEnvironment());
        runTask(services.get<UserProfileController>().load());
        auto& lifecycle = services.get<ScoreSnapshotLifecycle>();
        QVERIFY(runTask(lifecycle.prepareOwnedStorage(std::nullopt, [](UserDataGuard) -> QCoro::Task<> { co_return; })));

        auto& evidence = services.get<ScoringEvidenceService>();
        ScoringSessionBuffer buffer;
        auto save = [&](int i) {
            // The second argument is false for 0, 3, 6 and so on up to 27, so the thirty captures
            // mix ten false values with twenty true ones.
            ScoringCapture c = ScoreReadFixture::hebrewWord(i, i % 3 != 0);
            // Each index gets its own prompt text, so that no two captures ask for the key of the
            // same question.
            c.questionKey = buffer.questionKey(QStringLiteral("prompt-%1").arg(i));
            // The result of capture is dereferenced unchecked, so it must hold a task; runTask
            // then finishes the save before the next one starts.
            runTask(std::move(*evidence.capture(buffer, c)));
        };
        for (int i = 0; i < 30; ++i)
            save(i);
        QCoreApplication::processEvents();

        // This is a copy, not a reference: it stays bound to what the container held at this
        // moment, which is why a new one is fetched after each change below.
        const ScoreConsumerPolicy policy = services.get<ScoreConsumerPolicy>();
        const ScoreConsumerView view = runTask(policy.read());
        const ScoreFieldProjection hebrew = view.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(hebrew.observations, 30);
        // The pattern leaves the number open, because the exact score depends on the mix of
        // answers and is not the point here.
        QVERIFY2(QRegularExpression(QStringLiteral("^Provisional [0-9]+$")).match(hebrew.label()).hasMatch(),
                 qPrintable(hebrew.label()));
        QVERIFY(view.requirePracticeTargets().field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
        // The practice-target reader of the container reads the same owner.
        QVERIFY(runTask(services.get<SqlitePracticeTargets>().read(view.snapshot())));

        // The next saved answer makes the view stale.
        save(30);
        // Checked straight after the save, before the explicit event processing that precedes
        // fetching the next policy.
        QVERIFY(isStale([&] { view.requireCurrent(); }));
        QCoreApplication::processEvents();
        const ScoreConsumerPolicy afterAnswer = services.get<ScoreConsumerPolicy>();
        QCOMPARE(runTask(afterAnswer.read()).field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 31);

        // A lease rotation: the policy read before it rejects the new context; the container's new one accepts it.
        services.get<UserDatabase>().mutateUserScopedStorage([] {});
        QCoreApplication::processEvents();
        QVERIFY(isStale([&] { afterAnswer.requireContext(lifecycle.context()); }));
        services.get<ScoreConsumerPolicy>().requireContext(lifecycle.context());

        // The services go first and the database instance is reset last, since the container's
        // services work on that database.
        services.dispose();
        UserDatabase::resetInstance();
    }
};

ZYV_TEST_MAIN(TestScoreConsumerPolicy)
#include "tst_score_consumer_policy.moc"
