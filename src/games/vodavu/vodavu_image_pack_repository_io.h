#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/game_pack_lookup.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

class ResourceVersionRepository;
class ServiceContainer;

// The direction of one picture round.
enum class VodavuPromptMode { imageToWord, wordToImage };

// "VodavuPromptMode.imageToWord": the text round ids embed.
QString toText(VodavuPromptMode mode);

// A failure of the picture pack; its message is for the learner.
class VodavuImagePackException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One picture of the pack and the word it shows.
struct VodavuImageEntry {
    QString lexiconKey;
    QString baseStrongs;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString lemma;
    QString transliteration;
    QString gloss;
    int64_t frequency = 0;
    QString visualCategory;
    QString imageConcept;
    QString imagePath;   // relative to the pack's root

    // Text fields take the value's text form; "frequency" must be a number when present
    // (VodavuImagePackException otherwise).
    static VodavuImageEntry fromJson(const json& object);
};

struct VodavuImagePack {
    QString rootPath;
    int64_t imageCount = 0;
    std::vector<BiblicalLanguage> languages;
    std::vector<VodavuImageEntry> entries;

    // The pack a manifest text describes, read from `rootPath`. Fails with
    // VodavuImagePackException for a manifest of the wrong shape, and with the JSON reader's
    // error for text that is not JSON.
    static VodavuImagePack fromManifest(const QByteArray& text, const QString& rootPath);
};

// A language named by a pack: its id, label or name in any case, or its first letter; none otherwise.
std::optional<BiblicalLanguage> vodavuLanguageFromString(const QString& text);

// Finds the picture pack (the best one the server offers, else the installed one, else the
// built-in folder), reads its manifest and gives the entries' image files. One folder lookup
// serves every caller; a found folder is kept for the repository's life.
class VodavuImagePackRepository {
public:
    static const GamePackRules& rules();
    // "play/vodavu/image_pack" in the data folder.
    static QString defaultBuiltInDirectory();

    explicit VodavuImagePackRepository(GamePackServices services, QString builtInDirectory = defaultBuiltInDirectory());

    // None when the chosen folder holds no manifest.json.
    QCoro::Task<std::optional<VodavuImagePack>> loadPack();
    // The entry's image inside the pack folder of the last load (the built-in folder before any);
    // empty when the path is absolute, climbs out or is a link that leads out of the folder.
    QString imageFilePath(const VodavuImageEntry& entry) const;

    QString builtInDirectory() const { return m_builtIn; }

private:
    QCoro::Task<std::optional<QString>> resourcePackDirectory();

    SharedGamePackLookup m_lookup;
    QString m_builtIn;
    std::optional<QString> m_packFolder;
};

// The resource id under which the shipped pack is recorded as installed.
inline const QString kVodavuPackResourceId = QStringLiteral("vodavu-image-pack.zip");
// "server/content/game_packs/vodavu-image-pack" in the data folder.
QString vodavuShippedPackDirectory(const QString& dataFolder);

// Records the pack shipped in the data folder as the installed game pack "vodavu-image-pack.zip",
// so that the game plays without a server. A pack downloaded since is kept while its folder
// exists; the shipped copy is recorded again when its manifest changes.
void recordBundledVodavuPack(ResourceVersionRepository& versions, const QString& dataFolder);

} // namespace zyv
