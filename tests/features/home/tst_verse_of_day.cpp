/*
 * Checks how a calendar day leads to one Bible verse: the day's index picks a word from a scoped
 * draw, that word's place gives the label, and the verse read there gives the text. ScriptedBible
 * answers the corpus queries from lists a test fills in, so an expected verse follows from the
 * list order and the day index modulo the list length. With Preferences passed in, the chosen
 * verse is kept for its date and scope; with nullptr the draw alone decides. An empty or failing
 * draw falls back to Genesis 1:1.
 */
#include "data/bible_repository.h"
#include "features/home/verse_of_day.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

VerseWord word(int book, int chapter, int verse, const char* text)
{
    VerseWord w;
    w.bookId = book;
    w.chapter = chapter;
    w.verse = verse;
    w.originalWord = QString::fromUtf8(text);
    return w;
}

// The corpus's answers as a test sets them; a fixture connection only to be constructed.
class ScriptedBible final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;
    std::vector<Book> bookList;
    std::vector<VerseWord> drawn;
    // Returned for whatever reference is asked for, so an empty list stands for a verse the corpus
    // does not hold.
    std::vector<VerseWord> verse;
    bool fail = false;
    int drawnLimit = 0;

    QCoro::Task<std::vector<Book>> books() override
    {
        auto copy = bookList;
        co_return copy;
    }
    QCoro::Task<std::vector<VerseWord>> scopedVerseWords(StudyScopeFilter, int limit, bool) override
    {
        drawnLimit = limit;
        if (fail)
            throw std::runtime_error("corpus closed");
        auto copy = drawn;
        co_return copy;
    }
    QCoro::Task<std::vector<VerseWord>> verseWords(int, int, int) override
    {
        auto copy = verse;
        co_return copy;
    }
};

PendingCorpusConnection fixtureConnection(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The lambda captures nothing and takes the worker as a parameter, which the coroutine keeps
    // in its own frame. A captured worker would belong to the temporary lambda, gone at the end of
    // this statement while the task may still have to run.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// Counts from 2024-01-01 as day 0, the origin verseOfDayIndex is held to in texts(), so day 1000
// is 2026-09-27 and day 1001 is 2026-09-28.
QDate dayIndex(int days)
{
    return QDate(2024, 1, 1).addDays(days);
}

} // namespace

class TestVerseOfDay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("corpus.sqlite"));
        writeFixtureCorpus(m_path);
    }

    void texts()
    {
        // Each word is trimmed and the blank one dropped, so a single space is left between the
        // two that remain.
        QCOMPARE(originalVerseText({word(1, 1, 1, " בְּרֵאשִׁית "), word(1, 1, 1, ""), word(1, 1, 1, "בָּרָא")}),
                 QStringLiteral("בְּרֵאשִׁית בָּרָא"));
        QCOMPARE(originalVerseText({word(1, 1, 1, "  ")}), QStringLiteral("Open the verse to read in context."));
        QCOMPARE(verseOfDayIndex(dayIndex(1000)), int64_t(1000));
        QCOMPARE(verseOfDayIndex(dayIndex(-3)), int64_t(3));   // made positive
    }

    void drawsByTheDay()
    {
        auto shared = std::make_shared<ScriptedBible>(fixtureConnection(m_path));
        ScriptedBible& bible = *shared;
        Book psalms;
        psalms.bookId = 27;
        psalms.abbrev = QStringLiteral("Psa");
        bible.bookList = {psalms};
        bible.drawn = {word(27, 1, 1, "a"), word(12, 3, 4, "b"), word(43, 1, 1, "c")};
        bible.verse = {word(12, 3, 4, "מִלָּה"), word(12, 3, 4, "שְׁנִיָּה")};
        // Day 1000 of three words: the second, whose book the list lacks.
        const VerseOfDay verse = runTask(loadVerseOfDay(shared, {}, dayIndex(1000), nullptr));
        QCOMPARE(bible.drawnLimit, 64);
        QCOMPARE(verse.reference.label, QStringLiteral("12 3:4"));
        QCOMPARE(verse.reference.bookId, 12);
        // The text is joined from the verse read after the draw; the drawn word's own "b" is not
        // in it.
        QCOMPARE(verse.text, QStringLiteral("מִלָּה שְׁנִיָּה"));
        // 999 % 3 is 0, the first word, whose book 27 is in the list and so shows its
        // abbreviation.
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(999), nullptr)).reference.label, QStringLiteral("Psa 1:1"));
    }

    // Each load draws in a new random order; the day still shows one verse, also after a restart,
    // and the next calendar day draws again.
    void oneVersePerDay()
    {
        TestHome home;
        auto prefs = std::make_unique<Preferences>(home.file("prefs.json"));
        auto shared = std::make_shared<ScriptedBible>(fixtureConnection(m_path));
        ScriptedBible& bible = *shared;
        bible.verse = {word(1, 1, 1, "x")};
        bible.drawn = {word(27, 1, 1, "a"), word(12, 3, 4, "b"), word(43, 1, 1, "c")};
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1000), prefs.get())).reference.label, QStringLiteral("12 3:4"));
        bible.drawn = {word(43, 1, 1, "c"), word(27, 1, 1, "a"), word(12, 3, 4, "b")};   // another draw
        // 1000 % 3 is 1, which in this order would be 27 1:1; 12 3:4 again means the kept verse
        // won over the draw.
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1000), prefs.get())).reference.label, QStringLiteral("12 3:4"));
        prefs = std::make_unique<Preferences>(home.file("prefs.json"));   // the application starts again
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1000), prefs.get())).reference.label, QStringLiteral("12 3:4"));
        // The next day draws again: day 1001 of three words is the third.
        bible.drawn = {word(27, 2, 5, "d"), word(43, 1, 1, "c"), word(27, 1, 1, "a")};
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1001), prefs.get())).reference.label, QStringLiteral("27 1:1"));
        // A missing key becomes an empty string and fails the check, with no empty optional to
        // read.
        QVERIFY(prefs->getString(kVerseOfDayKey).value_or(QString()).startsWith(QStringLiteral("2026-09-28|")));
        QVERIFY(prefs->getString(kVerseOfDayKey).value_or(QString()).endsWith(QStringLiteral("|27|1|1")));
        // Another scope the same day draws its own verse.
        bible.drawn = {word(43, 1, 1, "c"), word(27, 1, 1, "a"), word(40, 5, 3, "e")};
        // 1001 % 3 is 2, the third word; a verse kept for the unnamed scope would have given 27
        // 1:1 instead.
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1001), prefs.get(), QStringLiteral("Greek"))).reference.label,
                 QStringLiteral("40 5:3"));
        // A kept verse the corpus no longer has gives way to a new draw.
        bible.verse.clear();
        // 27 1:1 now stands second and the day picks the third word, so the label tells a new draw
        // from the kept verse.
        bible.drawn = {word(43, 1, 1, "c"), word(27, 1, 1, "a"), word(27, 2, 5, "d")};
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(1001), prefs.get())).reference.label, QStringLiteral("27 2:5"));
    }

    void fallsBack()
    {
        auto shared = std::make_shared<ScriptedBible>(fixtureConnection(m_path));
        ScriptedBible& bible = *shared;
        QCOMPARE(runTask(loadVerseOfDay(shared, {}, dayIndex(5), nullptr)).reference.label, QStringLiteral("Gen 1:1"));
        bible.drawn = {word(1, 1, 1, "x")};
        // Without the failure, 5 % 1 would pick the only word and label it "1 1:1", as no book is
        // listed; "Gen 1:1" can only be the fallback.
        bible.fail = true;
        const VerseOfDay verse = runTask(loadVerseOfDay(shared, {}, dayIndex(5), nullptr));
        QCOMPARE(verse.reference.label, QStringLiteral("Gen 1:1"));
        QCOMPARE(verse.text, QStringLiteral("בראשית ברא אלהים"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

ZYV_TEST_MAIN(TestVerseOfDay)
#include "tst_verse_of_day.moc"
