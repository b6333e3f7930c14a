/*
 * Lets an administrator create, search, edit and delete user accounts. Two panels and a dialog
 * drive the AdminAccountService, which they look up in the service container when an action
 * starts. Each request runs as a spawned coroutine that holds its widget by QPointer and tests it
 * after a wait, since the widget may have been closed in between. Changes that touch rights first
 * go through a confirmation dialog. A successful edit, password reset or deletion closes the
 * dialog with the result true, and that result makes the account list load again.
 */
#include "features/admin/admin_accounts.h"

#include "core/admin/admin_account_service.h"
#include "core/auth/remote_account_service.h"
#include "features/admin/admin_components.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "utils/compact_date.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// One request brings in the whole list; there is no paging, so a larger result has to be narrowed
// with the search field.
constexpr int kAdminAccountLimit = 100;

QString adminAccountName(const UserAccessProfile& profile)
{
    // A name made of spaces counts as missing: "  " gives "Anonymous".
    const QString name = profile.displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("Anonymous") : name;
}

QLabel* adminAccountsText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Account names and other entered texts pass through here. Without the plain format QLabel
    // would guess the format, and a name that looks like markup would be rendered instead of shown
    // as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The rule message's line under a field of the create form. Its room is kept while it is empty,
// and it is as wide as the longest message of `rules`, so that a message appearing moves no field.
QLabel* adminFieldError(QWidget* parent, const QStringList& rules)
{
    auto* label = adminAccountsText(QString(), parent);
    label->setObjectName(QStringLiteral("admin.create.ruleMessage"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::active().scheme.error.name()));
    // Undoes the wrapping set by adminAccountsText: the width reserved below is that of the
    // message on one line.
    label->setWordWrap(false);
    int widest = 0;
    for (const QString& rule : rules)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(rule));
    // The width leaves 4 pixels to spare and the height is one text line. With an empty `rules`
    // list the label is 4 pixels wide and serves only to hold the height.
    label->setMinimumSize(widest + 4, label->fontMetrics().height());
    return label;
}

// An empty message, which is what the rule functions return for valid input, clears an earlier one
// while the minimum size keeps the line's room.
void adminShowFieldError(QLabel* label, const QString& message)
{
    label->setText(message);
}

// A labelled input of the create form, with its rule message under it.
QWidget* adminFormField(const QString& label, QWidget* input, QLabel* error, QWidget* parent)
{
    // Adding `input` and `error` to the layout makes them children of `box`, whatever parent they
    // were created with, so the field moves and is destroyed as one unit.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(adminAccountsText(label, box));
    input->setMinimumWidth(180);
    column->addWidget(input);
    // The create form passes a label here for each field to keep the row aligned; the edit dialog
    // passes null and gets no message line.
    if (error)
        column->addWidget(error);
    return box;
}

// A scroll area as tall as its content at its width, up to `most`, scrolling past that.
class AdminFittedScroll final : public QScrollArea {
public:
    AdminFittedScroll(int most, QWidget* parent) : QScrollArea(parent), m_most(most) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // setFixedHeight below causes another resize, and comparing widths stops that from going
        // round in circles. Without a widget the width is not recorded, so a later resize can
        // still do the fitting. Content that changes while the width stays the same is not
        // measured again, so fill the widget before it is set.
        if (!widget() || viewport()->width() == m_fittedWidth)
            return;
        m_fittedWidth = viewport()->width();
        // Wrapping rows grow taller as they get narrower, so the height has to be asked for this
        // width; the size hint serves only content whose height does not depend on it.
        const int content = widget()->hasHeightForWidth() ? widget()->heightForWidth(m_fittedWidth)
                                                           : widget()->sizeHint().height();
        // With a limit of 320 and no frame, content of 150 gives a height of 150, and content of
        // 900 gives 320 and scrolls.
        setFixedHeight(std::min(m_most, content + 2 * frameWidth()));
    }

private:
    int m_most;
    // No real viewport has this width, so the first resize with a widget set does the fitting.
    int m_fittedWidth = -1;
};

QLabel* adminIconLabelForTile(QWidget* parent)
{
    auto* chevron = new QLabel(parent);
    chevron->setPixmap(AppIcon::icon(QStringLiteral("chevron_right"), AppTheme::active().scheme.onSurface, 22).pixmap(22, 22));
    return chevron;
}

// Rights change with a status: the admin confirms each, with the account and its new status named,
// so that a stray wheel turn or click over the status box never grants or takes them away.
QCoro::Task<bool> adminConfirmRights(QWidget* host, QString title, QString message, QString confirmLabel)
{
    const QVariant answer = co_await showAppDialog(
        host, std::move(title), std::move(message),
        {{QStringLiteral("Cancel"), false, false}, {std::move(confirmLabel), true, true}},
        QStringLiteral("adminConfirmRights"));
    // Only an explicit true confirms; any other answer counts as a refusal.
    co_return answer == QVariant(true);
}

} // namespace

// These labels also appear in the confirmation texts and in the combo boxes. The switch has no
// default, so a compiler can warn about an enumerator without a label; the last return covers a
// value outside the enum.
QString adminCreatedStatusLabel(AdminCreatedAccountStatus status)
{
    switch (status) {
    case AdminCreatedAccountStatus::free: return QStringLiteral("Free");
    case AdminCreatedAccountStatus::restricted: return QStringLiteral("Restricted");
    case AdminCreatedAccountStatus::admin: return QStringLiteral("Owner/Admin");
    }
    return QStringLiteral("Free");
}

// Uses the words of adminCreatedStatusLabel for the matching states, so an account created as
// "Restricted" is also reported as "Restricted" once its profile is flagged.
QString adminAccountStatusLabel(AccountStatus status)
{
    switch (status) {
    case AccountStatus::anonymous: return QStringLiteral("Anonymous");
    case AccountStatus::signedIn: return QStringLiteral("Free");
    case AccountStatus::flagged: return QStringLiteral("Restricted");
    }
    return QStringLiteral("Anonymous");
}

// The admin flag outranks the status: a flagged profile with isAdmin set is labelled
// "Owner/Admin".
QString adminStatusLabelFor(const UserAccessProfile& profile)
{
    return profile.isAdmin ? QStringLiteral("Owner/Admin") : adminAccountStatusLabel(profile.status);
}

// Folds the profile's flag and status into the single choice of the combo boxes. The flag wins,
// and anonymous and signed-in profiles both become free. save() compares against this same mapping
// to detect a change of rights, so the two must stay in agreement.
AdminCreatedAccountStatus adminStatusFromProfile(const UserAccessProfile& profile)
{
    if (profile.isAdmin)
        return AdminCreatedAccountStatus::admin;
    return profile.status == AccountStatus::flagged ? AdminCreatedAccountStatus::restricted
                                                    : AdminCreatedAccountStatus::free;
}

// An empty result means the name is valid. The create panel also calls this with an empty text
// just to get the message it must reserve room for.
QString adminUsernameRuleMessage(const QString& username)
{
    return validUsername(username) ? QString() : QStringLiteral("3-32 letters, numbers, or underscores.");
}

// Spaces at the ends do not count: "  abc  " has 3 characters left and gets the message, "abc123"
// has 6 and passes. An empty result means valid.
QString adminPasswordRuleMessage(const QString& password)
{
    return password.trimmed().size() >= 6 ? QString() : QStringLiteral("At least 6 characters.");
}

QString adminCreatedMessage(const QString& username, const UserAccessProfile& created)
{
    // The three values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a "%2" inside a name would be taken for a marker.
    return QStringLiteral("Username \"%1\" was available. Created %2 as %3.")
        .arg(username, adminAccountName(created), adminStatusLabelFor(created));
}

// A username "reader1" without a display name gives "reader1 • Anonymous"; a missing or blank
// username is written as "(no username)".
QString adminAccountTileTitle(const AdminAccountSummary& account)
{
    const QString username = account.profile.username.value_or(QString()).trimmed();
    return (username.isEmpty() ? QStringLiteral("(no username)") : username) + QStringLiteral(" • ") +
           adminAccountName(account.profile);
}

QString adminAccountTileSubtitle(const AdminAccountSummary& account)
{
    QStringList parts{account.profile.accountStateLabel(), QStringLiteral("%1 scores").arg(account.gameScoreCount),
                      QStringLiteral("%1 games").arg(account.distinctGameCount)};
    // An account without a score has no date to show, so this part is left out rather than shown
    // empty.
    if (account.lastGameScoreAt)
        parts << QStringLiteral("last ") + compactDate(*account.lastGameScoreAt);
    return parts.join(QStringLiteral(" • "));
}

AdminAccountCreatePanel::AdminAccountCreatePanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("admin.createAccount"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new AdminNotice(QStringLiteral("Create a DUV account without signing out of the current admin session."), this));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_username = new QLineEdit(row);
    m_username->setObjectName(QStringLiteral("admin.create.username"));
    // The rule's message for an empty name is the text whose width is reserved, so the wording
    // lives in one place.
    m_usernameError = adminFieldError(row, {adminUsernameRuleMessage(QString())});
    flow->addWidget(adminFormField(QStringLiteral("Username"), m_username, m_usernameError, row));
    m_displayName = new QLineEdit(row);
    m_displayName->setObjectName(QStringLiteral("admin.create.displayName"));
    // Fields without a rule keep the same line free, so the row's fields line up.
    flow->addWidget(adminFormField(QStringLiteral("Display name"), m_displayName, adminFieldError(row, {}), row));
    m_password = new QLineEdit(row);
    m_password->setObjectName(QStringLiteral("admin.create.password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordError = adminFieldError(row, {adminPasswordRuleMessage(QString())});
    flow->addWidget(adminFormField(QStringLiteral("Password"), m_password, m_passwordError, row));
    m_status = new QComboBox(row);
    m_status->setObjectName(QStringLiteral("admin.create.status"));
    // Each row carries its enum value as item data, which createAccount() reads back. Free has to
    // stay first, because a successful creation resets the box to row 0.
    for (auto status : {AdminCreatedAccountStatus::free, AdminCreatedAccountStatus::restricted,
                        AdminCreatedAccountStatus::admin})
        m_status->addItem(adminCreatedStatusLabel(status), static_cast<int>(status));
    flow->addWidget(adminFormField(QStringLiteral("Status"), m_status, adminFieldError(row, {}), row));
    column->addWidget(row);
    m_create = new AppButton(QStringLiteral("Create"), QStringLiteral("person_add"), AppButton::Style::filled, this);
    m_create->setObjectName(QStringLiteral("admin.create.submit"));
    column->addWidget(m_create, 0, Qt::AlignLeft);
    connect(m_create, &QPushButton::clicked, this, &AdminAccountCreatePanel::createAccount);
    // Return moves on from Username and Display name and leaves Password; it never submits.
    connect(m_username, &QLineEdit::returnPressed, m_displayName, qOverload<>(&QWidget::setFocus));
    connect(m_displayName, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_password, &QWidget::clearFocus);
}

// Switches the form between idle and running. Each path of createAccount() that keeps the panel
// alive has to come back here with false, or the form stays locked.
void AdminAccountCreatePanel::setCreating(bool creating)
{
    m_creating = creating;
    m_status->setEnabled(!creating);
    m_create->setEnabled(!creating);
    m_create->setBusy(creating);
    m_create->setText(creating ? QStringLiteral("Creating") : QStringLiteral("Create"));
}

void AdminAccountCreatePanel::createAccount()
{
    if (m_creating)
        return;
    // Both rules are checked before either can stop the submit, so two bad fields show their
    // messages together, and a corrected field loses its old one.
    const QString usernameRule = adminUsernameRuleMessage(m_username->text());
    const QString passwordRule = adminPasswordRuleMessage(m_password->text());
    adminShowFieldError(m_usernameError, usernameRule);
    adminShowFieldError(m_passwordError, passwordRule);
    if (!usernameRule.isEmpty() || !passwordRule.isEmpty())
        return;
    auto* service = m_services.find<AdminAccountService>();
    if (!service)
        return;
    // Set before the coroutine starts, so that the confirmation dialog is covered too and a second
    // click cannot open another one.
    setCreating(true);
    // The inputs are copied now; typing into the fields while the request runs does not change
    // what is sent.
    AdminAccountCreateDraft draft{m_username->text().trimmed(), m_password->text(), m_displayName->text(),
                                  static_cast<AdminCreatedAccountStatus>(m_status->currentData().toInt())};
    // The lambda captures nothing and takes its values as parameters on purpose: parameters are
    // kept in the coroutine's frame, while captures would belong to the temporary lambda object,
    // which is gone once this statement ends and before the coroutine resumes.
    spawn([](QPointer<AdminAccountCreatePanel> self, AdminAccountService* accounts,
             AdminAccountCreateDraft draft) -> QCoro::Task<> {
        // Kept apart because the draft is moved into the request, while the messages afterwards
        // still need the name.
        const QString username = draft.username;
        // A free account carries no special rights and is created without a question; restricted
        // and admin ones are confirmed first.
        if (draft.status != AdminCreatedAccountStatus::free) {
            const QString status = adminCreatedStatusLabel(draft.status);
            const bool confirmed = co_await adminConfirmRights(
                self, QStringLiteral("Create account as %1?").arg(status),
                QStringLiteral("The new account \"%1\" will have the status %2.").arg(username, status),
                QStringLiteral("Create as %1").arg(status));
            if (!self)
                co_return;
            // A refusal unlocks the form and leaves the fields as typed, so the admin can pick
            // another status.
            if (!confirmed) {
                self->setCreating(false);
                co_return;
            }
        }
        try {
            const UserAccessProfile created = co_await accounts->createAccount(std::move(draft));
            if (!self)
                co_return;
            // The fields are emptied only after success. A failure keeps them, so the admin can
            // correct one value and submit again.
            self->m_username->clear();
            self->m_displayName->clear();
            self->m_password->clear();
            self->m_status->setCurrentIndex(0);
            SnackBarHost::show(self, adminCreatedMessage(username, created));
            emit self->created();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            SnackBarHost::show(self, QStringLiteral("Could not create \"%1\": %2").arg(username, errorText(e)));
        }
        // Reached after success and after a reported failure. The pointer is tested once more
        // because a slot connected to created() may have destroyed the panel.
        if (self)
            self->setCreating(false);
    }(this, service, std::move(draft)), "admin create account");
}

AdminAccountManagePanel::AdminAccountManagePanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("admin.manageAccounts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("admin.accounts.search"));
    m_search->setPlaceholderText(QStringLiteral("Search username, display name, email, phone"));
    row->addWidget(m_search, 1);
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("admin.accounts.searchButton"));
    setThemedIcon(button, QStringLiteral("search"), 20);
    button->setToolTip(QStringLiteral("Search accounts"));
    row->addWidget(button);
    column->addLayout(row);
    m_stateHost = new QVBoxLayout;
    column->addLayout(m_stateHost);
    connect(m_search, &QLineEdit::returnPressed, this, &AdminAccountManagePanel::refresh);
    connect(button, &QToolButton::clicked, this, &AdminAccountManagePanel::refresh);
    // Loads the first list with an empty search. It has to come last, since refresh() reads
    // m_search and fills m_stateHost.
    refresh();
}

// Swaps what stands below the search field: loading line, error, empty notice or list. The panel
// holds one such widget at a time, and deleting the old one takes its children along, so pointers
// to tiles or labels must not be kept across a refresh.
void AdminAccountManagePanel::showState(QWidget* state)
{
    delete m_state;
    m_state = state;
    m_stateHost->addWidget(state);
}

void AdminAccountManagePanel::refresh()
{
    // Each refresh takes a new number and its answer counts only while that number is the latest.
    // If search 5 is still running when search 6 starts, the late answer of 5 finds 6 in
    // m_generation and is dropped, its failure included.
    const int generation = ++m_generation;
    showState(new LoadingMessage(QStringLiteral("Loading accounts..."), true, this));
    auto* service = m_services.find<AdminAccountService>();
    if (!service)
        return;
    spawn([](QPointer<AdminAccountManagePanel> self, AdminAccountService* accounts, QString query,
             int generation) -> QCoro::Task<> {
        // Stays empty when the call throws, which is how the code below tells a failure from a
        // search without matches.
        std::optional<AdminAccountListResult> result;
        QString failure;
        try {
            result = co_await accounts->accounts(kAdminAccountLimit, query);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // Gone, or overtaken by a newer search.
        if (!self || generation != self->m_generation)
            co_return;
        auto* state = new QWidget(self);
        auto* column = new QVBoxLayout(state);
        column->setContentsMargins(0, 0, 0, 0);
        if (!result) {
            auto* error = new AdminErrorMessage(QStringLiteral("Could not load accounts: ") + failure,
                                                [panel = QPointer<AdminAccountManagePanel>(self)] {
                                                    if (panel)
                                                        panel->refresh();
                                                },
                                                state);
            // Gives the general error widget names of this list, so that its parts can be found
            // apart from other admin errors. Both lookups depend on AdminErrorMessage naming its
            // label and its button exactly so.
            error->findChild<QLabel*>(QStringLiteral("admin.error.message"))
                ->setObjectName(QStringLiteral("admin.accounts.error"));
            error->findChild<QPushButton*>(QStringLiteral("admin.error.retry"))
                ->setObjectName(QStringLiteral("admin.accounts.retry"));
            column->addWidget(error);
        } else if (result->accounts.empty()) {
            auto* empty = adminEmptyLine(QStringLiteral("No accounts match this search."), state);
            empty->setObjectName(QStringLiteral("admin.accounts.empty"));
            column->addWidget(empty);
        } else {
            // With 100 rows returned and a total of 250 this reads "100 shown of 250", which tells
            // the admin to narrow the search.
            auto* count = adminAccountsText(
                QStringLiteral("%1 shown of %2").arg(result->accounts.size()).arg(result->total), state);
            count->setObjectName(QStringLiteral("admin.accounts.count"));
            column->addWidget(count);
            auto* scroll = new AdminFittedScroll(320, state);
            // Makes the list follow the viewport's width; the rows then wrap to it instead of
            // needing a horizontal scroll bar.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // The rows stand on the card's own tint in either theme.
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            for (const auto& account : result->accounts) {
                auto* tile = new QPushButton(list);
                tile->setObjectName(QStringLiteral("admin.accounts.tile"));
                tile->setFlat(true);
                tile->setCursor(Qt::PointingHandCursor);
                tile->setMinimumHeight(56);
                // The account is captured by copy because `result` ends with this coroutine, long
                // before a click. The panel as context object drops the connection when it is
                // destroyed, so the plain pointer is not used after that.
                QObject::connect(tile, &QPushButton::clicked, self, [panel = self.data(), account] { panel->edit(account); });
                // The layout sits inside the button. Plain labels do not handle mouse presses, so
                // a click on the icon or a text still reaches the tile.
                auto* line = new QHBoxLayout(tile);
                auto* icon = new QLabel(tile);
                icon->setPixmap(AppIcon::icon(account.profile.isAdmin ? QStringLiteral("admin_panel_settings")
                                                                      : QStringLiteral("account_circle"),
                                              AppTheme::active().scheme.onSurface, 22)
                                    .pixmap(22, 22));
                line->addWidget(icon);
                auto* texts = new QVBoxLayout;
                auto* title = adminAccountsText(adminAccountTileTitle(account), tile);
                title->setObjectName(QStringLiteral("admin.accounts.tileTitle"));
                texts->addWidget(title);
                texts->addWidget(adminAccountsText(adminAccountTileSubtitle(account), tile));
                line->addLayout(texts, 1);
                line->addWidget(adminIconLabelForTile(tile));
                rows->addWidget(tile);
            }
            rows->addStretch(1);
            // Set only after the rows are in, so that the first fitting measures the full list.
            scroll->setWidget(list);
            // As tall as its rows up to 320, scrolling past that: a short list sits tight, not
            // spread over the whole box.
            // (The rows wrap: their height is known once the width is.)
            column->addWidget(scroll);
        }
        // Until this point the loading line stays visible; the finished widget replaces it in one
        // step.
        self->showState(state);
    }(this, service, m_search->text(), generation), "admin accounts");
}

} // namespace zyv

namespace zyv {

namespace {

// The task of a call whose answer the dialog does not read.
template <typename T>
QCoro::Task<> adminDropResult(QCoro::Task<T> task)
{
    // The task is a by-value parameter and so lives as long as this wrapper. Only the value is
    // dropped: an exception passes through and still reaches the catch in runAction().
    co_await std::move(task);
}

// The name by which confirmations refer to an account, for changed rights as well as deletion. The
// username comes first, as display names may be missing or shared.
QString adminDeleteName(const UserAccessProfile& profile)
{
    const QString username = profile.username.value_or(QString()).trimmed();
    return username.isEmpty() ? adminAccountName(profile) : username;
}

} // namespace

AdminAccountEditDialog::AdminAccountEditDialog(ServiceContainer& services, AdminAccountSummary account, QWidget* parent)
    : QFrame(parent), m_services(services), m_account(std::move(account))
{
    setObjectName(QStringLiteral("adminAccountEditDialog"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(520);
    // Read from the member, because the `account` parameter has been moved from by now.
    const UserAccessProfile& p = m_account.profile;
    m_isAdmin = p.isAdmin;
    m_status = adminStatusFromProfile(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(dialogTitleLabel(QStringLiteral("Edit account"), this));
    column->addWidget(adminAccountsText(QStringLiteral("%1 game scores • %2 lessons • %3 topics • %4 replies")
                                            .arg(m_account.gameScoreCount)
                                            .arg(m_account.lessonProgressCount)
                                            .arg(m_account.discussTopicCount)
                                            .arg(m_account.discussReplyCount),
                                        this));
    // Builds one labelled line edit, adds it to the column and returns it for the member. The
    // calls therefore fix the order of the fields on screen.
    auto field = [this, column](const QString& label, const QString& value, const char* name) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(QString::fromLatin1(name));
        column->addWidget(adminFormField(label, edit, nullptr, this));
        return edit;
    };
    m_username = field(QStringLiteral("Username"), p.username.value_or(QString()), "admin.edit.username");
    m_displayName = field(QStringLiteral("Display name"), adminAccountName(p), "admin.edit.displayName");
    m_email = field(QStringLiteral("Email"), p.email.value_or(QString()), "admin.edit.email");
    m_phone = field(QStringLiteral("Phone"), p.phone.value_or(QString()), "admin.edit.phone");
    m_adminSwitch = new QCheckBox(QStringLiteral("Owner/Admin"), this);
    m_adminSwitch->setObjectName(QStringLiteral("admin.edit.isAdmin"));
    m_adminSwitch->setChecked(m_isAdmin);
    column->addWidget(m_adminSwitch);
    m_statusBox = new QComboBox(this);
    m_statusBox->setObjectName(QStringLiteral("admin.edit.status"));
    for (auto status : {AdminCreatedAccountStatus::free, AdminCreatedAccountStatus::restricted,
                        AdminCreatedAccountStatus::admin})
        m_statusBox->addItem(adminCreatedStatusLabel(status), static_cast<int>(status));
    // The enum's number is used as the row index here and in setStatus(), so the rows above must
    // stay in the enum's numeric order.
    m_statusBox->setCurrentIndex(static_cast<int>(m_status));
    column->addWidget(adminFormField(QStringLiteral("Status"), m_statusBox, nullptr, this));
    m_password = field(QStringLiteral("New password"), QString(), "admin.edit.password");
    m_password->setEchoMode(QLineEdit::Password);
    auto* reset = new AppButton(QStringLiteral("Reset password"), QStringLiteral("lock"), AppButton::Style::outlined, this);
    reset->setObjectName(QStringLiteral("admin.edit.reset"));
    column->addWidget(reset, 0, Qt::AlignRight);
    auto* remove = new AppButton(QStringLiteral("Delete"), QStringLiteral("delete"), AppButton::Style::text, this);
    remove->setObjectName(QStringLiteral("admin.edit.delete"));
    QPalette danger = remove->palette();
    danger.setColor(QPalette::Link, AppTheme::active().scheme.error);
    remove->setPalette(danger);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), QString(), AppButton::Style::text, this);
    cancel->setObjectName(QStringLiteral("admin.edit.cancel"));
    auto* saveButton = new AppButton(QStringLiteral("Save"), QStringLiteral("save"), AppButton::Style::filled, this);
    saveButton->setObjectName(QStringLiteral("admin.edit.save"));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    for (auto* button : {static_cast<QPushButton*>(remove), static_cast<QPushButton*>(cancel),
                         static_cast<QPushButton*>(saveButton)})
        actions->addWidget(button);
    column->addLayout(actions);
    // updateBusy() addresses these by position: 0 reset, 1 delete, 2 cancel, 3 save. A changed
    // order here needs the same change there.
    m_buttons = {reset, remove, cancel, saveButton};

    connect(m_adminSwitch, &QCheckBox::toggled, this, &AdminAccountEditDialog::setAdminSwitch);
    // activated() fires for a choice by the user and not for setCurrentIndex(), so setStatus() can
    // move the box without being called again. The connections come after the initial values, so
    // filling in the dialog triggers none of these handlers.
    connect(m_statusBox, &QComboBox::activated, this, [this](int index) {
        setStatus(static_cast<AdminCreatedAccountStatus>(m_statusBox->itemData(index).toInt()));
    });
    connect(reset, &QPushButton::clicked, this, &AdminAccountEditDialog::resetPassword);
    connect(remove, &QPushButton::clicked, this, &AdminAccountEditDialog::deleteAccount);
    // Closes with an empty result, which differs from true, so the list behind is not loaded
    // again.
    connect(cancel, &QPushButton::clicked, this, [this] { emit closeRequested(QVariant()); });
    connect(saveButton, &QPushButton::clicked, this, &AdminAccountEditDialog::save);
}

// Works in a pair with setStatus(), each bringing the other control along. Picking "Owner/Admin"
// in the box calls setStatus, which calls this with true; setChecked() then emits toggled and
// enters here again, but now the switch, the flag and the status all agree and the chain ends.
// Keep the comparisons, as they are what stops the recursion.
void AdminAccountEditDialog::setAdminSwitch(bool on)
{
    m_isAdmin = on;
    if (m_adminSwitch->isChecked() != on)
        m_adminSwitch->setChecked(on);
    // Turning the switch on makes the account an admin; turning it off leaves the status alone.
    if (on && m_status != AdminCreatedAccountStatus::admin)
        setStatus(AdminCreatedAccountStatus::admin);
}

void AdminAccountEditDialog::setStatus(AdminCreatedAccountStatus status)
{
    // Stored before the switch is touched: the nested setAdminSwitch() looks at m_status to decide
    // whether it has to call back.
    m_status = status;
    if (m_statusBox->currentIndex() != static_cast<int>(status))
        m_statusBox->setCurrentIndex(static_cast<int>(status));
    if (status == AdminCreatedAccountStatus::admin && !m_isAdmin)
        setAdminSwitch(true);
}

// Shows the text to the user and also emits it, so code connected to the dialog can follow its
// messages.
void AdminAccountEditDialog::say(const QString& text)
{
    SnackBarHost::show(this, text);
    emit messageShown(text);
}

void AdminAccountEditDialog::updateBusy()
{
    // While the dialog is busy all its buttons are locked, Cancel included, so the reset, delete
    // and save actions cannot be started over one another from here.
    for (auto* button : m_buttons)
        button->setEnabled(!isBusy());
    // The running action's button turns its icon into a spinner.
    m_buttons[0]->setBusy(m_resetting);
    m_buttons[1]->setBusy(m_deleting);
    m_buttons[3]->setBusy(m_saving);
}

// Collects the fields into a draft, asks for confirmation when rights would change and leaves the
// request to runAction(). Everything the coroutine needs is passed to it by value, since the
// dialog may close while it waits.
void AdminAccountEditDialog::save()
{
    auto* service = m_services.find<AdminAccountService>();
    if (m_saving || !service)
        return;
    const QString username = m_username->text().trimmed();
    // A blank username is sent as no value, while display name, email and phone are sent as
    // trimmed texts even when they are empty.
    AdminAccountUpdateDraft draft{m_account.profile.userId.value_or(QString()),
                                  username.isEmpty() ? std::nullopt : std::optional<QString>(username),
                                  m_displayName->text().trimmed(),
                                  m_email->text().trimmed(),
                                  m_phone->text().trimmed(),
                                  m_isAdmin,
                                  m_status};
    const UserAccessProfile& before = m_account.profile;
    // Either control alone is enough: promoting a free account changes the flag, restricting it
    // changes only the status. Edits to names, email, phone or username need no confirmation.
    const bool rightsChange = m_isAdmin != before.isAdmin || m_status != adminStatusFromProfile(before);
    const QString oldStatus = adminStatusLabelFor(before);
    const QString newStatus = m_isAdmin ? adminCreatedStatusLabel(AdminCreatedAccountStatus::admin)
                                        : adminCreatedStatusLabel(m_status);
    const QString name = adminDeleteName(before);
    spawn([](QPointer<AdminAccountEditDialog> self, AdminAccountService* accounts, AdminAccountUpdateDraft draft,
             bool rightsChange, QString name, QString oldStatus, QString newStatus) -> QCoro::Task<> {
        if (rightsChange) {
            const bool confirmed = co_await adminConfirmRights(
                self, QStringLiteral("Change account rights?"),
                oldStatus == newStatus
                    ? QStringLiteral("\"%1\" will have the status %2.").arg(name, newStatus)
                    : QStringLiteral("\"%1\" will change from %2 to %3.").arg(name, oldStatus, newStatus),
                QStringLiteral("Make %1").arg(newStatus));
            // m_saving is set only in runAction(), so it was still false while the question was
            // open; testing it again keeps a second save from running beside one that started
            // meanwhile.
            if (!self || !confirmed || self->m_saving)
                co_return;
        }
        co_await runAction(
            self, &AdminAccountEditDialog::m_saving,
            [accounts, draft] { return adminDropResult(accounts->updateAccount(draft)); },
            QStringLiteral("Account updated."), QStringLiteral("Could not update account: "));
    }(this, service, draft, rightsChange, name, oldStatus, newStatus), "admin update account");
}

void AdminAccountEditDialog::resetPassword()
{
    auto* service = m_services.find<AdminAccountService>();
    if (m_resetting || !service)
        return;
    // The length is checked on the same trimmed text that is sent: " 12345 " leaves 5 characters
    // and is refused.
    const QString password = m_password->text().trimmed();
    if (password.size() < 6) {
        say(QStringLiteral("Password must be at least 6 characters."));
        return;
    }
    const QString userId = m_account.profile.userId.value_or(QString());
    QPointer<QLineEdit> field = m_password;
    // Needs no confirmation, so the action starts directly. The last argument empties the password
    // field and runs only after the server call succeeded.
    spawn(runAction(
              this, &AdminAccountEditDialog::m_resetting,
              [service, password, userId] { return adminDropResult(service->resetPassword(password, userId)); },
              QStringLiteral("Password reset."), QStringLiteral("Could not reset password: "),
              [field] {
                  if (field)
                      field->clear();
              }),
          "admin reset password");
}

void AdminAccountEditDialog::deleteAccount()
{
    auto* service = m_services.find<AdminAccountService>();
    if (m_deleting || !service || !m_account.profile.userId)
        return;
    const QString userId = *m_account.profile.userId;
    // The signed-in profile is looked up in the container. If there is none, or it has no user id,
    // the comparison cannot match and the deletion goes on to the question.
    const auto* own = m_services.find<UserAccessProfile>();
    if (own && own->userId == userId) {
        say(QStringLiteral("You cannot delete the account you are currently using."));
        return;
    }
    const QString name = adminDeleteName(m_account.profile);
    spawn([](QPointer<AdminAccountEditDialog> self, AdminAccountService* accounts, QString userId,
             QString name) -> QCoro::Task<> {
        const QVariant answer = co_await showAppDialog(
            self, QStringLiteral("Delete account?"),
            QStringLiteral("This will permanently delete \"%1\" and remove associated sync data, sessions, suggestions, "
                           "and discussion activity. This cannot be undone.")
                .arg(name),
            {{QStringLiteral("Cancel"), false, false}, {QStringLiteral("Delete"), true, true}},
            QStringLiteral("adminDeleteAccount"));
        // Anything but an explicit true leaves the account alone. The flag is tested again because
        // it is not yet set while the question is open.
        if (!self || answer != QVariant(true) || self->m_deleting)
            co_return;
        co_await runAction(
            self, &AdminAccountEditDialog::m_deleting,
            [accounts, userId] { return accounts->deleteAccount(userId); },
            QStringLiteral("Deleted account \"%1\".").arg(name), QStringLiteral("Could not delete account: "));
    }(this, service, userId, name), "admin delete account");
}

// The shared course of save, reset and delete: mark busy, await the call, then report. `busy`
// names the flag to hold, so each action lights its own button. All arguments are taken by value,
// which keeps `call` and its captures alive in the frame during the wait. The caller must pass a
// live dialog, because `self` is used before the first wait.
QCoro::Task<> AdminAccountEditDialog::runAction(QPointer<AdminAccountEditDialog> self, bool AdminAccountEditDialog::*busy,
                                                std::function<QCoro::Task<>()> call, QString done,
                                                QString failurePrefix, std::function<void()> onDone)
{
    self->*busy = true;
    self->updateBusy();
    QString failure;
    bool ok = false;
    try {
        co_await call();
        ok = true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;   // the dialog closed meanwhile
    // Released before the outcome is reported, so after a failure the dialog stays open with
    // working buttons and the entered values, ready for another try.
    self->*busy = false;
    self->updateBusy();
    if (!ok) {
        self->say(failurePrefix + failure);
        co_return;
    }
    if (onDone)
        onDone();
    // The message comes before the close because it is shown through this dialog; closeRequested
    // is emitted last, as its handler pops the dialog's route.
    self->say(done);
    emit self->closeRequested(true);
}

void AdminAccountManagePanel::edit(const AdminAccountSummary& account)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator)
        return;
    auto* box = new AdminAccountEditDialog(m_services, account);
    auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(AdminAccountEditDialog::kRouteName), {}},
                                         RouteKind::dialog, box);
    // Taken before the route is moved away below. Moving the unique_ptr leaves the Route object
    // where it is, so the pointer still identifies this very route when the dialog asks to close.
    const Route* routePtr = route.get();
    connect(box, &AdminAccountEditDialog::closeRequested, navigator, [navigator, routePtr](const QVariant& result) {
        if (navigator)
            navigator->popRoute(routePtr, result);
    });
    spawn([](QPointer<AdminAccountManagePanel> self, QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
        // Waits until the dialog's route is done and hands over its result; the panel may have
        // been destroyed by then, hence the test of `self`.
        const QVariant result = co_await nav->push(std::move(route));
        // Only a change the server accepted reloads the list.
        if (self && result == QVariant(true))
            self->refresh();
    }(this, navigator, std::move(route)), "admin edit account");
}

} // namespace zyv

#include "moc_admin_accounts.cpp"
