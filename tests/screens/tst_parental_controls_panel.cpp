/*
 * Drives the parental controls panel the way a user would and checks that its switches, the
 * controller behind it and the snack messages agree. Each test builds its own AccountPanelFixture,
 * sets up the lock through the controller where it needs one, places the panel, clicks a control
 * and answers the form the fixture finds open. Controller calls are run to their end with runTask,
 * while work started by a click finishes later, so its outcome is polled with waitUntil or
 * waitForSnack before anything is compared.
 */
#include "screens/parental_controls_panel.h"

#include "core/parental/parental_controls_controller.h"
#include "screens/settings_group.h"
#include "support/account_panel_fixture.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::AccountPanelFixture;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// Shared by the disable, limit and change tables, which must all report a wrong password in the
// same words.
const QString kIncorrect = QStringLiteral("Incorrect parental password.");

// Sets the lock through the controller, without the dialog. The tests call it before they place
// the panel, so the panel is built with the lock already on.
void lockWith(AccountPanelFixture& f, const QString& password)
{
    runTask(f.parental().enable(password));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. The class has no members, so nothing carries over from one test or row
// to the next.
class TestParentalControlsPanel : public QObject {
    Q_OBJECT
private slots:
    void enableAsksTwiceUntilTheyAgree();
    void enableRefusesABlankPassword();
    void disableNeedsThePassword_data();
    void disableNeedsThePassword();
    void limitAsksFirst_data();
    void limitAsksFirst();
    void changePassword_data();
    void changePassword();
    void enterMovesThenSubmits();
    void switchWaitsForTheLoad();
    void panelClosedWhileTheDialogWaits();
    void resetByTheOwnersMailbox_data();
    void resetByTheOwnersMailbox();
    void resetNeedsAServer();
};

void TestParentalControlsPanel::enableAsksTwiceUntilTheyAgree()
{
    AccountPanelFixture f;
    auto* panel = f.place<ParentalControlsPanel>();
    QCOMPARE(panel->subtitle(), QStringLiteral("Set a password before limiting sections."));
    QVERIFY(!panel->changeButton()->isEnabled());
    QVERIFY(!panel->limitSwitch(0)->isEnabled());
    panel->enableSwitch()->click();
    QVERIFY(!panel->enableSwitch()->isChecked());   // not on until the password is set
    QVERIFY(f.form());
    QCOMPARE(f.form()->objectName(), QStringLiteral("parentalPasswordDialog"));
    // A mismatch keeps the form open and puts the error on field 1, the confirmation, so the user
    // can try again without another click on the switch.
    f.answer({QStringLiteral("secret1"), QStringLiteral("secret2")});
    QVERIFY(f.form());
    QCOMPARE(f.form()->errorText(1), QStringLiteral("Passwords do not match."));
    // The entries differ only in their outer blanks and count as equal. The password that works
    // afterwards is "secret1", without them.
    f.answer({QStringLiteral(" secret1"), QStringLiteral("secret1 ")});
    QVERIFY(!f.form());
    // The form closes at once but the lock is set a little later, so this has to be polled.
    QVERIFY(waitUntil([&] { return f.parental().enabled(); }));
    QVERIFY(runTask(f.parental().verifyPassword(QStringLiteral("secret1"))));
    QVERIFY(panel->enableSwitch()->isChecked());
    QCOMPARE(panel->subtitle(), QStringLiteral("Password required to disable controls."));
    QVERIFY(panel->changeButton()->isEnabled());
    QVERIFY(panel->limitSwitch(3)->isEnabled());
    QVERIFY(f.snack().isEmpty());
}

void TestParentalControlsPanel::enableRefusesABlankPassword()
{
    AccountPanelFixture f;
    auto* panel = f.place<ParentalControlsPanel>();
    panel->enableSwitch()->click();
    // Two spaces and an empty confirmation pass the comparison, so no mismatch is shown. The
    // refusal comes afterwards, as a snack.
    f.answer({QStringLiteral("  "), QString()});
    QVERIFY(f.waitForSnack(QStringLiteral("Password cannot be empty.")));
    QVERIFY(!f.parental().enabled());
    // Cancelled: nothing asked further, nothing said.
    panel->enableSwitch()->click();
    f.cancel();
    QVERIFY(!f.form());
    QVERIFY(!f.parental().enabled());
}

void TestParentalControlsPanel::disableNeedsThePassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stillOn");
    QTest::addColumn<QString>("message");
    QTest::newRow("right") << " pw-123 " << false << "";
    // "pw" is the beginning of "pw-123", so a check that accepted a partial match would fail this
    // row.
    QTest::newRow("wrong") << "pw" << true << kIncorrect;
}

void TestParentalControlsPanel::disableNeedsThePassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, stillOn);
    QFETCH(QString, message);
    AccountPanelFixture f;
    lockWith(f, QStringLiteral("pw-123"));
    auto* panel = f.place<ParentalControlsPanel>();
    QVERIFY(panel->limitsGroup()->isExpanded());   // open at first while the lock is on
    panel->enableSwitch()->click();
    // The click alone must not flip the switch: it stays on until the password has been accepted.
    QVERIFY(panel->enableSwitch()->isChecked());
    QVERIFY(f.form());
    QVERIFY(!f.form()->field(QStringLiteral("parentalConfirm")));
    f.answer({typed});
    // The right password gives no message, so the controller is watched instead. For the wrong one
    // the snack must come first, since "still on" would also hold before the password had been
    // checked.
    if (message.isEmpty())
        QVERIFY(waitUntil([&] { return !f.parental().enabled(); }));
    else
        QVERIFY(f.waitForSnack(message));
    QCOMPARE(f.parental().enabled(), stillOn);
    QCOMPARE(panel->enableSwitch()->isChecked(), stillOn);
}

void TestParentalControlsPanel::limitAsksFirst_data()
{
    QTest::addColumn<QString>("typed");   // empty: cancelled
    QTest::addColumn<bool>("learnBlocked");
    QTest::addColumn<QString>("message");
    QTest::newRow("answered") << "pw-123" << true << "";
    QTest::newRow("cancelled") << "" << false << "";
    QTest::newRow("wrong") << "nope" << false << kIncorrect;
}

void TestParentalControlsPanel::limitAsksFirst()
{
    QFETCH(QString, typed);
    QFETCH(bool, learnBlocked);
    QFETCH(QString, message);
    AccountPanelFixture f;
    lockWith(f, QStringLiteral("pw-123"));
    // Learning starts open, play and discussion reading start blocked, and discussion writing
    // starts open. With both values present among the untouched limits, a change that overwrote
    // its neighbours would show up below.
    runTask(f.parental().setBlocked({true, false, true, false}));
    auto* panel = f.place<ParentalControlsPanel>();
    panel->limitSwitch(1)->click();
    QVERIFY(!panel->limitSwitch(1)->isChecked());
    if (typed.isEmpty())
        f.cancel();
    else
        f.answer({typed});
    if (!message.isEmpty())
        QVERIFY(f.waitForSnack(message));
    else if (learnBlocked)
        QVERIFY(waitUntil([&] { return f.parental().blockLearn(); }));
    // The cancelled row has no message or state change to wait for. This round of events lets a
    // wrong late change surface before the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(f.parental().blockLearn(), learnBlocked);
    QCOMPARE(panel->limitSwitch(1)->isChecked(), learnBlocked);
    // The other limits are as they were.
    QVERIFY(f.parental().blockPlay());
    QVERIFY(f.parental().blockDiscussRead());
    QVERIFY(!f.parental().blockDiscussWrite());
}

void TestParentalControlsPanel::changePassword_data()
{
    // The last column is the password that must verify afterwards: "fresh-9" when the change went
    // through, "pw-123" when it was refused for either reason.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("works");
    QTest::newRow("updated") << "pw-123" << "fresh-9" << "Parental password updated." << "fresh-9";
    QTest::newRow("wrong current") << "pw-12" << "fresh-9" << kIncorrect << "pw-123";
    QTest::newRow("blank new") << "pw-123" << "   " << "Password cannot be empty." << "pw-123";
}

void TestParentalControlsPanel::changePassword()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, message);
    QFETCH(QString, works);
    AccountPanelFixture f;
    lockWith(f, QStringLiteral("pw-123"));
    auto* panel = f.place<ParentalControlsPanel>();
    panel->changeButton()->click();
    f.answer({current});
    // The current password is checked only after the new one is typed.
    QVERIFY(waitUntil([&] { return f.form() && f.form()->field(QStringLiteral("parentalConfirm")); }));
    // Both new entries are the same, so a mismatch never stops the flow and the message depends on
    // the row's own reason.
    f.answer({next, next});
    QVERIFY(f.waitForSnack(message));
    QVERIFY(runTask(f.parental().verifyPassword(works)));
    QVERIFY(f.parental().enabled());
}

void TestParentalControlsPanel::enterMovesThenSubmits()
{
    AccountPanelFixture f;
    auto* panel = f.place<ParentalControlsPanel>();
    panel->enableSwitch()->click();
    AccountFormDialog* form = f.form();
    QVERIFY(form);
    // The form takes the focus some time after it opens. Key presses are sent only once it has
    // arrived, as the next checks are about where the focus goes.
    QVERIFY(waitUntil([&] { return f.harness.window.focusWidget() == form->field(0); }));
    form->field(0)->setText(QStringLiteral("abc123"));
    QTest::keyClick(form->field(0), Qt::Key_Return);
    QCOMPARE(f.harness.window.focusWidget(), form->field(1));
    // Still the same form object: Enter in the first field moved on and did not submit or reopen.
    QVERIFY(f.form() == form);
    form->field(1)->setText(QStringLiteral("abc123"));
    QTest::keyClick(form->field(1), Qt::Key_Return);
    QVERIFY(!f.form());
    QVERIFY(waitUntil([&] { return f.parental().enabled(); }));
    // Without a confirmation, Enter in the one field submits.
    panel->changeButton()->click();
    QVERIFY(f.form());
    f.form()->field(0)->setText(QStringLiteral("abc123"));
    QTest::keyClick(f.form()->field(0), Qt::Key_Return);
    // Submitted: the next question, "New parental password", follows.
    QVERIFY(waitUntil([&] { return f.form() && f.form()->field(QStringLiteral("parentalConfirm")); }));
    // The second question starts empty and masked, so the current password just typed is not
    // carried over into it.
    QCOMPARE(f.form()->field(0)->text(), QString());
    QCOMPARE(f.form()->field(0)->echoMode(), QLineEdit::Password);
    f.cancel();
}

void TestParentalControlsPanel::switchWaitsForTheLoad()
{
    // The last argument leaves the parental settings unloaded, so the panel is placed before the
    // controller knows its state.
    AccountPanelFixture f(true, QSize(1000, 700), false);
    auto* panel = f.place<ParentalControlsPanel>();
    QVERIFY(!panel->enableSwitch()->isEnabled());
    QVERIFY(!panel->resetButton()->isEnabled());
    runTask(f.parental().load());
    QVERIFY(panel->enableSwitch()->isEnabled());
    QVERIFY(panel->resetButton()->isEnabled());
}

void TestParentalControlsPanel::panelClosedWhileTheDialogWaits()
{
    AccountPanelFixture f;
    // A QPointer because the panel is deleted below while the form stays open. What waits for the
    // answer has to finish without its panel.
    QPointer<ParentalControlsPanel> panel = f.place<ParentalControlsPanel>();
    panel->enableSwitch()->click();
    QVERIFY(f.form());
    delete panel.data();
    f.answer({QStringLiteral("later1"), QStringLiteral("later1")});
    // The answer given is applied; nothing is said.
    QVERIFY(waitUntil([&] { return f.parental().enabled(); }));
    // Gives a late message the chance to appear, so that the empty snack means something.
    QCoreApplication::processEvents();
    QVERIFY(f.snack().isEmpty());
}

void TestParentalControlsPanel::resetByTheOwnersMailbox_data()
{
    QTest::addColumn<QString>("owner");   // who set the lock; empty: nobody signed in then
    QTest::addColumn<QString>("message");
    QTest::newRow("owner") << "new-user" << "Parental password reset.";
    QTest::newRow("another account") << "someone-else" << "Parental password reset failed.";
    QTest::newRow("no owner") << "" << "Parental password reset failed.";
}

void TestParentalControlsPanel::resetByTheOwnersMailbox()
{
    QFETCH(QString, owner);
    QFETCH(QString, message);
    AccountPanelFixture f;
    f.startSignedOut();
    // The lock remembers who was signed in when it was set. The row's id is put on a copy of the
    // fixture's sign-in profile, and only "new-user" matches the account that the mailed code
    // signs in later.
    if (!owner.isEmpty()) {
        UserAccessProfile parent = f.signInAs;
        parent.userId = owner;
        f.accounts->signIn(f.profiles(), parent);
    }
    lockWith(f, QStringLiteral("old-pw"));
    // Disabling keeps the old password on record with the lock off. A successful reset can then be
    // told by the lock being on again, and a failed one by "old-pw" still verifying.
    runTask(f.parental().disable(QStringLiteral("old-pw")));
    if (!owner.isEmpty())
        test::signOut(f.profiles());
    auto* panel = f.place<ParentalControlsPanel>();
    panel->resetButton()->click();
    // Nobody signed in: the address is asked for, and checked.
    QVERIFY(f.form());
    // The domain has no dot, so the address is turned down and the same form stays open for
    // another try.
    f.answer({QStringLiteral("parent@example")});
    QCOMPARE(f.form()->errorText(0), QStringLiteral("Enter a valid email address."));
    f.answer({QStringLiteral(" parent@example.org ")});
    QVERIFY(waitUntil([&] { return f.form() && f.form()->objectName() == QStringLiteral("emailSignInCodeDialog"); }));
    QCOMPARE(f.form()->field(0)->text(), QStringLiteral("ABC123"));   // the local server's debug code
    f.answer({QStringLiteral("ABC123")});
    // Only the owner gets as far as choosing a new password. The other rows go straight from the
    // code to the failure message.
    if (message == QStringLiteral("Parental password reset.")) {
        QVERIFY(waitUntil([&] { return f.form() && f.form()->field(QStringLiteral("parentalConfirm")); }));
        f.answer({QStringLiteral("new-pw"), QStringLiteral("new-pw")});
    }
    QVERIFY(f.waitForSnack(message));
    const bool reset = message == QStringLiteral("Parental password reset.");
    QCOMPARE(f.parental().enabled(), reset);
    QCOMPARE(runTask(f.parental().verifyPassword(QStringLiteral("old-pw"))), !reset);
    // The address was typed with blanks around it, and the request must carry it without them.
    const auto body = json::parse(f.http().lastRequest(QStringLiteral("/api/v1/auth/magic-link/request")).body.toStdString());
    QCOMPARE(QString::fromStdString(body.value("email", std::string())), QStringLiteral("parent@example.org"));
}

void TestParentalControlsPanel::resetNeedsAServer()
{
    // The first argument builds the fixture without a server. Reset depends on a mailed code and
    // is therefore off.
    AccountPanelFixture f(false);
    auto* panel = f.place<ParentalControlsPanel>();
    QVERIFY(!panel->resetButton()->isEnabled());
    QVERIFY(panel->enableSwitch()->isEnabled());   // the lock itself works offline
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
ZYV_TEST_MAIN(TestParentalControlsPanel)
#include "tst_parental_controls_panel.moc"
