/*
 * Keeps topic drafts in two tables of the user database, one for the draft being written and one
 * for the saved copies. A draft becomes a row through toMap() and comes back through fromMap(),
 * with its links packed into one JSON text column. Reads pass through readableDraft(), which turns
 * a failing row into none, while writes let their errors out. Saving a copy writes both tables;
 * loading one writes it back over the current draft.
 */
#include "core/forum/forum_topic_draft_store.h"

#include "core/user_data/user_database.h"
#include "platform/json/json.h"
#include "platform/records/unreadable_records.h"

namespace zyv {

namespace rf = rowfields;

namespace {

const QString kCurrentDraftTable = QStringLiteral("forum_topic_current_draft");
const QString kSavedDraftsTable = QStringLiteral("forum_topic_saved_drafts");
// Reads, writes and deletes on the current table all use this one id, so each save replaces the
// draft before it.
const QString kCurrentDraftId = QStringLiteral("current");
// Marks an id as that of a saved copy; saveDraftFile() tests for it to choose between replacing
// and adding.
const QString kSavedPrefix = QStringLiteral("saved-");

// The counterpart of decodeLinks(): the links a and b become ["a","b"], and an empty list becomes
// [] rather than empty text.
QString encodeLinks(const std::vector<QString>& links)
{
    json array = json::array();
    for (const QString& link : links)
        array.push_back(link.toStdString());
    return QString::fromUtf8(jsonutil::compact(array));
}

} // namespace

bool ForumTopicLocalDraft::hasContent() const
{
    // Text made of spaces alone does not count, nor do category and topic type. A source link
    // counts as soon as it is set, even to empty text.
    return !title.trimmed().isEmpty() || !body.trimmed().isEmpty() || !linkTargets.empty() || sourceAppLink;
}

ForumTopicLocalDraft ForumTopicLocalDraft::copyWith(std::optional<QString> id, std::optional<UtcTime> saved,
                                                    UtcTime updated) const
{
    ForumTopicLocalDraft copy = *this;
    if (id)
        copy.draftId = std::move(id);
    // Unlike the id, the times are taken exactly as given: none for `saved` clears savedAt in the
    // copy.
    copy.savedAt = saved;
    copy.updatedAt = updated;
    return copy;
}

ColumnValues ForumTopicLocalDraft::toMap(const QString& id) const
{
    // fromMap() reads these same column names, so a new field has to be added in both places and
    // in both tables.
    return {
        {QStringLiteral("draft_id"), id},
        {QStringLiteral("category_id"), categoryId},
        {QStringLiteral("title"), title},
        {QStringLiteral("body"), body},
        {QStringLiteral("topic_type"), topicTypeName(topicType)},
        {QStringLiteral("link_targets"), encodeLinks(linkTargets)},
        {QStringLiteral("source_app_link"), rf::textValue(sourceAppLink)},
        {QStringLiteral("updated_at"), rf::timeValue(updatedAt)},
        {QStringLiteral("saved_at"), rf::timeValue(savedAt)},
    };
}

std::vector<QString> ForumTopicLocalDraft::decodeLinks(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    // A parse error leaves through fromMap(), so broken link text costs the whole draft. An
    // element of another type is merely skipped: ["a",1,"b"] gives a and b.
    const json value = jsonutil::parse(text->toUtf8());
    std::vector<QString> links;
    if (!value.is_array())
        return links;
    for (const json& element : value) {
        if (element.is_string())
            links.push_back(QString::fromStdString(element.get<std::string>()));
    }
    return links;
}

ForumTopicLocalDraft ForumTopicLocalDraft::fromMap(const sql::Row& row)
{
    ForumTopicLocalDraft draft;
    draft.draftId = rf::optionalText(row, "draft_id");
    draft.categoryId = rf::requireText(row, "category_id");
    draft.title = rf::requireText(row, "title");
    draft.body = rf::requireText(row, "body");
    draft.topicType = topicTypeFromName(rf::optionalText(row, "topic_type").value_or(QString()));
    draft.linkTargets = decodeLinks(rf::optionalText(row, "link_targets"));
    draft.sourceAppLink = rf::optionalText(row, "source_app_link");
    draft.updatedAt = rf::requireTime(row, "updated_at");
    // Null is the normal state of a draft that was never saved as a copy, so it must not count as
    // an unreadable row.
    if (!row.isNull(QStringLiteral("saved_at")))
        draft.savedAt = rf::requireTime(row, "saved_at");
    return draft;
}

namespace {

// A draft that does not read is left out (and noted); the others stay usable.
std::optional<ForumTopicLocalDraft> readableDraft(const sql::Row& row)
{
    try {
        return ForumTopicLocalDraft::fromMap(row);
    } catch (const std::exception& error) {
        UnreadableRecords::note(QStringLiteral("forum drafts"), error);
        return std::nullopt;
    }
}

} // namespace

ForumTopicDraftStore::ForumTopicDraftStore(UserDatabase& database) : m_database(database) {}

void ForumTopicDraftStore::saveCurrentDraft(const ForumTopicLocalDraft& draft)
{
    // The row's id is "current" whatever the draft carries, and that is the id currentDraft()
    // reads back.
    rf::insertRow(m_database.database(), kCurrentDraftTable, draft.toMap(kCurrentDraftId), /*orReplace=*/true);
}

void ForumTopicDraftStore::clearCurrentDraft()
{
    m_database.database().exec(QStringLiteral("DELETE FROM forum_topic_current_draft WHERE draft_id=?"),
                               {kCurrentDraftId});
}

std::optional<ForumTopicLocalDraft> ForumTopicDraftStore::currentDraft()
{
    const auto rows = m_database.database().query(
        QStringLiteral("SELECT * FROM forum_topic_current_draft WHERE draft_id=? LIMIT 1"), {kCurrentDraftId});
    if (rows.empty())
        return std::nullopt;
    return readableDraft(rows.front());
}

std::vector<ForumTopicLocalDraft> ForumTopicDraftStore::savedDrafts()
{
    std::vector<ForumTopicLocalDraft> drafts;
    for (const sql::Row& row : m_database.database().query(
             QStringLiteral("SELECT * FROM forum_topic_saved_drafts ORDER BY saved_at DESC, updated_at DESC")))
        if (auto draft = readableDraft(row))
            drafts.push_back(std::move(*draft));
    return drafts;
}

ForumTopicLocalDraft ForumTopicDraftStore::saveDraftFile(const ForumTopicLocalDraft& draft, const UtcTime& now)
{
    // A draft with id "saved-42" keeps it and replaces that copy. One with no id, or with
    // "current", gets a new id from the clock: 1700000000000000 microseconds gives
    // "saved-1700000000000000".
    const QString id = draft.draftId && draft.draftId->startsWith(kSavedPrefix)
                           ? *draft.draftId
                           : kSavedPrefix + QString::number(now.micros());
    const ForumTopicLocalDraft copy = draft.copyWith(id, now, now);
    rf::insertRow(m_database.database(), kSavedDraftsTable, copy.toMap(id), /*orReplace=*/true);
    // The returned copy holds the saved id, but the current row does not. To replace the same
    // saved copy later, a caller has to pass the returned draft, not one from currentDraft().
    saveCurrentDraft(copy);
    return copy;
}

void ForumTopicDraftStore::loadSavedDraftAsCurrent(const QString& draftId)
{
    const auto rows = m_database.database().query(
        QStringLiteral("SELECT * FROM forum_topic_saved_drafts WHERE draft_id=? LIMIT 1"), {draftId});
    if (rows.empty())
        return;
    // An unreadable saved row leaves the current draft as it was.
    if (auto draft = readableDraft(rows.front()))
        saveCurrentDraft(*draft);
}

} // namespace zyv
