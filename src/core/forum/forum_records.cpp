/*
 * Turns parsed JSON from the forum server into record values, and ranks topics and posts for the
 * board and for search. The readers wrap their object in a small checking helper that raises an
 * error naming record and key, while lenient fields such as flags and moderation status fall back
 * to a default. Larger records are built from smaller readers: a moderation review reads a
 * moderation post, which reads a post. The ranking half works on finished records: scores feed a
 * hit list, comparators order it, and a limit cuts it. The functions keep no mutable state between
 * calls.
 */
#include "core/forum/forum_records.h"

#include "platform/http/zyv_http_client.h"
#include "platform/records/record_error.h"

#include <algorithm>

namespace zyv {

namespace {

// The readers' reading kinds over one document; each names its record in the errors it raises.
class ForumDoc {
public:
    // Holds a reference to the document, not a copy, so the document must outlive this object. The
    // readers use it as a local beside their own parameter.
    ForumDoc(const json& doc, const char* record) : m_doc(doc), m_record(QString::fromLatin1(record))
    {
        // Without this check an array or a number would look like an object with all keys absent,
        // and a record with only optional keys, such as the summary, would read as a valid empty
        // one. The key in the error is empty because the document itself is at fault.
        if (!doc.is_object())
            throw RecordError(m_record, QString(), QStringLiteral("is not an object"));
    }

    // Absent and null look the same to the callers: both come back as null. The returned reference
    // points into the document or at the static null, so it stays valid as long as the document
    // does.
    const json& raw(const char* key) const
    {
        static const json null;
        const auto it = m_doc.find(key);
        return it == m_doc.end() ? null : *it;
    }

    // Required text. An absent or null key and a value of another type fail with different
    // messages; an empty text is accepted.
    QString text(const char* key) const
    {
        const json& v = raw(key);
        if (!v.is_string())
            fail(key, v.is_null() ? "is missing" : "is not text");
        return QString::fromStdString(v.get<std::string>());
    }
    // Absent and null give none, but a number or an object still fails: optional means it may be
    // left out, not that it may be mistyped.
    std::optional<QString> optText(const char* key) const
    {
        const json& v = raw(key);
        if (v.is_null())
            return std::nullopt;
        if (!v.is_string())
            fail(key, "is not text");
        return QString::fromStdString(v.get<std::string>());
    }
    // 3.0, 3e0 and "3" are not counts.
    int64_t count(const char* key) const { return optCount(key).value_or(0); }
    // Keeps "not sent" (none) apart from a sent 0; count() folds the two into 0.
    std::optional<int64_t> optCount(const char* key) const
    {
        const json& v = raw(key);
        if (v.is_null())
            return std::nullopt;
        if (!v.is_number_integer())
            fail(key, "is not an integer");
        // The JSON library stores non-negative integers as unsigned and negative ones as signed,
        // so the value is taken out in the type it is held in.
        return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
    }
    // True for a JSON true alone. Absent, null, 1 and "true" all give false, and none of them
    // fails the record.
    bool trueFlag(const char* key) const { return raw(key).is_boolean() && raw(key).get<bool>(); }
    // The opposite default: false for a JSON false alone. Absent, null, 0 and "false" all give
    // true, so it suits fields that hold unless the server denies them.
    bool falseFlag(const char* key) const { return !(raw(key).is_boolean() && !raw(key).get<bool>()); }
    UtcTime time(const char* key) const
    {
        const json& v = raw(key);
        if (!v.is_string())
            fail(key, v.is_null() ? "is missing" : "is not text");
        const auto parsed = UtcTime::parse(QString::fromStdString(v.get<std::string>()));
        if (!parsed)
            fail(key, "is not an ISO-8601 time");
        return *parsed;
    }
    // Unlike time(), a value that does not parse becomes none instead of an error, so callers'
    // value_or fallbacks cover bad times as well as absent ones.
    std::optional<UtcTime> optTime(const char* key) const
    {
        const json& v = raw(key);
        if (v.is_null())
            return std::nullopt;
        return UtcTime::parse(jsonutil::toQString(v));
    }
    // For nested records: absent, null and non-object values fail here under the outer record's
    // name, before the nested reader runs.
    const json& object(const char* key) const
    {
        const json& v = raw(key);
        if (!v.is_object())
            fail(key, v.is_null() ? "is missing" : "is not an object");
        return v;
    }

private:
    // Throws in every case, and noreturn tells the compiler so. The callers rely on it: time()
    // dereferences its parse result right after the check.
    [[noreturn]] void fail(const char* key, const char* problem) const
    {
        throw RecordError(m_record, QString::fromLatin1(key), QString::fromLatin1(problem));
    }

    // Not owned; see the constructor.
    const json& m_doc;
    QString m_record;
};

} // namespace

QString topicTypeName(ForumTopicType type)
{
    return type == ForumTopicType::question ? QStringLiteral("question") : QStringLiteral("discussion");
}

// An exact, case-sensitive match on the wire name. The label "Question" is not the wire name and
// would give discussion.
ForumTopicType topicTypeFromName(const QString& name)
{
    return name == QLatin1String("question") ? ForumTopicType::question : ForumTopicType::discussion;
}

QString topicTypeLabel(ForumTopicType type)
{
    return type == ForumTopicType::question ? QStringLiteral("Question") : QStringLiteral("Discussion");
}

// The parameter is unnamed because the enum has a single value; a second sort order would need a
// real choice here.
QString sortQueryValue(ForumTopicSort) { return QStringLiteral("recent"); }

// The wire text of an action. moderationActionFromJson matches against these same texts, so
// changing one changes both what is sent and what is recognised. Note that remove travels as
// "delete".
QString queryValue(ForumModerationAction action)
{
    // There is no default label, so a compiler can warn when a new action is missing here.
    switch (action) {
    case ForumModerationAction::restore: return QStringLiteral("restore");
    case ForumModerationAction::remove: return QStringLiteral("delete");
    case ForumModerationAction::warn: return QStringLiteral("warn");
    case ForumModerationAction::suspend: return QStringLiteral("suspend");
    case ForumModerationAction::clearRestriction: return QStringLiteral("clear_restriction");
    }
    // Reached only by a value outside the enum's list; it gives the same fallback as reading an
    // unknown action.
    return QStringLiteral("warn");
}

namespace {

// One row ties a status to its three texts, so wire text, name and label are looked up the same
// way.
struct ModerationStatusNames {
    ModerationStatus status;
    const char* wire;
    const char* name;
    const char* label;
};

// In the order the wire texts are compared.
constexpr ModerationStatusNames kModerationStatusNames[] = {
    {ModerationStatus::hiddenByFlags, "hidden_by_flags", "hiddenByFlags", "Hidden by flags"},
    {ModerationStatus::hiddenByAdmin, "hidden_by_admin", "hiddenByAdmin", "Hidden by admin"},
    {ModerationStatus::hidden, "hidden", "hidden", "Hidden"},
    {ModerationStatus::deleted, "deleted", "deleted", "Deleted"},
    {ModerationStatus::flagged, "flagged", "flagged", "Flagged"},
    {ModerationStatus::visible, "visible", "visible", "Visible"},
};

const ModerationStatusNames& moderationNames(ModerationStatus status)
{
    for (const auto& names : kModerationStatusNames) {
        if (names.status == status)
            return names;
    }
    // Index 5 is the visible row. Adding or reordering rows means adjusting this index, or an
    // unlisted status would take another row's texts.
    return kModerationStatusNames[5];
}

} // namespace

QString moderationStatusWireText(ModerationStatus status)
{
    return QString::fromLatin1(moderationNames(status).wire);
}
QString moderationStatusName(ModerationStatus status) { return QString::fromLatin1(moderationNames(status).name); }
QString moderationStatusLabel(ModerationStatus status) { return QString::fromLatin1(moderationNames(status).label); }

ModerationStatus moderationStatusFromWire(const json& value)
{
    if (!value.is_string())
        return ModerationStatus::visible;
    const std::string text = value.get<std::string>();
    for (const auto& names : kModerationStatusNames) {
        // Whole texts are compared, so "hidden_by_flags" cannot be taken for "hidden". Case counts
        // too: "Hidden" matches no row and falls through to visible.
        if (text == names.wire)
            return names.status;
    }
    return ModerationStatus::visible;
}

// Takes the maximum instead of trusting lastActivityAt, since the server's times need not be in
// order. Created at 10:00, updated at 12:00 and last active at 11:00 gives 12:00.
UtcTime ForumTopic::freshnessAt() const
{
    UtcTime result = createdAt;
    if (updatedAt > result)
        result = updatedAt;
    if (lastActivityAt > result)
        result = lastActivityAt;
    return result;
}

// Leaves this topic as it is and returns a changed copy; the remaining fields, including the times
// that decide board order, carry over.
ForumTopic ForumTopic::copyWith(int64_t newFlagCount, ModerationStatus newStatus) const
{
    ForumTopic copy = *this;
    copy.flagCount = newFlagCount;
    copy.status = newStatus;
    return copy;
}

namespace forumwire {

// Elements of other types are skipped, not reported: ["a", 3, "b"] gives "a" and "b".
std::vector<QString> strings(const json& value)
{
    std::vector<QString> out;
    if (!value.is_array())
        return out;
    for (const auto& element : value) {
        if (element.is_string())
            out.push_back(QString::fromStdString(element.get<std::string>()));
    }
    return out;
}

// Never fails on a bad entry, it drops it: {"like": 2, "wow": 0, "sad": null} gives just like with
// 2.
ForumReactionCounts reactionCounts(const json& value)
{
    ForumReactionCounts out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        std::optional<int64_t> count;
        if (it->is_number_integer()) {
            count = it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
        } else {
            bool ok = false;
            // Null becomes an empty text, which does not read as a number, so ok stays false and
            // the entry is left without a count.
            const qlonglong parsed = (it->is_null() ? QString() : jsonutil::toQString(*it)).toLongLong(&ok);
            if (ok)
                count = parsed;
        }
        // Zero and negative counts are dropped here, so a listed reaction has at least one count
        // behind it.
        if (!key.isEmpty() && count && *count > 0)
            out.emplace_back(key, *count);
    }
    return out;
}

// Reads an action by running queryValue backwards: each action's wire text is compared with the
// value, so "delete" gives remove. Null and unknown texts give warn without an error.
ForumModerationAction moderationActionFromJson(const json& value)
{
    if (value.is_null())
        return ForumModerationAction::warn;
    const QString text = jsonutil::toQString(value);
    for (auto action : {ForumModerationAction::restore, ForumModerationAction::remove, ForumModerationAction::warn,
                        ForumModerationAction::suspend, ForumModerationAction::clearRestriction}) {
        if (queryValue(action) == text)
            return action;
    }
    return ForumModerationAction::warn;
}

ForumCategory categoryFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum category");
    ForumCategory c;
    c.id = d.text("id");
    c.title = d.text("title");
    c.description = d.optText("description").value_or(QString());
    c.topicCount = d.count("topicCount");
    return c;
}

// Parses and filters in one pass, then cuts to the limit. A missing or null "topics" is an empty
// list, while a wrong type there, or an element that is not an object, fails the whole answer, as
// does a malformed topic that gets past the category filter.
std::vector<ForumTopic> readTopicList(const QByteArray& utf8, const std::optional<QString>& categoryId)
{
    const json answer = jsonutil::parse(utf8);
    if (!answer.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    std::vector<ForumTopic> out;
    const auto it = answer.find("topics");
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw ZYVResponseFormatError("Expected a list under \"topics\".");
    // Converted once, so the loop can compare it with the raw JSON text without building a QString
    // for each topic.
    const std::string wanted = categoryId ? categoryId->toStdString() : std::string();
    for (const json& element : *it) {
        if (!element.is_object())
            throw ZYVResponseFormatError("Expected objects in \"topics\".");
        if (categoryId) {
            // Another category's topic is skipped before it is read in full.
            const auto category = element.find("categoryId");
            // Skips only when the category is a text and differs. A topic with no category, or a
            // mistyped one, goes on to topicFromJson, which raises the error. A malformed topic of
            // another category does no harm, since it is not read further.
            if (category != element.end() && category->is_string() && category->get_ref<const std::string&>() != wanted)
                continue;
        }
        ForumTopic topic = topicFromJson(element);
        // The same test on the finished record, now between QStrings, so what is kept matches the
        // caller's id in the form the caller holds it.
        if (categoryId && topic.categoryId != *categoryId)
            continue;
        out.push_back(std::move(topic));
    }
    if (categoryId && out.size() > kTopicsPerCategoryLimit) {
        // Orders just the leading 500 instead of the whole list: of 620 matching topics the 500
        // first in board order remain, sorted. With 500 or fewer this is skipped and the answer's
        // own order stays, so callers cannot count on a sorted result.
        std::partial_sort(out.begin(), out.begin() + kTopicsPerCategoryLimit, out.end(), compareForumTopicsForBoard);
        out.resize(kTopicsPerCategoryLimit);
    }
    return out;
}

// Strict about ids, title, author, counters and the creation time; lenient about type, status,
// flags and the later times.
ForumTopic topicFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum topic");
    ForumTopic t;
    t.id = d.text("id");
    t.categoryId = d.text("categoryId");
    t.title = d.text("title");
    // Read raw because a missing or mistyped topic type should give discussion, where optText
    // would fail on a number.
    const json& type = d.raw("topicType");
    t.topicType = type.is_string() ? topicTypeFromName(QString::fromStdString(type.get<std::string>()))
                                   : ForumTopicType::discussion;
    t.authorName = d.text("authorName");
    t.replyCount = d.count("replyCount");
    t.voteCount = d.count("voteCount");
    t.flagCount = d.count("flagCount");
    t.isUnread = d.trueFlag("isUnread");
    t.createdAt = d.time("createdAt");
    // The fallbacks form a chain, so the order matters: updatedAt falls back to createdAt, then
    // lastActivityAt falls back to updatedAt. With only createdAt sent, all three are equal; with
    // an update but no activity, the activity takes the update's time.
    const auto updated = d.optTime("updatedAt");
    t.updatedAt = updated.value_or(t.createdAt);
    t.lastActivityAt = d.optTime("lastActivityAt").value_or(t.updatedAt);
    t.status = moderationStatusFromWire(d.raw("status"));
    t.acceptedPostId = d.optText("acceptedPostId");
    t.linkTargets = strings(d.raw("linkTargets"));
    t.authorUserId = d.optText("authorUserId");
    t.isPinned = d.trueFlag("isPinned");
    t.pinnedAt = d.optTime("pinnedAt");
    t.pinnedByUserId = d.optText("pinnedByUserId");
    t.canEdit = d.trueFlag("canEdit");
    t.canDelete = d.trueFlag("canDelete");
    return t;
}

// Same split as for topics: ids, author, body and creation time are required, and absent counters
// become 0.
ForumPost postFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum post");
    ForumPost p;
    p.id = d.text("id");
    p.topicId = d.text("topicId");
    p.authorName = d.text("authorName");
    p.body = d.text("body");
    p.createdAt = d.time("createdAt");
    // Falling back to the creation time makes wasEdited() false for a post without a usable update
    // time.
    p.updatedAt = d.optTime("updatedAt").value_or(p.createdAt);
    p.status = moderationStatusFromWire(d.raw("status"));
    p.isUnread = d.trueFlag("isUnread");
    p.flagCount = d.count("flagCount");
    p.voteCount = d.count("voteCount");
    p.helpfulCount = d.count("helpfulCount");
    p.reportCount = d.count("reportCount");
    p.isAccepted = d.trueFlag("isAccepted");
    p.hiddenReason = d.optText("hiddenReason");
    p.parentPostId = d.optText("parentPostId");
    p.linkTargets = strings(d.raw("linkTargets"));
    p.isPinned = d.trueFlag("isPinned");
    p.pinnedAt = d.optTime("pinnedAt");
    p.pinnedByUserId = d.optText("pinnedByUserId");
    p.reactionCounts = reactionCounts(d.raw("reactionCounts"));
    // The target is a set, so an id the server repeats is kept once.
    for (const QString& id : strings(d.raw("reactedReactionIds")))
        p.reactedReactionIds.insert(id);
    p.authorUserId = d.optText("authorUserId");
    p.authorIsAdmin = d.trueFlag("authorIsAdmin");
    p.authorPostCount = d.count("authorPostCount");
    p.authorReceivedUpvotes = d.count("authorReceivedUpvotes");
    p.canEdit = d.trueFlag("canEdit");
    p.canDelete = d.trueFlag("canDelete");
    p.votedByCurrentUser = d.trueFlag("votedByCurrentUser");
    return p;
}

// Absent counters read as 0 and unreadable times as none, but a mistyped counter or revision fails
// the record.
ForumSummary summaryFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum summary");
    ForumSummary s;
    s.unreadTopicCount = d.count("unreadTopicCount");
    s.unreadReplyCount = d.count("unreadReplyCount");
    s.latestTopicAt = d.optTime("latestTopicAt");
    s.latestReplyAt = d.optTime("latestReplyAt");
    s.latestActivityAt = d.optTime("latestActivityAt");
    s.revision = d.optText("revision");
    return s;
}

// User, status and revision stay none when not sent; the two flags need a JSON true to be set.
ForumChanges changesFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum changes");
    ForumChanges c;
    c.userId = d.optText("userId");
    c.discussStatus = d.optText("discussStatus");
    c.hasNewTopics = d.trueFlag("hasNewTopics");
    c.hasNewReplies = d.trueFlag("hasNewReplies");
    c.revision = d.optText("revision");
    // Not kept, but a mistyped counter fails the document.
    (void)d.optCount("unreadTopicCount");
    (void)d.optCount("unreadReplyCount");
    return c;
}

ForumSearchHit searchHitFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum search hit");
    ForumSearchHit h;
    h.topic = topicFromJson(d.object("topic"));
    // Tested for null first because object() fails on null, and a hit without a post is a valid
    // hit on the topic itself. A post of any other non-object type still fails.
    if (!d.raw("post").is_null())
        h.post = postFromJson(d.object("post"));
    h.categoryTitle = d.optText("categoryTitle").value_or(QString());
    h.score = d.count("score");
    return h;
}

ForumReactionType reactionTypeFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum reaction type");
    ForumReactionType r;
    r.id = d.text("id");
    // Label and icon key fall back to the id when absent or null; an empty text that was sent is
    // kept.
    r.label = d.optText("label").value_or(r.id);
    r.iconKey = d.optText("iconKey").value_or(r.id);
    r.sortOrder = d.count("sortOrder");
    // Active unless the server sends false, so a reply without the key leaves the reaction usable.
    r.isActive = d.falseFlag("isActive");
    return r;
}

// Counters are read as optional, so one that was not sent stays none instead of showing as 0. The
// user id and update time are required.
ForumReputation reputationFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum reputation");
    ForumReputation r;
    r.userId = d.text("userId");
    r.score = d.optCount("score");
    r.receivedUpvotes = d.optCount("receivedUpvotes");
    r.receivedReplies = d.optCount("receivedReplies");
    r.helpfulPosts = d.optCount("helpfulPosts");
    r.badges = strings(d.raw("badges"));
    r.updatedAt = d.time("updatedAt");
    return r;
}

// Anything but an object means no reputation was sent. An object is read in full, so a malformed
// one fails the surrounding record too.
std::optional<ForumReputation> maybeReputation(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return reputationFromJson(value);
}

// The target's type and id are read only to require them; the results are discarded. A missing one
// fails the answer although nothing of it is kept.
ForumVoteResult voteFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum vote");
    (void)d.text("targetType");
    (void)d.text("targetId");
    ForumVoteResult v;
    v.voteCount = d.count("voteCount");
    // An answer without this key counts as voted; only a JSON false says the vote was taken back.
    v.votedByCurrentUser = d.falseFlag("votedByCurrentUser");
    v.helpfulCount = d.optCount("helpfulCount");
    v.reputation = maybeReputation(d.raw("reputation"));
    return v;
}

ForumReactionResult reactionFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum reaction");
    (void)d.text("targetType");
    (void)d.text("targetId");
    ForumReactionResult r;
    r.reactionId = d.text("reactionId");
    r.reactionCount = d.count("reactionCount");
    // Here the default is the other way round from the vote: without a JSON true the reaction
    // counts as not set.
    r.reactedByCurrentUser = d.trueFlag("reactedByCurrentUser");
    return r;
}

// Keeps the target's type and id, which the vote and reaction readers only check. A missing
// flaggedByCurrentUser counts as flagged.
ForumFlagResult flagFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum flag");
    ForumFlagResult f;
    f.targetType = d.text("targetType");
    f.targetId = d.text("targetId");
    f.flagCount = d.count("flagCount");
    f.status = moderationStatusFromWire(d.raw("status"));
    f.hiddenReason = d.optText("hiddenReason");
    f.flaggedByCurrentUser = d.falseFlag("flaggedByCurrentUser");
    return f;
}

// readPostCount stays none when not sent, so callers can tell that from 0 posts read.
ForumReadMarkResult readMarkFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum read mark");
    ForumReadMarkResult r;
    r.topicId = d.text("topicId");
    r.readAt = d.time("readAt");
    r.readPostCount = d.optCount("readPostCount");
    return r;
}

// The post's keys and the moderation keys sit side by side in one object, so the same document is
// read twice. An error in a post key, or a document that is not an object, is reported as "forum
// post"; one in the added keys as "forum moderation post".
ForumModerationPost moderationPostFromJson(const json& doc)
{
    ForumModerationPost m;
    m.post = postFromJson(doc);
    const ForumDoc d(doc, "forum moderation post");
    m.openReportCount = d.count("openReportCount");
    // An author without a sent status counts as "clear", the same default as the record's.
    m.authorDiscussStatus = d.optText("authorDiscussStatus").value_or(QStringLiteral("clear"));
    m.authorReportCount = d.count("authorReportCount");
    return m;
}

// Reads one flat object twice, as the moderation post does. The author's status and report count
// are not kept, but a mistyped one still fails the document.
ForumModerationTopic moderationTopicFromJson(const json& doc)
{
    ForumModerationTopic m;
    m.topic = topicFromJson(doc);
    const ForumDoc d(doc, "forum moderation topic");
    m.openReportCount = d.count("openReportCount");
    (void)d.optText("authorDiscussStatus");
    (void)d.optCount("authorReportCount");
    return m;
}

// Here the post is nested under its own key, not flat. An unknown action reads as warn, but the
// audit id is required.
ForumModerationReviewResult moderationReviewFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum moderation review");
    ForumModerationReviewResult r;
    r.post = moderationPostFromJson(d.object("post"));
    r.action = moderationActionFromJson(d.raw("action"));
    r.auditId = d.text("auditId");
    r.targetUserRestricted = d.trueFlag("targetUserRestricted");
    return r;
}

// The topic counterpart, with the same record name in its errors; the key "topic" or "post" tells
// the two apart.
ForumModerationTopicReviewResult moderationTopicReviewFromJson(const json& doc)
{
    const ForumDoc d(doc, "forum moderation review");
    ForumModerationTopicReviewResult r;
    r.topic = moderationTopicFromJson(d.object("topic"));
    r.action = moderationActionFromJson(d.raw("action"));
    r.auditId = d.text("auditId");
    r.targetUserRestricted = d.trueFlag("targetUserRestricted");
    return r;
}

} // namespace forumwire

std::optional<UtcTime> latestDate(const std::optional<UtcTime>& a, const std::optional<UtcTime>& b)
{
    // A tie keeps a. When a is none the result is b, which may itself be none, so two empties give
    // none.
    if (a && !(b && *b > *a))
        return a;
    return b;
}

// A strict ordering, as the sort algorithms require: equal keys must return false in both
// directions. Each step decides only when its keys differ, and otherwise passes on to the next.
bool compareForumTopicsForBoard(const ForumTopic& a, const ForumTopic& b)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    if (a.isPinned) {
        // A pinned topic without a pin time is placed by its freshness. Equal pin times fall
        // through to freshness and title.
        const UtcTime pinA = a.pinnedAt.value_or(a.freshnessAt());
        const UtcTime pinB = b.pinnedAt.value_or(b.freshnessAt());
        if (pinA != pinB)
            return pinA > pinB;
    }
    const UtcTime freshA = a.freshnessAt();
    const UtcTime freshB = b.freshnessAt();
    if (freshA != freshB)
        return freshA > freshB;
    // Case is ignored, so "apple" and "Apple" tie, and their order is left to the sort that is
    // used.
    return a.title.toLower() < b.title.toLower();
}

std::vector<ForumTopic> sortTopicsForBoard(std::vector<ForumTopic> topics)
{
    // Stable, so topics that tie on all keys keep their incoming order and the board does not
    // shuffle between refreshes of the same list.
    std::stable_sort(topics.begin(), topics.end(), compareForumTopicsForBoard);
    return topics;
}

int64_t scoreTextForSearch(const QString& text, const QString& query, int64_t points)
{
    // An empty query is contained in every text and would otherwise earn full points everywhere.
    if (query.isEmpty())
        return 0;
    // Only the text is lower-cased here. A query with capitals would never match, so callers must
    // lower it first. Points are given once, however often the query occurs.
    return text.toLower().contains(query) ? points : 0;
}

namespace {

// Each matching link adds 36 with no cap: four of them give 144, more than a title match at 120.
int64_t forumLinkScore(const std::vector<QString>& links, const QString& query)
{
    int64_t score = 0;
    for (const QString& link : links)
        score += scoreTextForSearch(link, query, 36);
    return score;
}

} // namespace

// Adds up independent matches. For "question", a topic of type question titled "Question about
// pins" gets 120 + 18 = 138 if its author and links do not match.
int64_t scoreTopicForSearch(const ForumTopic& topic, const QString& query)
{
    return scoreTextForSearch(topic.title, query, 120) + scoreTextForSearch(topic.authorName, query, 28) +
           scoreTextForSearch(topicTypeLabel(topic.topicType), query, 18) + forumLinkScore(topic.linkTargets, query);
}

int64_t scorePostForSearch(const ForumPost& post, const ForumTopic& topic, const QString& query)
{
    return scorePostTextForSearch(scoreTopicForSearch(topic, query), post.body, post.authorName, post.linkTargets,
                                  query);
}

int64_t scorePostTextForSearch(int64_t topicScore, const QString& body, const QString& authorName,
                               const std::vector<QString>& linkTargets, const QString& query)
{
    // A third of the topic's score carries over, by integer division. A topic scoring 148 (title
    // and author) gives 49, and a match in the body makes it 139. The smallest topic match, 18,
    // still gives 6, so replies in a matching topic are hits even when their own text does not
    // match.
    return topicScore / 3 + scoreTextForSearch(body, query, 90) + scoreTextForSearch(authorName, query, 28) +
           forumLinkScore(linkTargets, query);
}

bool compareForumSearchHits(const ForumSearchHit& a, const ForumSearchHit& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    // A hit on a post is judged by the post's votes and time, a hit on a topic by the topic's, so
    // both kinds mix in one list. Note the differing times below: creation for a post, last
    // activity for a topic.
    const int64_t votesA = a.post ? a.post->voteCount : a.topic.voteCount;
    const int64_t votesB = b.post ? b.post->voteCount : b.topic.voteCount;
    if (votesA != votesB)
        return votesA > votesB;
    const UtcTime timeA = a.post ? a.post->createdAt : a.topic.lastActivityAt;
    const UtcTime timeB = b.post ? b.post->createdAt : b.topic.lastActivityAt;
    return timeA > timeB;
}

std::vector<ForumSearchHit> bestSearchHits(std::vector<ForumSearchHit> hits, size_t limit)
{
    // Stable, so full ties keep the order in which the hits were collected; the cut comes after
    // sorting so that it drops the lowest.
    std::stable_sort(hits.begin(), hits.end(), compareForumSearchHits);
    if (hits.size() > limit)
        hits.resize(limit);
    return hits;
}

// Collects hits topic by topic, then hands them to bestSearchHits. categoryTitle is called for
// each topic, scoring or not, while postsOf is called only when replies are included, so only then
// must it be set.
std::vector<ForumSearchHit> searchForumTopics(const std::vector<ForumTopic>& topics, const ForumSearchSource& source,
                                              const QString& query, bool includeReplies)
{
    const QString needle = query.trimmed().toLower();
    std::vector<ForumSearchHit> hits;
    if (needle.isEmpty())
        return hits;
    for (const ForumTopic& topic : topics) {
        const QString title = source.categoryTitle(topic.categoryId);
        if (const int64_t score = scoreTopicForSearch(topic, needle); score > 0)
            hits.push_back({topic, std::nullopt, title, score});
        if (!includeReplies)
            continue;
        // The returned vector lives for the whole loop and belongs to it, so a post can be moved
        // into its hit. It must be scored before that, as the move empties it.
        for (ForumPost& post : source.postsOf(topic.id)) {
            if (const int64_t score = scorePostForSearch(post, topic, needle); score > 0)
                hits.push_back({topic, std::move(post), title, score});
        }
    }
    return bestSearchHits(std::move(hits));
}

std::optional<UtcTime> latestFreshness(const std::vector<ForumTopic>& topics)
{
    // Starts as none, which latestDate treats as older than any time, so the first topic's
    // freshness always replaces it.
    std::optional<UtcTime> latest;
    for (const ForumTopic& topic : topics)
        latest = latestDate(latest, topic.freshnessAt());
    return latest;
}

std::optional<QString> revisionOf(const std::optional<UtcTime>& time)
{
    if (!time)
        return std::nullopt;
    return time->toIso();
}

} // namespace zyv
