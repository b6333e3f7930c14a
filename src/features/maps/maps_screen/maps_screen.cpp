/*
 * Builds the maps page around one state object and shows the loading message, the failure state or
 * the map surface by that state's content status. Each change of the state runs refresh, and Retry
 * or a changed user profile starts the load again. Highlights load separately from the content,
 * under a key made from the profile.
 */
#include "features/maps/maps_screen/maps_screen.h"

#include "core/access/user_access_profile.h"
#include "core/maps/map_highlights.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "platform/async/spawn.h"
#include "shared/widgets/loading_message.h"
#include "ui/service_container.h"

#include <stdexcept>

namespace zyv {

namespace {

QCoro::Task<HistoricalMapContent> loadMapContent(ServiceContainer* services)
{
    // Read without watching: each load picks the content source again.
    auto* repository = services->find<HistoricalMapRepository>();
    // The exception comes out where the state awaits its loader, which turns it into the failed
    // status.
    if (!repository)
        throw std::runtime_error("no historical map repository");
    co_return co_await repository->load();
}

} // namespace

MapsScreen::MapsScreen(ServiceContainer& services, HistoricalMapRouteArgs args, QWidget* parent)
    : QWidget(parent), m_services(services), m_highlights(new MapHighlights({}, this)),
      m_state(new MapsScreenState(std::move(args), [s = &services] { return loadMapContent(s); }, this)),
      m_loading(new LoadingMessage(QStringLiteral("Loading maps..."), false, this)), m_empty(new MapEmptyState(this)),
      m_surface(nullptr)
{
    setObjectName(QStringLiteral("mapsScreen"));
    // The surface keeps a reference to the state, so the state must exist first. The change signal
    // is connected before the first load so that its result reaches refresh.
    m_surface = new MapSurface(*m_state, m_highlights, this);
    m_empty->onRetry = [this] { m_state->load(); };
    connect(m_state, &ChangeNotifier::changed, this, &MapsScreen::refresh);
    if (m_services.isRegistered<UserAccessProfile>()) {
        // Another learner signs in: the content loads again and the highlights are theirs.
        m_profileConnection = connect(&m_services.changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this,
                                      [this] {
                                          m_state->load();
                                          loadHighlights();
                                      });
    }
    loadHighlights();
    m_state->load();
    refresh();
}

MapsScreen::~MapsScreen()
{
    // Disconnected first, so that a profile change cannot call into a page that is being
    // destroyed.
    disconnect(m_profileConnection);
    m_highlights->dispose();
}

const HistoricalMapRouteArgs& MapsScreen::arguments() const
{
    return m_state->args();
}

void MapsScreen::loadHighlights()
{
    const auto* profile = m_services.find<UserAccessProfile>();
    const QString key = maps_screen_rules::highlightOwnerKey(profile ? *profile : UserAccessProfile());
    spawn(m_highlights->loadUser(key), "map highlights");
}

void MapsScreen::refresh()
{
    using Status = MapsScreenState::ContentStatus;
    const Status status = m_state->contentStatus();
    m_loading->setVisible(status == Status::loading);
    m_empty->setVisible(status == Status::failed);
    m_surface->setVisible(status == Status::ready);
}

void MapsScreen::resizeEvent(QResizeEvent* event)
{
    // Hidden children are sized too, so refresh can switch between them without a new layout.
    QWidget::resizeEvent(event);
    m_loading->setGeometry(rect());
    m_empty->setGeometry(rect());
    m_surface->setGeometry(rect());
}

} // namespace zyv

#include "moc_maps_screen.cpp"
