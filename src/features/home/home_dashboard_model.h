#pragma once

#include "core/learn/course_models.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/user_data/user_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// A game as Home names and suggests it: the play catalog's entry, handed in by the shell (a
// feature does not read another feature's catalog).
struct HomeGameEntry {
    QString id;
    QString title;           // the display name ("ZIDIZ")
    QString categoryLabel;   // "Reading", "Vocabulary", …
};

// The four activity lists Home reads, each newest first (courses in catalog order).
struct HomeActivitySnapshot {
    std::vector<CourseMetadata> courses;
    std::vector<UserLessonProgress> lessonProgress;
    std::vector<UserBookmark> bookmarks;
    std::vector<UserGameScore> scores;
};

// A lesson to go on with, with its progress row (a made-up "notStarted" row for a lesson never
// touched, when the caller asks for one).
struct HomeLessonChoice {
    CourseMetadata course;
    LessonMetadata lesson;
    std::optional<UserLessonProgress> progress;
};

// Everything the Home panels draw from, built anew for every rebuild from lists in memory; none
// of its operations reads storage.
struct HomeDashboardModel {
    std::vector<CourseMetadata> courses;
    std::vector<UserLessonProgress> lessonProgress;
    std::vector<UserBookmark> bookmarks;
    std::vector<UserGameScore> scores;
    ProgressionProfileReadModel progression = ProgressionProfileReadModel::empty();
    std::optional<ScoreSnapshot> scoreSnapshot;
    bool usesScorePolicy = false;
    std::vector<HomeGameEntry> games;

    const UserGameScore* latestScore() const { return scores.empty() ? nullptr : &scores.front(); }
    const UserBookmark* latestBookmark() const { return bookmarks.empty() ? nullptr : &bookmarks.front(); }
    int totalLessonCount() const;
    int startedLessonCount() const;
    std::optional<QString> gameName(const QString& gameId) const;
    const HomeGameEntry* gameById(const QString& gameId) const;

    // The most recently updated lesson in progress, else the first lesson not started.
    std::optional<HomeLessonChoice> resumeLesson() const;
    // The first lesson in progress in catalog order, else the first not started.
    std::optional<HomeLessonChoice> recommendedCourse() const;
    // The first game never played, else the one with the lowest percentage, else the first.
    std::optional<HomeGameEntry> recommendedGame() const;
    QString gameSuggestionReason(const HomeGameEntry& game) const;
    // The sampled legacy skill with the lowest score (none under the score policy).
    std::optional<LanguageSkillReadModel> lowestSampledSkill() const;
};

// Correct ÷ total as a whole percentage, halves away from zero; 0 without answers.
int homeScorePercent(const UserGameScore& score);
// "Completed", "Started" or "Not started"; an unknown status is not started.
QString homeStatusLabel(const UserLessonProgress& progress);
// "19 23:1": a bookmark without its own label.
QString homeBookmarkReferenceLabel(const UserBookmark& bookmark);

// Whether to offer the placement test: nothing scored yet. Without the policy from the legacy
// skills; under it from the snapshot's provisional fields (unavailable fields left out).
bool homeOffersPlacement(bool usesScorePolicy, const ProgressionProfileReadModel& progression,
                         const std::optional<ScoreSnapshot>& snapshot);
// Under the policy a snapshot whose provisional fields are missing, empty or all unavailable
// counts as a failed read.
bool homeSnapshotUnusable(const ScoreSnapshot& snapshot);

} // namespace zyv
