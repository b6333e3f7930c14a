#pragma once

#include <QPointer>

#include <functional>

class QWidget;

namespace zyv {

class MapHighlights;

// Follows the learner's highlights that the maps page provides above a widget: looked up again
// whenever the widget may have new values above it, and `changed` runs on every change of the
// highlights and when another set takes over. A member of the widget it serves.
class MapHighlightsFollower {
public:
    MapHighlightsFollower(QWidget* widget, std::function<void()> changed);

    MapHighlights* get() const;
    // Looks the highlights up again now.
    void attach();

private:
    QWidget* m_widget;
    QPointer<MapHighlights> m_current;
    std::function<void()> m_changed;
};

} // namespace zyv
