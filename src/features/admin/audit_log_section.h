#pragma once

#include "core/admin/admin_content_patch.h"
#include "features/admin/admin_components.h"

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace zyv {

class ServiceContainer;

// The three subtitle lines of an audit record: domain and ids, actor and time, summary (when any).
QString auditRecordSubtitle(const AdminAuditRecord& record);

// The Audit Log section: the server's audit of patch activity, searched by text and domain.
class AuditLogSection final : public AdminRefreshablePanel {
    Q_OBJECT
public:
    static constexpr int kAuditLimit = 100;

    explicit AuditLogSection(ServiceContainer& services, QWidget* parent = nullptr);
    void refresh() override;
    void setDomain(std::optional<AdminContentDomain> domain);
    void clear();
    QLineEdit* searchField() const { return m_search; }
    // The records shown; none while nothing has loaded or after a failure.
    const std::optional<std::vector<AdminAuditRecord>>& records() const { return m_records; }
    // A search is running whose result has not been shown yet.
    bool isLoading() const { return m_shownGeneration != m_generation; }

signals:
    void loaded();

private:
    QWidget* buildRecords(const std::vector<AdminAuditRecord>& records);

    ServiceContainer& m_services;
    std::optional<AdminContentDomain> m_domain;
    std::optional<std::vector<AdminAuditRecord>> m_records;
    int m_generation = 0;
    int m_shownGeneration = 0;
    QLineEdit* m_search = nullptr;
    QComboBox* m_domainMenu = nullptr;
};

} // namespace zyv
