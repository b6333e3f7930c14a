/*
 * Builds a lookup of known cards and lexical units from a card pack whose bytes match compiled
 * SHA-256 digests. load reads the files through the caller's functions and turns a failure into an
 * empty result, while fromPack does the checking and throws. Digests are compared before the bytes
 * are parsed, so the parsers see only the expected content. Once built, the inventory answers
 * whether a card equals its pinned text and which baseline unit it belongs to.
 */
#include "games/abagada/abagada_scoring_inventory.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/crypto/crypto.h"

#include "scoring_asset_digests.h"

#include <QStringDecoder>

namespace zyv {

namespace {

[[noreturn]] void abagadaUnpinned()
{
    throw AbagadaFormatError(QStringLiteral("Unpinned ABAGADA identity resource"));
}

bool abagadaHasPin(const QByteArray& bytes, const QString& pin)
{
    // A plain text comparison, so the pin must also agree in letter case with what sha256Hex
    // returns.
    return crypto::sha256Hex(bytes) == pin;
}

} // namespace

QString AbagadaScoringInventory::manifestPin()
{
    return QString::fromLatin1(kAbagadaManifestSha256);
}

QString AbagadaScoringInventory::baselinePin()
{
    return QString::fromLatin1(kScoringBaselineSha256);
}

const QMap<QString, QString>& AbagadaScoringInventory::bandPins()
{
    // Built once on first use and kept for the life of the program, so the returned reference and
    // iterators into it stay valid. QMap orders the entries by path.
    static const QMap<QString, QString> pins = [] {
        QMap<QString, QString> out;
        for (const auto& pin : kAbagadaBandPins)
            out.insert(QString::fromLatin1(pin.path), QString::fromLatin1(pin.sha256));
        return out;
    }();
    return pins;
}

std::optional<QString> AbagadaScoringInventory::bandPinOf(const QString& path)
{
    const auto it = bandPins().constFind(path);
    if (it == bandPins().cend())
        return std::nullopt;
    return *it;
}

QString AbagadaScoringInventory::cardText(const AbagadaCard& card)
{
    return encodeScoringJson(card.toJson());
}

QString AbagadaScoringInventory::poolFingerprint(const std::vector<AbagadaCard>& cards)
{
    QStringList texts;
    for (const auto& card : cards)
        texts.append(cardText(card));
    // Sorting makes the digest independent of card order: pools B, A and A, B hash alike. Repeated
    // cards stay in the list, so A, A, B gives a different list.
    texts.sort();
    json list = json::array();
    for (const auto& text : texts)
        list.push_back(text.toStdString());
    return crypto::sha256Hex(encodeScoringJsonUtf8(list));
}

std::optional<AbagadaScoringInventory> AbagadaScoringInventory::load(const BaselineReader& baseline,
                                                                     const PackFileReader& packFile)
{
    try {
        const QByteArray manifest = packFile(QStringLiteral("manifest.json"));
        QMap<QString, QByteArray> bands;
        // Asks for exactly the pinned paths, so other files in the pack are never read here.
        for (auto it = bandPins().cbegin(); it != bandPins().cend(); ++it)
            bands.insert(it.key(), packFile(it.key()));
        return fromPack(bands, baseline(), manifest);
    } catch (...) {
        return std::nullopt;
    }
}

AbagadaScoringInventory AbagadaScoringInventory::fromPack(const QMap<QString, QByteArray>& bandFiles,
                                                          const QByteArray& baseline, const QByteArray& manifest)
{
    // The manifest is checked by digest only; its content is not parsed here.
    if (!abagadaHasPin(manifest, manifestPin()))
        abagadaUnpinned();
    if (!abagadaHasPin(baseline, baselinePin()))
        abagadaUnpinned();
    // An equal count together with the loop below means the names match exactly, with none extra.
    // The count alone would let through a set in which one file has a wrong name.
    if (bandFiles.size() != bandPins().size())
        throw AbagadaFormatError(QStringLiteral("Incomplete ABAGADA identity pack"));
    for (auto it = bandPins().cbegin(); it != bandPins().cend(); ++it)
        if (!bandFiles.contains(it.key()))
            throw AbagadaFormatError(QStringLiteral("Incomplete ABAGADA identity pack"));
    AbagadaScoringInventory inventory;
    for (auto it = bandPins().cbegin(); it != bandPins().cend(); ++it) {
        const QByteArray& bytes = bandFiles[it.key()];
        if (!abagadaHasPin(bytes, it.value()))
            abagadaUnpinned();
        // In stateless mode a sequence cut off at the end of the data is an error, where a
        // stateful decoder would hold it back for a next chunk. Invalid bytes therefore stop the
        // load and do not turn into replacement characters.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = strict(bytes);
        if (strict.hasError())
            throw AbagadaFormatError(QStringLiteral("ABAGADA identity file is not UTF-8: ") + it.key());
        const json doc = jsonutil::parse(text);
        abagada_json::expectObject(doc, it.key());
        for (const auto& item : abagada_json::expectArray(jsonutil::memberOrNull(doc, "cards"), QStringLiteral("cards"))) {
            if (!item.is_object())
                throw AbagadaFormatError(QStringLiteral("Expected ABAGADA card to be a JSON object."));
            const AbagadaCard card = AbagadaCard::fromJson(item);
            // The map is shared by the whole loop, so an id repeated in another band file is
            // refused as well as one repeated within a file.
            if (inventory.m_pinnedCards.contains(card.id))
                throw AbagadaFormatError(QStringLiteral("Duplicate ABAGADA card"));
            inventory.m_pinnedCards.insert(card.id, cardText(card));
        }
    }
    // Some 15,000 weights: an ordered object checks each key against all earlier ones (quadratic),
    // and only the keys are wanted here, so the baseline is decoded into sorted maps.
    const auto doc = nlohmann::json::parse(baseline.constBegin(), baseline.constEnd());
    // On a document that is not an object, find returns end(), so that case ends in the same
    // format error as missing weights.
    const auto weights = doc.find("weights");
    if (weights == doc.end() || !weights->is_object())
        throw AbagadaFormatError(QStringLiteral("Expected weights to be a JSON object."));
    inventory.m_lexicalUnits.reserve(qsizetype(weights->size()));
    // Only the keys are kept; the weight values are not looked at.
    for (auto it = weights->begin(); it != weights->end(); ++it)
        inventory.m_lexicalUnits.insert(QString::fromStdString(it.key()));
    return inventory;
}

bool AbagadaScoringInventory::matchesPinnedCard(const AbagadaCard& card) const
{
    const auto it = m_pinnedCards.constFind(card.id);
    // The id only finds the entry and the full text decides, so a card with a known id and one
    // altered field does not match.
    return it != m_pinnedCards.cend() && *it == cardText(card);
}

std::optional<QString> AbagadaScoringInventory::lexicalSourceFor(const AbagadaCard& card) const
{
    // A card that differs from its pinned text gets no source, even if its source key would be
    // found in the baseline.
    if (!matchesPinnedCard(card) || !card.sourceKey)
        return std::nullopt;
    QString letter;
    if (card.language == AbagadaCardLanguage::hebrew)
        letter = QStringLiteral("H");
    else if (card.language == AbagadaCardLanguage::aramaic)
        letter = QStringLiteral("A");
    else if (card.language == AbagadaCardLanguage::greek)
        letter = QStringLiteral("G");
    else
        return std::nullopt;
    // A Hebrew card with source key k1 gives "H:vocabulary:k1", and that is returned only if the
    // baseline weights contain exactly this key.
    const QString candidate = letter + QStringLiteral(":vocabulary:") + *card.sourceKey;
    if (!m_lexicalUnits.contains(candidate))
        return std::nullopt;
    return candidate;
}

} // namespace zyv
