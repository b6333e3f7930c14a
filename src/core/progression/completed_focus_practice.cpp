/*
 * Carries the outcome of a completed focus session over to later sessions as stored practice
 * demands. Saving turns each field's summary into a next demand and writes it as a row of
 * scoring_checkpoints; applying reads those rows back and puts them in place of a vector's
 * targets; a placement deletes the row again. These paths meet only through the row id, which they
 * all build with the same key function. Placement resets leave marker rows in the same table under
 * a prefix of their own.
 */
#include "core/progression/completed_focus_practice.h"

#include "core/progression/focus_practice_responses.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/sqlite/database.h"

namespace zyv {

QString CompletedFocusPractice::key(const std::optional<QString>& accountId, const ScoreFieldKey& field)
{
    // Encoding the parts as JSON keeps them apart whatever characters an account id holds, and a
    // null owner stays distinct from an account whose id is the text "null". Rows are found by
    // this exact text, so a change to the order or the prefix would leave stored rows unreachable.
    const json parts = json::array({accountId ? jsonText(*accountId) : json(nullptr), jsonText(toWireId(field.language)),
                                    jsonText(toWireId(field.skill))});
    return QString::fromLatin1(kKeyPrefix) + encodeScoringJson(parts);
}

void CompletedFocusPractice::save(sql::Database& transaction, const UtcTime& completedAt,
                                  const std::optional<QString>& accountId, const FocusPracticeResponses& responses,
                                  const QString& sessionId)
{
    if (!responses.completed())
        return;
    // Whole milliseconds, rounded down also before the epoch.
    const int64_t micros = completedAt.micros();
    // Integer division cuts toward zero, so a negative remainder needs one more step down: 1500
    // micros give 1 ms, while -1500 give -1 - 1 = -2 ms.
    const int64_t completedMs = micros / 1000 - ((micros % 1000 < 0) ? 1 : 0);
    for (const auto& [field, summary] : responses.summaries()) {
        const QString id = key(accountId, field);
        if (const auto row = transaction.queryOne(
                QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ? LIMIT 1"), {id})) {
            const json stored = decodeScoringJson(row->text(QStringLiteral("payload")));
            if (!stored.is_object())
                throw ScoringFormatError(QStringLiteral("Invalid session practice target"));
            const json& storedAt = jsonutil::memberOrNull(stored, "completedAt");
            if (!storedAt.is_number_integer())
                throw ScoringFormatError(QStringLiteral("Invalid session practice target"));
            // Only a strictly later time wins; another session that ended in the same millisecond
            // is overwritten.
            if (storedAt.get<int64_t>() > completedMs)
                continue;   // a later session already set this field's demand
            const json& storedSession = jsonutil::memberOrNull(stored, "session");
            if (storedSession.is_string() && textOf(storedSession) == sessionId)
                continue;   // this result is being stored again
        }
        // The step starts from the demand of this session's first response in the field, not from
        // the stored row: 9 of 10 correct at 3.0 saves 4.0, whatever the row held before.
        const double demand = FocusPracticeResponses::nextDemand(summary.correct, summary.total, summary.demand);
        const json payload = {{"schema", 1},          {"session", jsonText(sessionId)}, {"completedAt", completedMs},
                              {"demand", demand},     {"correct", summary.correct},     {"total", summary.total}};
        transaction.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                         {id, encodeScoringJson(payload)});
    }
}

void CompletedFocusPractice::resetForPlacement(sql::Database& transaction, const ScoreFieldKey& field,
                                               const std::optional<QString>& accountId,
                                               const QString& placementSessionId)
{
    const QString fieldKey = key(accountId, field);
    const QString resetId = QString::fromLatin1(kPlacementResetPrefix) +
                            encodeScoringJson(json::array({jsonText(fieldKey), jsonText(placementSessionId)}));
    // A repeat of the same placement session ends here, so a demand that a focus session saved
    // after the first reset survives.
    if (transaction.queryOne(QStringLiteral("SELECT 1 FROM scoring_checkpoints WHERE checkpoint_id = ? LIMIT 1"),
                             {resetId}))
        return;
    // The delete and its marker belong in one transaction: a marker kept without the delete would
    // make later calls skip the reset.
    transaction.exec(QStringLiteral("DELETE FROM scoring_checkpoints WHERE checkpoint_id = ?"), {fieldKey});
    transaction.exec(QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                     {resetId, QStringLiteral("{}")});
}

QCoro::Task<PracticeTargetVector> CompletedFocusPractice::apply(sql::Database& db, PracticeTargetVector vector)
{
    co_return applyNow(db, vector);
}

PracticeTargetVector CompletedFocusPractice::applyNow(sql::Database& db, const PracticeTargetVector& vector)
{
    // The changes go into a copy, while the loop walks the vector's own targets.
    ScoreFieldMap<FieldPracticeTarget> targets = vector.targets();
    auto statement = db.prepare(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ? LIMIT 1"));
    for (const auto& entry : vector.targets()) {
        const ScoreFieldKey& field = entry.first;
        // One prepared statement serves all fields. SQLite refuses new bindings while a statement
        // is still on a row, so it is reset before each bind.
        statement.reset();
        statement.bind(1, key(vector.context().accountId, field));
        const auto row = statement.next();
        if (!row)
            continue;
        const json payload = decodeScoringJson(row->text(QStringLiteral("payload")));
        const json& schema = jsonutil::memberOrNull(payload, "schema");
        // One bad row throws and ends the whole call, so no partly updated vector is returned.
        if (!schema.is_number_integer() || schema.get<int64_t>() != 1)
            throw ScoringFormatError(QStringLiteral("Unknown session practice target"));
        const json& demand = jsonutil::memberOrNull(payload, "demand");
        if (!demand.is_number())
            throw ScoringFormatError(QStringLiteral("Unknown session practice target"));
        // The target's own check refuses a demand outside 1..5.
        targets.insert(field, FieldPracticeTarget(demand.get<double>()));
    }
    return PracticeTargetVector(vector.context(), std::move(targets), vector.snapshot(), vector.reconstruction());
}

} // namespace zyv
