#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace zyv {

enum class AchievementCategory { language, games, streak, memorization, learn, account, contribution, discuss, context };

// "AchievementCategory." and the value's name.
QString achievementCategoryText(AchievementCategory category);

struct AchievementDefinition {
    QString id;
    QString title;
    QString description;
    AchievementCategory category = AchievementCategory::language;

    bool operator==(const AchievementDefinition&) const = default;
};

// The fixed milestones: 24 proficiency rows (each language and skill at 700, then 850), then the
// fixed rows. Each call gives a copy of the one catalog.
class AchievementCatalog {
public:
    static std::vector<AchievementDefinition> definitions();
    static QHash<QString, AchievementDefinition> byId();
    // "language.<language>.<skill>.<threshold>".
    static QString proficiencyId(const QString& languageId, const QString& skillId, int threshold);
};

} // namespace zyv
