#pragma once

#include "core/admin/admin_records.h"
#include "features/admin/admin_components.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace zyv {

class ServiceContainer;

// Texts of the support views, one function each so that the dialogs and their tests share them.
QString supportAccountName(const UserAccessProfile& profile);   // trimmed display name or "Anonymous"
QString supportAccountRowSubtitle(const AdminAccountSummary& account);
QString supportConflictSubtitle(const AdminUserDataConflictIssue& issue);
QString supportRepairActionSubtitle(const AdminUserDataRepairAction& action);
// The export's document as shown and copied: two-space JSON, "{}" when empty.
QString supportExportText(const AdminUserDataExport& exported);

// One user's support summary: counts, sync recency, conflicts, audit, scores and lessons.
class AdminUserSupportDetailView final : public QWidget {
    Q_OBJECT
public:
    AdminUserSupportDetailView(ServiceContainer& services, AdminUserSupportDetail detail, QWidget* parent = nullptr);
    void showUserDataRepairPreview();
    void showUserDataExport();

private:
    ServiceContainer& m_services;
    AdminUserSupportDetail m_detail;
};

// The server's repair preview of a user's data document, with "Apply repair" when it can repair.
class UserDataRepairDialog final : public QFrame {
    Q_OBJECT
public:
    UserDataRepairDialog(ServiceContainer& services, AdminUserDataRepairPreview preview, QString userId,
                         QWidget* parent = nullptr);
    void applyRepair();

signals:
    void closeRequested();

private:
    ServiceContainer& m_services;
    QString m_userId;
    bool m_applying = false;
};

// A user's data export as JSON, with "Copy JSON".
class UserDataExportDialog final : public QFrame {
    Q_OBJECT
public:
    explicit UserDataExportDialog(const AdminUserDataExport& exported, QWidget* parent = nullptr);
    void copyJson();

signals:
    void closeRequested();

private:
    QString m_text;
};

// The User Support panel of the Users section: find an account, read its support detail.
class AdminUserSupportSection final : public AdminRefreshablePanel {
    Q_OBJECT
public:
    explicit AdminUserSupportSection(ServiceContainer& services, QWidget* parent = nullptr);
    void search();
    void refresh() override;   // a search: the selection and its detail go
    void select(const AdminAccountSummary& account);
    QLineEdit* searchField() const { return m_searchField; }

signals:
    void accountsShown();
    void detailShown();

private:
    void showAccounts(QWidget* content);
    void showDetail(QWidget* content);

    ServiceContainer& m_services;
    QLineEdit* m_searchField = nullptr;
    QVBoxLayout* m_accountsHost = nullptr;
    QVBoxLayout* m_detailHost = nullptr;
    QPointer<QWidget> m_accounts;
    QPointer<QWidget> m_detail;
    std::optional<AdminAccountSummary> m_selected;
    bool m_hasAccountList = false;
    bool m_hasDetail = false;
    int m_searchGeneration = 0;
    int m_detailGeneration = 0;
};

} // namespace zyv
