/*
 * Plays one verse word by word: the learner parses a word step by step, then picks its meaning,
 * and the strip of chips fills with the meanings found. The constructor starts the load, which
 * builds the verse and its session; `install` takes them over, and from then on the word index,
 * phase and step index say what is asked. `answer` scores a choice and, if it is right, locks the
 * step until a timer calls `advance`, which moves on to the next step, meaning, word or end.
 * `refresh` derives the widgets from those fields. Play mode ends with the English text and the
 * outro, while study mode loads a further verse and carries the score over. Coroutines and delayed
 * callbacks hold the screen through a QPointer, because it may be gone when they resume.
 */
#include "games/vov_aded/vov_aded_game_play_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/parse_steps/dik_duk_code_row.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/rounds/verse_passage.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/vov_aded/vov_aded_registration.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/scroll_into_view.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

const QString kGameId = QStringLiteral("vov-aded");

bool readsRightToLeft(BiblicalLanguage language)
{
    // Hebrew and Aramaic both run right to left.
    return language != BiblicalLanguage::greek;
}

QFont originalFont(QFont base, BiblicalLanguage language, double size)
{
    if (language == BiblicalLanguage::greek)
        base.setFamilies({QStringLiteral("Noto Serif")});
    else
        // "SBL Hebrew" where the learner installed it; the packaged Hebrew face otherwise.
        base.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // Qt refuses a pixel size of zero or less, so a tiny result is raised to 1; 13.6 becomes 14.
    base.setPixelSize(std::max(1, int(std::lround(size))));
    return base;
}

// The current word: the medium display size scaled down, Greek more than Hebrew.
QFont promptStyle(const QFont& base, BiblicalLanguage language, double width)
{
    // A base size of 100 gives 58 pixels for Greek and 78 for Hebrew or Aramaic.
    const double factor = language == BiblicalLanguage::greek ? 0.58 : 0.78;
    return originalFont(base, language, OriginalLanguageGameTypography::promptFontSize(language, width) * factor);
}

// The words of the strip: the medium title size, Hebrew and Aramaic larger.
QFont wordStyle(const QFont& base, BiblicalLanguage language)
{
    const QFont title = gameTextFont(base, GameTextStyle::titleMedium);
    // A font sized in points reports a pixel size of -1, and 16 then takes its place. From 16,
    // Greek words get 24 pixels and Hebrew ones 36.
    const double size = title.pixelSize() > 0 ? title.pixelSize() : 16.0;
    return originalFont(title, language, size * (language == BiblicalLanguage::greek ? 1.5 : 2.25));
}

QString questionSource(const VerseWord& word, LanguageSkill skill)
{
    // The skill is part of the source, so the parse and the meaning of one word are recorded as
    // two different questions.
    return QStringLiteral("word:") + QString::number(word.wordId) + u':' + toWireId(skill);
}

} // namespace

// ---- verse strip chip ----

VovAdedWordChip::VovAdedWordChip(QString text, QFont font, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font))
{
    // The text is painted by hand, so a screen reader learns it only from this name.
    setAccessibleName(m_text);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMs);
    // The animation changes no field of the chip; it only asks for repaints, and `paintEvent`
    // reads the current value.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void VovAdedWordChip::setState(State state, const QString& gloss)
{
    // `refresh` sends the state of all chips again and again; without this return an unchanged
    // chip would repaint needlessly.
    if (state == m_state && gloss == m_gloss)
        return;
    // Has to be worked out before `m_gloss` is overwritten below.
    const bool resized = gloss != m_gloss;
    if (state != m_state) {
        // The fade starts from the state being left. A change in mid-fade starts over from that
        // state's full colours, not from the mixture on screen.
        m_previous = m_state;
        m_fade->stop();
        m_fade->start();
    }
    m_state = state;
    m_gloss = gloss;
    // The size hint depends on the gloss and not on the state, so only a new gloss makes the strip
    // lay itself out again.
    if (resized)
        updateGeometry();
    update();
}

QSize VovAdedWordChip::sizeHint() const
{
    // Fractional advances rounded up, with a pixel to spare: pointed Hebrew is not cut short.
    const QFontMetricsF word(m_font);
    const QFontMetricsF label(gameTextFont(font(), GameTextStyle::bodyMedium));
    double width = word.horizontalAdvance(m_text);
    double height = word.height();
    if (!m_gloss.isEmpty()) {
        width = std::max(width, label.horizontalAdvance(m_gloss));
        height += label.height() + 2;
    }
    // The 22 and 12 are the paddings of `paintEvent`, 11 on each side and 6 above and below, and
    // the 2 added above is its gap between the lines. These numbers must change together. The text
    // counts for at most 320 pixels, so a chip asks for no more than 342.
    return {int(std::ceil(std::min(width, 320.0))) + 22, int(std::ceil(height)) + 12};
}

// The fill and text colours of a chip state.
std::pair<QColor, QColor> VovAdedWordChip::colours(State state)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    // These first values are those of a pending word; the other two states replace them.
    QColor fill = scheme.surfaceContainerHighest;
    QColor ink = scheme.onSurface;
    double opacity = 0.55;
    if (state == State::current) {
        fill = scheme.primaryContainer;
        ink = scheme.onPrimaryContainer;
        opacity = 1.0;
    } else if (state == State::done) {
        fill = scheme.tertiaryContainer;
        ink = scheme.onTertiaryContainer;
        opacity = 0.7;
    }
    // Only the fill is see-through; the text keeps its full strength.
    fill.setAlphaF(float(opacity));
    return {fill, ink};
}

void VovAdedWordChip::paintEvent(QPaintEvent*)
{
    auto [fill, ink] = colours(m_state);
    if (m_fade->state() == QAbstractAnimation::Running) {
        // At 0 the chip has the old colours and at 1 the new ones. Alpha is mixed too, so halfway
        // from pending to current the fill's opacity is 0.775.
        const double t = m_fade->currentValue().toDouble();
        const auto [from, fromInk] = colours(m_previous);
        const auto mix = [t](const QColor& a, const QColor& b) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                    float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
        };
        fill = mix(from, fill);
        ink = mix(fromInk, ink);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the smoothed edge inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, fill);
    p.setPen(ink);
    const QFontMetrics word(m_font);
    const QRect inner = rect().adjusted(11, 6, -11, -6);
    p.setFont(m_font);
    // Vowel points and accents can reach outside the line's box, so the word is drawn without
    // clipping.
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), word.height()), Qt::AlignCenter | Qt::TextDontClip,
               m_text);
    if (!m_gloss.isEmpty()) {
        const QFont small = gameTextFont(font(), GameTextStyle::bodyMedium);
        const QFontMetrics label(small);
        p.setFont(small);
        // A chip in a right-to-left strip inherits that direction, while the gloss is to be read
        // left to right.
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(QRect(inner.left(), inner.top() + word.height() + 2, inner.width(), label.height()),
                   Qt::AlignCenter, label.elidedText(m_gloss, Qt::ElideRight, inner.width()));
    }
}

// ---- choice button ----

VovAdedChoiceButton::VovAdedChoiceButton(DikDukChoice choice, QWidget* parent)
    : QAbstractButton(parent), m_choice(std::move(choice))
{
    setText(m_choice.label);
    setAccessibleName(m_choice.label);
    setCursor(Qt::PointingHandCursor);
    // `sizeHint` and `paintEvent` both measure with this font, so it is set once here.
    setFont(gameTextFont(font(), GameTextStyle::labelLarge));
}

void VovAdedChoiceButton::setMark(Mark mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    update();
}

QSize VovAdedChoiceButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double text = std::min(metrics.horizontalAdvance(m_choice.label), 360.0);
    // The text is 42 pixels narrower than the hinted width, while `paintEvent` shortens labels
    // only beyond the width less 38. The 4 pixels between them keep rounding from eliding a label
    // that fits. The height does not go below 44.
    return {int(std::ceil(text)) + 42, std::max(44, int(std::ceil(metrics.height())) + 20)};
}

void VovAdedChoiceButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor fill = scheme.secondaryContainer;
    QColor ink = scheme.onSecondaryContainer;
    if (m_mark == Mark::selected) {
        fill = scheme.tertiaryContainer;
        ink = scheme.onTertiaryContainer;
    } else if (m_mark == Mark::wrong) {
        fill = scheme.errorContainer;
        ink = scheme.onErrorContainer;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    p.fillPath(path, fill);
    // Hovering and pressing lay a thin veil of the text colour over the fill. A disabled button
    // gets none, so it does not look as if it could be clicked.
    if (isEnabled() && (isDown() || underMouse())) {
        QColor shade = ink;
        shade.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, shade);
    }
    p.setPen(ink);
    p.setFont(font());
    const QFontMetrics metrics(font());
    p.drawText(rect().adjusted(20, 0, -20, 0), Qt::AlignCenter,
               metrics.elidedText(m_choice.label, Qt::ElideRight, width() - 38));
}

// ---- screen ----

VovAdedGamePlayScreen::VovAdedGamePlayScreen(const GameBuildArgs& args, VovAdedScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(options), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("vovAdedGamePlayScreen"));
    m_clock = new QTimer(this);
    m_clock->setInterval(int(m_options.second.count()));
    connect(m_clock, &QTimer::timeout, this, &VovAdedGamePlayScreen::tick);
    // A QCoro task runs at once up to its first wait, so the load is started last, when the clock
    // and the frame exist.
    spawn(runFirstLoad(this), "vov-aded load");
}

VovAdedGamePlayScreen::~VovAdedGamePlayScreen()
{
    // Keeps a pending feedback timer from outliving the screen.
    stopTimers();
}

GameSession* VovAdedGamePlayScreen::session() const
{
    // Null until the first load has been installed.
    return m_result ? m_result->session.get() : nullptr;
}

bool VovAdedGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

GameHookContext VovAdedGamePlayScreen::context()
{
    return GameHookContext{m_services, this};
}

QString VovAdedGamePlayScreen::startFailure() const
{
    return m_frame.startFailure();
}

QCoro::Task<std::shared_ptr<VovAdedLoadResult>> VovAdedGamePlayScreen::load(QPointer<VovAdedGamePlayScreen> self)
{
    // What is needed after the first wait is taken from the screen now, because `self` may be null
    // by then.
    ServiceContainer& services = self->m_services;
    const GameMetadata metadata = self->m_metadata;
    const GameLoadGuard guard(self.data(), scoreSnapshotGuardOptions(services));
    // The scope is read once, so the cursor key, the verse and the session agree even if the
    // learner's choice changes during the load.
    const StudyScope scope = frozenGameScope(services, kGameId);
    std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    std::vector<MorphCodeInterpretation> interpretations =
        co_await guard.wait(pools->morphologyInterpretations(StudyFormSource::context));

    auto result = std::make_shared<VovAdedLoadResult>();
    result->cursorKey = vovAdedCustomCursorKey(scope);
    // Stays empty unless the scope is a custom range, and the builder then starts at the
    // beginning.
    std::optional<QString> cursor;
    if (result->cursorKey)
        cursor = Preferences::shared().getString(*result->cursorKey);
    result->verse = co_await guard.wait(VovAdedVerseBuilder(*pools).build(cursor, std::move(interpretations), scope));

    StudyScopeChanges toContext;
    toContext.formSource = StudyFormSource::context;
    const std::unique_ptr<GameSession> first =
        co_await guard.wait(gameSessionFactory(services).create(metadata, scope.copyWith(toContext)));
    // The verse is built before the session because its parse rounds decide which languages the
    // session covers.
    result->session = first->copyForLanguages(result->verse.languages());
    // Indexed by word id, since the screen looks rounds up from the current word. A word without
    // an entry has no parse step.
    for (const DikDukRound& round : result->verse.parseRounds)
        if (round.sourceWord)
            result->parseRounds.insert(round.sourceWord->wordId, round);
    for (const VovAdedGlossRound& round : result->verse.glossRounds)
        result->glossRounds.insert(round.wordId, round);
    // A last look after the final wait, so that a result which is no longer wanted is not handed
    // over.
    guard.check();
    co_return result;
}

QCoro::Task<> VovAdedGamePlayScreen::runFirstLoad(QPointer<VovAdedGamePlayScreen> self)
{
    GameLoadOutcome<std::shared_ptr<VovAdedLoadResult>> loaded = co_await awaitGameLoad(load(self));
    // The screen may have been closed while the load ran; neither the result nor the failure is
    // shown then.
    if (!self || !self->mounted())
        co_return;
    if (loaded.failure) {
        self->m_frame.showBody(new GameStartError(self->m_services, *loaded.failure, self));
        co_return;
    }
    std::shared_ptr<VovAdedLoadResult> result = std::move(*loaded.value);
    // The view must exist before `install`, which writes straight into its strip, labels and
    // choice grid.
    self->m_frame.showBody(self->buildGameView());
    self->install(std::move(result));
    // The clock starts once the verse is on screen, so loading time does not reduce the speed
    // bonus.
    if (self->m_mode == GamePlayMode::play)
        self->startGameTimer();
}

// Takes over a loaded verse and starts it at its first word. It serves the first load and the
// later study verses alike, so it clears what the previous verse left behind.
void VovAdedGamePlayScreen::install(std::shared_ptr<VovAdedLoadResult> result)
{
    m_result = std::move(result);
    m_wordIndex = 0;
    m_revealed.clear();
    m_complete = false;
    resetStep();
    m_phase = m_result->verse.words.empty() ? VovAdedPhase::complete : phaseForWord(0);
    // Comes before `refresh`, which sets the state of chips that this call creates.
    rebuildVerse();
    refresh();
}

// Clears what belongs to a single step and leaves the word and the phase to the caller. The step
// index goes back to 0, so a caller moving to a later step must set it afterwards.
void VovAdedGamePlayScreen::resetStep()
{
    m_stepIndex = 0;
    m_selected.reset();
    m_wrongCodes.clear();
    m_locked = false;
}

void VovAdedGamePlayScreen::startGameTimer()
{
    m_clock->stop();
    m_elapsed = 0;
    // With manual ticks the seconds are counted only when `tick` is called from outside.
    if (!m_options.manualTicks)
        m_clock->start();
}

void VovAdedGamePlayScreen::tick()
{
    if (m_mode == GamePlayMode::study)
        return;   // study mode keeps no clock
    // The clock stops itself here if the game ended or the screen left the window without
    // `stopTimers` being called.
    if (!mounted() || m_finished || m_complete) {
        m_clock->stop();
        return;
    }
    // Paused time does not count: the bonus follows the time spent answering.
    if (GamePauseScope::isPaused(this))
        return;
    ++m_elapsed;
    refreshStatus();
}

void VovAdedGamePlayScreen::stopTimers()
{
    // There is no feedback timer until the first right answer.
    if (m_feedback)
        m_feedback->cancel();
    if (m_clock)
        m_clock->stop();
}

VovAdedPhase VovAdedGamePlayScreen::phaseForWord(int index) const
{
    if (!m_result || index < 0 || index >= int(m_result->verse.words.size()))
        return VovAdedPhase::complete;
    // A word without a parse round goes straight to its meaning. It does so even when it has no
    // gloss round either; the screen then shows the no-gloss note and the Next button.
    return m_result->parseRounds.contains(m_result->verse.words[size_t(index)].wordId) ? VovAdedPhase::parse
                                                                                       : VovAdedPhase::gloss;
}

const VerseWord* VovAdedGamePlayScreen::currentWord() const
{
    if (!m_result || m_wordIndex < 0 || m_wordIndex >= int(m_result->verse.words.size()))
        return nullptr;
    // Points into the installed result, so it must not be kept across `install`.
    return &m_result->verse.words[size_t(m_wordIndex)];
}

const DikDukRound* VovAdedGamePlayScreen::currentParseRound() const
{
    const VerseWord* word = currentWord();
    if (!word)
        return nullptr;
    const auto found = m_result->parseRounds.constFind(word->wordId);
    // Null for a word that has nothing to parse, which callers in the gloss phase have to expect.
    return found == m_result->parseRounds.cend() ? nullptr : &*found;
}

const VovAdedGlossRound* VovAdedGamePlayScreen::currentGlossRound() const
{
    const VerseWord* word = currentWord();
    if (!word)
        return nullptr;
    const auto found = m_result->glossRounds.constFind(word->wordId);
    return found == m_result->glossRounds.cend() ? nullptr : &*found;
}

// What is asked now, or none when there is nothing to choose. `refresh`, `answer` and the code
// checks all go by this one result, so what is shown and what is accepted stay the same.
std::optional<VovAdedChallenge> VovAdedGamePlayScreen::activeChallenge() const
{
    if (m_phase == VovAdedPhase::parse) {
        const DikDukRound* round = currentParseRound();
        if (!round || m_stepIndex >= int(round->steps.size()))
            return std::nullopt;
        const DikDukStep& step = round->steps[size_t(m_stepIndex)];
        return VovAdedChallenge{step.choices, QStringLiteral("Choose ") + step.dimensionLabel, 36, 18};
    }
    if (m_phase == VovAdedPhase::gloss)
        if (const VovAdedGlossRound* round = currentGlossRound())
            return VovAdedChallenge{round->choices, QStringLiteral("Choose meaning"), 24, 12};
    return std::nullopt;
}

std::optional<QString> VovAdedGamePlayScreen::rightCode() const
{
    // A challenge exists only if its round and step do, so the pointers below may be used without
    // a check of their own.
    if (!activeChallenge())
        return std::nullopt;
    if (m_phase == VovAdedPhase::parse)
        return currentParseRound()->steps[size_t(m_stepIndex)].correctCode;
    return currentGlossRound()->gloss;
}

bool VovAdedGamePlayScreen::isRight(const QString& code) const
{
    if (!activeChallenge())
        return false;
    // The step itself judges the code instead of a comparison with `correctCode`. For a meaning,
    // the code is the gloss text.
    if (m_phase == VovAdedPhase::parse)
        return currentParseRound()->steps[size_t(m_stepIndex)].isCorrect(code);
    return code == currentGlossRound()->gloss;
}

int64_t VovAdedGamePlayScreen::speedBonus(int cap) const
{
    if (m_mode == GamePlayMode::study)
        return 0;
    // The whole verse's time shared among its parse rounds, rounded half away from zero.
    const double perRound = double(m_elapsed) / double(std::max<size_t>(1, m_result->verse.parseRounds.size()));
    return std::max<int64_t>(0, cap - std::lround(perRound));
}

void VovAdedGamePlayScreen::answer(const QString& code)
{
    // One step takes one right answer, and the same wrong choice costs its penalty once, however
    // often it is sent.
    if (!m_result || m_locked || m_complete || m_selected || m_wrongCodes.contains(code))
        return;
    const std::optional<VovAdedChallenge> challenge = activeChallenge();
    const VerseWord* word = currentWord();
    if (!challenge || !word)
        return;
    const bool parsing = m_phase == VovAdedPhase::parse;
    const DikDukRound* round = currentParseRound();
    // Judged before any field changes, because the check reads the current phase and step.
    const bool correct = isRight(code);
    const LanguageSkill skill = parsing ? LanguageSkill::morphology : LanguageSkill::vocabulary;
    GameSession& session = *m_result->session;

    // Only the pool's own word counts for the deck and focus practice; a parse counts once whole.
    const bool lastStep = !parsing || m_stepIndex + 1 >= int(round->steps.size());
    // A miss is recorded at once, a right parse only at its last step. Three steps with one miss
    // in the second therefore give two records, one wrong and one right.
    if (word->wordId == m_result->verse.targetWordId && (!correct || lastStep))
        recordScopedTask(context(), session, correct, verseWordLanguage(*word), questionSource(*word, skill), skill,
                         word->strongsKey.value_or(QString()));

    if (correct) {
        m_selected = code;
        // Locked before the refresh, so the buttons are disabled while the right choice is shown.
        m_locked = true;
        GameSession::Answer points;
        // Study mode gives a fixed number of points whatever the step, and `speedBonus` adds
        // nothing there.
        points.basePoints = m_mode == GamePlayMode::study ? kStudyPoints : challenge->playPoints;
        points.speedBonus = speedBonus(challenge->speedCap);
        session.recordAnswer(true, points);
        refresh();
        // Two live timers would call `advance` twice and skip a step.
        if (m_feedback)
            m_feedback->cancel();
        QPointer<VovAdedGamePlayScreen> self(this);
        // The delay leaves the marked answer visible for a moment before the next step replaces
        // it.
        m_feedback = gameFeedbackTimer(this, m_options.feedbackDelay, [self] {
            if (self && self->mounted())
                self->advance();
        });
        return;
    }
    // The step stays open after a miss: this choice is marked and disabled, and the learner picks
    // among the rest.
    m_wrongCodes.insert(code);
    GameSession::Answer penalty;
    penalty.wrongPenalty = kWrongPenalty;
    session.recordAnswer(false, penalty);
    refresh();
}

// Reached from the feedback timer after a right answer and from the Next button when a word has no
// meaning to choose.
void VovAdedGamePlayScreen::advance()
{
    if (!m_result || m_finished)
        return;
    if (m_phase == VovAdedPhase::parse) {
        const DikDukRound* round = currentParseRound();
        if (round && m_stepIndex + 1 < int(round->steps.size())) {
            // Kept aside because `resetStep` sets the index to 0.
            const int next = m_stepIndex + 1;
            resetStep();
            m_stepIndex = next;
            refresh();
            return;
        }
        beginGlossPhase();
        return;
    }
    if (m_phase == VovAdedPhase::gloss) {
        // The meaning appears on the chip only now, after it was answered, so the strip does not
        // give it away.
        if (const VovAdedGlossRound* round = currentGlossRound())
            m_revealed.insert(round->wordId, round->gloss);
        moveToNextWordOrComplete();
    }
}

void VovAdedGamePlayScreen::beginGlossPhase()
{
    // A word that was parsed but has no gloss is passed over without the note that an unparsed one
    // gets.
    if (!currentGlossRound()) {
        moveToNextWordOrComplete();
        return;
    }
    m_phase = VovAdedPhase::gloss;
    resetStep();
    refresh();
}

void VovAdedGamePlayScreen::moveToNextWordOrComplete()
{
    if (m_wordIndex + 1 < int(m_result->verse.words.size())) {
        ++m_wordIndex;
        resetStep();
        // Depends on the index raised above, as the next word may start with either phase.
        m_phase = phaseForWord(m_wordIndex);
        refresh();
        return;
    }
    completeChallenge();
}

void VovAdedGamePlayScreen::completeChallenge()
{
    m_clock->stop();
    // No later answer counts as a focus response of this verse.
    m_result->session->scoring().focusResponses().setCompleted(true);
    // Study mode leaves the phase alone, so the finished step stays on screen while the next verse
    // loads.
    if (m_mode == GamePlayMode::study) {
        spawn(restartStudyVerse(this), "vov-aded next verse");
        return;
    }
    m_phase = VovAdedPhase::complete;
    // From here on the clock does not count, answers are refused and the chips all show as done.
    m_complete = true;
    m_selected.reset();
    m_wrongCodes.clear();
    m_locked = false;
    refresh();
}

QCoro::Task<> VovAdedGamePlayScreen::restartStudyVerse(QPointer<VovAdedGamePlayScreen> self)
{
    // One restart at a time: a second call while a verse is loading returns here.
    if (!self || !self->m_result || self->m_restarting || self->m_finished)
        co_return;
    self->m_restarting = true;
    // This copy keeps the finished verse and its session alive across the waits, even if the
    // screen closes or installs another result.
    const std::shared_ptr<VovAdedLoadResult> current = self->m_result;
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *current->session);
        // The screen is checked again after each wait, since it can close or finish during either
        // one.
        if (self && self->mounted() && !self->m_finished) {
            std::shared_ptr<VovAdedLoadResult> next = co_await load(self);
            if (self && self->mounted() && !self->m_finished) {
                // The score is carried before `install`, whose refresh then shows the running
                // total instead of a fresh start.
                next->session->carryStudyScore(*current->session);
                self->install(std::move(next));
            }
        }
    } catch (...) {
        // Kept for later, so that the restart flag is cleared on success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the message appears; otherwise its Retry button would be turned away at the
    // top.
    self->m_restarting = false;
    // A stale score snapshot ends the restart without a message, and so does a screen that has
    // closed or finished.
    if (!failure || isFailureOf<StaleScoreSnapshot>(failure) || !self->mounted() || self->m_finished)
        co_return;
    // The finished verse stays, its last step locked, until the next one comes.
    if (auto* host = SnackBarHost::of(self.data()))
        host->showMessage(kRestartFailure + currentExceptionText(failure), std::chrono::seconds(15),
                          SnackBarAction{QStringLiteral("Retry"), [self] {
                              if (self)
                                  spawn(restartStudyVerse(self), "vov-aded next verse");
                          }});
}

void VovAdedGamePlayScreen::finish()
{
    if (!m_result || m_finished)
        return;
    // Set before anything else, so a second click on Done cannot save or leave twice.
    m_finished = true;
    stopTimers();
    const VovAdedVerse& verse = m_result->verse;
    // The cursor moves only here, so a verse left before its end comes up again. The text has the
    // form of `vovAdedReferenceId`, which the next build compares it with.
    if (m_result->cursorKey)
        Preferences::shared().setString(*m_result->cursorKey, QString::number(verse.bookId) + u':'
                                                                  + QString::number(verse.chapter) + u':'
                                                                  + QString::number(verse.verse));
    // A screen that is no longer in place has saved its cursor but opens no outro.
    if (!mounted())
        return;
    GameOutroArgs args;
    args.metadata = m_metadata;
    // The session is closed here, and its result travels on with the outro.
    args.result = m_result->session->finish();
    args.playEndSound = true;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

// ---- view ----

QWidget* VovAdedGamePlayScreen::buildGameView()
{
    // The widgets are built once and kept; a new verse changes only their contents. The finished
    // view and the word view share the column, and `refresh` shows one of them at a time.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("vovAdedGameView"));
    // The page settles after the step is set (the first layout, a gloss that lengthens the strip).
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followStep(); });
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Has no parent yet; `setWidget` at the end hands it to the scroll area, which then owns it.
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // An own slot for the reference, because that link is made anew for each verse and must return
    // to the same place.
    m_referenceSlot = new QVBoxLayout;
    m_referenceSlot->setContentsMargins(0, 0, 0, 0);
    top->addLayout(m_referenceSlot);
    top->addStretch(1);
    m_status = new GameStatusBar({}, view);
    m_status->setObjectName(QStringLiteral("vovAdedStatus"));
    top->addWidget(m_status);
    column->addLayout(top);

    m_strip = new QWidget(view);
    m_strip->setObjectName(QStringLiteral("vovAdedVerseWords"));
    m_stripFlow = new FlowLayout(m_strip, 6, 6);
    m_stripFlow->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_strip);

    m_completeView = new QWidget(view);
    auto* done = new QVBoxLayout(m_completeView);
    done->setContentsMargins(0, 8, 0, 0);
    done->setSpacing(16);
    m_english = styledLabel(QString(), GameTextStyle::headlineSmall, m_completeView);
    m_english->setObjectName(QStringLiteral("vovAdedEnglish"));
    m_english->setAlignment(Qt::AlignCenter);
    done->addWidget(m_english);
    m_done = new AppButton(QStringLiteral("Done"), QStringLiteral("check"), AppButton::Style::filled, m_completeView);
    m_done->setObjectName(QStringLiteral("vovAdedDone"));
    done->addWidget(m_done, 0, Qt::AlignHCenter);
    connect(m_done, &QAbstractButton::clicked, this, &VovAdedGamePlayScreen::finish);
    column->addWidget(m_completeView);

    m_wordView = new QWidget(view);
    auto* word = new QVBoxLayout(m_wordView);
    word->setContentsMargins(0, 8, 0, 0);
    word->setSpacing(12);
    m_word = new QLabel(m_wordView);
    m_word->setObjectName(QStringLiteral("vovAdedWord"));
    // Verse text is shown as it is, so a character such as "<" is not read as markup.
    m_word->setTextFormat(Qt::PlainText);
    m_word->setAlignment(Qt::AlignCenter);
    word->addWidget(m_word);
    m_codeRow = new DikDukMorphCodeRow(m_wordView);
    word->addWidget(m_codeRow);
    m_prompt = styledLabel(QString(), GameTextStyle::titleMedium, m_wordView);
    m_prompt->setObjectName(QStringLiteral("vovAdedPrompt"));
    m_prompt->setAlignment(Qt::AlignCenter);
    word->addWidget(m_prompt);
    m_grid = new QWidget(m_wordView);
    m_grid->setObjectName(QStringLiteral("vovAdedChoiceGrid"));
    m_gridFlow = new FlowLayout(m_grid, 8, 8);
    m_gridFlow->setAlignment(Qt::AlignHCenter);
    word->addWidget(m_grid);
    m_noGloss = styledLabel(kNoGloss, GameTextStyle::bodyLarge, m_wordView);
    m_noGloss->setObjectName(QStringLiteral("vovAdedNoGloss"));
    m_noGloss->setAlignment(Qt::AlignCenter);
    word->addWidget(m_noGloss);
    m_next = new AppButton(QStringLiteral("Next"), QString(), AppButton::Style::text, m_wordView);
    m_next->setObjectName(QStringLiteral("vovAdedNext"));
    word->addWidget(m_next, 0, Qt::AlignHCenter);
    // Next goes straight to `advance`, so passing a word without a meaning neither scores nor
    // costs anything.
    connect(m_next, &QAbstractButton::clicked, this, &VovAdedGamePlayScreen::advance);
    column->addWidget(m_wordView);
    // Takes up the spare height, so a short step stays at the top of the page.
    column->addStretch(1);
    scroll->setWidget(view);
    return scroll;
}

// The parts that change only with the verse: its reference and the strip's chips.
void VovAdedGamePlayScreen::rebuildVerse()
{
    const VovAdedVerse& verse = m_result->verse;
    if (m_reference) {
        // The layout lets go of the old link at once, while the link itself is deleted later by
        // the event loop.
        m_referenceSlot->removeWidget(m_reference);
        m_reference->deleteLater();
    }
    VerseReferenceLinkTarget target;
    target.bookId = verse.bookId;
    target.chapter = verse.chapter;
    target.verse = verse.verse;
    QFont referenceFont = gameTextFont(font(), GameTextStyle::titleMedium);
    m_reference = verseReferenceLink(m_strip->parentWidget(), verse.reference, referenceFont, target, Qt::AlignLeft);
    m_reference->setObjectName(QStringLiteral("vovAdedReference"));
    // Polished before it is laid out: the style may change its font, and with it its width.
    m_reference->ensurePolished();
    // Holds the full width of the reference, so the status bar beside it cannot squeeze it.
    m_reference->setMinimumWidth(m_reference->sizeHint().width());
    m_referenceSlot->addWidget(m_reference);

    for (VovAdedWordChip* chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    // One Greek word is enough to set the whole strip left to right.
    const bool greek = std::any_of(verse.words.begin(), verse.words.end(), [](const VerseWord& w) {
        return verseWordLanguage(w) == BiblicalLanguage::greek;
    });
    m_strip->setLayoutDirection(greek ? Qt::LeftToRight : Qt::RightToLeft);
    for (const VerseWord& word : verse.words) {
        auto* chip = new VovAdedWordChip(word.originalWord, wordStyle(font(), verseWordLanguage(word)), m_strip);
        m_stripFlow->addWidget(chip);
        m_chips.push_back(chip);
    }
    m_english->setText(verse.englishText);
    // Forces `refreshChoices` to build new buttons, even if the new verse should happen to give
    // the same key as the old one.
    m_choicesFor.clear();
    scrollVerticallyTo(m_scroll, 0, std::chrono::milliseconds(0));   // a new verse opens at its top
}

void VovAdedGamePlayScreen::refresh()
{
    // Does nothing until a result is installed and the view is built.
    if (!m_result || !m_status)
        return;
    refreshStatus();
    refreshStrip();
    const bool complete = m_phase == VovAdedPhase::complete;
    m_completeView->setVisible(complete);
    m_english->setVisible(!m_result->verse.englishText.trimmed().isEmpty());
    m_wordView->setVisible(!complete);
    if (complete) {
        // Scrolls only on the first refresh of the finished view, so later ones leave the
        // learner's scroll position alone.
        if (!m_completeShown)
            followStep();
        m_completeShown = true;
        return;
    }
    m_completeShown = false;
    const VerseWord* word = currentWord();
    if (!word)
        return;
    const BiblicalLanguage language = verseWordLanguage(*word);
    m_word->setFont(promptStyle(font(), language, width()));
    m_word->setLayoutDirection(readsRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    m_word->setText(word->originalWord);

    const bool parsing = m_phase == VovAdedPhase::parse;
    // The code row stays through the meaning step as a solved parse: the step index is put past
    // the last step and no selection or miss is passed on.
    if (const DikDukRound* round = currentParseRound()) {
        m_codeRow->setState(*round, parsing ? m_stepIndex : int(round->steps.size()),
                            parsing ? m_selected : std::nullopt, parsing && !m_wrongCodes.isEmpty(), !parsing);
        m_codeRow->show();
    } else {
        m_codeRow->hide();
    }
    const std::optional<VovAdedChallenge> challenge = activeChallenge();
    m_prompt->setVisible(bool(challenge));
    m_grid->setVisible(bool(challenge));
    // Without a challenge the note and Next take the place of the prompt and the choices, so the
    // learner is not left without a way on.
    m_noGloss->setVisible(!challenge);
    m_next->setVisible(!challenge);
    m_next->setEnabled(!m_locked);
    if (challenge)
        m_prompt->setText(challenge->prompt);
    // Called without a challenge too, because the buttons of the previous step still have to go.
    refreshChoices(challenge);
}

// Separate from `refresh` because the clock calls it every counted second, and the strip and the
// choices need no work then.
void VovAdedGamePlayScreen::refreshStatus()
{
    if (!m_result || !m_status)
        return;
    const int words = int(m_result->verse.words.size());
    GameStatusBar::Values values;
    values.score = m_result->session->displayScore();
    values.level = m_result->session->difficulty();
    // The third of seven words shows "3/7". The smaller number is taken, so a verse without words
    // would read "0/0" and not "1/0".
    values.progress = QString::number(std::min(m_wordIndex + 1, words)) + u'/' + QString::number(words);
    if (m_mode == GamePlayMode::play)
        values.timer = QString::number(m_elapsed) + u's';
    values.compact = true;
    m_status->setValues(values);
}

void VovAdedGamePlayScreen::refreshStrip()
{
    const std::vector<VerseWord>& words = m_result->verse.words;
    for (size_t i = 0; i < m_chips.size() && i < words.size(); ++i) {
        const QString gloss = m_revealed.value(words[i].wordId);
        VovAdedWordChip::State state = VovAdedWordChip::State::pending;
        // A word whose meaning is revealed counts as done even while it is still the current one,
        // and a finished verse marks the words without a meaning as well.
        if (m_complete || !gloss.isEmpty())
            state = VovAdedWordChip::State::done;
        else if (int(i) == m_wordIndex)
            state = VovAdedWordChip::State::current;
        m_chips[i]->setState(state, gloss);
    }
}

void VovAdedGamePlayScreen::refreshChoices(const std::optional<VovAdedChallenge>& challenge)
{
    // Names the step on screen by word, phase, step and loaded verse. Only a change of this key
    // makes new buttons; a wrong answer keeps them and changes their marks, so the choices do not
    // jump or lose focus.
    const QString key = QString::number(m_wordIndex) + u':' + QString::number(int(m_phase)) + u':'
                        + QString::number(m_stepIndex) + u':' + QString::number(qintptr(m_result.get()));
    if (key != m_choicesFor) {
        m_choicesFor = key;
        for (VovAdedChoiceButton* button : m_choices)
            button->deleteLater();
        m_choices.clear();
        if (challenge)
            for (const DikDukChoice& choice : challenge->choices) {
                auto* button = new VovAdedChoiceButton(choice, m_grid);
                // Copied into the handler, because the challenge is a local of the caller and is
                // gone by the time of a click.
                const QString code = choice.code;
                connect(button, &QAbstractButton::clicked, this, [this, code] { answer(code); });
                m_gridFlow->addWidget(button);
                m_choices.push_back(button);
            }
        followStep();
    }
    for (VovAdedChoiceButton* button : m_choices) {
        const QString& code = button->choice().code;
        const bool wrong = m_wrongCodes.contains(code);
        // An empty selection equals no code, so without a right answer only the misses are marked.
        button->setMark(m_selected == code ? VovAdedChoiceButton::Mark::selected
                        : wrong           ? VovAdedChoiceButton::Mark::wrong
                                          : VovAdedChoiceButton::Mark::none);
        // A right answer disables the whole row until the next step, a miss only its own button.
        button->setEnabled(!m_locked && !wrong);
    }
}

void VovAdedGamePlayScreen::followStep()
{
    QPointer<VovAdedGamePlayScreen> self(this);
    // Waits for the next turn of the event loop, so that the changes made by the caller are
    // complete. The screen may have closed by then, hence the checks inside.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_scroll || !self->m_result)
            return;
        // The new choices first take their places.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* step = self->m_complete ? self->m_completeView : self->m_wordView;
        // Measured in the coordinates of the scrolled page, the same ones the scroll bar's value
        // uses.
        const QRect r(step->mapTo(self->m_scroll->widget(), QPoint(0, 0)), step->size());
        const int view = self->m_scroll->viewport()->height();
        const int current = self->m_scroll->verticalScrollBar()->value();
        // In a view 500 high at position 0, a step from 300 with a height of 350 ends at 650, so
        // the page moves to 150. The 1 added below is needed because QRect's bottom is the last
        // row inside it.
        int to = current;
        // The least move that shows the whole step; a step taller than the page shows its end,
        // where the choices and buttons are.
        if (r.height() > view || r.bottom() + 1 > current + view)
            to = r.bottom() + 1 - view;
        else if (r.top() < current)
            to = r.top();
        // A small move would cut the reference and status row in half: move past it, to the
        // verse's strip, so that the row is shown whole or not at all.
        const int rowEnd = self->m_strip->y();
        // With the strip at 60, a target of 30 becomes 60, or the end of the scroll range if that
        // comes first. A target of 0 stays, as the row is whole there.
        if (to > 0 && to < rowEnd)
            to = std::min(rowEnd, self->m_scroll->verticalScrollBar()->maximum());
        if (to != current)
            scrollVerticallyTo(self->m_scroll, to, kFollowScroll);
    });
}

void VovAdedGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new height can push the current step out of view; before the first load there is no step
    // to follow.
    if (m_result)
        followStep();
}

std::vector<VovAdedChoiceButton*> VovAdedGamePlayScreen::choiceButtons() const
{
    return m_choices;
}

std::vector<VovAdedWordChip*> VovAdedGamePlayScreen::wordChips() const
{
    return m_chips;
}

QWidget* VovAdedGamePlayScreen::probePrompt() const
{
    // Visibility is asked relative to the screen, so the prompt counts as shown even while the
    // window itself is hidden.
    return m_result && !m_complete && m_prompt && m_prompt->isVisibleTo(this) ? m_prompt : nullptr;
}

std::vector<GameProbeChoice> VovAdedGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    // Empty whenever a click would not be taken, such as during the feedback delay or while the
    // next verse loads.
    if (!m_result || m_locked || m_complete || m_finished || m_restarting || m_selected)
        return out;
    for (VovAdedChoiceButton* button : m_choices) {
        const QString& code = button->choice().code;
        if (!m_wrongCodes.contains(code) && button->isVisibleTo(this))
            out.push_back({button, button->choice().label, isRight(code), {}});
    }
    return out;
}

bool VovAdedGamePlayScreen::probeEndLeg()
{
    finish();
    // False while nothing is loaded, since `finish` then returns early; true as well if the game
    // had already ended.
    return m_finished;
}

void registerVovAdedGame(GameScreens& screens)
{
    screens.add(kGameId, gameScreen<VovAdedGamePlayScreen>);
}

} // namespace zyv

#include "moc_vov_aded_game_play_screen.cpp"
