#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/json/json.h"

namespace zyv {

// One place in the text. The book name is what the learner saw when the place was recorded; it is
// shown in labels and never compared.
struct ReaderLocation {
    int bookId = 0;
    QString bookName;
    int chapter = 0;
    int verse = 0;

    bool samePlace(const ReaderLocation& other) const
    {
        return bookId == other.bookId && chapter == other.chapter && verse == other.verse;
    }
    QString label() const;

    json toJson() const;
    static std::optional<ReaderLocation> fromJson(const json& value);
    // "book|chapter|verse|name" with the name percent-encoded, so a "|" in it cannot split it.
    QString toLegacyString() const;
    static std::optional<ReaderLocation> fromLegacyString(const std::optional<QString>& text);
};

struct ReaderHistoryStop {
    int64_t id = 0;
    std::optional<int64_t> parentId;
    ReaderLocation landing;
    ReaderLocation position;
    std::optional<int64_t> preferredChildId;

    QString label() const { return position.label(); }
};

// A branching history: a jump opens a new stop under the current one, reading moves the current
// stop's position, and going back then jumping elsewhere grows a second branch instead of
// dropping the first.
class ReaderNavigationHistory {
public:
    const std::vector<ReaderHistoryStop>& stops() const { return m_stops; }
    int64_t nextId() const { return m_nextId; }
    std::optional<int64_t> currentId() const { return m_currentId; }

    const ReaderHistoryStop* stop(std::optional<int64_t> id) const;
    const ReaderHistoryStop* current() const { return stop(m_currentId); }

    void visit(const ReaderLocation& location);
    void read(const ReaderLocation& location);

    const ReaderHistoryStop* backTarget() const;
    std::vector<const ReaderHistoryStop*> backStops() const;
    std::vector<const ReaderHistoryStop*> forwardStops() const;
    const ReaderHistoryStop* forwardTarget() const;
    bool select(int64_t id);
    std::vector<const ReaderHistoryStop*> recentStops() const;

    QString encode() const;
    static std::optional<ReaderNavigationHistory> decode(const std::optional<QString>& text);
    static ReaderNavigationHistory fromLegacy(const QStringList& entries, int64_t cursor);

private:
    ReaderHistoryStop* mutableStop(std::optional<int64_t> id);

    std::vector<ReaderHistoryStop> m_stops;
    int64_t m_nextId = 1;
    std::optional<int64_t> m_currentId;
};

// Texts of the history button and sheet, kept apart from the widgets so the views share them.
inline constexpr const char* kNoEarlierDestinations = "No earlier destinations";
inline constexpr const char* kNoForwardDestinations = "No forward destinations";
inline constexpr int kHistoryMenuMaxItems = 15;
// The button is the forward one when its empty text is the forward one.
QString historyButtonTooltip(const QString& emptyText, int targetCount);
// "Opened at <landing>" and "Alternate path", joined with " · "; empty when neither applies.
QString historySheetSubtitle(const ReaderNavigationHistory& history, const ReaderHistoryStop& stop);

class Preferences;

// Writes the history and the last verse one step at a time, both keys in one save. A step that
// has not started yet gives way to a newer one; the newest step still waiting is written when the
// writer goes away. A failed write is logged and dropped.
class ReaderHistoryWriter {
public:
    explicit ReaderHistoryWriter(Preferences& preferences);
    ~ReaderHistoryWriter();
    ReaderHistoryWriter(const ReaderHistoryWriter&) = delete;
    ReaderHistoryWriter& operator=(const ReaderHistoryWriter&) = delete;

    void schedule(const ReaderNavigationHistory& history, const ReaderLocation& loaded);
    bool hasPending() const;
    void flush();

private:
    struct Step {
        QString history;
        QString lastVerse;
    };
    Preferences& m_preferences;
    std::optional<Step> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Preference keys the Read screen keeps its place under.
inline constexpr const char* kReaderHistoryKey = "reader.navigationHistory.v2";
inline constexpr const char* kReaderLastVerseKey = "reader.lastVerse";
inline constexpr const char* kReaderLegacyHistoryKey = "reader.history";
inline constexpr const char* kReaderLegacyCursorKey = "reader.historyCursor";

} // namespace zyv
