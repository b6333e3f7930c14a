#include "core/user_data/user_data_enums.h"

#include "core/user_data/row_fields.h"

#include <array>
#include <utility>

namespace zyv {

namespace {

struct Names {
    const char* id;
    const char* label;
};

constexpr std::array<Names, 3> kLanguages = {{{"hebrew", "Hebrew"}, {"aramaic", "Aramaic"}, {"greek", "Greek"}}};
constexpr std::array<Names, 4> kSkills = {
    {{"reading", "Reading"}, {"vocabulary", "Vocabulary"}, {"morphology", "Morphology"}, {"comprehension", "Comprehension"}}};
constexpr std::array<Names, 5> kContextTypes = {{{"achievement", "Achievement"},
                                                 {"badge", "Badge"},
                                                 {"streak", "Streak"},
                                                 {"exploration", "Exploration"},
                                                 {"contribution", "Contribution"}}};

template <typename E, size_t N>
E fromId(const std::array<Names, N>& names, const QString& id)
{
    for (size_t i = 0; i < N; ++i) {
        if (id == QLatin1String(names[i].id))
            return static_cast<E>(i);
    }
    throw NoElementError();
}

template <typename E, size_t N>
QString idOf(const std::array<Names, N>& names, E value)
{
    return QString::fromLatin1(names.at(static_cast<size_t>(value)).id);
}

template <typename E, size_t N>
QString labelOf(const std::array<Names, N>& names, E value)
{
    return QString::fromLatin1(names.at(static_cast<size_t>(value)).label);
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
