/*
 * Turns the JSON of a course pack into courses and lessons, and works out how far a learner has
 * come with them. CoursePack::fromJson calls CourseMetadata::fromJson for each course, which calls
 * LessonMetadata::fromJson for each lesson. Structural keys are strict: a wrong kind throws
 * CoursePackFormatError and refuses the whole pack. Dates, media and lesson sections are lenient
 * and drop what they cannot use. Learner progress comes in separately: learnerCourseProgress
 * combines a course with a map from lesson id to state, and sortLearnerCourses orders courses by
 * the result.
 */
#include "core/learn/course_models.h"

#include "core/links/app_link_resolver.h"

#include <QDate>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace zyv {

namespace {

// The message names the owner and the key, as in: Course pack: lesson "id" must be a text. Callers
// rely on this not coming back: requiredPackText reads through the pointer right after it.
[[noreturn]] void failCoursePackKey(const char* owner, const char* key, const char* expected)
{
    throw CoursePackFormatError(std::string("Course pack: ") + owner + " \"" + key + "\" must be " + expected + ".");
}

// A present, non-null value of `key`, or nullptr.
const json* coursePackValue(const json& object, const char* key)
{
    return jsonutil::member(object, key);
}

// A JSON null counts as missing and fails. An empty text passes, since only the kind is checked.
QString requiredPackText(const json& object, const char* owner, const char* key)
{
    const json* value = coursePackValue(object, key);
    if (!value || !value->is_string())
        failCoursePackKey(owner, key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> optionalPackText(const json& object, const char* owner, const char* key)
{
    const json* value = coursePackValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        failCoursePackKey(owner, key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<int64_t> optionalPackInteger(const json& object, const char* owner, const char* key)
{
    const json* value = coursePackValue(object, key);
    if (!value)
        return std::nullopt;
    // A number written as 3.0 is a floating-point value to the JSON library and fails here; 3
    // passes.
    if (!value->is_number_integer())
        failCoursePackKey(owner, key, "an integer");
    return value->get<int64_t>();
}

// The elements of an array key; absent is none, any other kind fails.
const json* optionalPackArray(const json& object, const char* owner, const char* key)
{
    const json* value = coursePackValue(object, key);
    if (value && !value->is_array())
        failCoursePackKey(owner, key, "an array");
    return value;
}

void requirePackObject(const json& value, const char* what)
{
    if (!value.is_object())
        throw CoursePackFormatError(std::string("Course pack: every element of \"") + what + "\" must be an object.");
}

// A date or date-time text; anything else, or text that does not parse, is none.
std::optional<UtcTime> coursePackDate(const json& object)
{
    // Unlike the strict readers above, a bad date costs only the date, not the pack.
    const json* value = coursePackValue(object, "publishedAt");
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (auto parsed = UtcTime::parse(text))
        return parsed;
    // A plain date; QDate alone would also take the date part of a broken date-time.
    static const QRegularExpression dateOnly(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!dateOnly.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The pattern checks only the shape: 2024-02-30 matches it but is no day, and gives none.
    if (!date.isValid())
        return std::nullopt;
    return UtcTime::fromDateTime(QDateTime(date, QTime(0, 0), QTimeZone::utc()));
}

std::optional<QString> mediaStringOrNull(const json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QStringList mediaStringList(const json* value)
{
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const auto& element : *value) {
        const QString text = jsonutil::toQString(element).trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// A value that is no text becomes the empty word, which matches none of the known ones and so ends
// in the caller's default.
QString normalisedMediaWord(const json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed().toLower() : QString();
}

QString lessonText(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
}

// A text or an array of texts; blank ones and other kinds are left out.
QStringList lessonTexts(const json& object, const char* key)
{
    QStringList out;
    const json* value = jsonutil::member(object, key);
    if (!value)
        return out;
    const auto add = [&out](const json& element) {
        if (element.is_string())
            if (QString text = QString::fromStdString(element.get<std::string>()).trimmed(); !text.isEmpty())
                out.append(text);
    };
    if (value->is_array())
        for (const auto& element : *value)
            add(element);
    else
        add(*value);
    return out;
}

// Keeps the links that the application can resolve, in their order and with repeats, so a lesson
// does not offer a link it cannot open.
QStringList supportedLinks(const QStringList& links)
{
    QStringList out;
    const auto& resolver = AppLinkResolver::instance();
    for (const QString& link : links)
        if (resolver.resolve(link))
            out.append(link);
    return out;
}

std::optional<LessonWord> lessonWord(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    LessonWord word;
    word.strongsKey = lessonText(object, "strongsKey");
    word.original = lessonText(object, "original");
    word.transliteration = lessonText(object, "transliteration");
    word.gloss = lessonText(object, "gloss");
    if (const json* frequency = jsonutil::member(object, "frequency"); frequency && frequency->is_number_integer())
        word.frequency = frequency->get<int64_t>();
    if (const auto links = supportedLinks({lessonText(object, "verseLink")}); !links.isEmpty())
        word.verseLink = links.front();
    word.verseText = lessonText(object, "verseText");
    // Needs original or strongsKey: an entry with only a gloss is dropped, while one with only
    // strongsKey stays.
    if (word.original.isEmpty() && word.strongsKey.isEmpty())
        return std::nullopt;
    return word;
}

std::vector<LessonSection> lessonSections(const json& lesson)
{
    std::vector<LessonSection> out;
    const json* value = jsonutil::member(lesson, "sections");
    if (!value || !value->is_array())
        return out;
    for (const auto& element : *value) {
        if (!element.is_object())
            continue;
        LessonSection section;
        section.heading = lessonText(element, "heading");
        section.paragraphs = lessonTexts(element, "text");
        section.steps = lessonTexts(element, "steps");
        if (const json* words = jsonutil::member(element, "words"); words && words->is_array())
            for (const auto& w : *words)
                if (auto word = lessonWord(w))
                    section.words.push_back(std::move(*word));
        section.links = supportedLinks(lessonTexts(element, "links"));
        // Depends on the words read above: a section whose words were all dropped gets no label,
        // even when the pack gives one.
        if (!section.words.empty())
            section.practiseLabel = lessonText(element, "practise");
        if (!section.isEmpty())
            out.push_back(std::move(section));
    }
    return out;
}

} // namespace

namespace learnmedia {

// Case and surrounding blanks do not matter: " External " gives external. A missing, unknown or
// non-text value gives youtube.
LearnMediaSource sourceFromJson(const json& value)
{
    const QString word = normalisedMediaWord(value);
    if (word == u"zyv-hosted" || word == u"zyvhosted")
        return LearnMediaSource::zyvHosted;
    if (word == u"external")
        return LearnMediaSource::external;
    return LearnMediaSource::youtube;
}

// Two spellings are taken for each of the wider policies; anything else falls back to streamOnly,
// so a misspelt word does not widen what may be stored.
LearnMediaCachePolicy cachePolicyFromJson(const json& value)
{
    const QString word = normalisedMediaWord(value);
    if (word == u"download-allowed" || word == u"download")
        return LearnMediaCachePolicy::downloadAllowed;
    if (word == u"cache-allowed" || word == u"cache")
        return LearnMediaCachePolicy::cacheAllowed;
    return LearnMediaCachePolicy::streamOnly;
}

} // namespace learnmedia

// The same key may stand in the lesson's "media" object or in the lesson itself, and the object
// goes first. A "media" that is no object is treated as an empty one, so the lesson's own keys are
// used.
LearnMediaMetadata LearnMediaMetadata::fromLessonJson(const json& lesson)
{
    // A lasting empty object, so `media` can be a reference in both cases without a copy of the
    // JSON.
    static const json emptyMedia = json::object();
    const json* mediaValue = lesson.is_object() ? jsonutil::member(lesson, "media") : nullptr;
    const json& media = mediaValue && mediaValue->is_object() ? *mediaValue : emptyMedia;
    // The media object's value when it has one, else the lesson's own.
    const auto lookup = [&](const char* key) -> const json* {
        // A present value wins here whatever its kind: with "source": 5 in media and "external" in
        // the lesson, the 5 is taken and sourceFromJson turns it into youtube.
        if (const json* value = jsonutil::member(media, key))
            return value;
        return lesson.is_object() ? jsonutil::member(lesson, key) : nullptr;
    };
    const auto text = [&](const char* key) {
        // Here the media value has to be usable: a blank videoId in media gives way to "abc" in
        // the lesson.
        if (auto inMedia = mediaStringOrNull(jsonutil::member(media, key)))
            return inMedia;
        return lesson.is_object() ? mediaStringOrNull(jsonutil::member(lesson, key)) : std::nullopt;
    };

    LearnMediaMetadata out;
    out.videoId = text("videoId");
    out.mediaUrl = text("mediaUrl");
    out.mediaResourceId = text("mediaResourceId");
    const json* source = lookup("source");
    // Third choice, after "source" in media and in the lesson. With none of them, a null JSON
    // value goes to sourceFromJson and gives its default.
    if (!source && lesson.is_object())
        source = jsonutil::member(lesson, "mediaSource");
    out.source = learnmedia::sourceFromJson(source ? *source : json());
    const json* policy = lookup("cachePolicy");
    out.cachePolicy = learnmedia::cachePolicyFromJson(policy ? *policy : json());
    out.transcriptResourceIds = mediaStringList(lookup("transcriptResourceIds"));
    out.captionResourceIds = mediaStringList(lookup("captionResourceIds"));
    return out;
}

QString lessonProgressName(LessonProgress progress)
{
    switch (progress) {
    case LessonProgress::inProgress: return QStringLiteral("inProgress");
    case LessonProgress::completed: return QStringLiteral("completed");
    case LessonProgress::notStarted: break;
    }
    return QStringLiteral("notStarted");
}

QString lessonProgressLabel(LessonProgress progress)
{
    switch (progress) {
    case LessonProgress::inProgress: return QStringLiteral("Started");
    case LessonProgress::completed: return QStringLiteral("Completed");
    case LessonProgress::notStarted: break;
    }
    return QStringLiteral("Not started");
}

// Reads back the spellings of lessonProgressName, not the labels. An unknown or empty name counts
// as notStarted, so even the label "Started" would.
LessonProgress lessonProgressFromName(const QString& name)
{
    if (name == u"inProgress")
        return LessonProgress::inProgress;
    if (name == u"completed")
        return LessonProgress::completed;
    return LessonProgress::notStarted;
}

// id and title are required; a missing one throws out through the course and pack readers too, so
// one bad lesson refuses the whole pack.
LessonMetadata LessonMetadata::fromJson(const json& object)
{
    requirePackObject(object, "lessons");
    constexpr const char* owner = "lesson";
    LessonMetadata lesson;
    lesson.media = LearnMediaMetadata::fromLessonJson(object);
    lesson.id = requiredPackText(object, owner, "id");
    lesson.title = requiredPackText(object, owner, "title");
    lesson.description = optionalPackText(object, owner, "description").value_or(QString());
    // Falls back to the media link, so media must be read first. An empty youtubeUrl counts as
    // present and keeps the fallback from applying.
    lesson.youtubeUrl = optionalPackText(object, owner, "youtubeUrl").value_or(lesson.media.mediaUrl.value_or(QString()));
    if (const json* links = optionalPackArray(object, owner, "linkTargets")) {
        const auto& resolver = AppLinkResolver::instance();
        for (const auto& element : *links) {
            const QString link = jsonutil::toQString(element);
            if (resolver.resolve(link))
                lesson.linkTargets.append(link);
        }
    }
    lesson.courseId = optionalPackText(object, owner, "courseId");
    lesson.order = optionalPackInteger(object, owner, "order").value_or(0);
    lesson.durationSeconds = optionalPackInteger(object, owner, "durationSeconds");
    lesson.thumbnailUrl = optionalPackText(object, owner, "thumbnailUrl");
    lesson.publishedAt = coursePackDate(object);
    lesson.sections = lessonSections(object);
    return lesson;
}

CourseMetadata CourseMetadata::fromJson(const json& object)
{
    requirePackObject(object, "courses");
    constexpr const char* owner = "course";
    CourseMetadata course;
    course.id = requiredPackText(object, owner, "id");
    course.title = requiredPackText(object, owner, "title");
    course.description = optionalPackText(object, owner, "description").value_or(QString());
    optionalPackText(object, owner, "source");   // type only
    course.playlistUrl = requiredPackText(object, owner, "playlistUrl");
    course.publishedAt = coursePackDate(object);
    if (const json* lessons = optionalPackArray(object, owner, "lessons")) {
        for (const auto& element : *lessons)
            course.lessons.push_back(LessonMetadata::fromJson(element));
    }
    // Stable, so lessons with equal order stay as the pack lists them. A lesson without an order
    // has 0: orders 2, none, 1 come out as none, 1, 2.
    std::stable_sort(course.lessons.begin(), course.lessons.end(),
                     [](const LessonMetadata& a, const LessonMetadata& b) { return a.order < b.order; });
    return course;
}

// The earliest date by time, not that of the lesson listed first; undated lessons are passed over,
// and none is returned if no lesson is dated.
std::optional<UtcTime> CourseMetadata::firstLessonPublishedAt() const
{
    std::optional<UtcTime> first;
    for (const auto& lesson : lessons) {
        if (lesson.publishedAt && (!first || *lesson.publishedAt < *first))
            first = lesson.publishedAt;
    }
    return first;
}

// Own date, then the earliest lesson's, then a fallback value, so the sort below needs no case for
// an undated course.
UtcTime CourseMetadata::dateSortValue() const
{
    if (publishedAt)
        return *publishedAt;
    return firstLessonPublishedAt().value_or(legacyDateSortFallback());
}

CoursePack CoursePack::fromJson(const json& object)
{
    if (!object.is_object())
        throw CoursePackFormatError("Course pack: the document must be an object.");
    constexpr const char* owner = "pack";
    optionalPackInteger(object, owner, "schemaVersion");   // type only
    CoursePack pack;
    if (const json* courses = optionalPackArray(object, owner, "courses")) {
        for (const auto& element : *courses)
            pack.courses.push_back(CourseMetadata::fromJson(element));
    }
    return pack;
}

// With 5 lessons, 2 completed and 1 under way: In progress - 2/5 complete - 1 active. The active
// part is left out at 0, and a course without lessons ends after "no lessons", so 0/0 is not
// shown.
QString LearnerCourseProgress::compactLabel() const
{
    QString label;
    switch (state) {
    case LearnerCourseState::inProgress: label = QStringLiteral("In progress"); break;
    case LearnerCourseState::completed: label = QStringLiteral("Completed"); break;
    case LearnerCourseState::notStarted: label = QStringLiteral("Not started"); break;
    }
    if (totalLessons <= 0)
        return label + QStringLiteral(" - no lessons");
    label += QStringLiteral(" - %1/%2 complete").arg(completedLessons).arg(totalLessons);
    if (startedLessons > 0)
        label += QStringLiteral(" - %1 active").arg(startedLessons);
    return label;
}

LearnerCourseProgress learnerCourseProgress(const CourseMetadata& course, const LessonProgressMap& progress)
{
    // Needed because 0 completed of 0 would pass the completed test below.
    if (course.lessons.empty())
        return {};
    int completed = 0;
    int started = 0;
    for (const auto& lesson : course.lessons) {
        // The learner's entry wins over the state the lesson carries, which only serves when the
        // map has no entry for the id.
        const LessonProgress state = progress.value(lesson.id, lesson.progress);
        if (state == LessonProgress::completed)
            ++completed;
        else if (state == LessonProgress::inProgress)
            ++started;
    }
    const int total = int(course.lessons.size());
    // inProgress is what remains between the two ends: 1 completed of 3 with none started is in
    // progress, as is 0 completed with 1 started.
    LearnerCourseState state = LearnerCourseState::inProgress;
    if (completed == total)
        state = LearnerCourseState::completed;
    else if (completed == 0 && started == 0)
        state = LearnerCourseState::notStarted;
    return {state, total, completed, started};
}

LearnerCourseState learnerCourseState(const CourseMetadata& course, const LessonProgressMap& progress)
{
    return learnerCourseProgress(course, progress).state;
}

// Computes each key once up front, as the state needs a pass over the lessons, then sorts small
// records that point into `courses` and copies the courses out in that order. The input is not
// changed.
std::vector<CourseMetadata> sortLearnerCourses(const std::vector<CourseMetadata>& courses,
                                               const LessonProgressMap& progress)
{
    struct Keyed {
        LearnerCourseState state;
        UtcTime date;
        const CourseMetadata* course;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(courses.size());
    for (const auto& course : courses)
        keyed.push_back({learnerCourseState(course, progress), course.dateSortValue(), &course});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // The order of the LearnerCourseState enumerators is the order of the groups; reordering
        // them moves the courses.
        if (a.state != b.state)
            return int(a.state) < int(b.state);
        // Newest first within a group; title and then id settle equal dates, so the input order
        // counts only when all four agree.
        if (a.date != b.date)
            return a.date > b.date;
        if (a.course->title != b.course->title)
            return a.course->title < b.course->title;
        return a.course->id < b.course->id;
    });
    std::vector<CourseMetadata> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed)
        sorted.push_back(*entry.course);
    return sorted;
}

} // namespace zyv
