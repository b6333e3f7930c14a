// The content menu: its entries for a table of targets, the gestures that open it, what each entry
// does, and a region that goes away while an entry is still resolving its text.
#include "core/links/app_link_route_target.h"
#include "core/links/link_route_args.h"
#include "shared/widgets/content_actions_region.h"
#include "support/frame_harness.h"
#include "support/test_home.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoroTimer>
#include <QLabel>
#include <QMenu>
#include <QStyleHints>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// Builds the same word each time except for its key and gloss, so a table row can take either
// away: std::nullopt for absent, spaces for blank.
VerseWord word(std::optional<QString> key = QStringLiteral("H430"), std::optional<QString> gloss = QStringLiteral("God"))
{
    VerseWord w;
    w.wordId = 7;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = 3;
    w.originalWord = QStringLiteral("אֱלֹהִים");
    w.strongsKey = std::move(key);
    w.gloss = std::move(gloss);
    w.morphology = QStringLiteral("HNcmpa");
    return w;
}

// The reference lies in book 1, chapter 1, whatever the label says; the tests recognise it by the
// label.
VerseReference verseRef(int verse, QString label)
{
    VerseReference r;
    r.bookId = 1;
    r.chapter = 1;
    r.verse = verse;
    r.label = std::move(label);
    return r;
}

// The link is a fixed text and is not derived from the word passed in. An empty reference is
// allowed and leaves the target without its "Copy reference" entry.
ContentActionTarget wordTarget(VerseWord w = word(), QString reference = QStringLiteral("Gen 1:1"))
{
    return contentActionTargetForVerseWord(w, QStringLiteral("zyv://word/7"), reference);
}

// The menu's entries as "label" or "!label" for a disabled one.
QStringList entriesOf(QMenu* menu)
{
    QStringList out;
    // showMenuAt returns null when there is nothing to offer, and that reads as an empty list
    // here.
    if (!menu)
        return out;
    // Qt writes a literal ampersand in an action's text as "&&"; folding it back gives the label
    // as the user sees it.
    for (QAction* a : menu->actions())
        out << (a->isEnabled() ? QString() : QStringLiteral("!")) + a->text().replace(QStringLiteral("&&"), "&");
    return out;
}

// Finds an entry by its visible label, disabled ones included, and returns null if there is none.
// The menu itself must not be null.
QAction* actionOf(QMenu* menu, const QString& label)
{
    for (QAction* a : menu->actions()) {
        if (a->text().replace(QStringLiteral("&&"), "&") == label)
            return a;
    }
    return nullptr;
}

// Gives null when no popup is open or the active one is not a menu, so tests can poll it until the
// menu appears.
QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Popups can be stacked, and closing one makes the one beneath it active, hence the loop. The
// events queued by the closing are then run before the caller goes on.
void closePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QCoreApplication::processEvents();
}

// Puts a region around a label on a page of the test harness. The harness is the first member and
// so is destroyed last, after the destructor has closed the popups that were opened over it.
struct Fixture {
    FrameHarness h;
    QLabel* label = nullptr;
    ContentActionsRegion* region = nullptr;

    explicit Fixture(ContentActionTarget target, bool displaySettings = false)
        : h({}, QSize(800, 600), displaySettings)
    {
        // The region needs a page as its parent, and h.top() below is the page of this route.
        h.push(QStringLiteral("/settings"));
        label = new QLabel(QStringLiteral("אֱלֹהִים"));
        label->setMinimumSize(200, 60);
        region = new ContentActionsRegion(std::move(target), label, {}, ContentActionsBehavior::deferToChild, h.top());
        // 200 by 60 matches the label's minimum size, so the points used by the tests, such as
        // (50, 30), fall on the label.
        region->setGeometry(40, 80, 200, 60);
        region->show();
        QCoreApplication::processEvents();
    }
    // A failed check leaves its test early, perhaps with a menu still open; closing it here keeps
    // it out of the next test.
    ~Fixture() { closePopups(); }

    // Opens the menu, triggers one entry and closes the menu again. Null means there was no menu
    // or no such entry. Treat the result as a yes or no: a closed menu deletes itself, so the
    // pointer may already be stale.
    QMenu* choose(const QString& entry)
    {
        QMenu* menu = region->showMenuAt(region->mapToGlobal(QPoint(5, 5)));
        QAction* action = menu ? actionOf(menu, entry) : nullptr;
        if (!action)
            return nullptr;
        // trigger() runs the action without a click, which does not close the menu, so that is
        // done separately.
        action->trigger();
        menu->close();
        QCoreApplication::processEvents();
        return menu;
    }
};

} // namespace

// QTest stores table values in a QVariant, and addColumn and QFETCH need the type declared for
// that.
Q_DECLARE_METATYPE(ContentActionTarget)

class TestContentActionsRegion : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void rightClickOpensAtPointer_data();
    void rightClickOpensAtPointer();
    void menuKeyOpensAtCentre();
    void longPress();
    void copies_data();
    void copies();
    void openAndDiscussRoutes_data();
    void openAndDiscussRoutes();
    void onOpenWins();
    void deckWithoutServices();
    void closedWithoutChoice();
    void regionGoneWhileResolving();
    void shots();
};

// Each row pairs a target with its entries in menu order. The word rows take away one field at a
// time from the complete word, which shows the entries that depend on it.
void TestContentActionsRegion::entries_data()
{
    QTest::addColumn<ContentActionTarget>("target");
    QTest::addColumn<QStringList>("expected");

    const QStringList full = {"Copy word",       "Copy gloss", "Copy Strong's", "Copy morphology", "Copy reference",
                              "Copy link",       "Open Lexicon", "Add to deck", "Discuss"};
    QTest::newRow("word with everything") << wordTarget() << full;
    // Three entries hang on the key: without it "Copy Strong's", "Open Lexicon" and "Add to deck"
    // are gone.
    QTest::newRow("no key") << wordTarget(word(std::nullopt))
                            << QStringList{"Copy word", "Copy gloss", "Copy morphology", "Copy reference", "Copy link",
                                           "Discuss"};
    // A key of two spaces has to count as no key, so the list is the same as in the row above.
    QTest::newRow("blank key") << wordTarget(word(QStringLiteral("  ")))
                               << QStringList{"Copy word", "Copy gloss", "Copy morphology", "Copy reference",
                                              "Copy link", "Discuss"};
    // A blank gloss costs just its own copy entry; the word can still be added to a deck.
    QTest::newRow("blank gloss") << wordTarget(word(QStringLiteral("H430"), QStringLiteral("   ")))
                                 << QStringList{"Copy word", "Copy Strong's", "Copy morphology", "Copy reference",
                                                "Copy link", "Open Lexicon", "Add to deck", "Discuss"};
    QTest::newRow("no reference") << wordTarget(word(), QString())
                                  << QStringList{"Copy word", "Copy gloss", "Copy Strong's", "Copy morphology",
                                                 "Copy link", "Open Lexicon", "Add to deck", "Discuss"};

    // The post has a link but does not allow discussion, so "Discuss" is missing.
    ContentActionTarget post;
    post.kind = ContentActionTargetKind::discussionPost;
    post.copyText = QStringLiteral("Shalom");
    post.appLink = QStringLiteral("zyv://forum/post/p1");
    // An option with blank text and no resolver is listed but disabled. "Copy quote" also has no
    // text, yet stays enabled because its resolver supplies the text when it is chosen.
    post.copyOptions = {{QStringLiteral("Copy author"), QStringLiteral("  "), {}, QStringLiteral("content_copy")},
                        {QStringLiteral("Copy quote"), QString(),
                         [] { return []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("q"); }(); },
                         QStringLiteral("content_copy")}};
    QTest::newRow("link without discussion, disabled option")
        << post << QStringList{"Copy post", "!Copy author", "Copy quote", "Copy link"};
    // The reverse case: discussion is allowed but the link is blank, which removes "Copy link" and
    // "Discuss" together.
    ContentActionTarget talk = post;
    talk.allowDiscussion = true;
    talk.appLink = QStringLiteral("   ");
    talk.copyOptions.clear();
    QTest::newRow("discussion without link") << talk << QStringList{"Copy post"};
    // Its one text is a single space, which does not count as something to copy, so no entry is
    // left.
    ContentActionTarget blank;
    blank.copyText = QStringLiteral(" ");
    QTest::newRow("nothing to offer") << blank << QStringList();

    QStringList asResult = full;
    asResult[0] = QStringLiteral("Copy All Results");
    asResult.insert(1, QStringLiteral("Copy result"));
    asResult.removeAt(2);   // the word's own options were replaced
    // copyWith replaces the word's copy options and turns "Copy word" into "Copy result", while
    // the link, lexicon, deck and discussion entries carry over.
    ContentActionTarget search =
        wordTarget().copyWith({{QStringLiteral("Copy All Results"), QStringLiteral("a b"), {}, QStringLiteral("content_copy")}});
    QTest::newRow("copyWith keeps the open label")
        << search << QStringList{"Copy result", "Copy All Results", "Copy link", "Open Lexicon", "Add to deck", "Discuss"};
    // After copyWith the open entry reads plain "Open"; the same kind of target used directly says
    // "Open verse".
    ContentActionTarget verse;
    verse.kind = ContentActionTargetKind::verse;
    verse.verseReference = verseRef(1, QStringLiteral("Gen 1:1"));
    QTest::newRow("copyWith default open label") << verse.copyWith({}) << QStringList{"Open"};
    // With a callback and nothing else set, the open entry is the whole menu, and its label comes
    // from the target's kind.
    QTest::newRow("lesson open label") << [] {
        ContentActionTarget t;
        t.kind = ContentActionTargetKind::lessonDescription;
        t.onOpen = [] {};
        return t;
    }() << QStringList{"Open lesson"};
}

void TestContentActionsRegion::entries()
{
    QFETCH(ContentActionTarget, target);
    QFETCH(QStringList, expected);
    Fixture f(target);
    QMenu* menu = f.region->showMenuAt(f.region->mapToGlobal(QPoint(5, 5)));
    QCOMPARE(entriesOf(menu), expected);
    // entriesOf gives an empty list for a null menu and for an empty one alike, so this separate
    // check makes sure that no empty menu is opened.
    QCOMPARE(menu == nullptr, expected.isEmpty());
}

void TestContentActionsRegion::rightClickOpensAtPointer_data()
{
    QTest::addColumn<bool>("opaque");
    QTest::newRow("child decides") << false;
    QTest::newRow("region takes every hit") << true;
}

// Builds its own harness and region because Fixture is fixed to deferToChild, and both behaviours
// must open the menu for a right click on the label.
void TestContentActionsRegion::rightClickOpensAtPointer()
{
    QFETCH(bool, opaque);
    FrameHarness h;
    h.push(QStringLiteral("/settings"));
    auto* label = new QLabel(QStringLiteral("word"));
    auto* region = new ContentActionsRegion(wordTarget(), label, {}, opaque ? ContentActionsBehavior::opaque
                                                                           : ContentActionsBehavior::deferToChild,
                                            h.top());
    region->setGeometry(10, 10, 200, 50);
    region->show();
    const QPoint local(30, 20);
    // The event goes to the label, so its position is in the label's coordinates; the menu has to
    // appear at the same point on the screen.
    const QPoint global = label->mapToGlobal(local);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
    QApplication::sendEvent(label, &event);
    QTRY_VERIFY(openPopup());
    QCOMPARE(openPopup()->pos(), global);
    QCOMPARE(entriesOf(openPopup()).first(), QStringLiteral("Copy word"));
    // No Fixture is there to do this, so the popup is closed by hand while the harness still
    // exists.
    closePopups();
}

// The keyboard event carries no usable position, so the region has to choose one: for 200 by 60
// pixels the centre is (99, 29) in its own coordinates.
void TestContentActionsRegion::menuKeyOpensAtCentre()
{
    Fixture f(wordTarget());
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(f.region, &event);
    QTRY_VERIFY(openPopup());
    QCOMPARE(openPopup()->pos(), f.region->mapToGlobal(f.region->rect().center()));
}

void TestContentActionsRegion::longPress()
{
    // The waits below are built around this interval: 300 ms is too short for a long press, and
    // 300 + 700 = 1000 ms is past it.
    QCOMPARE(QGuiApplication::styleHints()->mousePressAndHoldInterval(), 800);
    Fixture f(wordTarget());
    const QPoint at(50, 30);
    // Sends mouse events to the label, so the region has to notice presses on its child. A move
    // names no button of its own and carries the held one in buttons; a release passes an empty
    // set.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, f.label->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(f.label, &e);
    };

    // A move past the drag distance cancels; one within it does not.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Both moves are measured from the press: 6 pixels lie within the drag distance and 12 beyond
    // it.
    send(QEvent::MouseMove, at + QPoint(6, 0), Qt::LeftButton);
    QVERIFY(f.region->isLongPressPending());
    send(QEvent::MouseMove, at + QPoint(12, 0), Qt::LeftButton);
    QVERIFY(!f.region->isLongPressPending());
    // Ends the cancelled press, so the next one starts afresh.
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // A release before the interval cancels.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    QTest::qWait(300);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Now 1000 ms have gone by since the press, so a timer left running after the release would
    // have opened the menu.
    QTest::qWait(700);
    QVERIFY(!openPopup());
    // Held still, the menu opens at the press.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // 2000 ms leaves 1200 ms to spare after the 800 ms interval.
    QTRY_VERIFY_WITH_TIMEOUT(openPopup(), 2000);
    QCOMPARE(openPopup()->pos(), f.label->mapToGlobal(at));
}

// The main text and the link have messages of their own; for the other options the message is the
// entry's label followed by "copied."
void TestContentActionsRegion::copies_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("message");
    QTest::newRow("word") << "Copy word" << QStringLiteral("אֱלֹהִים") << "Copied.";
    QTest::newRow("gloss trimmed") << "Copy gloss" << "in the beginning" << "Copy gloss copied.";
    QTest::newRow("reference") << "Copy reference" << "Gen 1:1" << "Copy reference copied.";
    QTest::newRow("link") << "Copy link" << "zyv://word/7" << "App link copied.";
}

void TestContentActionsRegion::copies()
{
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    QFETCH(QString, message);
    // Each row uses this gloss with spaces and a line break around it; the gloss row expects just
    // the text between them.
    Fixture f(wordTarget(word(QStringLiteral("H430"), QStringLiteral("  in the beginning \n"))));
    // Text left by the row before could otherwise satisfy the check below before the copy has
    // happened.
    QGuiApplication::clipboard()->clear();
    QVERIFY(f.choose(entry));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // The message is read without a retry, so it has to be up by the time the clipboard holds the
    // text.
    QCOMPARE(f.h.snackText(), message);
}

void TestContentActionsRegion::openAndDiscussRoutes_data()
{
    QTest::addColumn<ContentActionTarget>("target");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("argument");

    QTest::newRow("lexicon") << wordTarget() << "Open Lexicon" << "/lexicon" << "H430";
    ContentActionTarget verse;
    verse.kind = ContentActionTargetKind::verse;
    verse.verseReference = verseRef(2, QStringLiteral("Gen 1:2"));
    // The target has a verse reference and a lexicon query at once; the reference decides both the
    // label and the route.
    verse.lexiconQuery = QStringLiteral("H430");
    QTest::newRow("verse before lexicon") << verse << "Open verse" << "/read" << "Gen 1:2";
    // The argument joins the link and the topic's title with "|", and the title is the word
    // followed by its reference.
    QTest::newRow("discuss") << wordTarget() << "Discuss" << "/discuss" << QStringLiteral("zyv://word/7|אֱלֹהִים Gen 1:1");
}

void TestContentActionsRegion::openAndDiscussRoutes()
{
    QFETCH(ContentActionTarget, target);
    QFETCH(QString, entry);
    QFETCH(QString, route);
    QFETCH(QString, argument);
    Fixture f(target);
    const int depth = f.h.navigator().depth();
    QVERIFY(f.choose(entry));
    // Exactly one page more than before, so an entry that pushed its route twice would fail.
    QTRY_COMPARE(f.h.navigator().depth(), depth + 1);
    const Route* top = f.h.navigator().top();
    QCOMPARE(top->name(), route);
    QString shown;
    // Each route takes a different kind of argument: topic data for a discussion, a reference for
    // a verse, a plain string for the lexicon. They are tried in turn and turned into text, so one
    // column can hold the expected value.
    if (auto topic = routeArgumentAs<ForumLinkedTopicRouteArgs>(top->arguments()))
        shown = topic->appLink + "|" + topic->title;
    else if (auto ref = routeArgumentAs<VerseReference>(top->arguments()))
        shown = ref->label;
    else
        shown = top->arguments().toString();
    QCOMPARE(shown, argument);
}

// With a callback and a verse reference both set, the callback runs and the route that the
// reference would open is not pushed.
void TestContentActionsRegion::onOpenWins()
{
    int opened = 0;
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::verse;
    target.verseReference = verseRef(1, QStringLiteral("Gen 1:1"));
    target.onOpen = [&opened] { ++opened; };
    Fixture f(target);
    const int depth = f.h.navigator().depth();
    QVERIFY(f.choose(QStringLiteral("Open verse")));
    QCOMPARE(opened, 1);
    // A page pushed with a delay would not show yet, so the depth is read after a short wait.
    QTest::qWait(50);
    QCOMPARE(f.h.navigator().depth(), depth);
}

// The entry is offered even where decks cannot be used, and choosing it then answers with a
// message.
void TestContentActionsRegion::deckWithoutServices()
{
    Fixture f(wordTarget());
    QVERIFY(f.choose(QStringLiteral("Add to deck")));
    QTRY_COMPARE(f.h.snackText(), QStringLiteral("Vocabulary decks are unavailable here."));
}

void TestContentActionsRegion::closedWithoutChoice()
{
    int opened = 0;
    ContentActionTarget target;
    target.copyText = QStringLiteral("text");
    target.onOpen = [&opened] { ++opened; };
    Fixture f(target);
    QGuiApplication::clipboard()->clear();
    QMenu* menu = f.region->showMenuAt(f.region->mapToGlobal(QPoint(5, 5)));
    // The QPointer turns null when the menu is deleted, which a raw pointer could not show; menu
    // must not be used after that.
    QPointer<QMenu> guard(menu);
    menu->close();
    QTRY_VERIFY(!guard);   // the menu deletes itself
    QCOMPARE(opened, 0);
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(f.h.snackText().isEmpty());
}

// The region is deleted between the choice of an entry and the arrival of its text; the late text
// must then reach neither the clipboard nor the message.
void TestContentActionsRegion::regionGoneWhileResolving()
{
    ContentActionTarget target;
    target.copyOptions = {{QStringLiteral("Copy gloss"), QString(),
                           [] {
                               // The lambda object is gone as soon as the call returns, while its
                               // coroutine still sleeps. It captures nothing, since a capture
                               // would dangle after the wait.
                               return []() -> QCoro::Task<std::optional<QString>> {
                                   co_await QCoro::sleepFor(100ms);
                                   co_return QStringLiteral("late");
                               }();
                           },
                           QStringLiteral("translate")}};
    Fixture f(target);
    // A known text in the clipboard makes a late copy visible, as it would be overwritten.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(f.choose(QStringLiteral("Copy gloss")));
    // The resolver needs 100 ms and is still waiting here. The fixture's destructor does not touch
    // the region, so deleting it early is allowed.
    delete f.region;
    // 250 ms is well past the resolver's 100 ms, so its result has come in before the checks.
    QTest::qWait(250);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(f.h.snackText().isEmpty());
}

void TestContentActionsRegion::shots()
{
    Fixture f(wordTarget(), /*displaySettings=*/true);
    // The menu is a popup and not part of the page, so one callback opens it for the picture and
    // closePopups takes it away afterwards.
    saveThemeShots(
        f.h, QStringLiteral("content-menu"), [&] { f.region->showMenuAt(f.region->mapToGlobal(QPoint(60, 30))); },
        closePopups);
}

ZYV_TEST_MAIN(TestContentActionsRegion)
#include "tst_content_actions_region.moc"
