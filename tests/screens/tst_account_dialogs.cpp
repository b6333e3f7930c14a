/*
 * Plays the user in the account dialogs: opens a flow on the fixture's page, fills in its forms
 * and checks the message shown, the requests made and whether the profile is signed in. A flow is
 * a coroutine that is started with spawn and is still waiting for input when spawn returns. The
 * tests therefore answer one form after another and wait for a flag or a message before they look
 * at results. The fixture supplies the page, the profile controller and a fake account server,
 * which can hold back an answer or go away to act out closed panels and lost connections.
 */
#include "screens/account_dialogs.h"

#include "core/auth/remote_account_service.h"
#include "platform/async/spawn.h"
#include "platform/http/network_errors.h"
#include "support/account_panel_fixture.h"
#include "support/test_home.h"

#include <QLineEdit>
#include <QTest>

using namespace zyv;
using zyv::test::AccountPanelFixture;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

using AccountFlow = QCoro::Task<> (*)(QPointer<QWidget>, QPointer<UserProfileController>);

// The test tables carry the flow's name as text, and it becomes a function here. Every name other
// than the first three gives the recovery flow, for which the tables write "recover".
AccountFlow accountFlowNamed(const QString& name)
{
    if (name == QLatin1String("signIn"))
        return &showSignInDialog;
    if (name == QLatin1String("email"))
        return &showEmailSignInDialog;
    if (name == QLatin1String("create"))
        return &showCreateAccountDialog;
    return &showRecoveryDialog;
}

// The requests the flows made, the profile loads left out.
QStringList accountCalls(AccountPanelFixture& f)
{
    // Paths are kept in the order of the requests and without their common start, so
    // "/api/v1/auth/login" becomes "/auth/login".
    QStringList out;
    for (const auto& r : f.http().requests())
        if (r.path != QLatin1String("/api/v1/me"))
            out << r.path.mid(QStringLiteral("/api/v1").size());
    return out;
}

} // namespace

class TestAccountDialogs : public QObject {
    Q_OBJECT
private slots:
    void emailPattern_data();
    void emailPattern();
    void localChecksKeepTheDialogOpen();
    void flows_data();
    void flows();
    void debugCodeFillsTheCodeField();
    void panelClosedDuringACall();
    void offlineSaysNoInternetAccess_data();
    void offlineSaysNoInternetAccess();
    void actionError_data();
    void actionError();
};

void TestAccountDialogs::emailPattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "ruth@example.org" << true;
    QTest::newRow("spaces around") << "  ruth@example.org  " << true;
    QTest::newRow("no dot after @") << "ruth@example" << false;
    QTest::newRow("space inside") << "ruth smith@example.org" << false;
    QTest::newRow("two @") << "ruth@home@example.org" << false;
    QTest::newRow("nothing before @") << "@example.org" << false;
    QTest::newRow("dot at the end") << "ruth@example." << false;
}

// A good address closes the form and comes back trimmed. A bad one leaves the form open with a
// message, and cancelling then gives no answer at all.
void TestAccountDialogs::emailPattern()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    AccountPanelFixture f;
    // Stays without a value when the form is cancelled, which sets a cancelled form apart from one
    // answered with empty text.
    std::optional<QStringList> answer;
    bool done = false;
    // The lambda takes everything as parameters and captures nothing. Parameters are kept in the
    // coroutine's frame, whereas captures would vanish with the temporary lambda while the
    // coroutine is still waiting.
    spawn([](QPointer<QWidget> page, std::optional<QStringList>* out, bool* finished) -> QCoro::Task<> {
        *out = co_await askAccountForm(page, emailSignInRequestDialogSpec());
        *finished = true;
    }(f.page, &answer, &done));
    // The coroutine runs up to its first wait inside spawn, so the form is already there.
    QVERIFY(f.form());
    f.answer({typed});
    if (!accepted) {
        QVERIFY(f.form());
        QCOMPARE(f.form()->errorText(0), QStringLiteral("Enter a valid email address."));
        f.form()->field(0)->setText(QStringLiteral("ruth@example.org"));
        // Typing a good address does not clear the message.
        QCOMPARE(f.form()->errorText(0), QStringLiteral("Enter a valid email address."));   // it stays
        // The form is still open after a refusal, and the coroutine ends only when it is closed.
        f.cancel();
    }
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(answer.has_value(), accepted);
    if (accepted)
        QCOMPARE(answer->at(0), QStringLiteral("ruth@example.org"));
}

void TestAccountDialogs::localChecksKeepTheDialogOpen()
{
    // A blank code does nothing.
    const auto code = emailSignInCodeDialogSpec(QStringLiteral("a@b.c"), QStringLiteral("hint"), std::nullopt);
    QVERIFY(code.check(QStringList{QString()}));
    // A result from check keeps the dialog open and its text is what would be shown. For a blank
    // code the text is empty, so pressing the button seems to do nothing; no result means that the
    // form may close.
    QVERIFY(code.check(QStringList{QString()})->text.isEmpty());
    QVERIFY(!code.check(QStringList{QStringLiteral("X1")}));
    // Passwords that differ only by outer spaces agree (the form trims); others keep it open.
    AccountPanelFixture f;
    spawn(askAccountForm(f.page, createAccountDialogSpec()));
    f.answer({QStringLiteral("ruth"), QString(), QString(), QStringLiteral("secret1"), QStringLiteral("secret2")});
    QVERIFY(f.form());
    // The form has five fields and the last repeats the password, so the message belongs to index
    // 4.
    QCOMPARE(f.form()->errorText(4), QStringLiteral("Passwords do not match."));
    // " secret1" and "secret1  " both become "secret1" once trimmed, so they agree and the form
    // closes.
    f.answer({QStringLiteral("ruth"), QString(), QString(), QStringLiteral(" secret1"), QStringLiteral("secret1  ")});
    QVERIFY(!f.form());
    spawn(askAccountForm(f.page, accountRecoveryDialogSpec()));
    f.answer({QStringLiteral("ruth"), QString(), QStringLiteral("secret1"), QStringLiteral("secret")});
    // The recovery form has four fields, which puts the repeated password at index 3.
    QCOMPARE(f.form()->errorText(3), QStringLiteral("Passwords do not match."));
    QCOMPARE(f.form()->field(2)->echoMode(), QLineEdit::Password);
    QCOMPARE(f.form()->field(2)->styleSheet(), QStringLiteral("lineedit-password-character: 8226;"));
    f.cancel();
}

void TestAccountDialogs::flows_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QList<QStringList>>("answers");   // one per dialog; none: the first is cancelled
    QTest::addColumn<QString>("message");
    // The expected requests in order. An empty list means that the flow stopped before it asked
    // the server for anything.
    QTest::addColumn<QStringList>("calls");
    const QString pw = QStringLiteral("secret1");
    // "$account" stands for a name that is known only once the fixture has added the account, and
    // flows() puts it in. The spaces around it check that the name is trimmed.
    QTest::newRow("sign in") << "signIn" << QList<QStringList>{{" $account ", pw}} << "Signed in."
                             << QStringList{"/auth/login"};
    // "abc" is long enough as a name, so the password check is the one that refuses. It does so
    // before any request.
    QTest::newRow("sign in, empty password")
        << "signIn" << QList<QStringList>{{"abc", ""}} << "Sign-in failed: Password must be at least 6 characters."
        << QStringList{};
    // The password is empty here as well, but the message is about the name: the name is checked
    // first.
    QTest::newRow("sign in, short name")
        << "signIn" << QList<QStringList>{{"ab", ""}}
        << "Sign-in failed: Enter a username or display name before signing in." << QStringList{};
    QTest::newRow("sign in cancelled") << "signIn" << QList<QStringList>{} << "" << QStringList{};
    // Two dialogs, two answers: the address leads to the first request and the code to the second.
    QTest::newRow("email") << "email" << QList<QStringList>{{" me@example.org "}, {"ABC123"}} << "Signed in."
                           << QStringList{"/auth/magic-link/request", "/auth/magic-link/confirm"};
    QTest::newRow("email cancelled") << "email" << QList<QStringList>{} << "" << QStringList{};
    QTest::newRow("create") << "create" << QList<QStringList>{{"newcomer", "me@example.org", "New", pw, pw}}
                            << "Account created." << QStringList{"/auth/register"};
    // "1x" breaks both rules in the message, as it starts with a digit and has fewer than three
    // characters.
    QTest::newRow("create, bad username")
        << "create" << QList<QStringList>{{"1x", "", "", pw, pw}}
        << "Account creation failed: Username must start with a letter and contain 3-32 letters, numbers, or "
           "underscores."
        << QStringList{};
    QTest::newRow("create cancelled") << "create" << QList<QStringList>{} << "" << QStringList{};
    QTest::newRow("recover") << "recover" << QList<QStringList>{{"newcomer", "R-1", pw, pw}}
                             << "Account access recovered."
                             << QStringList{"/auth/password/recovery/request", "/auth/password/recovery/confirm"};
    // The recovery request goes out before the code is looked at, so one call is expected although
    // the flow fails. The confirming call is never made.
    QTest::newRow("recover, no code")
        << "recover" << QList<QStringList>{{"newcomer", "", pw, pw}}
        << "Account recovery failed: Recovery code is required." << QStringList{"/auth/password/recovery/request"};
    // A name that is too short stops the flow earlier still, before the recovery request.
    QTest::newRow("recover, short name")
        << "recover" << QList<QStringList>{{"ab", "X", pw, pw}}
        << "Account recovery failed: Enter the username or email for the account." << QStringList{};
    QTest::newRow("recover cancelled") << "recover" << QList<QStringList>{} << "" << QStringList{};
}

void TestAccountDialogs::flows()
{
    QFETCH(QString, flow);
    QFETCH(QList<QStringList>, answers);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    AccountPanelFixture f;
    f.startSignedOut();
    const QString account = f.accounts->add(f.signInAs);
    // The flow gets a panel of its own inside the page, as panelClosedDuringACall does too.
    auto* panel = new QWidget(f.page);
    f.page->layout()->addWidget(panel);
    bool done = false;
    // The flag is set only after the flow has returned, so waiting for it means that messages and
    // profile changes are complete.
    spawn([](AccountFlow run, QPointer<QWidget> p, QPointer<UserProfileController> c, bool* finished) -> QCoro::Task<> {
        co_await run(p, c);
        *finished = true;
    }(accountFlowNamed(flow), panel, &f.profiles(), &done));
    if (answers.isEmpty()) {
        // The first form is open as soon as spawn returns, so it can be cancelled without waiting.
        f.cancel();
    } else {
        // The answers are taken by value, as the placeholder is replaced in this copy and not in
        // the test's data.
        for (QStringList values : answers) {
            // A second form, as in the email flow, comes only after the server has answered the
            // first request.
            QVERIFY(waitUntil([&] { return f.form() != nullptr; }));
            values.replaceInStrings(QStringLiteral("$account"), account);
            f.answer(values);
        }
    }
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(f.snack(), message);
    QCOMPARE(accountCalls(f), calls);
    // Exactly the three success messages go with a signed-in profile, so no extra column is needed
    // for it.
    QCOMPARE(f.profiles().profile().isSignedIn(), message == QLatin1String("Signed in.") ||
                                                      message == QLatin1String("Account created.") ||
                                                      message == QLatin1String("Account access recovered."));
    // The controller keeps the reason without the action's name. From "Sign-in failed: Password
    // must be at least 6 characters." section drops all up to the first ": " and leaves "Password
    // must be at least 6 characters."
    if (message.contains(QLatin1String("failed")))
        QCOMPARE(f.profiles().lastError().value_or(QString()), message.section(QStringLiteral(": "), 1));
}

void TestAccountDialogs::debugCodeFillsTheCodeField()
{
    AccountPanelFixture f;
    f.startSignedOut();
    spawn(showEmailSignInDialog(f.page, &f.profiles()));
    f.answer({QStringLiteral("me@example.org")});
    // The form is recognised by its object name, so the wait cannot be satisfied by the address
    // form that came before it.
    QVERIFY(waitUntil([&] { return f.form() && f.form()->objectName() == QLatin1String("emailSignInCodeDialog"); }));
    // Nobody typed this code: the flow filled it in from the answer to the request.
    QCOMPARE(f.form()->field(0)->text(), QStringLiteral("ABC123"));
    const auto lines = f.form()->findChildren<QLabel*>(QStringLiteral("formLeadLine"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0]->text(), QStringLiteral("Check your inbox."));
    QCOMPARE(lines[1]->text(), QStringLiteral("me@example.org"));
    // The address is whatever the user typed. As plain text it is shown literally, while a label
    // left to detect the format could read it as markup.
    QCOMPARE(lines[1]->textFormat(), Qt::PlainText);
    // A code of spaces only leaves it open; the filled code closes it at once.
    f.form()->field(0)->setText(QStringLiteral("   "));
    f.form()->submit();
    QVERIFY(f.form());
    f.form()->field(0)->setText(QStringLiteral("ABC123"));
    f.form()->submit();
    // Submitting closes the form at once, but the code still has to be confirmed by the server, so
    // the message is waited for.
    QVERIFY(f.waitForSnack(QStringLiteral("Signed in.")));
}

// The user can leave the panel while the server is still working. The flow must then finish
// quietly: no further dialog, no message, and the controller free for the next action.
void TestAccountDialogs::panelClosedDuringACall()
{
    AccountPanelFixture f;
    f.startSignedOut();
    // The server keeps the answer back until release(), which gives the test a fixed point inside
    // the call.
    auto held = f.http().hold(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/magic-link/request"), 200,
                              R"({"deliveryHint":"Check your inbox."})");
    QPointer<QWidget> panel = new QWidget(f.page);
    f.page->layout()->addWidget(panel);
    bool done = false;
    spawn([](QPointer<QWidget> p, QPointer<UserProfileController> c, bool* finished) -> QCoro::Task<> {
        co_await showEmailSignInDialog(p, c);
        *finished = true;
    }(panel, &f.profiles(), &done));
    f.answer({QStringLiteral("me@example.org")});
    QVERIFY(waitUntil([&] { return held->arrived(); }));
    QVERIFY(f.profiles().busy());
    // The flow holds the panel through a QPointer, which turns null here. The answer comes after
    // this, so the flow resumes with no panel to work on.
    delete panel.data();
    held->release();
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(!f.form());   // no code dialog
    // The page around the panel still exists, so a message shown in spite of this would be seen.
    QVERIFY(f.snack().isEmpty());
    QVERIFY(!f.profiles().busy());
}

// One answer per flow is enough, even for email: its first request already fails, so the code
// dialog never opens.
void TestAccountDialogs::offlineSaysNoInternetAccess_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QList<QStringList>>("answers");
    QTest::newRow("sign in") << "signIn" << QList<QStringList>{{"newcomer", "secret1"}};
    QTest::newRow("email") << "email" << QList<QStringList>{{"me@example.org"}};
    QTest::newRow("create") << "create" << QList<QStringList>{{"newcomer", "", "", "secret1", "secret1"}};
    QTest::newRow("recover") << "recover" << QList<QStringList>{{"newcomer", "R-1", "secret1", "secret1"}};
}

void TestAccountDialogs::offlineSaysNoInternetAccess()
{
    QFETCH(QString, flow);
    QFETCH(QList<QStringList>, answers);
    AccountPanelFixture f;
    f.startSignedOut();
    // The server goes away: every call meets a refused connection.
    f.accounts.reset();
    bool done = false;
    spawn([](AccountFlow run, QPointer<QWidget> p, QPointer<UserProfileController> c, bool* finished) -> QCoro::Task<> {
        co_await run(p, c);
        *finished = true;
    }(accountFlowNamed(flow), f.page, &f.profiles(), &done));
    for (const QStringList& values : answers) {
        QVERIFY(waitUntil([&] { return f.form() != nullptr; }));
        f.answer(values);
    }
    QVERIFY(waitUntil([&] { return done; }, std::chrono::seconds(20)));
    // The text stands without "Sign-in failed:" or the like in front, whichever flow was running.
    QCOMPARE(f.snack(), QStringLiteral("No Internet Access."));
    QVERIFY(!f.profiles().profile().isSignedIn());
}

void TestAccountDialogs::actionError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lost connection") << "network" << "" << "No Internet Access.";
    // An ordinary runtime_error has no type to go by, so the words "Connection refused" must be
    // enough to count as offline.
    QTest::newRow("refused, by its text") << "plain" << "Connection refused by host" << "No Internet Access.";
    QTest::newRow("service message") << "account" << "Unknown account." << "Sign-in failed: Unknown account.";
    QTest::newRow("exception prefix") << "account" << "Exception: Bad code" << "Sign-in failed: Bad code";
    // The prefix is removed only at the very start; further in it is part of the message.
    QTest::newRow("prefix not at the start") << "account" << "Got Exception: x" << "Sign-in failed: Got Exception: x";
    // With nothing left after trimming, the colon goes too and the sentence ends in a full stop.
    QTest::newRow("blank") << "account" << "   " << "Sign-in failed.";
    QTest::newRow("no server") << "noServer" << "" << "No server is configured for this build.";
}

// The kind chooses which exception type is built, as the message depends on the type as well as
// the text. For "network" and "noServer" the text column is not used.
void TestAccountDialogs::actionError()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString prefix = QStringLiteral("Sign-in failed");
    if (kind == QLatin1String("network"))
        QCOMPARE(accountActionError(prefix, ZYVNetworkException()), shown);
    else if (kind == QLatin1String("plain"))
        QCOMPARE(accountActionError(prefix, std::runtime_error(text.toStdString())), shown);
    else if (kind == QLatin1String("noServer"))
        QCOMPARE(accountActionError(prefix, ServerNotConfiguredError()), shown);
    else
        QCOMPARE(accountActionError(prefix, RemoteAccountException(text)), shown);
    // A text that is nothing but the prefix leaves an empty string.
    QCOMPARE(stripExceptionPrefix(QStringLiteral("Exception: ")), QString());
}

ZYV_TEST_MAIN(TestAccountDialogs)
#include "tst_account_dialogs.moc"
