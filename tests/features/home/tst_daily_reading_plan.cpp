/*
 * Pins down the daily reading plan from the date to the chapter references: a date gives a day
 * number, the day number picks a passage from a CSV plan, and the parser turns that passage into
 * tokens, some of which carry a reference. The small tests feed these steps hand-written input,
 * and describe() flattens a token list into one string for comparison. shippedPlans then runs the
 * CSV reader and the parser over the bundled plans and, where the corpus database has been built,
 * checks the references against it.
 */
#include "features/home/reading_plan/daily_reading_plan.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

// Registers the enum as a Qt meta type for the `kind` column of shippedPlans_data and the QFETCH
// that reads it.
Q_DECLARE_METATYPE(ReadingPlanKind)

namespace {

// "Gen|_|1|_|2": book names as they are, separators as "_", chapters as "<n>@<label>".
QString describe(const std::vector<ReadingPlanPassageToken>& tokens)
{
    QStringList parts;
    for (const auto& t : tokens) {
        // A token with a reference becomes text@bookId/label, so chapter 2 of Genesis reads
        // "2@1/Gen 2:1". An empty token list joins to an empty string, which is what the skipped
        // passages below expect.
        if (t.reference)
            parts << QStringLiteral("%1@%2/%3").arg(t.text, QString::number(t.reference->bookId), t.reference->label);
        else
            parts << (t.text.trimmed().isEmpty() ? QStringLiteral("_") : t.text);
    }
    return parts.join(u'|');
}

} // namespace

class TestDailyReadingPlan : public QObject {
    Q_OBJECT
private slots:
    // The plan year starts on 29 September, so the day number depends on whether a 29 February
    // falls between that date and the one asked for.
    void dayNumbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("day");
        QTest::newRow("29 September") << QDate(2025, 9, 29) << 1;
        QTest::newRow("28 September, leap plan year") << QDate(2024, 9, 28) << 366;
        QTest::newRow("28 September") << QDate(2025, 9, 28) << 365;
        // Two days of September, 31 of October, 30 of November and 31 of December make 94, so 1
        // January is day 95.
        QTest::newRow("1 January") << QDate(2025, 1, 1) << 95;
        QTest::newRow("30 September") << QDate(2025, 9, 30) << 2;
    }
    void dayNumbers()
    {
        QFETCH(QDate, date);
        QFETCH(int, day);
        QCOMPARE(DailyReadingPlanRepository::dayNumberForDate(date), day);
    }

    void passages_data()
    {
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("unknown book skipped") << "Gen 1-3; Matt 1" << "Gen|_|1@1/Gen 1:1|_|2@1/Gen 2:1|_|3@1/Gen 3:1";
        QTest::newRow("chapters continue the book") << "Gen 1; 3" << "Gen|_|1@1/Gen 1:1|_|3@1/Gen 3:1";
        // Verses only help to find the chapter: the reference opens at verse 1, not at verse 5,
        // and the book name comes out in its short form.
        QTest::newRow("verse range in one chapter") << "1 Sam 3:5-20" << "1Sa|_|3@8/1Sa 3:1";
        QTest::newRow("Ps is no key") << "Ps 119" << "";
        QTest::newRow("Psa") << "Psa 119" << "Psa|_|119@27/Psa 119:1";
        QTest::newRow("whole name is no key") << "Obadiah" << "";
        QTest::newRow("book alone is chapter 1") << "Oba" << "Oba|_|1@18/Oba 1:1";
        QTest::newRow("repeats dropped") << "Gen 3, 2, 3-4" << "Gen|_|3@1/Gen 3:1|_|2@1/Gen 2:1|_|4@1/Gen 4:1";
        // The range runs from 3:5 to 4:2, so it touches chapters 3 and 4, and both become
        // references although neither is read whole.
        QTest::newRow("en dash, spaces, across chapters") << "Jhn 3:5 \u2013 4:2" << "Jhn|_|3@43/Jhn 3:1|_|4@43/Jhn 4:1";
        // An end before the start is ignored and the starting chapter stands alone.
        QTest::newRow("backwards range") << "Rev 5-3" << "Rev|_|5@66/Rev 5:1";
        QTest::newRow("alias") << "Jude" << "Jude|_|1@65/Jude 1:1";
        QTest::newRow("chapters before any book") << "3; Gen 2" << "Gen|_|2@1/Gen 2:1";
        // A book name followed by something unreadable yields no tokens at all, not even the book
        // name.
        QTest::newRow("nonsense part") << "Gen x" << "";
    }
    void passages()
    {
        QFETCH(QString, passage);
        QFETCH(QString, tokens);
        QCOMPARE(describe(ReadingPlanPassageParser::parse(passage)), tokens);
    }

    void csv()
    {
        // Packs the awkward cases into one text: a byte order mark, a doubled quote, a blank line,
        // a comma and a line break inside quotes, and a lone carriage return as row end. Four rows
        // remain, because the blank line is dropped and the final line break opens no further row.
        const auto rows = parseReadingPlanCsv(QStringLiteral("\uFEFFday,passage\r\n1,\"a\"\"b\"\r\n\n2,\"x, y\nz\"\r3 , Gen 2 \n"));
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(rows[0][0], QStringLiteral("day"));
        QCOMPARE(rows[1][1], QStringLiteral("a\"b"));
        QCOMPARE(rows[2][1], QStringLiteral("x, y\nz"));
        const auto days = readingPlanDays(QStringLiteral("day,passage\n1,Gen 1\n1,Gen 2\nx,Gen 3\n4,  \n"));
        // Of four data rows one day survives: the second row for day 1 replaces the first, "x" is
        // no day number, and the passage of day 4 is blank.
        QCOMPARE(days.size(), size_t(1));
        QCOMPARE(days.at(1), QStringLiteral("Gen 2"));
        QVERIFY(readingPlanDays(QStringLiteral("day,passage\n")).empty());
        QVERIFY(readingPlanDays(QString()).empty());
    }

    void preference()
    {
        QCOMPARE(readingPlanKindFromPreference(QStringLiteral("topical")), ReadingPlanKind::topical);
        // The stored value is matched with its case, so "Topical" counts as unknown and falls back
        // to chronological, as a missing preference does.
        QCOMPARE(readingPlanKindFromPreference(QStringLiteral("Topical")), ReadingPlanKind::chronological);
        QCOMPARE(readingPlanKindFromPreference(std::nullopt), ReadingPlanKind::chronological);
        QCOMPARE(readingPlanAssetPath(ReadingPlanKind::topical), QStringLiteral("Data/reading_plans/topical.csv"));
    }

    void readings()
    {
        QString text = QStringLiteral("day,passage\n95,Gen 1-2\n");
        // The loader ignores the path and returns the text above, in which only day 95 (1 January)
        // has a row. The next day therefore gives an empty result rather than an error.
        DailyReadingPlanRepository repository([&](const QString&) { return text; });
        const auto plan = runTask(repository.readingForDate(QDate(2025, 1, 1), ReadingPlanKind::chronological));
        QVERIFY(plan);
        QCOMPARE(plan->day, 95);
        // "Gen 1-2" makes five tokens: the book, a separator, chapter 1, a separator and chapter
        // 2.
        QCOMPARE(plan->tokens.size(), size_t(5));
        QVERIFY(!runTask(repository.readingForDate(QDate(2025, 1, 2), ReadingPlanKind::chronological)));
        // A missing plan file is not treated as a day without a reading: the loader's exception
        // has to reach the caller through the task.
        DailyReadingPlanRepository missing([](const QString& path) -> QString { throw AssetNotFound(path); });
        QVERIFY_THROWS_EXCEPTION(AssetNotFound,
                                 runTask(missing.readingForDate(QDate(2025, 1, 1), ReadingPlanKind::topical)));
    }

    // The shipped plans: every day of the year has a reading, every segment parses, and the
    // whole Bible is read once.
    void shippedPlans_data()
    {
        QTest::addColumn<ReadingPlanKind>("kind");
        QTest::newRow("chronological") << ReadingPlanKind::chronological;
        QTest::newRow("topical") << ReadingPlanKind::topical;
    }
    void shippedPlans()
    {
        QFETCH(ReadingPlanKind, kind);
        const QString text = QString::fromUtf8(AssetBundle::load(readingPlanAssetPath(kind)));
        const auto days = readingPlanDays(text);
        QCOMPARE(days.size(), size_t(366));
        int chapters = 0;
        // Stops at 365 although the plan has 366 entries, so the chapter total below is that of an
        // ordinary year.
        for (int day = 1; day <= 365; ++day) {
            const QString passage = days.at(day);
            const auto tokens = ReadingPlanPassageParser::parse(passage);
            QVERIFY2(!tokens.empty(), qPrintable(passage));
            for (const auto& t : tokens)
                chapters += t.reference ? 1 : 0;
            // Each segment gives a book name: none was skipped.
            const auto segments = passage.split(u';');
            // The count of book names must equal the count of segments, so a shipped plan has to
            // repeat the book: "Gen 1; 3" parses, but would give one name for two segments and
            // fail here.
            int books = 0;
            for (const auto& t : tokens)
                books += !t.reference && !t.text.trimmed().isEmpty();
            QCOMPARE(books, int(segments.size()));
        }
        QCOMPARE(chapters, 1189);

        // Every chapter button opens a chapter the real corpus has.
        const QString corpus = QDir(AppPaths::dataDir()).filePath(QStringLiteral("assets/db/zyv.sqlite"));
        // The checks above need only the bundled files; without the database just the rest of this
        // data row is skipped.
        if (!QFileInfo::exists(corpus))
            QSKIP("the real corpus is not built (scripts/build-corpus)");
        auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
        QHash<int, int> lastChapter;
        for (const auto& row : db->query(QStringLiteral("SELECT book_id, MAX(chapter) AS last FROM verse_words GROUP BY book_id")))
            lastChapter.insert(int(row.integer(QStringLiteral("book_id"))), int(row.integer(QStringLiteral("last"))));
        QSet<QPair<int, int>> read;
        for (const auto& [day, passage] : days) {
            for (const auto& t : ReadingPlanPassageParser::parse(passage)) {
                if (!t.reference)
                    continue;
                // value() gives 0 for a book the corpus lacks, so an unknown book id fails here as
                // well.
                QVERIFY2(t.reference->chapter <= lastChapter.value(t.reference->bookId), qPrintable(t.reference->label));
                // The set absorbs repeats, which matters because this loop, unlike the one above,
                // also takes in day 366.
                read.insert({t.reference->bookId, t.reference->chapter});
            }
        }
        int corpusChapters = 0;
        for (const int last : lastChapter)
            corpusChapters += last;
        // No chapter read lies beyond the last one of its book, so equal totals mean that none was
        // left out.
        QCOMPARE(int(read.size()), corpusChapters);
    }
};

ZYV_TEST_MAIN(TestDailyReadingPlan)
#include "tst_daily_reading_plan.moc"
