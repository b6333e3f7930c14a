#pragma once

#include "core/app_update/app_release.h"
#include "core/sync/resource_model.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zyv {

class UrlLauncher;

// An HTTP answer the update flow does not accept, or a cancelled download.
class AppUpdateHttpError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The installer could not be handed to the system, or the update folder is not safe to use.
class AppUpdateFileSystemError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};


enum class InstallHandoff { opened, permissionRequired };

// Everything the application update flow does to the outside world.
class AppUpdateBackend {
public:
    virtual ~AppUpdateBackend() = default;
    // The host that serves releases; installers elsewhere are refused.
    virtual QString publicWebHost() const = 0;
    // Fails when the build number is not an integer.
    virtual QCoro::Task<InstalledAppVersion> installedVersion() = 0;
    virtual QCoro::Task<json> fetchManifest() = 0;
    // The verified installer's path. `onProgress` gets the share received after every block;
    // `isCancelled` is asked before every block and once after the last.
    virtual QCoro::Task<QString> download(AppRelease release, std::function<void(double)> onProgress,
                                          std::function<bool()> isCancelled) = 0;
    virtual QCoro::Task<InstallHandoff> install(QString path, AppRelease release) = 0;
    virtual QCoro::Task<> allowInstallation() = 0;
    // Whether an installer can be started here at all; where it cannot, nothing is downloaded.
    virtual bool installsOnThisPlatform() const { return true; }
};

// The desktop backend: manifest and installers over HTTPS from the public web host, installers in
// "<temporary folder>/zyv-app-updates", the installer opened through the URL launcher.
class NativeAppUpdateBackend final : public AppUpdateBackend {
public:
    struct Options {
        QString publicWebHost;                   // the build's setting when not given
        QNetworkAccessManager* manager = nullptr;   // the thread's manager when none
        std::shared_ptr<UrlLauncher> launcher;   // a launcher that cannot run installers when none
        QString folder;                          // "<temporary folder>/zyv-app-updates" when empty
        QString versionText;                     // the package information when empty
        QString buildNumberText;
        std::chrono::milliseconds manifestLimit{15000};
        std::chrono::milliseconds downloadHeadLimit{20000};
        std::chrono::milliseconds downloadPieceLimit{45000};
    };

    static constexpr qint64 kMaxManifestBytes = 65536;

    NativeAppUpdateBackend();
    explicit NativeAppUpdateBackend(Options options);

    QString publicWebHost() const override { return m_options.publicWebHost; }
    QCoro::Task<InstalledAppVersion> installedVersion() override;
    QCoro::Task<json> fetchManifest() override;
    QCoro::Task<QString> download(AppRelease release, std::function<void(double)> onProgress,
                                  std::function<bool()> isCancelled) override;
    QCoro::Task<InstallHandoff> install(QString path, AppRelease release) override;
    QCoro::Task<> allowInstallation() override;
    // Only with a launcher that runs installers: the stand-in of this platform runs none.
    bool installsOnThisPlatform() const override { return m_installs; }

    QString folder() const { return m_options.folder; }
    static QString configuredPublicWebHost();

private:
    Options m_options;
    bool m_installs = false;
};

std::shared_ptr<AppUpdateBackend> createAppUpdateBackend();

} // namespace zyv
