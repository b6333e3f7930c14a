/*
 * Checks who may do what, and with which words, by running the access rules over a table of
 * account states. Each row of evaluate_data is turned into a profile, judged by a fresh
 * AccessControlService and compared on permission, message and offered action. The last test
 * covers what a profile works out about itself, such as its lifecycle state, shown name and label.
 * No state passes from one row or test to another.
 */
#include "core/access/access_control_service.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

// Needed for AppFeature to be a column type, since test data is stored as QVariant. The account
// status travels as a plain int instead and is cast back in evaluate.
Q_DECLARE_METATYPE(AppFeature)

class TestAccessControl : public QObject {
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void derivedValues();
};

namespace {
// The defaults describe an ordinary member in good standing, so a test names only what departs
// from that.
UserAccessProfile profile(AccountStatus status, bool admin = false, QString discuss = "clear")
{
    UserAccessProfile p;
    p.status = status;
    p.isAdmin = admin;
    p.discussStatus = std::move(discuss);
    return p;
}
} // namespace

void TestAccessControl::evaluate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("discuss");
    QTest::addColumn<AppFeature>("feature");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signInAction");
    const int anon = int(AccountStatus::anonymous), in = int(AccountStatus::signedIn), flagged = int(AccountStatus::flagged);
    QTest::newRow("anonymous reads the Bible") << anon << false << "clear" << AppFeature::read << true << "Available" << false;
    // The one row that expects a sign-in action: an account would lift this refusal, whereas the
    // refusals below concern people who already have one.
    QTest::newRow("anonymous asks for the forum")
        << anon << false << "clear" << AppFeature::discussRead << false << "Create a free account to read discussions." << true;
    QTest::newRow("signed in reads the forum") << in << false << "clear" << AppFeature::discussRead << true << "Available" << false;
    QTest::newRow("restricted reads") << in << false << "restricted" << AppFeature::discussRead << true << "Available" << false;
    // A restriction freezes writing only; the row above has the same profile reading freely.
    QTest::newRow("restricted writes")
        << in << false << "restricted" << AppFeature::discussWrite << false << "Discuss writing is frozen pending admin review." << false;
    QTest::newRow("suspended writes")
        << in << false << "banned" << AppFeature::discussWrite << false << "Discuss writing is suspended for this account." << false;
    QTest::newRow("flagged reads") << flagged << false << "clear" << AppFeature::discussRead << true << "Available" << false;
    // The discuss status is clear here, so the flagged account status alone is enough to suspend
    // writing, with the same message as a ban.
    QTest::newRow("flagged writes")
        << flagged << false << "clear" << AppFeature::discussWrite << false << "Discuss writing is suspended for this account." << false;
    QTest::newRow("admin") << in << true << "clear" << AppFeature::discussWrite << true << "Admin access" << false;
    // Moderation is weighed before the admin right: with both present, the answer is the freeze
    // and not "Admin access".
    QTest::newRow("admin under moderation")
        << in << true << "restricted" << AppFeature::discussWrite << false << "Discuss writing is frozen pending admin review." << false;
}

void TestAccessControl::evaluate()
{
    QFETCH(int, status);
    QFETCH(bool, admin);
    QFETCH(QString, discuss);
    QFETCH(AppFeature, feature);
    QFETCH(bool, allowed);
    QFETCH(QString, message);
    QFETCH(bool, signInAction);
    const auto decision = AccessControlService().evaluate(profile(AccountStatus(status), admin, discuss), feature);
    QCOMPARE(decision.allowed, allowed);
    QCOMPARE(decision.message, message);
    QCOMPARE(decision.action == AccessAction::signIn, signInAction);
    // The label must be empty whenever no sign-in is offered, so a refusal for moderation shows no
    // button text.
    QCOMPARE(decision.actionLabel, signInAction ? QString("Sign in or create account") : QString());
}

void TestAccessControl::derivedValues()
{
    const auto out = UserAccessProfile::signedOut();
    QCOMPARE(out.accountState(), AccountLifecycleState::anonymous);
    QVERIFY(!out.isSignedIn());
    QCOMPARE(out.effectiveDisplayName(), QString("Anonymous"));

    // Flagged counts as signed in and as restricted at once, even with a clear discuss status.
    auto flagged = profile(AccountStatus::flagged);
    QCOMPARE(flagged.accountState(), AccountLifecycleState::restricted);
    QVERIFY(flagged.isDiscussRestricted());
    QVERIFY(flagged.isSignedIn());

    auto named = profile(AccountStatus::signedIn);
    // A name of blanks only is treated as no name, so the fallback is shown.
    named.displayName = "  ";
    QCOMPARE(named.effectiveDisplayName(), QString("Anonymous"));
    UserAccessProfile::Changes changes;
    // Only the name is set in the changes, so the status must be carried over; the blanks around
    // "Ruth" are trimmed when the name is shown, not left for the caller.
    changes.displayName = QString(" Ruth ");
    const auto renamed = named.copyWith(changes);
    QCOMPARE(renamed.effectiveDisplayName(), QString("Ruth"));
    QCOMPARE(renamed.status, AccountStatus::signedIn);
    QCOMPARE(profile(AccountStatus::signedIn, true).accountStateLabel(), QString("Owner/Admin"));
}

ZYV_TEST_MAIN(TestAccessControl)
#include "tst_access_control.moc"
