// Score checkpoints: a read that goes on from a checkpoint gives exactly the figures of one
// unbounded replay of the whole history, on histories shaped like real play; folding, rebuilding
// and the refusal of checkpoints that no longer describe their attempts.
#include "core/progression/scoring_v2/retained_evidence_reader.h"
#include "core/progression/scoring_v2/score_checkpoint.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "score_read_fixture.h"

#include <QApplication>
#include <QTest>

#include <limits>

using namespace zyv;
using namespace zyv::test;

namespace {

const ScoreSnapshotContext kGuest{std::nullopt, QStringLiteral("score-reader-test:1")};

// The test's own replay of everything stored, without any bound or checkpoint.
VocabularyScoreProjection unboundedReplay(sql::Database& db, const ScoreSnapshotContext& context = kGuest)
{
    const RetainedEvidenceLimits unbounded{std::numeric_limits<int>::max(), std::numeric_limits<int64_t>::max()};
    const auto evidence = loadRetainedEvidence(db, unbounded, RetainedEvidenceReader::snapshotDiagnostics);
    if (!evidence)
        qFatal("the unbounded load gave nothing");
    return SqliteScoreSnapshotDiagnostics::project(ScoringBaseline::loadNow(), context, *evidence);
}

VocabularyScoreProjection readThrough(SqliteScoreSnapshotDiagnostics& diagnostics,
                                      const ScoreSnapshotContext& context = kGuest)
{
    const ScoreDiagnostics read = runTask(diagnostics.read(context), std::chrono::seconds(120));
    if (!read.projection)
        qFatal("the read gave no projection");
    return *read.projection;
}

// Field scores, bands (demands), practice targets and the reconstruction, compared exactly.
QString figures(const VocabularyScoreProjection& p)
{
    json out = json::object();
    for (const auto& [key, field] : p.fieldProjections()) {
        out["fields"].push_back(json::array({jsonText(toWireId(key.language) + u':' + toWireId(key.skill)),
                                             int(field.assessment), field.masteryScore ? json(*field.masteryScore) : json(),
                                             field.confidence, field.observations}));
    }
    for (const auto& [key, target] : p.practiceTargets()) {
        QStringList questions(target.observedQuestions().begin(), target.observedQuestions().end());
        questions.sort();
        json recent = json::array();
        for (const bool r : target.recent())
            recent.push_back(r);
        out["targets"].push_back(json::array({jsonText(toWireId(key.language) + u':' + toWireId(key.skill)),
                                              target.demand(), int(target.adjustment()), recent,
                                              jsonText(crypto::sha256Hex(questions.join(u',').toUtf8()))}));
    }
    const PracticeTargetReconstruction& r = p.reconstruction();
    out["reconstruction"] = json::array({r.retainedAttempts, r.eligibleResponses, r.verifiedCeilingResponses});
    return encodeScoringJson(out);
}

// What the vocabulary practice selector draws from the projection's targets with a fixed seed.
QString selection(const VocabularyScoreProjection& p)
{
    const ScoreSnapshot snapshot{p.context()};
    const QStringList& words = weightedHebrewWords();
    std::vector<VocabularyPracticeCandidate> candidates;
    for (int k = 0; k < 200; ++k)
        candidates.push_back({words.at(k * 7 % words.size()), BiblicalLanguage::hebrew});
    MersennePracticeRandom random(42);
    return encodeScoringJson(VocabularyPracticeSelector(ScoringBaseline::loadNow())
                                 .select(std::nullopt, candidates, 10, std::nullopt, random, p.targets(snapshot))
                                 .toJson());
}

std::optional<ScoreCheckpoint> storedCheckpoint(sql::Database& db)
{
    const auto payload = score_checkpoints::readPayload(db, ScoreCheckpoint::checkpointId(std::nullopt));
    if (!payload)
        return std::nullopt;
    return ScoreCheckpoint::fromJson(decodeScoringJson(*payload));
}

} // namespace

class TestScoreCheckpoint : public QObject {
    Q_OBJECT

private slots:
    void playedAnswersWeighAsRealPlay()
    {
        ScoreReadFixture f;
        QVERIFY(f.prepareGuest());
        f.answerLikePlay(20);
        // Zidiz answers carry their practice-selection record; the mean of real play is 5.8 KB.
        const double zidiz = double(countRows(
            f.sql(), QStringLiteral("SELECT SUM(length(CAST(a.payload AS BLOB)) + length(CAST(a.source_payload AS BLOB)) "
                                    "+ length(CAST(ps.payload AS BLOB))) FROM scoring_attempts a JOIN scoring_checkpoints ps "
                                    "ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id"))) /
                             double(countRows(f.sql(), QStringLiteral("SELECT COUNT(*) FROM scoring_checkpoints "
                                                                      "WHERE checkpoint_id LIKE 'practice-selection:%'")));
        QVERIFY2(zidiz > 5300 && zidiz < 6400, qPrintable(QString::number(zidiz)));
        const VocabularyScoreProjection p = unboundedReplay(f.sql());
        QVERIFY(p.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations > 0);
        QVERIFY(p.field(BiblicalLanguage::hebrew, LanguageSkill::reading).observations > 0);
        QVERIFY(p.reconstruction().verifiedCeilingResponses > 0);
    }

    // Equal figures: reads that fold as they go, a fresh reader on the stored checkpoint, and
    // one unbounded replay of everything agree exactly, at 3,000 and 6,000 answers.
    void checkpointAndTailEqualOneReplay_data()
    {
        QTest::addColumn<int>("answers");
        QTest::newRow("3,000") << 3000;
        QTest::newRow("6,000") << 6000;
    }

    void checkpointAndTailEqualOneReplay()
    {
        QFETCH(int, answers);
        ScoreReadFixture f;
        f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(f.prepareGuest());
        // Small bounds fold often; the reader keeps its state between the reads.
        auto folding = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{700, 8388608});
        int folds = 0;
        QString lastDigest;
        while (f.answered < answers) {
            f.answerLikePlay(answers / 12);
            const VocabularyScoreProjection read = readThrough(*folding);
            QVERIFY(read.retainedAttempts() <= 700);
            if (const auto stored = storedCheckpoint(f.sql()); stored && stored->digest != lastDigest) {
                ++folds;
                lastDigest = stored->digest;
            }
        }
        QVERIFY(folds >= 4);
        const VocabularyScoreProjection whole = unboundedReplay(f.sql());
        QVERIFY(whole.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations > 100);
        const VocabularyScoreProjection kept = readThrough(*folding);
        QCOMPARE(figures(kept), figures(whole));
        QCOMPARE(selection(kept), selection(whole));

        // A reader of the next start: from the stored checkpoint and the attempts after it.
        auto fresh = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db);
        const VocabularyScoreProjection restarted = readThrough(*fresh);
        QCOMPARE(figures(restarted), figures(whole));
        QVERIFY(restarted.retainedAttempts() < 700);

        // A reader with the real bounds and no checkpoint rebuilds in pages and folds.
        score_checkpoints::remove(f.sql(), ScoreCheckpoint::checkpointId(std::nullopt));
        auto rebuilding = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db);
        QCOMPARE(figures(readThrough(*rebuilding)), figures(whole));
        QVERIFY(storedCheckpoint(f.sql()));

        // The figures go on rising with practice, from the state kept in memory.
        const int before = whole.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations;
        int unseen = 0;
        while (countRows(f.sql(), QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE ?"),
                         {QStringLiteral("%\"H:vocabulary:") + weightedHebrewWords().at(unseen) + QStringLiteral("\"%")}) > 0)
            ++unseen;
        f.answer(ScoreReadFixture::hebrewWord(unseen));
        const VocabularyScoreProjection next = readThrough(*rebuilding);
        QCOMPARE(next.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, before + 1);
        QVERIFY(next.retainedAttempts() <= 2);
        QCOMPARE(figures(next), figures(unboundedReplay(f.sql())));
    }

    // An account's history that a backup brought with an imported order ("retained-practice-
    // import-order") of its first attempts, and this device's answers after it: reads fold
    // under bounds far below the history's size, never come back without figures, and agree
    // exactly with one unbounded replay, from the reader's memory, a fresh reader and a rebuild.
    void importedOrderFoldsToo()
    {
        ScoreReadFixture f;
        f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(f.prepareGuest());
        const ScoreSnapshotContext account{QStringLiteral("user-1"), QStringLiteral("score-reader-test:import")};
        const auto ownAll = [&f] {
            f.sql().exec(QStringLiteral("UPDATE scoring_checkpoints SET payload = ? WHERE checkpoint_id LIKE 'owner:%'"),
                         {encodeScoringJson(json{{"accountId", "user-1"}})});
        };
        f.answerLikePlay(600);
        ownAll();
        const RetainedEvidenceLimits unbounded{std::numeric_limits<int>::max(), std::numeric_limits<int64_t>::max()};
        const auto imported = loadRetainedEvidence(f.sql(), unbounded, RetainedEvidenceReader::snapshotDiagnostics);
        QVERIFY(imported && imported->rows.size() == 600);
        json prefix = json::array();
        for (const RetainedAttemptRow& row : imported->rows)
            prefix.push_back(json::array({jsonText(row.attemptId), jsonText(RetainedPracticeImportOrder::fingerprint(row))}));
        const QString device =
            RetainedPracticeImportOrder::identity(decodeScoringJson(imported->rows.front().payload)).first;
        f.sql().exec(QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                     {QString::fromLatin1(RetainedPracticeImportOrder::kCheckpointId),
                      encodeScoringJson(json{{"schema", 1}, {"accountId", "user-1"}, {"continuationDeviceId", jsonText(device)},
                                             {"prefix", std::move(prefix)}})});

        const RetainedEvidenceLimits small{700, 8388608};
        auto folding = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, small);
        while (f.answered < 3000) {
            f.answerLikePlay(300);
            ownAll();
            const ScoreDiagnostics read = runTask(folding->read(account), std::chrono::seconds(120));
            QVERIFY2(read.projection, qPrintable(QString::number(f.answered)));
            QVERIFY(read.projection->retainedAttempts() <= 700);
        }
        const auto stored = score_checkpoints::readPayload(f.sql(), ScoreCheckpoint::checkpointId(account.accountId));
        QVERIFY(stored);
        const ScoreCheckpoint checkpoint = ScoreCheckpoint::fromJson(decodeScoringJson(*stored));
        QVERIFY(checkpoint.importOrder);
        QVERIFY(checkpoint.foldedAttempts > 2000);

        const VocabularyScoreProjection whole = unboundedReplay(f.sql(), account);
        QVERIFY(whole.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations > 100);
        const VocabularyScoreProjection kept = readThrough(*folding, account);
        QCOMPARE(figures(kept), figures(whole));
        QCOMPARE(selection(kept), selection(whole));
        auto fresh = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, small);
        QCOMPARE(figures(readThrough(*fresh, account)), figures(whole));
        score_checkpoints::remove(f.sql(), ScoreCheckpoint::checkpointId(account.accountId));
        auto rebuilding = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, small);
        QCOMPARE(figures(readThrough(*rebuilding, account)), figures(whole));

        // A changed order no longer describes the checkpoint: it is rebuilt under the new one.
        f.sql().exec(QStringLiteral("UPDATE scoring_checkpoints SET payload = ? WHERE checkpoint_id = ?"),
                     {encodeScoringJson(json{{"schema", 1}, {"accountId", "user-1"}, {"continuationDeviceId", jsonText(device)},
                                             {"prefix", json::array()}}),
                      QString::fromLatin1(RetainedPracticeImportOrder::kCheckpointId)});
        auto reordered = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, small);
        QCOMPARE(figures(readThrough(*reordered, account)), figures(unboundedReplay(f.sql(), account)));
    }

    // A checkpoint made before a backup brought older attempts: the count no longer matches, so
    // the read rebuilds, and nothing is lost or counted twice.
    void olderAttemptsBroughtInRebuild()
    {
        ScoreReadFixture f;
        f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(f.prepareGuest());
        f.answerLikePlay(600);
        const QString older = QStringLiteral("(SELECT attempt_id FROM scoring_attempts ORDER BY created_at LIMIT 200)");
        // Set the oldest answers aside, as a device that has not received them yet.
        f.sql().execScript(QStringLiteral("CREATE TEMP TABLE aside_a AS SELECT * FROM scoring_attempts WHERE attempt_id IN %1;"
                                          "CREATE TEMP TABLE aside_o AS SELECT * FROM scoring_outbox WHERE attempt_id IN %1;"
                                          "CREATE TEMP TABLE aside_c AS SELECT * FROM scoring_checkpoints WHERE "
                                          "substr(checkpoint_id, instr(checkpoint_id, ':') + 1) IN %1;")
                               .arg(older));
        f.sql().execScript(QStringLiteral("DELETE FROM scoring_checkpoints WHERE checkpoint_id IN (SELECT checkpoint_id FROM aside_c);"
                                          "DELETE FROM scoring_outbox WHERE attempt_id IN (SELECT attempt_id FROM aside_a);"
                                          "DELETE FROM scoring_attempts WHERE attempt_id IN (SELECT attempt_id FROM aside_a);"));
        auto diagnostics = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{300, 8388608});
        const VocabularyScoreProjection partial = readThrough(*diagnostics);
        const auto made = storedCheckpoint(f.sql());
        QVERIFY(made);
        QCOMPARE(figures(partial), figures(unboundedReplay(f.sql())));

        f.db->mutateUserScopedStorage([&] {
            f.sql().execScript(QStringLiteral("INSERT INTO scoring_attempts SELECT * FROM aside_a;"
                                              "INSERT INTO scoring_outbox SELECT * FROM aside_o;"
                                              "INSERT INTO scoring_checkpoints SELECT * FROM aside_c;"));
        });
        QVERIFY(!score_checkpoints::coversStoredAttempts(f.sql(), *made));
        const VocabularyScoreProjection whole = unboundedReplay(f.sql());
        QVERIFY(figures(whole) != figures(partial));
        QCOMPARE(figures(readThrough(*diagnostics, ScoreSnapshotContext{std::nullopt, QStringLiteral("score-reader-test:2")})),
                 figures(whole));
        // A reader of the next start meets the rebuilt checkpoint.
        auto fresh = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{300, 8388608});
        QCOMPARE(figures(readThrough(*fresh)), figures(whole));
    }

    // Checkpoints that cannot be taken are refused with a logged reason and rebuilt.
    void refusedCheckpoints_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged text") << QStringLiteral("text") << QStringLiteral("is damaged");
        QTest::newRow("another owner") << QStringLiteral("owner") << QStringLiteral("names another owner");
        QTest::newRow("another baseline") << QStringLiteral("baseline") << QStringLiteral("another scoring baseline");
        QTest::newRow("more attempts than it folded") << QStringLiteral("count") << QStringLiteral("no longer matches");
    }

    void refusedCheckpoints()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        ScoreReadFixture f;
        f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(f.prepareGuest());
        f.answerLikePlay(300);
        const QString id = ScoreCheckpoint::checkpointId(std::nullopt);
        readThrough(*std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{200, 8388608}));
        ScoreCheckpoint stored = *storedCheckpoint(f.sql());
        QString text = encodeScoringJson(stored.toJson());
        if (damage == QLatin1String("text")) {
            text.chop(10);
        } else if (damage == QLatin1String("owner")) {
            stored.accountId = QStringLiteral("someone-else");
            text = encodeScoringJson(stored.toJson());
        } else if (damage == QLatin1String("baseline")) {
            stored.baseline = QString(64, u'0');
            text = encodeScoringJson(stored.toJson());
        } else {
            --stored.foldedAttempts;
            text = encodeScoringJson(stored.toJson());
        }
        f.sql().exec(QStringLiteral("UPDATE scoring_checkpoints SET payload = ? WHERE checkpoint_id = ?"), {text, id});
        QTest::ignoreMessage(damage == QLatin1String("text") ? QtWarningMsg : QtInfoMsg,
                             QRegularExpression(QRegularExpression::escape(reason)));
        auto fresh = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{200, 8388608});
        QCOMPARE(figures(readThrough(*fresh)), figures(unboundedReplay(f.sql())));
        QCOMPARE(storedCheckpoint(f.sql())->accountId, std::optional<QString>());
        QCOMPARE(storedCheckpoint(f.sql())->foldedAttempts, stored.foldedAttempts + (damage == QLatin1String("count") ? 1 : 0));
    }

    // A folded attempt changed in place keeps the count: the walk of the texts finds it, and the
    // checkpoint is rebuilt from the attempts as they now stand.
    void damagedFoldedAttemptIsFoundByTheWalk()
    {
        ScoreReadFixture f;
        f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        QVERIFY(f.prepareGuest());
        f.answerLikePlay(300);
        readThrough(*std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{200, 8388608}));
        QVERIFY(storedCheckpoint(f.sql()));
        // The first Zozidivadi answer turns from right to wrong in both its texts.
        f.sql().exec(QStringLiteral(
            "UPDATE scoring_attempts SET payload = replace(payload, '\"firstAttemptCorrect\":true', "
            "'\"firstAttemptCorrect\":false'), source_payload = replace(source_payload, '\"firstAttemptCorrect\":true', "
            "'\"firstAttemptCorrect\":false') WHERE attempt_id = (SELECT attempt_id FROM scoring_attempts "
            "WHERE payload LIKE '%zozidivadi.decoding%' AND payload LIKE '%\"firstAttemptCorrect\":true%' "
            "ORDER BY created_at LIMIT 1)"));
        auto fresh = std::make_shared<SqliteScoreSnapshotDiagnostics>(*f.db, RetainedEvidenceLimits{200, 8388608});
        int rebuilt = 0;
        fresh->setCheckpointRebuilt([&rebuilt] { ++rebuilt; });
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("does not match the texts of its attempts")));
        const QString stale = figures(readThrough(*fresh));
        const VocabularyScoreProjection whole = unboundedReplay(f.sql());
        QVERIFY(stale != figures(whole));
        // The read took the stored checkpoint unwalked: the walk follows it off the UI thread.
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt, 1, 60000);
        QCOMPARE(figures(readThrough(*fresh)), figures(whole));
        // The rebuilt checkpoint's texts match: walking it again finds nothing.
        QVERIFY(!runTask(fresh->verifyStoredCheckpoint(kGuest), std::chrono::seconds(60)));
    }
};

ZYV_TEST_MAIN(TestScoreCheckpoint)
#include "tst_score_checkpoint.moc"
