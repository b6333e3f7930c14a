#include "platform/records/row_fields.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestRowFields : public QObject {
    Q_OBJECT
private slots:
    void readErrors_data();
    void readErrors();
};

// Corpus records name themselves and get the exact fault; user records get the shorter text.
void TestRowFields::readErrors_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("record");   // empty: not named
    QTest::addColumn<QByteArray>("object");   // the row, as a JSON object
    QTest::addColumn<QString>("message");     // empty: no error
    QTest::newRow("user text missing") << "text" << QByteArray() << QByteArray("{}") << "column c is missing or not text";
    QTest::newRow("user integer null") << "integer" << QByteArray() << QByteArray(R"({"c":null})")
                                       << "column c is missing or not an integer";
    QTest::newRow("user real of text") << "real" << QByteArray() << QByteArray(R"({"c":"1"})")
                                       << "column c is missing or not a number";
    QTest::newRow("corpus missing") << "text" << QByteArray("books") << QByteArray("{}") << "books row: column c is missing";
    QTest::newRow("corpus null") << "integer" << QByteArray("books") << QByteArray(R"({"c":null})")
                                 << "books row: column c is null";
    QTest::newRow("corpus optional of text") << "optional integer" << QByteArray("books") << QByteArray(R"({"c":"1"})")
                                             << "books row: column c is not an integer";
    QTest::newRow("corpus optional null") << "optional integer" << QByteArray("books") << QByteArray(R"({"c":null})")
                                          << QString();
    QTest::newRow("time malformed") << "time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                    << "column c is not an ISO-8601 time";
    QTest::newRow("strict optional time") << "strict time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                          << "column c is not an ISO-8601 time";
    QTest::newRow("lenient optional time") << "lenient time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                           << QString();
    QTest::newRow("not an object") << "text" << QByteArray() << QByteArray("[]") << "the record is not a JSON object";
}

void TestRowFields::readErrors()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, object);
    QFETCH(QString, message);
    const char* named = record.isEmpty() ? nullptr : record.constData();
    QString thrown;
    try {
        const sql::Row row = rowfields::rowFromJson(jsonutil::parse(object));
        if (reader == QLatin1String("text"))
            (void)rowfields::requireText(row, "c", named);
        else if (reader == QLatin1String("integer"))
            (void)rowfields::requireInteger(row, "c", named);
        else if (reader == QLatin1String("optional integer"))
            (void)rowfields::optionalInteger(row, "c", named);
        else if (reader == QLatin1String("real"))
            (void)rowfields::requireReal(row, "c", named);
        else if (reader == QLatin1String("time"))
            (void)rowfields::requireTime(row, "c", named);
        else
            QVERIFY(!rowfields::optionalTime(row, "c", reader == QLatin1String("strict time") ? rowfields::Reading::strict
                                                                                               : rowfields::Reading::lenient));
    } catch (const RecordError& e) {
        thrown = QString::fromUtf8(e.what());
        QCOMPARE(e.record(), QString::fromLatin1(record));
        if (object != "[]")
            QCOMPARE(e.column(), QStringLiteral("c"));
    }
    QCOMPARE(thrown, message);
}

ZYV_QTEST_GUILESS_MAIN(TestRowFields)
#include "tst_row_fields.moc"
