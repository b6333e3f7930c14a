/*
 * Checks BibleRepository against two SQLite files that initTestCase builds once: the plain
 * fixture, and a copy with extra rows for edge cases. Both are opened read-only and shared by the
 * tests; a test that needs a damaged value or a dropped table makes its own file with copyWith and
 * its own repository. openReady supplies a connection that is already open, so the repository is
 * tested without the code that chooses a corpus. The fromMap conversions of the record types are
 * checked last, on single rows from an in-memory database.
 */
#include "data/bible_repository.h"
#include "platform/records/record_error.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zyv;
using zyv::test::runTask;

namespace {

PendingCorpusConnection openReady(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker is passed as a parameter, which the coroutine keeps in its own frame; a capture
    // would belong to the temporary lambda and be gone if the coroutine outlived this line.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// Rows beyond the fixture's own, for the lookups' edge cases.
const char* const kExtraRows = R"SQL(
UPDATE lexicon_entries SET dstr = 'H0430', e_strong = 'H0430' WHERE dstr = 'H430';
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, e_strong, lemma, gloss)
  VALUES (101, 1, 'H9430', 50, 'H430', 'x', 'through e_strong');
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, dstrong, lemma, gloss)
  VALUES (102, 1, 'X1', 90, 'H430', 'y', 'through dstrong');
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, ustrong, lemma, gloss)
  VALUES (103, 1, 'Z9', 'weird', 'z', 'through ustrong');
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, lemma, gloss)
  VALUES (104, 1, 'H3967', 7, 'מֵאָה', 'hundred');
INSERT INTO strongs_summary VALUES ('H1254B', 1, 5, 3, 'בָּרָא', 'bārāʾ', 'be fat');
INSERT INTO strongs_forms VALUES (900, 'H1254B', 'בָּרָא', 'bārāʾ', 'HVqp3ms', 5, 1);
INSERT INTO strongs_form_refs VALUES (900, 1, 2, 3, 'Gen 2:3', 5);
INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, english_ref) VALUES
  (1001, 1, 1, 32, 1, 1, 'a', '31:55'),
  (1002, 1, 1, 3, 6, 1, 'b', '3:05'),
  (1003, 1, 1, 4, 7, 1, 'c', '05'),
  (1004, 1, 1, 5, 1, 1, 'd', NULL);
INSERT INTO versification_mappings VALUES (1, 9, 9, 27, 119, 1, 'test'), (1, 9, 9, 27, 119, 2, 'test');
INSERT INTO version_sources VALUES ('lxx', 'Septuagint', 'LXX', 'grc', 'ltr', 1), ('vg', 'Vulgate', 'VG', 'lat', 'ltr', 2);
INSERT INTO version_source_verses VALUES (1, 'vg', 'Gen 1:1', 'In principio'), (2, 'lxx', 'Gen 1:1a', 'Ἐν ἀρχῇ'),
  (3, 'lxx', 'Gen 1:1b', 'ἐποίησεν');
INSERT INTO version_verse_mappings VALUES ('vg', 1, 1, 1, 1, NULL, 0), ('lxx', 3, 1, 1, 1, 'second', 2),
  ('lxx', 2, 1, 1, 1, NULL, 1);
INSERT INTO version_source_tokens VALUES (1, 2, 2, 'ἀρχῇ', 'G746', 'N-DSF', 'ἀρχή'), (2, 2, 1, 'Ἐν', 'G1722', 'PREP', 'ἐν');
INSERT INTO text_versions (version_id, label, short_label, primary_language_code, canon_scope, direction, sort_order)
  VALUES ('lxxv', 'Septuagint', 'LXX', 'xx', 'old_testament', 'ltr', 3);
CREATE VIEW vw_words AS SELECT * FROM verse_words;
)SQL";

} // namespace

class TestBibleRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void booksChaptersVerses();
    void chapterVerseWordsGroupsByVerse();
    void verseWordsForReferencesKeepsOneEntryPerVerse();
    void verseWordById();
    void rowThatDoesNotConvertFailsTheQuery();
    void englishReference_data();
    void englishReference();

    void lexiconByDstr_data();
    void lexiconByDstr();
    void lexiconEntryForStrongFallsBackToKeyColumns();
    void rankedEntriesForKey();
    void summariesInBatches();
    void strongsDetailsCoversTheFamily();
    void gameSamplesAndFrequencies();

    void textVersions();
    void textVersionsFallback();
    void versionTexts();
    void versionTextsWithoutTokenTable();
    void morphInterpretationsDefault();
    void introspection();
    void recordDefaults();

private:
    QString copyWith(const QString& name, const QString& script);
    // Declared ahead of the repositories and so destroyed after them: they let go of their
    // connections before the directory and its files are deleted.
    QTemporaryDir m_dir;
    QString m_plain;
    QString m_extended;
    std::unique_ptr<BibleRepository> m_repo;   // over the plain fixture
    std::unique_ptr<BibleRepository> m_ext;    // over the extended fixture
};

// A file of that name from before is removed, since QFile::copy does not overwrite. The read-write
// connection is local and closes on return, so the caller can open the file read-only with the
// script's changes in it. Do not reuse the name of a file that a repository still has open.
QString TestBibleRepository::copyWith(const QString& name, const QString& script)
{
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile::remove(path);
    QFile::copy(m_plain, path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto db = sql::Database::open(path, {sql::OpenMode::ReadWrite});
    db->execScript(script);
    return path;
}

void TestBibleRepository::initTestCase()
{
    m_plain = QDir(m_dir.path()).filePath(QStringLiteral("plain.sqlite"));
    zyv::test::writeFixtureCorpus(m_plain);
    // The plain file has to exist by now, because copyWith copies it.
    m_extended = copyWith(QStringLiteral("extended.sqlite"), QString::fromUtf8(kExtraRows));
    m_repo = std::make_unique<BibleRepository>(openReady(m_plain));
    m_ext = std::make_unique<BibleRepository>(openReady(m_extended));
}

void TestBibleRepository::booksChaptersVerses()
{
    const auto books = runTask(m_repo->books());
    QCOMPARE(books.size(), size_t(4));
    QCOMPARE(books.front().nameEn, QStringLiteral("Genesis"));
    QCOMPARE(books.back().abbrev, QStringLiteral("John"));
    QCOMPARE(books.back().corpusId, 2);
    // Book 27 holds a single chapter, 119, so chapters() must report the stored numbers and not
    // count from 1.
    QCOMPARE(runTask(m_repo->chapters(27)), std::vector<int>{119});
    QVERIFY(runTask(m_repo->chapters(999)).empty());
    QCOMPARE(runTask(m_repo->verses(43, 1)), (std::vector<int>{1, 2}));
    QVERIFY(runTask(m_repo->verses(43, 2)).empty());
}

void TestBibleRepository::chapterVerseWordsGroupsByVerse()
{
    const auto chapter = runTask(m_repo->chapterVerseWords(1, 1));
    QCOMPARE(chapter.size(), size_t(2));
    QCOMPARE(chapter[0].verse, 1);
    QCOMPARE(chapter[0].words.size(), size_t(zyv::test::kFixtureGenesis11WordCount));
    QCOMPARE(chapter[1].verse, 2);
    // Each group repeats the book and chapter of its words, and word numbers run from 1 without
    // gaps, so a word's index is its number less one.
    for (const auto& verse : chapter) {
        QCOMPARE(verse.bookId, 1);
        QCOMPARE(verse.chapter, 1);
        for (size_t i = 0; i < verse.words.size(); ++i) {
            QCOMPARE(verse.words[i].wordNum, int(i + 1));
            QCOMPARE(verse.words[i].verse, verse.verse);
        }
    }
    QCOMPARE(chapter[0].words[2].strongsKey.value_or(QString()), QStringLiteral("H430"));
    QVERIFY(runTask(m_repo->chapterVerseWords(1, 77)).empty());
}

void TestBibleRepository::verseWordsForReferencesKeepsOneEntryPerVerse()
{
    // Four references go in, with 43:1:2 twice; three keys come out, in order of first appearance.
    // 1:9:9 has no words but keeps its key with an empty list, so a caller can tell a verse
    // without words from one it did not ask for.
    const auto found = runTask(m_repo->verseWordsForReferences({{43, 1, 2}, {1, 1, 1}, {43, 1, 2}, {1, 9, 9}}));
    QCOMPARE(found.keys, (std::vector<QString>{"43:1:2", "1:1:1", "1:9:9"}));
    QCOMPARE(found.words.value(QStringLiteral("1:1:1")).size(), size_t(zyv::test::kFixtureGenesis11WordCount));
    QVERIFY(found.find(1, 9, 9) && found.find(1, 9, 9)->empty());
    QCOMPARE(found.find(43, 1, 2)->front().originalWord, QStringLiteral("οὗτος"));
}

void TestBibleRepository::verseWordById()
{
    QVERIFY(!runTask(m_repo->verseWordById(0)));
    QVERIFY(!runTask(m_repo->verseWordById(-1)));
    QVERIFY(!runTask(m_repo->verseWordById(99999)));
    const auto word = runTask(m_repo->verseWordById(3));
    QVERIFY(word);
    QCOMPARE(word->gloss.value_or(QString()), QStringLiteral("God"));
    QCOMPARE(word->englishRef.value_or(QString()), QStringLiteral("1:1"));
    QVERIFY(!word->ketiv);
}

void TestBibleRepository::rowThatDoesNotConvertFailsTheQuery()
{
    // The blob X'00' stands where text is expected. The whole query has to fail with the column's
    // name, rather than drop word 2 and hand back a verse with a gap.
    const QString path = copyWith(QStringLiteral("broken.sqlite"),
                                  QStringLiteral("UPDATE verse_words SET original_word = X'00' WHERE word_id = 2"));
    BibleRepository repo(openReady(path));
    try {
        runTask(repo.verseWords(1, 1, 1));
        QFAIL("a word that is not text must fail the query");
    } catch (const RecordError& e) {
        QCOMPARE(e.column(), QStringLiteral("original_word"));
    }
    QCOMPARE(runTask(repo.verseWords(1, 1, 2)).size(), size_t(3));   // other verses still read
}

// The rows rely on the extra words: 32:1 carries the English reference 31:55, 3:6 carries 3:05,
// 4:7 carries just 05, and 5:1 carries none.
void TestBibleRepository::englishReference_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verse");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");   // "book chapter verse label", or empty for none
    // For book 43 the reference comes back as given, and 9:9 shows that the verse need not be in
    // the corpus.
    QTest::newRow("new testament unchanged") << 43 << 1 << 1 << QString() << "43 1 1 John 1:1";
    QTest::newRow("new testament, missing verse still given") << 43 << 9 << 9 << QString() << "43 9 9 John 9:9";
    // Two mapping rows fit 1 9:9, leading to 119:1 and 119:2 of book 27. The first is taken, and
    // the label uses the target book's abbreviation.
    QTest::newRow("mapping table, first row, other book") << 1 << 9 << 9 << QString() << "27 119 1 Ps 119:1";
    QTest::newRow("english ref with chapter") << 1 << 31 << 55 << QString() << "1 32 1 Gen 32:1";
    // 3:05 still matches a search for verse 5, so its leading zero must not count.
    QTest::newRow("padded verse") << 1 << 3 << 5 << QString() << "1 3 6 Gen 3:6";
    // 05 names no chapter and is read as a verse of the chapter in which the word stands, here 4.
    QTest::newRow("bare verse in the same chapter") << 1 << 4 << 5 << QString() << "1 4 7 Gen 4:7";
    // No word names 5:1 as its English reference, but the verse exists, so its own numbers are
    // used. 50:50 has neither and gives no result.
    QTest::newRow("same numbers when only the verse exists") << 1 << 5 << 1 << QString() << "1 5 1 Gen 5:1";
    QTest::newRow("in neither numbering") << 1 << 50 << 50 << QString() << "";
    QTest::newRow("unknown book") << 88 << 1 << 1 << QString() << "";
    QTest::newRow("caller's label kept") << 1 << 31 << 55 << "Genesis 31:55" << "1 32 1 Genesis 31:55";
}

void TestBibleRepository::englishReference()
{
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(int, verse);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    const auto ref = runTask(m_ext->internalReferenceForEnglishReference(
        book, chapter, verse, label.isEmpty() ? std::nullopt : std::optional(label)));
    // The reference is flattened into one text, so a single comparison covers its four fields as
    // well as the case of no result.
    const QString got = ref ? QStringLiteral("%1 %2 %3 %4").arg(ref->bookId).arg(ref->chapter).arg(ref->verse).arg(ref->label)
                            : QString();
    QCOMPARE(got, expected);
}

// The extra rows rename H430 to H0430, so zeros are ignored on the stored side there and on the
// typed side for g03056. A key without a letter is tried as H and reported as a fallback. The
// suffix of H1254a is matched in its own case, and the plain fixture has no base entry H1254 to
// fall back to.
void TestBibleRepository::lexiconByDstr_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("dstr");   // empty: none
    QTest::addColumn<bool>("fallback");
    QTest::newRow("stored padded, typed plain") << true << "H430" << "H0430" << false;
    QTest::newRow("no letter is a fallback") << true << "430" << "H0430" << true;
    QTest::newRow("exact") << false << "G3056" << "G3056" << false;
    QTest::newRow("typed padded") << false << " g03056 " << "G3056" << false;
    QTest::newRow("sense letter in another case, no base") << false << "H1254a" << "" << false;
    QTest::newRow("not a key") << false << "hello" << "" << false;
}

void TestBibleRepository::lexiconByDstr()
{
    QFETCH(bool, extended);
    QFETCH(QString, key);
    QFETCH(QString, dstr);
    QFETCH(bool, fallback);
    const auto lookup = runTask((extended ? m_ext : m_repo)->lexiconByDstr(key));
    QCOMPARE(lookup ? lookup->entry.dstr : QString(), dstr);
    if (lookup) {
        QCOMPARE(lookup->isFallback, fallback);
        QCOMPARE(lookup->requestedKey, key);   // untrimmed
    }
}

void TestBibleRepository::lexiconEntryForStrongFallsBackToKeyColumns()
{
    // The base statement: H1254 in e_strong (any case) once such an entry exists; entries with a root first.
    const QString path = copyWith(QStringLiteral("base.sqlite"), QStringLiteral(R"SQL(
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, e_strong, lemma) VALUES (201, 1, 'H1254X', 99, 'h1254', 'no root');
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, e_strong, lemma, root) VALUES (202, 1, 'H1254Y', 1, 'H1254', 'rooted', 'ברא');
)SQL"));
    BibleRepository repo(openReady(path));
    // H1254a has no entry of its own, so the base H1254 is searched. Entry 201 has frequency 99
    // and 202 has 1, but 202 has a root, and that counts before frequency.
    const auto lookup = runTask(repo.lexiconByDstr(QStringLiteral("H1254a")));
    QVERIFY(lookup);
    QCOMPARE(lookup->entry.lexiconId, int64_t(202));
    QVERIFY(lookup->isFallback);

    // Entry 103 holds this text in ustrong alone; the lookup does not demand a letter followed by
    // digits.
    const auto viaUstrong = runTask(m_ext->lexiconEntryForStrong(QStringLiteral("weird")));
    QVERIFY(viaUstrong);
    QCOMPARE(viaUstrong->lexiconId, int64_t(103));
    QCOMPARE(runTask(m_ext->lexiconEntryForStrong(QStringLiteral("H0430")))->dstr, QStringLiteral("H0430"));
    QVERIFY(!runTask(m_ext->lexiconEntryForStrong(QStringLiteral("nothing"))));
    QCOMPARE(runTask(m_repo->lexiconEntryById(4))->dstr, QStringLiteral("H430"));
    QVERIFY(!runTask(m_repo->lexiconEntryById(4444)));
}

void TestBibleRepository::rankedEntriesForKey()
{
    // X1 has the highest frequency, 90 against 50 for H9430, yet comes last: the column that
    // matched outranks frequency. The lower-case h430 is accepted here, unlike in
    // strongsSummariesFor.
    const auto entries = runTask(m_ext->lexiconEntriesForStrongKey(QStringLiteral("h430")));
    QStringList order;
    for (const auto& e : entries)
        order << e.dstr;
    // dstr without zeros = the key, then e_strong, then other key columns (dstrong).
    QCOMPARE(order, (QStringList{"H0430", "H9430", "X1"}));
    QVERIFY(runTask(m_ext->lexiconEntriesForStrongKey(QStringLiteral("abc"))).empty());
}

void TestBibleRepository::summariesInBatches()
{
    QStringList keys;
    for (int i = 0; i < 1700; ++i)
        keys << QStringLiteral("Q%1").arg(i);
    // Real keys on both sides of each batch edge, one written with a space.
    keys[0] = QStringLiteral("H430");
    keys[799] = QStringLiteral("G3056");
    keys[800] = QStringLiteral("H776");
    keys[1600] = QStringLiteral(" H4430 ");
    keys[1699] = QStringLiteral("G2316");
    // These three add nothing to the batches: H430 trimmed is already there, and the two others
    // are blank. 1700 keys therefore remain, cut into 800, 800 and 100.
    keys << QStringLiteral(" H430") << QString() << QStringLiteral("  ");

    const auto batches = BibleRepository::summaryKeyBatches(keys);
    QCOMPARE(batches.size(), size_t(3));
    QCOMPARE(batches[0].size(), 800);
    QCOMPARE(batches[1].size(), 800);
    QCOMPARE(batches[2].size(), 100);
    // Key 800 opens the second batch and key 1600 the third, trimmed of its spaces. A cut that is
    // off by one would move them.
    QCOMPARE(batches[1].front(), QStringLiteral("H776"));
    QCOMPARE(batches[2].front(), QStringLiteral("H4430"));

    const auto summaries = runTask(m_repo->strongsSummariesFor(keys));
    QCOMPARE(summaries.size(), 5);
    QCOMPARE(summaries.value(QStringLiteral("H430")).totalFrequency, int64_t(2));
    QCOMPARE(summaries.value(QStringLiteral("G3056")).totalFrequency, int64_t(3));
    QCOMPARE(summaries.value(QStringLiteral("H4430")).root.value_or(QString()), QStringLiteral("מלך"));
    QVERIFY(summaries.contains(QStringLiteral("H776")) && summaries.contains(QStringLiteral("G2316")));
    QVERIFY(!summaries.contains(QStringLiteral("h430")));   // keys are not upper-cased
    QVERIFY(runTask(m_repo->strongsSummariesFor({QStringLiteral("h430")})).isEmpty());
    QVERIFY(runTask(m_repo->strongsSummariesFor({})).isEmpty());
}

void TestBibleRepository::strongsDetailsCoversTheFamily()
{
    // The details gather the members of base H1254 into one summary, which keeps the key as it was
    // asked for, lower-case letter included.
    const auto details = runTask(m_ext->strongsDetails(QStringLiteral("H1254a")));
    QVERIFY(details);
    QCOMPARE(details->summary.strongsKey, QStringLiteral("H1254a"));
    QCOMPARE(details->summary.totalFrequency, int64_t(6));   // H1254A 1 + H1254B 5
    QCOMPARE(details->summary.gloss.value_or(QString()), QStringLiteral("be fat"));   // the most frequent member
    QCOMPARE(details->forms.size(), size_t(2));
    // Forms of the members are merged, the more frequent first: form 900 with frequency 5 precedes
    // the one from H1254A. Each keeps its own references.
    QCOMPARE(details->forms[0].formId, int64_t(900));
    QCOMPARE(details->forms[0].refs.size(), size_t(1));
    QCOMPARE(details->forms[0].refs[0].reference().label, QStringLiteral("Gen 2:3"));
    QCOMPARE(details->forms[1].refs.front().refText, QStringLiteral("Gen 1:1"));

    const auto john = runTask(m_repo->strongsDetails(QStringLiteral("G3588")));
    QVERIFY(john);
    QCOMPARE(john->summary.totalFrequency, int64_t(5));
    // The frequencies of the forms must add up to the summary's total, so a form that is lost or
    // counted twice shows here.
    int64_t formTotal = 0;
    for (const auto& f : john->forms)
        formTotal += f.frequency;
    QCOMPARE(formTotal, int64_t(5));
    QVERIFY(!runTask(m_repo->strongsDetails(QStringLiteral("H99999"))));
    QVERIFY(!runTask(m_repo->strongsDetails(QStringLiteral("not a key"))));
}

void TestBibleRepository::gameSamplesAndFrequencies()
{
    const auto lxx = runTask(m_repo->lxxLexiconEntries(2));
    QCOMPARE(lxx.size(), size_t(2));
    QCOMPARE(lxx[0].dstr, QStringLiteral("H430"));
    QCOMPARE(lxx[1].dstr, QStringLiteral("H776"));

    // The gloss is searched for colour names as parts of words, so hundred matches through its
    // last three letters. A whole-word search would find nothing here.
    const auto colours = runTask(m_ext->rizuzColorLexiconEntries());
    QCOMPARE(colours.size(), size_t(1));
    QCOMPARE(colours[0].gloss.value_or(QString()), QStringLiteral("hundred"));   // "red" inside "hundred"
    QCOMPARE(colours[0].dstrFreq.value_or(0), int64_t(7));

    const auto freq = runTask(m_repo->readerLexicalFrequencies());
    QCOMPARE(freq.counts.value(QStringLiteral("G3588")), int64_t(5));
    QCOMPARE(freq.languages.value(QStringLiteral("H4430")), QStringLiteral("A"));
    QCOMPARE(freq.languages.value(QStringLiteral("H430")), QStringLiteral("H"));
    QCOMPARE(freq.languages.value(QStringLiteral("G3056")), QStringLiteral("G"));
    // The same pairs as joining each summary to its entry in SQL.
    const auto joined = runTask(m_repo->runOnCorpus([](sql::Database& db) {
        ReaderLexicalFrequencies out;
        for (const auto& row : db.query(QStringLiteral(
                 "SELECT ss.strongs_key, ss.total_frequency, substr(le.morphology, 1, 1) FROM strongs_summary ss "
                 "JOIN lexicon_entries le ON le.lexicon_id = ss.lexicon_id "
                 "WHERE substr(le.morphology, 1, 2) IN ('H:', 'A:', 'G:')"))) {
            out.counts.insert(row.at(0).toString(), row.at(1).toLongLong());
            out.languages.insert(row.at(0).toString(), row.at(2).toString());
        }
        return out;
    }));
    // Two empty maps would compare as equal and prove nothing.
    QVERIFY(!joined.counts.isEmpty());
    QCOMPARE(freq.counts, joined.counts);
    QCOMPARE(freq.languages, joined.languages);
}

void TestBibleRepository::textVersions()
{
    const auto versions = runTask(m_ext->availableTextVersions());
    QCOMPARE(versions.size(), size_t(3));
    QCOMPARE(versions[0].versionId, QStringLiteral("mt"));
    QCOMPARE(versions[0].primaryLanguageLabel, QStringLiteral("Hebrew"));
    QCOMPARE(versions[0].primaryLanguageColor.value_or(QString()), QStringLiteral("#0b2f6b"));
    QCOMPARE(versions[0].corpusId.value_or(0), 1);
    // lxxv is stored with the language code xx, and the code itself serves as its label. The
    // version is tied to no corpus, hence the absent corpus id below.
    QCOMPARE(versions[2].primaryLanguageLabel, QStringLiteral("xx"));   // no language row
    QVERIFY(!versions[2].corpusId);
}

void TestBibleRepository::textVersionsFallback()
{
    // With this table dropped, callers must still get two usable versions, with label, direction,
    // colour and corpus id, rather than an SQL error.
    BibleRepository repo(openReady(copyWith(QStringLiteral("noversions.sqlite"), QStringLiteral("DROP TABLE corpus_text_versions"))));
    const auto versions = runTask(repo.availableTextVersions());
    QCOMPARE(versions.size(), size_t(2));
    QCOMPARE(versions[0].label, QStringLiteral("Hebrew Bible"));
    QCOMPARE(versions[0].direction, QStringLiteral("rtl"));
    QCOMPARE(versions[1].versionId, QStringLiteral("gnt"));
    QCOMPARE(versions[1].defaultColor.value_or(QString()), QStringLiteral("#8b1024"));
    QCOMPARE(versions[1].corpusId.value_or(0), 2);
}

void TestBibleRepository::versionTexts()
{
    // Mapping orders are 0 for vg and 1 and 2 for lxx, but lxx has the lower version sort order, 1
    // against 2, so its two pieces come first.
    const auto texts = runTask(m_ext->versionTextsForVerse(1, 1, 1));
    QCOMPARE(texts.size(), size_t(3));
    // Versions by their sort order, then the mapping's display order.
    QCOMPARE(texts[0].shortLabel, QStringLiteral("LXX"));
    QCOMPARE(texts[0].text, QStringLiteral("Ἐν ἀρχῇ"));
    QCOMPARE(texts[0].tokens.size(), size_t(2));
    // The tokens are stored in reverse, ἀρχῇ with order 2 before Ἐν with order 1, so the sequence
    // has to come from token_order and not from the row id.
    QCOMPARE(texts[0].tokens[0].surface, QStringLiteral("Ἐν"));
    QCOMPARE(texts[1].text, QStringLiteral("ἐποίησεν"));
    QVERIFY(texts[1].tokens.empty());
    QCOMPARE(texts[2].versionId, QStringLiteral("vg"));
    QVERIFY(runTask(m_ext->versionTextsForVerse(1, 1, 2)).empty());
}

void TestBibleRepository::versionTextsWithoutTokenTable()
{
    // The drop comes after the extra rows, since they insert tokens and would fail without the
    // table. Texts are still returned when the tokens are gone.
    const QString path = copyWith(QStringLiteral("notokens.sqlite"),
                                  QString::fromUtf8(kExtraRows) + QStringLiteral("DROP TABLE version_source_tokens;"));
    BibleRepository repo(openReady(path));
    const auto texts = runTask(repo.versionTextsForVerse(1, 1, 1));
    QCOMPARE(texts.size(), size_t(3));
    for (const auto& t : texts)
        QVERIFY(t.tokens.empty());
    // Without version_sources the answer is empty rather than an SQL error.
    BibleRepository bare(openReady(copyWith(QStringLiteral("nosources.sqlite"), QStringLiteral("DROP TABLE version_sources"))));
    QVERIFY(runTask(bare.versionTextsForVerse(1, 1, 1)).empty());
}

void TestBibleRepository::morphInterpretationsDefault()
{
    const auto rows = runTask(m_repo->morphInterpretations());
    QVERIFY(!rows.empty());
    // Starts out empty and so sorts before any name, which lets the first row pass; after that the
    // names may not descend. Thus NT_WORD precedes OT_WORD.
    QString lastSystem;
    for (const auto& row : rows) {
        QVERIFY(row.sourceSystem == QLatin1String("OT_WORD") || row.sourceSystem == QLatin1String("NT_WORD"));
        QVERIFY(row.sourceSystem >= lastSystem);
        lastSystem = row.sourceSystem;
    }
    QCOMPARE(rows.front().sourceSystem, QStringLiteral("NT_WORD"));
    // A list from the caller replaces the default pair; the result is empty because the fixture
    // has no LXX_WORD rows.
    QVERIFY(runTask(m_repo->morphInterpretations({QStringLiteral("LXX_WORD")})).empty());
}

void TestBibleRepository::introspection()
{
    // One call gathers the four answers into a tuple. The view vw_words counts as a table for both
    // tableNames and hasTable, and an unknown table gives an empty column list and no error.
    const auto [names, hasView, columns, none] = runTask(m_ext->runOnCorpus([](sql::Database& db) {
        return std::make_tuple(db.tableNames(), db.hasTable(QStringLiteral("vw_words")),
                               BibleRepository::tableColumns(db, QStringLiteral("books")),
                               BibleRepository::tableColumns(db, QStringLiteral("no_such_table")));
    }));
    QVERIFY(names.contains(QStringLiteral("vw_words")) && names.contains(QStringLiteral("books")));
    QVERIFY(hasView);
    QVERIFY(columns.contains(QStringLiteral("abbrev")));
    QVERIFY(none.isEmpty());
}

void TestBibleRepository::recordDefaults()
{
    auto db = sql::Database::openInMemory();
    // A SELECT of constants yields a row with exactly the columns named, so each conversion can be
    // tried with some left out. The language label is not among them and falls back to the code;
    // the sort order becomes 0.
    const auto row = db->queryOne(QStringLiteral(
        "SELECT 'x' AS version_id, 'X' AS label, 'X' AS short_label, 'heb' AS primary_language_code, "
        "'old_testament' AS canon_scope, 'rtl' AS direction"));
    const auto version = TextVersion::fromMap(*row);
    QCOMPARE(version.primaryLanguageLabel, QStringLiteral("heb"));
    QCOMPARE(version.sortOrder, 0);
    const auto noLabel = db->queryOne(QStringLiteral("SELECT 'x' AS version_id, 'X' AS short_label"));
    QVERIFY_THROWS_EXCEPTION(RecordError, TextVersion::fromMap(*noLabel));
    // This column is null in the extra lexicon rows and they convert, but a number in it is
    // refused and not turned into text.
    const auto badLatin = db->queryOne(QStringLiteral(
        "SELECT 1 AS lexicon_id, 1 AS corpus_id, 'H1' AS dstr, 5 AS root_register_latin"));
    QVERIFY_THROWS_EXCEPTION(RecordError, LexiconEntry::fromMap(*badLatin));
    const auto token = db->queryOne(QStringLiteral("SELECT 'a' AS surface, 1 AS source_token_id"));
    QVERIFY_THROWS_EXCEPTION(RecordError, VerseVersionToken::fromMap(*token));   // no token_order
}

ZYV_TEST_MAIN(TestBibleRepository)
#include "tst_bible_repository.moc"
