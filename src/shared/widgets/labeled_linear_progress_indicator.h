#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace zyv {

// A thin indeterminate progress bar with an optional label above it. The label is always the
// bar's accessible name and is announced whenever the bar appears, also when it is not drawn.
class LabeledLinearProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LabeledLinearProgressIndicator(QString label, bool showLabel = true, int barHeight = 2,
                                            QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    bool showsLabel() const { return m_showLabel; }
    int barHeight() const { return m_barHeight; }
    // Whether the bar is animating (only while shown).
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void announce();
    QRect barRect() const;

    QString m_label;
    bool m_showLabel;
    int m_barHeight;
    QLabel* m_text = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace zyv
