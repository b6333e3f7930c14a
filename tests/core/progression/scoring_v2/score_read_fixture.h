#pragma once

// A learner's scores as the app reads them: a real user database under a test home, evidence
// saved by the real evidence service, the snapshot lifecycle with its read models and diagnostics
// reader, and storage prepared for the owner.
#include "core/auth/user_profile_controller.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_snapshot_diagnostics.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "scoring_test_support.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"

#include <sqlite3.h>

namespace zyv::test {

// Hebrew vocabulary words the baseline weighs, so that their answers count for the projection.
inline const QStringList& weightedHebrewWords()
{
    static const QStringList words = [] {
        QStringList keys = ScoringBaseline::loadNow().weights().keys();
        keys.sort();
        QStringList out;
        for (const QString& k : keys) {
            if (k.startsWith(QLatin1String("H:vocabulary:")))
                out << k.mid(13);
        }
        return out;
    }();
    return words;
}

// Counts the statements a connection runs while it is alive.
class StatementCounter {
public:
    explicit StatementCounter(sql::Database& db) : m_handle(db.handle())
    {
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementCounter::onStatement, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    int count() const { return m_count; }

private:
    static int onStatement(unsigned, void* self, void*, void*)
    {
        ++static_cast<StatementCounter*>(self)->m_count;
        return 0;
    }
    sqlite3* m_handle;
    int m_count = 0;
};

struct ScoreReadFixture {
    std::unique_ptr<TestHome> home = std::make_unique<TestHome>();
    std::unique_ptr<UserDatabase> db;
    std::shared_ptr<std::optional<QString>> evidenceOwner = std::make_shared<std::optional<QString>>();
    ScriptedClock clock;
    // Profiles come from a real sign-in against a fake account server (a guest unless a test signs in).
    std::unique_ptr<FakeAccountServer> accounts = std::make_unique<FakeAccountServer>();
    std::unique_ptr<UserProfileController> profile = std::make_unique<UserProfileController>(accounts->service(*db));
    std::unique_ptr<ProgressionRefreshSignal> refresh = std::make_unique<ProgressionRefreshSignal>();
    std::unique_ptr<ScoringEvidenceService> evidence;
    std::shared_ptr<SqliteScoreSnapshotDiagnostics> diagnostics;
    std::unique_ptr<ScoreSnapshotLifecycle> lifecycle;
    std::unique_ptr<ScoringSessionBuffer> buffer;
    int answered = 0;

    // `projecting` false: snapshots never carry a projection (the practice-target reader then
    // replays the evidence itself). `databaseFile`: a user database that outlives the fixture (a
    // test's child processes share one); by default a fresh one in the test home.
    explicit ScoreReadFixture(RetainedEvidenceLimits limits = {}, bool projecting = true, const QString& databaseFile = {})
        : db(UserDatabase::openAt(databaseFile.isEmpty() ? home->file(QStringLiteral("user.sqlite")) : databaseFile))
    {
        ScoringEvidenceService::Options options;
        options.clock = clock.clock();
        options.uuids = ScriptedUuids().source();
        auto owner = evidenceOwner;
        evidence = std::make_unique<ScoringEvidenceService>([owner] { return *owner; }, *db, options);
        diagnostics = std::make_shared<SqliteScoreSnapshotDiagnostics>(*db, limits);
        auto models = std::make_shared<const ProgressionReadModelRepository>(
            std::make_shared<SqliteLanguageSkillRepository>(*db), std::make_shared<SqliteContextProgressRepository>(*db),
            std::make_shared<SqliteContextAchievementRepository>(*db), std::make_shared<SqliteGameScoreRepository>(*db));
        lifecycle = std::make_unique<ScoreSnapshotLifecycle>(
            *profile, std::vector<ChangeNotifier*>{refresh.get(), evidence.get()}, *db,
            ScoreSnapshotLifecycle::SnapshotReads{models, projecting ? diagnostics->reader() : ScoreDiagnosticsReader()});
    }

    ~ScoreReadFixture()
    {
        lifecycle.reset();
        evidence.reset();
        db.reset();
    }

    sql::Database& sql() { return db->database(); }
    ScoreSnapshotRepository& snapshots() { return lifecycle->snapshots(); }

    // Loads the guest profile and prepares its storage.
    bool prepareGuest()
    {
        runTask(profile->load());
        return runTask(lifecycle->prepareOwnedStorage(std::nullopt, [](UserDataGuard) -> QCoro::Task<> { co_return; }));
    }

    ScoreSnapshot read(int recentLimit = 0) { return runTask(snapshots().read(recentLimit)); }

    // Saves one answer through the evidence service (30 to a session) and gives its attempt id.
    QString answer(ScoringCapture c)
    {
        if (answered % 30 == 0) {
            ScoringSessionBuffer::Options o;
            o.uuids = ScriptedUuids{std::make_shared<int>(1000000 * (answered / 30 + 1))}.source();
            buffer = std::make_unique<ScoringSessionBuffer>(o);
        }
        c.questionKey = buffer->questionKey(QStringLiteral("prompt-%1").arg(answered));
        ++answered;
        clock.advance(60000);
        auto task = evidence->capture(*buffer, c);
        if (!task)
            return {};
        runTask(std::move(*task));
        return textOf(buffer->capturedEvidence().value(c.questionKey).at("identity").at("attemptId"));
    }

    // A Hebrew gloss answer on the n-th weighted word.
    static ScoringCapture hebrewWord(int n, bool correct = true)
    {
        const QString word = weightedHebrewWords().at(n % weightedHebrewWords().size());
        ScoringCapture c = captureFor(QStringLiteral("zidiz.gloss-recognition"), QString(), word);
        c.language = QStringLiteral("H");
        c.unitId = QStringLiteral("H:vocabulary:") + word;
        c.correct = correct;
        return c;
    }

    void answerWords(int count)
    {
        for (int i = 0; i < count; ++i)
            answer(hebrewWord(i, i % 4 != 1));
    }

    // The n-th answer as real play stores it. Seven in ten are adaptive Zidiz gloss answers drawn
    // by a vocabulary practice selection over twelve weighted words, with its answerable support,
    // the practice-selection record (about 2.3 KB) and a selection snapshot naming lexical ids:
    // about 5.8 KB stored in all. Three in ten are Zozidivadi decoding answers with
    // a reading unit of band 1 to 5. Every fourth answer is wrong.
    ScoringCapture playedAnswer(int n)
    {
        const QStringList& words = weightedHebrewWords();
        const bool correct = (n * 7 + n / 3) % 4 != 0;
        if (n % 10 < 7) {
            std::vector<VocabularyPracticeCandidate> candidates;
            for (int k = 0; k < 12; ++k)
                candidates.push_back({words.at((n * 5 + k * 11) % words.size()), BiblicalLanguage::hebrew});
            PracticePrompt prompt = practicePrompt(baseline(), QStringLiteral("prompt-%1").arg(n), candidates,
                                                   crypto::sha256Hex("answerable"), std::nullopt, uint64_t(n) + 1);
            json lexical = json::array();
            for (int k = 0; k < 4; ++k)
                lexical.push_back(jsonText(words.at((n * 3 + k) % words.size())));
            (*prompt.capture.selection)["scopeDescriptor"]["lexicalIds"] = std::move(lexical);
            prompt.capture.correct = correct;
            return prompt.capture;
        }
        const QString word = words.at((n * 13) % words.size());
        ScoringCapture c = captureFor(QStringLiteral("zozidivadi.decoding-recognition"), QString(), word);
        c.language = QStringLiteral("H");
        c.unitId = QStringLiteral("H:reading:decoding-v1:b%1:").arg(1 + n % 5) + crypto::sha256Hex(word.toUtf8());
        c.correct = correct;
        c.selection = selectionSnapshot("OT", "simple-pointed-decoding-v1");
        return c;
    }

    void answerLikePlay(int count)
    {
        for (int i = 0; i < count; ++i)
            answer(playedAnswer(answered));
    }

    const ScoringBaseline& baseline()
    {
        static const ScoringBaseline loaded = ScoringBaseline::loadNow();
        return loaded;
    }

    // Rows of nobody (no owner checkpoint) copied by SQL from a stored attempt under new ids, with
    // a small payload: they weigh on the budgets and are skipped by every owner check.
    void addFillers(int count, const QString& prefix = QStringLiteral("fill"))
    {
        sql().exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO scoring_attempts (attempt_id, question_id, session_id, payload, source_payload, "
                       "created_at, evaluated) SELECT ? || '-' || i, ? || '-q-' || i, a.session_id, '{}', '{}', "
                       "a.created_at, a.evaluated FROM n, (SELECT * FROM scoring_attempts ORDER BY created_at LIMIT 1) a"),
                   {count, prefix, prefix});
    }

    // What the diagnostics' byte budget counts: every attempt's payloads and checkpoints, UTF-8.
    int64_t storedBytes()
    {
        return sql()
            .queryOne(QStringLiteral(
                "SELECT COALESCE(SUM(length(CAST(a.payload AS BLOB)) + length(CAST(a.source_payload AS BLOB)) "
                "+ COALESCE(length(CAST(ow.payload AS BLOB)), 0) + COALESCE(length(CAST(ps.payload AS BLOB)), 0) "
                "+ COALESCE(length(CAST(sr.payload AS BLOB)), 0)), 0) FROM scoring_attempts a "
                "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
                "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id "
                "LEFT JOIN scoring_checkpoints sr ON sr.checkpoint_id = 'server-receipt:' || a.attempt_id"))
            ->at(0)
            .toLongLong();
    }

    // Adds one row of nobody whose payload is a Hebrew-padded string field that brings the stored
    // bytes to `total` exactly: each letter counts two bytes but one character.
    void padTo(int64_t total)
    {
        addFillers(1, QStringLiteral("pad"));
        const int64_t missing = total - storedBytes() + 2;   // the filler's '{}' is replaced
        const QString open = QStringLiteral("{\"pad\":\"");
        const QString close = QStringLiteral("\"}");
        int64_t room = missing - open.size() - close.size();
        QString pad(static_cast<qsizetype>(room / 2), QChar(0x05D0));
        if (room % 2)
            pad += QLatin1Char('x');
        sql().exec(QStringLiteral("UPDATE scoring_attempts SET payload = ? WHERE attempt_id = 'pad-1'"),
                   {open + pad + close});
    }
};

inline bool isStale(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const StaleScoreSnapshot&) {
        return true;
    }
    return false;
}

} // namespace zyv::test
