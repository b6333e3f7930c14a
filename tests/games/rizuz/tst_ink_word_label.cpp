// The colour word on its card: every ink the game draws stands out from the card by 3:1, on a
// light page and on a dark one, as painted.
#include "games/rizuz/ink_word_label.h"
#include "games/rizuz/rizuz_game.h"
#include "support/test_home.h"
#include "ui/color_contrast.h"

#include <QTest>

using namespace zyv;

class TestInkWordLabel : public QObject {
    Q_OBJECT
private slots:
    void everyInkReadsOnItsCard_data()
    {
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QColor>("ink");
        for (const auto& [pageName, page] : {std::pair{"light", QColor(Qt::white)}, std::pair{"dark", QColor(0x15, 0x11, 0x1D)}}) {
            for (auto it = rizuzInks().cbegin(); it != rizuzInks().cend(); ++it)
                QTest::newRow(qPrintable(QStringLiteral("%1 page, %2").arg(QLatin1String(pageName), it.key())))
                    << page << QColor::fromRgba(it.value());
        }
    }

    void everyInkReadsOnItsCard()
    {
        QFETCH(QColor, page);
        QFETCH(QColor, ink);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, page);
        host.setPalette(p);
        auto* label = new InkWordLabel(&host);
        QFont f = label->font();
        f.setPixelSize(48);
        label->setFont(f);
        label->setText(QStringLiteral("אָדֹם"));
        label->setTextDirection(Qt::RightToLeft);
        label->setInk(ink);
        label->resize(label->sizeHint());
        host.resize(label->size() + QSize(40, 0));
        label->move(20, 0);
        const QImage shot = host.grab().toImage();
        // Beside the glyphs, inside the card: the card itself.
        const QColor card = shot.pixelColor(label->x() + 10, label->height() / 2);
        QCOMPARE(card.rgb(), label->cardColor().rgb());
        QVERIFY2(contrastRatio(ink, card) >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2: %3").arg(ink.name(), card.name()).arg(contrastRatio(ink, card))));
        // The ink is painted as it is, on the card.
        bool inkShown = false;
        for (int y = 0; y < shot.height() && !inkShown; ++y)
            for (int x = 0; x < shot.width() && !inkShown; ++x)
                inkShown = shot.pixelColor(x, y).rgb() == ink.rgb();
        QVERIFY(inkShown);
    }
};

ZYV_TEST_MAIN(TestInkWordLabel)

#include "tst_ink_word_label.moc"
