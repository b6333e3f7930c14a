// The page stack: replacing the top route and popping until a route matches.
#include "platform/async/spawn.h"
#include "support/task_runner.h"
#include "ui/navigator.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

std::unique_ptr<Route> page(const QString& name)
{
    return std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::page, new QWidget);
}

struct RecordingObserver final : NavigatorObserver {
    QStringList events;
    void didPush(const Route& route, const Route*) override { events << "push " + route.name(); }
    void didPop(const Route& route, const Route*) override { events << "pop " + route.name(); }
    void didReplace(const Route* fresh, const Route* old) override
    {
        events << "replace " + (old ? old->name() : QString()) + " by " + (fresh ? fresh->name() : QString());
    }
};

// Pushes without waiting; the returned flag turns true once the route's awaiter has its value.
std::shared_ptr<std::optional<QVariant>> pushAndWatch(QCoro::Task<QVariant> push)
{
    auto ended = std::make_shared<std::optional<QVariant>>();
    spawn([](QCoro::Task<QVariant> t, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(std::move(push), ended));
    return ended;
}

QStringList names(const Navigator& navigator)
{
    QStringList out;
    for (int i = 0; i < navigator.depth(); ++i)
        out << navigator.routeAt(i)->name();
    return out;
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void pushReplacementEndsTheReplacedRoute()
    {
        Navigator navigator;
        RecordingObserver observer;
        navigator.addObserver(&observer);
        pushAndWatch(navigator.push(page("/play")));
        auto game = pushAndWatch(navigator.push(page("/game")));
        auto outro = pushAndWatch(navigator.pushReplacement(page("outro")));

        QCOMPARE(names(navigator), QStringList({"/play", "outro"}));
        QVERIFY(waitUntil([&] { return game->has_value(); }));
        QVERIFY(!game->value().isValid());
        QVERIFY(!outro->has_value());
        QCOMPARE(observer.events, QStringList({"push /play", "push /game", "replace /game by outro"}));
        QCOMPARE(navigator.currentPage(), navigator.top()->content());

        navigator.pop(42);
        QVERIFY(waitUntil([&] { return outro->has_value(); }));
        QCOMPARE(outro->value().toInt(), 42);
        navigator.removeObserver(&observer);
    }

    void popUntil_data()
    {
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("stops at the name") << QStringList{"/", "/play", "/game", "result"} << QStringList{"/", "/play"};
        QTest::newRow("the name on top") << QStringList{"/", "/play"} << QStringList{"/", "/play"};
        QTest::newRow("stops at the first route") << QStringList{"/", "/read", "result"} << QStringList{"/"};
        QTest::newRow("the nearest of two") << QStringList{"/play", "/game", "/play", "result"}
                                            << QStringList{"/play", "/game", "/play"};
    }

    void popUntil()
    {
        QFETCH(QStringList, stack);
        QFETCH(QStringList, left);
        Navigator navigator;
        for (const QString& name : stack)
            pushAndWatch(navigator.push(page(name)));
        navigator.popUntil([](const Route& route) { return route.name() == QLatin1String("/play"); });
        QCOMPARE(names(navigator), left);
    }
};

ZYV_QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
