/*
 * Registers a page factory under a route name, tries to register another under the same name, then
 * looks the name up and builds the page to see which factory answered. Lookups with different case
 * or a trailing slash must find nothing.
 */
#include "ui/route_table.h"
#include "ui/service_container.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

#include <stdexcept>

using namespace zyv;

class TestRouteTable : public QObject {
    Q_OBJECT
private slots:
    void aNameOpensTheOnePageItWasGiven();
};

void TestRouteTable::aNameOpensTheOnePageItWasGiven()
{
    auto named = [](const char* name) -> PageFactory {
        // Only the pointer is captured, which is enough because the names passed in are string
        // literals.
        return [name](const RouteSettings&, ServiceContainer&) {
            auto* page = new QWidget;
            page->setObjectName(QString::fromLatin1(name));
            return page;
        };
    };
    RouteTable table;
    table.add(QStringLiteral("/lexicon"), named("first"));
    // A second page for a taken name is refused, and the first keeps the name.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add(QStringLiteral("/lexicon"), named("second")));

    ServiceContainer services;
    const PageFactory* page = table.find(QStringLiteral("/lexicon"));
    QVERIFY(page);
    // The factory returns a widget without a parent, so the test owns it.
    std::unique_ptr<QWidget> opened((*page)(RouteSettings{}, services));
    QCOMPARE(opened->objectName(), QStringLiteral("first"));
    QCOMPARE(table.find(QStringLiteral("/Lexicon")), nullptr);
    QCOMPARE(table.find(QStringLiteral("/lexicon/")), nullptr);
}

ZYV_TEST_MAIN(TestRouteTable)
#include "tst_route_table.moc"
