#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

namespace zyv::vodavu_pack {

struct PackReport {
    std::map<QString, int> perLanguage;   // "hebrew" → pictures
    int categories = 0;
    qint64 bytes = 0;
};

// The shipped picture pack in `outputDir` (manifest.json, images/<key>.png) from the authored
// concepts (one line per picture: Strong's key, concept, emoji, category; "#" starts a comment)
// and the corpus at `corpusPath`. Fails (std::runtime_error) on a key the corpus lacks, an emoji the
// font cannot draw, a blank picture, two pictures alike in one language, or a word without three
// others of its language that share no meaning with it.
PackReport writeVodavuPack(const QString& conceptsPath, const QString& corpusPath, const QString& outputDir);

// The review table of the authored concepts, one line a picture: the key, the word's gloss in the
// corpus, the emoji's Unicode name and the concept, tab-separated under a header, so that a reader
// checks every picture against its word. Fails as writeVodavuPack does on a key the corpus lacks.
QByteArray vodavuReviewTable(const QString& conceptsPath, const QString& corpusPath);

// One concept drawn from the colour emoji font: a PNG of `size` pixels square, the emoji centred
// and fitted. Fails on an emoji the font lacks or that draws nothing.
QByteArray drawEmoji(const QString& emoji, int size = 256);

// The pack folder zipped (manifest.json first) into `zipPath`, and its entry for a resource
// manifest: a game pack "vodavu-image-pack.zip" for the game "vodavu", served at `url`.
json writeVodavuPackZip(const QString& packDir, const QString& zipPath, const QString& url = {});

} // namespace zyv::vodavu_pack
