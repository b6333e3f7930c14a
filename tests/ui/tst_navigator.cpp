// The page stack: replacing the top route, popping until a route matches, and the widgets of a
// route that left the stack no longer finding it.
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

// Keeps pushes, pops and replacements in one list, so a test can check their order relative to
// each other as well as that they happened.
struct RecordingObserver final : NavigatorObserver {
    QStringList events;
    void didPush(const Route& route, const Route*) override { events << "push " + route.name(); }
    void didPop(const Route& route, const Route*) override { events << "pop " + route.name(); }
    void didReplace(const Route* fresh, const Route* old) override
    {
        // Either side may come as a null pointer; it is then written as an empty name.
        events << "replace " + (old ? old->name() : QString()) + " by " + (fresh ? fresh->name() : QString());
    }
};

// Pushes without waiting; the returned flag turns true once the route's awaiter has its value.
std::shared_ptr<std::optional<QVariant>> pushAndWatch(QCoro::Task<QVariant> push)
{
    // The optional separates "still waiting" from "ended without a result": the second is an
    // engaged optional holding an invalid QVariant. It is shared because many callers drop the
    // returned pointer while the coroutine still has to write to it.
    auto ended = std::make_shared<std::optional<QVariant>>();
    // The lambda takes the task and the flag as parameters and captures nothing. Parameters are
    // moved into the coroutine's own frame, whereas captures would die with the temporary lambda
    // at the end of this statement, before a suspended coroutine resumes.
    spawn([](QCoro::Task<QVariant> t, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(std::move(push), ended));
    return ended;
}

// Lists the stack from the bottom up, so the last name is the route on top.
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

        // The stack is compared without waiting, as the replacement takes effect within the call.
        // Only the awaiters' values are waited for.
        QCOMPARE(names(navigator), QStringList({"/play", "outro"}));
        QVERIFY(waitUntil([&] { return game->has_value(); }));
        // A replaced route ends with an invalid QVariant, while the route that took its place is
        // still pending.
        QVERIFY(!game->value().isValid());
        QVERIFY(!outro->has_value());
        // A replacement is reported as one event, not as a pop followed by a push.
        QCOMPARE(observer.events, QStringList({"push /play", "push /game", "replace /game by outro"}));
        QCOMPARE(navigator.currentPage(), navigator.top()->content());

        // The value given to pop reaches whoever awaits pushReplacement, just as it would for a
        // plain push.
        navigator.pop(42);
        QVERIFY(waitUntil([&] { return outro->has_value(); }));
        QCOMPARE(outro->value().toInt(), 42);
        // The observer was handed over as a raw pointer and is destroyed before the navigator,
        // being declared later, so it is taken off while both exist.
        navigator.removeObserver(&observer);
    }

    void popUntil_data()
    {
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("stops at the name") << QStringList{"/", "/play", "/game", "result"} << QStringList{"/", "/play"};
        QTest::newRow("the name on top") << QStringList{"/", "/play"} << QStringList{"/", "/play"};
        // Nothing here matches "/play", and the bottom route stays all the same: popUntil doesn't
        // empty the stack.
        QTest::newRow("stops at the first route") << QStringList{"/", "/read", "result"} << QStringList{"/"};
        // The search runs from the top: "result" goes, the "/play" at index 2 matches, and the one
        // at index 0 is never reached.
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

    // A route that left lives on until its deferred delete; whatever of it resumes meanwhile (a
    // reply, a timer) finds no navigator, and so opens nothing over the routes that stay.
    void aRouteThatLeftFindsNoNavigator_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("popped page") << "pop" << false;
        QTest::newRow("popped dialog") << "pop" << true;
        QTest::newRow("page removed from under the top") << "remove" << false;
        QTest::newRow("replaced page") << "replace" << false;
    }

    void aRouteThatLeftFindsNoNavigator()
    {
        QFETCH(QString, how);
        QFETCH(bool, dialog);
        Navigator navigator;
        pushAndWatch(navigator.push(page("/")));
        auto* content = new QWidget;
        // A child of the content, so the lookup is tested from a nested widget as well as from the
        // route's own one.
        auto* button = new QWidget(content);
        auto leaving = std::make_unique<Route>(RouteSettings{"leaving", {}}, dialog ? RouteKind::dialog : RouteKind::page,
                                               content);
        // Taken before the move below empties the unique_ptr; popRoute needs it to name a route
        // that is not on top.
        const Route* route = leaving.get();
        pushAndWatch(navigator.push(std::move(leaving)));
        // Both lookups succeed while the route is on the stack, which gives the null results
        // further down their meaning.
        QCOMPARE(Navigator::of(button), &navigator);
        QCOMPARE(Navigator::of(content), &navigator);

        if (how == "pop") {
            navigator.pop();
        } else if (how == "remove") {
            pushAndWatch(navigator.push(page("above")));
            navigator.popRoute(route);
        } else {
            pushAndWatch(navigator.pushReplacement(page("fresh")));
        }
        QPointer<QWidget> alive(button);
        QVERIFY(alive);   // not deleted yet
        // Has to run before events are processed, since the widgets exist only until their
        // deferred delete.
        QCOMPARE(Navigator::of(button), nullptr);
        QCOMPARE(Navigator::of(content), nullptr);
        // The routes that stay still find it.
        QCOMPARE(Navigator::of(navigator.top()->content()), &navigator);
        // Waiting here runs the event loop, which carries out the deferred delete; the button goes
        // with its parent and the QPointer turns null.
        QTRY_VERIFY(!alive);
    }
};

ZYV_QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
