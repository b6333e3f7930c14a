#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

using namespace zyv;

namespace {

QString dataFile(const QString& relative)
{
    return qEnvironmentVariable("ZYV_DATA_DIR") + u'/' + relative;
}

} // namespace

class TestCoursePackAsset : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(dataFile(kCoursePackAssetKey)) || !QFileInfo::exists(dataFile(QStringLiteral("assets/db/zyv.sqlite"))))
            QSKIP("the course pack or the real corpus is not built (scripts/build-corpus)");
        QFile file(dataFile(kCoursePackAssetKey));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_document = jsonutil::parse(file.readAll());
        m_pack = CoursePack::fromJson(m_document);   // strict: throws on any wrong type
    }

    void countsAndOrder()
    {
        const QList<QPair<QString, int>> expected{{"app-essentials", 15}, {"genesis-1-3-read-along", 14},
                                                  {"john-1-3-read-along", 6}, {"hebrew-first-100-words", 10},
                                                  {"greek-first-100-words", 10}};
        QCOMPARE(int(m_pack.courses.size()), expected.size());
        QSet<QString> lessonIds;
        int lessons = 0;
        for (int i = 0; i < expected.size(); ++i) {
            const auto& course = m_pack.courses[size_t(i)];
            QCOMPARE(course.id, expected[i].first);
            QCOMPARE(int(course.lessons.size()), expected[i].second);
            for (int n = 0; n < int(course.lessons.size()); ++n) {
                const auto& lesson = course.lessons[size_t(n)];
                QCOMPARE(lesson.order, n + 1);
                QVERIFY2(!lesson.media.hasVideo(), qPrintable(lesson.id));   // no video service here
                QVERIFY(!lesson.title.trimmed().isEmpty() && !lesson.description.trimmed().isEmpty());
                lessonIds.insert(lesson.id);
                ++lessons;
            }
        }
        QCOMPARE(lessons, 55);
        QCOMPARE(lessonIds.size(), 55);
        const auto& essentials = m_pack.courses[0].lessons;
        QCOMPARE(essentials[0].id, QStringLiteral("first-look"));
        QCOMPARE(essentials[1].id, QStringLiteral("learn-lessons"));
        QCOMPARE(essentials[2].id, QStringLiteral("maps-and-timeline"));
        QCOMPARE(essentials[3].linkTargets, QStringList{QStringLiteral("zyv://game/razezu/how-to-play")});
        QCOMPARE(m_pack.courses[1].lessons[0].description,
                 QStringLiteral("In the beginning, God created the heavens and the earth."));
        QVERIFY(m_pack.courses[3].lessons[0].description.startsWith(QStringLiteral("H853 (object marker); H3068 Yahweh")));
        QCOMPARE(m_pack.courses[4].lessons[0].linkTargets.first(), QStringLiteral("zyv://strongs/G3588"));
    }

    // Every link in the file survives the reader (it resolves) and names a verse or key of the corpus.
    void linksResolveOnTheCorpus()
    {
        auto db = sql::Database::open(dataFile(QStringLiteral("assets/db/zyv.sqlite")), {sql::OpenMode::ReadOnly});
        int checked = 0;
        for (size_t c = 0; c < m_pack.courses.size(); ++c) {
            const auto& rawLessons = m_document["courses"][c]["lessons"];
            for (size_t l = 0; l < m_pack.courses[c].lessons.size(); ++l) {
                const auto& lesson = m_pack.courses[c].lessons[l];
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
                        QVERIFY2(link.startsWith(u"zyv://game/"), qPrintable(link));
                    }
                    ++checked;
                }
            }
        }
        QCOMPARE(checked, 12 + 14 + 6 + 200);
    }

private:
    json m_document;
    CoursePack m_pack;
};

ZYV_TEST_MAIN(TestCoursePackAsset)
#include "tst_course_pack_asset.moc"
