#pragma once

#include "core/audio/audio_pack_repository.h"
#include "platform/async/shared_task.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <memory>

namespace zyv {

class ResourceVersionRepository;

// The audio packs recorded in `resource_versions`, each an unpacked folder with a manifest.json
// ({"packKind": "audio", "scope": "lexicon" | "bible", "language": …, "files": [...]}). A pack's
// files are used only when they are regular files of at least 1,024 bytes inside its folder.
// Each index is built once and kept, a failed build too, until clearCache.
class InstalledAudioPackRepository final : public AudioPackRepository {
public:
    struct LexiconIndex {
        QMap<QString, QString> files;   // normalised key → file; sorted for the variant fallback
    };
    struct VerseFile {
        QString path;
        int64_t durationMs = 0;
    };
    struct BibleIndex {
        QHash<QString, VerseFile> files;   // "GEN.001.001" → file
    };

    // `developmentRoots`: the folders under which loose word audio lies as
    // "server/content/audio/lexicon/<language>/<key>.mp3", first existing first; by default the
    // current directory, then the application's data folder.
    explicit InstalledAudioPackRepository(ResourceVersionRepository& versions, QStringList developmentRoots = {});

    QCoro::Task<std::optional<LexiconAudioSource>> lexiconAudioFor(BiblicalLanguage language, QString key) override;
    QCoro::Task<QSet<QString>> lexiconCoverage(BiblicalLanguage language) override;
    QCoro::Task<std::optional<VerseAudioMetadata>> bibleAudioFor(int bookId, int chapter, int verse) override;
    QCoro::Task<BibleAudioCoverage> bibleCoverage() override;
    void clearCache() override;

    // The folder of loose word audio of a language folder, or empty when there is none.
    QString developmentFolder(const QString& languageFolder) const;

    // Builders over given pack folders, for the index and its benchmark.
    static LexiconIndex buildLexiconIndex(const QStringList& packFolders, const QString& languageFolder,
                                          const QString& developmentFolder);
    static BibleIndex buildBibleIndex(const QStringList& packFolders);

private:
    QCoro::Task<std::shared_ptr<const LexiconIndex>> lexiconIndex(QString languageFolder);
    QCoro::Task<std::shared_ptr<const BibleIndex>> bibleIndex();
    QStringList installedFolders() const;

    ResourceVersionRepository& m_versions;
    QStringList m_developmentRoots;
    QHash<QString, SharedTask<std::shared_ptr<const LexiconIndex>>> m_lexicon;
    SharedTask<std::shared_ptr<const BibleIndex>> m_bible;
};

} // namespace zyv
