#include "shared/widgets/add_to_deck_action.h"

#include "app/snack_bar.h"

namespace zyv {

QCoro::Task<> openAddToDeck(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates)
{
    (void)candidates;
    if (context)
        SnackBarHost::show(context, kVocabDecksUnavailable);
    co_return;
}

} // namespace zyv
