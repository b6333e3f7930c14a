#pragma once

#include <QWidget>

#include <vector>

namespace zyv {

namespace timeline_grid {

// The round step between year lines: a handful of lines across `width` pixels.
int gridInterval(double span, double width);
// Every multiple of `step` within the window.
std::vector<int> gridTicks(int startYear, int endYear, int step);
// The x of a year in a window of `span` years (clamped to 1..8000) over `width` pixels.
double gridX(int year, int startYear, double span, double width);
// The window's span as the grid counts it.
double gridSpan(int startYear, int endYear);
// The fixed scale years within the bounds; none when the bounds are one year.
std::vector<int> scaleMarks(int minimumYear, int maximumYear);
// Lines get labels from this width on; the scale's labels carry the era from 520.
inline constexpr double kLabelMinWidth = 360;
inline constexpr double kScaleEraMinWidth = 520;

} // namespace timeline_grid

// Year lines over the window, labelled when the width allows.
class AdaptiveTimelineGrid final : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveTimelineGrid(QWidget* parent = nullptr);
    void setWindow(int startYear, int endYear);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_startYear = 0;
    int m_endYear = 0;
};

// The fixed years under a range slider over the bounds.
class TimelineScale final : public QWidget {
    Q_OBJECT
public:
    explicit TimelineScale(QWidget* parent = nullptr);
    void setYearBounds(int minimumYear, int maximumYear);
    // The height its marks and year labels need.
    int contentHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_minimum = 0;
    int m_maximum = 0;
};

} // namespace zyv
