/*
 * Checks the decisions behind the home page without building a widget: which lesson to resume or
 * recommend, which game to suggest, which skill is weakest, and how scores and bookmarks are
 * worded. The tests fill a HomeDashboardModel or a progression profile by hand through the small
 * builders below and then query it. The model's answers follow its current fields, so a test can
 * replace a list and ask again. Several expectations rest on the order of courses, games and
 * languages, because that order settles ties.
 */
#include "features/home/home_dashboard_model.h"
#include "features/home/home_panels.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QTest>

using namespace zyv;

namespace tst_home_dashboard {

namespace {

// Lessons get ascending order numbers from 1 in the order given, so the argument list is also the
// catalog order the tests rely on.
CourseMetadata course(const char* id, std::vector<const char*> lessons)
{
    CourseMetadata c;
    c.id = QString::fromUtf8(id);
    c.title = c.id.toUpper();
    int order = 1;
    for (const char* lessonId : lessons) {
        LessonMetadata l;
        l.id = QString::fromUtf8(lessonId);
        l.courseId = c.id;
        l.title = l.id + QStringLiteral(" title");
        l.order = order++;
        c.lessons.push_back(l);
    }
    return c;
}

// The hour becomes the update time, which decides what is resumed. It is padded to two digits, 9
// giving 09:00, because the timestamp has a fixed form.
UserLessonProgress row(const char* lesson, const char* status, int hour)
{
    UserLessonProgress p;
    p.lessonId = QString::fromUtf8(lesson);
    p.courseId = p.lessonId.left(1);   // "a1" belongs to course "a"
    p.status = QString::fromUtf8(status);
    p.updatedAt = *UtcTime::parse(QStringLiteral("2026-05-01T%1:00:00Z").arg(hour, 2, 10, QLatin1Char('0')));
    return p;
}

UserGameScore score(const char* game, int64_t points, int64_t correct, int64_t total)
{
    UserGameScore s;
    s.gameId = QString::fromUtf8(game);
    s.score = points;
    s.correctCount = correct;
    s.totalCount = total;
    return s;
}

// The order matters: zidiz comes first and is therefore the expected answer when nothing has been
// played.
std::vector<HomeGameEntry> games()
{
    return {{QStringLiteral("zidiz"), QStringLiteral("ZIDIZ"), QStringLiteral("Vocabulary")},
            {QStringLiteral("dik-duk"), QStringLiteral("DIKDUK"), QStringLiteral("Morphology")},
            {QStringLiteral("vevadiv"), QStringLiteral("VEVADIV"), QStringLiteral("Reading")}};
}

// Starts from the empty profile and overwrites the one cell that matches both language and skill;
// the others keep their empty values.
ProgressionProfileReadModel profileWith(BiblicalLanguage language, LanguageSkill skill, int64_t score, int64_t samples)
{
    auto profile = ProgressionProfileReadModel::empty();
    for (auto& entry : profile.languages) {
        for (auto& field : entry.skills) {
            if (entry.language == language && field.skill == skill) {
                field.score = score;
                field.sampleCount = samples;
            }
        }
    }
    return profile;
}

} // namespace

class TestHomeDashboard : public QObject {
    Q_OBJECT
private slots:
    // Continue resumes the latest lesson in progress; Next steps names the first in catalog order.
    void lessonChoices()
    {
        HomeDashboardModel m;
        m.courses = {course("a", {"a1", "a2"}), course("b", {"b1", "b2"})};
        // b1 has the newest row, but its status is unknown, so b2 at 11:00 is resumed. a2 was
        // touched earlier, yet it is recommended because course a precedes course b.
        m.lessonProgress = {row("b2", "inProgress", 11), row("a2", "inProgress", 10), row("a1", "completed", 9),
                            row("b1", "bogus", 12)};
        QCOMPARE(m.resumeLesson()->lesson.id, QStringLiteral("b2"));
        QCOMPARE(m.recommendedCourse()->lesson.id, QStringLiteral("a2"));
        // An unknown status is not started: counts and labels agree.
        QCOMPARE(m.startedLessonCount(), 3);   // two in progress, one completed; "bogus" is not started
        QCOMPARE(homeStatusLabel(row("x", "bogus", 1)), QStringLiteral("Not started"));
        QCOMPARE(m.totalLessonCount(), 4);

        // With nothing in progress both choices fall back to a1. They differ in the record:
        // resumeLesson supplies one with the status notStarted, while recommendedCourse leaves the
        // progress empty.
        m.lessonProgress = {row("b1", "bogus", 12)};
        QCOMPARE(m.resumeLesson()->lesson.id, QStringLiteral("a1"));
        QCOMPARE(m.resumeLesson()->progress->status, QStringLiteral("notStarted"));
        QVERIFY(!m.recommendedCourse()->progress);

        // Once the whole catalog is completed there is nothing to resume or recommend, and both
        // answers are empty.
        m.lessonProgress = {row("a1", "completed", 1), row("a2", "completed", 1), row("b1", "completed", 1),
                            row("b2", "completed", 1)};
        QVERIFY(!m.resumeLesson());
        QVERIFY(!m.recommendedCourse());
        // Another course's record of the same lesson id is not this course's progress.
        auto foreign = row("b2", "inProgress", 13);
        // Replaces the course "b" that row() derived from the lesson id, so only the course id
        // tells this record from real progress on b2.
        foreign.courseId = QStringLiteral("other");
        m.lessonProgress = {foreign};
        QCOMPARE(m.resumeLesson()->lesson.id, QStringLiteral("a1"));
        QCOMPARE(m.recommendedCourse()->lesson.id, QStringLiteral("a1"));
        m.courses.clear();
        QVERIFY(!m.resumeLesson());
        QCOMPARE(m.totalLessonCount(), 0);
    }

    void scorePercent_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        // 1 of 8 is 12.5 percent and rounds up to 13; 7 of 9 is 77.8 and gives 78.
        QTest::newRow("1 of 8 rounds up") << 1 << 8 << 13;
        QTest::newRow("7 of 9") << 7 << 9 << 78;
        // A total of zero must give 0 instead of dividing by it.
        QTest::newRow("no answers") << 0 << 0 << 0;
        QTest::newRow("all") << 5 << 5 << 100;
    }
    void scorePercent()
    {
        QFETCH(int, correct);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(homeScorePercent(score("zidiz", 0, correct, total)), percent);
    }

    void gameChoices()
    {
        HomeDashboardModel m;
        m.games = games();
        QVERIFY(!m.latestScore());
        QCOMPARE(m.recommendedGame()->id, QStringLiteral("zidiz"));
        // A game without a score gets the "Undiscovered" wording; once scored, the reason quotes
        // its percentage, here 1 of 2 as 50%.
        QCOMPARE(m.gameSuggestionReason(m.games[0]), QStringLiteral("Undiscovered vocabulary game"));
        // Only some games played: the first never played.
        m.scores = {score("zidiz", 10, 1, 2)};
        QCOMPARE(m.recommendedGame()->id, QStringLiteral("dik-duk"));
        QCOMPARE(m.gameSuggestionReason(m.games[0]), QStringLiteral("Vocabulary practice - current 50%"));
        // All played: the lowest percentage; an id the catalog lacks is passed over for the first.
        m.scores = {score("vevadiv", 1, 9, 10), score("dik-duk", 1, 1, 10), score("zidiz", 1, 5, 10)};
        QCOMPARE(m.recommendedGame()->id, QStringLiteral("dik-duk"));
        // The retired game has the lowest share, 0%, but cannot be suggested. zidiz is the answer
        // and not dik-duk, which has the same 50% and stands earlier in the score list: the
        // catalog order counts, not the order of the scores.
        m.scores = {score("retired", 1, 0, 10), score("vevadiv", 1, 9, 10), score("dik-duk", 1, 5, 10),
                    score("zidiz", 1, 5, 10)};
        QCOMPARE(m.recommendedGame()->id, QStringLiteral("zidiz"));
        QCOMPARE(m.gameName(QStringLiteral("retired")), std::nullopt);
        m.games.clear();
        m.scores.clear();
        QVERIFY(!m.recommendedGame());
    }

    void lowestSampledSkill()
    {
        HomeDashboardModel m;
        QVERIFY(!m.lowestSampledSkill());
        m.progression = profileWith(BiblicalLanguage::greek, LanguageSkill::morphology, 40, 3);
        for (auto& entry : m.progression.languages) {
            // Writes the whole cell, language and skill included, so it is a valid Hebrew
            // vocabulary entry whatever stood at index 1. Its score of 40 ties with the Greek one.
            if (entry.language == BiblicalLanguage::hebrew)
                entry.skills[1] = {BiblicalLanguage::hebrew, LanguageSkill::vocabulary, 40, 0.0, 2, std::nullopt};
        }
        // Equal scores: the earlier language wins.
        QCOMPARE(m.lowestSampledSkill()->language, BiblicalLanguage::hebrew);
        // The samples are still in the profile, but under the score policy this older profile no
        // longer provides the answer.
        m.usesScorePolicy = true;
        QVERIFY(!m.lowestSampledSkill());
    }

    // Only a score above zero that is backed by samples withholds the offer; either one alone
    // still counts as a learner without a result.
    void placementWithoutPolicy_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing") << 0 << 0 << true;
        QTest::newRow("samples, score 0") << 0 << 3 << true;
        QTest::newRow("score without samples") << 40 << 0 << true;
        QTest::newRow("scored") << 1 << 1 << false;
    }
    void placementWithoutPolicy()
    {
        QFETCH(int, score);
        QFETCH(int, samples);
        QFETCH(bool, offered);
        QCOMPARE(homeOffersPlacement(false, profileWith(BiblicalLanguage::aramaic, LanguageSkill::reading, score, samples),
                                     std::nullopt),
                 offered);
        // Under the policy nothing is offered without a snapshot.
        QVERIFY(!homeOffersPlacement(true, ProgressionProfileReadModel::empty(), std::nullopt));
    }

    void gridLabels()
    {
        // The "L" prefix marks a sampled score, so a real 0 reads "L 0", while a cell without
        // samples reads "0" even if it holds 40.
        const auto profile = profileWith(BiblicalLanguage::hebrew, LanguageSkill::reading, 0, 3);
        QCOMPARE(homeLegacyScoreLabel(profile, BiblicalLanguage::hebrew, LanguageSkill::reading), QStringLiteral("L 0"));
        const auto unsampled = profileWith(BiblicalLanguage::hebrew, LanguageSkill::reading, 40, 0);
        QCOMPARE(homeLegacyScoreLabel(unsampled, BiblicalLanguage::hebrew, LanguageSkill::reading), QStringLiteral("0"));
        QCOMPARE(homeLegacyScoreLabel(ProgressionProfileReadModel{}, BiblicalLanguage::greek, LanguageSkill::reading),
                 QStringLiteral("0"));
        // A missing projection is worded as unavailable, so that it cannot be mistaken for a score
        // of 0.
        QCOMPARE(homeProjectedScoreLabel(std::nullopt, BiblicalLanguage::greek, LanguageSkill::reading),
                 QStringLiteral("Unavailable"));
        QVERIFY(homeCellUsesProjection(true, BiblicalLanguage::hebrew, LanguageSkill::comprehension));
        // Aramaic comprehension is the exception: it keeps the older score under the policy,
        // although Aramaic morphology uses the projection.
        QVERIFY(!homeCellUsesProjection(true, BiblicalLanguage::aramaic, LanguageSkill::comprehension));
        QVERIFY(homeCellUsesProjection(true, BiblicalLanguage::aramaic, LanguageSkill::morphology));
        QVERIFY(!homeCellUsesProjection(false, BiblicalLanguage::hebrew, LanguageSkill::reading));
    }

    void labels()
    {
        UserBookmark bookmark;
        bookmark.bookId = 19;
        bookmark.chapter = 23;
        bookmark.verse = 1;
        // Without a label of its own a bookmark is shown by its numbers: book 19, chapter 23,
        // verse 1.
        QCOMPARE(homeBookmarkReferenceLabel(bookmark), QStringLiteral("19 23:1"));
    }
};

// Stays inside the namespace because it names the class unqualified; the .moc include follows
// outside, since moc's code spells out the full scope itself.
ZYV_TEST_MAIN(TestHomeDashboard)
} // namespace tst_home_dashboard
#include "tst_home_dashboard.moc"
