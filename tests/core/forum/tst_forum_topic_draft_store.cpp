/*
 * Tests a SQLite-backed store that keeps one current topic draft and a table of saved ones. The
 * tests mostly write and read through the store; where a case needs a row with odd or unreadable
 * columns, they insert it with SQL into the same database. Saving a draft to the saved table also
 * makes it the current draft, so several tests check both after a single call. Every case works on
 * the home, database and store that init builds for it, and expects no drafts at the start.
 */
#include "core/forum/forum_topic_draft_store.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace tst_forum_topic_draft_store {

namespace {

// The argument must parse, because the result is dereferenced without a check. That is why
// brokenRowsAreLeftOut writes its unreadable times as raw SQL text.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// Assigns neither draftId nor savedAt, so a test sets them itself or sees what the store puts
// there.
ForumTopicLocalDraft draft(const char* title, const char* updated = "2026-06-01T10:00:00Z")
{
    ForumTopicLocalDraft d;
    d.categoryId = QStringLiteral("community");
    d.title = QString::fromLatin1(title);
    // The blanks at both ends make the round trip fail if the body is trimmed on the way in or
    // out.
    d.body = QStringLiteral("  a body as typed ");
    d.topicType = ForumTopicType::question;
    d.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://strongs/H7225")};
    d.sourceAppLink = QStringLiteral("zyv://strongs/H7225");
    d.updatedAt = at(updated);
    return d;
}

// Keeps the order of the input, so one comparison checks both which drafts are listed and how they
// are sorted.
QStringList titlesOf(const std::vector<ForumTopicLocalDraft>& drafts)
{
    QStringList out;
    for (const auto& d : drafts)
        out << d.title;
    return out;
}

} // namespace

class TestForumTopicDraftStore : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before, and cleanup after, each test function and each row of a
    // data-driven one, so rows cannot see each other's drafts.
    void init();
    void cleanup();
    void currentDraftRoundTrip();
    void hasContent_data();
    void hasContent();
    void saveDraftFileIds();
    void savedDraftsOrder();
    void lenientColumns_data();
    void lenientColumns();
    void brokenRowsAreLeftOut();
    void loadSavedDraftAsCurrent();

private:
    // The default id is the one currentDraft reports for its row, so a row inserted without an
    // explicit id is read as the current draft.
    void insertRaw(const QString& table, const QString& links, const QVariant& type, const QString& id = "current");

    // Declared in order of dependency: the store is built on the database, and the database file
    // is placed through the home. Destruction in reverse order then matches cleanup.
    std::unique_ptr<zyv::test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    std::unique_ptr<ForumTopicDraftStore> m_store;
};

void TestForumTopicDraftStore::init()
{
    m_home = std::make_unique<zyv::test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
    m_store = std::make_unique<ForumTopicDraftStore>(*m_db);
}

void TestForumTopicDraftStore::cleanup()
{
    // Undoes init backwards. The store holds on to the database it was given, and the database has
    // its file open under the home, so each goes before the thing it needs.
    m_store.reset();
    m_db.reset();
    m_home.reset();
}

void TestForumTopicDraftStore::insertRaw(const QString& table, const QString& links, const QVariant& type,
                                         const QString& id)
{
    // Identifiers from this test's own two names.
    m_db->database().exec(QStringLiteral("INSERT INTO ") + table
                              + QStringLiteral(" (draft_id, category_id, title, body, topic_type, link_targets, "
                                               "updated_at, saved_at) VALUES (?, 'c', 't', 'b', ?, ?, "
                                               "'2026-06-01T00:00:00.000Z', '2026-06-01T00:00:00.000Z')"),
                          {id, type, links});
}

void TestForumTopicDraftStore::currentDraftRoundTrip()
{
    QVERIFY(!m_store->currentDraft());
    ForumTopicLocalDraft d = draft("A title");
    d.draftId = QStringLiteral("saved-12");   // the record's own id is not the row's
    m_store->saveCurrentDraft(d);
    const auto read = m_store->currentDraft();
    QVERIFY(read);
    QCOMPARE(read->draftId, std::optional<QString>(QStringLiteral("current")));
    // The whole record is compared, so the id is the only field the store may change.
    ForumTopicLocalDraft expected = d;
    expected.draftId = QStringLiteral("current");
    QCOMPARE(*read, expected);
    // The later write wins; clearing leaves none.
    m_store->saveCurrentDraft(draft("Another"));
    QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Another"));
    m_store->clearCurrentDraft();
    QVERIFY(!m_store->currentDraft());
}

// Each row that expects content fills just one of the four fields, so leaving a field out of the
// check fails the row named after it.
void TestForumTopicDraftStore::hasContent_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("source");
    QTest::addColumn<bool>("expected");
    QTest::newRow("blank") << "  " << "\n " << false << false << false;
    QTest::newRow("only a source link") << "" << "" << false << true << true;
    QTest::newRow("only a link target") << "" << "" << true << false << true;
    QTest::newRow("a title") << " t " << "" << false << false << true;
    QTest::newRow("a body") << "" << "b" << false << false << true;
}

void TestForumTopicDraftStore::hasContent()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, link);
    QFETCH(bool, source);
    QFETCH(bool, expected);
    // Category, type and time keep their defaults here, so the outcome rests on the four columns
    // alone.
    ForumTopicLocalDraft d;
    d.title = title;
    d.body = body;
    if (link)
        d.linkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};
    if (source)
        d.sourceAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    QCOMPARE(d.hasContent(), expected);
}

// Covers three kinds of id: none and "current" both get a new "saved-" id, while an id that is
// already a saved one is kept.
void TestForumTopicDraftStore::saveDraftFileIds()
{
    // The 123 microseconds matter: an id built from milliseconds, or a column that rounds the
    // saved time, would fail the checks below.
    const UtcTime now = at("2026-06-02T08:00:00.000123Z");
    ForumTopicLocalDraft fresh = draft("Fresh");
    const auto first = m_store->saveDraftFile(fresh, now);
    QCOMPARE(first.draftId, std::optional<QString>(QStringLiteral("saved-") + QString::number(now.micros())));
    QCOMPARE(first.savedAt, std::optional<UtcTime>(now));
    // Saving stamps the change time too; the draft came in with 10:00 on 1 June.
    QCOMPARE(first.updatedAt, now);
    // It is the current draft too, carrying the saved time.
    QCOMPARE(m_store->currentDraft()->savedAt, std::optional<UtcTime>(now));

    ForumTopicLocalDraft current = draft("From current");
    current.draftId = QStringLiteral("current");
    // One second later, because the new id is derived from the time and must differ from the
    // first.
    const auto second = m_store->saveDraftFile(current, now.addSeconds(1));
    QVERIFY(second.draftId->startsWith(QStringLiteral("saved-")));
    QVERIFY(second.draftId != first.draftId);
    QCOMPARE(m_store->savedDrafts().size(), size_t(2));

    // A saved draft saved again replaces its row.
    ForumTopicLocalDraft edited = first;
    edited.title = QStringLiteral("Fresh, edited");
    const auto third = m_store->saveDraftFile(edited, now.addSeconds(2));
    QCOMPARE(third.draftId, first.draftId);
    // Two rows and not three. The edited one leads because it was saved at now + 2 s, the other at
    // now + 1 s.
    QCOMPARE(titlesOf(m_store->savedDrafts()), (QStringList{"Fresh, edited", "From current"}));
}

void TestForumTopicDraftStore::savedDraftsOrder()
{
    // With the same saved time on both rows, only the change time is left to sort by. The older
    // one goes in first, so insertion order alone would give the wrong list.
    const UtcTime same = at("2026-06-03T00:00:00Z");
    for (const auto& [title, updated] : {std::pair{"older change", "2026-06-01T00:00:00Z"},
                                         std::pair{"newer change", "2026-06-02T00:00:00Z"}}) {
        // The ids become saved-older and saved-newer. The rows are inserted directly because
        // saveDraftFile sets both times to the same moment, which rules out equal saved times with
        // different change times.
        ForumTopicLocalDraft d = draft(title, updated).copyWith(QStringLiteral("saved-") + QString::fromLatin1(title).left(5),
                                                                same, at(updated));
        rowfields::insertRow(m_db->database(), QStringLiteral("forum_topic_saved_drafts"), d.toMap(*d.draftId), true);
    }
    m_store->saveDraftFile(draft("latest"), at("2026-06-04T00:00:00Z"));
    QCOMPARE(titlesOf(m_store->savedDrafts()), (QStringList{"latest", "newer change", "older change"}));
}

void TestForumTopicDraftStore::lenientColumns_data()
{
    QTest::addColumn<QString>("links");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<QStringList>("expectedLinks");
    QTest::addColumn<int>("expectedType");
    // The number is dropped from the list and the string beside it survives.
    QTest::newRow("link and a number") << R"(["zyv://verse/GEN/1/1", 3])" << QVariant(QStringLiteral("question"))
                                       << QStringList{"zyv://verse/GEN/1/1"} << int(ForumTopicType::question);
    // Valid JSON of the wrong shape reads as no links; text that is not JSON at all loses the
    // whole draft, as brokenRowsAreLeftOut shows.
    QTest::newRow("not an array") << R"({"a": 1})" << QVariant(QStringLiteral("discussion")) << QStringList{}
                                  << int(ForumTopicType::discussion);
    // A type name the reader does not know falls back to discussion.
    QTest::newRow("empty links, unknown type") << "" << QVariant(QStringLiteral("poll")) << QStringList{}
                                               << int(ForumTopicType::discussion);
}

void TestForumTopicDraftStore::lenientColumns()
{
    QFETCH(QString, links);
    QFETCH(QVariant, type);
    QFETCH(QStringList, expectedLinks);
    QFETCH(int, expectedType);
    insertRaw(QStringLiteral("forum_topic_current_draft"), links, type);
    const auto read = m_store->currentDraft();
    QVERIFY(read);
    QCOMPARE(QStringList(read->linkTargets.begin(), read->linkTargets.end()), expectedLinks);
    QCOMPARE(int(read->topicType), expectedType);
}

void TestForumTopicDraftStore::brokenRowsAreLeftOut()
{
    // Link targets that are not JSON, or a time that does not parse: that draft is left out, and
    // the others still list and load.
    insertRaw(QStringLiteral("forum_topic_current_draft"), QStringLiteral("[not json"), QStringLiteral("discussion"));
    QVERIFY(!m_store->currentDraft());
    // The next broken row has the same id, so this one has to go first.
    m_store->clearCurrentDraft();
    m_db->database().exec(QStringLiteral(
        "INSERT INTO forum_topic_current_draft (draft_id, category_id, title, body, link_targets, updated_at) "
        "VALUES ('current', 'c', 't', 'b', '[]', 'yesterday')"));
    QVERIFY(!m_store->currentDraft());
    const auto saved = m_store->saveDraftFile(draft("Kept"), at("2026-06-02T00:00:00Z"));
    m_db->database().exec(QStringLiteral(
        "INSERT INTO forum_topic_saved_drafts (draft_id, category_id, title, body, link_targets, updated_at, saved_at) "
        "VALUES ('saved-9', 'c', 'Broken', 'b', '[]', 'yesterday', '2026-06-03T00:00:00Z')"));
    const auto listed = m_store->savedDrafts();
    // If saved-9 were readable it would be listed first, as its saved time is a day later than
    // that of "Kept".
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed.front().title, QStringLiteral("Kept"));
    m_store->saveCurrentDraft(draft("Typing now"));
    m_store->loadSavedDraftAsCurrent(QStringLiteral("saved-9"));   // unreadable: nothing changes
    QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Typing now"));
    m_store->loadSavedDraftAsCurrent(*saved.draftId);
    QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Kept"));
}

void TestForumTopicDraftStore::loadSavedDraftAsCurrent()
{
    const auto saved = m_store->saveDraftFile(draft("Saved one"), at("2026-06-02T00:00:00Z"));
    // saveDraftFile has just made "Saved one" current, so without this overwrite the load below
    // would prove nothing.
    m_store->saveCurrentDraft(draft("Typing now"));
    m_store->loadSavedDraftAsCurrent(QStringLiteral("saved-unknown"));
    QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Typing now"));
    m_store->loadSavedDraftAsCurrent(*saved.draftId);
    const auto current = m_store->currentDraft();
    QCOMPARE(current->title, QStringLiteral("Saved one"));
    // Loading copies the stored times and does not stamp new ones.
    QCOMPARE(current->savedAt, saved.savedAt);
    QCOMPARE(current->updatedAt, saved.updatedAt);
}

ZYV_TEST_MAIN(TestForumTopicDraftStore)
} // namespace tst_forum_topic_draft_store
#include "tst_forum_topic_draft_store.moc"
