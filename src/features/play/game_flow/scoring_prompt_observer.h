#pragma once

#include "ui/route_observer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QWindow;

namespace zyv {

class Navigator;
class Route;
class ScoringPromptTiming;

// Wraps the widget that shows one scored prompt and tells the prompt's timing when the prompt has
// really been shown, when it is blocked (game paused, loading, covered by another route, window in
// the background), and how the learner answered, so that only active answering time is measured.
// It never takes focus and never consumes the prompt's input.
class ScoringPromptObserver final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    struct Configuration {
        // Not owned; it must outlive this observer or be replaced before it goes. A new prompt
        // brings a new timing, and the one it replaces is marked interrupted.
        ScoringPromptTiming* timing = nullptr;
        bool paused = false;
        bool loading = false;
        std::function<void()> onRendered;   // once per timing, when the prompt shows unblocked
    };

    ScoringPromptObserver(QWidget* child, Configuration configuration, QWidget* parent = nullptr);
    ~ScoringPromptObserver() override;

    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_config; }
    QWidget* child() const { return m_child; }
    bool overlay() const { return m_overlay; }

    void didPushNext() override;
    void didPopNext() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watch(QWidget* widget);
    void dependenciesChanged();
    void updateTiming();
    void scheduleRenderedCheck();
    void queueRenderedCheck();
    void runRenderedCheck(ScoringPromptTiming* scheduledFor);
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onFocusWindowChanged(QWindow* window);
    void setOverlay(bool overlay);
    bool lifecycleResumed() const;
    bool routeIsCurrent() const;
    QWindow* ownWindow() const;

    QPointer<QWidget> m_child;
    Configuration m_config;
    const Route* m_route = nullptr;
    QPointer<Navigator> m_navigator;
    QMetaObject::Connection m_routesChanged;
    bool m_overlay = false;
    bool m_viewFocused = true;
    std::optional<Qt::ApplicationState> m_lifecycle;   // none until the platform reports one
    QPointer<QWindow> m_lastFocusWindow;
    ScoringPromptTiming* m_reportedTiming = nullptr;
    ScoringPromptTiming* m_checkFor = nullptr;   // the timing a pending rendered check is for
    bool m_checkScheduled = false;
    bool m_checkQueued = false;
};

} // namespace zyv
