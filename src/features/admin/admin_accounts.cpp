#include "features/admin/admin_accounts.h"

#include "core/admin/admin_account_service.h"
#include "core/auth/remote_account_service.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "utils/compact_date.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kAdminAccountLimit = 100;

QString adminAccountName(const UserAccessProfile& profile)
{
    const QString name = profile.displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("Anonymous") : name;
}

QLabel* adminAccountsText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* adminFieldError(QWidget* parent)
{
    auto* label = adminAccountsText(QString(), parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::active().scheme.error.name()));
    label->hide();
    return label;
}

void adminShowFieldError(QLabel* label, const QString& message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

// A labelled input of the create form, with its rule message under it.
QWidget* adminFormField(const QString& label, QWidget* input, QLabel* error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(adminAccountsText(label, box));
    input->setMinimumWidth(180);
    column->addWidget(input);
    if (error)
        column->addWidget(error);
    return box;
}

} // namespace

QString adminCreatedStatusLabel(AdminCreatedAccountStatus status)
{
    switch (status) {
    case AdminCreatedAccountStatus::free: return QStringLiteral("Free");
    case AdminCreatedAccountStatus::restricted: return QStringLiteral("Restricted");
    case AdminCreatedAccountStatus::admin: return QStringLiteral("Owner/Admin");
    }
    return QStringLiteral("Free");
}

QString adminStatusLabelFor(const UserAccessProfile& profile)
{
    if (profile.isAdmin)
        return QStringLiteral("Owner/Admin");
    switch (profile.status) {
    case AccountStatus::anonymous: return QStringLiteral("Anonymous");
    case AccountStatus::signedIn: return QStringLiteral("Free");
    case AccountStatus::flagged: return QStringLiteral("Restricted");
    }
    return QStringLiteral("Anonymous");
}

AdminCreatedAccountStatus adminStatusFromProfile(const UserAccessProfile& profile)
{
    if (profile.isAdmin)
        return AdminCreatedAccountStatus::admin;
    return profile.status == AccountStatus::flagged ? AdminCreatedAccountStatus::restricted
                                                    : AdminCreatedAccountStatus::free;
}

QString adminUsernameRuleMessage(const QString& username)
{
    return validUsername(username) ? QString() : QStringLiteral("3-32 letters, numbers, or underscores.");
}

QString adminPasswordRuleMessage(const QString& password)
{
    return password.trimmed().size() >= 6 ? QString() : QStringLiteral("At least 6 characters.");
}

QString adminCreatedMessage(const QString& username, const UserAccessProfile& created)
{
    return QStringLiteral("Username \"%1\" was available. Created %2 as %3.")
        .arg(username, adminAccountName(created), adminStatusLabelFor(created));
}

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
        adminAccountsText(QStringLiteral("Create a DUV account without signing out of the current admin session."), this));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_username = new QLineEdit(row);
    m_username->setObjectName(QStringLiteral("admin.create.username"));
    m_usernameError = adminFieldError(row);
    flow->addWidget(adminFormField(QStringLiteral("Username"), m_username, m_usernameError, row));
    m_displayName = new QLineEdit(row);
    m_displayName->setObjectName(QStringLiteral("admin.create.displayName"));
    flow->addWidget(adminFormField(QStringLiteral("Display name"), m_displayName, nullptr, row));
    m_password = new QLineEdit(row);
    m_password->setObjectName(QStringLiteral("admin.create.password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordError = adminFieldError(row);
    flow->addWidget(adminFormField(QStringLiteral("Password"), m_password, m_passwordError, row));
    m_status = new QComboBox(row);
    m_status->setObjectName(QStringLiteral("admin.create.status"));
    for (auto status : {AdminCreatedAccountStatus::free, AdminCreatedAccountStatus::restricted,
                        AdminCreatedAccountStatus::admin})
        m_status->addItem(adminCreatedStatusLabel(status), static_cast<int>(status));
    flow->addWidget(adminFormField(QStringLiteral("Status"), m_status, nullptr, row));
    column->addWidget(row);
    m_create = new AppButton(QStringLiteral("Create"), QStringLiteral("person_add"), AppButton::Style::filled, this);
    m_create->setObjectName(QStringLiteral("admin.create.submit"));
    column->addWidget(m_create, 0, Qt::AlignLeft);
    connect(m_create, &QPushButton::clicked, this, &AdminAccountCreatePanel::createAccount);
}

void AdminAccountCreatePanel::setCreating(bool creating)
{
    m_creating = creating;
    m_status->setEnabled(!creating);
    m_create->setEnabled(!creating);
    m_create->setText(creating ? QStringLiteral("Creating") : QStringLiteral("Create"));
}

void AdminAccountCreatePanel::createAccount()
{
    if (m_creating)
        return;
    const QString usernameRule = adminUsernameRuleMessage(m_username->text());
    const QString passwordRule = adminPasswordRuleMessage(m_password->text());
    adminShowFieldError(m_usernameError, usernameRule);
    adminShowFieldError(m_passwordError, passwordRule);
    if (!usernameRule.isEmpty() || !passwordRule.isEmpty())
        return;
    auto* service = m_services.find<AdminAccountService>();
    if (!service)
        return;
    setCreating(true);
    AdminAccountCreateDraft draft{m_username->text().trimmed(), m_password->text(), m_displayName->text(),
                                  static_cast<AdminCreatedAccountStatus>(m_status->currentData().toInt())};
    spawn([](QPointer<AdminAccountCreatePanel> self, AdminAccountService* accounts,
             AdminAccountCreateDraft draft) -> QCoro::Task<> {
        const QString username = draft.username;
        try {
            const UserAccessProfile created = co_await accounts->createAccount(std::move(draft));
            if (!self)
                co_return;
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
    button->setIcon(AppIcon::icon(QStringLiteral("search"), AppTheme::active().scheme.onSurface, 20));
    button->setToolTip(QStringLiteral("Search accounts"));
    row->addWidget(button);
    column->addLayout(row);
    m_stateHost = new QVBoxLayout;
    column->addLayout(m_stateHost);
    connect(m_search, &QLineEdit::returnPressed, this, &AdminAccountManagePanel::refresh);
    connect(button, &QToolButton::clicked, this, &AdminAccountManagePanel::refresh);
    refresh();
}

void AdminAccountManagePanel::showState(QWidget* state)
{
    delete m_state;
    m_state = state;
    m_stateHost->addWidget(state);
}

void AdminAccountManagePanel::refresh()
{
    const int generation = ++m_generation;
    showState(new LoadingMessage(QStringLiteral("Loading accounts..."), true, this));
    auto* service = m_services.find<AdminAccountService>();
    if (!service)
        return;
    spawn([](QPointer<AdminAccountManagePanel> self, AdminAccountService* accounts, QString query,
             int generation) -> QCoro::Task<> {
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
            auto* error = adminAccountsText(QStringLiteral("Could not load accounts: ") + failure, state);
            error->setObjectName(QStringLiteral("admin.accounts.error"));
            column->addWidget(error);
            auto* retry = new AppButton(QStringLiteral("Retry"), QStringLiteral("refresh"), AppButton::Style::text, state);
            retry->setObjectName(QStringLiteral("admin.accounts.retry"));
            QObject::connect(retry, &QPushButton::clicked, self, &AdminAccountManagePanel::refresh);
            column->addWidget(retry, 0, Qt::AlignLeft);
        } else if (result->accounts.empty()) {
            auto* empty = adminAccountsText(QStringLiteral("No accounts match this search."), state);
            empty->setObjectName(QStringLiteral("admin.accounts.empty"));
            column->addWidget(empty);
        } else {
            auto* count = adminAccountsText(
                QStringLiteral("%1 shown of %2").arg(result->accounts.size()).arg(result->total), state);
            count->setObjectName(QStringLiteral("admin.accounts.count"));
            column->addWidget(count);
            auto* scroll = new QScrollArea(state);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setMaximumHeight(320);
            // The rows stand on the card's own tint in either theme.
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            for (const auto& account : result->accounts) {
                auto* tile = new QWidget(list);
                tile->setObjectName(QStringLiteral("admin.accounts.tile"));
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
                rows->addWidget(tile);
            }
            scroll->setWidget(list);
            column->addWidget(scroll);
        }
        self->showState(state);
    }(this, service, m_search->text(), generation), "admin accounts");
}

} // namespace zyv
