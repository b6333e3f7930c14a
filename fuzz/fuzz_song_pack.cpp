// A Zadar song pack's manifest or song file, as a download may bring it: reading gives the pack or
// the game's own error, never another exception, and what reads stays within the caps (no parser
// or layout sees a text or list past what any real pack carries).

#include "fuzz_support.h"
#include "games/zadar/zadar_song.h"
#include "platform/json/json.h"
#include "platform/records/pack_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    if (qint64(size) > packlimits::kJsonFileBytes)
        return 0;   // the file reader refuses it before any parser
    const auto doc = jsonutil::tryParse(fuzz::bytes(data, size));
    if (!doc)
        return 0;
    try {
        const ZadarSongPack pack = ZadarSongPack::fromManifest(*doc, QStringLiteral("/pack"));
        ZYV_FUZZ_CHECK(pack.songs.size() <= size_t(packlimits::kEntries), QString::number(pack.songs.size()));
        for (const auto& song : pack.songs)
            ZYV_FUZZ_CHECK(song.title.size() <= packlimits::kNameChars, QString::number(song.title.size()));
    } catch (const UserFacingError&) {
    } catch (...) {
        fuzz::fail("manifest: an exception that is not the game's", fuzz::describe(std::current_exception()));
    }
    try {
        const ZadarSong song = ZadarSong::fromJson(*doc);
        ZYV_FUZZ_CHECK(song.title.size() <= packlimits::kNameChars, QString::number(song.title.size()));
        ZYV_FUZZ_CHECK(song.lines.size() <= size_t(packlimits::kEntries), QString::number(song.lines.size()));
        for (const auto& line : song.lines)
            ZYV_FUZZ_CHECK(line.words.size() <= size_t(packlimits::kEntries), QString::number(line.words.size()));
    } catch (const UserFacingError&) {
    } catch (...) {
        fuzz::fail("song: an exception that is not the game's", fuzz::describe(std::current_exception()));
    }
    return 0;
}
