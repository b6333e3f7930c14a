// The map view's arithmetic: cover layout, constraints, zoom about a point, the wheel, the fly's
// context scale, the centring signature, the accessible name and the scale bar.
#include "core/maps/map_calibration.h"
#include "features/maps/widgets/map_view_geometry.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>

using namespace zyv;
using namespace zyv::map_view;

// Checks the map view's pure arithmetic without opening a window. Most cases share one setup, a
// 1000 × 500 view over a 2000 × 2000 image: coverFittedLayout turns these into a content box, and
// that layout is passed with a scale and translation to the function under test. Layout and limits
// come first, then zooming, context scale, centring, labels and the scale bar, which rely on them.
// Expected values are worked out by hand, so a changed limit or rounding rule shows up as a wrong
// number. Slots ending in _data supply the rows for the slot of the same name.
class TestMapViewGeometry : public QObject {
    Q_OBJECT

    static MapCalibration calibration(double west, double east, double north = 50, double south = 10)
    {
        MapCalibration c;
        c.imageWidth = 2000;
        c.imageHeight = 2000;
        c.projectionWest = west;
        c.projectionEast = east;
        c.projectionNorth = north;
        c.projectionSouth = south;
        c.localDisplayCorrection = false;
        return c;
    }

private slots:
    void coverLayoutAndConstraints()
    {
        // Covering takes the larger of 1000 / 2000 and 500 / 2000, so the image is scaled by 0.5
        // to 1000 × 1000. It fits the width exactly and is 500 taller than the view, which leaves
        // vertical panning only.
        const QSizeF view(1000, 500);
        const auto layout = coverFittedLayout(view, QSizeF(2000, 2000));
        QCOMPARE(layout.contentSize, QSizeF(1000, 1000));
        QCOMPARE(layout.contentRect, QRectF(0, 0, 1000, 1000));
        // At zoom 1 the vertical translation ranges from −500 to 0, the horizontal one is 0.
        QCOMPARE(constrain({1, 30, 100}, layout, view), (MapTransform{1, 0, 0}));
        // The lower limit is the view's size minus the scaled content: 500 − 1000 = −500
        // vertically and 1000 − 1000 = 0 horizontally. So −700 stops at −500, and −30 goes back to
        // 0.
        QCOMPARE(constrain({1, -30, -700}, layout, view), (MapTransform{1, 0, -500}));
        QCOMPARE(constrain({1, 0, -250}, layout, view), (MapTransform{1, 0, -250}));
        // Shorter content than the view is centred; a scale outside 1..700 is clamped.
        QCOMPARE(clampCoverTranslation(7, 400, 1000), 300.0);
        // Content of 400 in a view of 1000 is placed at (1000 − 400) / 2 = 300; the requested 7
        // has no influence.
        QCOMPARE(constrain({0.2, 0, 0}, layout, view).s, 1.0);
        QCOMPARE(constrain({900, 0, 0}, layout, view).s, 700.0);
        // A degenerate view keeps its own size as the content.
        QCOMPARE(coverFittedLayout(QSizeF(0, 300), QSizeF(10, 10)).contentRect, QRectF(0, 0, 0, 300));
    }

    void zoomAboutAPoint()
    {
        const QSizeF view(1000, 500);
        const auto layout = coverFittedLayout(view, QSizeF(2000, 2000));
        // The point under p is ((400 + 200) / 2, (200 + 300) / 2) = (300, 250) in content
        // coordinates. At scale 3 it stays under p with a translation of (−500, −550), well inside
        // the limits, so constraining does not disturb the comparison below.
        const MapTransform start{2, -200, -300};
        const QPointF p(400, 200);
        const QPointF under = start.inverted(p);
        const auto zoomed = zoomAt(start, p, 1.5, layout, view);
        QVERIFY(zoomed);
        QCOMPARE(zoomed->s, 3.0);
        const QPointF after = zoomed->inverted(p);
        QVERIFY(std::fabs(after.x() - under.x()) < 1e-9 && std::fabs(after.y() - under.y()) < 1e-9);
        // Limits: below 1 and above 700 stop there; a change under 0.0001 does nothing.
        QCOMPARE(zoomAt({1.5, 0, 0}, p, 0.1, layout, view)->s, 1.0);
        QCOMPARE(zoomAt({600, 0, 0}, p, 2, layout, view)->s, 700.0);
        // An empty result means that nothing changes. Here 1400 is clamped back to 700, the scale
        // it started from; in the next check 0.5 is clamped back to 1. A factor of 0 is refused
        // outright, although the start could still zoom out to 1.
        QVERIFY(!zoomAt({700, 0, 0}, p, 2, layout, view));
        QVERIFY(!zoomAt({1, 0, 0}, p, 0.5, layout, view));
        QVERIFY(!zoomAt(start, p, 0, layout, view));
        // A negative wheel delta zooms in and a positive one zooms out.
        QVERIFY(std::fabs(wheelFactor(-100) - 1.197) < 0.0005);
        QVERIFY(wheelFactor(100) < 1);
    }

    void contextScale_data()
    {
        QTest::addColumn<QList<QPointF>>("others");
        QTest::addColumn<double>("expected");
        // Distances are measured in content pixels as a share of the view. In the second row 400
        // image pixels are 200 content pixels, or 0.2 of the width, and bringing that to 0.4 takes
        // scale 2. The target itself, listed in the first two rows, does not count as another
        // position.
        const QPointF t(1000, 1000);
        // View 1000 × 500 over 2000 × 2000: content = image / 2, W = 1000, H = 500.
        QTest::newRow("no other position") << QList<QPointF>{t} << 1.0;
        QTest::newRow("one other: the farthest at 40 %") << QList<QPointF>{t, QPointF(1400, 1000)} << 0.4 / 0.2;
        QTest::newRow("fewer than four: the last candidate")
            << QList<QPointF>{QPointF(1100, 1000), QPointF(1200, 1000), QPointF(1200, 1000)} << 0.4 / 0.1;
        // The fourth nearest is 80 image pixels away, which is 40 content pixels or 0.04 of the
        // width, hence scale 10. The outlier at 1800 would give 0.4 / 0.4 = 1 if the farthest were
        // used.
        QTest::newRow("the fourth nearest")
            << QList<QPointF>{QPointF(1020, 1000), QPointF(1040, 1000), QPointF(1060, 1000), QPointF(1080, 1000),
                              QPointF(1800, 1000)}
            << 0.4 / 0.04;
        // 200 image pixels are 100 content pixels, and 100 / 500 is 0.2. Measured against the
        // width it would be 0.1 and the scale would double.
        QTest::newRow("vertical distance against the height") << QList<QPointF>{QPointF(1000, 1200)} << 0.4 / 0.2;
    }
    void contextScale()
    {
        QFETCH(QList<QPointF>, others);
        QFETCH(double, expected);
        const QSizeF view(1000, 500);
        const auto layout = coverFittedLayout(view, QSizeF(2000, 2000));
        const std::vector<QPointF> positions(others.begin(), others.end());
        // The namespace has to be written out: inside this class the plain name finds the slot
        // contextScale first.
        const double z = map_view::contextScale(QPointF(1000, 1000), positions, layout, QSizeF(2000, 2000), view, {});
        QVERIFY2(std::fabs(z - expected) < 1e-9, qPrintable(QString::number(z)));
        // Insets that leave no room give scale 1.
        QCOMPARE(map_view::contextScale(QPointF(1000, 1000), positions, layout, QSizeF(2000, 2000), view,
                                        QMarginsF(0, 0, 1000, 0)),
                 1.0);
    }

    void centringAndLabels()
    {
        // The position is rounded to two decimals, the view size and the insets to one. The insets
        // follow in the order left, top, right, bottom. Views that differ by less than this
        // rounding can therefore share a signature.
        QCOMPARE(centeringSignature(QStringLiteral("jerusalem"), QPointF(2512.346, 1200), QSizeF(1280, 720),
                                    QMarginsF(0, 0, 340, 238)),
                 QStringLiteral("jerusalem|2512.35|1200.00|1280.0|720.0|0.0|0.0|340.0|238.0"));
        const auto layout = coverFittedLayout(QSizeF(1000, 500), QSizeF(2000, 2000));
        // The right inset of 400 leaves a free area of 600 × 500, whose centre is (300, 250). At
        // scale 2 this needs a translation of (−700, −750), which the content's limits allow.
        const auto m = matrixForScale(QPointF(500, 500), 2, layout, QSizeF(1000, 500), QMarginsF(0, 0, 400, 0));
        QVERIFY(m);
        QCOMPARE(m->map(QPointF(500, 500)), QPointF(300, 250));   // the centre of the free part
        QVERIFY(!matrixForScale(QPointF(1, 1), 2, layout, QSizeF(1000, 500), QMarginsF(0, 0, 1000, 0)));
        // Zero counts and an absent selection are left out of the sentence. A name is trimmed
        // before use, and one made only of blanks counts as no selection.
        QCOMPARE(semanticsLabel(0, 0, std::nullopt),
                 QStringLiteral("Historical map. Use search or tap visible map items to inspect details"));
        QCOMPARE(semanticsLabel(150, 5, QStringLiteral("  Jerusalem ")),
                 QStringLiteral("Historical map. selected item Jerusalem. 150 map markers. 5 map shapes. Use search "
                                "or tap visible map items to inspect details"));
        QCOMPARE(semanticsLabel(3, 0, QStringLiteral(" ")),
                 QStringLiteral("Historical map. 3 map markers. Use search or tap visible map items to inspect details"));
    }

    void scaleBar_data()
    {
        QTest::addColumn<double>("kmPerPixel");
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("length");
        QTest::addColumn<QString>("text");
        // The length is the distance divided by the km per pixel: 100 / 0.5 = 200. In these rows
        // figures below 10 are written with one decimal and larger ones without, as in 6.2 mi and
        // 12 mi.
        QTest::newRow("0.5 km a pixel") << 0.5 << 100.0 << 200.0 << "100 km / 62 mi";
        QTest::newRow("3 km a pixel") << 3.0 << 500.0 << 500.0 / 3 << "500 km / 311 mi";
        QTest::newRow("20 km a pixel") << 20.0 << 2000.0 << 100.0 << "2000 km / 1243 mi";
        // At this scale even 1 km takes 1000 pixels, and it is still the distance chosen.
        QTest::newRow("0.001 km a pixel") << 0.001 << 1.0 << 1000.0 << "1.0 km / 0.6 mi";
        QTest::newRow("a short bar kept when the longer is too long") << 0.16 << 20.0 << 125.0 << "20 km / 12 mi";
        QTest::newRow("5 km") << 0.05 << 10.0 << 200.0 << "10 km / 6.2 mi";
    }
    void scaleBar()
    {
        QFETCH(double, kmPerPixel);
        QFETCH(double, km);
        QFETCH(double, length);
        QFETCH(QString, text);
        const auto v = scaleBarDistance(kmPerPixel);
        QVERIFY(v);
        QCOMPARE(v->km, km);
        QVERIFY(std::fabs(v->lengthPx - length) < 1e-6);
        QCOMPARE(v->text, text);
    }

    void scaleBarFromTheTransform()
    {
        const QSizeF view(1000, 500), image(2000, 2000);
        const auto layout = coverFittedLayout(view, image);
        const auto c = calibration(0, 10, 0.5, -0.5);   // along the equator
        // Both translations put content point (500, 500) at the view's centre: 500 × 100 − 49500 =
        // 500 and 500 × 100 − 49750 = 250, and likewise at 300. The latitude is thus the same, and
        // only the zoom differs.
        const auto at100 = kmPerScreenPixel(c, layout, image, view, {100, -49500, -49750});
        const auto at300 = kmPerScreenPixel(c, layout, image, view, {300, -149500, -149750});
        QVERIFY(at100 && at300);
        QCOMPARE(*at100, *at300);   // the bar keeps what it shows at zoom 100
        // Ten degrees over 1000 pixels, at 111.32 km a degree, are about 1.113 km a pixel. The
        // view's centre lies slightly north of the equator here, which the tolerance absorbs.
        QVERIFY(std::fabs(*kmPerScreenPixel(c, layout, image, view, {1, 0, 0}) - 10.0 / 1000 * 111.32) < 0.01);
        // Near a pole the cosine stops at 0.08.
        const auto polar = calibration(0, 10, 90, -90);
        const auto top = kmPerScreenPixel(polar, layout, image, view, {1, 0, 0});
        QVERIFY(top);
        QVERIFY(std::fabs(*top - 10.0 / 1000 * 111.32 * 0.08) < 1e-9 || *top > 10.0 / 1000 * 111.32 * 0.08);
        // A view one pixel high has its centre half a pixel below the content's top edge, right
        // beside the pole, where the limit of 0.08 replaces the much smaller cosine.
        const auto veryTop = kmPerScreenPixel(polar, layout, image, QSizeF(1000, 1), {1, 0, 0});
        QVERIFY(veryTop);
        QVERIFY(std::fabs(*veryTop - 10.0 / 1000 * 111.32 * 0.08) < 1e-9);
        // Equal projection bounds or an empty content box show no bar.
        QVERIFY(!kmPerScreenPixel(calibration(5, 5), layout, image, view, {1, 0, 0}));
        QVERIFY(!kmPerScreenPixel(c, coverFittedLayout(QSizeF(0, 0), image), image, view, {1, 0, 0}));
    }
};

ZYV_QTEST_MAIN(TestMapViewGeometry)
#include "tst_map_view_geometry.moc"
