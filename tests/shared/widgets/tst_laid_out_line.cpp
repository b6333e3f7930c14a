/*
 * Checks that LaidOutLine paints the same pixels as QPainter::drawText. Each data row gives a
 * font, a text, flags and two boxes. The expected image is painted with drawText; then one
 * LaidOutLine draws into the earlier box on a scratch image and again into the real box on the
 * image that is compared. The second draw goes through an object already used once, so a layout
 * wrongly kept from the first box would show as differing pixels.
 */
#include "shared/widgets/laid_out_line.h"
#include "support/test_main.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace zyv;

namespace {

// Each call gives a fresh white image of one size and format, so two of them differ only in what
// was painted.
QImage canvas()
{
    QImage image(260, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Every painter is set up here, since a different hint, pen or font would make the images differ
// for reasons other than layout.
void prepare(QPainter& painter, const QFont& font)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x20, 0x30, 0x90));
    painter.setFont(font);
}

// A size in pixels does not depend on the screen's resolution, as one in points would.
QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

class TestLaidOutLine : public QObject {
    Q_OBJECT
private slots:
    void drawsWhatDrawTextDraws_data();
    void drawsWhatDrawTextDraws();
};

void TestLaidOutLine::drawsWhatDrawTextDraws_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QRectF>("box");
    // Drawn first into this box, so that the draw compared is one laid out again (or not) from it.
    QTest::addColumn<QRectF>("earlierBox");

    const QFont sans = pixelFont(QStringLiteral("Noto Sans"), 14);
    const int lineSpacing = QFontMetrics(sans).lineSpacing();
    const QString subtitle = QStringLiteral("to love (in a social or moral sense), beloved, dearly beloved, well beloved, "
                                            "charity, dear, love feast");
    QTest::newRow("left, vertically centred") << sans << QStringLiteral("G25 agapaō") << int(LaidOutLine::kDefaultFlags)
                                              << QRectF(12, 10, 200, 30) << QRectF(12, 10, 200, 30);
    // The earlier box has another origin and size, so the second draw must centre the text afresh.
    QTest::newRow("centred badge") << pixelFont(QStringLiteral("Noto Sans"), 12) << QStringLiteral("Greek")
                                   << int(Qt::AlignCenter) << QRectF(20, 20, 57, 21) << QRectF(0, 0, 40, 10);
    // TextSingleLine makes drawText treat the line feed as a space, so both words belong on one
    // line.
    QTest::newRow("pointed Hebrew, line feed on one line")
        << pixelFont(QStringLiteral("Noto Serif"), 24) << QStringLiteral("אָהַב\nאַהֲבָה")
        << int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine) << QRectF(8, 8, 240, 40) << QRectF(8, 8, 240, 40);
    QTest::newRow("Greek running over is clipped")
        << pixelFont(QStringLiteral("Noto Serif"), 20) << QStringLiteral("ἀγαπάω ἀγάπη ἀγαπητός") << int(LaidOutLine::kDefaultFlags)
        << QRectF(10, 10, 90, 28) << QRectF(10, 10, 90, 28);
    QTest::newRow("wrapped, cut to the box's two lines")
        << sans << subtitle << int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop) << QRectF(6, 4, 230, 2 * lineSpacing)
        << QRectF(6, 4, 230, 2 * lineSpacing);
    // From 240 to 170 pixels the line breaks move, so the lines made for the earlier box no longer
    // fit.
    QTest::newRow("wrapped at a new width") << sans << subtitle << int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop)
                                            << QRectF(6, 4, 170, 3 * lineSpacing) << QRectF(6, 4, 240, 2 * lineSpacing);
    QTest::newRow("wrapped, a line feed breaks") << sans << QStringLiteral("first\nsecond line")
                                                 << int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop)
                                                 << QRectF(6, 4, 230, 60) << QRectF(6, 4, 230, 60);
}

void TestLaidOutLine::drawsWhatDrawTextDraws()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QRectF, box);
    QFETCH(QRectF, earlierBox);

    QImage expected = canvas();
    {
        QPainter painter(&expected);
        prepare(painter, font);
        // The boxes in the table have whole coordinates, so rounding to a QRect does not shift the
        // text.
        painter.drawText(box.toRect(), flags, text);
    }
    LaidOutLine line;
    QImage earlier = canvas();
    {
        QPainter painter(&earlier);
        prepare(painter, font);
        line.draw(painter, earlierBox, text, flags);
    }
    QImage drawn = canvas();
    {
        QPainter painter(&drawn);
        prepare(painter, font);
        line.draw(painter, box, text, flags);
    }
    // Two blank images would also be equal, so this makes sure that drawText painted something.
    QVERIFY(expected != canvas());
    QCOMPARE(drawn, expected);
}

ZYV_TEST_MAIN(TestLaidOutLine)
#include "tst_laid_out_line.moc"
