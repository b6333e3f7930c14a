/*
 * Runs the listening game on screen: it builds legs of rounds, plays each word's recording and
 * reacts to the answers. The frame's controller owns the flow and calls buildLeg, which draws a
 * pool, keeps the words with a recording and hands back rounds. The controller's signals then lead
 * to refresh, which redraws the page from the shown round and queues its cue. The coroutines hold
 * the screen through a QPointer and test it again after waiting, since the screen may be closed
 * meanwhile.
 */
#include "games/viri/viri_game_play_screen.h"

#include "core/audio/audio_pack_repository.h"
#include "core/audio/audio_playback_service.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/viri/viri_audio_availability.h"
#include "games/viri/viri_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_icon.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

const QString kNoAudio = QStringLiteral(
    "VIRI needs at least one lexical entry with installed audio. Download a lexicon audio pack or broaden Study Scope.");
const QString kNoRoundsText = QStringLiteral("VIRI could not build rounds from this Study Scope.");

RoundGamePolicy viriPolicy()
{
    RoundGamePolicy policy;
    // The answers count in the session and the practice record, never as evidence.
    policy.capture = RoundGamePolicy::Capture::none;
    policy.reveal = RoundGamePolicy::Reveal::afterWrong;
    policy.revealAfterWrong = 3;
    policy.study = {15, 3, 35, std::chrono::milliseconds(180)};
    policy.play = {70, 20, 35, std::chrono::milliseconds(180)};
    policy.couldNotBuildText = kNoRoundsText;
    // Lets the frame tell this game's own build errors from other failures; buildLeg throws the
    // same type for a pool that is too small and for missing audio.
    policy.isRoundBuildError = isRoundBuildErrorOf<ViriRoundBuildException>;
    return policy;
}

constexpr int kChoiceSpacing = 12;
constexpr int kChoicePadding = 2 * 12;   // the answer button's own, above and below its label
constexpr int kMinimumChoicePixels = 24;

// Three quarters of the prompt size of the language; but the four words of a round stay on the
// page together with what stands above them (a pointed Hebrew line is much taller than its size),
// so on a short window the size gives way to the room left.
QFont choiceFont(BiblicalLanguage language, double width, int room, QFont base)
{
    if (language == BiblicalLanguage::greek)
        base.setFamilies({QStringLiteral("Noto Serif")});
    else
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        base.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    double size = OriginalLanguageGameTypography::promptFontSize(language, width) * 0.725;
    // A room of 0 means the page has no layout yet, and the size is then left unlimited.
    if (room > 0) {
        // Measures the line height at 100 pixels to get a ratio that holds for other sizes. With a
        // room of 426, each choice has (426 - 36) / 4 - 24 = 73.5 pixels; at a ratio of 1.5 that
        // allows a size of 49.
        base.setPixelSize(100);
        const double lineHeight = QFontMetricsF(base).height() / 100.0;
        const double perChoice = (room - 3 * kChoiceSpacing) / 4.0 - kChoicePadding;
        // std::clamp needs its lower bound not to exceed the upper one, so the language's size has
        // to be at least 24 here.
        size = std::clamp(perChoice / lineHeight, double(kMinimumChoicePixels), size);
    }
    base.setPixelSize(int(size + 0.5));
    return base;
}

} // namespace

ViriGamePlayScreen::ViriGamePlayScreen(const GameBuildArgs& args, ViriScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_mode(args.mode), m_options(std::move(options))
{
    setObjectName(QStringLiteral("viriGame"));
    // The audio service is optional. Without it m_availability stays null, no word counts as
    // playable, and buildLeg ends with the message about missing audio.
    if (auto audio = args.services.isRegistered<LexiconAudioService>() ? args.services.getShared<LexiconAudioService>()
                                                                       : nullptr)
        m_availability = std::make_shared<ViriAudioAvailability>(std::move(audio));

    RoundGameController::Hooks hooks;
    hooks.clock = m_options.clock;
    // The callbacks given to the frame capture this guarded pointer instead of `this`, so they can
    // notice that the screen is gone.
    QPointer<ViriGamePlayScreen> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, viriPolicy(),
        [self](RoundGameLegRequest request) { return buildLeg(self, std::move(request)); }, std::move(hooks));
    m_controller = &m_frame->controller();

    // While the first leg looks for playable words.
    m_loadingPanel = new QWidget;
    m_loadingPanel->setObjectName(QStringLiteral("viriLoadingPanel"));
    auto* loading = new QVBoxLayout(m_loadingPanel);
    loading->setContentsMargins(48, 24, 48, 24);
    loading->setSpacing(12);
    loading->addStretch(1);
    auto* speaker = new QLabel(m_loadingPanel);
    setThemedIcon(speaker, QStringLiteral("volume_up"), 48);
    speaker->setAlignment(Qt::AlignCenter);
    loading->addWidget(speaker);
    m_loadingText = styledLabel(m_loadMessage, GameTextStyle::titleMedium, m_loadingPanel);
    m_loadingText->setObjectName(QStringLiteral("viriLoadingMessage"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_loadingText);
    m_loadingBar = new QProgressBar(m_loadingPanel);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(6);
    m_loadingBar->setMaximumWidth(360);
    loading->addWidget(m_loadingBar, 0, Qt::AlignHCenter);
    m_loadingCaption = styledLabel(QString(), GameTextStyle::bodyMedium, m_loadingPanel);
    m_loadingCaption->setObjectName(QStringLiteral("viriLoadingCaption"));
    m_loadingCaption->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_loadingCaption);
    loading->addStretch(2);
    // Fills the panel once now, so that it shows a message before the first progress report comes
    // in.
    refreshLoadingPanel();
    m_frame->setLoadingPanel(m_loadingPanel);

    auto* prompt = new QWidget;
    m_prompt = prompt;
    prompt->setObjectName(QStringLiteral("viriPrompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* replay = new AppButton(QStringLiteral("Replay audio"), QStringLiteral("volume_up"), AppButton::Style::outlined, prompt);
    replay->setObjectName(QStringLiteral("viri-audio-cue"));
    connect(replay, &QPushButton::clicked, this, &ViriGamePlayScreen::replayCue);
    column->addWidget(replay, 0, Qt::AlignHCenter);
    auto* instruction = styledLabel(QStringLiteral("Listen, then choose the word you heard."), GameTextStyle::bodyLarge, prompt);
    instruction->setObjectName(QStringLiteral("viriInstruction"));
    instruction->setAlignment(Qt::AlignCenter);
    column->addWidget(instruction);
    m_referenceSlot = new QVBoxLayout;
    m_referenceSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_referenceSlot);
    m_frame->setPrompt(prompt);

    m_gloss = new QFrame;
    m_gloss->setObjectName(QStringLiteral("viriGloss"));
    auto* glossColumn = new QVBoxLayout(m_gloss);
    glossColumn->setContentsMargins(16, 12, 16, 12);
    glossColumn->setSpacing(4);
    m_glossText = styledLabel(QString(), GameTextStyle::titleMedium, m_gloss);
    m_glossText->setObjectName(QStringLiteral("viriGlossText"));
    m_glossText->setAlignment(Qt::AlignCenter);
    glossColumn->addWidget(m_glossText);
    m_lexicon = new AppButton(QString(), QStringLiteral("search"), AppButton::Style::text, m_gloss);
    m_lexicon->setObjectName(QStringLiteral("viriLexicon"));
    connect(m_lexicon, &QPushButton::clicked, this, &ViriGamePlayScreen::openLexicon);
    glossColumn->addWidget(m_lexicon, 0, Qt::AlignHCenter);
    // Stays hidden until answered() allows the gloss; refresh applies that choice.
    m_gloss->hide();
    m_frame->setExplanation(m_gloss);

    m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_continue->setObjectName(QStringLiteral("viri-continue"));
    m_continue->hide();
    connect(m_continue, &QPushButton::clicked, this, &ViriGamePlayScreen::advance);
    m_frame->addControl(m_continue, Qt::AlignHCenter);

    // Sets font and direction of each choice as it is made, from the round then shown. Before the
    // layout has run the body has no width, so 900 stands in for it.
    m_frame->setChoiceDecorator([self](int, AnswerChoice& choice) {
        if (!self || !self->round())
            return;
        const double width = self->m_frame->body()->width() > 0 ? self->m_frame->body()->width() : 900;
        const int viewport = self->m_frame->scrollArea()->viewport()->height();
        const int top = self->m_prompt->geometry().bottom();
        // The room is what the viewport has left under the prompt, less 24 pixels: a viewport of
        // 600 with the prompt ending at 150 gives 426. If either height is still unknown it is 0,
        // which choiceFont takes as no limit.
        const int room = viewport > 0 && top > 0 ? viewport - top - 2 * kChoiceSpacing : 0;
        choice.labelFont = choiceFont(self->round()->language, width, room, self->font());
        choice.labelDirection =
            self->round()->language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft;
    });

    connect(m_frame, &RoundGameFrame::refreshed, this, &ViriGamePlayScreen::refresh);
    // A tap beside the controls works like Continue, but only once the round is resolved, so a
    // stray tap cannot skip a question.
    connect(m_frame, &RoundGameFrame::bodyTapped, this, [this] {
        if (m_controller->roundResolved() && !m_controller->loadingNextLeg())
            advance();
    });
    connect(m_controller, &RoundGameController::answered, this, &ViriGamePlayScreen::answered);
    // Started last, because buildLeg writes to the loading panel and refresh touches the prompt,
    // the gloss and the Continue button, which must all exist by then.
    m_controller->start();
}

ViriGamePlayScreen::~ViriGamePlayScreen() = default;

// Null while no round is shown, so callers test it first. Code that runs later, such as the cue,
// takes a copy of the round instead of keeping this pointer.
const ViriRound* ViriGamePlayScreen::round() const
{
    return m_controller->shownRound<ViriRound>();
}

void ViriGamePlayScreen::setLoadProgress(const QString& message, std::optional<double> fraction)
{
    // The values are stored even when the screen is not mounted; only the repainting is left out.
    m_loadMessage = message;
    m_loadProgress = fraction;
    if (isGameWidgetMounted(this))
        refreshLoadingPanel();
}

void ViriGamePlayScreen::refreshLoadingPanel()
{
    m_loadingText->setText(m_loadMessage);
    if (m_loadProgress) {
        // Clamped so that a fraction outside 0 to 1 cannot overrun the bar. A value of 0.25 sets
        // 250 of 1000 and the caption "25% ready".
        const double value = std::clamp(*m_loadProgress, 0.0, 1.0);
        m_loadingBar->setRange(0, 1000);
        m_loadingBar->setValue(int(std::lround(value * 1000)));
        m_loadingCaption->setText(QString::number(std::lround(value * 100)) + QStringLiteral("% ready"));
    } else {
        m_loadingBar->setRange(0, 0);   // indeterminate
        m_loadingCaption->setText(QStringLiteral("Preparing audio prompts"));
    }
}

// Builds one leg: draw the pool, find the playable words, then make the rounds. A screen that has
// gone away ends it with StaleScoreSnapshot, while a scope that cannot be played ends it with a
// ViriRoundBuildException carrying the text to show.
QCoro::Task<RoundGameRounds> ViriGamePlayScreen::buildLeg(QPointer<ViriGamePlayScreen> self, RoundGameLegRequest request)
{
    if (!self)
        throw StaleScoreSnapshot();
    self->setLoadProgress(QStringLiteral("Loading lexical entries..."), std::nullopt);
    StudyScopeChanges lexical;
    lexical.formSource = StudyFormSource::lexical;
    // Only this copy asks for lexical forms. The scope as requested is still the one used for the
    // deck test and passed on with the finished leg.
    const StudyScope scope = request.scope.copyWith(lexical);
    // Declared outside the lambda so that the builder is held in the coroutine's frame until its
    // drawing has been awaited.
    std::shared_ptr<StudyScopePoolBuilder> pools;
    QCoro::Task<StudyScopePoolResult> drawing = [&] {
        if (self->m_options.pool)
            return self->m_options.pool(scope);
        pools = self->m_services.getShared<StudyScopePoolBuilder>();
        return pools->vocabularyStrongPool(scope, kPoolSize);
    }();
    const StudyScopePoolResult pool =
        request.guard ? co_await request.guard->wait(std::move(drawing)) : co_await std::move(drawing);
    if (!self)
        throw StaleScoreSnapshot();
    // The pool's own message is rethrown as this game's error type, which the policy recognises as
    // a build error.
    if (const auto tooSmall = pool.recoveryMessage())
        throw ViriRoundBuildException(*tooSmall);

    const bool deck = request.scope.source == StudyScopeSource::deck;
    // A deck has every one of its items checked, since its scheduled cards need rounds; other
    // scopes stop at one leg's worth of words.
    const int target = deck ? int(pool.items.size()) : kRoundsPerLeg;
    QSet<QString> available;
    // A local copy of the pointer keeps the recordings alive during the walk, even if the screen
    // is destroyed.
    if (auto availability = self->m_availability) {
        available = co_await ViriAudioAvailability::availableCorrectAnswerIds(
            availability, pool, request.exclusions, target,
            [self](const QString& message, std::optional<double> fraction) {
                if (self)
                    self->setLoadProgress(message, fraction);
            });
    }
    if (!self)
        throw StaleScoreSnapshot();
    // Covers both cases: no word has a recording, or there is no audio service at all.
    if (available.isEmpty())
        throw ViriRoundBuildException(kNoAudio);
    // The screen can still exist and yet have left the page, and then the leg is of no use either.
    if (!isGameWidgetMounted(self))
        throw StaleScoreSnapshot();

    std::optional<std::mt19937> seeded;
    // The serial grows with each leg, so legs differ from one another while the same seed still
    // repeats the whole run.
    if (self->m_options.seed)
        seeded.emplace(*self->m_options.seed + uint32_t(++self->m_legSerial));
    RoundGameLegParts<ViriRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::reading;
    const auto playable = [&available](const StudyScopePoolItem& item) { return available.contains(item.id); };
    // Captures the pool, the exclusions and the generator by reference, so it may be called only
    // while this coroutine is still running.
    parts.build = [&](int count) {
        return ViriRoundSet::fromPool(pool, playable, request.exclusions, count, seeded ? &*seeded : nullptr).rounds;
    };
    // The same key that fromPool checks the deck's targets against, so both agree on which card a
    // round belongs to.
    parts.deckKey = [](const ViriRound& r) { return std::optional<QString>(r.strongKey); };
    // The controller works on this plain form. `correctText` has to be one of `choices` letter for
    // letter, which fromPool ensures by taking both from the word table.
    parts.skeleton = [](const ViriRound& r) {
        RoundGameRound skeleton;
        skeleton.id = r.id;
        skeleton.language = r.language;
        skeleton.choices = r.choices;
        skeleton.correctText = r.answer;
        return skeleton;
    };
    co_return buildRoundGameLeg(GameHookContext{self->m_services, self.data()}, request.scope, pool, parts);
}

// Redraws everything from the controller's state and may run many times in one round. What belongs
// to a single round is reset only when the leg or the index has changed.
void ViriGamePlayScreen::refresh()
{
    const ViriRound* shown = round();
    m_continue->setVisible(shown && m_controller->roundResolved());
    if (!shown)
        return;
    const auto leg = m_controller->loaded()->rounds.payload;
    // The index alone is not enough, because a new leg can begin at an index that was already
    // shown.
    if (leg != m_shownLeg || m_controller->roundIndex() != m_shownIndex) {
        m_shownLeg = leg;
        m_shownIndex = m_controller->roundIndex();
        m_recordedQuestionIds.clear();
        m_glossVisible = false;
        if (m_reference) {
            m_referenceSlot->removeWidget(m_reference);
            m_reference->deleteLater();
        }
        VerseReferenceLinkTarget target;
        target.word = shown->sourceWord;
        QFont small = gameTextFont(font(), GameTextStyle::bodyMedium);
        m_reference = verseReferenceLink(m_frame->body(), shown->reference, small, target);
        m_referenceSlot->addWidget(m_reference);
    }
    // Applied on every call, not just for a new round, because answered() changes the flag in the
    // middle of a round and relies on this to show it.
    m_gloss->setVisible(m_glossVisible);
    m_glossText->setText(shown->gloss);
    const QString key = shown->strongKey.trimmed();
    m_lexicon->setText(key);
    m_lexicon->setVisible(!key.isEmpty());
    // At index 9 of 10 rounds nothing follows, so the button reads Finish. In study mode it still
    // reads Continue, since the end of a leg is not the end of the game there.
    const bool another = m_controller->roundIndex() + 1 < m_controller->roundCount();
    m_continue->setText(another || m_mode == GamePlayMode::study ? QStringLiteral("Continue") : QStringLiteral("Finish"));
    m_continue->setEnabled(!m_controller->loadingNextLeg());
    queueCueIfNeeded();
}

void ViriGamePlayScreen::queueCueIfNeeded()
{
    const ViriRound* shown = round();
    // Since refresh comes here each time it runs, the stored id keeps the cue from starting again
    // after every answer.
    if (!shown || m_cuedRoundId == shown->id)
        return;
    m_cuedRoundId = shown->id;
    // Once the round is on screen.
    QTimer::singleShot(0, this, [this, cue = *shown] {
        // The lambda holds a copy of the round, as the page may have moved on by now. The timer is
        // tied to the screen and does not fire once that is destroyed.
        if (isGameWidgetMounted(this))
            spawn(playCue(this, cue, false), "viri cue");
    });
}

void ViriGamePlayScreen::replayCue()
{
    if (const ViriRound* shown = round())
        spawn(playCue(this, *shown, true), "viri replay");
}

// Plays one round's recording. `announce` is true when the player asked for it: a missing
// recording is then reported and a success confirmed, while the automatic cue stays quiet in both
// cases.
QCoro::Task<> ViriGamePlayScreen::playCue(QPointer<ViriGamePlayScreen> self, ViriRound round, bool announce)
{
    if (!self)
        co_return;
    // No lookup is needed here: a round is made only from words the walk found, and strongKey
    // comes from the same audioKeyOf that the walk used.
    const auto source = self->m_availability ? self->m_availability->cachedSource(round.strongKey, round.language)
                                             : std::nullopt;
    if (!source) {
        if (announce && isGameWidgetMounted(self))
            self->notify(QStringLiteral("No lexicon audio is available for this prompt."), std::chrono::seconds(4));
        co_return;
    }
    VerseAudioMetadata metadata;
    metadata.id = source->id;
    metadata.localPath = source->filePath;
    auto playback = self->m_services.isRegistered<AudioPlaybackService>()
        ? self->m_services.getShared<AudioPlaybackService>()
        : nullptr;
    // Sent before the playback is tried, so it tells that a cue was attempted, not that sound was
    // heard.
    emit self->cueStarted(round.id, announce);
    bool played = false;
    if (playback) {
        try {
            co_await playback->playVerse(metadata);
            played = true;
        } catch (...) {
        }
    }
    // Playback can last longer than the screen, so `self` is tested again before it is used.
    if (!self || !isGameWidgetMounted(self))
        co_return;
    if (!played)
        self->notify(QStringLiteral("Unable to play this lexicon audio."), std::chrono::seconds(4));
    else if (announce)
        self->notify(QStringLiteral("Playing audio cue: ") + round.gloss, std::chrono::milliseconds(900));
}

void ViriGamePlayScreen::notify(const QString& text, std::chrono::milliseconds duration)
{
    if (auto* host = SnackBarHost::of(this)) {
        // Takes down the message still showing, so that repeated replays show the newest one at
        // once.
        host->hide();
        host->showMessage(text, duration);
    }
}

// Runs for each choice made, so several times in a round with mistakes.
void ViriGamePlayScreen::answered(bool correct, bool resolved)
{
    const ViriRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shown || !session)
        return;
    // One response per round: right only when the first choice was.
    if (!m_recordedQuestionIds.contains(shown->id)) {
        // A wrong choice followed by the right one is recorded once, as wrong. refresh empties the
        // set when the next round appears.
        m_recordedQuestionIds.insert(shown->id);
        const QString key = shown->strongKey.trimmed().isEmpty() ? shown->id : shown->strongKey;
        recordScopedTask(GameHookContext{m_services, this}, *session, correct, shown->language,
                         m_controller->round()->presentationKey(), LanguageSkill::reading, key);
    }
    // The word found shows its gloss; the word revealed after three misses does not.
    m_glossVisible = correct && resolved;
    // Must come before the scrolling, because refresh is what makes the Continue button visible.
    refresh();
    if (resolved)
        m_frame->bringIntoView(m_continue);
}

void ViriGamePlayScreen::advance()
{
    // Pending help is dismissed first, even when the round turns out not to be ready to move on.
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    // Checked here as well as in the tap handler, because the Continue button calls this directly
    // and a second click may arrive while the next leg loads.
    if (!m_controller->roundResolved() || m_controller->loadingNextLeg())
        return;
    m_controller->advance();
}

void ViriGamePlayScreen::openLexicon()
{
    const ViriRound* shown = round();
    // A round without a key has no lexicon entry to open; refresh hides the button in that case
    // too.
    if (!shown || shown->strongKey.trimmed().isEmpty())
        return;
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::lexicon, shown->strongKey.trimmed()), "viri lexicon");
}

void registerViriGame(GameScreens& screens)
{
    // The screen is found under this id, so changing the string cuts it off from whatever looks it
    // up by that name.
    screens.add(QStringLiteral("viri"), gameScreen<ViriGamePlayScreen>);
}

} // namespace zyv

#include "moc_viri_game_play_screen.cpp"
