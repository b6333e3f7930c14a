// The map viewer keeps its ground and outlines between frames and, on a pan by whole pixels, moves
// them and paints only the strips the move uncovered: after any run of pans the frame must be the
// one a viewer painting the same view whole would show.
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zyv;

namespace tst_map_viewer_pan {

namespace {

constexpr QSize kView(640, 400);
constexpr QSize kImage(800, 500);

// A base image with detail at every scale: smooth scaling of it shows any seam or stale pixel.
QString writeBaseImage(const QString& folder)
{
    QImage image(kImage, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7 + y) % 256, (y * 5) % 256, static_cast<int>(random.bounded(256)));
    }
    const QString path = folder + QStringLiteral("/base.png");
    return image.save(path) ? path : QString();
}

HistoricalMapShape shape(const char* id, const char* type, std::vector<QPointF> points, bool closed)
{
    HistoricalMapShape s;
    s.entityId = QString::fromLatin1(id);
    s.entityType = QString::fromLatin1(type);
    s.label = s.entityId;
    HistoricalMapShapePath path;
    path.closed = closed;
    for (const QPointF& p : points)
        path.points.push_back({HistoricalMapPoint{p.x(), p.y()}, std::nullopt});
    s.paths = {path};
    return s;
}

MapViewInputs inputs(const QString& image)
{
    MapViewInputs in;
    in.imageFilePath = image;
    in.imageSize = QSizeF(kImage);
    in.overlays = std::vector<HistoricalMapOverlay>{};
    // A translucent region, a route that crosses the view many times and one long diagonal.
    in.shapes = std::vector<HistoricalMapShape>{
        shape("judah", "region", {{120, 80}, {520, 60}, {610, 330}, {300, 440}, {90, 300}}, true),
        shape("road", "route", {{20, 20}, {780, 60}, {40, 120}, {760, 200}, {30, 260}, {770, 330}, {60, 480}}, false),
        shape("coast", "route", {{0, 499}, {799, 0}}, false),
    };
    in.selectedEntityId = QStringLiteral("road");
    return in;
}

std::unique_ptr<InteractiveSvgMapViewer> viewerOver(const QString& image)
{
    auto viewer = std::make_unique<InteractiveSvgMapViewer>();
    viewer->resize(kView);
    viewer->setInputs(inputs(image));
    QElapsedTimer clock;
    clock.start();
    while (!viewer->isImageReady() && clock.elapsed() < 10000)
        QTest::qWait(5);
    return viewer;
}

QImage frameOf(InteractiveSvgMapViewer& viewer)
{
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter p(&frame);
    viewer.render(&p);
    return frame;
}

// The largest difference of one colour channel between two frames, and where.
std::pair<int, QPoint> largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    QPoint at;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            if (d > worst) {
                worst = d;
                at = QPoint(x, y);
            }
        }
    }
    return {worst, at};
}

} // namespace

class TestMapViewerPan : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_image;

private slots:
    void initTestCase()
    {
        m_image = writeBaseImage(m_dir.path());
        QVERIFY(!m_image.isEmpty());
        InteractiveSvgMapViewer::clearImageCache();
    }

    void panRunsMatchTheViewPaintedWhole_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("zoom 1") << 1.0;
        QTest::newRow("zoom 3") << 3.0;
        QTest::newRow("zoom 8") << 8.0;
    }

    void panRunsMatchTheViewPaintedWhole()
    {
        QFETCH(double, zoom);
        auto panned = viewerOver(m_image);
        QVERIFY(panned->isImageReady());
        panned->zoomAtViewportPoint(QPointF(320, 200), zoom);
        frameOf(*panned);
        // Steps across and down, small and large, a strip taller than a painted piece, and back.
        const QList<QPoint> steps{{3, 0}, {-3, 0}, {0, 5}, {-7, 4}, {120, 0}, {0, -130}, {-41, 97}, {1, -1}, {0, 0}};
        for (const QPoint step : steps) {
            auto t = panned->transform()->value();
            t.tx += step.x();
            t.ty += step.y();
            panned->transform()->setValue(map_view::constrain(t, panned->layout(), QSizeF(kView)));
            const QImage moved = frameOf(*panned);

            auto whole = viewerOver(m_image);
            whole->transform()->setValue(panned->transform()->value());
            const auto [worst, at] = largestDifference(moved, frameOf(*whole));
            // Antialiased edges may round one level apart where a stroke is cut at another point.
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("after a step of (%1, %2): %3 levels apart at (%4, %5)")
                                                .arg(step.x()).arg(step.y()).arg(worst).arg(at.x()).arg(at.y())));
        }
    }
};

ZYV_QTEST_MAIN(TestMapViewerPan)
} // namespace tst_map_viewer_pan
#include "tst_map_viewer_pan.moc"
