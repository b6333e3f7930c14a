// What a game screen makes of its load: the value, or the learner's text of what stopped it, with a
// stale score snapshot told apart.
#include "features/play/game_flow/game_load_outcome.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// Each case is one way for a load to end. The last one throws something outside the std::exception
// family, which a handler for that family alone would miss.
enum class Ending { value, userFacing, plain, stale, notAnException };

// A load that first waits on the event loop, as a real one does, then ends as asked.
QCoro::Task<int> load(Ending ending)
{
    // Suspending first puts the ending after the return to the event loop, so the throw crosses a
    // co_await and does not happen while the task is being made.
    co_await QCoro::sleepFor(1ms);
    switch (ending) {
    case Ending::value:
        break;
    case Ending::userFacing:
        throw UserFacingError(QStringLiteral("Broaden Study Scope and try again."));
    case Ending::plain:
        throw std::runtime_error("disk full");
    case Ending::stale:
        throw StaleScoreSnapshot();
    case Ending::notAnException:
        throw 7;
    }
    co_return 42;
}

// Gives the same endings without a value: 42 is dropped, and an exception passes through the
// co_await unchanged.
QCoro::Task<> loadNothing(Ending ending)
{
    co_await load(ending);
}

} // namespace

// QFETCH and addColumn carry Ending inside a QVariant, and the macro has to stand at global scope.
Q_DECLARE_METATYPE(Ending)

class TestGameLoadOutcome : public QObject {
    Q_OBJECT

private slots:
    void endings_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("failure");   // empty: none
        QTest::addColumn<bool>("stale");
        QTest::newRow("value") << Ending::value << QString() << false;
        QTest::newRow("user-facing message") << Ending::userFacing
                                             << QStringLiteral("Broaden Study Scope and try again.") << false;
        QTest::newRow("other error's text") << Ending::plain << QStringLiteral("disk full") << false;
        QTest::newRow("stale snapshot") << Ending::stale << QStringLiteral("stale score snapshot") << true;
        QTest::newRow("not an exception") << Ending::notAnException << QStringLiteral("Unknown error") << false;
    }

    void endings()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, failure);
        QFETCH(bool, stale);
        const GameLoadOutcome<int> outcome = runTask(awaitGameLoad(load(ending)));
        QCOMPARE(outcome.failure.value_or(QString()), failure);
        QCOMPARE(outcome.stale, stale);
        // A value must be there exactly when no failure text is expected, so a failed load may not
        // carry a leftover value.
        QCOMPARE(outcome.value.has_value(), failure.isEmpty());
        if (outcome.value)
            QCOMPARE(*outcome.value, 42);

        // The void form has no value to compare, so its failure text and stale flag tell the whole
        // outcome.
        const GameLoadOutcome<void> done = runTask(awaitGameLoad(loadNothing(ending)));
        QCOMPARE(done.failure.value_or(QString()), failure);
        QCOMPARE(done.stale, stale);
    }
};

ZYV_QTEST_MAIN(TestGameLoadOutcome)
#include "tst_game_load_outcome.moc"
