/*
 * Checks the banner above a topic and the dialogs for editing a topic, editing a reply and
 * reporting. Banner tests fill a TopicBannerProps, build the banner from it and find labels,
 * buttons and link chips by name or type. Dialog tests set onDone, fill the fields, click a button
 * and inspect the optional result, where an empty value stands for cancel. The dialogs are never
 * shown and stay usable after calling back, so one test can take several results from the same
 * dialog.
 */
#include "features/discuss/forum_edit_dialogs.h"
#include "features/discuss/forum_report_dialogs.h"
#include "features/discuss/forum_text.h"
#include "features/discuss/topic_banner.h"
#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/content_actions_region.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace zyv;

namespace {

ForumTopic bannerTopic()
{
    ForumTopic topic;
    topic.id = QStringLiteral("t1");
    topic.title = QStringLiteral("In the beginning");
    topic.authorName = QStringLiteral("Ana");
    topic.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00.000Z"));
    // The opening post lists this same link again. oneChipPerLink needs the overlap to show that
    // duplicates are merged.
    topic.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};
    return topic;
}

ForumPost openingPost()
{
    ForumPost post;
    post.id = QStringLiteral("p0");
    post.topicId = QStringLiteral("t1");
    post.authorName = QStringLiteral("Ana");
    // The blanks around the text matter: the banner and its copy text must drop them, while
    // deleting a reply must hand the body back with them.
    post.body = QStringLiteral("  Read _this_ first.  ");
    post.createdAt = *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00.000Z"));
    post.updatedAt = post.createdAt;
    post.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://word/x")};
    return post;
}

// Gives a marker text when the label does not exist, so a table row can expect a missing label in
// the same column as a label's text.
QString labelText(QWidget& root, const char* name)
{
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TestTopicBannerDialogs : public QObject {
    Q_OBJECT
private slots:
    void metaLine_data()
    {
        QTest::addColumn<int>("replies");
        // The status travels as a plain int, which QTest can store without registering the enum,
        // and metaLine casts it back.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("statusText");
        // One reply takes the singular and zero takes the plural. A visible topic has no status
        // label at all, hence the marker from labelText.
        QTest::newRow("one reply") << 1 << int(ModerationStatus::visible) << "1 reply" << "<none>";
        QTest::newRow("none") << 0 << int(ModerationStatus::visible) << "0 replies" << "<none>";
        QTest::newRow("hidden by flags") << 2 << int(ModerationStatus::hiddenByFlags) << "2 replies" << "Hidden by flags";
        QTest::newRow("hidden by admin") << 2 << int(ModerationStatus::hiddenByAdmin) << "2 replies" << "Hidden by admin";
        QTest::newRow("deleted") << 2 << int(ModerationStatus::deleted) << "2 replies" << "Deleted";
        QTest::newRow("flagged") << 2 << int(ModerationStatus::flagged) << "2 replies" << "Flagged";
        QTest::newRow("hidden") << 2 << int(ModerationStatus::hidden) << "2 replies" << "Hidden";
    }
    void metaLine()
    {
        QFETCH(int, replies);
        QFETCH(int, status);
        QFETCH(QString, countText);
        QFETCH(QString, statusText);
        TopicBannerProps props;
        props.topic = bannerTopic();
        props.topic.status = ModerationStatus(status);
        props.replyCount = replies;
        props.rootPost = openingPost();
        TopicBanner banner(props);
        QCOMPARE(labelText(banner, "topicReplyCount"), countText);
        QCOMPARE(labelText(banner, "topicStatus"), statusText);
        QCOMPARE(labelText(banner, "topicKind"), QStringLiteral("Discussion"));
        auto* flag = banner.findChild<QToolButton*>("topicFlag");
        // Every status in the table other than visible counts as flagged, deleted included: the
        // button then offers to unflag and the body ink is dimmed.
        const bool flagged = ModerationStatus(status) != ModerationStatus::visible;
        QCOMPARE(flag->toolTip(), flagged ? QStringLiteral("Unflag topic") : QStringLiteral("Report topic"));
        auto* body = banner.findChild<FormattedForumText*>("topicBody");
        const QColor ink = body->document()->begin().begin().fragment().charFormat().foreground().color();
        QCOMPARE(ink.alphaF() < 0.5, flagged);
        QCOMPARE(body->document()->toPlainText(), QStringLiteral("Read this first."));
    }

    void editedTitleAndBodyButCleanCopy()
    {
        TopicBannerProps props;
        props.topic = bannerTopic();
        props.rootPost = openingPost();
        // Just the opening post's time moves, by 5 seconds, and yet the title is marked as edited
        // along with the body.
        props.rootPost->updatedAt = props.rootPost->createdAt.addSeconds(5);
        TopicBanner banner(props);
        QCOMPARE(labelText(banner, "topicTitle"), QStringLiteral("In the beginning (edited)"));
        auto* body = banner.findChild<FormattedForumText*>("topicBody");
        QCOMPARE(body->document()->toPlainText(), QStringLiteral("Read this first. (edited)"));
        auto* region = banner.findChild<ContentActionsRegion*>("topicContentActions");
        // Copying yields the trimmed Markdown source, underscores included and without the edited
        // mark.
        QCOMPARE(region->target().copyText, QStringLiteral("Read _this_ first."));
        QCOMPARE(region->target().appLink, QStringLiteral("zyv://forum/topic/t1"));
        QCOMPARE(region->target().kind, ContentActionTargetKind::discussionPost);
    }

    void oneChipPerLink()
    {
        TopicBannerProps props;
        props.topic = bannerTopic();
        props.rootPost = openingPost();
        TopicBanner banner(props);
        QStringList links;
        for (auto* chip : banner.findChildren<AppLinkChip*>())
            links << chip->link();
        // One link from the topic and two from the post make two chips, not three. The shared
        // verse link comes first and keeps its place.
        QCOMPARE(links, (QStringList{"zyv://verse/GEN/1/1", "zyv://word/x"}));
    }

    void buttonsFollowTheirConditions()
    {
        TopicBannerProps props;
        props.topic = bannerTopic();
        // Without interaction the flag button is still there but disabled, whereas buttons whose
        // condition is not met are not created. The checks below keep these two cases apart.
        props.canInteract = false;
        TopicBanner bare(props);
        QVERIFY(!bare.findChild<QToolButton*>("topicFlag")->isEnabled());
        QVERIFY(!bare.findChild<QToolButton*>("topicPin"));
        QVERIFY(!bare.findChild<QToolButton*>("topicEdit"));
        QVERIFY(!bare.findChild<QToolButton*>("topicReportRoot"));   // no opening post
        QVERIFY(!bare.findChild<FormattedForumText*>("topicBody"));
        QVERIFY(!bare.findChild<ContentActionsRegion*>());
        // The tooltip names the order a click would switch to, not the current one. With
        // sortNewestFirst set it offers upvotes instead, as the second banner shows.
        QCOMPARE(bare.findChild<QToolButton*>("topicSort")->toolTip(), QStringLiteral("Sort replies newest first"));

        // The same props are built upon for the second banner, so canInteract is still false
        // there. That is why the report button for the opening post exists but is disabled.
        props.rootPost = openingPost();
        props.onReportRootPost = [] {};
        props.onEditTopic = [] {};
        props.isAdmin = true;
        props.sortNewestFirst = true;
        props.showReplyButton = false;
        TopicBanner full(props);
        QVERIFY(!full.findChild<QToolButton*>("topicReportRoot")->isEnabled());
        QCOMPARE(full.findChild<QToolButton*>("topicPin")->toolTip(), QStringLiteral("Pin topic"));
        QVERIFY(full.findChild<QToolButton*>("topicEdit"));
        QVERIFY(!full.findChild<QToolButton*>("topicReply"));
        QCOMPARE(full.findChild<QToolButton*>("topicSort")->toolTip(), QStringLiteral("Sort replies by upvotes"));
    }

    void editTopicTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        // Length is counted after trimming: 5 characters are refused and 6 accepted, so these rows
        // sit on both sides of the minimum.
        QTest::newRow("five after trimming") << "  abcde  " << false;
        QTest::newRow("six after trimming") << "  abcdef  " << true;
    }
    void editTopicTitles()
    {
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        EditTopicDialog dialog(bannerTopic(), QStringLiteral("Body text"), true);
        // Two levels of optional: the outer one tells whether onDone was called at all, the inner
        // one is the dialog's own answer. A single optional could not tell a refused save from a
        // cancel.
        std::optional<std::optional<TopicEditResult>> answer;
        dialog.onDone = [&](std::optional<TopicEditResult> r) { answer = r; };
        dialog.titleField()->setText(title);
        dialog.saveButton()->click();
        QCOMPARE(answer.has_value(), accepted);
        // Uses isHidden because the dialog is never shown: isVisible would be false for the error
        // label in both rows.
        QCOMPARE(dialog.titleError()->isHidden(), accepted);
        if (accepted) {
            QCOMPARE((*answer)->title, title.trimmed());
            QVERIFY(!(*answer)->deleteRequested);
        } else {
            QCOMPARE(dialog.titleError()->text(), QStringLiteral("Enter a title."));
        }
    }

    void deleteReturnsTheTextsAsGiven()
    {
        EditTopicDialog dialog(bannerTopic(), QStringLiteral("Body text"), true);
        std::optional<TopicEditResult> answer;
        dialog.onDone = [&](std::optional<TopicEditResult> r) { answer = r; };
        // Neither x nor y is long enough to be saved. Delete must skip the length checks and
        // return the texts the dialog was opened with, not the typed ones.
        dialog.titleField()->setText(QStringLiteral("x"));
        dialog.bodyField()->setPlainText(QStringLiteral("y"));
        dialog.deleteButton()->click();
        QVERIFY(answer && answer->deleteRequested);
        QCOMPARE(answer->title, QStringLiteral("In the beginning"));
        QCOMPARE(answer->body, QStringLiteral("Body text"));

        // The third argument decides whether deleting is allowed. When it is false the button is
        // disabled, but saving still goes through the usual checks.
        EditTopicDialog locked(bannerTopic(), QStringLiteral("Body text"), false);
        QVERIFY(!locked.deleteButton()->isEnabled());
        std::optional<TopicEditResult> saved;
        locked.onDone = [&](std::optional<TopicEditResult> r) { saved = r; };
        // The title is still valid, so the two-letter body alone has to stop the save.
        locked.bodyField()->setPlainText(QStringLiteral("ab"));
        locked.saveButton()->click();
        QVERIFY(!saved);
        QCOMPARE(locked.bodyError()->text(), QStringLiteral("Enter topic text."));
    }

    void editReplyLengths_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        // Blanks and the line break are trimmed before counting: the first row leaves 2 characters
        // and is refused, the second leaves 3 and passes.
        QTest::newRow("two") << "  ab \n" << false;
        QTest::newRow("three") << " abc " << true;
    }
    void editReplyLengths()
    {
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        ForumPost post = openingPost();
        EditPostDialog dialog(post, true);
        std::optional<PostEditResult> answer;
        dialog.onDone = [&](std::optional<PostEditResult> r) { answer = r; };
        dialog.bodyField()->setPlainText(body);
        dialog.saveButton()->click();
        QCOMPARE(answer.has_value(), accepted);
        if (accepted)
            QCOMPARE(answer->body, body.trimmed());
        else
            QCOMPARE(dialog.bodyError()->text(), QStringLiteral("Enter a reply."));
        // Runs after a refused save as well as after an accepted one, so an earlier error must not
        // block deleting.
        dialog.bodyField()->setPlainText(QStringLiteral("x"));
        dialog.deleteButton()->click();
        QVERIFY(answer && answer->deleteRequested);
        // The body comes back exactly as in the post, with its outer blanks, unlike a save, which
        // trims.
        QCOMPARE(answer->body, post.body);
    }

    void reportTexts()
    {
        ForumReportDialog dialog(QStringLiteral("Report Post"), std::nullopt);
        // Without a topic title the dialog creates no title label, so the accessor returns null.
        QVERIFY(!dialog.topicTitleLabel());
        QCOMPARE(dialog.reasonBox()->currentText(), QStringLiteral("Spam"));
        QCOMPARE(dialog.reasonBox()->count(), 5);
        std::optional<QString> answer;
        dialog.onDone = [&](std::optional<QString> r) { answer = r; };
        dialog.detailsField()->setPlainText(QStringLiteral("   "));
        dialog.reportButton()->click();
        // Details made of blanks count as none, so the answer is the bare reason without a colon.
        // Otherwise the trimmed details follow the reason after a colon and a space.
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("Spam")));
        dialog.reasonBox()->setCurrentText(QStringLiteral("Off-topic"));
        dialog.detailsField()->setPlainText(QStringLiteral("  about cooking  "));
        dialog.reportButton()->click();
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("Off-topic: about cooking")));
        dialog.cancelButton()->click();
        // Cancel calls onDone with an empty value, which replaces the earlier answer.
        QVERIFY(!answer);
    }

    void longTopicTitleIsCutAfterTwoLines()
    {
        // Eighty words of four letters with a blank between them make 399 characters, far more
        // than two lines hold. The label's text itself is shortened and ends in an ellipsis, so
        // the cut is not just a matter of painting.
        const QString title = QString(QStringLiteral("word ")).repeated(80).trimmed();
        ForumReportDialog dialog(QStringLiteral("Report Topic"), title);
        const QString shown = dialog.topicTitleLabel()->text();
        QVERIFY(shown.size() < title.size());
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }
};

ZYV_QTEST_MAIN(TestTopicBannerDialogs)
#include "tst_topic_banner_dialogs.moc"
