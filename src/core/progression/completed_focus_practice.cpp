#include "core/progression/completed_focus_practice.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/sqlite/database.h"

namespace zyv {

QString CompletedFocusPractice::key(const std::optional<QString>& accountId, const ScoreFieldKey& field)
{
    const json parts = json::array({accountId ? jsonText(*accountId) : json(nullptr), jsonText(toWireId(field.language)),
                                    jsonText(toWireId(field.skill))});
    return QString::fromLatin1(kKeyPrefix) + encodeScoringJson(parts);
}

QCoro::Task<PracticeTargetVector> CompletedFocusPractice::apply(sql::Database& db, PracticeTargetVector vector)
{
    co_return applyNow(db, vector);
}

PracticeTargetVector CompletedFocusPractice::applyNow(sql::Database& db, const PracticeTargetVector& vector)
{
    ScoreFieldMap<FieldPracticeTarget> targets = vector.targets();
    auto statement = db.prepare(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ? LIMIT 1"));
    for (const auto& entry : vector.targets()) {
        const ScoreFieldKey& field = entry.first;
        statement.reset();
        statement.bind(1, key(vector.context().accountId, field));
        const auto row = statement.next();
        if (!row)
            continue;
        const json payload = decodeScoringJson(row->text(QStringLiteral("payload")));
        const json& schema = jsonutil::memberOrNull(payload, "schema");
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
