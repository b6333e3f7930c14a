/*
 * Exercises the admin widgets one at a time, built straight from literal text with no services
 * behind them. Callbacks are lambdas that count into a local variable, so a click can be checked
 * as soon as it has been sent. Checks on visibility and geometry wait until the window is exposed,
 * because sizes and positions mean little before the layout has run.
 */
#include "features/admin/admin_components.h"
#include "shared/widgets/app_button.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;

class TestAdminComponents : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs these two by name: the slot ending in _data fills the table and the other runs
    // once per row, so they must be renamed together.
    void panelFrameHeadingFollowsNesting_data();
    void panelFrameHeadingFollowsNesting();
    void statusLine();
    void errorMessageRetries();
    void busyButtonMakesRoomForItsSpinner();
};

void TestAdminComponents::panelFrameHeadingFollowsNesting_data()
{
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("withTrailing");
    QTest::newRow("on its own") << false << false;
    QTest::newRow("on its own, with a refresh button") << false << true;
    QTest::newRow("in an open section") << true << false;
    QTest::newRow("in an open section, with a refresh button") << true << true;
}

void TestAdminComponents::panelFrameHeadingFollowsNesting()
{
    QFETCH(bool, nested);
    QFETCH(bool, withTrailing);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QWidget* body = &host;
    if (nested) {
        body = new QWidget(&host);
        new QVBoxLayout(body);
        // In place before the frame is built with body as its parent, so the nesting already
        // exists when the frame's constructor runs.
        new NestedAdminSectionScope(body);
        column->addWidget(body);
    }
    QToolButton* refresh = withTrailing ? new QToolButton : nullptr;
    auto* frame = new AdminPanelFrame(QStringLiteral("person_add"), QStringLiteral("Create Account"),
                                      new QLabel(QStringLiteral("form")), refresh, body);
    // When not nested, body is the host itself and this layout is column, so both cases share the
    // code below.
    body->layout()->addWidget(frame);
    host.resize(500, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* title = frame->findChild<QLabel*>(QStringLiteral("admin.panelFrame.title"));
    // The title is looked up and used in both cases, so a nested frame must hide it rather than
    // leave it out.
    QCOMPARE(title->isVisible(), !nested);
    QCOMPARE(frame->showsHeading(), !nested);
    if (refresh) {
        // Above the box, at its right end, in either case.
        QVERIFY(refresh->isVisible());
        const QWidget* box = frame->findChild<QWidget*>(QStringLiteral("admin.panelFrame.box"));
        // The button may sit inside a deeper widget, so its corner is mapped into the frame's
        // coordinates before it is compared with the box.
        const QRect button(refresh->mapTo(frame, QPoint(0, 0)), refresh->size());
        QVERIFY(button.bottom() <= box->geometry().top());
        QVERIFY(qAbs(button.right() - box->geometry().right()) <= 2);
    }
}

void TestAdminComponents::statusLine()
{
    // 999 characters, far more than two lines hold at a width of 320, so the text must be cut and
    // end in an ellipsis (0x2026).
    const QString longText = QStringLiteral("word ").repeated(200).trimmed();
    int taps = 0;
    AdminStatusLine tappable(QStringLiteral("sync"), QStringLiteral("Sync"), longText, false, [&taps] { ++taps; });
    tappable.resize(320, 80);
    tappable.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tappable));
    const QStringList lines = tappable.subtitleShown().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QTest::mouseClick(&tappable, Qt::LeftButton);
    QCOMPARE(taps, 1);

    AdminStatusLine plain(QStringLiteral("sync"), QStringLiteral("Sync"), QStringLiteral("All good"), true);
    plain.resize(320, 60);
    plain.show();
    QCOMPARE(plain.subtitleShown(), QStringLiteral("All good"));
    QTest::mouseClick(&plain, Qt::LeftButton);   // nothing to run, nothing breaks
    QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);
}

void TestAdminComponents::errorMessageRetries()
{
    int retries = 0;
    AdminErrorMessage error(QStringLiteral("Could not load: HTTP 500"), [&retries] { ++retries; });
    QCOMPARE(error.findChild<QLabel*>(QStringLiteral("admin.error.message"))->text(),
             QStringLiteral("Could not load: HTTP 500"));
    auto* retry = error.findChild<QPushButton*>(QStringLiteral("admin.error.retry"));
    QCOMPARE(retry->text(), QStringLiteral("Retry"));
    retry->click();
    QCOMPARE(retries, 1);
}

void TestAdminComponents::busyButtonMakesRoomForItsSpinner()
{
    AppButton cancel(QStringLiteral("Cancel"), QString(), AppButton::Style::text);
    const int idle = cancel.sizeHint().width();
    cancel.setBusy(true);
    QVERIFY(cancel.isBusy());
    QVERIFY(cancel.sizeHint().width() > idle);
    cancel.setBusy(false);
    // Must return to exactly the idle width, so no room for the spinner is left behind.
    QCOMPARE(cancel.sizeHint().width(), idle);
}

ZYV_QTEST_MAIN(TestAdminComponents)
#include "tst_admin_components.moc"
