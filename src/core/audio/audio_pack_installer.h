#pragma once

#include "core/sync/resource_model.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class AudioPackRepository;
class ResourceDownloadService;
class ResourceVersionRepository;
class UpdateCheckService;

// An audio pack entry's "scope" (else "audioScope") and "language" (else "biblicalLanguage").
QString audioPackScope(const ResourceManifestEntry& entry);
QString audioPackLanguage(const ResourceManifestEntry& entry);
// The texts of metadata "coverage"."<list>", or none when coverage is not an object or the list
// is not a list.
std::optional<QStringList> audioPackCoverage(const ResourceManifestEntry& entry, const char* list);

// Jobs by request key: a request while its key's job runs joins it; the key is forgotten when the
// job ends, whatever its outcome.
class KeyedAudioJobs {
public:
    QCoro::Task<void> run(QString key, std::function<QCoro::Task<void>()> start);
    bool isRunning(const QString& key) const { return m_jobs->contains(key); }

private:
    std::shared_ptr<QHash<QString, SharedTask<void>>> m_jobs = std::make_shared<QHash<QString, SharedTask<void>>>();
};

// The best manifest entry for a request, by rank (lowest first; equal ranks keep manifest order;
// none: not a candidate), installed when it is not current: downloaded, recorded as an
// "audio_pack" and made visible by clearing the pack repository's caches. Only the best candidate
// is considered.
struct AudioPackInstall {
    UpdateCheckService& updates;
    ResourceDownloadService& downloads;
    ResourceVersionRepository& versions;
    AudioPackRepository& packs;

    QCoro::Task<void> installBest(std::function<std::optional<int>(const ResourceManifestEntry&)> rankOf) const;
};

} // namespace zyv
