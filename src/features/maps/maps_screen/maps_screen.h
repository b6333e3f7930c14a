#pragma once

#include "core/links/link_route_args.h"

#include <QMetaObject>
#include <QWidget>

namespace zyv {

class LoadingMessage;
class MapEmptyState;
class MapHighlights;
class MapSurface;
class MapsScreenState;
class ServiceContainer;

// The Maps section: loads the map content, owns the learner's highlights for the page's life, and
// shows the map surface, the loading message or the failure state with Retry.
class MapsScreen final : public QWidget {
    Q_OBJECT
public:
    MapsScreen(ServiceContainer& services, HistoricalMapRouteArgs args, QWidget* parent = nullptr);
    ~MapsScreen() override;

    MapsScreenState* state() const { return m_state; }
    // The route's arguments, read once when the page was made.
    const HistoricalMapRouteArgs& arguments() const;
    MapHighlights* highlights() const { return m_highlights; }
    MapSurface* surface() const { return m_surface; }
    LoadingMessage* loadingMessage() const { return m_loading; }
    MapEmptyState* emptyState() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadHighlights();
    void refresh();

    ServiceContainer& m_services;
    MapHighlights* m_highlights;
    MapsScreenState* m_state;
    LoadingMessage* m_loading;
    MapEmptyState* m_empty;
    MapSurface* m_surface;
    QMetaObject::Connection m_profileConnection;
};

} // namespace zyv
