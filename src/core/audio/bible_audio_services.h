#pragma once

#include "core/audio/audio_pack_installer.h"
#include "core/audio/bible_audio_service.h"
#include "core/sync/manifest_service.h"
#include "platform/async/shared_task.h"

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class AudioPackRepository;
class Preferences;
class ResourceDownloadService;
class ResourceVersionRepository;
class UpdateCheckService;
class ZYVApiConfig;

// The server's resource manifest reduced to verse-audio packs, kept fresh for six hours in memory
// and in the preferences. A failed fetch is remembered for two minutes: meanwhile the last good
// manifest answers (however old), or the failure is raised again without asking the server.
class CachedAudioManifestService final : public ManifestService {
public:
    struct Options {
        std::chrono::seconds freshness{21600};
        std::chrono::seconds retryDelay{120};
        std::function<QDateTime()> now;   // local time; the system clock when empty
        Preferences* preferences = nullptr;   // the shared store when none
    };

    CachedAudioManifestService(std::shared_ptr<ManifestService> source, QString preferenceKey, Options options);
    CachedAudioManifestService(std::shared_ptr<ManifestService> source, QString preferenceKey);

    QCoro::Task<ResourceManifest> fetchManifest() override;
    const QString& preferenceKey() const { return m_key; }

private:
    QCoro::Task<ResourceManifest> fetch();
    void loadStored();
    void store(const QDateTime& fetchedAt) const;
    QDateTime now() const;
    Preferences& preferences() const;

    std::shared_ptr<ManifestService> m_source;
    QString m_key;
    Options m_options;
    std::optional<ResourceManifest> m_manifest;
    std::optional<QDateTime> m_freshUntil;
    bool m_loaded = false;
    std::exception_ptr m_lastError;
    SingleFlight<ResourceManifest> m_inFlight;
};

// Verse audio installed with the application or lying in a development folder:
// "server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3" relative to the current
// directory, under each base folder or one of its ancestors, else as an application asset.
class LocalBibleAudioService final : public BibleAudioService {
public:
    // `baseFolders`: by default the current directory, then the executable's folder.
    explicit LocalBibleAudioService(QStringList baseFolders = {});

    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int bookId, int chapter, int verse) override;
    QCoro::Task<void> prefetchAroundVerse(int, int) override { co_return; }
    // The verse files lying in the folders that `metadataForVerse` searches.
    QCoro::Task<std::optional<BibleAudioCoverage>> readyCoverage() override;

    // The relative path of a verse's file; none for a book without a code.
    static std::optional<QString> relativePath(int bookId, int chapter, int verse);

private:
    QStringList m_bases;
};

// The application's verse audio: installed packs, then the local files, then a pack downloaded
// from the server's manifest for that verse.
class ResourceBackedBibleAudioService final : public BibleAudioService {
public:
    ResourceBackedBibleAudioService(AudioPackRepository& packs, std::shared_ptr<LocalBibleAudioService> local,
                                    ResourceDownloadService& downloads, ResourceVersionRepository& versions,
                                    std::shared_ptr<UpdateCheckService> updates);

    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int bookId, int chapter, int verse) override;
    // Never fails, never downloads.
    QCoro::Task<bool> hasAudioForVerse(int bookId, int chapter, int verse) override;
    // Installed packs and the local files; never downloads.
    QCoro::Task<std::optional<BibleAudioCoverage>> readyCoverage() override;
    QCoro::Task<void> prefetchAroundVerse(int bookId, int chapter) override;
    // Installs the best pack for the chapter (and verse); requests for one key share a job.
    QCoro::Task<void> ensureVersePack(QString bookCode, int chapter, std::optional<int> verse = std::nullopt);

    // A candidate's rank for (code, chapter[, verse]), lowest first; none when it is no candidate.
    static std::optional<int> packRank(const ResourceManifestEntry& entry, const QString& code, int chapter,
                                       std::optional<int> verse);

private:
    QCoro::Task<void> installVersePack(QString code, int chapter, std::optional<int> verse);

    AudioPackRepository& m_packs;
    std::shared_ptr<LocalBibleAudioService> m_local;
    std::shared_ptr<UpdateCheckService> m_updates;
    AudioPackInstall m_install;
    KeyedAudioJobs m_jobs;
};

// The application's verse audio service over the given update check's manifest source.
std::shared_ptr<BibleAudioService> buildBibleAudioService(AudioPackRepository& packs, const ZYVApiConfig& config,
                                                          ResourceDownloadService& downloads,
                                                          ResourceVersionRepository& versions,
                                                          UpdateCheckService& updates);

} // namespace zyv
