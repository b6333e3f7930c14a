// Marker styles, priorities, clustering, label spots, drawing order and hit testing of the map.
#include "features/maps/widgets/map_markers.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::map_markers;

namespace {

using K = HistoricalMapSelectableKind;

OverlayTarget target(const char* id, QPointF at, K kind = K::place, std::optional<QString> kindLabel = std::nullopt)
{
    return {{QString::fromLatin1(id), QString::fromLatin1(id), kind, kindLabel, std::nullopt}, at};
}

// Labels 6 px a character plus the padding, 16 px high: no fonts involved.
QSizeF fixedMeasure(const QString& text, double, bool)
{
    return {8 + 6.0 * text.size(), 16};
}

const QRectF kContent(0, 0, 1000, 1000);
const QSizeF kImage(1000, 1000);

// Placement at scale s of a view 1000 × 1000 looking at the content's top left.
std::vector<PlacedOverlay> place(const std::vector<OverlayTarget>& targets, double s,
                                 std::optional<QString> selected = std::nullopt, QSet<QString> highlighted = {},
                                 QRectF visible = QRectF())
{
    // The placed groups point into the prepared targets, which point into the targets.
    static std::vector<OverlayTarget> kept;
    static std::vector<PreparedTarget> prepared;
    kept = targets;
    prepared = prepareTargets(kept, selected, highlighted, kContent, kImage);
    if (visible.isNull())
        visible = QRectF(0, 0, 1000 / s, 1000 / s);
    return placeVisibleOverlays(prepared, s, visible, fixedMeasure);
}

QStringList labels(const std::vector<PlacedOverlay>& placed)
{
    QStringList out;
    for (const auto& g : placed)
        out << (g.showLabel ? g.labelText : QStringLiteral("(%1)").arg(g.labelText));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(zyv::map_markers::MarkerShape)

class TestMapMarkers : public QObject {
    Q_OBJECT

private slots:
    void styles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("kindLabel");
        QTest::addColumn<MarkerShape>("shape");
        QTest::addColumn<double>("minZoom");
        QTest::addColumn<double>("labelMinZoom");
        QTest::addColumn<QString>("color");
        QTest::newRow("an event, whatever its text") << int(K::event) << "mountain" << MarkerShape::flag << 1.0 << 1.15 << "#7c2d12";
        QTest::newRow("hill country") << int(K::place) << "Hill country and mountains" << MarkerShape::invertedV << 1.15 << 1.3 << "#5f3d19";
        QTest::newRow("cistern pool") << int(K::place) << "cistern pool" << MarkerShape::wave << 1.35 << 1.5 << "#0369a1";
        QTest::newRow("valley") << int(K::place) << "Valley" << MarkerShape::diamond << 1.75 << 1.8 << "#4d7c0f";
        QTest::newRow("altar") << int(K::place) << "altar" << MarkerShape::square << 1.6 << 1.7 << "#6d28d9";
        QTest::newRow("a city") << int(K::place) << "city" << MarkerShape::dot << 1.45 << 1.25 << "#991b1b";
        QTest::newRow("no kind text") << int(K::route) << "" << MarkerShape::dot << 1.0 << 1.25 << "#991b1b";
    }
    void styles()
    {
        QFETCH(int, kind);
        QFETCH(QString, kindLabel);
        QFETCH(MarkerShape, shape);
        QFETCH(double, minZoom);
        QFETCH(double, labelMinZoom);
        QFETCH(QString, color);
        HistoricalMapSelectableEntity e{QStringLiteral("x"), QStringLiteral("X"), K(kind),
                                        kindLabel.isEmpty() ? std::nullopt : std::optional<QString>(kindLabel), {}};
        const auto style = MarkerStyle::forEntity(e);
        QCOMPARE(style.shape, shape);
        QCOMPARE(style.minZoom, minZoom);
        QCOMPARE(style.labelMinZoom, labelMinZoom);
        QCOMPARE(style.color.name(), color);
    }

    void prioritiesAndRadii()
    {
        HistoricalMapSelectableEntity hill{QStringLiteral("h"), QStringLiteral("H"), K::place, QStringLiteral("hill"), {}};
        QCOMPARE(markerPriority(hill, MarkerStyle::forEntity(hill), false, true), 10487.0);
        QCOMPARE(clusterRadiusForZoom(1.9), 34.0);
        QCOMPARE(clusterRadiusForZoom(2), 28.0);
        QCOMPARE(clusterRadiusForZoom(11), 22.0);
        QCOMPARE(clusterRadiusForZoom(12), 16.0);
        QCOMPARE(clusterRadiusForZoom(24), 10.0);
    }

    void clustering_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("groups");
        QTest::newRow("zoom 1") << 1.0 << 1;
        QTest::newRow("zoom 11") << 11.0 << 1;
        QTest::newRow("zoom 12") << 12.0 << 2;
        QTest::newRow("zoom 30") << 30.0 << 2;
    }
    void clustering()
    {
        QFETCH(double, scale);
        QFETCH(int, groups);
        // Two places 20 screen pixels apart at this zoom.
        const double d = 20 / scale;
        const auto placed = place({target("a", {10, 10}), target("b", {10 + d, 10})}, scale);
        QCOMPARE(int(placed.size()), groups);
    }

    void kindsNeverMerge()
    {
        const auto placed = place({target("temple", {50, 50}), target("dedication", {50, 50}, K::event)}, 1);
        QCOMPARE(placed.size(), size_t(2));
    }

    void aFullClusterStillShowsItsLabel()
    {
        // Shiloh's cluster of three events; highlighted neighbours of other kinds (which never merge
        // with it) are placed first and their labels cover all six of its spots.
        const std::vector<OverlayTarget> targets{
            target("Shiloh", {500, 500}, K::event), target("s2", {500.1, 500}, K::event),
            target("s3", {500, 500.1}, K::event),   target("place", {420, 500}, K::place),
            target("region", {420, 480}, K::region), target("route", {420, 519}, K::route)};
        const auto placed = place(targets, 1, {}, {"place", "region", "route"});
        const auto it = std::find_if(placed.begin(), placed.end(), [](const auto& g) { return g.members.size() == 3; });
        QVERIFY(it != placed.end());
        QCOMPARE(it->labelText, QStringLiteral("Shiloh +2"));
        QVERIFY(it->showLabel);
        // Right of the marker, overlapping, as a required label without a free spot takes.
        QVERIFY(it->labelRect.left() > it->center.x());
        QVERIFY(std::abs(it->labelRect.center().y() - it->center.y()) < 0.01);
        QCOMPARE(it->tooltipText.split(QLatin1Char('\n')).size(), 3);
        // Without the neighbours the first free spot is the same, but nothing is overlapped.
        const auto alone = place({targets[0], targets[1], targets[2]}, 1);
        QCOMPARE(alone.front().labelRect, it->labelRect);
    }

    void labelBias_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("label");
        QTest::newRow("1.4: hidden") << 1.4 << false << false;
        QTest::newRow("1.5: marker only") << 1.5 << true << false;
        QTest::newRow("1.85: label") << 1.85 << true << true;
        QTest::newRow("5: 1.25 + 0.35 passes") << 5.0 << true << true;
    }
    void labelBias()
    {
        QFETCH(double, scale);
        QFETCH(bool, marker);
        QFETCH(bool, label);
        const auto placed = place({target("Gath", {100, 100}, K::place, QStringLiteral("city"))}, scale);
        QCOMPARE(!placed.empty(), marker);
        if (marker)
            QCOMPARE(placed.front().showLabel, label);
        QCOMPARE(labelZoomBias(2.9), 0.6);
        QCOMPARE(labelZoomBias(3), 0.35);
        QCOMPARE(labelZoomBias(7), 0.0);
    }

    void drawingOrderAndSelection()
    {
        // Far apart: three single groups and one pair; the selected one is drawn last.
        const auto placed = place({target("sel", {100, 100}), target("p1", {300, 300}), target("p2", {301, 300}),
                                   target("single", {600, 600})},
                                  1, QStringLiteral("sel"));
        QCOMPARE(labels(placed).size(), 3);
        QCOMPARE(placed.back().members.front()->target->entity.entityId, QStringLiteral("sel"));
        QCOMPARE(placed.front().members.size(), size_t(1));
        QCOMPARE(placed[1].members.size(), size_t(2));
        QCOMPARE(placed[1].stableKey(), QStringLiteral("p1|p2"));
        // Off screen and below its zoom, the selected entity still shows; others do not.
        const auto off = place({target("sel", {900, 900}, K::place, QStringLiteral("valley")),
                                target("other", {950, 950})},
                               1.2, QStringLiteral("sel"), {}, QRectF(0, 0, 100, 100));
        QCOMPARE(off.size(), size_t(1));
        QCOMPARE(off.front().members.front()->target->entity.entityId, QStringLiteral("sel"));
        QVERIFY(off.front().showLabel);
    }

    void aSelectedClusterSitsAtItsMean()
    {
        const auto placed = place({target("sel", {100, 100}), target("near", {110, 100})}, 1, QStringLiteral("sel"));
        QCOMPARE(placed.size(), size_t(1));
        QVERIFY(placed.front().selected);
        QCOMPARE(placed.front().center, QPointF(105, 100));   // the halo stays on (100, 100): the view draws it there
        QCOMPARE(placed.front().members.front()->position, QPointF(100, 100));
    }

    void hitTests()
    {
        const auto placed = place({target("a", {100, 100}), target("b", {100, 100}, K::event)}, 1);
        const auto* top = hitTestOverlay(placed, QPointF(100, 100));
        QVERIFY(top);
        QCOMPARE(top, &placed.back());   // the last drawn answers first
        QVERIFY(!hitTestOverlay(placed, QPointF(300, 300)));

        const auto entity = [](const char* id, K kind) {
            return HistoricalMapSelectableEntity{QString::fromLatin1(id), QString::fromLatin1(id), kind, {}, {}};
        };
        std::vector<ShapeTarget> shapes{
            {entity("judah", K::region), {{{0, 0}, {200, 0}, {200, 200}, {0, 200}}}},
            {entity("road", K::route), {{{0, 100}, {200, 100}}}},
            {entity("thin", K::region), {{{500, 500}, {600, 500}}}},
        };
        const auto hit = [&](QPointF p, std::optional<QString> selected) {
            const auto* s = hitTestShape(p, shapes, kContent, selected, kImage, 1);
            return s ? s->entity.entityId : QString();
        };
        QCOMPARE(hit({100, 101}, std::nullopt), QStringLiteral("road"));              // the last drawn first
        QCOMPARE(hit({100, 101}, QStringLiteral("judah")), QStringLiteral("judah"));  // the selected one first
        QCOMPARE(hit({100, 150}, std::nullopt), QStringLiteral("judah"));             // inside the ring
        QCOMPARE(hit({550, 510}, std::nullopt), QStringLiteral("thin"));              // a two-point region's segment
        QCOMPARE(hit({550, 530}, std::nullopt), QString());
        // At zoom 10 the tolerance is 2 content units.
        QVERIFY(!hitTestShape({550, 503}, shapes, kContent, std::nullopt, kImage, 10));
        QCOMPARE(distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5.0, 5.0));
    }
};

ZYV_QTEST_MAIN(TestMapMarkers)
#include "tst_map_markers.moc"
