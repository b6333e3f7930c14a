#pragma once

#include "ui/navigator.h"
#include "platform/notify/change_notifier.h"

#include <QHash>

#include <optional>
#include <vector>

namespace zyv {

// The routes of the page stack, bottom first, and which of them show a game: pages opened from a
// game offer "Return to" it, and banners stay away while a game is on the stack.
class AppNavigationController final : public ChangeNotifier {
    Q_OBJECT
public:
    AppNavigationController() = default;

    void registerGame(const Route* route, const QString& title);
    // The title of the game just below `route`, or none.
    std::optional<QString> gameBelow(const Route* route) const;
    bool hasActiveGame() const;

    const std::vector<const Route*>& routes() const { return m_routes; }

private:
    friend class AppNavigationObserver;
    void scheduleNotification();

    std::vector<const Route*> m_routes;
    QHash<const Route*, QString> m_games;
    bool m_notifyScheduled = false;
};

// Mirrors the page stack (dialogs included) into the navigation controller.
class AppNavigationObserver final : public NavigatorObserver {
public:
    explicit AppNavigationObserver(AppNavigationController& controller) : m_controller(controller) {}

    void didPush(const Route& route, const Route* previous) override;
    void didPop(const Route& route, const Route* previous) override;
    void didRemove(const Route& route, const Route* previous) override;
    void didReplace(const Route* newRoute, const Route* oldRoute) override;

private:
    AppNavigationController& m_controller;
};

} // namespace zyv
