// The session factory on a real user database and the real scoring services: active languages,
// the difficulty rules, the practice origin, and the currency checks of snapshots and guards.
#include "../../../core/progression/scoring_v2/score_read_fixture.h"
#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "features/play/services/game_session_factory.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Only the id varies between callers, since the factory's special cases go by game id. Greek
// trains vocabulary alone, while Hebrew trains two fields with weights 0.85 and 0.15, which the
// level and demand checks below rely on.
GameMetadata hebrewGame(const QString& id)
{
    GameMetadata g;
    g.id = id;
    g.languages = {BiblicalLanguage::hebrew, BiblicalLanguage::greek};
    g.contributionProfile.languageSkills = {
        {BiblicalLanguage::hebrew, {{LanguageSkill::vocabulary, 0.85}, {LanguageSkill::reading, 0.15}}},
        {BiblicalLanguage::greek, {{LanguageSkill::vocabulary, 1.0}}}};
    g.contributionProfile.contextWeight = 0.1;
    return g;
}

// The language code is set for every source, even for a deck, so a test can show that a deck scope
// ignores it. Only a deck scope carries a deck id.
StudyScope scopeOf(StudyScopeSource source, StudyDifficulty difficulty, const QString& language = QStringLiteral("H"))
{
    StudyScope s;
    s.source = source;
    s.difficulty = difficulty;
    s.languageCode = language;
    s.languageCodes = {language};
    if (source == StudyScopeSource::deck)
        s.deckId = QStringLiteral("deck-7");
    return s;
}

// Writes one Hebrew skill row straight through the repository, so score, confidence and sample
// count are exactly what the test chose. The update time is fixed, which keeps the rows
// independent of the clock.
void storeSkill(ScoreReadFixture& f, LanguageSkill skill, int64_t score, double confidence, int64_t samples)
{
    UserLanguageSkill row;
    row.language = BiblicalLanguage::hebrew;
    row.skill = skill;
    row.score = score;
    row.confidence = confidence;
    row.sampleCount = samples;
    row.updatedAt = UtcTime::fromMillis(1767225600000);
    SqliteLanguageSkillRepository(*f.db).saveLanguageSkill(row);
}

// The legacy example: Hebrew vocabulary 800/1.0/16 and reading 500/0.5/8 give 755, level 4.
void storeLegacyExample(ScoreReadFixture& f)
{
    // With full confidence and 16 samples the 800 counts unshrunk, and the weaker reading row
    // already sits at the neutral 500. Weighted by the profile of hebrewGame that is 0.85 * 800 +
    // 0.15 * 500 = 680 + 75 = 755.
    storeSkill(f, LanguageSkill::vocabulary, 800, 1.0, 16);
    storeSkill(f, LanguageSkill::reading, 500, 0.5, 8);
}

// Practice targets read as the pool builder would hand them: `demands` Hebrew fields, in profile order.
GameSessionFactory::PracticeTargetsRead targetsWith(int demands)
{
    // The count is read from the closure, not from the coroutine frame, so the callback must stay
    // alive until its task is done. The snapshot comes by value and belongs to the frame.
    return [demands](ScoreSnapshot snapshot) -> QCoro::Task<std::optional<PracticeTargetVector>> {
        ScoreFieldMap<FieldPracticeTarget> targets;
        if (demands >= 1)
            targets.insert({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, FieldPracticeTarget(3.5));
        if (demands >= 2)
            targets.insert({BiblicalLanguage::hebrew, LanguageSkill::reading}, FieldPracticeTarget(2.0));
        // A field the game does not train is never a demand.
        targets.insert({BiblicalLanguage::aramaic, LanguageSkill::vocabulary}, FieldPracticeTarget(5.0));
        // The vector takes the context of the snapshot it was handed, so it passes the currency
        // check. With demands 0 it still holds the Aramaic target; were that counted, the adaptive
        // rows would start at 5 instead of their expected level.
        co_return PracticeTargetVector(snapshot.context(), std::move(targets), snapshot, {});
    };
}

// The policy is bound to the context current at this call. A test that changes the owner
// afterwards therefore holds a policy of the old context.
ScoreConsumerPolicy policyOf(ScoreReadFixture& f)
{
    return ScoreConsumerPolicy(f.lifecycle->snapshotsShared(), f.lifecycle->context());
}

} // namespace

// Each slot with a _data partner runs once per row, and each run that needs storage builds its own
// fixture, so no scores leak between rows. Sessions come from coroutines that runTask drives to
// their end; which collaborators are set decides which path the factory takes.
class TestGameSessionFactory : public QObject {
    Q_OBJECT

private slots:
    void activeLanguages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("expected");   // language ids joined by ","
        QTest::newRow("Greek scope, game with Greek") << "G" << int(StudyScopeSource::focus) << "greek";
        QTest::newRow("Aramaic scope, game without it") << "A" << int(StudyScopeSource::focus) << "hebrew,greek";
        QTest::newRow("deck scope ignores the code") << "G" << int(StudyScopeSource::deck) << "hebrew,greek";
    }

    // A scope language narrows the game to that one language if the game offers it. Otherwise all
    // of the game's languages stay active in the order of its metadata, and the joined ids check
    // that order too.
    void activeLanguages()
    {
        QFETCH(QString, code);
        QFETCH(int, source);
        QFETCH(QString, expected);
        QStringList ids;
        for (BiblicalLanguage l : GameSessionFactory::activeLanguages(
                 hebrewGame(QStringLiteral("ruror")),
                 scopeOf(static_cast<StudyScopeSource>(source), StudyDifficulty::adaptive, code)))
            ids << toWireId(l);
        QCOMPARE(ids.join(QLatin1Char(',')), expected);
    }

    // With `stored` the skills of the legacy example (level 4) are stored, so that a rule that
    // falls through to the adaptive difficulty shows as 4; without them it shows as 1.
    void difficultyRules_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("demands");
        QTest::addColumn<bool>("policy");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("expected");
        const int focus = int(StudyScopeSource::focus);
        const int deck = int(StudyScopeSource::deck);
        const int adaptive = int(StudyDifficulty::adaptive);
        // The stored skills would give level 4, so a result of 2 shows that a fixed difficulty
        // wins over them.
        QTest::newRow("level2") << "ruror" << focus << int(StudyDifficulty::level2) << 0 << false << true << 2;
        QTest::newRow("expert") << "ruror" << focus << int(StudyDifficulty::expert) << 0 << false << true << 5;
        // The single demand of 3.5 would lead to level 4 under an adaptive scope. Expert stays at
        // 5, so demands do not touch a fixed difficulty.
        QTest::newRow("expert with demands") << "ruror" << focus << int(StudyDifficulty::expert) << 1 << false << true << 5;
        // A deck scope starts an adaptive game at 1 although the stored skills would give 4.
        QTest::newRow("adaptive deck") << "ruror" << deck << adaptive << 0 << false << true << 1;
        // This game ignores even an explicit difficulty: hard is asked for and 1 is expected.
        QTest::newRow("rizuz") << "rizuz" << focus << int(StudyDifficulty::hard) << 0 << false << true << 1;
        QTest::newRow("viv-iva") << "viv-iva" << focus << adaptive << 0 << false << true << 1;
        QTest::newRow("adaptive from stored skills") << "ruror" << focus << adaptive << 0 << false << true << 4;
        // Nothing is stored here, so falling through would show as 1. The 4 can only come from the
        // demand of 3.5.
        QTest::newRow("one demand 3.5") << "ruror" << focus << adaptive << 1 << false << false << 4;
        // A demand sets the level only when it is the sole one. With 3.5 and 2.0 the rule passes
        // on to the stored skills, and as there are none the level is 1.
        QTest::newRow("two demands fall through") << "ruror" << focus << adaptive << 2 << false << false << 1;
        // The two zidiz rows differ only in the consumer policy. With it the game starts at 1 and
        // leaves the stored skills unused; without it the ordinary adaptive rule gives 4.
        QTest::newRow("zidiz with a view") << "zidiz" << focus << adaptive << 0 << true << true << 1;
        QTest::newRow("zidiz without a view") << "zidiz" << focus << adaptive << 0 << false << true << 4;
    }

    void difficultyRules()
    {
        QFETCH(QString, game);
        QFETCH(int, source);
        QFETCH(int, difficulty);
        QFETCH(int, demands);
        QFETCH(bool, policy);
        QFETCH(bool, stored);
        QFETCH(int, expected);
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        if (stored)
            storeLegacyExample(f);
        // Skills, snapshots and targets are supplied in every row, so the expected level shows
        // which rule took precedence and not which source happened to be there.
        GameSessionFactory::Collaborators c;
        c.languageSkills = std::make_shared<SqliteLanguageSkillRepository>(*f.db);
        c.snapshotRepository = f.lifecycle->snapshotsShared();
        if (policy)
            c.consumerPolicy = policyOf(f);
        c.practiceTargets = targetsWith(demands);
        const auto session = runTask(GameSessionFactory(c).create(
            hebrewGame(game), scopeOf(static_cast<StudyScopeSource>(source), static_cast<StudyDifficulty>(difficulty))));
        QCOMPARE(session->difficulty(), expected);
    }

    void practiceDemands()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        GameSessionFactory::Collaborators c;
        c.snapshotRepository = f.lifecycle->snapshotsShared();
        c.practiceTargets = targetsWith(2);
        const auto session = runTask(GameSessionFactory(c).create(
            hebrewGame(QStringLiteral("ruror")), scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive)));
        // Hebrew alone is active; both of its trained fields, in the profile's order.
        QCOMPARE(session->practiceDemands().size(), size_t(2));
        // The first entry is vocabulary because the game profile lists it before reading; demands
        // must keep that order.
        QCOMPARE(session->practiceDemands().begin()->first, (ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::vocabulary}));
        QCOMPARE(session->practiceDemands().begin()->second, 3.5);
        QCOMPARE(session->activeLanguages(), std::vector{BiblicalLanguage::hebrew});
        QCOMPARE(session->scoreContext(), std::optional(f.lifecycle->context()));
        // Without a consumer policy the session has a score context but no score operation.
        QVERIFY(!session->scoreOperation());

        // Own-content games take no demands.
        const auto own = runTask(GameSessionFactory(c).create(
            hebrewGame(QStringLiteral("zizevo")), scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive)));
        QVERIFY(own->practiceDemands().empty());
        QCOMPARE(own->origin(), PracticeOrigin::ownContentOrigin());
    }

    // With no snapshot repository and no policy the factory falls back to the stored skill rows.
    // One factory serves both sessions, so it has to read the rows on each create: the second call
    // must see what was stored after the first.
    void legacyExampleWithoutSnapshot()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        GameSessionFactory::Collaborators c;
        c.languageSkills = std::make_shared<SqliteLanguageSkillRepository>(*f.db);
        const GameSessionFactory factory(c);
        const StudyScope adaptive = scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive);
        // Too little evidence everywhere: level 1.
        storeSkill(f, LanguageSkill::vocabulary, 900, 1.0, 2);
        QCOMPARE(runTask(factory.create(hebrewGame(QStringLiteral("ruror")), adaptive))->difficulty(), 1);
        storeLegacyExample(f);
        const auto session = runTask(factory.create(hebrewGame(QStringLiteral("ruror")), adaptive));
        QCOMPARE(session->difficulty(), 4);
        // Nothing to check currency against: no context and no guard.
        QVERIFY(!session->scoreContext());
        QVERIFY(!session->scoringWriteGuard());
    }

    // Scores are pulled towards the neutral 500 when evidence is thin. At confidence 0.5 with 8
    // samples a quarter of the distance remains: 900 gives 500 + 400 / 4 = 600, and 100 gives 500
    // - 400 / 4 = 400. At 1.0 with 16 samples the score stays as it is.
    void adjustedScore_data()
    {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<double>("expected");   // NaN: none
        QTest::newRow("900/0.5/8") << qint64(900) << 0.5 << qint64(8) << 600.0;
        QTest::newRow("800/1.0/16") << qint64(800) << 1.0 << qint64(16) << 800.0;
        QTest::newRow("below neutral shrinks up") << qint64(100) << 0.5 << qint64(8) << 400.0;
        // This row and the next each fail on one count only, samples here and confidence there, so
        // either shortage alone must yield no score.
        QTest::newRow("2 samples") << qint64(900) << 1.0 << qint64(2) << qQNaN();
        QTest::newRow("confidence 0.1") << qint64(900) << 0.1 << qint64(16) << qQNaN();
    }

    void adjustedScore()
    {
        QFETCH(qint64, score);
        QFETCH(double, confidence);
        QFETCH(qint64, samples);
        QFETCH(double, expected);
        LanguageSkillReadModel model;
        model.score = score;
        model.confidence = confidence;
        model.sampleCount = samples;
        const std::optional<double> adjusted = GameSessionFactory::adjustedScore(model);
        // Presence is compared first. A mismatch ends the slot here, so the value check below
        // never meets a NaN.
        QCOMPARE(adjusted.has_value(), !qIsNaN(expected));
        if (adjusted)
            QVERIFY(qAbs(*adjusted - expected) < 1e-9);
    }

    // For own-content games the id decides and the scope is ignored, even a deck scope. For other
    // games the origin follows the scope, and a deck origin carries the deck id that scopeOf sets.
    void practiceOrigin_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("deckId");
        const int focus = int(StudyScopeSource::focus);
        const int deck = int(StudyScopeSource::deck);
        QTest::newRow("zizevo with a deck scope") << "zizevo" << deck << int(PracticeSource::ownContent) << "";
        QTest::newRow("dizo-viz with a focus scope") << "dizo-viz" << focus << int(PracticeSource::ownContent) << "";
        QTest::newRow("zidiz with a deck scope") << "zidiz" << deck << int(PracticeSource::deck) << "deck-7";
        QTest::newRow("zidiz with a focus scope") << "zidiz" << focus << int(PracticeSource::focus) << "";
    }

    void practiceOrigin()
    {
        QFETCH(QString, game);
        QFETCH(int, source);
        QFETCH(int, expected);
        QFETCH(QString, deckId);
        const PracticeOrigin origin = GameSessionFactory::practiceOrigin(
            hebrewGame(game), scopeOf(static_cast<StudyScopeSource>(source), StudyDifficulty::adaptive));
        QCOMPARE(int(origin.source), expected);
        QCOMPARE(origin.deckId.value_or(QString()), deckId);
    }

    void snapshotOfAnotherContext()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        const ScoreSnapshot old = f.read();
        // The mutation body is empty, yet the call alone moves storage to a new context. The
        // snapshot must be read before it, or it would still be current.
        f.db->mutateUserScopedStorage([] {});
        GameSessionFactory::Collaborators c;
        c.snapshotRepository = f.lifecycle->snapshotsShared();
        GameSessionFactory::CreateOptions o;
        o.scoreSnapshot = old;
        // A fixed difficulty needs no scores, so this also shows that a supplied snapshot is
        // checked even when the level does not depend on it.
        const StudyScope scope = scopeOf(StudyScopeSource::focus, StudyDifficulty::medium);
        QVERIFY(isStale([&] { runTask(GameSessionFactory(c).create(hebrewGame(QStringLiteral("ruror")), scope, o)); }));
        // A snapshot without any repository to prove it current.
        QVERIFY(isStale([&] {
            runTask(GameSessionFactory({}).create(hebrewGame(QStringLiteral("ruror")), scope, o));
        }));
        // A practice-target vector of another context.
        c.practiceTargets = [](ScoreSnapshot snapshot) -> QCoro::Task<std::optional<PracticeTargetVector>> {
            // The vector and its snapshot agree with each other and differ from the session's
            // context only in the lease, so a comparison within the vector would not notice.
            ScoreSnapshotContext other = snapshot.context();
            other.lease += QStringLiteral("-other");
            co_return PracticeTargetVector(other, {}, ScoreSnapshot(other), {});
        };
        // No options are passed this time, so the outdated snapshot from above cannot be the
        // cause; the foreign vector alone must be refused.
        QVERIFY(isStale([&] {
            runTask(GameSessionFactory(c).create(hebrewGame(QStringLiteral("ruror")),
                                                 scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive)));
        }));
    }

    void unavailableProjection()
    {
        ScoreReadFixture f({}, false);
        QVERIFY(f.prepareGuest());
        GameSessionFactory::Collaborators c;
        c.consumerPolicy = policyOf(f);
        // A read without figures starts the game at the first level; only the log says why.
        QTest::ignoreMessage(QtInfoMsg, "adaptive level without scores: the first level");
        QCOMPARE(runTask(GameSessionFactory(c).create(hebrewGame(QStringLiteral("ruror")),
                                                      scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive)))
                     ->difficulty(),
                 1);
        // The gloss game with a view never reads the projection.
        QCOMPARE(runTask(GameSessionFactory(c).create(hebrewGame(QStringLiteral("zidiz")),
                                                      scopeOf(StudyScopeSource::focus, StudyDifficulty::adaptive)))
                     ->difficulty(),
                 1);
    }

    // A session gets its write guard either through a consumer policy, which also gives it a score
    // operation, or through a snapshot repository alone. Both kinds must follow the same rule:
    // writes go on after a refresh and stop after an owner change.
    void writeGuardAfterAnOwnerChange()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        GameSessionFactory::Collaborators withPolicy;
        withPolicy.consumerPolicy = policyOf(f);
        GameSessionFactory::Collaborators withRepository;
        withRepository.snapshotRepository = f.lifecycle->snapshotsShared();
        const StudyScope scope = scopeOf(StudyScopeSource::focus, StudyDifficulty::medium);
        // The factories are temporaries and gone by the next statement, while the guards are
        // called later. A guard must therefore not refer back to the factory that made it.
        const auto operated = runTask(GameSessionFactory(withPolicy).create(hebrewGame(QStringLiteral("ruror")), scope));
        const auto guarded = runTask(GameSessionFactory(withRepository).create(hebrewGame(QStringLiteral("ruror")), scope));
        QVERIFY(operated->scoreOperation());
        // A guard returns normally while its context is current and throws once it is not, so a
        // plain call is the check here.
        operated->scoringWriteGuard()();
        guarded->scoringWriteGuard()();
        // A score refresh alone does not stop either session's writes.
        f.snapshots().invalidate();
        operated->scoringWriteGuard()();
        guarded->scoringWriteGuard()();
        // This has to come last, because from here on both guards belong to a past context and
        // stay stale.
        f.db->mutateUserScopedStorage([] {});
        QVERIFY(isStale([&] { operated->scoringWriteGuard()(); }));
        QVERIFY(isStale([&] { guarded->scoringWriteGuard()(); }));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestGameSessionFactory)
#include "tst_game_session_factory.moc"
