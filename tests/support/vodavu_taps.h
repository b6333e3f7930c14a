#pragma once

// A learner's picks on VODAVU's round view: the word button or the picture of an entry, and a
// tap on the game area.
#include "features/play/game_flow/round_game_frame.h"
#include "games/vodavu/vodavu_game_play_screen.h"
#include "games/vodavu/vodavu_round_views.h"

#include <QTest>

namespace zyv::test {

inline bool tapVodavuChoice(VodavuGamePlayScreen& screen, const VodavuImageEntry& entry)
{
    VodavuRoundView* view = screen.roundView();
    if (!view)
        return false;
    for (auto* b : view->wordChoices())
        if (b->accessibleName() == entry.lemma && b->isEnabled()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    for (auto* c : view->imageChoices())
        if (c->property("lexiconKey").toString() == entry.lexiconKey) {
            QTest::mouseClick(c, Qt::LeftButton);
            return true;
        }
    return false;
}

// The round's `nth` wrong choice (from 0), in the order the round holds them.
inline std::optional<VodavuImageEntry> wrongVodavuChoice(const VodavuRound& round, int nth = 0)
{
    for (const auto& e : round.choices)
        if (!round.isCorrect(e) && nth-- == 0)
            return e;
    return std::nullopt;
}

// How the view marks the choice of `entry` (its word button or its picture), and whether it can
// still be picked; none when the view does not show it.
inline std::optional<std::pair<VodavuChoiceMark, bool>> vodavuChoiceState(VodavuGamePlayScreen& screen,
                                                                          const VodavuImageEntry& entry)
{
    VodavuRoundView* view = screen.roundView();
    if (!view)
        return std::nullopt;
    for (auto* b : view->wordChoices())
        if (b->accessibleName() == entry.lemma)
            return std::pair{b->mark(), b->isEnabled()};
    for (auto* c : view->imageChoices())
        if (c->property("lexiconKey").toString() == entry.lexiconKey)
            return std::pair{c->mark(), c->focusPolicy() != Qt::NoFocus};
    return std::nullopt;
}

inline void tapVodavuBody(VodavuGamePlayScreen& screen)
{
    QTest::mouseClick(screen.frame()->body(), Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace zyv::test
