/*
 * Checks the discuss board: icons, how the category lists share the height, topic order, which
 * controls the callbacks enable, the empty and linked-topic states, and the preview for visitors.
 * One fixed model from boardModel() feeds the tests that need topics, and its entries are chosen
 * so that each ordering rule decides at least one position. Tests that measure sizes push the
 * board as a page into a harness window and wait for layout, since heights mean nothing before
 * that. The others build the board on the stack and reach its parts by object name, showing it
 * only where real mouse clicks are needed.
 */
#include "features/discuss/discuss_board.h"

#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::FrameHarness;
using zyv::test::waitUntil;

namespace tst_discuss_board_layout {

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid timestamp.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// The pinned flag and the pin time are set independently, and a null pinnedAt leaves the time
// unset. Creation and update times are the same for each topic, so they cannot decide the order in
// a test.
ForumTopic topic(const char* id, const char* title, const char* activity, bool pinned = false,
                 const char* pinnedAt = nullptr, bool unread = false)
{
    ForumTopic t;
    t.id = QString::fromLatin1(id);
    t.categoryId = QStringLiteral("community");
    t.title = QString::fromLatin1(title);
    t.createdAt = at("2026-01-01T00:00:00Z");
    t.updatedAt = t.createdAt;
    t.lastActivityAt = at(activity);
    t.isPinned = pinned;
    if (pinnedAt)
        t.pinnedAt = at(pinnedAt);
    t.isUnread = unread;
    return t;
}

ForumReadModel boardModel()
{
    ForumReadModel model;
    model.categories = {{QStringLiteral("bible_language"), QStringLiteral("Bible & Language"), {}, 0},
                        {QStringLiteral("community"), QStringLiteral("Community"), {}, 0},
                        {QStringLiteral("technical"), QStringLiteral("Support"), {}, 0}};
    // Present but empty, so this category shows its "No topics yet" text and has no row to measure
    // or click.
    model.topicsByCategory[QStringLiteral("bible_language")] = {};
    // Listed in a different order from the one expected on screen, so topicOrderAndIcons() fails
    // if the board merely keeps the input order.
    model.topicsByCategory[QStringLiteral("community")] = {
        topic("fresh", "fresh and unread", "2026-03-01T00:00:00Z", false, nullptr, true),
        topic("pinA", "pinned first", "2026-04-01T00:00:00Z", true, "2026-02-01T00:00:00Z", true),
        topic("pinB", "pinned last", "2026-01-02T00:00:00Z", true, "2026-02-05T00:00:00Z"),
        topic("b", "beta", "2026-01-10T00:00:00Z"),
        topic("a", "Alpha", "2026-01-10T00:00:00Z"),
    };
    model.topicsByCategory[QStringLiteral("technical")] = {topic("t1", "Audio does not play", "2026-01-03T00:00:00Z")};
    return model;
}

// Reads the ids through the view's model, so it reports the sorted order and works on a board that
// was never shown.
QStringList rowIds(QListView* list)
{
    QStringList ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids << list->model()->index(row, 0).data(TopicSummaryModel::topicIdRole).toString();
    return ids;
}

} // namespace

// Qt Test runs the private slots as tests; spawnPage() is an ordinary private function so that it
// is not run as one. The slots share no state, and each builds its own boards.
class TestDiscussBoardLayout : public QObject {
    Q_OBJECT
private slots:
    void categoryIcons_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("icon");
        QTest::newRow("bible") << "bible_language" << "menu_book";
        QTest::newRow("community") << "community" << "groups";
        QTest::newRow("technical") << "technical" << "support_agent";
        // An id without an icon of its own falls back to the general one.
        QTest::newRow("other") << "announcements" << "forum";
    }
    void categoryIcons()
    {
        QFETCH(QString, id);
        QFETCH(QString, icon);
        QCOMPARE(discussboard::categoryIcon(id), icon);
    }

    // With nothing expanded the three lists are equally high; with community expanded it gets
    // roughly six times the height of a neighbour. If the outer lists are 100 pixels high, the
    // middle one must be between 500 and 700.
    void heightsByWeight()
    {
        FrameHarness h({}, QSize(1000, 1200));
        std::optional<QString> expanded;
        auto* board = new DiscussCategoryBoard(boardModel(), std::nullopt, std::nullopt, {}, expanded);
        spawnPage(h, board);
        QVERIFY(waitUntil([&] { return board->isVisible() && board->lists().size() == 3; }));
        // Lets pending layout events run, as a visible board may not have its final heights yet.
        QCoreApplication::processEvents();
        auto heights = [&] {
            QList<int> out;
            for (CategoryTopicList* list : board->lists())
                out << list->height();
            return out;
        };
        const QList<int> equal = heights();
        // Two pixels of slack cover the rounding when the height does not divide evenly by three.
        QVERIFY(std::abs(equal[0] - equal[1]) <= 2 && std::abs(equal[1] - equal[2]) <= 2);
        auto* big = new DiscussCategoryBoard(boardModel(), std::nullopt, std::nullopt, {}, QStringLiteral("community"));
        spawnPage(h, big);
        QVERIFY(waitUntil([&] { return big->isVisible(); }));
        QCoreApplication::processEvents();
        const QList<CategoryTopicList*> lists = big->lists();
        // The cast keeps the fraction; integer division would turn 5.9 into 5 and fail the lower
        // bound.
        const double ratio = double(lists[1]->height()) / lists[0]->height();
        QVERIFY2(ratio > 5.0 && ratio < 7.0, qPrintable(QString::number(ratio)));
        QCOMPARE(lists[0]->height(), lists[2]->height());
    }

    // In a 900 x 600 window the lists beside the expanded one keep their bar and two whole rows.
    void lowWindowKeepsTwoRows()
    {
        FrameHarness h({}, QSize(900, 600));
        auto* big = new DiscussCategoryBoard(boardModel(), std::nullopt, std::nullopt, {}, QStringLiteral("community"));
        spawnPage(h, big);
        QVERIFY(waitUntil([&] { return big->isVisible() && big->lists().size() == 3; }));
        QCoreApplication::processEvents();
        const QList<CategoryTopicList*> lists = big->lists();
        // The last list is measured because it has a topic. The first has none, so
        // sizeHintForRow(0) would give no usable row height there.
        CategoryTopicList* technical = lists[2];
        const int row = technical->list()->sizeHintForRow(0);
        QVERIFY2(technical->list()->height() >= 2 * row,
                 qPrintable(QStringLiteral("%1 < 2 x %2").arg(technical->list()->height()).arg(row)));
        QVERIFY(lists[1]->height() > technical->height());
    }

    // The id "b" passed to the constructor is the topic expected to be highlighted. pinB was
    // pinned on 5 February and pinA on 1 February, so pinB leads although pinA was active later.
    // Next comes "fresh" from March, and then the two topics that tie on 10 January, which the
    // title puts as Alpha, beta.
    void topicOrderAndIcons()
    {
        DiscussCategoryBoard board(boardModel(), QStringLiteral("b"), std::nullopt, {}, std::nullopt);
        auto* list = board.findChild<QListView*>("topicList-community");
        QVERIFY(list);
        // The later pin first whatever the activity; equal freshness by title, case aside.
        QCOMPARE(rowIds(list), (QStringList{"pinB", "pinA", "fresh", "a", "b"}));
        auto icon = [&](int row) { return list->model()->index(row, 0).data(TopicSummaryModel::iconRole).toString(); };
        QCOMPARE(icon(1), QStringLiteral("push_pin"));   // pinned and unread: the pin
        QCOMPARE(icon(2), QStringLiteral("mark_chat_unread"));
        QCOMPARE(icon(3), QStringLiteral("chat_bubble_outline"));
        QVERIFY(list->model()->index(4, 0).data(TopicSummaryModel::highlightedRole).toBool());
        // The support category keeps its record's title.
        QCOMPARE(board.findChild<QWidget*>("categoryHeader-technical")->findChild<QLabel*>("categoryTitle")->text(),
                 QStringLiteral("SUPPORT"));
    }

    // A board without callbacks leaves its topic rows and add buttons disabled. With callbacks
    // set, the same controls must work and report the category they belong to.
    void actionsEnableTheirControls()
    {
        DiscussCategoryBoard bare(boardModel(), std::nullopt, std::nullopt, {}, std::nullopt);
        auto* list = bare.findChild<QListView*>("topicList-community");
        QVERIFY(!(list->model()->flags(list->model()->index(0, 0)) & Qt::ItemIsEnabled));
        for (CategoryTopicList* category : bare.lists())
            QVERIFY(!category->addButton()->isEnabled());
        QCOMPARE(bare.findChild<QWidget*>("categoryList-bible_language")->findChild<QLabel*>("noTopics")->text(),
                 QStringLiteral("No topics yet"));

        // The callbacks capture this list by reference, so it is declared before the board that
        // holds them.
        QStringList calls;
        DiscussBoardActions actions;
        actions.onOpenTopic = [&](const ForumCategory& c, const ForumTopic& t) { calls << c.id + "/" + t.id; };
        actions.onCreateTopic = [&](const ForumCategory& c) { calls << "new " + c.id; };
        actions.onToggleCategory = [&](const ForumCategory& c) { calls << "toggle " + c.id; };
        DiscussCategoryBoard board(boardModel(), std::nullopt, std::nullopt, actions, std::nullopt);
        board.resize(800, 700);
        board.show();
        // The simulated clicks below rely on real positions, so the board must be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        auto* bible = board.findChild<QWidget*>("categoryList-bible_language");
        bible->findChild<QToolButton*>("categoryNewTopic")->click();
        QTest::mouseClick(board.findChild<QWidget*>("categoryHeader-bible_language"), Qt::LeftButton);
        auto* topics = board.findChild<QListView*>("topicList-technical");
        // Item views take mouse input on their viewport, and visualRect() gives coordinates in
        // that same space.
        QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, topics->visualRect(topics->model()->index(0, 0)).center());
        QCOMPARE(calls, (QStringList{"new bible_language", "toggle bible_language", "technical/t1"}));
        QCOMPARE(bible->findChild<QToolButton*>("categoryNewTopic")->toolTip(), QStringLiteral("New Bible & Language topic"));
    }

    void noCategoriesAndThePrompt()
    {
        ForumReadModel empty;
        DiscussCategoryBoard none(empty, std::nullopt, std::nullopt, {}, std::nullopt);
        QCOMPARE(none.findChild<QLabel*>("emptyStateTitle")->text(), QStringLiteral("No forum categories"));
        // Having no categories is shown as a plain empty state, with no button to try again.
        QVERIFY(!none.findChild<QPushButton*>("emptyStateRetry"));
        int started = 0;
        // The prompt's title is built from the given label, and its button runs the given
        // callback. The counter shows that one click starts one discussion.
        DiscussCategoryBoard linked(boardModel(), std::nullopt, LinkedTopicPromptProps{"H7225 רֵאשִׁית", [&] { ++started; }},
                                    {}, std::nullopt);
        QCOMPARE(linked.findChild<QLabel*>("linkedTopicTitle")->text(),
                 QStringLiteral("Start a discussion about H7225 רֵאשִׁית"));
        linked.findChild<QPushButton*>("linkedTopicStart")->click();
        QCOMPARE(started, 1);
    }

    // The board behind the preview must be disabled and let mouse events through, while the
    // sign-in button still works. Disabling a widget also disables its children, so that button
    // has to sit outside the board.
    void visitorPreviewIsInert()
    {
        FrameHarness h({}, QSize(1000, 700));
        AccessDecision read;
        read.message = QStringLiteral("Create a free account to read discussions.");
        int signIns = 0;
        auto* board = new DiscussCategoryBoard(boardModel(), std::nullopt, std::nullopt, {}, std::nullopt);
        auto* preview = new AnonymousDiscussPreview(read, board, [&] { ++signIns; });
        spawnPage(h, preview);
        QVERIFY(waitUntil([&] { return preview->isVisible(); }));
        QVERIFY(!board->isEnabled());
        QVERIFY(board->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(preview->findChild<QLabel*>("visitorMessage")->text(), read.message);
        QCOMPARE(preview->findChild<QLabel*>("visitorTitle")->text(), QStringLiteral("Discuss Page for registered users only"));
        // The panel takes 34 percent of the window height: about 238 pixels in a window 700 high,
        // give or take two.
        QVERIFY(std::abs(preview->panel()->height() - int(h.window.height() * 0.34)) <= 2);
        preview->findChild<QPushButton*>("visitorSignIn")->click();
        QCOMPARE(signIns, 1);
    }

private:
    // Pushes the page as a route and handles pending events once. That does not guarantee a
    // finished page, so callers still wait until it is visible before they measure or check it.
    static void spawnPage(FrameHarness& h, QWidget* page)
    {
        spawn(h.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/board"), {}}, RouteKind::page, page)));
        QCoreApplication::processEvents();
    }
};

ZYV_QTEST_MAIN(TestDiscussBoardLayout)
} // namespace tst_discuss_board_layout
#include "tst_discuss_board_layout.moc"
