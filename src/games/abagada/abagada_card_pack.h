#pragma once

#include "games/abagada/abagada_card.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

struct AbagadaLanguagePackEntry {
    QString language;   // as written, not normalised
    bool enabled = false;
    std::optional<QString> note;

    static AbagadaLanguagePackEntry fromJson(const json& map);
};

struct AbagadaBandPackEntry {
    int64_t band = 0;
    QString language = QStringLiteral("hebrew");   // as written, not normalised
    QString manifest;                              // the card file, relative to the pack folder
    int64_t cardCount = 0;                         // declared; the denominator of band progress
    std::vector<int64_t> cardIds;
    std::optional<QString> title;

    static AbagadaBandPackEntry fromJson(const json& map);
};

struct AbagadaCardPack {
    QString rootPath;
    std::vector<AbagadaLanguagePackEntry> languages;
    QMap<QString, std::vector<int64_t>> languageBandOrder;   // normalised language → ascending bands
    std::vector<AbagadaBandPackEntry> bands;                  // manifest order

    // The kind check and the band entries, the part of the manifest read before the pack folder is kept.
    static std::vector<AbagadaBandPackEntry> readBands(const json& manifest);
    // The manifest document read as a pack in `rootPath`; fails as the pack format says.
    static AbagadaCardPack fromManifest(const json& manifest, const QString& rootPath);
};

} // namespace zyv
