// VIV-IVA's play screen on the application's services with its capture and clock scripted:
// the speed bonus, wrong presses and first-try evidence, a failed save, the instruction, and the
// end of a game.
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/models/game_session.h"
#include "games/viv_iva/viv_iva_game_play_screen.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"
#include "ui/snack_bar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Drives the real play screen through mouse clicks and reads the score, the recorded evidence and
// the layout back from it. VivIva is the fixture: its open() swaps in a screen whose hooks read a
// settable clock and log captures, then waits until a round is ready, so it has to succeed before
// the other helpers are used. A test then sets the time, taps a preposition by mapping id and
// checks the controller's session against the logged captures. Only the answer timing follows the
// scripted clock; mark resets, the instruction and automatic round changes take real time, so they
// are waited for.
const QString kGame = QStringLiteral("viv-iva");

// The co_return is never reached, but it makes this a coroutine: the exception is kept in the task
// and reaches the code that awaits it. Without it the throw would escape from the capture hook
// itself.
QCoro::Task<> failingSave()
{
    throw UserFacingError(QStringLiteral("disk full"));
    co_return;
}

// One call of the capture hook, copied so that it can be checked after the round has moved on.
struct Capture {
    ScoringPromptReport prompt;
    ScoringPromptOptions options;
    QString registryJson;   // the selection, read during the call
};

// The hooks hold this object's address, so it must stay in place while its screen lives. The tests
// keep it as a local and never copy it.
struct VivIva {
    GamePageHarness h;
    // Empty until open(), because the factory needs this object. Declared after the harness, so
    // the override is dropped before the harness is destroyed.
    std::optional<ScopedGameScreenOverride> row;
    // Stands still unless a test sets it, so a bonus depends on the assigned value and not on how
    // fast the machine runs.
    std::chrono::milliseconds now{0};
    std::vector<Capture> captures;
    // One-shot: the hook clears it when it fails a save, so a retry goes through.
    bool failNextSave = false;
    VivIvaGamePlayScreen* s = nullptr;
    GamePlayScreen* page = nullptr;

    // Returns false if no round is ready within 30 s. Later helpers dereference the screen and its
    // round unchecked, so callers verify the result first.
    bool open(GamePlayMode mode)
    {
        // Must be in place before the page is opened, since the page builds its game through this
        // factory.
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            RoundGameController::Hooks hooks;
            hooks.clock = [this] { return now; };
            hooks.capture = [this](const GameHookContext&, GameSession&, const ScoringPromptReport& prompt,
                                   ScoringPromptOptions options) -> std::optional<QCoro::Task<>> {
                // Logged before the outcome is decided, so a failed save counts as a capture too.
                // A prompt with no selection snapshot leaves the JSON null.
                captures.push_back({prompt, options,
                                    prompt.selectionSnapshot
                                        ? prompt.selectionSnapshot->selectionJson()
                                        : QString()});
                if (failNextSave) {
                    failNextSave = false;
                    return failingSave();
                }
                // With no task to await, the answer is applied within the press, which is why
                // tests can compare the score straight after tap().
                return std::nullopt;
            };
            return new VivIvaGamePlayScreen(args, std::move(hooks));
        });
        page = h.open(kGame, mode);
        // The game widget may not exist at first, so it is looked up again on each poll, and the
        // last one found stays in s for the helpers.
        return waitUntil([&] {
            s = page ? qobject_cast<VivIvaGamePlayScreen*>(page->game()) : nullptr;
            return s && !s->controller().loading() && s->round();
        }, std::chrono::seconds(30));
    }
    RoundGameController& c() { return s->controller(); }
    // A reference to the screen's current round; copy it if it is needed after the game moves on.
    const VivIvaRound& round() { return *s->round(); }
    // In the order of the round's choices, so index 0 names the same wrong preposition for as long
    // as the round lasts.
    QStringList wrongIds()
    {
        QStringList out;
        for (const VivIvaMapping& m : round().mappingChoices)
            if (!round().isCorrectMapping(m.id))
                out << m.id;
        return out;
    }
    AnswerChoiceButton* button(const QString& mappingId) { return s->frame()->choiceButton(mappingId); }
    // Clicks the actual button, so the press takes the same path as a player's. A failed check
    // here leaves only this helper; the test is marked failed but goes on.
    void tap(const QString& mappingId)
    {
        AnswerChoiceButton* b = button(mappingId);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

} // namespace

// Qt Test calls the private slots in turn, and a slot ending in _data supplies the rows for the
// one it is named after. Apart from levels(), which needs no screen, a test builds its own VivIva,
// so nothing carries over between them.
class TestVivIvaScreen : public QObject {
    Q_OBJECT

private slots:
    void speedBonus_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("score");
        // A right answer in play is worth 65, and the bonus on top starts at 28, is down to 22
        // after 1.5 s and is gone by 6.2 s.
        QTest::newRow("at once") << 0 << 65 + 28;
        QTest::newRow("1.5 s") << 1500 << 65 + 22;
        QTest::newRow("6.2 s") << 6200 << 65;
    }

    void speedBonus()
    {
        QFETCH(int, elapsedMs);
        QFETCH(int, score);
        VivIva g;
        QVERIFY(g.open(GamePlayMode::play));
        // The round began with the clock at 0, so the value set here is the whole time taken.
        g.now = std::chrono::milliseconds(elapsedMs);
        g.tap(g.round().mapping.id);
        QCOMPARE(g.c().session()->score(), int64_t(score));
        QVERIFY(g.s->revealShown());
    }

    // Two wrong presses then the right one: each wrong costs 22 (never below 0), only the first is
    // evidence, and it carries the round's content, unit, prompt, selection and presentation.
    void wrongWrongRight()
    {
        VivIva g;
        QVERIFY(g.open(GamePlayMode::play));
        // A copy, because the right answer starts the move to the next round while the checks
        // below still need this one.
        const VivIvaRound round = g.round();
        const QStringList wrong = g.wrongIds();
        QCOMPARE(wrong.size(), 2);
        QVERIFY(g.s->findChild<QWidget*>(QStringLiteral("viv-iva-correct-mapping")));
        QVERIFY(g.s->findChild<QWidget*>(QStringLiteral("viv-iva-mapping-") + wrong[0]));
        g.tap(wrong[0]);
        QCOMPARE(g.s->wrongMappingId(), std::optional<QString>(wrong[0]));
        QVERIFY(g.button(wrong[0])->choice().isWrong());
        QVERIFY(waitUntil([&] { return !g.s->wrongMappingId(); }));   // the red mark's reset
        QVERIFY(!g.button(wrong[0])->choice().isWrong());
        g.tap(wrong[1]);
        // By the scripted clock both wrong presses came at 0 ms; the right one at 2.2 s still
        // earns 18 of the 28.
        g.now = std::chrono::milliseconds(2200);
        g.tap(round.mapping.id);
        QCOMPARE(g.c().session()->answeredCount(), int64_t(3));
        QCOMPARE(g.c().session()->correctCount(), int64_t(1));
        // The score was 0 when the two costs of 22 fell, so it stayed at 0 and ends at 83, not 39.
        QCOMPARE(g.c().session()->score(), int64_t(65 + 18));

        QCOMPARE(g.captures.size(), size_t(1));
        const Capture& e = g.captures[0];
        // The evidence is the first press, a wrong one, so the later right answer does not turn it
        // into a success.
        QCOMPARE(e.prompt.correct, std::optional<bool>(false));
        QCOMPARE(e.prompt.choiceCount, 3);
        QCOMPARE(e.prompt.contentId, QStringLiteral("viv-iva-mapping:") + round.mapping.id);
        QCOMPARE(e.prompt.unitId, QStringLiteral("spatial-mapping:") + round.mapping.id);
        QCOMPARE(e.prompt.skillId, QStringLiteral("vocabulary"));
        QCOMPARE(e.prompt.language, round.mapping.language);
        QCOMPARE(e.prompt.taskKind, QStringLiteral("viv-iva.cued-spatial-recognition"));
        QStringList forms;
        json choices = json::array();
        for (const VivIvaMapping& m : round.mappingChoices) {
            forms << m.form;
            // A mapping without a governed case gets a JSON null, so a choice has three slots
            // either way.
            choices.push_back({m.id.toStdString(), m.form.toStdString(),
                               m.governedCase ? json(m.governedCase->toStdString()) : json()});
        }
        QCOMPARE(e.prompt.promptText, forms.join(QLatin1Char(' ')));
        const VivIvaLeg& leg = *g.s->leg();
        const json presentation = {round.mapping.id.toStdString(), round.mapping.gloss.toStdString(),
                                   round.scene.id.toStdString(), choices};
        // The order counts: the leg's visual data first, then the id built from the cue, scene and
        // choices in the order shown.
        QCOMPARE(e.options.additionalContentIds,
                 (QStringList{leg.visualDataId, scoringOpaqueId(QStringLiteral("viv-iva-presentation-v1"), presentation)}));
        QCOMPARE(e.options.difficulty, std::optional<int>(1));
        // The round's own language's selection.
        QStringList ids;
        // Rebuilt from the tables rather than read from the screen, so a selection that mixed in
        // another language or level would not match.
        for (const VivIvaMapping& m : vivIvaTables().mappings)
            if (m.language == round.mapping.language && m.curriculumLevel == 1)
                ids << m.id;
        const ScoringSelectionSnapshot expected = ScoringSelectionSnapshot::registry(
            QStringLiteral("viv-iva-mappings-v1:") + toWireId(round.mapping.language) + QLatin1Char(':') + leg.visualDataId,
            ids, ids, {}, 1, g.h.scopes().scope().difficulty != StudyDifficulty::adaptive);
        QCOMPARE(e.registryJson, expected.selectionJson());
    }

    void studyPoints()
    {
        VivIva g;
        QVERIFY(g.open(GamePlayMode::study));
        g.tap(g.round().mapping.id);
        QCOMPARE(g.c().session()->score(), int64_t(14 + 28));
        // Moves on directly instead of waiting for the automatic change of round.
        g.c().advance();
        // The same wrong preposition, once its mark is reset, may be pressed again and costs again.
        const QString wrong = g.wrongIds()[0];
        // From 42 points a wrong press in study costs 4, leaving 38; the second press below leaves
        // 34.
        g.tap(wrong);
        QCOMPARE(g.c().session()->score(), int64_t(14 + 28 - 4));
        QVERIFY(waitUntil([&] { return !g.s->wrongMappingId(); }));
        g.tap(wrong);
        QCOMPARE(g.c().session()->score(), int64_t(14 + 28 - 8));
        // Both presses of the wrong preposition count as answers, though only the first of them
        // was captured.
        QCOMPARE(g.c().session()->answeredCount(), int64_t(3));
        QCOMPARE(g.captures.size(), size_t(2));   // the first press of each round
    }

    // A failed capture keeps the answer unapplied; another preposition only repeats the message;
    // the same one, saved, applies with the bonus first measured.
    void failedCapture()
    {
        VivIva g;
        QVERIFY(g.open(GamePlayMode::play));
        const QString right = g.round().mapping.id;
        g.failNextSave = true;
        g.now = std::chrono::milliseconds(1500);
        g.tap(right);
        // The save fails asynchronously, so the pending answer is read only once saving has ended.
        QVERIFY(waitUntil([&] { return !g.c().savingAnswer(); }));
        QCOMPARE(g.c().pendingAnswer(), std::optional<QString>(right));
        QVERIFY(!g.c().roundResolved());
        QCOMPARE(g.h.snackText(), RoundGameController::kSaveErrorText);
        // The first message is put away so that the next check looks for one shown again by the
        // other preposition.
        SnackBarHost::of(g.s)->hide();
        g.tap(g.wrongIds()[0]);
        QCOMPARE(g.h.snackText(), RoundGameController::kSaveErrorText);
        // Still one capture and no answer counted: while an answer is pending, a different
        // preposition does not start a save.
        QCOMPARE(g.captures.size(), size_t(1));
        QCOMPARE(g.c().session()->answeredCount(), int64_t(0));
        g.now = std::chrono::milliseconds(5000);
        g.tap(right);
        QCOMPARE(g.captures.size(), size_t(2));
        QVERIFY(g.c().roundResolved());
        // The retry came at 5 s, but 87 is 65 plus the 22 earned at 1.5 s, so a failed save does
        // not cost the player any bonus.
        QCOMPARE(g.c().session()->score(), int64_t(65 + 22));
    }

    // The instruction follows 4 s of inaction, not a wrong press; a press outside the choices is
    // ignored.
    void instructionAndStrayPress()
    {
        VivIva g;
        QVERIFY(g.open(GamePlayMode::play));
        QVERIFY(!g.s->instructionShown());
        // Called directly, because no button exists for an id outside the choices and tap() would
        // fail on it.
        g.s->answerMapping(QStringLiteral("heb-nowhere"));
        QCOMPARE(g.captures.size(), size_t(0));
        QCOMPARE(g.c().session()->answeredCount(), int64_t(0));
        g.tap(g.wrongIds()[0]);
        // A real wait, longer than the 4 s limit; moving the scripted clock would not stand in for
        // it.
        QTest::qWait(4500);
        QVERIFY(!g.s->instructionShown());
        g.tap(g.round().mapping.id);
        // The right answer brings the next round by itself, and the wait for the instruction
        // starts afresh there.
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }));
        QVERIFY(waitUntil([&] { return g.s->instructionShown(); }, std::chrono::seconds(8)));
        auto* box = g.s->findChild<QWidget*>(QStringLiteral("viv-iva-instruction-box"));
        QVERIFY(box && box->isVisible());
        // A wrong press is enough to take the instruction away.
        g.tap(g.wrongIds()[0]);
        QVERIFY(!g.s->instructionShown());
    }

    // The whole round in view at 900 x 600 and 1280 x 720, before and after the right answer: the
    // gloss, the scene, the three prepositions and the reveal, with the page never scrolled.
    void wholeRoundInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("code");
        QTest::newRow("900x600 Hebrew") << QSize(900, 600) << "H";
        QTest::newRow("900x600 Greek") << QSize(900, 600) << "G";
        QTest::newRow("1280x720 Hebrew") << QSize(1280, 720) << "H";
    }

    void wholeRoundInView()
    {
        QFETCH(QSize, size);
        QFETCH(QString, code);
        VivIva g;
        StudyScope scope = g.h.scopes().scope();
        scope.languageCode = code;
        scope.languageCodes = {code};
        // The scope has to be stored before the game opens, since the rounds are drawn from it.
        runTask(g.h.scopes().update(scope));
        QVERIFY(g.open(GamePlayMode::play));
        g.h.window.resize(size);
        QScrollArea* scroll = g.s->frame()->scrollArea();
        QWidget* viewport = scroll->viewport();
        // Names what is not wholly inside the viewport, so a widget cut off by one pixel counts.
        // The names go into the failure message.
        const auto outOfView = [&] {
            QStringList out;
            QList<QWidget*> shown{g.s->findChild<QWidget*>(QStringLiteral("viv-iva-english-prompt")), g.s->diagram()};
            for (AnswerChoiceButton* b : g.s->frame()->choiceButtons())
                shown << b;
            // The reveal is looked for only once shown, so the same check serves before and after
            // the answer.
            if (g.s->revealShown())
                shown << g.s->findChild<QWidget*>(QStringLiteral("viv-iva-answer-reveal"));
            for (QWidget* w : shown)
                if (!viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size())))
                    out << w->objectName();
            if (scroll->verticalScrollBar()->value() != 0)
                out << QStringLiteral("scrolled");
            return out;
        };
        QStringList before;
        // The resize is laid out through the event loop. The last list is kept, so a timeout says
        // which widgets were still outside.
        QVERIFY2(waitUntil([&] { return (before = outOfView()).isEmpty(); }, std::chrono::seconds(3)),
                 qPrintable(before.join(QLatin1Char(' '))));
        // The page settled (a busy machine lays a resize out late): the scene keeps one place.
        QRect diagram;
        // Two readings 100 ms apart must agree; a diagram still settling would look as if the
        // answer had moved it.
        QVERIFY(waitUntil([&] {
            const QRect now = g.s->diagram()->geometry();
            QTest::qWait(100);
            diagram = g.s->diagram()->geometry();
            return now == diagram && outOfView().isEmpty();
        }, std::chrono::seconds(3)));
        const int index = g.c().roundIndex();
        g.tap(g.round().mapping.id);
        QVERIFY(g.s->revealShown());
        QCoreApplication::processEvents();   // the answer's layout, well before the next round
        // If the next round had already come, the geometry below would belong to another scene.
        QCOMPARE(g.c().roundIndex(), index);
        const QStringList after = outOfView();
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char(' '))));
        const QRect moved = g.s->diagram()->geometry();
        QVERIFY2(moved == diagram,   // nothing moves on the answer
                 qPrintable(QStringLiteral("%1: %2x%3 at %4 became %5x%6 at %7")
                                .arg(g.round().mapping.id).arg(diagram.width()).arg(diagram.height()).arg(diagram.y())
                                .arg(moved.width()).arg(moved.height()).arg(moved.y())));
    }

    // Each language's level: the one chosen in the Study Scope, else the session's; in a study run
    // a level whose mappings left make no round opens the next instead of starting over.
    void levels_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("session");
        QTest::addColumn<QSet<QString>>("answered");
        QTest::addColumn<QList<int>>("expected");   // Hebrew, Aramaic, Greek
        QSet<QString> greekOne;
        QSet<QString> everything;
        for (const VivIvaMapping& m : vivIvaTables().mappings) {
            everything.insert(m.id);
            if (m.language == BiblicalLanguage::greek && m.curriculumLevel == 1)
                greekOne.insert(m.id);
        }
        const int adaptive = int(StudyDifficulty::adaptive);
        QTest::newRow("adaptive") << adaptive << 1 << QSet<QString>() << QList<int>{1, 1, 1};
        QTest::newRow("the session's") << adaptive << 3 << QSet<QString>() << QList<int>{3, 3, 3};
        // A level chosen in the scope wins over the session's: medium gives 3 although the session
        // is at 1.
        QTest::newRow("medium chosen") << int(StudyDifficulty::medium) << 1 << QSet<QString>() << QList<int>{3, 3, 3};
        QTest::newRow("expert chosen") << int(StudyDifficulty::expert) << 1 << QSet<QString>() << QList<int>{5, 5, 5};
        // With no Greek mapping of level 1 left, Greek alone moves to 2; the other languages keep
        // their own level.
        QTest::newRow("Greek level 1 done") << adaptive << 1 << greekOne << QList<int>{1, 1, 2};
        // With nothing left at any level the result stays at 5 and does not return to 1.
        QTest::newRow("all done") << adaptive << 1 << everything << QList<int>{5, 5, 5};
    }

    void levels()
    {
        QFETCH(int, difficulty);
        QFETCH(int, session);
        QFETCH(QSet<QString>, answered);
        QFETCH(QList<int>, expected);
        StudyScope scope;
        scope.difficulty = StudyDifficulty(difficulty);
        const auto levels = VivIvaGamePlayScreen::levelsFor(scope, session, answered);
        QCOMPARE((QList<int>{levels.at(BiblicalLanguage::hebrew), levels.at(BiblicalLanguage::aramaic),
                             levels.at(BiblicalLanguage::greek)}),
                 expected);
    }

    // Greek study legs at the first level: the next leg plays only the mappings not yet right, and
    // once what is left of level 1 makes no round, level 2 opens (its mappings join what is left)
    // rather than the run starting over; no leg opens on the question the last one ended with.
    void studyLegsMoveToTheNextLevel()
    {
        VivIva g;
        StudyScope scope = g.h.scopes().scope();
        scope.languageCode = QStringLiteral("G");
        scope.languageCodes = {QStringLiteral("G")};
        scope.difficulty = StudyDifficulty::easy;
        runTask(g.h.scopes().update(scope));
        QVERIFY(g.open(GamePlayMode::study));
        QSet<QString> right;
        QString lastMeaning;
        bool levelTwo = false;
        // The limit of six legs ends the test with a failure if level 2 never opens.
        for (int leg = 0; leg < 6 && !levelTwo; ++leg) {
            // A mapping answered right in an earlier leg must be excluded from this one; before
            // the first leg the set is empty.
            QCOMPARE(g.c().studyExclusions(), right);
            // Kept only to compare addresses: a different session is the sign that the next leg
            // has replaced this one.
            const GameSession* session = g.c().session();
            const int rounds = g.c().roundCount();
            for (int i = 0; i < rounds; ++i) {
                QVERIFY(waitUntil([&] { return g.c().roundIndex() == i && g.s->round(); }));
                const VivIvaMapping& m = g.round().mapping;
                QCOMPARE(m.language, BiblicalLanguage::greek);
                QVERIFY2(!right.contains(m.id), qPrintable(m.id));   // never again once right
                // Only the first round of a leg is compared, with the meaning that closed the leg
                // before it.
                if (i == 0 && !lastMeaning.isEmpty())
                    QVERIFY2(g.round().semantic.id != lastMeaning, qPrintable(m.id));
                // Once set it stays set, but the leg is still played to its end, so its remaining
                // rounds are checked too.
                levelTwo = levelTwo || m.curriculumLevel == 2;
                QVERIFY(m.curriculumLevel <= 2);
                // Noted before the tap and the advance, because m refers into the current round,
                // which the advance replaces.
                right.insert(m.id);
                lastMeaning = g.round().semantic.id;
                g.tap(m.id);
                g.c().advance();
            }
            // The last advance of a leg starts loading the next one, so the loop waits for a new
            // session that already has a round.
            QVERIFY(waitUntil([&] { return g.c().session() != session && !g.c().loadingNextLeg() && g.s->round(); },
                              std::chrono::seconds(20)));
        }
        QVERIFY2(levelTwo, "the study run never reached level 2");
        QVERIFY(g.c().session()->displayScore() > 0);
    }

    // The level chip, the leg's session and the first answer's evidence all carry the level the
    // rounds are drawn at, the one set in the Study Scope.
    void theChipShowsTheLevelPlayed_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("level");
        QTest::newRow("level 2") << int(StudyDifficulty::level2) << 2;
        QTest::newRow("medium") << int(StudyDifficulty::medium) << 3;
    }

    void theChipShowsTheLevelPlayed()
    {
        QFETCH(int, difficulty);
        QFETCH(int, level);
        VivIva g;
        StudyScope scope = g.h.scopes().scope();
        scope.languageCode = QStringLiteral("G");
        scope.languageCodes = {QStringLiteral("G")};
        scope.difficulty = StudyDifficulty(difficulty);
        runTask(g.h.scopes().update(scope));
        QVERIFY(g.open(GamePlayMode::play));
        // The session, the chip and the evidence are read separately, so one that kept a default
        // level would be caught.
        QCOMPARE(g.c().session()->difficulty(), level);
        QCOMPARE(g.s->frame()->statusBar()->values().level, level);
        g.tap(g.round().mapping.id);
        QVERIFY(waitUntil([&] { return !g.captures.empty(); }));
        QCOMPARE(g.captures.front().options.difficulty, std::optional<int>(level));
    }

    // Progress reads the round's number; the last round's advance, twice, opens one outro.
    void progressAndOneOutro()
    {
        VivIva g;
        QVERIFY(g.open(GamePlayMode::play));
        const int rounds = g.c().roundCount();
        QCOMPARE(rounds, 10);
        g.c().advance();
        g.c().advance();
        // The round index starts at 0, so two advances lead to index 2, shown as 3 of 10.
        QCOMPARE(g.s->frame()->statusBar()->values().progress, std::optional<QString>(QStringLiteral("3/10")));
        // Rounds can be passed unanswered; this stops on the last one, which is answered before
        // the game is ended.
        while (g.c().roundIndex() < rounds - 1)
            g.c().advance();
        g.tap(g.round().mapping.id);
        g.c().advance();
        g.c().advance();
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(g.h.top())) != nullptr; }));
        // Gives a second outro the chance to appear before the count, which searches the whole
        // window and not just its top page.
        QCoreApplication::processEvents();
        QCOMPARE(g.h.window.findChildren<GameOutroScreen*>().size(), 1);
    }
};

ZYV_QTEST_MAIN(TestVivIvaScreen)
#include "tst_viv_iva_screen.moc"
