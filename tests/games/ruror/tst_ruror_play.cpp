// ZOZ'OR played on the real corpus through the game page: a play leg to its outro, a study leg into
// the next, the evidence of first tries, the hint, the settled round's badges and explanation.
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/ruror/ruror_game.h"
#include "games/ruror/ruror_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kGame = QStringLiteral("ruror");

struct RurorPage {
    GamePageHarness h;
    QPointer<RurorGamePlayScreen> screen;

    bool open(GamePlayMode mode)
    {
        // Hebrew forms: enough codes with three roots for full legs.
        StudyScope scope = h.scopes().scope();
        scope.languageCode = QStringLiteral("H");
        runTask(h.scopes().update(scope));
        GamePlayScreen* page = h.open(kGame, mode);
        if (!page)
            return false;
        return waitUntil([&] {
            screen = qobject_cast<RurorGamePlayScreen*>(page->game());
            return screen && !screen->controller().loading();
        }, std::chrono::seconds(60));
    }
    RoundGameController& c() const { return screen->controller(); }
    const RurorRound& round() const { return *screen->round(); }

    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
    int64_t attempts() { return count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts")); }
    // One field of each attempt after the first `skip`, in the order they were stored.
    QStringList attemptFields(const char* path, int64_t skip)
    {
        QStringList out;
        const auto rows = h.services.get<UserDatabase>().database().query(
            QStringLiteral("SELECT json_extract(payload, ?) FROM scoring_attempts ORDER BY rowid LIMIT -1 OFFSET ?"),
            {QString::fromLatin1(path), qlonglong(skip)});
        for (const auto& row : rows)
            out << row.at(0).toString();
        return out;
    }
    int64_t scores() { return count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'ruror'")); }

    // A learner's tap on a choice, then the capture's end.
    bool tapChoice(const QString& label)
    {
        AnswerChoiceButton* button = screen->frame()->choiceButton(label);
        if (!button)
            return false;
        // A learner taps what has been drawn (the prompt's timing is ready once its frame is), and
        // not in the same instant.
        if (!waitUntil([&] {
                const ScoringPromptTiming* timing = c().promptTiming();
                return !timing || timing->isReady();
            }, std::chrono::seconds(10)))
            return false;
        QTest::qWait(30);
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return !c().savingAnswer(); }, std::chrono::seconds(10));
    }
    QString wrongChoice(int n) const
    {
        for (const RurorChoice& choice : round().choices)
            if (choice.label != round().answer && n-- == 0)
                return choice.label;
        return {};
    }
    // A tap on the body: the prompt's title.
    void tapBody() { QTest::mouseClick(screen->findChild<QLabel*>(QStringLiteral("rurorTitle")), Qt::LeftButton); }

    QStringList badgeLabels(const char* name) const
    {
        QStringList out;
        for (QWidget* badge : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (badge->isVisible())
                out << badge->accessibleName();
        return out;
    }
};

} // namespace

class TestRurorPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aPlayLegToItsOutro()
    {
        RurorPage p;
        QVERIFY(p.open(GamePlayMode::play));
        QVERIFY2(!p.c().loadError(), qPrintable(p.c().loadError().value_or(QString())));
        QCOMPARE(p.screen->frame()->findChild<QLabel*>(QStringLiteral("game-app-bar-title"))->text(), QStringLiteral("ZOZ'OR"));
        const int rounds = p.c().roundCount();
        QVERIFY(rounds >= 2);
        const int64_t attemptsBefore = p.attempts();
        const int64_t scoresBefore = p.scores();

        // Round 1: three misses reveal the odd form; only the first miss is evidence.
        QVERIFY(!p.screen->hintVisible());
        QCOMPARE(p.screen->hintOpacity(), 0.0);
        for (int miss = 0; miss < 3; ++miss) {
            QVERIFY(!p.c().roundResolved());
            QVERIFY(p.tapChoice(p.wrongChoice(miss)));
            QCOMPARE(p.attempts(), attemptsBefore + 1);
        }
        QVERIFY(p.c().roundResolved());
        QCOMPARE(p.c().resolvedAnswer(), p.round().answer);
        QCOMPARE(p.c().wrongAnswers().size(), 3);
        const RurorRound& first = p.round();
        QCOMPARE(p.badgeLabels("rurorOddBadge"), QStringList{first.oddChoice().differenceLabel});
        QCOMPARE(p.badgeLabels("rurorBadge").size(), 3);
        QVERIFY(p.screen->explanation()->isVisible());
        QCOMPARE(p.screen->findChild<QLabel*>(QStringLiteral("rurorOddDimension"))->text(),
                 QStringLiteral("Odd dimension: ") + first.dimensionLabel);
        QCOMPARE(p.screen->findChild<QLabel*>(QStringLiteral("rurorMatchingCode"))->text(),
                 QStringLiteral("Matching code: ") + first.matchingChoice().code);
        QCOMPARE(p.screen->findChild<QLabel*>(QStringLiteral("rurorOddCode"))->text(),
                 QStringLiteral("Odd code: ") + first.oddChoice().code);
        // Settled, the hint line shows at once.
        QCOMPARE(p.screen->hintLabel()->text(), first.hintText());
        QVERIFY(waitUntil([&] { return p.screen->hintOpacity() == 1.0; }));
        // Scrolled down to the explanation below the choices.
        saveThemeShots(p.h, QStringLiteral("ruror-settled"), [&] {
            QScrollBar* bar = p.screen->frame()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
        p.screen->frame()->scrollArea()->verticalScrollBar()->setValue(0);

        // In play mode a settled round waits for a tap.
        QTest::qWait(RurorGamePlayScreen::kStudyAdvanceMs + 300);
        QCOMPARE(p.c().roundIndex(), 0);
        p.tapBody();
        QElapsedTimer secondShown;
        secondShown.start();
        QCOMPARE(p.c().roundIndex(), 1);
        QVERIFY(!p.screen->explanation()->isVisible());
        QCOMPARE(p.screen->hintOpacity(), 0.0);
        QVERIFY(p.badgeLabels("rurorOddBadge").isEmpty());

        // Round 2 left alone: the hint comes after 3 s, and the prompt counts as assisted.
        QTest::qWait(RurorGamePlayScreen::kHintDelayMs - 800);
        // (A loaded machine may oversleep past the hint.)
        if (secondShown.elapsed() < RurorGamePlayScreen::kHintDelayMs - 100)
            QVERIFY(!p.screen->hintVisible());
        QVERIFY(waitUntil([&] { return p.screen->hintVisible(); }, std::chrono::seconds(3)));
        QCOMPARE(p.screen->hintLabel()->text(), p.round().hintText());
        QVERIFY(waitUntil([&] { return p.screen->hintOpacity() == 1.0; }));
        saveThemeShots(p.h, QStringLiteral("ruror-round"), [] {});

        // The rest right at the first try; the last tap opens the outro once.
        for (int index = 1; index < rounds; ++index) {
            QCOMPARE(p.c().roundIndex(), index);
            QVERIFY(p.tapChoice(p.round().answer));
            QVERIFY(p.c().roundResolved());
            QCOMPARE(p.badgeLabels("rurorOddBadge").size(), 1);
            if (index + 1 < rounds)
                p.tapBody();
        }
        QCOMPARE(p.attempts(), attemptsBefore + rounds);
        // The first try of round 1 was wrong; round 2 answered after its hint counts as assisted.
        const QStringList correct = p.attemptFields("$.outcome.firstAttemptCorrect", attemptsBefore);
        const QStringList assisted = p.attemptFields("$.outcome.hintUsed", attemptsBefore);
        QCOMPARE(correct.first(), QStringLiteral("0"));
        QCOMPARE(correct.mid(1), QStringList(rounds - 1, QStringLiteral("1")));
        QCOMPARE(assisted.mid(0, 2), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        // A round answered at once, with the observer around it, is timed.
        QCOMPARE(p.attemptFields("$.timing.invalidationReasons", attemptsBefore).value(2), QStringLiteral("[]"));
        const int64_t points = p.c().session()->score();
        QVERIFY(points > 0);
        p.tapBody();
        if (p.screen)
            p.tapBody();
        QVERIFY(waitUntil([&] { return p.scores() == scoresBefore + 1; }, std::chrono::seconds(20)));
        QCOMPARE(p.h.navigator().top()->name(), QStringLiteral("gameOutro"));
        QTest::qWait(300);
        QCOMPARE(p.scores(), scoresBefore + 1);
        QCOMPARE(p.count(QStringLiteral("SELECT score FROM game_scores WHERE game_id = 'ruror' ORDER BY score_id DESC LIMIT 1")),
                 points);
        QCOMPARE(p.attempts(), attemptsBefore + rounds);
    }

    void aStudyLegIntoTheNext()
    {
        RurorPage p;
        QVERIFY(p.open(GamePlayMode::study));
        QVERIFY2(!p.c().loadError(), qPrintable(p.c().loadError().value_or(QString())));
        QCOMPARE(p.screen->frame()->findChild<QLabel*>(QStringLiteral("game-app-bar-title"))->text(),
                 QStringLiteral("ZOZ'OR Study"));
        const int rounds = p.c().roundCount();
        QVERIFY(rounds >= 2);
        const int64_t attemptsBefore = p.attempts();
        const int64_t scoresBefore = p.scores();
        QSet<QString> firstLeg;

        // Round 1 moves on by itself after 900 ms, once. The times are taken when the round
        // settles and when round 3 shows, not when the test gets to look (the save of an answer may
        // take a while on a loaded machine, and the timers run meanwhile).
        QElapsedTimer settled;
        QElapsedTimer thirdShown;
        const auto clocks = connect(&p.c(), &RoundGameController::answered, this, [&](bool, bool resolved) {
            if (resolved && !settled.isValid())
                settled.start();
        });
        const auto third = connect(&p.c(), &ChangeNotifier::changed, this, [&] {
            if (p.c().roundIndex() == 2 && !thirdShown.isValid())
                thirdShown.start();
        });
        firstLeg.insert(p.round().id);
        QVERIFY(p.tapChoice(p.round().answer));
        QVERIFY(settled.isValid());
        QTest::qWait(RurorGamePlayScreen::kStudyAdvanceMs - 400);
        if (settled.elapsed() < RurorGamePlayScreen::kStudyAdvanceMs - 50)
            QCOMPARE(p.c().roundIndex(), 0);
        QVERIFY(waitUntil([&] { return p.c().roundIndex() == 1; }, std::chrono::seconds(2)));
        // Round 2 by a tap before the timer: the timer then leaves round 3 alone.
        firstLeg.insert(p.round().id);
        QVERIFY(p.tapChoice(p.round().answer));
        p.tapBody();
        disconnect(clocks);
        // (A two-round leg is over here and loads the next.)
        QVERIFY(rounds == 2 ? p.c().loadingNextLeg() : p.c().roundIndex() == 2);
        QTest::qWait(RurorGamePlayScreen::kStudyAdvanceMs + 300);
        if (rounds > 2) {
            QCOMPARE(p.c().roundIndex(), 2);
            // Past 3 s since the first round, the hints armed for earlier rounds never show here.
            QTest::qWait(1100);
            QVERIFY(thirdShown.isValid());
            if (thirdShown.elapsed() < RurorGamePlayScreen::kHintDelayMs - 100) {
                QVERIFY(!p.screen->hintVisible());
                QCOMPARE(p.screen->hintOpacity(), 0.0);
            }
        }
        disconnect(third);
        for (int index = 2; index < rounds; ++index) {
            firstLeg.insert(p.round().id);
            QVERIFY(p.tapChoice(p.round().answer));
            p.tapBody();
        }
        const GameSession* previous = p.c().session();
        const int64_t firstPoints = previous->score();
        QVERIFY(waitUntil([&] { return !p.c().loadingNextLeg() && p.c().session() != previous; }, std::chrono::seconds(60)));
        QVERIFY(p.screen);

        // The finished leg is saved once; the next carries its score and leaves its right rounds out.
        QVERIFY(waitUntil([&] { return p.scores() == scoresBefore + 1; }, std::chrono::seconds(20)));
        QCOMPARE(p.count(QStringLiteral("SELECT score FROM game_scores WHERE game_id = 'ruror' ORDER BY score_id DESC LIMIT 1")),
                 firstPoints);
        QCOMPARE(p.attempts(), attemptsBefore + rounds);
        QCOMPARE(p.c().session()->carriedScore(), firstPoints);
        QCOMPARE(p.screen->frame()->statusBar()->values().score, firstPoints);
        QCOMPARE(p.c().roundIndex(), 0);
        QVERIFY(p.c().studyExclusions().contains(firstLeg));
        const auto* payload = static_cast<const std::vector<RurorRound>*>(p.c().loaded()->rounds.payload.get());
        for (const RurorRound& round : *payload)
            QVERIFY2(!firstLeg.contains(round.id), qPrintable(round.id));
        QVERIFY(!p.screen->hintVisible());
        QVERIFY(!p.c().roundResolved());
    }
};

ZYV_TEST_MAIN(TestRurorPlay)
#include "tst_ruror_play.moc"
