#pragma once

#include "core/user_data/vocab_deck_candidate.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace zyv {

inline const QString kVocabDecksUnavailable = QStringLiteral("Vocabulary decks are unavailable here.");

// Opens the add-to-deck sheet for the candidates. Without the deck services nothing can be added:
// the learner is told so while the context is still there.
QCoro::Task<> openAddToDeck(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates);

} // namespace zyv
