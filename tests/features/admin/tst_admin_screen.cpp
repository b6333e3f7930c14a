/*
 * Runs the whole AdminScreen on a ServiceContainer holding fake services, and reads the result
 * back through object names and the page's own accessors. Counts reach the page only once the
 * event loop runs, so they are polled with QTRY_COMPARE. The container takes plain pointers to
 * fakes on the stack: they are registered before the page is built and declared before it, so the
 * page is destroyed first.
 */
#include "core/access/user_access_profile.h"
#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "features/admin/admin_components.h"
#include "features/admin/admin_screen.h"
#include "settings/display_settings.h"
#include "support/test_home.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QDir>

using namespace zyv;

namespace {

// Answers with the preset summary, or fails while answer is empty. Because summary() is a
// coroutine, the exception is kept in the task and reaches the page when the task is awaited, not
// at the call itself.
class PageDashboard final : public AdminDashboardService {
public:
    std::optional<AdminDashboardSummary> answer;
    QCoro::Task<AdminDashboardSummary> summary() override
    {
        if (!answer)
            throw AdminDashboardException(QStringLiteral("Admin dashboard unavailable: HTTP 500"));
        co_return *answer;
    }
};

// Reports two missing files and leaves the rest of the status at its defaults, so a total of 2 can
// only come from that one field.
class PageOperations final : public AdminOperationsService {
public:
    QCoro::Task<AdminOperationsStatus> status() override
    {
        AdminOperationsStatus s;
        s.resources.missingFiles = 2;
        co_return s;
    }
    QCoro::Task<AdminOperationRunResult> operationRun(QString) override { co_return AdminOperationRunResult{}; }
};

// Texts come in the order findChildren meets the buttons. The tests compare the whole list and
// also pick a chip by index, so that order matters.
QStringList dashboardChips(const AdminScreen& page)
{
    QStringList out;
    for (auto* chip : page.findChildren<QPushButton*>(QStringLiteral("admin.dashboard.chip")))
        out << chip->text();
    return out;
}

// Looks the label up afresh on each call, which lets QTRY_COMPARE poll it. The label must exist as
// soon as the page is built, since the pointer is used unchecked.
QString dashboardTotal(const AdminScreen& page)
{
    return page.findChild<QLabel*>(QStringLiteral("admin.dashboard.total"))->text();
}

} // namespace

class TestAdminScreen : public QObject {
    Q_OBJECT
private slots:
    void searchOpensTheFirstMatch();
    void countsFromTheDashboard();
    void countsFromTheFallbacks();
    void collapsedBodyIsGone();
    void shots();
};

void TestAdminScreen::searchOpensTheFirstMatch()
{
    ServiceContainer services;
    AdminScreen page(services);
    page.resize(900, 600);
    page.show();
    QVERIFY(!page.isSearchOpen());
    page.findChild<QToolButton*>(QStringLiteral("admin.searchToggle"))->click();
    QVERIFY(page.isSearchOpen());
    QLineEdit* field = page.searchField();
    // Polled because the field need not have its full width right after the click.
    QTRY_COMPARE(field->width(), 260);
    field->setText(QStringLiteral("sync"));
    QVERIFY(page.section(QStringLiteral("users"))->isExpanded());
    QVERIFY(!page.section(QStringLiteral("operations"))->isExpanded());
    // Spaces around the word and capital letters must not stop it from matching audit_log.
    field->setText(QStringLiteral(" AUDIT "));
    QVERIFY(page.section(QStringLiteral("audit_log"))->isExpanded());
    QVERIFY(page.section(QStringLiteral("users"))->isExpanded());   // the search never collapses
    field->setText(QStringLiteral("zebra"));
    QVERIFY(!page.section(QStringLiteral("discuss_moderation"))->isExpanded());
    page.findChild<QToolButton*>(QStringLiteral("admin.searchToggle"))->click();
    QVERIFY(!page.isSearchOpen());
    // Closing the search also empties the field, so the old text is not there at the next opening.
    QCOMPARE(field->text(), QString());
}

void TestAdminScreen::countsFromTheDashboard()
{
    ServiceContainer services;
    PageDashboard dashboard;
    // The negative count must be treated as zero: the total is 2 + 7 = 9, not 2 - 4 + 7 = 5.
    dashboard.answer = AdminDashboardSummary{{{QStringLiteral("suggestion_review"), 2},
                                              {QStringLiteral("discuss_moderation"), -4},
                                              {QStringLiteral("operations"), 7}}};
    services.addValue<AdminDashboardService>(entries::kAdminDashboardService, &dashboard);
    AdminScreen page(services);
    page.show();
    // Holds only because the event loop has not run since show(); the summary is taken in later,
    // during the polling on the next line.
    QCOMPARE(dashboardTotal(page), QStringLiteral("No open queues"));
    QTRY_COMPARE(dashboardTotal(page), QStringLiteral("9 open"));
    QCOMPARE(page.pendingCounts().count(QStringLiteral("discuss_moderation")), 0);
    // The 7 for operations appears on two chips but enters the total once, and the section without
    // open items gets no chip. The first two chips carry no count, so index 2, clicked below, is
    // Suggestion Review.
    QCOMPARE(dashboardChips(page), (QStringList{"Open Operations", "Open Audit", "Suggestion Review: 2",
                                                "Operations Status: 7", "Resource issues: 7"}));
    QStringList titles;
    for (auto* label : page.findChildren<QLabel*>())
        titles << label->text();
    // contains() compares whole strings, so the titles must match exactly: the suggestion section
    // carries its number, while Operations Status stays bare despite its 7.
    QVERIFY(titles.contains(QStringLiteral("Suggestion Review (2)")));
    QVERIFY(titles.contains(QStringLiteral("Operations Status")));
    QVERIFY(titles.contains(QStringLiteral("Discuss Moderation")));

    // A chip opens its section.
    page.findChildren<QPushButton*>(QStringLiteral("admin.dashboard.chip")).at(2)->click();
    QVERIFY(page.section(QStringLiteral("suggestion_review"))->isExpanded());
}

// When the dashboard summary fails, the page must gather the counts from the separate sources
// instead of showing nothing.
void TestAdminScreen::countsFromTheFallbacks()
{
    ServiceContainer services;
    PageDashboard dashboard;   // fails
    PageOperations operations;
    services.addValue<AdminOperationsService>(entries::kAdminOperationsService, &operations);
    services.addValue<AdminDashboardService>(entries::kAdminDashboardService, &dashboard);
    AdminScreen page(services);
    page.show();
    // No suggestion repository and no forum here: those count 0; the resources give 2.
    QTRY_COMPARE(dashboardTotal(page), QStringLiteral("2 open"));
    QCOMPARE(page.pendingCounts().count(QStringLiteral("suggestion_review")), 0);
    // count() above gives a number and would be 0 for a missing entry too. all().count() tells
    // whether the key is present, so this checks that the forum's entry is recorded even with no
    // forum to ask.
    QCOMPARE(page.pendingCounts().all().count(QStringLiteral("discuss_moderation")), size_t(1));
}

void TestAdminScreen::collapsedBodyIsGone()
{
    ServiceContainer services;
    AdminScreen page(services);
    page.show();
    page.openSectionById(QStringLiteral("users"));
    // An unknown id must be ignored and leave the users section open.
    page.openSectionById(QStringLiteral("no_such_section"));
    auto* users = page.section(QStringLiteral("users"));
    // A QPointer turns null when its widget is deleted, which is how the test sees that collapsing
    // destroys the body instead of hiding it.
    QPointer<QWidget> body = users->body();
    QVERIFY(body);
    // Create Account, Manage Accounts and User Support leave their headings to the section's header.
    const auto frames = body->findChildren<AdminPanelFrame*>();
    QCOMPARE(frames.size(), 3);   // with User Support
    for (const auto* frame : frames)
        QVERIFY(!frame->showsHeading());
    users->setExpanded(false);
    // No event loop turn lies between the collapse and this check, so the body must be gone by the
    // time setExpanded returns. Whatever was typed into it goes too.
    QVERIFY(!body);
    users->setExpanded(true);
    QVERIFY(users->body() && users->body() != body);
}

// With ZYV_TEST_SHOTS: the page with counts and Users open, in both themes and two sizes.
void TestAdminScreen::shots()
{
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    // Without a folder the test counts as skipped, so ordinary runs write no images.
    if (folder.isEmpty())
        QSKIP("ZYV_TEST_SHOTS is not set");
    QDir().mkpath(folder);
    DisplaySettings settings;
    for (const bool dark : {false, true}) {
        const ThemeData theme = dark ? AppTheme::dark(settings) : AppTheme::light(settings);
        // Set before any widget of this pass is built, so the page is constructed under the right
        // theme. The theme is global and stays active after the loop.
        AppTheme::setActive(theme);
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            ServiceContainer services;
            // Declared before window, like the other fakes, because the page belongs to window and
            // must go before the objects it was given.
            UserAccessProfile profile;
            profile.userId = QStringLiteral("u-admin");
            profile.isAdmin = true;
            profile.status = AccountStatus::signedIn;
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
            PageDashboard dashboard;
            dashboard.answer = AdminDashboardSummary{{{QStringLiteral("suggestion_review"), 2},
                                                      {QStringLiteral("discuss_moderation"), 1},
                                                      {QStringLiteral("operations"), 3}}};
            services.addValue<AdminDashboardService>(entries::kAdminDashboardService, &dashboard);
            QWidget window;
            window.setPalette(theme.palette);
            window.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* page = new AdminScreen(services, &window);
            layout->addWidget(page);
            window.resize(size);
            window.show();
            // Waits for 2 + 1 + 3 = 6, so no picture is taken before the counts have arrived.
            QTRY_COMPARE(dashboardTotal(*page), QStringLiteral("6 open"));
            // For example, the first pass writes admin-page-1280x720-light.png. Two themes, two
            // sizes and three views make twelve images.
            const QString suffix = QStringLiteral("-%1x%2-%3").arg(size.width()).arg(size.height())
                                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // Runs the event loop for a moment so that pending layout and painting settle before
            // the grab; the later waits do the same after each change.
            QTest::qWait(250);
            window.grab().save(QDir(folder).filePath(QStringLiteral("admin-page") + suffix + QStringLiteral(".png")));
            page->findChild<QToolButton*>(QStringLiteral("admin.searchToggle"))->click();
            page->searchField()->setText(QStringLiteral("forum"));
            QTest::qWait(400);
            window.grab().save(QDir(folder).filePath(QStringLiteral("admin-search") + suffix + QStringLiteral(".png")));
            // Closes the search again, so the last picture shows the users section without the
            // search field open.
            page->toggleSearch();
            page->openSectionById(QStringLiteral("users"));
            QTest::qWait(400);
            window.grab().save(QDir(folder).filePath(QStringLiteral("admin-users") + suffix + QStringLiteral(".png")));
        }
    }
}

ZYV_TEST_MAIN(TestAdminScreen)
#include "tst_admin_screen.moc"
