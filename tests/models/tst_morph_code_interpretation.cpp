/*
 * Checks how a morphology record is built from a database row: what null or absent columns turn
 * into, and which error a wrong cell gives. The rows come from a real SQLite SELECT that fullRow()
 * writes as text, so a case spoils one column by changing that text before rowFrom() runs it. A
 * bad row has to end in a MorphRecordError that names the column.
 */
#include "models/morph_code_interpretation.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

namespace tst_morph_code_interpretation {

namespace {

// One row through a real statement, so values carry SQLite's own types.
sql::Row rowFrom(const QString& select)
{
    // Static, so one in-memory database serves all calls. The queries select literals and need no
    // table, so no case leaves anything behind for the next.
    static auto db = sql::Database::openInMemory();
    auto row = db->queryOne(select);
    // qFatal() ends the program, so the dereference below is not reached with an empty result.
    if (!row)
        qFatal("no row");
    return *row;
}

// Both arguments are pasted in as SQL, so "1" becomes an integer and "NULL" a real null. Other
// cases edit the result with replace(), which silently changes nothing when the searched text is
// not found, so the spelling of these literals must stay in step with those cases.
QString fullRow(const QString& isCompound = QStringLiteral("1"), const QString& sortOrder = QStringLiteral("7"))
{
    return QStringLiteral(
               "SELECT 12 AS id, 'OT_WORD' AS source_system, ' HVqp3ms' AS raw_code, 'HVqp3ms' AS normalized_code, "
               "345 AS occurrence_count, 'H' AS language_code, 'Hebrew' AS language_label, 'V' AS part_of_speech_code, "
               "'Verb' AS part_of_speech_label, 'q' AS stem_code, 'Qal' AS stem_label, 'p' AS tense_form_code, "
               "'Perfect' AS tense_form_label, NULL AS voice_code, NULL AS voice_label, NULL AS mood_code, "
               "NULL AS mood_label, '3' AS person_code, 'third' AS person_label, 'm' AS gender_code, "
               "'masc' AS gender_label, 's' AS number_code, 'sing' AS number_label, NULL AS case_code, "
               "NULL AS case_label, NULL AS state_code, NULL AS state_label, NULL AS proper_type_code, "
               "NULL AS proper_type_label, %1 AS is_compound, 0 AS is_proper_name, NULL AS is_location, "
               "NULL AS is_person, NULL AS display_label, %2 AS sort_order")
        .arg(isCompound, sortOrder);
}

} // namespace

class TestMorphCodeInterpretation : public QObject {
    Q_OBJECT
private slots:
    void readsEveryField();
    void isCompound_data();
    void isCompound();
    void missingOptionalColumnGivesNone();
    void badRequiredColumns_data();
    void badRequiredColumns();
};

void TestMorphCodeInterpretation::readsEveryField()
{
    const auto m = MorphCodeInterpretation::fromMap(rowFrom(fullRow()));
    QCOMPARE(m.id, int64_t(12));
    QCOMPARE(m.sourceSystem, QStringLiteral("OT_WORD"));
    QCOMPARE(m.rawCode, QStringLiteral(" HVqp3ms"));   // kept as written
    QCOMPARE(m.normalizedCode, QStringLiteral("HVqp3ms"));
    QCOMPARE(m.occurrenceCount, int64_t(345));
    // value_or() turns an unset optional into an empty string, so a lost value fails the
    // comparison instead of dereferencing an empty optional.
    QCOMPARE(m.languageLabel.value_or(QString()), QStringLiteral("Hebrew"));
    QCOMPARE(m.stemCode.value_or(QString()), QStringLiteral("q"));
    QCOMPARE(m.tenseFormLabel.value_or(QString()), QStringLiteral("Perfect"));
    QCOMPARE(m.personCode.value_or(QString()), QStringLiteral("3"));
    QCOMPARE(m.numberLabel.value_or(QString()), QStringLiteral("sing"));
    QVERIFY(!m.voiceCode && !m.caseLabel && !m.properTypeCode);
    QVERIFY(m.isCompound);
}

void TestMorphCodeInterpretation::isCompound_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("compound");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    // A nonzero value is not enough: just 1 reads as true, so 2 gives false.
    QTest::newRow("2") << "2" << false;
    QTest::newRow("null") << "NULL" << false;
}

void TestMorphCodeInterpretation::isCompound()
{
    QFETCH(QString, value);
    QFETCH(bool, compound);
    QCOMPARE(MorphCodeInterpretation::fromMap(rowFrom(fullRow(value))).isCompound, compound);
}

void TestMorphCodeInterpretation::missingOptionalColumnGivesNone()
{
    // Here the columns are left out altogether, where fullRow() sets them to NULL; both must end
    // in an unset optional.
    const auto m = MorphCodeInterpretation::fromMap(rowFrom(QStringLiteral(
        "SELECT 1 AS id, 'NT_WORD' AS source_system, 'N-NSM' AS raw_code, 'N-NSM' AS normalized_code, "
        "3 AS occurrence_count, 'G' AS language_code, 2 AS sort_order")));
    QCOMPARE(m.languageCode.value_or(QString()), QStringLiteral("G"));
    QVERIFY(!m.languageLabel);
    QVERIFY(!m.isCompound);   // missing column
}

void TestMorphCodeInterpretation::badRequiredColumns_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("column");
    // The text searched for relies on the default sort order 7 and includes the leading comma, so
    // the SELECT stays valid without its last column.
    QTest::newRow("no sort_order") << fullRow().replace(QStringLiteral(", 7 AS sort_order"), QString()) << "sort_order";
    QTest::newRow("null sort_order") << fullRow(QStringLiteral("1"), QStringLiteral("NULL")) << "sort_order";
    // The quotes make the cell text, and '12' is not converted to 12 although it looks like a
    // number.
    QTest::newRow("text id") << fullRow().replace(QStringLiteral("12 AS id"), QStringLiteral("'12' AS id")) << "id";
    QTest::newRow("null raw code") << fullRow().replace(QStringLiteral("' HVqp3ms' AS raw_code"), QStringLiteral("NULL AS raw_code"))
                                   << "raw_code";
    // This label may be absent, as missingOptionalColumnGivesNone() shows, but a present value of
    // the wrong type is still an error and not an unset field.
    QTest::newRow("number as label") << fullRow().replace(QStringLiteral("'Qal' AS stem_label"), QStringLiteral("5 AS stem_label"))
                                     << "stem_label";
    QTest::newRow("text flag") << fullRow().replace(QStringLiteral("0 AS is_proper_name"), QStringLiteral("'no' AS is_proper_name"))
                               << "is_proper_name";
}

void TestMorphCodeInterpretation::badRequiredColumns()
{
    QFETCH(QString, select);
    QFETCH(QString, column);
    try {
        MorphCodeInterpretation::fromMap(rowFrom(select));
        // Reached when fromMap() returned without throwing, so a bad row that is quietly accepted
        // fails the case.
        QFAIL("the row converted");
    } catch (const MorphRecordError& error) {
        QCOMPARE(error.column(), column);
        QVERIFY(QString::fromUtf8(error.what()).contains(column));
    }
}

ZYV_TEST_MAIN(TestMorphCodeInterpretation)
} // namespace tst_morph_code_interpretation
#include "tst_morph_code_interpretation.moc"
