/*
 * Checks words and lexicon entries against a pinned binary index of SHA-256 digests. Loading
 * verifies the whole byte array first, then its magic and record counts, and notes where each
 * source system's block begins. A lookup finds a numeric key in one block by binary search and
 * compares the stored digest with that of a JSON descriptor, which the caller can build with the
 * descriptor functions here.
 */
#include "features/play/parse_steps/dik_duk_source_identities.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/crypto/crypto.h"

#include "scoring_asset_digests.h"

#include <QtEndian>

namespace zyv {

// The order is the layout of the index: count i is read at byte 9 + 4 * i, and the blocks follow
// one another in this sequence. Reordering the entries would pair names with the wrong blocks.
const std::array<std::pair<const char*, uint32_t>, 4>& DikDukSourceIdentities::sections()
{
    static const std::array<std::pair<const char*, uint32_t>, 4> fixed = {{
        {"OT_WORD", 305652u},
        {"NT_WORD", 142096u},
        {"OT_LEXICON", 11682u},
        {"NT_LEXICON", 11035u},
    }};
    return fixed;
}

DikDukSourceIdentities DikDukSourceIdentities::fromBytes(const QByteArray& bytes)
{
    return fromBytes(bytes, QString::fromLatin1(kMorphologySourcesSha256), &crypto::sha256Hex);
}

DikDukSourceIdentities DikDukSourceIdentities::fromBytes(const QByteArray& bytes, const QString& pinnedSha256,
                                                         const Hasher& hasher)
{
    // The length first: a wrong-sized file is never hashed.
    if (bytes.size() != kByteCount || hasher(bytes) != pinnedSha256)
        failScoringFormat("Unpinned Morphology source identities");
    DikDukSourceIdentities out;
    // Makes a deep copy, so lookups do not depend on memory that the caller's array may merely
    // wrap.
    out.m_bytes = QByteArray(bytes.constData(), bytes.size());
    if (QString::fromUtf8(out.m_bytes.constData(), 9) != QLatin1String(kMagic))
        failScoringFormat("Unsupported Morphology source index");
    qsizetype start = kHeaderSize;
    for (size_t i = 0; i < sections().size(); ++i) {
        const uint32_t count = qFromLittleEndian<uint32_t>(out.m_bytes.constData() + 9 + 4 * i);
        if (count != sections()[i].second)
            failScoringFormat("Invalid Morphology source census");
        // Each block starts where the previous one ends, so OT_LEXICON begins 305652 + 142096 =
        // 447748 records after the header.
        out.m_systems.push_back({QString::fromLatin1(sections()[i].first), {start, qsizetype(count)}});
        start += kRecordSize * qsizetype(count);
    }
    return out;
}

// Relies on keys ascending within each block. An unknown system or key gives false, as does a
// digest that differs.
bool DikDukSourceIdentities::matches(const QString& sourceSystem, uint32_t key, const json& descriptor) const
{
    const auto system = std::find_if(m_systems.begin(), m_systems.end(),
                                     [&](const auto& entry) { return entry.first == sourceSystem; });
    if (system == m_systems.end())
        return false;
    const auto [start, count] = system->second;
    // The bounds are signed because high drops to -1 when the key is below the first record, which
    // ends the loop.
    qsizetype low = 0, high = count - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const char* record = m_bytes.constData() + start + kRecordSize * middle;
        const uint32_t found = qFromLittleEndian<uint32_t>(record);
        if (found < key) {
            low = middle + 1;
        } else if (found > key) {
            high = middle - 1;
        } else {
            const QByteArray digest = descriptorDigest(descriptor);
            // The digest follows the four key bytes. The size check matters because std::equal
            // over an empty digest would report a match.
            return digest.size() == 32 && std::equal(digest.begin(), digest.end(), record + 4);
        }
    }
    return false;
}

// Value order and types are part of the digest, so any change here stops stored records from
// matching. An absent text is null, which hashes differently from an empty string.
json DikDukSourceIdentities::wordDescriptor(const QString& sourceSystem, const VerseWord& word)
{
    return json::array({jsonText(sourceSystem), word.wordId, word.corpusId, word.bookId, word.chapter, word.verse,
                        word.wordNum, jsonText(word.originalWord), dik_duk_review::optionalText(word.ketiv),
                        dik_duk_review::optionalText(word.morphology), dik_duk_review::optionalText(word.strongsKey)});
}

json DikDukSourceIdentities::lexicalDescriptor(const QString& sourceSystem, const LexiconEntry& entry)
{
    return json::array({jsonText(sourceSystem), entry.lexiconId, entry.corpusId, jsonText(entry.dstr),
                        dik_duk_review::optionalText(entry.lemma), dik_duk_review::optionalText(entry.morphology)});
}

// Returns the raw 32 bytes as stored in a record, unlike the hex text used for the whole index.
QByteArray DikDukSourceIdentities::descriptorDigest(const json& descriptor)
{
    return crypto::sha256(encodeScoringJsonUtf8(descriptor));
}

} // namespace zyv
