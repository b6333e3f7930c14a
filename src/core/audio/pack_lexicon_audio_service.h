#pragma once

#include "core/audio/audio_pack_installer.h"
#include "core/audio/lexicon_audio_service.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace zyv {

class AudioPackRepository;
class ResourceDownloadService;
class ResourceVersionRepository;
class UpdateCheckService;

// Word audio from the installed packs, downloading the pack that covers a word (or a whole
// language) from the server's full manifest when the installed packs lack it. Requests for one
// word or one language share a job.
class PackLexiconAudioService final : public LexiconAudioService {
public:
    PackLexiconAudioService(AudioPackRepository& packs, UpdateCheckService& updates, ResourceDownloadService& downloads,
                            ResourceVersionRepository& versions);

    QCoro::Task<std::optional<LexiconAudioSource>> audioFor(BiblicalLanguage language, QString strongsKey) override;
    // The keys with installed audio; a language with none installed gets its pack first.
    QCoro::Task<QSet<QString>> coverage(BiblicalLanguage language) override;
    QCoro::Task<void> ensureStrongPack(BiblicalLanguage language, QString strongsKey);
    QCoro::Task<void> ensureLanguagePack(BiblicalLanguage language);
    // Ensures the packs of the first `limit` keys (after dropping those that normalise to none),
    // one after the other; a failure of one key does not stop the next.
    QCoro::Task<void> prefetchForStrongKeys(BiblicalLanguage language, int limit, QStringList keys) override;

    // A candidate's rank for a language folder (and word), lowest first; none when it is no candidate.
    static std::optional<int> packRank(const ResourceManifestEntry& entry, const QString& languageFolder,
                                       const std::optional<QString>& key);

private:
    QCoro::Task<void> installPack(QString languageFolder, std::optional<QString> key);

    AudioPackRepository& m_packs;
    AudioPackInstall m_install;
    KeyedAudioJobs m_jobs;
};

} // namespace zyv
