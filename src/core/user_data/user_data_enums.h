#pragma once

#include <QString>

namespace zyv {

// Stored by id; the id is the value's name. An unknown id fails with NoElementError.
enum class BiblicalLanguage { hebrew, aramaic, greek };
enum class LanguageSkill { reading, vocabulary, morphology, comprehension };
enum class ContextAchievementType { achievement, badge, streak, exploration, contribution };

QString toWireId(BiblicalLanguage value);
QString toWireId(LanguageSkill value);
QString toWireId(ContextAchievementType value);

QString label(BiblicalLanguage value);
QString label(LanguageSkill value);
QString label(ContextAchievementType value);

// Exact, case-sensitive match of the id.
BiblicalLanguage biblicalLanguageFromId(const QString& id);
LanguageSkill languageSkillFromId(const QString& id);
ContextAchievementType contextAchievementTypeFromId(const QString& id);

} // namespace zyv
