/*
 * Answers Home's questions about what to resume, what to suggest and whether to offer the
 * placement test, by scanning lists already in memory. Lesson choices walk the courses in
 * catalogue order and match each lesson with its progress record, while game choices set the game
 * list against the score list. Score lists are expected newest first, since several scans stop at
 * the first match or keep it on a tie. The free functions at the end turn single records into text
 * or percentages and judge whether a score snapshot is usable.
 */
#include "features/home/home_dashboard_model.h"

#include "core/progression/scoring_v2/score_projection.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace zyv {

namespace {

QHash<QString, UserLessonProgress> progressByLesson(const std::vector<UserLessonProgress>& rows)
{
    QHash<QString, UserLessonProgress> byLesson;
    for (const auto& row : rows)
        byLesson.insert(row.lessonId, row);
    return byLesson;
}

// Records are keyed by lesson id alone, and the built-in courses share lesson ids: a record counts
// for a course only when it was written for that course.
const UserLessonProgress* rowFor(const QHash<QString, UserLessonProgress>& byLesson, const CourseMetadata& course,
                                 const LessonMetadata& lesson)
{
    // The returned pointer refers into the hash, so the caller must keep the hash alive and
    // unchanged while using it. A record of another course gives null, the same as no record.
    const auto it = byLesson.constFind(lesson.id);
    return it != byLesson.cend() && it->courseId == course.id ? &*it : nullptr;
}

// Together these name the twelve language and skill pairs that homeOffersPlacement examines in a
// snapshot.
constexpr BiblicalLanguage kHomeLanguages[] = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                               BiblicalLanguage::greek};
constexpr LanguageSkill kHomeSkills[] = {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                                         LanguageSkill::comprehension};

} // namespace

int HomeDashboardModel::totalLessonCount() const
{
    int total = 0;
    for (const auto& course : courses)
        total += int(course.lessons.size());
    return total;
}

// Counts progress records, not catalogue lessons: completed ones are included, and so is a record
// whose lesson is in none of the listed courses.
int HomeDashboardModel::startedLessonCount() const
{
    int started = 0;
    for (const auto& row : lessonProgress) {
        if (lessonProgressFromName(row.status) != LessonProgress::notStarted)
            ++started;
    }
    return started;
}

// The pointer refers into games and holds until that vector changes; an unknown id gives null.
const HomeGameEntry* HomeDashboardModel::gameById(const QString& gameId) const
{
    for (const auto& game : games) {
        if (game.id == gameId)
            return &game;
    }
    return nullptr;
}

std::optional<QString> HomeDashboardModel::gameName(const QString& gameId) const
{
    if (const auto* game = gameById(gameId))
        return game->title;
    return std::nullopt;
}

// One pass collects both candidates, because a lesson in progress may still turn up after the
// first one not started.
std::optional<HomeLessonChoice> HomeDashboardModel::resumeLesson() const
{
    const auto byLesson = progressByLesson(lessonProgress);
    std::optional<HomeLessonChoice> latest;
    std::optional<HomeLessonChoice> firstNotStarted;
    for (const auto& course : courses) {
        for (const auto& lesson : course.lessons) {
            UserLessonProgress row;
            if (const auto* found = rowFor(byLesson, course, lesson)) {
                row = *found;
            } else {
                // A stand-alone row is filled in so that the returned choice carries progress in
                // both outcomes; homeContinuePanel dereferences it without a check.
                row.lessonId = lesson.id;
                row.courseId = course.id;
                row.status = QStringLiteral("notStarted");
                row.updatedAt = UtcTime::fromMicros(0);
            }
            const LessonProgress state = lessonProgressFromName(row.status);
            if (state == LessonProgress::inProgress) {
                // The strict comparison leaves the earlier lesson in catalogue order in place when
                // two were updated at the same moment.
                if (!latest || row.updatedAt > latest->progress->updatedAt)
                    latest = HomeLessonChoice{course, lesson, row};
            } else if (state == LessonProgress::notStarted && !firstNotStarted) {
                firstNotStarted = HomeLessonChoice{course, lesson, row};
            }
        }
    }
    return latest ? latest : firstNotStarted;
}

std::optional<HomeLessonChoice> HomeDashboardModel::recommendedCourse() const
{
    const auto byLesson = progressByLesson(lessonProgress);
    std::optional<HomeLessonChoice> firstNotStarted;
    for (const auto& course : courses) {
        for (const auto& lesson : course.lessons) {
            const auto* found = rowFor(byLesson, course, lesson);
            const LessonProgress state = found ? lessonProgressFromName(found->status) : LessonProgress::notStarted;
            // Catalogue order decides here, not update time, so the search can end at the first
            // lesson in progress.
            if (state == LessonProgress::inProgress)
                return HomeLessonChoice{course, lesson, *found};
            if (state == LessonProgress::notStarted && !firstNotStarted) {
                // Progress stays empty for a lesson without a record, unlike in resumeLesson, so
                // callers must test it before reading.
                firstNotStarted = HomeLessonChoice{course, lesson, {}};
                if (found)
                    firstNotStarted->progress = *found;
            }
        }
    }
    return firstNotStarted;
}

std::optional<HomeGameEntry> HomeDashboardModel::recommendedGame() const
{
    for (const auto& game : games) {
        const bool played = std::any_of(scores.begin(), scores.end(), [&](const auto& s) { return s.gameId == game.id; });
        if (!played)
            return game;
    }
    // Reached once each listed game has at least one score, or when no games are listed. Single
    // score rows are compared, not averages per game.
    if (!scores.empty()) {
        // Of equal lowest percentages the newest score wins: it is the first met.
        const UserGameScore* lowest = &scores.front();
        for (const auto& score : scores) {
            if (homeScorePercent(score) < homeScorePercent(*lowest))
                lowest = &score;
        }
        // The lowest score may belong to a game that isn't in the list; the first listed game is
        // then suggested.
        if (const auto* game = gameById(lowest->gameId))
            return *game;
    }
    if (games.empty())
        return std::nullopt;
    return games.front();
}

QString HomeDashboardModel::gameSuggestionReason(const HomeGameEntry& game) const
{
    // The first matching row supplies the percentage, which is the game's latest result as long as
    // scores are ordered newest first.
    for (const auto& score : scores) {
        if (score.gameId == game.id)
            return game.categoryLabel + QStringLiteral(" practice - current ") + QString::number(homeScorePercent(score))
                   + u'%';
    }
    return QStringLiteral("Undiscovered ") + game.categoryLabel.toLower() + QStringLiteral(" game");
}

std::optional<LanguageSkillReadModel> HomeDashboardModel::lowestSampledSkill() const
{
    if (usesScorePolicy)
        return std::nullopt;
    std::optional<LanguageSkillReadModel> lowest;
    for (const auto& language : progression.languages) {
        for (const auto& skill : language.skills) {
            // Skills without samples are passed over, as their score rests on no answers. On a tie
            // the skill met first stays.
            if (skill.sampleCount > 0 && (!lowest || skill.score < lowest->score))
                lowest = skill;
        }
    }
    return lowest;
}

int homeScorePercent(const UserGameScore& score)
{
    if (score.totalCount == 0)
        return 0;
    // Dividing as doubles keeps the fraction until the rounding: 1 of 8 gives 12.5 and so 13, and
    // 2 of 3 gives 67.
    return int(std::llround(double(score.correctCount) / double(score.totalCount) * 100.0));
}

QString homeStatusLabel(const UserLessonProgress& progress)
{
    return lessonProgressLabel(lessonProgressFromName(progress.status));
}

QString homeBookmarkReferenceLabel(const UserBookmark& bookmark)
{
    return QStringLiteral("%1 %2:%3").arg(bookmark.bookId).arg(bookmark.chapter).arg(bookmark.verse);
}

bool homeSnapshotUnusable(const ScoreSnapshot& snapshot)
{
    const auto& projection = snapshot.diagnostics().projection;
    if (!projection || projection->fieldProjections().empty())
        return true;
    // A single field that isn't unavailable is enough to make the snapshot usable.
    for (const auto& [key, field] : projection->fieldProjections()) {
        if (field.assessment != ScoreAssessment::unavailable)
            return false;
    }
    return true;
}

bool homeOffersPlacement(bool usesScorePolicy, const ProgressionProfileReadModel& progression,
                         const std::optional<ScoreSnapshot>& snapshot)
{
    if (!usesScorePolicy) {
        for (const auto& language : progression.languages) {
            for (const auto& skill : language.skills) {
                // A skill sampled with a score of 0 doesn't withdraw the offer; it takes at least
                // one sample and a score of 1 or more.
                if (skill.sampleCount >= 1 && skill.score >= 1)
                    return false;
            }
        }
        return true;
    }
    // Without a snapshot nothing is known about earlier scores, so no test is offered.
    if (!snapshot)
        return false;
    int considered = 0;
    for (const BiblicalLanguage language : kHomeLanguages) {
        for (const LanguageSkill skill : kHomeSkills) {
            const ScoreFieldProjection& field = snapshot->provisionalField(language, skill);
            if (field.assessment == ScoreAssessment::unavailable)
                continue;
            ++considered;
            // An unassessed field, or one whose displayed score is missing or 0, counts as nothing
            // scored yet.
            if (field.assessment != ScoreAssessment::unassessed && field.displayScore().value_or(0) != 0)
                return false;
        }
    }
    // Requires at least one available field: eleven unavailable and one unassessed give 1 and an
    // offer, twelve unavailable give 0 and none.
    return considered > 0;
}

} // namespace zyv
