/*
 * Opens the password, avatar and profile editing dialogs, answers them, and checks the resulting
 * messages and the JSON that reached the local server. Most tests sign in a prepared member first,
 * because the dialogs take their starting values from the current profile. A dialog is a coroutine
 * started with spawn, after which the test finds it as the fixture's top dialog or open form and
 * drives it. Its result arrives later, so the tests wait for a finished flag or a snack before
 * they read the outcome. The error text is checked directly, with no dialog at all.
 */
#include "screens/profile_dialogs.h"

#include "core/auth/profile_metadata.h"
#include "core/auth/remote_account_service.h"
#include "platform/async/spawn.h"
#include "platform/http/network_errors.h"
#include "support/account_panel_fixture.h"
#include "support/test_home.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::AccountPanelFixture;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// The values are untidy on purpose for the checks: blanks around the name and phone, and a
// telegram link of blanks only. The editor must show "Ruth" and "555" and send no telegram entry.
// The e-mail is optional because the ways to change a password depend on it.
UserAccessProfile profileMember(const std::optional<QString>& email)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = QStringLiteral("u-7");
    p.username = QStringLiteral("ruth");
    p.displayName = QStringLiteral("  Ruth  ");
    p.email = email;
    p.phone = QStringLiteral(" 555 ");
    p.avatarConfigJson = avatarPresetJson(4);
    p.socialLinksJson = QStringLiteral("{\"website\":\"https://r.example\",\"telegram\":\"  \"}");
    p.profileVisibility = QStringLiteral("private");
    return p;
}

// Clicks the button whose text matches exactly. When there is none, the failure is recorded and
// control goes back to the caller.
void clickDialogAction(QWidget* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) {
            // The loop must end here: the click may close the dialog, and the rest of the list
            // would then point at deleted buttons.
            b->click();
            QCoreApplication::processEvents();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

// Needs a signed-in member, whose profile is handed to the dialog. The coroutine is left running
// and one round of events lets the dialog open. The result is null if something else is on top, so
// callers check it before use.
ProfileEditDialog* openProfileEditor(AccountPanelFixture& f)
{
    spawn(showEditProfileDialog(f.page, &f.profiles(), f.profiles().profile()));
    QCoreApplication::processEvents();
    return qobject_cast<ProfileEditDialog*>(f.top());
}

// Call it only after the "Profile updated." snack, when the request is known to have been made.
json lastPatch(AccountPanelFixture& f)
{
    return json::parse(f.http().lastRequest(QStringLiteral("/api/v1/me/profile")).body.toStdString());
}

// A missing key, a null and a value that is not a string all give "<null>". That keeps them apart
// from an empty string, which is what a cleared avatar or an empty set of links must be sent as.
QString jsonText(const json& doc, const char* key)
{
    return doc.contains(key) && doc[key].is_string() ? QString::fromStdString(doc[key].get<std::string>()) : QStringLiteral("<null>");
}

} // namespace

class TestProfileDialogs : public QObject {
    Q_OBJECT
private slots:
    void passwordWays_data();
    void passwordWays();
    void fieldSync_data();
    void fieldSync();
    void pickerBesideFromWidth_data();
    void pickerBesideFromWidth();
    void avatarDialog();
    void visibilityAndEnter();
    void submittedBodies_data();
    void submittedBodies();
    void profileError_data();
    void profileError();
};

void TestProfileDialogs::passwordWays_data()
{
    QTest::addColumn<bool>("hasEmail");
    QTest::addColumn<QString>("method");   // the method dialog's answer; empty: none shown
    // In order: the current password or the code, the new password, its confirmation. An empty
    // list means that no form is expected.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("call");
    // The confirmation has blanks around it and still matches "newpass1".
    QTest::newRow("no e-mail, manual") << false << "" << QStringList{"oldpass1", "newpass1", " newpass1 "}
                                       << "Password changed." << "/me/password/change";
    QTest::newRow("current password way") << true << "Use current password"
                                          << QStringList{"oldpass1", "newpass1", "newpass1"} << "Password changed."
                                          << "/me/password/change";
    // "old" is refused before any password request goes out, so the expected call is empty
    // although the new passwords agree.
    QTest::newRow("short current password")
        << false << "" << QStringList{"old", "newpass1", "newpass1"}
        << "Password change failed: Current password is required." << "";
    // The first entry is only a placeholder. The test replaces it with the code the form already
    // holds.
    QTest::newRow("code way") << true << "Send code" << QStringList{"", "newpass1", "newpass1"}
                              << "Password changed." << "/me/password/change";
    QTest::newRow("method cancelled") << true << "Cancel" << QStringList{} << "" << "";
}

void TestProfileDialogs::passwordWays()
{
    QFETCH(bool, hasEmail);
    QFETCH(QString, method);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QString, call);
    AccountPanelFixture f;
    f.startSignedOut();
    f.accounts->signIn(f.profiles(), profileMember(hasEmail ? std::optional<QString>(QStringLiteral("r@x.org"))
                                                            : std::nullopt));
    // Counted after the sign-in, so that only requests made by the dialog are looked at below.
    const int before = int(f.http().requests().size());
    bool done = false;
    // The lambda captures nothing and gets everything as parameters, which are kept in the
    // coroutine's own frame. Captures would live in the temporary lambda and be gone once this
    // statement ends, while the coroutine still runs. The flag it writes to lives in the test
    // body, which waits for it further down.
    spawn([](QPointer<QWidget> p, QPointer<UserProfileController> c, UserAccessProfile profile,
             bool* finished) -> QCoro::Task<> {
        co_await showChangePasswordDialog(p, c, profile);
        *finished = true;
    }(f.page, &f.profiles(), f.profiles().profile(), &done));
    QCoreApplication::processEvents();
    // Only a member with an e-mail is asked which way to take. Without one the manual form opens
    // directly.
    if (!method.isEmpty()) {
        QCOMPARE(f.top()->objectName(), QStringLiteral("appDialog"));
        QCOMPARE(f.top()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("We can verify this change by sending a code to r@x.org."));
        clickDialogAction(f.top(), method);
    }
    if (!typed.isEmpty()) {
        QVERIFY(waitUntil([&] { return f.form() != nullptr; }));
        const auto lines = f.form()->findChildren<QLabel*>(QStringLiteral("formLeadLine"));
        if (method == QLatin1String("Send code")) {
            QCOMPARE(f.form()->objectName(), QStringLiteral("passwordChangeCodeDialog"));
            QCOMPARE(f.form()->field(0)->text(), QStringLiteral("CODE77"));   // the local server's code
            QCOMPARE(lines.first()->text(), QStringLiteral("Code sent."));
            typed[0] = f.form()->field(0)->text();
        } else {
            QCOMPARE(f.form()->objectName(), QStringLiteral("passwordChangeManualDialog"));
            // The hint about adding an e-mail is the manual form's only lead line, and a member
            // who has an address must not see it.
            QCOMPARE(!lines.isEmpty(), !hasEmail);
            if (!hasEmail)
                QCOMPARE(lines.first()->text(),
                         QStringLiteral("Add an email later to recover your account if you forget your password."));
        }
        f.answer(typed);
    }
    // The flag is set after the whole flow has ended, so the snack and the request list are final
    // from here on.
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(f.snack(), message);
    QStringList calls;
    const auto requests = f.http().requests();
    // Profile reloads and the request for a code may come along with the change and are skipped.
    // What remains is cut by the 7 characters of "/api/v1", so "/api/v1/me/password/change"
    // becomes "/me/password/change".
    for (size_t i = size_t(before); i < requests.size(); ++i)
        if (requests[i].path != QLatin1String("/api/v1/me") && requests[i].path != QLatin1String("/api/v1/me/password/change-code"))
            calls << requests[i].path.mid(7);
    QCOMPARE(calls, call.isEmpty() ? QStringList{} : QStringList{call});
    if (call == QLatin1String("/me/password/change")) {
        const auto body = json::parse(f.http().lastRequest(QStringLiteral("/api/v1/me/password/change")).body.toStdString());
        QCOMPARE(jsonText(body, "newPassword"), QStringLiteral("newpass1"));
    }
}

void TestProfileDialogs::fieldSync_data()
{
    QTest::addColumn<QString>("touch");      // "", "type", "cursor"
    QTest::addColumn<QString>("reloadName");
    QTest::addColumn<QString>("reloadPhone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    // A field nobody has touched follows the reload, with " Naomi " trimmed to "Naomi".
    QTest::newRow("untouched takes the reload") << "" << " Naomi " << "777" << "Naomi" << "777";
    QTest::newRow("typed keeps the typing") << "type" << "Naomi" << "777" << "Ruthie" << "777";
    // Nothing is typed here, yet moving the cursor is enough to keep "Ruth". The phone was not
    // touched and still follows, so each field is judged by itself.
    QTest::newRow("a cursor move counts") << "cursor" << "Naomi" << "777" << "Ruth" << "777";
    // An empty phone in the reloaded profile leaves the "555" already shown.
    QTest::newRow("empty never clears") << "" << "Naomi" << "" << "Naomi" << "555";
}

void TestProfileDialogs::fieldSync()
{
    QFETCH(QString, touch);
    QFETCH(QString, reloadName);
    QFETCH(QString, reloadPhone);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    AccountPanelFixture f;
    f.startSignedOut();
    const UserAccessProfile first = profileMember(QStringLiteral("r@x.org"));
    f.accounts->signIn(f.profiles(), first);
    ProfileEditDialog* dialog = openProfileEditor(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->displayNameField()->text(), QStringLiteral("Ruth"));
    QCOMPARE(dialog->phoneField()->text(), QStringLiteral("555"));
    if (touch == QLatin1String("type"))
        dialog->displayNameField()->setText(QStringLiteral("Ruthie"));
    else if (touch == QLatin1String("cursor"))
        dialog->displayNameField()->setCursorPosition(1);
    // The profile reloads while the dialog is open.
    UserAccessProfile reloaded = first;
    reloaded.displayName = reloadName;
    reloaded.phone = reloadPhone;
    // Signing in again with the same user id replaces the current profile, which plays the part of
    // a reload under the open dialog.
    f.accounts->signIn(f.profiles(), reloaded);
    QCoreApplication::processEvents();
    QCOMPARE(dialog->displayNameField()->text(), name);
    QCOMPARE(dialog->phoneField()->text(), phone);
    QCOMPARE(dialog->emailField()->text(), QStringLiteral("r@x.org"));
    dialog->submit();
}

void TestProfileDialogs::pickerBesideFromWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    // The two rows sit on either side of the limit: 560 is the first width at which the picker
    // stands beside the fields.
    QTest::newRow("559") << 559 << false;
    QTest::newRow("560") << 560 << true;
}

void TestProfileDialogs::pickerBesideFromWidth()
{
    QFETCH(int, width);
    QFETCH(bool, beside);
    AccountPanelFixture f(true, QSize(width, 700));
    f.startSignedOut();
    f.accounts->signIn(f.profiles(), profileMember(QStringLiteral("r@x.org")));
    ProfileEditDialog* dialog = openProfileEditor(f);
    QVERIFY(dialog);
    QCoreApplication::processEvents();
    QCOMPARE(dialog->pickerBeside(), beside);
    auto* picker = dialog->findChild<QWidget*>(QStringLiteral("avatarPicker"));
    auto* fields = dialog->findChild<QWidget*>(QStringLiteral("identityFields"));
    // Compares where the widgets really are, since the flag alone would not prove that the layout
    // followed it.
    QCOMPARE(picker->geometry().right() < fields->geometry().left(), beside);
    // And back the other way when the window changes width.
    f.harness.window.resize(beside ? 500 : 700, 700);
    QCoreApplication::processEvents();
    // The 560 row shrinks to 500 and the 559 row grows to 700, so both cross the limit in opposite
    // directions.
    QCOMPARE(dialog->pickerBeside(), !beside);
}

void TestProfileDialogs::avatarDialog()
{
    AccountPanelFixture f;
    // The coroutine writes through pointers to these two locals, so the test waits for the flag
    // before it reads the choice or returns.
    std::optional<int> chosen;
    bool done = false;
    spawn([](QPointer<QWidget> p, std::optional<int>* out, bool* finished) -> QCoro::Task<> {
        *out = co_await askAvatarPreset(p, 0);
        *finished = true;
    }(f.page, &chosen, &done));
    QCoreApplication::processEvents();
    auto* dialog = qobject_cast<AvatarPresetDialog*>(f.top());
    QVERIFY(dialog);
    QCOMPARE(dialog->size(), QSize(520, 460));
    QVERIFY(dialog->target(0)->property("selectedPreset").toBool());
    QVERIFY(!dialog->target(1)->property("selectedPreset").toBool());
    // Presets are counted from 0 in code but from 1 in the text, so index 48 reads "49".
    QCOMPARE(dialog->target(48)->toolTip(), QStringLiteral("Avatar preset 49"));
    // The bottom-right cell of the square is preset 48.
    const QWidget* square = dialog->target(0)->parentWidget();
    QCOMPARE(square->width(), square->height());
    // Points just inside two opposite corners must hit a cell, so rounding of the cell sizes may
    // not leave a dead strip at the far edges.
    QVERIFY(dialog->target(48)->geometry().contains(square->width() - 2, square->height() - 2));
    QVERIFY(dialog->target(0)->geometry().contains(1, 1));
    dialog->target(48)->click();
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(chosen, std::optional<int>(48));
}

void TestProfileDialogs::visibilityAndEnter()
{
    AccountPanelFixture f;
    f.startSignedOut();
    UserAccessProfile p = profileMember(QStringLiteral("r@x.org"));
    p.profileVisibility = QStringLiteral("friends");
    f.accounts->signIn(f.profiles(), p);
    ProfileEditDialog* dialog = openProfileEditor(f);
    QVERIFY(dialog);
    // A visibility the server knows but the choices do not: nothing chosen, sent back as it was.
    QCOMPARE(dialog->visibilityBox()->currentIndex(), -1);
    QCOMPARE(dialog->result().profileVisibility, QStringLiteral("friends"));
    // Enter moves on from field to field.
    dialog->displayNameField()->setFocus();
    QTest::keyClick(dialog->displayNameField(), Qt::Key_Return);
    // Enter goes from name to e-mail to phone, and the dialog must still be open after both
    // presses.
    QCOMPARE(f.harness.window.focusWidget(), dialog->emailField());
    QTest::keyClick(dialog->emailField(), Qt::Key_Return);
    QCOMPARE(f.harness.window.focusWidget(), dialog->phoneField());
    QVERIFY(f.top() == dialog);
    // Picking a choice sets it.
    dialog->visibilityBox()->setCurrentIndex(0);
    // QComboBox emits activated only when a user picks an entry, not when the index is set from
    // code, so the test sends the signal itself.
    emit dialog->visibilityBox()->activated(0);
    QCOMPARE(dialog->result().profileVisibility, QStringLiteral("public"));
    dialog->submit();
    QVERIFY(f.waitForSnack(QStringLiteral("Profile updated.")));
    QCOMPARE(jsonText(lastPatch(f), "profileVisibility"), QStringLiteral("public"));
}

void TestProfileDialogs::submittedBodies_data()
{
    QTest::addColumn<QString>("edit");   // "", "preset12", "clear", "blankLinks"
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("links");
    // The telegram link holds only blanks and is dropped, which leaves the website as the single
    // entry.
    QTest::newRow("unchanged") << "" << "{\"presetIndex\":4}" << "{\"website\":\"https://r.example\"}";
    QTest::newRow("preset 12") << "preset12" << "{\"presetIndex\":12}" << "{\"website\":\"https://r.example\"}";
    // Clearing sends an empty string. Leaving the key out or sending null would read as "<null>"
    // and fail the row.
    QTest::newRow("cleared") << "clear" << "" << "{\"website\":\"https://r.example\"}";
    // Once the website is blanked too, no link is left, and the whole value becomes an empty
    // string instead of "{}".
    QTest::newRow("all links blank") << "blankLinks" << "{\"presetIndex\":4}" << "";
}

void TestProfileDialogs::submittedBodies()
{
    QFETCH(QString, edit);
    QFETCH(QString, avatar);
    QFETCH(QString, links);
    AccountPanelFixture f;
    f.startSignedOut();
    // The address gets outer blanks here, so that the body can show that they are removed from the
    // e-mail as well.
    f.accounts->signIn(f.profiles(), profileMember(QStringLiteral(" r@x.org ")));
    ProfileEditDialog* dialog = openProfileEditor(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->selectedAvatar(), std::optional<int>(4));
    auto* clear = dialog->findChild<QPushButton*>(QStringLiteral("clearAvatar"));
    // isVisibleTo asks about the button's own state relative to the dialog, so the answer does not
    // depend on the window being on screen.
    QVERIFY(clear->isVisibleTo(dialog));
    if (edit == QLatin1String("preset12")) {
        dialog->findChild<QPushButton*>(QStringLiteral("chooseAvatar"))->click();
        QVERIFY(waitUntil([&] { return qobject_cast<AvatarPresetDialog*>(f.top()) != nullptr; }));
        qobject_cast<AvatarPresetDialog*>(f.top())->target(12)->click();
        // The choice comes back to the editor after the avatar dialog has closed, not during the
        // click.
        QVERIFY(waitUntil([&] { return dialog->selectedAvatar() == 12; }));
    } else if (edit == QLatin1String("clear")) {
        clear->click();
        QVERIFY(!clear->isVisibleTo(dialog));
    } else if (edit == QLatin1String("blankLinks")) {
        dialog->linkField(0)->setText(QStringLiteral("   "));
    }
    QVERIFY(f.top() == dialog);
    dialog->submit();
    QVERIFY(f.waitForSnack(QStringLiteral("Profile updated.")));
    const json body = lastPatch(f);
    QCOMPARE(jsonText(body, "avatarConfigJson"), avatar);
    QCOMPARE(jsonText(body, "socialLinksJson"), links);
    QCOMPARE(jsonText(body, "displayName"), QStringLiteral("Ruth"));
    QCOMPARE(jsonText(body, "email"), QStringLiteral("r@x.org"));
    QCOMPARE(jsonText(body, "phone"), QStringLiteral("555"));
    QCOMPARE(jsonText(body, "profileVisibility"), QStringLiteral("private"));
    // The saved avatar must also be in the local profile, not just in the request. A missing value
    // counts as empty here, which suits the cleared row.
    QCOMPARE(f.profiles().profile().avatarConfigJson.value_or(QString()), avatar);
}

void TestProfileDialogs::profileError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The kind selects the exception type. A lost connection has its own fixed text, so the text
    // column is unused in this row.
    QTest::newRow("lost connection") << "network" << "" << "No Internet Access.";
    // The leading "Exception: " is cut off, leaving only the part meant for the user.
    QTest::newRow("prefix removed") << "account" << "Exception: Name taken" << "Name taken";
    QTest::newRow("plain") << "account" << "  Name taken  " << "Name taken";
    // A message of blanks is empty once trimmed, so the general failure text takes its place.
    QTest::newRow("blank") << "account" << " " << "Profile update failed.";
}

void TestProfileDialogs::profileError()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    if (kind == QLatin1String("network"))
        QCOMPARE(profileErrorMessage(ZYVNetworkException()), shown);
    else
        QCOMPARE(profileErrorMessage(RemoteAccountException(text)), shown);
}

ZYV_TEST_MAIN(TestProfileDialogs)
#include "tst_profile_dialogs.moc"
