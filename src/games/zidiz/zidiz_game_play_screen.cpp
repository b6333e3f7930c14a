/*
 * Plays the gloss-recognition game on legs drawn from a vocabulary pool or, in verse mode, on one
 * verse of a passage at a time. The controller asks buildLeg() for questions and gets skeletons
 * plus a ZidizLeg payload in the same order, which leg() and round() read back by index. Its
 * signals lead to the answer handlers, which keep the review and deck records, and refresh() sets
 * the widgets anew from the controller's state. Coroutines hold the screen weakly and must check
 * it after an await before touching it. Verse progress belongs to one owner and is refused once
 * the owner changes.
 */
#include "games/zidiz/zidiz_game_play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/scoring_uuid.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/rounds/verse_word_strip.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/zidiz/catalog_assignment_prompt.h"
#include "games/zidiz/zidiz_review.h"
#include "games/zidiz/zidiz_review_card.h"
#include "games/zidiz/zidiz_scoring.h"
#include "games/zidiz/zidiz_verse_progress.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/see_example_button.h"
#include "shared/widgets/themed_icon.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kTaskKind = QStringLiteral("zidiz.gloss-recognition");

std::optional<QString> trimmedText(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

// The word's Strong's key as the capture takes it: the round's, else its source word's.
QString evidenceKey(const ZidizRound& round)
{
    if (!round.strongKey.trimmed().isEmpty())
        return round.strongKey.trimmed();
    return round.sourceWord ? round.sourceWord->strongsKey.value_or(QString()).trimmed() : QString();
}

} // namespace

RoundGamePolicy zidizPolicy(GamePlayMode mode)
{
    const bool study = mode == GamePlayMode::study;
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::busy;
    p.reveal = RoundGamePolicy::Reveal::never;
    p.study = {0, 5, 0, std::chrono::milliseconds(1), 8};
    p.play = {0, 35, 0, std::chrono::milliseconds(1), 45};
    p.couldNotBuildText = QStringLiteral("ZIDIZ could not build rounds from this Study Scope.");
    // A right answer after a miss earns a fixed 8 points in study or 20 in play, with half credit.
    // A first try is timed, from 25 or 100, but never drops below that fixed sum: if the timing
    // gave 12 in play, the answer would still earn 20.
    p.rightAnswerPoints = [study](bool firstTry, std::chrono::milliseconds elapsed) {
        GameAnswer answer;
        // The time already counts in the base points of a first try, so no separate bonus is
        // added.
        answer.speedBonus = 0;
        const int64_t afterMiss = study ? 8 : 20;
        if (firstTry) {
            // A careful first answer never earns less than a right answer after a miss.
            answer.basePoints = std::max(zidizTimedBasePoints(elapsed, study ? 25 : 100), afterMiss);
            answer.progressionCreditOverride = zidizTimedProgressionCredit(elapsed);
        } else {
            answer.basePoints = afterMiss;
            answer.progressionCreditOverride = 0.5;
        }
        answer.allowStreakBonus = answer.basePoints > 0;
        return answer;
    };
    // An exception_ptr can only be sorted by type by throwing it again. Errors of the two build
    // types count as failures to build rounds; anything else does not.
    p.isRoundBuildError = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const ZidizRoundBuildException&) {
            return true;
        } catch (const RoundGameBuildError&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    return p;
}

// The order matters here: hooks are filled in before they are moved into the frame, the review
// loads exist before the card that uses them, and the controller starts only after the widgets and
// connections are in place.
ZidizGamePlayScreen::ZidizGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks,
                                         SyncServiceSource syncService)
    : QWidget(nullptr), m_services(args.services), m_game(args.metadata), m_mode(args.mode),
      m_syncService(std::move(syncService)), m_verseSelection(args.verseSelection)
{
    setObjectName(QStringLiteral("zidiz-game"));
    // Without a pool builder the repository stays null; withReferencesAndContext() then hands the
    // rounds back unchanged.
    if (auto* builder = m_services.find<StudyScopePoolBuilder>())
        m_repository = builder->dependencies().repository;
    // The repository is captured by value, so a load does not reach back into the screen.
    m_reviewLoads = new ZidizReviewLoads(
        [repository = m_repository](ZidizRound round) { return loadZidizReviewData(repository, std::move(round)); },
        this);

    // The hooks may run after the screen is gone, so they hold it weakly. Each is set only where
    // the caller left it empty, which lets a caller put its own in its place.
    QPointer<ZidizGamePlayScreen> self(this);
    // The outro lists every word of the game, in the order first met.
    if (!hooks.prepareOutro)
        hooks.prepareOutro = [self](GameOutroArgs& outro) {
            if (!self)
                return;
            outro.reviewEntries = self->reviewEntries();
            if (!self->verseMode())
                return;
            // A played verse is saved before the hand-over; its replay resumes from the cursor.
            if (self->m_playResult)
                outro.result = self->m_playResult;
            outro.saveFuture = self->m_playSaveResult;
            // Copied out so that the replay builder holds nothing of this screen, which may be
            // gone by the time a replay is asked for.
            const GameMetadata game = self->m_game;
            const GamePlayMode mode = self->m_mode;
            const ZidizVerseSelection replay{self->m_verseSelection->passage, true};
            outro.replayBuilder = [game, mode, replay](ServiceContainer& services) {
                return makeGamePlayRoute(services, game, mode, replay);
            };
        };
    if (!hooks.beforeNextStudyLeg)
        hooks.beforeNextStudyLeg = [self] { return nextStudyVerse(self); };
    if (!hooks.afterSession)
        hooks.afterSession = [self](const GameLoadGuard&, GameSession& session, RoundGameRounds&) {
            return prepareProbeContext(self, session.scoringShared(), session.origin().source == PracticeSource::deck);
        };
    if (!hooks.studyLegFailed)
        hooks.studyLegFailed = [self](std::exception_ptr error, const GameSession& previous,
                                      std::function<void()> retry) {
            if (self)
                self->studyLegFailed(error, previous, std::move(retry));
        };
    if (!hooks.beforeFinish)
        hooks.beforeFinish = [self] { return completePlayVerse(self); };
    // Taken before the hooks are moved away below; the example button needs the same clock later.
    const RoundGameController::MonotonicClock clock = hooks.clock;
    m_frame = RoundGameFrame::fillScreen(
        this, m_services, m_game, m_mode, zidizPolicy(m_mode),
        [self](RoundGameLegRequest request) { return buildLeg(self, std::move(request)); }, std::move(hooks));
    m_controller = &m_frame->controller();
    m_frame->setOriginalLanguageChoices(false);

    m_promptBox = new QWidget;
    auto* promptColumn = new QVBoxLayout(m_promptBox);
    promptColumn->setContentsMargins(0, 8, 0, 8);
    promptColumn->setSpacing(4);
    m_prompt = new QLabel(m_promptBox);
    m_prompt->setObjectName(QStringLiteral("zidiz-prompt"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    m_prompt->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so eventFilter() turns a click on the prompt into "don't know".
    m_prompt->installEventFilter(this);
    promptColumn->addWidget(m_prompt);
    m_frame->setPrompt(m_promptBox);

    m_review = new ZidizReviewCard(
        m_reviewLoads, [this](const QString& key) { openLexicon(key); }, [this] { continueFromReview(); });
    m_review->hide();
    m_frame->setExplanation(m_review);

    m_dontKnow = new AppButton(kDontKnowText, QStringLiteral("visibility"), AppButton::Style::outlined);
    m_dontKnow->setObjectName(QStringLiteral("zidiz-dont-know"));
    connect(m_dontKnow, &QPushButton::clicked, this, &ZidizGamePlayScreen::revealDontKnow);
    m_frame->addControl(m_dontKnow, Qt::AlignHCenter);
    // "Lexicon" and "See Example" side by side.
    auto* studyRow = new QWidget;
    auto* studyButtons = new QHBoxLayout(studyRow);
    studyButtons->setContentsMargins(0, 0, 0, 0);
    studyButtons->setSpacing(8);
    m_lexicon = new AppButton(QStringLiteral("Lexicon"), QStringLiteral("search"), AppButton::Style::text, studyRow);
    m_lexicon->setObjectName(QStringLiteral("zidiz-lexicon"));
    connect(m_lexicon, &QPushButton::clicked, this, [this] {
        // Marked as assisted before the lexicon opens, so that the look-up counts as help for this
        // question. The review card's own lexicon link skips the mark, as its question is already
        // settled.
        if (const ZidizRound* shown = round()) {
            markAssisted();
            openLexicon(shown->strongKey);
        }
    });
    studyButtons->addWidget(m_lexicon);
    m_example = new SeeExampleButton(
        m_repository.get(), QString(), [this] { exampleOpened(); },
        [this](std::chrono::milliseconds spent) { exampleClosed(spent); }, studyRow);
    // Measured by the game's own clock, so that the time given back matches the round's.
    if (clock)
        m_example->setClock(clock);
    studyButtons->addWidget(m_example);
    m_frame->addControl(studyRow, Qt::AlignHCenter);

    // Stands in for the choices when a word of a verse cannot be asked fairly: it tells the
    // meaning and offers Continue. refreshVerse() fills in the text.
    m_unassessed = new QWidget;
    auto* unassessedColumn = new QVBoxLayout(m_unassessed);
    m_meaning = new QLabel(m_unassessed);
    m_meaning->setTextFormat(Qt::PlainText);
    m_meaning->setWordWrap(true);
    m_meaning->setAlignment(Qt::AlignCenter);
    unassessedColumn->addWidget(m_meaning);
    auto* skip = new AppButton(QStringLiteral("Continue"), QString(), AppButton::Style::filled, m_unassessed);
    skip->setObjectName(QStringLiteral("zidiz-skip-word"));
    connect(skip, &QPushButton::clicked, this, &ZidizGamePlayScreen::skipUnassessedWord);
    unassessedColumn->addWidget(skip, 0, Qt::AlignHCenter);
    m_unassessed->hide();
    m_frame->addControl(m_unassessed);

    m_failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(m_failure);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("zidiz-error"));
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setForegroundRole(QPalette::BrightText);
    failureColumn->addWidget(m_failureText);
    auto* retry = new AppButton(QStringLiteral("Retry"), QString(), AppButton::Style::outlined, m_failure);
    retry->setObjectName(QStringLiteral("zidiz-retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller->loadingNextLeg())
            return;
        m_errorText.reset();
        // The stored move is emptied before it runs, so that a new failure can store its own retry
        // without having it wiped afterwards. With no stored move, as after a failed verse save in
        // play, the advance itself is repeated.
        if (auto move = std::exchange(m_retryMove, {}))
            move();
        else
            m_controller->advance();
        refresh();
    });
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_failure->hide();
    m_frame->addControl(m_failure);

    // Added to the screen's own layout, not to the frame, because refresh() hides the frame when
    // the passage is complete.
    m_complete = new QWidget(this);
    m_complete->setObjectName(QStringLiteral("zidiz-passage-complete"));
    auto* completeColumn = new QVBoxLayout(m_complete);
    completeColumn->addStretch();
    auto* check = new QLabel(m_complete);
    setThemedIcon(check, QStringLiteral("check_circle"), 48);
    completeColumn->addWidget(check, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Passage complete"), m_complete);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    title->setFont(titleFont);
    completeColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* note = new QLabel(QStringLiteral("You have reached the end of the selected corpus. Uncheck resume on the "
                                           "ZIDIZ screen to restart."),
                            m_complete);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    completeColumn->addWidget(note);
    auto* done = new AppButton(QStringLiteral("Done"), QString(), AppButton::Style::filled, m_complete);
    done->setObjectName(QStringLiteral("zidiz-done"));
    connect(done, &QPushButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    completeColumn->addWidget(done, 0, Qt::AlignHCenter);
    completeColumn->addStretch();
    m_complete->hide();
    layout()->addWidget(m_complete);

    m_frame->setChoiceDecorator([this](int, AnswerChoice& choice) {
        const RoundGameController& c = *m_controller;
        // The settled choice moves on at once; the others stay shut once the round is settled.
        if (c.roundResolved() && c.resolvedAnswer() && choice.comparedValue() == *c.resolvedAnswer()
            && !c.loadingNextLeg())
            choice.onPressed = [this] { skipAdvanceDelay(); };
    });

    connect(m_controller, &RoundGameController::answered, this, &ZidizGamePlayScreen::onAnswered);
    connect(m_controller, &RoundGameController::gaveUp, this, &ZidizGamePlayScreen::onGaveUp);
    connect(m_frame, &RoundGameFrame::refreshed, this, &ZidizGamePlayScreen::refresh);
    m_frame->setPromptRendered([this] { promptRendered(); });
    // Comes last, because building a leg and the signals that follow lead to refresh(), which
    // touches the widgets made above.
    m_controller->start();
    refresh();
}

ZidizGamePlayScreen::~ZidizGamePlayScreen() = default;

// The cast holds because both leg builders store a ZidizLeg as payload; another payload type would
// break it without an error. The pointer is borrowed from the load result and is null while
// nothing is loaded.
const ZidizLeg* ZidizGamePlayScreen::leg() const
{
    const RoundGameLoadResult* loaded = m_controller->loaded();
    return loaded ? static_cast<const ZidizLeg*>(loaded->rounds.payload.get()) : nullptr;
}

// Null before a leg is loaded and when the index lies outside it, so callers must test the result.
const ZidizRound* ZidizGamePlayScreen::round() const
{
    const ZidizLeg* current = leg();
    const int index = m_controller->roundIndex();
    if (!current || index < 0 || size_t(index) >= current->rounds.size())
        return nullptr;
    return &current->rounds[size_t(index)];
}

// Builds a vocabulary leg: pool, snapshot, questions, deck scheduling, references, then the
// payload with its skeletons. It is static and takes a weak pointer, because the screen may be
// closed during any of the awaits.
QCoro::Task<RoundGameRounds> ZidizGamePlayScreen::buildLeg(QPointer<ZidizGamePlayScreen> self,
                                                           RoundGameLegRequest request)
{
    if (!self)
        throw RoundGameBuildError(QStringLiteral("ZIDIZ could not build rounds from this Study Scope."));
    if (self->verseMode())
        co_return co_await buildVerseLeg(self, request.scope);
    // A copy: the service's builder is replaced when the score policy changes during the await.
    const StudyScopePoolBuilder builder = self->m_services.get<StudyScopePoolBuilder>();
    const StudyScope scope = request.scope;
    const bool deck = scope.source == StudyScopeSource::deck;
    // Play and deck practice never exclude; the controller hands study focus legs their exclusions.
    const QSet<QString> excluded = request.exclusions;
    const StudyScopePoolResult pool = co_await builder.vocabularyStrongPool(scope, kPoolSize, excluded, true);
    // The screen may have gone while the pool was read. A task of this type must yield rounds or
    // throw, so the leg ends with a build error.
    if (!self)
        throw RoundGameBuildError(QStringLiteral("ZIDIZ could not build rounds from this Study Scope."));
    ScoringSelectionSnapshot::CaptureOptions snapshotOptions;
    snapshotOptions.excludedIds = excluded;
    const ScoringSelectionSnapshot snapshot = ScoringSelectionSnapshot::capture(scope, pool, snapshotOptions);
    // A deck leg first builds a question for as many items as it can, so that the scheduler below
    // chooses among those that can really be answered. Other legs stop at the leg's length at
    // once.
    const int count = deck ? int(pool.items.size()) : kRoundsPerLeg;
    std::vector<ZidizRound> rounds = ZidizRoundSet::fromPool(pool, excluded, count).rounds;
    // A pool that already names its targets was scheduled before it came here, so its questions
    // are kept as they are.
    if (deck && !pool.targetIds) {
        const GameHookContext context{self->m_services, self.data()};
        rounds = scheduleAnswerableRounds<ZidizRound>(
            context, scope, rounds, kRoundsPerLeg,
            [](const ZidizRound& r) -> std::optional<QString> { return r.strongKey; }, LanguageSkill::vocabulary);
    }
    // Runs after the scheduling, so that verses are read only for the questions that stay in the
    // leg.
    rounds = co_await self->withReferencesAndContext(std::move(rounds));
    if (!self)
        throw RoundGameBuildError(QStringLiteral("ZIDIZ could not build rounds from this Study Scope."));

    auto payload = std::make_shared<ZidizLeg>();
    payload->rounds = std::move(rounds);
    // Reads the questions from the payload, since the local list was moved into it just above.
    payload->practiceSelection =
        ZidizPracticeSelection::capture(ZidizPracticeSelection::kDownstreamPolicy, excluded, pool, payload->rounds, snapshot);

    RoundGameRounds out;
    // One skeleton per question in the same order: the controller knows a question only by its
    // index, and captureFor() uses that index on the payload.
    for (const ZidizRound& r : payload->rounds) {
        RoundGameRound skeleton;
        skeleton.id = r.id;
        skeleton.language = r.language;
        skeleton.choices = r.choices;
        skeleton.correctText = r.answer;
        out.rounds.push_back(skeleton);
    }
    out.selectionSnapshot = snapshot;
    out.payload = payload;
    out.capture = [self](size_t index, const QString&, bool correct) -> std::optional<RoundGameCapture> {
        return self ? self->captureFor(index, correct) : std::nullopt;
    };
    // Giving up passes no verdict instead of a wrong one, so that the capture can tell it from a
    // miss.
    out.giveUpCapture = [self](size_t index) -> std::optional<RoundGameCapture> {
        return self ? self->captureFor(index, std::nullopt) : std::nullopt;
    };
    co_return out;
}

// Builds the leg for one verse. The loader, the owner and the stored cursor are settled by the
// first build and kept for the later ones, while nextStudyVerse() moves the cursor between legs.
QCoro::Task<RoundGameRounds> ZidizGamePlayScreen::buildVerseLeg(QPointer<ZidizGamePlayScreen> self, StudyScope given)
{
    const StudyScope scope = versePassageScope(given);
    if (!self->m_loader) {
        self->m_loader = std::make_shared<VersePassageLoader>(self->m_repository, scope);
        self->m_passageScope = scope;
    }
    // Held for the whole build: the screen may go while it runs.
    std::shared_ptr<VersePassageLoader> loader = self->m_loader;
    // Before nextStudyVerse() has set a cursor, the start is the selected passage; a stored
    // position may still replace it below.
    PassageReference reference = self->m_verseCursor.value_or(self->m_verseSelection->passage);
    if (!self->m_cursorOwner)
        self->m_cursorOwner = ZidizVerseProgress::owner(self->m_services);
    const QString owner = *self->m_cursorOwner;
    Preferences& preferences = Preferences::shared();
    // Stored progress is read only once per screen. Later legs follow the cursor in memory, and
    // reading again would compete with it.
    if (!self->m_cursorResolved) {
        const auto stored =
            ZidizVerseProgress::read(preferences, scope, owner, self->m_verseSelection->passage);
        // Progress counts only if the learner chose to continue. A stored end marks the passage
        // complete; a stored verse is used if it parses and lies in the passage, else the start
        // stays as selected.
        if (self->m_verseSelection->continuation && stored == ZidizVerseProgress::kComplete) {
            self->m_passageComplete = true;
        } else if (self->m_verseSelection->continuation) {
            if (auto resumed = PassageReference::parse(stored); resumed && loader->contains(*resumed))
                reference = *resumed;
        }
        self->m_cursorResolved = true;
    }
    ZidizVerse verse = co_await ZidizVerseBuilder(*loader).build(reference);
    if (!self || !self->mounted())
        throw ZidizVerseProgressError(kOwnerChangedText);
    if (!self->m_passageComplete) {
        // Asked again after the await: if the owner changed while the verse was built, the
        // position must not be written under the name of the former one.
        if (ZidizVerseProgress::owner(self->m_services) != owner)
            throw ZidizVerseProgressError(kOwnerChangedText);
        // An interrupted verse is offered again on resume.
        ZidizVerseProgress::save(preferences, scope, owner, verse.reference);
    }
    // This pool serves only the selection snapshot and holds just the words that can be assessed.
    // Its minimum is one, since a verse may offer a single such word.
    StudyScopePoolResult pool;
    pool.minimumItems = 1;
    for (const ZidizRound& r : verse.rounds) {
        if (!r.assessable)
            continue;
        StudyScopePoolItem item;
        item.id = r.id;
        item.language = r.language;
        item.prompt = r.prompt;
        item.answer = r.answer;
        item.detail = r.reference;
        item.sourceWord = r.sourceWord;
        item.morphology = r.morphology;
        pool.items.push_back(item);
    }
    RoundGameRounds out;
    out.selectionSnapshot = ScoringSelectionSnapshot::versePassage(scope, pool, verse.reference.id(),
                                                                   self->m_verseSelection->passage.id());
    auto payload = std::make_shared<ZidizLeg>();
    payload->rounds = verse.rounds;
    // Words that cannot be assessed get a skeleton too, unlike in the pool above. Leaving them out
    // would shift the indexes between the controller and the payload.
    for (const ZidizRound& r : payload->rounds) {
        RoundGameRound skeleton;
        skeleton.id = r.id;
        skeleton.language = r.language;
        skeleton.choices = r.choices;
        skeleton.correctText = r.answer;
        out.rounds.push_back(skeleton);
    }
    out.payload = payload;
    out.capture = [self](size_t index, const QString&, bool correct) -> std::optional<RoundGameCapture> {
        return self ? self->captureFor(index, correct) : std::nullopt;
    };
    out.giveUpCapture = [self](size_t index) -> std::optional<RoundGameCapture> {
        return self ? self->captureFor(index, std::nullopt) : std::nullopt;
    };
    // Set at the very end, so that a build that throws leaves the former verse in place. The
    // payload has its own copy of the rounds, made before this move.
    self->m_currentVerse = std::move(verse);
    co_return out;
}

// An injected source wins over the service container, even when it yields null, so callers must
// test the result.
ScoringEvidenceSyncService* ZidizGamePlayScreen::syncService() const
{
    return m_syncService ? m_syncService() : m_services.find<ScoringEvidenceSyncService>();
}

// Asks for a catalogue question before a study leg, but not for decks, verses or a scope that
// yields no assignment language. The answer is only stored here; refreshCatalogPrompt() shows it.
// The write guard runs before and after the request.
QCoro::Task<> ZidizGamePlayScreen::prepareProbeContext(QPointer<ZidizGamePlayScreen> self,
                                                       std::shared_ptr<ScoringSessionBuffer> buffer,
                                                       bool deckPractice)
{
    if (!self || self->verseMode())
        co_return;
    // A session that may no longer write scores ends the load.
    if (buffer->writeGuard())
        buffer->writeGuard()();
    if (deckPractice || self->m_mode != GamePlayMode::study || !self->mounted())
        co_return;
    auto* scopes = self->m_services.find<StudyScopeController>();
    const std::optional<QString> language = scopes ? catalogAssignmentLanguage(scopes->scope()) : std::nullopt;
    ScoringEvidenceSyncService* sync = language ? self->syncService() : nullptr;
    if (!sync)
        co_return;
    const std::optional<json> presentation =
        co_await sync->preparePresentation(*language, newScoringUuid(), buffer->sessionId());
    // The right to write scores may have been lost during the request, so the guard runs again
    // before the answer is used.
    if (buffer->writeGuard())
        buffer->writeGuard()();
    if (!self || !presentation)
        co_return;
    // Kept only while the learner is still on the scope it was asked for.
    scopes = self->m_services.find<StudyScopeController>();
    if (scopes && catalogAssignmentLanguage(scopes->scope()) == language)
        self->m_catalogAssignment = *presentation;
}

// The prompt and choices are handed over as copies and the screen as a weak pointer, since the
// spawned task can outlast both the round and the screen.
void ZidizGamePlayScreen::promptRendered()
{
    GameSession* session = m_controller->session();
    const RoundGameRound* skeleton = m_controller->round();
    const ZidizRound* shown = round();
    if (!session || !skeleton || !shown)
        return;
    spawn(reportProbeReady(this, session->scoringShared(), skeleton->presentationKey(), shown->prompt, shown->choices),
          "zidiz probe delivery");
}

// Reports a drawn probe as shown, once per question. Nothing is sent if the question has no draw,
// already has captured evidence or was reported before. The receipt is attached only while the
// screen is still mounted.
QCoro::Task<> ZidizGamePlayScreen::reportProbeReady(QPointer<ZidizGamePlayScreen> self,
                                                    std::shared_ptr<ScoringSessionBuffer> buffer, QString presentation,
                                                    QString prompt, QStringList choices)
{
    const QString key = buffer->questionKey(presentation);
    const auto pending = buffer->probeDraws().constFind(key);
    if (pending == buffer->probeDraws().cend() || buffer->capturedEvidence().contains(key)
        || buffer->reportedProbes().contains(key))
        co_return;
    // Copied because the entry in the buffer may be changed or removed while the report is under
    // way.
    const json draw = *pending;
    // Entered before the await, so that a second rendering of the same prompt in the meantime does
    // not start a second report.
    buffer->reportedProbes().insert(key);
    try {
        if (buffer->writeGuard())
            buffer->writeGuard()();
        QPointer<ScoringEvidenceSyncService> sync = self ? self->syncService() : nullptr;
        if (!sync)
            co_return;
        const std::optional<json> receipt =
            co_await sync->acknowledgeProbeDelivery(ScoringEvidenceSyncService::probeDeliveryContent(prompt, choices));
        if (buffer->writeGuard())
            buffer->writeGuard()();
        if (self && self->mounted() && receipt)
            buffer->attachProbeDelivery(key, draw, *receipt);
    } catch (const StaleScoreSnapshot&) {
        // The owner changed: the delivery is no longer this session's to report.
    }
}

// Creates the catalogue prompt on the first refresh after loading ends and keeps it until its
// callback runs. Later refreshes only pass on the pause state.
void ZidizGamePlayScreen::refreshCatalogPrompt()
{
    if (m_catalogAssignment && !m_catalogPrompt && !m_controller->loading()) {
        ScoringEvidenceSyncService* sync = syncService();
        // Without the service the question cannot be put, so it is dropped and later refreshes do
        // not try again.
        if (!sync) {
            m_catalogAssignment.reset();
            return;
        }
        m_catalogPrompt = new CatalogAssignmentPrompt(*m_catalogAssignment, *sync, [this] {
            // The callback can come from inside the prompt, which is why the widget is deleted
            // later and not on the spot. The pointer must be null before refresh(), which shows
            // the frame again only then.
            m_catalogAssignment.reset();
            if (m_catalogPrompt)
                m_catalogPrompt->deleteLater();
            m_catalogPrompt = nullptr;
            refresh();
        }, systemClock(), this);
        m_catalogPrompt->setObjectName(QStringLiteral("zidiz-catalog-prompt"));
        layout()->addWidget(m_catalogPrompt);
    }
    if (m_catalogPrompt)
        m_catalogPrompt->setPaused(GamePauseScope::isPaused(this));
}

// Keeps the move to repeat and the text to show; the Retry button in the constructor uses both.
// For a vocabulary leg the text tells a changed score owner, a saved leg without a successor and
// an unsaved leg apart.
void ZidizGamePlayScreen::studyLegFailed(std::exception_ptr error, const GameSession& previous,
                                         std::function<void()> retry)
{
    QString text;
    if (verseMode()) {
        text = kNextVerseFailedText;
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const StaleScoreSnapshot&) {
            text = kStaleNextLegText;
        } catch (...) {
            text = previous.studySessionCommitted() ? kNextLegFailedText : kLegNotSavedText;
        }
    }
    m_retryMove = std::move(retry);
    m_errorText = text;
    refresh();
}

bool ZidizGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

// Writes the position reached; callers pass what the loader gives as next, so none means that no
// verse follows. It throws, and writes nothing, if the write guard refuses or the owner is no
// longer the one the passage was opened under.
void ZidizGamePlayScreen::saveVerseProgress(const std::optional<PassageReference>& verse)
{
    if (GameSession* session = m_controller->session(); session && session->scoringWriteGuard())
        session->scoringWriteGuard()();
    if (!m_cursorOwner || ZidizVerseProgress::owner(m_services) != *m_cursorOwner)
        throw ZidizVerseProgressError(kOwnerChangedBeforeSaveText);
    ZidizVerseProgress::save(Preferences::shared(), m_passageScope, *m_cursorOwner, verse);
}

// Decides whether another study leg may be built. Outside verse mode it agrees at once. In verse
// mode it saves the next position and refuses when the passage is at its end or no verse has been
// loaded.
QCoro::Task<bool> ZidizGamePlayScreen::nextStudyVerse(QPointer<ZidizGamePlayScreen> self)
{
    if (!self || !self->verseMode())
        co_return true;
    if (self->m_passageComplete || !self->m_currentVerse || !self->m_loader)
        co_return false;
    std::shared_ptr<VersePassageLoader> loader = self->m_loader;
    // Refers into the screen, so it may be read only up to the await below.
    const ZidizVerse& verse = *self->m_currentVerse;
    // Counts on from the verse of the first question's word, or from the verse's own reference
    // when there is no such word.
    const PassageReference from = !verse.rounds.empty() && verse.rounds.front().sourceWord
        ? PassageReference::forWord(*verse.rounds.front().sourceWord)
        : verse.reference;
    const std::optional<PassageReference> next = co_await loader->next(from);
    if (!self)
        co_return false;
    // Saved before the cursor moves: if the save throws, the cursor still stands on the old verse
    // and a retry repeats the same step.
    self->saveVerseProgress(next);
    if (!next) {
        self->m_passageComplete = true;
        self->refresh();
        co_return false;
    }
    self->m_verseCursor = next;
    co_return true;
}

// Closes a verse in play: local progress is flushed, the result is made and saved, and only then
// does the cursor move on. A failure at any step sets the error text and is thrown on, so that the
// game does not finish with the verse unsaved.
QCoro::Task<> ZidizGamePlayScreen::completePlayVerse(QPointer<ZidizGamePlayScreen> self)
{
    if (!self || !self->verseMode())
        co_return;
    self->m_errorText.reset();
    try {
        GameSession* session = self->m_controller->session();
        if (!session || !self->m_currentVerse || !self->m_loader)
            throw ZidizVerseProgressError(kVerseFailedText);
        co_await session->scoring().flushLocalProgress();
        if (!self)
            co_return;
        // The result is saved once; a retry after a saved result only moves the cursor.
        if (!self->m_playSaveResult) {
            self->m_playResult = self->m_controller->session()->finish();
            self->m_playSaveResult = startPlayResultSave(self->m_services, self->m_playResult);
        }
        if (self->m_playSaveResult) {
            // A local copy keeps the save alive during the await even if the screen and its member
            // go away.
            PlayResultSave save = *self->m_playSaveResult;
            try {
                co_await save.get();
            } catch (...) {
                // A failed save is forgotten, so that the next attempt makes and saves the result
                // afresh and does not wait on the same failure.
                if (self)
                    self->m_playSaveResult.reset();
                throw;
            }
        }
        if (!self)
            co_return;
        std::shared_ptr<VersePassageLoader> loader = self->m_loader;
        const std::optional<PassageReference> next = co_await loader->next(self->m_currentVerse->reference);
        if (!self)
            co_return;
        self->saveVerseProgress(next);
    } catch (...) {
        if (self) {
            self->m_errorText = kVerseFailedText;
            self->refresh();
        }
        throw;
    }
}

// Adds a reference and the verse text to rounds with a source word and leaves the others alone. It
// copies the repository pointer before its first await and uses nothing else of the screen, which
// may go meanwhile.
QCoro::Task<std::vector<ZidizRound>> ZidizGamePlayScreen::withReferencesAndContext(std::vector<ZidizRound> rounds) const
{
    std::shared_ptr<BibleRepository> repository = m_repository;
    if (!repository)
        co_return rounds;
    QHash<int, QString> abbreviations;
    for (const Book& book : co_await repository->books())
        abbreviations.insert(book.bookId, book.abbrev);
    for (ZidizRound& r : rounds) {
        if (!r.sourceWord)
            continue;
        const VerseWord& word = *r.sourceWord;
        const std::vector<VerseWord> words = co_await repository->verseWords(word.bookId, word.chapter, word.verse);
        // A book without an abbreviation is shown by its number: book 7, chapter 3, verse 16
        // becomes "7 3:16".
        const QString book = abbreviations.value(word.bookId, QString::number(word.bookId));
        r.reference = QStringLiteral("%1 %2:%3").arg(book).arg(word.chapter).arg(word.verse);
        const QString text = zidizOriginalVerseText(words);
        if (!text.isEmpty())
            r.verseText = text;
    }
    co_return rounds;
}

// Describes the answer to question index for scoring, with no verdict if the learner gave up. It
// returns none, so that nothing is scored, when the index is outside the leg, the key is blank,
// the word cannot be assessed or a verse question lacks four choices.
std::optional<RoundGameCapture> ZidizGamePlayScreen::captureFor(size_t index, std::optional<bool> correct)
{
    ZidizLeg* current = const_cast<ZidizLeg*>(leg());
    if (!current || index >= current->rounds.size())
        return std::nullopt;
    const ZidizRound& r = current->rounds[index];
    // Vocabulary questions always have the admitted shape, verse questions only with four choices;
    // a round without a key sends nothing.
    const QString key = evidenceKey(r);
    if (key.isEmpty() || !r.assessable || (verseMode() && r.choices.size() != 4))
        return std::nullopt;
    RoundGameCapture c;
    c.prompt.choiceCount = int(r.choices.size());
    // The pool's key (H430): the scoring engine resolves its retained units by it, not by the
    // padded form the round keeps for scheduling.
    c.prompt.contentId = verseMode() ? key : r.id;
    c.prompt.unitId = c.prompt.contentId;
    c.prompt.correct = correct;
    c.prompt.skillId = QStringLiteral("vocabulary");
    c.prompt.language = r.language;
    c.prompt.promptText = r.prompt;
    c.prompt.taskKind = kTaskKind;
    c.options.word = r.sourceWord;
    if (GameSession* session = m_controller->session())
        c.options.difficulty = session->difficulty();
    // Verse legs carry no practice selection, so this part is filled in for vocabulary legs only.
    if (current->practiceSelection) {
        const RoundGameLoadResult* loaded = m_controller->loaded();
        const ScoringSelectionSnapshot* snapshot =
            loaded && loaded->rounds.selectionSnapshot ? &*loaded->rounds.selectionSnapshot : nullptr;
        c.options.practiceSelection = current->practiceSelection->forPresentation(r, snapshot);
    }
    return c;
}

// Clears what belongs to a single question as soon as the leg or the index differs from the last
// one seen. Handlers call it before they set such state, or the next call would wipe it. The
// session pointer is only compared, never followed.
void ZidizGamePlayScreen::syncRound()
{
    // Each leg has its own session; the load result itself is replaced in place.
    const void* shownLeg = m_controller->session();
    const int index = m_controller->roundIndex();
    if (shownLeg == m_shownLeg && index == m_shownIndex)
        return;
    m_shownLeg = shownLeg;
    m_shownIndex = index;
    m_revealedByDontKnow = false;
    m_assessedRoundIds.clear();
}

// A miss is recorded at once and the question stays open. When the right answer follows, firstTry
// is false, and the records made for the miss are left standing. Study moves on by itself after
// any right answer, play only after a right first try.
void ZidizGamePlayScreen::onAnswered(bool correct, bool)
{
    syncRound();
    const ZidizRound* shown = round();
    if (!shown)
        return;
    if (!correct) {
        recordReviewEntry(*shown, false);
        recordStudyQuestion(false);
        return;
    }
    const bool firstTry = m_controller->wrongAnswers().isEmpty();
    recordReviewEntry(*shown, firstTry);
    recordStudyQuestion(firstTry);
    const bool study = m_mode == GamePlayMode::study;
    if (study && !firstTry)
        holdStudyHelp();
    // A right first try that used help still keeps the study help open, like an answer after a
    // miss. The flag is read before the timing is finished.
    if (study && firstTry) {
        if (GameSession* session = m_controller->session())
            if (ScoringPromptTiming* timing = scoringPromptTiming(GameHookContext{m_services, this}, *session, shown->id)) {
                const bool assisted = timing->assisted();
                if (!timing->isFinished())
                    timing->finish();
                if (assisted)
                    holdStudyHelp();
            }
    }
    // After a miss in play the review card's Continue moves on.
    if (firstTry || study)
        m_controller->scheduleAdvance(kAdvanceDelay);
    refresh();
}

// Both the button and a click on the prompt come here. The prompt stays clickable while the button
// is hidden or disabled, so the state is checked here and not left to the button.
void ZidizGamePlayScreen::revealDontKnow()
{
    const RoundGameController& c = *m_controller;
    if (!c.loaded() || c.savingAnswer() || c.loadingNextLeg() || c.resolvedAnswer() || c.roundResolved())
        return;
    m_controller->giveUp();
}

void ZidizGamePlayScreen::onGaveUp()
{
    syncRound();
    const ZidizRound* shown = round();
    if (!shown)
        return;
    // Must follow syncRound(), which clears this flag for a new question. showsReview() uses it to
    // open the review card.
    m_revealedByDontKnow = true;
    recordReviewEntry(*shown, false);
    recordStudyQuestion(false, true);
    // Study moves on by itself after the delay; in play the review card waits for Continue.
    if (m_mode == GamePlayMode::study) {
        holdStudyHelp();
        m_controller->scheduleAdvance(kAdvanceDelay);
    }
    refresh();
}

// Keeps one entry per word for the outro. A later miss replaces an earlier right answer, but not
// the reverse: right, missed, right ends as missed.
void ZidizGamePlayScreen::recordReviewEntry(const ZidizRound& r, bool correct)
{
    const QString key = zidizWordKey(r);
    auto it = m_reviewEntries.find(key);
    // A word once missed stays missed for the whole game.
    if (it != m_reviewEntries.end() && !it->correct)
        return;
    GameReviewEntry entry;
    entry.label = r.prompt;
    entry.answer = r.answer;
    entry.correct = correct;
    entry.detail = r.reference;
    entry.lexiconKey = key;
    entry.deckCandidate = vocabCandidate(r, key);
    entry.language = r.language;
    // Only a word new to the game joins the order, so a replaced entry keeps its place in the
    // list.
    if (it == m_reviewEntries.end())
        m_reviewOrder << key;
    m_reviewEntries.insert(key, entry);
}

// The source word gives the fuller candidate and is preferred. Without it the key must normalise
// to a vocabulary key, or the word cannot be offered for a deck.
std::optional<VocabDeckCandidate> ZidizGamePlayScreen::vocabCandidate(const ZidizRound& r, const QString& key) const
{
    if (r.sourceWord)
        return vocabCandidateFromVerseWord(*r.sourceWord, r.reference.value_or(QString()), VocabDeckCandidateSource::game);
    const std::optional<QString> normalized = normalizeVocabStrongsKey(key);
    if (!normalized)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *normalized;
    candidate.language = r.language;
    candidate.originalWord = r.prompt;
    candidate.gloss = r.answer;
    candidate.morphology = r.morphology;
    candidate.sampleReference = r.reference;
    candidate.source = VocabDeckCandidateSource::game;
    return candidate;
}

// Follows the separate order list, since the entries are stored by key and not by when a word was
// met.
std::vector<GameReviewEntry> ZidizGamePlayScreen::reviewEntries() const
{
    std::vector<GameReviewEntry> out;
    for (const QString& key : m_reviewOrder)
        out.push_back(m_reviewEntries.value(key));
    return out;
}

// Only the first outcome of a question reaches the deck: after a miss, the right answer finds the
// id already entered and returns. syncRound() empties that set when the question changes.
void ZidizGamePlayScreen::recordStudyQuestion(bool correct, bool assisted)
{
    const ZidizRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shown || !session || m_assessedRoundIds.contains(shown->id))
        return;
    m_assessedRoundIds.insert(shown->id);
    // The padded Strong's key is preferred; a blank one falls back to the round's id.
    const QString key = trimmedText(shown->strongKey).value_or(shown->id);
    DeckAssessmentOptions options;
    options.assisted = assisted;
    options.promptMode = verseMode() ? VocabPromptMode::context : VocabPromptMode::lexical;
    recordDeckAssessment(GameHookContext{m_services, this}, correct, shown->language, shown->id, *session,
                         LanguageSkill::vocabulary, key, options);
}

// The review card needs a resolved answer and one of two cases: the learner gave up on this very
// question, or found the right answer after at least one miss. A right first try shows no card.
bool ZidizGamePlayScreen::showsReview() const
{
    const RoundGameController& c = *m_controller;
    const ZidizRound* shown = round();
    if (!shown || !c.resolvedAnswer())
        return false;
    if (m_revealedByDontKnow && m_shownLeg == c.session() && m_shownIndex == c.roundIndex())
        return true;
    return *c.resolvedAnswer() == shown->answer && !c.wrongAnswers().isEmpty();
}

// Pressing the settled choice ends the wait early. The pending feedback and the held help are
// cleared first, so that neither carries over into the next question.
void ZidizGamePlayScreen::skipAdvanceDelay()
{
    if (!m_controller->roundResolved() || !m_controller->resolvedAnswer())
        return;
    m_controller->cancelFeedback();
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    m_controller->advance();
}

// Moves past a word without any answer, so no review entry or assessment is made here. The checks
// keep a second press from skipping another word during loading.
void ZidizGamePlayScreen::skipUnassessedWord()
{
    if (m_controller->loadingNextLeg() || m_controller->roundResolved() || m_passageComplete)
        return;
    m_controller->advance();
}

void ZidizGamePlayScreen::continueFromReview()
{
    if (m_controller->loadingNextLeg())
        return;
    m_controller->cancelFeedback();
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    m_controller->advance();
}

// Does nothing when no study help boundary encloses the screen.
void ZidizGamePlayScreen::holdStudyHelp()
{
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->hold();
}

// Tells the scoring session that the current question was answered with help. The lexicon button,
// the example and the reference link all come here and share one reason.
void ZidizGamePlayScreen::markAssisted()
{
    const ZidizRound* shown = round();
    if (GameSession* session = m_controller->session(); shown && session)
        session->scoring().assistPresentation(shown->id, QStringLiteral("example_visit"));
}

// Notes the leg and question the visit began on, so that exampleClosed() can tell whether the game
// has moved on since.
void ZidizGamePlayScreen::exampleOpened()
{
    syncRound();
    markAssisted();
    m_exampleLeg = m_shownLeg;
    m_exampleIndex = m_shownIndex;
}

void ZidizGamePlayScreen::exampleClosed(std::chrono::milliseconds spent)
{
    syncRound();
    // The visit counts neither as answer time nor as study time; a question or a leg that moved on
    // meanwhile keeps its own times.
    GameSession* session = m_controller->session();
    // A visit of 20 seconds moves the start of the answer time by 20 seconds if the same question
    // is still shown, and is taken off the study time as long as the leg is the same. In another
    // leg it changes nothing.
    if (session && m_exampleLeg == session) {
        if (m_exampleIndex == m_shownIndex)
            m_controller->delayRoundStart(spent);
        session->excludeStudyTime(spent);
    }
    // Forgotten after use, so that a close without a new opening finds no matching leg.
    m_exampleLeg = nullptr;
    m_exampleIndex = -1;
}

// A blank key opens nothing, and neither does a screen without a navigator above it.
void ZidizGamePlayScreen::openLexicon(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return;
    if (Navigator* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::lexicon, trimmed), "zidiz lexicon");
}

// Brings the verse strip and the meaning text in line with the current round. It returns early
// while no verse has been built.
void ZidizGamePlayScreen::refreshVerse(const ZidizRound& shown)
{
    if (!m_currentVerse)
        return;
    const ZidizLeg* current = leg();
    // Words of the rounds before the current one count as asked, whether they were answered or
    // skipped. Rounds without a source word add nothing.
    QSet<int64_t> asked;
    for (int i = 0; current && i < m_controller->roundIndex() && size_t(i) < current->rounds.size(); ++i)
        if (current->rounds[size_t(i)].sourceWord)
            asked.insert(current->rounds[size_t(i)].sourceWord->wordId);
    const int64_t currentWord = shown.sourceWord ? shown.sourceWord->wordId : 0;
    // One strip per verse, moved on word by word.
    if (!m_strip || m_stripVerse != m_currentVerse->reference.id()) {
        // The strip is made for the words of one verse, so another verse needs a new one; it goes
        // back to the top of the prompt box, above the hidden prompt label.
        delete m_strip;
        m_strip = new VerseWordStrip(m_currentVerse->words, currentWord, asked, m_promptBox);
        m_strip->setObjectName(QStringLiteral("zidiz-verse-strip"));
        static_cast<QVBoxLayout*>(m_promptBox->layout())->insertWidget(0, m_strip);
        m_stripVerse = m_currentVerse->reference.id();
    } else {
        m_strip->setProgress(currentWord, asked);
    }
    // Set on each refresh even while the panel is hidden, so that it is right as soon as an
    // unassessable word shows it.
    m_meaning->setText(shown.answer.isEmpty()
                           ? QStringLiteral("Meaning unavailable for this word.")
                           : QStringLiteral("Meaning: ") + shown.answer
                                 + QStringLiteral(". No fair alternatives are available nearby."));
}

// A left click released on the prompt means "don't know" and goes no further. Once an answer is
// resolved, clicks on the prompt are handled in the ordinary way.
bool ZidizGamePlayScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_prompt && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !m_controller->resolvedAnswer()) {
        revealDontKnow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The prompt's font size depends on the frame's width and the review card on the window's height,
// so both are worked out again.
void ZidizGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// Brings the widgets in line with the controller and may be called at any time, as often as
// needed. Without a current round it hides the parts that need one and stops early. The lines
// below that point may rely on shown.
void ZidizGamePlayScreen::refresh()
{
    // Resizing leads here too, so a call without a frame must end before any widget is touched.
    if (!m_frame)
        return;
    syncRound();
    // Runs before the frame's visibility is set, which depends on whether a catalogue prompt now
    // exists.
    refreshCatalogPrompt();
    const ZidizRound* shown = round();
    const RoundGameController& c = *m_controller;
    m_complete->setVisible(m_passageComplete);
    // A catalogue question stands in place of the first round until it is done.
    m_frame->setVisible(!m_passageComplete && !m_catalogPrompt);
    m_failure->setVisible(m_errorText.has_value());
    m_failureText->setText(m_errorText.value_or(QString()));
    // Found by the object name given in the constructor, so the two must change together.
    if (auto* retry = m_failure->findChild<QPushButton*>(QStringLiteral("zidiz-retry")))
        retry->setEnabled(!c.loadingNextLeg());
    m_promptBox->setVisible(shown);
    m_unassessed->setVisible(shown && !shown->assessable);
    if (!shown) {
        m_review->hide();
        m_dontKnow->hide();
        m_lexicon->hide();
        m_example->hide();
        return;
    }
    // Every language but Greek gets the Hebrew fonts and the right-to-left direction.
    const bool hebrew = shown->language != BiblicalLanguage::greek;
    QFont font = m_prompt->font();
    font.setFamilies(hebrew ? QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")}
                            : QStringList{QStringLiteral("Noto Serif")});
    // Takes 48 pixels off the frame but never goes below 320: a frame of 800 gives 752, one of 340
    // gives 320.
    const double width = std::max(320, m_frame->width() - 48);
    // Adding a half before the cut to int rounds to the nearest pixel, so 35.6 becomes 36.
    font.setPixelSize(int(OriginalLanguageGameTypography::promptFontSize(shown->language, width) + 0.5));
    m_prompt->setFont(font);
    m_prompt->setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
    m_prompt->setText(shown->prompt);
    // In verse mode the word is shown inside the strip, which takes the place of the label.
    m_prompt->setVisible(!verseMode());
    if (verseMode())
        refreshVerse(*shown);

    // The reference follows the round: rebuilt only when the round changes.
    const QString referenceId = shown->id + QLatin1Char('|') + shown->reference.value_or(QString());
    // The round's id and reference are kept as a property on the link itself, so the comparison
    // needs no further member. A refresh within the same question leaves the link alone.
    if (!m_reference || m_reference->property("zidizRound").toString() != referenceId) {
        delete m_reference;
        VerseReferenceLinkTarget target;
        target.word = shown->sourceWord;
        // Going to study the verse through the link counts as help, like the lexicon and the
        // example.
        target.onStudyStarted = [this] { markAssisted(); };
        m_reference = verseReferenceLink(m_promptBox, shown->reference, QWidget::font(), target);
        m_reference->setProperty("zidizRound", referenceId);
        m_promptBox->layout()->addWidget(m_reference);
    }

    const bool review = showsReview();
    // The review card takes the place of the choices, so just one of them is visible.
    m_frame->setChoicesVisible(!review);
    m_frame->setChoicesEnabled(!c.loadingNextLeg());
    if (review) {
        m_review->setScreenHeight(window() ? window()->height() : height());
        m_review->show(*shown);
        m_review->setVisible(true);
    } else {
        m_review->setVisible(false);
    }
    m_dontKnow->setVisible(shown->assessable && !c.resolvedAnswer());
    m_dontKnow->setEnabled(!c.loadingNextLeg());
    m_lexicon->setVisible(!shown->strongKey.trimmed().isEmpty());
    // Passed on only when it differs, as refresh() runs many times during one question.
    if (m_example->strongsKey() != shown->strongKey)
        m_example->setStrongsKey(shown->strongKey);
    m_example->setObjectName(QStringLiteral("zidiz-example-") + shown->id);
    m_example->setVisible(!shown->strongKey.trimmed().isEmpty());
}

} // namespace zyv

#include "moc_zidiz_game_play_screen.cpp"
