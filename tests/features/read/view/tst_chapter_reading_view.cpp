/*
 * Runs ChapterReadingView on two real chapters, one right to left and one left to right, and
 * checks layout, scrolling, menus, taps, word reveal and drag reporting. initTestCase reads both
 * chapters from the corpus database once, and without that file the whole class is skipped. All
 * tests but the placeholder one get a fresh view from open(), which cleanup() destroys afterwards.
 * Positions are asked from the view itself, through rowRect and wordRect, and then used as targets
 * for synthetic mouse events.
 */
#include "data/bible_repository.h"
#include "features/read/view/chapter_reading_view.h"
#include "settings/display_settings.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace zyv;
using zyv::test::runTask;

namespace tst_chapter_reading_view {

namespace {

// Opens the database read-only at once and wraps it in a coroutine that merely returns it. The
// connection travels as a parameter, since a capture would not outlive the temporary lambda.
PendingCorpusConnection openReady(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// Separators are left out, so index 0 is the first real entry. A null menu gives an empty list.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    if (menu)
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
    return out;
}

// The angle is in eighths of a degree, so 120 is one notch of a common mouse wheel, and positive
// means up. The pixel delta is empty, which leaves the view nothing but the angle to work from.
void sendWheel(QWidget* target, int angle)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestChapterReadingView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        m_repo = std::make_unique<BibleRepository>(openReady(path));
        // Kept for the whole run, so tests can take word ids from the same data the view was
        // given.
        m_psalm119 = runTask(m_repo->chapterVerseWords(27, 119));
        m_john1 = runTask(m_repo->chapterVerseWords(43, 1));
        // Later tests index straight into this chapter, as far as entry 99, so a wrong size must
        // stop the run here.
        QCOMPARE(m_psalm119.size(), 176u);
    }

    // Runs after each test and each data row. Pointers obtained from open() are invalid from then
    // on.
    void cleanup() { m_view.reset(); }

    void psalmScrollsToVerse()
    {
        auto* view = open(true, m_psalm119, 150);
        QCOMPARE(view->rowCount(), 176);
        QVERIFY(view->verticalScrollBar()->maximum() > 10000);   // every row measured, not just the visible ones
        view->scrollToVerse(150, false);
        // rowRect is relative to the viewport, so a top of 0 means the row touches its upper edge.
        QCOMPARE(view->rowRect(150)->top(), 0);
        QCOMPARE(view->visibleRows().front().verse, 150);
        QCOMPARE(view->visibleRows().front().top, 0.0);
        QCOMPARE(chooseTopVisibleVerse(view->visibleRows(), view->viewport()->height()), 150);
        QCOMPARE(view->currentVerse(), 150);

        // Animated: still at the row's top once the 260 ms ease has run.
        view->scrollToVerse(10, true);
        // Directly after the call the row must still be elsewhere; if it were already at 0, the
        // scroll would have jumped instead of easing.
        QVERIFY(view->rowRect(10)->top() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(view->rowRect(10)->top(), 0, 2000);

        // The last rows cannot reach the top: the position is clamped to the range.
        view->scrollToVerse(176, false);
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    }

    void widthChangeReflows()
    {
        auto* view = open(true, m_psalm119, 1);
        const int tall = view->verticalScrollBar()->maximum();
        const QRect wide = *view->wordRect(m_psalm119[0].words[0].wordId);
        view->resize(500, 720);
        // Fewer words fit on a line at 500 px, so the rows grow taller and the scroll range with
        // them.
        QVERIFY(view->verticalScrollBar()->maximum() > tall);
        const QRect narrow = *view->wordRect(m_psalm119[0].words[0].wordId);
        QCOMPARE(narrow.size(), wide.size());   // the same measured block, placed again
        // Hebrew: the first word stands at the right, beside the verse number.
        QVERIFY(narrow.right() > view->viewport()->width() - 80);
        QVERIFY(narrow.right() < view->viewport()->width() - ChapterReadingView::kHorizontalPadding);

        // The verse at the top stays at the top.
        view->scrollToVerse(100, false);
        // Widening shortens the rows above verse 100 too, so keeping the old scroll value would
        // leave another verse at the top.
        view->resize(900, 720);
        QCOMPARE(view->rowRect(100)->top(), 0);
    }

    void rowNumberSideFollowsText()
    {
        auto* hebrewView = open(true, m_psalm119, 1);
        const auto& hebrewRow = hebrewView->row(0);
        // The verse number stands where reading begins: in the right half for Hebrew, within the
        // first 30 px for Greek.
        QVERIFY(hebrewRow.numberPos.x() > hebrewView->viewport()->width() / 2);
        QVERIFY(hebrewView->isRightToLeft());
        m_view.reset();
        auto* greekView = open(false, m_john1, 1);
        QVERIFY(greekView->row(0).numberPos.x() < 30);
        const auto first = *greekView->wordRect(m_john1[0].words[0].wordId);
        const auto second = *greekView->wordRect(m_john1[0].words[1].wordId);
        QVERIFY(first.left() < second.left());
    }

    void menusByPosition()
    {
        auto* view = open(true, m_psalm119, 1);
        const VerseWord& word = m_psalm119[0].words[0];
        QMenu* wordMenu = view->openMenuAt(view->wordRect(word.wordId)->center());
        QVERIFY(wordMenu);
        QVERIFY(menuTexts(wordMenu).contains(u"Copy word"_qs));
        QVERIFY(!menuTexts(wordMenu).contains(u"Copy verse"_qs));
        wordMenu->close();

        // Between words (the row's number column) the verse menu, with the screen's extra entry first.
        const QRect row = *view->rowRect(1);
        // Four pixels in from the right edge lies in the number column of a right-to-left row,
        // clear of any word.
        QMenu* verseMenu = view->openMenuAt(QPoint(row.right() - 4, row.top() + 4));
        QVERIFY(verseMenu);
        const QStringList texts = menuTexts(verseMenu);
        // This entry comes from the chapterTextActions callback that open() installs.
        QCOMPARE(texts.value(0), u"Open English chapter"_qs);
        QVERIFY(texts.contains(u"Copy verse"_qs));
        QVERIFY(texts.contains(u"Copy reference"_qs));
        QVERIFY(texts.contains(u"Copy WEB English"_qs));
        verseMenu->close();

        // No book id: no verse menu.
        view->setContent(true, u"Ps"_qs, std::nullopt, 1, false, m_psalm119, {});
        QVERIFY(!view->openMenuAt(QPoint(row.right() - 4, row.top() + 4)));
    }

    void tapsReachWordsAndRows()
    {
        auto* view = open(true, m_psalm119, 1);
        std::optional<int64_t> tapped;
        std::optional<int> verseTapped;
        ReadingViewActions actions;
        actions.wordTap = [&](const VerseWord& w) { tapped = w.wordId; };
        actions.verseTap = [&](int verse) { verseTapped = verse; };
        // Replaces the whole set installed by open(), so the extra menu entry is gone in this
        // test.
        view->setActions(actions);
        const VerseWord& word = m_psalm119[1].words[2];
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->wordRect(word.wordId)->topLeft() + QPoint(6, 6));
        QCOMPARE(tapped, word.wordId);
        const QRect row = *view->rowRect(2);
        // The number column again, this time near the bottom of the row: a click that misses the
        // words must be reported as a tap on the verse.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.bottom() - 3));
        QCOMPARE(verseTapped, 2);
    }

    void revealScrollsTheWordIntoViewThenReports_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }
    void revealScrollsTheWordIntoViewThenReports()
    {
        QFETCH(bool, reducedMotion);
        // Set before the view is created, so it applies however early the view reads it.
        if (reducedMotion)
            qputenv("ZYV_REDUCED_MOTION", "1");
        auto* view = open(true, m_psalm119, 1);
        // Entry 99 is verse 100, far below the view, which opens at verse 1, so the reveal really
        // has to scroll.
        const int64_t id = m_psalm119[99].words[3].wordId;
        std::vector<int64_t> completed;
        ReaderWordPresentation p;
        p.selectedWordId = id;
        p.revealWordId = id;
        p.onRevealComplete = [&](int64_t done) { completed.push_back(done); };
        view->setPresentation(p);
        // Both rows must report exactly once, with or without animation, and with the id that was
        // requested.
        QTRY_COMPARE_WITH_TIMEOUT(completed, std::vector<int64_t>{id}, 3000);
        qunsetenv("ZYV_REDUCED_MOTION");
        const QRect rect = *view->wordRect(id);
        QVERIFY(view->viewport()->rect().contains(rect));
        // About 35% down the viewport.
        QVERIFY(std::abs(rect.top() - 0.35 * (view->viewport()->height() - rect.height())) < 2);
        // The same request again is no new reveal.
        p.selectedWordId = std::nullopt;
        view->setPresentation(p);
        QTest::qWait(50);
        QCOMPARE(completed.size(), 1u);
    }

    void loadingAndEmpty()
    {
        // A local view instead of open(), which needs at least one verse group.
        ChapterReadingView view(&m_settings);
        view.resize(600, 400);
        view.setContent(false, u"John"_qs, 43, 1, true, {}, {});
        view.show();
        QCOMPARE(view.placeholderText(), u"Loading verse text..."_qs);
        view.setContent(false, u"John"_qs, 43, 1, false, {}, {});
        QCOMPARE(view.placeholderText(), u"No chapter text available."_qs);
        auto* label = view.findChild<QLabel*>();
        QVERIFY(label && label->isVisible());
        view.setContent(false, u"John"_qs, 43, 1, true, m_john1, {});   // loading with rows shows the rows
        QCOMPARE(view.placeholderText(), QString());
    }

    void wheelAtTheEndOverscrolls()
    {
        auto* view = open(false, m_john1, 1);
        QSignalSpy over(view, &ReadingScrollView::overscrolled);
        QSignalSpy user(view, &ReadingScrollView::userScrolled);
        // At the edge the movement is reported as overscroll, negative towards the start, and not
        // as a user scroll as well.
        sendWheel(view->viewport(), 120);   // up, at the top already
        QCOMPARE(over.size(), 1);
        QVERIFY(over.front().front().toDouble() < 0);
        QCOMPARE(user.size(), 0);
        sendWheel(view->viewport(), -120);
        QCOMPARE(user.size(), 1);
        QVERIFY(user.front().front().toDouble() > 0);
        // Moves to the end in code; clearing the spy afterwards leaves just the next wheel event
        // to be counted.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        over.clear();
        sendWheel(view->viewport(), -120);
        QCOMPARE(over.size(), 1);
        QVERIFY(over.front().front().toDouble() > 0);
    }

    void dragsReportVelocity()
    {
        auto* view = open(false, m_john1, 1);
        QSignalSpy horizontal(view, &ReadingScrollView::horizontalDragEnded);
        QSignalSpy vertical(view, &ReadingScrollView::verticalDragEnded);
        QWidget* vp = view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 300));
        for (int i = 1; i <= 5; ++i) {
            // The pauses give the moves different times, without which no speed could be worked
            // out. The drag covers 200 px, so its average falls to 420 px/s only if it takes
            // nearly half a second.
            QTest::qWait(10);
            QTest::mouseMove(vp, QPoint(100 + 40 * i, 300));
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(horizontal.size(), 1);
        QCOMPARE(vertical.size(), 0);
        const double v = horizontal.front().front().toDouble();
        QVERIFY2(v > 420, qPrintable(QString::number(v)));
        // John reads left to right: a rightward swipe goes back a chapter.
        QCOMPARE(chapterSwipeStep(v, 2), -1);
        // The same velocity gives the opposite step, so the second argument decides which way a
        // swipe turns.
        QCOMPARE(chapterSwipeStep(v, 1), 1);
    }

private:
    // Replaces any earlier view, and m_view keeps ownership of the returned pointer. The groups
    // must not be empty, because the book id is read from the first one. Size, actions and content
    // are in place before the view is shown.
    ChapterReadingView* open(bool rtl, const std::vector<ChapterVerseWords>& groups, int current)
    {
        m_view = std::make_unique<ChapterReadingView>(&m_settings);
        m_view->resize(1280, 720);
        ReadingViewActions actions;
        actions.chapterTextActions = [](int) {
            return std::vector<ContentActionMenuEntry>{{u"Open English chapter"_qs, u"menu_book"_qs, {}}};
        };
        m_view->setActions(actions);
        m_view->setContent(rtl, rtl ? u"Ps"_qs : u"John"_qs, groups.front().bookId, current, false, groups, {});
        m_view->show();
        return m_view.get();
    }

    // Views hold a pointer to these settings. Members are destroyed in reverse order, so being
    // declared before m_view keeps them alive longer than it.
    DisplaySettings m_settings;
    std::unique_ptr<BibleRepository> m_repo;
    std::vector<ChapterVerseWords> m_psalm119, m_john1;
    std::unique_ptr<ChapterReadingView> m_view;
};

ZYV_TEST_MAIN(TestChapterReadingView)
} // namespace tst_chapter_reading_view
#include "tst_chapter_reading_view.moc"
