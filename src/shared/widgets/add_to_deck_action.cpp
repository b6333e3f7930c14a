/*
 * Passes the candidates straight to the sheet's opener and ends when that one does.
 */
#include "shared/widgets/add_to_deck_action.h"

#include "shared/widgets/add_to_vocab_deck_button.h"

namespace zyv {

QCoro::Task<> openAddToDeck(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates)
{
    co_await showAddToVocabDeckSheet(context, std::move(candidates));
}

} // namespace zyv
