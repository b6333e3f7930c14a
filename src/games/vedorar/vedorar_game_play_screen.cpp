/*
 * Shows a word, lets the player pick its pattern and explains the word once the right answer is
 * settled. A coroutine builds each leg of rounds from the scope and describes to the shared round
 * code how to score them. The screen reads the shown round from the controller and fills its
 * widgets again whenever the frame reports a refresh. Answers schedule the next round, and a tap
 * on a settled round brings it on at once. Opening the lexicon from the prompt, or starting a
 * study from its verse link, is reported to scoring as help.
 */
#include "games/vedorar/vedorar_game_play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/vedorar/vedorar_game.h"
#include "games/vedorar/vedorar_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

const QString kCouldNotBuild =
    QStringLiteral("VEDORAR could not build pattern-identification rounds from this Study Scope.");
constexpr int kRoundsPerLeg = 10;

bool rightToLeft(BiblicalLanguage language)
{
    // Greek is the one language set left to right; every other value counts as right to left.
    return language != BiblicalLanguage::greek;
}

// The request is taken by value so that it lives in the coroutine through the wait. `screen` is a
// weak pointer and may be null afterwards, while `services` is a plain reference and must outlive
// the task.
QCoro::Task<RoundGameRounds> buildLeg(ServiceContainer& services, QPointer<QWidget> screen, RoundGameLegRequest request)
{
    const GameLoadGuard& guard = *request.guard;
    StudyScopePoolBuilder pools = services.get<StudyScopePoolBuilder>();
    // Pool, selection snapshot and leg all use this one scope. Passing the raw scope to one of
    // them could pair lemma rounds with a scope that asks for verse forms.
    const StudyScope effective = vedorarEffectiveScope(request.scope);
    const StudyScopePoolResult pool = co_await guard.wait(pools.vedorarPatternPool(effective));
    // fromPool makes the same check, but here it stops the leg before a snapshot is captured.
    if (const auto tooSmall = pool.recoveryMessage())
        throw VedorarRoundBuildException(*tooSmall);

    ScoringSelectionSnapshot::CaptureOptions options;
    // The same exclusions go to the round builder below, so the snapshot and the rounds describe
    // one selection.
    options.excludedIds = request.exclusions;
    auto snapshot = ScoringSelectionSnapshot::capture(effective, pool, options);
    // The screen can close while the pool loads. Throwing here ends the leg before any round is
    // built for a widget that is gone.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();

    RoundGameLegParts<VedorarRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::morphology;
    // Captures `pool` and `request` by reference, so it may only be called while this coroutine is
    // still running. No generator is passed, so every build shuffles with its own seed.
    parts.build = [&](int count) { return VedorarRoundSet::fromPool(pool, request.exclusions, count).rounds; };
    // The same key is given as the deck target in the capture below. Change both together, or a
    // round is chosen for one card and scored against another.
    parts.deckKey = [](const VedorarRound& round) { return std::optional<QString>(round.strongKey); };
    parts.skeleton = [](const VedorarRound& round) {
        return RoundGameRound{round.id, round.language, round.choices, round.answer, {}};
    };
    parts.capture = [](const VedorarRound& round, bool correct) {
        RoundGameCapture capture;
        // Read from the round, not fixed at four: a language with only two distinct answers gives
        // a two-way choice.
        capture.prompt.choiceCount = int(round.choices.size());
        capture.prompt.contentId = round.contentId();
        capture.prompt.unitId = round.unitId();
        capture.prompt.correct = correct;
        capture.prompt.skillId = QStringLiteral("morphology");
        capture.prompt.taskKind = QStringLiteral("vedorar.pattern-recognition");
        capture.prompt.language = round.language;
        capture.prompt.promptText = round.prompt;
        capture.options.deckTarget = round.strongKey;
        capture.options.word = round.sourceWord;
        return capture;
    };
    // The effective scope keeps the given one's source: a deck stays a deck.
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, screen}, effective, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

ChipButton* compactChip(QWidget* parent, const QString& objectName)
{
    auto* chip = new ChipButton(QString(), false, parent);
    chip->setObjectName(objectName);
    return chip;
}

} // namespace

// ---- prompt details ----

VedorarPromptDetails::VedorarPromptDetails(std::function<void()> assist, QWidget* parent)
    : QWidget(parent), m_assist(std::move(assist))
{
    setObjectName(QStringLiteral("vedorarPromptDetails"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* wrap = new QWidget(this);
    auto* flow = new FlowLayout(wrap, 8, 6);
    flow->setAlignment(Qt::AlignHCenter);
    m_key = compactChip(wrap, QStringLiteral("vedorarKeyChip"));
    m_key->setIconName(QStringLiteral("search"));
    m_code = compactChip(wrap, QStringLiteral("vedorarCodeChip"));
    // Neither this chip nor the form chip has a click action here, so both are kept out of the Tab
    // order.
    m_code->setFocusPolicy(Qt::NoFocus);
    m_form = compactChip(wrap, QStringLiteral("vedorarFormChip"));
    m_form->setFocusPolicy(Qt::NoFocus);
    flow->addWidget(m_key);
    flow->addWidget(m_code);
    flow->addWidget(m_form);
    column->addWidget(wrap);
    // Holds a fixed place under the chips for the verse link, which setRound replaces.
    m_referenceSlot = new QVBoxLayout;
    m_referenceSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_referenceSlot);
    connect(m_key, &QAbstractButton::clicked, this, [this] {
        // The help is reported before the lexicon opens, while the round it belongs to is still
        // the shown one.
        if (m_assist)
            m_assist();
        VedorarExplanation::openLexicon(this, m_strongKey);
    });
}

void VedorarPromptDetails::setRound(const VedorarRound& round)
{
    m_strongKey = round.strongKey.trimmed();
    m_key->setText(m_strongKey);
    m_key->setVisible(!m_strongKey.isEmpty());
    // A missing code and a blank one both end as an empty string, which hides the chip.
    const QString code = round.morphology.value_or(QString()).trimmed();
    m_code->setText(code);
    m_code->setVisible(!code.isEmpty());
    m_form->setText(round.contextual ? QStringLiteral("Contextual form") : QStringLiteral("Lexical form"));

    // The link is bound to one round's word, so it is made anew on each call. On the first call
    // the pointer is null and the delete does nothing; clearing it afterwards matters because a
    // round without a reference makes no new link.
    delete m_reference;
    m_reference = nullptr;
    const QString reference = round.reference.value_or(QString()).trimmed();
    if (!reference.isEmpty()) {
        QFont font = this->font();
        font.setBold(true);
        VerseReferenceLinkTarget target;
        target.word = round.sourceWord;
        // Starting a study from the link counts as help, just like the key chip.
        target.onStudyStarted = m_assist;
        m_reference = verseReferenceLink(this, reference, font, target);
        m_reference->setObjectName(QStringLiteral("vedorarReference"));
        m_referenceSlot->addWidget(m_reference);
    }
}

// ---- explanation ----

VedorarExplanation::VedorarExplanation(QWidget* parent) : FilledPanel(parent)
{
    setObjectName(QStringLiteral("vedorarExplanation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    m_gloss = new QLabel(this);
    m_gloss->setObjectName(QStringLiteral("vedorarGloss"));
    // With QLabel's automatic format, a gloss that contained tags would be drawn as markup.
    m_gloss->setTextFormat(Qt::PlainText);
    m_gloss->setAlignment(Qt::AlignCenter);
    m_gloss->setWordWrap(true);
    QFont bold = m_gloss->font();
    bold.setBold(true);
    m_gloss->setFont(bold);
    column->addWidget(m_gloss);
    auto* lexicon = new QToolButton(this);
    lexicon->setObjectName(QStringLiteral("vedorarExplanationLexicon"));
    lexicon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lexicon->setAutoRaise(true);
    setThemedIcon(lexicon, QStringLiteral("search"), 18);
    m_lexicon = lexicon;
    column->addWidget(lexicon, 0, Qt::AlignHCenter);
    // Reports no help, unlike the key chip: this panel is only made visible once the right answer
    // is settled.
    connect(lexicon, &QAbstractButton::clicked, this, [this] { openLexicon(this, m_strongKey); });
}

void VedorarExplanation::setRound(const VedorarRound& round)
{
    const QString gloss = round.gloss.value_or(QString()).trimmed();
    m_gloss->setText(gloss);
    m_gloss->setVisible(!gloss.isEmpty());
    // Kept as it is for the lexicon lookup; the label's escaping works on a copy.
    m_strongKey = round.strongKey.trimmed();
    // Shown as it stands: an "&" in a key is no shortcut.
    m_lexicon->setText(QString(m_strongKey).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_lexicon->setVisible(!m_strongKey.isEmpty());
}

void VedorarExplanation::openLexicon(QWidget* context, const QString& key)
{
    // A blank key opens nothing, and neither does a context without a navigator. The push is
    // spawned, so the caller doesn't wait for the lexicon page to close.
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return;
    if (auto* navigator = Navigator::of(context))
        spawn(navigator->pushNamed(routes::lexicon, trimmed), "vedorar lexicon");
}

// ---- screen ----

RoundGamePolicy VedorarGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::pendingAnswer;
    // The limit follows the round's size: three for four choices, one for two.
    p.reveal = RoundGamePolicy::Reveal::afterChoicesMinusOne;
    p.study = {18, 4, 28, std::chrono::milliseconds(260)};
    p.play = {70, 20, 28, std::chrono::milliseconds(260)};
    p.couldNotBuildText = kCouldNotBuild;
    // Hebrew stands in while there are no rounds, so the list is never empty. The second list is
    // ignored.
    p.activeLanguages = [](const std::vector<BiblicalLanguage>& rounds, const std::vector<BiblicalLanguage>&) {
        return rounds.empty() ? std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew} : rounds;
    };
    p.isRoundBuildError = isRoundBuildErrorOf<VedorarRoundBuildException>;
    return p;
}

QFont VedorarGamePlayScreen::promptFont(BiblicalLanguage language, double availableWidth)
{
    // Takes 72% of the shared prompt size: 50 becomes 36.
    return originalLanguageFont(language, OriginalLanguageGameTypography::promptFontSize(language, availableWidth) * 0.72);
}

VedorarGamePlayScreen::VedorarGamePlayScreen(const GameBuildArgs& args, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vedorarGame"));
    ServiceContainer& services = args.services;
    QPointer<QWidget> self(this);
    RoundGameController::Hooks hooks;
    // The session is made for the scope the rounds are drawn from.
    hooks.createSession = [&services](GameMetadata game, StudyScope scope) {
        return gameSessionFactory(services).create(std::move(game), vedorarEffectiveScope(scope));
    };
    // The leg builder holds the screen weakly, so a leg that outlasts the screen finds null
    // instead of a dangling pointer.
    m_frame = RoundGameFrame::fillScreen(
        this, services, args.metadata, args.mode, policy(),
        [&services, self](RoundGameLegRequest request) { return buildLeg(services, self, std::move(request)); },
        std::move(hooks));
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 0, 0, 0);
    promptColumn->setSpacing(12);
    m_heading = new QLabel(QStringLiteral("Identify the pattern"), prompt);
    m_heading->setObjectName(QStringLiteral("vedorarHeading"));
    m_heading->setAlignment(Qt::AlignCenter);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(20);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    promptColumn->addWidget(m_heading);
    m_prompt = new QLabel(prompt);
    m_prompt->setObjectName(QStringLiteral("vedorarPrompt"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    promptColumn->addWidget(m_prompt);
    m_details = new VedorarPromptDetails([this] { assist(); }, prompt);
    promptColumn->addWidget(m_details);
    m_frame->setPrompt(prompt);

    m_explanation = new VedorarExplanation;
    m_frame->setExplanation(m_explanation);

    m_frame->setChoiceDecorator([this](int, AnswerChoice& choice) {
        const VedorarRound* shown = round();
        // An answer is a pattern and its description ("פָּעַל > verb, triliteral"): the Latin face
        // first, so the description is set as English, with the Hebrew face for the pattern.
        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        const double promptSize = OriginalLanguageGameTypography::promptFontSize(
            shown ? shown->language : BiblicalLanguage::hebrew, availableWidth());
        // A prompt size of 50 gives 14 pixels. The lower bound is there because Qt rejects a pixel
        // size of zero or less.
        font.setPixelSize(std::max(1, int(std::lround(promptSize * 0.28))));
        font.setBold(true);
        choice.labelFont = font;
        // Set outright because an answer can begin with a Hebrew letter, which could otherwise
        // turn the whole line right to left.
        choice.labelDirection = Qt::LeftToRight;
    });
    connect(m_frame, &RoundGameFrame::refreshed, this, &VedorarGamePlayScreen::refresh);
    connect(m_frame, &RoundGameFrame::bodyTapped, this, &VedorarGamePlayScreen::advanceAfterTap);
    // A wrong pick that leaves the round open schedules nothing, so the player can try again. A
    // round that ends without a right pick waits for the reveal delay instead.
    connect(m_controller, &RoundGameController::answered, this, [this](bool correct, bool resolved) {
        if (correct)
            m_controller->scheduleAdvance(kCorrectAdvance);
        else if (resolved)
            m_controller->scheduleAdvance(kRevealAdvance);
    });
    // Comes after the widgets and connections, since refresh touches every label and start may
    // bring the first signals.
    refresh();
    m_controller->start();
}

VedorarGamePlayScreen::~VedorarGamePlayScreen()
{
    // Drops a scheduled advance so that it can't fire while the screen is being torn down.
    if (m_controller)
        m_controller->cancelFeedback();
}

const VedorarRound* VedorarGamePlayScreen::round() const
{
    // Null without a controller or a shown round, so callers have to check.
    return m_controller ? m_controller->shownRound<VedorarRound>() : nullptr;
}

double VedorarGamePlayScreen::availableWidth() const
{
    // Before the first layout the body has no width and the screen's own is used. The result is at
    // least 320: a body of 280 counts as 320, one of 500 as 500.
    const int available = m_frame && m_frame->body() && m_frame->body()->width() > 0 ? m_frame->body()->width() : width();
    return std::max(available, 320);
}

void VedorarGamePlayScreen::refresh()
{
    const VedorarRound* shown = round();
    // Remembers the width the fonts are sized for; resizeEvent compares against it to decide
    // whether to refresh again.
    m_widthBasis = availableWidth();
    m_heading->setVisible(shown != nullptr);
    m_prompt->setVisible(shown != nullptr);
    m_details->setVisible(shown != nullptr);
    if (shown) {
        m_prompt->setText(shown->prompt);
        m_prompt->setFont(promptFont(shown->language, m_widthBasis));
        m_prompt->setLayoutDirection(rightToLeft(shown->language) ? Qt::RightToLeft : Qt::LeftToRight);
        m_details->setRound(*shown);
        m_explanation->setRound(*shown);
    }
    // An explanation needs a resolved answer that equals the round's own; a round still open shows
    // none.
    const auto& resolved = m_controller->resolvedAnswer();
    const bool explained = shown && resolved && *resolved == shown->answer;
    m_explanation->setVisible(explained);
    // The settled round's explanation comes into view (below the fold on a small window).
    if (explained && !m_wasExplained)
        m_frame->bringIntoView(m_explanation);
    // Kept so that the view scrolls only when the explanation first appears. A later refresh, say
    // after a resize, leaves the player's scroll position alone, and the next open round resets
    // it.
    m_wasExplained = explained;
}

void VedorarGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a change in the usable width counts: shrinking from 300 to 280 stays at 320 and does
    // nothing. The refresh goes through the frame, whose signal then runs this screen's refresh
    // and renews the width basis.
    if (m_frame && std::abs(availableWidth() - m_widthBasis) > 0.5)
        m_frame->refresh();
}

void VedorarGamePlayScreen::advanceAfterTap()
{
    const VedorarRound* shown = round();
    const RoundGameController& c = *m_controller;
    // A tap on a round that is still open, or before any round is shown, does nothing.
    if (!shown || !c.roundResolved() || !c.resolvedAnswer() || *c.resolvedAnswer() != shown->answer)
        return;
    // The answer has already scheduled an advance. Left running, it could fire after this one and
    // skip a round.
    m_controller->cancelFeedback();
    m_controller->advance();
}

void VedorarGamePlayScreen::assist()
{
    // Uses the controller's generic round, which carries the presentation key that ties the help
    // to this showing of the word. Without a session or a round, nothing is reported.
    const RoundGameRound* shown = m_controller ? m_controller->round() : nullptr;
    if (GameSession* session = m_controller ? m_controller->session() : nullptr; session && shown)
        session->scoring().assistPresentation(shown->presentationKey());
}

void registerVedorarGame(GameScreens& screens)
{
    screens.add(QStringLiteral("vedorar"), gameScreen<VedorarGamePlayScreen>);
}

} // namespace zyv

#include "moc_vedorar_game_play_screen.cpp"
