#pragma once

#include "features/play/cantillation/taam_cat_game.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace zyv {

class ScoringSelectionSnapshot;

struct DizoVizChoice {
    QString text;   // an accent name written with a mark
};

// Four accent names, each with a mark; one carries another accent's mark. Picking that one is right.
struct DizoVizRound {
    QString key;            // target id ":" replacement id
    std::vector<DizoVizChoice> choices;
    QString wrongPairing;   // the mismatched choice
    QString correctName;    // the target written with its own mark
    int level = 1;

    QStringList choiceTexts() const;
};

class DizoVizRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
    static inline const QString kTooFewMarks =
        QStringLiteral("DI'ZO VIZ needs at least two cantillation marks for this difficulty.");
    static inline const QString kNoRounds =
        QStringLiteral("DI'ZO VIZ could not build rounds from the cantillation registry.");
};

struct DizoVizRoundSet {
    static constexpr int kMaxRounds = 10;

    std::vector<DizoVizRound> rounds;

    // Up to ten rounds, one per accent of the difficulty's levels in random order, leaving out the
    // pairs already seen. The other choices come from levels 1 and 2 at difficulty 1.
    static DizoVizRoundSet fromMarks(const QSet<QString>& seenPairs, int difficulty);
    static DizoVizRoundSet fromMarks(const QSet<QString>& seenPairs, int difficulty, std::mt19937& random);

    // The accent levels a difficulty plays and draws choices from.
    static int targetLevel(int difficulty);
    static int choiceLevel(int difficulty);
};

// How a batch was selected from the registry, for its scored answers.
ScoringSelectionSnapshot dizoVizSelectionSnapshot(int difficulty, const QSet<QString>& seenPairs,
                                                  bool explicitDifficulty);

} // namespace zyv
