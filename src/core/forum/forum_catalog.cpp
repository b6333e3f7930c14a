/*
 * Builds the built-in forum content once and hands it out by reference, with two lookups that
 * return filtered copies. The records refer to each other by plain id text and carry counts typed
 * in by hand, and nothing here checks either. An edit to a topic or post therefore has to be
 * carried through to the records that point at it. Each list is made on the first call that asks
 * for it and is not changed afterwards.
 */
#include "core/forum/forum_catalog.h"

#include <algorithm>
#include <iterator>

namespace zyv {

namespace {

// Dereferences the parse result without a check, so it may only be given literals that are known
// to parse.
UtcTime catalogTime(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// The root topic's figures are derived by hand from the posts below: of its two posts one is the
// reply, so replyCount is 1, and their votes of 1 and 1 make voteCount 2. Its last activity is the
// time of post-002, 13:00, and acceptedPostId names that same post, which carries isAccepted.
std::vector<ForumTopic> makeCatalogTopics()
{
    ForumTopic root;
    root.id = QStringLiteral("genesis-1-1-root");
    root.categoryId = QStringLiteral("bible_language");
    root.title = QStringLiteral("How should we think about the root in Genesis 1:1?");
    root.topicType = ForumTopicType::question;
    root.authorName = QStringLiteral("System");
    root.replyCount = 1;
    root.voteCount = 2;
    root.createdAt = catalogTime("2026-06-01T00:00:00Z");
    root.updatedAt = root.createdAt;
    root.lastActivityAt = catalogTime("2026-06-01T13:00:00Z");
    root.acceptedPostId = QStringLiteral("post-002");
    root.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://strongs/H7225")};

    // No catalog post names this topic, so postsForTopic returns an empty list for it and its last
    // activity stays at its creation time.
    ForumTopic week;
    week.id = QStringLiteral("lesson-week-01");
    week.categoryId = QStringLiteral("bible_language");
    week.title = QStringLiteral("Questions from Hebrew Intro week 1");
    week.topicType = ForumTopicType::question;
    week.authorName = QStringLiteral("System");
    week.createdAt = catalogTime("2026-06-02T00:00:00Z");
    week.updatedAt = week.createdAt;
    week.lastActivityAt = week.createdAt;
    week.linkTargets = {QStringLiteral("zyv://lesson/biblical-hebrew/week-01")};
    return {root, week};
}

std::vector<ForumPost> makeCatalogPosts()
{
    ForumPost first;
    first.id = QStringLiteral("post-001");
    first.topicId = QStringLiteral("genesis-1-1-root");
    first.authorName = QStringLiteral("System");
    first.body = QStringLiteral("This placeholder post demonstrates Bible and Strong links inside a topic.");
    first.createdAt = catalogTime("2026-06-01T12:00:00Z");
    first.updatedAt = first.createdAt;
    first.voteCount = 1;
    first.helpfulCount = 1;
    first.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};

    ForumPost second;
    second.id = QStringLiteral("post-002");
    second.topicId = QStringLiteral("genesis-1-1-root");
    second.authorName = QStringLiteral("System");
    second.body = QStringLiteral("Replies will eventually sync with the DUV forum API.");
    second.createdAt = catalogTime("2026-06-01T13:00:00Z");
    second.updatedAt = second.createdAt;
    second.voteCount = 1;
    second.isAccepted = true;
    // The parent has to be a post of the same topic; here it is the opening post.
    second.parentPostId = QStringLiteral("post-001");
    return {first, second};
}

std::vector<ForumReactionType> makeCatalogReactionTypes()
{
    const std::pair<const char*, const char*> rows[] = {
        {"heart", "Heart"}, {"smile", "Smile"},          {"laugh", "Laugh"},     {"sad-tear-face", "Sad"},
        {"fire", "Fire"},   {"prayer-hands", "Prayer"}, {"curious", "Curious"}, {"nerd", "Nerd"},
        {"silly-face", "Silly"},
    };
    std::vector<ForumReactionType> out;
    int64_t order = 0;
    // The order number is raised before use, so heart gets 1 and silly-face, the last row, gets 9.
    // Moving a row changes its number. The id text fills both the first and the third member.
    for (const auto& [id, label] : rows)
        out.push_back({QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(id), ++order, true});
    return out;
}

// The entries that match, in catalog order.
template <typename T, typename Match>
std::vector<T> catalogWhere(const std::vector<T>& all, Match match)
{
    std::vector<T> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), match);
    return out;
}

} // namespace

const std::vector<ForumCategory>& ForumCatalog::categories()
{
    // The last number is the topic count, kept by hand: both catalog topics are in bible_language,
    // hence 2, 0 and 0.
    static const std::vector<ForumCategory> list = {
        {QStringLiteral("bible_language"), QStringLiteral("Bible & Language"),
         QStringLiteral("Scripture, Hebrew, Greek, Aramaic, and study questions."), 2},
        {QStringLiteral("community"), QStringLiteral("Community"),
         QStringLiteral("Member introductions, encouragement, and app community."), 0},
        {QStringLiteral("technical"), QStringLiteral("Support"),
         QStringLiteral("Bug reports, device issues, and support questions."), 0},
    };
    return list;
}

const std::vector<ForumTopic>& ForumCatalog::topics()
{
    // A function-local static is initialised once, even when threads race to the first call, and
    // the returned reference stays valid until the program's static objects are destroyed.
    static const std::vector<ForumTopic> list = makeCatalogTopics();
    return list;
}

const std::vector<ForumPost>& ForumCatalog::posts()
{
    static const std::vector<ForumPost> list = makeCatalogPosts();
    return list;
}

const std::vector<ForumReactionType>& ForumCatalog::reactionTypes()
{
    static const std::vector<ForumReactionType> list = makeCatalogReactionTypes();
    return list;
}

// An unknown category gives an empty list, not an error. The topics are copies, so a caller may
// change them without touching the shared list.
std::vector<ForumTopic> ForumCatalog::topicsForCategory(const QString& categoryId)
{
    return catalogWhere(topics(), [&](const ForumTopic& t) { return t.categoryId == categoryId; });
}

std::vector<ForumPost> ForumCatalog::postsForTopic(const QString& topicId)
{
    return catalogWhere(posts(), [&](const ForumPost& p) { return p.topicId == topicId; });
}

} // namespace zyv
