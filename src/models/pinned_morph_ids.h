#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace zyv {

// Interpreter ids that the morphology notation tables pin for their source codes. The corpus
// builder gives these codes exactly these ids in morph_code_interpreter; every other row takes
// an id above kLastPinnedMorphId, so a pinned id never names another code.
struct PinnedMorphCode {
    QString sourceSystem;   // "OT_WORD" or "NT_WORD"
    QString code;           // as written on the words (HVqp3ms, G:V-PAI-3S)
    int id = 0;
};

constexpr int kFirstPinnedOtMorphId = 1;
constexpr int kLastPinnedOtMorphId = 3071;
constexpr int kFirstPinnedNtMorphId = 3377;
constexpr int kLastPinnedMorphId = 4543;
// The first id free for codes that are not pinned.
constexpr int kFirstUnpinnedMorphId = kLastPinnedMorphId + 1;

// All pinned codes: OT_WORD first, then NT_WORD, each in byte order of the code (ids rising).
const std::vector<PinnedMorphCode>& pinnedMorphCodes();

// The pinned id of a code in its source system, or none.
std::optional<int> pinnedMorphId(QStringView sourceSystem, QStringView code);
// The pinned id of a source key ("NT_WORD|G:A-APF"), or none.
std::optional<int> pinnedMorphIdForKey(QStringView sourceKey);

// True for ids inside either pinned range (taken or not): no unpinned code may use them.
bool isInPinnedMorphIdRange(int id);

} // namespace zyv
