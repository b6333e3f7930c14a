// Every game of the catalog started as a new learner starts it: from the game home over the real
// corpus, under the scopes a fresh home offers first (its default, one language, one short book).
// A game must show its first round or screen within 10 s, or a start error that names what to
// change in the Study Scope where the scope really holds nothing for it. Round games, and the other
// games through the probe they offer (GameRoundProbe), then have their choices checked (exactly one
// right; the prompt and each choice inside the window at 1280×720 and at 900×600) and are answered
// once wrong and once right (the probed games in the default scope), and one leg is played to its
// result.
//
// The table is games × scopes: a game joins by its row in kGames, a scope by its row in kScopes;
// kExpected names the pairs whose start error is the right answer, and kKnownFaults the pairs that
// fail today for a fault of that game alone (each with its reason).
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_start_state.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "support/translit_razezu_play_fixture.h"
#include "ui/snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <chrono>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// Ruth and Philemon in the corpus's book numbering.
constexpr int kRuth = 31;
constexpr int kPhilemon = 57;

struct ScopeRow {
    const char* name;
    std::function<StudyScope(StudyScope)> apply;
};

StudyScope oneBook(StudyScope s, int book)
{
    s.corpus = StudyCorpus::custom;
    s.corpora.clear();
    s.customStartBook = book;
    s.customEndBook = book;
    s.customStartChapter.reset();
    s.customEndChapter.reset();
    return s;
}

StudyScope language(StudyScope s, const char* code)
{
    s.languageCode = QString::fromLatin1(code);
    s.languageCodes.clear();
    return s;
}

const std::vector<ScopeRow>& kScopes()
{
    static const std::vector<ScopeRow> rows = {
        {"default", [](StudyScope s) { return s; }},
        {"hebrew", [](StudyScope s) { return language(s, "H"); }},
        {"greek", [](StudyScope s) { return language(s, "G"); }},
        {"aramaic", [](StudyScope s) { return language(s, "A"); }},
        {"ruth", [](StudyScope s) { return oneBook(s, kRuth); }},
        {"philemon", [](StudyScope s) { return oneBook(s, kPhilemon); }},
    };
    return rows;
}

// Pairs whose start error is what the learner should read: the scope holds nothing the game can
// use. The message must name what to change.
struct Expected {
    const char* game;
    const char* scope;
    const char* reason;
};
const std::vector<Expected> kExpected = {
    {"versus", "philemon", "Hebrew references only"},
    {"veraved", "philemon", "Hebrew roots only"},
    {"vedorar", "greek", "mishqal and binyan patterns are Hebrew and Aramaic"},
    {"vedorar", "philemon", "mishqal and binyan patterns are Hebrew and Aramaic"},
    {"ruzod", "philemon", "Philemon has one section heading"},
    {"dadadud", "ruth", "one book is no run of books to order"},
    {"dadadud", "philemon", "one book is no run of books to order"},
    {"diveve", "greek", "Hebrew prose verses with cantillation only"},
    {"diveve", "philemon", "Hebrew prose verses with cantillation only"},
};

// Pairs that fail today for a fault of that game alone, left to that game's own mending.
const std::vector<Expected> kKnownFaults = {
};

const Expected* find(const std::vector<Expected>& rows, const QString& game, const QString& scope)
{
    for (const Expected& e : rows) {
        if (game == QLatin1String(e.game) && (scope == QLatin1String(e.scope) || QLatin1String(e.scope) == "*"))
            return &e;
    }
    return nullptr;
}

// Words the learner is pointed to when a scope holds nothing for a game.
bool namesTheScope(const QString& message)
{
    static const QStringList words = {QStringLiteral("Study Scope"), QStringLiteral("scope"),
                                      QStringLiteral("broaden"), QStringLiteral("Broaden")};
    for (const QString& w : words)
        if (message.contains(w))
            return true;
    return false;
}

QStringList catalogIds()
{
    QStringList ids;
    for (const GameMetadata& g : GameCatalog::games())
        ids << g.id;
    return ids;
}

// The game home of `id`, its Play (or Study) pressed; the page pushed by it.
GamePlayScreen* startFromHome(GamePageHarness& app, const QString& id)
{
    app.push(routes::game, QVariant::fromValue(GameRouteArgs{id}));
    QAbstractButton* start = nullptr;
    waitUntil([&] {
        QWidget* home = app.top();
        start = home ? home->findChild<QAbstractButton*>(QStringLiteral("gameStartButton")) : nullptr;
        return start && start->isVisible() && start->isEnabled();
    }, 10s);
    if (!start)
        return nullptr;
    QWidget* home = app.top();
    start->click();
    waitUntil([&] { return app.top() != home; }, 5s);
    return qobject_cast<GamePlayScreen*>(app.top());
}

void backToRoot(GamePageHarness& app)
{
    app.navigator().popUntil([](const Route&) { return false; });
    QCoreApplication::processEvents();
}

RoundGameFrame* roundFrame(GamePlayScreen* page)
{
    QWidget* game = page ? page->game() : nullptr;
    if (!game)
        return nullptr;
    if (auto* frame = qobject_cast<RoundGameFrame*>(game))
        return frame;
    return game->findChild<RoundGameFrame*>();
}

std::vector<AnswerChoiceButton*> shownChoices(RoundGameFrame* frame)
{
    std::vector<AnswerChoiceButton*> out;
    for (AnswerChoiceButton* b : frame->choiceButtons())
        if (b->isVisibleTo(frame))
            out.push_back(b);
    return out;
}

// Whether `w` lies inside the window and, within the scrolling column, inside its viewport (after
// the page scrolled what it brings into view by itself).
QString outside(QWidget* w, QWidget& window, QScrollArea* scroll, QRect area = {})
{
    if (area.isEmpty())
        area = w->rect();
    const QRect inWindow(w->mapTo(&window, area.topLeft()), area.size());
    if (!window.rect().contains(inWindow))
        return QStringLiteral("%1 at %2,%3 %4x%5 outside the window %6x%7")
            .arg(w->metaObject()->className()).arg(inWindow.x()).arg(inWindow.y())
            .arg(inWindow.width()).arg(inWindow.height()).arg(window.width()).arg(window.height());
    if (scroll && scroll->viewport()->isAncestorOf(w)) {
        const QRect inView(w->mapTo(scroll->viewport(), area.topLeft()), area.size());
        if (!scroll->viewport()->rect().contains(inView))
            return QStringLiteral("%1 at y %2 (height %3) below the fold of a %4 px page")
                .arg(w->metaObject()->className()).arg(inView.y()).arg(inView.height())
                .arg(scroll->viewport()->height());
    }
    return {};
}

// The first choice outside the page at `size`, once the page has fitted itself to it.
QString fitFault(GamePageHarness& app, RoundGameFrame* frame, QSize size)
{
    app.window.resize(size);
    QString fault;
    waitUntil([&] {
        fault.clear();
        for (AnswerChoiceButton* b : shownChoices(frame))
            if (const QString where = outside(b, app.window, frame->scrollArea()); !where.isEmpty()) {
                fault = QStringLiteral("at %1x%2: choice \"%3\" %4").arg(size.width()).arg(size.height())
                            .arg(b->choice().label, where);
                break;
            }
        return fault.isEmpty();
    }, 2s);
    return fault;
}

// The probe of a game not built on the round frame, when it offers one.
GameRoundProbe* probeOf(GamePlayScreen* page)
{
    return page ? GameRoundProbe::of(page->game()) : nullptr;
}

// The answers open to a tap, once the game has got past what stands before its first round.
std::vector<GameProbeChoice> openChoices(GamePlayScreen* page, std::chrono::milliseconds within = 15s)
{
    std::vector<GameProbeChoice> choices;
    QPointer<GamePlayScreen> alive(page);
    waitUntil([&] {
        GameRoundProbe* probe = alive ? probeOf(alive) : nullptr;
        if (!probe)
            return !alive;
        choices = probe->probeChoices();
        if (!choices.empty())
            return true;
        probe->probeBeginPlay();
        return false;
    }, within);
    return choices;
}

QScrollArea* scrollOf(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p))
            return scroll;
    return nullptr;
}

// The first of the prompt and the choices outside the page at `size`, once it has fitted.
QString probeFitFault(GamePageHarness& app, GamePlayScreen* page, QSize size)
{
    app.window.resize(size);
    QString fault;
    waitUntil([&] {
        fault.clear();
        GameRoundProbe* probe = probeOf(page);
        if (!probe)
            return true;
        std::vector<std::tuple<QWidget*, QRect, QString>> shown;
        if (QWidget* prompt = probe->probePrompt())
            shown.emplace_back(prompt, prompt->rect(), QStringLiteral("the prompt"));
        for (const GameProbeChoice& c : probe->probeChoices())
            if (c.widget)
                shown.emplace_back(c.widget, c.tapArea(), QStringLiteral("choice \"%1\"").arg(c.label));
        for (const auto& [w, area, name] : shown)
            if (const QString where = outside(w, app.window, scrollOf(w), area); !where.isEmpty()) {
                fault = QStringLiteral("at %1x%2: %3 %4").arg(size.width()).arg(size.height()).arg(name, where);
                break;
            }
        // Several right among words that scroll: the game keeps one of them in view.
        if (fault.isEmpty() && probe->probeAnswers() == GameRoundProbe::Answers::severalRight) {
            const std::vector<GameProbeChoice> open = probe->probeChoices();
            if (!open.empty() && std::none_of(open.begin(), open.end(), [](const GameProbeChoice& c) { return c.correct; }))
                fault = QStringLiteral("at %1x%2: no right choice in view").arg(size.width()).arg(size.height());
        }
        return fault.isEmpty();
    }, 2s);
    return fault;
}

void tap(const GameProbeChoice& choice)
{
    QTest::mouseClick(choice.widget, Qt::LeftButton, {}, choice.tapArea().center());
}

// Whether the prompt is up within 10 s, once the game has got past what stands before it.
bool promptShown(GamePlayScreen* page)
{
    QPointer<GamePlayScreen> alive(page);
    return waitUntil([&] {
        GameRoundProbe* probe = alive ? probeOf(alive) : nullptr;
        if (!probe || probe->probePrompt())
            return probe != nullptr;
        probe->probeBeginPlay();
        return false;
    }, 10s);
}

// Whether `choice` is still open to a tap: a game that took a tap without counting an answer yet
// (a letter of a name being spelled, a tile placed) has moved on from it.
bool stillOpen(GamePlayScreen* page, const GameProbeChoice& choice)
{
    GameRoundProbe* probe = probeOf(page);
    if (!probe)
        return false;
    for (const GameProbeChoice& c : probe->probeChoices())
        if (c.widget == choice.widget && c.label == choice.label)
            return true;
    return false;
}

// A game not built on the round frame, through its probe: exactly one offered choice right,
// prompt and choices inside the page, one round answered wrong and one right, both recorded.
QString probeFault(GamePageHarness& app, GamePlayScreen* page, bool checkFit, bool answer)
{
    if (!probeOf(page))
        return {};   // no probe yet: its start and Back are what is checked
    if (probeOf(page)->probeAnswers() == GameRoundProbe::Answers::notChosen) {
        // Answers that are not chosen: the prompt inside the page is what can be seen.
        if (!promptShown(page))
            return QStringLiteral("no prompt within 10 s");
        if (checkFit)
            for (QSize size : {QSize(900, 600), QSize(1280, 720)})
                if (const QString fault = probeFitFault(app, page, size); !fault.isEmpty())
                    return fault;
        return {};
    }
    const bool oneRight = probeOf(page)->probeAnswers() == GameRoundProbe::Answers::oneRight;
    std::vector<GameProbeChoice> choices = openChoices(page);
    if (choices.empty())
        return QStringLiteral("no round open to an answer within 15 s");
    const auto right = [](const std::vector<GameProbeChoice>& cs) {
        return int(std::count_if(cs.begin(), cs.end(), [](const GameProbeChoice& c) { return c.correct; }));
    };
    if (choices.size() >= 2 && (oneRight ? right(choices) != 1 : right(choices) < 1))
        return QStringLiteral("%1 of %2 choices are right").arg(right(choices)).arg(choices.size());
    // Where several are right, a word may stand twice in the verse, but never with two verdicts.
    for (size_t i = 0; i < choices.size(); ++i)
        for (size_t j = i + 1; j < choices.size(); ++j)
            if (choices[i].label == choices[j].label && (oneRight || choices[i].correct != choices[j].correct))
                return QStringLiteral("two choices read \"%1\"").arg(choices[i].label);
    if (checkFit) {
        for (QSize size : {QSize(900, 600), QSize(1280, 720)})
            if (const QString fault = probeFitFault(app, page, size); !fault.isEmpty())
                return fault;
        choices = openChoices(page);
    }
    if (!answer)
        return {};
    const GameSession* session = probeOf(page) ? probeOf(page)->probeSession() : nullptr;
    if (!session)
        return QStringLiteral("a round without a session");
    const int answered = session->answeredCount();
    const int correct = session->correctCount();
    const auto wrong = std::find_if(choices.begin(), choices.end(), [](const GameProbeChoice& c) { return !c.correct; });
    if (wrong != choices.end() && wrong->widget) {
        tap(*wrong);
        if (!waitUntil([&] { return session->answeredCount() > answered; }, 5s))
            return QStringLiteral("the wrong answer was not recorded");
        if (session->correctCount() != correct)
            return QStringLiteral("the wrong answer counted as right");
    }
    // The right answer of the next open round (a game may ask the missed card again first); an
    // answer spelled letter by letter counts once it is whole.
    for (int attempt = 0, taps = 0; attempt < 3 && taps < 40 && session->correctCount() == correct; ++taps) {
        choices = openChoices(page);
        const auto it = std::find_if(choices.begin(), choices.end(), [](const GameProbeChoice& c) { return c.correct; });
        if (it == choices.end() || !it->widget)
            return QStringLiteral("no right choice offered after the wrong answer");
        const int answeredBefore = session->answeredCount();
        tap(*it);
        waitUntil([&] { return session->correctCount() > correct || !stillOpen(page, *it); }, 5s);
        if (session->answeredCount() > answeredBefore || stillOpen(page, *it))
            ++attempt;
    }
    if (session->correctCount() == correct)
        return QStringLiteral("the right answer was not recorded");
    return {};
}

// Plays the start of `game` from its home under the scope set; the first fault found, or empty.
QString firstFault(GamePageHarness& app, const QString& game, const QString& scopeName, bool study, bool checkFit,
                   bool answer)
{
    GamePlayScreen* page = startFromHome(app, game);
    if (!page)
        return QStringLiteral("Play on the game home opened no game page");
    if (page->mode() != (study ? GamePlayMode::study : GamePlayMode::play))
        return QStringLiteral("the page runs in the other mode");
    GameStartState state;
    waitUntil([&] {
        state = gameStartState(page);
        return state.kind != GameStartState::Kind::loading;
    }, 10s);
    if (state.kind == GameStartState::Kind::loading)
        return QStringLiteral("no first round within 10 s");
    if (state.kind == GameStartState::Kind::error) {
        // A game that never started leads back, and Back leaves it rather than pausing it.
        QWidget* back = page->findChild<QWidget*>(QStringLiteral("game-app-bar-back"));
        if (!back || !back->isVisibleTo(page) || page->findChild<QWidget*>(QStringLiteral("game-app-bar-pause")))
            return QStringLiteral("the start error page offers no Back: ") + state.message;
        QPointer<GamePlayScreen> alive(page);
        QTest::mouseClick(back, Qt::LeftButton);
        if (!waitUntil([&] { return app.top() != page; }, 3s) || (alive && alive->pauseRoute()->paused()))
            return QStringLiteral("Back on the start error page did not leave it");
    }
    if (find(kExpected, game, scopeName)) {
        if (state.kind != GameStartState::Kind::error)
            return QStringLiteral("started where the scope holds nothing for it: drop its row of kExpected");
        return namesTheScope(state.message) ? QString() : QStringLiteral("start error names no scope change: ") + state.message;
    }
    if (state.kind != GameStartState::Kind::started)
        return state.text();

    RoundGameFrame* frame = roundFrame(page);
    if (!frame)
        return probeFault(app, page, checkFit, answer);
    RoundGameController& controller = frame->controller();
    const RoundGameRound round = *controller.round();
    const auto choices = shownChoices(frame);
    if (choices.size() < 2)
        return {};   // a typed or tapped answer, not a choice
    // Exactly one offered choice is right, by the round's own rule and by what the learner reads.
    int right = 0;
    AnswerChoiceButton* rightButton = nullptr;
    AnswerChoiceButton* wrongButton = nullptr;
    for (AnswerChoiceButton* b : choices) {
        if (round.isCorrect(b->choice().comparedValue())) {
            ++right;
            rightButton = b;
        } else if (!wrongButton) {
            wrongButton = b;
        }
    }
    if (right != 1 || !wrongButton)
        return QStringLiteral("%1 of %2 choices are right").arg(right).arg(choices.size());
    for (AnswerChoiceButton* b : choices)
        if (b != rightButton && b->choice().label == rightButton->choice().label)
            return QStringLiteral("two choices read \"%1\"").arg(b->choice().label);
    if (checkFit) {
        for (QSize size : {QSize(900, 600), QSize(1280, 720)})
            if (const QString fault = fitFault(app, frame, size); !fault.isEmpty())
                return fault;
    }
    // One wrong answer and one right one, both taken.
    GameSession* session = controller.session();
    if (!session)
        return QStringLiteral("a round without a session");
    QTest::mouseClick(wrongButton, Qt::LeftButton);
    if (!waitUntil([&] { return !controller.savingAnswer() && (controller.wrongAnswers().size() == 1 || controller.roundResolved()); }, 5s))
        return QStringLiteral("the wrong answer was not taken");
    if (session->correctCount() != 0)
        return QStringLiteral("the wrong answer counted as right");
    if (!controller.roundResolved()) {
        QTest::mouseClick(rightButton, Qt::LeftButton);
        if (!waitUntil([&] { return !controller.savingAnswer() && controller.roundResolved(); }, 5s))
            return QStringLiteral("the right answer was not taken");
    }
    if (session->answeredCount() < 1)
        return QStringLiteral("no answer recorded");
    return {};
}

int64_t plays(const QString& id)
{
    return scores(id);
}

} // namespace

namespace {

// Answers right, round after round, until the leg stores its result; a game that ends its legs by
// a quit of its own is then quit.
void playProbedLeg(GamePlayScreen* page, const QString& game, int64_t before)
{
    QPointer<GamePlayScreen> alive(page);
    const bool chosen = probeOf(page) && probeOf(page)->probeAnswers() != GameRoundProbe::Answers::notChosen;
    for (int guard = 0; chosen && guard < 40 && alive && plays(game) == before; ++guard) {
        const std::vector<GameProbeChoice> choices = openChoices(alive, 5s);
        const auto it = std::find_if(choices.begin(), choices.end(), [](const GameProbeChoice& c) { return c.correct; });
        GameRoundProbe* probe = alive ? probeOf(alive) : nullptr;
        if (!probe || it == choices.end() || !it->widget)
            break;
        const GameSession* session = probe->probeSession();
        const int answered = session ? session->answeredCount() : 0;
        tap(*it);
        waitUntil([&] {
            return !alive || plays(game) != before || !probeOf(alive) || probeOf(alive)->probeSession() != session
                   || (session && session->answeredCount() > answered) || !stillOpen(alive, *it);
        }, 5s);
    }
    if (!chosen && alive)
        promptShown(alive);
    if (alive && plays(game) == before && probeOf(alive))
        probeOf(alive)->probeEndLeg();
}

// Back on the game home, its statistics count the leg.
void expectHomePlays(GamePageHarness& app, int64_t count)
{
    while (app.navigator().depth() > 2)
        app.navigator().pop();
    const QString expected = QStringLiteral("Plays: %1").arg(count);
    QLabel* label = nullptr;
    QVERIFY2(waitUntil([&] {
        label = app.top() ? app.top()->findChild<QLabel*>(QStringLiteral("gameStatPlays")) : nullptr;
        return label && label->text() == expected;
    }, 5s), qPrintable(label ? label->text() : QStringLiteral("no statistics on the game home")));
}

// Back on the game home of a game that keeps no score: its own lines stand where the score
// figures would, and the leg stored no result row.
void expectHomeKept(GamePageHarness& app, const QString& game, int64_t before)
{
    while (app.navigator().depth() > 2)
        app.navigator().pop();
    QStringList lines;
    QVERIFY2(waitUntil([&] {
        lines.clear();
        QWidget* home = app.top();
        for (QLabel* line : home ? home->findChildren<QLabel*>(QStringLiteral("gameStatLine")) : QList<QLabel*>{})
            if (line->isVisibleTo(home) && !line->text().isEmpty())
                lines << line->text();
        return !lines.isEmpty();
    }, 5s), "no lines of what the game keeps on its home");
    QCOMPARE(plays(game), before);
    qInfo("the home shows: %s", qPrintable(lines.join(QStringLiteral(" | "))));
}

// Whether the game home under the running game shows lines of its own in place of the score figures.
bool keepsNoScore(GamePageHarness& app)
{
    const Route* route = app.navigator().depth() >= 2 ? app.navigator().routeAt(1) : nullptr;
    QWidget* home = route ? route->content() : nullptr;
    auto* figure = home ? home->findChild<QLabel*>(QStringLiteral("gameStatPlays")) : nullptr;
    return figure && !figure->isVisibleTo(home);
}

} // namespace

class TestFreshHomePlay : public QObject {
    Q_OBJECT

    std::unique_ptr<GamePageHarness> m_app;
    StudyScope m_fresh;

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built (scripts/build-corpus)");
        m_app = std::make_unique<GamePageHarness>();
        m_fresh = m_app->scopes().scope();
    }

    void cleanupTestCase() { m_app.reset(); }

    void start_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("study");
        for (const QString& id : catalogIds()) {
            for (int s = 0; s < int(kScopes().size()); ++s)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2/play").arg(id, QLatin1String(kScopes()[size_t(s)].name))))
                    << id << s << false;
            QTest::newRow(qPrintable(id + QStringLiteral("/default/study"))) << id << 0 << true;
        }
    }

    void start()
    {
        QFETCH(QString, game);
        QFETCH(int, scope);
        QFETCH(bool, study);
        GamePageHarness& app = *m_app;
        const QString scopeName = QLatin1String(kScopes()[size_t(scope)].name);
        backToRoot(app);
        app.window.resize(1280, 720);
        StudyScope s = kScopes()[size_t(scope)].apply(m_fresh);
        s.playMode = study ? StudyPlayMode::study : StudyPlayMode::play;
        runTask(app.scopes().update(s));

        // How an answer is taken does not change with the scope, and games off the round frame pace
        // some answers in real time (a lane at the next gate, a falling bubble): they are answered in
        // the default scope's rows, and the other scopes check their start and the round's verdicts.
        const QString fault = firstFault(app, game, scopeName, study, scope == 0 && !study, scope == 0);
        // A known fault names its scope for play mode, or "default/study".
        if (const Expected* known = find(kKnownFaults, game, study ? scopeName + QStringLiteral("/study") : scopeName)) {
            // Passing now is reported too (XPASS): its row then goes.
            qInfo("known fault: %s", qPrintable(fault));
            QEXPECT_FAIL("", known->reason, Abort);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // One play leg of each round game to its result: a result row, and the game home counts it.
    void legToResult_data()
    {
        QTest::addColumn<QString>("game");
        for (const QString& id : catalogIds())
            QTest::newRow(qPrintable(id)) << id;
    }

    void legToResult()
    {
        QFETCH(QString, game);
        GamePageHarness& app = *m_app;
        backToRoot(app);
        StudyScope s = m_fresh;
        s.playMode = StudyPlayMode::play;
        runTask(app.scopes().update(s));
        const int64_t before = plays(game);
        GamePlayScreen* page = startFromHome(app, game);
        QVERIFY(page);
        waitUntil([&] { return gameStartState(page).kind != GameStartState::Kind::loading; }, 10s);
        RoundGameFrame* frame = roundFrame(page);
        if (!frame) {
            if (!probeOf(page))
                QSKIP("neither a round game nor one with a probe: its own tests play it to its end");
            const bool noScore = keepsNoScore(app);
            playProbedLeg(page, game, before);
            if (noScore) {
                expectHomeKept(app, game, before);
                return;
            }
            QVERIFY2(waitUntil([&] { return plays(game) == before + 1; }, 10s), "the leg stored no result");
            expectHomePlays(app, before + 1);
            return;
        }
        RoundGameController& controller = frame->controller();
        QPointer<RoundGameFrame> alive(frame);
        // A leg of rounds ends after its last; a timed leg (its rounds come back) when its clock
        // runs out, which the test brings forward once some rounds are played.
        for (int guard = 0; guard < 30 && alive && !controller.finished(); ++guard) {
            const RoundGameRound* round = controller.round();
            if (!round)
                break;
            if (!controller.roundResolved()) {
                QVERIFY(waitUntil([&] { return !alive || controller.canAnswer(round->correctText); }, 5s));
                if (!alive)
                    break;
                controller.answer(round->correctText);
                QVERIFY(waitUntil([&] { return !alive || !controller.savingAnswer(); }, 5s));
            }
            if (alive && !controller.finished())
                controller.advance();
            QCoreApplication::processEvents();
        }
        if (alive && !controller.finished())
            controller.endGame();
        QVERIFY2(atOutro(app), "the leg did not end on its result");
        QVERIFY(waitUntil([&] { return plays(game) == before + 1; }, 10s));
        expectHomePlays(app, before + 1);
    }

    // Two messages in a row over a round game at 900x600: the first, then the one that waited,
    // both clear of the answer buttons.
    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness& app = *m_app;
        backToRoot(app);
        StudyScope s = m_fresh;
        s.playMode = StudyPlayMode::play;
        runTask(app.scopes().update(s));
        app.window.resize(900, 600);
        GamePlayScreen* page = startFromHome(app, QStringLiteral("zidiz"));
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return gameStartState(page).kind == GameStartState::Kind::started; }, 10s));
        SnackBarHost* host = SnackBarHost::of(page);
        QVERIFY(host);
        const auto pair = [host] {
            host->clear();
            host->showMessage(QStringLiteral("Could not play ZIDIZ audio: No audio output device is available."));
            host->showMessage(QStringLiteral("Progress saved."));
        };
        saveThemeShots(app, QStringLiteral("snack-queued-first"), pair);
        saveThemeShots(app, QStringLiteral("snack-queued-second"), [&] {
            pair();
            QTest::qWait(SnackBarHost::kMinimumShownMs + 200);
        });
        for (AnswerChoiceButton* b : shownChoices(roundFrame(page)))
            QVERIFY(!QRect(b->mapTo(host->parentWidget(), QPoint(0, 0)), b->size()).intersects(host->geometry()));
        host->clear();
        app.window.resize(1280, 720);
    }
};

ZYV_TEST_MAIN(TestFreshHomePlay)
#include "tst_fresh_home_play.moc"
