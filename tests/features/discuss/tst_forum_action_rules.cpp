/*
 * Checks how failed forum actions are turned into messages for the user, and how flagged posts and
 * admin profiles are recognised. Exceptions and records are built by hand, so no server or widget
 * takes part. Being offline is recognised either by the exception's type or by its text, and then
 * replaces the message specific to the action.
 */
#include "features/discuss/forum_action_rules.h"

#include "core/forum/forum_repository.h"
#include "platform/http/network_errors.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestForumActionRules : public QObject {
    Q_OBJECT
private slots:
    void actionError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("expected");
        // Blanks around the server's text are trimmed before it is joined to the prefix with a
        // colon.
        QTest::newRow("server text") << "  Topic is locked.  " << false << "Could not post reply: Topic is locked.";
        // Text that is empty after trimming gives the prefix and a full stop, with no dangling
        // colon.
        QTest::newRow("blank") << "   " << false << "Could not post reply.";
        // The message column is not used in this row: the flag selects ZYVNetworkException, which
        // is built without text.
        QTest::newRow("offline type") << "" << true << "No Internet Access.";
        // An ordinary repository exception still counts as offline when its text reads like a
        // failed connection.
        QTest::newRow("offline text") << "Connection refused" << false << "No Internet Access.";
    }
    void actionError()
    {
        QFETCH(QString, message);
        QFETCH(bool, offline);
        QFETCH(QString, expected);
        const QString prefix = QStringLiteral("Could not post reply");
        if (offline)
            QCOMPARE(forumrules::forumActionError(prefix, ZYVNetworkException()), expected);
        else
            QCOMPARE(forumrules::forumActionError(prefix, ForumRepositoryException(message)), expected);
    }

    void upvoteError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The number 409 inside the text is enough to select the own-post message; no separate
        // status code is passed.
        QTest::newRow("409") << "Request failed (409)." << "Sorry, You can't upvote your own post.";
        QTest::newRow("phrase any case") << "You CANNOT Upvote Your Own post" << "Sorry, You can't upvote your own post.";
        // Any other text falls back to prefix, colon and message, the same shape as in
        // actionError.
        QTest::newRow("other") << "Server error" << "Could not update upvote: Server error";
        QTest::newRow("offline") << "No Internet Access." << "No Internet Access.";
    }
    void upvoteError()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(forumrules::upvoteErrorMessage(ForumRepositoryException(message)), expected);
    }

    void upvoteOfflineWins()
    {
        QCOMPARE(forumrules::upvoteErrorMessage(ZYVNetworkException()), QStringLiteral("No Internet Access."));
    }

    void reportError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // The match ignores case, and the last word of the answer comes from the "what" argument,
        // as the "Conflict 409" row shows: its text names no topic.
        QTest::newRow("flag phrase, reply") << "You Cannot FLAG your own reply" << "reply"
                                            << "You cannot Report your own reply.";
        QTest::newRow("409 topic") << "Conflict 409" << "topic" << "You cannot Report your own topic.";
        QTest::newRow("report phrase") << "cannot report your own post" << "post" << "You cannot Report your own post.";
        QTest::newRow("other") << "Bad request" << "topic" << "Could not report topic: Bad request";
        // The offline text is matched in lower case too, and the detail after the colon is
        // dropped.
        QTest::newRow("offline") << "socketexception: reset" << "reply" << "No Internet Access.";
    }
    void reportError()
    {
        QFETCH(QString, message);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        QCOMPARE(forumrules::reportErrorMessage(ForumRepositoryException(message), what), expected);
    }

    void flaggedStatuses()
    {
        QVERIFY(!forumrules::isFlagged(ModerationStatus::visible));
        // The statuses are listed by hand, so a new one is covered only once it is added here.
        for (ModerationStatus status : {ModerationStatus::flagged, ModerationStatus::hidden, ModerationStatus::hiddenByFlags,
                                        ModerationStatus::hiddenByAdmin, ModerationStatus::deleted})
            QVERIFY(forumrules::isFlagged(status));
    }

    void adminProfile()
    {
        UserAccessProfile profile;
        QVERIFY(!forumrules::isAdminProfile(profile));
        profile.status = AccountStatus::signedIn;
        profile.userId = QStringLiteral("u1");
        // Being signed in with a user id does not make an admin; the result changes only when
        // isAdmin is set.
        QVERIFY(!forumrules::isAdminProfile(profile));
        profile.isAdmin = true;
        QVERIFY(forumrules::isAdminProfile(profile));
    }

    void discussStatusNeedsBothFields()
    {
        // Without a controller nothing is touched, whatever the record holds.
        ForumChanges changes;
        changes.userId = QStringLiteral("u1");
        // The first call has only the user id, the second both fields. The test passes if both
        // return with a null controller.
        forumrules::applyDiscussStatus(changes, nullptr);
        changes.discussStatus = QStringLiteral("restricted");
        forumrules::applyDiscussStatus(changes, nullptr);
    }
};

ZYV_QTEST_MAIN(TestForumActionRules)
#include "tst_forum_action_rules.moc"
