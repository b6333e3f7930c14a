/*
 * Exercises the reply tile of a discussion thread and its parts: badge tiers, initials,
 * timestamps, reaction labels and menu, action buttons, body width and highlight fade. The tile
 * tests take tilePost, change the fields under test, build the real widget and read it back
 * through accessors or by looking up children by object name. A function ending in _data supplies
 * the rows for the test it is named after. Callbacks append to local lists, so a test compares
 * what was called and in what order. Reaction counts are keyed by target and type id, as in
 * post:p1:fire.
 */
#include "features/discuss/post_tile.h"

#include "features/discuss/forum_text.h"
#include "features/discuss/reaction_strip.h"
#include "shared/widgets/content_actions_region.h"
#include "support/frame_harness.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace zyv;

namespace {

// The reply that tests then alter. Its values are asserted elsewhere: the 3 votes appear as (3) on
// the upvote button, p1 ends the name of the action row, and t1 and p1 form the app link.
ForumPost tilePost()
{
    ForumPost post;
    post.id = QStringLiteral("p1");
    post.topicId = QStringLiteral("t1");
    post.authorName = QStringLiteral("Ben");
    post.body = QStringLiteral("A **bold** reply");
    post.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T11:00:00.000Z"));
    // Equal times make the reply count as unedited. editedIsShownButNotCopied moves updatedAt 60
    // seconds on to bring up the edited mark.
    post.updatedAt = post.createdAt;
    post.voteCount = 3;
    return post;
}

// The server's nine reaction types, as it lists them.
std::vector<ForumReactionType> allReactionTypes()
{
    const char* keys[] = {"heart", "smile", "laugh", "sad-tear-face", "fire", "prayer-hands", "curious", "nerd",
                          "silly-face"};
    std::vector<ForumReactionType> types;
    // Order numbers run from 1 in array order, and the menu keeps that order. The menu test
    // therefore depends on positions here: heart is index 0, fire index 4 and silly-face index 8.
    int order = 1;
    for (const char* key : keys)
        types.push_back({QString::fromLatin1(key), QString::fromLatin1(key), QString::fromLatin1(key), order++, true});
    return types;
}

// Two types are enough to check order and selection. The first value is the id that ends a count
// key, and the title Love differs from the id heart, so mixing the two up would show.
std::vector<ForumReactionType> reactionTypes()
{
    return {{QStringLiteral("heart"), QStringLiteral("Love"), QStringLiteral("heart"), 1, true},
            {QStringLiteral("fire"), QStringLiteral("Fire"), QStringLiteral("fire"), 2, true}};
}

// Returns null when the tile has no such button. actionRow uses that to tell a missing button from
// a disabled one, so check for null before using the result where the button is conditional.
QToolButton* button(QWidget& root, const char* name)
{
    return root.findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

class TestPostTile : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The times expected in timestamps_data are UTC readings, so
    // the local zone has to be UTC or they would shift with the machine.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void tiers_data()
    {
        // The scores in the row names agree with 0.8 per upvote plus 0.2 per post: 5/10 gives 4 +
        // 2 = 6, 0/15 gives 3 and 0/14 gives 2.8. The last two sit on either side of the step from
        // Newbie to Amateur.
        QTest::addColumn<int>("upvotes");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("label");
        QTest::newRow("5/10 scores 6") << 5 << 10 << false << "Amateur";
        QTest::newRow("10/10 scores 10") << 10 << 10 << false << "Seasoned";
        QTest::newRow("0/15 scores 3") << 0 << 15 << false << "Amateur";
        QTest::newRow("0/14 below 3") << 0 << 14 << false << "Newbie";
        // An admin is Moderator whatever the activity: zero upvotes and zero posts would otherwise
        // fall below the Amateur step.
        QTest::newRow("admin") << 0 << 0 << true << "Moderator";
    }
    void tiers()
    {
        QFETCH(int, upvotes);
        QFETCH(int, posts);
        QFETCH(bool, admin);
        QFETCH(QString, label);
        ForumPost post = tilePost();
        post.authorReceivedUpvotes = upvotes;
        post.authorPostCount = posts;
        post.authorIsAdmin = admin;
        UserDiscussionBadge badge(post);
        QCOMPARE(badge.toolTip(), label);
    }

    void initials()
    {
        // An empty name and one of blanks both give the question mark, so the avatar text is never
        // empty for them. Leading blanks are skipped and the letter is put in upper case, also
        // beyond ASCII.
        QCOMPARE(forumtile::authorInitial(QString()), QStringLiteral("?"));
        QCOMPARE(forumtile::authorInitial(QStringLiteral("   ")), QStringLiteral("?"));
        QCOMPARE(forumtile::authorInitial(QStringLiteral("  éva")), QStringLiteral("É"));
        // This letter lies outside the basic plane and takes two QChar units in a QString. Taking
        // just the first unit would leave half a surrogate pair, so the initial has to be cut by
        // code point.
        QCOMPARE(forumtile::authorInitial(QStringLiteral("𝔸lef")), QStringLiteral("𝔸"));
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("expected");
        // Against the fixed clock of 10 June 2026, a time from the same day shows the time alone,
        // one from the same year adds month and day, and an older one adds the year too. Hour 0
        // must read as 12 am and hour 12 as 12 pm.
        QTest::newRow("today 00:15") << "2026-06-10T00:15:00.000Z" << "12:15 am";
        QTest::newRow("today noon") << "2026-06-10T12:30:00.000Z" << "12:30 pm";
        QTest::newRow("same year") << "2026-03-04T09:05:00.000Z" << "09:05 am Mar 04";
        QTest::newRow("earlier year") << "2024-03-04T21:07:00.000Z" << "09:07 pm Mar 04, 2024";
    }
    void timestamps()
    {
        QFETCH(QString, time);
        QFETCH(QString, expected);
        // The clock is passed in, so what counts as today or this year does not depend on when the
        // test runs.
        const Clock clock = [] { return *UtcTime::parse(QStringLiteral("2026-06-10T18:00:00.000Z")); };
        QCOMPARE(forumtile::discussionTimestamp(*UtcTime::parse(time), clock), expected);
    }

    void reactionLabels()
    {
        const auto types = reactionTypes();
        std::map<QString, int64_t> counts;
        // With no counts the label is an empty string, not a row of zeros.
        QCOMPARE(reactions::reactionLabel(types, "post:p1", counts), QString());
        counts["post:p1:fire"] = 1;
        QCOMPARE(reactions::reactionLabel(types, "post:p1", counts), QStringLiteral("🔥 1"));
        QVERIFY(!reactions::labelHasHeart(types, "post:p1", counts));
        counts["post:p1:heart"] = 3;
        counts["post:p2:heart"] = 9;   // another post's count stays out
        // The map sorts fire before heart, yet heart comes first in the label: the order is that
        // of the type list, not of the keys.
        QCOMPARE(reactions::reactionLabel(types, "post:p1", counts), QStringLiteral("♥ 3 🔥 1"));
        QVERIFY(reactions::labelHasHeart(types, "post:p1", counts));
        ReactionStrip strip(types, "post:p1", counts, {}, true, {});
        QVERIFY(strip.labelIsRed());
        QCOMPARE(strip.toolTip(), QStringLiteral("React"));
        // A key without a glyph or colour of its own gets a fallback, so a reaction type unknown
        // to this client can still be drawn.
        QCOMPARE(reactions::reactionGlyph("unknown"), QStringLiteral("✦"));
        QCOMPARE(reactions::reactionColor("unknown"), QColor(0xFF00897B));
    }

    // A chip keeps its label laid out between paints and its width per font: a font change must
    // still show in the next paint and size.
    void chipLabelFollowsAFontChange_data()
    {
        QTest::addColumn<QString>("reaction");
        QTest::newRow("heart, red and bold") << QStringLiteral("heart");
        QTest::newRow("fire") << QStringLiteral("fire");
    }
    void chipLabelFollowsAFontChange()
    {
        QFETCH(QString, reaction);
        // A two-digit count makes the chip's text wide enough for a font change to alter its size.
        const std::map<QString, int64_t> counts{{"post:p1:" + reaction, 12}};
        QFont larger;
        larger.setPixelSize(22);
        // The strip named changed is measured and painted in its first font and then switched;
        // fresh has the larger font before its first measurement. If anything kept from the first
        // font survived the switch, the two would differ.
        ReactionStrip changed(reactionTypes(), "post:p1", counts, {}, true, {});
        ReactionStrip fresh(reactionTypes(), "post:p1", counts, {}, true, {});
        fresh.setFont(larger);
        const QSize size = fresh.sizeHint();
        // Both strips get the final size before any grab. Images of unequal size would compare as
        // different anyway, so equal sizes make the comparison with the earlier image depend on
        // what is painted.
        changed.resize(size);
        fresh.resize(size);
        const QImage before = changed.grab().toImage();
        // Asking for the size here, before setFont, makes the strip work out its width in the old
        // font first. Without that there would be no earlier width to go stale.
        const QSize smaller = changed.sizeHint();
        changed.setFont(larger);
        // Widths are kept per label and font: the larger font's is measured anew.
        QVERIFY(smaller.width() < size.width());
        QCOMPARE(changed.sizeHint(), size);
        const QImage after = changed.grab().toImage();
        QVERIFY(after != before);
        QCOMPARE(after, fresh.grab().toImage());
    }

    void menuSelectionAndBadges()
    {
        std::map<QString, int64_t> counts{{"post:p1:fire", 2}};
        std::vector<QString> picked;
        ReactionStrip strip(reactionTypes(), "post:p1", counts, {"post:p1:heart"}, true,
                            [&](const ForumReactionType& type) { picked.push_back(type.id); });
        QMenu* menu = strip.showMenu();
        QVERIFY(menu);
        auto icons = menu->findChildren<ReactionMenuIcon*>();
        QCOMPARE(icons.size(), 2);
        QCOMPARE(icons[0]->type().id, QStringLiteral("heart"));
        QVERIFY(icons[0]->selected());
        // Selected and count are separate inputs: heart is marked as the user's own choice
        // although the counts hold no entry for it, and fire has a count of 2 without being
        // selected.
        QCOMPARE(icons[0]->count(), 0);
        QVERIFY(!icons[1]->selected());
        QCOMPARE(icons[1]->count(), 2);
        QVERIFY(menu->findChild<QWidget*>("discuss-reaction-popup-row"));
        icons[1]->click();
        QCOMPARE(picked, std::vector<QString>{"fire"});
        // A pick closes the menu as well as calling back.
        QVERIFY(!menu->isVisible());

        ReactionStrip disabled(reactionTypes(), "post:p1", counts, {}, false, {});
        // The fifth argument says whether the user may react. When it is false showMenu returns
        // null, so callers have to check the pointer.
        QVERIFY(!disabled.showMenu());
    }

    // Every one of the nine types can be seen and picked, with the mouse and with the keyboard.
    void menuReachesAllNineReactions()
    {
        std::vector<QString> picked;
        QWidget page;
        auto* strip = new ReactionStrip(allReactionTypes(), "post:p1", {}, {}, true,
                                        [&](const ForumReactionType& type) { picked.push_back(type.id); }, &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QMenu* menu = strip->showMenu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const auto icons = menu->findChildren<ReactionMenuIcon*>();
        QCOMPARE(icons.size(), 9);
        QWidget* row = menu->findChild<QWidget*>("discuss-reaction-popup-row");
        // The row has a width limit, so nine icons must wrap. The loop below maps each icon into
        // the menu's coordinates to show that wrapping leaves none cut off at the edge.
        QVERIFY(row->width() <= 220);
        for (ReactionMenuIcon* icon : icons) {
            const QRect inMenu(icon->mapTo(menu, QPoint(0, 0)), icon->size());
            QVERIFY2(menu->rect().contains(inMenu), qPrintable(icon->type().id));
            QVERIFY(icon->isVisible());
        }
        QTest::mouseClick(icons[8], Qt::LeftButton);
        QCOMPARE(picked, std::vector<QString>{"silly-face"});

        menu = strip->showMenu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // Focus reaches the first icon through the event loop, so this polls instead of checking
        // once. The focus widget is asked for again before each key, because the keys move it.
        QTRY_VERIFY(qobject_cast<ReactionMenuIcon*>(QApplication::focusWidget()));
        QCOMPARE(qobject_cast<ReactionMenuIcon*>(QApplication::focusWidget())->type().id, QStringLiteral("heart"));
        // Right walks the row and on into the next; Down drops a row.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // Four steps right from heart at index 0 lead to fire at index 4 of allReactionTypes.
        QCOMPARE(qobject_cast<ReactionMenuIcon*>(QApplication::focusWidget())->type().id, QStringLiteral("fire"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picked.back(), QStringLiteral("silly-face"));
        QTRY_VERIFY(!menu->isVisible());
    }

    // The menu is a window of its own: it still takes the page's theme.
    void menuFollowsTheDarkTheme()
    {
        DisplaySettings settings;
        QWidget page;
        // Only the page gets the dark palette. Qt does not pass a parent's palette on to a child
        // that is a window, so the menu has to take it over explicitly.
        page.setPalette(AppTheme::dark(settings).palette);
        auto* strip = new ReactionStrip(reactionTypes(), "post:p1", {}, {}, true, {}, &page);
        page.show();
        QMenu* menu = strip->showMenu();
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The most frequent colour in the picture is taken as the background, so coloured glyphs
        // do not upset the check.
        QVERIFY(test::commonestColor(menu->grab().toImage()).lightnessF() < 0.5);
        menu->close();
    }

    void actionRow_data()
    {
        QTest::addColumn<bool>("canInteract");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("member") << true << false << false << false;
        QTest::newRow("author") << true << true << false << false;
        QTest::newRow("admin, flagged") << true << true << true << true;
        // Editing follows the post's own canEdit and not canInteract: in this row upvote and
        // report do nothing while edit still works.
        QTest::newRow("no interaction") << false << true << false << false;
    }
    void actionRow()
    {
        QFETCH(bool, canInteract);
        QFETCH(bool, canEdit);
        QFETCH(bool, isAdmin);
        QFETCH(bool, flagged);
        ForumPost post = tilePost();
        post.canEdit = canEdit;
        if (flagged) {
            post.status = ModerationStatus::hiddenByFlags;
            post.hiddenReason = QStringLiteral("Hidden after reports.");
        }
        QStringList calls;
        PostTileActions actions;
        // Report and flag share one button. A post hidden by flags sends the click to onFlag,
        // recorded as unflag, and any other row here sends it to onReport.
        actions.onUpvote = [&](const ForumPost&) { calls << "upvote"; };
        actions.onReport = [&](const ForumPost&) { calls << "report"; };
        actions.onFlag = [&](const ForumPost&) { calls << "unflag"; };
        actions.onEdit = [&](const ForumPost&) { calls << "edit"; };
        actions.onPin = [&](const ForumPost&) { calls << "pin"; };
        PostTile tile(post, false, canInteract, isAdmin, actions, nullptr);
        QVERIFY(tile.findChild<QWidget*>("discuss-reply-actions-p1"));
        QToolButton* upvote = button(tile, "replyUpvote");
        QCOMPARE(upvote->text(), QStringLiteral("(3)"));
        QCOMPARE(upvote->toolTip(), QStringLiteral("Upvote"));
        // Clicked without checking canInteract first: click on a disabled Qt button does nothing,
        // so in the last row the call is simply absent from the list.
        upvote->click();
        QToolButton* report = button(tile, "replyReport");
        QCOMPARE(report->toolTip(), flagged ? QStringLiteral("Unflag reply") : QStringLiteral("Report reply"));
        QCOMPARE(report->property("iconName").toString(), flagged ? QStringLiteral("flag") : QStringLiteral("outlined_flag"));
        QCOMPARE(report->isEnabled(), canInteract);
        report->click();
        QCOMPARE(button(tile, "replyEdit") != nullptr, canEdit);
        QCOMPARE(button(tile, "replyPin") != nullptr, isAdmin);
        if (canEdit)
            button(tile, "replyEdit")->click();
        if (isAdmin)
            button(tile, "replyPin")->click();
        QStringList expected;
        if (canInteract)
            expected << "upvote" << (flagged ? "unflag" : "report");
        if (canEdit)
            expected << "edit";
        if (isAdmin)
            expected << "pin";
        // Compares order as well as content. The admin, flagged row must give upvote, unflag,
        // edit, pin.
        QCOMPARE(calls, expected);
        auto* reason = tile.findChild<QLabel*>("replyHiddenReason");
        QCOMPARE(reason != nullptr, flagged);
        // Reads the colour of the first text fragment. A hidden reply is dimmed by lowering the
        // alpha of its ink below one half, and its text stays in the document.
        const QColor ink = tile.body()->document()->begin().begin().fragment().charFormat().foreground().color();
        QCOMPARE(ink.alphaF() < 0.5, flagged);
    }

    void editedIsShownButNotCopied()
    {
        ForumPost post = tilePost();
        post.updatedAt = post.createdAt.addSeconds(60);
        PostTile tile(post, false, true, false, {}, nullptr);
        QCOMPARE(tile.body()->document()->toPlainText(), QStringLiteral("A bold reply (edited)"));
        auto* region = tile.findChild<ContentActionsRegion*>("replyContentActions");
        // The copied text is the Markdown source, with its asterisks and without the edited mark,
        // while the document above holds the rendered text with the mark.
        QCOMPARE(region->target().copyText, QStringLiteral("A **bold** reply"));
        QCOMPARE(region->target().appLink, QStringLiteral("zyv://forum/post/t1/p1"));
        QCOMPARE(region->target().label, QStringLiteral("Reply by Ben"));
        QCOMPARE(region->target().kind, ContentActionTargetKind::discussionReply);
    }

    // The width a tile expects for its body is the one its layout then gives it: otherwise a
    // long thread lays every body out twice as it opens.
    void expectedBodyWidthIsThePlacedOne_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<int>("width");
        QTest::newRow("plain") << false << false << 700;
        QTest::newRow("pinned, admin buttons") << true << true << 1100;
    }
    void expectedBodyWidthIsThePlacedOne()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, isAdmin);
        QFETCH(int, width);
        ForumPost post = tilePost();
        post.isPinned = pinned;
        // Two links give the tile more than its body to lay out. The pinned admin row adds further
        // parts that could take width from the body.
        post.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://strongs/H1254")};
        PostTile tile(post, false, true, isAdmin, {}, nullptr);
        tile.expectWidth(width);
        const int expected = tile.body()->width();
        // Shows that the expected width already leaves out what surrounds the body, before the
        // tile has been laid out.
        QVERIFY(expected < width);
        tile.resize(width, 400);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // Confirms that the window really got the requested width; otherwise the comparison of
        // body widths would rest on a different starting point.
        QCOMPARE(tile.width(), width);
        QCOMPARE(tile.body()->width(), expected);
    }

    void highlightFades()
    {
        PostTile tile(tilePost(), true, true, false, {}, nullptr);
        QCOMPARE(tile.highlightStrength(), 1.0);
        QCOMPARE(tile.highlightAnimation().duration(), PostTile::kHighlightMs);
        QCOMPARE(tile.highlightAnimation().easingCurve().type(), QEasingCurve::OutCubic);
        // Jumps to the end of the animation instead of waiting for it, so the result does not
        // depend on timing.
        tile.highlightAnimation().setCurrentTime(PostTile::kHighlightMs);
        QCOMPARE(tile.highlightStrength(), 0.0);
        PostTile plain(tilePost(), false, true, false, {}, nullptr);
        QCOMPARE(plain.highlightStrength(), 0.0);
    }
};

// The class is declared in a source file, so its moc output is included after it. Without that
// include the Q_OBJECT parts would be undefined at link time.
ZYV_QTEST_MAIN(TestPostTile)
#include "tst_post_tile.moc"
