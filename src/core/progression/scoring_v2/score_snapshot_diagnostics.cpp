#include "core/progression/scoring_v2/score_snapshot_diagnostics.h"

#include "core/progression/scoring_v2/score_checkpoint.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "platform/async/freed_off_thread.h"
#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"
#include "platform/sqlite/database.h"

#include <QDebug>
#include <QSet>

#include <mutex>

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

// The checks of every owned, not rejected row before its replay.
void checkRows(const ScoringBaseline& baseline, const ScoreSnapshotContext& context,
               const std::vector<RetainedAttemptRow>& rows, RetainedPayloads& payloads)
{
    const json account = context.accountId ? jsonText(*context.accountId) : json(nullptr);
    const QString plainOwner = encodeScoringJson(json{{"accountId", account}});
    for (size_t i = 0; i < rows.size(); ++i) {
        const RetainedAttemptRow& row = rows[i];
        if (row.outboxStatus == QLatin1String("rejected") || !ownedBy(row, account, plainOwner))
            continue;
        checkRow(baseline, row, payloads, i);
    }
}

void logCheckpoint(const char* what, const QString& checkpointId)
{
    qCInfo(lcServices).noquote() << "score checkpoint" << checkpointId << what;
}

// Keys of the attempts to replay, cut into segments that each end where the time changes: one
// device's sequence follows its time, so each segment replays after the one before it.
// The first segment holds at least `minFirst` keys (an import order's attempts replay together).
std::vector<std::vector<int64_t>> segmentsOf(const std::vector<std::pair<int64_t, int64_t>>& keys, size_t pageRows,
                                             bool newestApart, size_t minFirst = 0)
{
    std::vector<std::vector<int64_t>> segments;
    size_t end = keys.size();
    // The attempts of the newest millisecond stay out of a checkpoint: another answer may still be
    // stored within it.
    if (newestApart) {
        while (end > 0 && keys[end - 1].second == keys.back().second)
            --end;
        if (end < minFirst) {
            end = keys.size();
            newestApart = false;
        }
    }
    std::vector<int64_t> current;
    for (size_t i = 0; i < end; ++i) {
        if (current.size() >= pageRows && i >= minFirst && keys[i].second != keys[i - 1].second) {
            segments.push_back(std::move(current));
            current.clear();
        }
        current.push_back(keys[i].first);
    }
    if (!current.empty())
        segments.push_back(std::move(current));
    if (newestApart) {
        std::vector<int64_t> newest;
        for (size_t i = end; i < keys.size(); ++i)
            newest.push_back(keys[i].first);
        segments.push_back(std::move(newest));
    }
    return segments;
}

} // namespace

struct SqliteScoreSnapshotDiagnostics::ReplayMemory {
    std::mutex mutex;
    std::once_flag indexed;
    // The worker's own connection, opened by the first job and kept for the next: one job at a
    // time holds `jobs` and uses it.
    std::mutex jobs;
    std::unique_ptr<sql::Database> connection;
    QString connectionPath;

    // Under `jobs`.
    sql::Database& connectionTo(const QString& path)
    {
        if (!connection || connectionPath != path) {
            connection.reset();
            auto opened = UserDatabase::openConnectionTo(path);
            // The rows are read in their order, a sort of their keys: in memory, not written out
            // to a temporary file and read back.
            opened->execScript(QStringLiteral("PRAGMA temp_store = MEMORY"));
            connection = std::move(opened);
            connectionPath = path;
        }
        return *connection;
    }
    // All of it holds for one lease: a change of the owner's storage (an import, a restore) rotates
    // the lease, and the next read starts again from the stored checkpoint, walked once more.
    QString lease;
    // The state after every attempt the last read replayed, and how much of it lies beyond the
    // stored checkpoint (what a read without this memory would load).
    struct Latest {
        ScoreCheckpoint state;
        int64_t tailAttempts = 0;
        int64_t tailBytes = 0;
    };
    std::optional<Latest> latest;
    QSet<QString> verifiedDigests;           // stored checkpoints whose attempts were walked
    QSet<QString> takenDigests;              // stored checkpoints a read went on from

    // Under the mutex.
    void enterLease(const QString& current)
    {
        if (lease == current)
            return;
        lease = current;
        latest.reset();
        verifiedDigests.clear();
        takenDigests.clear();
    }
    std::optional<Latest> recall(const ScoreSnapshotContext& context, const QString& baseline)
    {
        std::lock_guard lock(mutex);
        enterLease(context.lease);
        if (latest && latest->state.accountId == context.accountId && latest->state.baseline == baseline)
            return latest;
        return std::nullopt;
    }
    void remember(const ScoreSnapshotContext& context, Latest state)
    {
        std::lock_guard lock(mutex);
        enterLease(context.lease);
        latest = std::move(state);
    }
    void forget()
    {
        std::lock_guard lock(mutex);
        latest.reset();
    }
};

namespace {

// The row keys of the attempts an import order names, none when one of them is not stored.
std::optional<QSet<int64_t>> orderedRowKeys(sql::Database& db, const RetainedPracticeImportOrder& order)
{
    QSet<int64_t> keys;
    auto byId = db.prepare(QStringLiteral("SELECT rowid AS row_key FROM scoring_attempts WHERE attempt_id = ?"));
    for (const auto& [attemptId, fingerprint] : order.prefix()) {
        byId.bind(1, attemptId);
        const auto row = byId.next();
        if (!row)
            return std::nullopt;
        keys.insert(row->integer(QStringLiteral("row_key")));
        byId.reset();
    }
    return keys;
}

// The replay of an owner's history from the newest checkpoint that still matches it: the state
// kept from the last read, else the stored checkpoint, else nothing. Only the attempts after it
// are read, within the bounds; a longer tail (no checkpoint yet, or one that no longer matches) is
// replayed in pages of at most `pageRows` attempts. When the tail passes half of a bound, its part
// before the newest millisecond is folded into a new stored checkpoint.
ScoreDiagnostics readCheckpointed(sql::Database& db, const ScoringBaseline& baseline, const ScoreSnapshotContext& context,
                                  const RetainedEvidenceLimits& limits, SqliteScoreSnapshotDiagnostics::ReplayMemory& memory,
                                  bool ignoreStored)
{
    const QString id = ScoreCheckpoint::checkpointId(context.accountId);
    const QString checksum = baseline.checksum();
    const RetainedVocabularyTargetReplay replay(baseline);
    std::optional<ScoreCheckpoint> folded;
    ScoreCheckpoint state;
    int64_t tailAttempts = 0;
    int64_t tailBytes = 0;
    bool unordered = false;
    db.transaction(
        [&] {
            // An imported order of several devices' attempts (a backup from another device) is
            // replayed as one piece that holds every attempt it names; the checkpoint after it goes
            // on with the order's continuation device alone, as one device's history does.
            std::optional<RetainedPracticeImportOrder> order;
            std::optional<QString> orderDigest;
            if (const auto payload =
                    score_checkpoints::readPayload(db, QString::fromLatin1(RetainedPracticeImportOrder::kCheckpointId))) {
                const json decoded = decodeScoringJson(*payload);
                if (!decoded.is_object())
                    throw ScoringFormatError(QStringLiteral("Invalid retained practice import order"));
                order = RetainedPracticeImportOrder::fromMap(decoded);
                orderDigest = crypto::sha256Hex(payload->toUtf8());
            }
            std::optional<ScoreCheckpoint> start;
            int64_t carriedAttempts = 0;
            int64_t carriedBytes = 0;
            if (auto recalled = memory.recall(context, checksum);
                recalled && recalled->state.importOrder == orderDigest &&
                score_checkpoints::coversStoredAttempts(db, recalled->state)) {
                start = std::move(recalled->state);
                carriedAttempts = recalled->tailAttempts;
                carriedBytes = recalled->tailBytes;
            }
            if (!start && !ignoreStored) {
                if (const auto payload = score_checkpoints::readPayload(db, id)) {
                    try {
                        ScoreCheckpoint stored = ScoreCheckpoint::fromJson(decodeScoringJson(*payload));
                        if (stored.accountId != context.accountId)
                            logCheckpoint("names another owner: refused, rebuilt", id);
                        else if (stored.baseline != checksum)
                            logCheckpoint("was replayed with another scoring baseline: rebuilt", id);
                        else if (stored.importOrder != orderDigest)
                            logCheckpoint("was replayed under another import order: rebuilt", id);
                        else if (!score_checkpoints::coversStoredAttempts(db, stored))
                            logCheckpoint("no longer matches the stored attempts: rebuilt", id);
                        else
                            start = std::move(stored);
                        carriedAttempts = 0;
                        carriedBytes = 0;
                    } catch (const ScoringFormatError& error) {
                        qCWarning(lcServices).noquote() << "score checkpoint" << id << "is damaged, rebuilt:" << error.what();
                    }
                    if (start) {
                        std::lock_guard lock(memory.mutex);
                        memory.takenDigests.insert(start->digest);
                    }
                }
            }
            for (int attempt = 0; attempt < 2; ++attempt) {
                state = start.value_or(ScoreCheckpoint{context.accountId, checksum, 0, std::nullopt, {}, orderDigest, {}});
                const auto keys = score_checkpoints::rowKeysAfter(db, state.last);
                // From the start under an order: the first piece reaches the last attempt it names.
                const bool ordered = order && !start;
                size_t minFirst = 0;
                if (ordered) {
                    const std::optional<QSet<int64_t>> named = orderedRowKeys(db, *order);
                    if (!named) {
                        unordered = true;
                        return;
                    }
                    for (size_t k = 0; k < keys.size(); ++k) {
                        if (named->contains(keys[k].first))
                            minFirst = k + 1;
                    }
                    if (minFirst > size_t(limits.maxAttempts)) {
                        unordered = true;
                        return;
                    }
                }
                tailAttempts = int64_t(keys.size());
                tailBytes = 0;
                bool paged = tailAttempts > limits.maxAttempts;
                if (!paged) {
                    tailBytes = score_checkpoints::tailSize(db, state.last, limits.maxAttempts + 1).bytes;
                    paged = tailBytes > limits.maxBytes;
                }
                const bool fold = paged || carriedAttempts + tailAttempts > limits.maxAttempts / 2 ||
                                  carriedBytes + tailBytes > limits.maxBytes / 2;
                // A page holds at most a bound's attempts; its bytes are about a tenth of a bound
                // at the heaviest answers stored today (5.8 KB).
                const size_t pageRows = paged ? size_t(std::max(1, std::min(limits.maxAttempts, 500))) : keys.size() + 1;
                const auto segments = segmentsOf(keys, pageRows, fold && !keys.empty(), minFirst);
                folded.reset();
                tailAttempts = carriedAttempts;
                tailBytes = carriedBytes;
                try {
                    for (size_t s = 0; s < segments.size(); ++s) {
                        const std::vector<RetainedAttemptRow> rows = score_checkpoints::rowsByKey(db, segments[s]);
                        if (ordered && s == 0 && RetainedVocabularyTargetReplay::retainedBytes(rows) > limits.maxBytes) {
                            unordered = true;
                            return;
                        }
                        RetainedPayloads payloads(rows);
                        checkRows(baseline, context, rows, payloads);
                        if (ordered && s == 0)
                            replay.beginOrdered(context, rows, *order, state.progress, &payloads);
                        else
                            replay.advance(context, rows, state.progress, &payloads);
                        for (const RetainedAttemptRow& row : rows)
                            state.fold(row);
                        // What the figures read beyond the newest stored checkpoint.
                        tailAttempts += int64_t(rows.size());
                        tailBytes += RetainedVocabularyTargetReplay::retainedBytes(rows);
                        if (fold && s + 2 == segments.size()) {
                            folded = state;
                            tailAttempts = 0;
                            tailBytes = 0;
                        }
                    }
                } catch (const ReplayDiscontinuity&) {
                    if (!start) {
                        unordered = true;
                        return;
                    }
                    logCheckpoint("is followed by earlier attempts: rebuilt", id);
                    start.reset();
                    carriedAttempts = 0;
                    carriedBytes = 0;
                    continue;
                }
                break;
            }
        },
        sql::Database::TxKind::Deferred);
    if (unordered) {
        // Attempts whose device order does not follow their time, or an imported order whose own
        // attempts alone pass a bound, cannot be replayed in pieces: they are replayed whole,
        // within the bounds, without a checkpoint.
        logCheckpoint("cannot be made: the attempts' order does not follow their time, or an imported order passes a bound", id);
        const std::optional<RetainedEvidence> evidence =
            loadRetainedEvidence(db, limits, RetainedEvidenceReader::snapshotDiagnostics);
        if (!evidence)
            return ScoreDiagnostics::empty();
        return ScoreDiagnostics{makeSharedFreedOffThread<VocabularyScoreProjection>(
            SqliteScoreSnapshotDiagnostics::project(baseline, context, *evidence))};
    }
    if (folded && folded->foldedAttempts > 0) {
        if (score_checkpoints::write(db, *folded)) {
            std::lock_guard lock(memory.mutex);
            // This process folded these attempts itself: nothing to walk again.
            memory.verifiedDigests.insert(folded->digest);
        }
    }
    memory.remember(context, {state, tailAttempts, tailBytes});
    return ScoreDiagnostics{
        makeSharedFreedOffThread<VocabularyScoreProjection>(state.progress.freeze(context, int(tailAttempts), tailBytes))};
}

} // namespace

SqliteScoreSnapshotDiagnostics::SqliteScoreSnapshotDiagnostics(UserDatabase& database, RetainedEvidenceLimits limits,
                                                               BaselineLoader loadBaseline)
    : m_database(&database), m_limits(limits), m_loadBaseline(std::move(loadBaseline)),
      // What the memory holds was built by workers and is freed by one.
      m_memory(new ReplayMemory, [](ReplayMemory* memory) { freeOffThread(std::unique_ptr<ReplayMemory>(memory)); })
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

QCoro::Task<ScoringBaseline> SqliteScoreSnapshotDiagnostics::baselineFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self)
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
    // A copy: co_return of the member would move it out.
    ScoringBaseline baseline = *self->m_baseline;
    co_return baseline;
}

QCoro::Task<ScoreDiagnostics> SqliteScoreSnapshotDiagnostics::readFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self,
                                                                      ScoreSnapshotContext context)
{
    ScoringBaseline baseline = co_await baselineFor(self);
    if (!self->m_database)
        throw StaleScoreSnapshot();

    // Statements, decoding, checking and the replay run on a worker with a connection of its own;
    // a read replays only what follows the newest checkpoint, and folds on that worker too.
    const QString path = self->m_database->database().path();
    ScoreDiagnostics diagnostics = co_await runOffThread(
        [baseline = std::move(baseline), context, limits = self->m_limits, path, memory = self->m_memory] {
            std::lock_guard job(memory->jobs);
            sql::Database* connection = &memory->connectionTo(path);
            std::call_once(memory->indexed, [&] {
                try {
                    score_checkpoints::ensureOrderIndex(*connection);
                } catch (const std::exception& error) {
                    qCWarning(lcServices).noquote() << "the attempts' order index could not be made:" << error.what();
                }
            });
            return readCheckpointed(*connection, baseline, context, limits, *memory, false);
        });
    // A stored checkpoint that a read went on from is walked once, after the read, off the UI thread.
    bool walk = false;
    {
        std::lock_guard lock(self->m_memory->mutex);
        for (const QString& digest : std::as_const(self->m_memory->takenDigests))
            walk = walk || !self->m_memory->verifiedDigests.contains(digest);
    }
    if (walk) {
        spawn([](std::shared_ptr<SqliteScoreSnapshotDiagnostics> self, ScoreSnapshotContext context) -> QCoro::Task<> {
            co_await verifyFor(std::move(self), std::move(context));
        }(self, context), "score checkpoint walk");
    }
    co_return diagnostics;
}

QCoro::Task<bool> SqliteScoreSnapshotDiagnostics::verifyStoredCheckpoint(ScoreSnapshotContext context)
{
    return verifyFor(shared_from_this(), std::move(context));
}

QCoro::Task<bool> SqliteScoreSnapshotDiagnostics::verifyFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self,
                                                           ScoreSnapshotContext context)
{
    ScoringBaseline baseline = co_await baselineFor(self);
    if (!self->m_database)
        co_return false;
    const QString path = self->m_database->database().path();
    const bool rebuilt = co_await runOffThread([baseline = std::move(baseline), context, limits = self->m_limits, path,
                                                memory = self->m_memory] {
        std::lock_guard job(memory->jobs);
        sql::Database* connection = &memory->connectionTo(path);
        {
            // This walk covers whatever stored checkpoint a read went on from.
            std::lock_guard lock(memory->mutex);
            memory->takenDigests.clear();
        }
        const QString id = ScoreCheckpoint::checkpointId(context.accountId);
        const std::optional<QString> payload = score_checkpoints::readPayload(*connection, id);
        if (!payload)
            return false;
        std::optional<ScoreCheckpoint> stored;
        try {
            stored = ScoreCheckpoint::fromJson(decodeScoringJson(*payload));
        } catch (const ScoringFormatError&) {
            // The next read refuses it and rebuilds.
            return false;
        }
        {
            std::lock_guard lock(memory->mutex);
            if (memory->verifiedDigests.contains(stored->digest))
                return false;
        }
        if (score_checkpoints::digestMatches(*connection, *stored)) {
            std::lock_guard lock(memory->mutex);
            memory->verifiedDigests.insert(stored->digest);
            return false;
        }
        logCheckpoint("does not match the texts of its attempts: rebuilt", id);
        memory->forget();
        score_checkpoints::remove(*connection, id);
        readCheckpointed(*connection, baseline, context, limits, *memory, true);
        return true;
    });
    if (rebuilt && self->m_rebuilt)
        self->m_rebuilt();
    co_return rebuilt;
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
    // The replay takes the payloads as these checks decoded them, and does not check them again.
    RetainedPayloads payloads(evidence.rows);
    checkRows(baseline, context, evidence.rows, payloads);
    return RetainedVocabularyTargetReplay(baseline).project(context, evidence.rows, order, evidence.importOrderBytes,
                                                            &payloads);
}

} // namespace zyv
