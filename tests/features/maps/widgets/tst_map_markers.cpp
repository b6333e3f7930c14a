// Marker styles, priorities, clustering, label spots, drawing order and hit testing of the map.
#include "features/maps/widgets/map_markers.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::map_markers;

namespace {

using K = HistoricalMapSelectableKind;

// The id doubles as the name, so the label and tooltip texts in the tests are built from the ids.
// With the default renown of 0, targets of the same kind tie unless a test sets it.
OverlayTarget target(const char* id, QPointF at, K kind = K::place, std::optional<QString> kindLabel = std::nullopt,
                     double renown = 0)
{
    return {{QString::fromLatin1(id), QString::fromLatin1(id), kind, kindLabel, std::nullopt}, at, renown};
}

// Labels 6 px a character plus the padding, 16 px high: no fonts involved.
QSizeF fixedMeasure(const QString& text, double, bool)
{
    // "Gerar" has 5 characters and measures 8 + 30 = 38 by 16. The other two arguments are
    // ignored, so the label spots come out the same on any machine.
    return {8 + 6.0 * text.size(), 16};
}

// Content and image have the same size and origin, so a target's position reads the same in both
// and the expected numbers need no conversion.
const QRectF kContent(0, 0, 1000, 1000);
const QSizeF kImage(1000, 1000);

// Placement at scale s of a view 1000 × 1000 looking at the content's top left.
std::vector<PlacedOverlay> place(const std::vector<OverlayTarget>& targets, double s,
                                 std::optional<QString> selected = std::nullopt, QSet<QString> highlighted = {},
                                 QRectF visible = QRectF())
{
    // The placed groups point into the prepared targets, which point into the targets.
    static std::vector<OverlayTarget> kept;
    // Both lists are static so that they outlive the call. The next call replaces them, so the
    // members of an earlier result must be read before it; a group's own values, such as its label
    // rectangle, can still be used afterwards.
    static std::vector<PreparedTarget> prepared;
    // The targets are copied first and prepared from that copy, because the caller's list may be a
    // temporary that ends with the statement.
    kept = targets;
    prepared = prepareTargets(kept, selected, highlighted, kContent, kImage);
    // A null rectangle stands for the default view, which shrinks in content units as the scale
    // grows: at scale 2 it covers 500 × 500.
    if (visible.isNull())
        visible = QRectF(0, 0, 1000 / s, 1000 / s);
    return placeVisibleOverlays(prepared, s, visible, fixedMeasure);
}

// One text for each group in drawing order, with brackets around a label that is not shown.
QStringList labels(const std::vector<PlacedOverlay>& placed)
{
    QStringList out;
    for (const auto& g : placed)
        out << (g.showLabel ? g.labelText : QStringLiteral("(%1)").arg(g.labelText));
    return out;
}

} // namespace

// The shape is a column of the styles table, and QTest can store and fetch a column's type only
// when it is a known metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zyv::map_markers::MarkerShape)

class TestMapMarkers : public QObject {
    Q_OBJECT

private slots:
    // The rows mix word order, capitals and longer phrases, so matching has to look inside the
    // kind text: "Hill country and mountains" still gets the hill style. An event keeps its flag
    // even when its text says "mountain".
    void styles_data()
    {
        // The kind travels as an int and is cast back in the test, so this enum needs no metatype
        // of its own.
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
        // The label's zoom lies below the marker's here. The marker's own limit still holds, as
        // the labelBias test shows: at 1.4 nothing is placed although 1.25 is passed.
        QTest::newRow("a city") << int(K::place) << "city" << MarkerShape::dot << 1.45 << 1.25 << "#991b1b";
        // An empty column becomes an absent kind text. The shape and colour match a city's, but
        // the marker may appear from zoom 1.0, not 1.45.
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
        // Pins the exact sum for a hill with the second flag set and no renown given, so a change
        // to any of the weights in it shows up here.
        QCOMPARE(markerPriority(hill, MarkerStyle::forEntity(hill), false, true), 10487.0);
        // The radius falls in steps, and a bound belongs to the closer zoom: 1.9 gives 34 but 2
        // gives 28, and 11 gives 22 but 12 gives 16.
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
        // The pair is 20 screen pixels apart in every row, so the radius alone decides. It is 22
        // at zoom 11, which merges them, and 16 at zoom 12, which does not.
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
        // The gap is divided by the scale because positions are in content units: at scale 10 a
        // gap of 2 units would be 20 pixels.
        const auto placed = place({target("a", {10, 10}), target("b", {10 + d, 10})}, scale);
        QCOMPARE(int(placed.size()), groups);
    }

    void kindsNeverMerge()
    {
        // The distance is 0, within any radius, so the difference in kind is the sole reason for
        // two groups.
        const auto placed = place({target("temple", {50, 50}), target("dedication", {50, 50}, K::event)}, 1);
        QCOMPARE(placed.size(), size_t(2));
    }

    void aCrowdedClusterDropsItsLabel()
    {
        // Shiloh's cluster of three events with a lone marker of another kind (which never merges
        // with it) on each of its six label spots.
        const std::vector<OverlayTarget> targets{
            target("Shiloh", {500, 500}, K::event), target("s2", {500.1, 500}, K::event),
            target("s3", {500, 500.1}, K::event),   target("r1", {540, 500}, K::region),
            target("l1", {460, 500}, K::region),    target("a1", {500, 480}, K::route),
            target("b1", {500, 520}, K::route),     target("ar", {540, 480}, K::place),
            target("al", {460, 480}, K::place)};
        // The cluster is found by its three members, since its place in the result depends on the
        // drawing order. No other group here has more than one.
        const auto cluster = [](const std::vector<PlacedOverlay>& placed) {
            return std::find_if(placed.begin(), placed.end(), [](const auto& g) { return g.members.size() == 3; });
        };
        const auto placed = place(targets, 1);
        // Nine targets give seven groups: the three events merge and the six others stay single.
        // Those of the same kind lie at least 40 pixels apart, beyond the radius of 34.
        QCOMPARE(placed.size(), size_t(7));
        const auto it = cluster(placed);
        // Checked before the iterator is read, because a cluster that failed to form would leave
        // it at the end.
        QVERIFY(it != placed.end());
        // The label names one member and counts the rest, so three members give +2.
        QCOMPARE(it->labelText, QStringLiteral("Shiloh +2"));
        QVERIFY(!it->showLabel);
        QCOMPARE(it->tooltipText.split(QLatin1Char('\n')).size(), 3);   // the marker still lists them
        // A highlighted cluster keeps its label, right of the marker, over what lies there.
        const auto marked = place(targets, 1, {}, {QStringLiteral("Shiloh")});
        // Highlighting one member is enough to keep the label of the whole cluster.
        const auto kept = cluster(marked);
        QVERIFY(kept->showLabel);
        QVERIFY(kept->labelRect.left() > kept->center.x());
        QVERIFY(std::abs(kept->labelRect.center().y() - kept->center.y()) < 0.01);
        // Alone, the cluster's label takes its first spot, right of the marker.
        const auto alone = place({targets[0], targets[1], targets[2]}, 1);
        QVERIFY(alone.front().showLabel);
        // The highlighted label sits exactly where it would with nothing around it, so it takes
        // the first spot without a search for a free one.
        QCOMPARE(alone.front().labelRect.topLeft(), kept->labelRect.topLeft());
    }

    void labelsAvoidMarkers()
    {
        // At zoom 2 Gerar's label would sit right of its marker, on the marker of a valley beside it
        // (a region's, which never merges with a place and is not labelled at this zoom).
        const auto placed = place({target("Gerar", {100, 100}), target("vale", {110, 100}, K::region, QStringLiteral("valley"))}, 2);
        // The two are 10 units apart, 20 pixels at this zoom and within the radius of 28, so they
        // stay apart because of their kinds.
        QCOMPARE(placed.size(), size_t(2));
        const auto gerar = std::find_if(placed.begin(), placed.end(), [](const auto& g) { return g.labelText == u"Gerar"; });
        const auto vale = std::find_if(placed.begin(), placed.end(), [](const auto& g) { return g.labelText == u"vale"; });
        // The bias of 0.6 lifts both label limits: Gerar's 1.25 becomes 1.85, which zoom 2 passes,
        // while the valley's 1.8 becomes 2.4, which it does not.
        QVERIFY(gerar->showLabel && !vale->showLabel);
        QVERIFY(!gerar->labelRect.intersects(vale->markerRect));
        QVERIFY(gerar->labelRect.right() < gerar->center.x());   // the next spot: left of its marker
    }

    void renownOrdersTies()
    {
        HistoricalMapSelectableEntity city{QStringLiteral("c"), QStringLiteral("C"), K::place, QStringLiteral("city"), {}};
        const auto style = MarkerStyle::forEntity(city);
        // The kind, style and flags are the same on both sides, so the renown alone makes the
        // difference.
        QVERIFY(markerPriority(city, style, false, false, 6.7) > markerPriority(city, style, false, false, 1.1));
        // Renown never outweighs the kind: the best known place stays under an event.
        HistoricalMapSelectableEntity feast{QStringLiteral("f"), QStringLiteral("F"), K::event, {}, {}};
        // Even a renown of 1000 has to stay within the gap between the two kinds, so its share of
        // the priority must be bounded.
        QVERIFY(markerPriority(city, style, false, false, 1000) < markerPriority(feast, MarkerStyle::forEntity(feast), false, false));
        // Two places that merge: the better known names the cluster, whatever the rows' order.
        const auto placed = place({target("Aijalon", {100, 100}, K::place, {}, 1.1),
                                   target("Jerusalem", {101, 100}, K::place, {}, 6.7)},
                                  1);
        // One pixel apart, the two merge. Aijalon comes first in the list, so a cluster named
        // after its first row would fail the next check.
        QCOMPARE(placed.size(), size_t(1));
        QCOMPARE(placed.front().labelText, QStringLiteral("Jerusalem +1"));
    }

    void darkThemeColours_data()
    {
        QTest::addColumn<QString>("kindLabel");
        QTest::addColumn<int>("kind");
        // One row for each marker style, so a colour added to the styles needs a row here to have
        // its contrast checked.
        QTest::newRow("a city (Nob, Tekoa)") << "city" << int(K::place);
        QTest::newRow("no kind text") << "" << int(K::place);
        QTest::newRow("an event") << "" << int(K::event);
        QTest::newRow("a mountain") << "mountain" << int(K::place);
        QTest::newRow("a spring") << "spring" << int(K::place);
        QTest::newRow("a valley") << "valley" << int(K::place);
        QTest::newRow("an altar") << "altar" << int(K::place);
    }
    void darkThemeColours()
    {
        QFETCH(QString, kindLabel);
        QFETCH(int, kind);
        HistoricalMapSelectableEntity e{QStringLiteral("x"), QStringLiteral("X"), K(kind),
                                        kindLabel.isEmpty() ? std::nullopt : std::optional<QString>(kindLabel), {}};
        const QColor base = MarkerStyle::forEntity(e).color;
        // The light theme gets the style's colour back unchanged.
        QCOMPARE(themedMarkerColor(base, false), base);
        const QColor dark = themedMarkerColor(base, true);
        // The same colour must stand out from both land and water, as a marker can lie on either.
        QVERIFY(contrastRatio(dark, QColor::fromRgb(kDarkMapLand)) >= 3);
        QVERIFY(contrastRatio(dark, QColor::fromRgb(kDarkMapWater)) >= 3);
        // The same hue, lighter.
        QVERIFY(std::abs(dark.hslHueF() - base.hslHueF()) < 0.02 || base.hslHueF() < 0);
        // Only lightening is allowed; a colour that already has enough contrast may stay as it is.
        QVERIFY(dark.lightnessF() >= base.lightnessF());
    }

    void labelBias_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("label");
        // A city's marker starts at 1.45, so at 1.4 the whole group is absent, not just its label.
        QTest::newRow("1.4: hidden") << 1.4 << false << false;
        QTest::newRow("1.5: marker only") << 1.5 << true << false;
        // The limit itself counts: 1.25 + 0.6 = 1.85 is just enough. At 1.5 the marker has passed
        // its own limit but the label has not.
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
        // A hidden place leaves the result empty, so the label is looked at only where a marker is
        // expected.
        if (marker)
            QCOMPARE(placed.front().showLabel, label);
        // The bias also falls in steps, and 3 already belongs to the lower one: 2.9 adds 0.6, 3
        // adds 0.35 and 7 adds nothing.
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
        // The texts themselves are not compared here, just the number of groups: p1 and p2 are one
        // pixel apart and merge.
        QCOMPARE(labels(placed).size(), 3);
        QCOMPARE(placed.back().members.front()->target->entity.entityId, QStringLiteral("sel"));
        // The single group comes before the pair, so where they overlap the pair is painted over
        // it, with the selected group on top of both.
        QCOMPARE(placed.front().members.size(), size_t(1));
        QCOMPARE(placed[1].members.size(), size_t(2));
        // The key joins the members' ids with a bar, so it identifies the group by its content and
        // not by its place in the list.
        QCOMPARE(placed[1].stableKey(), QStringLiteral("p1|p2"));
        // Off screen and below its zoom, the selected entity still shows; others do not.
        const auto off = place({target("sel", {900, 900}, K::place, QStringLiteral("valley")),
                                target("other", {950, 950})},
                               1.2, QStringLiteral("sel"), {}, QRectF(0, 0, 100, 100));
        // The selected valley fails on two counts: it lies outside the 100 × 100 view, and 1.2 is
        // below its marker limit of 1.75. The other place would pass at this zoom and is dropped
        // for its position alone.
        QCOMPARE(off.size(), size_t(1));
        QCOMPARE(off.front().members.front()->target->entity.entityId, QStringLiteral("sel"));
        // The selection overrides the label's zoom limit as well, which for a valley would be 1.8
        // + 0.6 = 2.4 here.
        QVERIFY(off.front().showLabel);
    }

    void aSelectedClusterSitsAtItsMean()
    {
        const auto placed = place({target("sel", {100, 100}), target("near", {110, 100})}, 1, QStringLiteral("sel"));
        QCOMPARE(placed.size(), size_t(1));
        QVERIFY(placed.front().selected);
        // The mean of 100 and 110 is 105, so selecting a member does not pull the cluster's marker
        // onto it.
        QCOMPARE(placed.front().center, QPointF(105, 100));   // the halo stays on (100, 100): the view draws it there
        // The selected member comes first and keeps its own position, so the halo's spot can still
        // be read from the group.
        QCOMPARE(placed.front().members.front()->position, QPointF(100, 100));
    }

    void hitTests()
    {
        // Both markers share one point but not one kind, so two groups lie exactly on top of each
        // other and the drawing order has to decide the hit.
        const auto placed = place({target("a", {100, 100}), target("b", {100, 100}, K::event)}, 1);
        const auto* top = hitTestOverlay(placed, QPointF(100, 100));
        QVERIFY(top);
        // Compares addresses: the hit test returns a pointer into the placed list, not a copy, so
        // the list must outlive it.
        QCOMPARE(top, &placed.back());   // the last drawn answers first
        QVERIFY(!hitTestOverlay(placed, QPointF(300, 300)));

        const auto entity = [](const char* id, K kind) {
            return HistoricalMapSelectableEntity{QString::fromLatin1(id), QString::fromLatin1(id), kind, {}, {}};
        };
        // The order of the list is the drawing order. The square ring is not closed by a repeated
        // first point, and the two-point region encloses no area at all.
        std::vector<ShapeTarget> shapes{
            {entity("judah", K::region), {{{0, 0}, {200, 0}, {200, 200}, {0, 200}}}},
            {entity("road", K::route), {{{0, 100}, {200, 100}}}},
            {entity("thin", K::region), {{{500, 500}, {600, 500}}}},
        };
        // A miss comes back as null and is turned into an empty string, so hits and misses can be
        // compared in the same way.
        const auto hit = [&](QPointF p, std::optional<QString> selected) {
            const auto* s = hitTestShape(p, shapes, kContent, selected, kImage, 1);
            return s ? s->entity.entityId : QString();
        };
        // The point is inside the square and 1 unit from the road, so both shapes match and the
        // order of the list settles it.
        QCOMPARE(hit({100, 101}, std::nullopt), QStringLiteral("road"));              // the last drawn first
        QCOMPARE(hit({100, 101}, QStringLiteral("judah")), QStringLiteral("judah"));  // the selected one first
        // The road is 50 units away, beyond the tolerance, so the region answers although it was
        // drawn first.
        QCOMPARE(hit({100, 150}, std::nullopt), QStringLiteral("judah"));             // inside the ring
        QCOMPARE(hit({550, 510}, std::nullopt), QStringLiteral("thin"));              // a two-point region's segment
        // At zoom 1 the tolerance is 20 units, the same 20 screen pixels as the 2 units at zoom
        // 10. The point 10 units below the segment hits, and this one at 30 misses.
        QCOMPARE(hit({550, 530}, std::nullopt), QString());
        // At zoom 10 the tolerance is 2 content units.
        QVERIFY(!hitTestShape({550, 503}, shapes, kContent, std::nullopt, kImage, 10));
        // A segment whose ends coincide has no length to divide by, so the result must be the
        // plain distance to that point, about 7.07.
        QCOMPARE(distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5.0, 5.0));
    }
};

ZYV_QTEST_MAIN(TestMapMarkers)
#include "tst_map_markers.moc"
