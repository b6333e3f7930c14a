#pragma once

#include "features/play/services/game_pack_lookup.h"
#include "games/zadar/zadar_song.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

class ServiceContainer;

// Finds the song pack (the one built into the data folder, or the newer game pack installed or
// offered by the server), loads its song list and single songs, and gives their audio files. Every
// path a pack names must stay inside the pack's folder.
class ZadarSongPackRepository {
public:
    static const GamePackRules& rules();
    // "play/zadar/song_pack" in the data folder.
    static QString defaultBuiltInDirectory();
    // The resource services of the container, those it holds.
    static GamePackServices servicesOf(ServiceContainer& services);

    explicit ZadarSongPackRepository(GamePackServices services, QString builtInDirectory = defaultBuiltInDirectory());

    // The newer of the built-in and the resource pack; none when neither exists. Without a server
    // (or offline) the built-in pack still loads; the lookup's failure is passed on only when no
    // pack at all is found.
    QCoro::Task<std::optional<ZadarSongPack>> loadPack();
    QCoro::Task<ZadarSong> loadSong(ZadarSongPackEntry entry);
    // The row's audio inside the active pack root; empty when the path leaves it.
    QString audioFilePath(const ZadarSongPackEntry& entry) const;

    const std::optional<QString>& activeRoot() const { return m_activeRoot; }
    QString builtInDirectory() const { return m_builtIn; }

    // The newer pack; equal dates keep the built-in one, a dateless built-in one gives way.
    static std::optional<ZadarSongPack> newestPack(std::optional<ZadarSongPack> builtIn,
                                                   std::optional<ZadarSongPack> resource);
    // None when the folder holds no manifest; fails when the manifest is not a pack.
    static std::optional<ZadarSongPack> tryLoadPackDirectory(const QString& folder);

private:
    QCoro::Task<std::optional<QString>> resourcePackDirectory();
    QString currentRoot() const { return m_activeRoot.value_or(m_builtIn); }

    SharedGamePackLookup m_lookup;
    QString m_builtIn;
    std::optional<QString> m_activeRoot;
};

} // namespace zyv
