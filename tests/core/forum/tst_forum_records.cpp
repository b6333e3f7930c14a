/*
 * Pins down how forum JSON becomes records and how topics and search hits are ranked. Reading
 * tests build a small document, change or add a key, and check either the resulting field or
 * whether the reader refused the input, which outcome() turns into a text that data rows can name.
 * Together they show where a reader is strict and throws RecordError and where it falls back to a
 * default. Ranking tests fill the records by hand, so that score and order depend on nothing but
 * the fields set there.
 */
#include "core/forum/forum_records.h"
#include "platform/records/record_error.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace tst_forum_records {

namespace {

// Counts, topic type, status and the later times are left out, so a test sees the reader's
// fallback for them unless it adds the key itself.
json topicDoc() { return json::parse(R"({"id":"t1","categoryId":"bible_language","title":"Root","authorName":"Ana",
    "createdAt":"2026-06-01T10:00:00Z"})"); }
json postDoc() { return json::parse(R"({"id":"p1","topicId":"t1","authorName":"Ana","body":"Hi",
    "createdAt":"2026-06-01T10:00:00Z"})"); }

// The parse result is dereferenced unchecked, so pass only literals that are valid ISO times.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// "ok" when the reader takes the document, "error" when it refuses it.
template <typename Reader>
QString outcome(Reader reader, const json& doc)
{
    // Other exception types are let through and fail the test, so a crash in the JSON library
    // cannot pass for an orderly refusal.
    try {
        reader(doc);
        return QStringLiteral("ok");
    } catch (const RecordError&) {
        return QStringLiteral("error");
    }
}

// The id doubles as the title, so a tie broken by title can be read from the ids. One time fills
// all three date fields, which leaves pinning as the only other thing that can affect the order. A
// topic may be pinned without a pin time.
ForumTopic boardTopic(const char* id, const char* fresh, bool pinned = false, const char* pinnedAt = nullptr)
{
    ForumTopic t;
    t.id = QString::fromLatin1(id);
    t.title = QString::fromLatin1(id);
    t.createdAt = at(fresh);
    t.updatedAt = t.createdAt;
    t.lastActivityAt = t.createdAt;
    t.isPinned = pinned;
    if (pinnedAt)
        t.pinnedAt = at(pinnedAt);
    return t;
}

} // namespace

class TestForumRecords : public QObject {
    Q_OBJECT
private slots:
    void topicReadingKinds_data();
    void topicReadingKinds();
    void topicTimesFallBack();
    void enumerationsFallBack();
    void resultFlagDefaults();
    void reactionCounts();
    void linkTargets();
    void nestedHitObjects();
    void boardOrder_data();
    void boardOrder();
    void searchScores();
    void hitOrder();
    void latestDateFold();
};

// In the row names "!" marks a required field and "?" an optional one. Null is refused for the
// first and accepted for the second, but a value of the wrong kind, such as a number for a text,
// is refused for both.
void TestForumRecords::topicReadingKinds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");   // JSON text; empty removes the key
    QTest::addColumn<QString>("expected");
    QTest::newRow("count integer") << "voteCount" << "3" << "ok";
    QTest::newRow("count null is 0") << "voteCount" << "null" << "ok";
    QTest::newRow("count as text") << "voteCount" << "\"3\"" << "error";
    // 3.0 and 3e0 are whole in value, but the JSON parser stores them as floating point, and a
    // count takes only integers.
    QTest::newRow("count with fraction") << "voteCount" << "3.0" << "error";
    QTest::newRow("count with exponent") << "voteCount" << "3e0" << "error";
    QTest::newRow("text! missing") << "title" << "" << "error";
    QTest::newRow("text! null") << "title" << "null" << "error";
    QTest::newRow("text! number") << "title" << "7" << "error";
    QTest::newRow("text? number") << "acceptedPostId" << "7" << "error";
    QTest::newRow("text? null") << "acceptedPostId" << "null" << "ok";
    QTest::newRow("time! unparsable") << "createdAt" << "\"yesterday\"" << "error";
    QTest::newRow("time! number") << "createdAt" << "20260601" << "error";
    // An optional time that cannot be parsed is dropped, while the same fault in createdAt refuses
    // the document.
    QTest::newRow("time? unparsable is none") << "pinnedAt" << "\"soon\"" << "ok";
    // The list of texts is the lenient case: an object in its place is accepted and not reported.
    QTest::newRow("texts of another kind") << "linkTargets" << "{}" << "ok";
}

void TestForumRecords::topicReadingKinds()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    json doc = topicDoc();
    if (value.isEmpty())
        doc.erase(key.toStdString());
    else
        doc[key.toStdString()] = json::parse(value.toStdString());
    QCOMPARE(outcome(forumwire::topicFromJson, doc), expected);
    // The post reader takes the same kinds.
    json post = postDoc();
    // The value is taken from the changed topic document, so both readers are judged on the same
    // JSON.
    if (key == QLatin1String("voteCount") || key == QLatin1String("createdAt")) {
        post[key.toStdString()] = doc.contains(key.toStdString()) ? doc[key.toStdString()] : json();
        QCOMPARE(outcome(forumwire::postFromJson, post), expected);
    }
}

// The times fall back in a chain: lastActivityAt to updatedAt, and updatedAt to createdAt. With
// createdAt on 1 June and updatedAt on 2 June, a missing lastActivityAt becomes 2 June.
void TestForumRecords::topicTimesFallBack()
{
    const ForumTopic bare = forumwire::topicFromJson(topicDoc());
    QCOMPARE(bare.updatedAt, bare.createdAt);
    QCOMPARE(bare.lastActivityAt, bare.createdAt);
    QCOMPARE(bare.freshnessAt(), bare.createdAt);
    QCOMPARE(bare.voteCount, 0);

    json doc = topicDoc();
    doc["updatedAt"] = "2026-06-02T10:00:00Z";
    const ForumTopic edited = forumwire::topicFromJson(doc);
    QCOMPARE(edited.lastActivityAt, at("2026-06-02T10:00:00Z"));
    QCOMPARE(edited.freshnessAt(), at("2026-06-02T10:00:00Z"));

    // A text without a zone is local time.
    doc["createdAt"] = "2026-06-01T10:00:00";
    // The expected time is built from local time too, so the check holds in whatever time zone the
    // machine is set to.
    const QDateTime local(QDate(2026, 6, 1), QTime(10, 0), Qt::LocalTime);
    QCOMPARE(forumwire::topicFromJson(doc).createdAt, UtcTime::fromDateTime(local));
}

void TestForumRecords::enumerationsFallBack()
{
    json doc = topicDoc();
    // Wire names must match exactly. "QUESTION" differs in case and becomes discussion, and below,
    // the camel case "hiddenByFlags" becomes visible, although "hidden_by_flags" is known.
    doc["topicType"] = "QUESTION";
    doc["status"] = "hidden_by_flags";
    ForumTopic t = forumwire::topicFromJson(doc);
    QCOMPARE(t.topicType, ForumTopicType::discussion);
    QCOMPARE(t.status, ModerationStatus::hiddenByFlags);
    doc["topicType"] = "question";
    doc["status"] = "hiddenByFlags";
    t = forumwire::topicFromJson(doc);
    QCOMPARE(t.topicType, ForumTopicType::question);
    QCOMPARE(t.status, ModerationStatus::visible);
    // A value that is not a text also falls back here and does not throw.
    QCOMPARE(moderationStatusFromWire(json(3)), ModerationStatus::visible);
    QCOMPARE(moderationStatusLabel(ModerationStatus::hiddenByAdmin), QStringLiteral("Hidden by admin"));
    QCOMPARE(forumwire::moderationActionFromJson(json("clear_restriction")), ForumModerationAction::clearRestriction);
    // The wire word is a reserved word in C++, so the enumerator has another name. Keep the two
    // apart when adding actions.
    QCOMPARE(forumwire::moderationActionFromJson(json("delete")), ForumModerationAction::remove);
    QCOMPARE(forumwire::moderationActionFromJson(json()), ForumModerationAction::warn);
    QCOMPARE(queryValue(ForumModerationAction::clearRestriction), QStringLiteral("clear_restriction"));
}

void TestForumRecords::resultFlagDefaults()
{
    const json target = json::parse(R"({"targetType":"post","targetId":"p1"})");
    // A missing flag does not mean the same everywhere: votes and flags default to true, reactions
    // to false.
    QVERIFY(forumwire::voteFromJson(target).votedByCurrentUser);
    // A missing count stays empty instead of 0, so a caller can tell "not sent" from "none".
    QVERIFY(!forumwire::voteFromJson(target).helpfulCount);
    QVERIFY(forumwire::flagFromJson(target).flaggedByCurrentUser);
    json reaction = target;
    reaction["reactionId"] = "heart";
    QVERIFY(!forumwire::reactionFromJson(reaction).reactedByCurrentUser);
    QCOMPARE(outcome(forumwire::voteFromJson, json::parse(R"({"targetType":"post"})")), QStringLiteral("error"));

    // With nothing but an id, the label and the icon key both take the id, and the type counts as
    // active.
    const ForumReactionType type = forumwire::reactionTypeFromJson(json::parse(R"({"id":"fire"})"));
    QCOMPARE(type.label, QStringLiteral("fire"));
    QCOMPARE(type.iconKey, QStringLiteral("fire"));
    QVERIFY(type.isActive);

    // Change documents validate counters they do not keep.
    QCOMPARE(outcome(forumwire::changesFromJson, json::parse(R"({"unreadTopicCount":"2"})")), QStringLiteral("error"));
    QVERIFY(forumwire::changesFromJson(json::parse(R"({"hasNewTopics":true})")).hasNewTopics);
}

void TestForumRecords::reactionCounts()
{
    // Entries are judged one at a time. The text "3" is accepted as a number here, unlike in
    // voteCount. An empty name, a zero, a text that is no number and a null are each dropped, so
    // two of six entries remain and nothing throws.
    const auto counts = forumwire::reactionCounts(
        json::parse(R"({"heart":2,"fire":"3","":5,"sad":0,"nerd":"many","smile":null})"));
    const ForumReactionCounts expected{{QStringLiteral("heart"), 2}, {QStringLiteral("fire"), 3}};
    QCOMPARE(counts, expected);
    QVERIFY(forumwire::reactionCounts(json::array()).empty());
}

void TestForumRecords::linkTargets()
{
    json doc = topicDoc();
    // Elements that are not texts are dropped and the rest kept. A bare text in place of the array
    // is not wrapped into a list of one; it gives an empty list.
    doc["linkTargets"] = json::parse(R"(["zyv://verse/GEN/1/1", 7, null])");
    QCOMPARE(forumwire::topicFromJson(doc).linkTargets, std::vector<QString>{QStringLiteral("zyv://verse/GEN/1/1")});
    doc["linkTargets"] = "zyv://verse/GEN/1/1";
    QVERIFY(forumwire::topicFromJson(doc).linkTargets.empty());
}

void TestForumRecords::nestedHitObjects()
{
    json hit = json::object();
    hit["topic"] = topicDoc();
    // Null means the hit has no post. A text in the same place is refused, since it is neither an
    // object nor absent.
    hit["post"] = nullptr;
    hit["score"] = 40;
    QVERIFY(!forumwire::searchHitFromJson(hit).post);
    hit["post"] = postDoc();
    QCOMPARE(forumwire::searchHitFromJson(hit).post->id, QStringLiteral("p1"));
    hit["post"] = "p1";
    QCOMPARE(outcome(forumwire::searchHitFromJson, hit), QStringLiteral("error"));
    // Removed first, because the bad post would cause the same error and hide whether the topic is
    // checked.
    hit.erase("post");
    hit["topic"] = json::array();
    QCOMPARE(outcome(forumwire::searchHitFromJson, hit), QStringLiteral("error"));

    json review = json::parse(R"({"auditId":"a1","action":"suspend"})");
    review["post"] = postDoc();
    review["post"]["openReportCount"] = 2;
    const auto result = forumwire::moderationReviewFromJson(review);
    QCOMPARE(result.action, ForumModerationAction::suspend);
    QCOMPARE(result.post.openReportCount, 2);
    // Not in the document, so this is the reader's default.
    QCOMPARE(result.post.authorDiscussStatus, QStringLiteral("clear"));
}

// Each row lists its topics in the reverse of the expected order, so a sort that did nothing would
// fail all of them.
void TestForumRecords::boardOrder_data()
{
    QTest::addColumn<std::vector<ForumTopic>>("topics");
    QTest::addColumn<QString>("order");
    QTest::newRow("pinned without times by freshness")
        << std::vector<ForumTopic>{boardTopic("a", "2026-06-01T00:00:00Z", true),
                                   boardTopic("b", "2026-06-03T00:00:00Z", true)}
        << "b a";
    // Being pinned outranks freshness, even with more than six years between the two topics.
    QTest::newRow("an old pin before newer activity")
        << std::vector<ForumTopic>{boardTopic("new", "2026-06-09T00:00:00Z"),
                                   boardTopic("old", "2020-01-01T00:00:00Z", true, "2020-01-01T00:00:00Z")}
        << "old new";
    // Among pinned topics the pin time decides before freshness: a has the newer activity, but b
    // was pinned later.
    QTest::newRow("later pin first")
        << std::vector<ForumTopic>{boardTopic("a", "2026-06-09T00:00:00Z", true, "2026-01-01T00:00:00Z"),
                                   boardTopic("b", "2026-06-01T00:00:00Z", true, "2026-02-01T00:00:00Z")}
        << "b a";
    QTest::newRow("equal freshness by title")
        << std::vector<ForumTopic>{boardTopic("b", "2026-06-01T00:00:00Z"), boardTopic("A", "2026-06-01T00:00:00Z")}
        << "A b";
}

void TestForumRecords::boardOrder()
{
    QFETCH(std::vector<ForumTopic>, topics);
    QFETCH(QString, order);
    QStringList ids;
    for (const auto& t : sortTopicsForBoard(topics))
        ids << t.id;
    QCOMPARE(ids.join(QLatin1Char(' ')), order);
}

void TestForumRecords::searchScores()
{
    ForumTopic topic;
    topic.title = QStringLiteral("How should we think about the root in Genesis 1:1?");
    topic.authorName = QStringLiteral("System");
    topic.topicType = ForumTopicType::question;
    topic.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://strongs/H7225")};
    ForumPost reply;
    reply.body = QStringLiteral("Replies will sync.");
    reply.authorName = QStringLiteral("System");
    QCOMPARE(scoreTopicForSearch(topic, QStringLiteral("root")), 120);
    // The reply's own text does not contain the word. The 40 is the topic's share: its score of
    // 120 divided by 3.
    QCOMPARE(scorePostForSearch(reply, topic, QStringLiteral("root")), 40);
    // The word is not in the title; it matches through the topic type.
    QCOMPARE(scoreTopicForSearch(topic, QStringLiteral("question")), 18);
    QCOMPARE(scoreTopicForSearch(topic, QStringLiteral("zyv://")), 72);
    QCOMPARE(scorePostForSearch(reply, topic, QStringLiteral("system")), 37);   // 28 + 28 / 3
    // Each text contains the empty text, so an empty query needs its own rule to score 0.
    QCOMPARE(scoreTopicForSearch(topic, QString()), 0);
}

void TestForumRecords::hitOrder()
{
    ForumTopic topic;
    topic.voteCount = 5;
    topic.lastActivityAt = at("2026-06-01T00:00:00Z");
    ForumPost post;
    post.voteCount = 3;
    post.createdAt = at("2026-06-05T00:00:00Z");
    // Both hits score 40, so votes decide: the topic's 5 beat the post's 3 although the post is
    // newer. A hit with a post is ranked by the post's votes and time, not by those of its topic.
    const ForumSearchHit topicHit{topic, std::nullopt, QString(), 40};
    const ForumSearchHit postHit{topic, post, QString(), 40};
    QVERIFY(compareForumSearchHits(topicHit, postHit));
    // Tried both ways round, because a sort needs a strict order in which two hits cannot each
    // come before the other.
    QVERIFY(!compareForumSearchHits(postHit, topicHit));
    ForumPost newer = post;
    newer.voteCount = 5;
    const ForumSearchHit newerHit{topic, newer, QString(), 40};
    QVERIFY(compareForumSearchHits(newerHit, topicHit));   // equal votes: the newer time first
    // Five more than the cap, so the result shows the list being cut to 40.
    std::vector<ForumSearchHit> many(45, topicHit);
    QCOMPARE(bestSearchHits(many).size(), size_t(40));
}

void TestForumRecords::latestDateFold()
{
    // Two missing dates give no date, and so does an empty list, so check the result before
    // dereferencing it.
    QVERIFY(!latestDate(std::nullopt, std::nullopt));
    QVERIFY(!latestFreshness({}));
    const UtcTime a = at("2026-06-01T00:00:00Z");
    const UtcTime b = at("2026-06-02T00:00:00Z");
    QCOMPARE(*latestDate(a, b), b);
    // The arguments are swapped to show that the later date wins from either side.
    QCOMPARE(*latestDate(b, a), b);
    // The revision is always written with milliseconds, even though the parsed text had none, so
    // equal times give equal texts.
    QCOMPARE(*revisionOf(b), QStringLiteral("2026-06-02T00:00:00.000Z"));
}

ZYV_TEST_MAIN(TestForumRecords)
} // namespace tst_forum_records
#include "tst_forum_records.moc"
