// The detail card on the built maps database, in the maps section of the application's own
// service graph: David's card (headline, family, events with their references, a family chip that
// selects on the map) and Jerusalem's (its Strong's key and deck button, its own references).
#include "core/maps/historical_map_repository.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/maps_screen/map_detail_references.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/page_actions_button.h"
#include "support/frame_harness.h"
#include "support/map_detail_chips.h"
#include "support/real_map_services.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

bool shownIn(const QWidget* root, const QString& name)
{
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisibleTo(root);
}

} // namespace

class TestMapDetailReal : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ShellHarness> m_app;

    MapsScreen* screen() const
    {
        for (auto* s : m_app->window.findChildren<MapsScreen*>()) {
            if (s->isVisible())
                return s;
        }
        return nullptr;
    }

    // The maps section with the entity's card open and its sections read.
    FloatingDetailPanel* openCard(const QString& link, const QStringList& awaited)
    {
        m_app->push(QStringLiteral("/maps"));
        if (!test::waitUntil([&] {
                return screen() && screen()->state()->contentStatus() == MapsScreenState::ContentStatus::ready;
            }, std::chrono::seconds(30)))
            return nullptr;
        spawn(screen()->state()->selectMapLink(link), "test select");
        FloatingDetailPanel* card = nullptr;
        const bool ready = test::waitUntil([&] {
            card = screen()->surface()->detailCard();
            return card && card->isVisible()
                   && std::all_of(awaited.begin(), awaited.end(), [&](const QString& n) { return shownIn(card, n); });
        }, std::chrono::seconds(30));
        return ready ? card : nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")))
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        m_app = std::make_unique<test::ShellHarness>(test::addRealMapServices, QSize(1280, 800), true);
    }
    void cleanupTestCase() { m_app.reset(); }

    void davidsCard()
    {
        auto* card = openCard(QStringLiteral("zyv://maps/person/david"),
                              {QStringLiteral("familySection"), QStringLiteral("personEventsSection")});
        QVERIFY(card);
        QCOMPARE(card->body()->headline(), QStringLiteral("person: David"));
        const QStringList family = test::chipLabels(card->findChild<QWidget*>(QStringLiteral("familySection")),
                                                     QStringLiteral("mapRelatedLinkChip"));
        QVERIFY(!family.isEmpty());
        QCOMPARE(family.first(), QStringLiteral("Father: Jesse"));
        // His events, each with the verses it reaches him through, folded.
        const auto tiles = card->findChildren<QWidget*>(QStringLiteral("linkedEventTile"));
        QVERIFY(tiles.size() >= 2);
        for (auto* tile : tiles) {
            const auto chips = tile->findChildren<AppLinkChip*>(QStringLiteral("referenceChip"));
            QVERIFY(!chips.isEmpty() && chips.size() <= GroupedReferencesSection::kGroupReferencesShown);
        }
        // The family chip selects Jesse on this map.
        auto* familySection = card->findChild<SidecarExpansionSection*>(QStringLiteral("familySection"));
        familySection->setExpanded(true);
        auto* jesse = familySection->findChild<MapRelatedLinkChip*>(QStringLiteral("mapRelatedLinkChip"));
        QVERIFY(jesse->opensInMap());
        jesse->click();
        QVERIFY(test::waitUntil([&] { return screen()->state()->detailEntityId() == QStringLiteral("jesse"); }));
        QVERIFY(test::waitUntil([&] { return card->body()->headline() == QLatin1String("person: Jesse"); }));
        familySection->setExpanded(false);
    }

    void jerusalemsCard()
    {
        auto* card = openCard(QStringLiteral("zyv://maps/place/jerusalem"),
                              {QStringLiteral("strongChips"), QStringLiteral("bibleReferencesSection")});
        QVERIFY(card);
        QVERIFY(test::waitUntil([&] {
            return test::chipLabels(card->body()->strongChips(), QStringLiteral("appLinkChip")).contains("H3389");
        }));
        const auto buttons = card->body()->strongChips()->findChildren<AddToVocabDeckButton*>();
        QVERIFY(!buttons.isEmpty());
        QCOMPARE(buttons.first()->candidate()->strongsKey, QStringLiteral("H3389"));
        QVERIFY(buttons.first()->isEnabled());
        // Hundreds of verses name the city: the first 32 of its own are shown, folded where they run on.
        auto* references = card->body()->referencesSection()->referencesSection();
        references->setExpanded(true);
        // The chips come with the section's own query, which may answer after the section shows,
        // and again when a fresher answer follows: the chips it replaces are hidden at once and
        // deleted later, so only the shown ones count.
        const auto chipCount = [&] {
            int shown = 0;
            for (const auto* chip : references->findChildren<AppLinkChip*>(QStringLiteral("referenceChip")))
                shown += chip->isVisibleTo(references) ? 1 : 0;
            return shown;
        };
        QVERIFY(test::waitUntil([&] { return chipCount() > 0; }));
        QVERIFY(chipCount() <= GroupedReferencesSection::kOwnReferencesShown);
        references->setExpanded(false);
        // A city without years offers no timeline range.
        for (const auto& t : card->pageActions()->visibleTargets())
            QVERIFY(t.label != QLatin1String("Timeline range for Jerusalem"));
        // Close takes the card down and the selection with it.
        card->closeButton()->click();
        QVERIFY(test::waitUntil([&] { return !card->isVisible(); }));
        QVERIFY(!screen()->state()->detailEntityId() && !screen()->state()->selectedEntityId());
    }

    void shots()
    {
        // The map takes the theme's image in its own time: the picture waits for it.
        const auto settled = [&] {
            auto* viewer = screen()->surface()->viewer();
            const bool dark = AppTheme::active().isDark();
            QVERIFY(test::waitUntil([&] {
                return viewer->isImageReady() && viewer->inputs().imageAssetPath.contains(QLatin1String("_dark")) == dark;
            }));
        };
        auto* card = openCard(QStringLiteral("zyv://maps/person/david"), {QStringLiteral("familySection")});
        QVERIFY(card);
        test::saveThemeShots(*m_app, QStringLiteral("map-detail-person"), settled);
        card = openCard(QStringLiteral("zyv://maps/place/jerusalem"), {QStringLiteral("bibleReferencesSection")});
        QVERIFY(card);
        test::saveThemeShots(*m_app, QStringLiteral("map-detail-place"), settled);
    }
};

ZYV_QTEST_MAIN(TestMapDetailReal)
#include "tst_map_detail_real.moc"
