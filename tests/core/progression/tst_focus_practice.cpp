// Focus practice: the response log of a session, the next demand of a field, and the checkpoints a
// completed session stores on the caller's transaction and practice-target reads lay over targets.
#include "core/progression/completed_focus_practice.h"
#include "core/progression/focus_practice_responses.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "support/error_text.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const ScoreFieldKey kHebrewVocabulary{BiblicalLanguage::hebrew, LanguageSkill::vocabulary};
// Differs from the other field in both language and skill, so a mix-up of either shows in the
// results.
const ScoreFieldKey kGreekReading{BiblicalLanguage::greek, LanguageSkill::reading};
const UtcTime kEnd = UtcTime::fromMicros(1767225600000999);   // 1767225600000 ms, the rest dropped

// Each test makes its own Store and so starts with its own database, which lets tests compare
// plain row counts.
struct Store {
    // Must stay above db: members are initialized in declaration order and db's path comes from
    // home. Destruction runs in reverse, so the database goes first.
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    sql::Database& sql() { return db->database(); }

    // Returns nullopt when there is no such row, so a test can tell a deleted checkpoint from one
    // with other content.
    std::optional<QString> payload(const QString& id)
    {
        if (auto row = sql().queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {id}))
            return row->text(QStringLiteral("payload"));
        return std::nullopt;
    }
    // Counts every row of the table, including the markers that a placement reset leaves there.
    int count()
    {
        return sql().queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_checkpoints"))->at(0).toInt();
    }
    // Writes the text unchecked, which lets tests plant damaged payloads. It runs outside the
    // transaction opened by save(), so a later rollback there leaves the planted row in place.
    void put(const QString& id, const QString& payload)
    {
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                   {id, payload});
    }
    // CompletedFocusPractice::save writes on a transaction its caller holds, so this helper opens
    // one. An exception from the save rolls it back and reaches the test.
    void save(const FocusPracticeResponses& responses, const QString& session, UtcTime end = kEnd,
              std::optional<QString> account = QStringLiteral("u-1"))
    {
        sql().transaction([&] { CompletedFocusPractice::save(sql(), end, account, responses, session); });
    }
};

// 9 of 10 right at demand 2.0 in Hebrew vocabulary, then 1 wrong Greek reading answer at 4.0.
FocusPracticeResponses completedSession()
{
    FocusPracticeResponses r;
    // Only i = 3 is wrong, giving 9 of 10. That is above 80 %, so the next Hebrew demand is 2.0 +
    // 1 = 3.0.
    for (int i = 0; i < 10; ++i)
        r.record(i != 3, kHebrewVocabulary, QStringLiteral("q%1").arg(i), 2.0);
    r.record(false, kGreekReading, QStringLiteral("g0"), 4.0);
    // Has to come after the answers, because a completed log ignores further records.
    r.setCompleted(true);
    return r;
}

PracticeTargetVector vectorOf(std::optional<QString> account, ScoreFieldMap<FieldPracticeTarget> targets)
{
    // The vector and its snapshot get the same context. The lease text is fixed; the account is
    // what decides whose checkpoints apply() reads.
    ScoreSnapshotContext context{std::move(account), QStringLiteral("lease:1")};
    return PracticeTargetVector(context, std::move(targets), ScoreSnapshot(context), {3, 2, 1});
}

// Stored texts.
const QString kFingerprint = QStringLiteral("[false,[\"g\",\"greek\",\"reading\",false,4.0],[\"h1\",\"hebrew\",\"vocabulary\",true,2.0],"
                                "[\"g2\",\"greek\",\"reading\",true,1.0],[\"h2\",\"hebrew\",\"vocabulary\",false,3.0]]");
// The part after the prefix is a JSON array, so a guest is written as null and can't collide with
// an account of any name.
const QString kHebrewKey = QStringLiteral("focus-session-target-v1:[\"u-1\",\"hebrew\",\"vocabulary\"]");
const QString kGuestGreekKey = QStringLiteral("focus-session-target-v1:[null,\"greek\",\"reading\"]");
const QString kHebrewPayload = QStringLiteral(
                     "{\"schema\":1,\"session\":\"ruror-1\",\"completedAt\":1767225600000,\"demand\":3.0,\"correct\":9,\"total\":10}");
// None of 1 is below 70 %, so the demand goes from 4.0 down to 3.0. It equals the Hebrew demand by
// coincidence; correct and total tell the payloads apart.
const QString kGreekPayload = QStringLiteral(
                     "{\"schema\":1,\"session\":\"ruror-1\",\"completedAt\":1767225600000,\"demand\":3.0,\"correct\":0,\"total\":1}");
// One wrong answer at 2.0 lowers the demand to 1.0, which can't be confused with the 3.0 stored
// before.
const QLatin1String kReplaced = QLatin1String("\"session\":\"ruror-2\",\"completedAt\":1767225600000,\"demand\":1.0");
// The checkpoint key is itself a string inside the marker's JSON array, which is why its quotes
// are escaped once more.
const QString kResetId = QStringLiteral("placement-practice-reset-v1:[\"focus-session-target-v1:[\\\"u-1\\\",\\\"hebrew\\\",\\\"vocabulary\\\"]\",\"p-1\"]");
// The schema is valid here, so completedAt is the one thing wrong with the payload.
const char* const kBadCompletedAt = "{\"schema\":1,\"completedAt\":\"soon\"}";
const char* const kSchema2 = "{\"schema\":2,\"demand\":3.0}";
const char* const kDemand6 = "{\"schema\":1,\"demand\":6}";

} // namespace

class TestFocusPractice : public QObject {
    Q_OBJECT

private slots:
    void nextDemand_data()
    {
        QTest::addColumn<qint64>("correct");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("demand");
        QTest::addColumn<double>("expected");
        // Above 80 % right the demand rises by 1, below 70 % it falls by 1, and from 70 % to 80 %
        // it stays. Here 90 % moves 2.0 to 3.0.
        QTest::newRow("9/10 at 2.0") << qint64(9) << qint64(10) << 2.0 << 3.0;
        QTest::newRow("8/10 exactly 80 %") << qint64(8) << qint64(10) << 2.0 << 2.0;
        // 60 % would lower the demand to 0.0, but 1.0 is the floor; the row for 5.0 checks the
        // ceiling in the same way.
        QTest::newRow("6/10 at 1.0 clamped") << qint64(6) << qint64(10) << 1.0 << 1.0;
        QTest::newRow("7/10 exactly 70 %") << qint64(7) << qint64(10) << 3.0 << 3.0;
        QTest::newRow("1/1 at 5.0 clamped") << qint64(1) << qint64(1) << 5.0 << 5.0;
        // The step is a whole 1 even from a fractional demand, which keeps its fraction: 2.5
        // becomes 1.5.
        QTest::newRow("0/3 at 2.5") << qint64(0) << qint64(3) << 2.5 << 1.5;
    }

    void nextDemand()
    {
        QFETCH(qint64, correct);
        QFETCH(qint64, total);
        QFETCH(double, demand);
        QFETCH(double, expected);
        QCOMPARE(FocusPracticeResponses::nextDemand(correct, total, demand), expected);
    }

    void impossibleCounts_data()
    {
        QTest::addColumn<qint64>("correct");
        QTest::addColumn<qint64>("total");
        // No answers means no accuracy, so this is refused instead of being read as 0 % or
        // dividing by zero.
        QTest::newRow("0/0") << qint64(0) << qint64(0);
        QTest::newRow("negative") << qint64(-1) << qint64(4);
        QTest::newRow("more right than asked") << qint64(5) << qint64(4);
    }

    void impossibleCounts()
    {
        QFETCH(qint64, correct);
        QFETCH(qint64, total);
        // The demand of 2.0 is valid, so the error can come only from the counts.
        QCOMPARE(errorOf([&] { FocusPracticeResponses::nextDemand(correct, total, 2.0); }),
                 QStringLiteral("Invalid session accuracy"));
    }

    void recordRules()
    {
        FocusPracticeResponses r;
        r.record(true, kHebrewVocabulary, QStringLiteral("a"), 2.0);
        r.record(false, kGreekReading, QStringLiteral("a"), 3.0);   // same key: the first stays
        // An empty key is dropped without an error, as are the demands below 1 and above 5 that
        // follow.
        r.record(true, kHebrewVocabulary, QString(), 2.0);
        r.record(true, kHebrewVocabulary, QStringLiteral("low"), 0.5);
        r.record(true, kHebrewVocabulary, QStringLiteral("high"), 5.5);
        // NaN compares false with everything, so a check written as "below 1 or above 5" would let
        // it in.
        r.record(true, kHebrewVocabulary, QStringLiteral("nan"), qQNaN());
        // The upper limit itself is accepted.
        r.record(true, kHebrewVocabulary, QStringLiteral("edge"), 5.0);
        r.setCompleted(true);
        // The answer is valid in itself and is dropped because the log is already completed.
        r.record(true, kHebrewVocabulary, QStringLiteral("late"), 2.0);
        // What remains is "a" and "edge".
        QCOMPARE(r.responses().size(), size_t(2));
        QCOMPARE(r.response(QStringLiteral("a"))->field, kHebrewVocabulary);
        // The second "a" was a wrong Greek answer, so field and result together show that nothing
        // of it was merged in.
        QVERIFY(r.response(QStringLiteral("a"))->correct);
    }

    void summariesAndFingerprint()
    {
        FocusPracticeResponses r;
        // The two fields alternate, so the summaries have to gather answers that aren't next to
        // each other.
        r.record(false, kGreekReading, QStringLiteral("g"), 4.0);
        r.record(true, kHebrewVocabulary, QStringLiteral("h1"), 2.0);
        r.record(true, kGreekReading, QStringLiteral("g2"), 1.0);
        r.record(false, kHebrewVocabulary, QStringLiteral("h2"), 3.0);
        const ScoreFieldMap<FocusPracticeResponses::Summary> summaries = r.summaries();
        QCOMPARE(summaries.size(), size_t(2));
        // First appearance order; the demand of the field's first response.
        QCOMPARE(summaries.begin()->first, kGreekReading);
        // The values are correct, demand, total: one of two Greek answers was right, and 4.0 comes
        // from the first answer, not 1.0 from the second.
        QCOMPARE(*summaries.find(kGreekReading), (FocusPracticeResponses::Summary{1, 4.0, 2}));
        QCOMPARE(*summaries.find(kHebrewVocabulary), (FocusPracticeResponses::Summary{1, 2.0, 2}));
        // The fingerprint lists the completed flag and then each answer in recorded order, so the
        // same answers in another order give another text.
        QCOMPARE(encodeScoringJson(r.fingerprint()),
                 kFingerprint);
        r.setCompleted(true);
        // Completing the session changes the first element, so an open and a completed log with
        // equal answers still differ.
        QVERIFY(r.fingerprint().front() == json(true));
    }

    void checkpointKey()
    {
        QCOMPARE(CompletedFocusPractice::key(QStringLiteral("u-1"), kHebrewVocabulary),
                 kHebrewKey);
        QCOMPARE(CompletedFocusPractice::key(std::nullopt, kGreekReading),
                 kGuestGreekKey);
    }

    void savePayloads()
    {
        Store s;
        s.save(completedSession(), QStringLiteral("ruror-1"));
        QCOMPARE(s.payload(CompletedFocusPractice::key(QStringLiteral("u-1"), kHebrewVocabulary)),
                 std::optional<QString>(kHebrewPayload));
        QCOMPARE(s.payload(CompletedFocusPractice::key(QStringLiteral("u-1"), kGreekReading)),
                 std::optional<QString>(kGreekPayload));
        // One row per field, however many answers the field had.
        QCOMPARE(s.count(), 2);
    }

    void saveSkips()
    {
        Store s;
        FocusPracticeResponses open = completedSession();
        // The answers stay in the log; clearing the flag alone is enough to make the save write
        // nothing.
        open.setCompleted(false);
        s.save(open, QStringLiteral("ruror-0"));
        QCOMPARE(s.count(), 0);

        const QString key = CompletedFocusPractice::key(QStringLiteral("u-1"), kHebrewVocabulary);
        s.save(completedSession(), QStringLiteral("ruror-1"));
        const std::optional<QString> first = s.payload(key);
        // The same session stored again (a retried commit) changes nothing, even a millisecond later.
        FocusPracticeResponses again;
        // A single wrong answer would store demand 1.0 and total 1, so an unwanted overwrite would
        // be visible in the payload.
        again.record(false, kHebrewVocabulary, QStringLiteral("x"), 2.0);
        again.setCompleted(true);
        // The end time is later than the stored one, so only the matching session id can stop this
        // write.
        s.save(again, QStringLiteral("ruror-1"), kEnd.addMillis(1));
        QCOMPARE(s.payload(key), first);
        // An earlier session than the stored one keeps the stored demand.
        s.save(again, QStringLiteral("ruror-0"), kEnd.addMillis(-1));
        QCOMPARE(s.payload(key), first);
        // A later one replaces it; the same millisecond counts as later.
        s.save(again, QStringLiteral("ruror-2"), kEnd);
        // Session and demand are checked together, so the row must come from the new session as a
        // whole.
        QVERIFY(s.payload(key)->contains(kReplaced));
        // Another owner's field is its own row.
        s.save(again, QStringLiteral("ruror-3"), kEnd, std::nullopt);
        // The account is part of the key, so the guest's save adds a row without being compared to
        // the stored session of u-1.
        QVERIFY(s.payload(CompletedFocusPractice::key(std::nullopt, kHebrewVocabulary)));
    }

    void saveRefusesDamagedRows_data()
    {
        QTest::addColumn<QString>("stored");
        // Valid JSON of the wrong shape must fail in the same way as text that doesn't parse.
        QTest::newRow("not an object") << "[1]";
        QTest::newRow("completedAt not an integer") << kBadCompletedAt;
        QTest::newRow("not JSON") << "{";
    }

    void saveRefusesDamagedRows()
    {
        QFETCH(QString, stored);
        Store s;
        // The damage sits in the Greek field because that one is saved second, after the Hebrew
        // row has been written.
        s.put(CompletedFocusPractice::key(QStringLiteral("u-1"), kGreekReading), stored);
        QVERIFY_THROWS_EXCEPTION(ScoringFormatError, s.save(completedSession(), QStringLiteral("ruror-1")));
        // The Hebrew field, written before the Greek one failed, went with the rollback.
        QCOMPARE(s.count(), 1);
    }

    void guardThrowingInsideTheTransaction()
    {
        Store s;
        // The save must not commit on its own: an exception thrown after it, in the same
        // transaction, still has to undo both rows.
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, s.sql().transaction([&] {
            CompletedFocusPractice::save(s.sql(), kEnd, QStringLiteral("u-1"), completedSession(), QStringLiteral("r"));
            throw StaleScoreSnapshot();   // the result's guard, after the save
        }));
        QCOMPARE(s.count(), 0);
    }

    void applyOverlaysSavedDemands()
    {
        Store s;
        s.save(completedSession(), QStringLiteral("ruror-1"));
        ScoreFieldMap<FieldPracticeTarget> targets;
        // Starts with a demand, an adjustment and recent answers that all differ from the expected
        // result, so each of the three checks below can fail separately.
        targets.insert(kHebrewVocabulary, FieldPracticeTarget(1.5, PracticeAdjustment::probe, {true, false}));
        targets.insert({BiblicalLanguage::aramaic, LanguageSkill::vocabulary}, FieldPracticeTarget(2.5));
        // apply() is a task, so runTask drives it to its result. The targets are passed by copy
        // and used again for the guest below.
        const PracticeTargetVector applied =
            runTask(CompletedFocusPractice::apply(s.sql(), vectorOf(QStringLiteral("u-1"), targets)));
        QCOMPARE(applied.targets().size(), size_t(2));   // Greek reading has a checkpoint but no target
        QCOMPARE(applied.targets().begin()->first, kHebrewVocabulary);
        const FieldPracticeTarget hebrew = *applied.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(hebrew.demand(), 3.0);
        // The saved demand replaces the target as a whole: the probe adjustment and the recent
        // answers, which belonged to the old demand of 1.5, don't carry over.
        QCOMPARE(hebrew.adjustment(), PracticeAdjustment::consolidate);
        QVERIFY(hebrew.recent().empty());
        // A field without a checkpoint keeps its target.
        QCOMPARE(applied.field(BiblicalLanguage::aramaic, LanguageSkill::vocabulary)->demand(), 2.5);
        QVERIFY(!applied.field(BiblicalLanguage::greek, LanguageSkill::reading));
        // The reconstruction counts pass through unchanged; three different values would reveal a
        // swap.
        QCOMPARE(applied.reconstruction(), (PracticeTargetReconstruction{3, 2, 1}));
        // Another owner's vector reads its own checkpoints only.
        const PracticeTargetVector guest = runTask(CompletedFocusPractice::apply(s.sql(), vectorOf(std::nullopt, targets)));
        // No checkpoint exists under the null account, so the guest keeps 1.5 although u-1 has 3.0
        // stored for the same field.
        QCOMPARE(guest.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary)->demand(), 1.5);
    }

    void applyRefusals_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error");
        // The demand in this payload is valid, so the schema number alone causes the refusal.
        QTest::newRow("schema 2") << kSchema2 << "Unknown session practice target";
        QTest::newRow("demand outside 1..5") << kDemand6 << "Invalid practice target";
    }

    void applyRefusals()
    {
        QFETCH(QString, stored);
        QFETCH(QString, error);
        Store s;
        s.put(CompletedFocusPractice::key(QStringLiteral("u-1"), kHebrewVocabulary), stored);
        ScoreFieldMap<FieldPracticeTarget> targets;
        // The field needs a target here: a checkpoint for a field without one isn't laid over
        // anything.
        targets.insert(kHebrewVocabulary, FieldPracticeTarget(1.5));
        // A bad checkpoint makes the whole read fail; it isn't skipped in favour of the existing
        // target of 1.5.
        QCOMPARE(errorOf([&] { runTask(CompletedFocusPractice::apply(s.sql(), vectorOf(QStringLiteral("u-1"), targets))); }),
                 error);
    }

    void resetForPlacement()
    {
        Store s;
        const QString key = CompletedFocusPractice::key(QStringLiteral("u-1"), kHebrewVocabulary);
        // Like the save, the reset runs on the caller's transaction, so the deletion and its
        // marker are stored together or not at all.
        const auto reset = [&](const QString& placement) {
            s.sql().transaction([&] {
                CompletedFocusPractice::resetForPlacement(s.sql(), kHebrewVocabulary, QStringLiteral("u-1"), placement);
            });
        };
        s.save(completedSession(), QStringLiteral("ruror-1"));
        reset(QStringLiteral("p-1"));
        QVERIFY(!s.payload(key));
        const QString resetId = kResetId;
        // The marker's payload is empty because the existence of the row is the information: this
        // placement has already reset this field.
        QCOMPARE(s.payload(resetId), std::optional<QString>(QStringLiteral("{}")));
        // A focus session after the reset stores a demand again; the same placement does not delete it.
        s.save(completedSession(), QStringLiteral("ruror-2"), kEnd.addSeconds(60));
        reset(QStringLiteral("p-1"));
        QVERIFY(s.payload(key));
        // A new placement has its own marker id, so it deletes the checkpoint again.
        reset(QStringLiteral("p-2"));
        QVERIFY(!s.payload(key));
        // The Greek field was never touched.
        QVERIFY(s.payload(CompletedFocusPractice::key(QStringLiteral("u-1"), kGreekReading)));
    }
};

// As the Q_OBJECT class is defined in this source file, its moc output has to be included after
// it.
ZYV_QTEST_GUILESS_MAIN(TestFocusPractice)
#include "tst_focus_practice.moc"
