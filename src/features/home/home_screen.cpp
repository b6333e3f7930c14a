/*
 * Shows the learner's home page as a scrolling column of cards and keeps it current as scores,
 * activity, the reading plan and the verse arrive. The load and refresh methods start coroutines
 * that store their results in members and then call scheduleRebuild, which folds requests into one
 * rebuild of the column from those members. A generation number goes with each read, so a result
 * that lands after a newer read has begun is dropped. Account changes enter through
 * dependenciesChanged, which wipes the old learner's data before reading again, while score
 * sources, app activation and a return to the page lead to refreshScores.
 */
#include "features/home/home_screen.h"

#include "core/access/user_access_profile.h"
#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "core/links/external_link_service.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "core/user_data/user_data_repositories.h"
#include "data/bible_repository.h"
#include "features/home/home_panels.h"
#include "features/home/home_study_scope.h"
#include "features/home/placement_invitation.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "settings/settings_section.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_update_banner.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/account_server.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// What one score read brings back, handed from the coroutine's try block to the code that stores
// it. The snapshot stays empty when the scores came straight from the read models.
struct HomeScoreRead {
    bool failed = false;
    ProgressionProfileReadModel progression = ProgressionProfileReadModel::empty();
    std::optional<ScoreSnapshot> snapshot;

    static HomeScoreRead failure() { return {true, ProgressionProfileReadModel::empty(), std::nullopt}; }
};

// Asks the container for a service only when it is registered and gives null otherwise, so callers
// treat a service as optional and must test the pointer.
template <typename T>
T* homeService(ServiceContainer& services)
{
    return services.isRegistered<T>() ? services.find<T>() : nullptr;
}

// Plain text keeps angle brackets and the like in verses or plan entries from being read as rich
// text. The label has no parent until a layout takes it.
QLabel* homeLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    return label;
}

// Out of the column at once, deleted later: the button whose click rebuilt Home may still run.
void discardHomeWidget(QWidget* widget)
{
    // A widget without a parent is a window of its own, so it is hidden before it is cut loose.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// The order matters: the scroll area and column must exist before rebuild, and dependenciesChanged
// sets the profile key and starts the first reads. The direct rebuild then gives the page its
// cards at once, with the plan still loading, and the queued one follows from the event loop.
HomeScreen::HomeScreen(ServiceContainer& services, HomeEnvironment environment, bool isActive, QWidget* parent)
    : QWidget(parent), m_services(services), m_env(std::move(environment)), m_active(isActive)
{
    setObjectName(u"homeScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"homeScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(u"homeContent"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 24);
    m_column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    m_scroll = scroll;

    // What pull-to-refresh is on a touch screen.
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    // The refresh key acts while the focus is on Home or a widget inside it, and not elsewhere in
    // the window.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &HomeScreen::refreshDashboard);

    // Loaded before dependenciesChanged, whose first plan read already uses this kind.
    m_planKind = ReadingPlanPreferenceStore::load(Preferences::shared());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshScores();
    });
    if (m_services.isRegistered<UserAccessProfile>())
        connect(&m_services.changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this,
                &HomeScreen::dependenciesChanged);
    if (m_env.studyScope && m_env.studyScope->notifier())
        connect(m_env.studyScope->notifier(), &ChangeNotifier::changed, this, &HomeScreen::scheduleRebuild);
    dependenciesChanged();
    rebuild();
}

HomeScreen::~HomeScreen()
{
    // Dropped here rather than left to the QObject destructor, which runs only after this class's
    // members are gone.
    for (const auto& c : m_scoreConnections)
        disconnect(c);
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
}

void HomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tried at each show until subscribeFor reports success; after that, further shows change
    // nothing.
    if (!m_subscribed)
        m_subscribed = appRouteObserver().subscribeFor(this, this);
}

void HomeScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme switch: the cards' text colours are set when they are built.
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
}

void HomeScreen::didPopNext()
{
    refreshScores();
}

void HomeScreen::setSectionShown(bool shown)
{
    // Only the step from hidden to shown reads again: true after true does nothing, false and then
    // true gives one refresh. The constructor's isActive sets the starting point.
    const bool cameBack = shown && !m_active;
    m_active = shown;
    if (cameBack)
        refreshScores();
}

// The identity by which dependenciesChanged tells one learner from another. No value means a
// missing or anonymous profile. Otherwise it is the first of user id, username and email that is
// not blank, trimmed: a user id of two spaces and a username of " ana " give "ana". With none of
// them, the account state's label stands in.
std::optional<QString> HomeScreen::profileKey() const
{
    const auto* profile = const_cast<ServiceContainer&>(m_services).find<UserAccessProfile>();
    if (!profile || profile->accountState() == AccountLifecycleState::anonymous)
        return std::nullopt;
    for (const auto& part : {profile->userId, profile->username, profile->email}) {
        if (part && !part->trimmed().isEmpty())
            return part->trimmed();
    }
    return profile->accountStateLabel();
}

// Puts empty data in place of the old learner's. With m_scoresLoaded false, offersPlacement stays
// false until a new read is in. The activity generation must be raised in the same turn, as
// refreshScores does, or a read still under way could bring the old data back.
void HomeScreen::clearLearnerData()
{
    m_activity = HomeActivitySnapshot{};
    m_progression = ProgressionProfileReadModel::empty();
    m_scoreSnapshot.reset();
    m_scoresLoaded = false;
    m_scoreLoadFailed = false;
}

// With a snapshot lifecycle registered, that is the one source listened to; without it, up to
// three separate sources are. They are gathered in a fixed order, so the old and new lists can be
// compared place by place.
void HomeScreen::watchScoreSources()
{
    std::vector<ChangeNotifier*> wanted;
    if (auto* lifecycle = homeService<ScoreSnapshotLifecycle>(m_services)) {
        wanted.push_back(lifecycle);
    } else {
        if (auto* signal = homeService<ProgressionRefreshSignal>(m_services))
            wanted.push_back(signal);
        if (auto* evidence = homeService<ScoringEvidenceService>(m_services))
            wanted.push_back(evidence);
        if (auto* sync = homeService<ScoringEvidenceSyncService>(m_services))
            wanted.push_back(sync);
    }
    // An unchanged list keeps its connections. Two wanted sources against three stored ones differ
    // in size, so the loop is skipped and the connections are made anew.
    bool same = wanted.size() == m_scoreListenables.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = m_scoreListenables[i] == wanted[i];
    if (same)
        return;
    // The old connections go first, or a source found in both lists would call refreshScores twice
    // for one change.
    for (const auto& c : m_scoreConnections)
        disconnect(c);
    m_scoreConnections.clear();
    m_scoreListenables.clear();
    for (auto* notifier : wanted) {
        m_scoreListenables.emplace_back(notifier);
        m_scoreConnections.push_back(connect(notifier, &ChangeNotifier::changed, this, &HomeScreen::refreshScores));
    }
}

// Decides between a redraw and a fresh read. The same key as before, as when only another detail
// of the profile changed, just rebuilds. A different key clears the old learner's data and then
// reads again, in that order, so the next rebuild cannot show one learner's scores to another.
void HomeScreen::dependenciesChanged()
{
    // Comes before the early return below, so a changed set of score services is picked up even
    // when the learner is the same.
    watchScoreSources();
    const auto key = profileKey();
    // An empty key is a valid one, meaning nobody is signed in, so this flag and not the key tells
    // whether a first key was ever stored.
    if (m_profileKeySet) {
        if (key == m_lastProfileKey) {
            scheduleRebuild();
            return;
        }
        m_lastProfileKey = key;
        clearLearnerData();
    } else {
        m_lastProfileKey = key;
        m_profileKeySet = true;
    }
    refreshHomeFutures();
    scheduleRebuild();
}

void HomeScreen::refreshDashboard()
{
    refreshHomeFutures();
    scheduleRebuild();
}

void HomeScreen::refreshHomeFutures()
{
    // Verse, plan and scores have separate counters, so switching the plan does not throw away a
    // verse still being read. This one rises even without a Bible repository, which drops an
    // earlier verse read.
    const int64_t generation = ++m_verseGeneration;
    loadReadingPlan();
    if (homeService<BibleRepository>(m_services)) {
        const StudyScopeFilter filter = m_env.studyScope ? m_env.studyScope->verseFilter() : StudyScopeFilter{};
        // Another scope is another verse of the day.
        const QString scopeKey = m_env.studyScope ? m_env.studyScope->summary() : QString();
        // The lambda captures nothing: its captures would die with the temporary closure while the
        // coroutine is suspended, whereas parameters are copied into the coroutine's frame. The
        // shared pointer keeps the corpus alive across the wait, and the QPointer turns null if
        // the screen is destroyed meanwhile.
        spawn([](QPointer<HomeScreen> self, std::shared_ptr<BibleRepository> corpus, StudyScopeFilter filter,
                 QString scopeKey, int64_t generation) -> QCoro::Task<> {
            VerseOfDay verse = co_await loadVerseOfDay(std::move(corpus), std::move(filter), QDate::currentDate(),
                                                        &Preferences::shared(), std::move(scopeKey));
            // The pointer is tested before the member behind it is read. If refreshes 4 and 5 are
            // both under way, the result of 4 finds the counter at 5 and leaves m_verse alone.
            if (!self || self->m_verseGeneration != generation)
                co_return;
            self->m_verse = std::move(verse);
            self->scheduleRebuild();
        }(this, m_services.getShared<BibleRepository>(), filter, scopeKey, generation), "verse of the day");
    }
    refreshScores();
}

// Drops the old plan at once, so the panel shows the loading bar and not the readings of the other
// kind. It queues no rebuild for that loading state; the callers do so themselves. When the read
// ends, status and plan are stored together, so "ready" goes with a plan that is present.
void HomeScreen::loadReadingPlan()
{
    const int64_t generation = ++m_planGeneration;
    m_planStatus = PlanStatus::loading;
    m_plan.reset();
    spawn([](QPointer<HomeScreen> self, ReadingPlanKind kind, int64_t generation) -> QCoro::Task<> {
        PlanStatus status = PlanStatus::failed;
        std::optional<DailyReadingPlan> plan;
        try {
            plan = co_await DailyReadingPlanRepository().today(kind);
            // A read that succeeds without a plan means no reading for today, which the panel
            // words differently from a failed read.
            status = plan ? PlanStatus::ready : PlanStatus::none;
        } catch (const std::exception&) {
            status = PlanStatus::failed;
        }
        if (!self || self->m_planGeneration != generation)
            co_return;
        self->m_planStatus = status;
        self->m_plan = std::move(plan);
        self->scheduleRebuild();
    }(this, m_planKind, generation), "reading plan");
}

// The new plan is loaded and the rebuild queued before the choice is saved, so a save that throws
// cannot hold either back. Choosing the current kind again returns early and starts no read.
void HomeScreen::setReadingPlanKind(ReadingPlanKind kind)
{
    if (kind == m_planKind)
        return;
    m_planKind = kind;
    loadReadingPlan();
    scheduleRebuild();
    try {
        ReadingPlanPreferenceStore::save(Preferences::shared(), kind);
    } catch (const std::exception&) {
        // The chosen plan stays for this screen; the next start shows the stored one.
    }
}

// Reads scores and activity again under one new generation. With no lifecycle registered, the
// snapshot repository is told here to invalidate before it is read.
void HomeScreen::refreshScores()
{
    auto* lifecycle = homeService<ScoreSnapshotLifecycle>(m_services);
    auto* snapshots = homeService<ScoreSnapshotRepository>(m_services);
    if (!lifecycle && snapshots)
        snapshots->invalidate();
    // While storage is not ready nothing is read. Raising the generation makes reads already under
    // way discard their results, which would otherwise refill the data cleared here.
    if (lifecycle && !lifecycle->storageReady()) {
        ++m_activityGeneration;
        clearLearnerData();
        if (m_profileKeySet)
            scheduleRebuild();
        return;
    }
    // The same number goes to the course read and the score read, so a newer refresh drops both.
    const int64_t generation = ++m_activityGeneration;
    loadActivity(generation);

    std::shared_ptr<ScoreSnapshotRepository> sharedSnapshots =
        snapshots ? m_services.getShared<ScoreSnapshotRepository>() : nullptr;
    std::shared_ptr<ProgressionReadModelRepository> readModels =
        homeService<ProgressionReadModelRepository>(m_services) ? m_services.getShared<ProgressionReadModelRepository>()
                                                                : nullptr;
    const bool policy = homeService<ScoreConsumerPolicy>(m_services) != nullptr;
    spawn([](QPointer<HomeScreen> self, std::shared_ptr<ScoreSnapshotRepository> snapshots,
             std::shared_ptr<ProgressionReadModelRepository> readModels, bool policy,
             int64_t generation) -> QCoro::Task<> {
        HomeScoreRead read;
        try {
            // Without a snapshot repository the profile comes from the read models. If these are
            // missing too, the throw lands in the catch below and counts as a failed load, so the
            // learner gets the retry card rather than an empty score.
            if (!snapshots) {
                if (!readModels)
                    throw std::runtime_error("no progression read models");
                read.progression = co_await readModels->profile(3);
            } else {
                ScoreSnapshot snapshot = co_await snapshots->read(3);
                // Checked after the wait, since the snapshot may have been overtaken meanwhile. An
                // exception from the check makes the whole read a failure.
                snapshots->requireCurrent(snapshot);
                // A read can be marked failed and still carry data: the retry card appears while
                // the progression below is passed on to the panels. The progression is taken from
                // the snapshot before the snapshot is moved away.
                read.failed = policy && homeSnapshotUnusable(snapshot);
                read.progression = snapshot.progressionProfile();
                read.snapshot = std::move(snapshot);
            }
        } catch (const std::exception&) {
            read = HomeScoreRead::failure();
        }
        if (!self || self->m_activityGeneration != generation)
            co_return;
        // Means that a read has finished, not that it went well; offersPlacement tests the failure
        // flag as well.
        self->m_scoresLoaded = true;
        self->m_scoreLoadFailed = read.failed;
        // For the screenshot runs' report of what the learner sees.
        self->setProperty("homeScores", read.failed ? u"unavailable"_s : u"ok"_s);
        self->m_scoreSnapshot = std::move(read.snapshot);
        self->m_progression = std::move(read.progression);
        self->scheduleRebuild();
    }(this, sharedSnapshots, readModels, policy, generation), "home scores");
}

// Reads three lists directly and queues a rebuild for them, then starts the slower course read,
// which queues its own. Until that one ends, the courses already held stay on the page. A
// repository that is not registered gives an empty list.
void HomeScreen::loadActivity(int64_t generation)
{
    if (!m_activity)
        m_activity = HomeActivitySnapshot{};
    // Each list by itself: one failing read leaves the others.
    try {
        auto* repository = homeService<LessonProgressRepository>(m_services);
        m_activity->lessonProgress = repository ? repository->allLessonProgress() : std::vector<UserLessonProgress>{};
    } catch (const std::exception&) {
        m_activity->lessonProgress.clear();
    }
    try {
        auto* repository = homeService<BookmarkRepository>(m_services);
        m_activity->bookmarks = repository ? repository->bookmarks() : std::vector<UserBookmark>{};
    } catch (const std::exception&) {
        m_activity->bookmarks.clear();
    }
    try {
        auto* repository = homeService<GameScoreRepository>(m_services);
        m_activity->scores = repository ? repository->allGameScores() : std::vector<UserGameScore>{};
    } catch (const std::exception&) {
        m_activity->scores.clear();
    }
    scheduleRebuild();
    if (!homeService<CourseCatalogRepository>(m_services))
        return;
    // Not held: the catalog's own read stops touching its services once the container lets it go.
    spawn([](QPointer<HomeScreen> self, CourseCatalogRepository* catalog, int64_t generation) -> QCoro::Task<> {
        std::vector<CourseMetadata> courses;
        try {
            courses = co_await catalog->courses();
        } catch (const std::exception&) {
            // A failed catalog read ends with no courses, and the store below replaces the earlier
            // list with that.
            courses.clear();
        }
        if (!self || self->m_activityGeneration != generation)
            co_return;
        if (!self->m_activity)
            self->m_activity = HomeActivitySnapshot{};
        self->m_activity->courses = std::move(courses);
        self->scheduleRebuild();
    }(this, homeService<CourseCatalogRepository>(m_services), generation), "home courses");
}

// Copies the members into a value for one rebuild, so the panels work from one consistent state.
// Data that is not there yet leaves the model's defaults.
HomeDashboardModel HomeScreen::dashboard() const
{
    HomeDashboardModel model;
    if (m_activity) {
        model.courses = m_activity->courses;
        model.lessonProgress = m_activity->lessonProgress;
        model.bookmarks = m_activity->bookmarks;
        model.scores = m_activity->scores;
    }
    if (m_progression)
        model.progression = *m_progression;
    model.games = m_env.games;
    auto& services = const_cast<ServiceContainer&>(m_services);
    auto* policy = homeService<ScoreConsumerPolicy>(services);
    model.usesScorePolicy = policy != nullptr;
    // The resolve call is made for its exceptions: a stale or unavailable snapshot is left out of
    // the model while usesScorePolicy stays true. The panels can thus tell a policy without usable
    // scores from no policy at all, in which case the snapshot is not passed either.
    if (policy && m_scoreSnapshot) {
        try {
            policy->resolve(*m_scoreSnapshot);
            model.scoreSnapshot = m_scoreSnapshot;
        } catch (const StaleScoreSnapshot&) {
        } catch (const ScoreConsumerUnavailable&) {
        }
    }
    return model;
}

// Waits for a finished and successful read, because until then the empty progression would look
// like that of a learner who has no scores.
bool HomeScreen::offersPlacement() const
{
    if (!m_scoresLoaded || m_scoreLoadFailed)
        return false;
    const bool policy = homeService<ScoreConsumerPolicy>(const_cast<ServiceContainer&>(m_services)) != nullptr;
    return homeOffersPlacement(policy, m_progression.value_or(ProgressionProfileReadModel::empty()), m_scoreSnapshot);
}

void HomeScreen::scheduleRebuild()
{
    // Several lists and reads land in one turn of the event loop: one rebuild for them.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a request made during it queues another one instead of
        // being lost. The timer is tied to this screen and does not fire after its destruction.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Empty strings switch parts off: no icon text, no icon; no action text, no button. Without a
// button onPressed is never called and may be empty.
QWidget* HomeScreen::statusCard(const QString& icon, const QString& title, const QString& text, const QString& action,
                                const QString& objectName, std::function<void()> onPressed)
{
    // A card without an action only informs: it keeps the page's own tone.
    auto* card = new HomeCard(action.isEmpty() ? HomeCard::Tone::surface : HomeCard::Tone::tertiary);
    card->setObjectName(objectName);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    if (!icon.isEmpty()) {
        auto* iconLabel = new QLabel;
        iconLabel->setFixedSize(28, 28);
        setThemedIcon(iconLabel, icon, 28);
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    auto* titleLabel = homeLabel(title, u"title"_s);
    QFont font = titleLabel->font();
    // Scaled from the label's own font, so the title follows the application's text size: 10
    // points become 11.5.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    titleLabel->setFont(font);
    texts->addWidget(titleLabel);
    texts->addWidget(homeLabel(text, u"text"_s));
    if (!action.isEmpty()) {
        auto* button = new AppButton(action, objectName == u"homeSignUpCard"_s ? u"person_add"_s : QString(),
                                     AppButton::Style::filled);
        button->setObjectName(u"action"_s);
        connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
        texts->addWidget(button, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    return card;
}

// Draws the plan from m_planKind, m_planStatus and m_plan and starts no read itself. The two
// segments are there in every state, so the learner can switch plans even after a failed load.
QWidget* HomeScreen::readingPlanPanel()
{
    QVBoxLayout* body = nullptr;
    auto* panel = homeSectionPanel(u"event"_s, u"Annual Reading Plan"_s, &body, u"homeReadingPlanPanel"_s);
    const auto& scheme = AppTheme::active().scheme;
    auto* segments = new QWidget;
    segments->setObjectName(u"readingPlanSegments"_s);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    segmentRow->addStretch(1);
    const ReadingPlanKind kinds[] = {ReadingPlanKind::chronological, ReadingPlanKind::topical};
    for (int i = 0; i < 2; ++i) {
        const ReadingPlanKind kind = kinds[i];
        auto* segment = new QPushButton(readingPlanKindLabel(kind));
        // The name carries the plan's stored value and so differs between the segments; rebuild
        // uses it to give the focus back to the right one.
        segment->setObjectName(u"readingPlanSegment."_s + readingPlanPreferenceValue(kind));
        segment->setCheckable(true);
        segment->setChecked(kind == m_planKind);
        segment->setCursor(Qt::PointingHandCursor);
        const bool selected = kind == m_planKind;
        // The colours are written into the style sheet as fixed values, so a theme switch needs
        // the rebuild that changeEvent queues. The second segment has no left border, which leaves
        // a single line where the two meet.
        segment->setStyleSheet(
            u"QPushButton { padding: 6px 16px; border: 1px solid %1; %2 background: %3; color: %4; }"_s.arg(
                scheme.outline.name(),
                i == 0 ? u"border-top-left-radius: 16px; border-bottom-left-radius: 16px;"_s
                       : u"border-top-right-radius: 16px; border-bottom-right-radius: 16px; border-left: none;"_s,
                // The chosen plan in the theme's own colour, plain to see on either page.
                selected ? scheme.primary.name() : u"transparent"_s,
                selected ? scheme.onPrimary.name() : scheme.onSurface.name()));
        connect(segment, &QPushButton::clicked, this, [this, kind] { setReadingPlanKind(kind); });
        segmentRow->addWidget(segment);
    }
    body->addWidget(segments);

    switch (m_planStatus) {
    case PlanStatus::loading:
        body->addWidget(new LabeledLinearProgressIndicator(u"Loading reading plan..."_s, true, 2.0));
        break;
    case PlanStatus::failed:
        body->addWidget(homeLabel(u"Reading plan unavailable."_s, u"readingPlanMessage"_s));
        break;
    case PlanStatus::none:
        body->addWidget(homeLabel(u"No reading scheduled for today."_s, u"readingPlanMessage"_s));
        break;
    // m_plan is read without a test here: loadReadingPlan stores this status only along with a
    // plan, and leaves it before resetting one.
    case PlanStatus::ready: {
        auto* day = homeLabel(u"Day "_s + QString::number(m_plan->day), u"readingPlanDay"_s);
        QFont small = day->font();
        small.setPointSizeF(small.pointSizeF() * kSmallBodyScale);
        day->setFont(small);
        body->addWidget(day);
        auto* wrap = new QWidget;
        wrap->setObjectName(u"readingPlanTokens"_s);
        auto* flow = new FlowLayout(wrap, 0, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        // A token is one of three things. Blank text without a reference is a gap, other text
        // without a reference is a heading in bold, and a token with a reference is a button that
        // opens it. A "Genesis" without a reference becomes a heading, a "1" with one becomes a
        // button.
        for (const auto& token : m_plan->tokens) {
            if (!token.reference && token.text.trimmed().isEmpty()) {
                auto* gap = new QWidget;
                gap->setFixedSize(8, 32);
                flow->addWidget(gap);
            } else if (!token.reference) {
                auto* name = homeLabel(token.text, u"readingPlanBook"_s);
                name->setWordWrap(false);
                QFont font = name->font();
                font.setPointSizeF(font.pointSizeF() * 1.15);
                font.setWeight(QFont::DemiBold);
                name->setFont(font);
                name->setMinimumHeight(32);
                name->setContentsMargins(0, 0, 4, 0);
                flow->addWidget(name);
            } else {
                auto* chapter = new AppButton(token.text, QString(), AppButton::Style::text);
                chapter->setObjectName(u"readingPlanChapter"_s);
                chapter->setMinimumSize(32, 32);
                chapter->setToolTip(token.reference->label);
                // Copied for the click handler, because loadReadingPlan can reset m_plan while
                // this button is still on the page.
                const VerseReference reference = *token.reference;
                connect(chapter, &QPushButton::clicked, this,
                        [this, reference] { homePush(this, routes::read, QVariant::fromValue(reference)); });
                flow->addWidget(chapter);
            }
        }
        body->addWidget(wrap);
        break;
    }
    }
    return panel;
}

QWidget* HomeScreen::versePanel()
{
    QVBoxLayout* body = nullptr;
    auto* panel = homeSectionPanel(u"menu_book"_s, u"Random Verse of the Day"_s, &body, u"homeVersePanel"_s);
    auto* text = homeLabel(m_verse.text, u"verseOfDayText"_s);
    QFont font = text->font();
    const qreal titleMedium = font.pointSizeF() * 1.15;
    // Book ids up to 39 are set right to left in a Hebrew font, and 40 and above left to right in
    // a serif one. From a 10 point base the Hebrew text gets 10 x 1.15 x 1.5 = 17.25 points, the
    // other 11.5.
    if (m_verse.reference.bookId < 40) {
        text->setLayoutDirection(Qt::RightToLeft);
        // In a right-to-left widget Qt swaps left and right alignment; AlignAbsolute prevents
        // that, so right stays right.
        text->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        font.setFamilies({u"SBL Hebrew"_s, u"Ezra SIL"_s});
        font.setPointSizeF(titleMedium * 1.5);
    } else {
        text->setLayoutDirection(Qt::LeftToRight);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        font.setFamilies({u"Noto Serif"_s});
        font.setPointSizeF(titleMedium);
        font.setWeight(QFont::DemiBold);
    }
    text->setFont(font);
    body->addWidget(text);
    auto* open = new AppButton(m_verse.reference.label, QString(), AppButton::Style::text);
    open->setObjectName(u"verseOfDayOpen"_s);
    const VerseReference reference = m_verse.reference;
    connect(open, &QPushButton::clicked, this,
            [this, reference] { homePush(this, routes::read, QVariant::fromValue(reference)); });
    body->addWidget(open, 0, Qt::AlignLeft);
    return panel;
}

// Empties the column and fills it again from the members. What must survive is saved first: the
// scroll position, the focused control's name and the two kept panels. Call scheduleRebuild rather
// than this from handlers, so that several changes cost one pass.
void HomeScreen::rebuild()
{
    ++m_buildCount;
    // A rebuild keeps the learner where they were: the panels are made again under the same view,
    // and the control that had the focus (a plan segment just pressed) hands it to its new self.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    const QWidget* focused = QApplication::focusWidget();
    // The name is copied because the focused widget may be among those discarded below. Focus
    // outside this screen gives an empty name, so a rebuild does not pull it over here.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // The invitation and the share panel keep their state: taken out and put back.
    if (m_invitation)
        m_column->removeWidget(m_invitation);
    if (m_share)
        m_column->removeWidget(m_share);
    // Deleting a layout item does not delete its widget, so the two are handled apart. The stretch
    // at the end has an item but no widget.
    while (auto* item = m_column->takeAt(0)) {
        if (auto* w = item->widget(); w && w != m_invitation && w != m_share)
            discardHomeWidget(w);
        delete item;
    }
    const UserAccessProfile profile = [&] {
        const auto* p = m_services.find<UserAccessProfile>();
        return p ? *p : UserAccessProfile::signedOut();
    }();
    const HomeDashboardModel model = dashboard();

    m_column->addWidget(new AppUpdateBanner(m_services));
    m_column->addWidget(homeHeader(profile, [this] { refreshDashboard(); }));
    const bool signedIn = profile.isSignedIn();
    if (m_scoreLoadFailed) {
        m_column->addWidget(statusCard(u"sync_problem"_s, u"Scores could not be loaded"_s,
                                       u"Your scores have not been reset. Try loading them again."_s, u"Retry"_s,
                                       u"homeScoreFailure"_s, [this] { refreshScores(); }));
    } else if (signedIn && offersPlacement()) {
        const QString key = u"account:"_s + profile.userId.value_or(QString());
        // The invitation is made once and afterwards only told whose it is, so a rebuild does not
        // reset it. A user id of "42" gives the key "account:42".
        if (!m_invitation)
            m_invitation = new PlacementInvitation(&Preferences::shared(), key);
        else
            m_invitation->setIdentityKey(key);
        m_column->addWidget(m_invitation);
        m_invitation->show();
    }
    // An invitation left out of this pass is still a child of the page; unless hidden, it would
    // stay drawn over the new cards at its old place.
    if (m_invitation && m_column->indexOf(m_invitation) < 0)
        m_invitation->hide();
    if (!signedIn && !accountServerConfigured(m_services)) {
        // Nothing to sign up to: say so, and that the progress stays here.
        m_column->addWidget(statusCard({}, u"Learning on this device"_s,
                                       noAccountServerText() + u" Your progress is saved on this device."_s, {},
                                       u"homeNoServerCard"_s, {}));
    } else if (!signedIn) {
        m_column->addWidget(statusCard(
            {}, u"Create a free account"_s,
            u"Save your learning progress across devices and take an optional placement test to find your starting level."_s,
            u"Sign up free"_s, u"homeSignUpCard"_s, [this] {
                SettingsRouteArgs args;
                args.section = SettingsSection::home;
                args.accountAction = AccountSettingsAction::signup;
                homePush(this, routes::settings, QVariant::fromValue(args));
            }));
    }
    m_column->addWidget(readingPlanPanel());
    m_column->addWidget(versePanel());
    m_column->addWidget(homeContinuePanel(model));
    m_column->addWidget(homeNextStepsPanel(model, m_env.studyScope.get()));
    m_column->addWidget(homeProgressionPanel(model));
    if (!m_share)
        m_share = new SharePanel(homeService<ExternalLinkService>(m_services), SharePanel::configuredSiteUrl(),
                                 SharePanel::configuredDonationUrl());
    m_column->addWidget(m_share);
    m_column->addWidget(homeMorePanel(&m_moreExpanded));
    // Takes up spare height, so the cards stay together at the top of a tall window.
    m_column->addStretch(1);
    // The discarded panels lost their parent above, so this search cannot find the old control,
    // though it may not be deleted yet.
    if (!focusedName.isEmpty())
        if (auto* again = m_scroll->widget()->findChild<QWidget*>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
    // The layout is brought up to date before the scroll value is set, because a scroll bar clamps
    // to its range: with a maximum still at 0, a saved 600 would become 0.
    m_column->activate();
    m_scroll->widget()->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // The scroll area learns the new height from a posted layout request: once more after it.
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
}

} // namespace zyv

#include "moc_home_screen.cpp"
