/*
 * Converts three enums to ids and labels, and ids back to enum values, through one constant table
 * per enum. Both directions use the same table, so an id written by toWireId is found again by the
 * matching FromId function. The tables are fixed at compile time and there is no other state, so
 * calls may come in any order.
 */
#include "core/user_data/user_data_enums.h"

#include "core/user_data/enum_ids.h"
#include "platform/records/row_fields.h"

#include <array>
#include <utility>

namespace zyv {

namespace {

using enumids::idOf;
using enumids::labelOf;
using enumids::Names;

// An entry holds only id and label, so its position ties it to the enum: greek has value 2 and
// index 2. Reordering one side alone would change what stored ids mean.
constexpr std::array<Names, 3> kLanguages = {{{"hebrew", "Hebrew"}, {"aramaic", "Aramaic"}, {"greek", "Greek"}}};
constexpr std::array<Names, 4> kSkills = {
    {{"reading", "Reading"}, {"vocabulary", "Vocabulary"}, {"morphology", "Morphology"}, {"comprehension", "Comprehension"}}};
constexpr std::array<Names, 5> kContextTypes = {{{"achievement", "Achievement"},
                                                 {"badge", "Badge"},
                                                 {"streak", "Streak"},
                                                 {"exploration", "Exploration"},
                                                 {"contribution", "Contribution"}}};

// E appears only in the return type, so callers must name it. An id without an entry throws
// instead of falling back to a default value.
template <typename E, size_t N>
E fromId(const std::array<Names, N>& names, const QString& id)
{
    if (const auto value = enumids::find<E>(names, id))
        return *value;
    throw NoElementError();
}

} // namespace

QString toWireId(BiblicalLanguage value) { return idOf(kLanguages, value); }
QString toWireId(LanguageSkill value) { return idOf(kSkills, value); }
QString toWireId(ContextAchievementType value) { return idOf(kContextTypes, value); }

QString label(BiblicalLanguage value) { return labelOf(kLanguages, value); }
QString label(LanguageSkill value) { return labelOf(kSkills, value); }
QString label(ContextAchievementType value) { return labelOf(kContextTypes, value); }

BiblicalLanguage biblicalLanguageFromId(const QString& id) { return fromId<BiblicalLanguage>(kLanguages, id); }
LanguageSkill languageSkillFromId(const QString& id) { return fromId<LanguageSkill>(kSkills, id); }
ContextAchievementType contextAchievementTypeFromId(const QString& id)
{
    return fromId<ContextAchievementType>(kContextTypes, id);
}

} // namespace zyv
