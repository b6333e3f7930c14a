/*
 * Exercises the admin user-support section with its repair and export dialogs in a harness window,
 * against an account service that answers from plain fields. A test first sets those fields, then
 * calls show() to build the page, waits for the two account rows and picks an account by click or
 * through select(). The detail view that appears then leads to the dialogs. Service answers arrive
 * through coroutines, so results are mostly polled with QTRY macros, while a plain check right
 * after an action demands that the effect is immediate. The fake also records searches and repair
 * attempts, which lets tests check what was asked for as well as what is shown.
 */
#include "core/admin/admin_account_service.h"
#include "features/admin/admin_components.h"
#include "features/admin/user_support_section.h"
#include "support/frame_harness.h"
#include "support/test_home.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;

namespace {

// An empty id or username leaves that profile field at its default, which is how the tests get
// accounts lacking one. Both pointers are dereferenced at once, so pass "" and not null.
AdminAccountSummary account(const char* id, const char* username, const char* name)
{
    AdminAccountSummary a;
    if (*id)
        a.profile.userId = QString::fromLatin1(id);
    if (*username)
        a.profile.username = QString::fromLatin1(username);
    a.profile.displayName = QString::fromLatin1(name);
    a.profile.status = AccountStatus::flagged;
    a.gameScoreCount = 4;
    a.lessonProgressCount = 2;
    return a;
}

// The support routes of the admin account service, answered from fields the test sets.
class SupportAccounts final : public AdminAccountService {
public:
    std::vector<AdminAccountSummary> list;
    // Limit and query of each accounts() call, in call order.
    std::vector<std::pair<int, QString>> searches;
    AdminUserSupportDetail detail;
    AdminUserDataRepairPreview preview;
    AdminUserDataRepairApplyResponse applied;
    // Read on each apply call, so a test can flip it between two clicks to get a failure followed
    // by a success.
    bool applyFails = false;
    int applies = 0;
    AdminUserDataExport exported;

    // Returns the whole list whatever the query is; tests look at the recorded query, not at
    // filtered rows.
    QCoro::Task<AdminAccountListResult> accounts(int limit, QString query) override
    {
        searches.emplace_back(limit, query);
        co_return AdminAccountListResult{list, static_cast<int64_t>(list.size())};
    }
    QCoro::Task<UserAccessProfile> createAccount(AdminAccountCreateDraft) override { co_return UserAccessProfile{}; }
    QCoro::Task<AdminAccountSummary> updateAccount(AdminAccountUpdateDraft) override { co_return AdminAccountSummary{}; }
    QCoro::Task<> deleteAccount(QString) override { co_return; }
    QCoro::Task<AdminAccountSummary> resetPassword(QString, QString) override { co_return AdminAccountSummary{}; }
    QCoro::Task<AdminUserSupportDetail> supportDetail(QString userId) override
    {
        // Works on a copy so that the requested id ends up in the answer without changing the
        // detail the test set up.
        AdminUserSupportDetail d = detail;
        d.account.profile.userId = userId;
        co_return d;
    }
    QCoro::Task<AdminUserDataRepairPreview> previewUserDataRepair(QString) override { co_return preview; }
    QCoro::Task<AdminUserDataRepairApplyResponse> applyUserDataRepair(QString) override
    {
        // Counted before the possible throw, so failed attempts are included.
        ++applies;
        if (applyFails)
            throw UserFacingError(QStringLiteral("Server busy."));
        co_return applied;
    }
    QCoro::Task<AdminUserDataExport> exportUserData(QString) override { co_return exported; }
};

// Member order matters: the harness is given a pointer to accounts, and as the later member it is
// destroyed first. The section is a raw pointer parented to the harness page and stays null until
// show() has run.
struct SupportFixture {
    test::TestHome home;
    SupportAccounts accounts;
    std::unique_ptr<test::FrameHarness> harness;
    AdminUserSupportSection* section = nullptr;

    SupportFixture()
    {
        // The first account has a padded display name to be trimmed; the second has neither
        // username nor name, so its row must use fallbacks.
        accounts.list = {account("u1", "ruth_k", " Ruth "), account("u2", "", "")};
        for (int i = 0; i < 10; ++i)
            accounts.detail.conflicts.issues.push_back(
                {QStringLiteral("error"), QStringLiteral("bookmarks"), std::nullopt, i, QStringLiteral("issue %1").arg(i)});
        // The counts are separate fields, so a change to the loop above needs the same change
        // here.
        accounts.detail.conflicts.issueCount = 10;
        accounts.detail.conflicts.blockingIssueCount = 1;
    }
    // Kept apart from the constructor so that a test can change the service answers before the
    // section loads them. Call it before rows(), topDialog() or waitForDialog(), which use what it
    // creates.
    void show()
    {
        harness = std::make_unique<test::FrameHarness>(
            [this](ServiceContainer& services) {
                services.addValue<AdminAccountService>(entries::kAdminAccountService, &accounts);
            },
            QSize(1000, 760), true);
        // The push has to come first, because the layout and the section are both placed on
        // harness->top().
        harness->push(QStringLiteral("admin"));
        auto* layout = new QVBoxLayout(harness->top());
        section = new AdminUserSupportSection(harness->services, harness->top());
        layout->addWidget(section);
        layout->addStretch(1);
    }
    // Looks the rows up afresh on each call and gives an empty list while the parent does not
    // exist, so it can be polled during loading.
    QList<AdminStatusLine*> rows(const char* parentName) const
    {
        auto* parent = section->findChild<QWidget*>(QString::fromLatin1(parentName));
        return parent ? parent->findChildren<AdminStatusLine*>() : QList<AdminStatusLine*>{};
    }
    // Null when the top route is not a dialog, which lets the tests use it both to wait for
    // opening and to confirm closing.
    QWidget* topDialog() const
    {
        const Route* top = harness->navigator().top();
        return top && top->kind() == RouteKind::dialog ? top->content() : nullptr;
    }
    QWidget* waitForDialog() const
    {
        return QTest::qWaitFor([this] { return topDialog() != nullptr; }, 5000) ? topDialog() : nullptr;
    }
};

QString titleOf(const AdminStatusLine* line)
{
    return line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text();
}

} // namespace

class TestUserSupportSection : public QObject {
    Q_OBJECT
private slots:
    void accountsAndDetail();
    void repairPreview_data();
    void repairPreview();
    void exportCopiesTheJson();
    void withoutUserId();
};

void TestUserSupportSection::accountsAndDetail()
{
    SupportFixture f;
    f.show();
    QTRY_COMPARE(f.rows("admin.support.accounts").size(), 2);
    QCOMPARE(f.accounts.searches.front(), (std::pair<int, QString>{20, QString()}));
    // These pointers are used again after the click below, so selecting a row must update the rows
    // in place and not rebuild them.
    const auto accountRows = f.rows("admin.support.accounts");
    // Laid out in the page: subtitles are cut to the width they are given.
    QTRY_VERIFY(accountRows[0]->findChild<QLabel*>(QStringLiteral("admin.statusLine.subtitle"))->width() > 400);
    QCOMPARE(titleOf(accountRows[0]), QStringLiteral("Ruth"));
    QCOMPARE(accountRows[0]->subtitleShown(), QStringLiteral("ruth_k - Restricted - 4 scores - 2 lessons"));
    QCOMPARE(titleOf(accountRows[1]), QStringLiteral("Anonymous"));
    QVERIFY(accountRows[1]->subtitleShown().startsWith(QStringLiteral("u2 - ")));   // no username: the id

    QTest::mouseClick(accountRows[0], Qt::LeftButton);
    QTRY_VERIFY(f.section->findChild<AdminUserSupportDetailView*>());
    QVERIFY(accountRows[0]->isSelected() && !accountRows[1]->isSelected());
    auto* detail = f.section->findChild<AdminUserSupportDetailView*>();
    QStringList chips;
    for (auto* value : detail->findChildren<QLabel*>(QStringLiteral("admin.metricChip.value")))
        chips << value->text();
    QCOMPARE(chips.size(), 10);
    QCOMPARE(chips[8], QStringLiteral("10"));   // every issue counted, eight listed
    int issues = 0;
    // The title prefix keeps other status lines in the detail view out of the count.
    for (auto* line : detail->findChildren<AdminStatusLine*>())
        issues += titleOf(line).startsWith(QStringLiteral("issue ")) ? 1 : 0;
    QCOMPARE(issues, 8);
    QStringList empty;
    for (auto* line : detail->findChildren<QLabel*>(QStringLiteral("admin.emptyLine")))
        empty << line->text();
    QVERIFY(empty.contains(QStringLiteral("No recent game scores.")));
    QVERIFY(empty.contains(QStringLiteral("No structured support audit records.")));

    // A new search drops the selection and its detail.
    f.section->searchField()->setText(QStringLiteral(" ruth "));
    QTest::keyClick(f.section->searchField(), Qt::Key_Return);
    // Checked without polling: the old detail must be gone as soon as Return is handled, not when
    // the new results arrive.
    QVERIFY(!f.section->findChild<AdminUserSupportDetailView*>());
    QTRY_COMPARE(f.accounts.searches.size(), size_t(2));
    QCOMPARE(f.accounts.searches.back().second, QStringLiteral(" ruth "));   // the service trims
}

// Apply is offered only where the preview is repairable and has at least one action: "manual
// review" fails the first condition, "no actions" the second. "nothing to do" has one action, yet
// its message follows the service's answer, where applied is false.
void TestUserSupportSection::repairPreview_data()
{
    QTest::addColumn<bool>("repairable");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("offersApply");
    QTest::addColumn<QString>("snack");
    QTest::newRow("repaired") << true << 2 << true << true << QStringLiteral("User-data repair applied: audit-7");
    QTest::newRow("nothing to do") << true << 1 << false << true << QStringLiteral("No repair actions were needed.");
    QTest::newRow("manual review") << false << 2 << false << false << QString();
    QTest::newRow("no actions") << true << 0 << false << false << QString();
}

void TestUserSupportSection::repairPreview()
{
    QFETCH(bool, repairable);
    QFETCH(int, actions);
    QFETCH(bool, applied);
    QFETCH(bool, offersApply);
    QFETCH(QString, snack);
    SupportFixture f;
    f.accounts.preview.repairable = repairable;
    f.accounts.preview.actionCount = actions;
    f.accounts.preview.repairedTableCounts = {{QStringLiteral("bookmarks"), 3}};   // no current counts: no chips
    f.accounts.applied = {applied, QStringLiteral("audit-7")};
    f.show();
    QTRY_COMPARE(f.rows("admin.support.accounts").size(), 2);
    // Selects directly; the path through a mouse click is covered by accountsAndDetail().
    f.section->select(f.accounts.list[0]);
    QTRY_VERIFY(f.section->findChild<AdminUserSupportDetailView*>());
    f.section->findChild<QPushButton*>(QStringLiteral("admin.support.repair"))->click();
    QWidget* dialog = f.waitForDialog();
    QVERIFY(qobject_cast<UserDataRepairDialog*>(dialog));
    QCOMPARE(dialog->findChildren<QLabel*>(QStringLiteral("admin.support.chip")).size(), 2);
    auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("admin.repair.apply"));
    // When a repair is not offered the button is absent, not just disabled, and those rows of the
    // table end here.
    QCOMPARE(apply != nullptr, offersApply);
    if (!apply)
        return;
    f.accounts.applyFails = true;
    apply->click();
    QTRY_COMPARE(f.harness->snackText(), QStringLiteral("Could not apply user-data repair: Server busy."));
    QCOMPARE(f.topDialog(), dialog);   // still open for another try
    f.accounts.applyFails = false;
    apply->click();
    // The second attempt closes the dialog whether or not the service reports a change; only the
    // message differs.
    QTRY_COMPARE(f.harness->snackText(), snack);
    QTRY_VERIFY(!f.topDialog());
    QCOMPARE(f.accounts.applies, 2);
}

void TestUserSupportSection::exportCopiesTheJson()
{
    SupportFixture f;
    f.accounts.exported.tableCounts = {{QStringLiteral("bookmarks"), 2}};
    f.accounts.exported.document = json::parse(R"({"bookmarks":[{"verse":"51:0"}]})");
    f.show();
    QTRY_COMPARE(f.rows("admin.support.accounts").size(), 2);
    f.section->select(f.accounts.list[0]);
    QTRY_VERIFY(f.section->findChild<AdminUserSupportDetailView*>());
    f.section->findChild<QPushButton*>(QStringLiteral("admin.support.export"))->click();
    QWidget* dialog = f.waitForDialog();
    QVERIFY(qobject_cast<UserDataExportDialog*>(dialog));
    // The JSON is indented by two spaces and has no newline at the end; the text box and the
    // clipboard must both match it exactly.
    const QString expected = QStringLiteral("{\n  \"bookmarks\": [\n    {\n      \"verse\": \"51:0\"\n    }\n  ]\n}");
    QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("admin.export.json"))->toPlainText(), expected);
    // Has to run before the copy click, since copying closes the dialog.
    test::saveThemeShots(*f.harness, QStringLiteral("admin-user-export"), [] {});
    dialog->findChild<QPushButton*>(QStringLiteral("admin.export.copy"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QTRY_COMPARE(f.harness->snackText(), QStringLiteral("User-data JSON copied."));
    QTRY_VERIFY(!f.topDialog());
    // An export with no document set still yields a valid empty object, not an empty text.
    AdminUserDataExport bare;
    QCOMPARE(supportExportText(bare), QStringLiteral("{}"));
}

void TestUserSupportSection::withoutUserId()
{
    SupportFixture f;
    f.show();
    AdminUserSupportDetail detail;   // an account without a user id
    // Built directly, because the section ignores an account without a user id and would not open
    // this view.
    auto* view = new AdminUserSupportDetailView(f.harness->services, detail, f.harness->top());
    view->showUserDataRepairPreview();
    QCOMPARE(f.harness->snackText(), QStringLiteral("Cannot preview repair without user id."));
    view->showUserDataExport();
    // The earlier message may still be showing, so this one is polled for up to three seconds.
    QTRY_COMPARE_WITH_TIMEOUT(f.harness->snackText(), QStringLiteral("Cannot export user data without user id."), 3000);
    f.section->select(account("", "x", "y"));   // ignored
    QVERIFY(!f.section->findChild<AdminUserSupportDetailView*>());
}

ZYV_TEST_MAIN(TestUserSupportSection)
#include "tst_user_support_section.moc"
