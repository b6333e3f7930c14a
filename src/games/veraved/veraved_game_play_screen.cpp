/*
 * Shows the root game and loads its rounds. The frame's controller holds the state of play and
 * calls buildLeg for each leg, which gathers pool, roots and glosses and hands back rounds with
 * their scoring facts. The screen keeps no answer state of its own: refresh() copies the
 * controller's state into the widgets whenever the frame reports a change, and the Continue button
 * leads back to the controller. The font sizes follow the width of the frame's body, so a resize
 * can also cause a refresh.
 */
#include "games/veraved/veraved_game_play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/veraved/veraved_game.h"
#include "games/veraved/veraved_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kCouldNotBuild =
    QStringLiteral("VERAVED could not build root-identification rounds from this Study Scope.");
constexpr int kRoundsPerLeg = 10;
// Far larger than the number of rounds, because a family is usable only when the pool holds at
// least two different forms of it.
constexpr int kPoolSize = 2400;

QFont hebrewFont(double pixelSize)
{
    QFont font;
    // "SBL Hebrew" where the learner installed it; the packaged Hebrew face otherwise.
    font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // Qt takes only pixel sizes above zero, so the rounded size is kept at 1 or more.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

// Loads one leg as a coroutine. The request is taken by value and so lives as long as the
// coroutine, while the services are a reference and must outlive it. The screen is a weak pointer,
// because it can be destroyed while a load is suspended.
QCoro::Task<RoundGameRounds> buildLeg(ServiceContainer& services, QPointer<QWidget> screen, RoundGameLegRequest request)
{
    const GameLoadGuard& guard = *request.guard;
    StudyScopePoolBuilder pools = services.get<StudyScopePoolBuilder>();
    StudyScopeChanges hebrew;
    hebrew.languageCode = QStringLiteral("H");
    // The game asks about Hebrew alone, whatever languages the scope lists.
    hebrew.languageCodes = QStringList{QStringLiteral("H")};
    hebrew.formSource = StudyFormSource::context;
    // The draw uses easy whatever the learner chose; the chosen difficulty is put back for the
    // selection snapshot below.
    hebrew.difficulty = StudyDifficulty::easy;
    const StudyScope drawn = request.scope.copyWith(hebrew);
    const StudyScopePoolResult pool = co_await guard.wait(pools.morphologyPool(drawn, kPoolSize));
    // Tested before the roots and glosses are fetched, so a pool that is too small ends the load
    // without those two lookups.
    if (const auto tooSmall = pool.recoveryMessage())
        throw VeravedRoundBuildException(*tooSmall);
    const QHash<QString, QString> roots = co_await guard.wait(pools.strongRootsFor(pool));
    const QHash<QString, QString> glosses = co_await guard.wait(pools.strongGlossesFor(pool));

    // The snapshot describes the scope as drawn, Hebrew and in context, but with the learner's own
    // difficulty in place of the fixed one.
    StudyScopeChanges difficulty;
    difficulty.difficulty = request.scope.difficulty;
    ScoringSelectionSnapshot::CaptureOptions options;
    options.excludedIds = request.exclusions;
    auto snapshot = ScoringSelectionSnapshot::capture(drawn.copyWith(difficulty), pool, options);
    // The waits above may have outlasted the screen. Nothing suspends after this test, so its
    // result holds until the rounds are returned.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();

    RoundGameLegParts<VeravedRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::morphology;
    // Captures the pool, the request and both maps by reference, so it may be called only while
    // this coroutine is still running.
    parts.build = [&](int count) {
        return VeravedRoundSet::fromPool(pool, request.exclusions, glosses, roots, count).rounds;
    };
    parts.deckKey = [](const VeravedRound& round) { return std::optional<QString>(round.strongKey); };
    parts.skeleton = [](const VeravedRound& round) {
        return RoundGameRound{round.id, round.language, round.choices, round.root, {}};
    };
    // Content and unit carry the same family id, so a family met again with other forms keeps its
    // identity for scoring; the forms themselves show only in the prompt text and the word ids.
    parts.capture = [](const VeravedRound& round, bool correct) {
        RoundGameCapture capture;
        capture.prompt.choiceCount = int(round.choices.size());
        capture.prompt.contentId = round.contentId();
        capture.prompt.unitId = round.contentId();
        capture.prompt.correct = correct;
        capture.prompt.skillId = QStringLiteral("morphology");
        capture.prompt.taskKind = QStringLiteral("veraved.root-recognition");
        capture.prompt.language = BiblicalLanguage::hebrew;
        capture.prompt.promptText = round.promptText();
        capture.options.deckTarget = round.strongKey;
        capture.options.requiredWordIds = round.requiredWordIds();
        return capture;
    };
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, screen}, request.scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

} // namespace

VeravedFormsPanel::VeravedFormsPanel(QWidget* parent) : FilledPanel(parent)
{
    setObjectName(QStringLiteral("veravedFormsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    m_wrap = new QWidget(this);
    // Right to left on the wrapping widget makes the first form stand at the right and the flow
    // continue to the left.
    m_wrap->setLayoutDirection(Qt::RightToLeft);
    auto* flow = new FlowLayout(m_wrap, 8, 8);
    flow->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_wrap);
}

// Boxes are reused between rounds: missing ones are added, surplus ones are hidden, and none is
// deleted. After a round of three forms, a round of two fills the first two boxes and hides the
// third.
void VeravedFormsPanel::setRound(const VeravedRound& round, const QFont& formFont)
{
    auto* flow = m_wrap->layout();
    while (m_forms.size() < round.forms.size()) {
        auto* box = new OutlinedBox(8, m_wrap);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(14, 6, 14, 6);
        auto* label = new QLabel(box);
        label->setObjectName(QStringLiteral("veravedForm"));
        label->setTextFormat(Qt::PlainText);
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(label);
        flow->addWidget(box);
        m_forms.push_back(label);
    }
    for (size_t i = 0; i < m_forms.size(); ++i) {
        QLabel* label = m_forms[i];
        const bool shown = i < round.forms.size();
        // The parent is the outlined box; hiding the label alone would leave an empty outline.
        label->parentWidget()->setVisible(shown);
        if (!shown)
            continue;
        label->setFont(formFont);
        // A line height of 1.05: the label's own leading is the font's.
        label->setText(round.forms[i].text);
    }
    // The number and size of the shown boxes may have changed, so the layout around the panel has
    // to ask for its size again.
    updateGeometry();
}

QStringList VeravedFormsPanel::formTexts() const
{
    QStringList out;
    // isHidden() tells whether the box itself was hidden, so the result is right even while the
    // panel or its window is not on screen; isVisible() would be false there.
    for (const QLabel* label : m_forms)
        if (!label->parentWidget()->isHidden())
            out << label->text();
    return out;
}

RoundGamePolicy VeravedGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::busy;
    p.rebuildWhileSaving = true;
    p.reveal = RoundGamePolicy::Reveal::afterChoicesMinusOne;
    p.study = {18, 4, 30, std::chrono::milliseconds(240)};
    p.play = {75, 24, 30, std::chrono::milliseconds(240)};
    p.couldNotBuildText = kCouldNotBuild;
    // Both language lists are ignored, in step with buildLeg, which draws Hebrew alone.
    p.activeLanguages = [](const std::vector<BiblicalLanguage>&, const std::vector<BiblicalLanguage>&) {
        return std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew};
    };
    // Lets the flow recognise this game's own build errors, whose messages are written for the
    // learner.
    p.isRoundBuildError = isRoundBuildErrorOf<VeravedRoundBuildException>;
    return p;
}

// The order matters: the frame comes first because the controller and the slots for the widgets
// belong to it, and refresh() dereferences the controller and the widgets. The first refresh()
// sets the empty state, and start() comes last, when the signals and the decorator are in place.
VeravedGamePlayScreen::VeravedGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("veravedGame"));
    ServiceContainer& services = args.services;
    // The loader receives this weak pointer and not the bare screen, so buildLeg can notice that
    // the screen has gone.
    QPointer<QWidget> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, services, args.metadata, args.mode, policy(),
        [&services, self](RoundGameLegRequest request) { return buildLeg(services, self, std::move(request)); });
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 0, 0, 0);
    promptColumn->setSpacing(12);
    m_forms = new VeravedFormsPanel(prompt);
    promptColumn->addWidget(m_forms);
    m_gloss = new QLabel(prompt);
    m_gloss->setObjectName(QStringLiteral("veravedGloss"));
    m_gloss->setTextFormat(Qt::PlainText);
    m_gloss->setAlignment(Qt::AlignCenter);
    m_gloss->setWordWrap(true);
    m_gloss->setFont(gameTextFont(m_gloss->font(), GameTextStyle::titleMedium));
    promptColumn->addWidget(m_gloss);
    m_frame->setPrompt(prompt);

    auto* explanation = new QWidget;
    auto* explanationColumn = new QVBoxLayout(explanation);
    explanationColumn->setContentsMargins(0, 0, 0, 0);
    explanationColumn->setSpacing(12);
    m_saving = new QLabel(QStringLiteral("Saving answer..."), explanation);
    m_saving->setObjectName(QStringLiteral("veravedSaving"));
    m_saving->setAlignment(Qt::AlignCenter);
    explanationColumn->addWidget(m_saving);
    m_lexicon = new ChipButton(QString(), false, explanation);
    m_lexicon->setObjectName(QStringLiteral("veravedLexiconChip"));
    m_lexicon->setIconName(QStringLiteral("menu_book"));
    explanationColumn->addWidget(m_lexicon, 0, Qt::AlignHCenter);
    m_frame->setExplanation(explanation);

    m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_continue->setObjectName(QStringLiteral("veravedContinue"));
    m_frame->addControl(m_continue, Qt::AlignHCenter);

    // The round is looked up at the click, since the one shown changes during the life of this
    // connection.
    connect(m_lexicon, &QAbstractButton::clicked, this, [this] {
        if (const VeravedRound* shown = round())
            openLexicon(shown->strongKey);
    });
    connect(m_continue, &QAbstractButton::clicked, this, &VeravedGamePlayScreen::continueToNext);
    // Answers are set smaller than the forms above them: a prompt size of 50 gives 22 pixels here
    // and 34 in the panel. While an answer is being saved or the next leg loads, the choice loses
    // its handler, so a tap does nothing.
    m_frame->setChoiceDecorator([this](int, AnswerChoice& choice) {
        choice.labelFont = hebrewFont(hebrewPromptSize() * 0.44);
        choice.labelDirection = Qt::RightToLeft;
        if (m_controller && (m_controller->savingAnswer() || m_controller->loadingNextLeg()))
            choice.onPressed = {};
    });
    connect(m_frame, &RoundGameFrame::refreshed, this, &VeravedGamePlayScreen::refresh);
    refresh();
    m_controller->start();
}

VeravedGamePlayScreen::~VeravedGamePlayScreen() = default;

const VeravedRound* VeravedGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<VeravedRound>() : nullptr;
}

double VeravedGamePlayScreen::hebrewPromptSize() const
{
    // Before the first layout the body has no width, so the screen's own width stands in, and 320
    // is the floor for both.
    const int available = m_frame && m_frame->body() && m_frame->body()->width() > 0 ? m_frame->body()->width() : width();
    return OriginalLanguageGameTypography::promptFontSize(BiblicalLanguage::hebrew, std::max(available, 320));
}

// Works without a round too: the forms, gloss, saving note, lexicon chip and Continue are then all
// hidden. The font basis is stored first, because resizeEvent compares later widths with it.
void VeravedGamePlayScreen::refresh()
{
    const VeravedRound* shown = round();
    const RoundGameController& c = *m_controller;
    m_fontBasis = hebrewPromptSize();
    if (shown)
        m_forms->setRound(*shown, hebrewFont(m_fontBasis * 0.68));
    m_forms->setVisible(shown != nullptr);
    const QString gloss = shown && shown->gloss ? shown->gloss->trimmed() : QString();
    m_gloss->setText(gloss);
    m_gloss->setVisible(!gloss.isEmpty());
    m_saving->setVisible(shown && c.savingAnswer());
    // The lexicon chip and Continue follow two different controller states: the chip needs a
    // resolved answer, the button a resolved round.
    const bool settled = shown && c.resolvedAnswer().has_value();
    m_lexicon->setText(shown ? shown->strongKey : QString());
    m_lexicon->setVisible(settled);
    m_continue->setVisible(shown && c.roundResolved());
    m_continue->setEnabled(!c.loadingNextLeg());
    // A settled round brings its way on into view (below the fold on a small window).
    const bool settledNow = shown && c.roundResolved();
    // Only the change to settled scrolls. A refresh can come again within the same settled round,
    // for example after a resize, and would otherwise pull the view back to the button.
    if (settledNow && !m_wasSettled)
        m_frame->bringIntoView(m_continue);
    m_wasSettled = settledNow;
}

void VeravedGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change of half a pixel or less is ignored: from 40 to 40.3 nothing happens, from 40 to 41
    // the frame refreshes. It goes through the frame because the answer fonts are set by the
    // decorator given to it. The frame may still be null during construction.
    if (m_frame && std::abs(hebrewPromptSize() - m_fontBasis) > 0.5)
        m_frame->refresh();
}

// Tests the state again instead of relying on the button being hidden or disabled. Pending study
// help is dismissed before the advance, while the round it was asked in is still the current one.
void VeravedGamePlayScreen::continueToNext()
{
    if (!m_controller || !m_controller->roundResolved() || m_controller->loadingNextLeg())
        return;
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    m_controller->advance();
}

void VeravedGamePlayScreen::openLexicon(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return;
    // Without a navigator above the screen the tap has no effect. The push is started as its own
    // task, so the click handler does not wait for the lexicon.
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::lexicon, trimmed), "veraved lexicon");
}

void registerVeravedGame(GameScreens& screens)
{
    screens.add(QStringLiteral("veraved"), gameScreen<VeravedGamePlayScreen>);
}

} // namespace zyv

#include "moc_veraved_game_play_screen.cpp"
