#pragma once

#include "platform/crypto/crypto.h"

#include <QString>

#include <functional>

namespace zyv {

// Session ids, question keys, attempt ids and the device id: random version-4 UUID texts from the
// secure random source.
inline QString newScoringUuid() { return crypto::uuidV4(); }

// Where a component draws its identifiers; tests pass a fixed sequence.
using ScoringUuidSource = std::function<QString()>;
inline ScoringUuidSource defaultScoringUuidSource() { return &newScoringUuid; }

} // namespace zyv
