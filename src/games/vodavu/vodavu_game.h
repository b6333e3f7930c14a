#pragma once

#include "features/play/study_scope/study_scope.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>

#include <random>
#include <vector>

namespace zyv {

// The round set (or the play screen's load) could not make rounds; the text is the learner's.
class VodavuRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One picture round: find the target among four entries of its language.
struct VodavuRound {
    QString id;   // "vodavu.<lexiconKey>.VodavuPromptMode.<mode>"
    VodavuImageEntry target;
    std::vector<VodavuImageEntry> choices;   // the target and three fair distractors, shuffled
    VodavuPromptMode mode = VodavuPromptMode::imageToWord;

    bool isCorrect(const VodavuImageEntry& entry) const { return entry.lexiconKey == target.lexiconKey; }
};

class VodavuRoundSet {
public:
    static inline const QString kTooFewText =
        QStringLiteral("VODAVU needs at least four reviewed images in this Study Scope.");
    static inline const QString kNoFairRoundsText =
        QStringLiteral("VODAVU could not build fair image rounds from this Study Scope.");

    std::vector<VodavuRound> rounds;

    // The scope's playable entries as rounds, due entries first; `random` null draws from a fresh
    // generator. Throws VodavuRoundBuildException when none can be built.
    static VodavuRoundSet fromPack(const VodavuImagePack& pack, std::mt19937* random, const QSet<QString>& dueKeys,
                                   int maxRounds, const StudyScope& scope);

    // Exposed for the tests of the fairness rules.
    static bool entryMatchesScope(const VodavuImageEntry& entry, const StudyScope& scope);
    static bool isStrongDistractor(const VodavuImageEntry& target, const VodavuImageEntry& candidate);
    static QSet<QString> semanticTokens(const VodavuImageEntry& entry);
    static QSet<QString> textTokens(const QString& text);
    static QString normalizedLemma(const QString& lemma);
};

} // namespace zyv
