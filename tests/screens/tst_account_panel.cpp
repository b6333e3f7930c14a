/*
 * Exercises the account panel through a fixture that supplies accounts, a profile service,
 * scripted HTTP answers and a place to mount the panel. A test puts the fixture into a state,
 * places the panel and reads labels, buttons and entry order back by object name. When the state
 * changes after placing, the test runs settle() or waits on a condition before it looks, because
 * the panel catches up through the event loop. The signup test places the panel before the profile
 * has loaded; the others that use a panel load first.
 */
#include "screens/account_panel.h"

#include "platform/async/spawn.h"
#include "support/account_panel_fixture.h"
#include "support/test_home.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::AccountPanelFixture;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

QStringList accountButtonLabels(const AccountPanel* panel)
{
    QStringList out;
    for (auto* b : panel->actionButtons())
        out << b->text();
    return out;
}

// Gives an empty string for a missing label as well as for one hidden inside the panel, so
// comparing with "" accepts both. isVisibleTo leaves out whether the panel itself is on screen.
QString accountLabelText(const QWidget* panel, const char* name)
{
    auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(panel) ? label->text() : QString();
}

// The panel's entries from the top, by name.
QStringList accountEntryOrder(const AccountPanel* panel)
{
    QStringList out;
    // The state summary serves as the anchor: its parent's layout is the one listed, so the
    // summary must exist in any state tested here. Layout items that hold no widget, such as
    // spacers, are skipped.
    auto* content = panel->findChild<QWidget*>(QStringLiteral("accountStateSummary"))->parentWidget();
    for (int i = 0; i < content->layout()->count(); ++i)
        if (auto* w = content->layout()->itemAt(i)->widget())
            out << w->objectName();
    return out;
}

// The second pass picks up work that the first one queued. Neither waits for a reply or timer that
// is still to come; use waitUntil for those.
void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

} // namespace

// Qt Test calls each slot whose name ends in _data to fill a table, then runs the slot of the same
// name once per row. The class has no members, so the tests share no state through it.
class TestAccountPanel : public QObject {
    Q_OBJECT
private slots:
    void layoutForEachState_data();
    void layoutForEachState();
    void detailLines_data();
    void detailLines();
    void badges_data();
    void badges();
    void busyTurnsEveryButtonOff();
    void lastErrorInTheErrorColour();
    void signupActionRunsOnceAfterTheLoad();
    void signupActionLeavesAMemberAlone();
    void noServerDisablesTheSignIns();
    void badgesWithoutServer();
};

void TestAccountPanel::layoutForEachState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("stateLine");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("buttons");
    // The three signed-in rows expect the same entries and buttons; they differ in the first
    // detail line alone.
    const QStringList member{"Edit profile", "Refresh status", "Change password", "Sign out"};
    const QStringList memberOrder{"accountStateSummary", "accountBadgeSummary", "accountActions"};
    QTest::newRow("anonymous") << "anonymous" << "Local-first reading remains available."
                               << QStringList{"accountStateSummary", "accountBadgeSummary", "accountSignInPrompt",
                                              "accountActions"}
                               << QStringList{"Create free account", "Recover account"};
    QTest::newRow("signed in") << "free" << "Username: ruth" << memberOrder << member;
    QTest::newRow("restricted") << "flagged" << "Account access is suspended or restricted." << memberOrder << member;
    QTest::newRow("owner admin") << "admin" << "Owner/admin operations are available." << memberOrder << member;
}

void TestAccountPanel::layoutForEachState()
{
    QFETCH(QString, state);
    QFETCH(QString, stateLine);
    QFETCH(QStringList, order);
    QFETCH(QStringList, buttons);
    AccountPanelFixture f;
    f.startSignedOut();
    // The anonymous row keeps the signed-out profile. Other rows sign in before the panel is
    // placed, so its first build already shows the state.
    if (state != QLatin1String("anonymous")) {
        UserAccessProfile p;
        // "free" matches neither comparison and so becomes signedIn without admin rights; "admin"
        // is signedIn too, with isAdmin set.
        p.status = state == QLatin1String("flagged") ? AccountStatus::flagged : AccountStatus::signedIn;
        p.isAdmin = state == QLatin1String("admin");
        p.userId = QStringLiteral("u-1");
        p.username = QStringLiteral("ruth");
        p.displayName = QStringLiteral("Ruth <b>");
        f.accounts->signIn(f.profiles(), p);
    }
    auto* panel = f.place<AccountPanel>(std::nullopt);
    // Just the first line is compared, since further profile details may follow it.
    QCOMPARE(accountLabelText(panel, "accountDetailLines").split(QLatin1Char('\n')).first(), stateLine);
    QCOMPARE(accountEntryOrder(panel), order);
    QCOMPARE(accountButtonLabels(panel), buttons);
    QCOMPARE(panel->findChild<QWidget*>(QStringLiteral("accountSignInPrompt")) != nullptr, state == QLatin1String("anonymous"));
    if (state != QLatin1String("anonymous")) {
        QCOMPARE(accountLabelText(panel, "accountDisplayName"), QStringLiteral("Ruth <b>"));
        // A label left on automatic format could take a name with tags for rich text; plain text
        // keeps "<b>" as typed.
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("accountDisplayName"))->textFormat(), Qt::PlainText);
    } else {
        QCOMPARE(accountLabelText(panel, "accountDisplayName"), QStringLiteral("Anonymous"));
    }
}

void TestAccountPanel::detailLines_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("lines");
    // Trimming applies to each value: " ruth " gives "Username: ruth" and "555 " gives "Phone:
    // 555". Spaces, a tab or an empty string count as blank and produce no line.
    QTest::newRow("all, trimmed") << " ruth " << " r@x.org" << "555 " << QStringList{"Username: ruth", "Email: r@x.org", "Phone: 555"};
    QTest::newRow("blank ones left out") << "   " << "r@x.org" << "" << QStringList{"Email: r@x.org"};
    QTest::newRow("none") << "" << "" << "\t" << QStringList{};
}

void TestAccountPanel::detailLines()
{
    QFETCH(QString, username);
    QFETCH(QString, email);
    QFETCH(QString, phone);
    QFETCH(QStringList, lines);
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.username = username;
    p.email = email;
    p.phone = phone;
    QCOMPARE(accountDetailLines(p), lines);
}

void TestAccountPanel::badges_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("line");
    QTest::newRow("none, anonymous") << 0 << false << "Badges" << 0 << "Sign in to earn persistent account badges.";
    QTest::newRow("none, member")
        << 0 << true << "Badges" << 0
        << "Earn badges by playing games, completing lessons, building streaks, and contributing corrections.";
    // An empty expected line means the label is absent or hidden, as accountLabelText reports both
    // that way.
    QTest::newRow("one") << 1 << true << "1 badge" << 1 << "";
    // The header counts all five badges while the chips stop at three.
    QTest::newRow("five, anonymous") << 5 << false << "5 badges" << 3
                                     << "Sign in or create a free account before migrating devices.";
}

void TestAccountPanel::badges()
{
    QFETCH(int, count);
    QFETCH(bool, signedIn);
    QFETCH(QString, header);
    QFETCH(int, chips);
    QFETCH(QString, line);
    AccountPanelFixture f;
    f.startSignedOut();
    if (signedIn)
        f.accounts->signIn(f.profiles(), f.signInAs);
    // The list has to be filled before placing, because the panel reads it while it builds.
    f.achievements->list = test::listedBadges(count);
    auto* panel = f.place<AccountPanel>(std::nullopt);
    QCOMPARE(accountLabelText(panel, "accountBadgeHeader"), header);
    const auto titles = panel->findChildren<QLabel*>(QStringLiteral("accountBadgeTitle"));
    QCOMPARE(int(titles.size()), chips);
    // With no chips the title list is empty and first() would be invalid.
    if (chips)
        QCOMPARE(titles.first()->text(), QStringLiteral("Badge 1"));
    QCOMPARE(accountLabelText(panel, "accountBadgeLine"), line);
    // Read again at each rebuild.
    f.achievements->list = test::listedBadges(7);
    // Loading the profile again prompts the rebuild. Seven differs from the count in each row, so
    // a stale header cannot pass.
    f.loadProfile();
    settle();
    QCOMPARE(accountLabelText(panel, "accountBadgeHeader"), QStringLiteral("7 badges"));
}

void TestAccountPanel::busyTurnsEveryButtonOff()
{
    AccountPanelFixture f;
    f.startSignedOut();
    auto* panel = f.place<AccountPanel>(std::nullopt);
    // The answer is held before the request goes out, which keeps the service busy while the
    // buttons are checked.
    auto held = f.http().hold(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/magic-link/request"), 200, "{}");
    spawn(f.profiles().requestMagicLink(QStringLiteral("me@example.org")));
    QVERIFY(waitUntil([&] { return held->arrived(); }));
    settle();
    const auto buttons = panel->findChildren<QPushButton*>();
    // Two of the four are the actions that actionButtons() returns when signed out; the other two
    // lie elsewhere in the panel. The fixed count also keeps the loop below from passing on an
    // empty list.
    QCOMPARE(buttons.size(), 4);
    for (auto* b : buttons)
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    held->release();
    QVERIFY(waitUntil([&] { return !f.profiles().busy(); }));
    settle();
    // Looked up afresh, since a rebuild may have replaced the buttons found earlier and left those
    // pointers dangling.
    for (auto* b : panel->findChildren<QPushButton*>())
        QVERIFY2(b->isEnabled(), qPrintable(b->text()));
}

void TestAccountPanel::lastErrorInTheErrorColour()
{
    AccountPanelFixture f;
    f.startSignedOut();
    auto* panel = f.place<AccountPanel>(std::nullopt);
    f.http().respond(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/magic-link/request"), 429,
                     R"({"detail":"Too many <b>codes</b>."})");
    // A 429 may surface here as an exception. It is swallowed because the verdict comes from
    // lastError() and the label.
    try {
        runTask(f.profiles().requestMagicLink(QStringLiteral("me@example.org")));
    } catch (const std::exception&) {
    }
    settle();
    auto* error = panel->findChild<QLabel*>(QStringLiteral("accountLastError"));
    QVERIFY(error);
    QCOMPARE(error->text(), f.profiles().lastError().value_or(QString()));
    // Also rules out the case where label and lastError() are both empty, which the comparison
    // above would accept.
    QVERIFY(error->text().contains(QLatin1String("<b>codes</b>")));
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QCOMPARE(error->palette().color(QPalette::WindowText), AppTheme::active().scheme.error);
    QCOMPARE(accountEntryOrder(panel).last(2), (QStringList{"accountLastError", "accountActions"}));
}

void TestAccountPanel::signupActionRunsOnceAfterTheLoad()
{
    AccountPanelFixture f;
    // Placed before startSignedOut(), so the signup action arrives while no profile is loaded and
    // has to wait.
    AccountPanel* panel = f.place<AccountPanel>(AccountSettingsAction::signup);
    QVERIFY(!f.profiles().loaded());
    settle();
    QVERIFY(!f.form());   // waits for the load
    QVERIFY(!panel->initialActionHandled());
    f.startSignedOut();
    QVERIFY(waitUntil([&] { return f.form() != nullptr; }));
    QCOMPARE(f.form()->objectName(), QStringLiteral("createAccountDialog"));
    // Closes the form, so that a later non-null form() means a new one was opened.
    f.cancel();
    f.loadProfile();
    settle();
    QVERIFY(!f.form());   // not again after a rebuild
    // Clearing the action and setting it again counts as a new request, so the form opens a second
    // time; a mere rebuild does not do that.
    panel->setAccountAction(std::nullopt);
    panel->setAccountAction(AccountSettingsAction::signup);
    QVERIFY(waitUntil([&] { return f.form() != nullptr; }));
    f.cancel();
}

void TestAccountPanel::signupActionLeavesAMemberAlone()
{
    AccountPanelFixture f;
    f.startSignedOut();
    f.accounts->signIn(f.profiles(), f.signInAs);
    AccountPanel* panel = f.place<AccountPanel>(AccountSettingsAction::signup);
    settle();
    // The test expects that nothing opens, so a late form gets a little time to appear before the
    // check.
    QTest::qWait(20);
    // For a member the action is marked as handled although no form was shown.
    QVERIFY(panel->initialActionHandled());
    QVERIFY(!f.form());
}

void TestAccountPanel::noServerDisablesTheSignIns()
{
    AccountPanelFixture f(false);
    f.startSignedOut();
    auto* panel = f.place<AccountPanel>(AccountSettingsAction::signup);
    settle();
    QTest::qWait(20);
    QVERIFY(!f.form());
    const auto buttons = panel->findChildren<QPushButton*>();
    // The same four buttons as in the busy test, here disabled with no request running.
    QCOMPARE(buttons.size(), 4);
    for (auto* b : buttons)
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
}

// Badges belong to an account: a build without a server does not invite to sign in for them.
void TestAccountPanel::badgesWithoutServer()
{
    AccountPanelFixture f(false);
    f.startSignedOut();
    auto* panel = f.place<AccountPanel>(std::nullopt);
    QCOMPARE(accountLabelText(panel, "accountBadgeLine"),
             QStringLiteral("Badges are earned with an account. No server is configured for this build."));
}

// The .moc include below brings in the meta-object code for the Q_OBJECT class defined in this
// .cpp; the program would not link without it.
ZYV_TEST_MAIN(TestAccountPanel)
#include "tst_account_panel.moc"
