/*
 * Reads section headings from a JSON asset and answers queries over them by range or by verse. The
 * repository's coroutines all go through loaded, which starts the one shared load on first use and
 * hands out a pointer to an immutable list. The static inRange and navigation do the actual
 * searching on that list and return copies, so callers never hold references into it. Parsing is
 * strict: a single bad heading fails the whole load.
 */
#include "core/pericope/pericope_headings.h"

#include "platform/assets/asset_bundle.h"
#include "platform/async/off_thread.h"

#include <QLoggingCategory>

#include <algorithm>
#include <random>

namespace zyv {

namespace {

Q_LOGGING_CATEGORY(lcHeadings, "zyv.read.headings")

constexpr const char* kKeys[] = {"bookId", "bookAbbrev", "startChapter", "startVerse",
                                 "endChapter", "endVerse", "heading"};

int intField(const json& doc, const char* key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer())
        throw PericopeHeadingFormatError(QStringLiteral("heading field %1 is missing or not an integer")
                                             .arg(QLatin1String(key)));
    // The value is read as 64 bits first so that the range can be checked before narrowing:
    // 2147483648 is refused instead of turning negative.
    const auto value = it->get<int64_t>();
    if (value < INT32_MIN || value > INT32_MAX)
        throw PericopeHeadingFormatError(QStringLiteral("heading field %1 is out of range").arg(QLatin1String(key)));
    return static_cast<int>(value);
}

QString stringField(const json& doc, const char* key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string())
        throw PericopeHeadingFormatError(QStringLiteral("heading field %1 is missing or not a string")
                                             .arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString PericopeHeading::id() const
{
    // The end of the span is not part of the id, so two headings of one book starting at the same
    // verse would share it.
    return QStringLiteral("%1:%2:%3").arg(bookId).arg(startChapter).arg(startVerse);
}

// The verse limits count only in the first and last chapter. For a span from 3:16 to 4:2, 3:15 and
// 4:3 lie outside, while 3:40 lies inside whatever the real length of chapter 3. When the span
// stays in one chapter, both limits apply to it.
bool PericopeHeading::contains(int chapter, int verse) const
{
    if (chapter < startChapter || chapter > endChapter)
        return false;
    if (chapter == startChapter && verse < startVerse)
        return false;
    if (chapter == endChapter && verse > endVerse)
        return false;
    return true;
}

PericopeHeading PericopeHeading::fromJson(const json& doc)
{
    if (!doc.is_object())
        throw PericopeHeadingFormatError(QStringLiteral("a heading is not an object"));
    // The count together with the seven lookups below rules out unknown keys: seven keys with one
    // misspelt pass here, but the lookup of the missing name then throws.
    if (doc.size() != std::size(kKeys))
        throw PericopeHeadingFormatError(QStringLiteral("a heading has %1 keys, not 7").arg(doc.size()));
    PericopeHeading h;
    h.bookId = intField(doc, "bookId");
    h.bookAbbrev = stringField(doc, "bookAbbrev");
    h.startChapter = intField(doc, "startChapter");
    h.startVerse = intField(doc, "startVerse");
    h.endChapter = intField(doc, "endChapter");
    h.endVerse = intField(doc, "endVerse");
    h.heading = stringField(doc, "heading");
    return h;
}

// Writes the same seven keys that fromJson demands, so its output can be read back; a key added
// here must be added to kKeys and fromJson as well.
json PericopeHeading::toJson() const
{
    return json{{"bookId", bookId},         {"bookAbbrev", bookAbbrev.toStdString()},
                {"startChapter", startChapter}, {"startVerse", startVerse},
                {"endChapter", endChapter},     {"endVerse", endVerse},
                {"heading", heading.toStdString()}};
}

std::vector<PericopeHeading> parsePericopeHeadings(const QByteArray& utf8)
{
    json doc;
    // Parser errors are turned into the headings error, so a caller has one exception type to
    // catch for bad syntax and bad structure alike.
    try {
        doc = jsonutil::parse(utf8);
    } catch (const std::exception& e) {
        throw PericopeHeadingFormatError(QStringLiteral("headings are not JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!doc.is_object())
        throw PericopeHeadingFormatError(QStringLiteral("headings: the top level is not an object"));
    const auto list = doc.find("headings");
    if (list == doc.end() || !list->is_array())
        throw PericopeHeadingFormatError(QStringLiteral("headings: \"headings\" is not an array"));
    std::vector<PericopeHeading> out;
    out.reserve(list->size());
    for (const auto& element : *list)
        out.push_back(PericopeHeading::fromJson(element));
    return out;
}

PericopeHeadingRepository::PericopeHeadingRepository(QString assetKey) : m_assetKey(std::move(assetKey)) {}

QCoro::Task<PericopeHeadingRepository::Shared> PericopeHeadingRepository::loaded()
{
    // The shared task is stored before this coroutine waits on it, so a second query arriving
    // during the load finds it valid and joins it. A failed load leaves it valid too, and nothing
    // here starts another.
    if (!m_load.isValid()) {
        // The key is passed as a parameter, not captured: a coroutine keeps its parameters in its
        // own frame, while captures would die with this temporary lambda at the end of the
        // statement, before the load resumes.
        m_load = SharedTask<Shared>([](QString key) -> QCoro::Task<Shared> {
            // Reading and parsing a few hundred kilobytes stays off the UI thread.
            try {
                co_return co_await runOffThread([key] {
                    return std::make_shared<const std::vector<PericopeHeading>>(
                        parsePericopeHeadings(AssetBundle::load(key)));
                });
            } catch (const std::exception& e) {
                // Whatever failed, a missing asset too, reaches callers as the one headings error.
                const QString error = errorText(e);
                qCWarning(lcHeadings) << "section headings failed to load:" << error;
                throw PericopeHeadingFormatError(error);
            }
        }(m_assetKey));
    }
    co_return co_await m_load.get();
}

QCoro::Task<std::vector<PericopeHeading>> PericopeHeadingRepository::headings()
{
    // Holding the shared pointer keeps the list alive while it is copied; the caller gets a list
    // of its own to change.
    const Shared all = co_await loaded();
    co_return std::vector<PericopeHeading>(*all);
}

QCoro::Task<std::vector<PericopeHeading>> PericopeHeadingRepository::headingsInRange(
    std::optional<int> firstBookId, std::optional<int> lastBookId, int limit, std::optional<int> startChapter,
    std::optional<int> endChapter, bool randomize)
{
    const Shared all = co_await loaded();
    co_return inRange(*all, firstBookId, lastBookId, limit, startChapter, endChapter, randomize);
}

QCoro::Task<std::optional<PericopeHeadingNavigation>> PericopeHeadingRepository::navigationFor(int bookId, int chapter,
                                                                                                int verse)
{
    const Shared all = co_await loaded();
    co_return navigation(*all, bookId, chapter, verse);
}

std::vector<PericopeHeading> PericopeHeadingRepository::inRange(const std::vector<PericopeHeading>& all,
                                                                 std::optional<int> firstBookId,
                                                                 std::optional<int> lastBookId, int limit,
                                                                 std::optional<int> startChapter,
                                                                 std::optional<int> endChapter, bool randomize)
{
    std::vector<PericopeHeading> out;
    for (const PericopeHeading& h : all) {
        if (firstBookId && h.bookId < *firstBookId)
            continue;
        if (lastBookId && h.bookId > *lastBookId)
            continue;
        // A chapter bound works only together with its book bound. With first book 1 and start
        // chapter 3, a heading of book 1 over chapters 1 to 2 is dropped and one over 2 to 3
        // stays, since it reaches into the range; headings of book 2 are not affected.
        if (startChapter && firstBookId && h.bookId == *firstBookId && h.endChapter < *startChapter)
            continue;
        if (endChapter && lastBookId && h.bookId == *lastBookId && h.startChapter > *endChapter)
            continue;
        out.push_back(h);
    }
    // Shuffling comes before the cut, so a limited random query draws from the whole range and not
    // just from its first headings.
    if (randomize) {
        std::mt19937 generator(std::random_device{}());
        std::shuffle(out.begin(), out.end(), generator);
    }
    // A negative limit means no limit, while 0 gives an empty list. The sign is checked first
    // because a negative number cast to size_t would become huge.
    if (limit >= 0 && out.size() > static_cast<size_t>(limit))
        out.resize(static_cast<size_t>(limit));
    return out;
}

// Scans in list order and takes the first heading that holds the verse, so with overlapping spans
// the earlier one wins. A verse between two spans gives no result, not the nearest heading.
std::optional<PericopeHeadingNavigation> PericopeHeadingRepository::navigation(const std::vector<PericopeHeading>& all,
                                                                               int bookId, int chapter, int verse)
{
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].bookId != bookId || !all[i].contains(chapter, verse))
            continue;
        PericopeHeadingNavigation nav{all[i], std::nullopt, std::nullopt};
        // Neighbours are taken by position alone: the first heading of one book has the last
        // heading of the book listed before it as previous. The ends of the list leave their side
        // empty.
        if (i > 0)
            nav.previous = all[i - 1];
        if (i + 1 < all.size())
            nav.next = all[i + 1];
        return nav;
    }
    return std::nullopt;
}

} // namespace zyv
