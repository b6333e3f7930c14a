/*
 * Counts the fetches, downloads and installs asked of it and answers from public fields that a
 * test may set before or during a call. Fetching and downloading suspend on short timers, so they
 * need a running event loop, and the script can change while one is under way. The manifest that
 * offer() writes is what a later fetch returns. A download gives back a path built from the
 * release id and writes no file there.
 */
#pragma once

// Header only: an application update backend whose release manifest, download and installed
// version the test scripts.
#include "core/app_update/app_update_backend.h"
#include "platform/crypto/crypto.h"

#include <QCoroTimer>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zyv::test {

class ScriptedAppUpdateBackend final : public AppUpdateBackend {
public:
    static constexpr const char* kHost = "updates.example.test";

    QString publicWebHost() const override { return QString::fromLatin1(kHost); }
    QCoro::Task<InstalledAppVersion> installedVersion() override { co_return InstalledAppVersion(installed); }
    QCoro::Task<json> fetchManifest() override
    {
        // Counted before the wait, so a fetch that ends in "offline" counts too. The manifest is
        // read after the wait, so a change made meanwhile takes effect.
        ++fetches;
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (!manifest)
            throw std::runtime_error("offline");
        co_return json(*manifest);
    }
    // Reports `progressSteps` in turn; stops at a step while `holdAt` says so, until released.
    QCoro::Task<QString> download(AppRelease release, std::function<void(double)> onProgress,
                                  std::function<bool()> isCancelled) override
    {
        ++downloads;
        for (double step : progressSteps) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            if (isCancelled())
                throw std::runtime_error("Download cancelled.");
            onProgress(step);
            // With holdAt at 0.5 and the default steps, 0.5 is reported once, then this polls
            // every 5 ms until the test clears or changes holdAt or the caller cancels. The
            // comparison is exact, so holdAt must be the same double as a step.
            while (holdAt && *holdAt == step && !isCancelled())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        co_return QStringLiteral("/updates/zyv-") + release.id() + QStringLiteral(".exe");
    }
    QCoro::Task<InstallHandoff> install(QString, AppRelease) override
    {
        ++installs;
        co_return handoff;
    }
    QCoro::Task<> allowInstallation() override { co_return; }
    bool installsOnThisPlatform() const override { return installsHere; }

    // A release manifest offering `version` with an installer of `size` bytes.
    void offer(const QString& version, int build, int64_t size = 9)
    {
        // The default size of 9 is the length of the hashed text "installer"; passing another size
        // changes that field alone, not the hash.
        json windows = {{"version", version.toStdString()}, {"buildNumber", build}, {"sizeBytes", size},
                        {"sha256", crypto::sha256Hex("installer").toStdString()}, {"releaseNotes", "Faster."},
                        {"url", (QStringLiteral("https://") + kHost + "/resources/downloads/releases/zyv.exe").toStdString()}};
        manifest = json{{"schemaVersion", 1}, {"platforms", {{"windows", std::move(windows)}}}};
    }

    InstalledAppVersion installed{QStringLiteral("1.0.0"), 10};
    // An empty platform list still fetches successfully; resetting the optional is what makes
    // fetchManifest() throw.
    std::optional<json> manifest = json{{"schemaVersion", 1}, {"platforms", json::object()}};
    std::vector<double> progressSteps{0.5, 1.0};
    std::optional<double> holdAt;
    InstallHandoff handoff = InstallHandoff::opened;
    int fetches = 0;
    int downloads = 0;
    int installs = 0;
    bool installsHere = true;   // false: a platform whose installers cannot be started
};

} // namespace zyv::test
