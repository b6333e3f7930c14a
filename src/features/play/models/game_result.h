#pragma once

#include "core/progression/practice_origin.h"
#include "core/progression/progression_contribution_profile.h"
#include "core/progression/progression_game_result.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "features/play/models/context_knowledge_response.h"
#include "features/play/models/game_metadata.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ScoringSessionBuffer;

// The end of one played game: an immutable value shared (as std::shared_ptr<const GameResult>)
// by the outro, review and result screens and the save. The field order is fixed: a stored
// result's fingerprint follows it.
struct GameResult {
    PracticeOrigin origin;
    QString gameId;
    QString sessionId;
    GameCategory category = GameCategory::reading;
    std::vector<BiblicalLanguage> activeLanguages;
    ProgressionContributionProfile contributionProfile;
    int64_t score = 0;
    int64_t correctCount = 0;
    int64_t totalCount = 0;
    int64_t elapsedSeconds = 0;
    UtcTime startedAt;
    UtcTime playedAt;
    int64_t maxStreak = 0;
    int64_t reservedA = 4;   // fingerprinted, read by nothing else
    int64_t reservedB = 4;
    int difficulty = 1;
    int64_t contextXpBase = 100;
    std::vector<ContextKnowledgeResponse> contextResponses;
    std::optional<double> progressionCredit;   // none without answers
    // Shared with the session, so the save can still flush it after the game page is gone.
    std::shared_ptr<ScoringSessionBuffer> scoring;
    std::optional<ScoreSnapshotContext> scoreContext;
    std::optional<ScoreConsumerOperation> scoreOperation;

    // Deck practice moves nothing; otherwise the game's profile restricted to the active
    // languages, in their order, with the game's context weight.
    ProgressionContributionProfile activeContributionProfile() const;
    bool affectsContext() const;
    bool affectsLanguageSkills() const;
    ProgressionGameResult toProgressionGameResult() const;
};

} // namespace zyv
