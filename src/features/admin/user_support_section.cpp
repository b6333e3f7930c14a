/*
 * Lets an admin search accounts, open one account's support detail, and from there view its
 * user-data export or preview and apply a repair. A search fills the account list, clicking a row
 * loads the detail below it, and the detail's buttons open the two dialogs. Requests go to the
 * account service in spawned coroutines that hold their widget through a QPointer and test it
 * after the await, since the widget can be deleted meanwhile. Two counters, one for searches and
 * one for details, make the section drop answers that a newer request has overtaken.
 */
#include "features/admin/user_support_section.h"

#include "core/admin/admin_account_service.h"
#include "features/admin/admin_accounts.h"
#include "features/admin/admin_components.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The most accounts one search asks for. The section has no paging, so an account beyond these is
// reached by a narrower query.
constexpr int kSupportAccountLimit = 20;
constexpr int kSupportListHeight = 190;
// Caps the conflict rows in the detail view only; the "Sync issues" chip still shows the full
// count.
constexpr int kShownConflictIssues = 8;
constexpr int kRepairDialogWidth = 720;
constexpr int kExportDialogWidth = 760;

// The service is looked up at each use and can be null, so callers test the result before starting
// a request.
AdminAccountService* supportAccounts(ServiceContainer& services)
{
    return services.find<AdminAccountService>();
}

// Empty parts are kept: "a", "" and "b" would give two separators in a row. Callers that work from
// optional fields therefore leave out the missing ones before joining.
QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" - "));
}

// Returns an empty row whose flow layout moves chips that don't fit to the next line. The chip
// helpers add through row->layout(), so they need a widget that already has a layout, such as this
// one.
QWidget* chipRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 2, 0, 2);
    return row;
}

void addChip(QWidget* row, const QString& icon, const QString& label, const QString& value)
{
    row->layout()->addWidget(new AdminMetricChip(icon, label, value, row));
}

// A box of text chips ("reader_notes: 4 -> 2") in a flowing row.
void addTextChip(QWidget* row, const QString& text)
{
    auto* chip = new AdminTintedBox(AdminTintedBox::Tint::tinted, row);
    auto* inside = new QHBoxLayout(chip);
    inside->setContentsMargins(10, 4, 10, 4);
    auto* label = adminPlainText(text, chip);
    // The flow layout wraps whole chips, so the text inside a chip stays on one line.
    label->setWordWrap(false);
    label->setObjectName(QStringLiteral("admin.support.chip"));
    inside->addWidget(label);
    row->layout()->addWidget(chip);
}

// An empty result means there is no usable id, whether the field is missing or holds only spaces;
// callers test for that before a request. List rows are tagged with this same trimmed form, which
// is what lets select() find its row by plain comparison.
QString userIdOf(const AdminAccountSummary& account)
{
    return account.profile.userId.value_or(QString()).trimmed();
}

} // namespace

// A display name of only spaces counts as missing, so a row or dialog heading is not left blank.
QString supportAccountName(const UserAccessProfile& profile)
{
    const QString name = profile.displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("Anonymous") : name;
}

// Falls back to the user id when the username is missing or blank. With username "ann", 3 scores
// and 5 lessons the line reads "ann", the status label, "3 scores", "5 lessons", separated by
// dashes.
QString supportAccountRowSubtitle(const AdminAccountSummary& account)
{
    const QString username = account.profile.username.value_or(QString()).trimmed();
    return joined({username.isEmpty() ? userIdOf(account) : username, adminAccountStatusLabel(account.profile.status),
                   QStringLiteral("%1 scores").arg(account.gameScoreCount),
                   QStringLiteral("%1 lessons").arg(account.lessonProgressCount)});
}

// Takes in only what the issue carries: table "notes" without a key and with count 4 gives "notes
// - 4 rows". A count of zero is left out, and an issue with none of the three gives an empty
// string.
QString supportConflictSubtitle(const AdminUserDataConflictIssue& issue)
{
    QStringList parts;
    if (issue.table)
        parts << *issue.table;
    if (issue.key)
        parts << *issue.key;
    if (issue.count > 0)
        parts << QStringLiteral("%1 rows").arg(issue.count);
    return joined(parts);
}

// The action comes first and is not optional; the rest is added when present. Action "dedupe" on
// table "notes" with 2 removed gives "dedupe - notes - 2 removed".
QString supportRepairActionSubtitle(const AdminUserDataRepairAction& action)
{
    QStringList parts{action.action};
    if (action.table)
        parts << *action.table;
    if (action.key)
        parts << *action.key;
    if (action.removedCount > 0)
        parts << QStringLiteral("%1 removed").arg(action.removedCount);
    return joined(parts);
}

// Indents the document by two spaces per level. The export dialog both shows and copies this text,
// so the fallback keeps valid JSON in both places.
QString supportExportText(const AdminUserDataExport& exported)
{
    const QString text = QString::fromStdString(exported.document.dump(2));
    return text.isEmpty() ? QStringLiteral("{}") : text;
}

// Builds the whole view once from the detail it is given. Nothing here updates it later: the
// section replaces the view with a new one when another detail arrives. The stored copy is kept
// because both buttons read the user id from it when clicked.
AdminUserSupportDetailView::AdminUserSupportDetailView(ServiceContainer& services, AdminUserSupportDetail detail,
                                                       QWidget* parent)
    : QWidget(parent), m_services(services), m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("admin.support.detail"));
    // The parameter was moved from in the initializer list, so everything below has to read the
    // member.
    const AdminUserSupportDetail& d = m_detail;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* chips = chipRow(this);
    addChip(chips, QStringLiteral("devices"), QStringLiteral("Sessions"), QString::number(d.sync.sessionCount));
    // The second number is not a maximum: 12 scores across 3 different games show as "12 / 3".
    addChip(chips, QStringLiteral("sports_esports"), QStringLiteral("Games"),
            QStringLiteral("%1 / %2").arg(d.account.gameScoreCount).arg(d.account.distinctGameCount));
    addChip(chips, QStringLiteral("school"), QStringLiteral("Lessons"), QString::number(d.account.lessonProgressCount));
    addChip(chips, QStringLiteral("forum"), QStringLiteral("Discuss"),
            QStringLiteral("%1 topics / %2 replies").arg(d.forum.topicCount).arg(d.forum.replyCount));
    // Flagged topics and flagged posts are added up: 1 topic and 2 posts show as 3.
    addChip(chips, QStringLiteral("flag"), QStringLiteral("Flags"),
            QString::number(d.forum.flaggedTopicCount + d.forum.flaggedPostCount));
    addChip(chips, QStringLiteral("bookmark"), QStringLiteral("Bookmarks"), QString::number(d.userData.bookmarkCount));
    addChip(chips, QStringLiteral("note"), QStringLiteral("Word notes"), QString::number(d.userData.wordNoteCount));
    addChip(chips, QStringLiteral("rate_review"), QStringLiteral("Suggestions"),
            QStringLiteral("%1 open / %2 total").arg(d.suggestions.submittedCount).arg(d.suggestions.totalCount));
    // The icon depends on blocking issues alone while the number counts all issues. Five issues
    // with none blocking show 5 with the plain icon; a single blocking one switches it to the
    // error icon.
    addChip(chips, d.conflicts.blockingIssueCount >= 1 ? QStringLiteral("error") : QStringLiteral("rule"),
            QStringLiteral("Sync issues"), QString::number(d.conflicts.issueCount));
    addChip(chips, QStringLiteral("history"), QStringLiteral("Audit"), QString::number(d.audit.totalCount));
    column->addWidget(chips);

    auto* actions = new QHBoxLayout;
    auto* exportButton = new AppButton(QStringLiteral("View user-data export"), QStringLiteral("download"),
                                       AppButton::Style::outlined, this);
    exportButton->setObjectName(QStringLiteral("admin.support.export"));
    auto* repairButton =
        new AppButton(QStringLiteral("Preview repair"), QStringLiteral("build"), AppButton::Style::outlined, this);
    repairButton->setObjectName(QStringLiteral("admin.support.repair"));
    connect(exportButton, &QPushButton::clicked, this, &AdminUserSupportDetailView::showUserDataExport);
    connect(repairButton, &QPushButton::clicked, this, &AdminUserSupportDetailView::showUserDataRepairPreview);
    actions->addWidget(exportButton);
    actions->addWidget(repairButton);
    actions->addStretch(1);
    column->addLayout(actions);

    // These helpers capture locals by reference, so they work only while the constructor runs and
    // must not be handed to a signal or a coroutine. They append to the column, which makes the
    // order of calls below the order on screen.
    const auto heading = [&](const QString& text) {
        column->addSpacing(4);
        column->addWidget(adminSubheading(text, this));
    };
    // The empty argument is where the account list passes its click handler, so the rows of this
    // view have no action.
    const auto row = [&](const QString& icon, const QString& title, const QString& subtitle, bool ok) {
        column->addWidget(new AdminStatusLine(icon, title, subtitle, ok, {}, this));
    };
    // A missing time marks the line as not ok and gives it the clock icon; the date label is still
    // asked for its text.
    const auto recency = [&](const QString& title, const std::optional<UtcTime>& time) {
        row(time ? QStringLiteral("check_circle") : QStringLiteral("schedule"), title, optionalDateLabel(time),
            time.has_value());
    };
    heading(QStringLiteral("Sync recency"));
    recency(QStringLiteral("Latest session"), d.sync.latestSessionAt);
    recency(QStringLiteral("Latest game score sync"), d.sync.latestGameScoreSyncAt);
    recency(QStringLiteral("Latest lesson progress sync"), d.sync.latestLessonProgressSyncAt);
    recency(QStringLiteral("User data document"), d.sync.userDataDocumentUpdatedAt);
    recency(QStringLiteral("Latest bookmark"), d.userData.latestBookmarkAt);
    recency(QStringLiteral("Latest word note"), d.userData.latestWordNoteAt);
    // One of the two dates is enough. A suggestion that was submitted but not yet reviewed counts
    // as activity, and the subtitle shows both dates so the missing one can be seen.
    const bool suggestionActivity = d.suggestions.latestSubmittedAt || d.suggestions.latestReviewedAt;
    row(suggestionActivity ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
        QStringLiteral("Latest server suggestion activity"),
        optionalDateLabel(d.suggestions.latestSubmittedAt) + QStringLiteral(" submitted / ") +
            optionalDateLabel(d.suggestions.latestReviewedAt) + QStringLiteral(" reviewed"),
        suggestionActivity);

    heading(QStringLiteral("Sync conflict inspection"));
    if (d.conflicts.issues.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No merge-key or document-shape issues found."), this));
    // Takes issues in the order received, without sorting by severity. With 11 issues the first 8
    // get a row.
    for (size_t i = 0; i < d.conflicts.issues.size() && i < kShownConflictIssues; ++i) {
        const auto& issue = d.conflicts.issues[i];
        // Only the exact text "error" is treated as an error. Any other severity, including one
        // this code doesn't know, shows as a warning and is passed on as ok.
        const bool error = issue.severity == QLatin1String("error");
        row(error ? QStringLiteral("error") : QStringLiteral("warning"), issue.message, supportConflictSubtitle(issue),
            !error);
    }

    heading(QStringLiteral("Recent support audit"));
    if (d.audit.recent.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No structured support audit records."), this));
    for (const auto& record : d.audit.recent) {
        // The date and the audit id are both added without a test; only the summary is skipped
        // when empty.
        QStringList parts{optionalDateLabel(record.timestamp)};
        if (!record.summary.isEmpty())
            parts << record.summary;
        parts << record.auditId;
        row(QStringLiteral("history"), labelForId(record.action), joined(parts), true);
    }

    heading(QStringLiteral("Recent game scores"));
    if (d.recentGameScores.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No recent game scores."), this));
    for (const auto& score : d.recentGameScores)
        row(QStringLiteral("sports_esports"), QStringLiteral("%1 - %2 pts").arg(score.gameId).arg(score.score),
            QStringLiteral("%1/%2 correct - ").arg(score.correctCount).arg(score.totalCount) +
                optionalDateLabel(score.playedAt),
            true);

    heading(QStringLiteral("Recent lesson progress"));
    if (d.recentLessonProgress.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No recent lesson progress."), this));
    for (const auto& lesson : d.recentLessonProgress)
        row(QStringLiteral("school"), lesson.lessonId,
            joined({lesson.courseId, labelForId(lesson.status), optionalDateLabel(lesson.updatedAt)}), true);
}

// Asks the service what a repair would change and shows the answer in a dialog. This step only
// requests a preview; the change itself is requested from the dialog's apply button.
void AdminUserSupportDetailView::showUserDataRepairPreview()
{
    const QString userId = userIdOf(m_detail.account);
    if (userId.isEmpty()) {
        SnackBarHost::show(this, QStringLiteral("Cannot preview repair without user id."));
        return;
    }
    auto* accounts = supportAccounts(m_services);
    if (!accounts)
        return;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the temporary lambda object, which
    // is gone once this statement ends, while the coroutine may still be waiting.
    spawn([](QPointer<AdminUserSupportDetailView> self, AdminAccountService* accounts, QString userId) -> QCoro::Task<> {
        // An empty optional after the try block means the request failed. The catch only stores
        // the text, because the widget may no longer exist and has to be tested before anything is
        // shown.
        std::optional<AdminUserDataRepairPreview> preview;
        QString failure;
        try {
            preview = co_await accounts->previewUserDataRepair(userId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // The section deletes this view when a new search starts or another detail arrives, so a
        // late preview is dropped without a message.
        if (!self)
            co_return;
        if (!preview) {
            SnackBarHost::show(self, QStringLiteral("Could not preview user-data repair: ") + failure);
            co_return;
        }
        // The user id goes along separately because the dialog keeps it for the apply request; the
        // preview is only read while the dialog is built.
        auto* dialog = new UserDataRepairDialog(self->m_services, std::move(*preview), userId);
        // The dialog knows nothing of the route and just emits closeRequested, which is tied here
        // to the route's close function. With the dialog as context object, the connection ends
        // when the dialog is destroyed.
        co_await runDialogRoute(self, dialog, QStringLiteral("adminUserDataRepair"), [dialog](auto close) {
            QObject::connect(dialog, &UserDataRepairDialog::closeRequested, dialog, [close] { close(QVariant()); });
        });
    }(this, accounts, userId), "admin repair preview");
}

// Follows the same path as the repair preview: test the id, await the service, then test the view
// before showing a failure or the dialog.
void AdminUserSupportDetailView::showUserDataExport()
{
    const QString userId = userIdOf(m_detail.account);
    if (userId.isEmpty()) {
        SnackBarHost::show(this, QStringLiteral("Cannot export user data without user id."));
        return;
    }
    auto* accounts = supportAccounts(m_services);
    if (!accounts)
        return;
    spawn([](QPointer<AdminUserSupportDetailView> self, AdminAccountService* accounts, QString userId) -> QCoro::Task<> {
        std::optional<AdminUserDataExport> exported;
        QString failure;
        try {
            exported = co_await accounts->exportUserData(userId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self)
            co_return;
        if (!exported) {
            SnackBarHost::show(self, QStringLiteral("Could not export user data: ") + failure);
            co_return;
        }
        // The dialog turns the export into text in its constructor and keeps no reference to it.
        auto* dialog = new UserDataExportDialog(*exported);
        co_await runDialogRoute(self, dialog, QStringLiteral("adminUserDataExport"), [dialog](auto close) {
            QObject::connect(dialog, &UserDataExportDialog::closeRequested, dialog, [close] { close(QVariant()); });
        });
    }(this, accounts, userId), "admin user-data export");
}

// Shows what the repair would do and offers to apply it. Content goes into the scrolling body,
// while the buttons go into the outer layout so that they don't scroll away with a long list of
// actions.
UserDataRepairDialog::UserDataRepairDialog(ServiceContainer& services, AdminUserDataRepairPreview preview,
                                           QString userId, QWidget* parent)
    : QFrame(parent), m_services(services), m_userId(std::move(userId))
{
    auto* layout = dialogFrame(this, QStringLiteral("adminUserDataRepairDialog"), QStringLiteral("User-data repair preview"));
    QVBoxLayout* body = adminScrollingDialogBody(this, layout, kRepairDialogWidth);
    body->addWidget(adminSubheading(supportAccountName(preview.account.profile), this));
    body->addWidget(adminPlainText(QStringLiteral("Generated: ") + optionalDateLabel(preview.generatedAt), this));
    body->addWidget(adminPlainText(QStringLiteral("Document updated: ") + optionalDateLabel(preview.documentUpdatedAt), this));
    auto* chips = chipRow(this);
    addTextChip(chips, QStringLiteral("%1 action(s)").arg(preview.actionCount));
    addTextChip(chips, preview.repairable ? QStringLiteral("Repairable") : QStringLiteral("Manual review"));
    body->addWidget(chips);
    if (!preview.currentTableCounts.empty()) {
        body->addWidget(adminSubheading(QStringLiteral("Table counts after preview"), this));
        auto* tables = chipRow(this);
        // The repaired counts decide which tables are listed, and a table without a current count
        // starts from 0. Current notes 4 with repaired notes 2 and marks 1 gives "notes: 4 -> 2"
        // and "marks: 0 -> 1".
        for (const auto& [table, repaired] : preview.repairedTableCounts) {
            const auto current = preview.currentTableCounts.find(table);
            addTextChip(tables, QStringLiteral("%1: %2 -> %3")
                                    .arg(table)
                                    .arg(current == preview.currentTableCounts.end() ? 0 : current->second)
                                    .arg(repaired));
        }
        body->addWidget(tables);
    }
    if (preview.actions.empty())
        body->addWidget(adminEmptyLine(QStringLiteral("No repair actions would be needed."), this));
    for (const auto& action : preview.actions)
        body->addWidget(new AdminStatusLine(QStringLiteral("build"), action.message, supportRepairActionSubtitle(action),
                                            true, {}, this));
    // Takes up spare height so a short list stays at the top.
    body->addStretch(1);
    auto* close = dialogActionButton(QStringLiteral("Close"), this, false, QStringLiteral("admin.repair.close"));
    connect(close, &QPushButton::clicked, this, &UserDataRepairDialog::closeRequested);
    // Both conditions are needed: a repairable document with 0 actions has nothing to apply, and
    // one that needs manual review must not offer the button even if it lists actions.
    if (preview.repairable && preview.actionCount > 0) {
        auto* apply = new AppButton(QStringLiteral("Apply repair"), QStringLiteral("build"), AppButton::Style::filled, this);
        apply->setObjectName(QStringLiteral("admin.repair.apply"));
        connect(apply, &QPushButton::clicked, this, &UserDataRepairDialog::applyRepair);
        layout->addLayout(dialogActionRow({close, apply}));
    } else {
        layout->addLayout(dialogActionRow({close}));
    }
}

// Sends the user id alone, not the actions listed in the dialog. A failed request leaves the
// dialog open, and an answer of either kind closes it.
void UserDataRepairDialog::applyRepair()
{
    auto* accounts = supportAccounts(m_services);
    if (m_applying || !accounts)
        return;
    // Set before the coroutine starts, because the button stays enabled while the request runs and
    // a second click would otherwise send a second repair.
    m_applying = true;
    spawn([](QPointer<UserDataRepairDialog> self, AdminAccountService* accounts, QString userId) -> QCoro::Task<> {
        std::optional<AdminUserDataRepairApplyResponse> answer;
        QString failure;
        try {
            answer = co_await accounts->applyUserDataRepair(userId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self)
            co_return;   // the dialog closed meanwhile
        // Cleared ahead of the failure branch; otherwise one failed attempt would block the button
        // for as long as the dialog is open.
        self->m_applying = false;
        if (!answer) {
            // The dialog stays, so the repair can be tried again.
            SnackBarHost::show(self, QStringLiteral("Could not apply user-data repair: ") + failure);
            co_return;
        }
        // An answer with applied false is not a failure: it reports that there was nothing to do,
        // and the dialog closes as it does after a repair.
        const QString message = answer->applied ? QStringLiteral("User-data repair applied: ") + answer->auditId
                                                : QStringLiteral("No repair actions were needed.");
        // The message needs the dialog as its widget, so it is shown before closing is requested.
        // Closing can destroy the dialog, so nothing after the signal may use self.
        SnackBarHost::show(self, message);
        emit self->closeRequested();
    }(this, accounts, m_userId), "admin repair apply");
}

// The JSON text is produced once and kept, so the editor and the copy button work from the same
// string.
UserDataExportDialog::UserDataExportDialog(const AdminUserDataExport& exported, QWidget* parent)
    : QFrame(parent), m_text(supportExportText(exported))
{
    auto* layout = dialogFrame(this, QStringLiteral("adminUserDataExportDialog"), QStringLiteral("User-data export"));
    QVBoxLayout* body = adminScrollingDialogBody(this, layout, kExportDialogWidth);
    body->addWidget(adminSubheading(supportAccountName(exported.account.profile), this));
    body->addWidget(adminPlainText(QStringLiteral("Exported: ") + optionalDateLabel(exported.exportedAt), this));
    body->addWidget(adminPlainText(QStringLiteral("Document updated: ") + optionalDateLabel(exported.documentUpdatedAt), this));
    if (!exported.tableCounts.empty()) {
        auto* tables = chipRow(this);
        for (const auto& [table, count] : exported.tableCounts)
            addTextChip(tables, QStringLiteral("%1: %2").arg(table).arg(count));
        body->addWidget(tables);
    }
    // A plain-text editor lays out a large export in a fraction of a label's time.
    auto* json = new QPlainTextEdit(this);
    json->setObjectName(QStringLiteral("admin.export.json"));
    json->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, which keeps the indentation readable.
    json->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales the system's fixed font to nine tenths: 10 points become 9.
    mono.setPointSizeF(mono.pointSizeF() * 0.9);
    json->setFont(mono);
    json->setMinimumHeight(300);
    json->setPlainText(m_text);
    // The editor is the item with a stretch factor, so it takes the spare height above its minimum
    // of 300.
    body->addWidget(json, 1);
    auto* close = dialogActionButton(QStringLiteral("Close"), this, false, QStringLiteral("admin.export.close"));
    auto* copy = new AppButton(QStringLiteral("Copy JSON"), QStringLiteral("content_copy"), AppButton::Style::filled, this);
    copy->setObjectName(QStringLiteral("admin.export.copy"));
    layout->addLayout(dialogActionRow({close, copy}));
    connect(close, &QPushButton::clicked, this, &UserDataExportDialog::closeRequested);
    connect(copy, &QPushButton::clicked, this, &UserDataExportDialog::copyJson);
}

// Copies the stored string instead of reading the editor back. As in the repair dialog, the
// message comes before the close request because it needs this widget.
void UserDataExportDialog::copyJson()
{
    QGuiApplication::clipboard()->setText(m_text);
    SnackBarHost::show(this, QStringLiteral("User-data JSON copied."));
    emit closeRequested();
}

// Sets up the search row and two empty hosts, then starts a first search at once, so the panel
// opens with accounts for an empty query.
AdminUserSupportSection::AdminUserSupportSection(ServiceContainer& services, QWidget* parent)
    : AdminRefreshablePanel(QStringLiteral("admin.userSupport"), QStringLiteral("headset_mic"),
                            QStringLiteral("User Support"), QStringLiteral("Refresh user support"), parent),
      m_services(services)
{
    QVBoxLayout* column = body();
    // The notice says what the section does: repairs are previewed, then applied.
    column->addWidget(new AdminNotice(QStringLiteral("Read-only support detail for account state, sync recency, game "
                                                     "scores, lesson progress, and Discuss activity. Repairs are "
                                                     "previewed before they are applied.")));
    auto* searchRow = new QHBoxLayout;
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("admin.support.search"));
    m_searchField->setPlaceholderText(QStringLiteral("Search account"));
    searchRow->addWidget(m_searchField, 1);
    auto* searchButton = new AppButton(QStringLiteral("Search"), QStringLiteral("search"), AppButton::Style::filled);
    searchButton->setObjectName(QStringLiteral("admin.support.searchButton"));
    searchRow->addWidget(searchButton);
    column->addLayout(searchRow);
    // The list and the detail have separate hosts, so one can be replaced while the other stays as
    // it is.
    m_accountsHost = new QVBoxLayout;
    column->addLayout(m_accountsHost);
    m_detailHost = new QVBoxLayout;
    column->addLayout(m_detailHost);
    connect(m_searchField, &QLineEdit::returnPressed, this, &AdminUserSupportSection::search);
    connect(searchButton, &QPushButton::clicked, this, &AdminUserSupportSection::search);
    // Has to come last: search() reads the search field and puts widgets into both hosts.
    search();
}

// Replaces whatever the list area holds, be it a loading line, an error, an empty line or the
// list. The content must not be null, unlike in showDetail().
void AdminUserSupportSection::showAccounts(QWidget* content)
{
    delete m_accounts;
    m_accounts = content;
    m_accountsHost->addWidget(content);
}

// Null is allowed and just clears the area, which is how search() removes the detail of the former
// selection.
void AdminUserSupportSection::showDetail(QWidget* content)
{
    delete m_detail;
    m_detail = content;
    if (content)
        m_detailHost->addWidget(content);
}

// Starts over with the text now in the field: the selection and its detail go at once, while a
// list already on screen stays until the new answer arrives.
void AdminUserSupportSection::search()
{
    // Each search takes the next number and the coroutine keeps its own. If search 3 starts while
    // 2 is waiting, the answer to 2 finds 3 in the member and is dropped, whichever arrives first.
    const int generation = ++m_searchGeneration;
    ++m_detailGeneration;   // a detail still loading is dropped with the selection
    m_selected.reset();
    m_hasDetail = false;
    showDetail(nullptr);
    // The loading line is for the first load and for a search after a failed one; in other cases
    // the old list stays up, which avoids a flicker.
    if (!m_hasAccountList)
        showAccounts(adminLoadingMessage());
    auto* accounts = supportAccounts(m_services);
    if (!accounts)
        return;
    spawn([](QPointer<AdminUserSupportSection> self, AdminAccountService* accounts, QString query,
             int generation) -> QCoro::Task<> {
        std::optional<AdminAccountListResult> result;
        QString failure;
        try {
            result = co_await accounts->accounts(kSupportAccountLimit, query);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // The pointer has to be tested first, since the second half reads a member through it.
        if (!self || generation != self->m_searchGeneration)
            co_return;
        // An answer without matches also counts as a list, so the next search leaves the "No
        // accounts" line up while it loads. Only a failure resets this.
        self->m_hasAccountList = result.has_value();
        if (!result) {
            self->showAccounts(new AdminErrorMessage(QStringLiteral("Could not load accounts: ") + failure, [self] {
                if (self)
                    self->search();
            }));
        } else if (result->accounts.empty()) {
            self->showAccounts(adminEmptyLine(QStringLiteral("No accounts match this search.")));
        } else {
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("admin.support.accounts"));
            // Lets the list take the width of the viewport instead of keeping its own size.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setMaximumHeight(kSupportListHeight);
            // The selector covers the scroll area, its viewport and the list widget inside, so the
            // panel's background shows through all three.
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            for (const AdminAccountSummary& account : result->accounts) {
                // The click handler holds its own copy of the account, because the result belongs
                // to the coroutine and is gone by the time a row is clicked.
                auto* row = new AdminStatusLine(
                    account.profile.isAdmin ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"),
                    supportAccountName(account.profile), supportAccountRowSubtitle(account), true,
                    [self, account] {
                        if (self)
                            self->select(account);
                    },
                    list);
                // select() finds the row to highlight by this property, so it has to hold the same
                // trimmed id that select() compares with.
                row->setProperty("userId", userIdOf(account));
                rows->addWidget(row);
            }
            // The rows are already in the list at this point, so its size hint covers them all.
            // Rows adding up to 120 pixels give a height of 120, and rows adding up to 240 are cut
            // to 190.
            scroll->setWidget(list);
            // As tall as its rows, up to the cap; beyond it the list scrolls.
            scroll->setFixedHeight(std::min(list->sizeHint().height(), kSupportListHeight));
            self->showAccounts(scroll);
        }
        // Sent for a list, an empty result and an error alike, but not for a search that was
        // overtaken.
        emit self->accountsShown();
    }(this, accounts, m_searchField->text(), generation), "admin support accounts");
}

// Highlights the account's row and loads its detail. Without a user id or a service it returns
// before changing anything, so the former selection and detail stay.
void AdminUserSupportSection::select(const AdminAccountSummary& account)
{
    const QString userId = userIdOf(account);
    auto* accounts = supportAccounts(m_services);
    if (userId.isEmpty() || !accounts)
        return;
    m_selected = account;
    // Goes through all rows so that the former one loses its highlight as the new one gains it. If
    // the area holds only a message, there are no rows to find.
    if (m_accounts)
        for (auto* row : m_accounts->findChildren<AdminStatusLine*>())
            row->setSelected(row->property("userId").toString() == userId);
    // search() raises this counter too, so a waiting detail is dropped both by a newer selection
    // and by a newer search.
    const int generation = ++m_detailGeneration;
    // A shown detail stays until the new one arrives; after an error the loading line shows.
    if (!m_hasDetail)
        showDetail(adminLoadingMessage());
    spawn([](QPointer<AdminUserSupportSection> self, AdminAccountService* accounts, QString userId,
             int generation) -> QCoro::Task<> {
        std::optional<AdminUserSupportDetail> detail;
        QString failure;
        try {
            detail = co_await accounts->supportDetail(userId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self || generation != self->m_detailGeneration)
            co_return;
        // After an error this is false, so the next selection replaces the message with the
        // loading line instead of leaving it up.
        self->m_hasDetail = detail.has_value();
        if (!detail) {
            self->showDetail(new AdminErrorMessage(QStringLiteral("Could not load support detail: ") + failure, [self] {
                if (self && self->m_selected)
                    self->select(*self->m_selected);
            }));
        } else {
            self->showDetail(new AdminUserSupportDetailView(self->m_services, std::move(*detail)));
        }
        // Sent after a detail or an error has been put in place; an overtaken request returns
        // earlier and sends nothing.
        emit self->detailShown();
    }(this, accounts, userId, generation), "admin support detail");
}

// Refreshing is a full search with the current text, so it also clears the selection and the open
// detail.
void AdminUserSupportSection::refresh()
{
    search();
}

} // namespace zyv

#include "moc_user_support_section.cpp"
