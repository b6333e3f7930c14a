/*
 * Turns a date into that day's Bible reading. The date becomes a day number, the CSV asset of the
 * chosen plan is read into a map from day to passage, and that day's passage is split into text
 * and chapter tokens. Parsing is lenient: a CSV row or passage segment that cannot be read is
 * skipped, while the size limits are checked through the requirePack functions. No plan is cached
 * between calls, so each lookup reads and parses the whole asset again.
 */
#include "features/home/reading_plan/daily_reading_plan.h"

#include "platform/assets/asset_bundle.h"
#include "platform/preferences/preferences.h"
#include "platform/records/pack_files.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Far above any real day: a whole book is 150 chapters.
constexpr qsizetype kReadingPlanPassageChars = 2000;
constexpr size_t kReadingPlanChapters = 300;

struct PlanBook {
    int bookId = 0;
    QString label;
};

// One part of a passage between semicolons. namedBook is false when the book was carried over from
// an earlier segment, and parse() then leaves the book name out of the tokens.
struct PlanSegment {
    PlanBook book;
    std::vector<int> chapters;
    bool namedBook = false;
};

const QHash<QString, int>& planBookIds()
{
    static const QHash<QString, int> ids = [] {
        // The corpus's numbering: the Hebrew canon's order (Ruth 31), then Matthew to Revelation.
        const char* keys[] = {"GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "1SA", "2SA", "1KI", "2KI", "ISA",
                              "JER", "EZK", "HOS", "JOL", "AMO", "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG",
                              "ZEC", "MAL", "PSA", "PRO", "JOB", "SNG", "RUT", "LAM", "ECC", "EST", "DAN", "EZR",
                              "NEH", "1CH", "2CH", "MAT", "MRK", "LUK", "JHN", "ACT", "ROM", "1CO", "2CO", "GAL",
                              "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT", "PHM", "HEB", "JAS", "1PE",
                              "2PE", "1JN", "2JN", "3JN", "JUD", "REV"};
        QHash<QString, int> table;
        int id = 1;
        // Ids follow the position in the list, counted from 1: GEN is 1, RUT 31, MAT 40 and REV
        // 66. Inserting or moving a key shifts the ids after it.
        for (const char* key : keys)
            table.insert(QString::fromLatin1(key), id++);
        return table;
    }();
    return ids;
}

const QHash<QString, QString>& planBookAliases()
{
    static const QHash<QString, QString> aliases{
        {u"NAH"_s, u"NAM"_s},  {u"1JO"_s, u"1JN"_s},  {u"2JO"_s, u"2JN"_s},   {u"3JO"_s, u"3JN"_s},
        {u"JDE"_s, u"JUD"_s},  {u"JUDE"_s, u"JUD"_s}, {u"JAM"_s, u"JAS"_s},   {u"JAMES"_s, u"JAS"_s},
        {u"JOH"_s, u"JHN"_s},  {u"JHN"_s, u"JHN"_s},  {u"MAR"_s, u"MRK"_s},   {u"MRK"_s, u"MRK"_s},
        {u"EZE"_s, u"EZK"_s},  {u"EZK"_s, u"EZK"_s},  {u"JOE"_s, u"JOL"_s},   {u"JOEL"_s, u"JOL"_s},
        {u"SON"_s, u"SNG"_s},  {u"SNG"_s, u"SNG"_s},  {u"RUTH"_s, u"RUT"_s},  {u"1SAM"_s, u"1SA"_s},
        {u"2SAM"_s, u"2SA"_s}, {u"PHI"_s, u"PHP"_s},  {u"PHP"_s, u"PHP"_s},   {u"PHL"_s, u"PHM"_s}};
    return aliases;
}

// Finds the book by a key without whitespace and in upper case, going through the aliases first.
// "1 Sam" gives the key 1SAM, the alias 1SA and id 8. The label keeps the plan's own spelling
// without spaces, except that 1SAM and 2SAM are shortened, so this one reads "1Sa".
std::optional<PlanBook> parsePlanBook(const QString& name)
{
    const QString trimmed = name.trimmed();
    QString key = trimmed;
    key.remove(QRegularExpression(u"\\s"_s));
    key = key.toUpper();
    const QString aliased = planBookAliases().value(key, key);
    const auto it = planBookIds().constFind(aliased);
    if (it == planBookIds().cend())
        return std::nullopt;
    QString label;
    if (key == u"1SAM"_s)
        label = u"1Sa"_s;
    else if (key == u"2SAM"_s)
        label = u"2Sa"_s;
    else
        label = QString(trimmed).remove(u' ');
    return PlanBook{*it, label};
}

// Gives the chapters of one comma part, without their verses: "3" and "3:16" give 3, "1-3" gives
// 1, 2, 3 and "3:5-4:10" gives 3, 4. A range that runs backwards, such as "5-3", gives its first
// chapter, and text of another form gives nothing.
std::vector<int> parseChapterPart(const QString& part)
{
    if (part.isEmpty())
        return {};
    static const QRegularExpression range(u"^([0-9]+)(?::([0-9]+))?\\s*[-\u2013]\\s*([0-9]+)(?::([0-9]+))?$"_s);
    static const QRegularExpression single(u"^([0-9]+)(?::[0-9]+)?$"_s);
    if (const auto m = range.match(part); m.hasMatch()) {
        const int a = m.captured(1).toInt();
        const int b = m.captured(3).toInt();
        // "3:5-20" is a verse range inside chapter 3.
        if (m.hasCaptured(2) && !m.captured(2).isEmpty() && (!m.hasCaptured(4) || m.captured(4).isEmpty()))
            return {a};
        if (b < a)
            return {a};
        // The bound a + 150 is itself included, so "1-1000" stops at 151.
        std::vector<int> chapters;
        // A typing slip ("1-1000") must not make a thousand buttons: no book has more than 150.
        for (int c = a; c <= std::min(b, a + 150); ++c)
            chapters.push_back(c);
        return chapters;
    }
    if (const auto m = single.match(part); m.hasMatch())
        return {m.captured(1).toInt()};
    return {};
}

// A book without chapter text means its chapter 1. Repeated chapters are kept once, at their first
// place: "1-3,2,5" gives 1, 2, 3, 5.
std::vector<int> parseChapters(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {1};
    std::vector<int> chapters;
    for (const QString& part : trimmed.split(u',')) {
        for (const int c : parseChapterPart(part.trimmed())) {
            if (std::find(chapters.begin(), chapters.end(), c) == chapters.end())
                chapters.push_back(c);
        }
    }
    return chapters;
}

// Splits a segment into book and chapter text. A leading digit 1 to 3 counts as part of the book
// only when letters follow, so "1 Sam 3" names a book while "1-3" belongs to the current one. No
// result means that the book is unknown, that there is none to carry over, or that no chapter
// could be read.
std::optional<PlanSegment> parseSegment(const QString& segment, const std::optional<PlanBook>& current)
{
    static const QRegularExpression named(u"^((?:[1-3]\\s*)?[A-Za-z]+)\\s*(.*)$"_s);
    std::optional<PlanBook> book;
    QString chapterText;
    bool namedBook = false;
    if (const auto m = named.match(segment); m.hasMatch()) {
        book = parsePlanBook(m.captured(1));
        chapterText = m.captured(2).trimmed();
        namedBook = true;
    } else {
        book = current;
        chapterText = segment;
    }
    if (!book)
        return std::nullopt;
    auto chapters = parseChapters(chapterText);
    if (chapters.empty())
        return std::nullopt;
    return PlanSegment{*book, std::move(chapters), namedBook};
}

} // namespace

QString readingPlanKindLabel(ReadingPlanKind kind)
{
    return kind == ReadingPlanKind::topical ? u"Topical"_s : u"Chronological"_s;
}

// The value is both what is saved and the name of the CSV asset, so a changed spelling needs the
// file renamed too and no longer matches saved preferences.
QString readingPlanPreferenceValue(ReadingPlanKind kind)
{
    return kind == ReadingPlanKind::topical ? u"topical"_s : u"chronological"_s;
}

QString readingPlanAssetPath(ReadingPlanKind kind)
{
    return u"Data/reading_plans/"_s + readingPlanPreferenceValue(kind) + u".csv"_s;
}

ReadingPlanKind readingPlanKindFromPreference(const std::optional<QString>& value)
{
    return value && *value == u"topical"_s ? ReadingPlanKind::topical : ReadingPlanKind::chronological;
}

std::vector<ReadingPlanPassageToken> ReadingPlanPassageParser::parse(const QString& passage)
{
    // A day's reading names a few chapters: a plan that names more is refused before Home lays out
    // a button for each.
    requirePackText(passage, u"The day's reading"_s, kReadingPlanPassageChars);
    std::vector<ReadingPlanPassageToken> tokens;
    size_t chapterCount = 0;
    std::optional<PlanBook> current;
    for (const QString& raw : passage.split(u';')) {
        const QString segment = raw.trimmed();
        if (segment.isEmpty())
            continue;
        const auto parsed = parseSegment(segment, current);
        if (!parsed)
            continue;
        // Later segments without a book name use this one: "Gen 1-2; 4" gives the tokens Gen, 1,
        // 2, 4 with a blank between neighbours.
        current = parsed->book;
        if (!tokens.empty())
            tokens.push_back({u" "_s, std::nullopt});
        if (parsed->namedBook) {
            tokens.push_back({parsed->book.label, std::nullopt});
            tokens.push_back({u" "_s, std::nullopt});
        }
        bool first = true;
        chapterCount += parsed->chapters.size();
        // The count runs over the whole passage and is checked before the segment's chapter tokens
        // are made, so many short segments together meet the same limit as one long one.
        requirePackCount(chapterCount, u"The day's reading"_s, kReadingPlanChapters);
        for (const int chapter : parsed->chapters) {
            if (!first)
                tokens.push_back({u" "_s, std::nullopt});
            first = false;
            VerseReference reference;
            reference.bookId = parsed->book.bookId;
            reference.chapter = chapter;
            reference.verse = 1;
            reference.label = parsed->book.label + u' ' + QString::number(chapter) + u":1"_s;
            tokens.push_back({QString::number(chapter), reference});
        }
    }
    return tokens;
}

// Reads the text one character at a time, with inQuotes as the only state besides the open cell
// and row. Inside quotes, commas and line breaks are ordinary text and a doubled quote gives one
// quote. Dropping blank rows matters to readingPlanDays(), which takes the first remaining row as
// the header.
std::vector<QStringList> parseReadingPlanCsv(const QString& text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool inQuotes = false;
    auto closeCell = [&] {
        const qsizetype bom = cell.indexOf(QChar(0xFEFF));
        if (bom >= 0)
            cell.remove(bom, 1);
        row.append(cell);
        cell.clear();
    };
    auto closeRow = [&] {
        closeCell();
        if (std::any_of(row.begin(), row.end(), [](const QString& c) { return !c.trimmed().isEmpty(); }))
            rows.push_back(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cell.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell.append(c);
            }
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            closeCell();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            closeRow();
        } else {
            cell.append(c);
        }
    }
    // The last row may lack a line ending. An empty cell after a final comma still counts, as the
    // row is then not empty.
    if (!cell.isEmpty() || !row.isEmpty())
        closeRow();
    return rows;
}

std::map<int, QString> readingPlanDays(const QString& csvText)
{
    std::map<int, QString> days;
    requirePackText(csvText, u"The reading plan"_s, packlimits::kJsonFileBytes);
    const auto rows = parseReadingPlanCsv(csvText);
    requirePackCount(rows.size(), u"The reading plan"_s);
    // Row 0 is the header. Rows without a whole day number or without a passage are skipped, so a
    // blank passage does not erase an earlier one for the same day.
    for (size_t i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        if (row.size() < 2)
            continue;
        bool ok = false;
        const int day = row[0].trimmed().toInt(&ok);
        const QString passage = row[1].trimmed();
        if (!ok || passage.isEmpty())
            continue;
        days[day] = passage;
    }
    return days;
}

DailyReadingPlanRepository::DailyReadingPlanRepository(AssetText assets)
    : m_assets(assets ? std::move(assets) : [](const QString& path) { return QString::fromUtf8(AssetBundle::load(path)); })
{
}

// Counts from the latest 29 September on or before the date, which is day 1. 28 September 2025 is
// day 365; 28 September 2024 is day 366, because that plan year holds a 29 February.
int DailyReadingPlanRepository::dayNumberForDate(const QDate& date)
{
    QDate start(date.year(), 9, 29);
    if (date < start)
        start = QDate(date.year() - 1, 9, 29);
    return int(start.daysTo(date)) + 1;
}

QCoro::Task<std::optional<DailyReadingPlan>> DailyReadingPlanRepository::readingForDate(QDate date,
                                                                                        ReadingPlanKind kind) const
{
    const int day = dayNumberForDate(date);
    const auto days = readingPlanDays(m_assets(readingPlanAssetPath(kind)));
    const auto it = days.find(day);
    if (it == days.end() || it->second.trimmed().isEmpty())
        co_return std::nullopt;
    // A passage without one readable segment still gives a plan for the day, with no tokens.
    co_return DailyReadingPlan{day, ReadingPlanPassageParser::parse(it->second)};
}

QCoro::Task<std::optional<DailyReadingPlan>> DailyReadingPlanRepository::today(ReadingPlanKind kind) const
{
    co_return co_await readingForDate(QDate::currentDate(), kind);
}

ReadingPlanKind ReadingPlanPreferenceStore::load(const Preferences& preferences)
{
    return readingPlanKindFromPreference(preferences.getString(kKey));
}

void ReadingPlanPreferenceStore::save(Preferences& preferences, ReadingPlanKind kind)
{
    preferences.setString(kKey, readingPlanPreferenceValue(kind));
}

} // namespace zyv
