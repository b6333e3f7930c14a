// A hostile reading plan (a passage naming thousands of chapters, a huge file, endless rows) is
// refused with a clear message before Home lays anything out.
#include "features/home/reading_plan/daily_reading_plan.h"
#include "platform/records/pack_files.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_reading_plan_caps {

// The plan source is a lambda that answers with the same CSV whatever it is asked for, and one day
// is then read from it. Only PackLimitError turns into text; another exception leaves this helper,
// so a plan that fails for some other reason cannot pass as the expected message.
QString refusalOf(const QString& csv)
{
    DailyReadingPlanRepository plans([csv](const QString&) { return csv; });
    try {
        (void)test::runTask(plans.readingForDate(QDate(2025, 9, 29), ReadingPlanKind::chronological));
    } catch (const PackLimitError& error) {
        return error.message();
    }
    return QStringLiteral("(no refusal)");
}

} // namespace tst_reading_plan_caps

using namespace tst_reading_plan_caps;

class TestReadingPlanCaps : public QObject {
    Q_OBJECT
private slots:
    void hostilePlansAreRefused_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("refusal");
        // Each pass adds ten characters but asks for 50 chapters, so 40 passes make 2000 chapters
        // in about 400 characters: the count is what trips here, not the length of the text.
        QString many = QStringLiteral("day,passage\n1,");
        for (int i = 0; i < 40; ++i)
            many += QStringLiteral("Gen 1-50; ");
        QTest::newRow("thousands of chapters") << many << "The day's reading holds more entries than any pack does.";
        // The x at the end keeps the 5000 blanks inside the passage, where trimming its ends
        // cannot remove them.
        QTest::newRow("endless passage") << QStringLiteral("day,passage\n1,Gen 1") + QString(5000, u' ') + u'x'
                                         << "The day's reading is longer than any pack holds.";
        QString rows = QStringLiteral("day,passage\n");
        for (int i = 1; i <= 6000; ++i)
            rows += QString::number(i) + QStringLiteral(",Gen 1\n");
        QTest::newRow("endless rows") << rows << "The reading plan holds more entries than any pack does.";
        QTest::newRow("a real day") << QStringLiteral("day,passage\n1,Gen 1-3; Ps 1\n") << "(no refusal)";
    }
    void hostilePlansAreRefused()
    {
        QFETCH(QString, csv);
        QFETCH(QString, refusal);
        QCOMPARE(refusalOf(csv), refusal);
    }
};

ZYV_TEST_MAIN(TestReadingPlanCaps)
#include "tst_reading_plan_caps.moc"
