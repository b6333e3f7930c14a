#pragma once

#include "features/play/study_scope/study_scope.h"

#include <QFrame>

namespace zyv {

// A game's own card on its home page (the gloss game's verse selection): the home keeps it told
// of the study scope, the revision of its figures and the signed-in owner.
class GameHomePanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

    // The home's newer scope and revision.
    virtual void update(StudyScope scope, int revision) = 0;
    // The signed-in owner may have changed.
    virtual void ownerMayHaveChanged() = 0;
};

} // namespace zyv
