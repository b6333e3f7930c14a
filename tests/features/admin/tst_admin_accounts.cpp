/*
 * Drives the account creation form, the account list and the edit dialog against an in-memory
 * account service whose answers each test scripts. A test typically registers that service by
 * address in its own container, builds a widget on it, finds controls by object name, and then
 * checks both the visible state and the drafts the service recorded. Because the widgets reach the
 * test's own object, a test can change the scripted answer between two actions. Service calls are
 * coroutines, so results are awaited by running the event loop, while busy states are checked
 * right after the triggering call. Questions about rights appear in a navigator, which the tests
 * answering them have to supply.
 */
#include "core/admin/admin_account_service.h"
#include "features/admin/admin_accounts.h"
#include "shared/widgets/app_button.h"
#include "settings/display_settings.h"
#include "support/frame_harness.h"
#include "support/test_home.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "utils/compact_date.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCoroTimer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;

namespace {

// The account service as the panels see it: scripted answers, the drafts it was given.
class ScriptedAccounts final : public AdminAccountService {
public:
    std::optional<AdminAccountListResult> list;   // none: the list fails
    std::optional<UserAccessProfile> created;     // none: creating fails
    std::vector<AdminAccountCreateDraft> creates;
    std::vector<QString> queries;

    // A coroutine, so the throw below does not leave the call itself: it is stored in the task and
    // rethrown where the panel awaits it, as a failed request would be.
    QCoro::Task<AdminAccountListResult> accounts(int, QString query) override
    {
        // Recorded before the failure check, so a load that fails still leaves its query here. The
        // text is kept exactly as the panel passed it.
        queries.push_back(query);
        if (!list)
            throw AdminAccountException(QStringLiteral("Account request failed: No Internet Access."));
        co_return *list;
    }
    std::chrono::milliseconds createDelay{0};   // keeps the panel busy that long
    QCoro::Task<UserAccessProfile> createAccount(AdminAccountCreateDraft draft) override
    {
        // The draft is kept before the delay and before the failure, so a test can count an
        // attempt that is still running or was refused.
        creates.push_back(draft);
        // A QCoro task starts running at once. With no delay it reaches its end inside the call
        // and the caller sees no pending state; a positive delay suspends it and leaves time to
        // look at the busy panel.
        if (createDelay.count() > 0)
            co_await QCoro::sleepFor(createDelay);
        if (!created)
            throw AdminAccountException(QStringLiteral("Username taken."));
        co_return *created;
    }
    std::vector<AdminAccountUpdateDraft> updates;
    std::vector<QString> deletes;
    std::vector<QString> resets;
    // Makes updateAccount throw after it has recorded the draft, so a refused save still counts in
    // `updates`.
    bool updateFails = false;
    std::chrono::milliseconds updateDelay{0};
    QCoro::Task<AdminAccountSummary> updateAccount(AdminAccountUpdateDraft draft) override
    {
        updates.push_back(draft);
        if (updateDelay.count() > 0)
            co_await QCoro::sleepFor(updateDelay);
        if (updateFails)
            throw AdminAccountException(QStringLiteral("Admins only."));
        co_return AdminAccountSummary{};
    }
    QCoro::Task<> deleteAccount(QString userId) override
    {
        deletes.push_back(userId);
        co_return;
    }
    // Keeps the first argument and drops the second, so a test can check the text of the new
    // password but not which account it was meant for.
    QCoro::Task<AdminAccountSummary> resetPassword(QString password, QString) override
    {
        resets.push_back(password);
        co_return AdminAccountSummary{};
    }
    // This and the three support calls below answer with default values and record nothing; they
    // are here so that the class can be instantiated.
    QCoro::Task<AdminUserSupportDetail> supportDetail(QString) override { co_return AdminUserSupportDetail{}; }
    QCoro::Task<AdminUserDataRepairPreview> previewUserDataRepair(QString) override
    {
        co_return AdminUserDataRepairPreview{};
    }
    QCoro::Task<AdminUserDataRepairApplyResponse> applyUserDataRepair(QString) override
    {
        co_return AdminUserDataRepairApplyResponse{};
    }
    QCoro::Task<AdminUserDataExport> exportUserData(QString) override { co_return AdminUserDataExport{}; }
};

// Id and username are the same for every profile built here. editDialogRefusals depends on that:
// the signed-in admin and the edited account both get "u1" and so count as the same account.
UserAccessProfile accountProfile(bool admin, AccountStatus status, const QString& displayName)
{
    UserAccessProfile p;
    p.userId = QStringLiteral("u1");
    p.username = QStringLiteral("ann");
    p.isAdmin = admin;
    p.status = status;
    p.displayName = displayName;
    return p;
}

// Finds a descendant by object name and type, at any depth. A wrong name or a type that does not
// fit ends the whole run through qFatal, so callers can use the result without a null check.
template <typename T>
T* adminChild(QWidget& root, const char* name)
{
    auto* child = root.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// The message of the open confirmation, answered with the button labelled `answer`; empty when
// no confirmation opened.
QString answerConfirmation(QWidget& root, const QString& answer)
{
    QWidget* box = nullptr;
    // Also assigns `box` on each poll, so once the wait succeeds it points at the dialog found
    // last. Visibility is part of the condition: the root has to be shown, or the wait runs into
    // its timeout.
    const auto open = [&] { return (box = root.findChild<QWidget*>(QStringLiteral("appDialog"))) && box->isVisible(); };
    // Waiting runs the event loop, which also lets the coroutine that asks the question get as far
    // as opening it. After five seconds the empty result makes the caller's text comparison fail.
    if (!QTest::qWaitFor(open, 5000))
        return {};
    // Copied before the click, because the answer closes the box and its label goes with it.
    const QString message = box->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text();
    for (auto* button : box->findChildren<QPushButton*>(QStringLiteral("dialogAction"))) {
        if (button->text() == answer) {
            // Clicking is followed by a wait until the box is gone from the tree. Otherwise a
            // second question asked soon afterwards could be mistaken for this one.
            button->click();
            (void)QTest::qWaitFor([&] { return !root.findChild<QWidget*>(QStringLiteral("appDialog")); }, 5000);
            return message;
        }
    }
    // Names the label that was not found, so the failed comparison in the caller shows it. The
    // dialog stays open in this case.
    return QStringLiteral("no button ") + answer;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. formRules_data is not run as a
// test of its own: it supplies the rows for formRules, matched by the suffix.
class TestAdminAccounts : public QObject {
    Q_OBJECT
private slots:
    void formRules_data();
    void formRules();
    void labels();
    void createSendsTheDraft();
    void createFailureKeepsTheFields();
    void createBusyAndKeyboard();
    void listStates();
    void editDialog();
    void editDialogRefusals();
    void rightsChangesAreConfirmed();
    void formAndListKeepTheirPlaces();
    void shots();
};

void TestAdminAccounts::formRules_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("usernameOk");
    QTest::addColumn<bool>("passwordOk");
    // Two characters, one short of the minimum of three.
    QTest::newRow("ab") << "ab" << "secret" << false << true;
    // Long enough and made of permitted characters, yet refused: a username may not begin with a
    // digit, which the message does not say.
    QTest::newRow("1abc") << "1abc" << "secret" << false << true;
    // Seven characters as typed, three once trimmed. The row passes because the rule looks at the
    // trimmed name.
    QTest::newRow("abc padded") << "  abc  " << "secret" << true << true;
    // One character over the limit of 32.
    QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << "secret" << false << true;
    // Nine characters as typed but five once trimmed, so padding cannot lift a password over the
    // minimum of six.
    QTest::newRow("five padded") << "abc" << "  abcde  " << true << false;
}

void TestAdminAccounts::formRules()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, usernameOk);
    QFETCH(bool, passwordOk);
    // An empty message means the rule is met; the form shows the same text under the field
    // otherwise.
    QCOMPARE(adminUsernameRuleMessage(username),
             usernameOk ? QString() : QStringLiteral("3-32 letters, numbers, or underscores."));
    QCOMPARE(adminPasswordRuleMessage(password), passwordOk ? QString() : QStringLiteral("At least 6 characters."));
}

void TestAdminAccounts::labels()
{
    // The admin flag outranks the status: the same flagged profile reads "Restricted" without it
    // and "Owner/Admin" with it.
    QCOMPARE(adminStatusLabelFor(accountProfile(false, AccountStatus::flagged, "Ann")), QStringLiteral("Restricted"));
    QCOMPARE(adminStatusLabelFor(accountProfile(true, AccountStatus::flagged, "Ann")), QStringLiteral("Owner/Admin"));
    QCOMPARE(adminStatusLabelFor(accountProfile(false, AccountStatus::anonymous, "Ann")), QStringLiteral("Anonymous"));
    // Anonymous has a label of its own but no counterpart among the statuses an admin can set, so
    // it maps to free.
    QCOMPARE(adminStatusFromProfile(accountProfile(false, AccountStatus::anonymous, "")), AdminCreatedAccountStatus::free);
    QCOMPARE(adminStatusFromProfile(accountProfile(false, AccountStatus::flagged, "")),
             AdminCreatedAccountStatus::restricted);
    // A display name of blanks counts as none and reads "Anonymous" in the message.
    QCOMPARE(adminCreatedMessage(QStringLiteral("ann"), accountProfile(false, AccountStatus::flagged, "  ")),
             QStringLiteral("Username \"ann\" was available. Created Anonymous as Restricted."));

    AdminAccountSummary row;
    row.profile = accountProfile(false, AccountStatus::signedIn, " ");
    // Blank rather than empty, so the title has to trim before it falls back to "(no username)".
    row.profile.username = QStringLiteral("  ");
    row.gameScoreCount = 4;
    row.distinctGameCount = 2;
    QCOMPARE(adminAccountTileTitle(row), QStringLiteral("(no username) • Anonymous"));
    QCOMPARE(adminAccountTileSubtitle(row), row.profile.accountStateLabel() + QStringLiteral(" • 4 scores • 2 games"));
    // A year below 1000 shows that the year is not padded while month and day are: 987, 3, 4 gives
    // "987-03-04".
    const QDateTime local(QDate(987, 3, 4), QTime(12, 0), Qt::LocalTime);
    row.lastGameScoreAt = UtcTime::fromDateTime(local);
    QVERIFY(adminAccountTileSubtitle(row).endsWith(QStringLiteral(" • last 987-03-04")));
    // The date is the local one. In a zone ten hours ahead of UTC, 9:00 on 5 January is 23:00 on
    // the 4th in UTC, and the label still has to say the 5th.
    QCOMPARE(compactDate(UtcTime::fromDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime))),
             QStringLiteral("2026-01-05"));
}

void TestAdminAccounts::createSendsTheDraft()
{
    ServiceContainer services;
    ScriptedAccounts accounts;
    accounts.created = accountProfile(false, AccountStatus::flagged, "Ann B");
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    Navigator nav;
    nav.resize(900, 600);
    // On the stack although `nav` is its parent. Being declared after `nav` it is destroyed first
    // and leaves the parent's child list, so it is not deleted twice. The service and the
    // container are declared earlier still and outlive both.
    AdminAccountCreatePanel panel(services, &nav);
    nav.show();

    adminChild<QPushButton>(panel, "admin.create.submit")->click();
    QVERIFY(accounts.creates.empty());   // both rules failed, nothing sent

    // Name and password are treated differently: "  ann_b " is sent as "ann_b", while " secret "
    // is sent with its blanks, although the length rule counts the trimmed text.
    adminChild<QLineEdit>(panel, "admin.create.username")->setText(QStringLiteral("  ann_b "));
    adminChild<QLineEdit>(panel, "admin.create.password")->setText(QStringLiteral(" secret "));
    // Index 1 is Restricted. Any status other than Free brings up the question answered below.
    adminChild<QComboBox>(panel, "admin.create.status")->setCurrentIndex(1);
    adminChild<QPushButton>(panel, "admin.create.submit")->click();
    QCOMPARE(answerConfirmation(nav, QStringLiteral("Create as Restricted")),
             QStringLiteral("The new account \"ann_b\" will have the status Restricted."));
    // The draft goes out when the coroutine resumes after the answer, which may take another turn
    // of the event loop.
    QTRY_COMPARE(accounts.creates.size(), size_t(1));
    QCOMPARE(accounts.creates[0].username, QStringLiteral("ann_b"));
    QCOMPARE(accounts.creates[0].password, QStringLiteral(" secret "));
    QCOMPARE(accounts.creates[0].status, AdminCreatedAccountStatus::restricted);
    // A successful creation clears the form and puts the status back to its first entry, so the
    // next account does not inherit a raised status.
    QTRY_VERIFY(!panel.isCreating());
    QCOMPARE(adminChild<QLineEdit>(panel, "admin.create.username")->text(), QString());
    QCOMPARE(adminChild<QComboBox>(panel, "admin.create.status")->currentIndex(), 0);
}

void TestAdminAccounts::createFailureKeepsTheFields()
{
    ServiceContainer services;
    ScriptedAccounts accounts;   // creating fails
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    // No navigator is needed: the status stays at its first entry, Free, and creating such an
    // account asks no question.
    AdminAccountCreatePanel panel(services);
    adminChild<QLineEdit>(panel, "admin.create.username")->setText(QStringLiteral("ann"));
    adminChild<QLineEdit>(panel, "admin.create.password")->setText(QStringLiteral("secret"));
    panel.createAccount();
    QTRY_VERIFY(!panel.isCreating());
    // The one recorded draft shows that the refusal came from the service and not from the form's
    // own rules. The typed values then have to survive, and the button has to leave its "Creating"
    // text.
    QCOMPARE(accounts.creates.size(), size_t(1));
    QCOMPARE(adminChild<QLineEdit>(panel, "admin.create.username")->text(), QStringLiteral("ann"));
    QCOMPARE(adminChild<QPushButton>(panel, "admin.create.submit")->text(), QStringLiteral("Create"));
}

void TestAdminAccounts::createBusyAndKeyboard()
{
    ServiceContainer services;
    ScriptedAccounts accounts;
    accounts.created = accountProfile(false, AccountStatus::signedIn, "Ann");
    // Holds the request open long enough for the busy checks below, which follow the click without
    // returning to the event loop.
    accounts.createDelay = std::chrono::milliseconds(150);
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    AdminAccountCreatePanel panel(services);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* username = adminChild<QLineEdit>(panel, "admin.create.username");
    auto* password = adminChild<QLineEdit>(panel, "admin.create.password");
    // Return moves on and never submits.
    username->setFocus();
    QTest::keyClick(username, Qt::Key_Return);
    QVERIFY(adminChild<QLineEdit>(panel, "admin.create.displayName")->hasFocus());
    // Sent to whatever has the focus, which the check above has just shown to be the display name
    // field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(password->hasFocus());
    username->setText(QStringLiteral("ann_b"));
    password->setText(QStringLiteral("secret"));
    // Both fields are valid by now, so an empty `creates` afterwards means Return really does not
    // submit, not that a rule stopped it.
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(accounts.creates.empty());

    auto* create = adminChild<AppButton>(panel, "admin.create.submit");
    create->click();
    QVERIFY(panel.isCreating());
    QVERIFY(create->isBusy());
    QVERIFY(!create->isEnabled());
    QCOMPARE(create->text(), QStringLiteral("Creating"));
    QVERIFY(!adminChild<QComboBox>(panel, "admin.create.status")->isEnabled());
    // The text fields stay enabled during the request, unlike the status box and the button.
    QVERIFY(username->isEnabled() && password->isEnabled());
    QTRY_VERIFY(!panel.isCreating());
    QVERIFY(!create->isBusy());
    QCOMPARE(create->text(), QStringLiteral("Create"));
}

void TestAdminAccounts::listStates()
{
    ServiceContainer services;
    ScriptedAccounts accounts;   // the list fails first
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    AdminAccountManagePanel panel(services);
    panel.show();
    // Nothing here asks for the list: the panel loads it by itself, and the service has no list to
    // give yet.
    QTRY_VERIFY(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.error")));
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.error"))->text(),
             QStringLiteral("Could not load accounts: Account request failed: No Internet Access."));

    // Changes the answer in the object the panel already uses, so the retry gets an empty list
    // where the first load failed.
    accounts.list = AdminAccountListResult{};
    adminChild<QPushButton>(panel, "admin.accounts.retry")->click();
    QTRY_VERIFY(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.empty")));
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.empty"))->text(),
             QStringLiteral("No accounts match this search."));

    AdminAccountListResult many;
    many.total = 250;
    AdminAccountSummary row;
    row.profile = accountProfile(false, AccountStatus::signedIn, "Ann");
    // A hundred copies of one row with a total of 250 stand for a first page. The count label
    // takes its numbers from the rows received and from the total, giving "100 shown of 250", and
    // rows with the same id still get a tile each.
    many.accounts.assign(100, row);
    accounts.list = many;
    panel.searchField()->setText(QStringLiteral(" ann "));
    adminChild<QToolButton>(panel, "admin.accounts.searchButton")->click();
    QTRY_VERIFY(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.count")));
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("admin.accounts.count"))->text(), QStringLiteral("100 shown of 250"));
    QCOMPARE(panel.findChildren<QWidget*>(QStringLiteral("admin.accounts.tile")).size(), 100);
    QCOMPARE(accounts.queries.back(), QStringLiteral(" ann "));   // the service trims
}

void TestAdminAccounts::editDialog()
{
    ServiceContainer services;
    ScriptedAccounts accounts;
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    AdminAccountSummary account;
    account.profile = accountProfile(false, AccountStatus::flagged, "  ");
    AdminAccountEditDialog dialog(services, account);
    // Stays invalid until a close carries a value. Saving sends true, while cancelling sends an
    // invalid variant and would look here like no close at all.
    QVariant closed;
    connect(&dialog, &AdminAccountEditDialog::closeRequested, this, [&closed](const QVariant& r) { closed = r; });

    // A blank display name is filled in as "Anonymous", and saving sends that text as the new
    // name, as checked further down.
    QCOMPARE(adminChild<QLineEdit>(dialog, "admin.edit.displayName")->text(), QStringLiteral("Anonymous"));
    QCOMPARE(dialog.status(), AdminCreatedAccountStatus::restricted);
    // The switch and the status move together one way only.
    dialog.setAdminSwitch(true);
    QCOMPARE(dialog.status(), AdminCreatedAccountStatus::admin);
    dialog.setAdminSwitch(false);
    QCOMPARE(dialog.status(), AdminCreatedAccountStatus::admin);
    // Choosing a status sets the switch in both directions: free turns it off, admin turns it on.
    // The switch, by contrast, raises the status to admin when turned on but leaves it alone when
    // turned off.
    dialog.setStatus(AdminCreatedAccountStatus::free);
    QVERIFY(!dialog.isAdminChecked());
    dialog.setStatus(AdminCreatedAccountStatus::admin);
    QVERIFY(dialog.isAdminChecked());
    // Back to the account's own rights: saving asks nothing.
    dialog.setAdminSwitch(false);
    // The flagged account opened as restricted, so this is no change of rights. It matters because
    // this dialog has no navigator in which a question could be answered.
    dialog.setStatus(AdminCreatedAccountStatus::restricted);

    // A blank username is sent as no value instead of as an empty name.
    adminChild<QLineEdit>(dialog, "admin.edit.username")->setText(QStringLiteral("  "));
    // Keeps the save running while the buttons are checked; without it the call could finish
    // inside save().
    accounts.updateDelay = std::chrono::milliseconds(100);
    dialog.save();
    // Every action waits; only the running one turns its icon into a spinner.
    QVERIFY(dialog.isBusy());
    QVERIFY(adminChild<AppButton>(dialog, "admin.edit.save")->isBusy());
    for (const char* name : {"admin.edit.reset", "admin.edit.delete", "admin.edit.cancel", "admin.edit.save"})
        QVERIFY(!adminChild<AppButton>(dialog, name)->isEnabled());
    QVERIFY(!adminChild<AppButton>(dialog, "admin.edit.reset")->isBusy());
    QVERIFY(adminChild<QLineEdit>(dialog, "admin.edit.email")->isEnabled());
    QTRY_VERIFY(closed.isValid());
    QVERIFY(!adminChild<AppButton>(dialog, "admin.edit.save")->isBusy());
    QCOMPARE(closed, QVariant(true));
    QCOMPARE(accounts.updates.size(), size_t(1));
    QVERIFY(!accounts.updates[0].username);
    QCOMPARE(accounts.updates[0].displayName, QStringLiteral("Anonymous"));
    QCOMPARE(accounts.updates[0].status, AdminCreatedAccountStatus::restricted);

    // Cleared so that the next close can be told from the first. The dialog only emits
    // closeRequested and lives on here, so it can be used again.
    closed = QVariant();
    // Ten characters as typed, six once trimmed, which just meets the minimum. Resetting sends the
    // trimmed text, unlike the create form, which keeps the blanks.
    adminChild<QLineEdit>(dialog, "admin.edit.password")->setText(QStringLiteral("  abcdef  "));
    dialog.resetPassword();
    QTRY_COMPARE(closed, QVariant(true));
    QCOMPARE(accounts.resets, std::vector<QString>{QStringLiteral("abcdef")});
}

void TestAdminAccounts::editDialogRefusals()
{
    ServiceContainer services;
    UserAccessProfile own = accountProfile(true, AccountStatus::signedIn, "Me");
    // The signed-in user's profile, which the dialog compares with the edited account before
    // deleting. The admin flags differ; the shared id "u1" is what counts.
    services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &own);
    ScriptedAccounts accounts;
    accounts.updateFails = true;
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    AdminAccountSummary account;
    account.profile = accountProfile(false, AccountStatus::signedIn, "Ann");
    AdminAccountEditDialog dialog(services, account);
    QStringList messages;
    QVariantList closes;
    connect(&dialog, &AdminAccountEditDialog::messageShown, this, [&messages](const QString& m) { messages << m; });
    connect(&dialog, &AdminAccountEditDialog::closeRequested, this, [&closes](const QVariant& r) { closes << r; });

    // Refused before any request, so the message is there as soon as the call returns and no wait
    // is needed.
    dialog.deleteAccount();   // the admin's own id
    QCOMPARE(messages, QStringList{"You cannot delete the account you are currently using."});
    QVERIFY(accounts.deletes.empty());

    // Seven characters as typed but five once trimmed, one below the minimum, so no reset is sent.
    adminChild<QLineEdit>(dialog, "admin.edit.password")->setText(QStringLiteral(" abcde "));
    dialog.resetPassword();
    QCOMPARE(messages.last(), QStringLiteral("Password must be at least 6 characters."));
    QVERIFY(accounts.resets.empty());

    // The rights are unchanged, so the save goes straight to the service, whose error text ends up
    // behind the dialog's own prefix.
    dialog.save();
    QTRY_COMPARE(messages.last(), QStringLiteral("Could not update account: Admins only."));
    QVERIFY(closes.isEmpty());   // the dialog stays open with its values
    QVERIFY(!dialog.isBusy());
    // Cancel after the failure closes without the result that reloads the list.
    adminChild<QPushButton>(dialog, "admin.edit.cancel")->click();
    QCOMPARE(closes, QVariantList{QVariant()});
}

// A change of rights, however it was set (a wheel turn over the status box, the switch), reaches
// the server only after the admin confirmed it with the account and the new status named.
void TestAdminAccounts::rightsChangesAreConfirmed()
{
    ServiceContainer services;
    ScriptedAccounts accounts;
    // Creating would succeed if it were sent. The empty `creates` at the end therefore comes from
    // the cancelled question and not from a failing service.
    accounts.created = accountProfile(true, AccountStatus::signedIn, "Ben");
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    Navigator nav;
    nav.resize(900, 700);
    AdminAccountSummary account;
    account.profile = accountProfile(false, AccountStatus::signedIn, "Ann");
    // On the heap and owned by `nav`, which deletes it at the end of the test.
    auto* dialog = new AdminAccountEditDialog(services, account, &nav);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    QVariantList closes;
    connect(dialog, &AdminAccountEditDialog::closeRequested, this, [&closes](const QVariant& r) { closes << r; });

    auto* status = adminChild<QComboBox>(*dialog, "admin.edit.status");
    status->setFocus();
    // Two steps through the box: Free to Restricted, then Restricted to Owner/Admin. Neither step
    // asks anything; the question waits for the save.
    QTest::keyClick(status, Qt::Key_Down);
    QTest::keyClick(status, Qt::Key_Down);
    QCOMPARE(dialog->status(), AdminCreatedAccountStatus::admin);
    dialog->save();
    QCOMPARE(answerConfirmation(nav, QStringLiteral("Cancel")),
             QStringLiteral("\"ann\" will change from Free to Owner/Admin."));
    // Gives an update sent by mistake time to arrive; without the pause the check below could pass
    // too early.
    QTest::qWait(50);
    QVERIFY(accounts.updates.empty());
    QVERIFY(!dialog->isBusy());
    QVERIFY(closes.isEmpty());

    // Cancelling left the chosen status in the dialog, so a second save asks the same question
    // again.
    dialog->save();
    QCOMPARE(answerConfirmation(nav, QStringLiteral("Make Owner/Admin")),
             QStringLiteral("\"ann\" will change from Free to Owner/Admin."));
    QTRY_COMPARE(closes, QVariantList{QVariant(true)});
    QCOMPARE(accounts.updates.size(), size_t(1));
    QVERIFY(accounts.updates[0].isAdmin);

    // Creating with a status other than Free asks too; cancelled, nothing is sent.
    AdminAccountCreatePanel* panel = new AdminAccountCreatePanel(services, &nav);
    // The navigator is already visible, and a child added to a visible parent stays hidden until
    // it is shown itself.
    panel->show();
    adminChild<QLineEdit>(*panel, "admin.create.username")->setText(QStringLiteral("ben"));
    adminChild<QLineEdit>(*panel, "admin.create.password")->setText(QStringLiteral("secret"));
    // Index 2 is Owner/Admin.
    adminChild<QComboBox>(*panel, "admin.create.status")->setCurrentIndex(2);
    panel->createAccount();
    QCOMPARE(answerConfirmation(nav, QStringLiteral("Cancel")),
             QStringLiteral("The new account \"ben\" will have the status Owner/Admin."));
    QTRY_VERIFY(!panel->isCreating());
    QVERIFY(accounts.creates.empty());
    QCOMPARE(adminChild<QLineEdit>(*panel, "admin.create.username")->text(), QStringLiteral("ben"));
}

// Rule messages appear in room kept for them: no field moves. A short account list sits tight.
void TestAdminAccounts::formAndListKeepTheirPlaces()
{
    ServiceContainer services;
    ScriptedAccounts accounts;
    AdminAccountListResult two;
    two.total = 2;
    AdminAccountSummary row;
    row.profile = accountProfile(false, AccountStatus::signedIn, "Ann");
    two.accounts.assign(2, row);
    accounts.list = two;
    services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* create = new AdminAccountCreatePanel(services, &page);
    auto* manage = new AdminAccountManagePanel(services, &page);
    column->addWidget(create);
    column->addWidget(manage);
    // Takes the height left over, so the list is measured at the size it asks for and not
    // stretched to fill the page.
    column->addStretch(1);
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(page.findChild<QLabel*>(QStringLiteral("admin.accounts.count")));
    // Lets pending layout work finish first; positions taken too early would differ later for
    // reasons unrelated to the rule messages.
    QCoreApplication::processEvents();
    const char* fields[] = {"admin.create.username", "admin.create.displayName", "admin.create.password",
                            "admin.create.status", "admin.create.submit"};
    // Position and size of each field, measured from the page rather than from its own parent, so
    // a shift of any container in between shows up too.
    auto places = [&] {
        QList<QRect> out;
        for (const char* name : fields) {
            auto* w = adminChild<QWidget>(page, name);
            out << QRect(w->mapTo(&page, QPoint(0, 0)), w->size());
        }
        return out;
    };
    const QList<QRect> before = places();
    adminChild<QPushButton>(page, "admin.create.submit")->click();   // both rules fail
    // A layout change caused by the messages is applied through posted events, so it has to be
    // processed before measuring again.
    QCoreApplication::processEvents();
    QCOMPARE(places(), before);
    QStringList shown;
    // The message labels exist even while they have nothing to say; only those with text count as
    // shown, one for the username and one for the password.
    for (auto* label : page.findChildren<QLabel*>(QStringLiteral("admin.create.ruleMessage")))
        if (!label->text().isEmpty())
            shown << label->text();
    QCOMPARE(shown.size(), 2);

    const auto tiles = page.findChildren<QWidget*>(QStringLiteral("admin.accounts.tile"));
    QCOMPARE(tiles.size(), 2);
    // Top of the second tile minus the bottom of the first. With tiles at 300 and 370, each 60
    // high, that is 370 - 360 = 10, within the limit of 12.
    const int gap = tiles[1]->mapTo(&page, QPoint(0, 0)).y() - (tiles[0]->mapTo(&page, QPoint(0, 0)).y() + tiles[0]->height());
    QVERIFY2(gap <= 12, qPrintable(QString::number(gap)));
    // Climbs from the tile to its content widget, then the viewport, then the scroll area. Another
    // layer around the tiles would make this measure the wrong widget.
    auto* scroll = tiles[0]->parentWidget()->parentWidget()->parentWidget();
    QVERIFY2(scroll->height() < 200, qPrintable(QString::number(scroll->height())));
}

// With ZYV_TEST_SHOTS: the edit dialog in both themes.
void TestAdminAccounts::shots()
{
    // The pictures are for looking at and nothing in them is compared, so the slot is skipped
    // unless a folder is given.
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    if (folder.isEmpty())
        QSKIP("ZYV_TEST_SHOTS is not set");
    QDir().mkpath(folder);
    DisplaySettings settings;
    for (const bool dark : {false, true}) {
        const ThemeData theme = dark ? AppTheme::dark(settings) : AppTheme::light(settings);
        // Set before the dialog is built, so that whatever it reads from the active theme while
        // being constructed is already right.
        AppTheme::setActive(theme);
        // Left empty: this dialog is only painted, and no action that needs the account service is
        // started.
        ServiceContainer services;
        AdminAccountSummary account;
        account.profile = accountProfile(false, AccountStatus::signedIn, "Ruth K");
        account.profile.email = QStringLiteral("ruth@example.org");
        account.gameScoreCount = 40;
        account.lessonProgressCount = 6;
        AdminAccountEditDialog dialog(services, account);
        // The dialog is shown outside the app's frame, so it is given the theme's palette and told
        // to paint its own background.
        dialog.setPalette(theme.palette);
        dialog.setAutoFillBackground(true);
        dialog.show();
        QTest::qWait(100);
        dialog.grab().save(QDir(folder).filePath(QStringLiteral("admin-account-edit-%1.png")
                                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));

    }
    // The question a change of rights asks, over the dialog, in a frame of the app.
    ScriptedAccounts accounts;
    test::FrameHarness h([&accounts](ServiceContainer& services) {
        services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
    }, QSize(900, 600), true);
    AdminAccountSummary account;
    account.profile = accountProfile(false, AccountStatus::signedIn, "Ruth K");
    auto* dialog = new AdminAccountEditDialog(h.services, account);
    spawn(h.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("editAccount"), {}}, RouteKind::dialog,
                                                     dialog)));
    // The push is not awaited here; the pause gives the route time to appear before the dialog is
    // used.
    QTest::qWait(200);
    dialog->setStatus(AdminCreatedAccountStatus::admin);
    // The create form with both rule messages shown.
    h.navigator().pop();
    QTest::qWait(200);
    h.push(QStringLiteral("admin"));
    auto* holder = h.top();
    auto* column = new QVBoxLayout(holder);
    auto* create = new AdminAccountCreatePanel(h.services, holder);
    column->addWidget(create);
    column->addStretch(1);
    // Submitting the empty form breaks both rules, which brings up both messages without sending
    // anything.
    test::saveThemeShots(h, QStringLiteral("admin-create-rules"), [&] {
        adminChild<QPushButton>(*create, "admin.create.submit")->click();
    });
    // `dialog` is pointed at a fresh instance, since the earlier one went with the route popped
    // above.
    spawn(h.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("editAccount"), {}}, RouteKind::dialog,
                                                     dialog = new AdminAccountEditDialog(h.services, account))));
    QTest::qWait(200);
    dialog->setStatus(AdminCreatedAccountStatus::admin);
    // (Under the scrims the page reads dark in either theme: saved as it is.)
    for (const auto& [preference, suffix] : {std::pair{AppThemePreference::light, "light"},
                                             std::pair{AppThemePreference::dark, "dark"}}) {
        h.services.find<DisplaySettings>()->setThemePreference(preference);
        QTest::qWait(300);
        // The status was raised to admin, so saving opens the question instead of sending.
        // Cancelling it after the picture keeps the status, which lets the second theme ask again.
        dialog->save();
        QTest::qWait(300);
        // Grabs the whole window, because the question lies over the dialog and is not part of it.
        h.window.grab().save(QDir(folder).filePath(QStringLiteral("admin-rights-confirm-%1.png").arg(suffix)));
        (void)answerConfirmation(h.window, QStringLiteral("Cancel"));
    }
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the definition, for the slots to be found and linked.
ZYV_TEST_MAIN(TestAdminAccounts)
#include "tst_admin_accounts.moc"
