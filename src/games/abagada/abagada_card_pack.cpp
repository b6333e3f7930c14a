/*
 * Turns a pack manifest into an AbagadaCardPack without touching the file system. fromManifest
 * starts with readBands, which checks the kind and reads the band entries, then adds the languages
 * and the band order. A wrong structure or a non-numeric number throws, so no half-read pack is
 * returned. Whether the card files named by the bands exist is checked later, when the repository
 * loads a band.
 */
#include "games/abagada/abagada_card_pack.h"

#include <algorithm>

namespace zyv {

namespace {

// Blank text counts as absent, so an optional that holds a value has something to show.
std::optional<QString> abagadaPackTrimmedText(const json& map, const char* key)
{
    const QString text = jsonutil::string(map, key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A number when present (null counts as absent); its value is not kept.
void abagadaPackCheckOptionalNumber(const json& map, const char* key)
{
    const json* value = jsonutil::member(map, key);
    if (value)
        abagada_json::truncatedNumber(*value, QString::fromLatin1(key));
}

// A value that is not an array gives an empty list, but within an array one element that is not a
// number fails the whole read.
std::vector<int64_t> abagadaPackNumbers(const json& value, const QString& what)
{
    std::vector<int64_t> out;
    if (!value.is_array())
        return out;
    for (const auto& item : value)
        out.push_back(abagada_json::truncatedNumber(item, what));
    return out;
}

} // namespace

AbagadaLanguagePackEntry AbagadaLanguagePackEntry::fromJson(const json& map)
{
    AbagadaLanguagePackEntry entry;
    if (const json* language = jsonutil::member(map, "language"))
        entry.language = jsonutil::toQString(*language);
    entry.enabled = jsonutil::isTrue(map, "enabled");
    abagadaPackCheckOptionalNumber(map, "card_count");
    abagadaPackCheckOptionalNumber(map, "audio_count");
    entry.note = abagadaPackTrimmedText(map, "note");
    return entry;
}

// Absent members keep the defaults of the struct: an entry holding only a manifest name is
// accepted as band 0, hebrew, with 0 declared cards.
AbagadaBandPackEntry AbagadaBandPackEntry::fromJson(const json& map)
{
    AbagadaBandPackEntry entry;
    if (const json* band = jsonutil::member(map, "band"))
        entry.band = abagada_json::truncatedNumber(*band, QStringLiteral("band"));
    if (const json* language = jsonutil::member(map, "language"))
        entry.language = jsonutil::toQString(*language);
    if (const json* manifest = jsonutil::member(map, "manifest"))
        entry.manifest = jsonutil::toQString(*manifest);
    if (const json* count = jsonutil::member(map, "card_count"))
        entry.cardCount = abagada_json::truncatedNumber(*count, QStringLiteral("card_count"));
    entry.cardIds = abagadaPackNumbers(jsonutil::memberOrNull(map, "card_ids"), QStringLiteral("card_ids"));
    abagadaPackCheckOptionalNumber(map, "audio_count");
    entry.title = abagadaPackTrimmedText(map, "title");
    return entry;
}

std::vector<AbagadaBandPackEntry> AbagadaCardPack::readBands(const json& manifest)
{
    abagada_json::expectObject(manifest, QStringLiteral("ABAGADA pack manifest"));
    // Checked before the bands, so that a document of another kind is reported as such and not as
    // a pack with broken bands.
    if (jsonutil::string(manifest, "pack_kind") != QLatin1String("abagada_card_pack"))
        throw AbagadaCardPackException(QStringLiteral("ABAGADA pack manifest has the wrong kind."));
    std::vector<AbagadaBandPackEntry> bands;
    // The list is required: a manifest without it gives null here, which expectArray refuses. An
    // empty array passes.
    for (const auto& item : abagada_json::expectArray(jsonutil::memberOrNull(manifest, "bands"), QStringLiteral("bands")))
        bands.push_back(AbagadaBandPackEntry::fromJson(abagada_json::expectObject(item, QStringLiteral("band"))));
    return bands;
}

AbagadaCardPack AbagadaCardPack::fromManifest(const json& manifest, const QString& rootPath)
{
    AbagadaCardPack pack;
    pack.rootPath = rootPath;
    pack.bands = readBands(manifest);
    abagadaPackCheckOptionalNumber(manifest, "card_count");
    const json& languages = jsonutil::memberOrNull(manifest, "languages");
    if (languages.is_array()) {
        for (const auto& item : languages)
            pack.languages.push_back(
                AbagadaLanguagePackEntry::fromJson(abagada_json::expectObject(item, QStringLiteral("language entry"))));
    } else {
        // Without a language array the pack counts as hebrew only, enabled. An empty array does
        // not come here and leaves the pack with no languages.
        pack.languages.push_back({AbagadaCardLanguage::hebrew, true, std::nullopt});
    }
    const json& order = jsonutil::memberOrNull(manifest, "language_band_order");
    if (order.is_object()) {
        for (auto it = order.begin(); it != order.end(); ++it) {
            auto bands = abagadaPackNumbers(it.value(), QStringLiteral("language_band_order"));
            std::sort(bands.begin(), bands.end());
            // Keys are normalised, so "h" and "hebrew" meet in one entry, and the one visited
            // later replaces the earlier.
            pack.languageBandOrder.insert(AbagadaCardLanguage::normalize(QString::fromStdString(it.key())), bands);
        }
    }
    return pack;
}

} // namespace zyv
