// VIV-IVA's diagram: the positions that carry each meaning, the path geometry, and painted
// fixtures read back pixel by pixel.
#include "games/viv_iva/viv_iva_diagram.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace zyv;

namespace {

// One light scheme for the whole run, held in a function static. Callers may keep its address, as
// the cases of stillLayerAsDrawn do.
const ColorScheme& scheme()
{
    static const ColorScheme s = ColorScheme::fromSeed(QColor(0x1565C0), false);
    return s;
}

// Follows the tables from mapping to semantic to scene. The lookups are dereferenced unchecked, so
// the id has to be in the tables. The answer choices stay empty, as these tests only look at the
// drawing.
VivIvaRound roundFor(const QString& mappingId)
{
    const VivIvaTables& t = vivIvaTables();
    VivIvaRound r;
    r.mapping = *t.mapping(mappingId);
    r.semantic = *t.semantic(r.mapping.semanticId);
    r.scene = *t.scene(r.semantic.sceneId);
    r.id = QStringLiteral("reverse-") + mappingId;
    return r;
}

// Paints at scale 1 on an image of the diagram's own size, so a pixel position is also a diagram
// position. With no value the diagram is drawn as revealed, with a value as that moment of the
// animation.
QImage paint(const VivIvaRound& round, const VivIvaVisualData& data, std::optional<double> value = std::nullopt)
{
    QImage image(int(kVivIvaDiagramWidth), int(kVivIvaDiagramHeight), QImage::Format_ARGB32);
    // inked() and heartCentre() both count on a white ground.
    image.fill(Qt::white);
    QPainter p(&image);
    paintVivIvaDiagram(p, scheme(), round, data, value);
    return image;
}

// The centre of the heart's strong red, or none.
std::optional<QPointF> heartCentre(const QImage& image)
{
    // The centre is the mean position of all matching pixels, so the shape's outline need not be
    // known.
    double x = 0, y = 0;
    int n = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            const QColor c = image.pixelColor(i, j);
            // White fails on green and blue, and so does a heart that has faded far enough into
            // the white.
            if (c.red() > 190 && c.green() < 70 && c.blue() < 70) {
                x += i;
                y += j;
                ++n;
            }
        }
    // Fewer than 50 pixels count as stray colour, not a heart. This also keeps the division below
    // away from n = 0.
    if (n < 50)
        return std::nullopt;
    return QPointF(x / n, y / n);
}

// Any departure from pure white counts, even the faint edge of an antialiased line.
bool inked(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != QColor(Qt::white);
}

// Loaded at first use and shared by the tests after it, which only read it.
const VivIvaVisualData& shipped()
{
    static const VivIvaVisualData data = loadVivIvaVisualData().data;
    return data;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner ending in _data runs once per
// row of that partner.
class TestVivIvaDiagram : public QObject {
    Q_OBJECT

private slots:
    void targetCentres_data()
    {
        QTest::addColumn<QString>("semanticId");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("above") << "above" << QPointF(380, 72);
        QTest::newRow("onto") << "onto" << QPointF(380, 148);
        QTest::newRow("into") << "into" << QPointF(380, 230);
        QTest::newRow("down") << "down" << QPointF(380, 360);
        QTest::newRow("without") << "without" << QPointF(570, 230);
        QTest::newRow("before") << "before" << QPointF(322, 314);
        QTest::newRow("behind") << "behind" << QPointF(438, 136);
        QTest::newRow("instead of") << "instead_of" << QPointF(330, 250);
        QTest::newRow("each") << "each" << QPointF(380, 230);
        // An id without a position of its own falls to the middle, the same point as "into" and
        // "each".
        QTest::newRow("unknown") << "sideways" << QPointF(380, 230);
    }

    // With no visual data the fallback; with an assignment its heart.
    void targetCentres()
    {
        QFETCH(QString, semanticId);
        QFETCH(QPointF, centre);
        QCOMPARE(vivIvaTargetCenter(semanticId, VivIvaVisualData()), centre);
        VivIvaVisualAssignment own;
        // No row above uses this point, so a match can only come from the assignment.
        own.heart = {12, 34};
        QCOMPARE(vivIvaTargetCenter(semanticId, VivIvaVisualData(), &own), QPointF(12, 34));
    }

    void pathStarts_data()
    {
        QTest::addColumn<QString>("semanticId");
        QTest::addColumn<QPointF>("start");
        QTest::newRow("into") << "into" << QPointF(160, 235);
        // An unknown meaning starts where "into" does.
        QTest::newRow("unknown") << "lest" << QPointF(160, 235);
        QTest::newRow("out of") << "out_of" << QPointF(360, 235);
        QTest::newRow("from before") << "from_before" << QPointF(266, 235);
        QTest::newRow("around") << "around" << QPointF(245, 150);
        QTest::newRow("until") << "until" << QPointF(150, 235);
        QTest::newRow("each") << "each" << QPointF(360, 410);
        QTest::newRow("without") << "without" << QPointF(288, 330);
    }

    // The start is looked up by the id alone, so these points hold when no assignment gives its
    // own.
    void pathStarts()
    {
        QFETCH(QString, semanticId);
        QFETCH(QPointF, start);
        QCOMPARE(fallbackVivIvaPathStart(semanticId), start);
    }

    void circleAndSweep()
    {
        // "around" without an assignment: control and end coincide, so no circle.
        QVERIFY(!circleThrough({245, 150}, {490, 230}, {490, 230}));
        // Three points on one line have no circle through them, and the result is empty rather
        // than a huge radius.
        QVERIFY(!circleThrough({0, 0}, {10, 10}, {20, 20}));
        // All three points lie 10 from (10, 0), which gives the centre and radius expected below.
        const auto circle = circleThrough({0, 0}, {20, 0}, {10, 10});
        QVERIFY(circle);
        QCOMPARE(circle->centre, QPointF(10, 0));
        QCOMPARE(circle->radius, 10.0);
        // The shipped "around" runs through its control point.
        const VivIvaVisualAssignment& around = *shipped().assignmentForSemantic(QStringLiteral("around"));
        // Only checks that the three shipped points yield a circle, so neither case above,
        // coinciding points or a straight line, applies to them.
        QVERIFY(circleThrough({around.start.x, around.start.y}, {around.control.x, around.control.y},
                              {around.end.x, around.end.y}));

        const double pi = std::numbers::pi;
        // The arguments are the angles of start, control and end. The same two ends give a half
        // turn either way, and the control between them decides the sign.
        QCOMPARE(sweepThroughControl(0, pi / 2, pi), pi);
        QCOMPARE(sweepThroughControl(0, -pi / 2, pi), -pi);
        // From pi forward, the control comes after pi/2 and the end after 3pi/2, at 5pi/2, which
        // is the same direction as pi/2. The short way back, -pi/2, would miss the control.
        QCOMPARE(sweepThroughControl(pi, 3 * pi / 2, pi / 2), 3 * pi / 2);
    }

    void progressAndHead()
    {
        // No value means the round is revealed, so the whole path shows.
        QCOMPARE(vivIvaPathProgress(std::nullopt), 1.0);
        // The values fit a path that is complete at 0.62 of the cycle: 0.31 / 0.62 = 0.5, while
        // 0.9 is past that point and is held at 1.
        QCOMPARE(vivIvaPathProgress(0.31), 0.5);
        QCOMPARE(vivIvaPathProgress(0.9), 1.0);
        QVERIFY(vivIvaPathProgress(0.1) < 0.18);   // no arrow head yet
        QCOMPARE(vivIvaStatePulse(0.0), 0.0);
        // The pulse peaks at the same moment the path is half drawn.
        QCOMPARE(vivIvaStatePulse(0.31), 1.0);
        // Angle 0 points right, with the tip at (100, 100). Each stroke is 18 long and turned pi/7
        // from the shaft, so both end near x = 83.8, the left one near y = 107.8 and the right one
        // near 92.2.
        const auto [left, right] = vivIvaArrowHead({100, 100}, 0);
        QCOMPARE(left.p2().x(), 100 - 18 * std::cos(-std::numbers::pi / 7));
        QCOMPARE(left.p2().y(), 100 - 18 * std::sin(-std::numbers::pi / 7));
        QCOMPARE(right.p2().y(), 100 - 18 * std::sin(std::numbers::pi / 7));
        QVERIFY(left.p2().y() > 100 && right.p2().y() < 100);   // both behind the tip, either side
    }

    // The heart where the meaning says: above the box, under it, inside it; with the shipped
    // assignments and without any.
    void heartPixels_data()
    {
        QTest::addColumn<QString>("mappingId");
        QTest::addColumn<bool>("shippedData");
        QTest::addColumn<QString>("where");
        // Three mappings with two sources of data make six rows, so a wrong fallback shows even
        // when the shipped assignment is right.
        for (const bool data : {true, false}) {
            const char* suffix = data ? " (shipped)" : " (fallback)";
            QTest::newRow(qPrintable(QStringLiteral("above") + suffix)) << "heb-al-above" << data << "above";
            QTest::newRow(qPrintable(QStringLiteral("under") + suffix)) << "heb-tahat-under" << data << "under";
            QTest::newRow(qPrintable(QStringLiteral("inside") + suffix)) << "heb-b-inside" << data << "inside";
        }
    }

    void heartPixels()
    {
        QFETCH(QString, mappingId);
        QFETCH(bool, shippedData);
        QFETCH(QString, where);
        // No animation value is passed, so the heart is measured in its revealed place and not on
        // its way there.
        const QImage image = paint(roundFor(mappingId), shippedData ? shipped() : VivIvaVisualData());
        const std::optional<QPointF> heart = heartCentre(image);
        // Must come before the positions are read, since an empty result cannot be dereferenced.
        QVERIFY(heart);
        // The box is given in diagram coordinates, which equal the image's pixels here because
        // paint() does not scale.
        const QRectF& box = kVivIvaReferenceRect;
        if (where == QLatin1String("above"))
            QVERIFY2(heart->y() < box.top() - 36, qPrintable(QString::number(heart->y())));   // over the top face too
        else if (where == QLatin1String("under"))
            QVERIFY2(heart->y() > box.bottom(), qPrintable(QString::number(heart->y())));
        else
            QVERIFY2(box.contains(*heart), qPrintable(QStringLiteral("%1,%2").arg(heart->x()).arg(heart->y())));
        // All three meanings differ only in height, so the heart stays on the box's middle line.
        // The 12 allows for a centre measured from pixels.
        QVERIFY(std::abs(heart->x() - box.center().x()) < 12);
    }

    // The front marker for "before" but not "after"; the boundary line for a boundary scene even
    // without "showBoundary"; a fading heart gone late in the cycle.
    void markers()
    {
        const VivIvaVisualData none;
        const QColor primary = scheme().primary;
        // Adds up the differences of the three channels, so slight blending still passes: one
        // channel off by 29 does, by 30 does not.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
        };
        // Both rounds are read at the same pixel, so the colour found for "before" cannot belong
        // to something each of them draws.
        QVERIFY(near(paint(roundFor(QStringLiteral("heb-lipne-before")), none).pixelColor(336, 190), primary));
        QVERIFY(!near(paint(roundFor(QStringLiteral("heb-ahar-after")), none).pixelColor(336, 190), primary));

        // The data is empty, so nothing but the scene itself can ask for the line. The next check
        // shows that this spot is blank for a scene without a boundary.
        VivIvaRound beyond = roundFor(QStringLiteral("heb-min-beyond"));
        QVERIFY(inked(paint(beyond, none), 380, 395));
        QVERIFY(!inked(paint(roundFor(QStringLiteral("heb-al-on")), none), 380, 395));

        const VivIvaRound without = roundFor(QStringLiteral("heb-b-li-without"));
        // The fading checks below rest on this flag in the shipped data, so a change there is
        // reported here first.
        QVERIFY(shipped().assignmentForSemantic(QStringLiteral("without"))->heartFadesOut);
        QVERIFY(heartCentre(paint(without, shipped(), 0.0)));
        // By 0.8 fewer than 50 strong red pixels are left, which heartCentre() reports as none.
        QVERIFY(!heartCentre(paint(without, shipped(), 0.8)));
        QVERIFY(heartCentre(paint(without, shipped())));   // revealed: fully there
    }

    // The reference is drawn once per round and copied on later frames: the copy matches the
    // diagram drawn straight (through a picture, which takes no copy) for each round, theme and
    // scale in turn, so a change of any of them draws afresh.
    void stillLayerAsDrawn()
    {
        // The same seed as scheme(), so only the brightness asked for differs between the two
        // themes.
        const ColorScheme dark = ColorScheme::fromSeed(QColor(0x1565C0), true);
        struct Case {
            const char* mapping;
            const ColorScheme* colours;
            QTransform transform;
        };
        // The order matters, because each case is drawn after the one before it. The second
        // repeats the first, the third changes the round, the fourth the theme and the fifth the
        // scale. The last changes round and theme while the scale stays.
        const Case cases[] = {
            {"heb-sabib-around", &scheme(), {}},
            {"heb-sabib-around", &scheme(), {}},   // the copy
            {"heb-lipne-before", &scheme(), {}},
            {"heb-lipne-before", &dark, {}},
            {"heb-lipne-before", &dark, QTransform::fromScale(0.47, 0.47) * QTransform::fromTranslate(37, 12)},
            {"heb-min-beyond", &scheme(), QTransform::fromScale(0.47, 0.47) * QTransform::fromTranslate(37, 12)},
        };
        for (const Case& c : cases) {
            const VivIvaRound round = roundFor(QString::fromLatin1(c.mapping));
            // Draws one case on a fresh white image, either directly or through a recorded
            // picture, with the same transform and moment, so the two may differ only by the
            // copied layer.
            const auto draw = [&](bool straight) {
                QImage image(int(kVivIvaDiagramWidth), int(kVivIvaDiagramHeight), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setTransform(c.transform);
                if (straight) {
                    QPicture picture;
                    QPainter recorder(&picture);
                    paintVivIvaDiagram(recorder, *c.colours, round, shipped(), 0.4);
                    // The recording has to be closed before the picture is played back.
                    recorder.end();
                    p.drawPicture(0, 0, picture);
                } else {
                    paintVivIvaDiagram(p, *c.colours, round, shipped(), 0.4);
                }
                return image;
            };
            const QImage copied = draw(false);
            const QImage straight = draw(true);
            // The largest difference in any single channel of any pixel, so one wrong spot is not
            // averaged away.
            int worst = 0;
            for (int y = 0; y < copied.height(); ++y)
                for (int x = 0; x < copied.width(); ++x) {
                    const QRgb a = copied.pixel(x, y), b = straight.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            // Up to 3 of 255 is allowed for rounding between the two ways of drawing.
            QVERIFY2(worst <= 3, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.mapping)).arg(worst)));
        }
    }

    // The page may hold the diagram lower than its width asks, never below its minimum.
    void heightCap()
    {
        VivIvaDiagram diagram;
        diagram.setHeightCap(200);
        QCOMPARE(diagram.heightForWidth(760), 200);
        // Without a cap a width of 300 asks for 250, so the cap also goes below that lower limit.
        // Only kMinimumHeight stops it, as the cap of 20 shows.
        QCOMPARE(diagram.heightForWidth(300), 200);
        diagram.setHeightCap(20);
        QCOMPARE(diagram.heightForWidth(760), VivIvaDiagram::kMinimumHeight);
    }

    // The third argument of setRound says whether the round is revealed. The same round and data
    // are passed each time, so that flag alone has to stop and restart the loop.
    void animationStopsWhenRevealed()
    {
        VivIvaDiagram diagram;
        auto round = std::make_shared<const VivIvaRound>(roundFor(QStringLiteral("heb-el-into")));
        auto data = std::make_shared<const VivIvaVisualData>(shipped());
        diagram.setRound(round, data, false);
        QVERIFY(diagram.animating());
        QVERIFY(diagram.animationValue());
        diagram.setRound(round, data, true);
        QVERIFY(!diagram.animating());
        // Having no value, not a value of 1, is what stands for the revealed state, as in
        // paintVivIvaDiagram.
        QVERIFY(!diagram.animationValue());
        diagram.setRound(round, data, false);   // the next round loops again
        QVERIFY(diagram.animating());
        QCOMPARE(diagram.heightForWidth(760), 360);
        QCOMPARE(diagram.heightForWidth(300), 250);
        // Between the limits the height follows the width, here 303 / 500 or about 0.606. At 760
        // that would be about 460, held to 360, and at 300 about 182, raised to 250.
        QCOMPARE(diagram.heightForWidth(500), 303);
    }
};

// The class carries Q_OBJECT inside a .cpp, so its moc output has to be included here, after the
// class, for the program to link.
ZYV_QTEST_MAIN(TestVivIvaDiagram)
#include "tst_viv_iva_diagram.moc"
