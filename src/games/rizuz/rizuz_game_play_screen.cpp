/*
 * Runs a timed yes/no game in which a word is drawn in some ink and the player says whether the
 * ink fits its meaning. buildLeg turns a word pool into rounds plus a skeleton round for each at
 * the same index; the controller keeps the index and takes the answers, while this widget draws
 * the word, runs the clock and arms the hint. Two signals drive it: refreshed leads to refresh,
 * which notices a new session or round, and answered leads to the review tally and a short delayed
 * advance. The coroutines hold the screen by QPointer and check it again after waiting, since it
 * may be gone by then.
 */
#include "games/rizuz/rizuz_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/rizuz/ink_word_label.h"
#include "games/rizuz/rizuz_registration.h"
#include "games/rizuz/rizuz_scoring_stimulus.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kQuestion = QStringLiteral("Does the word match its color?");
const QString kTaskKind = QStringLiteral("rizuz.color-meaning-verification");
constexpr int kFadeMs = 180;

RoundGamePolicy rizuzPolicy()
{
    RoundGamePolicy policy;
    policy.capture = RoundGamePolicy::Capture::everyAnswer;
    policy.guard = RoundGamePolicy::Guard::pendingAnswer;
    policy.reveal = RoundGamePolicy::Reveal::afterWrong;
    policy.revealAfterWrong = 1;   // one answer per round
    policy.study = {15, 4, 30, std::chrono::milliseconds(200)};
    policy.play = {60, 25, 30, std::chrono::milliseconds(200)};
    // The rounds depend on the session's difficulty.
    policy.order = RoundGamePolicy::Order::sessionFirst;
    // An exception_ptr tells nothing of its type, so it is rethrown here and caught again; only
    // RizuzRoundBuildException, or a type derived from it, counts as a round build error.
    policy.isRoundBuildError = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const RizuzRoundBuildException&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    return policy;
}

// Puts the language before the id so that the same id in two languages stays two entries. buildLeg
// filters the pool with this key and recordReview tallies under it.
QString pairOf(BiblicalLanguage language, const QString& id)
{
    return toWireId(language) + QLatin1Char(':') + id;
}

// A missing or blank Strong's key falls back to the item's own id. With "lexicon-" in front, the
// result has to equal a RizuzColorWord id, or buildLeg drops the item from the scoring snapshot.
QString poolItemKey(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey && !item.sourceWord->strongsKey->trimmed().isEmpty())
        return item.sourceWord->strongsKey->trimmed();
    return item.id.trimmed();
}

QFont inkFont(BiblicalLanguage language, double width, QFont base)
{
    if (language == BiblicalLanguage::greek)
        base.setFamilies({QStringLiteral("Noto Serif")});
    else
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        base.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // Adding 0.5 before the cast rounds to the nearest pixel: 41.6 becomes 42 and 41.4 becomes 41,
    // where the cast alone would give 41 for both.
    base.setPixelSize(int(OriginalLanguageGameTypography::promptFontSize(language, width) + 0.5));
    return base;
}

} // namespace

// One leg of rounds; the skeleton's rounds stand beside them index for index.
struct RizuzGamePlayScreen::Leg {
    std::vector<RizuzRound> rounds;
};

RizuzGamePlayScreen::RizuzGamePlayScreen(const GameBuildArgs& args, RizuzScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_mode(args.mode), m_options(std::move(options))
{
    setObjectName(QStringLiteral("rizuzGame"));
    RoundGameController::Hooks hooks;
    hooks.clock = m_options.clock;
    hooks.capture = m_options.capture;
    hooks.prepareOutro = [this](GameOutroArgs& outro) { outro.reviewEntries = reviewEntries(); };
    // Building a leg can outlast the screen, so the callbacks below get a pointer that turns null
    // when the widget is destroyed, not a bare this.
    QPointer<RizuzGamePlayScreen> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, rizuzPolicy(),
        [self](RoundGameLegRequest request) { return buildLeg(self, std::move(request)); }, std::move(hooks));
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("rizuzPrompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    m_word = new InkWordLabel(prompt);
    m_word->setObjectName(QStringLiteral("rizuzWord"));
    column->addWidget(m_word);
    // The cue panel keeps its height whichever of its lines shows.
    auto* cues = new QWidget(prompt);
    cues->setObjectName(QStringLiteral("rizuzCues"));
    auto* cueColumn = new QVBoxLayout(cues);
    cueColumn->setContentsMargins(0, 0, 0, 0);
    cueColumn->setSpacing(4);
    m_question = styledLabel(kQuestion, GameTextStyle::titleMedium, cues);
    m_question->setObjectName(QStringLiteral("rizuzQuestion"));
    m_hint = styledLabel(QString(), GameTextStyle::bodyLarge, cues);
    m_hint->setObjectName(QStringLiteral("rizuzHint"));
    for (QLabel* line : {m_question, m_hint}) {
        line->setAlignment(Qt::AlignCenter);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(false);
        // Opacity 0 and "shown" false have to agree from the start: fade compares against the
        // property, so the first request to show a line counts as a change and fades it in.
        auto* effect = new QGraphicsOpacityEffect(line);
        effect->setOpacity(0.0);
        line->setGraphicsEffect(effect);
        line->setProperty("shown", false);
        cueColumn->addWidget(line);
    }
    // Room for both lines at once, plus 12: the 4 pixels of spacing between them and 8 to spare.
    cues->setFixedHeight(m_question->sizeHint().height() + m_hint->sizeHint().height() + 12);
    column->addWidget(cues);
    m_frame->setPrompt(prompt);
    m_frame->setOriginalLanguageChoices(false);
    // Sends a press through answer() so that a visible hint is marked before the controller takes
    // the choice. A choice without a handler is left without one. The text is captured by value
    // because the callback runs long after the choice reference has ended.
    m_frame->setChoiceDecorator([self](int, AnswerChoice& choice) {
        if (!choice.onPressed)
            return;
        const QString text = choice.comparedValue();
        choice.onPressed = [self, text] {
            if (self)
                self->answer(text);
        };
    });

    m_countdown = new QTimer(this);
    connect(m_countdown, &QTimer::timeout, this, &RizuzGamePlayScreen::tick);
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &RizuzGamePlayScreen::hintDue);

    connect(m_frame, &RoundGameFrame::refreshed, this, &RizuzGamePlayScreen::refresh);
    connect(m_controller, &RoundGameController::answered, this,
            [this](bool correct, bool) { answered(correct); });
    // Started last: refresh and answered use the labels and timers made above, and a signal sent
    // before the connections would be lost.
    m_controller->start();
}

// Defined here because the header only forward-declares GameFeedbackTimer, which the unique_ptr
// must see in full to delete. The two timers are child objects that outlive this class's own
// members, so they are stopped first.
RizuzGamePlayScreen::~RizuzGamePlayScreen()
{
    if (m_advance)
        m_advance->cancel();
    m_countdown->stop();
    m_hintTimer->stop();
}

// The payload is a shared_ptr to void and the cast back is unchecked; it holds because buildLeg
// stores a Leg there. Any other payload type would break round().
std::shared_ptr<RizuzGamePlayScreen::Leg> RizuzGamePlayScreen::shownLeg() const
{
    const RoundGameLoadResult* loaded = m_controller->loaded();
    return loaded ? std::static_pointer_cast<Leg>(loaded->rounds.payload) : nullptr;
}

// The pointer leads into the leg's vector, and the local share of the leg ends on return. Use it
// at once and don't keep it past a change of rounds.
const RizuzRound* RizuzGamePlayScreen::round() const
{
    const auto leg = shownLeg();
    const int index = m_controller->roundIndex();
    if (!leg || index < 0 || size_t(index) >= leg->rounds.size())
        return nullptr;
    return &leg->rounds[size_t(index)];
}

bool RizuzGamePlayScreen::paused() const
{
    return GamePauseScope::isPaused(this);
}

QCoro::Task<RoundGameRounds> RizuzGamePlayScreen::buildLeg(QPointer<RizuzGamePlayScreen> self,
                                                           RoundGameLegRequest request)
{
    if (!self)
        throw StaleScoreSnapshot();
    // With no session yet, the rounds are built for difficulty 1.
    const int difficulty = request.session ? request.session->difficulty() : 1;
    StudyScopeChanges lexical;
    lexical.formSource = StudyFormSource::lexical;
    const StudyScope scope = request.scope.copyWith(lexical);
    // Declared outside the lambda so that the builder lives in the coroutine's frame until the
    // pool task has finished; inside, it could be released while the task still runs.
    std::shared_ptr<StudyScopePoolBuilder> pools;
    QCoro::Task<StudyScopePoolResult> drawing = [&] {
        if (self->m_options.pool)
            return self->m_options.pool(scope);
        pools = self->m_services.getShared<StudyScopePoolBuilder>();
        return pools->colorVocabularyPool(scope);
    }();
    const StudyScopePoolResult pool =
        request.guard ? co_await request.guard->wait(std::move(drawing)) : co_await std::move(drawing);
    // The wait may have let the screen close, so self is checked again before any member is
    // touched. A screen that is gone or unmounted abandons the leg by throwing.
    if (!self || !isGameWidgetMounted(self))
        throw StaleScoreSnapshot();

    const std::vector<RizuzColorWord> words = RizuzRoundSet::wordsFromPool(pool);
    // Words answered right in earlier legs stay out in every study leg, whatever the scope's source.
    const QSet<QString> exclusions =
        self->m_mode == GamePlayMode::study ? self->m_controller->studyExclusions() : QSet<QString>();
    // Raised after the wait, so a leg whose pool failed takes no number. The serial goes into both
    // the seed and the presentation keys: with seed 100 the first leg draws from 101 and the
    // second from 102.
    const int serial = ++self->m_legSerial;
    std::optional<std::mt19937> seeded;
    if (self->m_options.seed)
        seeded.emplace(*self->m_options.seed + uint32_t(serial));
    RizuzRoundSet set = RizuzRoundSet::fromWords(words, difficulty, exclusions, seeded ? &*seeded : nullptr);

    // Narrows the pool to the words the rounds really use, so the scoring snapshot describes what
    // is asked and not the whole scope.
    QSet<QString> pairs;
    for (const auto& word : set.words)
        pairs.insert(pairOf(word.language, word.id));
    StudyScopePoolResult snapshotPool;
    snapshotPool.type = pool.type;
    snapshotPool.minimumItems = 2;
    for (const auto& item : pool.items)
        if (pairs.contains(pairOf(item.language, QStringLiteral("lexicon-") + poolItemKey(item))))
            snapshotPool.items.push_back(item);
    ScoringSelectionSnapshot::CaptureOptions snapshotOptions;
    snapshotOptions.excludedIds = exclusions;
    // The choices on record are the colours, not "Yes" and "No": the name red gives
    // "rizuz-color-v1:red".
    for (const QString& name : set.colorNames)
        snapshotOptions.choiceIds << QStringLiteral("rizuz-color-v1:") + name;

    // The rounds are moved out of the set and shared from here on: the payload and the capture
    // hook both hold the leg, so neither depends on the other's lifetime.
    auto leg = std::make_shared<Leg>();
    leg->rounds = std::move(set.rounds);
    RoundGameRounds out;
    out.selectionSnapshot = ScoringSelectionSnapshot::capture(scope, snapshotPool, snapshotOptions);
    // Skeletons are pushed in the order of the rounds, since round() and the capture hook look up
    // by index alone. The presentation key joins the serial and that index: index 5 of leg 2 is
    // "rizuz:2:5".
    for (size_t i = 0; i < leg->rounds.size(); ++i) {
        const RizuzRound& r = leg->rounds[i];
        RoundGameRound skeleton;
        skeleton.id = r.id;
        skeleton.language = r.language;
        skeleton.choices = {RizuzRound::kYes, RizuzRound::kNo};
        skeleton.correctText = r.correctAnswer();
        // A word comes back many times in a leg: each showing is a question of its own.
        skeleton.presentation = QStringLiteral("rizuz:%1:%2").arg(serial).arg(i);
        out.rounds.push_back(std::move(skeleton));
    }
    // Builds the evidence for an answer from the round itself; the chosen text is ignored because
    // correctness comes in as a flag. An index past the end throws from at().
    out.capture = [leg](size_t index, const QString&, bool correct) -> std::optional<RoundGameCapture> {
        const RizuzRound& r = leg->rounds.at(index);
        RoundGameCapture c;
        c.prompt.choiceCount = 2;
        c.prompt.contentId = QStringLiteral("color-word:") + r.id;
        c.prompt.unitId = c.prompt.contentId;
        c.prompt.correct = correct;
        c.prompt.skillId = QStringLiteral("vocabulary");
        c.prompt.language = r.language;
        c.prompt.promptText = r.text;
        c.prompt.taskKind = kTaskKind;
        c.options.additionalContentIds = rizuzScoringStimulusIds(r);
        return c;
    };
    out.payload = leg;
    co_return out;
}

// Safe to call repeatedly: the clock restarts only for a new session id and the hint only for a
// new round, while the prompt and status are redrawn on each call.
void RizuzGamePlayScreen::refresh()
{
    const GameSession* session = m_controller->session();
    if (!session || m_controller->finished())
        return;
    // Each load (the first, and every next study leg) starts the clock afresh.
    if (session->sessionId() != m_clockSession) {
        m_clockSession = session->sessionId();
        startCountdown();
    }
    const auto leg = m_controller->loaded()->rounds.payload;
    // The index alone can't tell rounds apart, as two legs both have a round 0, so the leg is
    // compared too. Holding m_roundLeg as a shared_ptr also keeps the old leg's address from being
    // reused by a new one.
    if (leg != m_roundLeg || m_controller->roundIndex() != m_roundIndex) {
        m_roundLeg = leg;
        m_roundIndex = m_controller->roundIndex();
        // An advance still waiting belongs to the round just left; let run, it would skip the new
        // one.
        if (m_advance)
            m_advance->cancel();
        startHintTimer();
    }
    refreshPrompt();
    refreshStatus();
}

void RizuzGamePlayScreen::refreshStatus()
{
    if (m_mode != GamePlayMode::play || !m_controller->session())
        return;
    // Reads the current values back and changes only the timer, so the other figures on the bar
    // survive.
    GameStatusBar::Values values = m_frame->statusBar()->values();
    values.timer = formatGameTimer(std::chrono::duration_cast<std::chrono::milliseconds>(m_timeLeft));
    m_frame->statusBar()->setValues(values);
}

void RizuzGamePlayScreen::refreshPrompt()
{
    const RizuzRound* shown = round();
    if (!shown)
        return;
    // Before layout the width can be 0; 900 then stands in for the font size, though the hint's
    // room below still uses the real figure.
    const double available = m_frame->body() ? m_frame->body()->width() : QWidget::width();
    m_word->setFont(inkFont(shown->language, available > 0 ? available : 900, m_word->font()));
    m_word->setTextDirection(shown->language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft);
    m_word->setText(shown->text);
    m_word->setInk(QColor::fromRgba(shown->renderedColor));
    const QString hint = QStringLiteral("The word means ") + shown->gloss + QLatin1Char('.');
    // Leaves 48 pixels of the width free but never goes under 80: a width of 360 gives 312, and
    // 100 gives 80. A longer hint is cut with an ellipsis and stays whole in the tooltip.
    const int room = std::max(80, int(available) - 48);
    m_hint->setText(m_hint->fontMetrics().elidedText(hint, Qt::ElideRight, room));
    m_hint->setToolTip(hint);
    fade(m_question, questionVisible());
    fade(m_hint, m_hintVisible);
}

void RizuzGamePlayScreen::fade(QWidget* line, bool shown)
{
    // refreshPrompt asks for the same state many times; without this check each call would start
    // another animation.
    if (line->property("shown").toBool() == shown)
        return;
    line->setProperty("shown", shown);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(line->graphicsEffect());
    // A finished fade-in switches the effect off, so it has to be on again before a fade-out can
    // be seen.
    effect->setEnabled(true);
    auto* animation = new QPropertyAnimation(effect, "opacity", line);
    animation->setDuration(kFadeMs);
    // Starts from the present opacity, so a fade reversed halfway turns back from there without a
    // jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(shown ? 1.0 : 0.0);
    // The effect is for the fade only: a line shown in full is painted as it is (at rest, the
    // effect at full opacity could leave the line blank).
    connect(animation, &QAbstractAnimation::finished, effect, [effect, line] {
        if (line->property("shown").toBool() && effect->opacity() >= 1.0)
            effect->setEnabled(false);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RizuzGamePlayScreen::startCountdown()
{
    m_countdown->stop();
    m_timeLeft = kClock;
    m_countdown->start(int(m_options.second.count()));
}

void RizuzGamePlayScreen::tick()
{
    // Paused, loading and saving time is not play time.
    if (!isGameWidgetMounted(this) || m_controller->finished() || m_controller->loadingNextLeg()
        || m_controller->pendingAnswer() || paused())
        return;
    // Each tick takes off one whole second however long the tick lasts: with second set to 10 ms,
    // the 120 seconds pass in about 1.2.
    m_timeLeft -= std::chrono::seconds(1);
    refreshStatus();
    if (m_timeLeft > std::chrono::seconds(0))
        return;
    // Stopped at zero so that no further tick ends the leg twice; refresh starts the countdown
    // again when the next study leg's session appears.
    m_countdown->stop();
    if (m_mode == GamePlayMode::study && m_controller->loaded()) {
        m_hintTimer->stop();
        if (m_advance)
            m_advance->cancel();
        m_controller->startNextStudyLeg();
    } else {
        finishGame();
    }
}

void RizuzGamePlayScreen::startHintTimer()
{
    m_hintTimer->stop();
    // Only the flag is cleared here; the label fades out at the next refreshPrompt, which refresh
    // calls straight after.
    m_hintVisible = false;
    m_hintTimer->start(int(m_options.hintDelay.count()));
}

void RizuzGamePlayScreen::hintDue()
{
    // A hint falling due while an answer saves is dropped for the round.
    if (!isGameWidgetMounted(this) || m_controller->finished() || m_controller->pendingAnswer())
        return;
    // The timer isn't stopped by a pause. A hint that falls due while paused waits another full
    // delay, again and again, until it fires with the game running.
    if (paused()) {
        startHintTimer();
        return;
    }
    const RoundGameRound* shown = m_controller->round();
    if (!shown || m_controller->roundResolved() || m_controller->loadingNextLeg())
        return;
    // Scoring hears of the help before the gloss is shown, so no hint appears on a showing that
    // isn't marked as assisted.
    m_controller->session()->scoring().assistPresentation(shown->presentationKey());
    m_hintVisible = true;
    refreshPrompt();
}

void RizuzGamePlayScreen::answer(const QString& choice)
{
    // Refused taps leave here, before the mark below, so they change nothing in the scoring.
    if (!m_controller->canAnswer(choice))
        return;
    if (m_hintVisible)
        if (const RoundGameRound* shown = m_controller->round())
            m_controller->session()->scoring().assistPresentation(shown->presentationKey());
    m_controller->answer(choice);
}

// Runs while the answered round is still current, because the advance comes later. The count is
// raised before refreshPrompt so that the third right answer fades the question out at once.
void RizuzGamePlayScreen::answered(bool correct)
{
    const RizuzRound* shown = round();
    const RoundGameRound* skeleton = m_controller->round();
    if (!shown || !skeleton)
        return;
    if (correct)
        ++m_correctAnswers;
    recordReview(*shown, skeleton->presentationKey(), correct);
    refreshPrompt();
    scheduleAdvance();
}

void RizuzGamePlayScreen::scheduleAdvance()
{
    if (m_advance)
        m_advance->cancel();
    QPointer<RizuzGamePlayScreen> self(this);
    m_advance = gameFeedbackTimer(this, m_options.advanceDelay, [self] {
        if (!self || !isGameWidgetMounted(self))
            return;
        // A pause puts the advance off by another full delay, so the next word doesn't come up
        // behind a paused game.
        if (self->paused()) {
            self->scheduleAdvance();
            return;
        }
        self->advanceRound();
    });
}

void RizuzGamePlayScreen::advanceRound()
{
    if (m_controller->pendingAnswer() || m_controller->loadingNextLeg() || m_controller->finished()
        || !m_controller->loaded())
        return;
    // With the time gone, a play game ends here instead of showing one more word.
    if (m_mode == GamePlayMode::play && m_timeLeft <= std::chrono::seconds(0)) {
        finishGame();
        return;
    }
    // With 240 rounds, index 238 still moves on to 239; at 239 the leg is used up and another is
    // built.
    if (m_controller->roundIndex() + 1 < m_controller->roundCount()) {
        m_controller->advance();
        return;
    }
    spawn(loadNextTimedPlayLeg(this), "rizuz next rounds");
}

QCoro::Task<> RizuzGamePlayScreen::loadNextTimedPlayLeg(QPointer<RizuzGamePlayScreen> self)
{
    // One build at a time: a second call during the wait returns at once, so two legs can't both
    // replace the rounds.
    if (!self || self->m_buildingTimedLeg)
        co_return;
    self->m_buildingTimedLeg = true;
    RoundGameLegRequest request;
    auto* scopes = self->m_services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = self->m_controller->loaded() ? self->m_controller->session()->game().id : QString();
    request.scope = (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
    // The running session goes along, so the new rounds keep its difficulty and join the same
    // game.
    request.session = self->m_controller->session();
    std::optional<RoundGameRounds> rounds;
    try {
        rounds = co_await buildLeg(self, std::move(request));
    } catch (...) {
        // No notice: the settled last round stays until the clock ends the leg or the game.
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike; left set, it would block every later build.
    self->m_buildingTimedLeg = false;
    // The game may have ended during the wait, and then the new rounds are dropped.
    if (!rounds || !isGameWidgetMounted(self) || self->m_controller->finished())
        co_return;
    // The session stays the same, so refresh sees a new leg and arms the hint but lets the clock
    // run on.
    self->m_controller->replaceRounds(std::move(*rounds));
}

void RizuzGamePlayScreen::finishGame()
{
    // Does nothing before a load, after the end or while an answer is saving, so repeated calls
    // are harmless. Past this check, whatever could still fire is stopped before the game ends.
    if (!m_controller->loaded() || m_controller->finished() || m_controller->pendingAnswer())
        return;
    m_countdown->stop();
    m_hintTimer->stop();
    if (m_advance)
        m_advance->cancel();
    m_controller->endGame();
}

void RizuzGamePlayScreen::recordReview(const RizuzRound& round, const QString& presentation, bool correct)
{
    // Counts a showing once, however often it is reported; the same word under another
    // presentation key counts again.
    if (m_reviewedRounds.contains(presentation))
        return;
    m_reviewedRounds.insert(presentation);
    const QString key = pairOf(round.language, round.id);
    // The names refer to the stored pair itself, so the increment below updates the hash. A word
    // not met before starts at 0 and 0.
    auto& [right, missed] = m_tallies[key];
    (correct ? right : missed) += 1;
    // Two right and one missed give "Partially correct (2/3)". Because the count is raised first,
    // right and missed are never both 0 here.
    const QString verdict = missed == 0 ? QStringLiteral("All correct")
        : right == 0                    ? QStringLiteral("All missed")
                                        : QStringLiteral("Partially correct");
    GameReviewEntry entry;
    entry.label = round.text;
    entry.answer = round.gloss + QStringLiteral(" = ") + round.expectedColorName;
    entry.correct = missed == 0;
    entry.detail = QStringLiteral("%1 (%2/%3)").arg(verdict).arg(right).arg(right + missed);
    // "lexicon-" has 8 characters, so mid(8) leaves the bare key for normalising. Without a
    // resulting key the entry offers no deck candidate.
    if (round.id.startsWith(QLatin1String("lexicon-")))
        entry.lexiconKey = normalizeVocabStrongsKey(round.id.mid(8));
    if (entry.lexiconKey) {
        VocabDeckCandidate candidate;
        candidate.strongsKey = *entry.lexiconKey;
        candidate.language = round.language;
        candidate.lemma = round.text;
        candidate.gloss = round.gloss;
        candidate.source = VocabDeckCandidateSource::game;
        entry.deckCandidate = candidate;
    }
    // Each showing writes the entry anew, so the label carries the ink of the latest one.
    entry.labelColor = QColor::fromRgba(round.renderedColor);
    entry.language = round.language;
    // Noted only at the first showing: later ones replace the entry but keep the word's place in
    // the list.
    if (!m_review.contains(key))
        m_reviewOrder << key;
    m_review.insert(key, entry);
}

// Walks m_reviewOrder because a QHash has no dependable order; words come out as they were first
// answered.
std::vector<GameReviewEntry> RizuzGamePlayScreen::reviewEntries() const
{
    std::vector<GameReviewEntry> out;
    for (const QString& key : m_reviewOrder)
        out.push_back(m_review.value(key));
    return out;
}

void registerRizuzGame(GameScreens& screens)
{
    screens.add(QStringLiteral("rizuz"), gameScreen<RizuzGamePlayScreen>);
}

} // namespace zyv

#include "moc_rizuz_game_play_screen.cpp"
