/*
 * Exercises the suggestion stores, from row mapping through creation, filtering and merging to
 * rollback, mostly on a real SQLite file and in places on the in-memory store. init() and
 * cleanup() surround each test function and each of its data rows, so no row sees another's
 * suggestions. Tests build suggestions with fixed times, pass them through a repository, then
 * compare the returned copy or the table, which tableRows() reads without going through the store.
 * Times count down to the microsecond, because both the listing order and the outcome of a merge
 * depend on them.
 */
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "platform/errors/invalid_argument_error.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/user_data/user_database.h"
#include "suggestion_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QRegularExpression>
#include <QTest>

using namespace zyv;
using test::at;
using test::suggestionAt;

namespace tst_suggestion_stores {

namespace {

// Later than the 2024 times used for fixtures, so a time stamped by the store can be told from one
// that came with the suggestion.
const UtcTime kNow = at("2025-03-01T12:00:00.000Z");

Clock fixedClock() { return [] { return kNow; }; }

// Takes the row by value, so the caller's row stays intact and calls can be nested to change two
// columns. A column name that is not in the row changes nothing and raises no error, so a misspelt
// name would leave the test running on the unchanged row.
ColumnValues withColumn(ColumnValues row, const char* column, const sql::Value& value)
{
    for (auto& [name, v] : row) {
        if (name == QLatin1String(column))
            v = value;
    }
    return row;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which
// suggestions came back.
std::vector<QString> ids(const std::vector<UserSuggestion>& list)
{
    std::vector<QString> out;
    for (const auto& s : list)
        out.push_back(s.id);
    return out;
}

// A structured edit of an event's start year.
QString yearPatch(int year)
{
    // The two raw strings are joined before arg() runs, and %1 becomes a bare JSON number: 300
    // gives "newValue":300, without quotes.
    return QString::fromUtf8(R"({"schemaVersion":1,"targetEntityId":"event-1","entityKind":"event",)"
                          R"("operations":[{"kind":"edit_field","fieldPath":"startYear","newValue":%1}]})")
        .arg(year);
}

} // namespace

class TestSuggestionStores : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;

    std::vector<UserSuggestion> tableRows()
    {
        // Reads the table past the repository, so a test sees what was really written. Sorting by
        // id gives a fixed order that does not depend on the store's own sorting by time.
        std::vector<UserSuggestion> out;
        for (const auto& row : m_db->database().query(QStringLiteral("SELECT * FROM user_suggestions ORDER BY id")))
            out.push_back(UserSuggestion::fromMap(row));
        return out;
    }

    // Any kind other than "memory" gives the SQLite store. That one works on m_db, so tableRows()
    // sees its writes; the in-memory store leaves the table alone.
    std::unique_ptr<SuggestionRepository> makeStore(const QString& kind)
    {
        if (kind == QLatin1String("memory"))
            return std::make_unique<InMemorySuggestionRepository>();
        return std::make_unique<SqliteSuggestionRepository>(*m_db, AppLinkResolver::instance(), fixedClock());
    }

private slots:
    // Qt Test calls this before each data row too, which is why refusals() can expect exactly one
    // row, or none, in the table.
    void init();
    void cleanup();
    void rowMapping();
    void copyWithReplacesOnlyNamedFields();
    void createCompletesIdOriginalsAndTimes();
    void refusals_data();
    void refusals();
    void filtersAndOrderByInstant();
    void mergeTies_data();
    void mergeTies();
    void mergeSkipsInvalidRemote();
    void guardFailureLeavesTableUnchanged_data();
    void guardFailureLeavesTableUnchanged();
};

void TestSuggestionStores::init()
{
    // The home comes first because the database path is taken from it.
    m_home = std::make_unique<test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("zyv_user.sqlite")));
}

void TestSuggestionStores::cleanup()
{
    // The database file lies inside the home, so the database is closed before the home goes away.
    m_db.reset();
    m_home.reset();
}

void TestSuggestionStores::rowMapping()
{
    UserSuggestion s = suggestionAt("s1", "2024-05-01T10:00:00.120500Z");
    s.reviewedAt = at("2024-05-02T09:00:00.000Z");
    const ColumnValues row = s.toMap();
    // Counts the columns, so adding a field to the row means updating this number together with
    // toMap() and fromMap().
    QCOMPARE(row.size(), size_t(24));
    QCOMPARE(UserSuggestion::fromMap(rowfields::rowFrom(row)), s);
    QVERIFY(rowfields::rowFrom(row).isNull(QStringLiteral("submitted_at")));
    // The fraction is written with its microseconds. Cutting it to .120 would lose the difference
    // that ordering and merging rely on.
    QCOMPARE(rowfields::rowFrom(row).value("updated_at").toString(), QStringLiteral("2024-05-01T10:00:00.120500Z"));

    // Ids this version does not know read as a draft of another kind.
    auto odd = UserSuggestion::fromMap(
        rowfields::rowFrom(withColumn(withColumn(row, "status", QStringLiteral("rejected")), "type", QStringLiteral("link"))));
    QCOMPARE(odd.status, SuggestionStatus::draft);
    QCOMPARE(odd.type, SuggestionType::other);

    // For an optional time, empty text and NULL both read as not set. The required columns below
    // are stricter: an unreadable created_at or a NULL sync_state raises RecordError instead of
    // falling back to a default.
    QVERIFY(!UserSuggestion::fromMap(rowfields::rowFrom(withColumn(row, "reviewed_at", QString()))).reviewedAt);
    QVERIFY(!UserSuggestion::fromMap(rowfields::rowFrom(withColumn(row, "reviewed_at", QVariant()))).reviewedAt);
    QVERIFY_THROWS_EXCEPTION(RecordError, UserSuggestion::fromMap(rowfields::rowFrom(
                                              withColumn(row, "created_at", QStringLiteral("yesterday")))));
    QVERIFY_THROWS_EXCEPTION(RecordError,
                             UserSuggestion::fromMap(rowfields::rowFrom(withColumn(row, "sync_state", QVariant()))));
}

void TestSuggestionStores::copyWithReplacesOnlyNamedFields()
{
    UserSuggestion s = suggestionAt("s1", "2024-05-01T10:00:00.000Z");
    s.reviewNote = QStringLiteral("kept");
    UserSuggestion::Changes changes;
    changes.status = SuggestionStatus::approved;
    const UtcTime t = at("2024-06-01T00:00:00.000Z");
    // The new change time is an argument of its own, so a copy cannot be made without deciding on
    // one. Fields left unset in Changes come from the source, as reviewNote does here.
    const UserSuggestion copy = s.copyWith(t, changes);
    // Built by hand from the source and compared as a whole, so a change to a field that was not
    // named also fails the test.
    UserSuggestion expected = s;
    expected.status = SuggestionStatus::approved;
    expected.updatedAt = t;
    QCOMPARE(copy, expected);
}

void TestSuggestionStores::createCompletesIdOriginalsAndTimes()
{
    SqliteSuggestionRepository store(*m_db, AppLinkResolver::instance(), fixedClock());
    UserSuggestion draft;
    // An id of blanks only counts as missing, and the store makes a new one.
    draft.id = QStringLiteral("  ");
    draft.type = SuggestionType::correctLink;
    draft.status = SuggestionStatus::pendingLocal;
    draft.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    draft.userNote = QStringLiteral("First");

    const UserSuggestion created = test::runTask(store.createSuggestion(draft));
    // The form of a random UUID in lower case without braces: the third group starts with the
    // version digit 4, the fourth with 8, 9, a or b.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY2(uuid.match(created.id).hasMatch(), qPrintable(created.id));
    QCOMPARE(created.originalTargetAppLink, std::optional<QString>(QStringLiteral("zyv://verse/GEN/1/1")));
    QCOMPARE(created.originalUserNote, std::optional<QString>(QStringLiteral("First")));
    // The draft had no source link, so there is no original to remember and the field stays unset.
    QVERIFY(!created.originalSourceAppLink);
    QCOMPARE(created.createdAt, kNow);
    QCOMPARE(created.updatedAt, kNow);
    QCOMPARE(created.syncState, QStringLiteral("pending_local"));
    QCOMPARE(tableRows(), std::vector<UserSuggestion>{created});

    // An edited copy created again keeps what the learner first proposed, and its own times.
    UserSuggestion::Changes edit;
    edit.targetAppLink = QStringLiteral("zyv://verse/GEN/1/2");
    edit.userNote = QStringLiteral("Second");
    edit.syncState = QStringLiteral("custom");
    const UtcTime later = at("2025-03-02T00:00:00.000Z");
    // The id already exists, so this replaces the row instead of adding one. The target moves to
    // GEN/1/2 while the original stays GEN/1/1, because originals that are already set are not
    // filled again. The change time remains the later one given here, not the store's kNow.
    const UserSuggestion again = test::runTask(store.createSuggestion(created.copyWith(later, edit)));
    QCOMPARE(again.id, created.id);
    QCOMPARE(again.targetAppLink, QStringLiteral("zyv://verse/GEN/1/2"));
    QCOMPARE(again.originalTargetAppLink, std::optional<QString>(QStringLiteral("zyv://verse/GEN/1/1")));
    QCOMPARE(again.originalUserNote, std::optional<QString>(QStringLiteral("First")));
    QCOMPARE(again.updatedAt, later);
    QCOMPARE(again.syncState, QStringLiteral("custom"));
    QCOMPARE(tableRows(), std::vector<UserSuggestion>{again});
}

void TestSuggestionStores::refusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("structured");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");   // empty: accepted

    // In these rows a null QString() means that refusals() leaves the optional field alone,
    // whereas any other text, even an empty one, is put into the suggestion.
    const QString verse = QStringLiteral("zyv://verse/GEN/1/1");
    QTest::newRow("unknown host") << "zyv://nowhere/1" << QString() << false << QString() << "target_app_link"
                                  << R"(Invalid argument (target_app_link): Unsupported ZYV app link: "zyv://nowhere/1")";
    QTest::newRow("blank target") << "   " << QString() << false << QString() << "target_app_link"
                                  << R"(Invalid argument (target_app_link): Unsupported ZYV app link: "   ")";
    QTest::newRow("web source") << verse << "https://example.org/x" << false << QString() << "source_app_link"
                                << R"(Invalid argument (source_app_link): Unsupported ZYV app link: "https://example.org/x")";
    // The "" arrives as an empty but not null string, so the source link is really set to empty
    // text. That is accepted, while the blank target above is refused.
    QTest::newRow("empty source accepted") << verse << "" << false << QString() << "" << "";
    // The message ends in the offending value: a bare null when no payload was set, and quoted
    // text when there was one, as in the next row.
    QTest::newRow("structured edit without payload")
        << verse << QString() << true << QString() << "payload_json"
        << "Invalid argument (payload_json): Structured map edits require patch payload JSON: null";
    QTest::newRow("structured edit with blank payload")
        << verse << QString() << true << " " << "payload_json"
        << R"(Invalid argument (payload_json): Structured map edits require patch payload JSON: " ")";
    // The message quotes the whole payload as it was passed, without escaping its inner quotes.
    // The upper bound is inclusive: 300 is refused here and 200 passes in the next row.
    QTest::newRow("year 300") << verse << QString() << true << yearPatch(300) << "payload_json"
                              << "Invalid argument (payload_json): Year 300 is outside the supported timeline "
                                 "range -4000..200.: \"" + yearPatch(300) + "\"";
    QTest::newRow("year 200 accepted") << verse << QString() << true << yearPatch(200) << "" << "";
}

void TestSuggestionStores::refusals()
{
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(bool, structured);
    QFETCH(QString, payload);
    QFETCH(QString, field);
    QFETCH(QString, text);

    SqliteSuggestionRepository store(*m_db, AppLinkResolver::instance(), fixedClock());
    // The type decides whether a payload is required: the link rows use addLink and pass without
    // one, the structured rows do not.
    UserSuggestion s = suggestionAt("s1", "2024-05-01T10:00:00.000Z", SuggestionStatus::draft,
                                    structured ? SuggestionType::mapStructuredEdit : SuggestionType::addLink);
    s.targetAppLink = target;
    if (!source.isNull())
        s.sourceAppLink = source;
    if (!payload.isNull())
        s.payloadJson = payload;

    if (text.isEmpty()) {
        test::runTask(store.createSuggestion(s));
        QCOMPARE(test::rowCount(*m_db, "user_suggestions"), 1);
        return;
    }
    // Only InvalidArgumentError counts as a refusal. Both its text and its field are compared, so
    // a refusal that blames the wrong column fails too.
    try {
        test::runTask(store.createSuggestion(s));
        QFAIL("the store accepted the suggestion");
    } catch (const InvalidArgumentError& e) {
        QCOMPARE(e.message(), text);
        QCOMPARE(e.field(), field);
    }
    // A refused suggestion must not leave a row behind.
    QCOMPARE(test::rowCount(*m_db, "user_suggestions"), 0);
}

void TestSuggestionStores::filtersAndOrderByInstant()
{
    SqliteSuggestionRepository store(*m_db);
    using S = SuggestionStatus;
    using T = SuggestionType;
    // Within one millisecond: as text "…00.120500Z" sorts before "…00.120Z".
    auto a = suggestionAt("a", "2024-05-01T10:00:00.120Z", S::pendingLocal, T::addLink);
    // The character 5 sorts below Z, so plain text order would place this suggestion on the wrong
    // side of a, although it is 500 microseconds newer.
    auto b = suggestionAt("b", "2024-05-01T10:00:00.120500Z", S::pendingLocal, T::typoCorrection);
    auto c = suggestionAt("c", "2024-05-01T10:00:00.120250Z", S::submitted, T::addLink);
    auto d = suggestionAt("d", "2024-05-01T10:00:00.120Z", S::pendingLocal, T::addLink);
    d.createdAt = at("2024-02-01T00:00:00.000001Z");   // same change time as a, created later
    for (const auto& s : {a, b, c, d})
        store.saveSuggestionGuarded(s, [] {});

    // Newest change first: b at .120500, c at .120250, then a and d, both at .120000. The tie goes
    // to the later createdAt, which puts d before a.
    QCOMPARE(ids(store.suggestions()), (std::vector<QString>{"b", "c", "d", "a"}));
    QCOMPARE(ids(store.suggestions({S::pendingLocal})), (std::vector<QString>{"b", "d", "a"}));
    // Several statuses in one set are alternatives: nothing is approved, yet c matches as
    // submitted. An empty set does not restrict, and a status set and a type set must both match.
    QCOMPARE(ids(store.suggestions({S::submitted, S::approved})), std::vector<QString>{"c"});
    QCOMPARE(ids(store.suggestions({}, {T::addLink})), (std::vector<QString>{"c", "d", "a"}));
    QCOMPARE(ids(store.suggestions({S::pendingLocal}, {T::addLink})), (std::vector<QString>{"d", "a"}));
    QVERIFY(store.suggestions({S::denied}).empty());

    InMemorySuggestionRepository memory;
    for (const auto& s : {a, b, c, d})
        test::runTask(memory.saveSuggestion(s));
    // The in-memory store also puts the newest change first, but here a comes before d although d
    // was created later. Only the SQLite store is expected to settle such a tie by createdAt.
    QCOMPARE(ids(memory.suggestions({S::pendingLocal})), (std::vector<QString>{"b", "a", "d"}));
}

void TestSuggestionStores::mergeTies_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("acknowledgement");
    QTest::addColumn<int>("offsetMicros");   // incoming change time minus the stored one
    QTest::addColumn<bool>("replaced");
    for (const char* store : {"sqlite", "memory"}) {
        // Fills the row name and the first column and hands the row back, so that each call below
        // adds just the remaining three values.
        auto row = [store](const char* name) -> QTestData& { return QTest::addRow("%s: %s", store, name) << QString(store); };
        row("remote tie keeps the stored copy") << false << 0 << false;
        row("remote older keeps the stored copy") << false << -1000 << false;
        row("remote newer within the millisecond") << false << 500 << true;
        row("acknowledgement tie replaces") << true << 0 << true;
        // One microsecond is enough to lose. An acknowledgement replaces the stored copy on an
        // equal change time, whereas a remote suggestion has to be strictly newer.
        row("acknowledgement older keeps the stored copy") << true << -1 << false;
    }
}

void TestSuggestionStores::mergeTies()
{
    QFETCH(QString, store);
    QFETCH(bool, acknowledgement);
    QFETCH(int, offsetMicros);
    QFETCH(bool, replaced);

    auto repo = makeStore(store);
    const UserSuggestion stored = suggestionAt("s1", "2024-05-01T10:00:00.120Z");
    repo->saveSuggestionGuarded(stored, [] {});
    UserSuggestion::Changes changes;
    changes.userNote = QStringLiteral("incoming");
    changes.status = SuggestionStatus::inReview;
    // The copy keeps the id, so the merge meets the stored suggestion. An offset of 500 makes it
    // .120500 against the stored .120000.
    const UserSuggestion incoming = stored.copyWith(stored.updatedAt.addMicros(offsetMicros), changes);

    const std::vector<UserSuggestion> none;
    const std::vector<UserSuggestion> one{incoming};
    // Acknowledgements are the first list and remote suggestions the second; the same suggestion
    // goes into one or the other.
    const auto counts = acknowledgement ? repo->mergeSuggestionsGuarded(one, none, [] {})
                                        : repo->mergeSuggestionsGuarded(none, one, [] {});
    // The first number counts remote suggestions that were applied, so an acknowledgement that
    // replaces the stored copy still gives 0. A remote one that loses is not counted as skipped
    // either.
    QCOMPARE(counts, (SuggestionMergeCounts{replaced && !acknowledgement ? 1 : 0, 0}));
    const auto all = repo->suggestions();
    QCOMPARE(all.size(), size_t(1));
    QCOMPARE(all.front(), replaced ? incoming : stored);
}

void TestSuggestionStores::mergeSkipsInvalidRemote()
{
    SqliteSuggestionRepository store(*m_db);
    auto first = suggestionAt("r1", "2024-05-01T10:00:00.000Z", SuggestionStatus::approved);
    auto broken = suggestionAt("r2", "2024-05-01T10:00:00.000Z", SuggestionStatus::approved);
    broken.targetAppLink = QStringLiteral("zyv://nowhere/1");
    broken.remoteId = QStringLiteral("server-2");
    auto third = suggestionAt("r3", "2024-05-01T10:00:00.000Z", SuggestionStatus::denied);
    // Has to be set up before the merge. Qt Test fails the test if no such warning appears, so
    // this also checks that the log names the remote id.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("server-2")));
    const auto counts = store.mergeSuggestionsGuarded({}, {first, broken, third}, [] {});
    // Two applied and one skipped: r3 comes after the broken r2 and is still stored.
    QCOMPARE(counts, (SuggestionMergeCounts{2, 1}));
    QCOMPARE(ids(tableRows()), (std::vector<QString>{"r1", "r3"}));

    // A refused acknowledgement is the device's own copy: the whole merge stops.
    auto badAck = suggestionAt("a1", "2024-05-01T10:00:00.000Z");
    badAck.proposedAppLink = QStringLiteral("zyv://nowhere/2");
    auto fourth = suggestionAt("r4", "2024-05-01T10:00:00.000Z");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentError, store.mergeSuggestionsGuarded({badAck}, {fourth}, [] {}));
    // r4 is valid on its own, but its absence shows that nothing of the stopped merge was kept.
    QCOMPARE(ids(tableRows()), (std::vector<QString>{"r1", "r3"}));
}

void TestSuggestionStores::guardFailureLeavesTableUnchanged_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("failingCall");
    // Each limit is a number of guard calls that the operation must reach. With fewer calls the
    // failing one never comes, nothing is thrown and the row fails. When a store gains a guard
    // call, raise the limit, or that call goes untested.
    for (int n = 1; n <= 3; ++n)
        QTest::addRow("save, call %d", n) << "save" << n;
    for (int n = 1; n <= 4; ++n)
        QTest::addRow("create, call %d", n) << "create" << n;
    for (int n = 1; n <= 7; ++n)
        QTest::addRow("merge, call %d", n) << "merge" << n;
}

void TestSuggestionStores::guardFailureLeavesTableUnchanged()
{
    QFETCH(QString, operation);
    QFETCH(int, failingCall);

    SqliteSuggestionRepository store(*m_db, AppLinkResolver::instance(), fixedClock());
    const UserSuggestion kept = suggestionAt("keep", "2024-05-01T10:00:00.000Z");
    store.saveSuggestionGuarded(kept, [] {});
    const auto before = tableRows();

    UserSuggestion::Changes changes;
    changes.userNote = QStringLiteral("changed");
    // Same id and a later time, so without the failing guard this would overwrite the kept row,
    // and fresh would add a second one. Either would show up in the comparison at the end.
    const UserSuggestion newer = kept.copyWith(at("2024-06-01T00:00:00.000Z"), changes);
    const UserSuggestion fresh = suggestionAt("new", "2024-06-01T00:00:00.000Z");
    int calls = 0;
    const UserDataGuard guard = test::guardFailingAt(failingCall, calls);
    auto run = [&] {
        if (operation == QLatin1String("save"))
            store.saveSuggestionGuarded(newer, guard);
        else if (operation == QLatin1String("create"))
            test::runTask(store.createSuggestionGuarded(fresh, guard));
        else
            store.mergeSuggestionsGuarded({newer}, {fresh}, guard);
    };
    QVERIFY_THROWS_EXCEPTION(test::OwnerGone, run());
    // This holds for the last guard call as well as the first, so whatever was written before the
    // guard threw must have been undone.
    QCOMPARE(tableRows(), before);
}

ZYV_TEST_MAIN(TestSuggestionStores)
} // namespace tst_suggestion_stores
#include "tst_suggestion_stores.moc"
