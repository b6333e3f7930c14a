/*
 * Builds rounds in which one choice pairs a mark with the wrong name and the others are correct
 * names. The difficulty sets two limits, one for the marks asked about and one for the marks
 * offered as choices, and both the round builder and the scoring snapshot use the same two. Each
 * round carries a key made of target and replacement, which is checked against the pairs already
 * seen.
 */
#include "games/dizo_viz/dizo_viz_game.h"

#include "features/play/game_flow/scoring_selection_snapshot.h"

#include <algorithm>

namespace zyv {

namespace {

// Levels add up: level 3 takes in the marks of levels 1 and 2 as well.
std::vector<const DizoVizMark*> marksUpTo(int level)
{
    std::vector<const DizoVizMark*> out;
    for (const DizoVizMark& mark : dizoVizMarks())
        if (mark.level <= level)
            out.push_back(&mark);
    return out;
}

QStringList idsOf(const std::vector<const DizoVizMark*>& marks)
{
    QStringList ids;
    for (const DizoVizMark* mark : marks)
        ids << mark->id;
    return ids;
}

} // namespace

QStringList DizoVizRound::choiceTexts() const
{
    QStringList out;
    for (const DizoVizChoice& choice : choices)
        out << choice.text;
    return out;
}

// Difficulties outside the range are pulled in: 0 becomes 1 and 9 becomes 5.
int DizoVizRoundSet::targetLevel(int difficulty)
{
    return std::clamp(difficulty, 1, 5);
}

int DizoVizRoundSet::choiceLevel(int difficulty)
{
    const int level = targetLevel(difficulty);
    // Level 1 borrows the level 2 marks as choices; from level 2 on both limits are equal.
    return level == 1 ? 2 : level;
}

DizoVizRoundSet DizoVizRoundSet::fromMarks(const QSet<QString>& seenPairs, int difficulty)
{
    std::mt19937 random{std::random_device{}()};
    return fromMarks(seenPairs, difficulty, random);
}

DizoVizRoundSet DizoVizRoundSet::fromMarks(const QSet<QString>& seenPairs, int difficulty, std::mt19937& random)
{
    std::vector<const DizoVizMark*> targets = marksUpTo(targetLevel(difficulty));
    const std::vector<const DizoVizMark*> candidates = marksUpTo(choiceLevel(difficulty));
    if (targets.size() < 2)
        throw DizoVizRoundBuildException(DizoVizRoundBuildException::kTooFewMarks);
    // The wrong pairing takes one of up to four places: four or more candidates leave three
    // correct names, three leave two. Every target is also a candidate, so the check above keeps
    // this subtraction from going below zero.
    const size_t shownCorrect = std::min<size_t>(candidates.size(), 4) - 1;

    DizoVizRoundSet set;
    std::shuffle(targets.begin(), targets.end(), random);
    for (const DizoVizMark* target : targets) {
        std::vector<const DizoVizMark*> others;
        for (const DizoVizMark* candidate : candidates)
            if (candidate->id != target->id)
                others.push_back(candidate);
        std::shuffle(others.begin(), others.end(), random);
        if (others.empty())
            continue;
        const DizoVizMark& replacement = *others.front();
        DizoVizRound round;
        round.wrongPairing = target->displayNameWithReplacement(replacement);
        round.choices.push_back({round.wrongPairing});
        // The replacement's own name comes first among the others: its mark shows twice.
        for (size_t i = 0; i < shownCorrect && i < others.size(); ++i)
            round.choices.push_back({others[i]->markedName});
        // Without this the wrong pairing would stay in first place and give the answer away.
        std::shuffle(round.choices.begin(), round.choices.end(), random);
        round.key = target->id + QLatin1Char(':') + replacement.id;
        // One replacement is drawn per target. If that pair was seen, the target is dropped with
        // no second draw, so a set can come out shorter than kMaxRounds.
        if (seenPairs.contains(round.key))
            continue;
        round.correctName = target->markedName;
        round.level = target->level;
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= kMaxRounds)
            break;
    }
    // Reached when every pair drawn had been seen already.
    if (set.rounds.empty())
        throw DizoVizRoundBuildException(DizoVizRoundBuildException::kNoRounds);
    return set;
}

ScoringSelectionSnapshot dizoVizSelectionSnapshot(int difficulty, const QSet<QString>& seenPairs,
                                                  bool explicitDifficulty)
{
    // The clamped level is recorded, not the raw difficulty.
    const int level = DizoVizRoundSet::targetLevel(difficulty);
    return ScoringSelectionSnapshot::registry(kDizoVizMarksRegistryId, idsOf(marksUpTo(level)),
                                              idsOf(marksUpTo(DizoVizRoundSet::choiceLevel(difficulty))), seenPairs,
                                              level, explicitDifficulty);
}

} // namespace zyv
