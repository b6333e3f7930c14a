#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace zyv {

// A thin indeterminate progress bar with an optional label above it, in the small body style and
// 6 pixels above the bar. The whole is one accessible node (a progress bar named by the label)
// that is announced whenever it appears or its label changes, also when the label is not drawn.
class LabeledLinearProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LabeledLinearProgressIndicator(QString label, bool showLabel = true, qreal barHeight = 2.0,
                                            QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    bool showsLabel() const { return m_showLabel; }
    qreal barHeight() const { return m_barHeight; }
    static constexpr int kLabelGap = 6;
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
    QRectF barRect() const;
    int barPixels() const;

    QString m_label;
    bool m_showLabel;
    qreal m_barHeight;
    QLabel* m_text = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace zyv
