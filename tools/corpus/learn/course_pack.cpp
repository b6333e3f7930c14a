/*
 * Builds one JSON pack of courses from an authored outline, a list of section headings and a
 * corpus database opened read-only. writeCoursePack picks a lesson builder by the course's kind;
 * the builders number their lessons from 1 and shape them with packLesson, and packCourse wraps
 * the result. Required texts go through coursePackText, which throws, so an incomplete outline
 * stops the build. The output is opened only after the last course is built, so a failure in a
 * builder leaves an earlier pack as it was.
 */
#include "learn/course_pack.h"

#include "platform/json/json.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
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

// Accepts an empty string but no other type. The presence test must come first, because operator[]
// on a const object may not be given a key the object lacks.
std::string coursePackText(const json& object, const char* key)
{
    if (!object.contains(key) || !object[key].is_string())
        throw std::runtime_error(std::string("course outline: \"") + key + "\" must be a text");
    return object[key].get<std::string>();
}

// Empty sections are left out of the lesson instead of being written as an empty array, so whoever
// reads the pack must treat the field as optional.
json packLesson(const std::string& courseId, const std::string& id, const std::string& title,
                const std::string& description, int order, const json& links, json sections = json::array())
{
    json lesson = {{"id", id}, {"courseId", courseId}, {"title", title}, {"description", description},
                   {"order", order}, {"linkTargets", links}};
    if (!sections.empty())
        lesson["sections"] = std::move(sections);
    return lesson;
}

// The authored text of a lesson, as the outline gives it; a lesson that teaches must have one.
json authoredSections(const json& outline)
{
    // An empty list is refused like a missing one, since packLesson would drop it and the lesson
    // would go out without text.
    if (!outline.contains("sections") || !outline["sections"].is_array() || outline["sections"].empty())
        throw std::runtime_error("course outline: \"" + coursePackText(outline, "id") + "\" needs its \"sections\"");
    return outline["sections"];
}

std::string verseLink(int bookId, int chapter, int verse)
{
    return "zyv://verse/" + std::to_string(bookId) + "/" + std::to_string(chapter) + "/" + std::to_string(verse);
}

json packCourse(const json& outline, json lessons)
{
    return {{"id", coursePackText(outline, "id")},
            {"title", coursePackText(outline, "title")},
            {"description", coursePackText(outline, "description")},
            {"playlistUrl", ""},
            {"lessons", std::move(lessons)}};
}

// One running order covers both lists, so the game lessons follow the tutorials: after five
// tutorials the first game gets order 6. A game lesson takes its title prefix and description from
// "gameTutorial", and its own title and rules from its item in "games".
json tutorialLessons(const json& outline)
{
    const std::string courseId = coursePackText(outline, "id");
    json lessons = json::array();
    int order = 0;
    for (const auto& tutorial : outline.at("tutorials"))
        lessons.push_back(packLesson(courseId, coursePackText(tutorial, "id"), coursePackText(tutorial, "title"),
                                     coursePackText(tutorial, "description"), ++order, json::array(),
                                     authoredSections(tutorial)));
    const json& games = outline.at("gameTutorial");
    for (const auto& game : outline.at("games")) {
        const std::string id = coursePackText(game, "id");
        // The game's own rules, then what every game shares (its two modes), then the way in.
        json sections = authoredSections(game);
        // The sections are a copy of the authored ones, so what is added here stays in this lesson
        // and does not change the outline.
        sections.push_back(games.at("modes"));
        sections.push_back({{"heading", "Play it"}, {"links", json::array({"zyv://game/" + id})}});
        lessons.push_back(packLesson(courseId, id + "-how-to-play", coursePackText(games, "titlePrefix") + coursePackText(game, "title"),
                                     coursePackText(games, "description"), ++order,
                                     json::array({"zyv://game/" + id + "/how-to-play"}), std::move(sections)));
    }
    return lessons;
}

// Writes the shortest form of the range: 3:1 to 3:1 gives "3:1", 3:1 to 3:5 gives "3:1-5", and
// 3:20 to 4:2 gives "3:20-4:2".
std::string verseRange(const std::string& book, int c1, int v1, int c2, int v2)
{
    std::string text = book + " " + std::to_string(c1) + ":" + std::to_string(v1);
    if (c1 == c2 && v1 == v2)
        return text;
    if (c1 == c2)
        return text + "-" + std::to_string(v2);
    return text + "-" + std::to_string(c2) + ":" + std::to_string(v2);
}

// What a read-along lesson asks of the learner, and the way into the passage.
json readingSections(const json& outline, const std::string& passage, const std::string& link)
{
    return json::array({{{"heading", "Read " + passage},
                         {"steps", outline.at("readingSteps")},
                         {"links", json::array({link})}}});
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
        // A heading counts only for the chapter it starts in. If a passage runs from chapter 3
        // into 4 and no heading starts in 4, chapter 4 still gets a lesson of its own.
        bool headed = false;
        // The whole list is scanned for each chapter, so lessons follow the chapters, and within a
        // chapter the order of the headings file.
        for (const auto& h : headings) {
            if (h.at("bookId").get<int>() != bookId || h.at("startChapter").get<int>() != chapter)
                continue;
            headed = true;
            const int v1 = h.at("startVerse").get<int>();
            const std::string link = verseLink(bookId, chapter, v1);
            const std::string range = verseRange(book, chapter, v1, h.at("endChapter").get<int>(), h.at("endVerse").get<int>());
            // The id comes from the start chapter and verse, not from the order, so it holds when
            // other headings are added or removed. It is unique only while no two headings start
            // at the same verse.
            lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(chapter) + "-" + std::to_string(v1),
                                         coursePackText(h, "heading"), range, ++order, json::array({link}),
                                         readingSections(outline, range, link)));
        }
        if (headed)
            continue;
        const auto rows = corpus.query(QStringLiteral("SELECT web_text FROM bible_verses WHERE book_id = ? AND chapter = ? "
                                                      "ORDER BY verse LIMIT 1"),
                                       {sql::Value(bookId), sql::Value(chapter)});
        // A chapter number beyond the end of the book stops the build here instead of giving a
        // lesson without a description.
        if (rows.empty())
            throw std::runtime_error("course pack: no verse in " + book + " " + std::to_string(chapter));
        const std::string link = verseLink(bookId, chapter, 1);
        lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(chapter) + "-1",
                                     book + " " + std::to_string(chapter),
                                     rows.front().text(QStringLiteral("web_text")).toStdString(), ++order,
                                     json::array({link}), readingSections(outline, book + " " + std::to_string(chapter), link)));
    }
    // Headings come in book order already; chapters without one are placed in theirs.
    return lessons;
}

// Where a word first stands in the corpus's book order, with that verse's English text.
struct FirstVerse {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    std::string text;
};

// The left join keeps a word whose verse has no row in bible_verses; its place is returned with an
// empty text. Only a key that stands in no verse at all gives nullopt.
std::optional<FirstVerse> firstVerseOf(sql::Database& corpus, const QString& key)
{
    const auto rows = corpus.query(QStringLiteral("SELECT w.book_id, w.chapter, w.verse, v.web_text FROM verse_words w "
                                                  "LEFT JOIN bible_verses v ON v.book_id = w.book_id AND v.chapter = w.chapter "
                                                  "AND v.verse = w.verse WHERE w.strongs_key = ? "
                                                  "ORDER BY w.book_id, w.chapter, w.verse, w.word_num LIMIT 1"),
                                   {sql::Value(key)});
    if (rows.empty())
        return std::nullopt;
    const auto& row = rows.front();
    return FirstVerse{int(row.integer(QStringLiteral("book_id"))), int(row.integer(QStringLiteral("chapter"))),
                      int(row.integer(QStringLiteral("verse"))),
                      row.optText(QStringLiteral("web_text")).value_or(QString()).trimmed().toStdString()};
}

// Ten words a lesson: each in its script with its transliteration, gloss, frequency and the first
// verse it stands in, linked to the Lexicon and to that verse, and a deck to practise them.
json frequentWordLessons(const json& outline, sql::Database& corpus)
{
    const std::string courseId = coursePackText(outline, "id");
    // Keys of equal frequency are ordered by key, so a rebuild from the same data puts each word
    // in the same lesson.
    const auto rows = corpus.query(QStringLiteral("SELECT strongs_key, lemma, transliteration, gloss, total_frequency "
                                                  "FROM strongs_summary WHERE corpus_id = ? "
                                                  "ORDER BY total_frequency DESC, strongs_key LIMIT 100"),
                                   {sql::Value(outline.at("corpusId").get<int>())});
    // The loops below index rows 0 to 99 without a check of their own, so a shorter result must
    // stop here.
    if (rows.size() < 100)
        throw std::runtime_error("course pack: fewer than 100 keys for " + courseId);
    // A null column becomes an empty text, so a word without a transliteration or gloss is still
    // listed.
    const auto text = [](const sql::Row& row, const char* column) {
        return row.optText(QString::fromLatin1(column)).value_or(QString()).trimmed().toStdString();
    };
    json lessons = json::array();
    for (int lesson = 0; lesson < 10; ++lesson) {
        json links = json::array();
        json words = json::array();
        std::string line;
        // Lesson 0 takes rows 0 to 9 and is titled 1-10; lesson 9 takes rows 90 to 99 and is
        // titled 91-100.
        for (int i = lesson * 10; i < lesson * 10 + 10; ++i) {
            const sql::Row& row = rows[size_t(i)];
            const QString key = row.text(QStringLiteral("strongs_key"));
            links.push_back("zyv://strongs/" + key.toStdString());
            json word = {{"strongsKey", key.toStdString()},
                         {"original", text(row, "lemma")},
                         {"transliteration", text(row, "transliteration")},
                         {"gloss", text(row, "gloss")},
                         {"frequency", row.integer(QStringLiteral("total_frequency"))}};
            // Both verse fields are absent when the word stands in no verse; a link with an empty
            // text means the place is known but has no English.
            if (const auto verse = firstVerseOf(corpus, key)) {
                word["verseLink"] = verseLink(verse->bookId, verse->chapter, verse->verse);
                word["verseText"] = verse->text;
            }
            words.push_back(std::move(word));
            if (!line.empty())
                line += ", ";
            line += text(row, "lemma");
        }
        const int from = lesson * 10 + 1;
        json sections = json::array({{{"heading", "The words"},
                                      {"text", coursePackText(outline, "wordsIntro")},
                                      {"words", std::move(words)},
                                      {"practise", coursePackText(outline, "practiseLabel")}}});
        lessons.push_back(packLesson(courseId, courseId + "-" + std::to_string(lesson + 1),
                                     coursePackText(outline, "lessonTitlePrefix") + std::to_string(from) + "-" +
                                         std::to_string(from + 9),
                                     line, lesson + 1, links, std::move(sections)));
    }
    return lessons;
}

} // namespace

CoursePackCounts writeCoursePack(const QString& corpusPath, const QString& headingsPath, const QString& outlinePath,
                                 const QString& outputPath)
{
    const json outline = readCoursePackJsonFile(outlinePath);
    // The list is copied out of the parsed document, a temporary that is gone after this
    // statement; a reference to it would dangle.
    const json headings = readCoursePackJsonFile(headingsPath).at("headings");
    auto corpus = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    json courses = json::array();
    CoursePackCounts counts;
    for (const auto& course : outline.at("courses")) {
        // An unknown kind throws, so a course with a misspelt kind cannot drop out of the pack
        // unnoticed.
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
        // The count must be taken before the move below, which empties the lessons.
        counts.lessons += int(lessons.size());
        ++counts.courses;
        courses.push_back(packCourse(course, std::move(lessons)));
    }
    // The result is not checked here: a folder that could not be made shows as a failure to open
    // the file.
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the earlier pack whole. An error in write also makes commit fail, which is why only
    // commit is tested.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + outputPath).toStdString());
    file.write(jsonutil::pretty(json{{"schemaVersion", 1}, {"courses", courses}}));
    if (!file.commit())
        throw std::runtime_error(("cannot write " + outputPath).toStdString());
    return counts;
}

} // namespace zyv::corpus
