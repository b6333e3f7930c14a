#pragma once

#include "models/verse_word.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zyv {

class Preferences;

enum class ReadingPlanKind { chronological, topical };

QString readingPlanKindLabel(ReadingPlanKind kind);        // "Chronological", "Topical"
QString readingPlanPreferenceValue(ReadingPlanKind kind);  // "chronological", "topical"
QString readingPlanAssetPath(ReadingPlanKind kind);        // "Data/reading_plans/<kind>.csv"
// The kind whose preference value is exactly `value`; chronological otherwise.
ReadingPlanKind readingPlanKindFromPreference(const std::optional<QString>& value);

// One piece of a day's passage: plain text (a book name, or a blank separator) or a chapter that
// opens in the Reader.
struct ReadingPlanPassageToken {
    QString text;
    std::optional<VerseReference> reference;
};

struct DailyReadingPlan {
    int day = 0;
    std::vector<ReadingPlanPassageToken> tokens;
};

// "Gen 1-3; 4" → Gen, 1, 2, 3, 4 as tokens: book names by their keys ("GEN", "1SA", with a few
// aliases), chapters and ranges, verses dropped.
class ReadingPlanPassageParser {
public:
    static std::vector<ReadingPlanPassageToken> parse(const QString& passage);
};

// The rows of a CSV text: quoted cells with doubled quotes, any line ending, blank rows dropped,
// the first byte-order mark of each cell removed.
std::vector<QStringList> parseReadingPlanCsv(const QString& text);
// Day number → passage; the header row is skipped, a later day replaces an earlier one.
std::map<int, QString> readingPlanDays(const QString& csvText);

// Today's reading of an annual plan whose year starts on 29 September.
class DailyReadingPlanRepository {
public:
    // Reads an asset's text by its path; throws when it cannot.
    using AssetText = std::function<QString(const QString& path)>;

    explicit DailyReadingPlanRepository(AssetText assets = {});

    static int dayNumberForDate(const QDate& date);
    // None when the plan has nothing for the day; fails when the asset cannot be read.
    QCoro::Task<std::optional<DailyReadingPlan>> readingForDate(QDate date, ReadingPlanKind kind) const;
    QCoro::Task<std::optional<DailyReadingPlan>> today(ReadingPlanKind kind) const;

private:
    AssetText m_assets;
};

// The chosen plan, under "home.dailyReadingPlan.kind".
class ReadingPlanPreferenceStore {
public:
    static inline const QString kKey = QStringLiteral("home.dailyReadingPlan.kind");
    static ReadingPlanKind load(const Preferences& preferences);
    static void save(Preferences& preferences, ReadingPlanKind kind);
};

} // namespace zyv
