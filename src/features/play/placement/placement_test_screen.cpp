/*
 * Runs an adaptive placement test on one page and stores its result. start() fixes the score
 * context and the list of segments; loadNextRound() fetches a question, answer() records the
 * reply, and the two repeat until the estimator stops. The finished segment waits in
 * m_pendingSegment until the learner continues, retakes it or skips the rest; after the last one
 * saveResults() hands the completed segments to PlacementScoreApplicationService. The views hold
 * no state of the run: rebuild() builds the body anew from the members. Loading and saving compare
 * m_generation after an await to drop outdated results, and StaleScoreSnapshot leads back to the
 * setup.
 */
#include "features/play/placement/placement_test_screen.h"

#include "core/access/user_access_profile.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/placement/placement_test_views.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/loading_message.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kStorageChanged = QStringLiteral("Profile storage changed. Start placement again.");
const QString kProgressNotSaved = QStringLiteral("Progress could not be saved. Please retry your original answer.");

} // namespace

// m_buffer starts without a write guard because no score context is fixed yet; start() replaces it
// with a buffer that carries the guard of the run, if there is one.
PlacementTestScreen::PlacementTestScreen(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_buffer(std::make_unique<ScoringSessionBuffer>())
{
    setObjectName(QStringLiteral("placementTestScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(new AppNavigationBar(QStringLiteral("Placement Test"), this));
    // The page follows the profile and the score storage.
    for (ServiceEntrySignal* signal : {m_services.isRegistered<UserAccessProfile>() ? &m_services.changes<UserAccessProfile>() : nullptr,
                                       m_services.isRegistered<ScoreConsumerPolicy>() ? &m_services.changes<ScoreConsumerPolicy>() : nullptr})
        if (signal)
            connect(signal, &ServiceEntrySignal::changed, this, &PlacementTestScreen::rebuild);
    // Needs m_layout, so it comes last. Later change signals land in the same method, and
    // buildBody() then notices a stale m_context even when the learner taps nothing.
    rebuild();
}

PlacementTestScreen::~PlacementTestScreen()
{
    // The views' prompt observers hold timings of the buffers: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Null means legacy scoring. The policy is looked up at each call instead of being cached, so the
// answer follows the current registration in the container.
std::shared_ptr<const ScoreConsumerPolicy> PlacementTestScreen::policy() const
{
    auto& services = const_cast<ServiceContainer&>(m_services);
    return services.isRegistered<ScoreConsumerPolicy>() ? services.getShared<ScoreConsumerPolicy>() : nullptr;
}

// The policy's own repository wins over the registered one, so that context checks and score reads
// work on the storage the policy uses. Null when neither exists; callers then do without a
// context.
std::shared_ptr<ScoreSnapshotRepository> PlacementTestScreen::scoreSnapshots() const
{
    if (const auto p = policy(); p && p->snapshots())
        return p->snapshots();
    auto& services = const_cast<ServiceContainer&>(m_services);
    return services.isRegistered<ScoreSnapshotRepository>() ? services.getShared<ScoreSnapshotRepository>() : nullptr;
}

ScoringEvidenceService* PlacementTestScreen::evidenceService() const
{
    return const_cast<ServiceContainer&>(m_services).find<ScoringEvidenceService>();
}

// Null outside a run. The pointer leads into m_segments, which a reset clears, so code that
// suspends should copy the segment, as loadRound() does.
const PlacementSegment* PlacementTestScreen::activeSegment() const
{
    return isRunning() ? &m_segments[static_cast<size_t>(m_segmentIndex)] : nullptr;
}

void PlacementTestScreen::snack(const QString& text) { SnackBarHost::show(this, text); }

// Names one shown question, for example "placement:<segment key>:3" for the third round.
// buildRoundView() and captureAnswer() must get the same string for the same question, or the
// timing is not found again.
QString PlacementTestScreen::presentation() const
{
    const auto* segment = activeSegment();
    return QStringLiteral("placement:%1:%2").arg(segment ? PlacementRoundBuilder::segmentKey(segment->language, segment->skill) : QString()).arg(m_roundNumber);
}

// Checks the context fixed by start() and, with a policy, the operation too. On a mismatch the run
// has already been reset when this returns false, so the caller must leave without touching run
// state. A run without a context passes.
bool PlacementTestScreen::placementStillCurrent()
{
    if (!m_context)
        return true;
    try {
        if (const auto repo = scoreSnapshots())
            repo->requireContext(*m_context);
        if (const auto p = policy()) {
            p->requireContext(*m_context);
            if (m_operation)
                p->requireOperation(*m_operation);
        }
        return true;
    } catch (const StaleScoreSnapshot&) {
        resetForChangedStorage();
        return false;
    }
}

// Drops the run but keeps the chosen languages and skills. The raised generation makes a pending
// load or save discard its result, and the empty m_segments brings back the setup view. m_context
// has to be cleared before rebuild(), or buildBody() would find it stale again.
void PlacementTestScreen::resetForChangedStorage()
{
    ++m_generation;
    m_saving = m_saveFailed = m_loadingRound = false;
    m_segments.clear();
    m_sentenceReview.clear();
    m_completed.clear();
    m_round.reset();
    m_pendingSegment.reset();
    m_changes.clear();
    m_savedSnapshot.reset();
    m_outcome.reset();
    m_context.reset();
    m_operation.reset();
    m_staleResetScheduled = false;
    rebuild();
    snack(kStorageChanged);
}

void PlacementTestScreen::setLanguage(BiblicalLanguage language, bool selected)
{
    if (selected)
        m_selectedLanguages.insert(language);
    else
        m_selectedLanguages.erase(language);
    // Comprehension runs for Hebrew only, so it cannot stay selected once Hebrew is gone.
    if (language == BiblicalLanguage::hebrew && !selected)
        m_selectedSkills.erase(LanguageSkill::comprehension);
    rebuild();
}

void PlacementTestScreen::setSkill(LanguageSkill skill, bool selected)
{
    if (selected)
        m_selectedSkills.insert(skill);
    else
        m_selectedSkills.erase(skill);
    rebuild();
}

// Begins a new run. The context and operation are captured before any run state is replaced, so
// all later checks compare against the storage that was current at this moment.
void PlacementTestScreen::start()
{
    if (m_selectedLanguages.empty() || m_selectedSkills.empty()) {
        snack(QStringLiteral("Choose at least one language and one segment."));
        return;
    }
    const auto repo = scoreSnapshots();
    const auto p = policy();
    ScoringSessionBuffer::Options options;
    try {
        m_context = repo ? std::optional(repo->currentContext()) : std::nullopt;
        m_operation = p ? std::optional(p->captureOperation()) : std::nullopt;
        // The guard holds its own copy of the operation and therefore does not depend on
        // m_operation, which a reset clears. Without a policy the repository supplies the guard,
        // and without either the buffer has none.
        if (m_operation)
            options.writeGuard = [operation = *m_operation] { operation.requireCurrent(); };
        else if (repo)
            options.writeGuard = repo->captureContextGuard();
    } catch (const StaleScoreSnapshot&) {
        // Begin pressed while the profile's storage is changing hands: nothing has started.
        resetForChangedStorage();
        return;
    }
    m_savedSnapshot.reset();
    m_outcome.reset();
    m_saveFailed = false;

    m_segments.clear();
    // The fixed order of both loops decides the order of the segments, whatever order the learner
    // ticked them in. The default choice of three languages and three skills gives 3 x 3 = 9
    // segments.
    for (auto language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
        if (!m_selectedLanguages.count(language))
            continue;
        for (auto skill : {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                           LanguageSkill::comprehension}) {
            if (!m_selectedSkills.count(skill))
                continue;
            // Comprehension needs a policy and Hebrew. With a policy and everything selected the
            // list has 3 x 3 + 1 = 10 segments.
            if (skill == LanguageSkill::comprehension && (!p || language != BiblicalLanguage::hebrew))
                continue;
            m_segments.push_back({language, skill});
        }
    }
    m_builder = std::make_unique<PlacementRoundBuilder>(m_services.get<StudyScopePoolBuilder>());
    m_segmentIndex = 0;

    // The shown view may still observe a timing of the old buffer until it is replaced.
    m_retiredBuffers.push_back(std::move(m_buffer));
    m_buffer = std::make_unique<ScoringSessionBuffer>(options);

    m_attemptedChoice.reset();
    m_completed.clear();
    m_sentenceReview.clear();
    m_changes.clear();
    m_pendingSegment.reset();
    // Only a placeholder: loadRound() replaces an estimator without answers by one seeded with the
    // stored score.
    m_estimator.emplace();
    m_round.reset();
    loadNextRound();
    rebuild();
}

// Either closes the active segment or starts loading its next question. It is also the retry after
// a load error, which works because the error path clears m_loadingRound.
void PlacementTestScreen::loadNextRound()
{
    // A running capture still reads m_round, so no new round may start during it. activeSegment()
    // is asked last because placementStillCurrent() may just have emptied m_segments.
    if (m_loadingRound || m_capturing || !placementStillCurrent() || !activeSegment())
        return;
    if (!m_estimator)
        m_estimator.emplace();
    // The check for at least one answer keeps an unseeded estimator from closing a segment that
    // was never asked.
    if (m_estimator->shouldStop() && m_estimator->answeredCount() > 0) {
        const QString session = QStringLiteral("placement-") + QString::number(UtcTime::now().millis());
        // The result is parked here and not yet counted: continueAfterSegment() or
        // confirmSkipRemaining() moves it to m_completed, while a retake throws it away.
        m_pendingSegment = PlacementCompletedSegment{*activeSegment(), m_estimator->finish(session, activeSegment()->skill)};
        m_round.reset();
        m_selectedChoice.reset();
        m_shownAt.reset();
        rebuild();
        return;
    }
    // Each load owns one number. A load that started as 5 finds 7 after a skip into the next
    // segment, since confirmSkip() adds one and this line another, and so drops its round.
    const int generation = ++m_generation;
    m_loadingRound = true;
    m_error.reset();
    m_selectedChoice.reset();
    // A new question lifts the tie to the answer that was tried for the previous one.
    m_attemptedChoice.reset();
    m_attemptedElapsed.reset();
    m_round.reset();
    m_shownAt.reset();
    rebuild();
    spawn(loadRound(this, generation), "placement round");
}

// Finds the score that seeds the estimator, or nothing if the field was never scored. Without a
// repository it comes straight from the database row. After the await only locals and the by-value
// segment are used, so the screen may be gone by then; loadRound() checks that.
QCoro::Task<std::optional<int>> PlacementTestScreen::startScore(PlacementSegment segment)
{
    const auto repo = scoreSnapshots();
    if (!repo) {
        const auto row = SqliteLanguageSkillRepository(m_services.get<UserDatabase>()).languageSkill(segment.language, segment.skill);
        co_return row ? std::optional<int>(static_cast<int>(row->score)) : std::nullopt;
    }
    // A repository is there now but none was when the run began, so the run has no context to
    // compare with and counts as stale.
    if (!m_context)
        throw StaleScoreSnapshot();
    const auto p = policy();
    const ScoreSnapshot snapshot = co_await repo->read();
    // A legacy field without an update time has never been written; its score must not pass for a
    // real starting point.
    const auto legacy = [&]() -> std::optional<int> {
        const auto& field = snapshot.legacyField(segment.language, segment.skill);
        return field.updatedAt ? std::optional<int>(static_cast<int>(field.score)) : std::nullopt;
    };
    if (p && !ScoreConsumerPolicy::usesLegacyField(segment.skill, segment.language))
        co_return p->resolve(snapshot).field(segment.language, segment.skill).displayScore();
    co_return legacy();
}

// Fetches one round, and first the starting score if the segment has no answers yet. Since self
// can become null and the generation can move on during an await, both are checked after each one
// before any member is used.
QCoro::Task<> PlacementTestScreen::loadRound(QPointer<PlacementTestScreen> self, int generation)
{
    // A copy, because m_segments can be cleared while the coroutine is suspended. The pointer is
    // valid here: loadNextRound() has just checked it, and a QCoro task runs at once up to its
    // first suspension.
    const PlacementSegment segment = *self->activeSegment();
    try {
        // Seeding happens once per segment. After the first answer the estimator carries the
        // progress and replacing it would lose that.
        if (self->m_estimator->answeredCount() == 0) {
            const auto initial = co_await self->startScore(segment);
            if (!self || self->m_generation != generation)
                co_return;
            self->m_estimator.emplace(initial, segment.skill == LanguageSkill::comprehension ? 8 : 14);
        }
        auto round = co_await self->m_builder->nextRound(segment.language, self->m_estimator->currentLevel(), segment.skill);
        // placementStillCurrent() comes last since it can reset the page, which an outdated load
        // has no right to do.
        if (!self || self->m_generation != generation || !self->placementStillCurrent())
            co_return;
        // The number goes up only when a round has arrived and before rebuild(), so the view, its
        // tap filter and the timing key all carry the new one.
        ++self->m_roundNumber;
        self->m_round = std::move(round);
        self->m_loadingRound = false;
        // The elapsed time of the answer counts from here, so loading time is not included.
        self->m_shownAt = QDateTime::currentDateTimeUtc();
        self->rebuild();
    } catch (const StaleScoreSnapshot&) {
        if (self && self->m_generation == generation)
            self->resetForChangedStorage();
    } catch (const PlacementContentException& e) {
        // A failure of an abandoned load must not put its error over the round that replaced it.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_error = e.message();
        self->m_loadingRound = false;
        self->rebuild();
    } catch (const std::exception&) {
        if (!self || self->m_generation != generation)
            co_return;
        self->m_error = QStringLiteral("Placement content could not be loaded.");
        self->m_loadingRound = false;
        self->rebuild();
    }
}

// Accepts one answer per round: m_selectedChoice blocks a second tap until the next round or a
// failed capture clears it.
void PlacementTestScreen::answer(QString choice)
{
    if (!placementStillCurrent() || !m_round || !m_estimator || m_selectedChoice || m_loadingRound || m_capturing
        || !activeSegment())
        return;
    // After a failed capture only the same choice may be sent again, so a retry cannot turn into a
    // second guess.
    if (m_attemptedChoice && *m_attemptedChoice != choice) {
        snack(kProgressNotSaved);
        return;
    }
    const bool correct = m_round->isCorrect(choice);
    std::optional<std::chrono::milliseconds> elapsed;
    // A retry keeps the time of the first attempt. An answer given after 4000 ms that fails and is
    // sent again at 9000 ms still counts as 4000 ms.
    if (m_attemptedChoice)
        elapsed = m_attemptedElapsed;
    else if (m_shownAt)
        elapsed = std::chrono::milliseconds(m_shownAt->msecsTo(QDateTime::currentDateTimeUtc()));
    m_selectedChoice = choice;
    rebuild();
    spawn(captureAnswer(this, std::move(choice), correct, elapsed), "placement answer");
}

// Stores the evidence first and only then moves the estimator on. Without an evidence service
// nothing is awaited, and the next round is requested straight away.
QCoro::Task<> PlacementTestScreen::captureAnswer(QPointer<PlacementTestScreen> self, QString choice, bool correct,
                                                 std::optional<std::chrono::milliseconds> elapsed)
{
    if (auto* service = self->evidenceService()) {
        self->m_capturing = true;
        // Remembered before the await, so that after a failure answer() can hold the learner to
        // this choice and its time.
        self->m_attemptedChoice = choice;
        self->m_attemptedElapsed = elapsed;
        const QString key = self->m_buffer->questionKey(self->presentation());
        const bool skipped = choice == kPlacementDontKnow;
        std::optional<ScoringTimingSample> timing;
        // The timing may be missing, in which case the evidence goes in without one. A "don't
        // know" finishes it with false.
        if (auto* t = self->m_buffer->existingTiming(key))
            timing = t->finish(!skipped);
        // The round and the buffer stay while the capture runs: nothing replaces them during it.
        const PlacementEvidence evidence = self->m_round->evidence;
        try {
            co_await evidence.capture(*service, *self->m_buffer, key, skipped, correct, timing);
        } catch (const StaleScoreSnapshot&) {
            if (self) {
                self->m_capturing = false;
                self->resetForChangedStorage();
            }
            co_return;
        } catch (const std::exception&) {
            if (self) {
                self->m_capturing = false;
                // Opens the question again for a retry. m_attemptedChoice stays set, so only the
                // same answer gets through.
                self->m_selectedChoice.reset();
                self->rebuild();
                self->snack(kProgressNotSaved);
            }
            co_return;
        }
        if (!self)
            co_return;
        // Must be cleared before loadNextRound() below, which refuses to work during a capture.
        self->m_capturing = false;
        if (!self->placementStillCurrent())
            co_return;
    }
    // Has to come before loadNextRound(), which clears m_round and with it the answer and prompt
    // copied here.
    if (self->activeSegment()->skill == LanguageSkill::comprehension)
        self->m_sentenceReview.push_back({self->m_round->answer, choice, self->m_round->prompt});
    // Reached only once the evidence is stored, so a failed attempt followed by a retry counts as
    // one answer.
    self->m_estimator->answer(correct, elapsed);
    self->loadNextRound();
}

void PlacementTestScreen::skipSegment()
{
    if (m_capturing)
        return;
    spawn(confirmSkip(this), "placement skip");
}

// Leaves the active segment without a result: nothing is added to m_completed, so its score is not
// part of the save. Skipping the last segment goes on to saving what was completed.
QCoro::Task<> PlacementTestScreen::confirmSkip(QPointer<PlacementTestScreen> self)
{
    const QVariant yes = co_await showAppDialog(self, QStringLiteral("Skip segment?"),
                                                QStringLiteral("This segment will not change the current field score."),
                                                {{QStringLiteral("Keep going"), false}, {QStringLiteral("Skip"), true, true}});
    if (!self || !yes.toBool())
        co_return;
    // Makes a load still under way drop its round. The loading flag must fall too, or
    // loadNextRound() below would return at once.
    ++self->m_generation;
    self->m_loadingRound = false;
    self->m_pendingSegment.reset();
    ++self->m_segmentIndex;
    self->m_estimator.emplace();
    self->m_round.reset();
    self->m_selectedChoice.reset();
    self->m_shownAt.reset();
    self->m_sentenceReview.clear();
    if (self->activeSegment())
        self->loadNextRound();
    else
        self->saveResults();
    self->rebuild();
}

// Accepts the parked result and moves on. When the index reaches the end there is no active
// segment, and the save begins.
void PlacementTestScreen::continueAfterSegment()
{
    if (!m_pendingSegment)
        return;
    m_completed.push_back(*m_pendingSegment);
    m_pendingSegment.reset();
    m_sentenceReview.clear();
    ++m_segmentIndex;
    m_estimator.emplace();
    m_round.reset();
    if (activeSegment())
        loadNextRound();
    else
        saveResults();
    rebuild();
}

// Throws the parked result away and asks the same segment again; m_segmentIndex stays. The fresh
// estimator has no answers, so loadRound() reads the starting score anew.
void PlacementTestScreen::retakeSegment()
{
    m_sentenceReview.clear();
    m_pendingSegment.reset();
    m_estimator.emplace();
    m_round.reset();
    m_selectedChoice.reset();
    m_shownAt.reset();
    if (const auto* segment = activeSegment())
        m_builder->resetSegment(segment->language, segment->skill);
    loadNextRound();
    rebuild();
}

void PlacementTestScreen::skipRemaining() { spawn(confirmSkipRemaining(this), "placement skip remaining"); }

// Ends the run early from the page between two segments.
QCoro::Task<> PlacementTestScreen::confirmSkipRemaining(QPointer<PlacementTestScreen> self)
{
    const QVariant yes = co_await showAppDialog(
        self, QStringLiteral("Skip remaining?"),
        QStringLiteral("Completed segments will be saved. Remaining segments will be unchanged."),
        {{QStringLiteral("Keep going"), false}, {QStringLiteral("Skip remaining"), true, true}});
    if (!self || !yes.toBool())
        co_return;
    // The segment just finished is still parked, and the dialog promises that completed segments
    // are saved, so it joins them here.
    if (self->m_pendingSegment)
        self->m_completed.push_back(*self->m_pendingSegment);
    self->m_pendingSegment.reset();
    self->m_segmentIndex = static_cast<int>(self->m_segments.size());
    self->saveResults();
}

// Starts the save and serves as its retry. m_completed is not emptied by a failure, so the same
// results are sent again.
void PlacementTestScreen::saveResults()
{
    const int generation = ++m_generation;
    m_saving = true;
    m_saveFailed = false;
    rebuild();
    spawn(save(this, generation), "placement save");
}

// Turns m_completed into score applications and keeps the outcome for the final view. The service
// object lives in the coroutine frame and thus until the awaited work is done.
QCoro::Task<> PlacementTestScreen::save(QPointer<PlacementTestScreen> self, int generation)
{
    auto* refresh = self->m_services.find<ProgressionRefreshSignal>();
    // The callback can run after the signal object is gone; the QPointer is then null and the call
    // is left out.
    QPointer<ProgressionRefreshSignal> signal(refresh);
    PlacementScoreApplicationService service(
        self->m_services.get<UserDatabase>(), [signal] { if (signal) signal->committed(); }, self->scoreSnapshots(),
        self->policy());
    std::vector<PlacementScoreApplication> applications;
    for (const auto& completed : self->m_completed)
        applications.push_back({completed.segment.language, completed.result});
    try {
        auto outcome = co_await service.applyCommitted(std::move(applications), self->m_buffer.get(),
                                                       self->evidenceService(), self->m_context, self->m_operation);
        if (!self || self->m_generation != generation)
            co_return;
        // Both copies must be taken before the outcome is moved into m_outcome. The snapshot comes
        // from the provisional view if there is one, else from legacy scoring.
        self->m_changes = outcome.changes;
        self->m_savedSnapshot = outcome.view ? std::optional(outcome.view->snapshot()) : outcome.snapshot;
        self->m_outcome = std::move(outcome);
        self->m_saving = false;
        // An index equal to the segment count ends isRunning(), which leads buildBody() to the
        // completion view.
        self->m_segmentIndex = static_cast<int>(self->m_segments.size());
        self->rebuild();
    } catch (const StaleScoreSnapshot&) {
        if (self && self->m_generation == generation)
            self->resetForChangedStorage();
    } catch (const std::exception&) {
        if (!self || self->m_generation != generation)
            co_return;
        self->m_saving = false;
        self->m_saveFailed = true;
        self->rebuild();
        self->snack(kProgressNotSaved);
    }
}

// Lets the page go without a question unless a run is active. During a capture it refuses
// outright, without a dialog.
QCoro::Task<bool> PlacementTestScreen::willPop()
{
    if (m_capturing)
        co_return false;
    if (!isRunning())
        co_return true;
    QPointer<PlacementTestScreen> self(this);
    const QString text = policy() ? QStringLiteral("Saved answers remain in your provisional scores. Unfinished segment summaries are discarded.")
                                  : QStringLiteral("Incomplete placement does not change your displayed field scores.");
    const QVariant yes = co_await showAppDialog(this, QStringLiteral("Discard placement test?"), text,
                                                {{QStringLiteral("Keep going"), false}, {QStringLiteral("Discard"), true, true}});
    // The screen may have been destroyed while the dialog was open; the answer is then no.
    co_return self && yes.toBool();
}

void PlacementTestScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The views' style sheets hold the theme's colours of when they were built: a theme switch
    // builds them again. Queued, so that a cross-fade's many steps build them once per turn.
    if (event->type() == QEvent::PaletteChange && m_body && !m_restylePending) {
        m_restylePending = true;
        // Having this as context object, the timer does not fire once the screen is destroyed.
        QTimer::singleShot(0, this, [this] {
            m_restylePending = false;
            rebuild();
        });
    }
}

void PlacementTestScreen::rebuild()
{
    replaceGameBody(m_layout, m_body, buildBody());
}

// Picks the view from the run state, first match wins. Saving and a failed save must be tested
// before the segments, because the index is by then usually past the end and the completion view
// would show too early.
QWidget* PlacementTestScreen::buildBody()
{
    if (m_context) {
        bool stale = false;
        // Repeats the checks of placementStillCurrent() without its reset: the reset calls
        // rebuild(), which is what is running now. A note is shown instead and the reset waits for
        // the event loop.
        try {
            if (const auto repo = scoreSnapshots())
                repo->requireContext(*m_context);
            if (const auto p = policy()) {
                p->requireContext(*m_context);
                if (m_operation)
                    p->requireOperation(*m_operation);
            }
        } catch (const StaleScoreSnapshot&) {
            stale = true;
        }
        if (stale) {
            // Several rebuilds can happen before the timer fires; the flag queues a single reset
            // for them.
            if (!m_staleResetScheduled) {
                m_staleResetScheduled = true;
                QTimer::singleShot(0, this, [this] {
                    // Another path may have reset the run in the meantime. m_context is then
                    // empty, and a second reset would only repeat the message.
                    if (m_context)
                        resetForChangedStorage();
                });
            }
            auto* label = new QLabel(kStorageChanged);
            label->setAlignment(Qt::AlignCenter);
            return label;
        }
    }
    const auto* profile = m_services.find<UserAccessProfile>();
    if (!profile || profile->accountState() == AccountLifecycleState::anonymous)
        return placementviews::signedOutMessage();
    const bool hasPolicy = policy() != nullptr;
    if (m_saving)
        return new LoadingMessage(QStringLiteral("Preparing placement test..."));
    if (m_saveFailed)
        return placementviews::saveFailed([this] { saveResults(); });
    if (m_segments.empty())
        return placementviews::setupView(
            m_selectedLanguages, m_selectedSkills, hasPolicy, hasPolicy,
            [this](BiblicalLanguage language, bool on) { setLanguage(language, on); },
            [this](LanguageSkill skill, bool on) { setSkill(skill, on); }, [this] { start(); });
    const int count = static_cast<int>(m_segments.size());
    if (isRunning() && m_pendingSegment) {
        const auto& segment = m_pendingSegment->segment;
        const bool provisional = hasPolicy && !ScoreConsumerPolicy::usesLegacyField(segment.skill, segment.language);
        // Positions are shown from 1: with 9 segments, index 0 appears as 1 of 9.
        return placementviews::segmentTransitionView(
            *m_pendingSegment, segment.skill == LanguageSkill::comprehension ? m_sentenceReview : std::vector<PlacementSentenceReview>{},
            provisional, m_segmentIndex + 1, count, [this] { continueAfterSegment(); }, [this] { retakeSegment(); },
            [this] { skipRemaining(); });
    }
    if (isRunning())
        return buildRoundView();
    // Left over when segments exist and the index equals their count, with no save running or
    // failed.
    return placementviews::completeView(m_changes, m_savedSnapshot, m_outcome, [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->pop();
    });
}

// Call it only while isRunning(), as the active segment is dereferenced unchecked. A missing round
// is passed as null, together with the loading flag or the error.
QWidget* PlacementTestScreen::buildRoundView()
{
    placementviews::RoundViewInput input;
    input.segment = *activeSegment();
    input.round = m_round ? &*m_round : nullptr;
    input.estimator = m_estimator ? &*m_estimator : nullptr;
    input.loading = m_loadingRound;
    input.error = m_error;
    input.selectedChoice = m_selectedChoice;
    input.position = m_segmentIndex + 1;
    input.count = static_cast<int>(m_segments.size());
    // A tap on a button of an earlier round (still on screen until the event loop runs) is no
    // answer to the round now shown.
    input.onAnswer = [this, shownRound = m_roundNumber](const QString& choice) {
        if (shownRound == m_roundNumber)
            answer(choice);
    };
    input.onRetry = [this] { loadNextRound(); };
    input.onSkip = [this] { skipSegment(); };
    input.onQuit = [this] {
        if (auto* navigator = Navigator::of(this))
            spawn(navigator->maybePop(), "placement quit");
    };
    QWidget* view = placementviews::roundView(input);
    ScoringPromptObserver::Configuration config;
    config.loading = m_loadingRound;
    // A timing is attached only when a question is really on screen and a service exists that
    // takes evidence. The observer keeps a pointer into m_buffer, which is why start() retires old
    // buffers instead of deleting them.
    if (m_round && !m_loadingRound && evidenceService())
        config.timing = &m_buffer->timingForPresentation(presentation());
    return new ScoringPromptObserver(view, config);
}

} // namespace zyv

#include "moc_placement_test_screen.cpp"
