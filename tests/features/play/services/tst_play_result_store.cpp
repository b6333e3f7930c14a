// The result store: operation identity and fingerprint texts, one transaction written once, the
// stored record's format, the context-knowledge reward, award completion and recovery.
#include "play_result_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/play_result_commit.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/preferences/preferences.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace zyv;
using namespace zyv::test;

namespace {

// Drives the store directly, without the service around it, so a test controls the guard, the
// captured signals and the moment when awards are completed. Committing here leaves the awards
// pending until completeAwards or resumePendingAwards is called.
struct Store : PlayResultFixture {
    // Signals are captured for the present profile and score context, so a test has to sign in or
    // become a guest first.
    std::optional<AchievementSignalSnapshot> capture()
    {
        return runTask(awards->captureSignals(f.profile->profile(), f.lifecycle->context()));
    }
    // Prepares the progression anew on each call, also for a result that is already stored. A
    // repeated commit therefore brings fresh preparation with it, and the store has to prefer its
    // record. The default guard accepts everything.
    PlayResultCommit commit(const std::shared_ptr<const GameResult>& r, SqlitePlayResultStore::Guard guard = [] {})
    {
        PreparedGameProgression prepared = runTask(progression->prepareGameResult(
            r->activeContributionProfile(), r->scoreContext, r->toProgressionGameResult()));
        return runTask(store->commit(r, prepared, std::move(guard), awards, capture()));
    }
};

// Turns a base result into a context game. The contribution profile is emptied so that no language
// skill moves and the context answers alone are left to earn something. Each commit needs a
// session of its own, because the session is part of the operation id and a reused one would meet
// the earlier record.
GameResult ruzod(const GameResult& base, std::vector<ContextKnowledgeResponse> responses, const QString& session)
{
    GameResult r = base;
    r.gameId = QStringLiteral("ruzod");
    r.sessionId = session;
    r.category = GameCategory::context;
    r.contributionProfile = {};
    r.contextResponses = std::move(responses);
    return r;
}

// Both ends are included: verses(1, 3) gives 1:1:1, 1:1:2 and 1:1:3, and verses(11, 11) gives one
// verse. The last flag marks an answer as unscorable and is left off here.
std::vector<ContextKnowledgeResponse> verses(int from, int to, bool correct = true)
{
    std::vector<ContextKnowledgeResponse> out;
    for (int i = from; i <= to; ++i)
        out.push_back({QStringLiteral("1:1:%1").arg(i), correct, false});
    return out;
}

} // namespace

class TestPlayResultStore : public QObject {
    Q_OBJECT

private slots:
    // The texts are pinned to the character because stored rows are matched by them. If a field
    // moved or a number were written in another way, the fingerprint would change, and a repeated
    // save of a stored result would be refused as a conflict.
    void identityTexts()
    {
        Store s;
        s.signIn();
        GameResult r = s.result();
        // The deck origin shows up twice in the text: as the leading pair of kind and deck id, and
        // as the 0.0 near the end.
        r.origin = PracticeOrigin::deckOrigin(QStringLiteral("deck-7"));
        r.contextResponses = {{QStringLiteral("1:1:1"), true, false}, {QStringLiteral("1:1:2"), false, true}};
        QCOMPARE(SqlitePlayResultStore::operationId(r), QStringLiteral("[\"u-1\",\"ruror\",\"ruror-1767225600123456\"]"));
        // Deck practice moves no skill: the profile part is only the context weight 0.0.
        QCOMPARE(encodeScoringJson(SqlitePlayResultStore::fingerprintInput(r)),
                 QStringLiteral("[[\"deck\",\"deck-7\"],\"ruror\",\"ruror-1767225600123456\",\"vocabulary\","
                                "[\"greek\",\"hebrew\"],460,4,5,61,\"2025-12-31T23:58:59.123456Z\","
                                "\"2026-01-01T00:00:00.123456Z\",4,4,4,2,100,[[\"1:1:1\",true,false],"
                                "[\"1:1:2\",false,true]],0.8,0.0,[]]"));
        QCOMPARE(SqlitePlayResultStore::fingerprint(r),
                 QStringLiteral("3c424f1e6191fe68632566ad80ae686a84c4a1e64956f3b5c3e78f522d5f7187"));

        // A focus result: languages sorted, skills in their fixed order, a guest's null owner.
        GameResult focus = s.result();
        // The owner is part of the operation id, so a guest's result gets an id that differs from
        // a signed-in player's for the same game and session.
        focus.scoreContext->accountId.reset();
        QVERIFY(SqlitePlayResultStore::operationId(focus).startsWith(QStringLiteral("[null,")));
        QVERIFY(encodeScoringJson(SqlitePlayResultStore::fingerprintInput(focus))
                    .endsWith(QStringLiteral("0.8,0.2,[\"greek\",[\"vocabulary\",0.7]],[\"hebrew\",[\"reading\",0.15],"
                                             "[\"vocabulary\",0.85]],[]]")));
        // A single point of score is enough to change the fingerprint.
        GameResult other = focus;
        other.score += 1;
        QVERIFY(SqlitePlayResultStore::fingerprint(other) != SqlitePlayResultStore::fingerprint(focus));

        // A session's buffer: its focus responses in the order answered, the question keys of its
        // stored answers sorted.
        ScoringSessionBuffer::Options options;
        // Scripted ids make the keys predictable: the key of "a" ends in 0002 and the key of "b"
        // in 0003, as the expected text below shows.
        options.uuids = ScriptedUuids().source();
        auto buffer = std::make_shared<ScoringSessionBuffer>(options);
        const QString first = buffer->questionKey(QStringLiteral("a"));
        const QString second = buffer->questionKey(QStringLiteral("b"));
        // The answers are stored in reverse, key 0003 before key 0002. The expected text ends with
        // 0002 first, so the order there comes from sorting and not from the order of storing.
        for (const QString& key : {second, first}) {
            ScoringCapture answer = ScoreReadFixture::hebrewWord(key == first ? 1 : 2);
            answer.questionKey = key;
            runTask(std::move(*s.f.evidence->capture(*buffer, answer)));
        }
        // Recorded in reverse as well, but this list must stay as answered: 0003 comes first in
        // the expected text, with its 2.5, then 0002 with 1.0.
        buffer->focusResponses().record(true, {BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, second, 2.5);
        buffer->focusResponses().record(false, {BiblicalLanguage::greek, LanguageSkill::vocabulary}, first, 1.0);
        GameResult session = s.result();
        session.scoring = buffer;
        QCOMPARE(encodeScoringJson(SqlitePlayResultStore::fingerprintInput(session)),
                 QStringLiteral("[[false,[\"00000000-0000-4000-8000-000000000003\",\"hebrew\",\"vocabulary\",true,2.5],"
                                "[\"00000000-0000-4000-8000-000000000002\",\"greek\",\"vocabulary\",false,1.0]],"
                                "\"ruror\",\"ruror-1767225600123456\",\"vocabulary\",[\"greek\",\"hebrew\"],460,4,5,61,"
                                "\"2025-12-31T23:58:59.123456Z\",\"2026-01-01T00:00:00.123456Z\",4,4,4,2,100,0.8,0.2,"
                                "[\"greek\",[\"vocabulary\",0.7]],[\"hebrew\",[\"reading\",0.15],[\"vocabulary\",0.85]],"
                                "[\"00000000-0000-4000-8000-000000000002\",\"00000000-0000-4000-8000-000000000003\"]]"));
    }

    void commitsOnce()
    {
        Store s;
        s.signIn();
        const auto r = Store::shared(s.result());
        const PlayResultCommit first = s.commit(r);
        QVERIFY(first.committedNow);
        QVERIFY(first.awards);
        QCOMPARE(first.scoringVersion, ScoreVersion::vocabularyV2Fixture);
        // The second commit answers from the stored record. Its committedNow is false where the
        // first one had true, yet both maps encode to the same text, so that flag is no part of
        // the record.
        const PlayResultCommit second = s.commit(r);
        QVERIFY(!second.committedNow);
        QCOMPARE(encodeScoringJson(second.toMap()), encodeScoringJson(first.toMap()));
        QCOMPARE(s.count("game_scores"), 1);
        QCOMPARE(s.count("play_result_operations"), 1);
        const auto found = runTask(s.store->findCommitted(r, [] {}));
        QVERIFY(found);
        QCOMPARE(found->score.scoreId, first.score.scoreId);

        // The same game and session with another score is another result.
        GameResult changed = *r;
        // The score is no part of the operation id, so the id still matches the stored row while
        // the fingerprint does not. The store must refuse this rather than overwrite the row or
        // answer with the old result.
        changed.score = 10;
        const auto conflicting = Store::shared(changed);
        QCOMPARE(errorOf([&] { s.commit(conflicting); }), QStringLiteral("Conflicting immutable result operation"));
        QCOMPARE(s.count("game_scores"), 1);
    }

    // Shows that the commit is one transaction: wherever the guard fails inside it, the score, the
    // operation, the checkpoints and the context progress all disappear together. The result is a
    // context game, so that all four tables would have rows.
    void guardFailureLeavesNothing()
    {
        Store s;
        s.signIn();
        const auto r = Store::shared(ruzod(s.result(), verses(1, 3), QStringLiteral("ruzod-1")));
        // Prepared and captured once, outside the loop. The failed commits must leave the database
        // as it was, or the later attempts would not start from the same state.
        PreparedGameProgression prepared = runTask(
            s.progression->prepareGameResult(r->activeContributionProfile(), r->scoreContext, r->toProgressionGameResult()));
        const auto captured = s.capture();
        // Every guard call inside the transaction, in turn, fails.
        for (int failAt = 2;; ++failAt) {
            // Counted afresh for each attempt, so that attempt failAt gets through failAt - 1
            // guard calls and breaks at the next one.
            int calls = 0;
            bool failed = false;
            try {
                runTask(s.store->commit(r, prepared, [&] {
                    if (++calls == failAt)
                        throw StaleScoreSnapshot();
                }, s.awards, captured));
            } catch (const StaleScoreSnapshot&) {
                failed = true;
            }
            if (!failed) {
                // The loop ends at the first number that the commit does not reach. Ending above 8
                // means that call 8 was reached and failed, so the commit makes at least eight
                // guard calls; fewer would mean that checks between the writes were dropped.
                QVERIFY(failAt > 8);
                break;
            }
            QCOMPARE(s.count("game_scores"), 0);
            QCOMPARE(s.count("play_result_operations"), 0);
            QCOMPARE(s.count("scoring_checkpoints"), 0);
            QCOMPARE(s.count("context_progress"), 0);
        }
        QCOMPARE(s.count("game_scores"), 1);
        QCOMPARE(s.count("scoring_checkpoints"), 4);   // three verses and the day
    }

    void commitFormat_data()
    {
        // An unknown schema number, version name or skill name gives "Unknown result commit".
        // Known parts that do not fit together, or a flag of the wrong type, give "Conflicting
        // result policy version".
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("schema 4") << "schema4" << "Unknown result commit";
        QTest::newRow("schema 1 with an identity") << "schema1" << "Conflicting result policy version";
        QTest::newRow("schema 2 without an identity") << "schema2" << "Conflicting result policy version";
        QTest::newRow("awards on schema 2") << "awards2" << "Conflicting result policy version";
        QTest::newRow("awardsComplete not a boolean") << "complete" << "Conflicting result policy version";
        QTest::newRow("version and identity differ") << "version" << "Conflicting result policy version";
        QTest::newRow("unknown version name") << "unknownVersion" << "Unknown result commit";
        QTest::newRow("unknown skill") << "skill" << "Unknown result commit";
    }

    void commitFormat()
    {
        QFETCH(QString, edit);
        QFETCH(QString, error);
        Store s;
        s.signIn();
        const PlayResultCommit commit = s.commit(Store::shared(s.result()));
        json map = commit.toMap();
        // The untouched record has to survive reading and writing unchanged; otherwise an error
        // below could come from the starting map and not from the edit.
        QCOMPARE(encodeScoringJson(PlayResultCommit::fromMap(map).toMap()), encodeScoringJson(map));
        const json identity = map.at("policyIdentity");
        if (edit == "schema4") {
            map["schema"] = 4;
        } else if (edit == "schema1") {
            // Both award fields go as well, so that the identity left behind is the only thing
            // that does not fit schema 1.
            map.erase("awards");
            map.erase("awardsComplete");
            map["schema"] = 1;
        } else if (edit == "schema2") {
            map.erase("awards");
            map.erase("awardsComplete");
            map.erase("policyIdentity");
            map["schema"] = 2;
        } else if (edit == "awards2") {
            map["schema"] = 2;
        } else if (edit == "complete") {
            // JSON keeps numbers and booleans apart, so 1 must not be read as true.
            map["awardsComplete"] = 1;
        } else if (edit == "version") {
            map["scoringVersion"] = "legacyV1";
        } else if (edit == "unknownVersion") {
            // Stripped down to what schema 1 allows, so that the version name is the one thing
            // wrong. With the identity left in, the map would be refused as conflicting before its
            // name told anything.
            map.erase("policyIdentity");
            map.erase("awards");
            map.erase("awardsComplete");
            map["schema"] = 1;
            map["scoringVersion"] = "v9";
        } else {
            // In a language entry, index 1 holds the skill name.
            map["languages"][0][1] = "spelling";
        }
        QCOMPARE(errorOf([&] { PlayResultCommit::fromMap(map); }), error);
    }

    // Context answers of "ruzod": 5 XP a verse, 50 a day, one window of 24 hours per verse.
    void contextReward()
    {
        Store s;
        s.signIn();
        const GameResult base = s.result();
        // A commit that moves no context has no contextChange at all; it counts as 0 XP here.
        const auto xpOf = [&](const PlayResultCommit& c) {
            return c.progression.contextChange ? c.progression.contextChange->contextKnowledgeXp : 0;
        };
        // Ten new verses at 5 XP make 50, exactly the limit of the day. Verse 11 below is new too
        // and still gets 0, because the day has nothing left.
        PlayResultCommit ten = s.commit(Store::shared(ruzod(base, verses(1, 10), QStringLiteral("z-1"))));
        QCOMPARE(xpOf(ten), 50);
        QCOMPARE(ten.progression.contextChange->newXp, 50);
        QCOMPARE(ten.progression.contextChange->newLevel, 1);
        QCOMPARE(xpOf(s.commit(Store::shared(ruzod(base, verses(11, 11), QStringLiteral("z-2"))))), 0);

        // The next day: a verse answered 24 h - 1 ms ago gives nothing, one at 24 h gives 5.
        s.f.clock.advance(86'400'000 - 1);
        QCOMPARE(xpOf(s.commit(Store::shared(ruzod(base, verses(1, 1), QStringLiteral("z-3"))))), 0);
        s.f.clock.advance(1);
        // Verse 2 is used here because it was last answered in the first game, exactly 24 hours
        // ago by now. Verse 1 was answered again a millisecond earlier.
        QCOMPARE(xpOf(s.commit(Store::shared(ruzod(base, verses(2, 2), QStringLiteral("z-4"))))), 5);
        // Malformed references, repeats, wrong and unscorable answers give nothing.
        s.f.clock.advance(86'400'000);
        // Verse 1:1:20 comes twice, first wrong and then right, and the right answer does not make
        // up for the wrong one. A further day has passed, so neither the daily limit nor an old
        // window explains the zero.
        const std::vector<ContextKnowledgeResponse> none{{QStringLiteral("1:0:1"), true, false},
                                                         {QStringLiteral("01:1:1"), true, false},
                                                         {QStringLiteral("1:1"), true, false},
                                                         {QStringLiteral("1:1:20"), false, false},
                                                         {QStringLiteral("1:1:20"), true, false},
                                                         {QStringLiteral("1:1:21"), true, true}};
        QCOMPARE(xpOf(s.commit(Store::shared(ruzod(base, none, QStringLiteral("z-5"))))), 0);
        // Deck practice earns none.
        GameResult deck = ruzod(base, verses(30, 31), QStringLiteral("z-6"));
        // Verses 30 and 31 are new and this day has given nothing yet, so they would be worth 10
        // XP; the deck origin alone brings that to 0.
        deck.origin = PracticeOrigin::deckOrigin(QStringLiteral("d"));
        QCOMPARE(xpOf(s.commit(Store::shared(deck))), 0);
        // 50 from the first game and 5 from verse 2; the other games added nothing.
        QCOMPARE(SqliteContextProgressRepository(*s.f.db).contextProgress()->xpTotal, 55);
    }

    // Stored numbers at the edges of the integers: an opening time at the lowest (its age would
    // overflow), a day's tally at the highest, and a progress row no learner could earn.
    void contextRewardBoundsStoredNumbers()
    {
        Store s;
        s.signIn();
        const GameResult base = s.result();
        // Writes a checkpoint under the key that the store looks up: its prefix, then a JSON array
        // of account, kind and value. REPLACE matters for the day row, which the first commit
        // below has already written.
        const auto checkpoint = [&](const QString& kind, const QString& value, const json& payload) {
            s.f.sql().exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints VALUES (?, ?)"),
                           {QString::fromLatin1(SqlitePlayResultStore::kContextCheckpointPrefix)
                                + encodeScoringJson(json::array({"u-1", kind.toStdString(), value.toStdString()})),
                            encodeScoringJson(payload)});
        };
        // Now minus the lowest int64 does not fit into an int64. The opening has to count as long
        // past, so that the verse earns its 5 XP.
        checkpoint(QStringLiteral("reference"), QStringLiteral("1:1:1"),
                   json{{"at", std::numeric_limits<int64_t>::min()}});
        PlayResultCommit first = s.commit(Store::shared(ruzod(base, verses(1, 1), QStringLiteral("b-1"))));
        QVERIFY(first.progression.contextChange);
        QCOMPARE(first.progression.contextChange->newXp, 5);

        // The day key is the date part of the clock's ISO time, its first ten characters.
        const QString day = s.f.clock.clock()().toIso().left(10);
        // Adding 5 to the highest int64 would overflow, and a wrapped negative tally would open
        // the day again. The day has to count as full, so no context change comes out.
        checkpoint(QStringLiteral("day"), day, json{{"xp", std::numeric_limits<int64_t>::max()}});
        PlayResultCommit capped = s.commit(Store::shared(ruzod(base, verses(2, 2), QStringLiteral("b-2"))));
        QVERIFY(!capped.progression.contextChange);

        // Moves on to a day without a tally; otherwise the full day above would hide what the
        // damaged progress row does.
        s.f.clock.advance(86'400'000);
        s.f.sql().exec(QStringLiteral("UPDATE context_progress SET xp_total = ?"),
                       {std::numeric_limits<qint64>::max()});
        // The damaged row reads as none: the game saves, and a sound row takes its place.
        PlayResultCommit damaged = s.commit(Store::shared(ruzod(base, verses(3, 3), QStringLiteral("b-3"))));
        QVERIFY(damaged.progression.contextChange);
        // The total starts again from zero: 0 + 5, and the same 5 is read back from the table.
        QCOMPARE(damaged.progression.contextChange->newXp, 5);
        QCOMPARE(SqliteContextProgressRepository(*s.f.db).contextProgress()->xpTotal, 5);
    }

    void completesAwardsOnce()
    {
        Store s;
        s.signIn();
        s.playEarlier(24);   // this result is the 25th game
        // One earned award already unlocked, another stored locked.
        const UtcTime early = kResultPlayedAt.addSeconds(-86400);
        // The unlock time lies a day before the result, so an overwritten row would show at once.
        s.f.sql().exec(QStringLiteral("INSERT INTO achievements VALUES ('games.played.25', 'x', NULL, ?, ?)"),
                       {early.toIso(), early.toIso()});
        const auto r = Store::shared(s.result());
        const PlayResultCommit commit = s.commit(r);
        QVERIFY(commit.awards && !commit.awards->candidates().empty());
        QVERIFY(runTask(s.store->completeAwards(r, [] {})));
        // The earlier unlock stands: completion must not move the time of an award that is already
        // unlocked. The record is marked complete all the same.
        QCOMPARE(s.achievements->achievement(QStringLiteral("games.played.25"))->unlockedAt, std::optional(early));
        QVERIFY(s.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());

        // Completing again writes nothing and still answers.
        s.f.sql().exec(QStringLiteral("DELETE FROM achievements"));
        QVERIFY(runTask(s.store->completeAwards(r, [] {})));
        // The empty table shows that a record marked complete is answered without its awards being
        // written again.
        QCOMPARE(s.count("achievements"), 0);
    }

    // The counterpart to the unlocked row in completesAwardsOnce: a row whose unlock time is NULL
    // does not block the award. Completion fills in the time and replaces the placeholder title.
    void lockedRowIsOverwritten()
    {
        Store s;
        s.signIn();
        s.playEarlier(24);
        s.f.sql().exec(QStringLiteral("INSERT INTO achievements VALUES ('games.played.25', 'x', NULL, NULL, ?)"),
                       {kResultPlayedAt.toIso()});
        const auto r = Store::shared(s.result());
        s.commit(r);
        runTask(s.store->completeAwards(r, [] {}));
        const auto row = s.achievements->achievement(QStringLiteral("games.played.25"));
        QVERIFY(row->unlockedAt);
        QCOMPARE(row->title, QStringLiteral("25 Game Sessions"));
        // This session was not committed, so there is no record to take awards from, and
        // completion has to report that instead of answering.
        QCOMPARE(errorOf([&] { runTask(s.store->completeAwards(Store::shared(s.result(QStringLiteral("none"))), [] {})); }),
                 QStringLiteral("Missing committed result awards"));
    }

    void recovery()
    {
        Store s;
        s.signIn();
        s.playEarlier(24);
        // 250 pending operations: 150 of this account, 100 of another, and rows to skip.
        for (int i = 0; i < 150; ++i)
            s.commit(Store::shared(s.result(QStringLiteral("a-%1").arg(i, 3, 10, QLatin1Char('0')))));
        const QString sample = s.f.sql()
                                   .queryOne(QStringLiteral("SELECT payload FROM play_result_operations LIMIT 1"))
                                   ->text(QStringLiteral("payload"));
        // Only the owner in the id is rewritten; fingerprint and payload stay those of the u-1
        // rows. The ids are padded to three digits, so text order is number order, and those below
        // a-100 are the hundred from a-000 to a-099.
        s.f.sql().exec(QStringLiteral("INSERT INTO play_result_operations SELECT replace(operation_id, '\"u-1\"', '\"u-2\"'), "
                                      "fingerprint, payload FROM play_result_operations WHERE operation_id < ? LIMIT 100"),
                       {QStringLiteral("[\"u-1\",\"ruror\",\"a-100\"]")});
        // A schema 2 record carries no awards, so recovery has nothing to finish for it and must
        // pass over it without an error.
        json legacy = decodeScoringJson(sample);
        legacy.erase("awards");
        legacy.erase("awardsComplete");
        legacy["schema"] = 2;
        s.f.sql().exec(QStringLiteral("INSERT INTO play_result_operations VALUES (?, ?, ?)"),
                       {QStringLiteral("[\"u-1\",\"ruror\",\"legacy\"]"), QString(64, QLatin1Char('a')),
                        encodeScoringJson(legacy)});
        QCOMPARE(s.count("play_result_operations"), 251);

        int pages = 0;
        StatementCounter* counter = nullptr;
        Q_UNUSED(counter);
        // Counts the page queries as SQLite starts them, recognised by their ORDER BY and LIMIT
        // text; rewording that query in the store would leave the count at 0. The callback has to
        // be a plain function pointer, so the lambda captures nothing and gets the counter through
        // the context argument.
        sqlite3_trace_v2(
            s.f.sql().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void* stmt, void*) {
                if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).contains("ORDER BY operation_id ASC LIMIT"))
                    ++*static_cast<int*>(ctx);
                return 0;
            },
            &pages);
        const auto finished = runTask(s.store->resumePendingAwards(QStringLiteral("u-1"), [] {}));
        // The hook holds the address of a local variable, so it is taken off before more
        // statements run.
        sqlite3_trace_v2(s.f.sql().handle(), 0, nullptr, nullptr);
        // The 100 rows of u-2 and the schema 2 row are read along the way but not counted as
        // finished.
        QCOMPARE(finished.size(), size_t(150));
        QCOMPARE(pages, 4);   // 100, 100, 51, then the empty page
        QVERIFY(s.achievements->achievement(QStringLiteral("games.played.25")));
        // Finished records are not reported twice.
        QCOMPARE(runTask(s.store->resumePendingAwards(QStringLiteral("u-1"), [] {})).size(), size_t(0));

        // The other account's rows are left for it; a deleted score stops its recovery.
        s.f.sql().exec(QStringLiteral("DELETE FROM game_scores"));
        QCOMPARE(errorOf([&] { runTask(s.store->resumePendingAwards(QStringLiteral("u-2"), [] {})); }),
                 QStringLiteral("Conflicting result recovery inputs"));
    }

    // A record alone is not enough for recovery: the score row it speaks of must still be there,
    // or awards would be given for a game that is no longer stored.
    void recoveryChecksEffects()
    {
        Store s;
        s.signIn();
        s.commit(Store::shared(s.result()));
        s.f.sql().exec(QStringLiteral("DELETE FROM game_scores"));
        QCOMPARE(errorOf([&] { runTask(s.store->resumePendingAwards(QStringLiteral("u-1"), [] {})); }),
                 QStringLiteral("Missing result recovery effects"));
    }

    // A record whose owner cannot be read, or another owner's damaged record, leaves this owner's
    // recovery alone; the damaged record still stops its own owner's.
    void unreadableRecordsOfOthersDoNotStopRecovery()
    {
        // The first id is not JSON, the second has a number as its owner, and the third is well
        // formed but has a payload that cannot be read. Recovery goes by the owner in the id, so
        // for u-1 all three are passed over before their payload matters.
        Store s;
        s.signIn();
        s.commit(Store::shared(s.result()));
        for (const char* id : {"!", "[1,\"ruror\",\"x\"]", "[\"u-9\",\"ruror\",\"x\"]"})
            s.f.sql().exec(QStringLiteral("INSERT INTO play_result_operations VALUES (?, ?, ?)"),
                           {QString::fromLatin1(id), QString(64, QLatin1Char('a')), QStringLiteral("not json")});
        QCOMPARE(runTask(s.store->resumePendingAwards(QStringLiteral("u-1"), [] {})).size(), size_t(1));
        QVERIFY(!errorOf([&] { runTask(s.store->resumePendingAwards(QStringLiteral("u-9"), [] {})); }).isEmpty());
    }

    // A backup taken while an award was still pending, restored into emptied tables: its saved
    // result passes the import's check and recovery then writes the award.
    void recoveryAfterARestoreCompletesAwards()
    {
        Store s;
        s.signIn();
        s.playEarlier(24);   // this result is the 25th game
        // Commits without completing, so the backup carries a record whose award is still to be
        // written.
        s.commit(Store::shared(s.result()));
        QTemporaryDir dir;
        Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.json")));
        // The explicit return type matters: without it the lambda would return a copy of the
        // preferences and not the object itself.
        UserDataBackupService backup(*s.f.db, 100, [&prefs]() -> Preferences& { return prefs; });
        const QString document = backup.exportToJsonString(true);
        s.f.db->clearUserScopedData([] {});
        QCOMPARE(s.count("play_result_operations"), 0);
        const UserDataBackupImportResult restored = backup.importFromJsonString(document, true);
        QVERIFY(restored.skippedInvalid.empty());
        QCOMPARE(s.count("play_result_operations"), 1);
        // The restore brings back the record but not the award, so the achievement found at the
        // end can only come from recovery.
        QVERIFY(!s.achievements->achievement(QStringLiteral("games.played.25")));
        QCOMPARE(runTask(s.store->resumePendingAwards(QStringLiteral("u-1"), [] {})).size(), size_t(1));
        QVERIFY(s.achievements->achievement(QStringLiteral("games.played.25")));
    }

    // A missing account is an owner of its own here: nullopt finds the records whose id begins
    // with null. A guest's record has no candidates, yet it is pending until recovery marks it
    // complete, and it counts as one finished result.
    void anonymousRecovery()
    {
        Store s;
        s.guest();
        const auto r = Store::shared(s.result());
        const PlayResultCommit commit = s.commit(r);
        QVERIFY(commit.awards && !commit.awards->accountId() && commit.awards->candidates().empty());
        QCOMPARE(runTask(s.store->resumePendingAwards(std::nullopt, [] {})).size(), size_t(1));
        QVERIFY(s.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());
    }
};

// The generated main needs the meta-object of the class to find its slots, which the moc file
// included below supplies.
ZYV_QTEST_GUILESS_MAIN(TestPlayResultStore)
#include "tst_play_result_store.moc"
