/*
 * Picks the audio pack that best suits a request, installs it when it is not current, and lets
 * equal requests share one running job. Callers read scope, language and coverage from an entry's
 * metadata to build a ranking function, and installBest passes each manifest status through it.
 * Recording the version and clearing the pack caches come only after a verified download.
 */
#include "core/audio/audio_pack_installer.h"

#include "core/audio/audio_pack_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/json/json.h"

#include <algorithm>

namespace zyv {

namespace {
QString metadataText(const ResourceManifestEntry& entry, const char* key, const char* fallback)
{
    // A null under the first key counts as missing, so {"scope": null, "audioScope": "bible"}
    // gives "bible". With neither key the result is an empty text.
    for (const char* k : {key, fallback}) {
        const auto it = entry.metadata.find(k);
        if (it != entry.metadata.end() && !it->is_null())
            return jsonutil::toQString(*it);
    }
    return {};
}
} // namespace

QString audioPackScope(const ResourceManifestEntry& entry) { return metadataText(entry, "scope", "audioScope"); }

QString audioPackLanguage(const ResourceManifestEntry& entry)
{
    return metadataText(entry, "language", "biblicalLanguage");
}

std::optional<QStringList> audioPackCoverage(const ResourceManifestEntry& entry, const char* list)
{
    const auto coverage = entry.metadata.find("coverage");
    if (coverage == entry.metadata.end() || !coverage->is_object())
        return std::nullopt;
    const auto values = coverage->find(list);
    if (values == coverage->end() || !values->is_array())
        return std::nullopt;
    // An empty list is returned as an empty list, not as none. The difference matters to packRank,
    // where a chapter list that is present decides alone, even when empty.
    QStringList out;
    for (const auto& value : *values)
        out << jsonutil::toQString(value);
    return out;
}

QCoro::Task<void> KeyedAudioJobs::run(QString key, std::function<QCoro::Task<void>()> start)
{
    auto it = m_jobs->find(key);
    if (it == m_jobs->end()) {
        // The job gets its values as parameters because those live in its own coroutine frame.
        // Captures would live in the lambda object, which goes away with the frame of run().
        auto job = [](QCoro::Task<void> task, std::weak_ptr<QHash<QString, SharedTask<void>>> jobs,
                      QString k) -> QCoro::Task<void> {
            // The destructor removes the key on success and on an exception alike. The pointer is
            // weak because the map holds the job, and a strong one would make the two keep each
            // other alive.
            struct Forget {
                std::weak_ptr<QHash<QString, SharedTask<void>>> jobs;
                QString key;
                ~Forget()
                {
                    if (auto held = jobs.lock())
                        held->remove(key);
                }
            } forget{jobs, k};
            co_await std::move(task);
        };
        SharedTask<void> shared(job(start(), m_jobs, key));
        // A job that ended at once has already run Forget. Inserting it now would leave a finished
        // entry that later requests for the key would join without starting anything.
        if (shared.isFinished()) {
            co_await shared.get();   // ended at once: nothing to join, and nothing to forget later
            co_return;
        }
        it = m_jobs->insert(key, shared);
    }
    const SharedTask<void> running = *it;   // the map entry goes when the job ends
    co_await running.get();
}

QCoro::Task<void> AudioPackInstall::installBest(
    std::function<std::optional<int>(const ResourceManifestEntry&)> rankOf) const
{
    const auto statuses = co_await updates.checkForUpdates(versions.resourceVersions());
    const ResourceUpdateStatus* best = nullptr;
    int bestRank = 0;
    for (const auto& status : statuses) {
        const auto rank = rankOf(status.remote);
        // With ranks none, 2, 1, 1 the third entry wins: the strict comparison keeps the earlier
        // of two equals.
        if (rank && (!best || *rank < bestRank)) {
            best = &status;
            bestRank = *rank;
        }
    }
    if (!best)
        co_return;
    const ResourceUpdateStatus chosen = *best;
    if (!co_await chosen.shouldDownload())
        co_return;
    const auto installed = co_await downloads.downloadAndVerify(chosen.remote);
    versions.saveResourceVersion(installed, wireName(chosen.remote.type));
    packs.clearCache();
}

} // namespace zyv
