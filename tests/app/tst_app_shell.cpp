#include "app/shell/forum_unread_source.h"
#include "app/shell/shell_navigation_bar.h"
#include "shared/widgets/app_navigation_bar.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QCoroTimer>
#include <QTest>
#include <QToolButton>

using namespace zyv;

namespace {

// A forum that answers with a set count and announces events when told.
class FakeUnreadSource final : public ForumUnreadSource {
public:
    int count = 0;
    int requests = 0;
    int answered = 0;
    bool fail = false;
    bool hold = false;   // a summary waits while this is set
    std::optional<QString> connectedUser = QStringLiteral("never");
    std::optional<ForumUnreadEvent> event;

    QCoro::Task<int> unreadCount() override
    {
        ++requests;
        if (fail)
            throw std::runtime_error("offline");
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        ++answered;
        co_return count;
    }
    void connectUser(std::optional<QString> userId) override { connectedUser = std::move(userId); }
    std::optional<ForumUnreadEvent> latestEvent() const override { return event; }
    void announce(ForumUnreadEvent e)
    {
        event = std::move(e);
        notifyListeners();
    }
};

QPushButton* dialogButton(QWidget* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QPushButton*>(QStringLiteral("dialogAction"))) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void startsOnReadAndBuildsSectionsOnFirstVisit();
    void administratorSeesAdmin();
    void parentalBlockKeepsTheSection();
    void rootBackReturnsHome();
    void exitDialog();
    void pushedShellHasAppBarAndPops();
    void badgeText_data();
    void badgeText();
    void unreadBadge();
    void navigationControllerFollowsTheStack();
    void returnToGame();
    void readIsLearningAndHomeInvites();
};

void TestAppShell::startsOnReadAndBuildsSectionsOnFirstVisit()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    AppShell* shell = app.topShell();
    QVERIFY(shell);
    QCOMPARE(shell->shownSection(), AppSection::read);
    QVERIFY(shell->sectionPage(AppSection::read));
    for (AppSection s : {AppSection::home, AppSection::maps, AppSection::play, AppSection::learn, AppSection::discuss})
        QVERIFY2(!shell->sectionPage(s), qPrintable(sectionTitle(s)));
    QVERIFY(!shell->appBar()->isVisible());   // the first route has no app bar
    QCOMPARE(shell->navigationBar()->destinations().size(), size_t(6));
    QCOMPARE(shell->navigationBar()->height(), 56);

    QWidget* read = shell->sectionPage(AppSection::read);
    QTest::mouseClick(shell->findChild<QWidget*>(QStringLiteral("destination-maps")), Qt::LeftButton);
    QCOMPARE(shell->shownSection(), AppSection::maps);
    QVERIFY(shell->sectionPage(AppSection::maps)->isVisible());
    QVERIFY(!read->isVisible());
    shell->tapDestination(1);   // back to Read: the same page, kept alive
    QCOMPARE(shell->sectionPage(AppSection::read), read);
    QVERIFY(read->isVisible());
    QVERIFY(!shell->sectionPage(AppSection::home));
    QVERIFY(shell->navigationBar()->destinations()[1]->isSelected());
}

void TestAppShell::administratorSeesAdmin()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    AppShell* shell = app.topShell();
    app.setAdmin(true);
    QCOMPARE(shell->navigationBar()->destinations().size(), size_t(7));
    shell->tapDestination(6);
    QCOMPARE(shell->shownSection(), AppSection::admin);
    // The role is lost while Admin is selected: Home is shown.
    app.setAdmin(false);
    QCOMPARE(shell->navigationBar()->destinations().size(), size_t(6));
    QCOMPARE(shell->shownSection(), AppSection::home);
}

void TestAppShell::parentalBlockKeepsTheSection()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    AppShell* shell = app.topShell();
    app.setParental(true, true, true, true);
    for (int i : {3, 4, 5}) {
        shell->tapDestination(i);
        QCOMPARE(shell->shownSection(), AppSection::read);
        QCOMPARE(app.snackText(), QStringLiteral("Parental Control is on"));
    }
    QVERIFY(!shell->sectionPage(AppSection::play));
    // Blocks only count while the controls are enabled.
    app.setParental(false, true, true, true);
    shell->tapDestination(3);
    QCOMPARE(shell->shownSection(), AppSection::play);
    // A section blocked while shown gives way to Home.
    app.setParental(true, true);
    QCOMPARE(shell->shownSection(), AppSection::home);
}

void TestAppShell::rootBackReturnsHome()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    AppShell* shell = app.topShell();
    QCOMPARE(test::runTask(app.navigator().maybePop()), false);
    QCoreApplication::processEvents();
    QCOMPARE(shell->shownSection(), AppSection::home);
    QCOMPARE(app.navigator().depth(), 1);   // no dialog on a section other than Home
}

void TestAppShell::exitDialog()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/home"));
    AppShell* shell = app.topShell();
    int exits = 0;
    shell->setExitHandler([&exits] { ++exits; });

    auto askAndAnswer = [&](const QString& answer) {
        QTest::keyClick(app.component, Qt::Key_Escape);   // the path of the platform's back
        QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 2; }));
        const Route* dialog = app.navigator().top();
        QCOMPARE(dialog->kind(), RouteKind::dialog);
        QCOMPARE(dialog->content()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("Exit app?"));
        QCOMPARE(dialog->content()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("Do you want to exit the app?"));
        if (answer.isEmpty())
            app.navigator().pop();   // dismissed
        else
            QTest::mouseClick(dialogButton(dialog->content(), answer), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 1; }));
        QCoreApplication::processEvents();
    };
    askAndAnswer(QStringLiteral("No"));
    QCOMPARE(exits, 0);
    askAndAnswer(QString());
    QCOMPARE(exits, 0);
    askAndAnswer(QStringLiteral("Yes"));
    QCOMPARE(exits, 1);
    QCOMPARE(shell->shownSection(), AppSection::home);
}

void TestAppShell::pushedShellHasAppBarAndPops()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    app.push(QStringLiteral("/maps"));
    AppShell* pushed = app.topShell();
    QCOMPARE(pushed->shownSection(), AppSection::maps);
    QVERIFY(pushed->appBar()->isVisible());
    QCOMPARE(pushed->appBar()->title(), QStringLiteral("Maps"));
    QVERIFY(pushed->appBar()->backButton()->isVisible());
    QCOMPARE(pushed->appBar()->backButton()->toolTip(), QStringLiteral("Back"));
    QTest::mouseClick(pushed->appBar()->backButton(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 1; }));
    QCOMPARE(app.topShell()->shownSection(), AppSection::read);
}

void TestAppShell::badgeText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("negative") << -3 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("many") << 2500 << "99+";
}

void TestAppShell::badgeText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(ShellDestinationButton::badgeText(count), text);
}

void TestAppShell::unreadBadge()
{
    FakeUnreadSource* source = nullptr;
    test::ShellHarness app([&source](ServiceContainer& c) {
        c.addNotifying<ForumUnreadSource>(entries::kForumUnreadSource, [&source](ServiceContainer&) {
            auto s = std::make_shared<FakeUnreadSource>();
            source = s.get();
            return s;
        });
    });
    app.push(QStringLiteral("/"));
    AppShell* shell = app.topShell();
    QVERIFY(source);
    QCOMPARE(source->connectedUser, std::optional<QString>());   // anonymous: disconnected
    auto* badge = shell->findChild<QLabel*>(QStringLiteral("discuss-unread-badge"));
    QVERIFY(badge);
    QVERIFY(test::waitUntil([&] { return source->requests == 1; }));
    QVERIFY(badge->isHidden());   // 0 shows no badge

    source->count = 120;
    shell->tapDestination(5);   // visiting Discuss refreshes
    QVERIFY(test::waitUntil([&] { return shell->unreadCount() == 120; }));
    QVERIFY(!badge->isHidden());
    QCOMPARE(badge->text(), QStringLiteral("99+"));

    // A failing summary keeps the count.
    source->fail = true;
    shell->refreshUnread();
    QVERIFY(test::waitUntil([&] { return source->requests == 3; }));
    QCOMPARE(shell->unreadCount(), 120);
    source->fail = false;

    // Events: a summary sets the count; the same stable key again changes nothing.
    source->announce({QStringLiteral("e1:forum_summary:7"), 4});
    QCOMPARE(badge->text(), QStringLiteral("4"));
    shell->refreshUnread();
    QVERIFY(test::waitUntil([&] { return source->requests == 4; }));   // the summary says 120 again
    QCOMPARE(badge->text(), QStringLiteral("99+"));
    source->announce({QStringLiteral("e1:forum_summary:7"), 4});
    QCOMPARE(badge->text(), QStringLiteral("99+"));
    // An event without a summary asks for one.
    source->announce({QStringLiteral("e2:post_created:8"), std::nullopt});
    QVERIFY(test::waitUntil([&] { return source->requests == 5 && source->answered == 4; }));
    // A summary asked for before an event's count answers after it: the newer count stands.
    source->hold = true;
    source->count = 9;
    shell->refreshUnread();
    QVERIFY(test::waitUntil([&] { return source->requests == 6; }));
    source->announce({QStringLiteral("e3:forum_summary:9"), 2});
    QCOMPARE(badge->text(), QStringLiteral("2"));
    source->hold = false;
    QVERIFY(test::waitUntil([&] { return source->answered == 5; }));
    QCoreApplication::processEvents();
    QCOMPARE(badge->text(), QStringLiteral("2"));
    source->count = 120;

    // Signing in connects the user's events.
    app.setAdmin(true);
    QCOMPARE(source->connectedUser, std::optional<QString>(QStringLiteral("u1")));
    QVERIFY(test::waitUntil([&] { return shell->unreadCount() == 120; }));

    // Signing out takes the learner's count away at once, even while the forum cannot answer.
    source->fail = true;
    app.setAdmin(false);
    QCOMPARE(source->connectedUser, std::optional<QString>());
    QCOMPARE(shell->unreadCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the bar was rebuilt
    const auto badges = shell->findChildren<QLabel*>(QStringLiteral("discuss-unread-badge"));
    QCOMPARE(badges.size(), 1);
    QVERIFY(badges.front()->isHidden());
}

void TestAppShell::navigationControllerFollowsTheStack()
{
    test::ShellHarness app(test::addStudyScopeEntries);
    AppNavigationController& controller = app.controller();
    QSignalSpy notified(&controller, &ChangeNotifier::changed);
    app.push(QStringLiteral("/"));
    app.push(QStringLiteral("/study-scope"));
    const Route* game = app.navigator().top();
    controller.registerGame(game, QStringLiteral("Zidiz"));
    controller.registerGame(game, QStringLiteral("Zidiz"));
    app.push(QStringLiteral("/lexicon"));
    const Route* lexicon = app.navigator().top();
    QCOMPARE(controller.routes().size(), size_t(3));
    QCOMPARE(controller.gameBelow(lexicon), std::optional<QString>(QStringLiteral("Zidiz")));
    QCOMPARE(controller.gameBelow(game), std::optional<QString>());
    QCOMPARE(controller.gameBelow(app.navigator().routeAt(0)), std::optional<QString>());
    QVERIFY(controller.hasActiveGame());

    // Changes within one turn of the event loop give one notification.
    notified.clear();
    controller.registerGame(lexicon, QStringLiteral("Viri"));
    controller.registerGame(lexicon, QStringLiteral("Rizuz"));
    QCOMPARE(notified.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(notified.count(), 1);

    // Dialogs are routes too.
    spawn(showAppDialog(&app.navigator(), QStringLiteral("T"), QStringLiteral("M"), {{QStringLiteral("OK"), 1, true}}));
    QCOMPARE(controller.routes().size(), size_t(4));
    app.navigator().pop();
    app.navigator().pop();   // the lexicon
    QCOMPARE(controller.routes().size(), size_t(2));

    // Replacing the game route removes it from the games.
    spawn(app.navigator().pushReplacementNamed(QStringLiteral("/updates")));
    QCOMPARE(controller.routes().size(), size_t(2));
    QCOMPARE(controller.routes().back(), app.navigator().top());
    QVERIFY(!controller.hasActiveGame());
}

void TestAppShell::returnToGame()
{
    test::ShellHarness app(test::addStudyScopeEntries, QSize(900, 600));
    app.push(QStringLiteral("/"));
    app.push(QStringLiteral("/study-scope"));
    app.controller().registerGame(app.navigator().top(), QStringLiteral("Zidiz"));
    app.push(QStringLiteral("/lexicon"));
    QCoreApplication::processEvents();
    auto* bar = app.top()->findChild<AppNavigationBar*>();
    QVERIFY(bar);
    QVERIFY(bar->isWideReturn());
    QCOMPARE(bar->backLabel(), QStringLiteral("Return to Zidiz"));
    QCOMPARE(bar->backButton()->text(), QStringLiteral("Return to Zidiz"));
    QCOMPARE(bar->backButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Narrower than 640: the words become the arrow's tooltip.
    app.window.resize(600, 600);
    QCoreApplication::processEvents();
    QVERIFY(test::waitUntil([&] { return !bar->isWideReturn(); }));
    QCOMPARE(bar->backButton()->text(), QString());
    QCOMPARE(bar->backButton()->toolTip(), QStringLiteral("Return to Zidiz"));

    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 2; }));
}

void TestAppShell::readIsLearningAndHomeInvites()
{
    test::ShellHarness h;
    test::runTask(h.services.get<UserProfileController>().load());
    h.setAdmin(false);   // an earlier case may have left its sign-in in the process's database
    h.push(QStringLiteral("/"));
    AppShell* shell = h.topShell();
    QVERIFY(shell);
    SupportPromptController& engine = h.support();
    QVERIFY(engine.isLoaded());   // the boundary handed it the loaded profile
    // The first shell opens on Read: learning.
    QVERIFY(test::waitUntil([&] { return engine.learningActive(); }));
    const auto tap = [&](AppSection section) {
        const auto list = shellSections(false);
        shell->tapDestination(static_cast<int>(std::find(list.begin(), list.end(), section) - list.begin()));
    };
    tap(AppSection::maps);
    QVERIFY(!engine.learningActive());
    tap(AppSection::read);
    QVERIFY(engine.learningActive());

    // Home after a tap: the invitation, once the page is drawn.
    h.makeInvitable();
    tap(AppSection::home);
    QVERIFY(!engine.learningActive());
    QVERIFY(test::waitUntil([&] { return h.navigator().top()->name() == QLatin1String("supportInvitationDialog"); }));
    test::runTask(h.navigator().maybePop());
    QVERIFY(test::waitUntil([&] { return engine.policyState().contains("dismissals"); }));

    // The root back from Read returns Home, clears the mark and offers again (the cool-down holds it).
    tap(AppSection::read);
    QVERIFY(engine.learningActive());
    test::runTask(h.navigator().maybePop());
    QCOMPARE(h.navigator().depth(), 1);
    QVERIFY(!engine.learningActive());
    QCoreApplication::processEvents();
    QCOMPARE(h.navigator().depth(), 1);
}

ZYV_TEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
