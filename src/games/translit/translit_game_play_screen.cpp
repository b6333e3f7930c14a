/*
 * Shows a phrase with a missing word, its sound as a hint and four forms to pick from, and loads
 * the rounds behind it. buildTranslitLeg reads the pool and its verses and packs the rounds with
 * their scoring facts, and the round frame and controller run the play. Each refreshed signal
 * leads to refresh, which sets the phrase, the verse link and the cue lines, while decorate styles
 * the answer buttons. onAnswered hides the instruction after the first correct pick and schedules
 * the next round once the current one is resolved.
 */
#include "games/translit/translit_game_play_screen.h"
#include "platform/records/text_presence.h"

#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/translit/translit_registration.h"
#include "ui/service_container.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kTaskKind = QStringLiteral("translit.cued-word-recognition");
// Much larger than the ten planned rounds, because every form in the pool can also serve as a
// distractor.
constexpr int kPoolSize = 240;
constexpr int kPlannedRounds = 10;
constexpr int kFadeMs = 180;

// Takes the font by value and sets both size and weight, so a caller that names no weight gets
// normal even from a bold base.
QFont sizedFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Gathers what scoring needs to know about one pick. The skill, unit and task kind are the same
// for right and wrong picks; only the correct flag differs.
RoundGameCapture captureOf(const TranslitRound& round, bool correct)
{
    RoundGameCapture c;
    c.prompt.choiceCount = int(round.choices.size());
    c.prompt.contentId = round.contentId();
    c.prompt.correct = correct;
    c.prompt.skillId = QStringLiteral("reading");
    c.prompt.language = round.language;
    c.prompt.promptText = round.answer;
    c.prompt.taskKind = kTaskKind;
    c.prompt.unitId = round.unitId();
    c.options.additionalContentIds = round.additionalContentIds();
    c.options.deckTarget = round.lexicalKey();
    // Only the target is a required word; its neighbours travel as additional content ids.
    c.options.requiredWordIds = QStringList{QString::number(round.sourceWord.wordId)};
    return c;
}

// The parameters are taken by value, so the guarded screen pointer and the request stay with the
// coroutine while it is suspended.
QCoro::Task<RoundGameRounds> buildTranslitLeg(ServiceContainer* services, QPointer<QWidget> screen,
                                              RoundGameLegRequest request)
{
    const StudyScopePoolBuilder pools = services->get<StudyScopePoolBuilder>();
    StudyScopeChanges contextForms;
    contextForms.formSource = StudyFormSource::context;
    const StudyScope scope = request.scope.copyWith(contextForms);
    const StudyScopePoolResult pool = co_await pools.contextFormPool(scope, kPoolSize);
    // Stops before the verses are read and passes on the pool's own message in the exception type
    // the policy recognises.
    if (const auto tooSmall = pool.recoveryMessage())
        throw TranslitRoundBuildException(*tooSmall);
    // One corpus job for every verse of the pool.
    const VerseWordsByReference verses =
        co_await pools.dependencies().repository->verseWordsForReferences(TranslitRoundSet::versesOf(pool));

    ScoringSelectionSnapshot::CaptureOptions options;
    options.excludedIds = request.exclusions;
    auto snapshot = ScoringSelectionSnapshot::capture(scope, pool, options);
    // The screen may have closed during the two awaits. Nothing below suspends again, so one check
    // is enough before the screen is used.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();

    RoundGameLegParts<TranslitRound> parts;
    parts.roundsPerLeg = kPlannedRounds;
    parts.skill = LanguageSkill::reading;
    // Capturing by reference works because buildRoundGameLeg is called directly from this body,
    // while pool, request and verses are still alive.
    parts.build = [&](int count) { return TranslitRoundSet::fromPool(pool, request.exclusions, count, verses).rounds; };
    parts.deckKey = [](const TranslitRound& round) { return round.lexicalKey(); };
    parts.skeleton = [](const TranslitRound& round) {
        RoundGameRound r;
        r.id = round.id;
        r.language = round.language;
        r.choices = round.choices;
        r.correctText = round.answer;
        return r;
    };
    parts.capture = captureOf;
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{*services, screen}, request.scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

} // namespace

// One line of text that fades in and out through an opacity effect. A transparent widget keeps its
// place in the layout, so showing or hiding a line does not move its neighbours.
TranslitCueLine::TranslitCueLine(Fit fit, const QFont& font, QWidget* parent) : QWidget(parent), m_fit(fit), m_font(font)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(font);
    m_label->setWordWrap(fit == Fit::wrap);
    m_label->setMinimumWidth(1);
    // The label's own text width is ignored, so a long text cannot widen the line; fit adapts the
    // text to the width instead.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label);
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);
    m_fade = new QPropertyAnimation(m_effect, "opacity", this);
    m_fade->setDuration(kFadeMs);
}

void TranslitCueLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    fit();
}

void TranslitCueLine::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_fade->stop();
    // Starts from the present opacity, so a change of mind halfway does not jump: a line at 0.4
    // that is hidden again fades from 0.4 to 0.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
}

double TranslitCueLine::opacity() const
{
    return m_effect->opacity();
}

void TranslitCueLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit();
}

// Fits the whole stored text to the present width, on each new text and each resize. Working from
// m_text and m_font, not from what the label shows, lets an elided or shrunk line grow back when
// there is room.
void TranslitCueLine::fit()
{
    const int width = std::max(1, this->width());
    if (m_fit == Fit::elide) {
        m_label->setText(QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width));
        return;
    }
    if (m_fit == Fit::shrink) {
        // One line: the font steps down until the text fits, never below 8 pixels.
        QFont font = m_font;
        // pixelSize is -1 for a font sized in points, so the resolved size is asked for then.
        // Starting at 28, each pass sets one pixel less, and the last possible pass, at 9, sets 8;
        // text still too wide at 8 stays at that size.
        const int start = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize());
        for (int px = start; px > 8 && QFontMetrics(font).horizontalAdvance(m_text) > width; --px)
            font.setPixelSize(px - 1);
        m_label->setFont(font);
    }
    m_label->setText(m_text);
}

// The panel's height is fixed, with stretches above and below the lines, so changes in the cues
// leave the widgets around it in place.
TranslitCuePanel::TranslitCuePanel(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    // The small title (14 pixels) at twice its size, the small body, the large label.
    m_hint = new TranslitCueLine(TranslitCueLine::Fit::shrink, sizedFont(font(), 28, QFont::Medium), this);
    m_hint->setObjectName(QStringLiteral("translitHint"));
    m_gloss = new TranslitCueLine(TranslitCueLine::Fit::elide, sizedFont(font(), 12), this);
    m_gloss->setObjectName(QStringLiteral("translitGloss"));
    m_instruction = new TranslitCueLine(TranslitCueLine::Fit::wrap, gameTextFont(font(), GameTextStyle::labelLarge), this);
    m_instruction->setObjectName(QStringLiteral("translitInstruction"));
    m_instruction->setText(QStringLiteral("Choose the missing word"));
    layout->addWidget(m_hint);
    layout->addWidget(m_gloss);
    layout->addWidget(m_instruction);
    layout->addStretch(1);
}

// Passes each line its text and its visibility separately. setShown ignores an unchanged state, so
// repeated refreshes do not restart a fade.
void TranslitCuePanel::setCues(bool hintShown, const QString& transliteration, bool glossShown, const QString& gloss,
                               bool instructionShown)
{
    m_hint->setText(QStringLiteral("Hint: ") + transliteration);
    m_hint->setShown(hintShown);
    // The last gloss stays while it fades out.
    if (glossShown)
        m_gloss->setText(QStringLiteral("Gloss: ") + gloss);
    m_gloss->setShown(glossShown);
    m_instruction->setShown(instructionShown);
}

RoundGamePolicy TranslitGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::busy;
    p.reveal = RoundGamePolicy::Reveal::afterWrong;
    // A round has four choices, so a third wrong pick leaves only the answer.
    p.revealAfterWrong = 3;
    p.study = {14, 3, 32, std::chrono::milliseconds(220)};
    p.play = {75, 22, 32, std::chrono::milliseconds(220)};
    p.order = RoundGamePolicy::Order::roundsFirst;
    // The same wording as kBuildFailure in translit_game.cpp; change the two together.
    p.couldNotBuildText = QStringLiteral(
        "TRANSLIT needs short verse contexts with transliterated target words. Broaden Study Scope and try again.");
    p.isRoundBuildError = isRoundBuildErrorOf<TranslitRoundBuildException>;
    return p;
}

TranslitGamePlayScreen::TranslitGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent)
{
    ServiceContainer* services = &args.services;
    // The loader may resume after the screen is gone, so it holds a guarded pointer that turns
    // null instead of a bare this.
    QPointer<QWidget> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, policy(),
        [services, self](RoundGameLegRequest request) { return buildTranslitLeg(services, self, std::move(request)); });
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    m_phrase = new QLabel(prompt);
    m_phrase->setObjectName(QStringLiteral("translitPhrase"));
    m_phrase->setTextFormat(Qt::PlainText);
    m_phrase->setWordWrap(true);
    m_phrase->setAlignment(Qt::AlignCenter);
    column->addWidget(m_phrase);
    m_linkHolder = new QWidget(prompt);
    auto* linkLayout = new QVBoxLayout(m_linkHolder);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_linkHolder);
    m_cues = new TranslitCuePanel(prompt);
    column->addWidget(m_cues);
    m_frame->setPrompt(prompt);
    m_frame->setChoiceDecorator([this](int index, AnswerChoice& choice) { decorate(index, choice); });

    connect(m_controller, &RoundGameController::answered, this, &TranslitGamePlayScreen::onAnswered);
    connect(m_frame, &RoundGameFrame::refreshed, this, &TranslitGamePlayScreen::refresh);
    // Started last, so that the phrase, link holder and cue panel exist and the signals are
    // connected when the first round arrives.
    m_controller->start();
}

TranslitGamePlayScreen::~TranslitGamePlayScreen()
{
    // This body runs before QWidget deletes its children, so the controller can still be reached
    // to cancel feedback that is under way.
    if (m_controller)
        m_controller->cancelFeedback();
}

RoundGameController& TranslitGamePlayScreen::controller() const
{
    return m_frame->controller();
}

// Null until a round is loaded; refresh, decorate and resizeEvent all return early or do nothing
// in that case.
const TranslitRound* TranslitGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<TranslitRound>() : nullptr;
}

// Depends on the screen's width, as do the phrase and choice sizes derived from it.
double TranslitGamePlayScreen::promptFontSize(BiblicalLanguage language) const
{
    return OriginalLanguageGameTypography::promptFontSize(language, width());
}

QFont TranslitGamePlayScreen::phraseFont(BiblicalLanguage language) const
{
    QFont f = RoundGameFrame::choiceFont(language, font());
    // A prompt size of 40 gives 24.8, rounded to 25 pixels; the choices take 0.42 of it, which is
    // 17.
    f.setPixelSize(qRound(0.62 * promptFontSize(language)));
    return f;
}

// Adjusts one answer button for the shown round. Unless the pick was wrong it gets only the
// original script's font and direction; an index outside the choices is left untouched.
void TranslitGamePlayScreen::decorate(int index, AnswerChoice& choice) const
{
    const TranslitRound* shown = round();
    if (!shown || index < 0 || index >= shown->choices.size())
        return;
    const QString& text = shown->choices[index];
    QFont original = RoundGameFrame::choiceFont(shown->language, font());
    original.setPixelSize(qRound(0.42 * promptFontSize(shown->language)));
    const Qt::LayoutDirection direction = RoundGameFrame::choiceDirection(shown->language);
    if (!choice.isWrong()) {
        choice.labelFont = original;
        choice.labelDirection = direction;
        return;
    }
    // A wrong pick shows its sound; the form stays behind it, unseen, so the button keeps its size.
    choice.label = shown->cueFor(text);
    // The value stays the written form although the label now shows its sound, so the button still
    // stands for the same choice.
    choice.value = text;
    // The sound is a transliteration, so the original script's font is dropped and the text runs
    // left to right.
    choice.labelFont.reset();
    choice.labelDirection = Qt::LeftToRight;
    choice.sizingLabel = text;
    choice.sizingFont = original;
    choice.sizingDirection = direction;
}

void TranslitGamePlayScreen::showReference(const TranslitRound& shown)
{
    // Rounds of the same id carry the same reference and word.
    if (m_link && m_linkRound == shown.id)
        return;
    // Deleting a null link is harmless, so the first round needs no special case.
    delete m_link;
    m_linkRound = shown.id;
    VerseReferenceLinkTarget target;
    target.word = shown.sourceWord;
    // The callback runs later, on a click, when the controller may be gone and shown may no longer
    // be valid. It therefore holds a guarded pointer and its own copy of the id.
    QPointer<RoundGameController> controller = m_controller;
    const QString presentation = shown.id;
    target.onStudyStarted = [controller, presentation] {
        // Reading the verse helps with the answer: the prompt counts as assisted.
        if (controller && controller->session())
            controller->session()->scoring().assistPresentation(presentation);
    };
    m_link = verseReferenceLink(m_linkHolder, shown.reference, sizedFont(font(), 12), target);
    m_link->setObjectName(QStringLiteral("translitReference"));
    m_linkHolder->layout()->addWidget(m_link);
}

void TranslitGamePlayScreen::refresh()
{
    const TranslitRound* shown = round();
    if (!shown)
        return;
    // The hint shows from the end of the first load on.
    m_hintVisible = true;
    const RoundGameController& c = controller();
    // Once there is a resolved answer, the full phrase replaces the blanked one and the gloss may
    // appear.
    const bool settled = c.resolvedAnswer().has_value();
    m_phrase->setText(settled ? shown->phrase : shown->blankedPhrase);
    m_phrase->setFont(phraseFont(shown->language));
    m_phrase->setLayoutDirection(RoundGameFrame::choiceDirection(shown->language));
    showReference(*shown);
    // The gloss is shown only for a settled round that has one; an absent gloss passes as an empty
    // string with its line hidden.
    m_cues->setCues(m_hintVisible, shown->transliteration, settled && hasText(shown->gloss),
                    shown->gloss.value_or(QString()), !m_instructionHidden);
}

void TranslitGamePlayScreen::onAnswered(bool correct, bool resolved)
{
    // The flag is not set back in this code, so the instruction stays hidden for later rounds too.
    // refresh is called at once to start the fade.
    if (correct && !m_instructionHidden) {
        m_instructionHidden = true;
        refresh();
    }
    // A wrong pick that leaves the round open schedules nothing, so the player can try again.
    if (resolved)
        controller().scheduleAdvance(std::chrono::milliseconds(kAdvanceMs));
}

void TranslitGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Font sizes follow the width, so the frame is refreshed once there is a round to lay out.
    if (round())
        m_frame->refresh();
}

void registerTranslitGame(GameScreens& screens)
{
    screens.add(QStringLiteral("translit"), gameScreen<TranslitGamePlayScreen>);
}

} // namespace zyv

#include "moc_translit_game_play_screen.cpp"
