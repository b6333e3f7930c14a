/*
 * Turns a replay of attempts into scores per field, then freezes them into a projection with
 * practice targets. Attempts enter through observe in time order; it filters them, tracks when a
 * unit was last shown and passes clean first attempts to the score of their language and skill.
 * freeze reads that state without changing it, so the accumulator can go on observing, or be
 * rebuilt later through restore from its three parts. The frozen projection hands out targets only
 * for a snapshot of its own context.
 */
#include "core/progression/scoring_v2/score_projection.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// A member that is absent, null or of another type ends in the same format error.
const json& objectMember(const json& parent, const char* key)
{
    const json& value = jsonutil::memberOrNull(parent, key);
    if (!value.is_object())
        throw ScoringFormatError(QStringLiteral("Malformed retained evidence"));
    return value;
}

ScoreFieldProjection constantProjection(ScoreAssessment assessment)
{
    ScoreFieldProjection p;
    p.assessment = assessment;
    return p;
}

void checkDisplayable(double value, const char* name)
{
    // The finite test comes first because NaN would pass both comparisons. The limit of 1000 is
    // accepted here although the results stop at 999.
    if (!std::isfinite(value) || value < 0.0 || value > 1000.0)
        throw ScoringArgumentValueError(QString::fromLatin1(name), value);
}

} // namespace

std::optional<double> ScoreFieldProjection::score() const
{
    // A rating on a field that is not provisional stays hidden, so callers see no score for it.
    if (assessment != ScoreAssessment::provisional || !masteryScore)
        return std::nullopt;
    return ScoreConversionV2::convert(*masteryScore);
}

std::optional<int> ScoreFieldProjection::displayScore() const
{
    const auto s = score();
    if (!s)
        return std::nullopt;
    return ScoreConversionV2::round(*s);
}

QString ScoreFieldProjection::label() const
{
    switch (assessment) {
    case ScoreAssessment::provisional:
        return QStringLiteral("Provisional ") + (displayScore() ? QString::number(*displayScore()) : QString());
    case ScoreAssessment::unassessed:
        return QStringLiteral("Unassessed");
    case ScoreAssessment::unavailable:
        // Shares the return after the switch, which also covers a value outside the enum.
        break;
    }
    return QStringLiteral("Unavailable");
}

const ScoreFieldProjection& ScoreFieldProjection::unavailable()
{
    // Built once and kept until the program ends, so callers may hold the reference.
    static const ScoreFieldProjection value = constantProjection(ScoreAssessment::unavailable);
    return value;
}

const ScoreFieldProjection& ScoreFieldProjection::unassessedField()
{
    static const ScoreFieldProjection value = constantProjection(ScoreAssessment::unassessed);
    return value;
}

double ScoreConversionV2::convert(double masteryScore)
{
    checkDisplayable(masteryScore, "masteryScore");
    return std::clamp(masteryScore, 0.0, 999.0);
}

int ScoreConversionV2::round(double score)
{
    // Rounding comes before the clamp: 642.5 gives 643, while 999.5 rounds to 1000 and is brought
    // back to 999.
    checkDisplayable(score, "score");
    // std::round rounds halves away from zero. The bound would be 1000 for a qualifying hardest band.
    return std::clamp(static_cast<int>(std::round(score)), 0, 999);
}

const std::array<ScoreFieldKey, 10>& projectedScoreFields()
{
    using L = BiblicalLanguage;
    using S = LanguageSkill;
    static const std::array<ScoreFieldKey, 10> fields = {{
        {L::hebrew, S::vocabulary}, {L::hebrew, S::reading}, {L::hebrew, S::morphology}, {L::hebrew, S::comprehension},
        {L::aramaic, S::vocabulary}, {L::aramaic, S::reading}, {L::aramaic, S::morphology},
        {L::greek, S::vocabulary}, {L::greek, S::reading}, {L::greek, S::morphology},
    }};
    return fields;
}

VocabularyScoreProjection::VocabularyScoreProjection(ScoreSnapshotContext context,
                                                     ScoreFieldMap<ScoreFieldProjection> fieldProjections,
                                                     ScoreFieldMap<FieldPracticeTarget> practiceTargets,
                                                     PracticeTargetReconstruction reconstruction, int retainedAttempts,
                                                     int64_t retainedBytes)
    : m_context(std::move(context)), m_fieldProjections(std::move(fieldProjections)),
      m_practiceTargets(std::move(practiceTargets)), m_reconstruction(reconstruction),
      m_retainedAttempts(retainedAttempts), m_retainedBytes(retainedBytes)
{
}

const ScoreFieldProjection& VocabularyScoreProjection::field(BiblicalLanguage language, LanguageSkill skill) const
{
    // This reference points into the projection and lives no longer than it does, unlike the
    // shared constant below.
    if (const ScoreFieldProjection* p = m_fieldProjections.find({language, skill}))
        return *p;
    return ScoreFieldProjection::unassessedField();
}

PracticeTargetVector VocabularyScoreProjection::targets(const ScoreSnapshot& snapshot) const
{
    // Context equality compares account and lease, so a snapshot taken before the lease changed is
    // refused.
    if (!(snapshot.context() == m_context))
        throw StaleScoreSnapshot();
    return PracticeTargetVector(m_context, m_practiceTargets, snapshot, m_reconstruction);
}

void VocabularyProjectionAccumulator::observe(int64_t atMs, int band, bool cleanFirstAttempt, const json& evidence,
                                              BiblicalLanguage language, const QString& unitId)
{
    // Equal times are accepted. The test against zero still matters after restore, which takes
    // over the last time unchecked.
    if (atMs < m_lastObservedAt || atMs < 0)
        throw ScoringFormatError(QStringLiteral("Unordered local projection time"));
    // Moves on before the filters below, so an ignored attempt also sets the earliest time for the
    // next one.
    m_lastObservedAt = atMs;

    const json& content = objectMember(evidence, "content");
    const json& templateValue = jsonutil::memberOrNull(content, "templateId");
    if (!templateValue.is_string())
        throw ScoringFormatError(QStringLiteral("Malformed retained evidence"));
    const QString templateId = textOf(templateValue);
    const SimpleDifficultyProfile& profile = SimpleDifficultyProfile::forTemplate(templateId);

    // An attempt whose stored unit encodes another band than the replay assigns is ignored whole.
    std::optional<int> retained;
    switch (profile.skill) {
    case LanguageSkill::comprehension:
        retained = SimpleComprehensionScore::retainedBand(evidence);
        break;
    case LanguageSkill::morphology:
        retained = SimpleMorphologyScore::retainedBand(evidence);
        break;
    case LanguageSkill::reading:
        retained = SimpleReadingScore::retainedBand(evidence);
        break;
    case LanguageSkill::vocabulary:
        // Vocabulary takes the replay's own band, so the comparison below lets it through.
        retained = band;
        break;
    }
    // An empty optional is unequal to any int, so an attempt without a retained band is dropped
    // here too, before it can count as an exposure.
    if (retained != band)
        return;

    const json& selection = objectMember(evidence, "selection");
    const json& outcome = objectMember(evidence, "outcome");
    // The template is part of the key, so the same unit shown under two templates has two separate
    // windows.
    const QString exposureKey = toWireId(language) + QLatin1Char(':') + toWireId(profile.skill) + QLatin1Char(':') +
                                templateId + QLatin1Char(':') + unitId;
    const auto last = m_lastExposureAt.constFind(exposureKey);
    // Fresh means not marked as a repeat and first seen, or last seen at least 24 hours ago. After
    // an exposure at 1000 ms, one at 86400999 is not fresh and one at 86401000 is. This must be
    // worked out before the insert below overwrites the earlier time.
    const bool fresh = !jsonutil::isTrue(selection, "repeatExposure") &&
                       (last == m_lastExposureAt.constEnd() || atMs - *last >= kExposureWindowMs);
    const QString reason = textOf(jsonutil::memberOrNull(outcome, "reason"));
    // The window runs from the latest exposure, fresh or not: with exposures at 0, 20 and 40
    // hours, the third is not fresh, being 20 hours after the second.
    if (reason != QLatin1String("invalid_prompt") && reason != QLatin1String("unavailable"))
        m_lastExposureAt.insert(exposureKey, atMs);
    // Must stay after the insert: an attempt that was not clean leaves the score alone but still
    // makes the next showing of the unit less than fresh.
    if (!cleanFirstAttempt)
        return;

    const json& choices = jsonutil::memberOrNull(content, "choiceCount");
    const json& correct = jsonutil::memberOrNull(outcome, "firstAttemptCorrect");
    if (!choices.is_number_integer() || !correct.is_boolean())
        throw ScoringFormatError(QStringLiteral("Malformed retained evidence"));
    const ScoreFieldKey key{language, profile.skill};
    SimpleFieldScore* score = m_scores.find(key);
    if (!score) {
        // The score is created by the field's first clean attempt, and looked up again because the
        // pointer has to refer to the map's own element.
        m_scores.insert(key, SimpleFieldScore(profile));
        score = m_scores.find(key);
    }
    score->observe(atMs, band, choices.get<int>(), correct.get<bool>(), fresh, unitId);
}

// Nothing is checked here. The three parts must come from the same replay, or the order test and
// the exposure windows in observe would work from the wrong times.
VocabularyProjectionAccumulator VocabularyProjectionAccumulator::restore(ScoreFieldMap<SimpleFieldScore> scores,
                                                                         QHash<QString, int64_t> lastExposureAt,
                                                                         int64_t lastObservedAt)
{
    VocabularyProjectionAccumulator accumulator;
    accumulator.m_scores = std::move(scores);
    accumulator.m_lastExposureAt = std::move(lastExposureAt);
    accumulator.m_lastObservedAt = lastObservedAt;
    return accumulator;
}

double VocabularyProjectionAccumulator::demandBand(double rating, int referenceChoices)
{
    // Solves 0.8 = c + (1 - c) / (1 + exp(-(rating - difficulty) / 150)) with c = 1 /
    // referenceChoices and difficulty = 100 + 200 * (d - 1). For rating 500 and 4 choices, 150 *
    // ln(0.55 / 0.2) is about 151.7, so d is about 2.24. referenceChoices must be at least 2,
    // since 1 would take the logarithm of a negative number.
    const double d = (rating - 150.0 * std::log((0.8 - 1.0 / referenceChoices) / 0.2) - 100.0) / 200.0 + 1.0;
    return std::clamp(d, 1.0, 5.0);
}

VocabularyScoreProjection VocabularyProjectionAccumulator::freeze(
    const ScoreSnapshotContext& context, const ScoreFieldMap<FieldPracticeTarget>& reconstructedTargets,
    const PracticeTargetReconstruction& reconstruction, int retainedAttempts, int64_t retainedBytes) const
{
    std::vector<ScoreFieldKey> keys;
    for (const auto& [key, target] : reconstructedTargets)
        keys.push_back(key);
    // Adds the projected fields that have no reconstructed target. Reconstructed ones outside the
    // ten keep their place in the list.
    for (const ScoreFieldKey& key : projectedScoreFields()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }

    ScoreFieldMap<FieldPracticeTarget> targets;
    for (const ScoreFieldKey& key : keys) {
        const FieldPracticeTarget* reconstructed = reconstructedTargets.find(key);
        const SimpleFieldScore* score = m_scores.find(key);
        if (!score) {
            targets.insert(key, reconstructed ? *reconstructed : FieldPracticeTarget());
            continue;
        }
        const double demand = demandBand(score->rating(), score->difficultyProfile().referenceChoices);
        // The demand from the rating replaces the reconstructed one, while the adjustment and the
        // recent and observed questions are carried over.
        targets.insert(key, reconstructed ? FieldPracticeTarget(demand, reconstructed->adjustment(),
                                                                reconstructed->recent(),
                                                                reconstructed->observedQuestions())
                                          : FieldPracticeTarget(demand));
    }

    ScoreFieldMap<ScoreFieldProjection> projections;
    // All ten fields get an entry, scored or not. A score for another field, such as Greek
    // comprehension, gets no projection.
    for (const ScoreFieldKey& key : projectedScoreFields()) {
        const SimpleFieldScore* score = m_scores.find(key);
        ScoreFieldProjection p;
        // A score without observations stays unassessed, so the rating copied below does not show
        // through score().
        p.assessment = score && score->observationCount() > 0 ? ScoreAssessment::provisional : ScoreAssessment::unassessed;
        p.policyVersion = QString::fromLatin1(score ? score->difficultyProfile().policyVersion
                                                    : SimpleDifficultyProfile::forSkill(key.skill).policyVersion);
        if (score) {
            p.masteryScore = score->rating();
            p.confidence = score->confidence();
            p.observations = score->observationCount();
        }
        projections.insert(key, p);
    }
    return VocabularyScoreProjection(context, std::move(projections), std::move(targets), reconstruction,
                                     retainedAttempts, retainedBytes);
}

} // namespace zyv
