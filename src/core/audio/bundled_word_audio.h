#pragma once

#include <QString>

namespace zyv {

class ResourceVersionRepository;

// Records the word audio shipped in the data folder ("server/content/audio/lexicon/<language>",
// an unpacked pack with its manifest.json) as the installed packs "audio-lexicon-hebrew" and
// "audio-lexicon-greek", so that word audio plays without a server. A pack downloaded since is
// kept while its folder exists; the shipped copy is recorded again when its manifest changes.
void recordBundledWordAudio(ResourceVersionRepository& versions, const QString& dataFolder);

} // namespace zyv
