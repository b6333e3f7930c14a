// DIK-DUK end to end on the real corpus and the app's service graph, for a new learner under a
// Hebrew context-form scope: a play leg to the outro with its evidence, a study leg into the next
// with word focus, and the pictures.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/dik_duk/dik_duk_game_play_screen.h"
#include "games/dik_duk/dik_duk_summary.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kGame = QStringLiteral("dik-duk");

StudyScope hebrewContext()
{
    StudyScope s;
    s.formSource = StudyFormSource::context;
    s.languageCode = QStringLiteral("H");
    s.languageCodes = {QStringLiteral("H")};
    return s;
}

struct Play {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    DikDukGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode, DikDukScreenOptions options = {})
    {
        runTask(h.scopes().update(hebrewContext()));
        options.manualTicks = true;
        row.emplace(kGame, [options](const GameBuildArgs& args) -> QWidget* { return new DikDukGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<DikDukGamePlayScreen*>(page->game());
            return s && s->controller().loaded() && s->round();
        }, std::chrono::seconds(60));
    }
    RoundGameController& c() const { return s->controller(); }
    const DikDukStep& step() const { return s->round()->steps[size_t(s->stepIndex())]; }
    QString wrong() const
    {
        for (const DikDukChoice& choice : step().choices)
            if (choice.code != step().correctCode)
                return choice.code;
        return {};
    }
    bool settled() { return waitUntil([&] { return !c().savingAnswer(); }, std::chrono::seconds(20)); }
    // Answers the open steps of the shown word right (the first after one wrong choice when asked).
    bool solveWord(bool oneWrong = false)
    {
        while (true) {
            if (oneWrong) {
                s->answer(wrong());
                if (!settled())
                    return false;
                oneWrong = false;
            }
            const int at = s->stepIndex();
            s->answer(step().correctCode);
            if (!settled())
                return false;
            if (at + 1 >= int(s->round()->steps.size()))
                return c().roundResolved();
            if (!waitUntil([&] { return s->stepIndex() != at; }))
                return false;
        }
    }
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestDikDukPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void theTileOpensTheGame() { QVERIFY(gameHasOwnScreen(kGame)); }

    // One wrong first answer, then the right ones, until the clock ends the leg: "Finish", one
    // outro and one stored score, and the first answers' evidence, some of it measurable.
    void aPlayLegToTheOutro()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::play));
        const int64_t scores = p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'");
        int answeredSteps = 0;
        QVERIFY(p.solveWord(true));
        answeredSteps += int(p.s->round()->steps.size());
        p.s->continueButton()->click();
        QVERIFY(p.s->roundRevealed());
        p.s->continueButton()->click();
        QVERIFY(waitUntil([&] { return !p.s->roundRevealed() && p.s->roundIndex() == 1; }));
        QVERIFY(p.solveWord());
        answeredSteps += int(p.s->round()->steps.size());
        for (int i = 0; i < DikDukGamePlayScreen::kClockSeconds; ++i)
            p.s->tick();
        QVERIFY(p.s->timeUp());
        QCOMPARE(p.s->continueButton()->text(), QStringLiteral("Finish"));
        p.s->continueButton()->click();
        QVERIFY(atOutro(p.h));
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'") == scores + 1; },
                          std::chrono::seconds(30)));
        QTest::qWait(300);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'"), scores + 1);
        // One record per step's first answer: the wrong one counts, its right retry does not.
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%dik-duk.feature-recognition%'"),
                 int64_t(answeredSteps));
        QVERIFY(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%dik-duk.feature-recognition%'"
                        " AND payload LIKE '%morph-v1:%'") >= 1);
    }

    // A study leg goes on into the next; with word focus on, that leg holds the word's entry only.
    void aStudyLegIntoTheNextWithWordFocus()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        const QString first = p.c().session()->sessionId();
        const auto key = DikDukGamePlayScreen::strongsKeyForRound(*p.s->round());
        QVERIFY(key);
        QVERIFY(p.solveWord());
        p.s->continueButton()->click();
        QVERIFY(waitUntil([&] { return p.s->roundIndex() == 1; }));
        p.s->wordFocus()->toggle()->click();
        QVERIFY(waitUntil([&] { return p.c().session()->sessionId() != first && !p.c().loadingNextLeg(); },
                          std::chrono::seconds(60)));
        QVERIFY(p.s->wordFocusKey());
        for (const DikDukRound& r : p.s->leg()->roundSet.rounds)
            QCOMPARE(DikDukGamePlayScreen::strongsKeyForRound(r), p.s->wordFocusKey());
        QVERIFY(p.c().session()->carriedScore() > 0);
        // The first leg was saved when the next began.
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'") >= 1; },
                          std::chrono::seconds(30)));
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            Play p;
            QVERIFY(p.open(GamePlayMode::play));
            QVERIFY(p.settled());
            p.s->answer(p.step().correctCode);
            QVERIFY(p.settled());
            QVERIFY(waitUntil([&] { return p.s->stepIndex() == 1; }));
            p.s->answer(p.wrong());
            QVERIFY(p.settled());
            saveThemeShots(p.h, QStringLiteral("dik-duk-round"), [] {});
            p.s->answer(p.step().correctCode);
            QVERIFY(p.settled());
            QVERIFY(p.solveWord());
            p.s->continueButton()->click();
            QVERIFY(p.s->roundRevealed());
            saveThemeShots(p.h, QStringLiteral("dik-duk-reveal"), [] {});
        }
        {
            Play p;
            QVERIFY(p.open(GamePlayMode::study));
            const QString first = p.c().session()->sessionId();
            p.s->wordFocus()->toggle()->click();
            QVERIFY(waitUntil([&] { return p.c().session()->sessionId() != first && !p.c().loadingNextLeg(); },
                              std::chrono::seconds(60)));
            saveThemeShots(p.h, QStringLiteral("dik-duk-focus"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestDikDukPlay)
#include "tst_dik_duk_play.moc"
