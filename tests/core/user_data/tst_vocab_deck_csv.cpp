/*
 * Checks how vocabulary decks are parsed from CSV, exported to it and imported back. The import
 * tests feed text through the CSV service, then compare both the returned counters and problem
 * lines and what the deck store holds afterwards. Test bodies build their own fixture, so no deck
 * or lexicon state passes from one to the next. A small in-memory lexicon stands in for the
 * corpus, except in the last test, which needs the built corpus file and is skipped without it.
 */
#include "platform/errors/invalid_argument_error.h"
#include "core/user_data/vocab_deck_csv.h"
#include "data/bible_repository.h"
#include "data/app_database.h"
#include "support/task_runner.h"
#include "vocab_deck_fixture.h"

#include <QFileInfo>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Base classes are built first and members follow in declaration order, so decks and clock exist
// before csv, and lexicon must stay declared above it.
struct CsvFixture : DeckFixture {
    TableLexiconLookup lexicon;
    VocabDeckCsvService csv{decks, lexicon, clock};

    // The keys mix a bare form (H1) with a zero-padded one (H0430), which lets the tests tell the
    // lexicon's spelling from the one typed in a file.
    CsvFixture()
    {
        lexicon.add(QStringLiteral("H1"), QStringLiteral("father"));
        lexicon.add(QStringLiteral("H0430"), QStringLiteral("God"));
        lexicon.add(QStringLiteral("H7225"), QStringLiteral("beginning"));
        lexicon.add(QStringLiteral("G3056"), QStringLiteral("word"));
        lexicon.add(QStringLiteral("G2316"), QStringLiteral("God"));
    }

    // Blocks until the import task ends. Exceptions from the import come out of this call, which
    // the failure tests rely on.
    VocabDeckCsvImportResult import(const QString& text, VocabDeckCsvImportMode mode = VocabDeckCsvImportMode::createDeck,
                                    std::optional<QString> target = std::nullopt)
    {
        return runTask(csv.importCsv(text, std::nullopt, mode, target));
    }

    // Lists keys in the order the store returns them. Soft-deleted cards do not appear, so this
    // shows the deck's active cards.
    QStringList cardKeys(const QString& deckId)
    {
        QStringList keys;
        for (const auto& i : decks.items(deckId))
            keys << i.strongsKey;
        return keys;
    }
};

// Flattens rows to one string, so a whole parse result fits in a single test column: "a,b\nc,d"
// gives "1:a|b/2:c|d". A row with no cells and a row with one empty cell both come out as "2:".
QString joined(const std::vector<VocabDeckCsvRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << QString::number(r.line) + QLatin1Char(':') + r.cells.join(QLatin1Char('|'));
    return out.join(QLatin1Char('/'));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data first fills the table for the
// slot of the same name, which then runs once per row.
class TestVocabDeckCsv : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void exportImportRoundTrip();
    void byteOrderMarkIsDropped();
    void unreadableFilesWriteNothing_data();
    void unreadableFilesWriteNothing();
    void countersAndProblems();
    void refusedFiles_data();
    void refusedFiles();
    void replaceRevivesRepeatedCards();
    void replaceFailingLookupLeavesDeckAsItWas();
    void targetDeckErrors();
    void realCorpusStoresLexiconForm();
};

void TestVocabDeckCsv::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("final line break adds no row") << "a,b\nc,d\n" << "1:a|b/2:c|d";
    QTest::newRow("CR LF") << "a,b\r\nc,d\r\n" << "1:a|b/2:c|d";
    QTest::newRow("final comma gives an empty cell") << "a,b," << "1:a|b|";
    QTest::newRow("quoted comma and doubled quotes") << "x,\"say, \"\"hi\"\"\",y" << "1:x|say, \"hi\"|y";
    // Only LF or CR LF ends a row; a CR on its own is cell content.
    QTest::newRow("bare CR stays") << "a\rb,c" << "1:a\rb|c";
    QTest::newRow("quoted cell over lines") << "h\n\"one\ntwo\nthree\",x\nlast" << "1:h/2:one\ntwo\nthree|x/5:last";
    // The parser keeps blank lines so that later line numbers stay right; it is the import that
    // passes over them.
    QTest::newRow("blank line is a row") << "h\n\nx" << "1:h/2:/3:x";
}

void TestVocabDeckCsv::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, rows);
    QCOMPARE(joined(parseVocabDeckCsv(text)), rows);
}

// The cell values hold commas, quotes, line breaks and leading characters that a spreadsheet could
// take for a formula. Each must return unchanged, since export and import have to agree on
// quoting.
void TestVocabDeckCsv::exportImportRoundTrip()
{
    CsvFixture f;
    VocabDeck deck = f.deck(QStringLiteral("src"), VocabDeckStudyOrderMode::curriculum);
    deck.name = QStringLiteral("#1 Genesis, words");   // a card row starting with # is no comment
    deck.description = QStringLiteral("first \"chapter\"");
    deck.language = BiblicalLanguage::hebrew;
    deck.visibility = VocabDeckVisibility::unlisted;
    f.decks.saveDeck(deck);
    VocabDeckItem a = f.item(QStringLiteral("src"), QStringLiteral("H7225"), 0);
    a.lemma = QString::fromUtf8("רֵאשִׁית");
    a.gloss = QStringLiteral("=SUM(A1)");
    // Mixes CR LF and LF inside one cell. Both must survive as they are, though CR LF also
    // separates the exported rows.
    a.notes = QStringLiteral("line one\r\nline two\nsaid \"so\", then");
    a.sampleReference = QStringLiteral("Gen 1:1");
    f.decks.saveItem(a);
    VocabDeckItem b = f.item(QStringLiteral("src"), QStringLiteral("G3056"), 1);
    b.lemma = QString::fromUtf8("λόγος");
    b.morphology = QStringLiteral("N-NSM");
    b.transliteration = QStringLiteral("-logos");
    f.decks.saveItem(b);

    const QString text = f.csv.exportDeck(QStringLiteral("src"));
    QVERIFY(!text.startsWith(QChar(0xFEFF)));
    QVERIFY(text.startsWith(QStringLiteral("deck_name,description,study_order_mode,visibility,sort_order,strongs_key,language,"
                                           "lemma,original_word,gloss,morphology,transliteration,sample_reference,notes\r\n")));
    QVERIFY(text.contains(QStringLiteral("\"#1 Genesis, words\",\"first \"\"chapter\"\"\",curriculum,unlisted,0,H7225,hebrew,")));
    QVERIFY(text.contains(QStringLiteral(",=SUM(A1),")));   // formulas stay literal
    // CR LF stands between rows and does not follow the last one. That is also why an empty deck
    // exports as a header without any line break.
    QVERIFY(!text.endsWith(QStringLiteral("\r\n")));

    // The default mode creates a new deck, so both cards count as added even though the source
    // deck already holds the same keys.
    const auto result = f.import(text);
    QCOMPARE(result.addedCount, 2);
    QCOMPARE(result.updatedCount + result.invalidCount + result.failedCount + result.duplicateCount, 0);
    QVERIFY(result.problems.isEmpty());
    const auto copy = f.decks.deck(result.deckId);
    QCOMPARE(copy->name, deck.name);
    QCOMPARE(copy->description, deck.description);
    QCOMPARE(copy->language, deck.language);
    QCOMPARE(copy->studyOrderMode, VocabDeckStudyOrderMode::curriculum);
    QCOMPARE(copy->visibility, VocabDeckVisibility::unlisted);
    const auto cards = f.decks.items(result.deckId);
    // A failed QCOMPARE returns from the test, so the indexing below is not reached with too few
    // cards.
    QCOMPARE(cards.size(), size_t(2));
    QCOMPARE(cards[0].lemma, a.lemma);
    QCOMPARE(cards[0].gloss, a.gloss);
    QCOMPARE(cards[0].notes, std::optional<QString>(QStringLiteral("line one\r\nline two\nsaid \"so\", then")));
    QCOMPARE(cards[0].sampleReference, a.sampleReference);
    QCOMPARE(cards[0].addedFrom, std::optional<QString>(QStringLiteral("csv_import")));
    QCOMPARE(cards[1].lemma, b.lemma);
    QCOMPARE(cards[1].transliteration, b.transliteration);
    QCOMPARE(cards[1].gloss, std::optional<QString>(QStringLiteral("word")));   // completed from the lexicon
    QCOMPARE(cards[1].sortOrder, int64_t(1));

    const auto header = f.csv.exportDeck(f.deck(QStringLiteral("empty")).deckId);
    QVERIFY(!header.contains(QLatin1Char('\n')));
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, f.csv.exportDeck(QStringLiteral("nowhere")));
}

void TestVocabDeckCsv::byteOrderMarkIsDropped()
{
    CsvFixture f;
    // With the mark left in, the first header cell would not match strongs_key and the file would
    // be refused.
    const auto result = f.import(QString(QChar(0xFEFF)) + QStringLiteral("strongs_key,gloss\r\nH1,x\r\n"));
    QCOMPARE(result.addedCount, 1);
    QCOMPARE(f.cardKeys(result.deckId), QStringList{QStringLiteral("H1")});
    // The file has no deck_name column, so the deck gets the default name.
    QCOMPARE(f.decks.deck(result.deckId)->name, QStringLiteral("Imported Deck"));

    // A field's own leading mark is not the file's: written and read again, it stays.
    const QString marked = QString(QChar(0xFEFF)) + QStringLiteral("H430");
    // The marked cell opens the text, just where a file's own mark would stand, so the writer must
    // put it down in a way the parser does not strip.
    const QString line = writeVocabDeckCsvCell(marked) + QStringLiteral(",x");
    const auto rows = parseVocabDeckCsv(line);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.front().cells, (QStringList{marked, QStringLiteral("x")}));
}

void TestVocabDeckCsv::unreadableFilesWriteNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("open quote") << QStringLiteral("strongs_key,notes\nH1,fine\nH7225,\"never closed\nG3056,x\n")
                                << QStringLiteral("Line 3: a quoted field is not closed.");
    // A row past 1 MB is refused before it is copied, quoted or not.
    const QString huge(kMaxCsvRowLength, QLatin1Char('x'));
    // The cell alone is as long as the limit, so the "H1," before it takes the row past it.
    QTest::newRow("long row") << QStringLiteral("strongs_key,notes\nH1,") + huge + QStringLiteral("\n")
                              << QStringLiteral("Line 2 is longer than 1 MB.");
    QTest::newRow("long quoted row") << QStringLiteral("strongs_key,notes\nH1,ok\nH2,\"a\n") + huge + QStringLiteral("\"\n")
                                     << QStringLiteral("Line 3 is longer than 1 MB.");
}

// Each text has a good H1 row or a good header before the fault. No deck and no lexicon query may
// result, so the whole text has to parse before the import acts on it.
void TestVocabDeckCsv::unreadableFilesWriteNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    CsvFixture f;
    try {
        f.import(text);
        QFAIL("an unreadable file was accepted");
    } catch (const VocabDeckCsvException& e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM vocab_decks")), int64_t(0));
    QVERIFY(f.lexicon.asked.isEmpty());
}

// Traced by line: 3 adds H1; 5 normalises "H 1" to the same key, so it counts as both duplicate
// and updated; 6 is malformed and invalid; 7 is blank and uncounted; 8 is well formed but unknown,
// so failed; 9 adds H0430; 10 is a comment despite its leading space. The header is matched after
// trimming and without regard to case.
void TestVocabDeckCsv::countersAndProblems()
{
    CsvFixture f;
    // Comment lines are passed over; the first one does not set the deck's language either.
    const QString text = QStringLiteral(" Strongs_Key ,notes,sort_order,language\n"   // 1
                                        "# checked against the lexicon,,,hebrew\n"     // 2
                                        "h1,\"two\nlines\",,greek\n"                    // 3-4
                                        "H 1,,+7,\n"                                     // 5
                                        "X12,,,\n"                                       // 6
                                        ",,,\n"                                          // 7
                                        "H99999,,,\n"                                    // 8
                                        "h430,,-2,\n"                                    // 9
                                        " #H7225,,,\n");                                 // 10
    const auto result = f.import(text);
    QCOMPARE(result.addedCount, 2);
    QCOMPARE(result.updatedCount, 1);
    QCOMPARE(result.duplicateCount, 1);
    QCOMPARE(result.invalidCount, 1);
    QCOMPARE(result.failedCount, 1);
    QCOMPARE(result.problems, (QStringList{QStringLiteral("Line 6: invalid Strong's key \"X12\""),
                                           QStringLiteral("Line 8: H99999 is not in the lexicon")}));
    const auto h1 = f.decks.itemByStrong(result.deckId, QStringLiteral("H1"));
    // Also shows that a sort order with an explicit plus sign, "+7", is accepted.
    QCOMPARE(h1->sortOrder, int64_t(7));                                         // the later row wins
    QCOMPARE(h1->notes, std::optional<QString>(QStringLiteral("two\nlines")));   // kept: the later row has none
    const auto god = f.decks.itemByStrong(result.deckId, QStringLiteral("H0430"));   // the lexicon's form
    QVERIFY(god);
    QCOMPARE(god->sortOrder, int64_t(-2));
    QCOMPARE(f.decks.deck(result.deckId)->language, std::optional(BiblicalLanguage::greek));
}

void TestVocabDeckCsv::refusedFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<QString>("problem");
    const QString noKey = QStringLiteral("Line 1: the header has no strongs_key column.");
    const QString separator = QStringLiteral("Line 1: the header has no strongs_key column (fields are separated by commas).");
    // An empty text counts as one invalid although it has no data row.
    QTest::newRow("empty") << "" << 1 << "Line 1: the file is empty.";
    // The count is of data rows only: not the header, blank rows or comment lines.
    QTest::newRow("no key column") << "lemma,gloss\nx,y\n\n# a note\nz,w\n" << 2 << noKey;
    QTest::newRow("header only") << "lemma,gloss\n" << 0 << noKey;
    QTest::newRow("semicolons") << "strongs_key;gloss\nH1;x\nH2;y\n" << 2 << separator;
    QTest::newRow("tabs") << "strongs_key\tgloss\nH1\tx\n" << 1 << separator;
    // Quotes turn the header into a single cell that contains the semicolon, and the hint about
    // separators must still appear.
    QTest::newRow("quoted semicolon header") << "\"lemma;gloss\"\nx\n" << 1 << separator;
}

// Deck "t" does not exist, yet nothing is thrown: the header is judged before the target deck is
// looked up. Unlike a text that cannot be parsed, a refused header comes back as a normal result
// with one problem line.
void TestVocabDeckCsv::refusedFiles()
{
    QFETCH(QString, text);
    QFETCH(int, invalid);
    QFETCH(QString, problem);
    CsvFixture f;
    const auto result = runTask(f.csv.importCsv(text, std::nullopt, VocabDeckCsvImportMode::appendOrUpdate, QStringLiteral("t")));
    QCOMPARE(result.deckId, QStringLiteral("t"));
    QCOMPARE(result.invalidCount, invalid);
    QCOMPARE(result.problems, QStringList{problem});
    QCOMPARE(result.addedCount + result.updatedCount + result.failedCount + result.duplicateCount, 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM vocab_decks")), int64_t(0));
}

// Replacing removes the active cards and then applies the file. H1 is in both, H7225 and G3056
// only in the deck, G2316 only in the file. The target id is given with spaces around it and must
// be trimmed.
void TestVocabDeckCsv::replaceRevivesRepeatedCards()
{
    CsvFixture f;
    f.deck(QStringLiteral("d"));
    f.item(QStringLiteral("d"), QStringLiteral("H1"));
    f.item(QStringLiteral("d"), QStringLiteral("H7225"));
    f.item(QStringLiteral("d"), QStringLiteral("G3056"));
    const auto result = f.import(QStringLiteral("strongs_key,deck_name\nH1,Renamed\nG2316,\n"),
                                 VocabDeckCsvImportMode::replaceActiveItems, QStringLiteral(" d "));
    QCOMPARE(result.deckId, QStringLiteral("d"));
    QCOMPARE(result.addedCount, 2);   // H1 was removed first, then revived
    QCOMPARE(result.updatedCount, 0);
    QCOMPARE(f.cardKeys(QStringLiteral("d")), (QStringList{"H1", "G2316"}));
    // The second row's empty deck_name does not clear the name set by the first.
    QCOMPARE(f.decks.deck(QStringLiteral("d"))->name, QStringLiteral("Renamed"));
    // The revived card keeps its old id, so it is the same record and not a new one with the same
    // key.
    QCOMPARE(f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("H1"))->itemId, QStringLiteral("d-H1"));
    // Lookup by key also finds deleted cards, unlike the item list.
    QVERIFY(f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("H7225"))->isDeleted());
}

void TestVocabDeckCsv::replaceFailingLookupLeavesDeckAsItWas()
{
    CsvFixture f;
    const VocabDeck before = f.deck(QStringLiteral("d"));
    f.item(QStringLiteral("d"), QStringLiteral("H1"));
    f.item(QStringLiteral("d"), QStringLiteral("H7225"));
    // The first two lookups succeed, so the import is already under way when the third one throws.
    f.lexicon.failAtCall = 3;
    // Moves the time on, so that a fresh timestamp written to the deck would show up in the
    // comparison with its earlier state.
    f.now = f.now.addSeconds(60);
    // An error thrown by the lookup ends the import; it is not counted as a failed row the way an
    // unknown key is.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             f.import(QStringLiteral("strongs_key,deck_name\nG3056,New name\nG2316,\nH1,\nH7225,\n"),
                                      VocabDeckCsvImportMode::replaceActiveItems, QStringLiteral("d")));
    QCOMPARE(f.decks.deck(QStringLiteral("d")), std::optional(before));
    QCOMPARE(f.cardKeys(QStringLiteral("d")), (QStringList{"H1", "H7225"}));
    // Counts table rows directly, so a leftover G3056 or G2316 card would be noticed even if it
    // were marked deleted.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM vocab_deck_items")), int64_t(2));
}

// Appending needs an existing, active deck. A blank id is treated like a missing one, and a
// soft-deleted deck like one that was never there.
void TestVocabDeckCsv::targetDeckErrors()
{
    CsvFixture f;
    try {
        f.import(QStringLiteral("strongs_key\nH1\n"), VocabDeckCsvImportMode::appendOrUpdate, QStringLiteral("  "));
        QFAIL("a blank target was accepted");
    } catch (const InvalidArgumentError& e) {
        QCOMPARE(e.field(), QStringLiteral("targetDeckId"));
        QCOMPARE(e.reason(), QStringLiteral("Must not be null"));
    }
    f.deck(QStringLiteral("gone"));
    f.decks.softDeleteDeck(QStringLiteral("gone"));
    try {
        f.import(QStringLiteral("strongs_key\nH1\n"), VocabDeckCsvImportMode::appendOrUpdate, QStringLiteral("gone"));
        QFAIL("a deleted target was accepted");
    } catch (const InvalidArgumentError& e) {
        QCOMPARE(e.reason(), QStringLiteral("Deck not found."));
    }
    QVERIFY(f.decks.items(QStringLiteral("gone")).empty());
}

// Runs the import against the real lexicon, where the padded H0001 from the file must be stored as
// H1.
void TestVocabDeckCsv::realCorpusStoresLexiconForm()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
    DeckFixture f;
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker is passed to the coroutine as a parameter, which is copied into its frame. A
    // capture would live in the temporary lambda and be gone once this statement ends.
    auto bible = std::make_shared<BibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
    BibleVocabDeckLexiconLookup lookup(bible);
    VocabDeckCsvService csv(f.decks, lookup, f.clock);
    const auto result = runTask(csv.importCsv(QStringLiteral("strongs_key\nH0001\n"), std::nullopt,
                                              VocabDeckCsvImportMode::createDeck, std::nullopt));
    QCOMPARE(result.addedCount, 1);
    const auto cards = f.decks.items(result.deckId);
    QCOMPARE(cards.size(), size_t(1));
    QCOMPARE(cards[0].strongsKey, QStringLiteral("H1"));
    // The file has only a key column, so the gloss can only have come from the corpus.
    QVERIFY(cards[0].gloss.has_value());
}

// The Q_OBJECT class is defined in this source file, so the generated moc code has to be included
// here, after the class.
ZYV_TEST_MAIN(TestVocabDeckCsv)
#include "tst_vocab_deck_csv.moc"
