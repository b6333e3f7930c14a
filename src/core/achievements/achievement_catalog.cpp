/*
 * Builds the fixed set of achievement definitions and hands it out as an ordered list or as a hash
 * by id. Both forms come from the same builder, so they hold the same rows. The award rules
 * produce ids as plain text and look them up here, so an id has to be spelled identically on both
 * sides; proficiencyId keeps the generated ones in step, while the others are literals in both
 * places.
 */
#include "core/achievements/achievement_catalog.h"

#include "core/user_data/user_data_enums.h"

namespace zyv {

// The enum value is the index into the table, so the names must stand in the enum's order. Streak
// has the value 2 and picks the third name, giving "AchievementCategory.streak". A value added to
// the enum needs its name at the same position, or the lookup returns a wrong name or reads past
// the end.
QString achievementCategoryText(AchievementCategory category)
{
    static const char* const names[] = {"language", "games",        "streak",  "memorization", "learn",
                                        "account",  "contribution", "discuss", "context"};
    return QStringLiteral("AchievementCategory.") + QString::fromLatin1(names[static_cast<int>(category)]);
}

// The first arg call fills %1 and %2 together, and the second fills the remaining %3: ids "a" and
// "b" with 700 give "language.a.b.700". The award rules call this too, so a change of the format
// reaches both sides, but ids already stored keep the old form and would no longer match.
QString AchievementCatalog::proficiencyId(const QString& languageId, const QString& skillId, int threshold)
{
    return QStringLiteral("language.%1.%2.%3").arg(languageId, skillId).arg(threshold);
}

namespace {

// Yields 46 rows: 3 languages × 4 skills × 2 thresholds make 24, followed by 22 fixed ones.
std::vector<AchievementDefinition> buildDefinitions()
{
    std::vector<AchievementDefinition> out;
    for (const BiblicalLanguage language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
        for (const LanguageSkill skill : {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                                          LanguageSkill::comprehension}) {
            const QString name = label(language) + QLatin1Char(' ') + label(skill);
            // These thresholds must agree with those in addProficiency of the award service. A
            // threshold tested there but absent here gives an id that is skipped when awards are
            // made.
            for (const int threshold : {700, 850}) {
                out.push_back({AchievementCatalog::proficiencyId(toWireId(language), toWireId(skill), threshold),
                               QStringLiteral("%1: %2").arg(name).arg(threshold),
                               QStringLiteral("Reach a %1 score in %2.").arg(threshold).arg(name),
                               AchievementCategory::language});
            }
        }
    }
    using C = AchievementCategory;
    // Only the id ties a row to its rule. The number in a title or description is display text,
    // and the limit that is really tested stands in earnedIds, so change the two together.
    const std::vector<AchievementDefinition> fixed{
        {QStringLiteral("games.played.25"), QStringLiteral("25 Game Sessions"), QStringLiteral("Complete 25 game sessions."), C::games},
        {QStringLiteral("games.played.100"), QStringLiteral("100 Game Sessions"), QStringLiteral("Complete 100 game sessions."), C::games},
        {QStringLiteral("games.breadth.3"), QStringLiteral("Game Explorer"), QStringLiteral("Play at least 3 different games."), C::games},
        {QStringLiteral("games.breadth.10"), QStringLiteral("Game Collector"), QStringLiteral("Play at least 10 different games."), C::games},
        {QStringLiteral("streak.3"), QStringLiteral("Three-Day Streak"), QStringLiteral("Build a 3-day study streak."), C::streak},
        {QStringLiteral("streak.7"), QStringLiteral("Seven-Day Streak"), QStringLiteral("Build a 7-day study streak."), C::streak},
        {QStringLiteral("streak.30"), QStringLiteral("Thirty-Day Streak"), QStringLiteral("Build a 30-day study streak."), C::streak},
        {QStringLiteral("memorization.vevadiv.3"), QStringLiteral("VEVADIV Starter"), QStringLiteral("Complete 3 VEVADIV memorization sessions."), C::memorization},
        {QStringLiteral("memorization.vevadiv.10"), QStringLiteral("VEVADIV Builder"), QStringLiteral("Complete 10 VEVADIV memorization sessions."), C::memorization},
        {QStringLiteral("learn.completed.1"), QStringLiteral("First Lesson Complete"), QStringLiteral("Complete your first Learn lesson."), C::learn},
        {QStringLiteral("learn.completed.5"), QStringLiteral("Course Momentum"), QStringLiteral("Complete 5 Learn lessons."), C::learn},
        {QStringLiteral("learn.completed.20"), QStringLiteral("Course Finisher"), QStringLiteral("Complete 20 Learn lessons."), C::learn},
        {QStringLiteral("account.tenure.30"), QStringLiteral("One-Month Member"), QStringLiteral("Use a signed-in account for at least 30 days."), C::account},
        {QStringLiteral("account.tenure.365"), QStringLiteral("One-Year Member"), QStringLiteral("Use a signed-in account for at least one year."), C::account},
        {QStringLiteral("contribution.approved.1"), QStringLiteral("Accepted Contributor"), QStringLiteral("Have one correction or inclusion accepted."), C::contribution},
        {QStringLiteral("contribution.approved.5"), QStringLiteral("Trusted Contributor"), QStringLiteral("Have 5 corrections or inclusions accepted."), C::contribution},
        {QStringLiteral("contribution.approved.25"), QStringLiteral("Reference Builder"), QStringLiteral("Have 25 corrections or inclusions accepted."), C::contribution},
        {QStringLiteral("discuss.upvotes.10"), QStringLiteral("Helpful Voice"), QStringLiteral("Receive 10 Discuss upvotes."), C::discuss},
        {QStringLiteral("discuss.helpful.5"), QStringLiteral("Helpful Answers"), QStringLiteral("Have 5 Discuss posts marked helpful."), C::discuss},
        {QStringLiteral("context.level.2"), QStringLiteral("Context Level 2"), QStringLiteral("Reach context level 2."), C::context},
        {QStringLiteral("context.level.5"), QStringLiteral("Context Level 5"), QStringLiteral("Reach context level 5."), C::context},
        {QStringLiteral("context.map.25"), QStringLiteral("Map Explorer"), QStringLiteral("Explore 25 map elements."), C::context},
    };
    // Appended last, which keeps the proficiency rows at the front of the list.
    out.insert(out.end(), fixed.begin(), fixed.end());
    return out;
}

} // namespace

// Built once: every stored result's awards are checked against the catalog when recovery walks
// the operation log, and formatting the 46 rows each time cost more than the rest of the check.
std::vector<AchievementDefinition> AchievementCatalog::definitions()
{
    // A local static is initialised once, on the first call, even when several threads arrive
    // together. The return by value keeps callers from altering the shared list.
    static const std::vector<AchievementDefinition> catalog = buildDefinitions();
    return catalog;
}

QHash<QString, AchievementDefinition> AchievementCatalog::byId()
{
    // Filled by a lambda so that the hash can be const after it is built. Inserting an id a second
    // time would replace the earlier row, so a repeated id would make the hash smaller than the
    // list; FrozenAchievementAwards uses this size as its upper limit for candidates.
    static const QHash<QString, AchievementDefinition> byId = [] {
        QHash<QString, AchievementDefinition> out;
        for (AchievementDefinition& d : buildDefinitions())
            out.insert(d.id, std::move(d));
        return out;
    }();
    return byId;   // shared, not copied
}

} // namespace zyv
