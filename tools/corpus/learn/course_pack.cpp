#include "learn/course_pack.h"

#include "platform/json/json.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace zyv::corpus {

namespace {

json readCoursePackJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return jsonutil::parse(file.readAll());
}

std::string coursePackText(const json& object, const char* key)
{
    if (!object.contains(key) || !object[key].is_string())
        throw std::runtime_error(std::string("course outline: \"") + key + "\" must be a text");
    return object[key].get<std::string>();
}

json packLesson(const std::string& courseId, const std::string& id, const std::string& title,
                const std::string& description, int order, const json& links)
{
    return {{"id", id}, {"courseId", courseId}, {"title", title}, {"description", description},
            {"order", order}, {"linkTargets", links}};
}

json packCourse(const json& outline, json lessons)
{
    return {{"id", coursePackText(outline, "id")},
            {"title", coursePackText(outline, "title")},
            {"description", coursePackText(outline, "description")},
            {"playlistUrl", ""},
            {"lessons", std::move(lessons)}};
}

json tutorialLessons(const json& outline)
{
    const std::string courseId = coursePackText(outline, "id");
    json lessons = json::array();
    int order = 0;
    for (const auto& tutorial : outline.at("tutorials"))
        lessons.push_back(packLesson(courseId, coursePackText(tutorial, "id"), coursePackText(tutorial, "title"),
                                     coursePackText(tutorial, "description"), ++order, json::array()));
    const json& games = outline.at("gameTutorial");
    for (const auto& game : outline.at("games")) {
        const std::string id = coursePackText(game, "id");
        lessons.push_back(packLesson(courseId, id + "-how-to-play", coursePackText(games, "titlePrefix") + coursePackText(game, "title"),
                                     coursePackText(games, "description"), ++order,
                                     json::array({"zyv://game/" + id + "/how-to-play"})));
    }
    return lessons;
}

std::string verseRange(const std::string& book, int c1, int v1, int c2, int v2)
{
    std::string text = book + " " + std::to_string(c1) + ":" + std::to_string(v1);
    if (c1 == c2 && v1 == v2)
        return text;
    if (c1 == c2)
        return text + "-" + std::to_string(v2);
    return text + "-" + std::to_string(c2) + ":" + std::to_string(v2);
}

// A lesson per section heading of the chapters, and one for each chapter without a heading of its
// own, described by the chapter's first WEB verse.
json readAlongLessons(const json& outline, const json& headings, sql::Database& corpus)
{
    const std::string courseId = coursePackText(outline, "id");
    const int bookId = outline.at("bookId").get<int>();
    const std::string book = coursePackText(outline, "bookName");
    const int first = outline.at("firstChapter").get<int>();
    const int last = outline.at("lastChapter").get<int>();
    json lessons = json::array();
    int order = 0;
    for (int chapter = first; chapter <= last; ++chapter) {
        bool headed = false;
        for (const auto& h : headings) {
            if (h.at("bookId").get<int>() != bookId || h.at("startChapter").get<int>() != chapter)
                continue;
            headed = true;
            const int v1 = h.at("startVerse").get<int>();
            const std::string link = "zyv://verse/" + std::to_string(bookId) + "/" + std::to_string(chapter) + "/" + std::to_string(v1);
            lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(chapter) + "-" + std::to_string(v1),
                                         coursePackText(h, "heading"),
                                         verseRange(book, chapter, v1, h.at("endChapter").get<int>(), h.at("endVerse").get<int>()),
                                         ++order, json::array({link})));
        }
        if (headed)
            continue;
        const auto rows = corpus.query(QStringLiteral("SELECT web_text FROM bible_verses WHERE book_id = ? AND chapter = ? "
                                                      "ORDER BY verse LIMIT 1"),
                                       {sql::Value(bookId), sql::Value(chapter)});
        if (rows.empty())
            throw std::runtime_error("course pack: no verse in " + book + " " + std::to_string(chapter));
        const std::string link = "zyv://verse/" + std::to_string(bookId) + "/" + std::to_string(chapter) + "/1";
        lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(chapter) + "-1",
                                     book + " " + std::to_string(chapter),
                                     rows.front().text(QStringLiteral("web_text")).toStdString(), ++order,
                                     json::array({link})));
    }
    // Headings come in book order already; chapters without one are placed in theirs.
    return lessons;
}

json frequentWordLessons(const json& outline, sql::Database& corpus)
{
    const std::string courseId = coursePackText(outline, "id");
    const auto rows = corpus.query(QStringLiteral("SELECT strongs_key, gloss FROM strongs_summary WHERE corpus_id = ? "
                                                  "ORDER BY total_frequency DESC, strongs_key LIMIT 100"),
                                   {sql::Value(outline.at("corpusId").get<int>())});
    if (rows.size() < 100)
        throw std::runtime_error("course pack: fewer than 100 keys for " + courseId);
    json lessons = json::array();
    for (int lesson = 0; lesson < 10; ++lesson) {
        json links = json::array();
        std::string line;
        for (int i = lesson * 10; i < lesson * 10 + 10; ++i) {
            const QString key = rows[size_t(i)].text(QStringLiteral("strongs_key"));
            const QString gloss = rows[size_t(i)].optText(QStringLiteral("gloss")).value_or(QString()).trimmed();
            links.push_back("zyv://strongs/" + key.toStdString());
            if (!line.empty())
                line += "; ";
            line += key.toStdString() + (gloss.isEmpty() ? std::string() : " " + gloss.toStdString());
        }
        const int from = lesson * 10 + 1;
        lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(lesson + 1),
                                     coursePackText(outline, "lessonTitlePrefix") + std::to_string(from) + "-" +
                                         std::to_string(from + 9),
                                     line, lesson + 1, links));
    }
    return lessons;
}

} // namespace

CoursePackCounts writeCoursePack(const QString& corpusPath, const QString& headingsPath, const QString& outlinePath,
                                 const QString& outputPath)
{
    const json outline = readCoursePackJsonFile(outlinePath);
    const json headings = readCoursePackJsonFile(headingsPath).at("headings");
    auto corpus = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    json courses = json::array();
    CoursePackCounts counts;
    for (const auto& course : outline.at("courses")) {
        const std::string kind = coursePackText(course, "kind");
        json lessons;
        if (kind == "tutorials")
            lessons = tutorialLessons(course);
        else if (kind == "readAlong")
            lessons = readAlongLessons(course, headings, *corpus);
        else if (kind == "frequentWords")
            lessons = frequentWordLessons(course, *corpus);
        else
            throw std::runtime_error("course outline: unknown kind " + kind);
        counts.lessons += int(lessons.size());
        ++counts.courses;
        courses.push_back(packCourse(course, std::move(lessons)));
    }
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + outputPath).toStdString());
    file.write(jsonutil::pretty(json{{"schemaVersion", 1}, {"courses", courses}}));
    if (!file.commit())
        throw std::runtime_error(("cannot write " + outputPath).toStdString());
    return counts;
}

} // namespace zyv::corpus
