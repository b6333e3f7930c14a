#pragma once

#include "features/home/home_dashboard_model.h"
#include "features/home/reading_plan/daily_reading_plan.h"
#include "features/home/verse_of_day.h"
#include "ui/route_observer.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zyv {

class ChangeNotifier;
class HomeStudyScope;
class PlacementInvitation;
class ServiceContainer;
class SharePanel;

// What the shell hands Home from the play kit.
struct HomeEnvironment {
    std::vector<HomeGameEntry> games;
    std::shared_ptr<HomeStudyScope> studyScope;
};

// The Home section: a dashboard that greets the learner and points to the next thing to do. It
// reads the courses, lesson progress, bookmarks and game scores (each list shown as it arrives),
// the learner's progression, today's reading of the annual plan and a verse of the day.
class HomeScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    enum class PlanStatus { loading, failed, none, ready };

    HomeScreen(ServiceContainer& services, HomeEnvironment environment, bool isActive = false,
               QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The shell shows or hides the section; coming back reloads the scores.
    void setSectionShown(bool shown);

    // Rebuilds and reloads the verse, the reading and the scores (the header's refresh).
    void refreshDashboard();
    void refreshScores();
    void setReadingPlanKind(ReadingPlanKind kind);

    HomeDashboardModel dashboard() const;
    ReadingPlanKind readingPlanKind() const { return m_planKind; }
    PlanStatus planStatus() const { return m_planStatus; }
    const VerseOfDay& verse() const { return m_verse; }
    bool scoresLoaded() const { return m_scoresLoaded; }
    bool scoreLoadFailed() const { return m_scoreLoadFailed; }
    bool offersPlacement() const;
    // How many times the panels were built (tests wait on it).
    int buildCount() const { return m_buildCount; }

    void didPopNext() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dependenciesChanged();
    void refreshHomeFutures();
    void loadActivity(int64_t generation);
    void loadReadingPlan();
    void clearLearnerData();
    void watchScoreSources();
    void scheduleRebuild();
    void rebuild();
    QWidget* readingPlanPanel();
    QWidget* versePanel();
    QWidget* statusCard(const QString& icon, const QString& title, const QString& text, const QString& action,
                        const QString& objectName, std::function<void()> onPressed);
    std::optional<QString> profileKey() const;

    ServiceContainer& m_services;
    HomeEnvironment m_env;
    bool m_active;
    ReadingPlanKind m_planKind = ReadingPlanKind::chronological;
    PlanStatus m_planStatus = PlanStatus::loading;
    std::optional<DailyReadingPlan> m_plan;
    int64_t m_planGeneration = 0;
    VerseOfDay m_verse = VerseOfDay::fallback();
    int64_t m_verseGeneration = 0;
    std::optional<HomeActivitySnapshot> m_activity;
    std::optional<ProgressionProfileReadModel> m_progression;
    std::optional<ScoreSnapshot> m_scoreSnapshot;
    bool m_scoresLoaded = false;
    bool m_scoreLoadFailed = false;
    int64_t m_activityGeneration = 0;
    std::vector<QPointer<ChangeNotifier>> m_scoreListenables;
    std::vector<QMetaObject::Connection> m_scoreConnections;
    bool m_profileKeySet = false;
    std::optional<QString> m_lastProfileKey;
    bool m_subscribed = false;
    bool m_rebuildQueued = false;
    bool m_moreExpanded = false;
    int m_buildCount = 0;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<PlacementInvitation> m_invitation;
    QPointer<SharePanel> m_share;
};

} // namespace zyv
