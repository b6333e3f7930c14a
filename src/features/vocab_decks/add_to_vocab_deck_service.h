#pragma once

namespace zyv {

// Adds words to the learner's decks. The deck subsystem registers its implementation (with its
// operations); until then the container has none and the deck entries say that decks are
// unavailable here.
class AddToVocabDeckService {
public:
    virtual ~AddToVocabDeckService() = default;
};

} // namespace zyv
