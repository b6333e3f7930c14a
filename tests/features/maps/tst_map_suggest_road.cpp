// The maps page in the running app over the built maps database, signed in through the fake
// account server: a learner searches "beth" and picks Bethel, then suggests a missing item while the
// server refuses the upload; an administrator edits Jerusalem's description from its card.
#include "app/shell/app_section.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/suggestions/suggestion_repository.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/maps_screen/map_entry_sheets.h"
#include "features/maps/maps_screen/map_search_panel.h"
#include "features/maps/maps_screen/map_suggestion_buttons.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "support/fake_account_server.h"
#include "support/road_app.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_main.h"
#include "ui/snack_bar.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::waitUntil;

namespace {

// An unset ZYV_DATA_DIR reads as an empty string, which leaves a path from the root of the file
// system.
QString roadMapsPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv_maps.sqlite"); }

// A signed-in account whose one id serves as both user id and username; the admin flag is what
// sets the two tests' accounts apart in rights.
UserAccessProfile account(const char* id, bool admin)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = QString::fromLatin1(id);
    p.username = QString::fromLatin1(id);
    p.isAdmin = admin;
    return p;
}

// The maps page once its database content is loaded.
MapsScreen* openMaps(test::RoadApp& road)
{
    // The section's page may be the maps screen itself or a page that holds it. The cast gives
    // null in the second case, and the screen is then looked up among the page's children.
    auto* screen = qobject_cast<MapsScreen*>(road.openSection(AppSection::maps));
    if (!screen)
        screen = road.shell()->sectionPage(AppSection::maps)->findChild<MapsScreen*>();
    // Query mode is the sign that the database content is in use. After 30 seconds without it the
    // result is null, so callers check the pointer before they touch the screen.
    if (!screen || !waitUntil([&] { return screen->state()->queryMode(); }, std::chrono::seconds(30)))
        return nullptr;
    return screen;
}

// The message now on show, or an empty string when the window has no snack bar host. Callers poll
// it, so a message that is still to come just reads as a mismatch.
QString snack(test::RoadApp& road)
{
    auto* host = SnackBarHost::of(road.window.get());
    return host ? host->currentText() : QString();
}

// The map sheet on top of the navigator, or null while another route or none is there. The route's
// name is checked before its content is cast, so the tests can poll this while a sheet opens.
MapSheet* topSheet(test::RoadApp& road)
{
    const Route* top = road.navigator().top();
    return top && top->name() == kMapSheetRoute ? qobject_cast<MapSheet*>(top->content()) : nullptr;
}

} // namespace

// Each test builds its own home, server and app, so the counts of stored suggestions start from
// nothing and the tests do not depend on their order.
class TestMapSuggestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without the built database
        // reports no failures.
        if (!QFileInfo::exists(roadMapsPath()))
            QSKIP("the built maps database is not there");
    }

    void learnerSearchesAndSuggests()
    {
        // These locals are destroyed in reverse order: the app goes first, while the server it
        // talks to and its home still exist.
        test::TestHome home;
        test::FakeHttpServer http;
        test::FakeAccountServer accounts(http);
        // The refusal is set before the app starts, so no upload can get through ahead of it.
        http.respond("POST", "/api/v1/suggestions", 503, R"({"detail":"Service unavailable"})");
        test::RoadApp road;
        QVERIFY(road.start(http.baseUrl(), QSize(1280, 800)));
        accounts.signIn(road.services().get<UserProfileController>(), account("u-ruth", false));
        MapsScreen* screen = openMaps(road);
        QVERIFY(screen);
        MapSurface* surface = screen->surface();

        surface->searchButton()->click();
        // The panel pointer can still be null just after the click, so it is tested before its
        // visibility.
        QVERIFY(waitUntil([&] { return surface->searchPanel() && surface->searchPanel()->isVisible(); }));
        FloatingSearchPanel* panel = surface->searchPanel();
        QVERIFY(waitUntil([&] { return panel->field()->hasFocus(); }));
        QTest::keyClicks(panel->field(), QStringLiteral("beth"));
        // Looks the chip up afresh at each call, so no pointer is kept while the typed text
        // changes the chips. A label that is not there gives null, which the wait below relies on.
        const auto chipNamed = [&](const QString& label) -> QAbstractButton* {
            for (auto* chip : panel->chips())
                if (chip->text() == label)
                    return chip;
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return chipNamed(QStringLiteral("Bethel")) != nullptr; }, std::chrono::seconds(20)));
        QVERIFY(panel->chips().size() <= 10);
        road.saveShots(QStringLiteral("map-search"));
        chipNamed(QStringLiteral("Bethel"))->click();
        // The selection is waited for, but the two checks after it are not: once the id is set,
        // the search must already be closed and the typed "beth" replaced by the full name.
        QVERIFY(waitUntil([&] { return screen->state()->selectedEntityId() == QStringLiteral("bethel"); }));
        QVERIFY(!screen->state()->searchOpen());
        QCOMPARE(screen->state()->searchText(), QStringLiteral("Bethel"));
        QVERIFY(waitUntil([&] { return surface->newEntryButton()->isVisible(); }));

        // The server refuses the upload: the suggestion waits on the device.
        QCOMPARE(surface->newEntryButton()->toolTip(), QStringLiteral("Suggest new map entry"));
        surface->newEntryButton()->click();
        QVERIFY(waitUntil([&] { return topSheet(road) != nullptr; }));
        // The object name tells which sheet opened: a learner gets the simple form here, while the
        // administrator's edit below opens the structured one.
        QCOMPARE(topSheet(road)->objectName(), QStringLiteral("mapSimpleNewEntrySheet"));
        // The field and the button are found by object name, so a rename in the sheet has to be
        // made here too.
        topSheet(road)->findChild<QLineEdit*>(QStringLiteral("map-simple-new-name"))->setText(QStringLiteral("Gilgal"));
        topSheet(road)->findChild<QPushButton*>(QStringLiteral("mapSheetSubmit"))->click();
        QVERIFY(waitUntil([&] { return snack(road) == QLatin1String("New map entry suggestion saved locally for sync."); },
                          std::chrono::seconds(20)));
        const auto stored = road.services().get<SuggestionRepository>().suggestions();
        // One entry shows that the refused upload neither lost the suggestion nor stored it twice.
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].status, SuggestionStatus::pendingLocal);
        QCOMPARE(stored[0].type, SuggestionType::mapSimpleSuggestion);
    }

    void administratorEditsFromTheCard()
    {
        test::TestHome home;
        test::FakeHttpServer http;
        test::FakeAccountServer accounts(http);
        test::RoadApp road;
        QVERIFY(road.start(http.baseUrl(), QSize(1280, 800)));
        accounts.signIn(road.services().get<UserProfileController>(), account("u-admin", true));
        // Waits until the app's services report the administrator, so the page is opened with
        // those rights already in force.
        QVERIFY(waitUntil([&] { return road.services().get<UserAccessProfile>().isAdmin; }));
        MapsScreen* screen = openMaps(road);
        QVERIFY(screen);
        // Selects the place through its app link, without the search; the card is then waited for
        // separately.
        test::runTask(screen->state()->selectMapLink(QStringLiteral("zyv://maps/place/jerusalem")));
        MapSurface* surface = screen->surface();
        QVERIFY(waitUntil([&] { return surface->detailCard() && surface->detailCard()->isVisible(); },
                          std::chrono::seconds(20)));
        FloatingDetailPanel* card = surface->detailCard();
        // The indicator stays visible with nothing pending, and its tooltip says so.
        QVERIFY(card->body()->pendingIndicator()->isVisible());
        QCOMPARE(card->body()->pendingIndicator()->toolTip(), QStringLiteral("No pending Mapper suggestions"));
        QCOMPARE(card->editButton()->toolTip(), QStringLiteral("Edit map entry"));
        road.saveShots(QStringLiteral("map-detail-admin"));
        card->editButton()->click();
        QVERIFY(waitUntil([&] { return topSheet(road) != nullptr; }));
        QCOMPARE(topSheet(road)->objectName(), QStringLiteral("mapStructuredEditSheet"));
        topSheet(road)->findChild<QPlainTextEdit*>(QStringLiteral("mapEditNewValue"))
            ->setPlainText(QStringLiteral("The city of David, on the ridge between the valleys."));
        topSheet(road)->findChild<QPushButton*>(QStringLiteral("mapSheetSave"))->click();
        QVERIFY(waitUntil([&] { return snack(road) == QLatin1String("Structured map edit applied."); },
                          std::chrono::seconds(20)));
        const auto stored = road.services().get<SuggestionRepository>().suggestions();
        QCOMPARE(stored.size(), size_t(1));
        // The administrator's edit is also kept as a suggestion, but as an approved one, where the
        // learner's waited as pendingLocal.
        QCOMPARE(stored[0].status, SuggestionStatus::approved);
        // The stored edit points back to the link that opened the card, which ties it to the right
        // place.
        QCOMPARE(stored[0].targetAppLink, QStringLiteral("zyv://maps/place/jerusalem"));
    }
};

ZYV_TEST_MAIN(TestMapSuggestRoad)
#include "tst_map_suggest_road.moc"
