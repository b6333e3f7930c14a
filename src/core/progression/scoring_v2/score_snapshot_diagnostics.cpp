#include "core/progression/scoring_v2/score_snapshot_diagnostics.h"

#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "platform/async/off_thread.h"
#include "platform/sqlite/database.h"

namespace zyv {

namespace {

const json& memberAt(const json& object, const char* key)
{
    return jsonutil::memberOrNull(object, key);
}

bool textEquals(const json& value, const QString& expected)
{
    return value.is_string() && textOf(value) == expected;
}

bool isFalse(const json& value)
{
    return value.is_boolean() && !value.get<bool>();
}

// Whether the row belongs to the context's owner: its owner record names the account (null for a
// guest). `plainOwner` is the text of the record that names the account and nothing else, as
// nearly every row holds it.
bool ownedBy(const RetainedAttemptRow& row, const json& account, const QString& plainOwner)
{
    if (!row.ownerPayload)
        return false;
    if (*row.ownerPayload == plainOwner)
        return true;
    const json owner = decodeScoringJson(*row.ownerPayload);
    if (!owner.is_object() || !owner.contains("accountId"))
        return false;
    return owner.at("accountId") == account;
}

void checkUnits(const ScoringBaseline& baseline, const json& payload)
{
    const json& content = memberAt(payload, "content");
    const json& units = memberAt(content, "knowledgeUnits");
    if (!units.is_array())
        failScoringFormat("Unresolved retained unit");
    const json& templateId = memberAt(content, "templateId");
    const bool glossRecognition =
        isJsonText(templateId, "zidiz.gloss-recognition") || isJsonText(templateId, "placement.gloss-recognition");
    for (const json& unit : units) {
        const json& unitId = memberAt(unit, "unitId");
        const json& language = memberAt(unit, "language");
        const json& field = memberAt(unit, "field");
        if (!unitId.is_string() || !language.is_string() || !field.is_string())
            failScoringFormat("Unresolved retained unit");
        const QString id = textOf(unitId);
        const QString prefix = textOf(language) + QLatin1Char(':') + textOf(field) + QLatin1Char(':');
        if (!id.startsWith(prefix))
            failScoringFormat("Unresolved retained unit");
        if (glossRecognition) {
            const json& contentIds = memberAt(content, "contentIds");
            if (!contentIds.is_array() || contentIds.size() != 1 || !contentIds.front().is_string() ||
                !isJsonText(field, "vocabulary") ||
                id != textOf(language) + QStringLiteral(":vocabulary:") + textOf(contentIds.front()))
                failScoringFormat("Unresolved retained unit");
            if (!baseline.weights().contains(id))
                continue;
        }
        if (!scoringLanguageFromLetter(textOf(language)))
            failScoringFormat("Unknown evidence language");
        (void)languageSkillFromId(textOf(field));   // throws for a text that names no skill
    }
}

// The checks every retained attempt of the owner passes before the replay.
void checkRow(const ScoringBaseline& baseline, const RetainedAttemptRow& row, RetainedPayloads& payloads, size_t i)
{
    const json& payload = payloads.at(i);
    baseline.validate(payload);
    payloads.markValidated(i);
    const json& versions = memberAt(payload, "versions");
    if (!isJsonText(memberAt(versions, "kernel"), "balanced-posterior-v1") ||
        !isJsonText(memberAt(versions, "schedule"), ScoringBaseline::kScheduleId))
        failScoringFormat("Incompatible retained evidence");
    const json& identity = memberAt(payload, "identity");
    if (!textEquals(memberAt(identity, "attemptId"), row.attemptId) ||
        !textEquals(memberAt(identity, "questionInstanceId"), row.questionId) ||
        !textEquals(memberAt(identity, "sessionId"), row.sessionId))
        failScoringFormat("Conflicting retained identity");
    const json& outcome = memberAt(payload, "outcome");
    const json& attemptIndex = memberAt(identity, "attemptIndex");
    const bool cleanFirstAttempt = isJsonText(memberAt(outcome, "reason"), "answered") && attemptIndex.is_number_integer() &&
                                   attemptIndex.get<int64_t>() == 0 && memberAt(outcome, "firstAttemptCorrect").is_boolean() &&
                                   isFalse(memberAt(outcome, "hintUsed")) && isFalse(memberAt(outcome, "retried")) &&
                                   isFalse(memberAt(outcome, "answerRevealed"));
    if (cleanFirstAttempt)
        checkUnits(baseline, payload);
}

} // namespace

SqliteScoreSnapshotDiagnostics::SqliteScoreSnapshotDiagnostics(UserDatabase& database, RetainedEvidenceLimits limits,
                                                               BaselineLoader loadBaseline)
    : m_database(&database), m_limits(limits), m_loadBaseline(std::move(loadBaseline))
{
    if (!m_loadBaseline)
        m_loadBaseline = [] { return ScoringBaseline::load(); };
}

QCoro::Task<ScoreDiagnostics> SqliteScoreSnapshotDiagnostics::read(ScoreSnapshotContext context)
{
    return readFor(shared_from_this(), std::move(context));
}

ScoreDiagnosticsReader SqliteScoreSnapshotDiagnostics::reader()
{
    return [self = shared_from_this()](ScoreSnapshotContext context) { return self->read(std::move(context)); };
}

QCoro::Task<ScoreDiagnostics> SqliteScoreSnapshotDiagnostics::readFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self,
                                                                      ScoreSnapshotContext context)
{
    if (!self->m_baselineLoaded) {
        std::optional<ScoringBaseline> loaded;
        std::exception_ptr error;
        try {
            loaded = co_await self->m_loadBaseline();
        } catch (...) {
            error = std::current_exception();
        }
        // A read that started meanwhile may have finished its load first; the first outcome stays.
        if (!self->m_baselineLoaded) {
            self->m_baselineLoaded = true;
            self->m_baseline = std::move(loaded);
            self->m_baselineError = error;
        }
    }
    if (self->m_baselineError)
        std::rethrow_exception(self->m_baselineError);
    ScoringBaseline baseline = *self->m_baseline;
    if (!self->m_database)
        throw StaleScoreSnapshot();

    // Measured: 2,350 stored answers take tens of milliseconds of statements and row copies, and
    // far more of decoding and checking; on the UI thread that would freeze every game start. The
    // whole job runs on a worker with a connection of its own, inside one read transaction there.
    // The baseline is immutable and shares its tables.
    std::shared_ptr<sql::Database> connection = self->m_database->openConnection();
    co_return co_await runOffThread([baseline = std::move(baseline), context = std::move(context),
                                     limits = self->m_limits, connection = std::move(connection)] {
        // The rows are read in their order, a sort of their keys: in memory, not written out to a
        // temporary file and read back.
        connection->execScript(QStringLiteral("PRAGMA temp_store = MEMORY"));
        const std::optional<RetainedEvidence> evidence =
            loadRetainedEvidence(*connection, limits, RetainedEvidenceReader::snapshotDiagnostics);
        if (!evidence)
            return ScoreDiagnostics::empty();
        return ScoreDiagnostics{std::make_shared<const VocabularyScoreProjection>(project(baseline, context, *evidence))};
    });
}

VocabularyScoreProjection SqliteScoreSnapshotDiagnostics::project(const ScoringBaseline& baseline,
                                                                  const ScoreSnapshotContext& context,
                                                                  const RetainedEvidence& evidence)
{
    std::optional<RetainedPracticeImportOrder> order;
    if (evidence.importOrderPayload) {
        const json payload = decodeScoringJson(*evidence.importOrderPayload);
        if (!payload.is_object())
            throw ScoringFormatError(QStringLiteral("Invalid retained practice import order"));
        order = RetainedPracticeImportOrder::fromMap(payload);
    }
    const json account = context.accountId ? jsonText(*context.accountId) : json(nullptr);
    const QString plainOwner = encodeScoringJson(json{{"accountId", account}});
    // The replay takes the payloads as these checks decoded them, and does not check them again.
    RetainedPayloads payloads(evidence.rows);
    for (size_t i = 0; i < evidence.rows.size(); ++i) {
        const RetainedAttemptRow& row = evidence.rows[i];
        if (row.outboxStatus == QLatin1String("rejected") || !ownedBy(row, account, plainOwner))
            continue;
        checkRow(baseline, row, payloads, i);
    }
    return RetainedVocabularyTargetReplay(baseline).project(context, evidence.rows, order, evidence.importOrderBytes,
                                                            &payloads);
}

} // namespace zyv
