/*
 * Runs a two-choice transliteration game: a coroutine prepares each leg of rounds, and a widget
 * shows the round its controller is on. The leg coroutine awaits a word pool and the reading
 * levels, builds the rounds from them and hands the frame plain round records plus functions for
 * deck keys and scoring captures. From then on the controller holds all progress. The widget only
 * mirrors it: refresh() compares the session and round index with the last ones shown and rebuilds
 * the prompt when either differs, while answered() records the deck assessment and schedules the
 * next round. Signals are connected before the controller starts.
 */
#include "games/zozidivadi/zozidivadi_game_play_screen.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zozidivadi/zozidivadi_game.h"
#include "games/zozidivadi/zozidivadi_registration.h"
#include "platform/log/log_categories.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace zyv {

namespace {

// Twenty times the rounds of one leg, since excluded keys and the reading-level filters both take
// words out of the pool before rounds are drawn.
constexpr int kPoolSize = 240;
constexpr int kRoundsPerLeg = 12;
const QString kTaskKind = QStringLiteral("zozidivadi.decoding-recognition");

// The reading level a focus study aims at in each language: the practice target of reading when
// the difficulty adapts, else the session's level. None without a score policy or outside focus.
QCoro::Task<std::optional<ZozidivadiReadingTargets>> readingTargets(std::shared_ptr<const ScoreConsumerPolicy> policy,
                                                                    StudyScopePoolDependencies::PracticeTargetsReader reader,
                                                                    StudyScope scope, int difficulty)
{
    // No value differs from a map of low levels: without targets, the round builder at difficulty
    // 1 keeps to one-syllable words.
    if (!policy || scope.source != StudyScopeSource::focus)
        co_return std::nullopt;
    const ScoreConsumerView view = co_await policy->read();
    std::optional<PracticeTargetVector> vector;
    // The reader is given the snapshot of this same view, so its targets and the view belong to
    // one state of the scores. The view's own targets are the fallback when there is no reader or
    // it returns nothing.
    if (reader)
        vector = co_await reader(view.snapshot());
    if (!vector)
        vector = view.practiceTargets();
    // Play never waits for a score: without targets the study keeps the session's level.
    if (!vector && scope.difficulty == StudyDifficulty::adaptive)
        qCInfo(lcServices).noquote() << "zozidivadi: no practice targets could be read; the study takes the session's level";
    ZozidivadiReadingTargets targets;
    for (const BiblicalLanguage language :
         std::array{BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
        // Adaptive with a Hebrew demand of 2.4 and no Greek field gives 2.4 for Hebrew and 1.0 for
        // Greek. A fixed difficulty of 3 gives 3.0 for all three languages, whatever the vector
        // holds.
        if (scope.difficulty == StudyDifficulty::adaptive && vector) {
            const auto field = vector->field(language, LanguageSkill::reading);
            targets[language] = field ? field->demand() : 1.0;
        } else {
            targets[language] = double(difficulty);
        }
    }
    // The reader may have suspended this coroutine for a while, so the view is checked once more
    // before numbers taken from it are handed on.
    view.requireCurrent();
    co_return targets;
}

// The request and the screen pointer are taken by value so that they live in the coroutine's frame
// across its awaits. The services are only referenced and must outlive the leg being built.
QCoro::Task<RoundGameRounds> buildLeg(ServiceContainer& services, QPointer<QWidget> screen, RoundGameLegRequest request)
{
    const std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    const std::shared_ptr<const ScoreConsumerPolicy> policy =
        services.isRegistered<ScoreConsumerPolicy>() ? services.getShared<ScoreConsumerPolicy>() : nullptr;
    const int difficulty = request.session ? request.session->difficulty() : 1;

    const StudyScopePoolResult pool = co_await pools->transliterationPool(request.scope, kPoolSize);
    // A pool that cannot carry a leg comes with its own message. It is thrown as the type policy()
    // names as a round build error, the same type fromPool throws.
    if (const auto tooSmall = pool.recoveryMessage())
        throw ZozidivadiRoundBuildException(*tooSmall);
    ScoringSelectionSnapshot::CaptureOptions options;
    options.excludedIds = request.exclusions;
    // Captured from the very pool and exclusions the rounds are drawn from, then handed out with
    // the finished leg, so that the snapshot describes the selection actually played.
    auto snapshot = ScoringSelectionSnapshot::capture(request.scope, pool, options);
    const auto targets =
        co_await readingTargets(policy, pools->dependencies().practiceTargets, request.scope, difficulty);
    // The screen can close during either await above. Nothing below suspends, so this one check
    // covers the rest of the function, including the hook context built on the screen.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();

    RoundGameLegParts<ZozidivadiRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::reading;
    // Captures the pool, targets and request by reference, so it may only be called while this
    // coroutine's frame exists. The three functions after it capture nothing and have no such
    // limit.
    parts.build = [&](int count) {
        return ZozidivadiRoundSet::fromPool(pool, difficulty, request.exclusions, targets, count).rounds;
    };
    parts.deckKey = [](const ZozidivadiRound& round) { return std::optional<QString>(round.strongKey()); };
    parts.skeleton = [](const ZozidivadiRound& round) {
        return RoundGameRound{round.id, round.language, round.choices, round.answer, {}};
    };
    parts.capture = [](const ZozidivadiRound& round, bool correct) {
        RoundGameCapture c;
        // Fixed at two because a round offers its answer and a single distractor.
        c.prompt.choiceCount = 2;
        c.prompt.contentId = round.contentId();
        c.prompt.correct = correct;
        c.prompt.skillId = QStringLiteral("reading");
        c.prompt.language = round.language;
        c.prompt.promptText = round.prompt;
        c.prompt.taskKind = kTaskKind;
        c.prompt.unitId = round.unitId();
        c.options.word = round.sourceWord;
        return c;
    };
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, screen}, request.scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

} // namespace

RoundGamePolicy ZozidivadiGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::busy;
    p.reveal = RoundGamePolicy::Reveal::never;
    p.study = {15, 3, 35, std::chrono::milliseconds(180)};
    // Same field order as the study values above: 15 there stands where 70 does here, and 3 where
    // 20 does, while the last two fields are equal.
    p.play = {70, 20, 35, std::chrono::milliseconds(180)};
    // The round builder asks the session's level.
    p.order = RoundGamePolicy::Order::sessionFirst;
    p.couldNotBuildText = ZozidivadiRoundSet::kNoRounds;
    p.isRoundBuildError = isRoundBuildErrorOf<ZozidivadiRoundBuildException>;
    return p;
}

ZozidivadiGamePlayScreen::ZozidivadiGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks)
    : m_services(args.services)
{
    setObjectName(QStringLiteral("zozidivadiGame"));
    ServiceContainer& services = args.services;
    QPointer<QWidget> screen(this);
    // The leg function holds the screen through a QPointer instead of `this`, because a leg may
    // still be loading when the widget is destroyed.
    m_frame = RoundGameFrame::fillScreen(
        this, services, args.metadata, args.mode, policy(),
        [&services, screen](RoundGameLegRequest request) { return buildLeg(services, screen, std::move(request)); },
        std::move(hooks));
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("zozidivadiPrompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    m_prompt = new QLabel(prompt);
    m_prompt->setObjectName(QStringLiteral("zozidivadiWord"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignHCenter);
    m_prompt->setWordWrap(true);
    column->addWidget(m_prompt);
    // An empty layout that keeps the link's place between the word and the instruction; refresh()
    // puts a new link into it for each round.
    m_linkSlot = new QVBoxLayout;
    m_linkSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_linkSlot);
    m_instruction = styledLabel(QStringLiteral("Choose the transliteration"), GameTextStyle::labelLarge, prompt);
    m_instruction->setObjectName(QStringLiteral("zozidivadiInstruction"));
    m_instruction->setAlignment(Qt::AlignHCenter);
    // Hidden once the answer is shown, but its line stays: the choices under it do not jump.
    QSizePolicy keepLine = m_instruction->sizePolicy();
    keepLine.setRetainSizeWhenHidden(true);
    m_instruction->setSizePolicy(keepLine);
    column->addWidget(m_instruction);
    m_frame->setPrompt(prompt);

    // Transliterations in the large label style at twice its size, in the text's own direction.
    m_frame->setOriginalLanguageChoices(false);
    m_frame->setChoiceDecorator([this](int, AnswerChoice& choice) {
        QFont f = gameTextFont(font(), GameTextStyle::labelLarge);
        f.setPixelSize(28);
        choice.labelFont = f;
    });

    // Both connections come before start(), so that no signal of the first leg is missed. The
    // refresh() in between settles the empty state: without a round the instruction is hidden.
    connect(m_controller, &RoundGameController::answered, this,
            [this](bool correct, bool) { answered(correct); });
    connect(m_frame, &RoundGameFrame::refreshed, this, &ZozidivadiGamePlayScreen::refresh);
    refresh();
    m_controller->start();
}

const ZozidivadiRound* ZozidivadiGamePlayScreen::round() const
{
    // The record belongs to the controller and is borrowed, so callers here fetch it anew each
    // time instead of keeping it.
    return m_controller ? m_controller->shownRound<ZozidivadiRound>() : nullptr;
}

void ZozidivadiGamePlayScreen::answered(bool correct)
{
    const ZozidivadiRound* shown = round();
    if (!shown)
        return;
    // A round first answered wrong is assessed as wrong, whatever follows.
    recordStudyQuestion(*shown, correct && m_controller->wrongAnswers().isEmpty());
    if (correct)
        m_controller->scheduleAdvance(kAdvanceDelay);
}

void ZozidivadiGamePlayScreen::recordStudyQuestion(const ZozidivadiRound& round, bool correct)
{
    GameSession* session = m_controller->session();
    // With a wrong pick followed by the right one, the first call records a wrong answer and the
    // second stops here. Without a session the id is not marked, so a later answer can still be
    // recorded.
    if (!session || m_recordedQuestionIds.contains(round.id))
        return;
    m_recordedQuestionIds.insert(round.id);
    recordDeckAssessment(GameHookContext{m_services, this}, correct, round.language, round.id, *session,
                         LanguageSkill::reading, round.strongKey());
}

void ZozidivadiGamePlayScreen::refresh()
{
    const ZozidivadiRound* shown = round();
    // Each leg has its own session: a new session or index is a new round.
    const void* session = m_controller->session();
    // The index alone would miss a change between two legs that are both at round 0. The session
    // pointer is kept for comparison only and is never dereferenced.
    if (session != m_shownSession || m_controller->roundIndex() != m_shownRound) {
        m_shownSession = session;
        m_shownRound = m_controller->roundIndex();
        // A later leg may ask the same round id again, and it must be assessable then.
        m_recordedQuestionIds.clear();
        if (m_link) {
            m_linkSlot->removeWidget(m_link);
            // Deletion waits for the event loop, so a link whose own event led here is not
            // destroyed while that event is still being handled.
            m_link->deleteLater();
            m_link = nullptr;
        }
        if (shown) {
            m_prompt->setText(shown->prompt.trimmed());
            m_prompt->setLayoutDirection(RoundGameFrame::choiceDirection(shown->language));
            updatePromptFont();
            VerseReferenceLinkTarget target;
            target.word = shown->sourceWord;
            // The callback may run long after this round, so it holds a guarded controller pointer
            // and a copy of the round id. It looks up the session when called and marks that
            // presentation as assisted.
            QPointer<RoundGameController> controller(m_controller);
            const QString presentation = shown->id;
            target.onStudyStarted = [controller, presentation] {
                if (controller && controller->session())
                    controller->session()->scoring().assistPresentation(presentation);
            };
            QFont small = font();
            small.setPixelSize(12);
            m_link = verseReferenceLink(m_prompt->parentWidget(), shown->reference, small, std::move(target));
            m_linkSlot->addWidget(m_link);
        }
    }
    // Outside the block above because answering resolves a round without changing its session or
    // index.
    m_instruction->setVisible(shown && !m_controller->roundResolved());
}

void ZozidivadiGamePlayScreen::updatePromptFont()
{
    const ZozidivadiRound* shown = round();
    if (!shown)
        return;
    QFont f = m_prompt->font();
    // Aramaic takes the Hebrew fonts, as it is written in the same script.
    f.setFamilies(shown->language == BiblicalLanguage::greek
                      ? QStringList{QStringLiteral("Noto Serif")}
                      : QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    f.setPixelSize(qRound(OriginalLanguageGameTypography::promptFontSize(shown->language, width())));
    m_prompt->setFont(f);
}

void ZozidivadiGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The word's size depends on the screen's width as well as on its language, so refresh() and
    // resizing both recompute it.
    updatePromptFont();
}

void registerZozidivadiGame(GameScreens& screens)
{
    screens.add(QStringLiteral("zozidivadi"), gameScreen<ZozidivadiGamePlayScreen>);
}

} // namespace zyv

#include "moc_zozidivadi_game_play_screen.cpp"
