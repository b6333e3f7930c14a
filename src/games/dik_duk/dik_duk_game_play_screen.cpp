/*
 * Runs a parsing game in which the learner works out a word's morphology one step at a time,
 * choosing among codes. buildLeg() flattens the words of a leg into one controller round per step,
 * and roundIndex() and stepIndex() map the controller's position back to a word and its step. A
 * pressed choice goes through answer() to the controller, whose capture hook calls captureFor()
 * for scoring and whose answered signal brings control back to answered(). refresh() redraws the
 * screen from the controller's state plus m_roundRevealed and m_timeUp, so code that changes
 * either flag has to be followed by a refresh.
 */
#include "games/dik_duk/dik_duk_game_play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "features/play/parse_steps/dik_duk_code_row.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "games/dik_duk/dik_duk_registration.h"
#include "games/dik_duk/dik_duk_summary.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kCouldNotBuild = QStringLiteral("DIK-DUK could not build progressive parse rounds from this Study Scope.");

// Study and play differ here only in the first two numbers of their settings. The frame is told
// never to reveal, because refresh() decides itself when the explanation shows.
RoundGamePolicy dikDukPolicy()
{
    RoundGamePolicy policy;
    policy.capture = RoundGamePolicy::Capture::firstTry;
    policy.guard = RoundGamePolicy::Guard::pendingAnswer;
    policy.reveal = RoundGamePolicy::Reveal::never;
    policy.study = {10, 2, 24, std::chrono::milliseconds(220)};
    policy.play = {45, 18, 24, std::chrono::milliseconds(220)};
    policy.couldNotBuildText = kCouldNotBuild;
    policy.playLegsContinue = true;
    policy.isRoundBuildError = &isRoundBuildErrorOf<DikDukRoundBuildException>;
    return policy;
}

QFont promptFont(BiblicalLanguage language, double width, QFont base)
{
    double size = OriginalLanguageGameTypography::promptFontSize(language, width);
    if (language == BiblicalLanguage::greek) {
        base.setFamilies({QStringLiteral("Noto Serif")});
        size *= 0.72;
    } else {
        // "SBL Hebrew" where the learner installed it; the packaged Hebrew face otherwise.
        base.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        size *= 1.08;
    }
    // Adding 0.5 before the cast rounds to the nearest pixel: a size of 40 becomes 28.8 and then
    // 29 for Greek, 43.2 and then 43 for Hebrew. The floor of 1 is there because QFont accepts
    // only pixel sizes above zero.
    base.setPixelSize(std::max(1, int(size + 0.5)));
    return base;
}

} // namespace

// ---- word focus switch ----

DikDukWordFocusControl::DikDukWordFocusControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dik-duk-word-focus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_toggle = new QCheckBox(this);
    m_toggle->setObjectName(QStringLiteral("dik-duk-word-focus-toggle"));
    row->addWidget(m_toggle);
    m_label = styledLabel(QStringLiteral("Focus Word"), GameTextStyle::bodyMedium, this);
    m_label->setTextFormat(Qt::PlainText);
    // setState() fetches this effect back to dim the label when focus is unavailable. The label
    // takes ownership of it.
    m_label->setGraphicsEffect(new QGraphicsOpacityEffect(m_label));
    row->addWidget(m_label, 1);
    // The switch reports a change; the screen decides whether it takes.
    connect(m_toggle, &QCheckBox::clicked, this, [this] { emit toggled(); });
}

// Draws the state the screen hands over; the control keeps no focus state of its own. A click has
// already flipped the box by the time toggled() goes out, so a refused change is undone when the
// screen's refresh() comes back through here with the old value.
void DikDukWordFocusControl::setState(bool focused, bool available, const QString& keyText,
                                      const QString& unavailableMessage)
{
    {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(focused);
    }
    m_toggle->setEnabled(available);
    // A focused word with key "G3056" reads "Focused: G3056"; a blank key falls back to the plain
    // label even while focus is on.
    m_label->setText(focused && !keyText.trimmed().isEmpty() ? QStringLiteral("Focused: ") + keyText
                                                             : QStringLiteral("Focus Word"));
    QFont f = m_label->font();
    f.setBold(focused);
    m_label->setFont(f);
    // The cast holds because the constructor installs an opacity effect on this label and nothing
    // in this class replaces it.
    static_cast<QGraphicsOpacityEffect*>(m_label->graphicsEffect())->setOpacity(available ? 1.0 : 0.48);
    const QString tip = available ? QStringLiteral("Temporarily practice forms for this Strong's entry")
                                  : unavailableMessage;
    m_toggle->setToolTip(tip);
    m_label->setToolTip(tip);
}

// ---- screen ----

// One leg: its rounds and, index for index with the skeleton's rounds, the step each one asks.
struct DikDukGamePlayScreen::Leg {
    DikDukLeg built;
    std::vector<std::pair<int, int>> steps;   // skeleton index -> round, step
    // Tells legs apart, since word indexes start again at 0 in each leg. Missed words and the
    // reference link are keyed by serial and word index together.
    int serial = 0;
};

DikDukGamePlayScreen::DikDukGamePlayScreen(const GameBuildArgs& args, DikDukScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_mode(args.mode), m_options(std::move(options)),
      m_legs(args.services, m_options.legs)
{
    setObjectName(QStringLiteral("dikDukGame"));
    RoundGameController::Hooks hooks;
    hooks.clock = m_options.clock;
    hooks.capture = m_options.capture;
    // The callbacks below are kept by the frame and by running coroutines, so they hold a guarded
    // pointer that turns null once the screen is destroyed.
    QPointer<DikDukGamePlayScreen> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, dikDukPolicy(),
        [self](RoundGameLegRequest request) { return buildLeg(self, std::move(request)); }, std::move(hooks));
    m_controller = &m_frame->controller();
    onScopeChanged(this, [this] {
        GamePauseScope* scope = GamePauseScope::of(this);
        if (scope == m_pauseScope)
            return;
        // Drop the old scope's signals before following the new one; otherwise a pause in a scope
        // this screen has left would still shift its timing.
        if (m_pauseScope)
            disconnect(m_pauseScope, nullptr, this, nullptr);
        m_pauseScope = scope;
        if (scope)
            connect(scope, &GamePauseScope::pausedChanged, this, &DikDukGamePlayScreen::pausedChanged);
    });

    m_focus = new DikDukWordFocusControl;
    m_frame->setStatusLeading(m_focus);
    connect(m_focus, &DikDukWordFocusControl::toggled, this, &DikDukGamePlayScreen::toggleWordFocus);

    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("dikDukPrompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    m_word = new QLabel(prompt);
    m_word->setObjectName(QStringLiteral("dik-duk-word"));
    m_word->setTextFormat(Qt::PlainText);
    m_word->setAlignment(Qt::AlignCenter);
    column->addWidget(m_word);
    auto* reference = new QHBoxLayout;
    reference->setSpacing(12);
    reference->addStretch(1);
    m_referenceSlot = new QVBoxLayout;
    m_referenceSlot->setContentsMargins(0, 0, 0, 0);
    reference->addLayout(m_referenceSlot);
    m_strongsLink = new AppButton(QString(), QStringLiteral("menu_book"), AppButton::Style::text, prompt);
    m_strongsLink->setObjectName(QStringLiteral("dik-duk-strongs-link"));
    reference->addWidget(m_strongsLink);
    reference->addStretch(1);
    column->addLayout(reference);
    connect(m_strongsLink, &QAbstractButton::clicked, this, [this] {
        const DikDukRound* shown = round();
        const auto key = shown ? strongsKeyForRound(*shown) : std::nullopt;
        if (!key || !m_controller->session())
            return;
        // The lookup is recorded as help with this word before the lexicon opens. It is filed
        // under the word's id, the same value buildLeg() gives each of the word's steps as their
        // presentation.
        m_controller->session()->scoring().assistPresentation(shown->id, QStringLiteral("overlay"));
        if (auto* navigator = Navigator::of(this))
            spawn(navigator->pushNamed(routes::lexicon, *key), "dik-duk lexicon");
    });
    m_codeRow = new DikDukMorphCodeRow(prompt);
    column->addWidget(m_codeRow);
    m_choose = styledLabel(QString(), GameTextStyle::titleMedium, prompt);
    m_choose->setObjectName(QStringLiteral("dik-duk-choose"));
    m_choose->setTextFormat(Qt::PlainText);
    m_choose->setAlignment(Qt::AlignCenter);
    column->addWidget(m_choose);
    m_frame->setPrompt(prompt);

    m_explanation = new QWidget;
    m_explanation->setObjectName(QStringLiteral("dikDukReveal"));
    auto* reveal = new QVBoxLayout(m_explanation);
    reveal->setContentsMargins(0, 0, 0, 0);
    reveal->setSpacing(8);
    m_summary = new DikDukMorphologySummary(m_explanation);
    reveal->addWidget(m_summary);
    auto* ready = styledLabel(QStringLiteral("Continue when ready"), GameTextStyle::bodyMedium, m_explanation);
    ready->setAlignment(Qt::AlignCenter);
    reveal->addWidget(ready);
    m_frame->setExplanation(m_explanation);

    m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_continue->setObjectName(QStringLiteral("dik-duk-continue"));
    m_frame->addControl(m_continue, Qt::AlignHCenter);
    // One button serves two stages: with the reveal up or time over it closes the reveal or ends
    // the game, otherwise it tries to leave the word just answered.
    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        if (m_roundRevealed || m_timeUp)
            handleRevealTap();
        else
            advance();
    });

    m_frame->setOriginalLanguageChoices(false);
    // The rounds carry only codes as choices, so the readable label is looked up here from the
    // step being asked. The code stays the value that is compared and answered.
    m_frame->setChoiceDecorator([self](int, AnswerChoice& choice) {
        const DikDukRound* shown = self ? self->round() : nullptr;
        if (!shown)
            return;
        const DikDukStep& step = shown->steps[size_t(self->stepIndex())];
        const QString code = choice.comparedValue();
        // Qt button text treats a single ampersand as a shortcut marker, so "A & B" has to be
        // passed as "A && B" to show as written.
        for (const DikDukChoice& c : step.choices)
            if (c.code == code)
                choice.label = QString(c.label).replace(QLatin1Char('&'), QStringLiteral("&&"));
        choice.value = code;
        // Presses are sent through answer() so that the time-up and reveal checks apply. A choice
        // that came without a handler is left without one.
        if (choice.onPressed)
            choice.onPressed = [self, code] {
                if (self)
                    self->answer(code);
            };
    });

    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &DikDukGamePlayScreen::tick);
    connect(m_frame, &RoundGameFrame::refreshed, this, &DikDukGamePlayScreen::refresh);
    connect(m_controller, &RoundGameController::answered, this, [this](bool correct, bool) { answered(correct); });
    // Starting comes last: the signals it can set off lead to refresh(), which uses the prompt,
    // the explanation, the Continue button and the clock created above.
    m_controller->start();
}

DikDukGamePlayScreen::~DikDukGamePlayScreen()
{
    m_clock->stop();
}

GameHookContext DikDukGamePlayScreen::context() const
{
    // The hooks need a non-const widget, while this method is also meant to be callable from const
    // code; the cast bridges the two.
    return GameHookContext{m_services, const_cast<DikDukGamePlayScreen*>(this)};
}

// Gives the leg behind the round on screen, or null while nothing is loaded. The cast back from
// the untyped payload relies on buildLeg() having stored a Leg there, so the two must change
// together.
std::shared_ptr<DikDukGamePlayScreen::Leg> DikDukGamePlayScreen::shownLeg() const
{
    const RoundGameLoadResult* loaded = m_controller->loaded();
    return loaded ? std::static_pointer_cast<Leg>(loaded->rounds.payload) : nullptr;
}

// The pointer reaches into the loaded leg without keeping it alive. Fetch it again after anything
// that may replace the leg, rather than storing it; the same goes for round().
const DikDukLeg* DikDukGamePlayScreen::leg() const
{
    const auto shown = shownLeg();
    return shown ? &shown->built : nullptr;
}

// Turns the controller's flat position into a word index. It gives 0 when nothing is loaded or the
// position is out of range, so 0 alone does not prove a word is shown; check round() for that.
int DikDukGamePlayScreen::roundIndex() const
{
    const auto shown = shownLeg();
    const int index = m_controller->roundIndex();
    return shown && index >= 0 && size_t(index) < shown->steps.size() ? shown->steps[size_t(index)].first : 0;
}

int DikDukGamePlayScreen::stepIndex() const
{
    const auto shown = shownLeg();
    const int index = m_controller->roundIndex();
    return shown && index >= 0 && size_t(index) < shown->steps.size() ? shown->steps[size_t(index)].second : 0;
}

const DikDukRound* DikDukGamePlayScreen::round() const
{
    const auto shown = shownLeg();
    if (!shown || !m_controller->round())
        return nullptr;
    const auto& rounds = shown->built.roundSet.rounds;
    const int index = roundIndex();
    return size_t(index) < rounds.size() ? &rounds[size_t(index)] : nullptr;
}

// Reads as word.step/words.steps, counted from 1: the third step of the second word, in a leg of
// 10 words where this word has 4 steps, gives "2.3/10.4".
QString DikDukGamePlayScreen::progressText() const
{
    const DikDukRound* shown = round();
    const DikDukLeg* built = leg();
    if (!shown || !built)
        return {};
    const int steps = int(shown->steps.size());
    return QStringLiteral("%1.%2/%3.%4")
        .arg(roundIndex() + 1)
        .arg(std::min(stepIndex() + 1, steps))
        .arg(built->roundSet.rounds.size())
        .arg(steps);
}

// Prefers the source word's own key and falls back to the round id. The result is empty when
// neither can be normalized, and then the lexicon link is hidden and focus is unavailable.
std::optional<QString> DikDukGamePlayScreen::strongsKeyForRound(const DikDukRound& round)
{
    if (round.sourceWord)
        if (auto key = normalizeVocabStrongsKey(round.sourceWord->strongsKey))
            return key;
    return normalizeVocabStrongsKey(round.id);
}

// Each character outside a-z and 0-9 becomes one dash, and runs are not merged: "Part of Speech"
// with code N gives "part-of-speech:N", while "A / B" gives "a---b:" before its code. The code
// itself keeps its case.
QString DikDukGamePlayScreen::unitIdFor(const DikDukStep& step)
{
    QString label = step.dimensionLabel.toLower();
    for (QChar& c : label)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            c = u'-';
    return label + u':' + step.correctCode;
}

bool DikDukGamePlayScreen::focusAvailableFor(const std::optional<QString>& key) const
{
    return m_mode == GamePlayMode::study && key && !key->trimmed().isEmpty();
}

// Static, with a guarded pointer, because the screen can be closed while the leg is still being
// built. The request is taken by value so its scope and exclusions live on in the coroutine across
// the wait.
QCoro::Task<RoundGameRounds> DikDukGamePlayScreen::buildLeg(QPointer<DikDukGamePlayScreen> self,
                                                            RoundGameLegRequest request)
{
    if (!self)
        throw StaleScoreSnapshot();
    QCoro::Task<DikDukLeg> building =
        self->m_legs.build(self->context(), self->m_wordFocusKey, request.scope, request.exclusions);
    DikDukLeg built = request.guard ? co_await request.guard->wait(std::move(building)) : co_await std::move(building);
    // Look at the screen again after the wait, before touching any member. Throwing drops a leg
    // whose screen has gone away in the meantime.
    if (!self || !isGameWidgetMounted(self))
        throw StaleScoreSnapshot();

    auto leg = std::make_shared<Leg>();
    leg->built = std::move(built);
    leg->serial = self->m_legs.legsBuilt();
    RoundGameRounds out;
    out.selectionSnapshot = leg->built.selectionSnapshot;
    const auto& rounds = leg->built.roundSet.rounds;
    // Two words with 3 and 2 steps become five controller rounds mapped to (0,0), (0,1), (0,2),
    // (1,0) and (1,1), so position 3 is the first step of the second word. Rounds and step pairs
    // must be appended together to keep their indexes equal.
    for (int r = 0; r < int(rounds.size()); ++r) {
        const DikDukRound& word = rounds[size_t(r)];
        for (int s = 0; s < int(word.steps.size()); ++s) {
            const DikDukStep& step = word.steps[size_t(s)];
            RoundGameRound skeleton;
            skeleton.id = word.id;
            skeleton.language = word.language;
            for (const DikDukChoice& choice : step.choices)
                skeleton.choices << choice.code;
            skeleton.correctText = step.correctCode;
            skeleton.presentation = word.id;
            skeleton.step = s;
            // A word counts as seen once its last step is answered.
            skeleton.seenWhenRight = s + 1 == int(word.steps.size());
            out.rounds.push_back(std::move(skeleton));
            leg->steps.emplace_back(r, s);
        }
    }
    // The capture hook holds the leg weakly so that it does not extend the leg's life; once the
    // leg is gone it yields no capture. The payload below is the owning reference.
    std::weak_ptr<Leg> weak = leg;
    out.capture = [self, weak](size_t index, const QString& choice, bool correct) -> std::optional<RoundGameCapture> {
        const auto shown = weak.lock();
        if (!self || !shown)
            return std::nullopt;
        return self->captureFor(*shown, index, choice, correct);
    };
    out.payload = leg;
    co_return out;
}

// Works in two parts: it stores the diagnosis of the first response to this question, then
// describes the answer for scoring. The index is the flat one, and an index beyond the leg or a
// missing session gives no capture.
std::optional<RoundGameCapture> DikDukGamePlayScreen::captureFor(const Leg& leg, size_t index, const QString& choice,
                                                                 bool correct)
{
    GameSession* session = m_controller->session();
    if (!session || index >= leg.steps.size())
        return std::nullopt;
    const auto [r, s] = leg.steps[index];
    const DikDukRound& word = leg.built.roundSet.rounds[size_t(r)];
    const DikDukStep& step = word.steps[size_t(s)];
    ScoringSessionBuffer& buffer = session->scoring();
    const QString questionKey = buffer.questionKey(word.id, s);

    // Only the first response to a question is kept, so a second try after a wrong choice finds
    // the key present and leaves the stored result and its timing unchanged.
    if (m_services.find<ScoringEvidenceService>() && !m_firstResponses.contains(questionKey)) {
        const DikDukMorphologyDiagnostic diagnostic =
            DikDukMorphologyDiagnostic::forStep(word, s, leg.built.formSource, leg.built.proposal.get());
        std::shared_ptr<const DikDukTaskAllocation> allocation =
            leg.built.support ? leg.built.support->allocationFor(word.id) : nullptr;
        // Without a ready allocation for this word, one is worked out from the diagnostics of all
        // its steps, not only the one being answered.
        if (!allocation) {
            std::vector<DikDukMorphologyDiagnostic> all;
            for (int j = 0; j < int(word.steps.size()); ++j)
                all.push_back(DikDukMorphologyDiagnostic::forStep(word, j, leg.built.formSource, leg.built.proposal.get()));
            allocation = std::make_shared<const DikDukTaskAllocation>(auditDikDukTaskAllocation(word, all));
        }
        // Collects what was allocated to the earlier steps of the same word, in step order: for
        // step 2 it looks at steps 0 and 1. A step without a stored response is passed over.
        std::vector<DikDukCapturedAllocation> prior;
        for (int j = 0; j < s; ++j) {
            const auto earlier = m_firstResponses.constFind(buffer.questionKey(word.id, j));
            if (earlier != m_firstResponses.constEnd())
                prior.push_back((*earlier)->allocation());
        }
        std::optional<ScoringTimingSample> timing;
        if (ScoringPromptTiming* t = buffer.existingTiming(questionKey))
            timing = t->finish();
        const ScoringSelectionSnapshot* snapshot = leg.built.selectionSnapshot ? &*leg.built.selectionSnapshot : nullptr;
        m_firstResponses.insert(questionKey, std::make_shared<const DikDukFirstResponse>(
                                                 diagnostic, step.isCorrect(choice), std::move(prior), questionKey,
                                                 choice, snapshot, s, leg.built.support.get(), allocation, timing));
    }

    // A weight is set only if the first response has no reasons listed against it and its feature
    // family is in the weight table. That is also what makes it valid to dereference the stored
    // response further down.
    std::optional<int> weight;
    const auto first = m_firstResponses.constFind(questionKey);
    if (first != m_firstResponses.constEnd() && (*first)->diagnostic().reasons.isEmpty()
        && (*first)->diagnostic().featureFamily) {
        const auto& weights = dikDukFeatureWeights();
        if (const auto w = weights.find(*(*first)->diagnostic().featureFamily); w != weights.end())
            weight = w->second;
    }

    RoundGameCapture c;
    c.prompt.choiceCount = int(step.choices.size());
    // The step number is part of the id, so two steps of one word count as different content.
    c.prompt.contentId = scoringOpaqueId(QStringLiteral("morphology-item"), json::array({jsonText(word.id), s}));
    c.prompt.correct = correct;
    c.prompt.skillId = QStringLiteral("morphology");
    c.prompt.language = word.language;
    c.prompt.promptText = word.promptText;
    c.prompt.taskKind = kTaskKind;
    c.prompt.unitId = unitIdFor(step);
    if (weight) {
        try {
            c.options.simpleMorphologyUnit =
                SimpleMorphologyScore::unit(word.promptText, *(*first)->diagnostic().featureFamily, *weight);
        } catch (const std::exception&) {
            // Not a valid simple question after all: the answer is evidence without a unit.
        }
    }
    c.options.word = word.sourceWord;
    return c;
}

void DikDukGamePlayScreen::answer(const QString& code)
{
    if (m_timeUp || m_roundRevealed)
        return;
    m_controller->answer(code);
}

// A right answer moves on by itself only within a word; after the last step the learner presses
// Continue. A wrong one marks the whole word as missed, under a key such as "3:1" for word index 1
// of leg 3, and is recorded at once.
void DikDukGamePlayScreen::answered(bool correct)
{
    const DikDukRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shown || !session)
        return;
    if (correct) {
        if (stepIndex() + 1 < int(shown->steps.size()))
            m_controller->scheduleAdvance(m_options.advanceDelay);
        return;
    }
    m_missedRounds.insert(QString::number(shownLeg()->serial) + u':' + QString::number(roundIndex()));
    recordDeckAssessment(context(), false, shown->language, shown->id, *session, LanguageSkill::morphology,
                         strongsKeyForRound(*shown).value_or(QString()));
}

bool DikDukGamePlayScreen::lastStepAnswered() const
{
    const DikDukRound* shown = round();
    return shown && m_controller->roundResolved() && stepIndex() + 1 >= int(shown->steps.size());
}

// Leaves an answered step. Within a word it passes straight to the controller; after the last step
// it first records the word's result. It does nothing while a reveal is up, since
// handleRevealTap() takes over then, nor while the next leg loads, which keeps repeated presses
// from recording a word again.
void DikDukGamePlayScreen::advance()
{
    const DikDukRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shown || !session || m_timeUp || m_roundRevealed || m_controller->loadingNextLeg()
        || m_controller->finished())
        return;
    if (!lastStepAnswered()) {
        if (m_controller->roundResolved())
            m_controller->advance();
        return;
    }
    // A word counts as known only if none of its steps was missed, even when every step was
    // finally answered right.
    const bool missed = m_missedRounds.contains(QString::number(shownLeg()->serial) + u':' + QString::number(roundIndex()));
    recordDeckAssessment(context(), !missed, shown->language, shown->id, *session, LanguageSkill::morphology,
                         strongsKeyForRound(*shown).value_or(QString()));
    // Study goes straight to the next word, whereas play stops to show the full morphology first.
    if (m_mode == GamePlayMode::study)
        completeRoundReveal();
    else
        showRoundReveal();
}

void DikDukGamePlayScreen::showRoundReveal()
{
    // The play clock keeps running while this reveal is shown, because tick() does not look at
    // this flag.
    m_roundRevealed = true;
    refresh();
}

void DikDukGamePlayScreen::handleRevealTap()
{
    if (!m_roundRevealed && !m_timeUp)
        return;
    if (m_timeUp)
        finish();
    else
        completeRoundReveal();
}

void DikDukGamePlayScreen::completeRoundReveal()
{
    if (!m_controller->loaded() || m_controller->finished())
        return;
    if (m_timeUp) {
        finish();
        return;
    }
    // Clear the flag before moving on: a refresh during the controller's advance would otherwise
    // draw the next word with its answers already shown.
    m_roundRevealed = false;
    // The controller moves to the next word's first step, or saves the leg and loads the next.
    m_controller->advance();
    refresh();
}

void DikDukGamePlayScreen::finish()
{
    if (!m_controller->loaded() || m_controller->finished())
        return;
    m_clock->stop();
    m_controller->finishNow();
}

void DikDukGamePlayScreen::toggleWordFocus()
{
    const DikDukRound* shown = round();
    // Changing focus replaces the leg, so it is refused while a leg is loading or an answer is
    // pending or being saved. The refresh puts the already flipped switch back to the real state.
    if (m_mode != GamePlayMode::study || !shown || m_controller->loadingNextLeg() || m_controller->savingAnswer()
        || m_controller->pendingAnswer()) {
        refresh();
        return;
    }
    // Switching on focuses the word now shown; switching off clears the key. The key must be
    // settled before the next leg is requested, because buildLeg() reads it when it starts.
    if (!m_wordFocusKey) {
        const auto key = strongsKeyForRound(*shown);
        if (!focusAvailableFor(key)) {
            refresh();
            return;
        }
        m_wordFocusKey = key;
    } else {
        m_wordFocusKey.reset();
    }
    // The shown leg is saved and the next one is built for the new focus.
    m_controller->startNextStudyLeg();
    refresh();
}

void DikDukGamePlayScreen::pausedChanged(bool paused)
{
    if (paused) {
        m_pausedFor.start();
        return;
    }
    // A resume without a recorded pause is ignored, for instance when this screen joined the scope
    // after the pause had begun.
    if (!m_pausedFor.isValid())
        return;
    const std::chrono::milliseconds spent(m_pausedFor.elapsed());
    m_pausedFor.invalidate();
    // The speed bonus times the shown prompt only, and the result's time is the time played.
    m_controller->delayRoundStart(spent);
    // The session takes microseconds, so a pause of 1500 ms is excluded as 1,500,000.
    if (GameSession* session = m_controller->session())
        session->excludeStudyTime(std::chrono::duration_cast<std::chrono::microseconds>(spent));
}

void DikDukGamePlayScreen::startClock()
{
    m_clock->stop();
    m_secondsLeft = kClockSeconds;
    // With manual ticks the timer stays off and the countdown moves only when tick() is called
    // directly.
    if (!m_options.manualTicks)
        m_clock->start(int(m_options.second.count()));
}

void DikDukGamePlayScreen::tick()
{
    if (!isGameWidgetMounted(this) || m_controller->finished()) {
        m_clock->stop();
        return;
    }
    // Paused time is not play time; saving and loading time is.
    if (GamePauseScope::isPaused(this) || m_timeUp)
        return;
    // The last second ends in expire() instead of counting down to 0 here: from 2 left, one tick
    // shows 1s and the next one ends play.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        refreshStatus();
        return;
    }
    m_clock->stop();
    expire();
}

void DikDukGamePlayScreen::expire()
{
    if (m_controller->finished() || m_timeUp)
        return;
    m_secondsLeft = 0;
    // Both flags are set before answers are closed, so a refresh set off by closing them already
    // draws the final reveal. Nothing here clears m_timeUp again; from now on the button reads
    // Finish and leads to finish().
    m_timeUp = true;
    m_roundRevealed = true;
    m_controller->closeAnswers();
    refresh();
}

void DikDukGamePlayScreen::refreshStatus()
{
    if (!m_controller->session())
        return;
    // Start from the bar's current values and change only the progress and the timer, so that what
    // the frame put there is kept.
    GameStatusBar::Values values = m_frame->statusBar()->values();
    values.progress = progressText();
    values.timer = m_mode == GamePlayMode::play ? std::optional(QString::number(m_secondsLeft) + u's') : std::nullopt;
    m_frame->statusBar()->setValues(values);
}

// Safe to call repeatedly: it derives the view from current state and leaves the screen as it is
// without a session or a round, or once the game is finished.
void DikDukGamePlayScreen::refresh()
{
    const GameSession* session = m_controller->session();
    const DikDukRound* shown = round();
    if (!session || !shown || m_controller->finished())
        return;
    // Each leg of play starts the clock afresh, unless time is up already.
    if (m_mode == GamePlayMode::play && session->sessionId() != m_clockSession) {
        // Remembering the session id makes later refreshes within the same leg skip this block;
        // without it each redraw would reset the countdown.
        m_clockSession = session->sessionId();
        if (!m_timeUp)
            startClock();
    }
    refreshPrompt(*shown);
    refreshStatus();

    const auto key = strongsKeyForRound(*shown);
    // The label gets the focused key if there is one, otherwise the shown word's, but whether the
    // switch is enabled depends on the shown word's key alone.
    m_focus->setState(m_wordFocusKey.has_value(), focusAvailableFor(key), m_wordFocusKey.value_or(key.value_or(QString())),
                      m_mode == GamePlayMode::study ? QStringLiteral("No Strong\u2019s key available")
                                                    : QStringLiteral("Study mode only"));

    const bool reveal = m_roundRevealed || m_timeUp;
    const bool loadingNext = m_controller->loadingNextLeg();
    m_frame->setChoicesVisible(!reveal);
    m_choose->setVisible(!reveal);
    m_explanation->setVisible(reveal);
    if (reveal)
        m_summary->setSummary(m_timeUp ? QStringLiteral("Time. Morphology:") : QStringLiteral("Morphology:"),
                              shown->morphologyCode, shown->tooltipText);
    // Continue appears once there is something to leave: a reveal, or a word whose last step is
    // resolved. Between the steps of a word it stays hidden, as the controller advances after a
    // delay.
    const bool showContinue = reveal || lastStepAnswered();
    m_continue->setText(m_timeUp ? QStringLiteral("Finish") : QStringLiteral("Continue"));
    m_continue->setVisible(showContinue);
    m_continue->setEnabled(!loadingNext);
    if (showContinue)
        m_frame->bringIntoView(m_continue);
}

void DikDukGamePlayScreen::refreshPrompt(const DikDukRound& shown)
{
    // Before the body has been laid out its width may be 0, so 900 stands in to give a usable font
    // size.
    const double width = m_frame->body() && m_frame->body()->width() > 0 ? m_frame->body()->width() : 900;
    m_word->setFont(promptFont(shown.language, width, m_word->font()));
    m_word->setLayoutDirection(shown.language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft);
    m_word->setText(shown.promptText);

    const QString shownKey = QString::number(shownLeg()->serial) + u':' + QString::number(roundIndex());
    // The link is rebuilt only when the word changes, not at every step or redraw. The old one
    // leaves the layout at once but is deleted later, in case this runs from one of its own
    // events.
    if (m_referenceFor != shownKey) {
        m_referenceFor = shownKey;
        if (m_reference) {
            m_referenceSlot->removeWidget(m_reference);
            m_reference->deleteLater();
        }
        VerseReferenceLinkTarget target;
        target.word = shown.sourceWord;
        QPointer<DikDukGamePlayScreen> self(this);
        const QString presentation = shown.id;
        target.onStudyStarted = [self, presentation] {
            if (self && self->m_controller->session())
                self->m_controller->session()->scoring().assistPresentation(presentation);
        };
        m_reference = verseReferenceLink(m_word->parentWidget(), shown.referenceLabel,
                                         gameTextFont(font(), GameTextStyle::bodyLarge), std::move(target));
        // Polished before it is laid out: the style may change its font, and with it its width.
        m_reference->ensurePolished();
        // A round without a reference gets an empty placeholder, which has no size of its own.
        m_reference->setMinimumWidth(std::max(0, m_reference->sizeHint().width()));
        m_referenceSlot->addWidget(m_reference);
    }
    const auto key = strongsKeyForRound(shown);
    m_strongsLink->setText(key.value_or(QString()));
    m_strongsLink->setVisible(key.has_value());

    const bool revealAll = m_roundRevealed || m_timeUp;
    // The code row gets an answer to fill in only after the step is resolved; until then it learns
    // just whether a wrong choice has been made.
    const std::optional<QString> revealed =
        m_controller->roundResolved() ? m_controller->resolvedAnswer() : std::optional<QString>();
    m_codeRow->setState(shown, stepIndex(), revealed, !m_controller->wrongAnswers().isEmpty(), revealAll);
    const DikDukStep& step = shown.steps[size_t(stepIndex())];
    m_choose->setText(QStringLiteral("Choose: ") + step.dimensionLabel);
}

void registerDikDukGame(GameScreens& screens)
{
    // The id must match the game's entry in the table for this screen to open for it.
    screens.add(QStringLiteral("dik-duk"), gameScreen<DikDukGamePlayScreen>);
}

} // namespace zyv

#include "moc_dik_duk_game_play_screen.cpp"
