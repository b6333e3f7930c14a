/*
 * Checks the built course pack against the real corpus database, both found through ZYV_DATA_DIR,
 * and skips when either is absent. The set-up reads the pack once and keeps it both as raw JSON
 * and as typed courses, which the cases share and don't change. They check its size and order,
 * look up its links in the corpus, and follow the tutorial and how-to-play lookups to the lessons
 * they should open. Expected counts and ids are written out, so a change to the pack's content has
 * to be matched here.
 */
#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/play/game_flow/game_how_to_play.h"
#include "shared/widgets/tutorial_help_button.h"
#include "support/task_runner.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Returns a pointer into the caller's courses, valid as long as that list is neither changed nor
// destroyed. Null means either that no route was found or that the route names a lesson the pack
// doesn't have.
const LessonMetadata* lessonOf(const std::vector<CourseMetadata>& courses, const std::optional<LessonRouteArgs>& args)
{
    if (!args)
        return nullptr;
    for (const auto& course : courses)
        if (course.id == args->courseId)
            for (const auto& lesson : course.lessons)
                if (lesson.id == args->lessonId)
                    return &lesson;
    return nullptr;
}

QStringList headings(const LessonMetadata& lesson)
{
    QStringList out;
    for (const auto& section : lesson.sections)
        out << section.heading;
    return out;
}

// Without the variable the path begins at "/", so the files aren't found there and the set-up
// skips.
QString dataFile(const QString& relative)
{
    return qEnvironmentVariable("ZYV_DATA_DIR") + u'/' + relative;
}

} // namespace

class TestCoursePackAsset : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. A skip here skips them all, so they can rely on the pack
    // being loaded.
    void initTestCase()
    {
        if (!QFileInfo::exists(dataFile(kCoursePackAssetKey)) || !QFileInfo::exists(dataFile(QStringLiteral("assets/db/zyv.sqlite"))))
            QSKIP("the course pack or the real corpus is not built (scripts/build-corpus)");
        QFile file(dataFile(kCoursePackAssetKey));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw document is kept beside the typed pack, because the reader drops links it can't
        // resolve and the loss shows only by comparing the two.
        m_document = jsonutil::parse(file.readAll());
        m_pack = CoursePack::fromJson(m_document);   // strict: throws on any wrong type
    }

    void countsAndOrder()
    {
        // Course ids in their expected order with the number of lessons: 23 + 14 + 6 + 10 + 10 =
        // 63.
        const QList<QPair<QString, int>> expected{{"app-essentials", 23}, {"genesis-1-3-read-along", 14},
                                                  {"john-1-3-read-along", 6}, {"hebrew-first-100-words", 10},
                                                  {"greek-first-100-words", 10}};
        // A failed comparison leaves the function, so the loop below can't index past the end of a
        // shorter pack.
        QCOMPARE(int(m_pack.courses.size()), expected.size());
        QSet<QString> lessonIds;
        int lessons = 0;
        for (int i = 0; i < expected.size(); ++i) {
            const auto& course = m_pack.courses[size_t(i)];
            QCOMPARE(course.id, expected[i].first);
            QCOMPARE(int(course.lessons.size()), expected[i].second);
            for (int n = 0; n < int(course.lessons.size()); ++n) {
                const auto& lesson = course.lessons[size_t(n)];
                // Orders start at 1 in each course and have no gaps or repeats.
                QCOMPARE(lesson.order, n + 1);
                QVERIFY2(!lesson.media.hasVideo(), qPrintable(lesson.id));   // no video service here
                QVERIFY(!lesson.title.trimmed().isEmpty() && !lesson.description.trimmed().isEmpty());
                lessonIds.insert(lesson.id);
                ++lessons;
            }
        }
        QCOMPARE(lessons, 63);
        // The set holds as many ids as there are lessons, so no id is used twice, not even in two
        // different courses.
        QCOMPARE(lessonIds.size(), 63);
        // The positions are fixed as well as the ids; a lesson inserted at the front would shift
        // those after it.
        const auto& essentials = m_pack.courses[0].lessons;
        QCOMPARE(essentials[0].id, QStringLiteral("first-look"));
        QCOMPARE(essentials[1].id, QStringLiteral("learn-lessons"));
        QCOMPARE(essentials[2].id, QStringLiteral("maps-and-timeline"));
        QCOMPARE(essentials[3].id, QStringLiteral("read-a-passage"));
        QCOMPARE(essentials[11].linkTargets, QStringList{QStringLiteral("zyv://game/razezu/how-to-play")});
        QCOMPARE(m_pack.courses[1].lessons[0].description,
                 QStringLiteral("In the beginning, God created the heavens and the earth."));
        QVERIFY(m_pack.courses[3].lessons[0].description.startsWith(QStringLiteral("אֵת, יהוה")));
        QCOMPARE(m_pack.courses[4].lessons[0].linkTargets.first(), QStringLiteral("zyv://strongs/G3588"));
    }

    // Every link in the file survives the reader (it resolves) and names a verse or key of the corpus.
    void linksResolveOnTheCorpus()
    {
        auto db = sql::Database::open(dataFile(QStringLiteral("assets/db/zyv.sqlite")), {sql::OpenMode::ReadOnly});
        int checked = 0;
        for (size_t c = 0; c < m_pack.courses.size(); ++c) {
            // Raw and typed lessons are paired by index. The reader sorts lessons by order, so
            // this relies on the file listing them in that order already.
            const auto& rawLessons = m_document["courses"][c]["lessons"];
            for (size_t l = 0; l < m_pack.courses[c].lessons.size(); ++l) {
                const auto& lesson = m_pack.courses[c].lessons[l];
                // Equal counts mean that the reader dropped none of the lesson's links.
                QCOMPARE(size_t(lesson.linkTargets.size()), rawLessons[l]["linkTargets"].size());
                for (const auto& link : lesson.linkTargets) {
                    const auto target = AppLinkResolver::instance().resolve(link);
                    QVERIFY2(target, qPrintable(link));
                    if (link.startsWith(u"zyv://strongs/")) {
                        const auto rows = db->query(QStringLiteral("SELECT 1 FROM strongs_summary WHERE strongs_key = ?"),
                                                    {link.mid(14)});
                        QVERIFY2(!rows.empty(), qPrintable(link));
                    } else if (link.startsWith(u"zyv://verse/")) {
                        const auto parts = link.mid(12).split(u'/');
                        const auto rows = db->query(
                            QStringLiteral("SELECT 1 FROM bible_verses WHERE book_id = ? AND chapter = ? AND verse = ?"),
                            {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()});
                        QVERIFY2(!rows.empty(), qPrintable(link));
                    } else {
                        // Games have no row to look up here, so for them resolving is the whole
                        // check. A link of any other kind fails.
                        QVERIFY2(link.startsWith(u"zyv://game/"), qPrintable(link));
                    }
                    ++checked;
                }
            }
        }
        // 232 links in all. The total keeps the loops from passing when they found little or
        // nothing to check; 200 matches the two courses of a hundred words.
        QCOMPARE(checked, 12 + 14 + 6 + 200);
    }

    // "?" on Home, the Reader's tutorial, Learn's and the map's: each opens a lesson of its own.
    void tutorialsOpen_data()
    {
        QTest::addColumn<QString>("id");
        for (const char* id : {"first-look", "learn-lessons", "maps-and-timeline", "read-a-passage", "first-focus-game",
                                "focus-settings", "first-deck", "lexicon-search-and-notes", "zidiz-verse-mode", "forms-explorer",
                                "comfortable-settings"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void tutorialsOpen()
    {
        QFETCH(QString, id);
        // The catalogue finds the route and the lesson is then looked up in the pack loaded by the
        // set-up. Both read the same file, so a route to a lesson that isn't there gives null.
        const auto* lesson = lessonOf(m_pack.courses, runTask(findTutorialLesson(m_catalog, id)));
        QVERIFY(lesson);
        QVERIFY(lesson->sections.size() >= 2);
        // A heading with nothing under it fails; steps, paragraphs or links are each enough.
        for (const auto& section : lesson->sections)
            QVERIFY2(!section.steps.isEmpty() || !section.paragraphs.isEmpty() || !section.links.isEmpty(),
                     qPrintable(section.heading));
    }

    // "How to Play" of each game the pack teaches opens its lesson: rules, controls, points, modes.
    void howToPlay_data()
    {
        // The ids are given to the route lookup and also end the game link that the lesson must
        // carry.
        QTest::addColumn<QString>("game");
        for (const char* id : {"razezu", "rizuz", "ruror", "ruzod", "translit", "vedorar", "veraved", "versus", "viri",
                               "vivevi", "zidiz", "zozidivadi"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void howToPlay()
    {
        QFETCH(QString, game);
        const auto* lesson = lessonOf(m_pack.courses, runTask(findGameHowToPlayRoute(m_catalog, game)));
        QVERIFY(lesson);
        // The exact list of headings comes first because the checks below reach the sections by
        // index: 1 is the round, 2 the controls, 3 the points and 5 the link.
        QCOMPARE(headings(*lesson), (QStringList{QStringLiteral("The game"), QStringLiteral("A round, step by step"),
                                                 QStringLiteral("Controls"), QStringLiteral("Points"),
                                                 QStringLiteral("Play and study"), QStringLiteral("Play it")}));
        QVERIFY(lesson->sections[1].steps.size() >= 2);
        QVERIFY(!lesson->sections[2].steps.isEmpty());
        // The paragraphs are joined so that the phrase may stand in any of them.
        QVERIFY(lesson->sections[3].paragraphs.join(u' ').contains(QStringLiteral(" points in play")));
        // The last section holds one link, back to the game the lesson explains.
        QCOMPARE(lesson->sections[5].links, QStringList{QStringLiteral("zyv://game/") + game});
    }

    // A word lesson shows each word, not a line of numbers: script, sound, meaning, frequency and
    // a verse it stands in, with the way to practise them.
    void wordLessons()
    {
        // Found by id and not by position, so this case doesn't depend on the order of the
        // courses.
        const CourseMetadata* hebrew = nullptr;
        for (const auto& course : m_pack.courses)
            if (course.id == QStringLiteral("hebrew-first-100-words"))
                hebrew = &course;
        QVERIFY(hebrew);
        QCOMPARE(hebrew->lessons.size(), size_t(10));
        const LessonMetadata& first = hebrew->lessons.front();
        QVERIFY(first.isPublished());
        QCOMPARE(first.sections.size(), size_t(1));
        const LessonSection& words = first.sections.front();
        QCOMPARE(words.words.size(), size_t(10));
        QCOMPARE(words.practiseLabel, QStringLiteral("Practise these words"));
        for (const LessonWord& word : words.words) {
            QVERIFY2(!word.original.isEmpty() && !word.transliteration.isEmpty() && !word.gloss.isEmpty(),
                     qPrintable(word.strongsKey));
            // The frequency is optional, so its presence is tested before its value. Each word of
            // this first lesson must occur more than 100 times.
            QVERIFY(word.frequency && *word.frequency > 100);
            // The link must be present and also resolve, since a word is shown with a verse it
            // stands in.
            QVERIFY2(word.verseLink && AppLinkResolver::instance().resolve(*word.verseLink), qPrintable(word.strongsKey));
            QVERIFY(!word.verseText.isEmpty());
        }
        // The most frequent word of the Hebrew Bible stands first in its first verse.
        QCOMPARE(words.words.front().strongsKey, QStringLiteral("H853"));
        // The loop above has already shown that each word has a verse link, so it can be
        // dereferenced here.
        QCOMPARE(*words.words.front().verseLink, QStringLiteral("zyv://verse/1/1/1"));
        // The description is text for the learner, so the key that identifies the word must not
        // appear in it.
        QVERIFY(!first.description.contains(QStringLiteral("H853")));
    }
private:
    // Filled by the set-up and only read afterwards.
    json m_document;
    CoursePack m_pack;
    // Built with the test object, before the set-up has checked that the file exists. It is given
    // just the path, and the lookups in the cases go through it.
    SeedCourseCatalogRepository m_catalog{dataFile(kCoursePackAssetKey)};
};

ZYV_TEST_MAIN(TestCoursePackAsset)
#include "tst_course_pack_asset.moc"
