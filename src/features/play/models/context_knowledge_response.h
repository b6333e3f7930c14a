#pragma once

#include "platform/json/json.h"

#include <QString>

namespace zyv {

// One answer of the verse-context quiz. `reference` is "book:chapter:verse" in decimal without
// leading zeros; an unscorable prompt (choices not distinct, fewer than two, or the right answer
// missing) earns no context XP.
struct ContextKnowledgeResponse {
    QString reference;
    bool correct = false;
    bool unscorable = false;

    // [reference, correct, unscorable]: the form a response takes in a result's fingerprint.
    json toList() const { return json::array({reference.toStdString(), correct, unscorable}); }

    bool operator==(const ContextKnowledgeResponse&) const = default;
};

} // namespace zyv
