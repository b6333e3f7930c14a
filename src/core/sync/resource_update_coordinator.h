#pragma once

#include "core/access/user_access_profile.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/pending_resource_update.h"
#include "core/sync/resource_download_service.h"
#include "platform/async/shared_task.h"
#include "platform/json/json.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zyv {

class AppUpdateController;
class Preferences;
class ResourceVersionRepository;

// When the coordinator may download on its own.
enum class ResourceDownloadPolicy { wifiOrEthernet, anyConnection, manual };

QString toWireId(ResourceDownloadPolicy policy);
// Absent or unknown names read as wifiOrEthernet.
ResourceDownloadPolicy resourceDownloadPolicyFromName(const std::optional<QString>& name);

// Whether the default route leaves through a wired or wireless LAN interface: the lowest-metric
// default route of <procRoot>/net/route names the interface, and <sysRoot>/class/net/<name> must
// have type 1 (Ethernet, Wi-Fi included) without DEVTYPE=wwan. No route or an unreadable file is no.
bool isWifiOrEthernet(const QString& procRoot = QStringLiteral("/proc"), const QString& sysRoot = QStringLiteral("/sys"));

// The metadata of the databases installed with the application, by resource id ("zyv.sqlite",
// "zyv_maps.sqlite"); a missing or unreadable file is left out.
std::map<QString, json> bundledResourceMetadata();

// Keeps the installed resources current while the application runs: decides when the manifest is
// compared, queues updates under the download policy, downloads and stages them (activation waits
// for the next start) and keeps the state the update banners, panel and status page show.
class ResourceUpdateCoordinator final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr const char* kNoticesEnabledKey = "zyv.resourceUpdates.v1.noticesEnabled";
    static constexpr const char* kPolicyKey = "zyv.resourceUpdates.v1.policy";
    static constexpr const char* kLastCheckedKey = "zyv.resourceUpdates.v1.lastChecked";
    static constexpr const char* kLastAttemptKey = "zyv.resourceUpdates.v1.lastAttempt";
    static constexpr const char* kLastDownloadAttemptKey = "zyv.resourceUpdates.v1.lastDownloadAttempt";
    static constexpr const char* kManifestKey = "zyv.resourceUpdates.v1.manifest";

    struct Options {
        Clock clock;                                    // the system clock when none
        std::function<bool()> networkTest;              // isWifiOrEthernet() when none
        std::function<std::map<QString, json>()> bundledMetadata;   // bundledResourceMetadata when none
        Preferences* preferences = nullptr;             // the process-wide store when none
        std::chrono::milliseconds bannerDuration{60000};
    };

    ResourceUpdateCoordinator(AppUpdateController& appUpdates, UpdateCheckService& updateCheck,
                              ResourceDownloadService& downloads, std::function<UserAccessProfile()> profile,
                              ResourceVersionRepository& versions);
    ResourceUpdateCoordinator(AppUpdateController& appUpdates, UpdateCheckService& updateCheck,
                              ResourceDownloadService& downloads, std::function<UserAccessProfile()> profile,
                              ResourceVersionRepository& versions, Options options);
    ~ResourceUpdateCoordinator() override;

    QCoro::Task<> initialize();
    // Never fails; joins a running check.
    QCoro::Task<> check(bool force = false);
    // Downloads and stages the entry after its dependencies; fails with the first failing step.
    QCoro::Task<> install(ResourceManifestEntry entry, std::vector<ResourceManifestEntry> allEntries,
                          bool automatic = false);
    QCoro::Task<> discardPending(QString resourceId);
    QCoro::Task<> setPolicy(ResourceDownloadPolicy policy);
    QCoro::Task<> setNoticesEnabled(bool enabled);
    void dismissBanner();
    void dispose();

    ResourceDownloadPolicy policy() const { return m_policy; }
    bool noticesEnabled() const { return m_noticesEnabled; }
    const std::optional<UtcTime>& lastChecked() const { return m_lastChecked; }
    bool checking() const { return m_checking; }
    const std::optional<QString>& checkError() const { return m_checkError; }
    const std::map<QString, QString>& resourceErrors() const { return m_resourceErrors; }
    const std::map<QString, QString>& blockedResources() const { return m_blockedResources; }
    const std::map<QString, QString>& availableUpdates() const { return m_availableUpdates; }
    bool networkUnsuitable() const { return m_networkUnsuitable; }
    const std::vector<ResourceUpdateStatus>& statuses() const { return m_statuses; }
    const std::vector<PendingResourceUpdate>& pendingUpdates() const { return m_pendingUpdates; }
    const QSet<QString>& shownNoticeSignatures() const { return m_shownSignatures; }
    bool bannerVisible() const { return m_bannerVisible; }
    bool disposed() const { return m_disposed; }

    bool busy() const { return m_checking || !m_activeDownloads.empty(); }
    bool waitingForNetwork() const;
    int readyCount() const;
    // Sorted, so lines that list them read the same on every redraw.
    QStringList downloadingIds() const;
    bool showBanner() const { return m_bannerVisible && m_lastSignature.has_value(); }
    // What a notice would say now; none while notices are off or there is nothing to say.
    std::optional<QString> noticeSignature() const;

    // Whether `entry` is newer than the installed copy described by `metadata`; an undecidable
    // same-day revision is recorded in blockedResources.
    bool newerThanBundle(const ResourceManifestEntry& entry, const json& metadata);

private:
    QCoro::Task<> runCheck(bool force);
    QCoro::Task<> checkResources(std::optional<QString> cached, bool allowDownload = true);
    QCoro::Task<std::optional<PendingResourceUpdate>> fetchOne(ResourceManifestEntry entry, bool automatic);
    bool mayContinueAutomatic() const;
    void reloadPending();
    void changed();
    std::optional<UtcTime> storedTime(const char* key) const;
    void storeTime(const char* key, const UtcTime& time);

    AppUpdateController& m_appUpdates;
    UpdateCheckService& m_updateCheck;
    ResourceDownloadService& m_downloads;
    std::function<UserAccessProfile()> m_profile;
    ResourceVersionRepository& m_versions;
    Options m_options;
    Preferences* m_preferences;

    ResourceDownloadPolicy m_policy = ResourceDownloadPolicy::wifiOrEthernet;
    bool m_noticesEnabled = true;
    std::optional<UtcTime> m_lastChecked;
    bool m_checking = false;
    std::optional<QString> m_checkError;
    std::map<QString, QString> m_resourceErrors;
    std::map<QString, QString> m_blockedResources;
    std::map<QString, QString> m_availableUpdates;
    bool m_networkUnsuitable = false;
    std::vector<ResourceUpdateStatus> m_statuses;
    std::vector<PendingResourceUpdate> m_pendingUpdates;
    std::map<std::pair<QString, QString>, SharedTask<std::optional<PendingResourceUpdate>>> m_activeDownloads;
    QSet<QString> m_shownSignatures;
    std::optional<QString> m_lastSignature;
    bool m_bannerVisible = false;
    QTimer* m_bannerTimer = nullptr;
    SharedTask<void> m_runningCheck;
    bool m_disposed = false;
};

} // namespace zyv
