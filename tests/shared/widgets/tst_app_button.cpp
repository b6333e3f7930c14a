// The app's push button: it paints each style from the palette it has now (so a theme switch needs
// no restyling), keeps primary-coloured labels readable, and sizes itself from label, icon and
// minimum height.
#include "shared/widgets/app_button.h"
#include "support/test_home.h"
#include "ui/color_contrast.h"

#include <QTest>

using namespace zyv;

Q_DECLARE_METATYPE(AppButton::Style)

namespace {

QPalette themePalette(bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor("#141218") : QColor("#ffffff"));
    p.setColor(QPalette::ButtonText, dark ? QColor("#e6e0e9") : QColor("#1d1b20"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dark ? QColor("#6b6870") : QColor("#9e9ba3"));
    p.setColor(QPalette::Mid, dark ? QColor("#938f99") : QColor("#79747e"));
    p.setColor(QPalette::Highlight, dark ? QColor("#d0bcff") : QColor("#6750a4"));
    p.setColor(QPalette::HighlightedText, dark ? QColor("#381e72") : QColor("#ffffff"));
    p.setColor(QPalette::Link, dark ? QColor("#c9b6f5") : QColor("#5a4690"));
    return p;
}

int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

} // namespace

class TestAppButton : public QObject {
    Q_OBJECT

private slots:
    // Each style paints the colours of its roles, and those of the new palette once the page's
    // palette changes: none of the old ones stay behind.
    void followsPalette_data()
    {
        QTest::addColumn<AppButton::Style>("style");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<QPalette::ColorRole>>("roles");
        using R = QList<QPalette::ColorRole>;
        QTest::newRow("filled") << AppButton::Style::filled << true << R{QPalette::Highlight, QPalette::HighlightedText};
        QTest::newRow("outlined") << AppButton::Style::outlined << true << R{QPalette::Mid, QPalette::ButtonText};
        QTest::newRow("text") << AppButton::Style::text << true << R{QPalette::Link};
        QTest::newRow("outlined, disabled") << AppButton::Style::outlined << false << R{QPalette::Mid};
        QTest::newRow("filled, disabled") << AppButton::Style::filled << false << R{};
    }

    void followsPalette()
    {
        QFETCH(AppButton::Style, style);
        QFETCH(bool, enabled);
        QFETCH(QList<QPalette::ColorRole>, roles);
        QWidget page;
        page.setPalette(themePalette(false));
        auto* button = new AppButton(QStringLiteral("Resume"), QStringLiteral("play_arrow"), style, &page);
        button->setEnabled(enabled);
        button->resize(button->sizeHint());
        for (bool dark : {false, true}) {
            page.setPalette(themePalette(dark));
            const QImage image = button->grab().toImage();
            const QPalette now = themePalette(dark);
            const QPalette before = themePalette(!dark);
            for (auto role : roles) {
                QVERIFY2(pixelsOf(image, now.color(role)) > 0, qPrintable(now.color(role).name()));
                QCOMPARE(pixelsOf(image, before.color(role)), 0);
            }
            if (!enabled) {
                QVERIFY(pixelsOf(image, now.color(QPalette::Disabled, QPalette::ButtonText)) > 0);
                if (dark)   // a filled button's own ink (white in light, the page's colour there)
                    QCOMPARE(pixelsOf(image, now.color(QPalette::HighlightedText)), 0);
            }
        }
    }

    // A primary colour too pale for the page is darkened for a text button's label and icon.
    void primaryLabelStaysReadable()
    {
        QWidget page;
        QPalette p = themePalette(false);
        const QColor pale("#ffd54f");
        p.setColor(QPalette::Link, pale);
        page.setPalette(p);
        AppButton button(QStringLiteral("Skip"), QStringLiteral("play_arrow"), AppButton::Style::text, &page);
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        QCOMPARE(pixelsOf(image, pale), 0);
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, contrastRatio(image.pixelColor(x, y), p.color(QPalette::Window)));
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    }

    void sizes()
    {
        AppButton plain(QStringLiteral("Study Scope"), QString(), AppButton::Style::outlined);
        AppButton withIcon(QStringLiteral("Study Scope"), QStringLiteral("tune"), AppButton::Style::outlined);
        AppButton unknownIcon(QStringLiteral("Study Scope"), QStringLiteral("no_such_icon"), AppButton::Style::outlined);
        AppButton text(QStringLiteral("Study Scope"), QStringLiteral("tune"), AppButton::Style::text);
        QCOMPARE(plain.sizeHint().height(), 40);
        QCOMPARE(unknownIcon.sizeHint(), plain.sizeHint());
        QVERIFY(withIcon.sizeHint().width() > plain.sizeHint().width());
        QVERIFY(text.sizeHint().width() < withIcon.sizeHint().width());

        // A set minimum height is the button's height; changing the icon changes the width.
        withIcon.setMinimumHeight(36);
        QCOMPARE(withIcon.sizeHint().height(), 36);
        withIcon.setIconName(QString());
        QCOMPARE(withIcon.sizeHint().width(), plain.sizeHint().width());
        QCOMPARE(withIcon.iconName(), QString());

        // An ampersand is part of the label, not a shortcut.
        AppButton ampersand(QStringLiteral("Q&A"), QString(), AppButton::Style::filled);
        QCOMPARE(ampersand.text(), QStringLiteral("Q&&A"));
        QVERIFY(ampersand.shortcut().isEmpty());
    }
};

ZYV_TEST_MAIN(TestAppButton)
#include "tst_app_button.moc"
