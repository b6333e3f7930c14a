/*
 * Puts a choice-button game about cantillation marks on top of RoundGameFrame. A coroutine turns
 * each DizoVizRound into a generic round for the controller, and the screen supplies the prompt,
 * the policy and the look of the settled button. One shared vector of rounds serves both the
 * capture callback and the payload, so both see the same order. A resolved answer schedules an
 * advance, and tapping the settled button advances at once. If a further study batch fails to
 * load, m_continuationFailed turns that tap off.
 */
#include "games/dizo_viz/dizo_viz_game_play_screen.h"

#include "features/play/cantillation/cantillation_level_badge.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/models/game_session.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/dizo_viz/dizo_viz_registration.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The arguments come by value or as a guarded pointer because a coroutine keeps its own copies of
// them, while a reference to a caller's local could dangle.
QCoro::Task<RoundGameRounds> buildDizoVizLeg(ServiceContainer* services, QPointer<DizoVizGamePlayScreen> screen,
                                             GamePlayMode mode, RoundGameLegRequest request)
{
    // Without a session the batch is built for difficulty 1.
    const int difficulty = request.session ? request.session->difficulty() : 1;
    // Study batches leave out the pairs already answered right; a play game starts afresh.
    QSet<QString> seen;
    if (mode == GamePlayMode::study && screen)
        seen = screen->controller().studyExclusions();
    auto* scopes = services->find<StudyScopeController>();
    // A missing scope controller counts as an adaptive difficulty, so the snapshot then says that
    // the learner did not choose the level.
    const bool explicitDifficulty = scopes && scopes->scope().difficulty != StudyDifficulty::adaptive;
    // The snapshot gets the same difficulty and exclusions as fromMarks() below. If the two calls
    // drifted apart, scored answers would describe another selection than the one played.
    ScoringSelectionSnapshot snapshot = dizoVizSelectionSnapshot(difficulty, seen, explicitDifficulty);
    auto rounds = std::make_shared<std::vector<DizoVizRound>>(DizoVizRoundSet::fromMarks(seen, difficulty).rounds);

    RoundGameRounds out;
    for (const DizoVizRound& round : *rounds) {
        RoundGameRound r;
        r.id = round.key;
        r.language = BiblicalLanguage::hebrew;
        r.choices = round.choiceTexts();
        // The answer that counts as correct here is the mismatched pair, since finding it is the
        // task.
        r.correctText = round.wrongPairing;
        out.rounds.push_back(std::move(r));
    }
    // The index fits both lists because out.rounds was filled from this vector in order, with
    // nothing skipped. An index past the end yields no capture, and the picked text is ignored.
    out.capture = [rounds](size_t index, const QString&, bool correct) -> std::optional<RoundGameCapture> {
        if (index >= rounds->size())
            return std::nullopt;
        const DizoVizRound& round = (*rounds)[index];
        RoundGameCapture capture;
        capture.prompt.choiceCount = int(round.choices.size());
        // A round with key "a:b" is reported as "cantillation-pair:a:b", and the same id serves as
        // the unit.
        capture.prompt.contentId = QStringLiteral("cantillation-pair:") + round.key;
        capture.prompt.unitId = capture.prompt.contentId;
        capture.prompt.correct = correct;
        capture.prompt.skillId = QStringLiteral("reading");
        capture.prompt.language = BiblicalLanguage::hebrew;
        capture.prompt.promptText = round.choiceTexts().join(QLatin1Char(' '));
        capture.prompt.taskKind = DizoVizGamePlayScreen::kTaskKind;
        return capture;
    };
    out.selectionSnapshot = std::move(snapshot);
    // The capture callback holds its own reference to the vector, so moving this pointer away
    // leaves the callback working.
    out.payload = std::move(rounds);
    co_return out;
}

} // namespace

RoundGamePolicy DizoVizGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::pendingAnswer;
    p.reveal = RoundGamePolicy::Reveal::afterWrong;
    p.revealAfterWrong = 3;
    p.study = {18, 4, 35, std::chrono::milliseconds(200)};
    p.play = {70, 25, 35, std::chrono::milliseconds(200)};
    p.order = RoundGamePolicy::Order::sessionFirst;
    p.couldNotBuildText = DizoVizRoundBuildException::kNoRounds;
    // Both language lists are ignored: every round is tagged Hebrew, whatever the learner studies.
    p.activeLanguages = [](const std::vector<BiblicalLanguage>&, const std::vector<BiblicalLanguage>&) {
        return std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew};
    };
    p.isRoundBuildError = isRoundBuildErrorOf<DizoVizRoundBuildException>;
    return p;
}

DizoVizGamePlayScreen::DizoVizGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks,
                                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dizoVizGamePlayScreen"));
    ServiceContainer* services = &args.services;
    QPointer<DizoVizGamePlayScreen> self(this);
    const GamePlayMode mode = args.mode;
    // A hook passed in by the caller wins. Only this default sets m_continuationFailed, so with
    // another hook the settled button keeps its tap.
    if (!hooks.studyLegFailed)
        hooks.studyLegFailed = [self](std::exception_ptr, const GameSession&, std::function<void()>) {
            // The last round stays on screen; taps do nothing more.
            if (self) {
                // The flag is set before refresh() so that a decorate() call made by it already
                // drops the tap handler.
                self->m_continuationFailed = true;
                self->m_frame->refresh();
            }
            if (auto* host = self ? SnackBarHost::of(self.data()) : nullptr) {
                host->hide();
                host->showMessage(kNoNewPromptsText, std::chrono::seconds(4));
            }
        };
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, policy(),
        [services, self, mode](RoundGameLegRequest request) {
            return buildDizoVizLeg(services, self, mode, std::move(request));
        },
        std::move(hooks));
    // The controller belongs to the frame, so the frame has to be built first.
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(4);
    auto* title = styledLabel(QStringLiteral("Find the wrong pairing"), GameTextStyle::titleMedium, prompt);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("dizoVizTitle"));
    auto* subtitle =
        styledLabel(QStringLiteral("One cantillation name is matched with the wrong mark."), GameTextStyle::bodyMedium, prompt);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(subtitle);
    m_frame->setPrompt(prompt);
    m_frame->setChoiceDecorator([this](int index, AnswerChoice& choice) { decorate(index, choice); });

    // The signal is connected before start(), so no answer can be resolved without its advance
    // being scheduled.
    connect(m_controller, &RoundGameController::answered, this, &DizoVizGamePlayScreen::answered);
    m_controller->start();
}

RoundGameController& DizoVizGamePlayScreen::controller() const
{
    return m_frame->controller();
}

const DizoVizRound* DizoVizGamePlayScreen::round() const
{
    // This is null once the controller is gone, so callers have to check the result.
    return m_controller ? m_controller->shownRound<DizoVizRound>() : nullptr;
}

void DizoVizGamePlayScreen::answered(bool, bool resolved)
{
    // A wrong try that leaves the round open must not start the timer; only a resolved answer
    // moves on, after 2000 ms.
    if (resolved && m_controller)
        m_controller->scheduleAdvance(kAdvanceDelay);
}

void DizoVizGamePlayScreen::decorate(int, AnswerChoice& choice)
{
    const DizoVizRound* shown = round();
    if (!shown || !m_controller)
        return;
    const std::optional<QString>& selected = m_controller->resolvedAnswer();
    // The button is matched by its compared text, not by its index, and the other buttons stay as
    // they are.
    if (!selected || choice.comparedValue() != *selected)
        return;
    // The settled pick shows the name with its own mark, and its level; a tap moves on at once.
    choice.label = shown->correctName;
    choice.trailing = new DizoVizLevelBadge(shown->level);
    if (m_continuationFailed) {
        choice.onPressed = nullptr;
        return;
    }
    // The handler captures the controller through a QPointer instead of the screen, so a tap that
    // arrives after the controller is destroyed does nothing.
    QPointer<RoundGameController> controller = m_controller;
    choice.onPressed = [controller] {
        if (controller)
            controller->advance();
    };
}

void registerDizoVizGame(GameScreens& screens)
{
    screens.add(QStringLiteral("dizo-viz"), gameScreen<DizoVizGamePlayScreen>);
}

} // namespace zyv

#include "moc_dizo_viz_game_play_screen.cpp"
