#pragma once

#include <QWidget>

namespace zyv {

class ExpandedTimelinePanel;
class MapHighlights;
class ServiceContainer;

// The timeline over the map until the maps page holds it: loads the map content once, offers the
// learner's highlights to the timeline below it and shows the expanded panel.
class MapTimelineHost final : public QWidget {
    Q_OBJECT
public:
    MapTimelineHost(ServiceContainer& services, QString ownerKey, QWidget* parent = nullptr);

    ExpandedTimelinePanel* panel() const { return m_panel; }
    MapHighlights* highlights() const { return m_highlights; }

private:
    MapHighlights* m_highlights;
    ExpandedTimelinePanel* m_panel;
};

} // namespace zyv
