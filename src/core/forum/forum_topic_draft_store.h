#pragma once

#include "core/forum/forum_records.h"
#include "platform/records/row_fields.h"

#include <optional>
#include <vector>

namespace zyv {

class UserDatabase;

// A topic being written, as the device keeps it: the current draft, or one of the saved copies.
struct ForumTopicLocalDraft {
    std::optional<QString> draftId;   // "current", "saved-<digits>", or none for one not read back
    QString categoryId;
    QString title;                    // as typed, not trimmed
    QString body;
    ForumTopicType topicType = ForumTopicType::discussion;
    std::vector<QString> linkTargets;
    std::optional<QString> sourceAppLink;
    UtcTime updatedAt;
    std::optional<UtcTime> savedAt;

    bool hasContent() const;
    // A copy under another id (none keeps this one's) with the given times.
    ForumTopicLocalDraft copyWith(std::optional<QString> id, std::optional<UtcTime> saved, UtcTime updated) const;
    // The row for a table under `id`, not the record's own.
    ColumnValues toMap(const QString& id) const;
    static ForumTopicLocalDraft fromMap(const sql::Row& row);
    // The text elements of a JSON array, in order; none for anything else. Text that is not JSON fails.
    static std::vector<QString> decodeLinks(const std::optional<QString>& text);

    bool operator==(const ForumTopicLocalDraft&) const = default;
};

// The current draft and the saved drafts in the user database. Every call runs synchronously as one
// statement (saving a copy: two); errors reach the caller, except a row that does not read: it is
// left out (and noted), and the other drafts stay usable.
class ForumTopicDraftStore {
public:
    explicit ForumTopicDraftStore(UserDatabase& database);

    void saveCurrentDraft(const ForumTopicLocalDraft& draft);
    void clearCurrentDraft();
    std::optional<ForumTopicLocalDraft> currentDraft();
    // The most recently saved first, then the most recently changed.
    std::vector<ForumTopicLocalDraft> savedDrafts();
    // Adds the draft to the saved drafts (or replaces its saved copy), makes it current, and gives
    // the stored copy back.
    ForumTopicLocalDraft saveDraftFile(const ForumTopicLocalDraft& draft, const UtcTime& now = UtcTime::now());
    // Copies a saved draft into the current one; an unknown id changes nothing.
    void loadSavedDraftAsCurrent(const QString& draftId);

private:
    UserDatabase& m_database;
};

} // namespace zyv
