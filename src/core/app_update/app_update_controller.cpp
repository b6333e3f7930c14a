/*
 * Drives the update flow as phases that listeners watch: check() finds a release, download()
 * fetches its installer and install() hands it over. The phase also serves as a lock: these three
 * return at once while busy() holds, so each sets its phase before its first wait. Preferences
 * carry the last manifest, the snooze and the ready installer between runs, and check() reads them
 * back. The controller may be destroyed during a wait, so its members are used afterwards only if
 * a QPointer still finds it.
 */
#include "core/app_update/app_update_controller.h"

#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/network_errors.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"

#include <QDebug>
#include <QPointer>

namespace zyv {

namespace {

const QString kCheckFailed = QStringLiteral("Could not check for app updates. Check your connection and try again.");
const QString kDownloadFailed = QStringLiteral("The update could not be downloaded or verified. Please try again.");
const QString kInstallFailed = QStringLiteral("Could not start the installer. Try again, or download a fresh copy.");
const QString kPermissionFailed = QStringLiteral("Could not open installation permissions. Please try again.");

QString key(const char* k) { return QLatin1String(k); }

} // namespace

AppUpdateController::AppUpdateController(std::shared_ptr<AppUpdateBackend> backend)
    : AppUpdateController(std::move(backend), Options{})
{
}

// Preferences passed in are not owned and must outlive the controller; without them the shared
// ones are used, and without a clock the system clock.
AppUpdateController::AppUpdateController(std::shared_ptr<AppUpdateBackend> backend, Options options)
    : m_backend(std::move(backend)),
      m_preferences(options.preferences ? options.preferences : &Preferences::shared()),
      m_clock(options.clock ? std::move(options.clock) : systemClock())
{
}

AppUpdateController::~AppUpdateController() { dispose(); }

// May be called well before destruction; the destructor calls it again without harm. Tasks still
// running can go on changing members, but notify() stays silent from here on.
void AppUpdateController::dispose()
{
    m_disposed = true;
    m_cancelRequested = true;   // a running download stops at its next block
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

void AppUpdateController::notify()
{
    if (!m_disposed)
        notifyListeners();
}

bool AppUpdateController::busy() const
{
    return m_phase == AppUpdatePhase::checking || m_phase == AppUpdatePhase::downloading ||
           m_phase == AppUpdatePhase::installing;
}

bool AppUpdateController::showBanner() const
{
    if (!m_release)
        return false;
    // A snooze covers one release id: putting off 1.2.0+7 does not hide 1.2.1+8. At the stored
    // time itself the banner is shown again.
    const bool snoozed = m_snoozedRelease == m_release->id() && m_snoozedUntil && m_clock() < *m_snoozedUntil;
    return !snoozed;
}

// Text that does not parse gives none, the same as a time never stored.
std::optional<UtcTime> AppUpdateController::storedTime(const char* k) const
{
    const auto text = m_preferences->getString(key(k));
    return text ? UtcTime::parse(*text) : std::nullopt;
}

void AppUpdateController::store(const std::function<void()>& write)
{
    // A choice that cannot be stored still holds for this run.
    try {
        write();
    } catch (const std::exception& e) {
        qCWarning(lcServices).noquote() << "app updates: could not store a preference:" << errorText(e);
    }
}

QCoro::Task<> AppUpdateController::check(bool force)
{
    // A forced check runs even with an installer ready, but not while another step is busy.
    if (busy() || (!force && m_readyPath))
        co_return;
    QPointer<AppUpdateController> self(this);
    // A shared copy keeps the backend alive during the waits, even if the controller goes away.
    auto backend = m_backend;
    m_phase = AppUpdatePhase::checking;
    m_error.reset();
    notify();

    bool fresh = false;
    try {
        const InstalledAppVersion installed = co_await backend->installedVersion();
        if (!self)
            co_return;
        m_installedVersion = installed;
        m_autoDownload = m_preferences->getBool(key(kAutoDownloadKey)).value_or(false);
        m_snoozedRelease = m_preferences->getString(key(kSnoozedReleaseKey));
        m_snoozedUntil = storedTime(kSnoozedUntilKey);
        const auto lastAttempt = storedTime(kLastAttemptKey);
        const auto cached = m_preferences->getString(key(kManifestKey));

        const UtcTime now = m_clock();
        std::optional<json> manifest;
        std::optional<AppRelease> offered;
        // Without an earlier attempt this is -1. A stored time in the future, as after the clock
        // is set back, is negative too, and both lead to a new fetch.
        const int64_t elapsedMicros = lastAttempt ? now.micros() - lastAttempt->micros() : -1;
        if (!force && lastAttempt && elapsedMicros >= 0 && elapsedMicros < kManifestReuseSeconds * 1000000) {
            // Within the reuse time and without a stored manifest, nothing is fetched and nothing
            // is offered.
            if (cached) {
                manifest = jsonutil::parse(*cached);
                offered = AppRelease::fromManifest(*manifest, backend->publicWebHost());
            }
        } else {
            // Stored before the request, so a failed fetch counts as an attempt too, and unforced
            // checks do not repeat it until the reuse time is over.
            m_preferences->setString(key(kLastAttemptKey), now.toIso());
            json fetched = co_await backend->fetchManifest();
            if (!self)
                co_return;
            // Validated before it is stored: a manifest that breaks the rules throws here and
            // leaves the stored one in place.
            offered = AppRelease::fromManifest(fetched, backend->publicWebHost());
            m_preferences->setString(key(kManifestKey), QString::fromUtf8(jsonutil::compact(fetched)));
            manifest = std::move(fetched);
            fresh = true;
        }
        // A stored manifest may announce the very release that has been installed since.
        if (offered && !offered->newerThan(installed))
            offered.reset();

        std::optional<QString> readyPath = m_readyPath;
        const auto idOf = [](const std::optional<AppRelease>& r) { return r ? std::optional<QString>(r->id()) : std::nullopt; };
        // A ready installer belongs to one release; when the offer changes or disappears, its path
        // must not be used for the new one.
        if (idOf(offered) != idOf(m_release))
            readyPath.reset();
        // Picks up an installer from an earlier run if it was stored for this same release. The
        // file is not looked at here; the native backend's install() refuses one that is missing
        // or changed.
        if (offered && !readyPath && m_preferences->getString(key(kReadyReleaseKey)) == offered->id())
            readyPath = m_preferences->getString(key(kReadyPathKey));
        // Set only after the steps above have succeeded, so a failed check keeps the earlier
        // release and ready installer.
        m_release = offered;
        m_readyPath = readyPath;
        m_hasManifest = manifest.has_value();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qCInfo(lcServices).noquote() << "app updates: check failed:" << errorText(e);
        // Without a server there is no connection to check: say so, as the other remote features do.
        m_error = dynamic_cast<const ServerNotConfiguredError*>(&e) ? errorText(e) : kCheckFailed;
        fresh = false;
    }
    // Derived from what is known, not from the outcome: after a failed check, an earlier release
    // is still available or ready. This also ends the busy state, without which download() below
    // would return at once.
    m_phase = m_readyPath ? AppUpdatePhase::ready : m_release ? AppUpdatePhase::available : AppUpdatePhase::idle;
    notify();

    // Only a newly fetched manifest starts an automatic download; a reused one does not.
    if (fresh && m_autoDownload && m_release && !m_readyPath && !m_disposed)
        co_await download();
}

QCoro::Task<> AppUpdateController::download()
{
    // An installer that cannot be started here is not worth its download.
    if (busy() || !m_release || !installsOnThisPlatform())
        co_return;
    QPointer<AppUpdateController> self(this);
    auto backend = m_backend;
    const AppRelease release = *m_release;
    m_phase = AppUpdatePhase::downloading;
    m_error.reset();
    m_message.reset();
    m_readyPath.reset();
    m_permissionRequired = false;
    m_cancelRequested = false;
    m_progress = 0;
    notify();

    try {
        // The native backend deletes earlier installers when a download starts, so the stored path
        // is forgotten first, whether or not the new download succeeds.
        m_preferences->remove(key(kReadyPathKey));
        m_preferences->remove(key(kReadyReleaseKey));
        auto onProgress = [self](double fraction) {
            if (!self)
                return;
            // Spares listeners a call for every piece: from 0.20, a share of 0.205 is skipped and
            // 0.22 is announced. The end is announced even when it is less than 0.01 away.
            if (fraction >= self->m_progress + 0.01 || fraction == 1.0) {
                self->m_progress = fraction;
                self->notify();
            }
        };
        // A destroyed controller counts as a cancellation, so the backend stops instead of
        // finishing for nobody.
        auto isCancelled = [self] { return !self || self->m_cancelRequested || self->m_disposed; };
        const QString path = co_await backend->download(release, onProgress, isCancelled);
        if (!self)
            co_return;
        // A cancellation can arrive after the backend last asked. The finished file is then not
        // offered as ready.
        if (!m_cancelRequested) {
            m_readyPath = path;
            store([&] {
                m_preferences->setString(key(kReadyPathKey), path);
                m_preferences->setString(key(kReadyReleaseKey), release.id());
            });
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // The backend reports a cancellation as an error as well; the user asked for it, so it is
        // not shown as a failure.
        if (!m_cancelRequested) {
            qCInfo(lcServices).noquote() << "app updates: download failed:" << errorText(e);
            m_error = kDownloadFailed;
        }
    }
    // Never idle here, because a release was required at the start.
    m_phase = m_readyPath ? AppUpdatePhase::ready : AppUpdatePhase::available;
    notify();
}

QCoro::Task<> AppUpdateController::install()
{
    if (busy() || !m_readyPath || !m_release)
        co_return;
    QPointer<AppUpdateController> self(this);
    auto backend = m_backend;
    m_phase = AppUpdatePhase::installing;
    m_error.reset();
    notify();
    try {
        const InstallHandoff handoff = co_await backend->install(*m_readyPath, *m_release);
        if (!self)
            co_return;
        // A missing permission is an ordinary outcome with its own message, not an error.
        m_permissionRequired = handoff == InstallHandoff::permissionRequired;
        m_message = m_permissionRequired
                        ? QStringLiteral("Allow Morrowlark to install updates, then return here and tap Install update.")
                        : QStringLiteral("Installer opened. Follow its instructions to complete the update. You can retry if you cancelled.");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qCInfo(lcServices).noquote() << "app updates: install failed:" << errorText(e);
        m_error = kInstallFailed;
    }
    // Holds after a failure too: the path is kept, so install() can be tried again.
    m_phase = AppUpdatePhase::ready;
    notify();
}

QCoro::Task<> AppUpdateController::allowInstallation()
{
    QPointer<AppUpdateController> self(this);
    auto backend = m_backend;
    try {
        co_await backend->allowInstallation();
        if (!self)
            co_return;
        // Cleared once the call completes, without asking whether permission was given; install()
        // sets it again if the backend still requires it.
        m_permissionRequired = false;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_error = kPermissionFailed;
    }
    notify();
}

// Only raises the flag. The running download() sees it when the backend next asks, and sets the
// phase itself; the next download() clears the flag.
void AppUpdateController::cancelDownload()
{
    m_cancelRequested = true;
    m_message = QStringLiteral("Cancelling download...");
    notify();
}

QCoro::Task<> AppUpdateController::setAutomaticallyDownload(bool enabled)
{
    m_autoDownload = enabled;
    store([&] { m_preferences->setBool(key(kAutoDownloadKey), enabled); });
    notify();
    // Switching this on fetches a release that is already known, without waiting for the next
    // check. If another step is busy, download() returns at once.
    if (enabled && m_release && !m_readyPath && !m_disposed)
        co_await download();
}

QCoro::Task<> AppUpdateController::remindLater()
{
    if (!m_release)
        co_return;
    // Set before notifying, so showBanner() already gives false when listeners ask; storing comes
    // last and may fail without undoing it.
    m_snoozedRelease = m_release->id();
    m_snoozedUntil = m_clock().addSeconds(kSnoozeSeconds);
    notify();
    store([&] {
        m_preferences->setString(key(kSnoozedReleaseKey), *m_snoozedRelease);
        m_preferences->setString(key(kSnoozedUntilKey), m_snoozedUntil->toIso());
    });
}

} // namespace zyv

#include "moc_app_update_controller.cpp"
