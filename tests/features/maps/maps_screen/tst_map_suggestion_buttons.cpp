// The map's suggestion buttons and the administrator's pending indicator in a frame: which sheet
// each role gets and what a signed-out learner or a missing store hears, the outcome's snack bar,
// and the count of pending map suggestions over the SQLite store.
#include "core/access/user_access_profile.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "features/maps/maps_screen/map_entry_sheets.h"
#include "features/maps/maps_screen/map_suggestion_buttons.h"
#include "shared/widgets/app_icon.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Goes through the data tables as an int and is cast back in the test body. The learner and the
// administrator are both signed in and differ in isAdmin alone.
enum class Who { anonymous, learner, admin };

// Serves as the edit button's input and as the base of the edit document in ButtonHost::save. Its
// id is the last segment of the link the indicator test counts by.
HistoricalMapEntityRecord buttonPlace()
{
    HistoricalPlace p;
    p.id = QStringLiteral("jerusalem");
    p.label = QStringLiteral("Jerusalem");
    return p;
}

// A page in a frame with the profile of `who` and, when `store` is set, the SQLite suggestion store.
struct ButtonHost {
    // The member order matters: the database file lies in home, the store is built on *db, and the
    // harness comes last because its callback uses the profile and the store. Destruction runs in
    // reverse, so the frame goes before the objects whose addresses it was given.
    TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file(QStringLiteral("zyv_user.sqlite")));
    std::shared_ptr<SqliteSuggestionRepository> store = std::make_shared<SqliteSuggestionRepository>(*db);
    UserAccessProfile profile;
    FrameHarness harness;

    // The callback fills the profile before registering its address. The container gets plain
    // pointers, so the profile and the store stay owned by this host.
    ButtonHost(Who who, bool withStore)
        : harness([this, who, withStore](ServiceContainer& s) {
              // A signed-out user still has a registered profile, one left at its default values;
              // the anonymous rows therefore test a profile without an account, not a missing
              // service.
              if (who != Who::anonymous) {
                  profile.status = AccountStatus::signedIn;
                  profile.userId = QStringLiteral("u-1");
                  profile.isAdmin = who == Who::admin;
              }
              s.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
              // The store member exists either way. Leaving out the service entry is what makes
              // the store missing for the widgets on the page.
              if (withStore)
                  s.addValue<SuggestionRepository>(entries::kSuggestionRepository, store.get());
          })
    {
        harness.push(QStringLiteral("/maps"));
    }
    QWidget* page() const { return harness.top(); }
    // Null when no route is on top, when the top route has another name, or when its content is
    // not a MapSheet. The tests poll it both for a sheet opening and for one closing.
    MapSheet* openSheet() const
    {
        const Route* top = harness.navigator().top();
        return top && top->name() == kMapSheetRoute ? qobject_cast<MapSheet*>(top->content()) : nullptr;
    }
    // Writes one suggestion straight to the store, past the buttons and sheets. An indicator that
    // already exists is then told to refresh() before its count is checked.
    void save(SuggestionType type, SuggestionStatus status, const QString& link, const char* id)
    {
        UserSuggestion s;
        s.id = QString::fromLatin1(id);
        s.type = type;
        s.status = status;
        s.targetAppLink = link;
        // A structured edit gets a real document, built from buttonPlace() with one new value; the
        // other types make do with an empty JSON object.
        if (type == SuggestionType::mapStructuredEdit) {
            map_sheet_routines::MapEditSheetFields f;
            f.newValue = QStringLiteral("A city");
            s.payloadJson = map_sheet_routines::buildEditDocument(buttonPlace(), f, UtcTime::now()).toPayloadJson();
        } else {
            s.payloadJson = QStringLiteral("{}");
        }
        s.createdAt = s.updatedAt = UtcTime::now();
        // Derived from the status, so the two fields of a saved row cannot contradict each other.
        s.syncState = toWireId(status);
        store->saveSuggestionGuarded(s, [] {});
    }
};

} // namespace

class TestMapSuggestionButtons : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init() before each test function and again before each data row, so no row
    // inherits process state from the one before.
    void init() { TestHome::resetProcessState(); }

    // In each row exactly one of refusal and sheet is filled. The body branches on that: a refusal
    // text means a snack bar and no sheet, an empty one means the named sheet must open.
    void newEntryButtonByRole_data()
    {
        QTest::addColumn<int>("who");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("signed out") << int(Who::anonymous) << true << "Suggest new map entry"
                                    << "Sign in to suggest map entries." << "";
        // Uses the administrator, whose role would allow the entry, so the refusal can come only
        // from the missing store. The tooltip still follows the role.
        QTest::newRow("no store") << int(Who::admin) << false << "Add map entry" << "Suggestion storage unavailable." << "";
        QTest::newRow("a learner") << int(Who::learner) << true << "Suggest new map entry" << "" << "mapSimpleNewEntrySheet";
        QTest::newRow("an administrator") << int(Who::admin) << true << "Add map entry" << "" << "mapNewEntrySheet";
    }
    void newEntryButtonByRole()
    {
        QFETCH(int, who);
        QFETCH(bool, store);
        QFETCH(QString, tooltip);
        QFETCH(QString, refusal);
        QFETCH(QString, sheet);
        ButtonHost host(static_cast<Who>(who), store);
        // The page becomes the button's parent and deletes it, so the test keeps a plain pointer.
        auto* button = new MapNewEntryButton(host.page());
        button->show();
        QCOMPARE(button->toolTip(), tooltip);
        button->click();
        if (!refusal.isEmpty()) {
            // Waiting for the message first shows that the click has been handled; the check for
            // no sheet would otherwise pass simply by running too early.
            QVERIFY(waitUntil([&] { return host.harness.snackText() == refusal; }));
            QVERIFY(!host.openSheet());
            return;
        }
        QVERIFY(waitUntil([&] { return host.openSheet() != nullptr; }));
        QCOMPARE(host.openSheet()->objectName(), sheet);
    }

    // Built like the table for the new entry button, with one filled cell out of refusal and
    // sheet. The learner and the administrator get different sheets for the same place.
    void editButtonByRole_data()
    {
        QTest::addColumn<int>("who");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("signed out") << int(Who::anonymous) << true << "Suggest map edit" << "Sign in to suggest map edits."
                                    << "";
        QTest::newRow("no store, even for an administrator") << int(Who::admin) << false << "Edit map entry"
                                                             << "Suggestion storage unavailable." << "";
        QTest::newRow("a learner") << int(Who::learner) << true << "Suggest map edit" << "" << "mapSimpleEntitySheet";
        QTest::newRow("an administrator") << int(Who::admin) << true << "Edit map entry" << "" << "mapStructuredEditSheet";
    }
    void editButtonByRole()
    {
        QFETCH(int, who);
        QFETCH(bool, store);
        QFETCH(QString, tooltip);
        QFETCH(QString, refusal);
        QFETCH(QString, sheet);
        ButtonHost host(static_cast<Who>(who), store);
        auto* button = new MapStructuredEditButton(host.page());
        // This button is told the role and the repository instead of finding them itself. The
        // repository is looked up from the page and not taken from host.store, so the row without
        // a store really goes through the missing service entry.
        button->setInputs(buttonPlace(), who == int(Who::admin), map_suggestions::maybeSuggestionRepository(host.page()));
        button->show();
        QCOMPARE(button->toolTip(), tooltip);
        button->click();
        if (!refusal.isEmpty()) {
            QVERIFY(waitUntil([&] { return host.harness.snackText() == refusal; }));
            QVERIFY(!host.openSheet());
            return;
        }
        QVERIFY(waitUntil([&] { return host.openSheet() != nullptr; }));
        QCOMPARE(host.openSheet()->objectName(), sheet);
    }

    // An empty status stands for a sheet closed without a result, and an empty text for no snack
    // bar. A draft has its own message for a new entry, but for an edit it falls to the general
    // "saved for review" text.
    void outcomeIsToldAfterTheSheet_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<std::optional<SuggestionStatus>>("status");
        QTest::addColumn<QString>("text");
        using S = SuggestionStatus;
        QTest::newRow("new: draft") << false << std::optional(S::draft) << "New map entry draft saved.";
        QTest::newRow("new: applied") << false << std::optional(S::approved) << "New map entry applied.";
        QTest::newRow("new: submitted") << false << std::optional(S::submitted) << "New map entry suggestion submitted.";
        QTest::newRow("new: kept locally") << false << std::optional(S::pendingLocal)
                                           << "New map entry suggestion saved locally for sync.";
        QTest::newRow("new: another status") << false << std::optional(S::inReview)
                                             << "New map entry suggestion saved for review.";
        QTest::newRow("new: dismissed") << false << std::optional<S>() << "";
        QTest::newRow("edit: applied") << true << std::optional(S::approved) << "Structured map edit applied.";
        QTest::newRow("edit: submitted") << true << std::optional(S::submitted) << "Map edit suggestion submitted.";
        QTest::newRow("edit: kept locally") << true << std::optional(S::pendingLocal)
                                            << "Map edit suggestion saved locally for sync.";
        QTest::newRow("edit: another status") << true << std::optional(S::draft) << "Map edit suggestion saved for review.";
        QTest::newRow("edit: dismissed") << true << std::optional<S>() << "";
    }
    void outcomeIsToldAfterTheSheet()
    {
        QFETCH(bool, edit);
        QFETCH(std::optional<SuggestionStatus>, status);
        QFETCH(QString, text);
        // A signed-in learner with a store is refused by neither button, so both kinds of row
        // reach an open sheet.
        ButtonHost host(Who::learner, true);
        QAbstractButton* button = nullptr;
        if (edit) {
            auto* b = new MapStructuredEditButton(host.page());
            b->setInputs(buttonPlace(), false, host.store.get());
            button = b;
        } else {
            button = new MapNewEntryButton(host.page());
        }
        button->show();
        button->click();
        QVERIFY(waitUntil([&] { return host.openSheet() != nullptr; }));
        // Nothing may be told while the sheet is still open. This also ensures that a text found
        // later comes from the closing and is not left over.
        QCOMPARE(host.harness.snackText(), QString());
        // The test closes the sheet with the row's status instead of filling in the form, so the
        // message depends on that status alone.
        host.openSheet()->closeWith(status);
        QVERIFY(waitUntil([&] { return !host.openSheet(); }));
        if (text.isEmpty()) {
            // There is no message to wait for here, so pending events are run once to give an
            // unwanted one the chance to appear.
            QCoreApplication::processEvents();
            QCOMPARE(host.harness.snackText(), QString());
        } else {
            QVERIFY(waitUntil([&] { return host.harness.snackText() == text; }));
        }
    }

    // Counts suggestions by type, status and link, first with one match and then with three, which
    // also covers the singular and plural texts.
    void indicatorCountsPendingMapSuggestions()
    {
        ButtonHost host(Who::admin, true);
        const QString link = QStringLiteral("zyv://maps/place/jerusalem");
        auto* indicator = new AdminPendingSuggestionIndicator(host.page());
        indicator->setAppLink(link);
        QCOMPARE(indicator->count(), 0);
        QCOMPARE(indicator->toolTip(), QStringLiteral("No pending Mapper suggestions"));

        using T = SuggestionType;
        using S = SuggestionStatus;
        // Of these six rows one counts. The simple suggestion drops out by type, the denied and
        // approved ones by status, and the last two by link: the comparison minds the capital J
        // and does not ignore a query string.
        host.save(T::mapStructuredEdit, S::pendingLocal, link, "counted");
        host.save(T::mapSimpleSuggestion, S::pendingLocal, link, "simple");
        host.save(T::mapStructuredEdit, S::denied, link, "denied");
        host.save(T::mapStructuredEdit, S::approved, link, "approved");
        host.save(T::mapStructuredEdit, S::submitted, QStringLiteral("zyv://maps/place/Jerusalem"), "other case");
        host.save(T::mapStructuredEdit, S::submitted, link + QStringLiteral("?source=timeline"), "with a query");
        indicator->refresh();
        QCOMPARE(indicator->count(), 1);
        QCOMPARE(indicator->text(), QStringLiteral("1 pending"));
        QCOMPARE(indicator->toolTip(), QStringLiteral("1 pending Mapper suggestion"));

        // Two more types and the inReview status count as pending too: 1 + 2 = 3.
        host.save(T::mapperDateCorrection, S::submitted, link, "date");
        host.save(T::historicalNote, S::inReview, link, "note");
        indicator->refresh();
        QCOMPARE(indicator->text(), QStringLiteral("3 pending"));
        QCOMPARE(indicator->toolTip(), QStringLiteral("3 pending Mapper suggestions"));
    }

    void iconsAreInTheFont()
    {
        // An unknown name draws the link glyph in its place.
        for (const char* name : {"add_location_alt", "edit_note", "fact_check", "pending_actions", "search", "close",
                                 "location_on", "history_edu", "person", "timeline", "route", "public"})
            QVERIFY2(AppIcon::has(QString::fromLatin1(name)), name);
    }

    // A missing store must read differently from an empty one: the tooltip says so, and the text
    // stays empty instead of giving a count of zero.
    void indicatorWithoutAStore()
    {
        ButtonHost host(Who::admin, false);
        auto* indicator = new AdminPendingSuggestionIndicator(host.page());
        indicator->setAppLink(QStringLiteral("zyv://maps/place/jerusalem"));
        QCOMPARE(indicator->toolTip(), QStringLiteral("No suggestion repository available"));
        QCOMPARE(indicator->text(), QString());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below.
ZYV_QTEST_MAIN(TestMapSuggestionButtons)
#include "tst_map_suggestion_buttons.moc"
