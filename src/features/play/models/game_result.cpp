/*
 * Narrows a game's contribution profile to what one result may move, and answers both affects
 * questions from that narrowed copy, so deck practice gives false for context.
 */
#include "features/play/models/game_result.h"

#include "core/progression/scoring_v2/scoring_session_buffer.h"

namespace zyv {

ProgressionContributionProfile GameResult::activeContributionProfile() const
{
    if (origin.source == PracticeSource::deck)
        return ProgressionContributionProfile::empty();
    ProgressionContributionProfile out;
    // A language the profile has no skills for is skipped: hebrew and greek against a hebrew-only
    // profile leave one pair.
    for (const BiblicalLanguage language : activeLanguages) {
        if (const auto* skills = contributionProfile.skillsFor(language))
            out.languageSkills.emplace_back(language, *skills);
    }
    out.contextWeight = contributionProfile.contextWeight;
    return out;
}

bool GameResult::affectsContext() const
{
    return activeContributionProfile().contextWeight > 0.0;
}

bool GameResult::affectsLanguageSkills() const
{
    return activeContributionProfile().affectsLanguageSkills();
}

ProgressionGameResult GameResult::toProgressionGameResult() const
{
    // Values are matched by position, so their order must follow ProgressionGameResult.
    return {gameId, sessionId, correctCount, totalCount, contextXpBase, progressionCredit, playedAt};
}

} // namespace zyv
