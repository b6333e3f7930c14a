/*
 * Wraps a scope and its name in one JSON object and reads them back, leaving the scope's own
 * members to StudyScope and checking only the outer object and the name.
 */
#include "features/play/study_scope/saved_study_scope.h"

#include "core/progression/scoring_v2/scoring_json.h"

namespace zyv {

json SavedStudyScope::toJson() const
{
    return json{{"name", jsonText(name)}, {"scope", scope.toJson()}};
}

SavedStudyScope SavedStudyScope::fromJson(const json& doc)
{
    if (!doc.is_object())
        throw StudyScopeFormatError("a saved study scope is not an object");
    SavedStudyScope saved;
    // A missing name and an explicit null take the same branch, so neither counts as a format
    // error.
    const json& name = jsonutil::memberOrNull(doc, "name");
    if (name.is_null())
        saved.name = QStringLiteral("Saved Scope");
    else if (name.is_string())
        saved.name = QString::fromStdString(name.get<std::string>());
    else
        throw StudyScopeFormatError("a saved study scope's name is not a text");
    const json& scope = jsonutil::memberOrNull(doc, "scope");
    if (scope.is_object())
        saved.scope = StudyScope::fromJson(scope);
    return saved;
}

} // namespace zyv
