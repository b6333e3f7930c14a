/*
 * Tracks the nearest MapHighlights above a widget, moves the change connection over when a
 * different set is found, and reports both events through one callback.
 */
#include "features/maps/maps_screen/map_highlights_follower.h"

#include "core/maps/map_highlights.h"
#include "shared/widgets/widget_scope_value.h"

namespace zyv {

MapHighlightsFollower::MapHighlightsFollower(QWidget* widget, std::function<void()> changed)
    : m_widget(widget), m_changed(std::move(changed))
{
    onScopeChanged(m_widget, [this] { attach(); });
}

MapHighlights* MapHighlightsFollower::get() const
{
    return m_current;
}

void MapHighlightsFollower::attach()
{
    auto* found = WidgetScopeValue::nearest<MapHighlights>(m_widget);
    if (found == m_current)
        return;
    // Drops all connections from the old set to the widget; a destroyed set has already cleared
    // the QPointer.
    if (m_current)
        QObject::disconnect(m_current, nullptr, m_widget, nullptr);
    m_current = found;
    if (m_current)
        QObject::connect(m_current, &ChangeNotifier::changed, m_widget, [this] { m_changed(); });
    m_changed();
}

} // namespace zyv
