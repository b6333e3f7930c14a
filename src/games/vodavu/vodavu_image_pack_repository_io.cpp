/*
 * Finds the folder of the picture pack, reads its manifest into entries and resolves the image
 * files of those entries. loadPack tries the folder the lookup gives, then the built-in one; the
 * first that yields a pack is kept in m_packFolder, and imageFilePath resolves against it, so
 * pictures and manifest come from the same place. Parsing runs from fromManifest through fromJson,
 * and a fault in one entry fails the whole manifest. recordBundledVodavuPack enters the shipped
 * folder under the same resource id that rules() names.
 */
#include "games/vodavu/vodavu_image_pack_repository_io.h"

#include "core/sync/shipped_resource.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "platform/paths/app_paths.h"
#include "platform/records/pack_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv {

namespace {

const QString kManifestLabel = QStringLiteral("VODAVU image pack manifest");

// An absent key gives an empty string, so a missing text field does not refuse an entry.
QString textOf(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    return value ? jsonutil::toQString(*value) : QString();
}

// A number key's integer part; absent gives the fallback, any other type is refused in words a
// learner can follow (the JSON reader's own type error names none of the pack).
int64_t integerOf(const json& object, const char* key, int64_t fallback)
{
    const json* value = jsonutil::member(object, key);
    if (!value)
        return fallback;
    const std::optional<int64_t> number = gamePackInteger(*value);
    if (!number)
        throw VodavuImagePackException(kManifestLabel + QStringLiteral(" has an invalid ") + QLatin1String(key)
                                       + QLatin1Char('.'));
    return *number;
}

// Listed languages come first, in the manifest's order, then those that only the entries use.
// Texts that match no language are dropped.
std::vector<BiblicalLanguage> languagesFromManifest(const json& manifest, const std::vector<VodavuImageEntry>& entries)
{
    QStringList texts;
    const auto collect = [&texts](const QString& text) {
        if (!texts.contains(text))
            texts << text;
    };
    if (const json* listed = jsonutil::member(manifest, "languages"); listed && listed->is_array())
        for (const json& item : *listed)
            collect(jsonutil::toQString(item));
    for (const VodavuImageEntry& entry : entries)
        collect(toWireId(entry.language));
    std::vector<BiblicalLanguage> out;
    for (const QString& text : texts) {
        // Different texts can mean one language, so repeats are checked again here: "g" and "G"
        // both pass the text check above but give Greek once.
        const auto language = vodavuLanguageFromString(text);
        if (language && std::find(out.begin(), out.end(), *language) == out.end())
            out.push_back(*language);
    }
    return out;
}

} // namespace

QString toText(VodavuPromptMode mode)
{
    return mode == VodavuPromptMode::imageToWord ? QStringLiteral("VodavuPromptMode.imageToWord")
                                                 : QStringLiteral("VodavuPromptMode.wordToImage");
}

std::optional<BiblicalLanguage> vodavuLanguageFromString(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    for (const BiblicalLanguage language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek})
        if (value == toWireId(language) || value == label(language).toLower())
            return language;
    if (value == QLatin1String("h"))
        return BiblicalLanguage::hebrew;
    if (value == QLatin1String("a"))
        return BiblicalLanguage::aramaic;
    if (value == QLatin1String("g"))
        return BiblicalLanguage::greek;
    return std::nullopt;
}

VodavuImageEntry VodavuImageEntry::fromJson(const json& object)
{
    VodavuImageEntry entry;
    entry.lexiconKey = textOf(object, "lexicon_key");
    entry.baseStrongs = textOf(object, "base_strongs");
    // An unknown or missing language falls back to Hebrew instead of refusing the entry.
    entry.language = vodavuLanguageFromString(textOf(object, "language")).value_or(BiblicalLanguage::hebrew);
    entry.lemma = textOf(object, "lemma");
    entry.transliteration = textOf(object, "transliteration");
    entry.gloss = textOf(object, "gloss");
    entry.frequency = integerOf(object, "frequency", 0);
    entry.visualCategory = textOf(object, "visual_category");
    entry.imageConcept = textOf(object, "image_concept");
    entry.imagePath = textOf(object, "image_path");
    return entry;
}

// The checks go from the outside in and throw at once, so no half-filled pack is returned. Text
// for which tryParse gives nothing also ends as a VodavuImagePackException.
VodavuImagePack VodavuImagePack::fromManifest(const QByteArray& text, const QString& rootPath)
{
    const auto parsed = jsonutil::tryParse(text);
    if (!parsed)
        throw VodavuImagePackException(kManifestLabel + QStringLiteral(" could not be read."));
    const json& manifest = *parsed;
    if (!manifest.is_object())
        throw VodavuImagePackException(kManifestLabel + QStringLiteral(" must be an object."));
    if (textOf(manifest, "pack_kind") != QLatin1String("vodavu_image_pack"))
        throw VodavuImagePackException(kManifestLabel + QStringLiteral(" has the wrong kind."));
    const json* entries = jsonutil::member(manifest, "entries");
    if (!entries || !entries->is_array())
        throw VodavuImagePackException(QStringLiteral("entries must be a list."));
    // The count is checked before memory is reserved and entries are parsed.
    requirePackCount(entries->size(), kManifestLabel);
    VodavuImagePack pack;
    pack.rootPath = rootPath;
    pack.entries.reserve(entries->size());
    for (const json& item : *entries) {
        if (!item.is_object())
            throw VodavuImagePackException(QStringLiteral("entry must be an object."));
        pack.entries.push_back(VodavuImageEntry::fromJson(item));
    }
    // Read leniently and not kept: a pack's date says nothing to the game.
    (void)gamePackDate(jsonutil::member(manifest, "generated_at"));
    // The manifest's own number is kept even when it differs from the entries: three entries give
    // 3 without the key, but 5 with "image_count": 5.
    pack.imageCount = integerOf(manifest, "image_count", int64_t(pack.entries.size()));
    pack.languages = languagesFromManifest(manifest, pack.entries);
    return pack;
}

const GamePackRules& VodavuImagePackRepository::rules()
{
    static const GamePackRules vodavu{QStringLiteral("vodavu"), kVodavuPackResourceId, QStringLiteral("picture_prompt"),
                                      QStringLiteral("VODAVU image pack")};
    return vodavu;
}

QString VodavuImagePackRepository::defaultBuiltInDirectory()
{
    // Under the data folder, whatever the working folder of the process.
    return AppPaths::join(AppPaths::dataDir(), QStringLiteral("play/vodavu/image_pack"));
}

VodavuImagePackRepository::VodavuImagePackRepository(GamePackServices services, QString builtInDirectory)
    : m_lookup(std::move(services), rules(), GamePackLookupOptions{.failWithoutInstalled = true}),
      m_builtIn(std::move(builtInDirectory))
{
}

QCoro::Task<std::optional<QString>> VodavuImagePackRepository::resourcePackDirectory()
{
    return m_lookup.folder();
}

QCoro::Task<std::optional<VodavuImagePack>> VodavuImagePackRepository::loadPack()
{
    // The outcome carries a lookup failure as a value, so it can be thrown below in words for the
    // learner. Such a failure ends the load; the built-in folder is not tried.
    const GameLoadOutcome<std::optional<QString>> lookup = co_await awaitGameLoad(resourcePackDirectory());
    if (lookup.failure)
        throw VodavuImagePackException(QStringLiteral("VODAVU image pack download failed: ") + *lookup.failure);
    // A folder without a manifest gives none, so the load moves on to the built-in folder without
    // a notice; a manifest that does not read throws.
    const auto read = [](const QString& root) -> std::optional<VodavuImagePack> {
        const QString path = QDir(root).filePath(QStringLiteral("manifest.json"));
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        return VodavuImagePack::fromManifest(readPackFile(path, kManifestLabel), root);
    };
    const std::optional<QString> resource = lookup.value ? *lookup.value : std::nullopt;
    // When the lookup gives the built-in folder itself, this branch is skipped: a bad shipped
    // manifest must not be set aside as a download.
    if (resource && *resource != m_builtIn) {
        try {
            if (auto pack = read(*resource)) {
                // Set only after the manifest was read, so a folder that fails here does not
                // become the base of image paths.
                m_packFolder = *resource;
                co_return pack;
            }
        } catch (const std::exception&) {
            // A download that does not read gives way to the shipped pictures and is not read again.
            setAsideDownloadedPack(*resource);
            PackNotices::tell(QStringLiteral("The downloaded VODAVU image pack could not be read, so the pictures that "
                                             "came with the app are used."));
        }
    }
    // Outside the try, because nothing is left to fall back on: an unreadable shipped manifest
    // throws to the caller, and a missing one gives none and leaves m_packFolder unchanged.
    auto pack = read(m_builtIn);
    if (pack)
        m_packFolder = m_builtIn;
    co_return pack;
}

// Meant for entries of the pack loaded last: an entry holds only a relative path, so one kept from
// an earlier load would be looked for in the newer folder.
QString VodavuImagePackRepository::imageFilePath(const VodavuImageEntry& entry) const
{
    return gamePackPathInside(m_packFolder.value_or(m_builtIn), entry.imagePath).value_or(QString());
}

QString vodavuShippedPackDirectory(const QString& dataFolder)
{
    // Made absolute and cleaned, so that different spellings of one folder, such as "data/x/.."
    // and "data", give the same text.
    return QDir::cleanPath(QDir(dataFolder).absoluteFilePath(QStringLiteral("server/content/game_packs/vodavu-image-pack")));
}

void recordBundledVodavuPack(ResourceVersionRepository& versions, const QString& dataFolder)
{
    recordShippedResourceFolder(versions, kVodavuPackResourceId, vodavuShippedPackDirectory(dataFolder),
                                QStringLiteral("game_pack"));
}

} // namespace zyv
