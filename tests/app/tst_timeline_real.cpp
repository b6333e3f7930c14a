// The timeline on the built maps database, through the application's own map services and the
// maps section's timeline: the kings' window, the whole span, forced highlights, marker links.
#include "core/maps/historical_map_repository.h"
#include "core/maps/map_highlights.h"
#include "features/maps/maps_screen/expanded_timeline_panel.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/frame_harness.h"
#include "support/real_map_services.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;

namespace {

// Returns a set, so order and repeats are lost: the tests can ask for membership or compare whole
// collections without depending on how the query sorts its items.
QSet<QString> idsOfType(const std::vector<HistoricalTimelineItem>& items, const char* type)
{
    QSet<QString> out;
    for (const auto& i : items) {
        if (i.entityType == QLatin1String(type))
            out.insert(i.entityId);
    }
    return out;
}

} // namespace

// One harness and one loaded content serve all the tests. The query tests read m_content directly,
// while the two panel tests go through openTimeline, which pushes the maps route anew and so needs
// nothing left behind by an earlier test.
class TestTimelineReal : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ShellHarness> m_app;
    HistoricalMapContent m_content;

    // The maps section with its timeline expanded and drawn.
    ExpandedTimelinePanel* openTimeline()
    {
        m_app->push(QStringLiteral("/maps"));
        ExpandedTimelinePanel* panel = nullptr;
        (void)QTest::qWaitFor([&] {   // the caller checks what was found
            // Cleared on each poll, so a panel found earlier that has since been hidden or
            // replaced is not carried over.
            panel = nullptr;
            for (auto* screen : m_app->window.findChildren<MapsScreen*>()) {
                if (!screen->isVisible())
                    continue;
                // Expansion is asked for before the search, so a later poll can find the panel
                // that this one brought about.
                screen->state()->setTimelineExpanded(true);
                for (auto* p : screen->findChildren<ExpandedTimelinePanel*>()) {
                    if (p->isVisible())
                        panel = p;
                }
            }
            return panel && panel->dataView()->shown() == TimelineDataView::Shown::canvas;
        });
        // The wait can also end by timing out on a visible panel that has not reached its canvas.
        // That case gives null, the same as no panel, and the callers check for it.
        return panel && panel->dataView()->shown() == TimelineDataView::Shown::canvas ? panel : nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")))
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        m_app = std::make_unique<test::ShellHarness>(test::addRealMapServices, QSize(1280, 720), true);
        m_content = test::runTask(m_app->services.get<HistoricalMapRepository>().load());
        QVERIFY(m_content.queries);
    }
    void cleanupTestCase()
    {
        // The content was loaded through the harness's services, so it is let go before the
        // harness.
        m_content = {};
        m_app.reset();
    }

    void theKingdomWindow()
    {
        // Nothing is highlighted here, so the three kings must find their own place between -1100
        // and -900.
        const auto items = test::runTask(m_content.queries->timelineItems({}, {}, -1100, 260, -900));
        const auto people = idsOfType(items, "person");
        for (const char* id : {"david", "saul", "solomon"})
            QVERIFY2(people.contains(QLatin1String(id)), id);
        QVERIFY(idsOfType(items, "period").contains(QStringLiteral("united_monarchy")));
    }

    void theWholeSpanHoldsEveryPeriod()
    {
        const auto items = test::runTask(m_content.queries->timelineItems({}, {}, -4004, 170, 200));
        // The expected periods are read straight from the same file over a read-only connection,
        // so the test keeps no list of its own and follows the database when it is rebuilt.
        auto db = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                      {sql::OpenMode::ReadOnly, false});
        QSet<QString> periods;
        for (const auto& row : db->query(QStringLiteral("SELECT entity_id FROM map_entities WHERE entity_type = 'period'")))
            periods.insert(row.text(QStringLiteral("entity_id")));
        // Two empty sets would compare equal, so the comparison means something only once the
        // table is known to hold periods.
        QVERIFY(!periods.isEmpty());
        QCOMPARE(idsOfType(items, "period"), periods);
    }

    void aHighlightedPersonInTheWindowIsForced()
    {
        // The second set carries the highlighted id. The years are those of the kings' window, and
        // find_if gives end() when he is absent, which is ruled out before the item is read.
        const auto items = test::runTask(m_content.queries->timelineItems({}, {QStringLiteral("jonathan")}, -1100, 0, -900));
        const auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.entityId == "jonathan"; });
        QVERIFY(it != items.end());
        QVERIFY(it->isForced);
        QVERIFY(it->timelineRenownScore >= 100000);
    }

    void aTappedMarkerNamesItsKindAndId()
    {
        auto* panel = openTimeline();
        QVERIFY(panel);
        // The spy records only what is sent after it is made, so it must exist before the click.
        QSignalSpy links(panel, &ExpandedTimelinePanel::openLink);
        auto* marker = panel->findChild<QAbstractButton*>(QStringLiteral("timelineMarker:david"));
        QVERIFY(marker);
        // The point is measured from the marker's top left corner; without it QTest would click
        // the centre.
        QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.at(0).at(0).toString(), QStringLiteral("zyv://maps/person/david?source=timeline"));
    }

    void shots()
    {
        auto* panel = openTimeline();
        QVERIFY(panel);
        // Changes only the years in the panel's present inputs, then waits for the canvas, so that
        // no picture is taken while the new range is still on its way.
        const auto window = [&](int start, int end) {
            ExpandedTimelinePanel::Inputs in = panel->inputs();
            in.startYear = start;
            in.endYear = end;
            panel->setInputs(in);
            QTRY_COMPARE(panel->dataView()->shown(), TimelineDataView::Shown::canvas);
        };
        // Each theme's picture rebuilds the markers in its colours.
        test::saveThemeShots(*m_app, QStringLiteral("map-timeline"), [&] { window(-1100, -899), window(-1100, -900); });
        // Stepping through 199 first makes the second call a real change of range, even when the
        // panel already stood on 200.
        test::saveThemeShots(*m_app, QStringLiteral("map-timeline-span"), [&] { window(-4004, 199), window(-4004, 200); });
    }
};

ZYV_QTEST_MAIN(TestTimelineReal)
#include "tst_timeline_real.moc"
