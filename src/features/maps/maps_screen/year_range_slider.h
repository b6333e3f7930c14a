#pragma once

#include <QWidget>

#include <functional>

namespace zyv {

// Two thumbs over a range of years, painted: drag either thumb, or move the focused one with the
// arrow keys by one division. Values snap to the divisions.
class YearRangeSlider final : public QWidget {
    Q_OBJECT
public:
    explicit YearRangeSlider(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum, int divisions);
    void setValues(double start, double end);
    void setLabelFormatter(std::function<QString(double)> format);
    double start() const { return m_start; }
    double end() const { return m_end; }
    int divisions() const { return m_divisions; }
    QSize sizeHint() const override;

signals:
    // Every move of a thumb, by pointer or key.
    void valuesChanged(double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double snapped(double value) const;
    double valueAt(double x) const;
    double xOf(double value) const;
    void moveThumb(int thumb, double value);

    double m_minimum = 0;
    double m_maximum = 1;
    int m_divisions = 1;
    double m_start = 0;
    double m_end = 1;
    int m_active = -1;    // the thumb being dragged
    int m_focused = 0;    // the thumb the keys move
    std::function<QString(double)> m_format;
};

} // namespace zyv
