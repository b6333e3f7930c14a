/*
 * Runs the picture game: it loads a leg of rounds, shows them one at a time and turns each pick
 * into scoring, practice and review records. loadVodavuLeg builds the rounds and hands the
 * controller bare skeletons, with the full rounds travelling along as the payload; the screen
 * finds the current one by the controller's index, so both lists must stay parallel. The frame's
 * refreshed signal leads to refresh, which resets the pick state on a new round and redraws the
 * view. A pick comes back through selectEntry: a miss reopens the round after a delay, a right
 * pick leads on to the next.
 */
#include "games/vodavu/vodavu_game_play_screen.h"

#include "core/access/user_access_profile.h"
#include "core/access/user_preference_key.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/vodavu/vodavu_registration.h"
#include "games/vodavu/vodavu_round_views.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/see_example_button.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

constexpr int kRoundsPerLeg = 10;
// The most keys sent to the corpus in one query: 600 keys go out as 250, 250 and 100.
constexpr int kCorpusSlice = 250;

// A step of the load under the guard (when the controller gave one).
template <typename T>
QCoro::Task<T> guardedStep(const GameLoadGuard* guard, QCoro::Task<T> task)
{
    // Without a guard the step is simply awaited, so callers need not tell the two cases apart.
    if (guard)
        co_return co_await guard->wait(std::move(task));
    co_return co_await std::move(task);
}

// The lexical entries the corpus knows for the scope, of the given keys, one slice after the other.
QCoro::Task<QSet<QString>> knownIdentities(std::shared_ptr<BibleRepository> corpus, StudyScope scope, QStringList keys,
                                           const GameLoadGuard* guard)
{
    QSet<QString> known;
    const StudyScopeFilter filter = scope.toFilter();
    for (qsizetype start = 0; start < keys.size(); start += kCorpusSlice) {
        const QStringList slice = keys.mid(start, kCorpusSlice);
        auto query = corpus->lexicalEntriesForStudyScope(filter.withStrongsKeys(slice), int(slice.size()), false);
        const std::vector<LexiconEntry> entries = co_await guardedStep(guard, std::move(query));
        for (const LexiconEntry& entry : entries)
            known.insert(StudyScopePoolResult::lexicalIdentity(entry.dstr));
    }
    co_return known;
}

// Choices and the right answer are lexicon keys, not words to show. selectEntry answers the
// controller with a lexicon key as well, so the two must stay in the same form. The choices keep
// the shuffled order of the round.
RoundGameRound skeletonOf(const VodavuRound& round)
{
    RoundGameRound r;
    r.id = round.id;
    r.language = round.target.language;
    for (const VodavuImageEntry& choice : round.choices)
        r.choices << choice.lexiconKey;
    r.correctText = round.target.lexiconKey;
    return r;
}

// Halves go away from zero: 24.5 points become 25.
int64_t roundHalfAway(double value)
{
    return int64_t(std::lround(value));
}

} // namespace

// Full credit up to one second, none from four seconds on, and a straight line between: 2.5 s
// gives (4 - 2.5) / 3 = 0.5. A negative time counts as zero and so earns full credit.
double VodavuGamePlayScreen::speedCredit(std::chrono::milliseconds elapsed)
{
    const double t = double(std::max<int64_t>(0, elapsed.count())) / 1000.0;
    if (t <= 1)
        return 1;
    if (t >= 4)
        return 0;
    return std::clamp((4 - t) / 3, 0.0, 1.0);
}

// A right pick after a miss keeps 35 percent of the points. At 2.5 s the first try earns 70 + 15
// points and a progression credit of 0.5; a later try earns 25 + 5 points (24.5 and 5.25 rounded)
// and 0.175. The credit never falls below 0.15, so a slow right answer still counts for
// progression although its speed bonus is 0.
GameAnswer VodavuGamePlayScreen::rightAnswer(bool firstTry, std::chrono::milliseconds elapsed)
{
    const double credit = speedCredit(elapsed);
    const double factor = firstTry ? 1 : 0.35;
    GameAnswer answer;
    answer.basePoints = roundHalfAway(70 * factor);
    answer.speedBonus = roundHalfAway(30 * credit * factor);
    answer.allowStreakBonus = firstTry;
    answer.progressionCreditOverride = std::clamp(credit * factor, 0.15, 1.0);
    return answer;
}

RoundGamePolicy VodavuGamePlayScreen::policy()
{
    RoundGamePolicy p;
    // The answers count in the session, the scoped practice record and the picture progress only.
    p.capture = RoundGamePolicy::Capture::none;
    p.guard = RoundGamePolicy::Guard::busy;
    p.reveal = RoundGamePolicy::Reveal::never;   // tries until right
    p.wrongChoicesStayOpen = true;
    p.study = {70, 5, 0, std::chrono::milliseconds(1)};
    p.play = {70, 30, 0, std::chrono::milliseconds(1)};
    // A deck whose planner keeps none of the rounds.
    p.couldNotBuildText = VodavuRoundSet::kNoFairRoundsText;
    p.isRoundBuildError = isRoundBuildErrorOf<VodavuRoundBuildException>;
    p.rightAnswerPoints = &VodavuGamePlayScreen::rightAnswer;
    return p;
}

VodavuGamePlayScreen::VodavuGamePlayScreen(const GameBuildArgs& args, VodavuScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_mode(args.mode), m_options(std::move(options))
{
    setObjectName(QStringLiteral("vodavuGame"));
    GamePackServices packServices = m_options.packServices ? *m_options.packServices : gamePackServices(m_services);
    m_repository = std::make_shared<VodavuImagePackRepository>(
        std::move(packServices), m_options.builtInDirectory.value_or(VodavuImagePackRepository::defaultBuiltInDirectory()));

    RoundGameController::Hooks hooks;
    hooks.clock = m_options.clock;
    // The callbacks below can be called after the widget is gone. The guarded pointer then reads
    // null, which a plain this would not.
    QPointer<VodavuGamePlayScreen> self(this);
    hooks.prepareOutro = [self](GameOutroArgs& args) {
        if (self)
            args.reviewEntries = self->m_reviewEntries;
    };
    // A next batch that fails keeps the last round, with the learner's Retry.
    hooks.studyLegFailed = [self](std::exception_ptr error, const GameSession&, std::function<void()> retry) {
        if (auto* host = self ? SnackBarHost::of(self.data()) : nullptr)
            host->showMessage(QStringLiteral("Unable to load the next round: ") + currentExceptionText(error),
                              std::chrono::milliseconds(SnackBarHost::kDisplayMs),
                              SnackBarAction{QStringLiteral("Retry"), std::move(retry)});
    };
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, policy(),
        [self](RoundGameLegRequest request) -> QCoro::Task<RoundGameRounds> {
            if (!self)
                throw VodavuRoundBuildException(kCancelledText);
            VodavuLegLoad load;
            load.services = &self->m_services;
            load.repository = self->m_repository;
            load.preferences = self->m_options.preferences;
            // Each leg gets a seed of its own that is still repeatable: with seed 7 the first leg
            // draws from 8 and the second from 9. Without a seed, load.seed stays unset and the
            // draw is fresh.
            if (self->m_options.seed)
                load.seed = *self->m_options.seed + uint32_t(++self->m_legSerial);
            load.message = [self](const QString& text) {
                if (self)
                    self->setLoadMessage(text);
            };
            // The load asks this after its waits, so it can stop once the screen has been
            // destroyed.
            load.alive = [self] { return !self.isNull(); };
            load.selectTasks = self->m_options.selectTasks;
            load.widget = self.data();
            return loadVodavuLeg(std::move(load), std::move(request));
        },
        std::move(hooks));
    m_controller = &m_frame->controller();
    m_frame->setChoicesVisible(false);   // the round view holds the words or the pictures

    m_loadingPanel = new VodavuLoadingPanel;
    m_frame->setLoadingPanel(m_loadingPanel);

    m_roundHost = new QWidget;
    m_roundHost->setObjectName(QStringLiteral("vodavuRound"));
    auto* host = new QVBoxLayout(m_roundHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_frame->setPrompt(m_roundHost);

    // One row kept across rounds: an example page open over the game outlives a redraw.
    auto* studyRow = new QWidget;
    auto* buttons = new QHBoxLayout(studyRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // A right pick waits for the learner: this or a tap anywhere moves on.
    m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), AppButton::Style::filled,
                               studyRow);
    m_continue->setObjectName(QStringLiteral("vodavuContinue"));
    m_continue->hide();
    connect(m_continue, &QPushButton::clicked, this, &VodavuGamePlayScreen::advanceAfterCorrectTap);
    buttons->addWidget(m_continue);
    m_lexicon = new AppButton(QStringLiteral("Lexicon"), QStringLiteral("search"), AppButton::Style::text, studyRow);
    m_lexicon->setObjectName(QStringLiteral("vodavuLexicon"));
    // The round is marked as assisted before the lexicon opens, so that a pick made afterwards is
    // already known to have had help.
    connect(m_lexicon, &QPushButton::clicked, this, [this] {
        if (const VodavuRound* shown = round()) {
            markAssisted();
            openLexicon(shown->target);
        }
    });
    buttons->addWidget(m_lexicon);
    std::shared_ptr<BibleRepository> corpus =
        m_services.isRegistered<BibleRepository>() ? m_services.getShared<BibleRepository>() : nullptr;
    m_example = new SeeExampleButton(
        corpus.get(), QString(), [this] { markAssisted(); },
        [this](std::chrono::milliseconds spent) { exampleReturned(spent); }, studyRow);
    m_example->setObjectName(QStringLiteral("vodavuExample"));
    if (m_options.clock)
        m_example->setClock(m_options.clock);
    buttons->addWidget(m_example);
    m_frame->addControl(studyRow, Qt::AlignHCenter);

    // Reopens the round after a miss. Only the pick is cleared: m_missed and m_wrongAttempts stay,
    // so the view still knows the wrong choices and the next right pick is not scored as a first
    // try. Until m_answered is false again, selectEntry ignores further picks.
    m_wrongReset = new QTimer(this);
    m_wrongReset->setSingleShot(true);
    m_wrongReset->setInterval(kFeedbackDelay);
    connect(m_wrongReset, &QTimer::timeout, this, [this] {
        if (!m_controller || m_controller->finished() || !isGameWidgetMounted(this))
            return;
        m_selected.reset();
        m_answered = false;
        rebuildView();
    });

    connect(m_frame, &RoundGameFrame::refreshed, this, &VodavuGamePlayScreen::refresh);
    connect(m_frame, &RoundGameFrame::bodyTapped, this, &VodavuGamePlayScreen::advanceAfterCorrectTap);
    // Comes last, when the widgets exist and both signals are connected; a refresh sent during
    // start would otherwise be missed or find null widgets.
    m_controller->start();
}

VodavuGamePlayScreen::~VodavuGamePlayScreen() = default;

RoundGameController& VodavuGamePlayScreen::controller() const
{
    return m_frame->controller();
}

// The payload carries no type of its own, so the cast relies on loadVodavuLeg having put a
// VodavuLeg there. Gives null until a load has delivered one.
const VodavuLeg* VodavuGamePlayScreen::leg() const
{
    const RoundGameLoadResult* loaded = m_controller ? m_controller->loaded() : nullptr;
    return loaded && loaded->rounds.payload ? static_cast<const VodavuLeg*>(loaded->rounds.payload.get()) : nullptr;
}

// Reads the full round at the controller's index. The pointer goes into the leg's vector and is no
// longer valid once a missed round has been appended to it; copy the round if it is needed beyond
// that.
const VodavuRound* VodavuGamePlayScreen::round() const
{
    const VodavuLeg* shown = leg();
    if (!shown || !m_controller->round())
        return nullptr;
    const size_t index = size_t(m_controller->roundIndex());
    return index < shown->rounds.size() ? &shown->rounds[index] : nullptr;
}

// The text is kept even when the panel can't take it yet; refresh passes it on later.
void VodavuGamePlayScreen::setLoadMessage(const QString& message)
{
    m_loadMessage = message;
    if (isGameWidgetMounted(this))
        m_loadingPanel->setMessage(message);
}

// A free coroutine that owns its load by value, so it needs no member of the screen, which may be
// destroyed during a wait. For that reason alive() is asked again after each wait. Up to the scope
// lookup a lost screen ends the load with the cancelled text, and from the progress lookup on with
// StaleScoreSnapshot.
QCoro::Task<RoundGameRounds> loadVodavuLeg(VodavuLegLoad load, RoundGameLegRequest request)
{
    const auto alive = [&load] { return !load.alive || load.alive(); };
    const auto say = [&load](const QString& text) {
        if (load.message)
            load.message(text);
    };
    if (!alive())
        throw VodavuRoundBuildException(VodavuGamePlayScreen::kCancelledText);
    const GameLoadGuard* guard = request.guard;
    // Held here: the lookup goes on touching the repository after the screen may be gone.
    const std::shared_ptr<VodavuImagePackRepository> repository = load.repository;
    ServiceContainer& services = *load.services;
    const GameHookContext context{services, load.widget};

    say(QStringLiteral("Checking VODAVU picture pack..."));
    std::optional<VodavuImagePack> pack = co_await guardedStep(guard, repository->loadPack());
    if (!alive())
        throw VodavuRoundBuildException(VodavuGamePlayScreen::kCancelledText);
    if (!pack || pack->entries.empty())
        throw VodavuRoundBuildException(VodavuGamePlayScreen::kNoPackText);
    say(QStringLiteral("Preparing %1 VODAVU pictures...").arg(pack->imageCount));

    StudyScope scope = request.scope;
    const bool deck = scope.source == StudyScopeSource::deck;
    std::shared_ptr<StudyScopePoolBuilder> pools =
        services.isRegistered<StudyScopePoolBuilder>() ? services.getShared<StudyScopePoolBuilder>() : nullptr;
    // Resolved before anything reads the scope: fromPack and the scheduling below both work on the
    // resolved deck.
    if (deck && pools)
        scope = pools->resolveDeckScope(scope);
    if (!alive())
        throw VodavuRoundBuildException(VodavuGamePlayScreen::kCancelledText);
    // Progress is stored per user key; with no profile registered, the signed-out key is used.
    const auto* profile = services.find<UserAccessProfile>();
    auto progress = std::make_shared<VodavuProgressRepository>(
        userPreferenceKey(profile ? *profile : UserAccessProfile::signedOut()), load.preferences);
    QSet<QString> due = co_await guardedStep(guard, progress->dueReviewKeys());

    if (!alive())
        throw StaleScoreSnapshot();
    say(QStringLiteral("Building VODAVU picture rounds..."));
    // Narrows the pack to words the corpus returns for this scope, compared by lexical identity. A
    // deck skips this, since fromPack filters it by its own keys, and so does a setup without a
    // corpus. Duplicate keys are dropped first so they don't take up room in the slices.
    if (!deck) {
        if (std::shared_ptr<BibleRepository> corpus =
                services.isRegistered<BibleRepository>() ? services.getShared<BibleRepository>() : nullptr) {
            QStringList keys;
            for (const VodavuImageEntry& entry : pack->entries)
                if (!keys.contains(entry.lexiconKey))
                    keys << entry.lexiconKey;
            const QSet<QString> known = co_await knownIdentities(corpus, scope, keys, guard);
            if (!alive())
                throw StaleScoreSnapshot();
            std::erase_if(pack->entries, [&known](const VodavuImageEntry& entry) {
                return !known.contains(StudyScopePoolResult::lexicalIdentity(entry.lexiconKey));
            });
        }
    }
    // With no due words a deck's targets fall into one group in fromPack and are shuffled
    // together.
    if (deck)
        due.clear();
    std::optional<std::mt19937> seeded;
    if (load.seed)
        seeded.emplace(*load.seed);
    // The limit is the size of the pack, so fromPack builds all the rounds it can. The cut to
    // kRoundsPerLeg comes with the scheduling below, which can then choose among all of them.
    const VodavuRoundSet set =
        VodavuRoundSet::fromPack(*pack, seeded ? &*seeded : nullptr, due, int(pack->entries.size()), scope);

    if (!alive())
        throw StaleScoreSnapshot();
    // Building the rounds involves no wait, so the guard has had no say since the last step.
    if (guard)
        guard->check();
    std::vector<VodavuRound> rounds = scheduleAnswerableRounds<VodavuRound>(
        context, scope, set.rounds, kRoundsPerLeg,
        [](const VodavuRound& r) { return std::optional<QString>(r.target.lexiconKey); }, LanguageSkill::vocabulary);

    auto leg = std::make_shared<VodavuLeg>();
    leg->progress = progress;
    // Lets the task selection narrow the leg. Each round is offered as an item under its own id,
    // and the ids that come back decide which rounds stay.
    if (!deck && (pools || load.selectTasks)) {
        StudyScopePoolResult offered;
        offered.type = StudyScopePoolType::contextForm;
        for (const VodavuRound& r : rounds) {
            StudyScopePoolItem item;
            item.id = r.id;
            item.type = StudyScopePoolType::contextForm;
            item.language = r.target.language;
            item.prompt = r.target.lemma;
            item.frequency = int(r.target.frequency);
            // Counted in code points, so Hebrew vowel points and accents add to the number, while
            // a surrogate pair counts once.
            item.complexity = int(r.target.lemma.toUcs4().size());
            offered.items.push_back(std::move(item));
        }
        // Just one branch runs, so offered is moved once. A given selectTasks takes precedence
        // over the pool builder.
        const StudyScopePoolResult chosen = co_await guardedStep(
            guard, load.selectTasks ? load.selectTasks(scope, std::move(offered))
                                    : pools->selectAnswerableTasks(scope, std::move(offered)));
        if (!alive())
            throw StaleScoreSnapshot();
        QSet<QString> ids;
        for (const StudyScopePoolItem& item : chosen.items)
            ids.insert(item.id);
        // Erasing keeps the scheduled order, whatever order the chosen items came in.
        std::erase_if(rounds, [&ids](const VodavuRound& r) { return !ids.contains(r.id); });
        if (rounds.empty())
            throw VodavuRoundBuildException(VodavuGamePlayScreen::kNoFocusTaskText);
        // Read later for the level on the status bar and passed along with each pick to
        // recordScopedTask.
        leg->practiceDemands = chosen.fieldDemands;
    }
    leg->rounds = std::move(rounds);
    say(QStringLiteral("Starting VODAVU..."));

    RoundGameRounds out;
    // Same order and count as leg->rounds, which is what lets round() use the controller's index.
    for (const VodavuRound& r : leg->rounds)
        out.rounds.push_back(skeletonOf(r));
    // A missed round is played once more at the end of the leg.
    VodavuLeg* own = leg.get();
    // The raw pointer is good only while out.payload keeps the leg alive. A replayed round is
    // added to the leg here and its skeleton is returned, so both lists grow together; an index
    // past the end adds nothing.
    out.appendRound = [own](size_t index) -> std::optional<RoundGameRound> {
        if (index >= own->rounds.size())
            return std::nullopt;
        own->rounds.push_back(own->rounds[index]);
        return skeletonOf(own->rounds.back());
    };
    out.payload = leg;
    co_return out;
}

// A round is known by its leg and index, and m_shownLeg is only compared, never read through. A
// replayed miss has an index of its own, so it starts clean and can score as a first try again.
// The timer is stopped because a reset left over from the last round would clear a pick made in
// this one.
void VodavuGamePlayScreen::syncRound()
{
    const void* shownLeg = leg();
    const int index = m_controller ? m_controller->roundIndex() : -1;
    if (shownLeg == m_shownLeg && index == m_shownIndex)
        return;
    // A new round (or a new leg): nothing picked, and the time runs from now.
    m_shownLeg = shownLeg;
    m_shownIndex = index;
    m_selected.reset();
    m_missed.clear();
    m_answered = false;
    m_wrongAttempts = 0;
    m_wrongReset->stop();
}

// The one test for a settled round on the screen: it decides whether Continue shows and whether a
// tap may move on.
bool VodavuGamePlayScreen::pickedRight() const
{
    const VodavuRound* shown = round();
    return shown && m_answered && m_selected && shown->isCorrect(*m_selected);
}

// Prefers the demand chosen for this word's language, rounded to a whole level (3.5 shows as 4).
// Without one the session's difficulty is shown, or 1 before there is a session.
int VodavuGamePlayScreen::shownLevel() const
{
    const GameSession* session = m_controller ? m_controller->session() : nullptr;
    const VodavuLeg* shownLeg = leg();
    const VodavuRound* shown = round();
    if (shownLeg && shown)
        if (const double* demand =
                shownLeg->practiceDemands.find(ScoreFieldKey{shown->target.language, LanguageSkill::vocabulary}))
            return int(std::lround(*demand));
    return session ? session->difficulty() : 1;
}

void VodavuGamePlayScreen::refresh()
{
    if (m_loadingPanel)
        m_loadingPanel->setMessage(m_loadMessage);
    syncRound();
    const VodavuRound* shown = round();
    // Hides the whole row, Continue included, while a leg is loading or nothing is shown.
    m_lexicon->parentWidget()->setVisible(shown != nullptr);
    if (!shown)
        return;
    m_example->setStrongsKey(shown->target.lexiconKey);
    // The level asked of this word's field, not the session's difficulty; a study run says so
    // beside the count.
    if (GameStatusBar* status = m_frame->statusBar(); status && m_controller->session()) {
        GameStatusBar::Values values = status->values();
        QString progress = QStringLiteral("%1/%2").arg(m_controller->roundIndex() + 1).arg(m_controller->roundCount());
        if (m_controller->mode() == GamePlayMode::study)
            progress += QStringLiteral(" Study");
        // The bar is set only when something changed, since refresh can run several times in one
        // round. The third of ten rounds in a study run reads "3/10 Study".
        if (values.level != shownLevel() || values.progress != progress) {
            values.level = shownLevel();
            values.progress = progress;
            status->setValues(values);
        }
    }
    recordExposure();
    rebuildView();
}

// Replaces the round view when something it depends on has changed. It is called on refreshes,
// resizes and resets, and leaves the present view alone if its key is the same.
void VodavuGamePlayScreen::rebuildView()
{
    const VodavuRound* shown = round();
    if (!shown)
        return;
    const bool right = pickedRight();
    // Asks about visibility within the row: plain isVisible would be false while the window is
    // hidden, even with the button switched on. Acting only on a change also keeps the focus from
    // being taken again at each redraw.
    if (m_continue->isVisibleTo(m_continue->parentWidget()) != right) {
        m_continue->setVisible(right);
        if (right)
            m_continue->setFocus();   // so the keyboard moves on
    }
    QWidget* viewport = m_frame->scrollArea() ? m_frame->scrollArea()->viewport() : nullptr;
    const int gameWidth = std::max(320, viewport && viewport->width() > 0 ? viewport->width() : width());
    // Above the round: the column's top margin, the status bar (and the study line) and a gap; below
    // it a gap, the row of Continue, Lexicon and See Example (as high as when Continue shows) and
    // the column's bottom margin.
    const QVBoxLayout* column = m_frame->column();
    QWidget* status = m_frame->statusBar();
    // Until the bar has been laid out it has no height, and 64 stands in for its lower edge.
    const int statusBottom = status && m_frame->body() && status->height() > 0
        ? status->mapTo(m_frame->body(), QPoint(0, status->height())).y()
        : 64;
    // Before the first layout the host sits at 0, above the bar's edge; its place is then worked
    // out from the bar and the column's spacing.
    const int hostTop = m_roundHost->y() > statusBottom ? m_roundHost->y() : statusBottom + column->spacing();
    const int row = std::max(m_lexicon->parentWidget()->sizeHint().height(), m_continue->sizeHint().height());
    const int below = column->spacing() + row + column->contentsMargins().bottom();
    // What is left of the viewport, but at least 200. With a viewport of 700, a host top of 80, a
    // spacing of 12, a row of 40 and a bottom margin of 16, the round gets 700 - 80 - 68 = 552.
    const int roundHeight =
        std::max(200, (viewport && viewport->height() > 0 ? viewport->height() : height()) - hostTop - below);
    // A set has no fixed order. Unsorted, the same misses could give another key and rebuild the
    // view for nothing.
    QStringList missed = m_missed.values();
    missed.sort();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(quintptr(m_shownLeg))
                            .arg(m_shownIndex)
                            .arg(m_selected ? m_selected->lexiconKey : QString())
                            .arg(m_answered)
                            .arg(gameWidth)
                            .arg(roundHeight)
                            .arg(shown->id)
                            .arg(missed.join(u','));
    if (key == m_viewKey && m_view)
        return;
    m_viewKey = key;
    VodavuRoundView::State state;
    state.round = *shown;
    state.picked = m_selected;
    state.answered = m_answered;
    state.missed = m_missed;
    state.gameWidth = gameWidth;
    state.roundHeight = roundHeight;
    VodavuRoundView::Actions actions;
    QPointer<VodavuGamePlayScreen> self(this);
    actions.pick = [self](const VodavuImageEntry& entry) {
        if (self)
            self->selectEntry(entry);
    };
    actions.openLexicon = [self](const VodavuImageEntry& entry) {
        if (self)
            self->openLexicon(entry);
    };
    // The old view may be the one whose button is being released: it goes once that is done.
    if (m_view) {
        // Hidden at once because a layout gives a hidden widget no room; otherwise the old and the
        // new view would share the space until the deletion.
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = new VodavuRoundView(state, *m_repository, std::move(actions), m_roundHost);
    m_roundHost->layout()->addWidget(m_view);
}

void VodavuGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Once the frame has laid out its viewport at the new size.
    QTimer::singleShot(0, this, [self = QPointer<VodavuGamePlayScreen>(this)] {
        if (self)
            self->rebuildView();
    });
}

// Counts a target as seen once per leg, however often refresh runs and even if the round is
// replayed. It applies to focus practice only.
void VodavuGamePlayScreen::recordExposure()
{
    const VodavuLeg* shownLeg = leg();
    const VodavuRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shownLeg || !shown || !session || session->origin().source != PracticeSource::focus || !shownLeg->progress)
        return;
    // The leg was created as a non-const object in loadVodavuLeg, so writing through the cast is
    // allowed; leg() merely hands it out as const.
    auto* own = const_cast<VodavuLeg*>(shownLeg);
    if (own->exposedKeys.contains(shown->target.lexiconKey))
        return;
    // Noted before the write is started, so a refresh during the write does not start a second
    // one.
    own->exposedKeys.insert(shown->target.lexiconKey);
    spawn(own->progress->recordExposure(shown->target.lexiconKey), "vodavu exposure");
}

void VodavuGamePlayScreen::selectEntry(const VodavuImageEntry& entry)
{
    // A pick may arrive before the refresh for a new round. Without this, the last round's
    // m_answered would swallow it.
    syncRound();
    const VodavuRound* shown = round();
    GameSession* session = m_controller ? m_controller->session() : nullptr;
    if (!shown || !session || m_answered || m_controller->finished() || m_controller->loadingNextLeg())
        return;
    // Drops a pick that is not among the current choices, as one from a view that is about to be
    // replaced could be.
    if (std::none_of(shown->choices.begin(), shown->choices.end(),
                     [&entry](const VodavuImageEntry& c) { return c.lexiconKey == entry.lexiconKey; }))
        return;
    const VodavuRound round = *shown;   // the controller may append to the rounds below
    const VodavuLeg* shownLeg = leg();
    const bool right = round.isCorrect(entry);
    const bool focus = session->origin().source == PracticeSource::focus && shownLeg->progress;
    // Called for each pick, so a miss followed by a hit calls it twice. It comes before the
    // controller's answer, while the key still belongs to the presentation that was picked on.
    recordScopedTask(GameHookContext{m_services, this}, *session, right, round.target.language,
                     m_controller->round()->presentationKey(), LanguageSkill::vocabulary, round.target.lexiconKey, false,
                     shownLeg->practiceDemands);
    // Set before the controller is told: if its answer leads to a refresh, rebuildView must
    // already find the pick.
    m_selected = entry;
    m_answered = true;
    if (!right) {
        ++m_wrongAttempts;
        m_missed.insert(entry.lexiconKey);
        recordReviewEntry(round.target, false);
        if (focus)
            spawn(shownLeg->progress->recordAnswer(false, round.target.lexiconKey, false), "vodavu answer");
        m_controller->answer(entry.lexiconKey);
        scheduleWrongReset();
        return;
    }
    const bool firstAttempt = m_wrongAttempts == 0;
    // A word found only at the second try is entered as not correct, in line with the miss already
    // recorded.
    recordReviewEntry(round.target, firstAttempt);
    if (focus)
        spawn(shownLeg->progress->recordAnswer(true, round.target.lexiconKey, firstAttempt), "vodavu answer");
    // Read before the answer is given, so it describes the presentation just answered.
    ScoringPromptTiming* timing = m_controller->promptTiming();
    const bool assisted = timing && timing->assisted();
    m_controller->answer(entry.lexiconKey);
    if (m_mode != GamePlayMode::study)
        return;   // play mode waits for a tap
    // In study mode, a word that took a second try or some help holds the study help, if there is
    // any around this screen. The advance is scheduled in either case.
    if (!firstAttempt || assisted)
        if (auto* help = StudyHelpBoundary::controllerOf(this))
            help->hold();
    m_controller->scheduleAdvance(kFeedbackDelay);
}

// Serves both Continue and a tap on the body, so it must ignore taps made while the round is open
// or a wrong pick is showing.
void VodavuGamePlayScreen::advanceAfterCorrectTap()
{
    if (!pickedRight() || !m_controller->roundResolved())
        return;
    // In study mode selectEntry has already scheduled an advance. It is called off before moving
    // on by hand, or the game could advance twice.
    m_controller->cancelFeedback();
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    m_controller->advance();
}

void VodavuGamePlayScreen::scheduleWrongReset()
{
    // Starting a running timer begins its delay anew, so a second call does not cause a second
    // reset.
    m_wrongReset->start();
}

// Keeps one review line per word, found through m_reviewIndex. A word first right and later missed
// is overwritten in place with the miss; a missed word stays missed. Lines are only added or
// replaced, so the stored positions hold. An entry with neither key is left out.
void VodavuGamePlayScreen::recordReviewEntry(const VodavuImageEntry& entry, bool right)
{
    QString key = entry.lexiconKey.trimmed();
    if (key.isEmpty())
        key = entry.baseStrongs.trimmed();
    if (key.isEmpty())
        return;
    const auto found = m_reviewIndex.find(key);
    if (found != m_reviewIndex.end() && !m_reviewEntries[found->second].correct)
        return;   // a word missed once stays missed in the review
    GameReviewEntry line;
    line.label = entry.lemma;
    line.answer = entry.gloss;
    line.correct = right;
    if (!entry.transliteration.isEmpty())
        line.detail = entry.transliteration;
    line.lexiconKey = key;
    line.language = entry.language;
    // A line whose key can't be normalized stays in the review but offers no card for a deck.
    if (const std::optional<QString> deckKey = normalizeVocabStrongsKey(key)) {
        VocabDeckCandidate candidate;
        candidate.strongsKey = *deckKey;
        candidate.language = entry.language;
        candidate.lemma = entry.lemma;
        candidate.originalWord = entry.lemma;
        candidate.gloss = entry.gloss;
        candidate.transliteration = entry.transliteration;
        candidate.source = VocabDeckCandidateSource::game;
        line.deckCandidate = candidate;
    }
    if (found != m_reviewIndex.end()) {
        m_reviewEntries[found->second] = std::move(line);
        return;
    }
    // The size before the push is the position the new line will get, so this must precede
    // push_back.
    m_reviewIndex.emplace(key, m_reviewEntries.size());
    m_reviewEntries.push_back(std::move(line));
}

void VodavuGamePlayScreen::markAssisted()
{
    const VodavuRound* shown = round();
    if (GameSession* session = m_controller->session(); shown && session)
        session->scoring().assistPresentation(m_controller->round()->presentationKey());
}

// Takes the time spent on the example page out of the round's clock and the session's study time.
// Someone who reads for 20 s should not lose the speed credit, which is gone after 4 s.
void VodavuGamePlayScreen::exampleReturned(std::chrono::milliseconds spent)
{
    if (!m_controller)
        return;
    m_controller->delayRoundStart(spent);
    if (GameSession* session = m_controller->session())
        session->excludeStudyTime(std::chrono::duration_cast<std::chrono::microseconds>(spent));
    // The reset timer may have run out while the page was open and done nothing, as it skips a
    // screen that is not mounted. Without a new start the miss would stay and block further picks.
    if (m_answered && m_selected && round() && !round()->isCorrect(*m_selected))
        scheduleWrongReset();
}

// Falls back to the base key when the entry has no lexicon key, and does nothing without a key or
// a navigator. The page is opened as a task of its own, so the click returns at once.
void VodavuGamePlayScreen::openLexicon(const VodavuImageEntry& entry)
{
    QString key = entry.lexiconKey.trimmed();
    if (key.isEmpty())
        key = entry.baseStrongs.trimmed();
    if (key.isEmpty())
        return;
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::lexicon, key), "vodavu lexicon");
}

void registerVodavuGame(GameScreens& screens)
{
    screens.add(QStringLiteral("vodavu"), gameScreen<VodavuGamePlayScreen>);
}

} // namespace zyv

#include "moc_vodavu_game_play_screen.cpp"
