#pragma once

#include <QColor>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace zyv {

// One line of text. When it fits it is drawn with an ellipsis; when it is wider than the widget
// it waits, scrolls slowly to its end, rests, returns to its start, and starts again a little
// later. Resizing and a new text or font snap it back to the start.
class OverflowMarqueeText : public QWidget {
    Q_OBJECT
public:
    enum class Phase { idle, waiting, toEnd, resting, back, again };

    static constexpr int kFirstWaitMs = 900;
    static constexpr int kRestMs = 800;
    static constexpr int kBackMs = 650;
    static constexpr int kAgainMs = 1200;
    static constexpr int kBaseScrollMs = 1800;
    static constexpr double kMsPerPixel = 18;

    explicit OverflowMarqueeText(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_color; }

    // Where the cycle stands, the length of the step under way (a wait or a scroll), and the
    // horizontal offset of the text.
    Phase phase() const { return m_phase; }
    std::optional<int> stepDurationMs() const;
    double offset() const { return m_offset; }
    // How far the text reaches past the widget (0 when it fits).
    int overflow() const;
    // Ends the step under way now, as though its time had passed (the cycle's clock, for tests).
    void advance();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    void schedule();
    void reset();
    void run();
    void wait(Phase phase, int ms);
    void scrollTo(Phase phase, double target, int ms, QEasingCurve curve);
    void stepFinished();
    bool running() const { return isVisible(); }

    QString m_text;
    QColor m_color;
    double m_offset = 0;
    std::optional<int> m_lastWidth;
    bool m_timerPending = false;   // a run is due or under way; cleared by reset
    Phase m_phase = Phase::idle;
    QTimer m_timer;
    QVariantAnimation m_animation;
};

} // namespace zyv
