/*
 * Builds card packs on disk so that tests can read them through the real repository. Bands are
 * added first, which writes their card files at once and collects their manifest entries in
 * memory; repository() then writes the manifest and opens the folder. The folder goes away with
 * the fixture, so the fixture has to outlive the repositories it gives out.
 */
#pragma once

// A small ABAGADA card pack written into a temporary folder, and the shipped pack, for the
// Abagada tests.
#include "games/abagada/abagada_card_pack_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/json/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace zyv::test {

struct AbagadaPackFixture {
    QTemporaryDir dir;
    json bands = json::array();
    // Reset this to leave the languages key out of the manifest altogether; an empty array would
    // still write the key.
    std::optional<json> languages = json::array({{{"language", "hebrew"}, {"enabled", true}},
                                                 {{"language", "aramaic"}, {"enabled", true}},
                                                 {{"language", "greek"}, {"enabled", true}}});

    static json card(int64_t id, const QString& display, const QString& sound, const QString& language = "hebrew",
                     const QString& kind = "consonantWithStaticVowel", const QString& audio = {})
    {
        json c = {{"id", id}, {"display_text", display.toStdString()}, {"transliteration", sound.toStdString()},
                  {"language", language.toStdString()}, {"kind", kind.toStdString()},
                  {"default_prompt_mode", "audioToOriginal"}};
        // Without audio the key is absent rather than an empty string.
        if (!audio.isEmpty())
            c["audio"] = audio.toStdString();
        return c;
    }

    // A band file and its manifest entry; `listed` defaults to the cards' ids.
    void addBand(int64_t band, const QString& language, const std::vector<json>& cards,
                 std::optional<std::vector<int64_t>> listed = std::nullopt,
                 std::optional<QString> title = std::nullopt)
    {
        // The manifest follows `listed` and the band file follows `cards`, so a test can make them
        // disagree: three cards with two listed ids give a card_count of 2.
        std::vector<int64_t> ids;
        if (listed)
            ids = *listed;
        else
            for (const json& c : cards)
                ids.push_back(c.at("id").get<int64_t>());
        json entry = {{"band", band}, {"language", language.toStdString()},
                      {"manifest", QStringLiteral("cards/%1.json").arg(band).toStdString()},
                      {"card_count", ids.size()}, {"card_ids", ids}};
        if (title)
            entry["title"] = title->toStdString();
        bands.push_back(entry);
        // QFile creates no folders, so cards/ has to exist before the band file is opened.
        QDir(dir.path()).mkpath(QStringLiteral("cards"));
        // The file name holds the band number alone, so adding the same number again replaces the
        // cards and leaves two manifest entries naming one file.
        writeJson(QStringLiteral("cards/%1.json").arg(band), json{{"cards", cards}});
    }

    // A band of `count` cards with distinct sounds, ids band+1...
    void addPlainBand(int64_t band, const QString& language, int count)
    {
        std::vector<json> cards;
        // Band 100 with two cards gives ids 101 and 102, sounds s101 and s102. The letters run on
        // from the one after alef, so up to 26 cards stay within the Hebrew letters.
        for (int i = 1; i <= count; ++i)
            cards.push_back(card(band + i, QString(QChar(0x05D0 + i)) + QChar(0x05B7),
                                 QStringLiteral("s%1").arg(band + i), language));
        addBand(band, language, cards);
    }

    void writeJson(const QString& relative, const json& doc)
    {
        QFile file(dir.filePath(relative));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(doc.dump(2)));
    }

    // Writes the manifest and gives a repository over the folder.
    std::shared_ptr<AbagadaCardPackRepository> repository()
    {
        json manifest = {{"pack_kind", "abagada_card_pack"}, {"bands", bands}};
        if (languages)
            manifest["languages"] = *languages;
        // Written anew on each call, so bands added since the last one are included.
        writeJson(QStringLiteral("manifest.json"), manifest);
        return std::make_shared<AbagadaCardPackRepository>(dir.path());
    }
};

// The pack the corpus tool made, as the application ships it.
inline std::shared_ptr<AbagadaCardPackRepository> shippedAbagadaPacks()
{
    return std::make_shared<AbagadaCardPackRepository>(AbagadaCardPackRepository::defaultFallbackDirectory());
}

} // namespace zyv::test
