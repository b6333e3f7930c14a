/*
 * Builds a game session from a game, a study scope and the learner's scores. `createFor` obtains a
 * score snapshot, picks the languages, collects practice demands where the scope asks for them,
 * and derives a starting difficulty from 1 upwards. Snapshot and context are compared before the
 * scores are used and checked again before the session is made, because the coroutine can be
 * suspended in between. The session also receives a guard for its score writes, tied to the same
 * scoring state.
 */
#include "features/play/services/game_session_factory.h"

#include "core/progression/scoring_v2/legacy_score_scale.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/log/log_categories.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Gives a language only for a focus scope that names exactly one known code. A deck, several codes
// or an unknown code give none, and the game's own list is used instead.
std::optional<BiblicalLanguage> languageFromScope(const StudyScope& scope)
{
    if (scope.source != StudyScopeSource::focus)
        return std::nullopt;
    const QStringList codes = scope.effectiveLanguageCodes();
    if (codes.size() != 1)
        return std::nullopt;
    if (codes.front() == QLatin1String("H"))
        return BiblicalLanguage::hebrew;
    if (codes.front() == QLatin1String("A"))
        return BiblicalLanguage::aramaic;
    if (codes.front() == QLatin1String("G"))
        return BiblicalLanguage::greek;
    return std::nullopt;
}

bool isAdaptive(const StudyScope& scope)
{
    return scope.difficulty == StudyDifficulty::adaptive;
}

} // namespace

GameSessionFactory::GameSessionFactory(Collaborators collaborators) : m_collaborators(std::move(collaborators)) {}

// The games listed here count as own content whatever the scope says, so the test comes before the
// deck test: a deck scope with "zadar" still gives the own-content origin.
PracticeOrigin GameSessionFactory::practiceOrigin(const GameMetadata& game, const StudyScope& scope)
{
    static const QSet<QString> ownContent{QStringLiteral("rizuz"),   QStringLiteral("viv-iva"),
                                          QStringLiteral("zizevo"),  QStringLiteral("zadar"),
                                          QStringLiteral("abagada"), QStringLiteral("vevadiv"),
                                          QStringLiteral("dadadud"), QStringLiteral("dizo-viz")};
    if (ownContent.contains(game.id))
        return PracticeOrigin::ownContentOrigin();
    if (scope.source != StudyScopeSource::deck)
        return PracticeOrigin::focusOrigin();
    return {PracticeSource::deck, scope.deckId};
}

// Narrows to the scope's single language only if the game supports it. A Greek scope with a game
// that lists only Hebrew yields the game's full list rather than an empty one.
std::vector<BiblicalLanguage> GameSessionFactory::activeLanguages(const GameMetadata& game, const StudyScope& scope)
{
    const std::optional<BiblicalLanguage> language = languageFromScope(scope);
    if (language && std::find(game.languages.begin(), game.languages.end(), *language) != game.languages.end())
        return {*language};
    return game.languages;
}

int GameSessionFactory::explicitDifficulty(StudyDifficulty difficulty)
{
    switch (difficulty) {
    // `createFor` handles adaptive scopes before it calls this, so the adaptive case is just a
    // lowest-level default for other callers.
    case StudyDifficulty::adaptive:
    case StudyDifficulty::easy:
        return 1;
    case StudyDifficulty::level2:
        return 2;
    case StudyDifficulty::medium:
        return 3;
    case StudyDifficulty::hard:
        return 4;
    case StudyDifficulty::expert:
        return 5;
    }
    return 1;
}

// Draws a score towards the neutral 500 in proportion to how little evidence backs it, and gives
// none below 3 samples or a confidence of 0.15. A score of 700 with confidence 0.6 and 8 samples
// has a factor of 0.6 * 0.5 = 0.3 and becomes 200 * 0.3 + 500 = 560. With full confidence and 16
// or more samples it stays as it is.
std::optional<double> GameSessionFactory::adjustedScore(const LanguageSkillReadModel& model)
{
    if (model.sampleCount < 3 || model.confidence < 0.15)
        return std::nullopt;
    const double c = std::clamp(model.confidence, 0.15, 1.0);
    const double s = std::clamp(static_cast<double>(model.sampleCount) / 16.0, 0.15, 1.0);
    const double d = std::clamp(c * s, 0.0, 1.0);
    return (static_cast<double>(model.score) - 500.0) * d + 500.0;
}

QCoro::Task<std::unique_ptr<GameSession>> GameSessionFactory::create(GameMetadata game, StudyScope scope,
                                                                     CreateOptions options) const
{
    // The collaborators are passed as a copy and `createFor` uses no member state, so the running
    // task does not depend on this factory staying alive.
    return createFor(m_collaborators, std::move(game), std::move(scope), std::move(options.scoreSnapshot));
}

QCoro::Task<std::unique_ptr<GameSession>> GameSessionFactory::createFor(Collaborators c, GameMetadata game,
                                                                        StudyScope scope,
                                                                        std::optional<ScoreSnapshot> snapshot)
{
    // With a consumer policy its own repository is used, so that snapshot, context and policy come
    // from one source; the separate repository counts only without a policy.
    const std::shared_ptr<ScoreSnapshotRepository> repository =
        c.consumerPolicy ? c.consumerPolicy->snapshots() : c.snapshotRepository;
    std::optional<ScoreSnapshotContext> currentContext;
    if (repository) {
        if (!snapshot)
            snapshot = co_await repository->read();
        repository->requireCurrent(*snapshot);
        currentContext = repository->currentContext();
    }
    // A snapshot handed in while there is no repository also ends here, since nothing can confirm
    // its context.
    if (snapshot && (!currentContext || !(snapshot->context() == *currentContext)))
        throw StaleScoreSnapshot();

    const std::vector<BiblicalLanguage> languages = activeLanguages(game, scope);
    std::optional<ScoreConsumerView> view;
    if (snapshot && c.consumerPolicy)
        view = c.consumerPolicy->resolve(*snapshot);

    // Stays empty unless an adaptive focus scope, a focus origin, a snapshot and a target source
    // come together. Games with their own content therefore get no demands even under a focus
    // scope.
    ScoreFieldMap<double> demands;
    if (scope.source == StudyScopeSource::focus && isAdaptive(scope) &&
        practiceOrigin(game, scope).source == PracticeSource::focus && snapshot && c.practiceTargets) {
        const std::optional<PracticeTargetVector> vector = co_await c.practiceTargets(*snapshot);
        if (vector) {
            // The targets were computed across a suspension, so their context is compared before
            // any demand is taken from them.
            if (!currentContext || !(vector->context() == *currentContext))
                throw StaleScoreSnapshot();
            for (const BiblicalLanguage language : languages) {
                const auto* skills = game.contributionProfile.skillsFor(language);
                if (!skills)
                    continue;
                for (const auto& [skill, weight] : *skills) {
                    Q_UNUSED(weight);
                    if (const auto target = vector->field(language, skill))
                        demands.insert({language, skill}, target->demand());
                }
            }
        }
    }

    // The order of the cases matters. A single demand sets the level directly, 2.5 giving 3; two
    // or more demands are passed to the session but do not choose the level. The two named games
    // come before the explicit choice, so they start at 1 even when the scope asks for a harder
    // level.
    int difficulty = 1;
    if (demands.size() == 1)
        difficulty = static_cast<int>(std::round(demands.begin()->second));   // halves away from zero
    else if (game.id == QLatin1String("rizuz") || game.id == QLatin1String("viv-iva"))
        difficulty = 1;
    else if (scope.source == StudyScopeSource::deck && isAdaptive(scope))
        difficulty = 1;
    else if (!isAdaptive(scope))
        difficulty = explicitDifficulty(scope.difficulty);
    else if (!view)
        difficulty = adaptiveDifficulty(c, game, languages, snapshot);
    else if (game.id == QLatin1String("zidiz"))
        difficulty = 1;
    else
        difficulty = adaptiveDifficulty(c, game, languages, snapshot);

    // The snapshot can be dereferenced here because a repository guarantees one: it was either
    // passed in or read above.
    if (repository)
        repository->requireCurrent(*snapshot);
    std::optional<ScoreConsumerOperation> operation;
    if (c.consumerPolicy)
        operation = c.consumerPolicy->captureOperation();

    GameSession::Options options;
    options.activeLanguages = languages;
    options.difficulty = difficulty;
    options.practiceDemands = std::move(demands);
    options.scoreContext = currentContext;
    options.scoreOperation = operation;
    // The guard holds its own copy of the operation, so it stays usable after this coroutine ends.
    // The repository's context guard serves only when no policy supplied an operation.
    if (operation)
        options.scoringWriteGuard = [op = *operation] { op.requireCurrent(); };
    else if (repository)
        options.scoringWriteGuard = repository->captureContextGuard();
    options.clock = c.clock;
    // Has to be worked out before the return statement, which moves the game away.
    PracticeOrigin origin = practiceOrigin(game, scope);
    co_return std::make_unique<GameSession>(std::move(game), std::move(origin), std::move(options));
}

// Takes the weighted mean of the skill scores over all active languages and maps it to a level.
// Scores of 600 with weight 2 and 300 with weight 1 give (1200 + 300) / 3 = 500, and that is what
// the score scale sees.
int GameSessionFactory::adaptiveDifficulty(const Collaborators& c, const GameMetadata& game,
                                           const std::vector<BiblicalLanguage>& languages,
                                           const std::optional<ScoreSnapshot>& snapshot)
{
    if (!game.contributionProfile.affectsLanguageSkills())
        return 1;
    double sum = 0.0;
    double total = 0.0;
    for (const BiblicalLanguage language : languages) {
        const auto* skills = game.contributionProfile.skillsFor(language);
        if (!skills || skills->empty())
            continue;
        for (const auto& [skill, weight] : *skills) {
            // Fields take the older scores when there is no snapshot or policy, or when the policy
            // assigns them there; the rest go through the policy's view. Both kinds add to the
            // same sum.
            if (!snapshot || !c.consumerPolicy || ScoreConsumerPolicy::usesLegacyField(skill, language)) {
                std::optional<LanguageSkillReadModel> model;
                if (snapshot) {
                    model = snapshot->legacyField(language, skill);
                } else if (c.languageSkills) {
                    if (const auto stored = c.languageSkills->languageSkill(language, skill))
                        model = LanguageSkillReadModel::fromSkill(*stored);
                }
                // A field without enough samples is left out along with its weight, so it does not
                // pull the mean down. The projection branch below is stricter: one field without a
                // score settles the level at 1.
                if (!model || model->sampleCount == 0)
                    continue;
                const std::optional<double> adjusted = adjustedScore(*model);
                if (!adjusted)
                    continue;
                sum += *adjusted * weight;
                total += weight;
            } else {
                const ScoreConsumerView view = c.consumerPolicy->resolve(*snapshot);
                view.requireCurrent();
                const ScoreFieldProjection projection = view.field(language, skill);
                // A read without figures starts the game at the first level rather than not at all.
                if (projection.assessment == ScoreAssessment::unavailable) {
                    qCInfo(lcServices).noquote() << "adaptive level without scores: the first level";
                    return 1;
                }
                const std::optional<double> score = projection.score();
                if (!score)
                    return 1;   // an unscored field leaves the whole session at the first level
                sum += ScoreConversionV2::round(*score) * weight;
                total += weight;
            }
        }
    }
    // Reached with a zero total when no field had a usable score; returning here also avoids a
    // division by zero.
    if (total <= 0.0)
        return 1;
    return LegacyScoreScale::difficultyForScore(static_cast<int64_t>(std::round(sum / total)));
}

} // namespace zyv
