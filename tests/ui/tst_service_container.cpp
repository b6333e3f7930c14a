/*
 * Exercises a container that holds one service per type, registered under ascending positions and
 * built by creator functions that read other services through the container. Small logging types
 * record when values are created and dropped, and a notifying counter drives the derived values.
 * The tests follow a service from lazy or eager creation through recomputation to disposal,
 * including creators that throw.
 */
#include "ui/service_container.h"
#include "support/test_home.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using namespace zyv;

namespace {

struct Log {
    std::vector<QString> events;
};

// Writes its creation and its destruction to the shared log. It holds the log by reference, so a
// test declares the Log before the container, whose destruction still writes drops.
struct Plain {
    explicit Plain(Log& l, QString n) : log(l), name(std::move(n)) { log.events.push_back("create " + name); }
    ~Plain() { log.events.push_back("drop " + name); }
    Log& log;
    QString name;
};
// Two distinct types with the same behaviour, because the container tells its entries apart by
// type.
struct First : Plain { using Plain::Plain; };
struct Second : Plain { using Plain::Plain; };

class Counter final : public ChangeNotifier {
    Q_OBJECT
public:
    int value = 0;
    // Notifies on every call, even when the value is unchanged, so filtering out equal results is
    // left to the derived entries.
    void set(int v)
    {
        value = v;
        notifyListeners();
    }
};

struct Parity {
    bool even = true;
    bool operator==(const Parity&) const = default;
};

struct Doubled {
    int value = 0;
};

} // namespace

class TestServiceContainer : public QObject {
    Q_OBJECT
private slots:
    void createdEntriesAreLazyAndShared();
    void creatorsReadOnlyEarlierEntries();
    void registrationOrderIsChecked();
    void eagerEntriesStartWithTheRoot();
    void disposalRunsInReverseCreationOrder();
    void derivedRecomputesAndTellsOnlyWhenDifferent();
    void derivedFirstKeptKeepsItsInstance();
    void replacedDerivedValuesAreReleasedDependantsFirst();
    void failingRecomputationKeepsTheOldValue();
    void optionalReadsGiveNull();
};

void TestServiceContainer::createdEntriesAreLazyAndShared()
{
    Log log;
    ServiceContainer c;
    c.addCreated<First>(1, [&log](ServiceContainer&) { return std::make_shared<First>(log, "first"); });
    QVERIFY(log.events.empty());
    // Asking whether an entry is created must not itself create it.
    QVERIFY(!c.isCreated<First>());
    First& a = c.get<First>();
    First& b = c.get<First>();
    QCOMPARE(&a, &b);
    QCOMPARE(log.events, std::vector<QString>{"create first"});
}

void TestServiceContainer::creatorsReadOnlyEarlierEntries()
{
    Log log;
    ServiceContainer c;
    c.addCreated<First>(1, [&log](ServiceContainer& s) {
        s.get<Second>();   // stands after First: not allowed
        return std::make_shared<First>(log, "first");
    });
    c.addCreated<Second>(2, [&log](ServiceContainer& s) {
        s.get<First>();
        return std::make_shared<Second>(log, "second");
    });
    // First stands at position 1 and its creator asks for position 2, so the read throws out of
    // get. The failed attempt leaves First uncreated.
    QVERIFY_THROWS_EXCEPTION(ServiceOrderViolation, c.get<First>());
    QVERIFY(!c.isCreated<First>());
}

void TestServiceContainer::registrationOrderIsChecked()
{
    Log log;
    ServiceContainer c;
    c.addCreated<Second>(5, [&log](ServiceContainer&) { return std::make_shared<Second>(log, "second"); });
    // Position 3 after position 5 is refused: positions have to ascend in the order of
    // registration.
    QVERIFY_THROWS_EXCEPTION(ServiceOrderViolation, c.addCreated<First>(3, [&log](ServiceContainer&) {
        return std::make_shared<First>(log, "first");
    }));
    // Position 6 would be in order, but Second is already registered; a taken type raises the same
    // exception.
    QVERIFY_THROWS_EXCEPTION(ServiceOrderViolation, c.addCreated<Second>(6, [&log](ServiceContainer&) {
        return std::make_shared<Second>(log, "again");
    }));
}

void TestServiceContainer::eagerEntriesStartWithTheRoot()
{
    Log log;
    ServiceContainer c;
    c.addCreated<First>(1, [&log](ServiceContainer&) { return std::make_shared<First>(log, "first"); });
    c.addEager<Second>(2, [&log](ServiceContainer& s) {
        s.get<First>();
        return std::make_shared<Second>(log, "second");
    });
    QVERIFY(log.events.empty());
    c.start();
    // Only Second is eager. First is created because Second's creator reads it, and is logged
    // first because that read comes before Second is constructed.
    QCOMPARE(log.events, (std::vector<QString>{"create first", "create second"}));
}

void TestServiceContainer::disposalRunsInReverseCreationOrder()
{
    Log log;
    std::vector<QString> disposed;
    // Declared outside the block so that it can be checked after the container is gone; being
    // weak, it does not prolong the lifetime it watches.
    std::weak_ptr<const void> lifetime;
    {
        ServiceContainer c;
        lifetime = c.lifetime();
        c.addCreated<First>(1, [&log](ServiceContainer&) { return std::make_shared<First>(log, "first"); },
                            [&disposed](First&) { disposed.push_back("first"); });
        c.addCreated<Second>(2, [&log](ServiceContainer&) { return std::make_shared<Second>(log, "second"); },
                             [&disposed](Second&) { disposed.push_back("second"); });
        // Created in the opposite order of registration.
        c.get<Second>();
        c.get<First>();
        // Reports positions, not types: Second (2) was read before First (1).
        QCOMPARE(c.creationOrder(), (std::vector<int>{2, 1}));
        QVERIFY(!lifetime.expired());
    }
    // Work that outlived the container sees it gone.
    QVERIFY(lifetime.expired());
    // Creation ran second, first, so disposal runs first, second. Using creation order rather than
    // registration order is what this setup tells apart.
    QCOMPARE(disposed, (std::vector<QString>{"first", "second"}));
    QCOMPARE(log.events, (std::vector<QString>{"create second", "create first", "drop first", "drop second"}));
}

void TestServiceContainer::derivedRecomputesAndTellsOnlyWhenDifferent()
{
    ServiceContainer c;
    c.addNotifying<Counter>(1, [](ServiceContainer&) { return std::make_shared<Counter>(); });
    int computed = 0;
    c.addDerived<Parity, Counter>(
        2,
        [&computed](ServiceContainer& s) {
            ++computed;
            return std::make_shared<Parity>(Parity{s.get<Counter>().value % 2 == 0});
        },
        [](const Parity& a, const Parity& b) { return a == b; });
    // Depends on Parity but reads Counter, so it is recomputed only when Parity changes. That
    // makes a skipped update visible: after set(2) it still holds 0 rather than 4, and after
    // set(3) it holds 6.
    c.addDerived<Doubled, Parity>(3, [](ServiceContainer& s) {
        return std::make_shared<Doubled>(Doubled{s.get<Counter>().value * 2});
    });

    QVERIFY(c.get<Parity>().even);
    QCOMPARE(c.get<Doubled>().value, 0);
    int told = 0;
    QObject::connect(&c.changes<Parity>(), &ServiceEntrySignal::changed, [&told] { ++told; });

    c.get<Counter>().set(2);   // still even: recomputed, nobody told, dependants untouched
    // One computation for the first read and one for set(2); an equal result still costs a
    // computation.
    QCOMPARE(computed, 2);
    QCOMPARE(told, 0);
    QCOMPARE(c.get<Doubled>().value, 0);

    c.get<Counter>().set(3);   // odd: a new value, readers told, and the derived-of-derived follows
    QCOMPARE(computed, 3);
    QCOMPARE(told, 1);
    QVERIFY(!c.get<Parity>().even);
    QCOMPARE(c.get<Doubled>().value, 6);
}

void TestServiceContainer::derivedFirstKeptKeepsItsInstance()
{
    ServiceContainer c;
    c.addNotifying<Counter>(1, [](ServiceContainer&) { return std::make_shared<Counter>(); });
    // The empty argument leaves out a comparison. With firstKept set, the object from the first
    // read stays in place when the counter changes, so its address remains valid.
    c.addDerived<Doubled, Counter>(
        2, [](ServiceContainer& s) { return std::make_shared<Doubled>(Doubled{s.get<Counter>().value * 2}); }, {},
        /*firstKept=*/true);
    Doubled* first = &c.get<Doubled>();
    c.get<Counter>().set(5);
    QCOMPARE(&c.get<Doubled>(), first);
}

void TestServiceContainer::replacedDerivedValuesAreReleasedDependantsFirst()
{
    Log log;
    ServiceContainer c;
    c.addNotifying<Counter>(1, [](ServiceContainer&) { return std::make_shared<Counter>(); });
    c.addDerived<First, Counter>(2, [&log](ServiceContainer& s) {
        return std::make_shared<First>(log, QString::number(s.get<Counter>().value));
    });
    c.addDerived<Second, First>(3, [&log](ServiceContainer& s) {
        return std::make_shared<Second>(log, "of " + s.get<First>().name);
    });
    // Reading Second creates First on the way. The log is then cleared, leaving only what the
    // update causes.
    c.get<Second>();
    log.events.clear();

    c.get<Counter>().set(1);
    // The old values are gone at once, the one that read the other first.
    QCOMPARE(log.events, (std::vector<QString>{"create 1", "create of 1", "drop of 0", "drop 0"}));
    QCOMPARE(c.get<Second>().name, QStringLiteral("of 1"));

    // A service that keeps a value keeps it alive until it lets go.
    std::shared_ptr<First> kept = c.getShared<First>();
    log.events.clear();
    c.get<Counter>().set(2);
    // There is no "drop 1" here: the container has moved on to "2", but the shared pointer still
    // holds the old First.
    QCOMPARE(log.events, (std::vector<QString>{"create 2", "create of 2", "drop of 1"}));
    QCOMPARE(kept->name, QStringLiteral("1"));
    // This was the last owner, so the drop is logged at once.
    kept.reset();
    QCOMPARE(log.events.back(), QStringLiteral("drop 1"));
}

void TestServiceContainer::failingRecomputationKeepsTheOldValue()
{
    ServiceContainer c;
    c.addNotifying<Counter>(1, [](ServiceContainer&) { return std::make_shared<Counter>(); });
    c.addDerived<Doubled, Counter>(2, [](ServiceContainer& s) {
        if (s.get<Counter>().value < 0)
            throw std::runtime_error("no negative counts");
        return std::make_shared<Doubled>(Doubled{s.get<Counter>().value * 2});
    });
    Doubled* first = &c.get<Doubled>();
    int told = 0;
    QObject::connect(&c.changes<Doubled>(), &ServiceEntrySignal::changed, [&told] { ++told; });

    // Has to be set up before the change that triggers the warning. The pattern also requires the
    // exception's own text to appear in the message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept its previous value.*no negative counts"));
    c.get<Counter>().set(-1);   // the error stays inside the container
    QCOMPARE(&c.get<Doubled>(), first);
    // A failed recomputation is not announced, so the count below reaches 1 with the successful
    // change to 4, which yields 8.
    QCOMPARE(told, 0);

    c.get<Counter>().set(4);   // and the next change computes again
    QCOMPARE(c.get<Doubled>().value, 8);
    QCOMPARE(told, 1);
}

void TestServiceContainer::optionalReadsGiveNull()
{
    ServiceContainer c;
    // For a type that was never registered, find returns null while get throws.
    QVERIFY(c.find<Counter>() == nullptr);
    QVERIFY_THROWS_EXCEPTION(ServiceNotRegistered, c.get<Counter>());
}

ZYV_TEST_MAIN(TestServiceContainer)
#include "tst_service_container.moc"
