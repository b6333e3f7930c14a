#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zyv {

// A course pack that cannot be read: a required key missing or a key of another type. The text
// names the key; no part of the document is kept.
class CoursePackFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LearnMediaSource { youtube, zyvHosted, external };
enum class LearnMediaCachePolicy { streamOnly, cacheAllowed, downloadAllowed };

namespace learnmedia {
// Any value; unknown texts and other kinds fall back to youtube / streamOnly.
LearnMediaSource sourceFromJson(const json& value);
LearnMediaCachePolicy cachePolicyFromJson(const json& value);
} // namespace learnmedia

// The media block of a lesson. Only `videoId` is acted on: it tells that the lesson's video is
// published; `mediaUrl` supplies the default link of the lesson.
struct LearnMediaMetadata {
    std::optional<QString> videoId;
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaResourceId;
    LearnMediaSource source = LearnMediaSource::youtube;
    LearnMediaCachePolicy cachePolicy = LearnMediaCachePolicy::streamOnly;
    QStringList transcriptResourceIds;
    QStringList captionResourceIds;

    // Each key from "media" first, then from the lesson itself. Never fails.
    static LearnMediaMetadata fromLessonJson(const json& lesson);

    // Published lessons have a video; an id of blanks is no video.
    bool hasVideo() const { return videoId && !videoId->trimmed().isEmpty(); }
};

// Order matters: it is the order the states are listed in.
enum class LessonProgress { notStarted, inProgress, completed };

// The stored name ("notStarted", "inProgress", "completed") and the label a screen shows.
QString lessonProgressName(LessonProgress progress);
QString lessonProgressLabel(LessonProgress progress);
// Exact, case-sensitive; anything else is notStarted.
LessonProgress lessonProgressFromName(const QString& name);

// One word a lesson teaches: as it is written, how it sounds, what it means, how often the
// corpus has it and a verse where it stands.
struct LessonWord {
    QString strongsKey;
    QString original;
    QString transliteration;
    QString gloss;
    std::optional<int64_t> frequency;
    std::optional<QString> verseLink;   // a supported verse link
    QString verseText;
};

// A section of a lesson's own text, read on the lesson page: a heading, paragraphs, numbered steps,
// words and related app links, each part optional.
struct LessonSection {
    QString heading;
    QStringList paragraphs;
    QStringList steps;
    std::vector<LessonWord> words;
    QStringList links;   // supported app links only
    // The label of a button that turns the section's words into a deck to practise; empty: none.
    QString practiseLabel;

    bool isEmpty() const
    {
        return heading.isEmpty() && paragraphs.isEmpty() && steps.isEmpty() && words.empty() && links.isEmpty();
    }
};

struct LessonMetadata {
    QString id;
    std::optional<QString> courseId;
    QString title;
    QString description;
    QString youtubeUrl;
    LessonProgress progress = LessonProgress::notStarted;
    LearnMediaMetadata media;
    QStringList linkTargets;   // the supported app links among the document's, in order
    int64_t order = 0;
    std::optional<int64_t> durationSeconds;
    std::optional<QString> thumbnailUrl;
    std::optional<UtcTime> publishedAt;
    // The lesson's text ("sections"); read leniently, like the media block: what does not fit is
    // left out, and the document stays readable.
    std::vector<LessonSection> sections;

    static LessonMetadata fromJson(const json& object);   // throws CoursePackFormatError

    // A lesson can be opened to learn from: it has a video or a text of its own.
    bool isPublished() const { return media.hasVideo() || !sections.empty(); }
};

struct CourseMetadata {
    QString id;
    QString title;
    QString description;
    QString playlistUrl;
    std::vector<LessonMetadata> lessons;   // ascending by order
    std::optional<UtcTime> publishedAt;

    static CourseMetadata fromJson(const json& object);   // throws CoursePackFormatError

    static UtcTime legacyDateSortFallback() { return UtcTime::fromMicros(0); }
    std::optional<UtcTime> firstLessonPublishedAt() const;
    UtcTime dateSortValue() const;
};

struct CoursePack {
    std::vector<CourseMetadata> courses;

    static CoursePack fromJson(const json& object);   // throws CoursePackFormatError
};

// Rank order: in-progress courses sort first.
enum class LearnerCourseState { inProgress, notStarted, completed };

struct LearnerCourseProgress {
    LearnerCourseState state = LearnerCourseState::notStarted;
    int totalLessons = 0;
    int completedLessons = 0;
    int startedLessons = 0;

    // "In progress - 2/5 complete - 1 active", "Not started - no lessons".
    QString compactLabel() const;
    bool operator==(const LearnerCourseProgress&) const = default;
};

// Lesson id → its recorded progress.
using LessonProgressMap = QHash<QString, LessonProgress>;

LearnerCourseProgress learnerCourseProgress(const CourseMetadata& course, const LessonProgressMap& progress);
LearnerCourseState learnerCourseState(const CourseMetadata& course, const LessonProgressMap& progress);
// A sorted copy: state rank, newest date first, then title and id by character code.
std::vector<CourseMetadata> sortLearnerCourses(const std::vector<CourseMetadata>& courses,
                                               const LessonProgressMap& progress);

} // namespace zyv
