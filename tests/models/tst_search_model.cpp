/*
 * Checks the value types used for searching: enum names that convert both ways, the defaults and
 * limits of the Bible search options, and results that turn into verse references. Verse results
 * are read from rows of an in-memory SQLite database, and a cell that cannot be read has to give a
 * RecordError naming its column. The word result is filled in by hand, since just its reference is
 * tested.
 */
#include "platform/records/record_error.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

namespace tst_search_model {

namespace {

// One row through a real statement, so values carry SQLite's own types.
sql::Row rowFrom(const QString& select)
{
    // Opened on the first call and reused after that; the queries read literals, so the order of
    // the cases does not matter.
    static auto db = sql::Database::openInMemory();
    auto row = db->queryOne(select);
    if (!row)
        qFatal("no row");
    return *row;
}

// The start of a SELECT list with the seven columns that place a verse. Callers insert it with
// arg() and append the text columns they want to test.
const char* kVerseColumns = "7 AS verse_id, 1 AS corpus_id, 27 AS book_id, 23 AS chapter, 1 AS verse, "
                            "'Ps' AS book_abbrev, 'Psalms' AS book_name";

} // namespace

class TestSearchModel : public QObject {
    Q_OBJECT

private slots:
    void enumNames()
    {
        QCOMPARE(toName(SearchMode::lexicon), QStringLiteral("lexicon"));
        QCOMPARE(toName(BibleSearchMatchMode::wholeWord), QStringLiteral("wholeWord"));
        QCOMPARE(toName(LexiconSearchField::contains), QStringLiteral("contains"));
        QCOMPARE(toName(VerseSearchField::strongs), QStringLiteral("strongs"));
        QCOMPARE(fromName<BibleSearchPatternMode>(QStringLiteral("regex")), BibleSearchPatternMode::regex);
        QCOMPARE(fromName<BibleSearchField>(QStringLiteral("translation")), BibleSearchField::translation);
        QVERIFY(!fromName<SearchMode>(QStringLiteral("Verses")));   // names are exact
        // Each value has to survive the trip to its name and back, which also rules out two values
        // sharing a name. The loop casts 0 to count - 1, so the enum must stay contiguous from
        // zero.
        for (int i = 0; i < enumValueCount(LexiconSearchField{}); ++i)
            QCOMPARE(fromName<LexiconSearchField>(toName(LexiconSearchField(i))), LexiconSearchField(i));
    }

    void optionDefaultsAndBounds()
    {
        BibleSearchOptions o;
        QCOMPARE(o.matchMode, BibleSearchMatchMode::partial);
        QCOMPARE(o.patternMode, BibleSearchPatternMode::wildcard);
        QCOMPARE(o.limit, 100);
        QVERIFY(!o.corpusId && !o.wordStart && !o.wordEnd && !o.distinctStrongs);

        o.startBookId = 1;
        o.startChapter = 3;
        QVERIFY(!o.hasStartBound());   // no verse: no bound
        o.startVerse = 5;
        QVERIFY(o.hasStartBound());
        QVERIFY(!o.hasEndBound());     // the two ends are independent
        o.endBookId = 2;
        o.endChapter = 1;
        o.endVerse = 1;
        QVERIFY(o.hasEndBound());

        // Both sides of the range are tried: 0 rises to 1, and 500 falls to 100, the same figure
        // as the default limit.
        o.limit = 0;
        QCOMPARE(o.clampedLimit(), 1);
        o.limit = 500;
        QCOMPARE(o.clampedLimit(), 100);
    }

    void verseResultFromRow()
    {
        // The score is not a column: it is passed beside the row and has to arrive in the result
        // unchanged.
        const auto v = VerseSearchResult::fromMap(
            rowFrom(QStringLiteral("SELECT %1, NULL AS kjv_text, 'אֱלֹהִים' AS original_text").arg(QLatin1String(kVerseColumns))),
            12);
        QCOMPARE(v.verseId, 7);
        QCOMPARE(v.bookAbbrev, QStringLiteral("Ps"));
        // Qt's comparison treats a null and an empty QString as equal, so this check and the next
        // accept either.
        QCOMPARE(v.webText, QString());   // absent column
        QCOMPARE(v.kjvText, QString());   // null column
        QCOMPARE(v.originalText, QStringLiteral("אֱלֹהִים"));
        QCOMPARE(v.score, 12);
        QCOMPARE(v.referenceText(), QStringLiteral("Ps 23:1"));
        const VerseReference ref = v.reference();
        QCOMPARE(ref.bookId, 27);
        QCOMPARE(ref.chapter, 23);
        QCOMPARE(ref.verse, 1);
        QCOMPARE(ref.label, QStringLiteral("Ps 23:1"));
        // A verse row says nothing of a version or a word, so both optionals must stay unset.
        QVERIFY(!ref.versionId && !ref.wordId);
    }

    void badVerseRows_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("column");
        QTest::newRow("no verse id") << "SELECT 1 AS corpus_id, 2 AS book_id, 3 AS chapter, 4 AS verse, 'Gn' AS book_abbrev, "
                                        "'Genesis' AS book_name"
                                     << "verse_id";
        // The quoted '3' is text to SQLite, and the reader has to refuse it by type even though
        // its digits would convert.
        QTest::newRow("chapter as text") << "SELECT 7 AS verse_id, 1 AS corpus_id, 1 AS book_id, '3' AS chapter, 4 AS verse, "
                                            "'Gn' AS book_abbrev, 'Genesis' AS book_name"
                                         << "chapter";
        QTest::newRow("book name not text") << "SELECT 7 AS verse_id, 1 AS corpus_id, 1 AS book_id, 3 AS chapter, 4 AS verse, "
                                               "'Gn' AS book_abbrev, 5 AS book_name"
                                            << "book_name";
        QTest::newRow("abbreviation null") << "SELECT 7 AS verse_id, 1 AS corpus_id, 1 AS book_id, 3 AS chapter, 4 AS verse, "
                                              "NULL AS book_abbrev, 'Genesis' AS book_name"
                                           << "book_abbrev";
        // An absent or null web_text reads as empty text, but a number in its place is an error.
        QTest::newRow("web text a number") << QStringLiteral("SELECT %1, 5 AS web_text").arg(QLatin1String(kVerseColumns))
                                           << "web_text";
    }
    void badVerseRows()
    {
        QFETCH(QString, select);
        QFETCH(QString, column);
        try {
            // The result is dropped on purpose: returning at all leads to QFAIL. An exception
            // other than RecordError is not caught here and would not count as the expected
            // refusal.
            VerseSearchResult::fromMap(rowFrom(select), 0);
            QFAIL("row accepted");
        } catch (const RecordError& e) {
            QCOMPARE(e.column(), column);
        }
    }

    void wordResultReference()
    {
        // The place comes from the nested word and the abbreviation from the result itself, so the
        // reference has to combine both: "Jn" with 10 and 30 gives "Jn 10:30".
        BibleSearchResult r;
        r.word.bookId = 43;
        r.word.chapter = 10;
        r.word.verse = 30;
        r.word.wordId = 99;
        r.bookAbbrev = QStringLiteral("Jn");
        QCOMPARE(r.referenceText(), QStringLiteral("Jn 10:30"));
        const VerseReference ref = r.reference();
        QCOMPARE(ref.label, QStringLiteral("Jn 10:30"));
        QCOMPARE(ref.bookId, 43);
        QVERIFY(!ref.wordId);   // the reference opens the verse, not the word
    }
};

ZYV_TEST_MAIN(TestSearchModel)
} // namespace tst_search_model
#include "tst_search_model.moc"
