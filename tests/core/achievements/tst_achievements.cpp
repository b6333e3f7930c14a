// Achievements: the catalog, the rules that earn ids, awards written once for a signed-in learner,
// and the checksummed record of the awards frozen with a result.
#include "../progression/scoring_v2/score_read_fixture.h"
#include "core/achievements/achievement_award_service.h"
#include "core/achievements/achievement_catalog.h"
#include "core/achievements/frozen_achievement_awards.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "support/error_text.h"
#include "support/sync_owner_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const UtcTime kAt = UtcTime::fromMillis(1767225600000);   // 2026-01-01T00:00:00.000Z

// Compared with the encoder's output character for character, so a change in key order, time
// format or checksum input fails the test. Records already stored in this form must stay readable.
const QString kFrozenText = QStringLiteral(
    "{\"schema\":1,\"accountId\":\"u-1\",\"allowProficiencyAwards\":false,\"candidates\":[{\"achievement_id\":"
    "\"games.played.25\",\"title\":\"25 Game Sessions\",\"description\":\"Complete 25 game sessions.\","
    "\"unlocked_at\":\"2026-01-01T00:00:00.000Z\",\"updated_at\":\"2026-01-01T00:00:00.000Z\"}],"
    "\"checksum\":\"25960db8c3cb213c7be893aff4f7b75057182c59bd9bf1f65e5c362d246f7d19\"}");
// A record without an account is valid as long as it has no candidates; the account is written as
// null, not left out.
const QString kAnonymousText = QStringLiteral(
    "{\"schema\":1,\"accountId\":null,\"allowProficiencyAwards\":true,\"candidates\":[],"
    "\"checksum\":\"a3cf5e6ea54d54c25b27c59bd1edc54916139435940ae0c574e6a48220d0da28\"}");

// Builds a row the frozen record accepts: title and description come from the catalog, and the
// unlock and update times are equal. invalidRecords starts from such a row and spoils one thing at
// a time.
UserAchievement candidate(const QString& id, UtcTime at = kAt)
{
    const AchievementDefinition d = AchievementCatalog::byId().value(id);
    return {id, d.title.isEmpty() ? QStringLiteral("Unknown") : d.title, d.description, at, at};
}

// n shifts both the points and the time, so rows of one game differ: n = 3 gives 103 points, three
// seconds after kAt.
UserGameScore gameScore(const QString& gameId, int n = 0)
{
    return {std::nullopt, gameId, 100 + n, 1, 1, 30, kAt.addSeconds(n)};
}

// A signed-in learner's signals described by counts.
struct Signals {
    int games = 0;             // rows of distinct-enough games: "g0".."g{breadth-1}" round-robin
    int breadth = 1;
    int vevadiv = 0;
    int completedLessons = 0;
    int bestStreak = -1;       // -1: no context progress row
    int level = 0;
    int mapElements = 0;
    int contextContributions = 0;
    int approvedSuggestions = 0;
    int hebrewReading = -1;    // a stored skill score, -1: none
    bool view = false;         // a score view was read

    // Turns the counts into the rows the award rules read. Everything belongs to the signed-in
    // learner u-1 and is captured at kAt, so two snapshots of the same counts are alike.
    AchievementSignalSnapshot snapshot() const
    {
        AchievementSignalSnapshot s;
        s.profile = signedInProfile(QStringLiteral("u-1"));
        s.capturedAt = kAt;
        // Deals the rows out in turn: 100 games with a breadth of 10 give ten rows each for g0 to
        // g9. The breadth must not be 0 when there are games, as it is the divisor.
        for (int i = 0; i < games; ++i)
            s.gameScores.push_back(gameScore(QStringLiteral("g%1").arg(i % breadth), i));
        // All of these share one game id, so however many there are, they add a single game to the
        // breadth.
        for (int i = 0; i < vevadiv; ++i)
            s.gameScores.push_back(gameScore(QStringLiteral("vevadiv"), i));
        // One more lesson than asked for is added and left in progress, so each snapshot also
        // proves that an unfinished lesson is not counted. With 5 completed, l0 to l4 are done and
        // l5 is not.
        for (int i = 0; i < completedLessons + 1; ++i)
            s.lessonProgress.push_back({QStringLiteral("l%1").arg(i), QStringLiteral("c"),
                                        i < completedLessons ? QStringLiteral("completed") : QStringLiteral("inProgress"),
                                        std::nullopt, std::nullopt, kAt});
        // Level, map elements and context contributions live in this row and are dropped without
        // it. A case that needs them sets bestStreak to 0, which creates the row without earning a
        // streak.
        if (bestStreak >= 0) {
            UserContextProgress p;
            p.bestStreak = bestStreak;
            p.level = level;
            p.exploredMapElements = mapElements;
            // The same number goes into suggestions and resources, so each unit of
            // contextContributions counts twice towards the contribution total.
            p.approvedSuggestions = contextContributions;
            p.approvedResources = contextContributions;
            s.contextProgress = p;
        }
        s.approvedSuggestionCount = approvedSuggestions;
        // With a view, hebrewReading is ignored and the score is fixed at 900, above both language
        // thresholds, while the set of proficiency ids is empty. An award appearing here would
        // have been taken from the score itself.
        if (view) {
            ScoreFieldMap<int> scores;
            scores.insert({BiblicalLanguage::hebrew, LanguageSkill::reading}, 900);
            s.achievementScores = scores;
            s.proficiencyAwardIds = QSet<QString>();
        } else {
            // Stored skills can earn language awards only in this branch, where the flag is set.
            s.allowProficiencyAwards = true;
            if (hebrewReading >= 0)
                s.languageSkills.push_back({BiblicalLanguage::hebrew, LanguageSkill::reading, hebrewReading, 1.0, 20,
                                            std::nullopt, kAt});
        }
        return s;
    }
};

// The rows of the earned-ids table (a struct does not fit a test column).
std::vector<Signals>& signalRows()
{
    static std::vector<Signals> rows;
    return rows;
}

// The fixture is declared first because the repositories below are initialised from its database;
// members are built in this order and destroyed in reverse.
struct Awards {
    ScoreReadFixture f;
    std::shared_ptr<SqliteAchievementRepository> achievements = std::make_shared<SqliteAchievementRepository>(*f.db);
    std::shared_ptr<SqliteGameScoreRepository> gameScores = std::make_shared<SqliteGameScoreRepository>(*f.db);

    // The service shares the achievement and score repositories with the test, so what play
    // records is what it reads and what it awards can be looked up directly. The other
    // repositories are new objects over the same database.
    AchievementAwardService service()
    {
        // The lambda keeps this bare pointer and builds a policy on each call, so it sees the
        // snapshots and context of that moment. The returned service must therefore not outlive
        // the Awards it came from.
        ScoreSnapshotLifecycle* l = f.lifecycle.get();
        return AchievementAwardService(
            {achievements, std::make_shared<SqliteLanguageSkillRepository>(*f.db), gameScores,
             std::make_shared<SqliteLessonProgressRepository>(*f.db),
             std::make_shared<SqliteContextProgressRepository>(*f.db),
             std::make_shared<SqliteSuggestionRepository>(*f.db)},
            [l] { return std::optional(ScoreConsumerPolicy(l->snapshotsShared(), l->context())); }, f.clock.clock());
    }

    // Signing in alone is not enough: the storage must also be prepared for the new owner, here
    // with a callback that has nothing to do. Tests call this before they record any scores.
    void signIn(const QString& id)
    {
        f.accounts->signIn(*f.profile, signedInProfile(id));
        QVERIFY(runTask(f.lifecycle->prepareOwnedStorage(id, [](UserDataGuard) -> QCoro::Task<> { co_return; })));
    }

    // Each call counts from 0 again, so a second call repeats earlier points and times; these
    // still count as further rows. All belong to one game, which keeps the breadth at 1.
    void play(int count)
    {
        for (int i = 0; i < count; ++i)
            gameScores->recordGameScore(gameScore(QStringLiteral("ruror"), i));
    }
};

} // namespace

class TestAchievements : public QObject {
    Q_OBJECT

private slots:
    // The first 24 entries are three languages with four skills each at 700 and 850, so a language
    // takes eight places: Hebrew from 0, Aramaic from 8, Greek from 16. The 22 fixed entries
    // follow, which makes 46.
    void catalog()
    {
        const std::vector<AchievementDefinition> all = AchievementCatalog::definitions();
        QCOMPARE(all.size(), size_t(46));
        QCOMPARE(all[0], (AchievementDefinition{QStringLiteral("language.hebrew.reading.700"),
                                                QStringLiteral("Hebrew Reading: 700"),
                                                QStringLiteral("Reach a 700 score in Hebrew Reading."),
                                                AchievementCategory::language}));
        QCOMPARE(all[1].id, QStringLiteral("language.hebrew.reading.850"));
        QCOMPARE(all[1].description, QStringLiteral("Reach a 850 score in Hebrew Reading."));
        QCOMPARE(all[8].id, QStringLiteral("language.aramaic.reading.700"));
        QCOMPARE(all[23].title, QStringLiteral("Greek Comprehension: 850"));
        QStringList fixed;
        for (size_t i = 24; i < all.size(); ++i)
            fixed << all[i].id;
        // The list is compared in order, because the positions checked below and the order of
        // earned ids both rest on it: the eighth fixed entry, for instance, is number 31.
        QCOMPARE(fixed, (QStringList{"games.played.25", "games.played.100", "games.breadth.3", "games.breadth.10",
                                     "streak.3", "streak.7", "streak.30", "memorization.vevadiv.3",
                                     "memorization.vevadiv.10", "learn.completed.1", "learn.completed.5",
                                     "learn.completed.20", "account.tenure.30", "account.tenure.365",
                                     "contribution.approved.1", "contribution.approved.5", "contribution.approved.25",
                                     "discuss.upvotes.10", "discuss.helpful.5", "context.level.2", "context.level.5",
                                     "context.map.25"}));
        QCOMPARE(all[31], (AchievementDefinition{QStringLiteral("memorization.vevadiv.3"), QStringLiteral("VEVADIV Starter"),
                                                 QStringLiteral("Complete 3 VEVADIV memorization sessions."),
                                                 AchievementCategory::memorization}));
        QCOMPARE(all[38].title, QStringLiteral("Accepted Contributor"));
        QCOMPARE(all[38].description, QStringLiteral("Have one correction or inclusion accepted."));
        QCOMPARE(all[45].category, AchievementCategory::context);
        QCOMPARE(achievementCategoryText(AchievementCategory::memorization),
                 QStringLiteral("AchievementCategory.memorization"));
        // A map drops repeated keys, so the same size as the list shows that no id occurs twice.
        QCOMPARE(AchievementCatalog::byId().size(), 46);
    }

    void earnedIds_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // Emptied first, so that the indexes given out below start from 0 if the table is ever
        // built again.
        signalRows().clear();
        // The expected ids are one comma-separated text, and an empty text means that nothing is
        // earned.
        const auto add = [](const char* name, Signals s, const char* expected) {
            signalRows().push_back(s);
            QTest::newRow(name) << int(signalRows().size() - 1) << QString::fromLatin1(expected);
        };
        // 24 and 25 stand on either side of the first threshold; a breadth of 1 keeps the breadth
        // awards out of both.
        add("24 game rows", {.games = 24}, "");
        add("25 game rows", {.games = 25}, "games.played.25");
        add("3 games", {.games = 3, .breadth = 3}, "games.breadth.3");
        add("10 games of 100 rows", {.games = 100, .breadth = 10},
            "games.played.25,games.played.100,games.breadth.3,games.breadth.10");
        add("3 vevadiv rows", {.vevadiv = 3}, "memorization.vevadiv.3");
        add("10 vevadiv rows", {.vevadiv = 10}, "memorization.vevadiv.3,memorization.vevadiv.10");
        add("5 lessons", {.completedLessons = 5}, "learn.completed.1,learn.completed.5");
        add("streak of 7", {.bestStreak = 7}, "streak.3,streak.7");
        // The streak of 0 is there only to bring the context row into being.
        add("context level 5 and 25 map elements", {.bestStreak = 0, .level = 5, .mapElements = 25},
            "context.level.2,context.level.5,context.map.25");
        // The separate count of approved suggestions is enough by itself, with no context progress
        // stored.
        add("a contribution without a context row", {.approvedSuggestions = 1}, "contribution.approved.1");
        // 12 suggestions and 12 resources from the context row plus 1 approved suggestion make 25,
        // which just reaches the highest step. Leaving out any one source would lose the last
        // award.
        add("contributions of both kinds add up", {.bestStreak = 0, .contextContributions = 12, .approvedSuggestions = 1},
            "contribution.approved.1,contribution.approved.5,contribution.approved.25");
        // Thresholds include their own value: 850 earns both steps, and 700 in the next row earns
        // the lower one.
        add("stored skill 850", {.hebrewReading = 850}, "language.hebrew.reading.700,language.hebrew.reading.850");
        add("stored skill 700", {.hebrewReading = 700}, "language.hebrew.reading.700");
        add("a score view gives no language row", {.hebrewReading = 900, .view = true}, "");
    }

    void earnedIds()
    {
        QFETCH(int, row);
        QFETCH(QString, expected);
        // Joining the ids makes their order part of the check: they have to come out as the
        // catalog lists them.
        const std::vector<QString> ids =
            AchievementAwardService::earnedIds(signalRows().at(static_cast<size_t>(row)).snapshot());
        QCOMPARE(QStringList(ids.begin(), ids.end()).join(QLatin1Char(',')), expected);
    }

    // Awards are written in two rounds. The second round may add games.played.100 but must leave
    // the unlock time of games.played.25 alone, though that award is still earned and is evaluated
    // again.
    void evaluateAndAwardWritesOnce()
    {
        Awards a;
        a.signIn(QStringLiteral("u-1"));
        a.play(25);
        // A locked row of an earned achievement is unlocked.
        a.achievements->unlockAchievementGuarded({QStringLiteral("games.breadth.3"), QStringLiteral("Game Explorer"),
                                                  std::nullopt, std::nullopt, kAt.addSeconds(-5)},
                                                 [] {});
        // Only one game is played, so games.breadth.3 is not earned and its row keeps no unlock
        // time. The store then holds that row and games.played.25, two in all.
        const AchievementAwardService service = a.service();
        // Read before the award is made; the test clock stands still until it is advanced, so the
        // unlock time can be compared exactly.
        const UtcTime first = a.f.clock.clock()();
        runTask(service.evaluateAndAward(a.f.profile->profile()));
        const auto stored = a.achievements->achievement(QStringLiteral("games.played.25"));
        QVERIFY(stored);
        QCOMPARE(stored->unlockedAt, std::optional(first));
        QCOMPARE(stored->title, QStringLiteral("25 Game Sessions"));
        QCOMPARE(a.achievements->achievements().size(), size_t(2));   // breadth stays locked: one game id

        // A minute passes and 75 more rows bring the total to 100. The new award must carry the
        // later time, 60000 ms after the first.
        a.f.clock.advance(60000);
        a.play(75);
        runTask(service.evaluateAndAward(a.f.profile->profile(), a.f.lifecycle->context()));
        QCOMPARE(a.achievements->achievement(QStringLiteral("games.played.25"))->unlockedAt, std::optional(first));
        QCOMPARE(a.achievements->achievement(QStringLiteral("games.played.100"))->unlockedAt,
                 std::optional(first.addMillis(60000)));
    }

    // 30 rows would be enough for games.played.25, so the empty results come from the missing
    // account and not from too little play.
    void anonymousWritesNothing()
    {
        Awards a;
        QVERIFY(a.f.prepareGuest());
        a.play(30);
        const AchievementAwardService service = a.service();
        runTask(service.evaluateAndAward(a.f.profile->profile(), a.f.lifecycle->context()));
        QVERIFY(a.achievements->achievements().empty());
        // Even the captured signals hold no scores, so nothing a guest did can be awarded from
        // them later.
        const AchievementSignalSnapshot captured = runTask(service.captureSignals(a.f.profile->profile(), std::nullopt));
        QVERIFY(captured.gameScores.empty());
        QVERIFY(!captured.allowProficiencyAwards);
        // A score is handed in with the result, yet the record still comes out without account or
        // candidates, the only form an anonymous record may take.
        const json frozen = service.freezeResultAwards(captured, std::nullopt, {gameScore(QStringLiteral("ruror"))}, {}).toMap();
        QVERIFY(frozen.at("accountId").is_null());
        QVERIFY(frozen.at("candidates").empty());
    }

    // Follows a result from capture to frozen record when a score view is available, then shows
    // that a capture is tied to the owner it was begun for.
    void captureUnderAView()
    {
        Awards a;
        a.signIn(QStringLiteral("u-1"));
        SqliteLanguageSkillRepository(*a.f.db).saveLanguageSkill(
            {BiblicalLanguage::hebrew, LanguageSkill::reading, 900, 1.0, 20, std::nullopt, kAt});
        a.play(2);
        const AchievementAwardService service = a.service();
        // The stored skill of 900 must not show up in the snapshot: under a view the scores come
        // from achievementScores, and the stored skills are neither read into it nor allowed to
        // earn anything.
        const AchievementSignalSnapshot captured = runTask(service.captureSignals(a.f.profile->profile(), std::nullopt));
        QVERIFY(!captured.allowProficiencyAwards);
        QVERIFY(captured.languageSkills.empty());
        QVERIFY(captured.achievementScores);
        QCOMPARE(captured.gameScores.size(), size_t(2));
        // The rows after the result decide; candidates include what is already unlocked.
        std::vector<UserGameScore> after;
        // The snapshot has only 2 rows, but these 25 are handed in as the state after the result.
        // games.played.25 can only be earned if the handed-in rows are the ones counted.
        for (int i = 0; i < 25; ++i)
            after.push_back(gameScore(QStringLiteral("ruror"), i));
        const FrozenAchievementAwards frozen = service.freezeResultAwards(captured, std::nullopt, after, {});
        QCOMPARE(frozen.accountId(), std::optional<QString>(QStringLiteral("u-1")));
        QCOMPARE(frozen.candidates().size(), size_t(1));
        QCOMPARE(frozen.candidates().front().achievementId, QStringLiteral("games.played.25"));
        // The award is dated by the capture, not by the scores, some of which carry other times.
        QCOMPARE(frozen.candidates().front().unlockedAt, std::optional(captured.capturedAt));

        // A context from before an owner change is refused.
        const ScoreSnapshotContext before = a.f.lifecycle->context();
        // The change itself is empty; passing through the user-scoped mutation is what makes the
        // earlier context stale, and a capture that still holds it has to fail instead of reading
        // another owner's rows.
        a.f.db->mutateUserScopedStorage([] {});
        QVERIFY(isStale([&] { runTask(service.captureSignals(a.f.profile->profile(), before)); }));
    }

    void frozenRecordText()
    {
        const FrozenAchievementAwards frozen(QStringLiteral("u-1"), false, {candidate(QStringLiteral("games.played.25"))});
        QCOMPARE(encodeScoringJson(frozen.toMap()), kFrozenText);
        // Reading the stored text back must restore the account and the unlock time, not just pass
        // the checksum.
        const FrozenAchievementAwards back = FrozenAchievementAwards::fromMap(decodeScoringJson(kFrozenText));
        QCOMPARE(back.accountId(), frozen.accountId());
        QCOMPARE(back.candidates().front().unlockedAt, std::optional(kAt));
        QCOMPARE(encodeScoringJson(FrozenAchievementAwards(std::nullopt, true, {}).toMap()), kAnonymousText);
        // Key order of the stored text does not matter to the checksum.
        json reordered = json::object();
        const json original = decodeScoringJson(kAnonymousText);
        // The same five entries are put back in another order. fromMap throws on a bad checksum,
        // so its returning at all is the proof, and the missing account shows the content was
        // kept.
        for (const char* key : {"checksum", "candidates", "schema", "allowProficiencyAwards", "accountId"})
            reordered[key] = original.at(key);
        QVERIFY(!FrozenAchievementAwards::fromMap(reordered).accountId());
    }

    void corruptRecords_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("edited candidate") << "title";
        QTest::newRow("extra key") << "extra";
        QTest::newRow("schema 2") << "schema";
        QTest::newRow("proficiency flag not a boolean") << "flag";
        QTest::newRow("candidates not an array") << "candidates";
        QTest::newRow("no checksum") << "checksum";
    }

    // Starts from a good record and damages it in one place per row, leaving the stored checksum
    // as it was. The edited title still has a valid shape, so only the checksum can give it away.
    void corruptRecords()
    {
        QFETCH(QString, edit);
        json map = decodeScoringJson(kFrozenText);
        if (edit == QLatin1String("title"))
            map["candidates"][0]["title"] = "Cheated";
        else if (edit == QLatin1String("extra"))
            map["more"] = 1;
        else if (edit == QLatin1String("schema"))
            map["schema"] = 2;
        else if (edit == QLatin1String("flag"))
            map["allowProficiencyAwards"] = 0;
        else if (edit == QLatin1String("candidates"))
            map["candidates"] = json::object();
        else
            map.erase("checksum");
        // One message covers all kinds of damage, so a caller learns that the record is unusable
        // but not why.
        QCOMPARE(errorOf([&] { FrozenAchievementAwards::fromMap(map); }), QStringLiteral("Corrupt frozen result awards"));
    }

    void invalidRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("more candidates than definitions") << "many";
        QTest::newRow("candidates without an account") << "anonymous";
        QTest::newRow("an empty account id") << "empty account";
        QTest::newRow("a repeated id") << "repeat";
        QTest::newRow("an id outside the catalog") << "unknown";
        QTest::newRow("a language row while not allowed") << "language";
        QTest::newRow("an empty title") << "empty title";
        QTest::newRow("a title of 513 characters") << "long title";
        QTest::newRow("a description of 2049 characters") << "long description";
        QTest::newRow("no unlock time") << "locked";
        QTest::newRow("unlock time not the update time") << "times";
    }

    // These go through the constructor, not through stored text, so no checksum is involved and
    // the message says "Invalid" where a damaged record says "Corrupt".
    void invalidRecords()
    {
        QFETCH(QString, kind);
        std::optional<QString> account = QStringLiteral("u-1");
        UserAchievement c = candidate(QStringLiteral("streak.3"));
        std::vector<UserAchievement> list{c};
        if (kind == QLatin1String("many")) {
            // One more than the 46 definitions in the catalog; a record with no repeats could
            // never be this long.
            list.assign(47, c);
        } else if (kind == QLatin1String("anonymous")) {
            // Having no account is allowed in itself; it is refused here because a candidate is
            // present.
            account.reset();
        } else if (kind == QLatin1String("empty account")) {
            // An empty id is not the same as none: it must be refused, not taken for an anonymous
            // record.
            account = QString();
        } else if (kind == QLatin1String("repeat")) {
            list.push_back(c);
        } else if (kind == QLatin1String("unknown")) {
            // The catalog has streaks of 3, 7 and 30 only.
            list.front().achievementId = QStringLiteral("streak.4");
        } else if (kind == QLatin1String("language")) {
            // The row is sound in itself; it fails because the record is built below with
            // proficiency awards not allowed. validEdges uses the same id with the flag on.
            list.front() = candidate(QStringLiteral("language.greek.vocabulary.700"));
        } else if (kind == QLatin1String("empty title")) {
            list.front().title.clear();
        } else if (kind == QLatin1String("long title")) {
            // 513 is one past the limit of 512 that validEdges accepts; the description below is
            // likewise one past 2048.
            list.front().title = QString(513, QLatin1Char('t'));
        } else if (kind == QLatin1String("long description")) {
            list.front().description = QString(2049, QLatin1Char('d'));
        } else if (kind == QLatin1String("locked")) {
            list.front().unlockedAt.reset();
        } else {
            // A single millisecond between unlock and update is enough to be refused, so both must
            // be taken from one reading of the clock.
            list.front().updatedAt = kAt.addMillis(1);
        }
        QCOMPARE(errorOf([&] { FrozenAchievementAwards(account, false, list); }),
                 QStringLiteral("Invalid frozen result awards"));
    }

    void validEdges()
    {
        // The limits themselves pass; a language row passes when proficiency awards are allowed.
        UserAchievement c = candidate(QStringLiteral("language.greek.vocabulary.700"));
        c.title = QString(512, QLatin1Char('t'));
        c.description = QString(2048, QLatin1Char('d'));
        QCOMPARE(FrozenAchievementAwards(QStringLiteral("u-1"), true, {c}).candidates().size(), size_t(1));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestAchievements)
#include "tst_achievements.moc"
