/*
 * Drives a VerseScreenState over a small corpus on disk, with no widget, and checks its place,
 * selection, pane, history and loaded words after each move. A test builds its own Reading, which
 * starts the state at Genesis 1:1, and then runs the state's coroutines to their end with runTask.
 * The two tests of overtaken answers start a task without finishing it, wait until HeldRepository
 * has parked it under a name, change the state meanwhile and then release the name. That way the
 * test fixes the order in which answers arrive, not timing.
 */
#include "features/read/verse_screen_state.h"

#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "platform/sqlite/database.h"
#include "settings/display_settings.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroSignal>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace zyv;
using test::runTask;

namespace tst_verse_screen_state {

namespace {

// One signal serves every held call, and the name it carries says which of them may go on.
// Q_OBJECT in a source file is why the moc output is included at the bottom.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened(const QString& name);
};

// The fixture corpus, with chapter loads and lexicon lookups that can be held back (each under its
// own name) and let through one at a time, in any order.
class HeldRepository : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    // The flags are read after the base query has answered, so a change affects calls that have
    // not got that far yet. With both chapter flags set, a call waits first and throws only once
    // released, which makes a late failure.
    bool holdChapters = false;
    bool failChapters = false;
    bool holdLookups = false;

    // The signal is not remembered, so a release sent before the call is waiting would be lost.
    // Tests wait for this to turn true before they call release.
    bool isWaiting(const QString& name) const { return m_waiting.contains(name); }
    void release(const QString& name) { emit m_gate.opened(name); }

    QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter) override
    {
        auto groups = co_await BibleRepository::chapterVerseWords(bookId, chapter);
        if (holdChapters)
            co_await hold(QStringLiteral("chapter %1").arg(chapter));
        if (failChapters)
            throw std::runtime_error("disk I/O error");
        co_return groups;
    }

    // The key doubles as the name to release, so two held lookups of the same key would be let
    // through together.
    QCoro::Task<std::optional<LexiconLookup>> lexiconByDstr(QString key) override
    {
        auto lookup = co_await BibleRepository::lexiconByDstr(key);
        if (holdLookups)
            co_await hold(key);
        co_return lookup;
    }

private:
    // The name is taken by value because the coroutine outlives the expression that passes it. A
    // release wakes every waiter; those whose name differs go round the loop and wait for the next
    // one.
    QCoro::Task<> hold(QString name)
    {
        m_waiting.insert(name);
        while (co_await qCoro(&m_gate, &Gate::opened) != name) {
        }
        m_waiting.remove(name);
    }

    Gate m_gate;
    QSet<QString> m_waiting;
};

// Zero stands for a part that is not there, as place() fills it in when the state has no current
// book, chapter or verse.
struct Place {
    int book = 0, chapter = 0, verse = 0;
};

// The state over the fixture corpus (Genesis 1:1-5, 1:31, 2:1, Psalm 119:1, Daniel 2:4, John
// 1:1-2) with its own user database and no widget, started at Genesis 1:1.
struct Reading {
    // Members are destroyed in reverse order, so the state goes before the settings, repository
    // and database it was given, and those go before the directory holding their files. Keep state
    // last.
    test::TestHome home;
    QTemporaryDir dir;
    std::unique_ptr<UserDatabase> db;
    std::shared_ptr<HeldRepository> repository;
    DisplaySettings settings;
    std::unique_ptr<VerseScreenState> state;

    explicit Reading(ReaderDisplayMode mode = ReaderDisplayMode::verseAtATime)
    {
        db = UserDatabase::openAt(dir.filePath(QStringLiteral("user.sqlite")));
        const QString corpus = dir.filePath(QStringLiteral("corpus.sqlite"));
        test::writeFixtureCorpus(corpus, true);
        auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
        // The worker is a parameter and not a capture: a coroutine keeps its parameters in its own
        // frame, while captures would die with the temporary lambda at the end of this statement.
        repository = std::make_shared<HeldRepository>(PendingCorpusConnection(
            [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
        // The mode is set before the state is created, so it starts in the view under test.
        settings.setReaderDisplayMode(mode);
        state = std::make_unique<VerseScreenState>(repository, *db, &settings, QVariant());
        state->start();
        QVERIFY(test::waitUntil([this] { return state->isStarted(); }));
    }

    Place place() const
    {
        const Book* book = state->currentBook();
        return {book ? book->bookId : 0, state->currentChapter().value_or(0), state->currentVerse().value_or(0)};
    }
    bool go(int book, int chapter, int verse, bool destination = false)
    {
        return runTask(state->loadVerseTarget(book, chapter, verse, false, destination));
    }
    // Returns a copy, so a word taken before a move stays usable after the state has replaced its
    // words. An index out of range throws.
    VerseWord word(int index) const { return state->verseWords().at(size_t(index)); }
};

QString describe(const Place& p) { return QStringLiteral("%1 %2:%3").arg(p.book).arg(p.chapter).arg(p.verse); }

} // namespace

} // namespace tst_verse_screen_state

// The macro has to stand at global scope, hence the namespace closed above and reopened below.
// QTest needs the declaration before Place can be a data column.
Q_DECLARE_METATYPE(tst_verse_screen_state::Place)

namespace tst_verse_screen_state {

class TestVerseScreenState : public QObject {
    Q_OBJECT

private slots:
    void selectingAWordLooksItUpAndTheTabsKeepIt()
    {
        Reading r;
        QCOMPARE(describe(r.place()), QStringLiteral("1 1:1"));
        QSignalSpy changes(r.state.get(), &VerseScreenState::changed);
        const VerseWord word = r.word(0);
        runTask(r.state->selectWord(word, true));
        QCOMPARE(r.state->selectedWord()->wordId, word.wordId);
        QCOMPARE(r.state->paneMode(), std::optional(ReaderPaneMode::lexicon));
        QVERIFY(!r.state->lexiconLookupPending());
        QVERIFY(r.state->lexiconLookup());
        QCOMPARE(r.state->lexiconLookup()->requestedKey, QStringLiteral("H7225"));
        QVERIFY(changes.count() >= 2);   // the selection, then its entry

        // Only the reveal of the word being activated ends the activation.
        QCOMPARE(r.state->wordToActivate(), std::optional<int64_t>(word.wordId));
        r.state->wordRevealed(r.word(1).wordId);
        QCOMPARE(r.state->wordToActivate(), std::optional<int64_t>(word.wordId));
        r.state->wordRevealed(word.wordId);
        QCOMPARE(r.state->wordToActivate(), std::nullopt);

        runTask(r.state->selectWordNote(word));
        QCOMPARE(r.state->paneMode(), std::optional(ReaderPaneMode::notes));
        QCOMPARE(r.state->selectedWord()->wordId, word.wordId);
        // Choosing the verse's English drops the word together with its lexicon entry, whereas the
        // switch to notes above kept the word.
        r.state->selectCurrentVerseEnglish();
        QCOMPARE(r.state->paneMode(), std::optional(ReaderPaneMode::english));
        QVERIFY(!r.state->selectedWord());
        QVERIFY(!r.state->lexiconLookup());
        r.state->closePane();
        QVERIFY(!r.state->paneMode());
    }

    // An empty expected place means the step is refused. Neighbours are those the corpus holds:
    // after 1:31 comes 2:1, and after Genesis 2 comes book 27 at chapter 119.
    void movingDropsTheSelection_data()
    {
        QTest::addColumn<Place>("from");
        QTest::addColumn<bool>("chapterStep");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next verse") << Place{1, 1, 1} << false << 1 << "1 1:2";
        QTest::newRow("over the chapter end") << Place{1, 1, 31} << false << 1 << "1 2:1";
        QTest::newRow("previous chapter at its last verse") << Place{1, 2, 1} << true << -1 << "1 1:31";
        QTest::newRow("into the next book") << Place{1, 2, 1} << true << 1 << "27 119:1";
        QTest::newRow("no chapter after the last") << Place{43, 1, 1} << true << 1 << "";
    }

    void movingDropsTheSelection()
    {
        QFETCH(Place, from);
        QFETCH(bool, chapterStep);
        QFETCH(int, step);
        QFETCH(QString, expected);
        Reading r;
        QVERIFY(r.go(from.book, from.chapter, from.verse));
        runTask(r.state->selectWordNote(r.word(0)));
        // The baselines and the spy are taken after the starting move and the selection, so the
        // checks below see the step alone. From 1 1:31 a verse step gives 1 2:1, one verseLoaded
        // and no selected word; from 43 1:1 a chapter step gives false, no signal and the word
        // still selected.
        const int64_t revision = r.state->textRevision();
        const size_t stops = r.state->history().stops().size();
        QSignalSpy loaded(r.state.get(), &VerseScreenState::verseLoaded);

        const bool moved = test::runTask(chapterStep ? r.state->navigateAdjacentChapter(step)
                                                     : r.state->navigateVerse(step));
        QCOMPARE(moved, !expected.isEmpty());
        QCOMPARE(describe(r.place()), moved ? expected : describe(from));
        QCOMPARE(loaded.count(), moved ? 1 : 0);
        QCOMPARE(r.state->textRevision() != revision, moved);
        // The pane keeps its tab; the selection goes with the verse it was in.
        QCOMPARE(r.state->paneMode(), std::optional(ReaderPaneMode::notes));
        QCOMPARE(r.state->selectedWord().has_value(), !moved);
        // Steps are reading: they move the current stop, never open one.
        QCOMPARE(r.state->history().stops().size(), stops);
        QCOMPARE(r.state->history().current()->position.verse, r.place().verse);
    }

    void theChapterViewMovesWithinItsLoadedChapter()
    {
        Reading r(ReaderDisplayMode::chapterView);
        QVERIFY(r.state->chapterWordsWanted());
        runTask(r.state->loadChapterWords());
        QVERIFY(!r.state->chapterWordsWanted());
        // The six groups are verses 1 to 5 and 31, so a group's index is its verse less one only
        // up to verse 5.
        QCOMPARE(r.state->chapterGroups().size(), size_t(6));
        QSignalSpy loaded(r.state.get(), &VerseScreenState::verseLoaded);
        QSignalSpy scrolls(r.state.get(), &VerseScreenState::scrollToVerseRequested);

        // A word of another verse makes its verse current, and the scroll position leaves it be.
        const VerseWord inVerse3 = r.state->chapterGroups().at(2).words.at(0);
        runTask(r.state->selectWord(inVerse3));
        QCOMPARE(r.place().verse, 3);
        QCOMPARE(r.state->verseWords().size(), r.state->chapterGroups().at(2).words.size());
        QVERIFY(r.state->scrollFollowSuppressed());

        // The scroll position choosing a verse moves only the current verse.
        QVERIFY(r.state->followChapterVerse(4));
        // Verse 4 is already current, so the second call reports no change. The first was accepted
        // just after scrollFollowSuppressed() returned true, so the call does not itself refuse on
        // that flag.
        QVERIFY(!r.state->followChapterVerse(4));
        QCOMPARE(r.place().verse, 4);
        QCOMPARE(r.state->selectedWord()->wordId, inVerse3.wordId);

        // A step takes the loaded words and asks for a scroll instead of loading the verse.
        QVERIFY(runTask(r.state->navigateVerse(1)));
        QCOMPARE(r.place().verse, 5);
        QVERIFY(!r.state->selectedWord());
        QCOMPARE(loaded.count(), 0);
        // The spy has listened since before the word was selected, so a count of one also shows
        // that neither the selection nor the two follow calls asked for a scroll.
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls.at(0).at(0).toInt(), 5);
        QCOMPARE(r.state->chapterGroups().size(), size_t(6));
    }

    void historyGoesBackAndForward()
    {
        Reading r;   // Genesis 1:1, the first stop
        QVERIFY(r.go(27, 119, 1, true));
        QVERIFY(r.go(35, 2, 4, true));
        // Daniel 2:4 is the last verse before John in the corpus, so one step crosses into book
        // 43. The third stop, opened at Daniel, now has John 1:1 as its position.
        QVERIFY(runTask(r.state->navigateVerse(1)));   // John 1:1, read within the third stop
        QCOMPARE(r.state->history().stops().size(), size_t(3));
        QVERIFY(!r.state->history().forwardTarget());

        // A positive step goes back and a negative one forward. Stops are numbered from 1 as they
        // are opened, so one step back from the third lands on id 2.
        runTask(r.state->navigateHistory(1));
        QCOMPARE(describe(r.place()), QStringLiteral("27 119:1"));
        QCOMPARE(r.state->history().currentId(), std::optional<int64_t>(2));
        // Forward goes to the stop's last read position, not its landing; past the end stays.
        runTask(r.state->navigateHistory(-1));
        QCOMPARE(describe(r.place()), QStringLiteral("43 1:1"));
        runTask(r.state->navigateHistory(-1));
        QCOMPARE(describe(r.place()), QStringLiteral("43 1:1"));

        // Jumps from the third stop straight to the first. The later stops are kept, so the count
        // is still three.
        runTask(r.state->navigateToHistoryCursor(1));
        QCOMPARE(describe(r.place()), QStringLiteral("1 1:1"));
        QVERIFY(!r.state->history().backTarget());
        QCOMPARE(r.state->history().stops().size(), size_t(3));
    }

    void aChapterLoadOvertakenByAVerseLoadIsDropped_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("late words") << false;
        QTest::newRow("late failure") << true;
    }

    void aChapterLoadOvertakenByAVerseLoadIsDropped()
    {
        QFETCH(bool, fails);
        Reading r(ReaderDisplayMode::chapterView);
        r.repository->holdChapters = true;
        r.repository->failChapters = fails;
        // Started but not finished: the load is parked in the repository while the test moves on.
        test::StartedTask<void> late(r.state->loadChapterWords());
        QVERIFY(test::waitUntil([&] { return r.repository->isWaiting(QStringLiteral("chapter 1")); }));
        QVERIFY(r.state->chapterWordsLoading());

        // Another verse of the same chapter: the answer on its way is for the verse before.
        QVERIFY(r.go(1, 1, 3));
        // The move ends the loading state at once, although the old task is still parked.
        QVERIFY(!r.state->chapterWordsLoading());
        r.repository->release(QStringLiteral("chapter 1"));
        // Runs the overtaken task to its end. In the failing row it throws only now, and the state
        // must swallow that error just as it ignores late words; the chapter stays wanted, so a
        // new load can fill it.
        late.finish();
        QVERIFY(r.state->chapterGroups().empty());
        QVERIFY(!r.state->hasFailed());
        QVERIFY(r.state->chapterWordsWanted());

        r.repository->holdChapters = false;
        r.repository->failChapters = false;
        runTask(r.state->loadChapterWords());
        QCOMPARE(r.state->chapterGroups().size(), size_t(6));
        QCOMPARE(r.place().verse, 3);
    }

    void aLookupForAWordNoLongerSelectedIsDropped()
    {
        Reading r;
        const VerseWord first = r.word(0);
        const VerseWord second = r.word(1);
        // The two words need different keys, since the key is the name each lookup is held under.
        // The first word's is H7225, as the first test shows.
        QCOMPARE(second.strongsKey, std::optional<QString>(QStringLiteral("H1254A")));
        r.repository->holdLookups = true;
        test::StartedTask<void> one(r.state->selectWord(first));
        test::StartedTask<void> two(r.state->selectWord(second));
        QVERIFY(test::waitUntil([&] {
            return r.repository->isWaiting(*first.strongsKey) && r.repository->isWaiting(*second.strongsKey);
        }));
        QVERIFY(r.state->lexiconLookupPending());

        // The second word's entry comes first; the first word's, arriving after it, changes nothing.
        r.repository->release(*second.strongsKey);
        two.finish();
        r.repository->release(*first.strongsKey);
        one.finish();
        QVERIFY(!r.state->lexiconLookupPending());
        QCOMPARE(r.state->selectedWord()->wordId, second.wordId);
        QCOMPARE(r.state->lexiconLookup()->requestedKey, *second.strongsKey);
    }
};

ZYV_TEST_MAIN(TestVerseScreenState)
} // namespace tst_verse_screen_state
#include "tst_verse_screen_state.moc"
