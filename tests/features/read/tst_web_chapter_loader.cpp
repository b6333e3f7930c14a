/*
 * Checks how English chapters are assembled from corpus chapters whose numbering differs, and how
 * the dialog displays them, pages on, retries and closes. ScriptedBible answers repository queries
 * from in-memory tables, so WebChapterLoader can be run directly and then again behind
 * EnglishChapterDialog on a small Navigator. Loader coroutines are driven to their result with
 * runTask, while dialog loads run on the event loop and must be waited for through isLoading
 * before anything is compared. A few cases use the real corpus database instead and are skipped
 * when the file is absent.
 */
#include "ui/navigator.h"
#include "data/bible_repository.h"
#include "features/read/english_chapter_dialog.h"
#include "features/read/web_chapter_loader.h"
#include "platform/async/spawn.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace tst_web_chapter_loader {

namespace {

// One scripted word. A null pointer means the field is left unset, which is a different case from
// an empty string.
struct Word {
    const char* fragment;
    const char* ref;
};

// Builds one corpus verse, numbered as the corpus numbers it. English numbering enters through the
// ref of each word or through digits at the start of the text.
ChapterVerseWords group(int bookId, int chapter, int verse, std::vector<Word> words)
{
    ChapterVerseWords g{bookId, chapter, verse, {}};
    for (const Word& w : words) {
        VerseWord word;
        if (w.fragment)
            word.webFragment = QString::fromUtf8(w.fragment);
        if (w.ref)
            word.englishRef = QString::fromUtf8(w.ref);
        g.words.push_back(word);
    }
    return g;
}

// The last field is cut from the name, so Joel gets "Joe".
Book book(int id, const char* name) { return Book{id, 1, QString::fromUtf8(name), std::nullopt, QString::fromUtf8(name).left(3)}; }

const Book kJoel = book(29, "Joel");
const Book kAmos = book(30, "Amos");
// Unlike Joel and Amos, this book is not in the list books() returns, so it can be opened but no
// other book leads to it.
const Book kPsalms = book(27, "Psalms");

// Joel as an English Bible numbers it against a corpus that starts its third chapter four verses
// early: corpus 3:1-2 are English 2:3-4, corpus 3:3 is English 3:1. Amos, the last book, has one
// chapter.
class ScriptedBible : public BibleRepository {
public:
    // The base gets a default connection that the overrides below do not touch; they answer from
    // the hashes.
    ScriptedBible() : BibleRepository(PendingCorpusConnection())
    {
        // These are corpus chapters, not English ones. Joel has 2 and 3 here, so a mapping to any
        // other chapter of Joel points nowhere.
        chapterLists = {{29, {2, 3}}, {30, {1}}};
        // The word with neither text nor reference must add nothing to verse 1. The padded " 02 "
        // reads as verse 2, so corpus verses 2 and 3 join into one English verse.
        groups[{29, 2}] = {group(29, 2, 1, {{"Blow the trumpet", "1"}, {"in Zion", nullptr}, {nullptr, nullptr}}),
                           group(29, 2, 2, {{"a day of darkness", "2"}}),
                           group(29, 2, 3, {{"and gloom", " 02 "}})};
        // References move the English chapter along the way: "2:3" switches back to chapter 2, the
        // bare "4" stays there as 2:4, and "3:1" opens chapter 3. The last verse has no reference
        // and takes its number 12 from the text itself.
        groups[{29, 3}] = {group(29, 3, 1, {{"Yet even now", "2:3"}}),
                           group(29, 3, 2, {{"  rend your ", nullptr}, {" heart", "4"}}),
                           group(29, 3, 3, {{"I will pour out", "3:1"}}),
                           group(29, 3, 4, {{"12 Let the nations", nullptr}})};
        groups[{30, 1}] = {group(30, 1, 1, {{"The words of Amos", "1"}})};
        // A psalm whose title takes two Hebrew verses, English verse 0.
        chapterLists.insert(27, {51});
        // Repeated fragments imitate a phrase stored on each of its words and must appear once in
        // the joined title.
        groups[{27, 51}] = {group(27, 51, 1, {{"For the Chief Musician.", "51:0"}, {"A Psalm", "51:0"}}),
                            group(27, 51, 2, {{"when Nathan", "51:0"}, {"when Nathan", "51:0"}}),
                            group(27, 51, 3, {{"Have mercy on me,", "51:1"}})};
        // English 51:1 maps to corpus verse 3, so the title verses lie before the mapped verse and
        // have to be gathered as well.
        map(27, 51, 1, 51, 3);
        // English chapter 5 maps into a corpus chapter that does not exist; Amos 2 onto Amos 1.
        map(29, 2, 1, 2, 1);
        // English Joel 3 begins in the middle of corpus chapter 3, at its third verse.
        map(29, 3, 1, 3, 3);
        map(29, 5, 1, 7, 1);
        map(30, 1, 1, 1, 1);
        map(30, 2, 1, 1, 1);
    }

    // Records that English b c:v is found at the given corpus place in the same book. For example
    // map(29, 3, 1, 3, 3) stores key "29:3:1" with corpus 3:3. A second call for the same English
    // verse replaces the first.
    void map(int b, int c, int v, int corpusChapter, int corpusVerse)
    {
        VerseReference ref;
        ref.bookId = b;
        ref.chapter = corpusChapter;
        ref.verse = corpusVerse;
        english.insert(key(b, c, v), ref);
    }
    static QString key(int b, int c, int v) { return QStringLiteral("%1:%2:%3").arg(b).arg(c).arg(v); }

    // Corpus chapters by book id. A missing id yields an empty list, because lookups go through
    // value().
    QHash<int, std::vector<int>> chapterLists;
    // Verses by book id and corpus chapter; a missing pair likewise reads as a chapter without
    // verses.
    QHash<std::pair<int, int>, std::vector<ChapterVerseWords>> groups;
    QHash<QString, VerseReference> english;
    // Counts calls to chapterVerseWords, failed ones included, so tests can tell whether the
    // loader reused a chapter it had already read.
    int wordReads = 0;
    // How many of the coming word reads throw. Set it before the dialog opens, since opening
    // starts the load.
    int failWordReads = 0;

    QCoro::Task<std::vector<Book>> books() override { co_return std::vector<Book>{kJoel, kAmos}; }
    QCoro::Task<std::vector<int>> chapters(int bookId) override
    {
        auto copy = chapterLists.value(bookId);
        co_return copy;
    }
    QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter) override
    {
        ++wordReads;
        // Counts down, so a value of 1 fails the first read and lets a retry through. The
        // exception surfaces where the task is awaited, and its type differs from
        // WebChapterUnavailable.
        if (failWordReads > 0) {
            --failWordReads;
            throw std::runtime_error("corpus unavailable");
        }
        auto copy = groups.value({bookId, chapter});
        co_return copy;
    }
    QCoro::Task<std::optional<VerseReference>> internalReferenceForEnglishReference(int bookId, int chapter, int verse,
                                                                                      std::optional<QString>) override
    {
        // An English verse without an entry gives nullopt rather than an error; the loader has to
        // turn that into an unavailable chapter.
        std::optional<VerseReference> found;
        if (auto it = english.constFind(key(bookId, chapter, verse)); it != english.constEnd())
            found = *it;
        co_return found;
    }
};

// Renders each verse as its number, a space and its text, so a whole chapter can be compared in
// one step.
QStringList versesOf(const WebChapter& chapter)
{
    QStringList out;
    for (const auto& v : chapter.verses)
        out << QString::number(v.verse) + QLatin1Char(' ') + v.text;
    return out;
}

// Gives "Joel 3" for a place and "none" for an empty one, so the end of the books compares like
// any other place.
QString placeOf(const std::optional<WebChapterPlace>& place)
{
    return place ? place->book.nameEn + QLatin1Char(' ') + QString::number(place->chapter) : QStringLiteral("none");
}

// A drag on `target` from its centre, `dx` pixels over `durationMs`, in ten moves.
void drag(QWidget* target, int dx, int durationMs)
{
    const QPointF start(target->width() / 2.0, target->height() / 2.0);
    auto send = [&](QEvent::Type type, QPointF at, ulong time, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        // The time is made up rather than taken from the clock. All events are sent at once, so
        // the speed of the drag exists only in these stamps.
        event.setTimestamp(time);
        QApplication::sendEvent(target, &event);
    };
    const ulong t0 = 1000;
    send(QEvent::MouseButtonPress, start, t0, Qt::LeftButton);
    // With dx 60 and 1000 ms each move adds 6 px and 100 ms. The tenth move already stands at the
    // full distance.
    for (int i = 1; i <= 10; ++i)
        send(QEvent::MouseMove, start + QPointF(dx * i / 10.0, 0), t0 + ulong(durationMs * i / 10), Qt::LeftButton);
    // The release repeats the position and time of the last move, so it adds neither distance nor
    // speed.
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), t0 + ulong(durationMs), Qt::NoButton);
}

// A navigator with one page, over which the dialog opens.
struct DialogHost {
    // Declare the repository before the host in a test: the dialog is given its address, and
    // locals are destroyed in reverse order, so the navigator and its dialog go first.
    Navigator navigator;
    explicit DialogHost(QSize size = QSize(1000, 800))
    {
        navigator.resize(size);
        // The page accounts for a navigator depth of 1; an open dialog on top of it makes 2.
        spawn(navigator.push(std::make_unique<Route>(RouteSettings{QStringLiteral("page"), {}}, RouteKind::page, new QWidget)));
        navigator.show();
    }
    // Opens the dialog at a corpus position and returns it once its first load has ended, in
    // success or failure. Returns null if no dialog appeared. The result of the wait is not
    // reported, so a load that hangs shows up in the caller's own checks.
    EnglishChapterDialog* open(BibleRepository& bible, Book b, int chapter, int verse)
    {
        EnglishChapterDialog::show(&navigator, &bible, std::move(b), chapter, verse);
        auto* dialog = navigator.findChild<EnglishChapterDialog*>();
        if (dialog)
            waitUntil([dialog] { return !dialog->isLoading(); });
        return dialog;
    }
};

} // namespace

// Qt Test runs the private slots, feeding a slot from its _data partner row by row. The class has
// no data members, so every test builds its own repository and host.
class TestWebChapterLoader : public QObject {
    Q_OBJECT

    // The real corpus; the calling test is skipped when it has not been built.
    std::unique_ptr<BibleRepository> realCorpus()
    {
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile()) {
            // The QSKIP macro contains a plain return, which does not compile in a function
            // returning a value, so qSkip is called directly. It records the skip without leaving
            // the caller, which must itself return on null.
            QTest::qSkip(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)),
                         __FILE__, __LINE__);
            return nullptr;
        }
        auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
        // The connection is passed to the coroutine lambda as a parameter, because parameters are
        // kept in the coroutine frame while captures would die with the temporary lambda.
        return std::make_unique<BibleRepository>(
            PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
    }

private slots:
    void parseRow_data()
    {
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QString>("expected");   // "chapter:verse text"
        // A null string stands for a word without a reference, whereas "" is a reference that is
        // present but empty.
        const QString none;
        QTest::newRow("reference verse") << QStringList{"In", "the beginning"} << QStringList{"", "5"} << "1:5 In the beginning";
        QTest::newRow("reference chapter and verse") << QStringList{"Text"} << QStringList{" 3:05 "} << "3:5 Text";
        QTest::newRow("no reference keeps the corpus verse") << QStringList{"Text"} << QStringList{none} << "1:7 Text";
        // "5a" is not a number as a whole, so it is passed over and the next word's 6 is taken.
        QTest::newRow("first matching reference") << QStringList{"a", "b"} << QStringList{"5a", "6"} << "1:6 a b";
        QTest::newRow("white space collapsed") << QStringList{" a \n b ", "", "  c"} << QStringList{"1", none, none} << "1:1 a b c";
        // A number opening the text outranks the reference: 12 beats 4 and is removed from the
        // text.
        QTest::newRow("leading verse number") << QStringList{"12 Let", "the nations"} << QStringList{"4"} << "1:12 Let the nations";
        QTest::newRow("leading chapter and verse") << QStringList{"3:12 Let"} << QStringList{"4"} << "3:12 Let";
        // The number is used up and no text remains, so the expected string ends in the separating
        // space.
        QTest::newRow("number alone") << QStringList{"12"} << QStringList{none} << "1:12 ";
        QTest::newRow("number glued to a word") << QStringList{"12th day"} << QStringList{"4"} << "1:4 12th day";
        // A repeat is dropped even with an empty fragment in between, as with the two "was good."
        // chunks.
        QTest::newRow("a run's chunk on each of its words")
            << QStringList{"God saw", "God saw", " the light,", "was good.", "", "was good."} << QStringList{"1:4"}
            << "1:4 God saw the light, was good.";
    }
    void parseRow()
    {
        QFETCH(QStringList, fragments);
        QFETCH(QStringList, refs);
        QFETCH(QString, expected);
        // Corpus 1:7 is the fallback place, which is why rows without a usable number expect 1:7.
        ChapterVerseWords g{1, 1, 7, {}};
        for (qsizetype i = 0; i < fragments.size(); ++i) {
            VerseWord w;
            w.webFragment = fragments[i];
            // A list of references shorter than the fragments leaves the remaining words without
            // one.
            if (i < refs.size() && !refs[i].isNull())
                w.englishRef = refs[i];
            g.words.push_back(w);
        }
        const auto rows = WebChapterLoader::parse({g});
        QCOMPARE(rows.size(), 1u);
        // The corpus verse is kept beside the English number, whatever that number turns out to
        // be.
        QCOMPARE(rows[0].internalVerse, 7);
        QCOMPARE(QStringLiteral("%1:%2 %3").arg(rows[0].chapter).arg(rows[0].verse).arg(rows[0].text), expected);
    }

    // The English chapter starts as the corpus chapter and holds until a reference changes it.
    // After "4:1" a verse without a reference becomes 4:20 and a bare "3" becomes 4:3, so the
    // groups must be passed in reading order.
    void parseCarriesTheEnglishChapterOver()
    {
        const auto rows = WebChapterLoader::parse({group(1, 3, 18, {{"a", "18"}}), group(1, 3, 19, {{"b", "4:1"}}),
                                                   group(1, 3, 20, {{"c", nullptr}}), group(1, 3, 21, {{"d", "3"}})});
        QStringList got;
        for (const auto& r : rows)
            got << QStringLiteral("%1:%2").arg(r.chapter).arg(r.verse);
        QCOMPARE(got, (QStringList{"3:18", "4:1", "4:20", "4:3"}));
    }

    void chaptersAcrossCorpusChaptersAndBooks()
    {
        ScriptedBible bible;
        WebChapterLoader loader(&bible);
        // Corpus 3:1 is English 2:3: the previous English chapter, gathered from two corpus chapters,
        // with two corpus verses joined into English verse 2.
        const WebChapter two = runTask(loader.fromReader(kJoel, 3, 1));
        QCOMPARE(two.chapter, 2);
        QCOMPARE(versesOf(two), (QStringList{"1 Blow the trumpet in Zion", "2 a day of darkness and gloom",
                                             "3 Yet even now", "4 rend your heart"}));
        QCOMPARE(placeOf(two.next), QStringLiteral("Joel 3"));
        QCOMPARE(bible.wordReads, 2);   // corpus chapter 3 read once for both steps

        // Unlike fromReader, load takes an English chapter. The same loader is used on purpose:
        // the unchanged count of 2 below shows that it kept the corpus chapters, and that finding
        // Amos 1 as the next place reads no words.
        const WebChapter three = runTask(loader.load(two.next->book, two.next->chapter));
        QCOMPARE(versesOf(three), (QStringList{"1 I will pour out", "12 Let the nations"}));
        QCOMPARE(placeOf(three.next), QStringLiteral("Amos 1"));   // a book's last chapter leads to the next book
        QCOMPARE(bible.wordReads, 2);

        // Corpus 2:3 carries the reference " 02 ", so it lies in English chapter 2.
        QCOMPARE(runTask(loader.fromReader(kJoel, 2, 3)).chapter, 2);
        const WebChapter last = runTask(WebChapterLoader(&bible).load(kAmos, 1));
        QCOMPARE(versesOf(last), QStringList{"1 The words of Amos"});
        QCOMPARE(placeOf(last.next), QStringLiteral("none"));   // the last book's last chapter
    }

    void unavailableChapters_data()
    {
        QTest::addColumn<int>("bookId");
        QTest::addColumn<int>("chapter");
        // Three different stages fail here: 9 has no map entry, 5 maps to corpus chapter 7 which
        // Joel lacks, and Amos 2 maps to a chapter whose only verse is English 1:1.
        QTest::newRow("no English mapping") << 29 << 9;
        QTest::newRow("mapped outside the corpus chapters") << 29 << 5;
        QTest::newRow("no English text for the chapter") << 30 << 2;
    }
    void unavailableChapters()
    {
        QFETCH(int, bookId);
        QFETCH(int, chapter);
        ScriptedBible bible;
        try {
            // Reaching the next statement means no exception came. An exception of another type is
            // not caught here.
            runTask(WebChapterLoader(&bible).load(bookId == 29 ? kJoel : kAmos, chapter));
            QFAIL("loaded");
        } catch (const WebChapterUnavailable& error) {
            QCOMPARE(error.message(), QStringLiteral("WEB chapter unavailable"));
        }
    }

    void dialogShowsChaptersAndPagesOn()
    {
        ScriptedBible bible;
        DialogHost host;
        EnglishChapterDialog* dialog = host.open(bible, kJoel, 3, 1);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Joel 2"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("englishChapterSource"))->text(),
                 QStringLiteral("World English Bible (WEB)"));
        QCOMPARE(dialog->findChild<QToolButton*>(QStringLiteral("englishChapterClose"))->toolTip(), QStringLiteral("Close"));
        QCOMPARE(dialog->paragraphs().size(), 4);
        // 0.85 of the host's 800 px gives 680.
        QCOMPARE(dialog->size(), QSize(820, 680));   // 85% of the height
        QCOMPARE(dialog->layoutDirection(), Qt::LeftToRight);
        const QString html = dialog->findChild<QLabel*>(QStringLiteral("englishChapterText"))->text();
        QVERIFY(html.contains(QStringLiteral("<b>2 </b>a day of darkness and gloom")));
        QVERIFY(html.contains(QStringLiteral("line-height:165%")));

        QPushButton* next = dialog->nextChapterButton();
        // isVisibleTo asks whether the button would show if the dialog did, so the check does not
        // depend on the window being on screen.
        QVERIFY(next->isVisibleTo(dialog));
        // The click itself must set isLoading; otherwise the wait would end at once and the old
        // chapter would be compared.
        next->click();
        QVERIFY(waitUntil([dialog] { return !dialog->isLoading(); }));
        QCOMPARE(dialog->title(), QStringLiteral("Joel 3"));
        QCOMPARE(dialog->paragraphs(), (QStringList{"1 I will pour out", "12 Let the nations"}));
        next->click();
        QVERIFY(waitUntil([dialog] { return !dialog->isLoading(); }));
        QCOMPARE(dialog->title(), QStringLiteral("Amos 1"));
        QVERIFY(!next->isVisibleTo(dialog));

        dialog->findChild<QToolButton*>(QStringLiteral("englishChapterClose"))->click();
        // Compared without a wait, so closing has to remove the dialog from the navigator within
        // the click.
        QCOMPARE(host.navigator.depth(), 1);
    }

    void dialogShowsAPsalmTitleUnnumbered()
    {
        ScriptedBible bible;
        DialogHost host;
        EnglishChapterDialog* dialog = host.open(bible, kPsalms, 51, 1);
        QCOMPARE(dialog->title(), QStringLiteral("Psalms 51"));
        // Two corpus verses form a single title paragraph without a number, and numbering begins
        // with the paragraph after it.
        QCOMPARE(dialog->paragraphs(),
                 (QStringList{"For the Chief Musician. A Psalm when Nathan", "1 Have mercy on me,"}));
        const QString html = dialog->findChild<QLabel*>(QStringLiteral("englishChapterText"))->text();
        QVERIFY(html.contains(QStringLiteral("margin-bottom:12px\">For the Chief Musician.")));
        QVERIFY(!html.contains(QStringLiteral("<b>0")));
    }

    void realCorpusDialog_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        // Position in the paragraph list, not a verse number. Genesis 1:4 is at 3, while in Psalm
        // 51 the title takes 0 and pushes verse 1 to 1.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("paragraph");
        QTest::newRow("Gen 1:1") << "Genesis" << 1 << 0 << "1 In the beginning, God created the heavens and the earth.";
        QTest::newRow("Gen 1:4") << "Genesis" << 1 << 3
                                 << "4 God saw the light, and saw that it was good. God divided the light from the darkness.";
        QTest::newRow("Ps 51 title") << "Psalms" << 51 << 0
                                     << "For the Chief Musician. A Psalm by David, when Nathan the prophet came to him,"
                                        " after he had gone in to Bathsheba.";
        QTest::newRow("Ps 51:1") << "Psalms" << 51 << 1
                                 << "1 Have mercy on me, God, according to your loving kindness. According to the"
                                    " multitude of your tender mercies, blot out my transgressions.";
    }
    void realCorpusDialog()
    {
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(int, index);
        QFETCH(QString, paragraph);
        auto repo = realCorpus();
        if (!repo)
            return;
        const auto books = runTask(repo->books());
        const auto found = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.nameEn == book; });
        QVERIFY(found != books.end());
        DialogHost host;
        EnglishChapterDialog* dialog = host.open(*repo, *found, chapter, 1);
        QVERIFY(dialog && !dialog->hasFailed());
        // value() gives an empty string past the end, so a chapter that is too short fails the
        // comparison instead of reading out of range.
        QCOMPARE(dialog->paragraphs().value(index), paragraph);
    }

    void dialogRetriesAFailedLoad()
    {
        ScriptedBible bible;
        bible.failWordReads = 1;
        DialogHost host;
        EnglishChapterDialog* dialog = host.open(bible, kJoel, 3, 1);
        QVERIFY(dialog->hasFailed());
        // The English chapter is known only after the words have been read, so after a failure the
        // title can name just the corpus position.
        QCOMPARE(dialog->title(), QStringLiteral("Joel 3"));   // still the corpus chapter
        auto* failure = dialog->findChild<QWidget*>(QStringLiteral("englishChapterFailure"));
        QVERIFY(failure->isVisibleTo(dialog));
        QCOMPARE(failure->findChild<QLabel*>()->text(), QStringLiteral("Unable to load WEB chapter text."));
        QCOMPARE(dialog->retryButton()->text(), QStringLiteral("Retry"));
        // Retry must start again from the corpus position: the same 3:1 now resolves to English
        // chapter 2.
        dialog->retryButton()->click();
        QVERIFY(waitUntil([dialog] { return !dialog->isLoading(); }));
        QVERIFY(!dialog->hasFailed());
        QCOMPARE(dialog->title(), QStringLiteral("Joel 2"));
    }

    void swipeToClose_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<bool>("closes");
        // Speed or distance is enough. 60 px in 1 s is 60 px/s and fails both, 60 px in 0.1 s
        // passes on speed, and 100 px in 2 s passes on distance at a mere 50 px/s. A leftward drag
        // does not count, however fast.
        QTest::newRow("60 px slowly") << 60 << 1000 << false;
        QTest::newRow("60 px at 600 px/s") << 60 << 100 << true;
        QTest::newRow("100 px slowly") << 100 << 2000 << true;
        QTest::newRow("leftward flick") << -300 << 100 << false;
    }
    void swipeToClose()
    {
        QFETCH(int, dx);
        QFETCH(int, durationMs);
        QFETCH(bool, closes);
        ScriptedBible bible;
        DialogHost host;
        EnglishChapterDialog* dialog = host.open(bible, kJoel, 3, 1);
        drag(dialog->findChild<QWidget*>(QStringLiteral("englishChapterHeader")), dx, durationMs);
        QCOMPARE(host.navigator.depth(), closes ? 1 : 2);
    }

    void actionOpensTheDialog()
    {
        ScriptedBible bible;
        DialogHost host;
        const ContentActionMenuEntry entry = englishChapterAction(kJoel, 3, &bible, 1);
        QCOMPARE(entry.label, QStringLiteral("English Chapter Text"));
        // The action is spawned, not awaited, so the dialog may not exist yet; first wait for it
        // to appear, then for its load.
        spawn(entry.onSelected(&host.navigator));
        QVERIFY(waitUntil([&] { return host.navigator.findChild<EnglishChapterDialog*>() != nullptr; }));
        auto* dialog = host.navigator.findChild<EnglishChapterDialog*>();
        QVERIFY(waitUntil([dialog] { return !dialog->isLoading(); }));
        QCOMPARE(dialog->title(), QStringLiteral("Joel 2"));
    }

    void realCorpusMalachi()
    {
        auto corpus = realCorpus();
        if (!corpus)
            return;
        BibleRepository& repo = *corpus;
        const auto books = runTask(repo.books());
        const auto malachi =
            std::find_if(books.begin(), books.end(), [](const Book& b) { return b.nameEn == QLatin1String("Malachi"); });
        QVERIFY(malachi != books.end());
        // Corpus Malachi runs on to 3:19 where English Bibles begin chapter 4, which has six
        // verses.
        const WebChapter chapter = runTask(WebChapterLoader(&repo).fromReader(*malachi, 3, 19));
        QCOMPARE(chapter.chapter, 4);
        QCOMPARE(chapter.verses.front().verse, 1);
        QCOMPARE(chapter.verses.back().verse, 6);
        QVERIFY(!chapter.verses.front().text.isEmpty());
        QVERIFY(chapter.next);
        // Checked before the next line dereferences the following book.
        QVERIFY(std::next(malachi) != books.end());
        QCOMPARE(chapter.next->book.bookId, std::next(malachi)->bookId);   // its last English chapter
        QCOMPARE(chapter.next->chapter, 1);
    }
};

ZYV_TEST_MAIN(TestWebChapterLoader)
} // namespace tst_web_chapter_loader
#include "tst_web_chapter_loader.moc"
