#pragma once

#include "games/viv_iva/viv_iva_content.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// Every round shows the scene and asks for the preposition.
enum class VivIvaMode { reverse };

QString toString(VivIvaMode mode);

struct VivIvaRound {
    QString id;   // "reverse-" and the mapping id
    VivIvaMode mode = VivIvaMode::reverse;
    VivIvaMapping mapping;
    VivIvaSemanticValue semantic;
    VivIvaSceneTemplate scene;
    std::vector<VivIvaSemanticValue> semanticChoices;   // 3 or 4, the meaning among them
    std::vector<VivIvaMapping> mappingChoices;          // 3 of one language: the answer buttons

    bool isCorrectMapping(const QString& mappingId) const { return mappingId == mapping.id; }
};

class VivIvaRoundSet {
public:
    static constexpr int kMaxRounds = 10;
    static inline const QString kTooFewText =
        QStringLiteral("VIV-IVA needs at least three mapped prepositions. Broaden Study Scope and try again.");
    static inline const QString kNoRoundsText = QStringLiteral("VIV-IVA could not build rounds from this Study Scope.");

    std::vector<VivIvaRound> rounds;
    // Every eligible mapping, by language, then curriculum order.
    std::vector<VivIvaMapping> mappings;

    // Up to ten rounds of the scope's languages at the learner's levels, without the excluded
    // mappings. `random` replays a build (tests); none draws afresh.
    static VivIvaRoundSet build(int difficulty, const std::map<BiblicalLanguage, int>& difficultyByLanguage,
                                const QSet<QString>& excludedMappingIds, const std::optional<QString>& languageCode,
                                const QStringList& languageCodes, std::mt19937* random = nullptr);

    // The first broken invariant of the tables throws.
    static void validate(const VivIvaTables& tables);
    static void validate();

    // The forms a round of `mapping` may offer beside it out of `candidates` (its language's
    // eligible mappings), before the draw: never one that the tables also map to the round's meaning.
    static std::vector<VivIvaMapping> distractorPool(const VivIvaMapping& mapping,
                                                     const std::vector<VivIvaMapping>& candidates);
    // Reorders rounds so that no meaning is asked twice running, nor first right after
    // `shownBefore`, wherever the rounds allow it; otherwise keeps their order.
    static void spreadRepeats(std::vector<VivIvaRound>& rounds, const QString& shownBefore = {});

    // A form as its button shows it: trimmed, inner white space as one blank.
    static QString mappingAnswerKey(const VivIvaMapping& mapping);
    // The same meaning, a close contrast either way, or labels too alike.
    static bool semanticsAreConfusing(const VivIvaSemanticValue& a, const VivIvaSemanticValue& b);
};

} // namespace zyv
