#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zyv {

struct LexiconEntry;
struct VerseWord;

// The census of the source records the morphology proposal was computed from: per verse word and
// lexicon entry its key and the SHA-256 of its canonical descriptor, in four sorted sections.
// Verified against its pin before anything is read; read-only afterwards.
class DikDukSourceIdentities {
public:
    static constexpr qsizetype kByteCount = 16936765;
    static constexpr qsizetype kHeaderSize = 25;
    static constexpr qsizetype kRecordSize = 36;
    static constexpr const char kMagic[] = "ZYVMORPH1";
    // The census's fixed section sizes, in section order. Real counts are padded up to them.
    static const std::array<std::pair<const char*, uint32_t>, 4>& sections();

    using Hasher = std::function<QString(const QByteArray&)>;   // lower-case hex SHA-256

    // Against the compiled pin. Throws ScoringFormatError: "Unpinned Morphology source identities",
    // "Unsupported Morphology source index", "Invalid Morphology source census".
    static DikDukSourceIdentities fromBytes(const QByteArray& bytes);
    static DikDukSourceIdentities fromBytes(const QByteArray& bytes, const QString& pinnedSha256,
                                            const Hasher& hasher);

    // True when the section holds the key with the descriptor's digest; never fails.
    bool matches(const QString& sourceSystem, uint32_t key, const json& descriptor) const;

    // source system -> (start offset, record count), in section order
    const std::vector<std::pair<QString, std::pair<qsizetype, qsizetype>>>& systems() const { return m_systems; }

    // The 11-value word and 6-value lexical descriptors; text as stored, missing text as null.
    static json wordDescriptor(const QString& sourceSystem, const VerseWord& word);
    static json lexicalDescriptor(const QString& sourceSystem, const LexiconEntry& entry);
    // The raw SHA-256 of a descriptor's canonical text.
    static QByteArray descriptorDigest(const json& descriptor);

private:
    DikDukSourceIdentities() = default;

    QByteArray m_bytes;
    std::vector<std::pair<QString, std::pair<qsizetype, qsizetype>>> m_systems;
};

} // namespace zyv
