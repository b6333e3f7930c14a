/*
 * Finds out which resources have updates, downloads them in dependency order and stages them as
 * pending, while keeping the state the update banner shows. check() runs one runCheck() at a time,
 * which decides from stored times whether to ask the server or reuse the cached manifest;
 * checkResources() picks the candidates, install() orders each with its dependencies and
 * fetchOne() gets the file. The installed versions are only read here: results go to
 * PendingResourceStore. These coroutines hold a QPointer to the object and test it after waiting,
 * since it may be destroyed meanwhile.
 */
#include "core/sync/resource_update_coordinator.h"

#include "core/app_update/app_update_controller.h"
#include "core/sync/pending_resource_store.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/assets/asset_bundle.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

// The short interval is the wait after an incomplete check and the least gap between download
// attempts that are made outside a due check; the long one follows a completed check.
constexpr int64_t kShortIntervalSeconds = 15 * 60;
constexpr int64_t kLongIntervalSeconds = 4 * 3600;

// The recorded text of a failure: state errors keep their "Bad state: " prefix.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResourceStateError& e) {
        return e.textForm();
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// "2024.05.17-b" gives "2024.05.17". The fields have a fixed width with leading zeros, so
// comparing two prefixes as text orders them by date. Only the digits are matched, not whether
// such a day exists.
std::optional<QString> datePrefix(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

// Accepts an integer or a text holding one, so 42 and " 42 " both give 42. A fraction, other text
// or a missing value gives none, which newerThanBundle() takes as not comparable.
std::optional<int64_t> revisionOf(const json& object)
{
    const json* value = jsonutil::member(object, "resourceRevision");
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_string()) {
        bool ok = false;
        const qlonglong n = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// `ok` tells an unreadable file from an empty one, as both give an empty text.
QString readTrimmed(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

// setPolicy() stores these texts and resourceDownloadPolicyFromName() reads them back at the next
// check, so changing one here alone would lose the user's choice.
QString toWireId(ResourceDownloadPolicy policy)
{
    switch (policy) {
    case ResourceDownloadPolicy::wifiOrEthernet: return QStringLiteral("wifiOrEthernet");
    case ResourceDownloadPolicy::anyConnection: return QStringLiteral("anyConnection");
    case ResourceDownloadPolicy::manual: return QStringLiteral("manual");
    }
    return QStringLiteral("wifiOrEthernet");
}

ResourceDownloadPolicy resourceDownloadPolicyFromName(const std::optional<QString>& name)
{
    if (name == QStringLiteral("anyConnection"))
        return ResourceDownloadPolicy::anyConnection;
    if (name == QStringLiteral("manual"))
        return ResourceDownloadPolicy::manual;
    // A missing or unknown name falls back to the policy that does not download over mobile data.
    return ResourceDownloadPolicy::wifiOrEthernet;
}

// Judges the connection by the interface of the IPv4 default route, read from the Linux proc and
// sys folders. Where those files do not exist the answer is false, so automatic downloads under
// the Wi-Fi policy wait.
bool isWifiOrEthernet(const QString& procRoot, const QString& sysRoot)
{
    QFile routes(QDir(procRoot).filePath(QStringLiteral("net/route")));
    if (!routes.open(QIODevice::ReadOnly))
        return false;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is the header.
    QString best;
    int64_t bestMetric = -1;
    routes.readLine();
    while (!routes.atEnd()) {
        const QStringList fields =
            QString::fromUtf8(routes.readLine()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A default route has an all-zero destination and an all-zero mask; the other routes say
        // nothing about how the internet is reached.
        if (fields.size() < 8 || fields[1] != QStringLiteral("00000000") || fields[7] != QStringLiteral("00000000"))
            continue;
        bool ok = false;
        const int64_t metric = fields[6].toLongLong(&ok);
        // The lowest metric wins, as in the kernel: with eth0 at 100 and wlan0 at 600, eth0 is
        // taken. On a tie the first line stays.
        if (ok && (bestMetric < 0 || metric < bestMetric)) {
            best = fields[0];
            bestMetric = metric;
        }
    }
    // An interface name is one path segment; anything else is not trusted as a folder name.
    if (best.isEmpty() || best.contains(QLatin1Char('/')) || best == QStringLiteral(".") || best == QStringLiteral(".."))
        return false;
    const QDir device(QDir(sysRoot).filePath(QStringLiteral("class/net/") + best));
    bool ok = false;
    // Linux reports type 1 for Ethernet and for ordinary Wi-Fi interfaces alike. A default route
    // through a tunnel interface of another type therefore counts as unsuitable.
    if (readTrimmed(device.filePath(QStringLiteral("type")), ok) != QStringLiteral("1") || !ok)
        return false;
    // Mobile broadband modems can present themselves as Ethernet; their uevent says so.
    const QString uevent = readTrimmed(device.filePath(QStringLiteral("uevent")), ok);
    // An unreadable uevent gives an empty text, in which no line matches, so the interface is
    // still accepted.
    for (const QString& line : uevent.split(QLatin1Char('\n'))) {
        if (line.trimmed().compare(QStringLiteral("DEVTYPE=wwan"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

std::map<QString, json> bundledResourceMetadata()
{
    std::map<QString, json> out;
    for (const QString& id : {QStringLiteral("zyv.sqlite"), QStringLiteral("zyv_maps.sqlite")}) {
        QString name = id;
        // The 7 is the length of ".sqlite": "zyv_maps.sqlite" becomes "zyv_maps.metadata.json".
        name.replace(name.indexOf(QStringLiteral(".sqlite")), 7, QStringLiteral(".metadata.json"));
        const QString key = QStringLiteral("assets/db/") + name;
        // Inside the loop, so that one unreadable file does not cost the other its metadata. An id
        // left out of the map is treated by checkResources() as having no bundled copy.
        try {
            if (!AssetBundle::exists(key))
                continue;
            auto parsed = jsonutil::tryParse(AssetBundle::load(key));
            if (parsed && parsed->is_object())
                out.emplace(id, std::move(*parsed));
        } catch (const std::exception& e) {
            qCInfo(lcServices) << "installed metadata unreadable:" << key << e.what();
        }
    }
    return out;
}

ResourceUpdateCoordinator::ResourceUpdateCoordinator(AppUpdateController& appUpdates, UpdateCheckService& updateCheck,
                                                     ResourceDownloadService& downloads,
                                                     std::function<UserAccessProfile()> profile,
                                                     ResourceVersionRepository& versions)
    : ResourceUpdateCoordinator(appUpdates, updateCheck, downloads, std::move(profile), versions, Options{})
{
}

// m_preferences is initialized from m_options, so m_options has to be declared before it in the
// class.
ResourceUpdateCoordinator::ResourceUpdateCoordinator(AppUpdateController& appUpdates, UpdateCheckService& updateCheck,
                                                     ResourceDownloadService& downloads,
                                                     std::function<UserAccessProfile()> profile,
                                                     ResourceVersionRepository& versions, Options options)
    : m_appUpdates(appUpdates), m_updateCheck(updateCheck), m_downloads(downloads), m_profile(std::move(profile)),
      m_versions(versions), m_options(std::move(options)),
      m_preferences(m_options.preferences ? m_options.preferences : &Preferences::shared())
{
    // The three functions are called later without a test for being empty, so each unset one gets
    // its default here.
    if (!m_options.clock)
        m_options.clock = systemClock();
    if (!m_options.networkTest)
        m_options.networkTest = [] { return isWifiOrEthernet(); };
    if (!m_options.bundledMetadata)
        m_options.bundledMetadata = bundledResourceMetadata;
}

ResourceUpdateCoordinator::~ResourceUpdateCoordinator() = default;

bool ResourceUpdateCoordinator::waitingForNetwork() const
{
    // m_networkUnsuitable dates from the last checkResources() pass. The policy is tested as well,
    // so that switching to another policy ends the waiting state at once.
    return m_networkUnsuitable && !m_availableUpdates.empty() && m_policy == ResourceDownloadPolicy::wifiOrEthernet;
}

int ResourceUpdateCoordinator::readyCount() const
{
    // A pending update that carries an error is not ready to install.
    return int(std::count_if(m_pendingUpdates.begin(), m_pendingUpdates.end(),
                             [](const PendingResourceUpdate& u) { return !u.error.has_value(); }));
}

QStringList ResourceUpdateCoordinator::downloadingIds() const
{
    QStringList ids;
    // The key is id and checksum, so two versions of one resource can be in progress together; the
    // id is listed once.
    for (const auto& [key, task] : m_activeDownloads) {
        if (!ids.contains(key.first))
            ids.push_back(key.first);
    }
    ids.sort();
    return ids;
}

// Describes the present state as one text, by which changed() recognizes news. None means there is
// nothing to show.
std::optional<QString> ResourceUpdateCoordinator::noticeSignature() const
{
    if (!m_noticesEnabled)
        return std::nullopt;
    // The first state that applies wins: a running download hides a ready update, and a ready
    // update hides errors and blocked resources.
    QString word;
    if (!m_activeDownloads.empty())
        word = QStringLiteral("downloading");
    else if (readyCount() >= 1)
        word = QStringLiteral("ready");
    else if (m_resourceErrors.empty() && m_blockedResources.empty())
        word = waitingForNetwork() ? QStringLiteral("waiting") : QStringLiteral("available");
    else
        word = QStringLiteral("attention");

    // Checksums and error texts are included so that a new version or a different failure of the
    // same resource counts as news. One ready update gives, for example, "ready:zyv.sqlite:ab12:",
    // with nothing after the last colon because it has no error.
    QStringList parts;
    for (const auto& [id, checksum] : m_availableUpdates)
        parts << id + ':' + checksum;
    for (const auto& update : m_pendingUpdates)
        parts << update.remote.id + ':' + update.remote.checksumSha256 + ':' + update.error.value_or(QString());
    for (const auto& [key, task] : m_activeDownloads)
        parts << key.first + ':' + key.second;
    for (const auto& [id, text] : m_resourceErrors)
        parts << QStringLiteral("error:") + id + ':' + text;
    for (const auto& [id, text] : m_blockedResources)
        parts << QStringLiteral("blocked:") + id + ':' + text;
    if (parts.isEmpty())
        return std::nullopt;
    // Sorted so that the same state gives the same text whatever the order of the lists.
    parts.sort();
    return word + ':' + parts.join(QLatin1Char('|'));
}

// To be called after each change of state. Listeners are told every time, but the banner is
// touched only when the signature differs from the last one.
void ResourceUpdateCoordinator::changed()
{
    if (m_disposed)
        return;
    const auto signature = noticeSignature();
    if (signature != m_lastSignature) {
        if (m_bannerTimer)
            m_bannerTimer->stop();
        m_lastSignature = signature;
        // Each signature raises the banner once in the life of this object: going from ready to
        // downloading and back to the same ready state does not show it again.
        m_bannerVisible = signature && !m_shownSignatures.contains(*signature);
        if (m_bannerVisible) {
            m_shownSignatures.insert(*signature);
            if (!m_bannerTimer) {
                m_bannerTimer = new QTimer(this);
                m_bannerTimer->setSingleShot(true);
                connect(m_bannerTimer, &QTimer::timeout, this, &ResourceUpdateCoordinator::dismissBanner);
            }
            m_bannerTimer->start(m_options.bannerDuration);
        }
    }
    notifyListeners();
}

// Also the timer's slot. m_lastSignature is left as it is, so the next changed() with the same
// state does not bring the banner back.
void ResourceUpdateCoordinator::dismissBanner()
{
    if (m_bannerTimer)
        m_bannerTimer->stop();
    m_bannerVisible = false;
    if (!m_disposed)
        notifyListeners();
}

void ResourceUpdateCoordinator::dispose()
{
    if (m_bannerTimer)
        m_bannerTimer->stop();
    // From here on changed() and check() return at once, and a running install() stops before its
    // next resource. The object stays alive, so its coroutines can still end in order.
    m_disposed = true;
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// None stands for "never", which makes a check or a download attempt due.
std::optional<UtcTime> ResourceUpdateCoordinator::storedTime(const char* key) const
{
    const auto text = m_preferences->getString(QString::fromLatin1(key));
    return text ? UtcTime::parse(*text) : std::nullopt;
}

void ResourceUpdateCoordinator::storeTime(const char* key, const UtcTime& time)
{
    m_preferences->setString(QString::fromLatin1(key), time.toIso());
}

// m_pendingUpdates is only a copy of the store, so this has to follow every change made through
// PendingResourceStore.
void ResourceUpdateCoordinator::reloadPending()
{
    m_pendingUpdates = PendingResourceStore(m_preferences).loadNow();
}

QCoro::Task<> ResourceUpdateCoordinator::initialize()
{
    // runCheck() comes through here each time, so the stored preferences replace the members at
    // every check.
    m_noticesEnabled = m_preferences->getBool(QString::fromLatin1(kNoticesEnabledKey)).value_or(true);
    m_policy = resourceDownloadPolicyFromName(m_preferences->getString(QString::fromLatin1(kPolicyKey)));
    m_lastChecked = storedTime(kLastCheckedKey);
    reloadPending();
    // Failures saved with pending updates are put back among the errors, so that they survive a
    // restart.
    for (const auto& update : m_pendingUpdates) {
        if (update.error)
            m_resourceErrors[update.remote.id] = *update.error;
    }
    co_return;
}

QCoro::Task<> ResourceUpdateCoordinator::check(bool force)
{
    if (m_disposed)
        co_return;
    // A caller that comes while a check is running waits for that same run, and the `force` the
    // run was started with applies.
    if (!m_runningCheck.isValid() || m_runningCheck.isFinished())
        m_runningCheck = SharedTask<void>(runCheck(force));
    co_await m_runningCheck.get();
}

QCoro::Task<> ResourceUpdateCoordinator::runCheck(bool force)
{
    QPointer<ResourceUpdateCoordinator> self(this);
    m_checking = true;
    m_checkError.reset();
    changed();
    try {
        co_await initialize();
        const UtcTime now = m_options.clock();
        const auto lastAttempt = storedTime(kLastAttemptKey);
        const std::optional<int64_t> sinceAttempt =
            lastAttempt ? std::optional<int64_t>((now.micros() - lastAttempt->micros()) / 1000000) : std::nullopt;
        // An attempt later than the last success means that the attempt failed or was cut short.
        // With a success at 06:00 and a failed attempt at 10:00, the next check is due at 10:15
        // and not at 14:00.
        const bool incomplete = !m_lastChecked || !lastAttempt || *m_lastChecked < *lastAttempt;
        const int64_t interval = incomplete ? kShortIntervalSeconds : kLongIntervalSeconds;
        // A negative gap means the clock was set back: check rather than wait for it to catch up.
        const bool due = force || !sinceAttempt || now < *lastAttempt || *sinceAttempt >= interval;
        if (due) {
            // Stored before the work begins, so that even a run that ends with the process counts
            // as incomplete.
            storeTime(kLastAttemptKey, now);
            // The app check is started first and runs alongside the resource check. A resource
            // failure is kept aside until the app check has been awaited, and only then reported.
            auto appCheck = SharedTask<void>(m_appUpdates.check(force));
            std::exception_ptr resourceFailure;
            try {
                co_await checkResources(std::nullopt);
            } catch (...) {
                resourceFailure = std::current_exception();
            }
            co_await appCheck.get();
            if (!self)
                co_return;
            if (resourceFailure)
                std::rethrow_exception(resourceFailure);
            // Taken after the work and reached only on success, which puts it at or after the
            // attempt time unless the clock was set back.
            m_lastChecked = m_options.clock();
            storeTime(kLastCheckedKey, *m_lastChecked);
        } else {
            // Not due: the stored manifest is compared with what is installed now, which renews
            // the available and blocked lists without asking the server for a manifest.
            co_await m_appUpdates.check(false);
            if (!self)
                co_return;
            const auto cached = m_preferences->getString(QString::fromLatin1(kManifestKey));
            if (cached) {
                co_await checkResources(*cached, false);
                if (!self)
                    co_return;
            }
            const auto lastDownload = storedTime(kLastDownloadAttemptKey);
            const UtcTime later = m_options.clock();
            // Lets an update that waited for the network start early. If Wi-Fi was missing at
            // 10:00 and is there at 10:20, the four-hour interval has not passed, yet the full
            // check with its downloads runs now.
            const bool downloadDue =
                !lastDownload || (later.micros() - lastDownload->micros()) / 1000000 >= kShortIntervalSeconds;
            if (downloadDue && !m_availableUpdates.empty() && m_policy != ResourceDownloadPolicy::manual
                && !waitingForNetwork()) {
                storeTime(kLastAttemptKey, later);
                co_await checkResources(std::nullopt);
                if (!self)
                    co_return;
                m_lastChecked = m_options.clock();
                storeTime(kLastCheckedKey, *m_lastChecked);
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        // The failure ends here as a text for the user, so callers of check() do not see the
        // exception. m_lastChecked keeps its old value, which leads to the short interval.
        m_checkError = QStringLiteral("Could not check resource updates: ") + failureText(std::current_exception());
    }
    if (!self)
        co_return;
    m_checking = false;
    changed();
}

// Decides whether a server entry should replace the data shipped with the app. It can add to
// m_blockedResources, so checkResources() must have cleared that map before.
bool ResourceUpdateCoordinator::newerThanBundle(const ResourceManifestEntry& entry, const json& metadata)
{
    const auto checksumSha = jsonutil::optString(metadata, "checksum_sha256");
    const auto checksum = jsonutil::optString(metadata, "checksum");
    // The same checksum means the same content, whatever the versions say.
    if ((checksumSha && *checksumSha == entry.checksumSha256) || (checksum && *checksum == entry.checksumSha256))
        return false;
    const json* source = jsonutil::member(metadata, "sourceRevision");
    const std::optional<QString> sourceRevision =
        source ? std::optional<QString>(jsonutil::toQString(*source)) : std::nullopt;
    if (sourceRevision && *sourceRevision == entry.version)
        return false;
    // The bundle names the older revisions it replaces, so an entry of one of them is not an
    // update.
    if (const json* supersedes = jsonutil::member(metadata, "supersedesRevisions"); supersedes && supersedes->is_array()) {
        for (const auto& revision : *supersedes) {
            if (jsonutil::toQString(revision) == entry.version)
                return false;
        }
    }
    const auto entryDate = datePrefix(entry.version);
    const auto bundleDate = sourceRevision ? datePrefix(*sourceRevision) : std::nullopt;
    // Dates decide only when both are known and differ. Otherwise the revision numbers are
    // compared, if both sides have one.
    if (!entryDate || !bundleDate || *entryDate == *bundleDate) {
        const auto bundleRevision = revisionOf(metadata);
        const auto entryRevision = revisionOf(entry.metadata);
        if (bundleRevision && entryRevision)
            return *entryRevision > *bundleRevision;
        // With no pair of dates and no pair of revisions there is nothing to compare, so the
        // server's entry is taken as newer.
        if (!entryDate || !bundleDate)
            return true;
        // The same day without revision numbers, such as "2024.05.17-a" and "2024.05.17-b", cannot
        // be put in order, so the entry is held back with a reason.
        m_blockedResources[entry.id] =
            QStringLiteral("Waiting for a resource revision that is newer than the bundled data.");
        return false;
    }
    return *entryDate > *bundleDate;
}

QCoro::Task<> ResourceUpdateCoordinator::checkResources(std::optional<QString> cached, bool allowDownload)
{
    QPointer<ResourceUpdateCoordinator> self(this);
    const std::vector<LocalResourceVersion> installed = m_versions.resourceVersions();
    const std::map<QString, json> bundled = m_options.bundledMetadata();

    if (!cached) {
        auto statuses = co_await m_updateCheck.checkForUpdates(installed);
        if (!self)
            co_return;
        m_statuses = std::move(statuses);
        // Only the entries are stored, as a plain list; this is what the cached branch reads in a
        // later pass.
        json written = json::array();
        for (const auto& status : m_statuses)
            written.push_back(status.remote.toJson());
        m_preferences->setString(QString::fromLatin1(kManifestKey), QString::fromUtf8(jsonutil::compact(written)));
    } else {
        const json entries = jsonutil::parse(*cached);
        if (!entries.is_array())
            throw ResourceManifestFormatError("The cached resource manifest is not a list.");
        ResourceManifest manifest;
        // The cached list holds no time of its own, so the present time fills the field.
        manifest.generatedAt = m_options.clock();
        for (const auto& entry : entries)
            manifest.resources.push_back(ResourceManifestEntry::fromJson(entry));
        m_statuses = UpdateCheckService::compare(manifest, installed);
    }

    // The lists are rebuilt from nothing, but only after the manifest was obtained: a failed
    // request or an unreadable cache throws earlier and leaves the previous state visible.
    m_availableUpdates.clear();
    m_networkUnsuitable = false;
    m_blockedResources.clear();
    QSet<QString> failedStaged;
    for (const auto& update : m_pendingUpdates) {
        if (update.error)
            failedStaged.insert(update.remote.id);
    }
    // Errors of earlier passes go, except those that belong to a pending update stored with a
    // failure.
    for (auto it = m_resourceErrors.begin(); it != m_resourceErrors.end();)
        it = failedStaged.contains(it->first) ? std::next(it) : m_resourceErrors.erase(it);

    const InstalledAppVersion appVersion = co_await m_appUpdates.backend().installedVersion();
    if (!self)
        co_return;

    std::vector<ResourceManifestEntry> candidates;
    // The loop waits while it holds references into the list, so it walks a copy that no change of
    // m_statuses can touch.
    const std::vector<ResourceUpdateStatus> statuses = m_statuses;
    for (const auto& status : statuses) {
        const auto& entry = status.remote;
        const auto metadata = bundled.find(entry.id);
        const bool hasBundle = metadata != bundled.end();
        // A resource neither installed nor bundled is not fetched on its own; the one exception is
        // the main database when the manifest requires it.
        if (!status.local && !hasBundle && !(entry.required && entry.id == QStringLiteral("zyv.sqlite")))
            continue;
        const bool download = co_await status.shouldDownload();
        if (!self)
            co_return;
        if (!download)
            continue;
        if (!resourceIsCompatible(entry, appVersion)) {
            m_blockedResources[entry.id] = QStringLiteral("Install app ") + entry.minAppVersion + QStringLiteral(" or newer first.");
            continue;
        }
        if (hasBundle && !newerThanBundle(entry, metadata->second))
            continue;
        // An update already staged stays a candidate but is not listed as available. install()
        // then finds it through fetchOne() without a new download and still brings in dependencies
        // that are missing.
        candidates.push_back(entry);
        const bool staged = std::any_of(m_pendingUpdates.begin(), m_pendingUpdates.end(), [&](const PendingResourceUpdate& u) {
            return u.remote.id == entry.id && u.remote.checksumSha256 == entry.checksumSha256 && !u.error;
        });
        if (!staged)
            m_availableUpdates[entry.id] = entry.checksumSha256;
    }
    changed();

    if (m_policy == ResourceDownloadPolicy::manual)
        co_return;
    // Comes before the `allowDownload` test on purpose: the cached pass must renew
    // m_networkUnsuitable too, because runCheck() asks waitingForNetwork() right after it.
    if (m_policy == ResourceDownloadPolicy::wifiOrEthernet && !m_options.networkTest()) {
        m_networkUnsuitable = !m_availableUpdates.empty();
        changed();
        co_return;
    }
    if (!allowDownload)
        co_return;
    if (!m_availableUpdates.empty())
        storeTime(kLastDownloadAttemptKey, m_options.clock());

    // A candidate that another candidate depends on is skipped below, since installing the
    // dependent one brings it along. If pack A needs database B and both are candidates, only A is
    // started, and B is fetched first.
    QSet<QString> dependencyIds;
    for (const auto& candidate : candidates) {
        for (const QString& id : candidate.mapTimelineDependencyResourceIds())
            dependencyIds.insert(id);
    }
    // Holds entries that are not candidates as well, because a dependency may be any resource of
    // the manifest.
    std::vector<ResourceManifestEntry> all;
    for (const auto& status : statuses)
        all.push_back(status.remote);
    for (const auto& candidate : candidates) {
        if (dependencyIds.contains(candidate.id))
            continue;
        // Asked again before each candidate: the policy or the network can have changed during the
        // previous download.
        if (m_disposed || !mayContinueAutomatic())
            co_return;
        try {
            co_await install(candidate, all, true);
        } catch (...) {
            if (!self)
                co_return;
            // Recorded under the candidate even when one of its dependencies failed. The loop then
            // goes on with the next candidate.
            m_resourceErrors[candidate.id] = failureText(std::current_exception());
            changed();
        }
        if (!self)
            co_return;
    }
}

bool ResourceUpdateCoordinator::mayContinueAutomatic() const
{
    if (m_policy == ResourceDownloadPolicy::manual)
        return false;
    return m_policy != ResourceDownloadPolicy::wifiOrEthernet || m_options.networkTest();
}

// Fetches `entry` and all it depends on, then stages the results together. The arguments are taken
// by value because they must last while the coroutine is suspended.
QCoro::Task<> ResourceUpdateCoordinator::install(ResourceManifestEntry entry, std::vector<ResourceManifestEntry> allEntries,
                                                 bool automatic)
{
    QPointer<ResourceUpdateCoordinator> self(this);
    QHash<QString, ResourceManifestEntry> byId;
    for (const auto& e : allEntries)
        byId.insert(e.id, e);

    std::vector<ResourceManifestEntry> order;
    QSet<QString> placed;
    QSet<QString> visiting;
    // Depth first, so that dependencies come before what needs them: if A needs B and C, and B
    // needs C, the order is C, B, A. `visiting` holds the path being followed, and meeting one of
    // its ids again is a cycle; `placed` holds what is done, so a shared dependency appears once.
    std::function<void(const ResourceManifestEntry&)> visit = [&](const ResourceManifestEntry& e) {
        if (placed.contains(e.id))
            return;
        if (visiting.contains(e.id))
            throw ResourceStateError(QStringLiteral("Resource dependency cycle."));
        visiting.insert(e.id);
        for (const QString& id : e.mapTimelineDependencyResourceIds()) {
            const auto it = byId.constFind(id);
            if (it == byId.constEnd())
                throw ResourceStateError(QStringLiteral("Missing required resource ") + id + QStringLiteral("."));
            visit(*it);
        }
        visiting.remove(e.id);
        placed.insert(e.id);
        order.push_back(e);
    };
    visit(entry);

    const InstalledAppVersion appVersion = co_await m_appUpdates.backend().installedVersion();
    if (!self)
        co_return;
    // The whole order is tested before the first download, so that nothing is fetched for a pack
    // the app cannot use.
    for (const auto& e : order) {
        if (!resourceIsCompatible(e, appVersion))
            throw ResourceStateError(QStringLiteral("Update the app before downloading ") + e.id + QStringLiteral("."));
    }

    std::vector<PendingResourceUpdate> staged;
    for (const auto& e : order) {
        // Leaving here stages nothing, not even what this call has already fetched, because the
        // store is written only after the loop.
        if (m_disposed || (automatic && !mayContinueAutomatic()))
            co_return;
        // The checksum is part of the key, so calls that need the same version share one download
        // while another version gets its own.
        const std::pair<QString, QString> key{e.id, e.checksumSha256};
        auto running = m_activeDownloads.find(key);
        SharedTask<std::optional<PendingResourceUpdate>> fetch;
        if (running != m_activeDownloads.end()) {
            fetch = running->second;
        } else {
            // The lambda is a coroutine and takes its values as parameters. Captures would live in
            // the closure, which is gone once this statement ends, while parameters are kept in
            // the coroutine's own frame.
            fetch = SharedTask<std::optional<PendingResourceUpdate>>(
                [](QPointer<ResourceUpdateCoordinator> owner, ResourceManifestEntry target, bool automaticFetch,
                   std::pair<QString, QString> slot) -> QCoro::Task<std::optional<PendingResourceUpdate>> {
                    std::optional<PendingResourceUpdate> result;
                    std::exception_ptr failure;
                    try {
                        result = co_await owner->fetchOne(target, automaticFetch);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (owner) {
                        // Removed before changed(), so that the new signature no longer counts
                        // this download as running.
                        owner->m_activeDownloads.erase(slot);
                        owner->changed();
                    }
                    // Passed on after the cleanup, so that those waiting for the shared download
                    // get the failure.
                    if (failure)
                        std::rethrow_exception(failure);
                    co_return result;
                }(self, e, automatic, key));
            // The fetch may have ended at once (already staged); register it only while it runs.
            if (!fetch.isFinished())
                m_activeDownloads.emplace(key, fetch);
        }
        auto result = co_await fetch.get();
        if (!self)
            co_return;
        // No result means there is nothing to stage, for instance because this version is already
        // installed.
        if (result)
            staged.push_back(std::move(*result));
    }
    if (m_disposed)
        co_return;
    co_await PendingResourceStore(m_preferences).putAll(staged);
    if (!self)
        co_return;
    reloadPending();
    for (const auto& update : staged) {
        // Erased only when the checksum agrees: a check may have listed a newer version while this
        // one was being fetched.
        const auto it = m_availableUpdates.find(update.remote.id);
        if (it != m_availableUpdates.end() && it->second == update.remote.checksumSha256)
            m_availableUpdates.erase(it);
    }
    changed();
}

QCoro::Task<std::optional<PendingResourceUpdate>> ResourceUpdateCoordinator::fetchOne(ResourceManifestEntry entry,
                                                                                      bool automatic)
{
    QPointer<ResourceUpdateCoordinator> self(this);
    // The store can have changed since the last read, so the search below works on a fresh list.
    reloadPending();
    for (const auto& update : m_pendingUpdates) {
        if (update.remote.id == entry.id && update.remote.checksumSha256 == entry.checksumSha256 && !update.error)
            co_return update;
    }
    // An installed copy with the same checksum and version is enough only while its local path is
    // usable. When the file has gone missing it is downloaded again.
    ResourceUpdateStatus installed;
    installed.local = m_versions.resourceVersion(entry.id);
    if (installed.local && installed.local->checksum == entry.checksumSha256 && installed.local->version == entry.version) {
        const bool usable = co_await installed.hasUsableLocalPath();
        if (!self)
            co_return std::nullopt;
        if (usable)
            co_return std::nullopt;
    }
    changed();
    NetworkAllowed allowed;
    if (automatic) {
        // Handed to the download service for automatic downloads, where it judges the policy and
        // network of the moment. It holds the QPointer, so it answers false once the object is
        // gone. For a download the user asked for, `allowed` stays empty.
        allowed = [self]() -> QCoro::Task<bool> {
            if (!self || self->m_disposed || self->m_policy == ResourceDownloadPolicy::manual)
                co_return false;
            if (self->m_policy == ResourceDownloadPolicy::anyConnection)
                co_return true;
            co_return self->m_options.networkTest();
        };
    }
    try {
        LocalResourceVersion local = co_await m_downloads.downloadAndVerify(entry, allowed);
        if (!self)
            co_return std::nullopt;
        // Disposed during the download: the result is dropped and not staged.
        if (m_disposed) {
            changed();
            co_return std::nullopt;
        }
        m_resourceErrors.erase(entry.id);
        changed();
        co_return PendingResourceUpdate{entry, std::move(local), std::nullopt};
    } catch (...) {
        // Only the state is announced here. The error text is recorded by checkResources(), and a
        // direct caller of install() gets the exception itself.
        if (self)
            changed();
        throw;
    }
}

QCoro::Task<> ResourceUpdateCoordinator::discardPending(QString resourceId)
{
    co_await PendingResourceStore(m_preferences).remove(resourceId);
    // An error noted for this id stays in m_resourceErrors until the next checkResources() pass
    // clears it.
    reloadPending();
    changed();
}

QCoro::Task<> ResourceUpdateCoordinator::setPolicy(ResourceDownloadPolicy policy)
{
    // Both the store and the member are set: the member takes effect at once, also for running
    // automatic installs, and the store is what the next check reads back.
    m_preferences->setString(QString::fromLatin1(kPolicyKey), toWireId(policy));
    m_policy = policy;
    changed();
    // An automatic policy is acted on straight away, without waiting for the interval. Manual
    // starts nothing.
    if (policy != ResourceDownloadPolicy::manual)
        co_await check(true);
}

QCoro::Task<> ResourceUpdateCoordinator::setNoticesEnabled(bool enabled)
{
    m_preferences->setBool(QString::fromLatin1(kNoticesEnabledKey), enabled);
    m_noticesEnabled = enabled;
    // Turning notices off makes the signature none, which hides a visible banner. Turning them on
    // again does not repeat a banner already shown for the same state.
    changed();
    co_return;
}

} // namespace zyv

#include "moc_resource_update_coordinator.cpp"
