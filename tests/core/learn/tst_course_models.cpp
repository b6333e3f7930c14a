/*
 * Checks the course pack's data types: reading them from JSON, working out a learner's progress
 * and sorting courses. The reader is strict about the structure of a pack and lenient about media,
 * dates and single links, and the tables of rows fix where that border runs. Progress is counted
 * from a map of lesson ids to states, and the sort uses that progress together with dates and
 * titles. The cases work on literals or on courses built in memory, so they need no files and can
 * run in any order.
 */
#include "core/learn/course_models.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace tst_course_models {

namespace {

json doc(const char* text)
{
    return jsonutil::parse(QByteArray(text));
}

LessonMetadata lessonOf(const char* text)
{
    return LessonMetadata::fromJson(doc(text));
}

// Gives the lessons nothing but an id, which is enough for progress and sorting. Without
// publishedAt the course has no date at all, since its lessons have none either.
CourseMetadata courseWith(const char* id, const char* title, std::vector<const char*> lessonIds,
                          std::optional<UtcTime> publishedAt = std::nullopt)
{
    CourseMetadata course;
    course.id = QString::fromUtf8(id);
    course.title = QString::fromUtf8(title);
    course.publishedAt = publishedAt;
    for (const char* lessonId : lessonIds) {
        LessonMetadata lesson;
        lesson.id = QString::fromUtf8(lessonId);
        course.lessons.push_back(lesson);
    }
    return course;
}

QStringList idsOf(const std::vector<CourseMetadata>& courses)
{
    QStringList ids;
    for (const auto& course : courses)
        ids << course.id;
    return ids;
}

} // namespace

// Qt Test runs a slot that has a _data twin once for each row the twin adds, and fetches the
// columns by name. A column renamed in one of the two must be renamed in the other.
class TestCourseModels : public QObject {
    Q_OBJECT
private slots:
    void strictness_data();
    void strictness();
    void lessonFields();
    void mediaLookup_data();
    void mediaLookup();
    void dates_data();
    void dates();
    void lessonsSortByOrder();
    void courseProgress_data();
    void courseProgress();
    void progressNames();
    void sorting();
    void dateSortValue();
};

// failingKey is the key that the error must name, so a row fails if the document is refused for
// another reason.
void TestCourseModels::strictness_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("failingKey");   // empty: reads
    QTest::newRow("empty object") << R"({})" << "";
    QTest::newRow("empty courses") << R"({"courses": [], "schemaVersion": 1})" << "";
    QTest::newRow("schemaVersion a text") << R"({"schemaVersion": "1"})" << "schemaVersion";
    QTest::newRow("courses an object") << R"({"courses": {}})" << "courses";
    // An element of a list has no key of its own, so the error names the list that holds it.
    QTest::newRow("course not an object") << R"({"courses": [1]})" << "courses";
    QTest::newRow("no playlistUrl") << R"({"courses": [{"id": "c", "title": "C"}]})" << "playlistUrl";
    QTest::newRow("course source a number")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "source": 3}]})" << "source";
    QTest::newRow("lessons a text")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "lessons": "x"}]})" << "lessons";
    QTest::newRow("order a text")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "lessons": [{"id": "l", "title": "L", "order": "2"}]}]})"
        << "order";
    // 2.0 is a whole number, but JSON parses it as a real, and the reader takes integers alone.
    QTest::newRow("order a real")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "lessons": [{"id": "l", "title": "L", "order": 2.0}]}]})"
        << "order";
    QTest::newRow("lesson title missing")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "lessons": [{"id": "l"}]}]})" << "title";
    QTest::newRow("linkTargets an object")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "lessons": [{"id": "l", "title": "L", "linkTargets": {}}]}]})"
        << "linkTargets";
    // Wrong values here are passed over and don't fail the pack: a number as media, dates that
    // aren't dates, and list elements that aren't links. Compare the row above, where linkTargets
    // itself has the wrong type and the pack is refused.
    QTest::newRow("lenient media, dates and link elements")
        << R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p", "publishedAt": 5, "lessons": [{"id": "l", "title": "L", "media": 7, "publishedAt": "x", "linkTargets": [1, null, {}]}]}]})"
        << "";
}

void TestCourseModels::strictness()
{
    QFETCH(QString, document);
    QFETCH(QString, failingKey);
    try {
        const auto pack = CoursePack::fromJson(jsonutil::parse(document));
        // Reached when nothing was thrown, so a row that names a failing key fails here.
        QVERIFY2(failingKey.isEmpty(), "the document was read");
    } catch (const CoursePackFormatError& error) {
        QVERIFY2(!failingKey.isEmpty(), error.what());
        // The key is looked for with its quotes, so "order" can't be satisfied by a longer word in
        // the message. Only CoursePackFormatError is caught; another exception fails the row.
        QVERIFY2(QString::fromUtf8(error.what()).contains(u'"' + failingKey + u'"'), error.what());
    }
}

void TestCourseModels::lessonFields()
{
    const auto lesson = lessonOf(R"({"id": "l", "title": "T", "courseId": "other", "order": 3,
        "durationSeconds": 600, "thumbnailUrl": "t.png", "media": {"mediaUrl": "  https://v.example/x  "},
        "linkTargets": ["zyv://lesson/a/b/95", 42, "word", "zyv://strongs/H853"]})");
    // The address is taken from mediaUrl inside the media object and trimmed.
    QCOMPARE(lesson.youtubeUrl, QStringLiteral("https://v.example/x"));
    QCOMPARE(lesson.description, QString());
    // The courseId written in the lesson is kept as it is, here "other".
    QCOMPARE(lesson.courseId, std::optional<QString>(QStringLiteral("other")));
    QCOMPARE(lesson.order, 3);
    QCOMPARE(lesson.durationSeconds, std::optional<int64_t>(600));
    // 42 isn't a text and "word" isn't an app link, so both are dropped. The two that remain keep
    // their order.
    QCOMPARE(lesson.linkTargets, (QStringList{"zyv://lesson/a/b/95", "zyv://strongs/H853"}));
    QCOMPARE(lesson.progress, LessonProgress::notStarted);
    // An address alone doesn't make a video; that takes a videoId.
    QVERIFY(!lesson.media.hasVideo());

    // With just the two required keys, text fields are empty and the order is 0, while the
    // optional fields are absent and not zero.
    const auto bare = lessonOf(R"({"id": "l", "title": "T"})");
    QCOMPARE(bare.youtubeUrl, QString());
    QCOMPARE(bare.order, 0);
    QVERIFY(!bare.durationSeconds && !bare.thumbnailUrl && !bare.publishedAt && !bare.courseId);
}

// Source and cache policy are written as the numbers of their enumerators. 0 is also what an
// absent, unknown or wrongly typed value gives.
void TestCourseModels::mediaLookup_data()
{
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<QString>("videoId");   // "-": none
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("cachePolicy");
    QTest::addColumn<QStringList>("captions");
    // Without a media object the key is looked up on the lesson itself, and the text is trimmed.
    QTest::newRow("videoId on the lesson") << R"({"videoId": " abc "})" << "abc" << 0 << 0 << QStringList();
    QTest::newRow("videoId of blanks") << R"({"media": {"videoId": "   "}})" << "-" << 0 << 0 << QStringList();
    QTest::newRow("videoId a number") << R"({"media": {"videoId": 12}})" << "-" << 0 << 0 << QStringList();
    // When both places have the key, the one inside media wins.
    QTest::newRow("media first") << R"({"videoId": "lesson", "media": {"videoId": "media"}})" << "media" << 0 << 0
                                 << QStringList();
    // Surrounding blanks and letter case don't matter, and the next row shows that the form with a
    // hyphen means the same.
    QTest::newRow("ZYVHOSTED in capitals") << R"({"media": {"source": "  ZYVHOSTED "}})" << "-" << 1 << 0
                                           << QStringList();
    QTest::newRow("zyv-hosted") << R"({"source": "zyv-hosted"})" << "-" << 1 << 0 << QStringList();
    QTest::newRow("mediaSource external") << R"({"mediaSource": "external"})" << "-" << 2 << 0 << QStringList();
    QTest::newRow("unknown source") << R"({"media": {"source": "vimeo"}})" << "-" << 0 << 0 << QStringList();
    QTest::newRow("download") << R"({"media": {"cachePolicy": "Download"}})" << "-" << 0 << 2 << QStringList();
    QTest::newRow("cache-allowed") << R"({"cachePolicy": "cache-allowed"})" << "-" << 0 << 1 << QStringList();
    QTest::newRow("policy a number") << R"({"cachePolicy": 1})" << "-" << 0 << 0 << QStringList();
    // Ids are trimmed, blank ones are dropped and the number 3 becomes "3". A number as videoId,
    // by contrast, counts as absent.
    QTest::newRow("caption ids") << R"({"media": {"captionResourceIds": [" a ", "", 3, "  "]}})" << "-" << 0 << 0
                                 << QStringList{"a", "3"};
    // A single text isn't taken as a list of one.
    QTest::newRow("caption ids not a list") << R"({"captionResourceIds": "a"})" << "-" << 0 << 0 << QStringList();
}

void TestCourseModels::mediaLookup()
{
    QFETCH(QString, lesson);
    QFETCH(QString, videoId);
    QFETCH(int, source);
    QFETCH(int, cachePolicy);
    QFETCH(QStringList, captions);
    const auto media = LearnMediaMetadata::fromLessonJson(jsonutil::parse(lesson));
    // "-" stands for an absent id, so no row can use it as a real one.
    QCOMPARE(media.videoId.value_or(QStringLiteral("-")), videoId);
    QCOMPARE(media.hasVideo(), videoId != u"-");
    // The casts tie the rows to the order of the enumerators, so adding one anywhere but at the
    // end shifts the expected numbers.
    QCOMPARE(int(media.source), source);
    QCOMPARE(int(media.cachePolicy), cachePolicy);
    QCOMPARE(media.captionResourceIds, captions);
}

// The value is raw JSON with its own quotes, which lets a row pass a number as well as a text.
void TestCourseModels::dates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("instant");   // empty: absent
    QTest::newRow("date-time") << R"("2024-03-01T10:00:00Z")" << "2024-03-01T10:00:00.000Z";
    // 12:00 at two hours ahead of UTC is 10:00 UTC, the same instant as in the row above.
    QTest::newRow("with an offset") << R"("2024-03-01T12:00:00+02:00")" << "2024-03-01T10:00:00.000Z";
    // A date without a time means midnight UTC.
    QTest::newRow("date only") << R"("2024-03-01")" << "2024-03-01T00:00:00.000Z";
    // An hour out of range gives no date; it isn't carried over into later days.
    QTest::newRow("hour 99") << R"("2024-03-01T99:00:00Z")" << "";
    QTest::newRow("a number") << "20240301" << "";
    QTest::newRow("blank") << R"("  ")" << "";
}

void TestCourseModels::dates()
{
    QFETCH(QString, value);
    QFETCH(QString, instant);
    // The row's value is pasted unquoted into a lesson that has its two required keys, so a bad
    // date is the only thing that could go wrong.
    const auto lesson = LessonMetadata::fromJson(jsonutil::parse(QStringLiteral("{\"id\": \"l\", \"title\": \"T\", \"publishedAt\": ") + value + QLatin1Char('}')));
    QCOMPARE(lesson.publishedAt ? lesson.publishedAt->toIso() : QString(), instant);
}

// The file gives b, a, z. Lesson z has no order and so counts as 0, which puts it before a (1) and
// b (2).
void TestCourseModels::lessonsSortByOrder()
{
    const auto pack = CoursePack::fromJson(doc(R"({"courses": [{"id": "c", "title": "C", "playlistUrl": "p",
        "lessons": [{"id": "b", "title": "B", "order": 2}, {"id": "a", "title": "A", "order": 1}, {"id": "z", "title": "Z"}]}]})"));
    QCOMPARE(pack.courses.size(), size_t(1));
    QStringList ids;
    for (const auto& lesson : pack.courses[0].lessons)
        ids << lesson.id;
    QCOMPARE(ids, (QStringList{"z", "a", "b"}));
}

// The label gives completed lessons over all lessons of the course, and adds the active ones when
// there are some.
void TestCourseModels::courseProgress_data()
{
    QTest::addColumn<QStringList>("lessons");
    QTest::addColumn<QStringList>("records");   // "id=name"
    QTest::addColumn<QString>("label");
    // A record for a lesson that the course doesn't have can't start it, and an empty course gets
    // a label without a fraction.
    QTest::newRow("no lessons") << QStringList() << QStringList{"a=completed"} << "Not started - no lessons";
    QTest::newRow("one of three completed") << QStringList{"a", "b", "c"} << QStringList{"a=completed"}
                                            << "In progress - 1/3 complete";
    // One active lesson is enough to put the course in progress, though 0 of 1 is complete.
    QTest::newRow("only lesson started") << QStringList{"a"} << QStringList{"a=inProgress"}
                                         << "In progress - 0/1 complete - 1 active";
    QTest::newRow("all completed") << QStringList{"a", "b"} << QStringList{"a=completed", "b=completed"}
                                   << "Completed - 2/2 complete";
    // x isn't a lesson of this course, so its completed record doesn't count.
    QTest::newRow("other lessons ignored") << QStringList{"a"} << QStringList{"x=completed", "a=notStarted"}
                                           << "Not started - 0/1 complete";
    // a and b are completed and c is active, which gives 2/5 and 1 active. d and e have no record
    // and count as not started.
    QTest::newRow("mixed") << QStringList{"a", "b", "c", "d", "e"}
                           << QStringList{"a=completed", "b=completed", "c=inProgress"}
                           << "In progress - 2/5 complete - 1 active";
}

void TestCourseModels::courseProgress()
{
    QFETCH(QStringList, lessons);
    QFETCH(QStringList, records);
    QFETCH(QString, label);
    CourseMetadata course;
    for (const auto& id : lessons) {
        LessonMetadata lesson;
        lesson.id = id;
        course.lessons.push_back(lesson);
    }
    LessonProgressMap map;
    // Splits at the first "=", so "a=completed" becomes the key "a" and the name "completed".
    for (const auto& record : records)
        map.insert(record.section(u'=', 0, 0), lessonProgressFromName(record.section(u'=', 1)));
    QCOMPARE(learnerCourseProgress(course, map).compactLabel(), label);
}

void TestCourseModels::progressNames()
{
    QCOMPARE(lessonProgressFromName(QStringLiteral("completed")), LessonProgress::completed);
    QCOMPARE(lessonProgressFromName(QStringLiteral("inProgress")), LessonProgress::inProgress);
    // Names are matched with their exact case. A name that isn't known falls back to notStarted
    // instead of failing.
    QCOMPARE(lessonProgressFromName(QStringLiteral("Completed")), LessonProgress::notStarted);
    QCOMPARE(lessonProgressFromName(QString()), LessonProgress::notStarted);
    // The names must survive being written and read back. The label shown to the learner is
    // separate: inProgress is shown as "Started".
    for (auto p : {LessonProgress::notStarted, LessonProgress::inProgress, LessonProgress::completed})
        QCOMPARE(lessonProgressFromName(lessonProgressName(p)), p);
    QCOMPARE(lessonProgressLabel(LessonProgress::inProgress), QStringLiteral("Started"));
}

void TestCourseModels::sorting()
{
    const auto day = [](const char* iso) { return UtcTime::parse(QString::fromUtf8(iso)); };
    std::vector<CourseMetadata> courses{
        courseWith("done", "A done", {"d1"}),
        courseWith("undated-b", "Beta", {"u1"}),
        courseWith("undated-a", "Alpha", {"u2"}),
        courseWith("dated", "Zeta", {"z1"}, day("2024-01-01T00:00:00Z")),
        courseWith("newer", "Zeta", {"n1"}, day("2024-01-01T03:00:00+05:00")),   // earlier instant
        courseWith("started", "Omega", {"s1", "s2"}),
        courseWith("same-title-b", "Alpha", {"t2"}),
    };
    const auto unsortedIds = idsOf(courses);
    // s1 is one of two lessons, so "started" is in progress; d1 is the only lesson of "done", so
    // that course is completed.
    const LessonProgressMap map{{"d1", LessonProgress::completed}, {"s1", LessonProgress::completed}};
    const auto sorted = sortLearnerCourses(courses, map);
    // The course in progress comes first and the completed one last. Between them the later date
    // leads: 03:00 at +05:00 is 22:00 UTC of the day before, so "newer" follows "dated". Undated
    // courses come next, by title, and of the two named "Alpha" same-title-b precedes undated-a,
    // although the input has them the other way round.
    QCOMPARE(idsOf(sorted), (QStringList{"started", "dated", "newer", "same-title-b", "undated-a", "undated-b", "done"}));
    // The caller's list must keep its order; the sorted courses are a separate result.
    QCOMPARE(idsOf(courses), unsortedIds);
}

void TestCourseModels::dateSortValue()
{
    auto course = courseWith("c", "C", {"a", "b"});
    // Neither the course nor a lesson has a date here, so the fixed fallback is used.
    QCOMPARE(course.dateSortValue(), CourseMetadata::legacyDateSortFallback());
    course.lessons[0].publishedAt = UtcTime::parse(QStringLiteral("2024-05-01T00:00:00Z"));
    course.lessons[1].publishedAt = UtcTime::parse(QStringLiteral("2023-05-01T00:00:00Z"));
    // Without a date of its own the course takes the earliest of its lessons' dates, 2023 and not
    // 2024.
    QCOMPARE(course.dateSortValue().toIso(), QStringLiteral("2023-05-01T00:00:00.000Z"));
    course.publishedAt = UtcTime::parse(QStringLiteral("2025-01-01T00:00:00Z"));
    // The course's own date wins over the lessons' dates, even though it is later than both.
    QCOMPARE(course.dateSortValue().toIso(), QStringLiteral("2025-01-01T00:00:00.000Z"));
}

ZYV_TEST_MAIN(TestCourseModels)
} // namespace tst_course_models
#include "tst_course_models.moc"
