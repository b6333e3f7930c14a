/*
 * Sorts its own copy of the choice ids and passes them on as a JSON array; repeated ids stay in
 * it.
 */
#include "features/play/rounds/choice_content_id.h"

#include "features/play/game_flow/scoring_hooks.h"

#include <algorithm>

namespace zyv {

QString sortedChoiceIdsContentId(const QString& kind, QStringList ids)
{
    std::sort(ids.begin(), ids.end());   // code-unit order
    json list = json::array();
    for (const auto& id : ids)
        list.push_back(id.toStdString());
    return scoringOpaqueId(kind, list);
}

} // namespace zyv
