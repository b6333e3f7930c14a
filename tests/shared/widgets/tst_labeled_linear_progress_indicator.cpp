/*
 * Checks a labeled progress indicator the way a screen reader and a layout see it. The data-driven
 * test runs with the label drawn and with it hidden, and expects the same single accessible node
 * both times. The other test puts the indicator at the top of a tall column and measures that it
 * takes just the height of its own parts.
 */
#include "shared/widgets/labeled_linear_progress_indicator.h"

#include "support/test_home.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;

class TestLabeledLinearProgressIndicator : public QObject {
    Q_OBJECT

private slots:
    void oneAccessibleNodeNamedByTheLabel_data()
    {
        QTest::addColumn<bool>("showLabel");
        QTest::newRow("label drawn") << true;
        QTest::newRow("label hidden") << false;
    }
    void oneAccessibleNodeNamedByTheLabel()
    {
        QFETCH(bool, showLabel);
        QWidget window;
        auto* indicator = new LabeledLinearProgressIndicator(QStringLiteral("Loading picker options..."), showLabel, 2.0, &window);
        window.show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(indicator);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::ProgressBar);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Loading picker options..."));
        QCOMPARE(node->childCount(), 0);   // the drawn label is no second node
        // The node fetched before the change is asked again, so its name has to follow the
        // indicator's current label.
        indicator->setLabel(QStringLiteral("Loading game data..."));
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Loading game data..."));
        QCOMPARE(indicator->findChild<QLabel*>() != nullptr, showLabel);
        // With no label the bar of 2 is all that is left, so neither a gap nor an empty label may
        // add to the height.
        if (!showLabel)
            QCOMPARE(indicator->sizeHint().height(), 2);
    }

    void takesOnlyItsOwnHeightInAColumn()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* indicator = new LabeledLinearProgressIndicator(QStringLiteral("Loading Strong's details..."), true, 2.0);
        layout->addWidget(indicator);
        // The stretch takes the spare part of the 600 pixels and leaves the indicator at the
        // height it asks for.
        layout->addStretch(1);
        column.resize(300, 600);
        column.show();
        // Label, a gap of 6 and the bar of 2; not the rest of the column.
        auto* label = indicator->findChild<QLabel*>();
        QCOMPARE(label->y(), 0);
        QCOMPARE(label->height(), label->fontMetrics().height());
        QCOMPARE(indicator->height(), label->height() + 6 + 2);
        QCOMPARE(indicator->sizeHint().height(), indicator->height());
        QCOMPARE(indicator->width(), 300);
        QVERIFY(label->font().pointSizeF() < column.font().pointSizeF());
    }
};

ZYV_TEST_MAIN(TestLabeledLinearProgressIndicator)
#include "tst_labeled_linear_progress_indicator.moc"
