/*
 * Turns card JSON into AbagadaCard values and back, and gathers cards into a deck. Reading is
 * strict where a card would be unusable: a missing id, blank required text or a non-numeric number
 * throws. Blank language, kind and prompt mode fall back to defaults instead.
 * AbagadaDeck::fromJsonCards passes each item through AbagadaCard::fromJson, then applies the rule
 * that spans cards, unique ids, and sorts. One bad card therefore fails the whole list.
 */
#include "games/abagada/abagada_card.h"

#include "features/play/services/game_pack_lookup.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

QString abagadaCardText(const json& value)
{
    return jsonutil::toQString(value);
}

// Treats an explicit null like a missing key, so callers have one case to handle. The pointer
// reaches into the given document and is valid only while that document lives.
const json* abagadaCardMember(const json& map, const char* key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

namespace abagada_json {

int64_t truncatedNumber(const json& value, const QString& what)
{
    // Not finite or beyond 64 bits: no integer stands for it (a cast would be undefined).
    if (const std::optional<int64_t> number = gamePackInteger(value))
        return *number;
    throw AbagadaTypeError(QStringLiteral("Expected %1 to be a number.").arg(what));
}

const json& expectObject(const json& value, const QString& context)
{
    if (!value.is_object())
        throw AbagadaFormatError(QStringLiteral("Expected %1 to be a JSON object.").arg(context));
    return value;
}

const json& expectArray(const json& value, const QString& context)
{
    if (!value.is_array())
        throw AbagadaFormatError(QStringLiteral("Expected %1 to be a JSON array.").arg(context));
    return value;
}

} // namespace abagada_json

// Ignores case and outer spaces, then maps short codes to full names: " HEB " and blank text both
// give "hebrew", "arc" gives "aramaic". A code not listed is kept in lower case, so "Syr" becomes
// "syr" and does not fail.
QString AbagadaCardLanguage::normalize(const QString& value)
{
    const QString text = value.trimmed().toLower();
    if (text.isEmpty() || text == QLatin1String("h") || text == QLatin1String("heb"))
        return hebrew;
    if (text == QLatin1String("a") || text == QLatin1String("arc") || text == QLatin1String("aram"))
        return aramaic;
    if (text == QLatin1String("g") || text == QLatin1String("grc"))
        return greek;
    return text;
}

QString AbagadaCardLanguage::normalize(const json& value)
{
    return normalize(abagadaCardText(value));
}

// Unlike a language, a kind keeps its case, and unknown text passes through unchanged; only blank
// text takes the default.
QString AbagadaCardKind::normalize(const json& value)
{
    const QString text = abagadaCardText(value).trimmed();
    return text.isEmpty() ? consonantWithStaticVowel : text;
}

QString AbagadaPromptMode::normalize(const QString& value)
{
    const QString text = value.trimmed();
    return text.isEmpty() ? originalToSound : text;
}

QString AbagadaPromptMode::normalize(const json& value)
{
    return normalize(abagadaCardText(value));
}

AbagadaCard AbagadaCard::fromJson(const json& map)
{
    if (!map.is_object())
        throw AbagadaFormatError(QStringLiteral("Expected ABAGADA card to be a JSON object."));
    AbagadaCard card;
    const json* id = abagadaCardMember(map, "id");
    if (!id)
        throw AbagadaFormatError(QStringLiteral("ABAGADA card JSON is missing numeric id."));
    // Read before the other members, because the error for missing text and the default audio path
    // below both name the card by its id.
    card.id = abagada_json::truncatedNumber(*id, QStringLiteral("id"));
    // Stands in for an absent language, kind or mode, so that the normalisers alone decide what a
    // missing value becomes.
    const json null;
    auto textOf = [&](const char* key) {
        const json* v = abagadaCardMember(map, key);
        return v ? abagadaCardText(*v) : QString();
    };
    card.displayText = textOf("display_text").trimmed();
    card.transliteration = textOf("transliteration").trimmed();
    // Both texts are trimmed by now, so one made of spaces fails like a missing one.
    if (card.displayText.isEmpty() || card.transliteration.isEmpty())
        throw AbagadaFormatError(QStringLiteral("ABAGADA card %1 is missing required text.").arg(card.id));
    const json* language = abagadaCardMember(map, "language");
    card.language = AbagadaCardLanguage::normalize(language ? *language : null);
    const json* kind = abagadaCardMember(map, "kind");
    card.kind = AbagadaCardKind::normalize(kind ? *kind : null);
    const json* mode = abagadaCardMember(map, "default_prompt_mode");
    card.defaultPromptMode = AbagadaPromptMode::normalize(mode ? *mode : null);
    // Tags are optional: a value that is not an array is ignored, and blank entries are dropped.
    if (const json* tags = abagadaCardMember(map, "tags"); tags && tags->is_array()) {
        for (const auto& item : *tags) {
            const QString tag = abagadaCardText(item).trimmed();
            if (!tag.isEmpty())
                card.tags.append(tag);
        }
    }
    if (const json* prerequisites = abagadaCardMember(map, "prerequisite_card_ids");
        prerequisites && prerequisites->is_array()) {
        for (const auto& item : *prerequisites) {
            // Ids may be written as numbers or as text, with different strictness: the number 12.7
            // is truncated to 12 and the text "12" gives 12, but the text "12.7" fails.
            if (item.is_number()) {
                card.prerequisiteCardIds.push_back(abagada_json::truncatedNumber(item, QStringLiteral("prerequisite card id")));
                continue;
            }
            bool ok = false;
            const qlonglong parsed = abagadaCardText(item).trimmed().toLongLong(&ok, 10);
            if (!ok)
                throw AbagadaTypeError(QStringLiteral("Expected prerequisite card id to be an integer."));
            card.prerequisiteCardIds.push_back(parsed);
        }
    }
    const json* audio = abagadaCardMember(map, "audio");
    // Card 205 without this member gets "audio/205.mp3". A present but empty text is kept, and
    // audioFilePath then reports that the card has no file.
    card.audio = audio ? abagadaCardText(*audio) : QStringLiteral("audio/%1.mp3").arg(card.id);
    if (const json* band = abagadaCardMember(map, "band"))
        card.explicitBand = abagada_json::truncatedNumber(*band, QStringLiteral("band"));
    const QString sourceKey = textOf("source_key").trimmed();
    if (!sourceKey.isEmpty())
        card.sourceKey = sourceKey;
    // The prefix keeps ids given by the pack apart from the "sha256:" digests that loadBand fills
    // in for cards without one.
    if (const QString soundId = textOf("sound_id").trimmed(); !soundId.isEmpty())
        card.soundIdentity = QStringLiteral("id:") + soundId;
    return card;
}

// Writes the effective band, not the optional one: card 205 without an explicit band comes out
// with band 200, and reading that back makes 200 explicit. Empty tags, empty prerequisites and an
// absent source key are left out.
json AbagadaCard::toJson() const
{
    json out = json::object();
    out["id"] = id;
    out["band"] = band();
    out["display_text"] = displayText.toStdString();
    out["transliteration"] = transliteration.toStdString();
    out["language"] = language.toStdString();
    out["kind"] = kind.toStdString();
    out["default_prompt_mode"] = defaultPromptMode.toStdString();
    if (!tags.isEmpty()) {
        json list = json::array();
        for (const auto& tag : tags)
            list.push_back(tag.toStdString());
        out["tags"] = std::move(list);
    }
    if (!prerequisiteCardIds.empty())
        out["prerequisite_card_ids"] = prerequisiteCardIds;
    out["audio"] = audio.toStdString();
    if (sourceKey)
        out["source_key"] = sourceKey->toStdString();
    return out;
}

AbagadaDeck AbagadaDeck::fromJsonCards(const json& list)
{
    AbagadaDeck deck;
    QSet<int64_t> seen;
    for (const auto& item : abagada_json::expectArray(list, QStringLiteral("cards"))) {
        if (!item.is_object())
            throw AbagadaFormatError(QStringLiteral("Expected ABAGADA card to be a JSON object."));
        AbagadaCard card = AbagadaCard::fromJson(item);
        if (seen.contains(card.id))
            throw AbagadaFormatError(QStringLiteral("Duplicate ABAGADA card id: %1").arg(card.id));
        seen.insert(card.id);
        deck.cards.push_back(std::move(card));
    }
    // Ids are unique here, so the result does not depend on the order in the file.
    std::stable_sort(deck.cards.begin(), deck.cards.end(),
                     [](const AbagadaCard& a, const AbagadaCard& b) { return a.id < b.id; });
    return deck;
}

// Each language appears once, sorted as text: cards in hebrew, aramaic and hebrew give aramaic,
// hebrew.
QStringList AbagadaDeck::languages() const
{
    QStringList out;
    for (const auto& card : cards)
        if (!out.contains(card.language))
            out.append(card.language);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace zyv
