#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;

namespace zyv {

// Short messages at the bottom of the page area, shown for 4 seconds. A new message replaces the
// one on screen.
class SnackBarHost : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;

    explicit SnackBarHost(QWidget* area);
    void showMessage(const QString& text);
    QString currentText() const;
    bool isShowing() const { return isVisible(); }

    // The host of the window that holds `widget`, or null.
    static SnackBarHost* of(const QWidget* widget);
    // Shows `text` in the host of `widget`'s window; does nothing when there is none.
    static void show(const QWidget* widget, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_area;
    QLabel* m_label;
    QTimer m_timer;
};

} // namespace zyv
