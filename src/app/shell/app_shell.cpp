#include "app/shell/app_shell.h"

#include "ui/service_container.h"
#include "app/shell/forum_unread_source.h"
#include "app/shell/parental_section_blocks.h"
#include "core/parental/parental_controls_controller.h"
#include "app/shell/shell_navigation_bar.h"
#include "ui/snack_bar.h"
#include "core/access/user_access_profile.h"
#include "shared/widgets/support_invitation.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_navigation_bar.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {
constexpr int kSectionCount = 7;
int slotOf(AppSection s) { return static_cast<int>(s); }
} // namespace

AppShell::AppShell(ServiceContainer& services, AppShellArgs args, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args))
{
    setObjectName(QStringLiteral("appShell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar = new AppNavigationBar(QString(), this);
    m_appBar->hide();
    layout->addWidget(m_appBar);

    // One slot per section; a slot holds an empty placeholder until its section is first shown.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("shellBody"));
    m_slots.resize(kSectionCount, nullptr);
    m_pages.resize(kSectionCount, nullptr);
    for (int i = 0; i < kSectionCount; ++i) {
        m_slots[static_cast<size_t>(i)] = new QWidget(m_body);
        m_body->addWidget(m_slots[static_cast<size_t>(i)]);
    }
    layout->addWidget(m_body, 1);

    m_bar = new ShellNavigationBar(this);
    layout->addWidget(m_bar);
    connect(m_bar, &ShellNavigationBar::destinationTapped, this, &AppShell::tapDestination);

    m_exit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    if (auto* blocks = m_services.find<ParentalControlsController>())
        connect(blocks, &ChangeNotifier::changed, this, &AppShell::rebuild);
    m_refreshTimer.setInterval(kUnreadRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AppShell::refreshUnread);

    watchProfile();
    rebuild();
    startUnreadTracking();
}

AppShell::~AppShell()
{
    m_refreshTimer.stop();
    if (m_subscribed)
        disconnect(m_subscribed, nullptr, this, nullptr);
}

bool AppShell::isAdmin() const
{
    auto* profile = const_cast<ServiceContainer&>(m_services).find<UserAccessProfile>();
    return profile && profile->isAdmin;
}

std::vector<AppSection> AppShell::sections() const { return shellSections(isAdmin()); }

int AppShell::positionOf(const std::vector<AppSection>& sections, AppSection section) const
{
    const auto it = std::find(sections.begin(), sections.end(), section);
    return it == sections.end() ? -1 : static_cast<int>(it - sections.begin());
}

QWidget* AppShell::sectionPage(AppSection section) const { return m_pages[static_cast<size_t>(slotOf(section))]; }

void AppShell::watchProfile()
{
    if (!m_services.isRegistered<UserAccessProfile>())
        return;
    connect(&m_services.changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this, [this] {
        rebuild();
        startUnreadTracking();
    });
}

void AppShell::rebuild()
{
    const auto list = sections();
    const int home = positionOf(list, AppSection::home);
    if (!m_initialised) {
        const int first = positionOf(list, m_args.section);
        m_selected = first >= 0 ? first : home;
        m_visited.insert(list[static_cast<size_t>(m_selected)]);
        m_initialised = true;
    }
    if (m_selected >= static_cast<int>(list.size()))   // the administrator role was lost
        m_selected = home;
    AppSection shown = list[static_cast<size_t>(m_selected)];
    if (isSectionBlocked(m_services, shown) || (shown == AppSection::admin && !isAdmin()))
        shown = AppSection::home;
    const bool changed = shown != m_shown || !sectionPage(shown);
    m_shown = shown;
    m_visited.insert(shown);
    ensurePage(shown);
    for (int i = 0; i < kSectionCount; ++i) {
        if (QWidget* page = m_pages[static_cast<size_t>(i)])
            setSectionPageShown(page, i == slotOf(shown));
    }
    m_body->setCurrentIndex(slotOf(shown));

    // Only a shell pushed over another page has an app bar.
    const Navigator* nav = Navigator::of(this);
    const Route* route = nav ? nav->routeOf(this) : nullptr;
    const bool firstRoute = !route || nav->routeAt(0) == route;
    m_appBar->setVisible(!firstRoute);
    m_appBar->setTitle(sectionPageShowsTitle(sectionPage(shown)) ? QString() : sectionTitle(shown));

    m_bar->setDestinations(list, positionOf(list, shown));
    m_bar->setUnreadCount(m_unread);
    // Reading is learning time; Learn's lessons mark their own.
    if (route && nav->top() == route && shown != AppSection::learn)
        setLearningActive(shown == AppSection::read);
    if (changed)
        emit sectionShown(shown);
}

void AppShell::ensurePage(AppSection section)
{
    const auto slot = static_cast<size_t>(slotOf(section));
    if (m_pages[slot])
        return;
    QPointer<AppShell> self(this);
    QWidget* page = createSectionPage(section, m_args, m_services, [self] {
        if (self)
            self->refreshUnread();
    });
    m_pages[slot] = page;
    auto* layout = new QVBoxLayout(m_slots[slot]);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

void AppShell::tapDestination(int index)
{
    const auto list = sections();
    const AppSection section =
        index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : AppSection::home;
    if (isSectionBlocked(m_services, section)) {
        SnackBarHost::show(this, QStringLiteral("Parental Control is on"));
        return;
    }
    m_selected = index >= 0 && index < static_cast<int>(list.size()) ? index : positionOf(list, AppSection::home);
    m_visited.insert(section);
    rebuild();
    setLearningActive(section == AppSection::read);
    if (section == AppSection::home)
        offerInvitationAfterFrame();
    if (section == AppSection::discuss)
        refreshUnread();
}

void AppShell::setLearningActive(bool active)
{
    markSupportLearning(this, active);
}

void AppShell::offerInvitationAfterFrame()
{
    // Arriving on Home is a calm moment: once the page has been drawn.
    QTimer::singleShot(0, this, [this] { spawn(offerSupportInvitation(this), "support invitation"); });
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();   // the route is known once the shell is on the stack
}

QCoro::Task<bool> AppShell::willPop()
{
    const Navigator* nav = Navigator::of(this);
    if (nav && nav->canPop())
        co_return true;
    spawn(handleRootBack(), "root back");
    co_return false;
}

QCoro::Task<> AppShell::handleRootBack()
{
    QPointer<AppShell> self(this);
    if (m_shown == AppSection::home) {
        const QVariant answer = co_await showAppDialog(this, QStringLiteral("Exit app?"),
                                                       QStringLiteral("Do you want to exit the app?"),
                                                       {{QStringLiteral("No"), false, false},
                                                        {QStringLiteral("Yes"), true, true}},
                                                       QStringLiteral("exitAppDialog"));
        if (self && answer.toBool() && self->m_exit)
            self->m_exit();
        co_return;
    }
    const auto list = sections();
    m_selected = positionOf(list, AppSection::home);
    m_visited.insert(AppSection::home);
    rebuild();
    setLearningActive(false);
    offerInvitationAfterFrame();
}

// ---- unread count of Discuss ----

void AppShell::startUnreadTracking()
{
    auto* source = m_services.find<ForumUnreadSource>();
    if (source != m_subscribed) {
        if (m_subscribed)
            disconnect(m_subscribed, nullptr, this, nullptr);
        m_subscribed = source;
        if (source)
            connect(source, &ChangeNotifier::changed, this, &AppShell::onForumEvent);
    }
    if (!source)
        return;
    std::optional<QString> userId;
    if (auto* profile = m_services.find<UserAccessProfile>(); profile && profile->isSignedIn())
        userId = profile->userId;
    if (m_unreadUserKnown && userId != m_unreadUser) {
        // Another learner (or none): the last one's count goes at once, and a summary asked for
        // them is dropped when it answers.
        ++m_eventCounts;
        m_unread = 0;
        m_bar->setUnreadCount(0);
        m_lastEventKey.clear();
    }
    m_unreadUserKnown = true;
    m_unreadUser = userId;
    source->connectUser(userId);
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
    refreshUnread();
}

void AppShell::refreshUnread()
{
    if (!m_subscribed)
        return;
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    spawn(runUnreadRefresh(), "unread refresh");
}

QCoro::Task<> AppShell::runUnreadRefresh()
{
    QPointer<AppShell> self(this);
    QPointer<ForumUnreadSource> source = m_subscribed;
    const uint64_t countsBefore = m_eventCounts;
    try {
        if (source) {
            const int count = co_await source->unreadCount();
            if (self && self->m_eventCounts == countsBefore) {
                self->m_unread = count;
                self->m_bar->setUnreadCount(count);
            }
        }
    } catch (...) {
        // A failed summary keeps the last count; the next tick, event or visit tries again.
    }
    if (!self)
        co_return;
    self->m_refreshing = false;
    if (self->m_refreshAgain) {
        self->m_refreshAgain = false;
        self->refreshUnread();
    }
}

void AppShell::onForumEvent()
{
    if (!m_subscribed)
        return;
    const auto event = m_subscribed->latestEvent();
    if (!event || event->stableKey == m_lastEventKey)
        return;
    m_lastEventKey = event->stableKey;
    if (event->unreadCount) {
        ++m_eventCounts;
        m_unread = *event->unreadCount;
        m_bar->setUnreadCount(m_unread);
    } else {
        refreshUnread();
    }
}

} // namespace zyv

#include "moc_app_shell.cpp"

#include "moc_forum_unread_source.cpp"
