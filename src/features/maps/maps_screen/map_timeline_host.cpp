/*
 * Shows the expanded timeline panel and feeds it from two background loads: the owner's
 * highlights, and the map content whose queries go into the panel's inputs. Range changes reported
 * by the panel are written back into those same inputs.
 */
#include "features/maps/maps_screen/map_timeline_host.h"

#include "core/maps/historical_map_repository.h"
#include "core/maps/map_highlights.h"
#include "features/maps/maps_screen/expanded_timeline_panel.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zyv {

MapTimelineHost::MapTimelineHost(ServiceContainer& services, QString ownerKey, QWidget* parent)
    : QWidget(parent), m_highlights(new MapHighlights({}, this)), m_panel(nullptr)
{
    setObjectName(QStringLiteral("mapTimelineHost"));
    setMinimumHeight(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new ExpandedTimelinePanel({}, this);
    layout->addWidget(m_panel);
    spawn(m_highlights->loadUser(ownerKey), "map highlights");
    auto* repository = services.find<HistoricalMapRepository>();
    if (!repository)
        return;
    // The page pointer and repository are parameters, not captures, because the lambda object is
    // gone once the task first waits. The inputs are read after the wait, so a range set meanwhile
    // is kept.
    spawn([](QPointer<MapTimelineHost> self, HistoricalMapRepository* repo) -> QCoro::Task<> {
        auto content = co_await repo->load();
        if (!self)
            co_return;
        auto inputs = self->m_panel->inputs();
        inputs.queries = content.queries;
        self->m_panel->setInputs(inputs);
    }(QPointer<MapTimelineHost>(this), repository),
          "map content for the timeline");
    // The window the learner settles on becomes the page's window.
    connect(m_panel, &ExpandedTimelinePanel::rangeChanged, this, [this](double start, double end) {
        // The casts cut towards zero, so -989.6 becomes -989.
        auto inputs = m_panel->inputs();
        inputs.startYear = static_cast<int>(start);
        inputs.endYear = static_cast<int>(end);
        m_panel->setInputs(inputs);
    });
}

} // namespace zyv
