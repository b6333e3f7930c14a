/*
 * Checks how an administrator's approval of a map edit is carried out. Applying checks access
 * first, then the suggestion and its patch, and only then opens one transaction that updates the
 * suggestion and writes a revision with, where possible, a patch that undoes the edit. The tests
 * share a fixture whose profile, guard and clock are read through functions, so a test can change
 * the first two after the service exists. Failures are forced at each stage, and the database is
 * then compared with its state before. The last test covers the draft text made for the map
 * studio, which touches no database.
 */
#include "platform/errors/invalid_argument_error.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "platform/sqlite/database.h"
#include "suggestion_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QRegularExpression>
#include <QTest>

using namespace zyv;
using test::at;

namespace tst_map_edit_apply {

namespace {

// The quarter second shows that fractions survive in the revision, the suggestion and the revert
// patch.
const UtcTime kNow = at("2025-03-01T12:00:00.250Z");

// Two operations that depend on each other: the link is added to the entity created just before
// it. That makes the order of the revert matter.
const QString kAddWithStrongs = QString::fromUtf8(R"({"entityKind":"location","sourceContextLink":"zyv://maps","operations":[{"kind":"add_entity","newValue":{"name":"Bethel"}},)"
    R"({"kind":"add_strongs_link","newValue":"H1008","evidenceLinks":["zyv://verse/GEN/28/19"]}]})");
// There is no old value, so nothing can be put back and no revert patch can be built. The edit is
// still not destructive, so it needs no confirmation, which makes it the plain case for most tests
// below.
const QString kEditWithoutOldValue = QString::fromUtf8(R"({"entityKind":"event","targetEntityId":"e1","operations":[{"kind":"edit_field","fieldPath":"label","newValue":"Exodus"}]})");
const QString kDeleteField = QString::fromUtf8(R"({"entityKind":"event","targetEntityId":"e1","operations":[{"kind":"delete_field","fieldPath":"summary","reason":"wrong"}]})");

UserAccessProfile admin(bool isAdmin = true)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = QStringLiteral("admin-1");
    p.isAdmin = isAdmin;
    return p;
}

// A submitted edit with a review note already on it. The note lets a test see whether an approval
// replaces it or leaves it alone.
UserSuggestion mapEdit(const QString& payload)
{
    UserSuggestion s = test::suggestionAt("s1", "2025-02-01T00:00:00.000Z", SuggestionStatus::submitted,
                                          SuggestionType::mapStructuredEdit);
    s.targetAppLink = QStringLiteral("zyv://place/bethel");
    s.payloadJson = payload;
    s.reviewNote = QStringLiteral("earlier note");
    return s;
}

} // namespace

class TestMapEditApply : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    std::shared_ptr<SqliteSuggestionRepository> m_store;
    std::unique_ptr<MapEditApplyService> m_service;
    // The service asks for the profile and guard through lambdas that read these members, so
    // assigning them after init takes effect at the next apply.
    UserAccessProfile m_profile;
    UserDataGuard m_guard;

    UserSuggestion stored(const QString& id)
    {
        // Reads the row with plain SQL and not through the store, so the check does not depend on
        // the code under test. The row must exist, since the optional is dereferenced unchecked.
        return UserSuggestion::fromMap(
            *m_db->database().queryOne(QStringLiteral("SELECT * FROM user_suggestions WHERE id = ?"), {id}));
    }

    std::vector<MapEditRevisionRecord> revisions()
    {
        std::vector<MapEditRevisionRecord> out;
        for (const auto& row : m_db->database().query(QStringLiteral("SELECT * FROM map_edit_revisions ORDER BY revision_id")))
            out.push_back(MapEditRevisionRecord::fromMap(row));
        return out;
    }

    UserSuggestion saved(const UserSuggestion& s)
    {
        // Saves with a guard of its own that never throws. Calls counted by m_guard therefore
        // begin with the apply under test and not with this setup. The suggestion comes back
        // unchanged for later comparison with the stored row.
        m_store->saveSuggestionGuarded(s, [] {});
        return s;
    }

    MapEditRevisionRecord apply(const UserSuggestion& s, const QString& note = QString(), bool confirmed = false)
    {
        return test::runTask(m_service->applyAdminPatch(s, QStringLiteral("admin-1"), note, confirmed));
    }

private slots:
    void init();
    void cleanup();
    void addedEntityRevertsInReverseOrder();
    void irreversibleEditHasNoRevertPatch();
    void fieldEditWithOldValueSwapsValues();
    void destructiveEditNeedsConfirmation();
    void adminEditedSuggestionIsApprovedWithEdits();
    void blankNoteKeepsTheSuggestionsNote();
    void twoApplicationsWriteTwoRevisions();
    void refusalsComeBeforeAnyWrite_data();
    void refusalsComeBeforeAnyWrite();
    void payloadThatIsNotJsonFailsWithTheReader();
    void approvalRollsBackWithRevision();
    void ownerChangeRollsBack_data();
    void ownerChangeRollsBack();
    void nonAdminIsRefused_data();
    void nonAdminIsRefused();
    void studioDraftKeepsItsKeyOrder();
};

void TestMapEditApply::init()
{
    // The service is built from the store and the database, and the database from a path in the
    // test home, so the order here follows those dependencies. The guard is reset as well, because
    // a test may have left one that refers to its own local counter.
    m_home = std::make_unique<test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("zyv_user.sqlite")));
    m_store = std::make_shared<SqliteSuggestionRepository>(*m_db);
    m_profile = admin();
    m_guard = [] {};
    m_service = std::make_unique<MapEditApplyService>(
        m_store, *m_db, [this] { return m_profile; }, [this] { return m_guard; }, AppLinkResolver::instance(),
        [] { return kNow; });
}

void TestMapEditApply::cleanup()
{
    // Taken down in the reverse order of init: the service and store go before the database they
    // use, and the database closes before its directory is given up.
    m_service.reset();
    m_store.reset();
    m_db.reset();
    m_home.reset();
}

// Follows one successful apply through all it leaves behind: the returned record, the revision row
// equal to it, and the approved suggestion. The note is trimmed once and appears in the same form
// in both rows.
void TestMapEditApply::addedEntityRevertsInReverseOrder()
{
    const auto s = saved(mapEdit(kAddWithStrongs));
    const auto record = apply(s, QStringLiteral("  Looks right  "));

    // The id joins the clock's microseconds with eight hex digits. The digits are matched only by
    // pattern because they differ from one apply to the next.
    QVERIFY2(QRegularExpression(QStringLiteral("^map-revision-%1-[0-9a-f]{8}$").arg(kNow.micros()))
                 .match(record.revisionId)
                 .hasMatch(),
             qPrintable(record.revisionId));
    QCOMPARE(record.suggestionId, QStringLiteral("s1"));
    QCOMPARE(record.targetAppLink, QStringLiteral("zyv://place/bethel"));
    QCOMPARE(record.entityKind, QStringLiteral("location"));
    // The patch is stored as the document writes it after parsing, not as the text that was handed
    // in, so the expected value takes the same way through the parser.
    QCOMPARE(record.patchJson, MapEditPatchDocument::fromPayloadJson(kAddWithStrongs).toPayloadJson());
    QVERIFY(record.isRevertSafe);
    // The link is removed first and the entity after it, the reverse of how they were added. The
    // other way round, the link would have to be taken from an entity already deleted. Evidence
    // links are not carried over, and the source context link is.
    const QString revert = QString::fromUtf8(
        R"({"schemaVersion":1,"entityKind":"location","operations":[{"kind":"delete_strongs_link","oldValue":"H1008",)"
        R"("reason":"Revert added Strong's link."},{"kind":"soft_delete_entity","reason":"Revert newly added entity."}],)"
        R"("userNote":"Revert generated for admin-applied map edit.","sourceContextLink":"zyv://maps",)"
        R"("createdAt":"2025-03-01T12:00:00.250Z"})");
    QCOMPARE(record.revertPayloadJson, std::optional<QString>(revert));
    QCOMPARE(record.appliedByUserId, QStringLiteral("admin-1"));
    QCOMPARE(record.appliedAt, kNow);
    QCOMPARE(record.reviewNote, std::optional<QString>(QStringLiteral("Looks right")));
    QCOMPARE(record.status, QStringLiteral("applied"));
    QCOMPARE(revisions(), std::vector<MapEditRevisionRecord>{record});

    const auto after = stored("s1");
    QCOMPARE(after.status, SuggestionStatus::approved);
    QCOMPARE(after.syncState, QStringLiteral("approved"));
    QCOMPARE(after.updatedAt, kNow);
    QCOMPARE(after.reviewedAt, std::optional<UtcTime>(kNow));
    QCOMPARE(after.reviewerId, std::optional<QString>(QStringLiteral("admin-1")));
    QCOMPARE(after.reviewNote, std::optional<QString>(QStringLiteral("Looks right")));
}

void TestMapEditApply::irreversibleEditHasNoRevertPatch()
{
    apply(saved(mapEdit(kEditWithoutOldValue)));
    const auto row = m_db->database().queryOne(QStringLiteral("SELECT * FROM map_edit_revisions"));
    // The missing patch is stored as SQL NULL and the flag as 0. The row is read directly because
    // NULL and an empty text could look alike once turned into a record.
    QVERIFY(row->isNull(QStringLiteral("revert_payload_json")));
    QCOMPARE(row->integer(QStringLiteral("is_revert_safe")), int64_t(0));
}

// The old and new values trade places: the edit wrote "The Exodus" over "Exodus", so the revert
// writes "Exodus" over "The Exodus". The reason is replaced by a fixed one and the metadata is
// left out. buildRevertPatch is static and takes the time as an argument, so no stored suggestion
// is needed.
void TestMapEditApply::fieldEditWithOldValueSwapsValues()
{
    const auto revert = MapEditApplyService::buildRevertPatch(
        MapEditPatchDocument::fromPayloadJson(QString::fromUtf8(R"({"entityKind":"event","targetEntityId":"e1","operations":[{"kind":"edit_field","fieldPath":"label",)"
            R"("oldValue":"Exodus","newValue":"The Exodus","reason":"r","metadata":{"by":"x"}}]})")),
        kNow);
    QVERIFY(revert);
    const QString expected = QString::fromUtf8(
        R"({"schemaVersion":1,"targetEntityId":"e1","entityKind":"event","operations":[{"kind":"edit_field",)"
        R"("fieldPath":"label","oldValue":"The Exodus","newValue":"Exodus","reason":"Revert field edit."}],)"
        R"("userNote":"Revert generated for admin-applied map edit.","createdAt":"2025-03-01T12:00:00.250Z"})");
    QCOMPARE(revert->toPayloadJson(), expected);
}

// The refusal must leave the stored suggestion equal to the one saved and write no revision.
// Confirming then lets the same edit through, but does not make it reversible: the record still
// has no revert patch.
void TestMapEditApply::destructiveEditNeedsConfirmation()
{
    const auto s = saved(mapEdit(kDeleteField));
    try {
        apply(s);
        QFAIL("applied a destructive edit without confirmation");
    } catch (const MapEditStateError& e) {
        QCOMPARE(e.message(), QStringLiteral("Destructive map edits require confirmation."));
    }
    QCOMPARE(stored("s1"), s);
    QVERIFY(revisions().empty());

    const auto record = apply(s, QString(), true);
    QVERIFY(!record.isRevertSafe);
    QVERIFY(!record.revertPayloadJson);
    QCOMPARE(stored("s1").status, SuggestionStatus::approved);
}

// What decides the status is the editor id on the suggestion, not the administrator who applies
// it. The two differ here, admin-2 and admin-1.
void TestMapEditApply::adminEditedSuggestionIsApprovedWithEdits()
{
    auto s = mapEdit(kEditWithoutOldValue);
    s.editedByAdminId = QStringLiteral("admin-2");
    apply(saved(s));
    QCOMPARE(stored("s1").status, SuggestionStatus::approvedWithEdits);
    QCOMPARE(stored("s1").syncState, QStringLiteral("approved_with_edits"));
}

// A note of blanks trims to nothing and counts as no note. The revision then records none, while
// the suggestion keeps the note it had, so applying without a remark does not wipe an earlier one.
void TestMapEditApply::blankNoteKeepsTheSuggestionsNote()
{
    const auto record = apply(saved(mapEdit(kEditWithoutOldValue)), QStringLiteral("   "));
    QVERIFY(!record.reviewNote);
    QVERIFY(m_db->database().queryOne(QStringLiteral("SELECT review_note FROM map_edit_revisions"))->isNull("review_note"));
    QCOMPARE(stored("s1").reviewNote, std::optional<QString>(QStringLiteral("earlier note")));
}

// The second call passes the same copy, which still says submitted, and the service goes by that
// copy. The clock stands still, so the two ids can differ only in their hex digits, and without
// those the revision ids would be the same.
void TestMapEditApply::twoApplicationsWriteTwoRevisions()
{
    const auto s = saved(mapEdit(kEditWithoutOldValue));
    const auto first = apply(s);
    const auto second = apply(s);
    QVERIFY(first.revisionId != second.revisionId);
    QCOMPARE(test::rowCount(*m_db, "map_edit_revisions"), 2);
}

void TestMapEditApply::refusalsComeBeforeAnyWrite_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("payload");   // null: none
    QTest::addColumn<QString>("text");
    QTest::newRow("not a structured edit")
        << int(SuggestionType::mapSimpleSuggestion) << kEditWithoutOldValue
        << R"(Invalid argument (type): Only structured map edits can be applied.: "map_simple_suggestion")";
    QTest::newRow("no payload") << int(SuggestionType::mapStructuredEdit) << QString()
                                << "Invalid argument (payload_json): Structured map edits require patch payload JSON.: null";
    // Adding a person is accepted, so the message names only the bad key in the second operation.
    // The row puts two blanks before the payload and expects them gone from the message, which
    // shows that the text is trimmed before it is checked.
    const QString person =
        QString::fromUtf8(R"({"entityKind":"person","operations":[{"kind":"add_entity","newValue":{}},{"kind":"add_strongs_link","newValue":"x"}]})");
    QTest::newRow("validator messages")
        << int(SuggestionType::mapStructuredEdit) << QStringLiteral("  ") + person
        << R"(Invalid argument (payload_json): Invalid dStrong key: x.: ")" + person + R"(")";
}

void TestMapEditApply::refusalsComeBeforeAnyWrite()
{
    QFETCH(int, type);
    QFETCH(QString, payload);
    QFETCH(QString, text);
    // The stored copy is valid; the one handed in carries the fault.
    const auto before = saved(mapEdit(kEditWithoutOldValue));
    auto s = before;
    s.type = static_cast<SuggestionType>(type);
    // A null QString in the table means no payload. It has to become an empty optional, since an
    // optional holding a null string would count as a payload that is present.
    s.payloadJson = payload.isNull() ? std::nullopt : std::optional<QString>(payload);
    int captures = 0;
    // Replaces the fixture's service with one that counts how often a guard is asked for. A count
    // of 0 shows that the refusal came before the guard was taken, and so before the transaction
    // began.
    m_service = std::make_unique<MapEditApplyService>(
        m_store, *m_db, [this] { return m_profile; },
        [&captures] {
            ++captures;
            return UserDataGuard([] {});
        },
        AppLinkResolver::instance(), [] { return kNow; });
    try {
        apply(s);
        QFAIL("applied a faulty suggestion");
    } catch (const InvalidArgumentError& e) {
        QCOMPARE(e.message(), text);
    }
    QCOMPARE(captures, 0);
    QCOMPARE(stored("s1"), before);
    QVERIFY(revisions().empty());
}

// Text that is no JSON fails in the JSON library, and valid JSON that is not an object fails in
// the patch reader. Each error keeps its own type and is not turned into an InvalidArgumentError.
// The suggestion is never saved, since reading fails before the store is needed.
void TestMapEditApply::payloadThatIsNotJsonFailsWithTheReader()
{
    auto s = mapEdit(QStringLiteral("{oops"));
    QVERIFY_THROWS_EXCEPTION(json::parse_error, apply(s));
    s.payloadJson = QStringLiteral("[1]");
    QVERIFY_THROWS_EXCEPTION(MapEditPayloadError, apply(s));
}

void TestMapEditApply::approvalRollsBackWithRevision()
{
    const auto s = saved(mapEdit(kEditWithoutOldValue));
    // The trigger lets the suggestion be updated and then aborts the insert of the revision. If
    // the two writes did not share a transaction, the suggestion would stay approved with no
    // revision to show for it. A temporary trigger lives only as long as the connection, so it
    // needs no removal.
    m_db->database().execScript(QStringLiteral(
        "CREATE TEMP TRIGGER refuse_revisions BEFORE INSERT ON map_edit_revisions "
        "BEGIN SELECT RAISE(ABORT, 'revisions refused'); END;"));
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, apply(s));
    QCOMPARE(stored("s1"), s);
    QCOMPARE(stored("s1").status, SuggestionStatus::submitted);
    QVERIFY(revisions().empty());
}

void TestMapEditApply::ownerChangeRollsBack_data()
{
    QTest::addColumn<int>("failingCall");
    // Transaction start, the store's own checks (before, inside, after), after the revision.
    for (int n = 1; n <= 5; ++n)
        QTest::addRow("call %d", n) << n;
}

void TestMapEditApply::ownerChangeRollsBack()
{
    QFETCH(int, failingCall);
    const auto s = saved(mapEdit(kEditWithoutOldValue));
    int calls = 0;
    // The count starts at 0 right before apply, so row n fails at exactly the n-th check. The
    // fifth comes after both writes are done, and even then neither may remain.
    m_guard = test::guardFailingAt(failingCall, calls);
    QVERIFY_THROWS_EXCEPTION(test::OwnerGone, apply(s));
    QCOMPARE(stored("s1"), s);
    QVERIFY(revisions().empty());
}

void TestMapEditApply::nonAdminIsRefused_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed out") << false;
    QTest::newRow("signed in without admin") << true;
}

// The suggestion has the wrong type and no usable payload, so any check placed before the access
// check would answer with another error. It is never saved, which is why the table must stay empty
// afterwards.
void TestMapEditApply::nonAdminIsRefused()
{
    QFETCH(bool, signedIn);
    m_profile = signedIn ? admin(false) : UserAccessProfile::signedOut();
    // Even a suggestion that would fail every other check gets the access answer first.
    auto s = mapEdit(QString());
    s.type = SuggestionType::other;
    try {
        apply(s);
        QFAIL("a non-administrator applied a map edit");
    } catch (const MapEditAccessError& e) {
        QCOMPARE(e.message(), QStringLiteral("Only administrators can apply map edits."));
    }
    QCOMPARE(test::rowCount(*m_db, "user_suggestions"), 0);
    QVERIFY(revisions().empty());
}

void TestMapEditApply::studioDraftKeepsItsKeyOrder()
{
    // The values are chosen for their edges. Blanks around the remote id, the note and the
    // proposed name are trimmed, and a source link of blanks alone is left out. Half a millisecond
    // is written with six digits, while whole milliseconds keep three.
    UserSuggestion s = test::suggestionAt("s9", "2025-02-01T00:00:00.000500Z", SuggestionStatus::submitted,
                                          SuggestionType::mapSimpleSuggestion);
    s.targetAppLink = QStringLiteral("zyv://maps");
    s.remoteId = QStringLiteral(" srv-9 ");
    s.sourceAppLink = QStringLiteral("  ");
    s.userNote = QStringLiteral(" Add Bethel ");
    s.submittedAt = at("2025-02-01T00:00:01.000Z");
    const auto payload = MapSimpleSuggestionPayload::fromPayloadJson(QString::fromUtf8(
        R"({"suggestionKind":"missing_item","target":{"appLink":"zyv://maps","label":"Maps and Timeline"},)"
        R"("proposed":{"name":" Bethel "}})"));
    // The text is compared line by line, so a moved key, a changed indent or a missing comma
    // fails, which comparing parsed JSON would not notice. A mismatch is then reported at the
    // first line that differs.
    const QStringList expected{
        R"({)",
        R"(  "schemaVersion": 1,)",
        R"(  "draftKind": "map_timeline_studio_suggestion",)",
        R"(  "sourceSuggestion": {)",
        R"(    "id": "s9",)",
        R"(    "remoteId": "srv-9",)",
        R"(    "type": "map_simple_suggestion",)",
        R"(    "status": "submitted",)",
        R"(    "targetAppLink": "zyv://maps",)",
        R"(    "userNote": "Add Bethel",)",
        R"(    "createdAt": "2024-01-01T00:00:00.000Z",)",
        R"(    "updatedAt": "2025-02-01T00:00:00.000500Z",)",
        R"(    "submittedAt": "2025-02-01T00:00:01.000Z")",
        R"(  },)",
        R"(  "suggestion": {)",
        R"(    "schemaVersion": 1,)",
        R"(    "suggestionKind": "missing_item",)",
        R"(    "target": {)",
        R"(      "appLink": "zyv://maps",)",
        R"(      "label": "Maps and Timeline")",
        R"(    },)",
        R"(    "proposed": {)",
        R"(      "name": "Bethel")",
        R"(    })",
        R"(  },)",
        R"(  "adminWorkflow": {)",
        R"(    "recommendedAction": "review_in_map_timeline_studio",)",
        R"(    "requiresCanonicalPatch": true,)",
        R"(    "applyInApp": false)",
        R"(  })",
        R"(})",
    };
    QCOMPARE(MapEditApplyService::mapTimelineStudioDraftJson(s, payload).split(QLatin1Char('\n')), expected);
}

ZYV_TEST_MAIN(TestMapEditApply)
} // namespace tst_map_edit_apply
#include "tst_map_edit_apply.moc"
