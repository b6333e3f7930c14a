#pragma once

#include "core/api/duv_diagnostics.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/sync_contracts.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QLabel;
class QVBoxLayout;

namespace zyv {

class LoadingMessage;
class MapsDatabase;
class ResourceDownloadService;
class ResourceUpdateCoordinator;
class ResourceVersionRepository;
class ServiceContainer;
class SyncStatusStore;
class UpdateCheckService;
struct ResourceFeatureGroup;

// The page "Update Status": the server's answers, the sync contracts, the manifest against what is
// installed (by feature and by type) and one card per resource, from which single resources or a
// feature's pending ones are downloaded and verified, or forgotten.
class UpdateStatusScreen : public QWidget {
    Q_OBJECT
public:
    explicit UpdateStatusScreen(ServiceContainer& services, QWidget* parent = nullptr);
    ~UpdateStatusScreen() override;

    // Shows the loading message again and loads anew.
    void reload();
    bool isLoading() const { return m_loading; }

    // The flows behind the buttons, awaitable for tests.
    QCoro::Task<> downloadResource(ResourceUpdateStatus status);
    QCoro::Task<> downloadFeature(QString featureId);
    QCoro::Task<> forgetResource(ResourceUpdateStatus status);

    const std::map<QString, QString>& downloadErrors() const { return m_downloadErrors; }
    const QSet<QString>& inProgressIds() const { return m_inProgressIds; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Snapshot {
        DuvDiagnosticsReport report;
        std::vector<ResourceUpdateStatus> statuses;
        std::vector<SyncDiagnosticsEntry> syncDiagnostics;
    };

    QCoro::Task<> load(int generation);
    QCoro::Task<> downloadResources(QString key, std::vector<ResourceManifestEntry> all,
                                    std::vector<ResourceManifestEntry> requested, QString label);
    void showError(std::exception_ptr error);
    void rebuild();
    QWidget* diagnosticsCard();
    QWidget* syncCard();
    QWidget* summaryCard();
    QWidget* featureInstallCard(const std::vector<ResourceFeatureGroup>& groups);
    QWidget* coverageCard();
    QWidget* featureSection(const ResourceFeatureGroup& group);
    QWidget* resourceCard(const ResourceUpdateStatus& status);
    bool isStaged(const ResourceUpdateStatus& status) const;
    bool isDownloading(const QString& id) const;
    std::optional<QString> failureOf(const QString& id) const;
    std::vector<ResourceManifestEntry> allEntries() const;
    void showSnack(const QString& text, int ms);

    // Read with find: a frame without the resource services shows the error panel.
    ResourceVersionRepository* m_versions;
    UpdateCheckService* m_updateCheck;
    ResourceDownloadService* m_downloads;
    DuvDiagnosticsService* m_diagnostics;
    SyncStatusStore* m_syncStatus;
    QPointer<ResourceUpdateCoordinator> m_coordinator;
    MapsDatabase* m_maps;   // closed around downloads of map data; the container outlives the screen

    QStackedWidget* m_body = nullptr;
    LoadingMessage* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorMessage = nullptr;
    QScrollArea* m_scroll = nullptr;

    std::optional<Snapshot> m_snapshot;
    bool m_loading = false;
    bool m_rebuilding = false;
    int m_generation = 0;
    QSet<QString> m_inProgressIds;
    std::map<QString, QString> m_downloadErrors;
    std::map<QString, bool> m_expanded;   // feature id: the learner's choice, kept across redraws
};

} // namespace zyv
