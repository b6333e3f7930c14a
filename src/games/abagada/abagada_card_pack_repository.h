#pragma once

#include "games/abagada/abagada_card_pack.h"
#include "games/abagada/abagada_scoring_inventory.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zyv {

class ResourceDownloadService;
class ResourceVersionRepository;
class UpdateCheckService;
struct ResourceUpdateStatus;

// Loads the card pack: the installed or freshly downloaded game pack when the resource services
// are given, else the shipped pack in the data folder. Every path the pack names is checked to stay
// inside the pack folder: a downloaded pack is outside text.
class AbagadaCardPackRepository {
public:
    struct Services {
        std::shared_ptr<UpdateCheckService> updates;
        std::shared_ptr<ResourceDownloadService> downloads;
        std::shared_ptr<ResourceVersionRepository> versions;
    };

    // The shipped pack's folder in the data folder.
    static QString defaultFallbackDirectory();

    explicit AbagadaCardPackRepository(QString fallbackDirectory = defaultFallbackDirectory(),
                                       Services services = {}, bool useResourcePacks = false);

    // Nothing when the folder holds no manifest.json.
    QCoro::Task<std::optional<AbagadaCardPack>> loadPack();
    QCoro::Task<AbagadaDeck> loadBand(AbagadaBandPackEntry band);
    QCoro::Task<AbagadaDeck> loadAllCards(AbagadaCardPack pack);
    // The card's sound file; throws AbagadaCardPackException when its path leaves the pack. An empty
    // `audio` gives the empty text: the card has no sound.
    QString audioFilePath(const AbagadaCard& card) const;

    // The pack's pinned identity, read from its folder; nothing when any file differs or is missing.
    QCoro::Task<std::optional<AbagadaScoringInventory>> loadScoringInventory(
        AbagadaCardPack pack, AbagadaScoringInventory::BaselineReader baseline) const;

    const std::optional<QString>& packDirectory() const { return m_packDirectory; }
    QString fallbackDirectory() const { return m_fallback; }

    // `relative` joined to `folder`, refused unless it stays inside it (links followed).
    static QString resolveInsidePack(const QString& folder, const QString& relative);
    // The lookup's rules, kept apart so that they can be read on their own.
    static bool isAbagadaCardPack(const ResourceUpdateStatus& status);
    static int abagadaPackRank(const QString& resourceId);

private:
    QCoro::Task<std::optional<QString>> resourcePackDirectory();
    static QCoro::Task<std::optional<QString>> loadResourcePackDirectory(Services services);
    QString currentFolder() const;

    QString m_fallback;
    Services m_services;
    bool m_useResourcePacks = false;
    SharedTask<std::optional<QString>> m_lookup;
    std::optional<QString> m_packDirectory;
};

} // namespace zyv
