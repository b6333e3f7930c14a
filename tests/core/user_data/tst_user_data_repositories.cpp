/*
 * Checks how user data records convert to and from column rows, and how the SQLite repositories
 * save, merge and list them. Helpers build sample scores, lessons and rows; a repository test then
 * opens its own new database file, writes through a repository or raw SQL, and reads the result
 * back. Guarded writes take a callback that may throw, and several tests make it throw at a chosen
 * call to show that the whole write is undone. The call counter belongs to the test, so it has to
 * start from zero wherever the call number matters.
 */
#include "core/user_data/cached_account_profile.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "core/user_data/user_records.h"
#include "platform/records/unreadable_records.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using rowfields::rowFrom;

namespace tst_user_data_repositories {

namespace {

// Has its own type so that a test can tell a failure raised by the guard from an error raised by
// the repository or by SQLite.
class Stale : public std::runtime_error {
public:
    Stale() : std::runtime_error("stale") {}
};

// A guard that fails at its n-th call (0: never).
UserDataGuard failingAt(int n, int& calls)
{
    // The counter is captured by reference, so it must outlive the guard, and it keeps counting
    // across guards that share it. With n = 3 and calls = 0 the third call throws; with n = 0
    // nothing throws, because the count is already 1 at the first comparison.
    return [n, &calls] {
        if (++calls == n)
            throw Stale();
    };
}

// The parse result is dereferenced without a check, so pass well-formed ISO literals here.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// The counts and the elapsed time are fixed, so two scores built here differ in sync identity only
// through game, points or play time. No key is set, as for a score not stored yet.
UserGameScore score(const char* game, int points, const char* playedAt)
{
    UserGameScore s;
    s.gameId = QString::fromLatin1(game);
    s.score = points;
    s.correctCount = 3;
    s.totalCount = 4;
    s.elapsedSeconds = 60;
    s.playedAt = at(playedAt);
    return s;
}

// Course and start time are the same for every lesson built here. The merge tests vary the id, the
// update time and the status, which are what they compare.
UserLessonProgress lesson(const char* id, const char* updatedAt, const char* status = "inProgress")
{
    UserLessonProgress p;
    p.lessonId = QString::fromLatin1(id);
    p.courseId = QStringLiteral("course-1");
    p.status = QString::fromLatin1(status);
    p.startedAt = at("2024-01-01T00:00:00.000Z");
    p.updatedAt = at(updatedAt);
    return p;
}

// Skill and confidence are raw SQL values, not typed fields, so a test can supply a wrong id or a
// wrong storage type, such as text where a number belongs.
ColumnValues skillRow(const sql::Value& skill, const sql::Value& confidence)
{
    return {{"language", QStringLiteral("hebrew")}, {"skill", skill}, {"score", qlonglong(500)},
            {"confidence", confidence}, {"sample_count", qlonglong(3)}, {"last_session_id", QVariant()},
            {"updated_at", QStringLiteral("2024-05-01T10:00:00.000Z")}};
}

} // namespace

class TestUserDataRepositories : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_n = 0;
    // The counter goes up before use, so the first file is r1.sqlite and no two tests share rows.
    // The files live in one temporary directory that goes away with the test object.
    std::unique_ptr<UserDatabase> freshDb() { return UserDatabase::openAt(m_dir.filePath(QStringLiteral("r%1.sqlite").arg(++m_n))); }

private slots:
    // Records

    void skillRowReading_data()
    {
        // Qt Test runs this slot before skillRowReading and then calls that slot once per row. The
        // column names here must match the QFETCH names there.
        QTest::addColumn<QVariant>("skill");
        QTest::addColumn<QVariant>("confidence");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        // SQLite may hand back a whole number as an integer, so a confidence of 1 has to read as
        // 1.0. Text "1" in the last row is refused, not converted.
        QTest::newRow("integer confidence") << QVariant(QStringLiteral("reading")) << QVariant(qlonglong(1)) << true << 1.0;
        QTest::newRow("real confidence") << QVariant(QStringLiteral("morphology")) << QVariant(0.25) << true << 0.25;
        // Ids are matched with case, so "Reading" is as unknown as "listening".
        QTest::newRow("capitalised id") << QVariant(QStringLiteral("Reading")) << QVariant(1.0) << false << 0.0;
        QTest::newRow("unknown id") << QVariant(QStringLiteral("listening")) << QVariant(1.0) << false << 0.0;
        QTest::newRow("text confidence") << QVariant(QStringLiteral("reading")) << QVariant(QStringLiteral("1")) << false << 0.0;
    }

    void skillRowReading()
    {
        QFETCH(QVariant, skill);
        QFETCH(QVariant, confidence);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        const auto row = rowFrom(skillRow(skill, confidence));
        if (!ok) {
            // A refused row ends the test here, so the expected value 0.0 in those data rows is
            // just a filler.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, UserLanguageSkill::fromMap(row));
            return;
        }
        const auto s = UserLanguageSkill::fromMap(row);
        QCOMPARE(s.confidence, expected);
        QCOMPARE(s.language, BiblicalLanguage::hebrew);
        // Writing the record back gives the same text that was read, with three decimals and the Z
        // suffix. Text that changed on a round trip would no longer match the stored form.
        QCOMPARE(rowFrom(s.toMap()).value("updated_at").toString(), QStringLiteral("2024-05-01T10:00:00.000Z"));
    }

    void unknownEnumIdsSayNoElement()
    {
        QVERIFY_THROWS_EXCEPTION(NoElementError, languageSkillFromId(QStringLiteral("Reading")));
        QVERIFY_THROWS_EXCEPTION(NoElementError, biblicalLanguageFromId(QStringLiteral("latin")));
        // An empty id is unknown too; it does not fall back to a first or default type.
        QVERIFY_THROWS_EXCEPTION(NoElementError, contextAchievementTypeFromId(QString()));
        // The macro above checks just the type of the exception, so the message text needs a catch
        // of its own.
        try {
            contextAchievementTypeFromId(QStringLiteral("trophy"));
        } catch (const NoElementError& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("No element"));
        }
        QCOMPARE(contextAchievementTypeFromId(QStringLiteral("badge")), ContextAchievementType::badge);
        QCOMPARE(label(LanguageSkill::comprehension), QStringLiteral("Comprehension"));
    }

    void gameScoreKeyAndIdentity()
    {
        auto a = score("zidiz", 10, "2024-03-01T12:00:00.000Z");
        const auto keys = rowFrom(a.toMap());
        // An unsaved score leaves score_id out of its map altogether, instead of writing a null or
        // a zero. Once a key is set, as with copyWith(7), the column appears.
        QVERIFY(!keys.has("score_id"));
        QCOMPARE(rowFrom(a.copyWith(7).toMap()).value("score_id").toLongLong(), 7);
        // The local key takes no part in the identity: keys 7 and 9 give the same string. This is
        // what lets a merge recognise a score that has another number in another database.
        QCOMPARE(a.copyWith(7).syncIdentity(), a.copyWith(9).syncIdentity());
        // The parts are game, points, correct, total, seconds and play time, joined by bars. The
        // 3, 4 and 60 come from the score helper.
        QCOMPARE(a.syncIdentity(), QStringLiteral("zidiz|10|3|4|60|2024-03-01T12:00:00.000Z"));
        auto b = a;
        // One microsecond is enough to make a different play, so the identity must not cut the
        // time down to milliseconds.
        b.playedAt = a.playedAt.addMicros(1);
        QVERIFY(a.syncIdentity() != b.syncIdentity());
    }

    void optionalTimesStrictAndLenient()
    {
        // The test changes this row by position: index 3 is started_at and index 5 is updated_at.
        // Reordering the list would make the later steps damage the wrong column.
        ColumnValues lessonRow = {{"lesson_id", QStringLiteral("l")}, {"course_id", QStringLiteral("c")},
                                  {"status", QStringLiteral("completed")}, {"started_at", QStringLiteral("")},
                                  {"completed_at", QVariant()}, {"updated_at", QStringLiteral("2024-01-01T00:00:00.000Z")}};
        // Empty text in an optional time counts as absent, while text that is not a time is an
        // error for a lesson.
        QVERIFY(!UserLessonProgress::fromMap(rowFrom(lessonRow)).startedAt);
        lessonRow[3].second = QStringLiteral("not a date");
        QVERIFY_THROWS_EXCEPTION(RecordError, UserLessonProgress::fromMap(rowFrom(lessonRow)));
        // The optional time is made valid again first, so that the next refusal can come from
        // updated_at alone.
        lessonRow[3].second = QVariant();
        lessonRow[5].second = QStringLiteral("yesterday");
        QVERIFY_THROWS_EXCEPTION(RecordError, UserLessonProgress::fromMap(rowFrom(lessonRow)));

        // The profile reader is more forgiving than the lesson reader. An unknown status becomes
        // anonymous, an unreadable optional time becomes absent, and an admin flag of 2 does not
        // grant admin. Columns missing from the row, such as the visibility, take their defaults.
        ColumnValues profileRow = {{"profile_id", QStringLiteral("default")}, {"status", QStringLiteral("suspended")},
                                   {"is_admin", qlonglong(2)}, {"profile_updated_at", QStringLiteral("not a date")},
                                   {"updated_at", QStringLiteral("2024-01-01T00:00:00.000Z")}};
        auto profile = CachedAccountProfile::fromMap(rowFrom(profileRow));
        QVERIFY(!profile.profileUpdatedAt);
        QVERIFY(!profile.isAdmin);
        QVERIFY(profile.status == AccountStatus::anonymous);
        QCOMPARE(profile.discussStatus, QStringLiteral("clear"));
        QCOMPARE(profile.profileVisibility, QStringLiteral("public"));
        profileRow[3].second = QStringLiteral("");
        QVERIFY(!CachedAccountProfile::fromMap(rowFrom(profileRow)).profileUpdatedAt);
        // This removes updated_at, the last entry. The profile cannot do without it, so here even
        // the forgiving reader throws.
        profileRow.pop_back();
        QVERIFY_THROWS_EXCEPTION(RecordError, CachedAccountProfile::fromMap(rowFrom(profileRow)));
    }

    // Repositories

    void skillsAndContextProgress()
    {
        auto db = freshDb();
        SqliteLanguageSkillRepository skills(*db);
        SqliteContextProgressRepository context(*db);
        QVERIFY(!skills.languageSkill(BiblicalLanguage::greek, LanguageSkill::reading));
        QVERIFY(!context.contextProgress());
        UserLanguageSkill s;
        s.language = BiblicalLanguage::greek;
        s.skill = LanguageSkill::vocabulary;
        s.score = 610;
        s.confidence = 0.5;
        // Six decimals are used so that the comparison after reading back shows whether
        // microseconds survive storage.
        s.updatedAt = at("2024-02-02T02:02:02.123456Z");
        skills.saveLanguageSkill(s);
        s.score = 620;
        skills.saveLanguageSkill(s);   // replaces
        // The two saves share language and skill, so the second one overwrites the first instead
        // of adding a row.
        QCOMPARE(skills.languageSkills().size(), size_t(1));
        const auto stored = skills.languageSkill(BiblicalLanguage::greek, LanguageSkill::vocabulary);
        QCOMPARE(stored->score, 620);
        QCOMPARE(stored->updatedAt, s.updatedAt);

        // A guard that fails after the write rolls it back.
        int calls = 0;
        // The value 999 would be visible if the write stayed. The guard is passed with a fresh
        // counter and throws at its third call, and the stored score is still 620 afterwards.
        s.score = 999;
        QVERIFY_THROWS_EXCEPTION(Stale, skills.saveLanguageSkillGuarded(s, failingAt(3, calls)));
        QCOMPARE(skills.languageSkill(BiblicalLanguage::greek, LanguageSkill::vocabulary)->score, 620);

        UserContextProgress p;
        p.xpTotal = 120;
        p.updatedAt = at("2024-02-02T00:00:00.000Z");
        // The counter stood at 3 after the failed save, so it is cleared before the calls of the
        // next save are counted.
        calls = 0;
        context.saveContextProgressGuarded(p, failingAt(0, calls));
        // Outside a caller's transaction a guarded save consults its guard three times. The call
        // number 3 used above depends on this count.
        QCOMPARE(calls, 3);
        QCOMPARE(context.contextProgress()->xpTotal, 120);

        // A total past the bound stops at it: the row reads back, and the next save works.
        p.xpTotal = 999'999'999'998 + 40;
        // The level is worked out from the uncut total: 1'000'000'000'038 / 500 + 1 =
        // 2'000'000'001. The save still has to give a row that can be read back.
        p.level = p.xpTotal / 500 + 1;
        context.saveContextProgress(p);
        QCOMPARE(context.contextProgress()->xpTotal, int64_t(1'000'000'000'000));
        p = *context.contextProgress();
        // Starting from the stored bound, another 40 points must again end at the bound and not
        // raise an error, otherwise a user at the limit could not save any more.
        p.xpTotal += 40;
        context.saveContextProgressGuarded(p, [] {});
        QCOMPARE(context.contextProgress()->xpTotal, int64_t(1'000'000'000'000));
    }

    void boundTransactionCommitsWithItsOwner()
    {
        auto db = freshDb();
        auto& conn = db->database();
        UserLanguageSkill s;
        s.updatedAt = at("2024-02-02T00:00:00.000Z");
        // The outer transaction belongs to the test. The repository gets the same connection and
        // joins in, so its write must not commit until the owner does.
        QVERIFY_THROWS_EXCEPTION(Stale, conn.transaction([&] {
            SqliteLanguageSkillRepository bound(*db, &conn);
            int calls = 0;
            bound.saveLanguageSkillGuarded(s, failingAt(0, calls));
            // One guard call fewer than for a save that opens its own transaction, where
            // skillsAndContextProgress counts three.
            QCOMPARE(calls, 2);
            // The row can be seen here because the read goes through the connection that wrote it,
            // although nothing is committed yet.
            QCOMPARE(bound.languageSkills().size(), size_t(1));
            throw Stale();   // the owner gives up: nothing stays
        }));
        // A repository without a bound connection looks again after the rollback, and the row is
        // gone.
        QVERIFY(SqliteLanguageSkillRepository(*db).languageSkills().empty());
    }

    void gameScoresRecordAndMerge()
    {
        auto db = freshDb();
        SqliteGameScoreRepository repo(*db);
        // The returned record carries the key given by the database, which later lines use to find
        // this row again.
        const auto first = repo.recordGameScore(score("viri", 5, "2024-01-01T10:00:00.000Z"));
        QVERIFY(first.scoreId.has_value());
        repo.recordGameScore(score("viri", 8, "2024-01-03T10:00:00.000Z"));
        repo.recordGameScore(score("ruror", 2, "2024-01-02T10:00:00.000Z"));
        const auto all = repo.allGameScores();
        // The list runs from the newest play to the oldest: the score of 8 from 3 January is first
        // and the 5 from 1 January is last, whatever the order of insertion.
        QCOMPARE(all.front().score, 8);
        QCOMPARE(all.back().scoreId, first.scoreId);
        QCOMPARE(repo.gameScores("ruror").size(), size_t(1));

        // The first entry equals a stored score but for its key 900, so it is skipped. The second
        // is a new play that carries the key of the first local row. The third repeats the second
        // without a key. Just one of the three may be stored, which makes 3 + 1 = 4 rows.
        auto remote = std::vector<UserGameScore>{score("viri", 5, "2024-01-01T10:00:00.000Z").copyWith(900),   // known
                                                 score("viri", 6, "2024-01-04T10:00:00.000Z").copyWith(first.scoreId.value()),
                                                 score("viri", 6, "2024-01-04T10:00:00.000Z")};   // repeated
        int calls = 0;
        QCOMPARE(repo.mergeGameScoresGuarded(remote, failingAt(0, calls)), 1);
        QCOMPARE(repo.allGameScores().size(), size_t(4));
        // Merging the same list twice adds nothing, so a sync can be repeated after a lost reply.
        QCOMPARE(repo.mergeGameScoresGuarded(remote, failingAt(0, calls)), 0);
        // The first local key is untouched by a server score that carried the same number.
        QCOMPARE(repo.allGameScores().back().score, 5);

        // A lease lost half-way keeps none of the merge.
        remote = {score("zozizo", 1, "2024-02-01T00:00:00.000Z"), score("zozizo", 2, "2024-02-02T00:00:00.000Z")};
        // The counter must go back to zero here, because the guard below compares it with 6. If
        // the merge made fewer than six guard calls for two rows, nothing would be thrown and the
        // test would fail.
        calls = 0;
        QVERIFY_THROWS_EXCEPTION(Stale, repo.mergeGameScoresGuarded(remote, failingAt(6, calls)));
        QVERIFY(repo.gameScores("zozizo").empty());
    }

    // One damaged row is left out of its list (and counted for the one-time notice); the rest show.
    void aBadRowLeavesTheRestOfTheList()
    {
        auto db = freshDb();
        SqliteGameScoreRepository repo(*db);
        for (int i = 1; i <= 5; ++i)
            repo.recordGameScore(score("viri", i, "2024-01-01T10:00:00.000Z"));
        // Raw SQL is used because the bad time has to get past the record type. SQLite itself
        // accepts the text in played_at.
        db->database().exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, "
                                           "elapsed_seconds, played_at) VALUES ('viri', 9, 1, 1, 1, 'not a time')"));
        // The counter is shared by the whole process, so the test compares differences, not
        // absolute values. Two list reads meet the same damaged row once each, hence before + 2.
        const int before = UnreadableRecords::shared().count();
        QCOMPARE(repo.allGameScores().size(), size_t(5));
        QCOMPARE(repo.gameScores(QStringLiteral("viri")).size(), size_t(5));
        QCOMPARE(UnreadableRecords::shared().count(), before + 2);
    }

    void lessonProgressMergeNewerWins()
    {
        auto db = freshDb();
        SqliteLessonProgressRepository repo(*db);
        repo.saveLessonProgress(lesson("l1", "2024-05-01T10:00:00.000Z"));
        repo.saveLessonProgress(lesson("l2", "2024-05-01T10:00:00.000Z"));
        int calls = 0;
        // The same update time with another status is a tie, and on a tie the local row stays.
        const auto same = lesson("l1", "2024-05-01T10:00:00.000Z", "completed");
        QCOMPARE(repo.mergeLessonProgressGuarded({same}, failingAt(0, calls)), 0);
        QCOMPARE(repo.lessonProgress("l1")->status, QStringLiteral("inProgress"));
        // This is one microsecond older than the local l2 and must lose, so times have to be
        // compared at full precision.
        const auto older = lesson("l2", "2024-05-01T09:59:59.999999Z", "completed");
        const auto newer = lesson("l1", "2024-05-01T10:00:01.000Z", "completed");
        const auto fresh = lesson("l3", "2024-01-01T00:00:00.000Z");
        // Two rows are written: l1, because it is one second newer, and l3, because there is no
        // local row to compare with. Its old date does not matter.
        QCOMPARE(repo.mergeLessonProgressGuarded({older, newer, fresh}, failingAt(0, calls)), 2);
        QCOMPARE(repo.lessonProgress("l1")->status, QStringLiteral("completed"));
        QCOMPARE(repo.lessonProgress("l2")->status, QStringLiteral("inProgress"));
        QCOMPARE(repo.lessonProgressForCourse("course-1").front().lessonId, QStringLiteral("l1"));
        QCOMPARE(repo.allLessonProgress().size(), size_t(3));

        calls = 0;
        // This row is newer than the local one and would normally win. Its absence below therefore
        // comes from the guard and not from the time comparison.
        const auto later = lesson("l2", "2025-01-01T00:00:00.000Z", "completed");
        QVERIFY_THROWS_EXCEPTION(Stale, repo.mergeLessonProgressGuarded({later}, failingAt(4, calls)));
        QCOMPARE(repo.lessonProgress("l2")->status, QStringLiteral("inProgress"));
    }

    void achievementUnlockKeepsFirstTime()
    {
        auto db = freshDb();
        SqliteAchievementRepository repo(*db);
        UserAchievement a;
        a.achievementId = QStringLiteral("first-steps");
        a.title = QStringLiteral("First steps");
        a.updatedAt = at("2024-01-01T00:00:00.000Z");
        int calls = 0;
        // The result says whether something was stored, not whether the achievement is unlocked:
        // this one has no unlock time and still returns true.
        QVERIFY(repo.unlockAchievementGuarded(a, failingAt(0, calls)));   // stored, still locked
        a.unlockedAt = at("2024-02-01T00:00:00.000Z");
        QVERIFY(repo.unlockAchievementGuarded(a, failingAt(0, calls)));
        auto again = a;
        again.unlockedAt = at("2024-03-01T00:00:00.000Z");
        // A second unlock with a later time is refused and the February time stays, so repeating
        // an unlock on another day does not move its date.
        QVERIFY(!repo.unlockAchievementGuarded(again, failingAt(0, calls)));
        QCOMPARE(repo.achievement("first-steps")->unlockedAt, a.unlockedAt);

        // The copy has an unlock time but a new id, so it counts as a first unlock and would be
        // stored if the guard let it through.
        UserAchievement b = a;
        b.achievementId = QStringLiteral("other");
        calls = 0;
        QVERIFY_THROWS_EXCEPTION(Stale, repo.unlockAchievementGuarded(b, failingAt(4, calls)));
        QVERIFY(!repo.achievement("other"));
    }

    void readOnlyListsAndProfile()
    {
        auto db = freshDb();
        auto& conn = db->database();
        // The rows for context_achievements give values without column names, so they depend on
        // the column order of the schema. Adding a column to that table breaks these statements.
        conn.execScript(R"SQL(
INSERT INTO context_achievements VALUES ('a','badge','A',NULL,'2024-01-01T00:00:00.000Z',NULL,'2024-01-01T00:00:00.000Z');
INSERT INTO context_achievements VALUES ('b','streak','B',NULL,'2024-02-01T00:00:00.000Z','{"n":3}','2024-01-01T00:00:00.000Z');
INSERT INTO bookmarks (book_id, chapter, verse, created_at, updated_at) VALUES (1,1,1,'2024-01-01T00:00:00.000Z','2024-01-01T00:00:00.000Z');
INSERT INTO bookmarks (book_id, chapter, verse, label, created_at, updated_at) VALUES (1,2,3,'x','2024-01-01T00:00:00.000Z','2024-03-01T00:00:00.000Z');
)SQL");
        const auto ctx = SqliteContextAchievementRepository(*db).contextAchievements();
        // Row b has the later time in its fifth column, 1 February against 1 January, and is
        // listed first although it was inserted second.
        QCOMPARE(ctx.front().achievementId, QStringLiteral("b"));
        QCOMPARE(ctx.front().metadataJson.value_or(QString()), QStringLiteral("{\"n\":3}"));
        const auto marks = SqliteBookmarkRepository(*db).bookmarks();
        // The labelled bookmark has the later updated_at. With value_or, a missing label shows up
        // as a failed comparison.
        QCOMPARE(marks.front().label.value_or(QString()), QStringLiteral("x"));

        conn.exec("INSERT INTO context_achievements VALUES ('c','trophy','C',NULL,'2024-01-01T00:00:00.000Z',NULL,'2024-01-01T00:00:00.000Z')");
        // A row of a kind the app does not know is left out; the list keeps the others.
        QCOMPARE(SqliteContextAchievementRepository(*db).contextAchievements().size(), size_t(2));

        SqliteCachedAccountProfileRepository profiles(*db);
        QVERIFY(!profiles.cachedAccountProfile());
        CachedAccountProfile p;
        // A status other than anonymous is needed here, since anonymous is also what an unknown
        // status reads as and would hide a failed round trip.
        p.status = AccountStatus::flagged;
        p.isAdmin = true;
        p.userId = QStringLiteral("u1");
        p.updatedAt = at("2024-01-01T00:00:00.000Z");
        profiles.saveCachedAccountProfile(p);
        const auto back = profiles.cachedAccountProfile();
        QVERIFY(back->status == AccountStatus::flagged);
        QVERIFY(back->isAdmin);
        QCOMPARE(back->userId.value_or(QString()), QStringLiteral("u1"));
        profiles.clearCachedAccountProfile();
        QVERIFY(!profiles.cachedAccountProfile());
    }

    void resourceVersionBatchIsAllOrNothing()
    {
        auto db = freshDb();
        SqliteResourceVersionRepository repo(*db);
        auto version = [](const char* id) {
            LocalResourceVersion v;
            v.resourceId = QString::fromLatin1(id);
            v.version = QStringLiteral("3");
            v.checksum = QStringLiteral("abc");
            v.localPath = QStringLiteral("/tmp/x");
            v.updatedAt = at("2024-01-01T00:00:00.000Z");
            return v;
        };
        // The type map has no entry for the second file. The first one is complete, yet it must
        // not be stored either, which the empty list below confirms.
        QVERIFY_THROWS_EXCEPTION(MissingResourceTypeError,
                                 repo.saveResourceVersionBatch({version("zyv.sqlite"), version("zyv_maps.sqlite")},
                                                               {{"zyv.sqlite", "database"}}));
        QVERIFY(repo.resourceVersions().empty());
        repo.saveResourceVersionBatch({version("zyv_maps.sqlite"), version("zyv.sqlite")},
                                      {{"zyv.sqlite", "database"}, {"zyv_maps.sqlite", "database"}});
        // The batch gave the maps file first, but the list starts with zyv.sqlite. Both have the
        // same update time, and by id the dot sorts before the underscore.
        QCOMPARE(repo.resourceVersions().front().resourceId, QStringLiteral("zyv.sqlite"));
        // The type is not set in the version record; it comes from the map passed with the batch,
        // so the test reads the column directly.
        QCOMPARE(db->database().queryOne("SELECT resource_type FROM resource_versions LIMIT 1")->text("resource_type"),
                 QStringLiteral("database"));
        repo.deleteResourceVersion("zyv.sqlite");
        QVERIFY(!repo.resourceVersion("zyv.sqlite"));
        QVERIFY(repo.resourceVersion("zyv_maps.sqlite"));
    }

    void strongsKeysAreNormalized()
    {
        // Blanks and tabs at both ends go and letters become capitals, including the suffix
        // letter. The leading zero stays.
        QCOMPARE(normalizeStrongsKey(QStringLiteral("  h0430a \t")), QStringLiteral("H0430A"));
    }
};

// The .moc include below must come after the class, because the generated code for Q_OBJECT needs
// its full definition, and the class lives in a .cpp file, not a header.
ZYV_TEST_MAIN(TestUserDataRepositories)
} // namespace tst_user_data_repositories
#include "tst_user_data_repositories.moc"
