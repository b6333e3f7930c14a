#pragma once

#include "core/maps/map_query_records.h"

#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

class AdaptiveTimelineGrid;

// The timeline's frame: a rounded, tinted area that clips what it holds.
class TimelineFrame : public QWidget {
    Q_OBJECT
public:
    explicit TimelineFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame with the year grid alone, shown while a gesture moves the window.
class TimelineGridOnlyCanvas final : public TimelineFrame {
    Q_OBJECT
public:
    explicit TimelineGridOnlyCanvas(QWidget* parent = nullptr);
    void setWindow(int startYear, int endYear);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AdaptiveTimelineGrid* m_grid;
};

// The grid and the labelled markers of the window in three bands, scrolled vertically.
class ExpandedTimelineCanvas final : public TimelineFrame {
    Q_OBJECT
public:
    explicit ExpandedTimelineCanvas(QWidget* parent = nullptr);

    void setContents(int startYear, int endYear, std::vector<HistoricalTimelineItem> items,
                     std::optional<QString> selectedEntityId, QSet<QString> highlightedIds);
    // The markers' links by entity id, as built last (tests).
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void openLink(const QString& link);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QScrollArea* m_scroll;
    QWidget* m_content;
    AdaptiveTimelineGrid* m_grid;
    int m_startYear = 0;
    int m_endYear = 0;
    std::vector<HistoricalTimelineItem> m_items;
    std::optional<QString> m_selected;
    QSet<QString> m_highlighted;
    QSize m_builtFor;
};

} // namespace zyv
