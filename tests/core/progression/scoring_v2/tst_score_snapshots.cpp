// Score snapshots read from a real user database: currency, stamps, the evidence budgets, the
// owner filter, the read models and the legacy scale.
#include "core/progression/scoring_v2/legacy_score_scale.h"
#include "core/progression/scoring_v2/retained_evidence_reader.h"
#include "core/progression/scoring_v2/score_checkpoint.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/user_data/user_data_repositories.h"
#include "score_read_fixture.h"
#include "support/error_text.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

using namespace zyv;
using namespace zyv::test;

namespace {

// Turns a stored answer's unit into one of another field: the schema still accepts it, only the
// snapshot's own unit check refuses it.
void misplaceUnit(sql::Database& db, const QString& attemptId)
{
    // The three nested replacements cover the Hebrew, Aramaic and Greek prefixes, and those that
    // do not occur leave the text alone: "H:vocabulary:x" becomes "H:reading:x". The bound id
    // limits the change to one stored answer.
    db.exec(QStringLiteral("UPDATE scoring_attempts SET payload = replace(replace(replace(payload, "
                           "'\"unitId\":\"H:vocabulary:', '\"unitId\":\"H:reading:'), "
                           "'\"unitId\":\"A:vocabulary:', '\"unitId\":\"A:reading:'), "
                           "'\"unitId\":\"G:vocabulary:', '\"unitId\":\"G:reading:') WHERE attempt_id = ?"),
            {attemptId});
}

} // namespace

// Each database test owns a ScoreReadFixture and calls prepareGuest() before it expects a read to
// succeed. Answers go in through the fixture, while rows the app would not write itself are made
// by direct SQL on the same database. A snapshot without a projection is a valid result of bad
// evidence, so tests look at diagnostics().projection before they trust the figures.
class TestScoreSnapshots : public QObject {
    Q_OBJECT

private slots:
    void readSnapshotStaysReadableButGoesStale()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(6);
        const ScoreSnapshot snapshot = f.read();
        QVERIFY(snapshot.diagnostics().projection);
        QCOMPARE(snapshot.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 6);
        // Returns without throwing while nothing has changed since the read, which gives the stale
        // checks below something to differ from.
        f.snapshots().requireCurrent(snapshot);

        // A score change between the read and the check: the context is still current, the
        // snapshot is not.
        f.snapshots().invalidate();
        f.snapshots().requireContext(snapshot.context());
        QVERIFY(isStale([&] { f.snapshots().requireCurrent(snapshot); }));
        // The figures belong to the snapshot, so going stale does not clear them. A caller that
        // must not act on old figures has to call requireCurrent().
        QCOMPARE(snapshot.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 6);

        // A saved answer does the same through the evidence service's notification.
        const ScoreSnapshot again = f.read();
        f.answerWords(1);
        QVERIFY(isStale([&] { f.snapshots().requireCurrent(again); }));
    }

    void snapshotOfAnotherRepositoryIsStale()
    {
        ScoreReadFixture a;
        ScoreReadFixture b;
        QVERIFY(a.prepareGuest());
        QVERIFY(b.prepareGuest());
        const ScoreSnapshot fromA = a.read();
        // The repository that made the snapshot accepts it, so the refusal by the other one is due
        // to its origin and not to its age.
        a.snapshots().requireCurrent(fromA);
        QVERIFY(isStale([&] { b.snapshots().requireCurrent(fromA); }));
        // Even with the context of b: a snapshot made elsewhere carries no stamp of b.
        QVERIFY(isStale([&] { b.snapshots().requireCurrent(ScoreSnapshot{b.lifecycle->context()}); }));
    }

    // The two guards differ in reach: the full guard ends with a score change, the context guard
    // only when the lease or the owner changes.
    void contextGuardOutlivesAScoreChange()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        const ScoreGuard contextGuard = f.snapshots().captureContextGuard();
        const ScoreGuard guard = f.snapshots().captureGuard();
        f.snapshots().invalidate();
        contextGuard();
        QVERIFY(isStale(guard));
        // A storage change rotates the lease: both fail.
        f.db->mutateUserScopedStorage([] {});
        QVERIFY(isStale(contextGuard));
    }

    void storageNotReadyFailsBeforeAnyStatement()
    {
        ScoreReadFixture f;
        // The profile is loaded but no storage was prepared, so the missing preparation is the
        // only reason for the read to fail.
        runTask(f.profile->load());
        f.sql();   // opened and migrated before counting
        StatementCounter statements(f.sql());
        QVERIFY(isStale([&] { f.read(); }));
        // Readiness is checked before the database is touched; a refused read costs no statement.
        QCOMPARE(statements.count(), 0);
        QVERIFY(f.prepareGuest());
        f.read();
        // Shows that the counter does see statements on this connection, without which the zero
        // above would prove nothing.
        QVERIFY(statements.count() > 0);
    }

    // A history past either bound still gives every figure: the read replays it in pages, folds it
    // into a checkpoint, and no read loads more than the bounds allow after that checkpoint.
    void attemptBound_data()
    {
        QTest::addColumn<int>("attempts");
        // The two histories are one attempt apart and must give the same figures, so crossing from
        // one to the other changes nothing a user sees.
        QTest::newRow("5000") << 5000;
        QTest::newRow("5001") << 5001;
    }

    void attemptBound()
    {
        QFETCH(int, attempts);
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(4);
        // Fills the table up to the exact total: for 5000, 4 answers and 4996 fillers. The fillers
        // do not add to Hebrew vocabulary, which still counts 4 below.
        f.addFillers(attempts - 4);
        QCOMPARE(tableRows(f.sql(), "scoring_attempts"), int64_t(attempts));
        const ScoreSnapshot snapshot = f.read();
        QVERIFY(snapshot.diagnostics().projection);
        // What stays loaded is held to half the limit, not just to the limit, so there is room for
        // new answers after the checkpoint.
        QVERIFY(snapshot.diagnostics().projection->retainedAttempts() <= RetainedEvidenceLimits::kMaxAttempts / 2);
        QCOMPARE(snapshot.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 4);
        // The guest has no account id, so its checkpoint is looked up with nullopt.
        QVERIFY(score_checkpoints::readPayload(f.sql(), ScoreCheckpoint::checkpointId(std::nullopt)));
        // The next read goes on from the checkpoint with the new answer.
        f.answer(ScoreReadFixture::hebrewWord(40));
        const ScoreSnapshot next = f.read();
        QVERIFY(next.diagnostics().projection->retainedAttempts() <= RetainedEvidenceLimits::kMaxAttempts / 2);
        // The 4 observations folded into the checkpoint plus the new one make 5: none is lost in
        // the folding and none is counted twice.
        QCOMPARE(next.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 5);
    }

    void byteBound_data()
    {
        QTest::addColumn<qint64>("bytes");
        // 8,388,608 is 8 × 1024 × 1024, and the second row is one byte more.
        QTest::newRow("8,388,608") << qint64(8388608);
        QTest::newRow("8,388,609") << qint64(8388609);
    }

    void byteBound()
    {
        QFETCH(qint64, bytes);
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(3);
        f.padTo(bytes);
        // Makes sure the padding hit the target exactly, because being off by a single byte would
        // turn one row into the other.
        QCOMPARE(f.storedBytes(), int64_t(bytes));
        // The padding is Hebrew: counted in characters it would stay far below the bound.
        const int64_t characters = f.sql().queryOne(QStringLiteral("SELECT SUM(length(payload)) FROM scoring_attempts"))->at(0).toLongLong();
        // SQLite's length() counts characters of a text value, and a Hebrew letter takes two bytes
        // in UTF-8. 8,388,608 bytes of such letters alone would be 4,194,304 characters, so
        // 4,500,000 leaves some room for the plain text around them.
        QVERIFY(characters < 4500000);
        const ScoreSnapshot snapshot = f.read();
        QVERIFY(snapshot.diagnostics().projection);
        QVERIFY(snapshot.diagnostics().projection->retainedBytes() <= RetainedEvidenceLimits::kMaxBytes / 2);
        QCOMPARE(snapshot.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 3);
    }

    // Rows come in device-time order whatever order they were stored in, each with its own
    // outbox status and checkpoints.
    void diagnosticsRowsInDeviceTimeOrder()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(4);
        sql::Database& db = f.sql();
        const std::vector<RetainedAttemptRow> stored = readRetainedRows(db);
        QCOMPARE(stored.size(), size_t(4));
        // Answered in the reverse of the order they were stored in.
        db.exec(QStringLiteral("UPDATE scoring_attempts SET created_at = 1000 - rowid"));
        db.exec(QStringLiteral("UPDATE scoring_outbox SET status = 'rejected' WHERE attempt_id = ?"), {stored[1].attemptId});
        // The receipt is tied to its attempt only through the key, the prefix followed by the
        // attempt id. The payload holds a Hebrew letter, so text outside ASCII has to come through
        // the read unchanged.
        db.exec(QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                {QStringLiteral("server-receipt:") + stored[2].attemptId, QStringLiteral("{\"r\":\"\u05d0\"}")});
        std::vector<QString> expected;
        // The expected order comes from plain SQL and not from the reader under test, with the
        // attempt id deciding between equal times.
        for (const auto& row : db.query(QStringLiteral("SELECT attempt_id FROM scoring_attempts ORDER BY created_at, attempt_id")))
            expected.push_back(row.text(QStringLiteral("attempt_id")));
        QCOMPARE(expected.back(), stored[0].attemptId);

        const auto evidence = loadRetainedEvidence(db, {}, RetainedEvidenceReader::snapshotDiagnostics);
        QVERIFY(evidence);
        QCOMPARE(evidence->rows.size(), expected.size());
        // Read again because the rows in stored were taken before the updates and still have the
        // old times and statuses.
        const std::vector<RetainedAttemptRow> now = readRetainedRows(db);
        for (size_t i = 0; i < expected.size(); ++i) {
            const RetainedAttemptRow& got = evidence->rows[i];
            QCOMPARE(got.attemptId, expected[i]);
            // Matched by id, since this helper's row order is not the order being tested.
            const auto want = std::find_if(now.begin(), now.end(), [&](const auto& r) { return r.attemptId == expected[i]; });
            QVERIFY(want != now.end());
            QCOMPARE(got.questionId, want->questionId);
            QCOMPARE(got.sessionId, want->sessionId);
            QCOMPARE(got.payload, want->payload);
            QCOMPARE(got.sourcePayload, want->sourcePayload);
            QCOMPARE(got.createdAt, want->createdAt);
            QCOMPARE(got.outboxStatus, want->outboxStatus);
            QCOMPARE(got.ownerPayload, want->ownerPayload);
            QCOMPARE(got.diagnosticPayload, want->diagnosticPayload);
            QCOMPARE(got.serverReceipt, want->serverReceipt);
        }
        // Exactly one row may carry the status, and one the receipt below. Comparing the two
        // readers alone would not notice if both lost a value or spread it over other rows.
        QCOMPARE(std::count_if(evidence->rows.begin(), evidence->rows.end(),
                               [](const auto& r) { return r.outboxStatus == QLatin1String("rejected"); }), 1);
        QCOMPARE(std::count_if(evidence->rows.begin(), evidence->rows.end(),
                               [](const auto& r) { return bool(r.serverReceipt); }), 1);
    }

    void rowsOutsideTheOwnersCheckedEvidence_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<bool>("projected");
        // Only a bad answer that belongs to the owner and was not rejected costs the projection.
        // The same bad answer is passed over when it is rejected or belongs to another account.
        QTest::newRow("the owner's, kept") << "local_only" << false << false;
        QTest::newRow("the owner's, rejected") << "rejected" << false << true;
        QTest::newRow("another account's") << "local_only" << true << true;
    }

    void rowsOutsideTheOwnersCheckedEvidence()
    {
        QFETCH(QString, status);
        QFETCH(bool, otherAccount);
        QFETCH(bool, projected);
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(5);
        // The other owner applies to the one answer recorded next and is taken back straight after
        // it, so the five good answers and the read itself stay with the guest.
        if (otherAccount)
            *f.evidenceOwner = QStringLiteral("someone-else");
        const QString bad = f.answer(captureFor(QStringLiteral("bua-bua.prompt-first-gloss-matching"), QString()));
        *f.evidenceOwner = std::nullopt;
        // Done after the answer was saved normally, so the row has its outbox entry and owner, and
        // its unit is the only thing wrong with it.
        misplaceUnit(f.sql(), bad);
        f.sql().exec(QStringLiteral("UPDATE scoring_outbox SET status = ? WHERE attempt_id = ?"), {status, bad});
        const ScoreSnapshot snapshot = f.read();
        QCOMPARE(bool(snapshot.diagnostics().projection), projected);
        // Five and not six: the bad answer is left out of the count while the good ones keep
        // theirs.
        if (projected)
            QCOMPARE(snapshot.provisionalField(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 5);
    }

    void identityOfAnotherSessionLeavesNoProjection()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerWords(3);
        // Shows that these answers project well before the change, and gives the repository a
        // replay that the later read must not reuse.
        QVERIFY(f.read().diagnostics().projection);
        // Only the session column of the newest row changes; its payload stays as it was.
        f.sql().exec(QStringLiteral("UPDATE scoring_attempts SET session_id = 'another-session' WHERE rowid = "
                                    "(SELECT MAX(rowid) FROM scoring_attempts)"));
        // Stored rows change under the app only with its storage (a restore, an import), which
        // rotates the lease: the next read takes nothing it replayed before.
        f.db->mutateUserScopedStorage([] {});
        const ScoreSnapshot snapshot = f.read();
        // One mismatched row takes away the whole projection, not just its own field: Greek
        // reading is unavailable too and there is no recommendation. The snapshot is still
        // current, because missing figures and stale ones are separate matters.
        QVERIFY(!snapshot.diagnostics().projection);
        QCOMPARE(snapshot.provisionalField(BiblicalLanguage::greek, LanguageSkill::reading).assessment,
                 ScoreAssessment::unavailable);
        QVERIFY(!snapshot.provisionalRecommendation());
        f.snapshots().requireCurrent(snapshot);
    }

    void readModels()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        const ScoreSnapshot empty = f.read();
        const ProgressionProfileReadModel& profile = empty.progressionProfile();
        // An empty database still yields the full grid, 3 languages with 4 skills each, so 12 zero
        // entries without an update time. Callers need not handle a missing field.
        QCOMPARE(profile.languages.size(), size_t(3));
        for (const auto& language : profile.languages) {
            QCOMPARE(language.skills.size(), size_t(4));
            for (const auto& skill : language.skills) {
                QCOMPARE(skill.score, int64_t(0));
                QCOMPARE(skill.confidence, 0.0);
                QCOMPARE(skill.sampleCount, int64_t(0));
                QVERIFY(!skill.updatedAt);
            }
        }
        // The level of a new profile starts at 1, not at 0 like the other totals.
        QCOMPARE(profile.context.level, int64_t(1));
        QCOMPARE(profile.context.xpTotal + profile.context.completedContextGames + profile.context.approvedResources,
                 int64_t(0));
        QVERIFY(profile.recent.empty());

        UserLanguageSkill stored;
        stored.language = BiblicalLanguage::greek;
        stored.skill = LanguageSkill::comprehension;
        stored.score = 640;
        stored.confidence = 0.4;
        stored.sampleCount = 9;
        stored.updatedAt = UtcTime::fromMillis(1767225600000);
        SqliteLanguageSkillRepository(*f.db).saveLanguageSkill(stored);
        SqliteGameScoreRepository scores(*f.db);
        for (int i = 0; i < 5; ++i) {
            // Scores 0 to 4 are played one second apart, so a score also tells its place in time.
            UserGameScore s;
            s.gameId = QStringLiteral("zidiz");
            s.score = i;
            s.playedAt = UtcTime::fromMillis(1767225600000 + i * 1000);
            scores.recordGameScore(s);
        }
        // The argument limits the recent games: of the five stored, three come back, led by score
        // 4, the one played last.
        const ScoreSnapshot read = f.read(3);
        const LanguageSkillReadModel& greek = read.legacyField(BiblicalLanguage::greek, LanguageSkill::comprehension);
        QCOMPARE(greek.score, int64_t(640));
        QCOMPARE(greek.sampleCount, int64_t(9));
        QVERIFY(greek.updatedAt);
        // A stored row fills only its own field; Greek reading keeps the zero default next to
        // Greek comprehension.
        QCOMPARE(read.legacyField(BiblicalLanguage::greek, LanguageSkill::reading).score, int64_t(0));
        QCOMPARE(read.progressionProfile().recent.size(), size_t(3));
        QCOMPARE(read.progressionProfile().recent.front().score, int64_t(4));
    }

    void legacyScoreScale_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("level");
        // The rows sit in pairs on both sides of each border, such as 329 and 330, which pins the
        // lower end of a level as inclusive.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("329") << 329 << 1;
        QTest::newRow("330") << 330 << 2;
        QTest::newRow("519") << 519 << 2;
        QTest::newRow("520") << 520 << 3;
        QTest::newRow("699") << 699 << 3;
        QTest::newRow("700") << 700 << 4;
        QTest::newRow("849") << 849 << 4;
        QTest::newRow("850") << 850 << 5;
        QTest::newRow("999") << 999 << 5;
    }

    void legacyScoreScale()
    {
        QFETCH(int, score);
        QFETCH(int, level);
        // For 520 the level is 3, whose centre is 610, and 610 leads back to level 3 in the next
        // check.
        QCOMPARE(LegacyScoreScale::difficultyForScore(score), level);
        // Each level's centre lies inside its own range.
        QCOMPARE(LegacyScoreScale::difficultyForScore(LegacyScoreScale::levelCenter(level)), level);
    }

    void levelCentres()
    {
        // Levels outside 1 to 5 are pulled to the nearest end: 0 gives the centre of level 1 and 9
        // that of level 5. The centres lie midway between the borders, for level 3 (520 + 700) / 2
        // = 610.
        QCOMPARE(LegacyScoreScale::levelCenter(0), 165);
        QCOMPARE(LegacyScoreScale::levelCenter(1), 165);
        QCOMPARE(LegacyScoreScale::levelCenter(3), 610);
        QCOMPARE(LegacyScoreScale::levelCenter(5), 925);
        QCOMPARE(LegacyScoreScale::levelCenter(9), 925);
    }

    void recommendation()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        // Nothing scored: every field counts -1 and the first projected field wins.
        const ScoreSnapshot unscored = f.read();
        // Without a projection there would be no recommendation at all, so this separates having
        // no scores from having no usable evidence.
        QVERIFY(unscored.diagnostics().projection);
        QCOMPARE(unscored.provisionalRecommendation(),
                 std::optional<ScoreFieldKey>(ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::vocabulary}));
        // Once Hebrew vocabulary has a score, an unscored field comes before it: Hebrew reading.
        f.answerWords(3);
        // The scored field now ranks above -1 while the unscored ones still tie there, and the tie
        // goes to the first in projected order.
        QCOMPARE(f.read().provisionalRecommendation(),
                 std::optional<ScoreFieldKey>(ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::reading}));
    }
};

// The test class is declared in this source file, so its meta-object code comes from the moc
// output included below. Without that include the link fails.
ZYV_TEST_MAIN(TestScoreSnapshots)
#include "tst_score_snapshots.moc"
