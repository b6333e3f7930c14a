#pragma once

#include "platform/notify/change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace zyv {

// Holds a study game's delayed feedback while another page covers the game, and releases it.
class StudyHelpController final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit StudyHelpController(QObject* parent = nullptr);
    ~StudyHelpController() override;

    bool held() const { return m_held; }
    bool disposed() const { return m_disposed; }
    // Whether feedback is waiting for "Continue game".
    bool hasPending() const { return !m_pending.empty(); }

    void hold();
    void resume();
    void runOrDefer(std::function<void()> callback);
    void dismissPending();
    void dispose();

private:
    bool m_held = false;
    bool m_disposed = false;
    std::vector<std::function<void()>> m_pending;
};

// Wraps a running game: in study mode a page pushed above the game holds it (and its feedback)
// until the learner comes back, or presses "Continue game" where the game asks for it and some
// feedback is waiting (a page opened from a game's setup, before any round, leaves nothing to
// continue, so no bar stays over the setup). The game
// page combines `held` with its own pause into the game's pause scope.
class StudyHelpBoundary final : public QWidget {
    Q_OBJECT
public:
    StudyHelpBoundary(bool enabled, bool requiresContinue, QWidget* child, QWidget* parent = nullptr);
    ~StudyHelpBoundary() override;

    bool enabled() const { return m_enabled; }
    bool requiresContinue() const { return m_requiresContinue; }
    bool held() const;
    QWidget* child() const { return m_child; }
    // Null unless enabled.
    StudyHelpController* controller() const;

    // The controller provided above a widget, or null (play mode provides none).
    static StudyHelpController* controllerOf(const QWidget* widget);

signals:
    void heldChanged(bool held);

private:
    bool m_enabled;
    bool m_requiresContinue;
    QPointer<QWidget> m_child;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A one-shot feedback delay of a game: run now without study help, else run, held or dropped
// through the controller above `context`.
class GameFeedbackTimer {
public:
    virtual ~GameFeedbackTimer() = default;
    virtual bool isActive() const = 0;
    virtual void cancel() = 0;
};

std::unique_ptr<GameFeedbackTimer> gameFeedbackTimer(QWidget* context, std::chrono::milliseconds delay,
                                                     std::function<void()> callback);

} // namespace zyv
