/*
 * Drives the admin's suggestion review section end to end: loading and filtering the queue,
 * reviewing, improving, converting to content patches, applying map edits and exporting.
 * ReviewFixture wires the section to real repositories over a temporary database and a fake HTTP
 * server, and waits for the first load before a test goes on. A test then changes a filter or
 * calls act(), which opens the detail dialog and presses a button, waits for the snack message,
 * and reads the database or the recorded requests to see what was really done. Loads and actions
 * finish asynchronously, so results are polled for rather than read at once.
 */
#include "core/access/user_access_profile.h"
#include "core/admin/admin_content_patch_repository.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/auth/access_token_store.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/user_data/user_database.h"
#include "features/admin/admin_components.h"
#include "features/admin/suggestions/map_review_views.h"
#include "features/admin/suggestions/suggestion_queue_list.h"
#include "features/admin/suggestions/suggestion_review_dialogs.h"
#include "features/admin/suggestions/suggestion_review_section.h"
#include "platform/credentials/credential_store.h"
#include "platform/sqlite/database.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::waitUntil;

namespace {

// The later expectations quote these values: the domain gives the label "Bible Word" and the patch
// id, the field path ends the summary.
const char* const kGloss = R"({"domain":"bible_word","fieldPath":"gloss","oldValue":"beginning","newValue":"in the beginning"})";
// There is no schemaVersion here, and the payload is still taken as a simple map suggestion.
const char* const kSimple = R"({"suggestionKind":"place_correction","target":{"label":"Bethel"},"proposed":{"name":"Beth-el"}})";
// Three operations, one of them destructive.
const char* const kStructured = R"({"entityKind":"location","targetEntityId":"loc-1","operations":[
{"kind":"edit_field","fieldPath":"label","oldValue":"Bethel","newValue":"Beth-el"},
{"kind":"add_strongs_link","newValue":{"strongsKey":"H1008"},"evidenceLinks":["zyv://verse/GEN/28/19"]},
{"kind":"delete_field","fieldPath":"summary","reason":"wrong"}]})";

// The defaults describe an open suggestion on Genesis 1:1, so most tests name only id, type and
// payload.
UserSuggestion suggestion(const QString& id, SuggestionType type, const QString& payload,
                          const QString& target = QStringLiteral("zyv://verse/GEN/1/1"),
                          SuggestionStatus status = SuggestionStatus::submitted)
{
    UserSuggestion s;
    s.id = id;
    s.type = type;
    s.status = status;
    s.targetAppLink = target;
    // An empty payload leaves the field unset, which is not the same as storing an empty text.
    if (!payload.isEmpty())
        s.payloadJson = payload;
    // Fixed times keep the stored rows the same on each run. The result of parse is dereferenced
    // unchecked, which is fine only because the text is a constant in valid form.
    s.createdAt = *UtcTime::parse(QStringLiteral("2026-01-01T00:00:00Z"));
    s.updatedAt = s.createdAt;
    s.syncState = toWireId(status);
    return s;
}

// The section over the real repositories: the device's suggestion store, the admin queue over it
// (the server unreachable unless told otherwise), content patches and map edits on a fake server.
struct ReviewFixture {
    // Members are destroyed in reverse order, so the folder outlives the database in it, the
    // database outlives the repositories, and the harness with its widgets goes before the
    // repositories it borrows. Keep that order when adding members.
    test::TestHome home;
    FakeHttpServer server;
    std::unique_ptr<UserDatabase> db;
    std::shared_ptr<SqliteSuggestionRepository> store;
    std::shared_ptr<AdminSuggestionRepository> queue;
    std::shared_ptr<RemoteAdminContentPatchRepository> patches;
    std::shared_ptr<MapEditApplyService> mapEdits;
    // The container gets a pointer to this profile, so a test may change it after construction and
    // the section's next action sees the change; createPatchFailure depends on that.
    UserAccessProfile profile;
    std::unique_ptr<test::FrameHarness> harness;
    // Collects each pending count the section reports, in order; tests compare the whole list to
    // catch a report too many.
    std::vector<int64_t> counts;
    SuggestionReviewSection* section = nullptr;

    // The flags take away one dependency at a time: without map edits or without the queue the
    // entry is not registered at all, and suggestionsOnServer decides whether the queue talks to
    // the fake server or to an address that refuses connections.
    explicit ReviewFixture(std::vector<UserSuggestion> stored, bool withMapEdits = true, bool suggestionsOnServer = false,
                           bool withQueue = true)
    {
        // The shared credential store is process-wide, so an in-memory one is put in place and
        // given a token before the remote services are built.
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        test::runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("t")));
        db = UserDatabase::openAt(home.file(QStringLiteral("zyv_user.sqlite")));
        store = std::make_shared<SqliteSuggestionRepository>(*db);
        // The rows are written before the section exists, so its first load already finds them.
        // The guard passed along does nothing.
        for (const auto& s : stored)
            store->saveSuggestionGuarded(s, [] {});
        // Only the suggestion queue can be unreachable; content patches below go to the fake
        // server in either case. With a refused address the server's request list therefore holds
        // patch requests alone.
        const QString suggestionsBase = suggestionsOnServer ? server.baseUrl() : FakeHttpServer::refusedBaseUrl();
        queue = std::make_shared<AdminSuggestionRepository>(
            store, std::make_shared<RemoteAdminSuggestionService>(ZYVApiConfig::forBaseUrl(suggestionsBase)));
        patches = std::make_shared<RemoteAdminContentPatchRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        profile.status = AccountStatus::signedIn;
        profile.userId = QStringLiteral("u-admin");
        profile.isAdmin = true;
        // The profile is read through the lambda when an edit is applied, not copied now. The user
        // data guard is an empty one.
        if (withMapEdits)
            mapEdits = std::make_shared<MapEditApplyService>(
                store, *db, [this] { return profile; }, [] { return UserDataGuard([] {}); });
        // The container receives raw pointers, so ownership stays with the fixture.
        harness = std::make_unique<test::FrameHarness>([this, withQueue](ServiceContainer& services) {
            services.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
            if (mapEdits)
                services.addValue<MapEditApplyService>(entries::kMapEditApplyService, mapEdits.get());
            if (withQueue)
                services.addValue<AdminSuggestionRepository>(entries::kAdminSuggestionRepository, queue.get());
            services.addValue<AdminContentPatchRepository>(entries::kAdminContentPatchRepository, patches.get());
        });
        // The section needs a page inside the harness, because its dialogs are pushed as routes on
        // the same navigator.
        harness->push(QStringLiteral("admin"));
        auto* page = harness->top();
        auto* layout = new QVBoxLayout(page);
        // The page is the parent and deletes the section; the pointer kept here is only borrowed.
        section = new SuggestionReviewSection(
            harness->services, [this](int64_t count) { counts.push_back(count); }, page);
        layout->addWidget(section);
        // Tests start from a finished first load, so they can compare the rows and the first count
        // at once.
        waitLoaded();
    }

    // The container here borrows the repositories: no queue request may outlive them.
    ~ReviewFixture() { waitUntil([this] { return !section->isLoading(); }); }

    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its next
    // lines still run.
    void waitLoaded() const
    {
        QVERIFY(waitUntil([this] { return !section->isLoading(); }));
    }

    // Gives the ids in the order shown, after both the loaded filters and the ones applied on the
    // device.
    QStringList shownIds() const
    {
        QStringList out;
        for (const auto& intake : section->shownIntakes())
            out << intake.suggestion.id;
        return out;
    }

    // Reads the row straight from the database, past the repositories, so it shows what was really
    // saved. The row must exist, since the result is dereferenced.
    UserSuggestion storedSuggestion(const QString& id) const
    {
        return UserSuggestion::fromMap(
            *db->database().queryOne(QStringLiteral("SELECT * FROM user_suggestions WHERE id = ?"), {id}));
    }

    // Polls until the top route holds a dialog of the wanted type, so a dialog of another type
    // still on top is passed over. Returns null when the wait runs out, which the caller has to
    // check.
    template <typename Dialog>
    Dialog* waitForDialog() const
    {
        Dialog* found = nullptr;
        waitUntil([&] {
            const Route* top = harness->navigator().top();
            found = top ? qobject_cast<Dialog*>(top->content()) : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // Opens the suggestion's dialog, types the review note and presses the action.
    void act(const UserSuggestion& s, const char* action, const QString& note = {})
    {
        // The suggestion is handed over as an object and need not be stored or listed;
        // mapApplyWithoutServiceOrPatch uses this for a payload that is not in the database.
        section->showDetail(s);
        auto* dialog = waitForDialog<SuggestionDetailDialog>();
        QVERIFY(dialog);
        // Without a note the field is left alone, so whatever the dialog put there stays.
        if (!note.isEmpty())
            dialog->reviewNote()->setPlainText(note);
        // The action is the last part of the button's object name: "approve" finds
        // "admin.suggestion.approve".
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.") + QLatin1String(action));
        QVERIFY2(button, action);
        button->click();
    }

    // Waits for exactly this text. An earlier message does not end the wait, but one with the same
    // wording would.
    bool waitForSnack(const QString& text) const
    {
        return waitUntil([&] { return harness->snackText() == text; });
    }

    int revisionCount() const
    {
        // COUNT(*) yields one row even for an empty table, so the result can be dereferenced.
        return static_cast<int>(
            db->database().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM map_edit_revisions"))->integer("n"));
    }
};

// Lists the keys in the object's own order. exportDocument expects an order that is not
// alphabetical, so it holds only while the json type keeps insertion order.
QStringList keysOf(const json& object)
{
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

} // namespace

// The slots ending in _data feed the test of the same name, which runs once for each row; the
// others build their own fixture, so no stored suggestion passes from one test to the next.
class TestSuggestionReviewSection : public QObject {
    Q_OBJECT
private slots:
    void intakeCases_data();
    void intakeCases();
    void filtersWithAndWithoutReload();
    void pendingCountRules();
    void failedLoadReadsAsEmpty();
    void deviceCopyIsSaidToBeOne();
    void reviewActions_data();
    void reviewActions();
    void reviewRefusalLeavesTheSuggestion();
    void improveKeepsTheOriginal();
    void createPatchChain();
    void createPatchFailure();
    void mapApply();
    void mapApplyWithoutServiceOrPatch();
    void simpleMapSuggestion();
    void exportDocument();
};

void TestSuggestionReviewSection::intakeCases_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("listLabel");
    QTest::addColumn<QString>("summary");
    // Both lists must stand in the order of the enum, since intakeCases collects the matching
    // filters by counting upwards.
    QTest::addColumn<QList<int>>("domains");   // the domain filters it passes
    QTest::addColumn<QList<int>>("readiness");

    using D = SuggestionDomainFilter;
    using V = SuggestionValidationFilter;
    const auto ints = [](std::initializer_list<int> values) { return QList<int>(values); };
    // The summary is put together from the payload's domain, the target link's verse as GEN:1:1
    // and the field path.
    QTest::newRow("content patch") << int(SuggestionType::typoCorrection) << kGloss << "Ready: Bible Word"
                                   << "Update bible_word GEN:1:1 gloss." << ints({int(D::all), int(D::contentPatch)})
                                   << ints({int(V::all), int(V::ready)});
    // A simple suggestion is understood but cannot be applied as it is, so it counts as needing an
    // edit instead of being ready.
    QTest::newRow("simple map payload")
        << int(SuggestionType::mapSimpleSuggestion) << kSimple << "Needs edit: Map/Timeline suggestion"
        << "Simple user suggestion. Review it and convert it into a Map/Timeline Studio edit."
        << ints({int(D::all), int(D::mapSuggestion)}) << ints({int(V::all), int(V::needsEdit)});
    // Of the three operations only delete_field counts as destructive; changing a field and adding
    // a link do not.
    QTest::newRow("structured map patch")
        << int(SuggestionType::mapStructuredEdit) << kStructured << "Ready: Map data" << "3 map operation(s), 1 destructive."
        << ints({int(D::all), int(D::mapPatch)}) << ints({int(V::all), int(V::ready)});
    // Without a parsed patch the suggestion falls in no domain of its own and only passes "all",
    // yet it still needs an edit because its type could become a patch.
    QTest::newRow("structured edit that is not JSON")
        << int(SuggestionType::mapStructuredEdit) << "{not json" << "Needs edit: Map Structured Edit"
        << "This suggestion type can become a patch, but required fields are missing or malformed."
        << ints({int(D::all)}) << ints({int(V::all), int(V::needsEdit)});
    // The domain follows from the type even though the payload is incomplete, so this row passes
    // the zadar filter and still needs an edit.
    QTest::newRow("song reference without a song")
        << int(SuggestionType::zadarSongReference) << R"({"ref":"PSA 23:1","link":"zyv://verse/PSA/23/1"})"
        << "Needs edit: Zadar Song Reference"
        << "This suggestion type can become a patch, but required fields are missing or malformed."
        << ints({int(D::all), int(D::zadar)}) << ints({int(V::all), int(V::needsEdit)});
    // Here it is the type that has no conversion, so both filters say unsupported rather than
    // asking for an edit.
    QTest::newRow("other, empty payload")
        << int(SuggestionType::other) << "" << "Unsupported"
        << "No Admin patch conversion is currently mapped for this suggestion type."
        << ints({int(D::all), int(D::unsupported)}) << ints({int(V::all), int(V::unsupported)});
}

void TestSuggestionReviewSection::intakeCases()
{
    QFETCH(int, type);
    QFETCH(QString, payload);
    QFETCH(QString, listLabel);
    QFETCH(QString, summary);
    QFETCH(QList<int>, domains);
    QFETCH(QList<int>, readiness);
    const SuggestionIntake intake =
        suggestionIntake(suggestion(QStringLiteral("s1"), static_cast<SuggestionType>(type), payload), UtcTime::now());
    QCOMPARE(intake.listLabel(), listLabel);
    QCOMPARE(intake.summary, summary);
    QList<int> passed;
    // Trying each filter proves the refusals as well as the matches. The loop needs "unsupported"
    // to stay the last value of the enum.
    for (int d = 0; d <= int(SuggestionDomainFilter::unsupported); ++d)
        if (matches(static_cast<SuggestionDomainFilter>(d), intake))
            passed << d;
    QCOMPARE(passed, domains);
    passed.clear();
    for (int v = 0; v <= int(SuggestionValidationFilter::unsupported); ++v)
        if (matches(static_cast<SuggestionValidationFilter>(v), intake))
            passed << v;
    QCOMPARE(passed, readiness);
}

void TestSuggestionReviewSection::filtersWithAndWithoutReload()
{
    // Three rows, of which one is denied and one points to Exodus, so the status filter and the
    // search each have something to single out.
    ReviewFixture f({suggestion(QStringLiteral("a-typo"), SuggestionType::typoCorrection, kGloss),
                     suggestion(QStringLiteral("b-other"), SuggestionType::other, QString(),
                                QStringLiteral("zyv://verse/EXO/3/14")),
                     suggestion(QStringLiteral("c-denied"), SuggestionType::other, QString(), QStringLiteral("zyv://verse/GEN/1/1"),
                                SuggestionStatus::denied)});
    // With no status chosen the section lists only open suggestions, which leaves the denied one
    // out.
    QCOMPARE(f.section->shownIntakes().size(), size_t(2));   // the open queue
    const int loads = f.section->loadsStarted();

    f.section->setDomainFilter(SuggestionDomainFilter::unsupported);
    QCOMPARE(f.shownIds(), QStringList{"b-other"});
    // Both device filters apply together: the unsupported suggestion is not ready, so nothing is
    // left.
    f.section->setValidationFilter(SuggestionValidationFilter::ready);
    QVERIFY(f.shownIds().isEmpty());
    QVERIFY(f.section->findChild<QLabel*>(QStringLiteral("admin.suggestions.empty")));
    f.section->setDomainFilter(SuggestionDomainFilter::all);
    QCOMPARE(f.shownIds(), QStringList{"a-typo"});
    // Domain and readiness are worked out from rows already loaded, so three changes of filter
    // start no load.
    QCOMPARE(f.section->loadsStarted(), loads);   // filtered on the device

    f.section->setValidationFilter(SuggestionValidationFilter::all);
    f.section->setStatusFilter(SuggestionStatus::denied);
    // Status is part of the query, and the load starts at once, before waitLoaded().
    QCOMPARE(f.section->loadsStarted(), loads + 1);
    f.waitLoaded();
    QCOMPARE(f.shownIds(), QStringList{"c-denied"});
    f.section->setStatusFilter(std::nullopt);
    f.section->setTypeFilter(SuggestionType::typoCorrection);
    // Clearing the status and choosing a type start one load each, even with no wait between them:
    // 1 + 2 = 3.
    QCOMPARE(f.section->loadsStarted(), loads + 3);
    f.waitLoaded();
    QCOMPARE(f.shownIds(), QStringList{"a-typo"});

    // Every edit of the search reloads.
    QTest::keyClicks(f.section->searchField(), QStringLiteral("exo"));
    // Three typed letters make three loads, so the count goes from 3 to 6. Text typed in lower
    // case still finds the link with EXO, as the next check shows.
    QCOMPARE(f.section->loadsStarted(), loads + 6);
    f.section->setTypeFilter(std::nullopt);
    // Several loads overlap here, so the rows are polled for; the type filter has to go because
    // the Exodus suggestion is not a typo correction.
    QVERIFY(waitUntil([&] { return f.shownIds() == QStringList{"b-other"}; }));
    // Rows: the type's label, then status, readiness and target.
    auto* rows = f.section->findChild<SuggestionQueueList*>();
    QVERIFY(rows);
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->row(0).title, QStringLiteral("Other"));
    QCOMPARE(rows->row(0).subtitle, QStringLiteral("Submitted - Unsupported - zyv://verse/EXO/3/14"));
    QCOMPARE(rows->row(0).icon, QStringLiteral("link"));
    // A click on the row opens it.
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(40, 10));
    auto* dialog = f.waitForDialog<SuggestionDetailDialog>();
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.close"))->click();
}

void TestSuggestionReviewSection::pendingCountRules()
{
    // Both suggestions are open, so the first load reports 2.
    ReviewFixture f({suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss),
                     suggestion(QStringLiteral("s2"), SuggestionType::other, QString())});
    QCOMPARE(f.counts, std::vector<int64_t>{2});
    f.section->setDomainFilter(SuggestionDomainFilter::unsupported);   // counted before the device filters
    // A filtered result is not the whole queue, so its size must not be reported as the pending
    // count; the space makes this load such a search.
    f.section->searchField()->setText(QStringLiteral(" "));            // a space is a query
    f.waitLoaded();
    f.section->setStatusFilter(SuggestionStatus::submitted);
    f.waitLoaded();
    // The search is empty again but the status filter still stands, so this load reports nothing
    // either.
    f.section->searchField()->clear();
    f.waitLoaded();
    QCOMPARE(f.counts, std::vector<int64_t>{2});
    // Lifting the last filter makes the load count again, which adds the second entry to the list.
    f.section->setStatusFilter(std::nullopt);
    QVERIFY(waitUntil([&] { return f.counts.size() == 2; }));
    QCOMPARE(f.counts.back(), int64_t(2));
}

void TestSuggestionReviewSection::failedLoadReadsAsEmpty()
{
    // With no queue registered the load cannot succeed; it must still end, report 0 and show the
    // usual empty text.
    ReviewFixture f({}, true, false, /*withQueue=*/false);
    QCOMPARE(f.counts, std::vector<int64_t>{0});
    QVERIFY(f.section->findChild<QLabel*>(QStringLiteral("admin.suggestions.empty")));
    QCOMPARE(f.section->findChild<QLabel*>(QStringLiteral("admin.suggestions.empty"))->text(),
             QStringLiteral("No suggestions match this queue."));
}

// A server that fails leaves the device's own copy on screen, and the section says so; the notice
// goes once the server answers again.
void TestSuggestionReviewSection::deviceCopyIsSaidToBeOne()
{
    ReviewFixture f({suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss)}, true,
                    /*suggestionsOnServer=*/true);
    // Reads go to the fake server in this fixture, so the answer set here decides what a reload
    // sees.
    const QString path = QStringLiteral("/api/v1/admin/suggestions");
    f.server.respond(QStringLiteral("GET"), path, 503, R"({"detail":"Down for maintenance"})");
    f.section->reload();
    f.waitLoaded();
    auto* notice = f.section->findChild<QWidget*>(QStringLiteral("admin.suggestions.deviceCopy"));
    // isVisible() also asks whether the parents are shown, which holds because the page sits in
    // the harness window.
    QVERIFY(notice && notice->isVisible());
    const QString text = notice->findChild<QLabel*>(QStringLiteral("admin.notice.text"))->text();
    // The reason stands in brackets between the two fixed parts, so only the beginning and the end
    // are compared.
    QVERIFY2(text.startsWith(QStringLiteral("The server could not be reached (")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("Showing the suggestions kept on this device.")));
    QCOMPARE(f.shownIds(), QStringList{"s1"});

    // A suggestion object cut off right after its "id" key; each use below adds the id and the
    // closing brace, which gives two entries that differ in id alone.
    const QByteArray one = R"({"type":"add_link","status":"submitted","targetAppLink":"zyv://verse/GEN/1/1",)"
                           R"("createdAt":"2026-06-01T10:00:00Z","updatedAt":"2026-06-01T11:00:00Z","id":)";
    // This answer takes the place of the 503 for the same path.
    f.server.respond(QStringLiteral("GET"), path, 200, "{\"suggestions\":[" + one + "\"r1\"}," + one + "\"r2\"}]}");
    f.section->reload();
    f.waitLoaded();
    // The notice is hidden and not deleted, so the pointer found earlier can still be asked.
    QVERIFY(!notice->isVisible());
    // The server's list replaces the device's one on screen: s1 is gone, and the count is 2
    // although the device was given a single suggestion.
    QCOMPARE(f.shownIds(), (QStringList{"r1", "r2"}));
    QCOMPARE(f.counts.back(), int64_t(2));
}

void TestSuggestionReviewSection::reviewActions_data()
{
    // The action is the end of a button's object name, and the message carries the label of the
    // new status.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("approve") << "approve" << int(SuggestionStatus::approved) << "Suggestion Approved.";
    QTest::newRow("deny") << "deny" << int(SuggestionStatus::denied) << "Suggestion Denied.";
    QTest::newRow("archive") << "archive" << int(SuggestionStatus::archived) << "Suggestion Archived.";
}

void TestSuggestionReviewSection::reviewActions()
{
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, message);
    const UserSuggestion s = suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss);
    ReviewFixture f({s});
    // The converted bytes live until the end of this statement, which covers the whole call to
    // act().
    f.act(s, action.toLatin1().constData(), QStringLiteral("Looks right"));
    QVERIFY(f.waitForSnack(message));
    // The server is out of reach in this fixture, yet the review is kept in the device's database.
    const UserSuggestion stored = f.storedSuggestion(QStringLiteral("s1"));
    QCOMPARE(int(stored.status), status);
    QCOMPARE(stored.reviewerId, std::optional<QString>(QStringLiteral("uvgni-yrksv")));   // whoever is signed in
    QCOMPARE(stored.reviewNote, std::optional<QString>(QStringLiteral("Looks right")));
    // The snack can come before the reload is done, so the rows are polled for.
    QVERIFY(waitUntil([&] { return f.shownIds().isEmpty(); }));   // reloaded: no longer open
}

void TestSuggestionReviewSection::reviewRefusalLeavesTheSuggestion()
{
    const UserSuggestion s = suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss);
    FakeHttpServer* server = nullptr;
    // Here the queue does reach the server. An answer that refuses is a different case from no
    // connection: the review must not be stored on the device alone.
    ReviewFixture f({s}, true, /*suggestionsOnServer=*/true);
    server = &f.server;
    server->respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/suggestions/s1/deny"), 403,
                    R"({"detail":"Not allowed"})");
    f.act(s, "deny");
    QVERIFY(f.waitForSnack(QStringLiteral("Suggestion review failed: Admin suggestion request failed with status 403.")));
    // The failed review leaves the status as it was, so the suggestion can be reviewed again.
    QCOMPARE(f.storedSuggestion(QStringLiteral("s1")).status, SuggestionStatus::submitted);
}

void TestSuggestionReviewSection::improveKeepsTheOriginal()
{
    UserSuggestion s = suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss);
    // An original note is already kept, as after an earlier improvement, so saving must not write
    // over it.
    s.originalUserNote = QStringLiteral("first words");
    ReviewFixture f({s});
    // The button in the detail dialog opens a second dialog; waiting by type tells the two apart.
    f.act(s, "improve");
    auto* dialog = f.waitForDialog<SuggestionImproveDialog>();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("admin.suggestion.originalKept")));
    // The form is filled from the suggestion, so fields left alone keep their values.
    QCOMPARE(dialog->field(QStringLiteral("Target app link"))->text(), QStringLiteral("zyv://verse/GEN/1/1"));
    dialog->field(QStringLiteral("Admin edit note"))->textEdit()->setPlainText(QStringLiteral("Fixed the gloss"));
    dialog->field(QStringLiteral("Evidence / user note"))->textEdit()->setPlainText(QStringLiteral("better words"));
    dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.improveSave"))->click();
    QVERIFY(f.waitForSnack(QStringLiteral("Suggestion improved.")));
    const UserSuggestion stored = f.storedSuggestion(QStringLiteral("s1"));
    // The new wording goes to the user note and the admin's remark to a field of its own, while
    // the kept original stays "first words".
    QCOMPARE(stored.userNote, std::optional<QString>(QStringLiteral("better words")));
    QCOMPARE(stored.adminEditNote, std::optional<QString>(QStringLiteral("Fixed the gloss")));
    QCOMPARE(stored.originalUserNote, std::optional<QString>(QStringLiteral("first words")));

    // A suggestion without a kept original shows no such line; cancelling stores nothing.
    const UserSuggestion plain = suggestion(QStringLiteral("s2"), SuggestionType::other, QString());
    // Stored after the section was loaded and therefore not in its list; act() takes the object,
    // so no reload is needed.
    f.store->saveSuggestionGuarded(plain, [] {});
    f.act(plain, "improve");
    dialog = f.waitForDialog<SuggestionImproveDialog>();
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("admin.suggestion.originalKept")));
    dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.improveCancel"))->click();
    // inherits() compares class names as text, so the namespace has to be written out.
    QVERIFY(waitUntil([&] { return !f.harness->navigator().top()->content()->inherits("zyv::SuggestionImproveDialog"); }));
    QCOMPARE(f.storedSuggestion(QStringLiteral("s2")).adminEditNote, std::nullopt);
}

void TestSuggestionReviewSection::createPatchChain()
{
    // Creating a patch takes three requests in a fixed order: create, validate, preview. Only
    // after those is the suggestion itself updated.
    const UserSuggestion s = suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss);
    ReviewFixture f({s});
    // The server answers with an id of its own, srv-7, and the two later requests must use it in
    // place of the id that was sent.
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches"), 200,
                     R"({"patchId":"srv-7","status":"pending_review"})");
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches/srv-7/validate"), 200,
                     R"({"messages":[]})");
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches/srv-7/preview"), 200,
                     R"({"patchId":"srv-7","summary":"gloss: beginning -> in the beginning"})");
    f.act(s, "createPatch", QStringLiteral("  Checked  "));
    // The message takes the server's id and the summary from the preview answer.
    QVERIFY(f.waitForSnack(QStringLiteral("Created patch srv-7: gloss: beginning -> in the beginning")));
    const auto sent = f.server.requests();
    // Exactly three: the review of the suggestion goes to the refused address, not to this server.
    QCOMPARE(sent.size(), size_t(3));
    QCOMPARE(sent[1].path, QStringLiteral("/api/v1/admin/content-patches/srv-7/validate"));
    QCOMPARE(sent[2].path, QStringLiteral("/api/v1/admin/content-patches/srv-7/preview"));
    const json body = json::parse(sent[0].body.toStdString());
    // The id proposed by the client is the one worked out by the intake, from domain and
    // suggestion id.
    QCOMPARE(body.at("patchId").get<std::string>(), std::string("patch-bible_word-s1"));
    QCOMPARE(body.at("createdByUserId").get<std::string>(), std::string("u-admin"));
    const UserSuggestion stored = f.storedSuggestion(QStringLiteral("s1"));
    // The suggestion is not approved by this step, only moved to in review.
    QCOMPARE(stored.status, SuggestionStatus::inReview);
    // The spaces around the typed note are trimmed, and the remark about the patch follows on a
    // line of its own.
    QCOMPARE(stored.reviewNote, std::optional<QString>(QStringLiteral("Checked\nConverted to Admin content patch srv-7.")));
    QCOMPARE(stored.reviewerId, std::optional<QString>(QStringLiteral("u-admin")));
}

void TestSuggestionReviewSection::createPatchFailure()
{
    const UserSuggestion s = suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss);
    ReviewFixture f({s});
    // Done after the section was built; the profile is read when the button is pressed.
    f.profile.userId.reset();   // no id nor name: the console's own id
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches"), 200, R"({"patchId":"p1"})");
    // Creation succeeds and the second step fails, so the chain stops there and no preview answer
    // is needed.
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/content-patches/p1/validate"), 422,
                     R"({"detail":[{"msg":"gloss is locked"}]})");
    f.act(s, "createPatch");
    // The single entry of "detail" is an object, and the message shows it as compact JSON.
    QVERIFY(f.waitForSnack(QStringLiteral(R"(Patch creation failed: {"msg":"gloss is locked"})")));
    QCOMPARE(json::parse(f.server.requests().front().body.toStdString()).at("createdByUserId").get<std::string>(),
             std::string("uvgni-yrksv"));
    // The suggestion changes only at the end of the chain, so a failure half way leaves it
    // submitted.
    QCOMPARE(f.storedSuggestion(QStringLiteral("s1")).status, SuggestionStatus::submitted);
}

void TestSuggestionReviewSection::mapApply()
{
    // One of the operations in this patch deletes a field, which is why approving asks for
    // confirmation first.
    const UserSuggestion s =
        suggestion(QStringLiteral("m1"), SuggestionType::mapStructuredEdit, kStructured, QStringLiteral("zyv://place/bethel"));
    ReviewFixture f({s});
    f.act(s, "approve");
    auto* confirm = f.waitForDialog<DestructiveMapEditDialog>();
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("admin.suggestion.destructiveText"))->text(),
             QStringLiteral("This patch contains 1 destructive operation(s). It will be applied as an audited "
                            "soft-delete style change where possible."));
    // The spy has to exist before the click, or the signal could be missed. wait() counts only
    // signals that arrive while it runs, so the section must finish the action after click() has
    // returned.
    QSignalSpy finished(f.section, &SuggestionReviewSection::actionFinished);
    confirm->findChild<QPushButton*>(QStringLiteral("admin.suggestion.destructiveCancel"))->click();
    QVERIFY(finished.wait(5000));
    // Cancelling is not an error: no message, no revision, and the suggestion can still be
    // approved.
    QCOMPARE(f.harness->snackText(), QString());
    QCOMPARE(f.revisionCount(), 0);
    QCOMPARE(f.storedSuggestion(QStringLiteral("m1")).status, SuggestionStatus::submitted);

    f.act(s, "approve", QStringLiteral("Survey checked"));
    confirm = f.waitForDialog<DestructiveMapEditDialog>();
    confirm->findChild<QPushButton*>(QStringLiteral("admin.suggestion.destructiveApply"))->click();
    // A patch with several kinds of change is applied in full, but the message says that undoing
    // it needs a review.
    QVERIFY(f.waitForSnack(QStringLiteral("Map edit applied; complex revert requires review.")));
    // One revision stands for the whole patch, not one for each of its three operations.
    QCOMPARE(f.revisionCount(), 1);
    const UserSuggestion stored = f.storedSuggestion(QStringLiteral("m1"));
    // Applying the edit also approves the suggestion, under the id of the profile.
    QCOMPARE(stored.status, SuggestionStatus::approved);
    QCOMPARE(stored.reviewerId, std::optional<QString>(QStringLiteral("u-admin")));
}

void TestSuggestionReviewSection::mapApplyWithoutServiceOrPatch()
{
    const UserSuggestion s =
        suggestion(QStringLiteral("m1"), SuggestionType::mapStructuredEdit, kStructured, QStringLiteral("zyv://place/bethel"));
    const UserSuggestion broken =
        suggestion(QStringLiteral("m2"), SuggestionType::mapStructuredEdit, QStringLiteral("{not json"),
                   QStringLiteral("zyv://place/bethel"));
    {
        // The inner block ends this fixture before the next one takes over the shared credential
        // store.
        ReviewFixture f({s}, /*withMapEdits=*/false);
        f.act(s, "approve");
        // The message comes without a confirmation, although the patch holds a destructive
        // operation: the missing service is noticed first.
        QVERIFY(f.waitForSnack(QStringLiteral("Map edit apply service unavailable.")));
        QCOMPARE(f.storedSuggestion(QStringLiteral("m1")).status, SuggestionStatus::submitted);
    }
    // As the server may list it: the device's store would refuse such a payload.
    ReviewFixture f({});
    f.act(broken, "approve");
    QVERIFY(f.waitForSnack(QStringLiteral("Map edit patch could not be parsed.")));
    // Queried directly because storedSuggestion() needs a row. The failed approval must not add
    // the suggestion to the device's store.
    QVERIFY(!f.db->database().queryOne(QStringLiteral("SELECT id FROM user_suggestions WHERE id = 'm2'")));
    QCOMPARE(f.revisionCount(), 0);
}

void TestSuggestionReviewSection::simpleMapSuggestion()
{
    const UserSuggestion s =
        suggestion(QStringLiteral("p1"), SuggestionType::mapSimpleSuggestion, kSimple, QStringLiteral("zyv://place/bethel"));
    ReviewFixture f({s});
    f.section->showDetail(s);
    auto* dialog = f.waitForDialog<SuggestionDetailDialog>();
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("admin.review.simpleMap")));
    // A simple suggestion has no content patch to make, so this button is absent; the copy for the
    // studio is offered instead.
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.createPatch")));
    QStringList captions;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("admin.detailLine.label")))
        captions << label->text();
    QVERIFY(captions.contains(QStringLiteral("Payload")));   // the raw text beside the card
    dialog->findChild<QPushButton*>(QStringLiteral("admin.suggestion.copyStudioJson"))->click();
    QVERIFY(f.waitForSnack(QStringLiteral("Studio JSON copied.")));
    // The clipboard must hold JSON that parses; the draft kind tells what was copied.
    const json draft = json::parse(QGuiApplication::clipboard()->text().toStdString());
    QCOMPARE(draft.at("draftKind").get<std::string>(), std::string("map_timeline_studio_suggestion"));

    f.act(s, "approve");
    QVERIFY(f.waitForSnack(QStringLiteral("Suggestion Approved.")));
    QCOMPARE(f.storedSuggestion(QStringLiteral("p1")).status, SuggestionStatus::approved);
    // Approving a simple suggestion only records the decision and applies no map edit, unlike the
    // structured kind in mapApply.
    QCOMPARE(f.revisionCount(), 0);
}

void TestSuggestionReviewSection::exportDocument()
{
    // The payload is deliberately no JSON and a remote id is set, so this one entry covers both
    // special cases of the export.
    UserSuggestion odd = suggestion(QStringLiteral("s2"), SuggestionType::other, QStringLiteral("not json"));
    odd.remoteId = QStringLiteral("r-2");
    ReviewFixture f({suggestion(QStringLiteral("s1"), SuggestionType::typoCorrection, kGloss), odd});
    f.section->copyAllSuggestionsJson();
    QVERIFY(f.waitForSnack(QStringLiteral("Copied 2 suggestions as JSON.")));
    const QString text = QGuiApplication::clipboard()->text();
    // Checked on the text because the two-space indent is lost once the document is parsed.
    QVERIFY(text.contains(QStringLiteral("\n  \"kind\": \"zyv_admin_suggestions_export\"")));
    const json doc = json::parse(text.toStdString());
    QCOMPARE(keysOf(doc), QStringList({"schemaVersion", "kind", "source", "exportedAtUtc", "count", "suggestions"}));
    QCOMPARE(doc.at("count").get<int>(), 2);
    json other;
    // Found by the client id, so the test does not depend on the order of the list.
    for (const json& s : doc.at("suggestions"))
        if (s.at("clientSuggestionId") == "s2")
            other = s;
    // The full set of keys is written for each entry, also for values that are not set; a new
    // field must be added here in its place.
    QCOMPARE(keysOf(other),
             QStringList({"id", "clientSuggestionId", "remoteId", "type", "status", "targetAppLink", "sourceAppLink",
                          "proposedAppLink", "payloadJson", "payload", "userNote", "originalTargetAppLink",
                          "originalSourceAppLink", "originalProposedAppLink", "originalPayloadJson", "originalPayload",
                          "originalUserNote", "adminEditNote", "editedByAdminId", "editedAt", "createdAt", "updatedAt",
                          "submittedAt", "reviewedAt", "reviewerId", "reviewNote", "syncState"}));
    // The remote id wins as the entry's id when there is one; the device's own id stays in
    // clientSuggestionId.
    QCOMPARE(other.at("id").get<std::string>(), std::string("r-2"));
    // The raw text is exported unchanged, and beside it the parsed form is null because the text
    // does not parse.
    QCOMPARE(other.at("payloadJson").get<std::string>(), std::string("not json"));
    QVERIFY(other.at("payload").is_null());
    QVERIFY(other.at("reviewedAt").is_null());

    // With nothing to export the document is still written, with a count of 0 and an empty array
    // rather than null.
    ReviewFixture empty({});
    empty.section->copyAllSuggestionsJson();
    QVERIFY(empty.waitForSnack(QStringLiteral("Copied 0 suggestions as JSON.")));
    const json none = json::parse(QGuiApplication::clipboard()->text().toStdString());
    QCOMPARE(none.at("count").get<int>(), 0);
    QVERIFY(none.at("suggestions").is_array() && none.at("suggestions").empty());
}

// As in the other test program, the moc output for the class above is included after it.
ZYV_TEST_MAIN(TestSuggestionReviewSection)
#include "tst_suggestion_review_section.moc"
