/*
 * Drives the Read screen over small databases and checks where it lands, what it selects and what
 * it stores. A shared fixture sets up a user database, a corpus and the services, lets a test
 * alter them, then creates the screen and waits until it has started. From there a test calls or
 * clicks the screen, runs or starts the coroutine it gets back, and compares place, history, pane
 * and stored texts. Some results arrive after the call has returned, so tests wait for them first.
 * Two cases go through the whole shell instead, and one reads the built corpus.
 */
#include "features/read/verse_screen.h"

#include "features/lexicon/lexicon_screen.h"
#include "features/read/read_feature.h"
#include "features/read/pane/info_pane.h"
#include "features/read/pane/versions_content.h"
#include "features/read/view/reading_blocks.h"
#include "features/read/reference_picker.h"
#include "shared/widgets/loading_message.h"
#include "support/shell_test_harness.h"

#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/snack_bar.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/read/reader_top_bar.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "settings/display_settings.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace zyv;

namespace {

// Zeros stand for nothing loaded, since place() puts 0 for a missing book, chapter or verse.
struct Place {
    int book = 0, chapter = 0, verse = 0;
};

// The fixture corpus, noting the order in which the screen asks for its texts and its vocabulary.
class OrderedRepository : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    QStringList asked;

    QCoro::Task<std::vector<VerseWord>> verseWords(int bookId, int chapter, int verse) override
    {
        // Noted at the call: these overrides are plain functions that hand on the base's task, so
        // the order is that of the requests, not of the answers.
        asked << QStringLiteral("verse");
        return BibleRepository::verseWords(bookId, chapter, verse);
    }
    QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter) override
    {
        asked << QStringLiteral("chapter");
        return BibleRepository::chapterVerseWords(bookId, chapter);
    }
    QCoro::Task<ReaderLexicalFrequencies> readerLexicalFrequencies() override
    {
        asked << QStringLiteral("frequencies");
        return BibleRepository::readerLexicalFrequencies();
    }
};

// The Read screen over the fixture corpus (Genesis 1:1-5, 1:31, 2:1, Psalm 119:1, Daniel 2:4,
// John 1:1-2) with its own user database, in a window with a snack bar.
struct Reader {
    // Members are destroyed from the last up, so the window and the services go before the
    // database whose raw pointer the services hold, and the database goes before the directory its
    // file lies in.
    test::TestHome home;
    QTemporaryDir dir;
    std::unique_ptr<UserDatabase> db;
    ServiceContainer services;
    QWidget window;
    SnackBarHost* snack = nullptr;
    VerseScreen* screen = nullptr;
    OrderedRepository* repository = nullptr;

    // `corpusPath`: a built corpus to read instead of the fixture.
    explicit Reader(QVariant initial = {}, ReaderDisplayMode mode = ReaderDisplayMode::verseAtATime,
                    const std::function<void(Reader&)>& prepare = {}, const QString& corpusPath = {})
    {
        db = UserDatabase::openAt(dir.filePath(QStringLiteral("user.sqlite")));
        QString corpus = corpusPath;
        if (corpus.isEmpty()) {
            corpus = dir.filePath(QStringLiteral("corpus.sqlite"));
            test::writeFixtureCorpus(corpus, true);
        }
        services.addNotifying<DisplaySettings>(entries::kDisplaySettings, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
        services.addValue<UserDatabase>(entries::kUserDatabase, db.get());
        services.addCreated<BibleRepository>(entries::kBibleRepository, [this, corpus](ServiceContainer&) {
            // Opened read-only, which also keeps a built corpus passed in by a test from being
            // written to.
            auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
            // The inner lambda takes the connection as a parameter because a coroutine copies its
            // parameters into its frame. A capture would live in the lambda object, which may be
            // gone when the task runs on.
            auto made = std::make_shared<OrderedRepository>(PendingCorpusConnection(
                [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
            repository = made.get();
            return made;
        });
        // The mode is set before the screen is built, so the first text it loads is already the
        // one for that view.
        services.get<DisplaySettings>().setReaderDisplayMode(mode);
        QCoreApplication::processEvents();   // the settings' change notice goes out before the views exist
        // Runs when the services and the user database exist but the screen does not, so what it
        // stores is there when the screen starts and looks for it. The screen pointer is still
        // null in here.
        if (prepare)
            prepare(*this);
        screen = new VerseScreen(services, std::move(initial));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        snack = new SnackBarHost(&window);
        window.resize(900, 640);
        window.show();
        QVERIFY(test::waitUntil([this] { return screen->isStarted(); }));
    }
    // The screen goes first, while the services and databases it was given still exist. Deleting
    // it takes it out of the window's children, so the window does not delete it again.
    ~Reader() { delete screen; }

    Place place() const
    {
        const Book* book = screen->currentBook();
        return {book ? book->bookId : 0, screen->currentChapter().value_or(0), screen->currentVerse().value_or(0)};
    }
    // Waits for the load and hands on its result. With destination true the load opens a stop of
    // its own in the history.
    bool go(int book, int chapter, int verse, bool destination = false)
    {
        return test::runTask(screen->loadVerseTarget(book, chapter, verse, false, destination));
    }
    // The index counts from 0 within the verse now loaded, and at() throws when the verse is
    // shorter.
    VerseWord word(int index) const { return screen->verseWords().at(size_t(index)); }
    // A key that was never stored reads as an empty string, so waiting for a value simply goes on
    // until it is written.
    QString pref(const char* key) const { return Preferences::shared().getString(QString::fromLatin1(key)).value_or(QString()); }
};

QString describe(const Place& p) { return QStringLiteral("%1 %2:%3").arg(p.book).arg(p.chapter).arg(p.verse); }

// An open menu is a top-level window of its own, so it is looked for there and not below the
// screen. Null means that no menu is open, and tests wait for that too.
QMenu* shownMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// A right click as the window system delivers it to the view.
void rightClick(QWidget* viewport, QPoint pos)
{
    // QTest's click sends press and release but no context menu event, so that event is made by
    // hand, with the same point in global coordinates as well.
    QTest::mouseClick(viewport, Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text().remove(QLatin1Char('&'));
    return texts;
}

} // namespace

// Lets QTest hold a Place in a column. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)

class TestVerseScreen : public QObject {
    Q_OBJECT

private slots:
    // The order tried is the given reference, then the stored last verse, then Genesis 1:1. The
    // table breaks them one at a time: Genesis 1:99 and book 2 are not in the fixture, nor is
    // Psalm 119:9, which the stale last verse names.
    void startFallsThrough_data()
    {
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QString>("lastVerse");
        QTest::addColumn<QString>("expected");
        const auto verse = [](int b, int c, int v) { return QVariant::fromValue(VerseReference{b, c, v, {}, {}, {}}); };
        QTest::newRow("reference") << verse(27, 119, 1) << QString() << "27 119:1";
        // The stored text is book id, chapter, verse and book name, parted by bars: 35|2|4|Daniel
        // leads to Daniel 2:4.
        QTest::newRow("missing verse, last verse") << verse(1, 1, 99) << "35|2|4|Daniel" << "35 2:4";
        QTest::newRow("missing verse, no last verse") << verse(1, 1, 99) << QString() << "1 1:1";
        QTest::newRow("missing book, stale last verse") << verse(2, 1, 1) << "27|119|9|Psalms" << "1 1:1";
        QTest::newRow("missing word") << QVariant::fromValue(BibleWordReference{99999, {}}) << "43|1|2|John"
                                      << "43 1:2";
        QTest::newRow("nothing") << QVariant() << QString() << "1 1:1";
    }

    void startFallsThrough()
    {
        QFETCH(QVariant, initial);
        QFETCH(QString, lastVerse);
        QFETCH(QString, expected);
        Reader r(initial, ReaderDisplayMode::verseAtATime, [&](Reader&) {
            if (!lastVerse.isEmpty())
                Preferences::shared().setString(QString::fromLatin1(kReaderLastVerseKey), lastVerse);
        });
        QCOMPARE(describe(r.place()), expected);
        // Even the row that names a word ends without a selection, and the places tried in vain
        // leave no stop behind.
        QVERIFY(r.screen->selectedWord() == std::nullopt);
        QCOMPARE(r.screen->history().stops().size(), size_t(1));
    }

    // A word reference leads to the word's verse, selects the word and opens the lexicon on it.
    // The entry is fetched afterwards, hence the wait, and wordToActivate() keeps the id until the
    // view reports that the word has been revealed.
    void wordReferenceSelectsAndActivatesTheWord()
    {
        // Word 9 is the second word of Genesis 1:2.
        Reader r(QVariant::fromValue(BibleWordReference{9, {}}));
        QCOMPARE(describe(r.place()), QStringLiteral("1 1:2"));
        QVERIFY(r.screen->selectedWord());
        QCOMPARE(r.screen->selectedWord()->wordId, int64_t(9));
        QCOMPARE(r.screen->wordToActivate(), std::optional<int64_t>(9));
        QCOMPARE(r.screen->paneMode(), std::optional(ReaderPaneMode::lexicon));
        QVERIFY(test::waitUntil([&] { return r.screen->lexiconLookup().has_value(); }));
        // A destination: the start is a stop of its own.
        QCOMPARE(r.screen->history().current()->landing.verse, 2);
        // The presentation's callback clears the word once it has been revealed.
        r.screen->presentation().onRevealComplete(9);
        QCOMPARE(r.screen->wordToActivate(), std::nullopt);
    }

    void steps_data()
    {
        QTest::addColumn<Place>("from");
        QTest::addColumn<bool>("chapterStep");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("expected");
        // The fixture has nothing between verses 5 and 31, so a step goes to the next verse that
        // exists and not to the next number. Book ids have gaps too: from Genesis, 1, the step
        // leads to Psalms, 27.
        QTest::newRow("next verse") << Place{1, 1, 5} << false << 1 << true << "1 1:31";
        QTest::newRow("over the chapter end") << Place{1, 1, 31} << false << 1 << true << "1 2:1";
        QTest::newRow("back over the chapter start") << Place{1, 2, 1} << false << -1 << true << "1 1:31";
        QTest::newRow("over the book end") << Place{1, 2, 1} << false << 1 << true << "27 119:1";
        QTest::newRow("back over the book start") << Place{27, 119, 1} << false << -1 << true << "1 2:1";
        QTest::newRow("into the New Testament") << Place{35, 2, 4} << false << 1 << true << "43 1:1";
        // At either end of the corpus the step reports false and the place stays as it was.
        QTest::newRow("corpus end") << Place{43, 1, 2} << false << 1 << false << "43 1:2";
        QTest::newRow("corpus start") << Place{1, 1, 1} << false << -1 << false << "1 1:1";
        QTest::newRow("next chapter at its first verse") << Place{1, 1, 3} << true << 1 << true << "1 2:1";
        QTest::newRow("previous chapter at its last verse") << Place{1, 2, 1} << true << -1 << true << "1 1:31";
        QTest::newRow("previous book's last chapter") << Place{27, 119, 1} << true << -1 << true << "1 2:1";
        QTest::newRow("no chapter after the last") << Place{43, 1, 1} << true << 1 << false << "43 1:1";
    }

    void steps()
    {
        QFETCH(Place, from);
        QFETCH(bool, chapterStep);
        QFETCH(int, step);
        QFETCH(bool, moved);
        QFETCH(QString, expected);
        Reader r;
        QVERIFY(r.go(from.book, from.chapter, from.verse));
        const size_t stops = r.screen->history().stops().size();
        const bool result = test::runTask(chapterStep ? r.screen->navigateAdjacentChapter(step)
                                                      : r.screen->navigateVerse(step));
        QCOMPARE(result, moved);
        QCOMPARE(describe(r.place()), expected);
        // Steps are reading: they move the current stop, never open one.
        QCOMPARE(r.screen->history().stops().size(), stops);
        QCOMPARE(r.screen->history().current()->position.verse, r.place().verse);
    }

    void historyStepsPersistBothKeys()
    {
        Reader r;   // starts at Genesis 1:1, a read: the first stop
        QVERIFY(r.go(27, 119, 1, true));
        QVERIFY(r.go(35, 2, 4, true));
        // Daniel 2:4 is the last Daniel verse in the fixture, so the step enters John. The third
        // stop now has its landing in Daniel and its position in John.
        QVERIFY(test::runTask(r.screen->navigateVerse(1)));   // John 1:1, read within the third stop
        QCOMPARE(r.screen->history().stops().size(), size_t(3));
        QVERIFY(r.screen->topBar()->backButton()->isEnabled());
        QVERIFY(!r.screen->topBar()->forwardButton()->isEnabled());

        // The sign counts backwards in time: 1 goes to the older stop and -1 to the newer one, the
        // opposite of navigateVerse, where 1 goes on.
        test::runTask(r.screen->navigateHistory(1));
        QCOMPARE(describe(r.place()), QStringLiteral("27 119:1"));
        QCOMPARE(r.screen->history().stops().size(), size_t(3));
        QCOMPARE(r.screen->history().currentId(), std::optional<int64_t>(2));
        // Storing follows the move, so the test waits for it. The history key is read once the
        // last verse is there, which needs the history to be stored by then.
        QVERIFY(test::waitUntil([&] { return r.pref(kReaderLastVerseKey) == QLatin1String("27|119|1|Psalms"); }));
        auto stored = ReaderNavigationHistory::decode(r.pref(kReaderHistoryKey));
        QVERIFY(stored);
        QCOMPARE(stored->currentId(), std::optional<int64_t>(2));

        // Forward goes to the stop's last read position, not its landing.
        QVERIFY(r.screen->topBar()->forwardButton()->isEnabled());
        test::runTask(r.screen->navigateHistory(-1));
        QCOMPARE(describe(r.place()), QStringLiteral("43 1:1"));
        QVERIFY(test::waitUntil([&] { return r.pref(kReaderLastVerseKey) == QLatin1String("43|1|1|John"); }));
        QCOMPARE(ReaderNavigationHistory::decode(r.pref(kReaderHistoryKey))->currentId(), std::optional<int64_t>(3));

        // A stop from the back list is reached by its id.
        test::runTask(r.screen->navigateToHistoryCursor(1));
        // Stop 1 is the start at Genesis 1:1; with nothing older before it, the back button is
        // off.
        QCOMPARE(describe(r.place()), QStringLiteral("1 1:1"));
        QVERIFY(!r.screen->topBar()->backButton()->isEnabled());
    }

    void historySurvivesARestart()
    {
        QString history;
        {
            // The inner block ends the first screen before the second one starts. Each Reader has
            // its own TestHome, so the stored texts are carried over in a string and by hand.
            Reader r;
            QVERIFY(r.go(43, 1, 2, true));
            QVERIFY(test::waitUntil([&] { return r.pref(kReaderLastVerseKey) == QLatin1String("43|1|2|John"); }));
            history = r.pref(kReaderHistoryKey);
        }
        Reader again(QVariant(), ReaderDisplayMode::verseAtATime, [&](Reader&) {
            Preferences::shared().setString(QString::fromLatin1(kReaderHistoryKey), history);
            Preferences::shared().setString(QString::fromLatin1(kReaderLastVerseKey), QStringLiteral("43|1|2|John"));
        });
        QCOMPARE(describe(again.place()), QStringLiteral("43 1:2"));
        // The start at Genesis and the jump to John; starting again at the stored verse adds no
        // third.
        QCOMPARE(again.screen->history().stops().size(), size_t(2));
        QVERIFY(again.screen->topBar()->backButton()->isEnabled());
    }

    void aLateLookupIsDropped()
    {
        Reader r;
        const VerseWord first = r.word(0);
        // The task is started but not finished, which may leave a gap in which the pane can be
        // closed between the request and its answer.
        test::StartedTask<void> selecting(r.screen->selectWord(first));
        QCOMPARE(r.screen->paneMode(), std::optional(ReaderPaneMode::lexicon));
        r.screen->closePane();   // the word is no longer selected when its entry arrives
        selecting.finish();
        QVERIFY(!r.screen->lexiconLookup());
        QVERIFY(!r.screen->selectedWord());

        // Selecting another word while the first one's entry is on its way keeps the second's.
        test::StartedTask<void> one(r.screen->selectWord(r.word(0)));
        test::StartedTask<void> two(r.screen->selectWord(r.word(1)));
        // Until the entry arrives the pane says it is loading, not that there is none. (A lookup the
        // worker finished before it was awaited arrives within selectWord itself.)
        if (!two.isDone()) {
            QVERIFY(r.screen->lexiconLookupPending());
            QVERIFY(r.screen->infoPane()->context().lookupPending);
            QVERIFY(r.screen->infoPane()->findChild<LoadingMessage*>());
        }
        // Whichever entry comes first, the second word's must be the one that stays, and the
        // pending mark has to be gone once both tasks are done.
        one.finish();
        two.finish();
        QVERIFY(!r.screen->lexiconLookupPending());
        QVERIFY(r.screen->lexiconLookup());
        QCOMPARE(r.screen->selectedWord()->wordId, r.word(1).wordId);
    }

    void aVerseLoadKeepsThePaneButClearsTheSelection()
    {
        Reader r;
        test::runTask(r.screen->selectWordNote(r.word(2)));
        QCOMPARE(r.screen->paneMode(), std::optional(ReaderPaneMode::notes));
        // Moving on keeps the pane's mode but drops the word and its entry, which belong to the
        // verse left behind.
        QVERIFY(test::runTask(r.screen->navigateVerse(1)));
        QCOMPARE(r.screen->paneMode(), std::optional(ReaderPaneMode::notes));
        QVERIFY(!r.screen->selectedWord());
        QVERIFY(!r.screen->lexiconLookup());
        // The current verse is now 1:2, so the English is that of the verse arrived at, not of the
        // one where the pane was opened.
        r.screen->selectCurrentVerseEnglish();
        QCOMPARE(r.screen->paneMode(), std::optional(ReaderPaneMode::english));
        QCOMPARE(r.screen->english(), QStringLiteral("The earth was God’s"));
    }

    void notesAreSavedDeletedAndKeptOnFailure()
    {
        Reader r;
        const VerseWord word = r.word(3);
        // Without a selected word there is nothing to attach the note to, so saving returns false.
        QVERIFY(!r.screen->saveSelectedWordNote(QStringLiteral("no word selected")));
        test::runTask(r.screen->selectWordNote(word));
        QVERIFY(r.screen->saveSelectedWordNote(QStringLiteral("  the object marker  ")));
        // Stored without the spaces around it, both in the screen's map and in the database, which
        // is read here directly.
        QCOMPARE(r.screen->userNoteForWord(word), std::optional<QString>(QStringLiteral("the object marker")));
        QCOMPARE(r.db->notesForWords({word.wordId}).value(word.wordId), QStringLiteral("the object marker"));

        // A failed save says so and leaves both maps as they were.
        r.db->database().execScript(QStringLiteral("ALTER TABLE word_notes RENAME TO word_notes_away"));
        // Renaming the table makes the write fail for certain without closing the database, and
        // the old text has to stay in the screen.
        QVERIFY(!r.screen->saveSelectedWordNote(QStringLiteral("lost")));
        QCOMPARE(r.snack->currentText(), QStringLiteral("Unable to save the note. Please try again."));
        QCOMPARE(r.screen->userNoteForWord(word), std::optional<QString>(QStringLiteral("the object marker")));
        r.db->database().execScript(QStringLiteral("ALTER TABLE word_notes_away RENAME TO word_notes"));

        // Spaces delete the note from the database and both maps.
        QVERIFY(r.screen->saveSelectedWordNote(QStringLiteral("   ")));
        QCOMPARE(r.screen->userNoteForWord(word), std::nullopt);
        QVERIFY(!r.screen->verseNotes().contains(word.wordId));
        QVERIFY(r.db->notesForWords({word.wordId}).isEmpty());
    }

    void aFailedNotesReadOffersRetry()
    {
        // The table is gone before the screen exists, so the first verse load already fails on its
        // notes.
        Reader r(QVariant(), ReaderDisplayMode::verseAtATime, [](Reader& self) {
            self.db->database().execScript(QStringLiteral("ALTER TABLE word_notes RENAME TO word_notes_away"));
        });
        QCOMPARE(r.screen->shownMessage(), QStringLiteral("Unable to load verse text."));
        r.db->database().execScript(QStringLiteral("ALTER TABLE word_notes_away RENAME TO word_notes"));
        auto* retry = r.screen->findChild<QPushButton*>(QStringLiteral("readerRetry"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return r.screen->currentVerse().has_value() && r.screen->isStarted(); }));
        QCOMPARE(describe(r.place()), QStringLiteral("1 1:1"));
        QCOMPARE(r.screen->shownMessage(), QString());
    }

    void referenceText_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own chapter and verse") << 1 << 1 << QStringList{"1:1", "1:1"} << "Gen 1:1";
        // A reference without a colon is a verse of the row's own chapter.
        QTest::newRow("own verse number") << 1 << 5 << QStringList{"5"} << "Gen 1:5";
        QTest::newRow("no references") << 1 << 5 << QStringList{} << "Gen 1:5";
        // English verse 0 is the title. The verse keeps its own number and gets the mark, as does
        // a second verse of the same title, 51:2.
        QTest::newRow("a psalm title") << 51 << 1 << QStringList{"51:0", "51:0"} << "Gen 51:1 (title)";
        QTest::newRow("a title's second verse") << 51 << 2 << QStringList{"51:0"} << "Gen 51:2 (title)";
        // Where the numberings differ, the own reference comes first and the English one in
        // brackets. Blank and 0 are passed over, so the last row finds 2:24.
        QTest::newRow("other numbering") << 32 << 1 << QStringList{"31:55"} << "Gen 32:1 (31:55)";
        QTest::newRow("blank and zero skipped") << 3 << 1 << QStringList{" ", "0", "2:24"} << "Gen 3:1 (2:24)";
    }

    void referenceText()
    {
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QStringList, refs);
        QFETCH(QString, expected);
        const Book genesis{1, 1, QStringLiteral("Genesis"), std::nullopt, QStringLiteral("Gen")};
        std::vector<VerseWord> words;
        for (const QString& ref : refs) {
            VerseWord w;
            w.englishRef = ref;
            words.push_back(w);
        }
        QCOMPARE(readerReferenceText(&genesis, chapter, verse, words), expected);
        QCOMPARE(readerReferenceText(nullptr, chapter, verse, words), QStringLiteral("Select verse"));
    }

    // The English of a verse and its reference, as the real corpus gives them: runs of words share
    // one chunk of English, and a psalm's title is English verse 0.
    void realCorpusEnglishAndReference_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("english");
        QTest::newRow("Gen 1:1") << 1 << 1 << 1 << "Gen 1:1" << "In the beginning, God created the heavens and the earth.";
        QTest::newRow("Gen 1:4") << 1 << 1 << 4 << "Gen 1:4"
                                 << "God saw the light, and saw that it was good. God divided the light from the darkness.";
        // Psalm 51's title takes up the first two verses here, so the numbers run two ahead: 51:3
        // is the English 51:1.
        QTest::newRow("Ps 51 title") << 27 << 51 << 1 << "Ps 51:1 (title)" << "For the Chief Musician. A Psalm by David,";
        QTest::newRow("Ps 51 title, second verse")
            << 27 << 51 << 2 << "Ps 51:2 (title)" << "when Nathan the prophet came to him, after he had gone in to Bathsheba.";
        QTest::newRow("Ps 51:3") << 27 << 51 << 3 << "Ps 51:3 (51:1)"
                                 << "Have mercy on me, God, according to your loving kindness. According to the multitude"
                                    " of your tender mercies, blot out my transgressions.";
    }
    void realCorpusEnglishAndReference()
    {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QString, reference);
        QFETCH(QString, english);
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        // The built corpus may not be there on a given machine, so its absence skips the row
        // instead of failing it.
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        Reader r({}, ReaderDisplayMode::verseAtATime, {}, path);
        QVERIFY(r.go(book, chapter, verse));
        QCOMPARE(r.screen->topBar()->referenceText(), reference);
        r.screen->selectCurrentVerseEnglish();
        QVERIFY(test::waitUntil([&] { return r.screen->findChild<VersionTextBlock*>(QStringLiteral("englishVersionBlock")); }));
        QCOMPARE(r.screen->findChild<VersionTextBlock*>(QStringLiteral("englishVersionBlock"))->plainText(),
                 QStringLiteral("WEB: ") + english);
        // Both copy texts carry the same English.
        const QString plain = reference.section(QLatin1Char(' '), 0, 1);
        // The copy text leaves out the note in brackets: section() keeps the first two words, so
        // "Ps 51:3 (51:1)" becomes "Ps 51:3".
        QCOMPARE(r.screen->webVerseCopyText(), plain + QLatin1Char(' ') + english);
        // "Ps" is passed for all rows, so the Genesis rows expect "Ps 1:1" and "Ps 1:4" too: the
        // name comes from the argument, not from the book id.
        const auto target = verseActionTargetForWords(QStringLiteral("Ps"), book, chapter, verse, r.screen->verseWords());
        QVERIFY(target);
        QCOMPARE(target->copyOptions.back().label, QStringLiteral("Copy WEB English"));
        QCOMPARE(target->copyOptions.back().value, QStringLiteral("Ps %1:%2 ").arg(chapter).arg(verse) + english);
    }

    void arrowKeysStepUnlessATextFieldHasFocus()
    {
        Reader r;
        // A one-line field and a note field, as the pane has.
        for (QWidget* field : std::initializer_list<QWidget*>{new QLineEdit(r.screen->topBar()),
                                                              new QPlainTextEdit(r.screen->topBar())}) {
            field->show();
            field->setFocus();
            QVERIFY(test::waitUntil([&] { return field->hasFocus(); }));
            QTest::keyClick(field, Qt::Key_Down);
            QTest::keyClick(field, Qt::Key_Right);
            // That nothing moved cannot be waited for, so a wrong step gets 50 ms to show itself
            // before the place is compared.
            QTest::qWait(50);
            QCOMPARE(describe(r.place()), QStringLiteral("1 1:1"));
            field->hide();
        }

        r.screen->singleVerseView()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(test::waitUntil([&] { return r.place().verse == 2; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);   // modifiers: left alone
        QTest::qWait(50);
        QCOMPARE(r.place().verse, 2);
        // Down goes on a verse and Right a chapter: from 1:2 this leads to chapter 2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(test::waitUntil([&] { return r.place().chapter == 2; }));
    }

    void theVocabularyIsAskedForAfterTheFirstText_data()
    {
        QTest::addColumn<bool>("chapterView");
        QTest::addColumn<QString>("text");
        QTest::newRow("chapter view") << true << QStringLiteral("chapter");
        QTest::newRow("verse at a time") << false << QStringLiteral("verse");
    }

    void theVocabularyIsAskedForAfterTheFirstText()
    {
        // The corpus answers one query at a time: the vocabulary's long one must not hold up the
        // words the screen opens with. It still comes, once.
        QFETCH(bool, chapterView);
        QFETCH(QString, text);
        Reader r(QVariant(), chapterView ? ReaderDisplayMode::chapterView : ReaderDisplayMode::verseAtATime);
        // Once the vocabulary is there its request is surely in the list, so the order can be
        // compared.
        QVERIFY(test::waitUntil([&] { return r.screen->vocabulary() != nullptr; }));
        const QStringList& asked = r.repository->asked;
        QCOMPARE(asked.count(QStringLiteral("frequencies")), 1);
        // indexOf gives -1 for a missing entry, which would count as earlier than any other, hence
        // the first condition.
        QVERIFY2(asked.indexOf(text) >= 0 && asked.indexOf(text) < asked.indexOf(QStringLiteral("frequencies")),
                 qPrintable(asked.join(QLatin1Char(' '))));
    }

    void chapterViewSelectsTheTappedVerse()
    {
        Reader r(QVariant(), ReaderDisplayMode::chapterView);
        QVERIFY(test::waitUntil([&] { return !r.screen->chapterGroups().empty(); }));
        // The fixture's Genesis 1 has verses 1 to 5 and 31, so six groups. Counting from 0, the
        // group at 2 is verse 3.
        QCOMPARE(r.screen->chapterGroups().size(), size_t(6));
        const VerseWord inVerse3 = r.screen->chapterGroups().at(2).words.at(1);
        test::runTask(r.screen->selectWord(inVerse3));
        QCOMPARE(r.place().verse, 3);
        QCOMPARE(r.screen->selectedWord()->wordId, inVerse3.wordId);
        QCOMPARE(r.screen->verseWords().size(), r.screen->chapterGroups().at(2).words.size());
        // A verse step inside the loaded chapter stays in it.
        QVERIFY(test::runTask(r.screen->navigateVerse(1)));
        QCOMPARE(r.place().verse, 4);
        QVERIFY(!r.screen->chapterGroups().empty());
    }

    void theShellShowsTheScreenAndItsLexiconButtonOpensTheVerse()
    {
        test::TestHome home;
        test::ShellHarness app;
        app.push(QStringLiteral("/"));
        auto* read = qobject_cast<ReadFeature*>(app.topShell()->sectionPage(AppSection::read));
        QVERIFY(read);
        QVERIFY(read->isSectionShown());
        VerseScreen* screen = read->screen();
        QVERIFY(test::waitUntil([&] { return screen->isStarted() && screen->currentVerse(); }));
        QCOMPARE(screen->topBar()->referenceText(), QStringLiteral("Gen 1:1"));
        QTest::mouseClick(screen->topBar()->lexiconButton(), Qt::LeftButton);
        auto* lexicon = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(lexicon);
        QVERIFY(lexicon->state().scopeReference());
        QCOMPARE(lexicon->state().scopeReference()->label, QStringLiteral("Gen 1:1"));
    }

    void thePaneFollowsTheSelectionAndItsOwnControls()
    {
        Reader r;
        QVERIFY(!r.screen->infoPane()->isVisible());
        const VerseWord word = r.word(0);
        test::runTask(r.screen->selectWord(word));
        InfoPane* pane = r.screen->infoPane();
        QVERIFY(test::waitUntil([&] { return pane->isVisible(); }));
        QCOMPARE(pane->context().mode, ReaderPaneMode::lexicon);
        QCOMPARE(pane->context().selectedWord->wordId, word.wordId);
        QCOMPARE(pane->height(), 220);

        // Tabs and the handle go through the screen, which hands the pane its new context.
        QTest::mouseClick(pane->tabButton(ReaderPaneMode::notes), Qt::LeftButton);
        QCOMPARE(r.screen->paneMode(), ReaderPaneMode::notes);
        QCOMPARE(pane->context().mode, ReaderPaneMode::notes);
        // The signal stands in for a drag of the handle. 5000 is more than the window has, so the
        // pane takes the greatest height its parent allows.
        emit pane->heightChangeRequested(5000);
        QCOMPARE(pane->height(), int(readerPaneMaxHeight(pane->parentWidget()->height(), 0)));

        QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
        // Closing gives up the mode and the selection together; aLateLookupIsDropped relies on
        // that to discard an entry on its way.
        QVERIFY(!r.screen->paneMode());
        QVERIFY(!r.screen->selectedWord());
        QVERIFY(!pane->isVisible());
    }

    void theHeadingAreaClosesAndOpensWithItsSetting()
    {
        Reader r;
        QWidget* area = r.screen->headingArea();
        // An open area has a maximum height far beyond the window's, a closed one a maximum of 0.
        // The waits allow for a change that does not take effect at once.
        QVERIFY(area->maximumHeight() > 1000);
        r.services.get<DisplaySettings>().setShowPericopeHeadings(false);
        QVERIFY(test::waitUntil([&] { return area->maximumHeight() == 0; }));
        r.services.get<DisplaySettings>().setShowPericopeHeadings(true);
        QVERIFY(test::waitUntil([&] { return area->maximumHeight() > 1000; }));
    }

    void theReferencePickerLoadsTheChosenVerseAsADestination()
    {
        test::TestHome home;
        test::ShellHarness app;
        app.push(QStringLiteral("/"));
        auto* read = qobject_cast<ReadFeature*>(app.topShell()->sectionPage(AppSection::read));
        QVERIFY(read);
        VerseScreen* screen = read->screen();
        QVERIFY(test::waitUntil([&] { return screen->isStarted() && screen->currentVerse(); }));
        const size_t stops = screen->history().stops().size();
        QTest::mouseClick(screen->topBar()->titleButton(), Qt::LeftButton);
        ReferencePickerScreen* picker = nullptr;
        // The assignment keeps the page found by the wait, so the picker is there to use once it
        // ends.
        QVERIFY(test::waitUntil([&] { return (picker = qobject_cast<ReferencePickerScreen*>(app.top())) != nullptr; }));
        picker->chooseBook(screen->books().front());
        // Each choice loads the next list, and the next choice needs it, so the test waits between
        // them.
        QVERIFY(test::waitUntil([&] { return !picker->chapters().empty(); }));
        picker->chooseChapter(2);
        QVERIFY(test::waitUntil([&] { return !picker->verses().empty(); }));
        picker->chooseVerse(1);
        QVERIFY(test::waitUntil([&] { return screen->currentChapter() == 2; }));
        QCOMPARE(screen->currentVerse(), 1);
        // A verse picked is a destination, unlike a step, so it adds one stop.
        QCOMPARE(screen->history().stops().size(), stops + 1);
    }

    void menusByClickPosition()
    {
        Reader r(QVariant(), ReaderDisplayMode::chapterView);
        QVERIFY(test::waitUntil([&] { return !r.screen->chapterGroups().empty(); }));
        ChapterReadingView* view = r.screen->chapterReadingView();
        // Gives the view time to lay out its rows, as wordRect and rowRect ask for positions.
        QTest::qWait(50);
        const VerseWord word = r.screen->chapterGroups().at(1).words.at(0);   // Genesis 1:2, three words
        const auto wordRect = view->wordRect(word.wordId);
        QVERIFY(wordRect);
        rightClick(view->viewport(), wordRect->center());
        QMenu* menu = nullptr;
        QVERIFY(test::waitUntil([&] { return (menu = shownMenu()) != nullptr; }));
        QVERIFY(menuTexts(menu).contains(QStringLiteral("Copy word")));
        QVERIFY(!menuTexts(menu).contains(QStringLiteral("Copy verse")));
        menu->close();
        // The old menu has to be gone, or shownMenu could find it again after the second click.
        QVERIFY(test::waitUntil([] { return shownMenu() == nullptr; }));

        // Hebrew runs from the right: the row's left end holds no word.
        const auto row = view->rowRect(2);
        QVERIFY(row);
        // 40 pixels in from the row's left edge and at half its height: within the row, but clear
        // of its words, as the verse's three are set from the right.
        rightClick(view->viewport(), QPoint(row->left() + 40, row->center().y()));
        QVERIFY(test::waitUntil([&] { return (menu = shownMenu()) != nullptr; }));
        QVERIFY(menuTexts(menu).contains(QStringLiteral("Copy verse")));
        QVERIFY(!menuTexts(menu).contains(QStringLiteral("Copy word")));
        QVERIFY(menuTexts(menu).contains(QStringLiteral("English Chapter Text")));
        menu->close();
    }
};

ZYV_TEST_MAIN(TestVerseScreen)
#include "tst_verse_screen.moc"
