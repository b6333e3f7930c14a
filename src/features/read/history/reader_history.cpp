/*
 * Keeps the reader's history as a tree of stops linked by parent id, and saves it. visit adds a
 * child under the current stop, read moves the current stop's position, and select makes another
 * stop current, so going back and opening something else leaves the earlier branch in place. A
 * stop may remember a preferred child, which forwardTarget follows. encode and decode carry the
 * tree through JSON, fromLegacy builds one from a list of strings, and ReaderHistoryWriter holds
 * the latest encoded state until the event loop turns, then stores it.
 */
#include "features/read/history/reader_history.h"

#include "core/links/app_link.h"
#include "features/read/read_log.h"

#include "platform/preferences/preferences.h"

#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <set>

namespace zyv {

namespace {

// Ids are written by and for peers that hold numbers as doubles: past 2^53 two ids could read
// as one, so such a document is refused rather than trusted.
constexpr int64_t kLargestSafeId = int64_t(1) << 53;

// Gives none for null or another non-integer, but throws when an integer lies beyond the limit;
// decode catches that and refuses the whole document. 2^53 itself is still accepted.
std::optional<int64_t> idValue(const json& value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    // Unsigned values are tested before the cast, since one above the int64 range would otherwise
    // wrap to a negative id.
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        if (u > uint64_t(kLargestSafeId))
            throw std::out_of_range("history id out of range");
        return int64_t(u);
    }
    const auto v = value.get<int64_t>();
    if (v > kLargestSafeId || v < -kLargestSafeId)
        throw std::out_of_range("history id out of range");
    return v;
}

// Unlike idValue, this does not throw on a number out of range: it reads as none, like a missing
// key, and fromJson then rejects the location.
std::optional<int> intValue(const json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(u);
    }
    const auto v = it->get<int64_t>();
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(v);
}

json optionalId(std::optional<int64_t> id) { return id ? json(*id) : json(nullptr); }

std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString ReaderLocation::label() const { return QStringLiteral("%1 %2:%3").arg(bookName).arg(chapter).arg(verse); }

json ReaderLocation::toJson() const
{
    json out = json::object();
    out["bookId"] = bookId;
    out["bookName"] = bookName.toStdString();
    out["chapter"] = chapter;
    out["verse"] = verse;
    return out;
}

std::optional<ReaderLocation> ReaderLocation::fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto book = intValue(value, "bookId");
    const auto chapter = intValue(value, "chapter");
    const auto verse = intValue(value, "verse");
    const auto name = value.find("bookName");
    if (!book || !chapter || !verse || name == value.end() || !name->is_string())
        return std::nullopt;
    return ReaderLocation{*book, QString::fromStdString(name->get<std::string>()), *chapter, *verse};
}

QString ReaderLocation::toLegacyString() const
{
    return QStringLiteral("%1|%2|%3|%4").arg(bookId).arg(chapter).arg(verse).arg(encodeLinkComponent(bookName));
}

// Needs exactly four fields: 62|3|16|1%20John gives book 62 named 1 John, chapter 3, verse 16. A
// missing field, an extra bar or a number that does not parse yields none.
std::optional<ReaderLocation> ReaderLocation::fromLegacyString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringList fields = text->split(QLatin1Char('|'));
    if (fields.size() != 4)
        return std::nullopt;
    const auto book = parseInt(fields[0]);
    const auto chapter = parseInt(fields[1]);
    const auto verse = parseInt(fields[2]);
    if (!book || !chapter || !verse)
        return std::nullopt;
    return ReaderLocation{*book, QUrl::fromPercentEncoding(fields[3].toUtf8()), *chapter, *verse};
}

const ReaderHistoryStop* ReaderNavigationHistory::stop(std::optional<int64_t> id) const
{
    if (!id)
        return nullptr;
    for (const auto& s : m_stops)
        if (s.id == *id)
            return &s;
    return nullptr;
}

ReaderHistoryStop* ReaderNavigationHistory::mutableStop(std::optional<int64_t> id)
{
    return const_cast<ReaderHistoryStop*>(stop(id));
}

// From stop 1 with child 2, visiting a new place makes stop 3, also a child of 1, and 1 now
// prefers 3; stop 2 stays as another path. Visiting the place already current changes nothing.
// Without a current stop the new one has no parent.
void ReaderNavigationHistory::visit(const ReaderLocation& location)
{
    const ReaderHistoryStop* now = current();
    if (now && now->position.samePlace(location))
        return;
    ReaderHistoryStop created;
    created.id = m_nextId++;
    created.parentId = now ? std::optional<int64_t>(now->id) : std::nullopt;
    created.landing = location;
    created.position = location;
    // Must come before the push_back, which may move the stops in memory and leave former and now
    // dangling.
    if (auto* former = mutableStop(m_currentId))
        former->preferredChildId = created.id;
    m_currentId = created.id;
    m_stops.push_back(std::move(created));
}

// Only position moves; landing keeps where the stop was opened, which historySheetSubtitle
// compares with it. Without a current stop there is nothing to move, so one is created.
void ReaderNavigationHistory::read(const ReaderLocation& location)
{
    if (auto* now = mutableStop(m_currentId))
        now->position = location;
    else
        visit(location);
}

const ReaderHistoryStop* ReaderNavigationHistory::backTarget() const
{
    const auto* now = current();
    return now ? stop(now->parentId) : nullptr;
}

std::vector<const ReaderHistoryStop*> ReaderNavigationHistory::backStops() const
{
    std::vector<const ReaderHistoryStop*> out;
    const auto* s = current();
    // Parents always carry smaller ids, so the walk ends; the bound guards hand-made lists.
    while (s && out.size() < m_stops.size()) {
        s = stop(s->parentId);
        if (s)
            out.push_back(s);
    }
    return out;
}

std::vector<const ReaderHistoryStop*> ReaderNavigationHistory::forwardStops() const
{
    std::vector<const ReaderHistoryStop*> out;
    // Without this return, an unset current id would equal the unset parent id of root stops and
    // list them as forward paths.
    if (!m_currentId)
        return out;
    for (const auto& s : m_stops)
        if (s.parentId == m_currentId)
            out.push_back(&s);
    std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->id > b->id; });
    return out;
}

const ReaderHistoryStop* ReaderNavigationHistory::forwardTarget() const
{
    const auto children = forwardStops();
    if (children.empty())
        return nullptr;
    const auto* now = current();
    // The remembered child wins while it belongs to the current stop; otherwise the newest child
    // is taken.
    if (const auto* preferred = stop(now->preferredChildId); preferred && preferred->parentId == m_currentId)
        return preferred;
    return children.front();
}

// Besides moving, this rewrites the preferred child of each ancestor, so that going forward from
// there leads back to the chosen stop. With 1 above 2, and 2 above 3 and 4, selecting 3 makes 2
// prefer 3 and 1 prefer 2. The chosen stop's own preference is kept. An unknown id returns false
// with nothing changed.
bool ReaderNavigationHistory::select(int64_t id)
{
    auto* target = mutableStop(id);
    if (!target)
        return false;
    int64_t child = target->id;
    auto* parent = mutableStop(target->parentId);
    size_t steps = 0;
    while (parent && steps++ < m_stops.size()) {
        parent->preferredChildId = child;
        child = parent->id;
        parent = mutableStop(parent->parentId);
    }
    m_currentId = id;
    return true;
}

std::vector<const ReaderHistoryStop*> ReaderNavigationHistory::recentStops() const
{
    std::vector<const ReaderHistoryStop*> out;
    out.reserve(m_stops.size());
    for (auto it = m_stops.rbegin(); it != m_stops.rend(); ++it)
        out.push_back(&*it);
    return out;
}

QString ReaderNavigationHistory::encode() const
{
    json doc = json::object();
    doc["version"] = 2;
    doc["nextId"] = m_nextId;
    doc["currentId"] = optionalId(m_currentId);
    json stops = json::array();
    for (const auto& s : m_stops) {
        json item = json::object();
        item["id"] = s.id;
        item["parentId"] = optionalId(s.parentId);
        item["landing"] = s.landing.toJson();
        item["position"] = s.position.toJson();
        item["preferredChildId"] = optionalId(s.preferredChildId);
        stops.push_back(std::move(item));
    }
    doc["stops"] = std::move(stops);
    return QString::fromUtf8(jsonutil::compact(doc));
}

std::optional<ReaderNavigationHistory> ReaderNavigationHistory::decode(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    try {
        const auto parsed = jsonutil::tryParse(text->toUtf8());
        if (!parsed || !parsed->is_object())
            return std::nullopt;
        const json& doc = *parsed;
        const auto version = doc.find("version");
        const auto stopsIt = doc.find("stops");
        if (version == doc.end() || !version->is_number_integer() || version->get<int64_t>() != 2
            || stopsIt == doc.end() || !stopsIt->is_array())
            return std::nullopt;

        ReaderNavigationHistory history;
        std::set<int64_t> ids;
        // This pass only collects the stops; links are checked afterwards, since a preferred child
        // normally stands later in the list than its parent.
        for (const json& item : *stopsIt) {
            if (!item.is_object())
                return std::nullopt;
            const auto idIt = item.find("id");
            const auto id = idIt == item.end() ? std::nullopt : idValue(*idIt);
            const auto landing = ReaderLocation::fromJson(item.value("landing", json()));
            const auto position = ReaderLocation::fromJson(item.value("position", json()));
            if (!id || !landing || !position || !ids.insert(*id).second)
                return std::nullopt;
            ReaderHistoryStop s;
            s.id = *id;
            s.parentId = idValue(item.value("parentId", json()));
            s.landing = *landing;
            s.position = *position;
            s.preferredChildId = idValue(item.value("preferredChildId", json()));
            history.m_stops.push_back(std::move(s));
        }
        for (const auto& s : history.m_stops) {
            // Requiring a smaller parent id rules out cycles, so the walks in backStops and select
            // reach a root.
            if (s.parentId && (*s.parentId >= s.id || !history.stop(s.parentId)))
                return std::nullopt;
            if (s.preferredChildId) {
                const auto* child = history.stop(s.preferredChildId);
                if (!child || child->parentId != s.id)
                    return std::nullopt;
            }
        }
        if (const auto current = doc.find("currentId"); current != doc.end() && !current->is_null()) {
            const auto id = idValue(*current);
            if (!id || !history.stop(id))
                return std::nullopt;
            history.m_currentId = id;
        }
        // The set is sorted, so its last element is the largest id. With ids up to 7, next starts
        // at 8: a stored 5 is ignored and a stored 12 is kept, so a new stop does not reuse an id.
        int64_t next = ids.empty() ? 1 : *ids.rbegin() + 1;
        if (const auto stored = doc.find("nextId"); stored != doc.end()) {
            if (const auto value = idValue(*stored); value && *value > next)
                next = *value;
        }
        history.m_nextId = next;
        return history;
    } catch (...) {
        return std::nullopt;
    }
}

// Entries are replayed from last to first, so entry 0 becomes the newest stop. Neighbours in one
// chapter share a stop: for John 3:16, John 3:1, Genesis 1:1, Genesis becomes stop 1, John 3:1
// opens stop 2, and John 3:16 only moves its position. A cursor of 2 then selects stop 1. If the
// cursor matches no readable entry, the newest stop stays current.
ReaderNavigationHistory ReaderNavigationHistory::fromLegacy(const QStringList& entries, int64_t cursor)
{
    ReaderNavigationHistory history;
    std::vector<std::pair<int64_t, int64_t>> stopOfEntry;
    for (qsizetype index = entries.size() - 1; index >= 0; --index) {
        const auto location = ReaderLocation::fromLegacyString(entries[index]);
        if (!location)
            continue;
        auto* now = history.mutableStop(history.m_currentId);
        if (now && now->position.bookId == location->bookId && now->position.chapter == location->chapter)
            now->position = *location;
        else
            history.visit(*location);
        // The original index is kept because unreadable entries are skipped but the cursor still
        // counts them.
        stopOfEntry.emplace_back(index, *history.m_currentId);
    }
    for (const auto& [index, id] : stopOfEntry)
        if (index == cursor) {
            history.select(id);
            break;
        }
    return history;
}

QString historyButtonTooltip(const QString& emptyText, int targetCount)
{
    if (emptyText != QLatin1String(kNoForwardDestinations))
        return QStringLiteral("Back to destination");
    if (targetCount >= 2)
        return QStringLiteral("Forward (%1 paths; long-press to choose)").arg(targetCount);
    return QStringLiteral("Forward to destination");
}

QString historySheetSubtitle(const ReaderNavigationHistory& history, const ReaderHistoryStop& stop)
{
    QStringList parts;
    if (!stop.landing.samePlace(stop.position))
        parts << QStringLiteral("Opened at ") + stop.landing.label();
    // With stops 2 and 3 both under 1, each is marked; stops without a parent are not compared
    // with each other.
    if (stop.parentId) {
        for (const auto& other : history.stops())
            if (other.id != stop.id && other.parentId == stop.parentId) {
                parts << QStringLiteral("Alternate path");
                break;
            }
    }
    return parts.join(QStringLiteral(" · "));
}

ReaderHistoryWriter::ReaderHistoryWriter(Preferences& preferences)
    : m_preferences(preferences)
{
}

// The flag is cleared first so that a timer still queued does nothing, then the pending step is
// written at once. The preferences must therefore outlive the writer.
ReaderHistoryWriter::~ReaderHistoryWriter()
{
    *m_alive = false;
    flush();
}

// The history is encoded here, not at flush time, so the caller may change or destroy it
// afterwards.
void ReaderHistoryWriter::schedule(const ReaderNavigationHistory& history, const ReaderLocation& loaded)
{
    const bool waiting = m_pending.has_value();
    m_pending = Step{history.encode(), loaded.toLegacyString()};
    if (waiting)
        return;   // the step already queued picks up the newer values
    // A zero timer fires once control returns to the event loop, so several steps in one turn cost
    // one write. The weak pointer stops the call once the writer is gone.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (const auto a = alive.lock(); a && *a)
            flush();
    });
}

bool ReaderHistoryWriter::hasPending() const { return m_pending.has_value(); }

void ReaderHistoryWriter::flush()
{
    if (!m_pending)
        return;
    // Emptied before the write, so a step scheduled during it is queued anew instead of being
    // cleared.
    const Step step = std::move(*m_pending);
    m_pending.reset();
    try {
        m_preferences.setStrings({{QString::fromLatin1(kReaderHistoryKey), step.history},
                                  {QString::fromLatin1(kReaderLastVerseKey), step.lastVerse}});
    } catch (const std::exception& error) {
        // A failed step is logged and dropped, not retried; the next one carries the whole history
        // again.
        qCWarning(lcRead, "reader history: not saved: %s", error.what());
    }
}

} // namespace zyv
