// The map sheets in a frame over a test user database and the real map edit service, signed in as
// an administrator: saving and applying a new entry, the duplicate warning, the edit sheet's apply,
// confirmation and refusals, and the learners' two plain-words sheets with their payloads.
#include "core/access/user_access_profile.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "features/maps/maps_screen/map_entry_sheets.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Fills only the id and label and leaves every other field at its default, so a test sets just
// what it checks. The text goes through Latin-1, so pass plain ASCII.
template <typename T>
T mapRecord(const char* id, const char* label)
{
    T r;
    r.id = QString::fromLatin1(id);
    r.label = QString::fromLatin1(label);
    return r;
}

HistoricalPlace jerusalemPlace()
{
    auto p = mapRecord<HistoricalPlace>("jerusalem", "Jerusalem");
    p.summary = QStringLiteral("City of David");
    p.latLng = HistoricalLatLng{31.78, 35.22};
    return p;
}

// Both labels contain "jeru" if case is ignored, one at the start and one in the middle, so a
// single typed name can match a place and an event at once. "Negev" and "Tel Arad" match neither.
HistoricalMapPack sheetPack()
{
    HistoricalMapPack pack;
    pack.places = {jerusalemPlace()};
    pack.events = {mapRecord<HistoricalEvent>("siege", "Siege of Jerusalem")};
    return pack;
}

// A page in a frame whose services are an administrator's profile, the suggestion store over a
// test user database and the map edit service over both.
struct SheetHost {
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file(QStringLiteral("zyv_user.sqlite")));
    std::shared_ptr<SqliteSuggestionRepository> store = std::make_shared<SqliteSuggestionRepository>(*db);
    UserAccessProfile profile;
    std::unique_ptr<MapEditApplyService> apply;
    // Declared after the database, store, profile and apply service, so the set-up callback finds
    // them constructed, and what it assigns to apply is not overwritten by that member's own
    // initialisation. Members are destroyed in reverse, so the frame goes before the services its
    // pages point to.
    FrameHarness harness;
    // Shared with the awaiting task, which may end after the host when the frame goes.
    std::shared_ptr<std::optional<std::optional<SuggestionStatus>>> answer =
        std::make_shared<std::optional<std::optional<SuggestionStatus>>>();
    // The outer optional is empty until the awaiting task ends; the inner one is what
    // MapSheet::open returned. Being a reference into answer, it must stay declared after it.
    const std::optional<std::optional<SuggestionStatus>>& closed = *answer;
    // Becomes null when the sheet is deleted. field() and click() go through it unchecked, so use
    // them only while the sheet exists; after closing, the tests read the store and the database
    // instead.
    QPointer<MapSheet> sheet;

    SheetHost()
        : harness(
              [this](ServiceContainer& s) {
                  profile.status = AccountStatus::signedIn;
                  profile.userId = QStringLiteral("admin-1");
                  profile.isAdmin = true;
                  // The service asks for the profile through the callback, which returns a copy of
                  // the host's current one, so a later change to profile would be seen. The user
                  // data guard gets an empty callback, as nothing needs releasing here.
                  apply = std::make_unique<MapEditApplyService>(
                      store, *db, [this] { return profile; }, [] { return UserDataGuard([] {}); });
                  // The container is handed raw pointers while the host keeps ownership. The store
                  // is registered as its SuggestionRepository interface, so lookups must use that
                  // type.
                  s.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
                  s.addValue<SuggestionRepository>(entries::kSuggestionRepository, store.get());
                  s.addValue<MapEditApplyService>(entries::kMapEditApplyService, apply.get());
              },
              QSize(900, 800), true)
    {
        harness.push(QStringLiteral("/maps"));
    }

    // Takes a new sheet, opens it over the top page and returns at once, while the spawned task
    // waits for the sheet to close and then fills answer. One round of events runs first, so that
    // a test meets an opened sheet.
    template <typename Sheet>
    Sheet* open(Sheet* s, double share = 0.9)
    {
        sheet = s;
        // Everything is passed as a parameter and nothing captured: a coroutine keeps copies of
        // its parameters, but the captures of this temporary lambda would be gone after the first
        // suspension.
        spawn([](auto answer, QWidget* page, MapSheet* sheet, double share) -> QCoro::Task<> {
            *answer = co_await MapSheet::open(page, sheet, share);
        }(answer, harness.top(), s, share));
        QCoreApplication::processEvents();
        return s;
    }
    template <typename W>
    W* field(const char* name) const
    {
        // Matches on both type and object name, at any depth below the sheet. A missing field
        // aborts the run with its name instead of failing later on a null pointer.
        auto* w = sheet->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    // QPushButton::click() does nothing on a disabled button, so a click on one shows up only as a
    // later wait that fails.
    void click(const char* name) const { field<QPushButton>(name)->click(); }
    // Waits, since a message may come only after asynchronous work, and needs the whole text to
    // match. On failure it logs what the snack bar really held.
    bool snackSays(const QString& text) const
    {
        if (waitUntil([&] { return harness.snackText() == text; }))
            return true;
        qWarning() << "the snack bar says" << harness.snackText();
        return false;
    }
    // True only if the task ended in time and with this status. A sheet closed without a status
    // leaves the inner optional empty, which equals no status and so fails too. The snack text is
    // logged because a refused save explains itself there.
    bool closedWith(SuggestionStatus status) const
    {
        const bool done = waitUntil([&] { return closed.has_value(); }) && *closed == status;
        if (!done)
            qWarning() << "the sheet says" << harness.snackText();
        return done;
    }
    std::vector<UserSuggestion> stored() const { return store->suggestions(); }
    // Counts the applied edits; a saved draft or a refused save must leave it at 0. COUNT(*)
    // yields a row even for an empty table, so the result can be read directly.
    int revisions() const
    {
        return int(db->database().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM map_edit_revisions"))->integer("n"));
    }
    // Reads one row without choosing among several, so call it only when exactly one edit has been
    // applied, after closedWith(approved).
    QString revisionPatch() const
    {
        return db->database().queryOne(QStringLiteral("SELECT patch_json FROM map_edit_revisions"))->text("patch_json");
    }
    // Waits for the confirmation page to be on top, then clicks the action with this text. It
    // returns right after the click, since closing the dialog may delete the remaining buttons.
    // QVERIFY and QFAIL leave only this helper: the failure is recorded, but the calling test runs
    // on.
    void pressDialog(const QString& label) const
    {
        QVERIFY(waitUntil([&] { return harness.navigator().top()->name() == QLatin1String("map-destructive-edit"); }));
        for (auto* b : harness.top()->findChildren<QPushButton*>(QStringLiteral("dialogAction"))) {
            if (b->text() == label) {
                b->click();
                return;
            }
        }
        QFAIL("no such dialog action");
    }
};

// findText looks for the exact label, case included, and gives -1 if there is none. That is
// checked first, because setCurrentIndex(-1) would quietly clear the choice.
void choose(QComboBox* box, const QString& label)
{
    const int i = box->findText(label);
    QVERIFY2(i >= 0, qPrintable(label));
    box->setCurrentIndex(i);
}

// Expected parts of stored JSON, outside the class: moc misreads raw strings holding quotes and "//".
const char* const kUntitledDraft = R"x("id":"suggested_location_untitled","label":"")x";
// The missing quotes are the point: the year must be stored as a JSON number, while the text below
// must stay a string. Both patterns fit only compact JSON without spaces.
const char* const kYearAsNumber = R"x("newValue":-1200)x";
const char* const kYearAsText = R"x("newValue":"c. 1200 BC")x";
// The brace straight after the name proves that "proposed" holds no other key, so a blank place
// must be left out and not stored as an empty string.
const char* const kNameAlone = R"x("proposed":{"name":"Gilgal"},)x";
// Ends inside the target object, so keys after entityType are left unchecked.
const char* const kDuplicateOfJerusalem = R"x("suggestionKind":"duplicate_item","target":{"appLink":"zyv://maps/place/jerusalem","entityId":"jerusalem","entityType":"location")x";

} // namespace

// Each test that opens a sheet builds its own SheetHost, and the expected counts of rows and
// revisions rely on starting from that host's new database.
class TestMapEntrySheets : public QObject {
    Q_OBJECT

private slots:
    void init() { TestHome::resetProcessState(); }

    // Three spaces count as no name: Save refuses them, while a draft is accepted and stored with
    // an empty label and an id ending in "untitled". The enabled button after the refusal shows
    // that the sheet can be used again.
    void blankNameSavesOnlyAsDraft()
    {
        SheetHost host;
        host.open(new MapNewEntrySheet(sheetPack(), *host.store));
        host.field<QLineEdit>("map-new-entry-label")->setText(QStringLiteral("   "));
        QVERIFY(!host.field<QFrame>("mapDuplicateWarning")->isVisible());
        host.click("mapSheetSave");
        QVERIFY(host.snackSays(QStringLiteral("A new map entry needs a name.")));
        QVERIFY(!host.closed);
        QVERIFY(host.field<QPushButton>("mapSheetSave")->isEnabled());
        host.click("mapSheetSaveDraft");
        QVERIFY(host.closedWith(SuggestionStatus::draft));
        const auto rows = host.stored();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].status, SuggestionStatus::draft);
        QVERIFY(rows[0].id.startsWith(QLatin1String("map-new-")));
        QVERIFY(rows[0].payloadJson->contains(QLatin1String(kUntitledDraft)));
        QCOMPARE(host.revisions(), 0);
    }

    void geometryIsChecked_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("message");
        // Each line is one coordinate, so this region has two where a polygon needs three. The
        // location's text below holds none where a point needs one.
        QTest::newRow("a region of two points") << "Region" << "31 35\n32 35" << "polygon requires at least 3 coordinate(s).";
        QTest::newRow("a location without a coordinate") << "Location" << "north of Beersheba"
                                                         << "point requires at least 1 coordinate(s).";
    }
    void geometryIsChecked()
    {
        QFETCH(QString, type);
        QFETCH(QString, points);
        QFETCH(QString, message);
        SheetHost host;
        host.open(new MapNewEntrySheet(sheetPack(), *host.store));
        choose(host.field<QComboBox>("mapNewEntryType"), type);
        host.field<QLineEdit>("map-new-entry-label")->setText(QStringLiteral("Negev"));
        host.field<QPlainTextEdit>("mapNewEntryPoints")->setPlainText(points);
        // Saved as a draft on purpose: a draft may lack a name, but its geometry is still checked,
        // and a refusal writes no row.
        host.click("mapSheetSaveDraft");
        QVERIFY(host.snackSays(message));
        QVERIFY(host.stored().empty());
        // Every input stays for a correction.
        QCOMPARE(host.field<QPlainTextEdit>("mapNewEntryPoints")->toPlainText(), points);
    }

    void duplicatesAreListedAndSaveApplies()
    {
        SheetHost host;
        auto* sheet = host.open(new MapNewEntrySheet(sheetPack(), *host.store));
        host.field<QLineEdit>("map-new-entry-label")->setText(QStringLiteral("jeru"));
        QVERIFY(host.field<QFrame>("mapDuplicateWarning")->isVisible());
        // The match ignores case and may fall inside a label, so "jeru" finds both records. Places
        // come before events, and a place is listed as "location".
        QCOMPARE(host.field<QLabel>("mapDuplicateLines")->text(),
                 QStringLiteral("location: Jerusalem\nevent: Siege of Jerusalem"));
        QVERIFY(sheet->previewText().contains(QLatin1String("\"duplicateWarnings\"")));
        host.field<QLineEdit>("map-new-entry-label")->setText(QStringLiteral("Tel Arad"));
        host.field<QPlainTextEdit>("mapNewEntryPoints")->setPlainText(QStringLiteral("31.28, 35.13"));
        host.field<QPlainTextEdit>("mapNewEntryNote")->setPlainText(QStringLiteral("From the survey"));
        // The preview is the document indented by two spaces.
        QVERIFY(sheet->previewText().contains(QLatin1String("\n  \"entityKind\": \"location\"")));
        // For an administrator one click both stores the suggestion and applies it: the row is
        // already approved, names admin-1 as its reviewer, and has one revision beside it.
        host.click("mapSheetSave");
        QVERIFY(host.closedWith(SuggestionStatus::approved));
        QCOMPARE(host.revisions(), 1);
        QCOMPARE(host.stored().at(0).status, SuggestionStatus::approved);
        QCOMPARE(host.stored().at(0).reviewerId.value_or(QString()), QStringLiteral("admin-1"));
    }

    void editSheetAppliesYears_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("inPatch");
        // Input that is a number as a whole is stored as a number; "c. 1200 BC" only contains one,
        // so it is kept as text.
        QTest::newRow("a number") << "-1200" << kYearAsNumber;
        QTest::newRow("a date text") << "c. 1200 BC" << kYearAsText;
    }
    void editSheetAppliesYears()
    {
        QFETCH(QString, value);
        QFETCH(QString, inPatch);
        SheetHost host;
        auto* sheet = host.open(new MapStructuredEditSheet(jerusalemPlace()), 0.88);
        QCOMPARE(host.field<QPlainTextEdit>("mapEditCurrentValue")->toPlainText(), QStringLiteral("City of David"));
        QCOMPARE(host.field<QPlainTextEdit>("mapEditCoordinates")->toPlainText(), QStringLiteral("31.78, 35.22"));
        // A reference typed under another action stays out of the patch.
        choose(host.field<QComboBox>("mapEditAction"), QStringLiteral("Add Bible reference"));
        host.field<QLineEdit>("mapEditReference")->setText(QStringLiteral("zyv://verse/JOS/10/1"));
        choose(host.field<QComboBox>("mapEditAction"), QStringLiteral("Edit a field"));
        choose(host.field<QComboBox>("mapEditField"), QStringLiteral("Start year"));
        // Choosing another field reloads the current value. It was the summary, and this place has
        // no start year, so it is now empty.
        QCOMPARE(host.field<QPlainTextEdit>("mapEditCurrentValue")->toPlainText(), QString());
        host.field<QPlainTextEdit>("mapEditNewValue")->setPlainText(value);
        host.click("mapSheetSave");
        QVERIFY(host.closedWith(SuggestionStatus::approved));
        QVERIFY2(host.revisionPatch().contains(inPatch), qPrintable(host.revisionPatch()));
        QVERIFY(!host.revisionPatch().contains(QLatin1String("JOS/10/1")));
        Q_UNUSED(sheet);
    }

    void deletionIsConfirmedThenNeedsAReason()
    {
        SheetHost host;
        host.open(new MapStructuredEditSheet(jerusalemPlace()), 0.88);
        choose(host.field<QComboBox>("mapEditAction"), QStringLiteral("Suggest deletion"));
        host.click("mapSheetSave");
        host.pressDialog(QStringLiteral("Cancel"));
        // The cancelled save must have wound down before the next click. The empty snack bar then
        // shows that cancelling reports nothing, and that the message awaited below belongs to the
        // second attempt.
        QVERIFY(waitUntil([&] { return !host.sheet->isBusy(); }));
        QCOMPARE(host.harness.snackText(), QString());
        QVERIFY(!host.closed);
        host.click("mapSheetSave");
        host.pressDialog(QStringLiteral("Apply"));
        // Confirming is not enough: the service itself refuses a deletion without a reason, so
        // nothing is applied and the sheet stays open.
        QVERIFY(host.snackSays(QStringLiteral("Could not save map edit: soft_delete_entity requires a reason.")));
        QCOMPARE(host.revisions(), 0);
        QVERIFY(!host.closed);
    }

    void geometryOnAPersonIsRefused()
    {
        SheetHost host;
        // A person has no coordinate to show, so the field starts empty, yet the sheet lets one be
        // typed. The refusal comes on saving and leaves no revision.
        host.open(new MapStructuredEditSheet(mapRecord<HistoricalPerson>("david", "David")), 0.88);
        QCOMPARE(host.field<QPlainTextEdit>("mapEditCoordinates")->toPlainText(), QString());
        choose(host.field<QComboBox>("mapEditAction"), QStringLiteral("Edit geometry"));
        host.field<QPlainTextEdit>("mapEditCoordinates")->setPlainText(QStringLiteral("31.7, 35.2"));
        host.click("mapSheetSave");
        QVERIFY(waitUntil([&] { return host.harness.snackText().startsWith(QLatin1String("Could not save map edit: ")); }));
        QVERIFY2(host.harness.snackText().contains(QLatin1String("person does not support point geometry.")),
                 qPrintable(host.harness.snackText()));
        QCOMPARE(host.revisions(), 0);
    }

    void missingItemStoresItsPayload()
    {
        SheetHost host;
        host.open(new MapSimpleNewEntrySuggestionSheet(*host.store), 0.88);
        host.click("mapSheetSubmit");
        QVERIFY(host.snackSays(QStringLiteral("Please add a name for the missing item.")));
        host.field<QLineEdit>("map-simple-new-name")->setText(QStringLiteral(" Gilgal "));
        host.field<QLineEdit>("mapSimpleWhere")->setText(QStringLiteral("   "));
        host.click("mapSheetSubmit");
        // Although an administrator is signed in, the plain-words sheets only store a pending
        // suggestion; they do not apply it as the edit sheets do.
        QVERIFY(host.closedWith(SuggestionStatus::pendingLocal));
        // Copied, not bound by reference: stored() returns a temporary vector that is gone after
        // this statement.
        const auto row = host.stored().at(0);
        QCOMPARE(row.type, SuggestionType::mapSimpleSuggestion);
        QVERIFY(row.id.startsWith(QLatin1String("map-simple-new-")));
        QVERIFY2(row.payloadJson->contains(QLatin1String(kNameAlone)), qPrintable(*row.payloadJson));
        // No note was typed, so the column must be unset, not an empty string.
        QVERIFY(!row.userNote);
    }

    void improvementStoresItsPayload()
    {
        SheetHost host;
        host.open(new MapSimpleEntitySuggestionSheet(jerusalemPlace(), *host.store), 0.88);
        host.click("mapSheetSubmit");
        QVERIFY(host.snackSays(QStringLiteral("Please add a note or reference for Admin.")));
        choose(host.field<QComboBox>("map-simple-issue-kind"), QStringLiteral("Duplicate item"));
        // A reference alone is enough to submit, so the note stays empty and is stored as unset.
        // The link has blanks around it, as pasted text may.
        host.field<QPlainTextEdit>("mapSimpleReferences")->setPlainText(QStringLiteral(" zyv://maps/place/salem "));
        host.click("mapSheetSubmit");
        QVERIFY(host.closedWith(SuggestionStatus::pendingLocal));
        const auto row = host.stored().at(0);
        QCOMPARE(row.targetAppLink, QStringLiteral("zyv://maps/place/jerusalem"));
        QVERIFY2(row.payloadJson->contains(QLatin1String(
                     kDuplicateOfJerusalem)),
                 qPrintable(*row.payloadJson));
        QVERIFY(!row.userNote);
    }

    void refusalKeepsTheSheetOpen()
    {
        SheetHost host;
        // A blank id makes a link the store cannot open.
        host.open(new MapSimpleEntitySuggestionSheet(mapRecord<HistoricalPlace>(" ", "Nowhere"), *host.store), 0.88);
        host.field<QPlainTextEdit>("map-simple-note")->setPlainText(QStringLiteral("Where is it?"));
        host.click("mapSheetSubmit");
        QVERIFY(waitUntil([&] { return host.harness.snackText().startsWith(QLatin1String("Could not save suggestion: ")); }));
        QVERIFY(!host.closed);
        // The sheet must be idle again by the time the message shows, with the note still in
        // place, so that the learner can submit once more.
        QVERIFY(!host.sheet->isBusy());
        QCOMPARE(host.field<QPlainTextEdit>("map-simple-note")->toPlainText(), QStringLiteral("Where is it?"));
    }

    void shots()
    {
        // Makes pictures instead of checking behaviour, so it is skipped unless the variable is
        // set.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("ZYV_TEST_SHOTS names no folder");
        SheetHost host;
        // Passes saveThemeShots one step that opens the sheet and one that pops it again. Events
        // are processed after the pop so that the old sheet is gone before the next one opens on
        // the same host.
        const auto shoot = [&](const char* name, auto make) {
            saveThemeShots(
                host.harness, QString::fromLatin1(name),
                [&] { make(); },
                [&] {
                    host.harness.navigator().pop();
                    QCoreApplication::processEvents();
                });
        };
        shoot("map-new-entry", [&] {
            host.open(new MapNewEntrySheet(sheetPack(), *host.store));
            // This name matches both records of the pack, so the picture includes the duplicate
            // warning.
            host.field<QLineEdit>("map-new-entry-label")->setText(QStringLiteral("Jerusalem"));
        });
        shoot("map-edit-sheet", [&] { host.open(new MapStructuredEditSheet(jerusalemPlace()), 0.88); });
        shoot("map-suggest-item", [&] { host.open(new MapSimpleNewEntrySuggestionSheet(*host.store), 0.88); });
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output has to be included here, after
// the class.
ZYV_QTEST_MAIN(TestMapEntrySheets)
#include "tst_map_entry_sheets.moc"
