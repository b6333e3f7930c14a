#pragma once

#include "platform/time/countdown.h"

#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace zyv {

// The button of a snack bar: pressing it hides the message and calls `onPressed`.
struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

// Short messages at the bottom of the page area, shown for 4 seconds unless told otherwise. A
// message with an action stays until the action is pressed, the message is dismissed or another
// one replaces it. A new message replaces the one on screen.
class SnackBarHost : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;

    explicit SnackBarHost(QWidget* area);
    void showMessage(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(kDisplayMs),
                     std::optional<SnackBarAction> action = std::nullopt);
    // Takes the message down (and forgets its action).
    void hide();
    QString currentText() const;
    // The label of the shown message's action, or empty.
    QString actionLabel() const;
    bool isShowing() const { return isVisible(); }
    // The time until the shown message goes away by itself; -1 when it waits for the learner.
    int remainingMs() const { return int(m_countdown->remaining().count()); }
    // What times the messages: a timer of the event loop unless replaced. A message already shown
    // when it is replaced stays until it is hidden or replaced.
    void setCountdown(std::unique_ptr<Countdown> countdown);

    // The host of the window that holds `widget`, or null.
    static SnackBarHost* of(const QWidget* widget);
    // Shows `text` in the host of `widget`'s window; does nothing when there is none.
    static void show(const QWidget* widget, const QString& text);

signals:
    // Each message as it is shown (scripts/screenshot lists them).
    void messageShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void pressAction();
    QPointer<QWidget> m_area;
    QLabel* m_label;
    QToolButton* m_action;
    QToolButton* m_dismiss;
    std::function<void()> m_onAction;
    std::unique_ptr<Countdown> m_countdown;
};

} // namespace zyv
