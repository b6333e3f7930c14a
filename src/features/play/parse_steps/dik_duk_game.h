#pragma once

#include "features/play/services/study_scope_pool_result.h"
#include "platform/errors/user_facing_error.h"
#include "utils/morph_label_resolver.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One answer button of a parse step: the encoded code and the label shown.
struct DikDukChoice {
    QString code;
    QString label;

    bool operator==(const DikDukChoice&) const = default;
};

// One dimension of one code segment that the learner must choose.
struct DikDukStep {
    std::vector<int> slotIndices;   // the step's own tile (always one)
    QString dimensionLabel;
    QString correctCode;            // encoded
    QString correctLabel;
    std::vector<DikDukChoice> choices;   // 2 or 3, in random order, one of them correct
    MorphLabelDimension dimension = MorphLabelDimension::partOfSpeech;
    std::optional<QString> sourceSystem;
    std::optional<int64_t> interpretationId;
    QString segmentCode;   // the canonical segment that holds the step
    int segmentIndex = 0;

    bool isCorrect(const QString& code) const { return code == correctCode; }
};

// One tile of the code row.
struct DikDukMorphSlot {
    QString text;
    bool isFixed = true;
    std::optional<int> stepIndex;   // open tiles only
    std::optional<MorphLabelDimension> dimension;   // none for separators and punctuation
    std::optional<int> segmentIndex;
};

// One word to parse, its code shown as tiles.
struct DikDukRound {
    QString id;
    QString promptText;
    QString morphologyCode;   // trimmed
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::vector<DikDukMorphSlot> codeSlots;   // "slots" is a Qt keyword
    std::vector<DikDukStep> steps;
    QString tooltipText;
    std::optional<QString> referenceLabel;
    std::optional<VerseWord> sourceWord;
    std::optional<LexiconEntry> lexiconEntry;
};

// A pool word that yielded no round, and why.
struct DikDukUnparsedMorphology {
    QString itemId;
    QString promptText;
    QString morphologyCode;
    QString reason;
    std::optional<QString> referenceLabel;

    // "word (Gen 1:1): HVqp3ms - Unsupported morphology pattern"
    QString diagnosticLabel() const;
};

// The whole pool planned, for the scoring layer.
struct DikDukPoolSupport {
    int poolItemCount = 0;
    QStringList excludedIds;
    QStringList missingMorphologyIds;
    std::vector<DikDukRound> candidateRounds;
    std::vector<DikDukUnparsedMorphology> unparsed;
    QStringList buildNotes;
};

class DikDukRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct DikDukRoundOptions {
    QSet<QString> excludedIds;
    // A dimension given exactly one code is shown on a fixed tile wherever that code stands.
    std::map<MorphLabelDimension, QSet<QString>> prefilledCodesByDimension;
    std::optional<QString> prefilledMorphologyPattern;   // "HVq*": the spelled letters are given
    bool enumerateSupport = false;
    bool skipLanguageStep = false;
    std::mt19937* random = nullptr;   // a test's seeded generator; absent, the call seeds its own
};

struct DikDukRoundSet {
    std::vector<DikDukRound> rounds;
    std::vector<DikDukUnparsedMorphology> unparsed;
    QStringList buildNotes;
    std::optional<DikDukPoolSupport> support;

    // At most `targetCount` rounds (at least one) from the pool's targets. `languageCode` is the
    // scope's single language ("H", "A", "G"), whose tile is then given. Throws
    // DikDukRoundBuildException, or the pool's blocked-targets error when a scheduled deck card
    // got no round.
    static DikDukRoundSet fromPool(const StudyScopePoolResult& pool,
                                   const std::vector<MorphCodeInterpretation>& interpretations,
                                   const std::optional<QString>& languageCode, bool keepOrder, int targetCount,
                                   const DikDukRoundOptions& options = {});
    // The same over a resolver of the interpretations that a caller keeps for its next legs: the
    // resolver keeps what it resolved (every row's values, each dimension's choices), most of a
    // build's work. One thread at a time uses a resolver.
    static DikDukRoundSet fromPool(const StudyScopePoolResult& pool, const MorphLabelResolver& resolver,
                                   const std::optional<QString>& languageCode, bool keepOrder, int targetCount,
                                   const DikDukRoundOptions& options = {});

    // At most 8 rounds, taking one of each language in turn.
    static std::vector<DikDukRound> balancedRounds(const std::vector<DikDukRound>& rounds);
};

// Evidence weight per feature family ("part_of_speech" 1 … "mood" 4); the simple morphology
// score checks its band table against it.
const std::map<QString, int>& dikDukFeatureWeights();

} // namespace zyv
