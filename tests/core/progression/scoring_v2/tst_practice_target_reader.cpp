// The practice-target reader over a real user database: both paths, the budgets, legacy targets,
// completed focus sessions and currency; the Zuzedude verse count.
#include "core/progression/completed_focus_practice.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/user_data/user_data_repositories.h"
#include "score_read_fixture.h"
#include "support/error_text.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Writes the older per-skill score row directly, without any evidence behind it. The update time
// is a constant, so the clock plays no part.
void saveSkill(UserDatabase& db, BiblicalLanguage language, LanguageSkill skill, int64_t score, double confidence,
               int64_t samples)
{
    UserLanguageSkill s;
    s.language = language;
    s.skill = skill;
    s.score = score;
    s.confidence = confidence;
    s.sampleCount = samples;
    s.updatedAt = UtcTime::fromMillis(1767225600000);
    SqliteLanguageSkillRepository(db).saveLanguageSkill(s);
}

// Writes the checkpoint row with plain SQL, so a test can store a payload with a schema that the
// reader does not know. The key is for no user, which matches the guest set up by the fixture.
void saveFocusTarget(sql::Database& db, const ScoreFieldKey& field, const QString& payload)
{
    db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
            {CompletedFocusPractice::key(std::nullopt, field), payload});
}

// This is the field for which answerWords() produces evidence.
const ScoreFieldKey kHebrewVocabulary{BiblicalLanguage::hebrew, LanguageSkill::vocabulary};
const ScoreFieldKey kGreekComprehension{BiblicalLanguage::greek, LanguageSkill::comprehension};

// An empty loader leaves the choice of baseline to the reader. A test passes its own loader to run
// code in the middle of a read.
std::shared_ptr<SqlitePracticeTargets> readerOf(ScoreReadFixture& f, SqlitePracticeTargets::BaselineLoader loader = {})
{
    return std::make_shared<SqlitePracticeTargets>(*f.db, f.lifecycle->snapshotsShared(), RetainedEvidenceLimits{},
                                                   std::move(loader));
}

} // namespace

// The second fixture argument chooses the path: with false the snapshot has no projection and the
// reader replays the evidence, otherwise it starts from the projected fields.
class TestPracticeTargetReader : public QObject {
    Q_OBJECT

private slots:
    void emptyEvidenceOnTheReplayPath()
    {
        ScoreReadFixture f({}, false);
        QVERIFY(f.prepareGuest());
        // A valid checkpoint is stored although there is no evidence, to show that it does not
        // create a target by itself.
        saveFocusTarget(f.sql(), kHebrewVocabulary, QStringLiteral("{\"schema\":1,\"demand\":4}"));
        const ScoreSnapshot snapshot = f.read();
        // Makes sure that this really is the replay path, which is chosen by the missing
        // projection.
        QVERIFY(!snapshot.diagnostics().projection);
        // The temporary reader lives until the end of the whole expression, so it outlasts the
        // task that runs on it.
        const auto vector = runTask(readerOf(f)->read(snapshot));
        QVERIFY(vector);
        // The overlay only replaces targets that exist.
        QVERIFY(vector->targets().empty());
        QCOMPARE(vector->reconstruction(), PracticeTargetReconstruction{});
        QCOMPARE(vector->context(), snapshot.context());
    }

    void budgetsOnTheReplayPath_data()
    {
        // Zero in either column leaves that budget untested, so a row presses on one limit at a
        // time.
        QTest::addColumn<int>("attempts");
        QTest::addColumn<qint64>("bytes");   // 0: no padding
        QTest::addColumn<bool>("read");
        // Both limits are inclusive: the exact figure is read and one more is refused. 8,388,608
        // bytes are 8 × 1024 × 1024.
        QTest::newRow("5000 attempts") << 5000 << qint64(0) << true;
        QTest::newRow("5001 attempts") << 5001 << qint64(0) << false;
        QTest::newRow("8,388,608 bytes") << 0 << qint64(8388608) << true;
        QTest::newRow("8,388,609 bytes") << 0 << qint64(8388609) << false;
    }

    void budgetsOnTheReplayPath()
    {
        QFETCH(int, attempts);
        QFETCH(qint64, bytes);
        QFETCH(bool, read);
        ScoreReadFixture f({}, false);
        QVERIFY(f.prepareGuest());
        f.answerWords(4);
        // The four real answers count towards the limit, so 5000 attempts need 4996 fillers.
        if (attempts)
            f.addFillers(attempts - 4);
        if (bytes)
            f.padTo(bytes);
        const auto vector = runTask(readerOf(f)->read(f.read()));
        // Going over a budget gives an empty result and not an error, so a caller has to check for
        // it.
        QCOMPARE(bool(vector), read);
        if (read)
            QVERIFY(vector->field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
    }

    void bothPathsAgreeOnTheEvidence()
    {
        ScoreReadFixture projected;
        ScoreReadFixture replayed({}, false);
        // Both databases get the same preparation and the same twelve answers, so a difference
        // between the results can come only from the path.
        for (ScoreReadFixture* f : {&projected, &replayed}) {
            QVERIFY(f->prepareGuest());
            f->answerWords(12);
        }
        const auto a = runTask(readerOf(projected)->read(projected.read()));
        const auto b = runTask(readerOf(replayed)->read(replayed.read()));
        QVERIFY(a && b);
        // The reconstruction has to agree between the paths, whereas the number of targets below
        // does not.
        QCOMPARE(a->reconstruction(), b->reconstruction());
        QCOMPARE(a->reconstruction().retainedAttempts, 12);
        // The replay has targets only where evidence is; the projection has all its fields.
        QCOMPARE(b->targets().size(), size_t(1));
        QCOMPARE(a->targets().size(), size_t(12));
    }

    void legacyTargetsFillTheUnprojectedFields()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        // These rows stand for fields without projected evidence, where the demand is worked out
        // from score, confidence and sample count.
        saveSkill(*f.db, BiblicalLanguage::aramaic, LanguageSkill::comprehension, 800, 0.5, 8);
        saveSkill(*f.db, BiblicalLanguage::greek, LanguageSkill::comprehension, 800, 0.1, 16);
        // A projected field keeps its own target whatever its legacy score.
        saveSkill(*f.db, BiblicalLanguage::hebrew, LanguageSkill::reading, 900, 1.0, 16);
        const auto vector = runTask(readerOf(f)->read(f.read()));
        QVERIFY(vector);
        // The ten projected fields and the two comprehension fields the projection leaves out.
        QCOMPARE(vector->targets().size(), size_t(12));
        // A score of 800 counts as 0.8 and 8 samples as half of 16, so the demand is 1 + 4 × 0.8 ×
        // 0.5 × 0.5 = 1.8.
        QCOMPARE(vector->field(BiblicalLanguage::aramaic, LanguageSkill::comprehension)->demand(), 1.8);
        // Confidence 0.1 counts as 0.15.
        QCOMPARE(vector->field(BiblicalLanguage::greek, LanguageSkill::comprehension)->demand(), 1.0 + 4 * 0.8 * 0.15);
        // The legacy row alone would give 1 + 4 × 0.9 = 4.6; a different value shows that the
        // projected target was kept.
        QVERIFY(vector->field(BiblicalLanguage::hebrew, LanguageSkill::reading)->demand() !=
                SqlitePracticeTargets::legacyDemand(900, 1.0, 16));
        // Without samples the demand stays at its lowest value, however high the score and
        // confidence are.
        QCOMPARE(SqlitePracticeTargets::legacyDemand(999, 1.0, 0), 1.0);
    }

    void focusTargets_data()
    {
        QTest::addColumn<bool>("projecting");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");      // on the projection path
        QTest::addColumn<bool>("read");          // on the replay path
        QTest::newRow("projection, schema 1") << true << "{\"schema\":1,\"demand\":4}" << "" << true;
        // The two paths treat an unknown schema differently: the projection path throws, while the
        // replay path gives an empty result.
        QTest::newRow("projection, schema 2") << true << "{\"schema\":2,\"demand\":4}"
                                              << "Unknown session practice target" << false;
        QTest::newRow("replay, schema 1") << false << "{\"schema\":1,\"demand\":4}" << "" << true;
        QTest::newRow("replay, schema 2") << false << "{\"schema\":2,\"demand\":4}" << "" << false;
    }

    void focusTargets()
    {
        QFETCH(bool, projecting);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        QFETCH(bool, read);
        ScoreReadFixture f({}, projecting);
        QVERIFY(f.prepareGuest());
        // These answers give the field a target and a window, both of which the checkpoint then
        // has to replace.
        f.answerWords(8);
        saveFocusTarget(f.sql(), kHebrewVocabulary, payload);
        // A field without a target gets none from its checkpoint (the replay has no Greek target;
        // the projection has a target for every field it projects).
        saveFocusTarget(f.sql(), {BiblicalLanguage::greek, LanguageSkill::vocabulary}, payload);
        const ScoreSnapshot snapshot = f.read();
        std::optional<PracticeTargetVector> vector;
        // The result is assigned inside the lambda because errorOf() returns just the message.
        // After an error the vector stays empty.
        QCOMPARE(errorOf([&] { vector = runTask(readerOf(f)->read(snapshot)); }), error);
        if (!error.isEmpty())
            return;
        QCOMPARE(bool(vector), read);
        if (!vector)
            return;
        const FieldPracticeTarget target = *vector->field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        // The demand comes from the checkpoint and not from the eight answers.
        QCOMPARE(target.demand(), 4.0);
        // The replacement starts with an empty window, so the earlier answers do not influence its
        // next adjustment.
        QVERIFY(target.recent().empty());
        const auto greek = vector->field(BiblicalLanguage::greek, LanguageSkill::vocabulary);
        QCOMPARE(bool(greek), projecting);
        if (greek)
            QCOMPARE(greek->demand(), 4.0);
    }

    void focusTargetKey()
    {
        // This text is the id of stored rows. If its form changed, targets saved under the old key
        // would no longer be found. A guest is written as null, without quotes, which no user id
        // can equal.
        QCOMPARE(CompletedFocusPractice::key(std::nullopt, kHebrewVocabulary),
                 QStringLiteral("focus-session-target-v1:[null,\"hebrew\",\"vocabulary\"]"));
        QCOMPARE(CompletedFocusPractice::key(QStringLiteral("u-1"), kGreekComprehension),
                 QStringLiteral("focus-session-target-v1:[\"u-1\",\"greek\",\"comprehension\"]"));
    }

    void staleSnapshotAlwaysReachesTheCaller_data()
    {
        QTest::addColumn<bool>("projecting");
        QTest::newRow("projection path") << true;
        QTest::newRow("replay path") << false;
    }

    void staleSnapshotAlwaysReachesTheCaller()
    {
        QFETCH(bool, projecting);
        ScoreReadFixture f({}, projecting);
        QVERIFY(f.prepareGuest());
        f.answerWords(3);
        const ScoreSnapshot snapshot = f.read();
        // The snapshot was valid when it was taken and goes stale before the reader starts.
        f.snapshots().invalidate();
        // Staleness must be thrown. An empty result would look the same as evidence over the
        // budget.
        QVERIFY(isStale([&] { runTask(readerOf(f)->read(snapshot)); }));
    }

    void leaseRotatedBetweenTwoSteps()
    {
        ScoreReadFixture f({}, false);
        QVERIFY(f.prepareGuest());
        f.answerWords(3);
        // The loader captures the plain pointer; the fixture owns the database and outlives the
        // reader.
        UserDatabase* db = f.db.get();
        // The lease rotates while the baseline loads, the first awaited step of the replay path.
        auto reader = readerOf(f, [db]() -> QCoro::Task<ScoringBaseline> {
            // The body is empty, so no data changes. The rotation by itself has to make the
            // running read stale.
            db->mutateUserScopedStorage([] {});
            co_return ScoringBaseline::loadNow();
        });
        // The reader stays in a variable because it holds the loader, whose captures the suspended
        // coroutine still uses.
        QVERIFY(isStale([&] { runTask(reader->read(f.read())); }));
    }

    void zuzedudeVerseCount_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("verses");
        // Fixed difficulties ignore the score: 900 still gives one verse for the easy levels, and
        // 0 still gives 3, 5 and 8 for the harder ones.
        QTest::newRow("easy") << int(StudyDifficulty::easy) << 900 << 1;
        QTest::newRow("level 2") << int(StudyDifficulty::level2) << 900 << 1;
        QTest::newRow("medium") << int(StudyDifficulty::medium) << 0 << 3;
        QTest::newRow("hard") << int(StudyDifficulty::hard) << 0 << 5;
        QTest::newRow("expert") << int(StudyDifficulty::expert) << 0 << 8;
        // The adaptive count goes up by one at 340, 560 and 760. The new count applies from the
        // threshold itself, so 759 still gives 3 and 760 gives 4.
        QTest::newRow("adaptive 0") << int(StudyDifficulty::adaptive) << 0 << 1;
        QTest::newRow("adaptive 339") << int(StudyDifficulty::adaptive) << 339 << 1;
        QTest::newRow("adaptive 340") << int(StudyDifficulty::adaptive) << 340 << 2;
        QTest::newRow("adaptive 560") << int(StudyDifficulty::adaptive) << 560 << 3;
        QTest::newRow("adaptive 759") << int(StudyDifficulty::adaptive) << 759 << 3;
        QTest::newRow("adaptive 760") << int(StudyDifficulty::adaptive) << 760 << 4;
    }

    void zuzedudeVerseCount()
    {
        QFETCH(int, difficulty);
        QFETCH(int, reading);
        QFETCH(int, verses);
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        saveSkill(*f.db, BiblicalLanguage::hebrew, LanguageSkill::reading, reading, 0.5, 4);
        // The same repository serves both variants below, so they start from the same stored row.
        auto skills = std::make_shared<SqliteLanguageSkillRepository>(*f.db);
        const auto level = static_cast<StudyDifficulty>(difficulty);
        // With snapshots available but no answers recorded, the result must still match the stored
        // score.
        QCOMPARE(runTask(LegacyPracticeTargets(skills, f.lifecycle->snapshotsShared()).zuzedudeVerseCount(level)), verses);
        // Without a snapshot repository the stored row answers.
        QCOMPARE(runTask(LegacyPracticeTargets(skills).zuzedudeVerseCount(level)), verses);
    }

    void zuzedudeVerseCountTakesTheLargerScore()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        // Reading alone would give one verse and the average of 450 would give two. Four verses
        // are possible only if the larger score, 800, decides.
        saveSkill(*f.db, BiblicalLanguage::hebrew, LanguageSkill::reading, 100, 0.5, 4);
        saveSkill(*f.db, BiblicalLanguage::hebrew, LanguageSkill::comprehension, 800, 0.5, 4);
        auto skills = std::make_shared<SqliteLanguageSkillRepository>(*f.db);
        QCOMPARE(runTask(LegacyPracticeTargets(skills, f.lifecycle->snapshotsShared())
                             .zuzedudeVerseCount(StudyDifficulty::adaptive)),
                 4);
        // Storage not ready: the guard fails at once.
        f.db->mutateUserScopedStorage([&] {
            // The easy level needs no score, so the error comes from the check on the storage and
            // not from a failed read of a skill.
            QVERIFY(isStale([&] {
                runTask(LegacyPracticeTargets(skills, f.lifecycle->snapshotsShared()).zuzedudeVerseCount(StudyDifficulty::easy));
            }));
        });
    }
};

ZYV_TEST_MAIN(TestPracticeTargetReader)
#include "tst_practice_target_reader.moc"
