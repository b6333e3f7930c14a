/*
 * Holds the state of an application update in one object: the phase, the release on offer, a ready
 * installer, texts for the user and the banner's snooze. Coroutine methods start the steps, plain
 * getters show where things stand, and the change signal inherited from ChangeNotifier tells
 * listeners to look again. The shared backend answers for the platform and must not be null,
 * because getters dereference it directly. What has to survive a restart is kept in Preferences
 * under versioned keys.
 */
#pragma once

#include "core/app_update/app_release.h"
#include "core/app_update/app_update_backend.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zyv {

class Preferences;

enum class AppUpdatePhase { idle, checking, available, downloading, ready, installing };

// Owns the application update flow: checks the release manifest (at most every 4 hours unless
// forced), offers a newer release, downloads and verifies its installer, starts it, remembers a
// verified installer across restarts and snoozes the banner. Never passes a failure on: each
// becomes a text in `error`.
class AppUpdateController final : public ChangeNotifier {
    Q_OBJECT
public:
    // The preferences pointer is borrowed, not owned, so an object passed here must outlive the
    // controller.
    struct Options {
        Preferences* preferences = nullptr;   // the process-wide store when none
        Clock clock;                          // the system clock when none
    };

    // These strings name values already stored on users' devices. After a change to one of them
    // the old value is no longer found, as if it had never been set.
    static constexpr const char* kAutoDownloadKey = "zyv.appUpdates.v1.autoDownload";
    static constexpr const char* kSnoozedReleaseKey = "zyv.appUpdates.v1.snoozedRelease";
    static constexpr const char* kSnoozedUntilKey = "zyv.appUpdates.v1.snoozedUntil";
    static constexpr const char* kLastAttemptKey = "zyv.appUpdates.v1.lastAttempt";
    static constexpr const char* kManifestKey = "zyv.appUpdates.v1.manifest";
    static constexpr const char* kReadyReleaseKey = "zyv.appUpdates.v1.readyRelease";
    static constexpr const char* kReadyPathKey = "zyv.appUpdates.v1.readyPath";
    static constexpr int64_t kManifestReuseSeconds = 4 * 3600;
    static constexpr int64_t kSnoozeSeconds = 24 * 3600;

    explicit AppUpdateController(std::shared_ptr<AppUpdateBackend> backend);
    AppUpdateController(std::shared_ptr<AppUpdateBackend> backend, Options options);
    ~AppUpdateController() override;

    // The tasks belong to member functions of this object, so the controller has to stay alive
    // until they have finished.
    QCoro::Task<> check(bool force = false);
    QCoro::Task<> download();
    QCoro::Task<> install();
    QCoro::Task<> allowInstallation();
    void cancelDownload();
    QCoro::Task<> setAutomaticallyDownload(bool enabled);
    QCoro::Task<> remindLater();
    // Stops a running download at its next block and notifies nobody any more.
    void dispose();

    AppUpdatePhase phase() const { return m_phase; }
    bool busy() const;
    bool showBanner() const;
    // The getters for optional values return references to the members. Copy the value if it must
    // stay the same across a suspension point, since a later step may replace or empty it.
    const std::optional<InstalledAppVersion>& installedVersion() const { return m_installedVersion; }
    const std::optional<AppRelease>& release() const { return m_release; }
    const std::optional<QString>& readyPath() const { return m_readyPath; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& message() const { return m_message; }
    double progress() const { return m_progress; }
    bool autoDownload() const { return m_autoDownload; }
    bool permissionRequired() const { return m_permissionRequired; }
    bool hasManifest() const { return m_hasManifest; }
    bool installsOnThisPlatform() const { return m_backend->installsOnThisPlatform(); }
    const std::optional<QString>& snoozedRelease() const { return m_snoozedRelease; }
    const std::optional<UtcTime>& snoozedUntil() const { return m_snoozedUntil; }
    bool disposed() const { return m_disposed; }
    // The reference holds only while the controller, or another owner of the shared pointer, keeps
    // the backend alive.
    AppUpdateBackend& backend() const { return *m_backend; }

private:
    void notify();
    std::optional<UtcTime> storedTime(const char* key) const;
    void store(const std::function<void()>& write);

    std::shared_ptr<AppUpdateBackend> m_backend;
    Preferences* m_preferences;
    Clock m_clock;

    AppUpdatePhase m_phase = AppUpdatePhase::idle;
    std::optional<InstalledAppVersion> m_installedVersion;
    std::optional<AppRelease> m_release;
    std::optional<QString> m_readyPath;
    std::optional<QString> m_error;
    std::optional<QString> m_message;
    double m_progress = 0;
    bool m_autoDownload = false;
    bool m_permissionRequired = false;
    bool m_hasManifest = false;
    std::optional<QString> m_snoozedRelease;
    std::optional<UtcTime> m_snoozedUntil;
    bool m_cancelRequested = false;
    bool m_disposed = false;
};

} // namespace zyv
