/*
 * Checks the progress bar's numbers, its texts and its painted pixels. A data-driven test feeds in
 * pairs of done and total, some out of range, and compares the clamped value, the fraction, the
 * count text and the accessible description. The second test lays the bar out in a shown window,
 * where its size, the room for the count and the colours on both sides of the fill can be
 * measured.
 */
#include "shared/widgets/labeled_progress_bar.h"

#include "support/test_home.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;

class TestLabeledProgressBar : public QObject {
    Q_OBJECT

private slots:
    void countsAndClamps_data()
    {
        QTest::addColumn<qlonglong>("done");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<qlonglong>("shownDone");
        QTest::addColumn<double>("fraction");
        QTest::newRow("a quarter") << 25000LL << 100000LL << 25000LL << 0.25;
        // 120 of 100 is held at 100, so the count reads "100 of 100" and the fraction stops at
        // 1.0.
        QTest::newRow("past the end") << 120LL << 100LL << 100LL << 1.0;
        QTest::newRow("below zero") << -5LL << 100LL << 0LL << 0.0;
        // Without a total the 10 is dropped to 0 as well; there is nothing to divide by, and the
        // count text stays empty.
        QTest::newRow("no total yet") << 10LL << 0LL << 0LL << 0.0;
    }
    void countsAndClamps()
    {
        QFETCH(qlonglong, done);
        QFETCH(qlonglong, total);
        QFETCH(qlonglong, shownDone);
        QFETCH(double, fraction);
        LabeledProgressBar bar(QStringLiteral("Importing backup..."));
        bar.setProgress(done, total);
        QCOMPARE(bar.done(), shownDone);
        QCOMPARE(bar.fraction(), fraction);
        auto* count = bar.findChild<QLabel*>(QStringLiteral("progressCount"));
        // Both numbers are written in the default locale, so the expected text follows its digit
        // grouping.
        const QLocale locale;
        QCOMPARE(count->text(), total > 0 ? QStringLiteral("%1 of %2").arg(locale.toString(shownDone), locale.toString(total))
                                          : QString());
        QCOMPARE(bar.accessibleDescription(), count->text());
    }

    void labelAboveAFilledBar()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new LabeledProgressBar(QStringLiteral("Importing backup..."));
        layout->addWidget(bar);
        layout->addStretch(1);
        column.resize(400, 300);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        bar->setProgress(1, 4);
        bar->setLabel(QStringLiteral("Importing word notes..."));
        QCOMPARE(bar->accessibleName(), QStringLiteral("Importing word notes..."));
        auto* label = bar->findChild<QLabel*>(QStringLiteral("progressLabel"));
        QCOMPARE(label->text(), QStringLiteral("Importing word notes..."));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Only its own height: the label, the gap and the bar.
        QCOMPARE(bar->height(), label->height() + LabeledProgressBar::kLabelGap + LabeledProgressBar::kBarHeight);
        QCOMPARE(bar->width(), 400);
        // The count gets the room its text needs once the layout has run.
        bar->setProgress(37250, 100000);
        // A changed text only posts a layout request, so the count keeps its old width until
        // events are processed.
        QApplication::processEvents();
        auto* count = bar->findChild<QLabel*>(QStringLiteral("progressCount"));
        QVERIFY(count->width() >= count->sizeHint().width());
        // Back to a quarter: on a bar 400 wide the fill ends at x = 100, so the samples at 50 and
        // 300 lie well to either side.
        bar->setProgress(1, 4);

        // The first quarter of the bar in the bar colour, the rest in the track colour.
        const QImage image = bar->grab().toImage();
        // Measured up from the bottom edge to the middle of the bar, because the label and the gap
        // sit above it.
        const int y = bar->height() - LabeledProgressBar::kBarHeight / 2 - 1;
        const ColorScheme& scheme = AppTheme::active().scheme;
        // When the scheme has no valid primary colour, the palette's highlight is the fill colour
        // to expect.
        const QColor filled = scheme.primary.isValid() ? scheme.primary : bar->palette().color(QPalette::Highlight);
        QCOMPARE(image.pixelColor(50, y).rgb(), filled.rgb());
        QVERIFY(image.pixelColor(300, y).rgb() != filled.rgb());
    }
};

ZYV_TEST_MAIN(TestLabeledProgressBar)
#include "tst_labeled_progress_bar.moc"
