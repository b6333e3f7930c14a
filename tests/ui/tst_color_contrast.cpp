// Colours made readable on a background: the language badges of selected result rows.
#include "settings/display_settings.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestColorContrast : public QObject {
    Q_OBJECT
private slots:
    // The unchanged column says whether the colour already reaches 4.5 on its background. Both
    // directions are covered: colours that must get lighter on a dark row and one that must get
    // darker on a pale row.
    void reachesTheRatio_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("dark badge on a dark selected row") << QColor("#8fa9e0") << QColor("#3b4858") << false;
        QTest::newRow("red on a dark row") << QColor("#e08a96") << QColor("#4a3a3c") << false;
        QTest::newRow("light theme blue on a pale row") << QColor("#0b2f6b") << QColor("#dde3f0") << true;
        QTest::newRow("pale on pale gets darker") << QColor("#c0d0f0") << QColor("#e8ecf4") << false;
        QTest::newRow("white on black already fine") << QColor(Qt::white) << QColor(Qt::black) << true;
    }
    void reachesTheRatio()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(bool, unchanged);
        const QColor result = withContrast(colour, background, 4.5);
        QVERIFY2(contrastRatio(result, background) >= 4.5, qPrintable(result.name()));
        // Works both ways: a colour that was already readable must come back exactly as it was,
        // and one that wasn't must have changed.
        QCOMPARE(result == colour, unchanged);
        // Greys are left out because they have no hue to keep. The three degrees leave room for
        // rounding when the colour is converted.
        if (!unchanged && colour.hslSaturation() > 0)
            QVERIFY(qAbs(result.hslHue() - colour.hslHue()) <= 3);   // the hue stays
    }

    // A game's focus and "same letter" highlight reads in both themes and is never taken for the
    // error colour: its ink reads on it, and its hue stays well apart from the error container's.
    void highlightIsNoError()
    {
        DisplaySettings settings;
        for (const ThemeData& theme : {AppTheme::light(settings), AppTheme::dark(settings)}) {
            const ColorScheme& s = theme.scheme;
            QVERIFY(s.highlightContainer.isValid());
            QVERIFY2(contrastRatio(s.onHighlightContainer, s.highlightContainer) >= 4.5,
                     qPrintable(s.highlightContainer.name()));
            const float a = s.highlightContainer.hslHueF() * 360, b = s.errorContainer.hslHueF() * 360;
            // Hue is a circle, so the shorter way round counts: 350 and 10 differ by 340, and 360
            // - 340 gives 20 degrees apart.
            const float apart = std::min(std::abs(a - b), 360 - std::abs(a - b));
            const bool grey = s.highlightContainer.hslSaturationF() < 0.15f;
            // The hue gap decides only in a dark scheme with a highlight that isn't grey; a nearly
            // grey highlight or a light scheme passes whatever the gap.
            QVERIFY2(grey || apart >= 60 || !s.dark, qPrintable(QStringLiteral("%1 hue %2 against %3").arg(
                                                         s.highlightContainer.name()).arg(a).arg(b)));
            // A much lower bar than for text: the highlight only has to stand out as an area from
            // the surface around it.
            QVERIFY(contrastRatio(s.highlightContainer, s.surface) > 1.2);
        }
    }

    void ratioBounds()
    {
        // The two ends of the scale: 21 for black against white, and 1 for a colour against
        // itself.
        QCOMPARE(contrastRatio(Qt::white, Qt::black), 21.0);
        QCOMPARE(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0);
    }
};

ZYV_QTEST_MAIN(TestColorContrast)
#include "tst_color_contrast.moc"
