#pragma once

#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "games/bua_bua/bua_bua_game.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zyv {

class StudyScopePoolBuilder;

// The scope audit of a built puzzle: which pairs the corpus confirms inside the learner's study
// scope (and deck), from the verified lexical source. It never fails for want of data: an
// unavailable deck, an unanswered or failing verification become reasons for every pair. A
// stale score snapshot from the guard check is passed on.
class BuaBuaScoringScope {
public:
    static QCoro::Task<BuaBuaPuzzle> audit(BuaBuaPuzzle puzzle, std::shared_ptr<StudyScopePoolBuilder> pools,
                                           int sessionDifficulty, StudyScopePoolResult poolResult,
                                           StudyScope requestScope, std::function<void()> check,
                                           StudyScope selectionScope, QString stage);
};

} // namespace zyv
