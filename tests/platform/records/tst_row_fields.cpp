/*
 * Checks that cells read the same whether they come from a sql::Row or straight from a statement's
 * current row, and that faulty cells give the expected error text. outcome() turns a value or a
 * RecordError into one string, so the two paths can be compared even when both fail. The same
 * comparison is then made for a whole VerseWord, which describe() turns into text. Each test of
 * the two paths makes a fresh in-memory database for its data row.
 */
#include "models/verse_word.h"
#include "platform/records/row_fields.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestRowFields : public QObject {
    Q_OBJECT
private slots:
    void readErrors_data();
    void readErrors();
    void inPlaceReadsMatchRowReads_data();
    void inPlaceReadsMatchRowReads();
    void verseWordInPlaceIsTheRowsRecord_data();
    void verseWordInPlaceIsTheRowsRecord();
};

namespace {

// What a read gave: the value as text, or the error's text.
template <typename Read>
QString outcome(Read read)
{
    // The prefixes keep a value from passing for an error with the same text. Exceptions other
    // than RecordError go through and fail the test.
    try {
        return QStringLiteral("value ") + read();
    } catch (const RecordError& e) {
        return QStringLiteral("error ") + QString::fromUtf8(e.what());
    }
}

// Joins the fields into one line for comparing. A field that is not listed here escapes the
// comparison, so one added to VerseWord has to be added here as well.
QString describe(const VerseWord& w)
{
    // The quotes tell a present text from an unset one: the text none prints with quotes, an unset
    // optional without them.
    const auto opt = [](const std::optional<QString>& t) { return t ? QLatin1Char('"') + *t + QLatin1Char('"') : QStringLiteral("none"); };
    return QStringList{QString::number(w.wordId), QString::number(w.corpusId), QString::number(w.bookId),
                       QString::number(w.chapter), QString::number(w.verse), QString::number(w.wordNum), w.originalWord,
                       opt(w.webFragment), opt(w.ketiv), opt(w.transliteration), opt(w.ketivTransliteration),
                       opt(w.notes), opt(w.strongsKey), opt(w.gloss), opt(w.morphology), opt(w.englishRef)}
        .join(QLatin1Char('|'));
}

} // namespace

// Corpus records name themselves and get the exact fault; user records get the shorter text.
void TestRowFields::readErrors_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("record");   // empty: not named
    QTest::addColumn<QByteArray>("object");   // the row, as a JSON object
    QTest::addColumn<QString>("message");     // empty: no error
    // Without a record name, a missing column, a null and a wrong type share one wording, in which
    // just the expected type changes.
    QTest::newRow("user text missing") << "text" << QByteArray() << QByteArray("{}") << "column c is missing or not text";
    QTest::newRow("user integer null") << "integer" << QByteArray() << QByteArray(R"({"c":null})")
                                       << "column c is missing or not an integer";
    QTest::newRow("user real of text") << "real" << QByteArray() << QByteArray(R"({"c":"1"})")
                                       << "column c is missing or not a number";
    // With a record name the faults are told apart: missing, null, or not of the expected type.
    QTest::newRow("corpus missing") << "text" << QByteArray("books") << QByteArray("{}") << "books row: column c is missing";
    QTest::newRow("corpus null") << "integer" << QByteArray("books") << QByteArray(R"({"c":null})")
                                 << "books row: column c is null";
    QTest::newRow("corpus optional of text") << "optional integer" << QByteArray("books") << QByteArray(R"({"c":"1"})")
                                             << "books row: column c is not an integer";
    // Null is a proper value for an optional column, while text in its place, as in the row above,
    // is an error even there.
    QTest::newRow("corpus optional null") << "optional integer" << QByteArray("books") << QByteArray(R"({"c":null})")
                                          << QString();
    QTest::newRow("time malformed") << "time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                    << "column c is not an ISO-8601 time";
    // Strict reading reports a malformed time just as a required one does; lenient reading takes
    // it as no value.
    QTest::newRow("strict optional time") << "strict time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                          << "column c is not an ISO-8601 time";
    QTest::newRow("lenient optional time") << "lenient time" << QByteArray() << QByteArray(R"({"c":"yesterday"})")
                                           << QString();
    // An array is refused while the row is being made, before any column is read, so readErrors()
    // leaves out the column check for it.
    QTest::newRow("not an object") << "text" << QByteArray() << QByteArray("[]") << "the record is not a JSON object";
}

void TestRowFields::readErrors()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, object);
    QFETCH(QString, message);
    // A null pointer, not an empty string, stands for an unnamed record. The pointer reads from
    // the record variable, which lives to the end of the method.
    const char* named = record.isEmpty() ? nullptr : record.constData();
    // Stays empty when nothing is thrown, which is what the rows with an empty message expect.
    QString thrown;
    try {
        // Made inside the try block because turning the JSON into a row can itself throw.
        const sql::Row row = rowfields::rowFromJson(jsonutil::parse(object));
        // The results are dropped because these cases are about errors; the optional time alone is
        // also checked for giving no value. The last branch takes both time readings, and a name
        // that matches nothing above it would run as the lenient one.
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
        // An unnamed record has to come back as an empty name, since the record variable is empty
        // then.
        QCOMPARE(e.record(), QString::fromLatin1(record));
        if (object != "[]")
            QCOMPARE(e.column(), QStringLiteral("c"));
    }
    QCOMPARE(thrown, message);
}

// A statement's current row read in place gives what its Row gives, errors included.
void TestRowFields::inPlaceReadsMatchRowReads_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("cell");   // the SQL of column c; empty: no column c
    // Three readers times seven cells make 21 rows: text, empty text, integer, real, blob, null
    // and no column at all.
    for (const char* reader : {"text", "integer", "optional text"}) {
        // The SQL literal '' is a present but empty text, while the empty C string at the end
        // means that column c is left out.
        for (const char* cell : {"'Ἐν ἀρχῇ'", "''", "42", "1.5", "x'00ff'", "NULL", ""})
            QTest::addRow("%s of %s", reader, *cell ? cell : "missing") << QString::fromLatin1(reader) << QString::fromUtf8(cell);
    }
}

void TestRowFields::inPlaceReadsMatchRowReads()
{
    QFETCH(QString, reader);
    QFETCH(QString, cell);
    auto db = sql::Database::openInMemory();
    // The column named other keeps the SELECT valid when c is left out.
    const QString select = cell.isEmpty() ? QStringLiteral("SELECT 1 AS other") : QStringLiteral("SELECT 1 AS other, %1 AS c").arg(cell);
    // The query runs twice, once into a Row and once as a stepped statement. It selects literals,
    // so both see the same data.
    const sql::Row row = *db->queryOne(select);
    auto stmt = db->prepare(select);
    QVERIFY(stmt.step());
    // Looked up even when there is no column c: the in-place readers must then turn the index they
    // get into the same error or empty value as the Row readers.
    const int index = stmt.columnIndex(QStringLiteral("c"));
    // Covers both error wordings. The cast gives the list a single element type, which a bare
    // nullptr beside "books" would not allow.
    for (const char* record : {static_cast<const char*>(nullptr), "books"}) {
        QString fromRow, inPlace;
        if (reader == QLatin1String("text")) {
            fromRow = outcome([&] { return rowfields::requireText(row, "c", record); });
            inPlace = outcome([&] { return rowfields::requireText(stmt, index, "c", record); });
        } else if (reader == QLatin1String("integer")) {
            fromRow = outcome([&] { return QString::number(rowfields::requireInteger(row, "c", record)); });
            inPlace = outcome([&] { return QString::number(rowfields::requireInteger(stmt, index, "c", record)); });
        } else {
            // An unset optional becomes "none" while an empty text stays empty, so mixing up a
            // null cell and '' would show.
            fromRow = outcome([&] { return rowfields::optionalText(row, "c", record).value_or(QStringLiteral("none")); });
            inPlace = outcome([&] { return rowfields::optionalText(stmt, index, "c", record).value_or(QStringLiteral("none")); });
        }
        QCOMPARE(inPlace, fromRow);
    }
}

void TestRowFields::verseWordInPlaceIsTheRowsRecord_data()
{
    QTest::addColumn<QString>("script");   // after a table with every column and one full row
    QTest::addColumn<QString>("select");
    const QString all = QStringLiteral("SELECT * FROM verse_words");
    QTest::newRow("every column") << QString() << all;
    // Here gloss comes first, and gloss and word_id each occur twice, so a column's place in the
    // table says nothing about its place in the result; reads that counted on table order would
    // pick wrong cells.
    QTest::newRow("columns in another order, with repeats")
        << QString() << QStringLiteral("SELECT gloss, word_id AS x, *, word_id FROM verse_words");
    QTest::newRow("optional cells null") << QStringLiteral("UPDATE verse_words SET gloss = NULL, ketiv = NULL, english_ref = NULL")
                                         << all;
    QTest::newRow("optional columns absent") << QString()
                                             << QStringLiteral("SELECT word_id, corpus_id, book_id, chapter, verse, word_num, "
                                                               "original_word FROM verse_words");
    // Six required columns are missing at once, so both paths must also name the same one first,
    // which ties the order in which they check.
    QTest::newRow("required column absent") << QString() << QStringLiteral("SELECT word_id FROM verse_words");
    QTest::newRow("required cell null") << QStringLiteral("UPDATE verse_words SET original_word = NULL") << all;
    // In SQLite a column's INTEGER type is an affinity, not a constraint: 'one' cannot be
    // converted, so it is stored as text.
    QTest::newRow("integer of text") << QStringLiteral("UPDATE verse_words SET verse = 'one'") << all;
    QTest::newRow("text of integer") << QStringLiteral("UPDATE verse_words SET morphology = 7") << all;
}

void TestRowFields::verseWordInPlaceIsTheRowsRecord()
{
    QFETCH(QString, script);
    QFETCH(QString, select);
    auto db = sql::Database::openInMemory();
    // The values differ from column to column, such as 'k' for ketiv and 'kt' for
    // ketiv_transliteration, so a read from the wrong column changes the described record.
    db->execScript(QStringLiteral(
        "CREATE TABLE verse_words (word_id INTEGER, corpus_id INTEGER, book_id INTEGER, chapter INTEGER, verse INTEGER, "
        "word_num INTEGER, original_word TEXT, web_fragment TEXT, ketiv TEXT, transliteration TEXT, "
        "ketiv_transliteration TEXT, notes TEXT, strongs_key TEXT, gloss TEXT, morphology TEXT, english_ref TEXT, "
        "search_text TEXT);"
        "INSERT INTO verse_words VALUES (7, 1, 19, 119, 176, 9, 'כְּשֶׂה', 'a sheep', 'k', 'kəśeh', 'kt', 'n', 'H7716', "
        "'sheep', 'HR/Ncmsa', '119:176', 'x');"));
    // Runs before either read, so the Row and the statement both see the changed table.
    if (!script.isEmpty())
        db->execScript(script);
    const sql::Row row = *db->queryOne(select);
    auto stmt = db->prepare(select);
    QVERIFY(stmt.step());
    // The positions belong to this statement's own column list, so they must be taken from the
    // statement that fromStatement() reads and not from one with another SELECT.
    const auto columns = VerseWordColumns::of(stmt);
    // The record made from the Row serves as the expected value. For a bad row both sides must
    // throw, and with the same text.
    QCOMPARE(outcome([&] { return describe(VerseWord::fromStatement(stmt, columns)); }),
             outcome([&] { return describe(VerseWord::fromMap(row)); }));
}

ZYV_QTEST_GUILESS_MAIN(TestRowFields)
#include "tst_row_fields.moc"
