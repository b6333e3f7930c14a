/*
 * Finds the folder of the card pack and reads its manifest, bands, sounds and scoring files.
 * loadPack prefers the downloaded pack, falls back to the shipped one, and records the chosen
 * folder in m_packDirectory. loadBand and audioFilePath resolve against that folder, so loadPack
 * belongs before them; until it has succeeded they look in the fallback folder. File names taken
 * from a pack go through resolveInsidePack, which throws when one leads out of the folder.
 */
#include "games/abagada/abagada_card_pack_repository.h"

#include "platform/crypto/crypto.h"

#include "features/play/services/game_pack_lookup.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/resource_paths.h"
#include "platform/records/pack_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

const GamePackRules& abagadaRules()
{
    static const GamePackRules rules{QStringLiteral("abagada"), QStringLiteral("abagada-card-pack.zip"),
                                     QStringLiteral("alphabet"), QStringLiteral("ABAGADA card pack")};
    return rules;
}

QByteArray abagadaReadPackFile(const QString& path)
{
    QFile file(path);
    // Opening is a probe: a file that cannot be opened fails here with the pack's own exception,
    // and the reading itself is left to readPackFile.
    if (!file.open(QIODevice::ReadOnly))
        throw AbagadaCardPackException(QStringLiteral("ABAGADA pack file could not be read: ") + path);
    file.close();
    return readPackFile(path, QStringLiteral("ABAGADA pack file ") + QFileInfo(path).fileName());
}

// A pack file's JSON, or the pack's own error in words a learner can follow (the parser's text
// names nothing of the pack).
json abagadaPackJson(const QString& path)
{
    const auto doc = jsonutil::tryParse(abagadaReadPackFile(path));
    if (!doc)
        throw AbagadaCardPackException(QStringLiteral("ABAGADA pack file could not be read: ") +
                                       QFileInfo(path).fileName());
    // Applied to the parsed document before it is handed out, so callers walk only documents
    // within the caps.
    requirePackJsonWithinCaps(*doc, QStringLiteral("ABAGADA pack file ") + QFileInfo(path).fileName());
    return *doc;
}

} // namespace

QString AbagadaCardPackRepository::defaultFallbackDirectory()
{
    return AssetBundle::pathOf(QStringLiteral("assets/play/abagada/card_pack"));
}

AbagadaCardPackRepository::AbagadaCardPackRepository(QString fallbackDirectory, Services services, bool useResourcePacks)
    : m_fallback(std::move(fallbackDirectory))
    , m_services(std::move(services))
    , m_useResourcePacks(useResourcePacks)
{
}

QString AbagadaCardPackRepository::resolveInsidePack(const QString& folder, const QString& relative)
{
    if (const std::optional<QString> inside = gamePackPathInside(folder, relative))
        return *inside;
    throw AbagadaCardPackException(QStringLiteral("ABAGADA pack path leaves the pack: ") + relative);
}

bool AbagadaCardPackRepository::isAbagadaCardPack(const ResourceUpdateStatus& status)
{
    return abagadaRules().isPack(status);
}

int AbagadaCardPackRepository::abagadaPackRank(const QString& resourceId)
{
    return abagadaRules().rank(resourceId);
}

QCoro::Task<std::optional<QString>> AbagadaCardPackRepository::resourcePackDirectory()
{
    // Without all three services there is nothing to look up; callers take the empty result as a
    // sign to use the shipped cards.
    if (!m_useResourcePacks || !m_services.updates || !m_services.downloads || !m_services.versions)
        co_return std::nullopt;
    // The lookup starts at the first call and is kept, so calls that overlap or follow await the
    // same task instead of starting another check and download.
    if (!m_lookup.isValid())
        m_lookup = SharedTask<std::optional<QString>>(loadResourcePackDirectory(m_services));
    co_return co_await m_lookup.get();
}

// The services come by value, so the coroutine frame holds its own copies and does not reach back
// into the repository while suspended.
QCoro::Task<std::optional<QString>> AbagadaCardPackRepository::loadResourcePackDirectory(Services services)
{
    // A failed manifest check keeps the installed pack; a failed download passes on.
    co_return co_await lookUpGamePackFolder({services.updates, services.downloads, services.versions}, abagadaRules(),
                                            GamePackLookupOptions{});
}

QString AbagadaCardPackRepository::currentFolder() const
{
    return m_packDirectory.value_or(m_fallback);
}

QCoro::Task<std::optional<AbagadaCardPack>> AbagadaCardPackRepository::loadPack()
{
    std::optional<QString> resource;
    try {
        resource = co_await resourcePackDirectory();
    } catch (...) {
        // A failed lookup or download counts as having no downloaded pack, which leaves the
        // shipped cards playable.
        resource.reset();
    }
    // A missing manifest gives an empty result, an unreadable one throws. The difference matters
    // below: only the throw sets the downloaded folder aside and tells the learner.
    const auto read = [](const QString& folder) -> std::optional<AbagadaCardPack> {
        const QString manifestPath = QDir(folder).filePath(QStringLiteral("manifest.json"));
        if (!QFileInfo(manifestPath).isFile())
            return std::nullopt;
        const json manifest = abagadaPackJson(manifestPath);
        AbagadaCardPack::readBands(manifest);
        return AbagadaCardPack::fromManifest(manifest, folder);
    };
    // When the lookup names the fallback folder itself this branch is skipped, so the shipped
    // cards are not set aside as a bad download.
    if (resource && *resource != m_fallback) {
        try {
            if (auto pack = read(*resource)) {
                // Set only after the manifest has been read in full, so currentFolder does not
                // switch to a pack that failed.
                m_packDirectory = *resource;
                co_return pack;
            }
        } catch (const std::exception&) {
            // A download that does not read gives way to the shipped cards and is not read again.
            setAsideDownloadedPack(*resource);
            PackNotices::tell(QStringLiteral("The downloaded ABAGADA card pack could not be read, so the cards that "
                                             "came with the app are used."));
        }
    }
    // Nothing is left to fall back on, so a read error here reaches the caller. A missing manifest
    // returns an empty result and leaves m_packDirectory as it was.
    auto pack = read(m_fallback);
    if (pack)
        m_packDirectory = m_fallback;
    co_return pack;
}

QCoro::Task<AbagadaDeck> AbagadaCardPackRepository::loadBand(AbagadaBandPackEntry band)
{
    const QString path = band.manifest.isEmpty() ? QString() : resolveInsidePack(currentFolder(), band.manifest);
    // A band entry without a file name and one whose file is absent end in the same exception.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw AbagadaCardPackException(QStringLiteral("ABAGADA band manifest missing: ") + band.manifest);
    const json doc = abagadaPackJson(path);
    abagada_json::expectObject(doc, band.manifest);
    AbagadaDeck deck = AbagadaDeck::fromJsonCards(jsonutil::memberOrNull(doc, "cards"));
    // Cards whose sounds the voice cannot tell apart ship the same file: its digest names the
    // sound, so that no round offers two cards of one sound (a few kilobytes a card).
    for (AbagadaCard& card : deck.cards) {
        // A sound id given by the pack wins over the digest.
        if (card.soundIdentity)
            continue;
        const QString audio = audioFilePath(card);
        QFile file(audio);
        // A sound that is absent or cannot be opened leaves the identity empty and the card in the
        // deck. A path that leaves the pack has already thrown in audioFilePath and fails the
        // band.
        if (!audio.isEmpty() && file.open(QIODevice::ReadOnly))
            card.soundIdentity = QStringLiteral("sha256:") + crypto::sha256Hex(file.readAll());
    }
    co_return deck;
}

QCoro::Task<AbagadaDeck> AbagadaCardPackRepository::loadAllCards(AbagadaCardPack pack)
{
    AbagadaDeck all;
    // Bands load one after another, and one that fails ends the whole load without a partial deck.
    for (const auto& band : pack.bands) {
        AbagadaDeck deck = co_await loadBand(band);
        for (auto& card : deck.cards)
            all.cards.push_back(std::move(card));
    }
    // Ids are checked for duplicates only within a band. Should two bands share an id, both cards
    // stay, in manifest order, because the sort is stable.
    std::stable_sort(all.cards.begin(), all.cards.end(),
                     [](const AbagadaCard& a, const AbagadaCard& b) { return a.id < b.id; });
    co_return all;
}

QCoro::Task<std::optional<AbagadaScoringInventory>> AbagadaCardPackRepository::loadScoringInventory(
    AbagadaCardPack pack, AbagadaScoringInventory::BaselineReader baseline) const
{
    // Copied into the reader, which then needs neither this repository nor the pack. The root
    // comes from the pack passed in, not from currentFolder, so the files match that pack even if
    // another has been loaded since.
    const QString root = pack.rootPath;
    co_return AbagadaScoringInventory::load(baseline, [root](const QString& relative) {
        return abagadaReadPackFile(resolveInsidePack(root, relative));
    });
}

// Builds the path without checking that the file exists; an empty result means that the card names
// no sound.
QString AbagadaCardPackRepository::audioFilePath(const AbagadaCard& card) const
{
    if (card.audio.isEmpty())
        return {};
    return resolveInsidePack(currentFolder(), card.audio);
}

} // namespace zyv
