// DIVAV driven on the real corpus in the application's own services under a test home, its frames
// stepped by the test: a play drive of 20 gates steered by keys to its outro, the score it saves
// (finish bonus included) and the evidence it does not leave; a study drive into the next; and
// the pictures.
#include "games/divav/divav_game_play_screen.h"
#include "games/divav/divav_stage.h"
#include "support/ruzod_versus_play_fixture.h"
#include "support/divav_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

struct Drive {
    GamePageHarness app;
    std::optional<ScopedGameScreenOverride> row;
    SteppedDivavTicker* ticker = nullptr;
    DivavGamePlayScreen* game = nullptr;

    bool open(GamePlayMode mode)
    {
        row.emplace(QStringLiteral("divav"), [this](const GameBuildArgs& args) -> QWidget* {
            DivavScreenOptions options;
            options.ticker = [this](QObject*) {
                auto stepped = std::make_unique<SteppedDivavTicker>();
                ticker = stepped.get();
                return stepped;
            };
            return new DivavGamePlayScreen(args, std::move(options));
        });
        GamePlayScreen* page = app.open(QStringLiteral("divav"), mode);
        waitUntil([&] {
            game = page ? qobject_cast<DivavGamePlayScreen*>(page->game()) : nullptr;
            return game && (game->race() || game->loadError());
        }, std::chrono::seconds(60));
        return game && game->race();
    }
    DivavRace& race() { return *game->race(); }
    // The keys a learner presses for a lane: 1, 2 or 3.
    void steer(DivavLane lane)
    {
        QTest::keyClick(game->stage(), Qt::Key(Qt::Key_1 + int(lane)));
    }
    void toTheGreen()
    {
        waitUntil([&] { return ticker->running(); });
        ticker->run(2600ms);
    }
    // Drives up to the gate's labels, steers right or wrong and passes the gate.
    void gate(bool right)
    {
        const int index = race().gateIndex();
        while (race().activeGateDistance() - race().distance() > 200)
            ticker->run(48ms);
        const DivavLane answer = race().activeRound()->correctChoice().lane;
        steer(right ? answer : divavLaneAt(int(answer) == 0 ? 2 : 0));
        while (race().gateIndex() == index)
            ticker->run(32ms);
    }
};

void shots(Drive& d, const QString& name)
{
    GamePageHarness& app = d.app;
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    auto* settings = app.services.find<DisplaySettings>();
    if (folder.isEmpty() || !settings)
        return;
    QDir().mkpath(folder);
    // The road is dark in both themes, so the page's commonest colour tells no theme: saved as is.
    for (const auto& [preference, suffix] :
         {std::pair{AppThemePreference::light, "light"}, std::pair{AppThemePreference::dark, "dark"}}) {
        settings->setThemePreference(preference);
        QTest::qWait(GamePageHarness::kThemeSettleMs + 150);
        d.ticker->run(16ms);   // one frame in the new theme
        grabWithPopups(app.window).save(QDir(folder).filePath(name + "-" + suffix + ".png"));
    }
}

} // namespace

class TestDivavPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void playDriveToTheOutro()
    {
        Drive d;
        QVERIFY2(d.open(GamePlayMode::play), qPrintable(d.game ? d.game->loadError().value_or(QString()) : QString()));
        QCOMPARE(d.race().roundCount(), 20);
        const int64_t attemptsBefore = attemptRows(d.app);
        const int64_t scoresBefore = scoreRows(d.app, QStringLiteral("divav"));
        auto* prompt = d.game->stage()->findChild<QLabel*>(QStringLiteral("divav-current-prompt"));
        d.toTheGreen();
        QVERIFY(d.race().racing());
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(prompt->text(), d.race().activeRound()->prompt);
            QVERIFY(!prompt->text().isEmpty());
            d.gate(i != 3 && i != 11);
        }
        while (!d.race().finishing())
            d.ticker->run(160ms);
        GameSession& session = d.race().session();
        QCOMPARE(session.correctCount(), int64_t(18));
        QCOMPARE(session.answeredCount(), int64_t(20));
        QVERIFY(d.race().finishBonus());
        const int64_t total = session.score();
        QVERIFY(waitUntil([&] { return scoreRows(d.app, QStringLiteral("divav")) > scoresBefore; }, std::chrono::seconds(30)));
        QTest::qWait(200);
        QCOMPARE(scoreRows(d.app, QStringLiteral("divav")), scoresBefore + 1);
        QCOMPARE(countRows(d.app, QStringLiteral("SELECT score FROM game_scores WHERE game_id = 'divav' "
                                                "ORDER BY score_id DESC LIMIT 1")),
                 total);
        QCOMPARE(attemptRows(d.app), attemptsBefore);   // gates leave no scoring evidence
    }

    // The next study drive leaves out the words answered right in the first.
    void studyDriveIntoTheNext()
    {
        Drive d;
        QVERIFY(d.open(GamePlayMode::study));
        const GameSession* first = d.game->session();
        const int64_t saved = scoreRows(d.app, QStringLiteral("divav"));
        d.toTheGreen();
        QSet<QString> right;
        for (int i = 0; i < d.race().roundCount(); ++i) {
            right.insert(d.race().activeRound()->key);
            d.gate(true);
        }
        QVERIFY2(waitUntil([&] {
            d.ticker->run(16ms);
            return d.game->session() != first && !d.game->loadingNextLeg();
        }, std::chrono::seconds(60)), qPrintable(d.app.snackText()));
        QCOMPARE(scoreRows(d.app, QStringLiteral("divav")), saved + 1);
        QVERIFY(d.game->session()->displayScore() > 0);
        QCOMPARE(d.game->studyLabel()->text(), QStringLiteral("Study mode"));
        for (const DivavRound& round : d.race().drive().rounds)
            QVERIFY2(!right.contains(round.key), qPrintable(round.key));
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        Drive d;
        QVERIFY(d.open(GamePlayMode::play));
        QVERIFY(waitUntil([&] { return d.ticker->running(); }));
        d.ticker->run(900ms);   // amber
        shots(d, QStringLiteral("divav-countdown"));
        d.ticker->run(1700ms);
        while (d.race().activeGateDistance() - d.race().distance() > 90)
            d.ticker->run(16ms);
        shots(d, QStringLiteral("divav-race"));
        d.gate(false);
        d.ticker->run(400ms);   // the lamps at their brightest, the trail under the car
        shots(d, QStringLiteral("divav-wrong"));
    }
};

ZYV_TEST_MAIN(TestDivavPlay)
#include "tst_divav_play.moc"
