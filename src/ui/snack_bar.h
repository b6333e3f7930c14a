#pragma once

#include "platform/time/countdown.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>

#include <chrono>
#include <deque>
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

// Short messages at the bottom of the page area, shown for 4 seconds unless told otherwise, one at
// a time: a message that comes while another shows waits its turn, and the one shown then leaves
// once it has been up for kMinimumShownMs. A message of the same kind as the one shown (or waiting)
// takes its place at once; the same text again only restarts its time. A message with an action
// stays until the action is pressed or the message is dismissed; others shown meanwhile come
// first, and it returns after them. The bar keeps clear of the widgets marked with keepClear (the
// bottom navigation, a game's answer buttons): above them, or at the top of the area when they
// fill the bottom.
class SnackBarHost : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;
    static constexpr int kMinimumShownMs = 1500;

    explicit SnackBarHost(QWidget* area);
    ~SnackBarHost() override;
    // Names one message given to showMessage, for withdraw(); 0 names none.
    using MessageId = quint64;

    // `kind` names what the message is about ("audio", "save"): a newer one of a kind replaces an
    // older. Empty: a kind of its own. Gives the message's id.
    MessageId showMessage(const QString& text,
                          std::chrono::milliseconds duration = std::chrono::milliseconds(kDisplayMs),
                          std::optional<SnackBarAction> action = std::nullopt, const QString& kind = {});
    // Takes down the message `id` names, shown or waiting its turn (a page that closes withdraws
    // what it said); nothing when it has gone or was replaced.
    void withdraw(MessageId id);
    // Takes down every message of `kind`, shown or waiting.
    void withdrawKind(const QString& kind);
    // Takes the shown message down (and forgets its action); the next waiting one follows.
    void hide();
    // Takes down the shown message and every waiting one.
    void clear();
    // The messages waiting their turn.
    int waitingCount() const { return int(m_waiting.size()); }

    // Snack bars keep clear of `widget` while it is visible.
    static void keepClear(QWidget* widget);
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

private slots:
    // Places the shown bar again (a widget it keeps clear of moved).
    void replace();

private:
    struct Message {
        QString text;
        std::chrono::milliseconds duration{kDisplayMs};
        std::optional<SnackBarAction> action;
        QString kind;
        MessageId id = 0;
    };
    // Takes down the shown message and the waiting ones that `matches`.
    void withdrawWhere(const std::function<bool(const Message&)>& matches);
    void present(Message message);
    void showNext();
    // How long the shown message has been up.
    std::chrono::milliseconds shownFor() const;
    void place();
    void pressAction();
    std::optional<Message> m_shown;
    QElapsedTimer m_shownClock;
    std::deque<Message> m_waiting;
    QPointer<QWidget> m_area;
    QLabel* m_label;
    QToolButton* m_action;
    QToolButton* m_dismiss;
    std::function<void()> m_onAction;
    std::unique_ptr<Countdown> m_countdown;
    MessageId m_lastId = 0;
};

} // namespace zyv
