/*
 * Produces practice targets from a score snapshot and, separately, a verse count from legacy
 * scores. Targets come from the projection the snapshot carries or, without one, from replaying
 * retained evidence on a worker thread; both paths finish by applying completed focus practice.
 * Each path checks that the snapshot is still current before it starts and again after its awaits,
 * because the owner or scores can change while a coroutine is suspended. A stale snapshot leaves
 * as an exception, while an empty result means there are no targets to offer.
 */
#include "core/progression/scoring_v2/sqlite_practice_targets.h"

#include "core/progression/completed_focus_practice.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/async/off_thread.h"
#include "platform/log/log_categories.h"
#include "platform/sqlite/database.h"

#include <QDebug>

#include <algorithm>
#include <array>

namespace zyv {

SqlitePracticeTargets::SqlitePracticeTargets(UserDatabase& database, std::shared_ptr<ScoreSnapshotRepository> snapshots,
                                             RetainedEvidenceLimits limits, BaselineLoader loadBaseline)
    : m_database(&database), m_snapshots(std::move(snapshots)), m_limits(limits), m_loadBaseline(std::move(loadBaseline))
{
    // An empty std::function would throw when replayFor() calls it, so a missing loader is
    // replaced here once.
    if (!m_loadBaseline)
        m_loadBaseline = [] { return ScoringBaseline::load(); };
}

// The QPointer turns null when the database object is destroyed. That is reported as staleness, so
// a read that outlives the database stops like any other outdated read.
UserDatabase& SqlitePracticeTargets::database() const
{
    if (!m_database)
        throw StaleScoreSnapshot();
    return *m_database;
}

// The coroutine takes a shared pointer to this object, which keeps it alive across suspensions.
// The object must therefore already be owned by a shared_ptr, or shared_from_this() throws.
QCoro::Task<std::optional<PracticeTargetVector>> SqlitePracticeTargets::read(ScoreSnapshot snapshot)
{
    return readFor(shared_from_this(), std::move(snapshot));
}

double SqlitePracticeTargets::legacyDemand(int64_t score, double confidence, int64_t sampleCount)
{
    if (sampleCount <= 0)
        return 1.0;
    // The floor of 0.15 keeps weak evidence from cancelling the score completely. Score 800 with
    // confidence 0.5 and 8 samples gives 0.8 × 0.5 × 0.5 = 0.2, hence demand 1.8.
    const double c = std::clamp(confidence, 0.15, 1.0);
    const double n = std::clamp(double(sampleCount) / 16.0, 0.15, 1.0);
    const double f = std::clamp(double(score) / 1000.0 * c * n, 0.0, 1.0);
    return 1.0 + 4.0 * f;
}

PracticeTargetVector SqlitePracticeTargets::withLegacyPracticeTargets(const PracticeTargetVector& vector,
                                                                      const VocabularyScoreProjection& projection)
{
    constexpr std::array<BiblicalLanguage, 3> languages{BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                        BiblicalLanguage::greek};
    constexpr std::array<LanguageSkill, 4> skills{LanguageSkill::reading, LanguageSkill::vocabulary,
                                                  LanguageSkill::morphology, LanguageSkill::comprehension};
    ScoreFieldMap<FieldPracticeTarget> targets = vector.targets();
    for (const BiblicalLanguage language : languages) {
        for (const LanguageSkill skill : skills) {
            const ScoreFieldKey key{language, skill};
            // A projected field without a target is left without one, so a legacy score never
            // speaks for a field the projection already covers.
            if (targets.contains(key) || projection.fieldProjections().contains(key))
                continue;
            const LanguageSkillReadModel& legacy = vector.snapshot().legacyField(language, skill);
            targets.insert(key, FieldPracticeTarget(legacyDemand(legacy.score, legacy.confidence, legacy.sampleCount)));
        }
    }
    return PracticeTargetVector(vector.context(), std::move(targets), vector.snapshot(), vector.reconstruction());
}

QCoro::Task<std::optional<PracticeTargetVector>> SqlitePracticeTargets::readFor(std::shared_ptr<SqlitePracticeTargets> self,
                                                                                ScoreSnapshot snapshot)
{
    self->m_snapshots->requireCurrent(snapshot);
    const std::shared_ptr<const VocabularyScoreProjection> projection = snapshot.diagnostics().projection;
    if (!projection)
        co_return co_await replayFor(self, std::move(snapshot));

    // Exactly reaching a limit is still accepted; only exceeding one gives no targets.
    if (projection->retainedAttempts() > self->m_limits.maxAttempts || projection->retainedBytes() > self->m_limits.maxBytes)
        co_return std::nullopt;
    sql::Database& db = self->database().database();
    self->m_snapshots->requireCurrent(snapshot);
    const PracticeTargetVector merged = withLegacyPracticeTargets(projection->targets(snapshot), *projection);
    PracticeTargetVector applied = co_await CompletedFocusPractice::apply(db, merged);
    // The owner or scores may have changed while the focus practice was being applied, so the
    // result is checked before it is handed out.
    self->m_snapshots->requireCurrent(snapshot);
    co_return applied;
}

// The rebuild for a snapshot without a projection. Failures other than staleness are logged and
// become an empty result, unlike on the projection path, where they reach the caller.
QCoro::Task<std::optional<PracticeTargetVector>> SqlitePracticeTargets::replayFor(std::shared_ptr<SqlitePracticeTargets> self,
                                                                                  ScoreSnapshot snapshot)
{
    try {
        ScoringBaseline baseline = co_await self->m_loadBaseline();
        self->m_snapshots->requireCurrent(snapshot);
        // As the snapshot diagnostics do: the connection's open, statements, decoding and the replay
        // on a worker with a connection of its own, in one read transaction there.
        const QString path = self->database().database().path();
        // The lambda captures the snapshot, limits, path and baseline by value and does not touch
        // self, so the worker shares neither this object nor its connection.
        std::optional<PracticeTargetVector> vector = co_await runOffThread(
            [baseline = std::move(baseline), snapshot, limits = self->m_limits, path]()
                -> std::optional<PracticeTargetVector> {
                const std::unique_ptr<sql::Database> connection = UserDatabase::openConnectionTo(path);
                const std::optional<RetainedEvidence> evidence =
                    loadRetainedEvidence(*connection, limits, RetainedEvidenceReader::practiceTargets);
                if (!evidence)
                    return std::nullopt;
                // The order stays empty when the evidence has no import order payload, and the
                // replay is told so through the empty optional.
                std::optional<RetainedPracticeImportOrder> order;
                if (evidence->importOrderPayload)
                    order = RetainedPracticeImportOrder::fromMap(decodeScoringJson(*evidence->importOrderPayload));
                return RetainedVocabularyTargetReplay(baseline).reconstruct(snapshot, evidence->rows, order);
            });
        if (!vector) {
            // Staleness takes precedence over an empty result: the caller must not read an
            // outdated snapshot as having no targets.
            self->m_snapshots->requireCurrent(snapshot);
            co_return std::nullopt;
        }
        self->m_snapshots->requireCurrent(snapshot);
        PracticeTargetVector applied = co_await CompletedFocusPractice::apply(self->database().database(), *vector);
        self->m_snapshots->requireCurrent(snapshot);
        co_return applied;
    } catch (const StaleScoreSnapshot&) {
        throw;
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "practice targets could not be rebuilt:" << error.what();
    }
    // The failure may itself stem from a change of owner or scores, so currency is checked once
    // more before answering with none.
    self->m_snapshots->requireCurrent(snapshot);
    co_return std::nullopt;
}

LegacyPracticeTargets::LegacyPracticeTargets(std::shared_ptr<LanguageSkillRepository> skills,
                                             std::shared_ptr<ScoreSnapshotRepository> snapshots)
    : m_skills(std::move(skills)), m_snapshots(std::move(snapshots))
{
}

// Each threshold belongs to the higher step: 559 gives 2 verses and 560 gives 3. Adaptive sessions
// thus stay within 1 to 4, below the fixed counts for hard and expert.
int LegacyPracticeTargets::verseCountForScore(int64_t score)
{
    if (score >= 760)
        return 4;
    if (score >= 560)
        return 3;
    if (score >= 340)
        return 2;
    return 1;
}

QCoro::Task<int> LegacyPracticeTargets::zuzedudeVerseCount(StudyDifficulty difficulty) const
{
    // Copies: the object may be gone once the coroutine resumes.
    const std::shared_ptr<LanguageSkillRepository> skills = m_skills;
    const std::shared_ptr<ScoreSnapshotRepository> snapshots = m_snapshots;
    ScoreGuard guard;
    // The guard is captured before the first suspension so that it can detect a change made during
    // the read below.
    if (snapshots)
        guard = snapshots->captureGuard();
    switch (difficulty) {
    case StudyDifficulty::easy:
    case StudyDifficulty::level2:
        co_return 1;
    case StudyDifficulty::medium:
        co_return 3;
    case StudyDifficulty::hard:
        co_return 5;
    case StudyDifficulty::expert:
        co_return 8;
    case StudyDifficulty::adaptive:
        break;
    }
    // A score that cannot be found stays 0, which leads to a single verse.
    int64_t comprehension = 0;
    int64_t reading = 0;
    if (snapshots) {
        const ScoreSnapshot snapshot = co_await snapshots->read(0);
        comprehension = snapshot.legacyField(BiblicalLanguage::hebrew, LanguageSkill::comprehension).score;
        reading = snapshot.legacyField(BiblicalLanguage::hebrew, LanguageSkill::reading).score;
    } else if (skills) {
        if (const auto stored = skills->languageSkill(BiblicalLanguage::hebrew, LanguageSkill::comprehension))
            comprehension = stored->score;
        if (const auto stored = skills->languageSkill(BiblicalLanguage::hebrew, LanguageSkill::reading))
            reading = stored->score;
    }
    // Without a snapshot repository no guard was captured, and calling an empty one would throw.
    if (guard)
        guard();
    // The stronger skill decides: comprehension 300 and reading 600 give 3 verses.
    co_return verseCountForScore(std::max(comprehension, reading));
}

} // namespace zyv
