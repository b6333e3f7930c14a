/*
 * Checks one Greek step against a table of literal roles, looked up by its full code, and records
 * where the generated task departs from them. The audit first settles whether a table row applies;
 * if none does, it returns an empty review. Otherwise it copies the row's roles and cues, then
 * compares the steps and tiles of the same segment with those roles. Findings become reason
 * strings for the caller, and fingerprintValues() turns the whole review into JSON for hashing.
 */
#include "features/play/parse_steps/dik_duk_greek_role_review.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "features/play/parse_steps/dik_duk_game.h"

#include <QSet>

namespace zyv {

namespace {

std::optional<QString> greekRoleOf(const std::vector<std::pair<QString, QString>>& roles, const QString& dimension)
{
    for (const auto& [name, letter] : roles) {
        if (name == dimension)
            return letter;
    }
    return std::nullopt;
}

json greekCrossedRolesJson(const std::vector<std::array<QString, 3>>& rows)
{
    json out = json::array();
    for (const auto& row : rows)
        out.push_back(json::array({jsonText(row[0]), jsonText(row[1]), jsonText(row[2])}));
    return out;
}

} // namespace

// Position carries the meaning here, so reordering or dropping a value changes the fingerprints
// built on it. The table digest is included so that an edited role table also changes them.
json DikDukGreekRoleReview::fingerprintValues() const
{
    json roles = json::object();
    for (const auto& [name, letter] : sourceRoles)
        roles[name.toStdString()] = jsonText(letter);
    return json::array({"dik-duk-literal-greek-role-review-v2", dik_duk_tables::kGreekRoleTableDigest,
                        dik_duk_review::optionalText(sourceKey), dik_duk_review::optionalText(fullDefinition),
                        dik_duk_review::optionalText(sourceQualifier),
                        dik_duk_review::optionalText(originalLanguageCue), std::move(roles),
                        greekCrossedRolesJson(crossedStepRoles), greekCrossedRolesJson(crossedSlotRoles),
                        jsonTextList(uncoveredSourceRoles), jsonTextList(reasons)});
}

DikDukGreekRoleReview DikDukGreekRoleReview::audit(const DikDukStep& step, const QString& language,
                                                   const QString& code, const std::vector<DikDukStep>& steps,
                                                   bool exactSegment, const std::vector<DikDukMorphSlot>& codeSlots)
{
    DikDukGreekRoleReview out;
    // An empty review has no reasons, so a step outside this scope is not held back by it. A step
    // without a source system also leaves here, since an empty optional differs from the string.
    if (!exactSegment || language != u"G" || step.sourceSystem != QStringLiteral("NT_WORD"))
        return out;
    const QString key = QStringLiteral("NT_WORD|") + code;
    const auto* row = dik_duk_tables::greekLiteralRole(key);
    // The code alone is not enough: the step must also carry the interpretation id that the row
    // was written for.
    if (!row || !step.interpretationId || *step.interpretationId != row->classifierId)
        return out;

    out.sourceKey = key;
    out.fullDefinition = row->definition;
    out.sourceRoles = row->encodedRoles;
    out.sourceQualifier = greekRoleOf(row->cues, QStringLiteral("source_qualifier"));
    out.originalLanguageCue = greekRoleOf(row->cues, QStringLiteral("original_language_cue"));
    if (out.sourceQualifier)
        dik_duk_review::addReason(out.reasons, QStringLiteral("source_qualifier_task_role_requires_review"));
    if (out.originalLanguageCue)
        dik_duk_review::addReason(out.reasons, QStringLiteral("transcribed_task_language_allocation_requires_review"));
    if (!row->conflictingDimensions.isEmpty())
        dik_duk_review::addReason(out.reasons, QStringLiteral("source_full_definition_conflicts_with_encoded_roles"));

    QSet<QString> covered;
    for (const auto& other : steps) {
        if (other.segmentIndex != step.segmentIndex || other.dimension == MorphLabelDimension::language)
            continue;
        const QString dimension = name(other.dimension);
        covered.insert(dimension);
        const auto role = greekRoleOf(out.sourceRoles, dimension);
        // A step is literal only if it shares the audited step's system, interpretation and code,
        // and its answer equals the role. If the row gives "S" and the step grades "P", the entry
        // ends in "P", "S"; a dimension absent from the row ends in "no_source_role".
        const bool literal = other.sourceSystem == step.sourceSystem && other.interpretationId == step.interpretationId
            && other.segmentCode == code && role == other.correctCode;
        if (!literal)
            out.crossedStepRoles.push_back({dimension, other.correctCode, role.value_or(QStringLiteral("no_source_role"))});
    }
    for (const auto& slot : codeSlots) {
        // Tiles are compared whether fixed or open. Separators have no dimension and are skipped,
        // as is the language tile.
        if (slot.segmentIndex != step.segmentIndex || !slot.dimension || *slot.dimension == MorphLabelDimension::language)
            continue;
        const QString dimension = name(*slot.dimension);
        const auto role = greekRoleOf(out.sourceRoles, dimension);
        if (role != slot.text)
            out.crossedSlotRoles.push_back({dimension, slot.text, role.value_or(QStringLiteral("no_source_role"))});
    }
    if (!out.crossedStepRoles.empty() || !out.crossedSlotRoles.empty())
        dik_duk_review::addReason(out.reasons, QStringLiteral("generated_task_crosses_source_feature_roles"));
    // Only steps cover a role, so one shown merely on a fixed tile is listed too. The list enters
    // the fingerprint but adds no reason.
    for (const auto& [dimension, letter] : out.sourceRoles) {
        if (!covered.contains(dimension))
            out.uncoveredSourceRoles << dimension;
    }
    return out;
}

} // namespace zyv
