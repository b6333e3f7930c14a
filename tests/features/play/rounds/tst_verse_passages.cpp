/*
 * Tests how verses are addressed, filtered by scope and walked one by one through a small corpus.
 * Most walking cases build a Corpus, whose repository reads a shared fixture file and counts its
 * calls, and put a VersePassageLoader over it. The loader's coroutines are run to completion with
 * runTask, and the resulting references are compared as text. The counts show what the loader's
 * caches spared, so they depend on the order of the calls within a case. Parsing, ordering and
 * scope checks need no repository.
 */
#include "features/play/rounds/verse_passage.h"

#include "core/progression/scoring_v2/score_field_key.h"
#include "data/bible_repository.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using test::runTask;

namespace {

// The fixture corpus (Genesis 1:1-5, 1:31, 2:1; Psalm 119:1 as book 27; Daniel 2:4, Aramaic, as
// book 35; John 1:1-2 as book 43), counting the calls the loader's caches should save, and able
// to blank the original text of one verse.
class CountingRepository : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    // The three records start empty with each repository, so a case reads only the calls made
    // through its own loaders.
    int bookCalls = 0;
    int chapterListCalls = 0;
    QStringList chapterLoads;   // "book:chapter" of every chapter load, in order
    // While unset, every verse passes through as stored. It has to be set before a loader reads
    // the chapter, since a cached chapter is not read again.
    std::optional<PassageReference> blankVerse;

    QCoro::Task<std::vector<Book>> books() override
    {
        ++bookCalls;
        co_return co_await BibleRepository::books();
    }
    QCoro::Task<std::vector<int>> chapters(int bookId) override
    {
        ++chapterListCalls;
        co_return co_await BibleRepository::chapters(bookId);
    }
    // Each request is logged before it is forwarded, so repeated loads of one chapter appear as
    // repeated entries.
    QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter) override
    {
        chapterLoads << QStringLiteral("%1:%2").arg(bookId).arg(chapter);
        auto groups = co_await BibleRepository::chapterVerseWords(bookId, chapter);
        // The blanking changes the loaded groups and not the file, so other cases still see the
        // verse's text. Two spaces are used, not an empty string, so the loader must also treat
        // whitespace as no text.
        for (auto& group : groups)
            if (blankVerse && PassageReference{group.bookId, group.chapter, group.verse} == *blankVerse)
                for (auto& word : group.words)
                    word.originalWord = QStringLiteral("  ");
        co_return groups;
    }
};

// One fixture file for the whole run; each case gets its own repository (and counts) over it.
QString fixturePath()
{
    // Being static, the directory lasts until the process ends and is then removed with the file.
    // A local one would delete the corpus as soon as this function returned.
    static QTemporaryDir dir;
    // The lambda runs on the first call only, so the corpus is written once and later calls just
    // return the path.
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("corpus.sqlite"));
        test::writeFixtureCorpus(file, true);
        return file;
    }();
    return path;
}

// Gives a case a fresh repository with its own read-only connection, so that neither counts nor a
// blanked verse carry over from another case.
struct Corpus {
    std::shared_ptr<CountingRepository> repository;

    Corpus()
    {
        const QString path = fixturePath();
        auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
        // The worker is passed as a parameter, which the coroutine's frame keeps, and is not
        // captured. The lambda is a temporary, and its captures would be gone if the coroutine
        // resumed after this statement.
        repository = std::make_shared<CountingRepository>(PendingCorpusConnection(
            [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
    }
};

// An empty list sets no language limit: the suggest rows without codes start at Genesis 1:1.
StudyScopeFilter languages(const QStringList& codes)
{
    StudyScopeFilter filter;
    filter.languageCodes = codes;
    return filter;
}

// Turns a missing reference into "none", so that the tables can hold a failed parse or the end of
// a walk in the same text column as a verse.
QString idOf(const std::optional<PassageReference>& reference)
{
    return reference ? reference->id() : QStringLiteral("none");
}

// Sets just the three fields that the language rows vary, and leaves the rest of the word at its
// defaults.
VerseWord word(int corpusId, int bookId, const std::optional<QString>& morphology)
{
    VerseWord w;
    w.corpusId = corpusId;
    w.bookId = bookId;
    w.morphology = morphology;
    return w;
}

} // namespace

// Lets a test table hold a VerseWord in a column. It has to stand outside any namespace and before
// the first use in addColumn.
Q_DECLARE_METATYPE(VerseWord)

class TestVersePassages : public QObject {
    Q_OBJECT
private slots:
    // A reference needs exactly three parts, each a positive whole number made of digits alone.
    // Everything else gives no reference at all, not a partly filled one.
    void parse_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << std::optional<QString>("1:2:3") << "1:2:3";
        // The id is built anew from the parsed numbers, so the zeros do not come back and both
        // spellings name the same verse.
        QTest::newRow("leading zeros") << std::optional<QString>("01:002:3") << "1:2:3";
        QTest::newRow("zero chapter") << std::optional<QString>("1:0:3") << "none";
        QTest::newRow("two parts") << std::optional<QString>("1:2") << "none";
        QTest::newRow("four parts") << std::optional<QString>("1:2:3:4") << "none";
        QTest::newRow("letter") << std::optional<QString>("a:2:3") << "none";
        QTest::newRow("negative") << std::optional<QString>("1:2:-3") << "none";
        QTest::newRow("blank inside") << std::optional<QString>("1: 2:3") << "none";
        QTest::newRow("empty part") << std::optional<QString>("1::3") << "none";
        // 99999999999 does not fit an int, and a wrapped value could name some other verse. The
        // next row takes the largest int, 2147483647, and is accepted.
        QTest::newRow("overflow is not wrapped") << std::optional<QString>("1:2:99999999999") << "none";
        QTest::newRow("largest int") << std::optional<QString>("1:2:2147483647") << "1:2:2147483647";
        QTest::newRow("absent") << std::optional<QString>() << "none";
    }
    void parse()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, id);
        QCOMPARE(idOf(PassageReference::parse(text)), id);
    }

    // Book outweighs chapter and chapter outweighs verse. So 1:3:1 comes after 1:2:99, although
    // its verse number is smaller.
    void order()
    {
        QVERIFY((PassageReference{1, 2, 10}) > (PassageReference{1, 2, 9}));
        QVERIFY((PassageReference{1, 3, 1}) > (PassageReference{1, 2, 99}));
        QVERIFY((PassageReference{2, 1, 1}) > (PassageReference{1, 50, 26}));
    }

    // The first letter of the morphology code decides when it is H, A or G. Otherwise corpus and
    // book decide: in corpus 1, book 39 is still Hebrew and book 40 is Greek, while corpus 2 gives
    // Greek even for book 1.
    void language_data()
    {
        QTest::addColumn<VerseWord>("word");
        QTest::addColumn<QString>("letter");
        QTest::newRow("aramaic code in a greek book") << word(2, 43, QStringLiteral("ANcmsd")) << "A";
        // The word sits in corpus 1, book 1, which would give Hebrew without a code, so G can only
        // come from the code behind the two spaces.
        QTest::newRow("greek code trimmed") << word(1, 1, QStringLiteral("  G:N-NSM")) << "G";
        QTest::newRow("hebrew code") << word(2, 43, QStringLiteral("HNcmpa")) << "H";
        QTest::newRow("no code, book 39") << word(1, 39, std::nullopt) << "H";
        QTest::newRow("no code, book 40") << word(1, 40, std::nullopt) << "G";
        QTest::newRow("no code, corpus 2") << word(2, 1, QStringLiteral(" ")) << "G";
        // The letter h is not accepted as a code, so the word falls back to corpus 2 and comes out
        // Greek.
        QTest::newRow("lower-case letter is no code") << word(2, 43, QStringLiteral("hNcmpa")) << "G";
    }
    void language()
    {
        QFETCH(VerseWord, word);
        QFETCH(QString, letter);
        // The language is compared through its letter, so a failing row prints H, A or G.
        QCOMPARE(scoringLanguageLetter(verseWordLanguage(word)), letter);
    }

    void contains_data()
    {
        QTest::addColumn<int>("rangeStart");   // 0: no book range
        QTest::addColumn<int>("rangeEnd");     // 0: open end
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<bool>("inside");
        // Every row also bounds the scope from book 1 chapter 3 to book 2 chapter 5.
        QTest::newRow("before the first chapter") << 0 << 0 << 1 << 2 << false;
        QTest::newRow("first chapter") << 0 << 0 << 1 << 3 << true;
        QTest::newRow("last chapter, any verse") << 0 << 0 << 2 << 5 << true;
        QTest::newRow("after the last chapter") << 0 << 0 << 2 << 6 << false;
        // 1:3 lies within the chapter bounds but before book 2, so a book range narrows the scope
        // and does not replace its bounds.
        QTest::newRow("outside the book range") << 2 << 4 << 1 << 3 << false;
        QTest::newRow("inside the book range") << 2 << 4 << 2 << 1 << true;
        // An open end reaches to the last book, but the chapter bounds still apply, and 2:5 is the
        // last chapter they admit.
        QTest::newRow("open-ended book range") << 2 << 0 << 2 << 5 << true;
    }
    void contains()
    {
        QFETCH(int, rangeStart);
        QFETCH(int, rangeEnd);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(bool, inside);
        StudyScopeFilter filter;
        filter.startBook = 1;
        filter.startChapter = 3;
        filter.endBook = 2;
        filter.endChapter = 5;
        if (rangeStart)
            filter.corpusRanges.push_back({rangeStart, rangeEnd ? std::optional<int>(rangeEnd) : std::nullopt});
        // The check needs nothing but the filter, so the loader gets no repository. Calls that
        // read verses could not be made on this loader.
        VersePassageLoader loader(nullptr, filter);
        // Verses 99 and 1 must give the same answer: the scope is bounded by chapters, and the
        // verse number plays no part.
        QCOMPARE(loader.contains({book, chapter, 99}), inside);
        QCOMPARE(loader.contains({book, chapter, 1}), inside);
    }

    // Languages and bounds of place survive. Conditions on single words, such as part of speech,
    // frequency or Strong's keys, are dropped, since they would otherwise leave out verses that
    // merely lack a matching word.
    void passageFilterKeepsOnlyWhatPlacesVerses()
    {
        StudyScopeFilter filter = languages({QStringLiteral("H")});
        filter.partOfSpeechCodes = {QStringLiteral("N")};
        filter.minFrequency = 5;
        filter.excludeProperNouns = true;
        filter.strongsKeys = {QStringLiteral("H430")};
        filter.startBook = 1;
        filter.endChapter = 3;
        const StudyScopeFilter passage = versePassageFilter(filter);
        QCOMPARE(passage.effectiveLanguageCodes(), QStringList{QStringLiteral("H")});
        QCOMPARE(passage.startBook, std::optional<int>(1));
        QCOMPARE(passage.endChapter, std::optional<int>(3));
        QVERIFY(passage.partOfSpeechCodes.isEmpty());
        QVERIFY(!passage.minFrequency);
        QVERIFY(!passage.excludeProperNouns);
        // This flag was not set on the input, so the passage filter turns it on itself.
        QVERIFY(passage.useContextForms);
        QVERIFY(passage.strongsKeys.isEmpty());
    }

    // The same reduction for a whole scope. Difficulty, play mode and session game are carried
    // over as well, while the conditions on words and the deck are dropped.
    void passageScopeKeepsOnlyWhatPlacesVerses()
    {
        StudyScope scope;
        scope.languageCodes = {QStringLiteral("H"), QStringLiteral("A")};
        scope.partOfSpeechCode = QStringLiteral("V");
        scope.stemCode = QStringLiteral("q");
        scope.morphologyPattern = QStringLiteral("HV*");
        scope.frequencyRanges = {{5, 50}};
        scope.minFrequency = 3;
        scope.corpus = StudyCorpus::custom;
        scope.customStartBook = 1;
        scope.customStartChapter = 2;
        scope.customEndBook = 27;
        scope.difficulty = StudyDifficulty::hard;
        scope.playMode = StudyPlayMode::study;
        scope.sessionGame = QStringLiteral("zidiz");
        scope.source = StudyScopeSource::deck;
        scope.deckId = QStringLiteral("d1");
        scope.deckStrongKeys = {QStringLiteral("H430")};

        const StudyScope passage = versePassageScope(scope);
        QCOMPARE(passage.effectiveLanguageCodes(), scope.languageCodes);
        QCOMPARE(passage.corpus, StudyCorpus::custom);
        QCOMPARE(passage.customStartChapter, std::optional<int>(2));
        QCOMPARE(passage.customEndBook, std::optional<int>(27));
        QCOMPARE(passage.difficulty, StudyDifficulty::hard);
        QCOMPARE(passage.playMode, StudyPlayMode::study);
        QCOMPARE(passage.sessionGame, std::optional<QString>("zidiz"));
        QVERIFY(!passage.partOfSpeechCode && !passage.stemCode && !passage.morphologyPattern);
        QVERIFY(passage.frequencyRanges.empty() && !passage.minFrequency);
        QVERIFY(!passage.excludeProperNouns);
        QCOMPARE(passage.formSource, StudyFormSource::context);
        QCOMPARE(passage.source, StudyScopeSource::focus);   // a deck scope still walks its books
        QVERIFY(!passage.deckId && passage.deckStrongKeys.isEmpty());

        // The loader is given the full scope, not the reduced one. The bounds start at 1:2 and end
        // with book 27 without an end chapter, so 1:1 is outside, 27:150 inside and book 35
        // outside.
        VersePassageLoader loader(nullptr, scope);
        QVERIFY(!loader.contains({1, 1, 1}));
        QVERIFY(loader.contains({1, 2, 1}));
        QVERIFY(loader.contains({27, 150, 1}));
        QVERIFY(!loader.contains({35, 1, 1}));
    }

    void booksFollowTheLanguages()
    {
        Corpus corpus;
        VersePassageLoader hebrew(corpus.repository, languages({QStringLiteral("H")}));
        QStringList ids;
        for (const Book& book : runTask(hebrew.books()))
            ids << QString::number(book.bookId);
        // Book 35 is listed for Hebrew although its only fixture verse is Aramaic. The book list
        // is thus coarser than the language check made on each verse.
        QCOMPARE(ids, (QStringList{"1", "27", "35"}));
        // Daniel 2:4 is Aramaic: no Hebrew verse follows Psalm 119:1, and the Greek books are not listed.
        QCOMPARE(idOf(runTask(hebrew.next({27, 119, 1}))), QStringLiteral("none"));
        // Without the language check the walk accepts the Aramaic verse, but it still moves only
        // through the books listed for Hebrew.
        QCOMPARE(idOf(runTask(hebrew.next({27, 119, 1}, {.matchingLanguage = false}))), QStringLiteral("35:2:4"));
        runTask(hebrew.books());
        // One call has served two listings and two walks, so the book list is read once per
        // loader.
        QCOMPARE(corpus.repository->bookCalls, 1);

        // The second loader is separate because the languages belong to the filter given at
        // construction. With Aramaic added, the same step now reaches Daniel.
        VersePassageLoader aramaic(corpus.repository, languages({QStringLiteral("H"), QStringLiteral("A")}));
        QCOMPARE(idOf(runTask(aramaic.next({27, 119, 1}))), QStringLiteral("35:2:4"));
    }

    // The steps follow the verses the fixture has, not consecutive numbers: after 1:1:5 comes
    // 1:1:31. With sameBook set, a walk ends at the edge of the book instead of entering the next
    // one.
    void next_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<bool>("sameBook");
        QTest::addColumn<QString>("to");
        QTest::newRow("next verse") << "1:1:1" << false << false << "1:1:2";
        QTest::newRow("over a gap") << "1:1:5" << false << false << "1:1:31";
        QTest::newRow("into the next chapter") << "1:1:31" << false << true << "1:2:1";
        QTest::newRow("end of the book") << "1:2:1" << false << true << "none";
        QTest::newRow("into the next book") << "1:2:1" << false << false << "27:119:1";
        // 1:1:6 is not in the fixture. The start serves only as a position to search from, so it
        // need not exist.
        QTest::newRow("from outside any verse") << "1:1:6" << false << false << "1:1:31";
        QTest::newRow("back into the previous chapter") << "1:2:1" << true << false << "1:1:31";
        QTest::newRow("back into the previous book") << "43:1:1" << true << false << "35:2:4";
        QTest::newRow("back from the first verse") << "1:1:1" << true << false << "none";
        QTest::newRow("back within a book only") << "27:119:1" << true << true << "none";
        QTest::newRow("past the last verse") << "43:1:2" << false << false << "none";
    }
    void next()
    {
        QFETCH(QString, from);
        QFETCH(bool, backwards);
        QFETCH(bool, sameBook);
        QFETCH(QString, to);
        Corpus corpus;
        VersePassageLoader loader(corpus.repository, StudyScopeFilter());
        const auto step = VersePassageStep{.backwards = backwards, .sameBook = sameBook};
        // The parse result is dereferenced unchecked, so the from column must hold valid
        // references.
        QCOMPARE(idOf(runTask(loader.next(*PassageReference::parse(from), step))), to);
    }

    // Genesis 1:31 is blanked, so the step from 1:1:5 goes on to 1:2:1, and the step back from
    // there lands on 1:1:5. Turning off the language check does not bring the empty verse back.
    void nextSkipsVersesWithoutText()
    {
        Corpus corpus;
        corpus.repository->blankVerse = PassageReference{1, 1, 31};
        VersePassageLoader loader(corpus.repository, StudyScopeFilter());
        QCOMPARE(idOf(runTask(loader.next({1, 1, 5}))), QStringLiteral("1:2:1"));
        QCOMPARE(idOf(runTask(loader.next({1, 1, 5}, {.matchingLanguage = false}))), QStringLiteral("1:2:1"));
        QCOMPARE(idOf(runTask(loader.next({1, 2, 1}, {.backwards = true, .matchingLanguage = false}))),
                 QStringLiteral("1:1:5"));
    }

    void chapterCacheIsFirstInFirstOut()
    {
        Corpus corpus;
        VersePassageLoader loader(corpus.repository, StudyScopeFilter());
        // A reference to the repository's own list, so it keeps growing with each later load.
        auto& loads = corpus.repository->chapterLoads;
        // These four chapters fill the cache exactly. The order matters, since the first one read
        // is the first to be dropped.
        for (auto [book, chapter] : {std::pair{1, 1}, {1, 2}, {27, 119}, {35, 2}})
            runTask(loader.chapter(book, chapter));
        runTask(loader.verses(1, 1));   // a hit: neither loads nor refreshes Genesis 1's place
        QCOMPARE(loads.size(), 4);
        runTask(loader.chapter(43, 1));   // the fifth chapter pushes out the first one read
        runTask(loader.chapter(1, 2));
        // Still five loads: Genesis 2 was served from the cache, so chapter 43:1 displaced Genesis
        // 1 and nothing else.
        QCOMPARE(loads.size(), 5);
        const auto groups = runTask(loader.chapter(1, 1));
        QCOMPARE(loads, (QStringList{"1:1", "1:2", "27:119", "35:2", "43:1", "1:1"}));
        // The reloaded chapter is complete: verses 1 to 5 and 31 make six groups.
        QCOMPARE(groups.size(), size_t(6));
        // Genesis 1 came back in place of the oldest entry, Genesis 2.
        runTask(loader.chapter(1, 2));
        // Genesis 2 was read from the cache earlier, yet it was dropped all the same. A cache that
        // kept recently used chapters would stay at six loads here.
        QCOMPARE(loads.size(), 7);
    }

    void chaptersAndWordsAreCachedAndOrdered()
    {
        Corpus corpus;
        StudyScopeFilter filter;
        filter.startBook = 1;
        filter.startChapter = 2;
        VersePassageLoader loader(corpus.repository, filter);
        // Genesis has chapters 1 and 2 in the fixture, and the start chapter leaves just the
        // second.
        QCOMPARE(runTask(loader.chapters(1)), std::vector<int>{2});
        runTask(loader.chapters(1));
        // The second request is answered from the loader's cache, so the repository is asked for
        // the chapter list once.
        QCOMPARE(corpus.repository->chapterListCalls, 1);
        const auto words = runTask(loader.words({43, 1, 1}));
        QCOMPARE(int(words.size()), test::kFixtureJohn11WordCount);
        QVERIFY(std::is_sorted(words.begin(), words.end(),
                               [](const VerseWord& a, const VerseWord& b) { return a.wordNum < b.wordNum; }));
    }

    // The bookCalls column tells the two paths apart. With 0 the suggestion came straight from a
    // corpus query; with 1 the loader had to list the books and walk them.
    void suggest_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("startBook");
        QTest::addColumn<int>("endBook");
        QTest::addColumn<int>("rangeEnd");   // 0: no book range
        QTest::addColumn<QString>("verse");
        QTest::addColumn<int>("bookCalls");
        QTest::newRow("first scoped word") << QStringList() << 0 << 0 << 0 << "1:1:1" << 0;
        QTest::newRow("aramaic only") << QStringList{"A"} << 0 << 0 << 0 << "35:2:4" << 0;
        QTest::newRow("greek only") << QStringList{"G"} << 0 << 0 << 0 << "43:1:1" << 0;
        // The corpus query lets a book range stand in for the start book; the scope does not.
        QTest::newRow("word outside the scope, walk") << QStringList() << 27 << 0 << 39 << "27:119:1" << 1;
        // Greek is asked for but the books end at 39, where the fixture has no Greek verse. The
        // walk is tried and ends without a result.
        QTest::newRow("no verse in the languages") << QStringList{"G"} << 0 << 39 << 0 << "none" << 1;
    }
    // In the columns for books, 0 leaves the bound unset. A range, when there is one, begins at
    // book 1.
    void suggest()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, startBook);
        QFETCH(int, endBook);
        QFETCH(int, rangeEnd);
        QFETCH(QString, verse);
        QFETCH(int, bookCalls);
        Corpus corpus;
        StudyScopeFilter filter = languages(codes);
        if (startBook)
            filter.startBook = startBook;
        if (endBook)
            filter.endBook = endBook;
        if (rangeEnd)
            filter.corpusRanges.push_back({1, rangeEnd});
        VersePassageLoader loader(corpus.repository, filter);
        QCOMPARE(idOf(runTask(loader.suggest())), verse);
        // Checked after the suggestion has finished, so a direct hit that listed the books
        // needlessly would fail even with the right verse.
        QCOMPARE(corpus.repository->bookCalls, bookCalls);
    }
};

ZYV_TEST_MAIN(TestVersePassages)
#include "tst_verse_passages.moc"
