#pragma once
// The application's own service graph for a benchmark, with a guest's score storage ready as the
// app has it after start.

#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "bench_support.h"
#include "ui/service_container.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace zyv::bench {

// Null, after saying so for `program`, when the guest's storage could not be prepared.
inline std::unique_ptr<ServiceContainer> guestAppServices(const char* program)
{
    auto services = std::make_unique<ServiceContainer>();
    registerServices(*services, ZYVApiConfig::fromEnvironment());
    await(services->get<UserProfileController>().load());
    if (!await(services->get<ScoreSnapshotLifecycle>().prepareOwnedStorage(
            std::nullopt, [](auto) -> QCoro::Task<> { co_return; }))) {
        std::fprintf(stderr, "%s: guest storage could not be prepared\n", program);
        return nullptr;
    }
    QCoreApplication::processEvents();
    return services;
}

// Disposes what guestAppServices made, then closes the user database they opened.
inline void closeGuestAppServices(std::unique_ptr<ServiceContainer>& services)
{
    services->dispose();
    services.reset();
    UserDatabase::resetInstance();
}

} // namespace zyv::bench
