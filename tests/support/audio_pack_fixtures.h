#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zyv::test {

// MPEG-2 Layer III frames (64 kbit/s, 22.05 kHz, 208 bytes and 576 samples each), as the corpus
// tool's clips are; 5 frames make a playable file (over 1,023 bytes).
QByteArray mp3Clip(int frames = 8);

// One file of a pack: its "path" entry and its bytes (none: listed but not written).
struct PackFile {
    json entry;
    QByteArray bytes;
};

// An unpacked audio pack: manifest.json with the given kind/scope/language and "files" entries,
// and each file written under `folder`. The manifest's extra keys replace the defaults.
void writeAudioPack(const QString& folder, const QString& scope, const QString& language,
                    const QList<PackFile>& files, const json& extra = json::object());

// The manifest.json of such a pack, and the pack as a ZIP file.
json audioPackManifest(const QString& scope, const QString& language, const QList<PackFile>& files,
                       const json& extra = json::object());
QByteArray audioPackZip(const QString& scope, const QString& language, const QList<PackFile>& files,
                        const json& extra = json::object());

// A word-pack file entry {"path": path[, "strongs": key]} with a playable clip.
PackFile wordFile(const QString& path, const QString& strongs = {}, int bytes = -1);
// A verse-pack entry {"path": "<CODE>/<CCC>/…mp3", "book", "chapter", "verse"[, "durationMs"]}.
PackFile verseFile(const QString& book, int chapter, int verse, std::optional<int64_t> durationMs = std::nullopt);

} // namespace zyv::test
