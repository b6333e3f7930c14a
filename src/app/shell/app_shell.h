#pragma once

#include "ui/navigator.h"
#include "app/shell/app_section.h"
#include "app/shell/section_pages.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include <functional>
#include <set>

class QStackedWidget;

namespace zyv {

class AppNavigationBar;
class ForumUnreadSource;
class ServiceContainer;
class ShellNavigationBar;

// The main screen: a bottom bar over the sections. A section's page is built on its first visit
// and kept while others are shown. At the root of the stack, back returns to Home, and on Home
// asks whether to leave the application.
class AppShell : public QWidget, public PopGuard {
    Q_OBJECT
public:
    static constexpr int kUnreadRefreshMs = 60'000;

    AppShell(ServiceContainer& services, AppShellArgs args, QWidget* parent = nullptr);
    ~AppShell() override;

    // The section shown now (Home in place of a blocked or forbidden one).
    AppSection shownSection() const { return m_shown; }
    // The destinations in the bar now.
    std::vector<AppSection> sections() const;
    int selectedIndex() const { return m_selected; }
    bool isVisited(AppSection section) const { return m_visited.contains(section); }
    // The page of a section, or null before its first visit.
    QWidget* sectionPage(AppSection section) const;
    int unreadCount() const { return m_unread; }
    ShellNavigationBar* navigationBar() const { return m_bar; }
    AppNavigationBar* appBar() const { return m_appBar; }

    // Taps the destination at a position of the bar.
    void tapDestination(int index);
    // What leaving the application does (by default: quit).
    void setExitHandler(std::function<void()> handler) { m_exit = std::move(handler); }
    // Asks the forum for the unread count (at most one request at a time).
    void refreshUnread();

    QCoro::Task<bool> willPop() override;

signals:
    void sectionShown(AppSection section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void ensurePage(AppSection section);
    void watchProfile();
    void startUnreadTracking();
    void onForumEvent();
    QCoro::Task<> runUnreadRefresh();
    QCoro::Task<> handleRootBack();
    void setLearningActive(bool active);
    void offerInvitationAfterFrame();
    bool isAdmin() const;
    int positionOf(const std::vector<AppSection>& sections, AppSection section) const;

    ServiceContainer& m_services;
    AppShellArgs m_args;
    QStackedWidget* m_body = nullptr;
    ShellNavigationBar* m_bar = nullptr;
    AppNavigationBar* m_appBar = nullptr;
    std::vector<QWidget*> m_slots;   // by AppSection
    std::vector<QWidget*> m_pages;   // by AppSection; null until visited

    int m_selected = 0;
    std::set<AppSection> m_visited;
    bool m_initialised = false;
    AppSection m_shown = AppSection::read;

    QTimer m_refreshTimer;
    int m_unread = 0;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    // Moves with every count an event brings: a summary asked for before it is older and is dropped.
    uint64_t m_eventCounts = 0;
    QPointer<ForumUnreadSource> m_subscribed;
    // The learner the count is for (none: signed out), once tracking started.
    bool m_unreadUserKnown = false;
    std::optional<QString> m_unreadUser;
    QString m_lastEventKey;
    std::function<void()> m_exit;
};

} // namespace zyv
