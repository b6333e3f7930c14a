#pragma once

#include "core/admin/admin_records.h"
#include "core/api/duv_diagnostics.h"
#include "core/suggestions/user_suggestion.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/sync_contracts.h"
#include "features/admin/admin_components.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace zyv {

class AdminOperationsService;
class AdminSuggestionRepository;
class ResourceVersionRepository;
class ServiceContainer;
class SyncStatusStore;

// One read-only picture of the server and of this device.
struct OperationsSnapshot {
    AdminOperationsStatus status;
    DuvDiagnosticsReport diagnostics;
    std::vector<ResourceUpdateStatus> resourceStatuses;
    std::vector<SyncDiagnosticsEntry> syncDiagnostics;
    int64_t openSuggestionCount = 0;
};

// Held, not borrowed: a load may outlive the section that started it.
struct OperationsSources {
    std::shared_ptr<DuvDiagnosticsService> diagnostics;
    std::shared_ptr<ResourceVersionRepository> versions;
    std::shared_ptr<UpdateCheckService> updates;
    std::shared_ptr<SyncStatusStore> sync;
    std::shared_ptr<AdminSuggestionRepository> suggestions;
    std::shared_ptr<AdminOperationsService> operations;
    static OperationsSources from(ServiceContainer& services);
};

// Probes, sync health, the suggestion queue and the operations status start together; the local
// versions and the manifest comparison are awaited first, then the four in that order. Any failure
// fails the whole load.
QCoro::Task<OperationsSnapshot> loadOperationsSnapshot(OperationsSources sources);

// Still waiting for a reviewer: pending on the device, submitted, in review or failed to sync.
bool suggestionOpenForReview(SuggestionStatus status);
// The coverage lines' names ("Map timeline pack"; the update screen says it its own way).
QString adminResourceTypeLabel(ResourceType type);
QString resourceStateLabel(ResourceUpdateState state);
// "Disabled - " when off, then the notes, else the runbook, else the id.
QString operationDescriptorSubtitle(const AdminOperationDescriptor& descriptor);

// The details of one past operation run, with "Close".
class OperationRunDetailDialog final : public QFrame {
    Q_OBJECT
public:
    explicit OperationRunDetailDialog(const AdminOperationRunResult& run, QWidget* parent = nullptr);

signals:
    void closeRequested();
};

// The Operations Status section.
class OperationsSection final : public AdminRefreshablePanel {
    Q_OBJECT
public:
    explicit OperationsSection(ServiceContainer& services, QWidget* parent = nullptr);
    void refresh() override;
    void showOperationRunDetail(const AdminOperationRunResult& run);
    const std::optional<OperationsSnapshot>& snapshot() const { return m_snapshot; }
    // The section's content for one snapshot, unparented (the benchmark builds it alone).
    QWidget* buildContent(const OperationsSnapshot& snapshot);

signals:
    void loaded();

private:
    ServiceContainer& m_services;
    std::optional<OperationsSnapshot> m_snapshot;
    int m_generation = 0;
};

} // namespace zyv
