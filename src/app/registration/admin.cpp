/*
 * Registers the administration services under their interfaces, each with a factory that builds
 * the remote implementation. The suggestion repository joins two other entries, the device's
 * suggestion store and the remote suggestion service, so both must be registered by the time its
 * factory runs. The other factories either take the API configuration and a timeout from the
 * container and their class, or need nothing from the container at all. The separate functions let
 * a caller register suggestions, the general services and course administration independently.
 */
#include "app/registration/service_registration.h"

#include "core/admin/admin_account_service.h"
#include "core/admin/admin_content_patch_repository.h"
#include "core/admin/admin_content_services.h"
#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/suggestions/suggestion_repository.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerRemoteAdminSuggestionService(ServiceContainer& c)
{
    // Registered under its concrete class, unlike the services below, because the suggestion
    // repository's factory asks for that very type.
    c.addCreated<RemoteAdminSuggestionService>(entries::kRemoteAdminSuggestionService, [](ServiceContainer& s) {
        return std::make_shared<RemoteAdminSuggestionService>(s.get<ZYVApiConfig>(),
                                                              RemoteAdminSuggestionService::kTimeout);
    });
}

void registerAdminSuggestionRepository(ServiceContainer& c)
{
    // Derived: a new device store (after a sign-in) gives a new repository over it.
    c.addDerived<AdminSuggestionRepository, SuggestionRepository>(entries::kAdminSuggestionRepository,
                                                                  [](ServiceContainer& s) {
                                                                      // Both parts are passed as shared pointers, so they
                                                                      // can stay alive with a repository still in use
                                                                      // after the container has replaced its entry. Only
                                                                      // SuggestionRepository is named as a source; the
                                                                      // remote service is simply fetched when the factory
                                                                      // runs.
                                                                      return std::make_shared<AdminSuggestionRepository>(
                                                                          s.getShared<SuggestionRepository>(),
                                                                          s.getShared<RemoteAdminSuggestionService>());
                                                                  });
}

void registerAdminServices(ServiceContainer& c)
{
    c.addCreated<AdminOperationsService>(entries::kAdminOperationsService,
                                         [](ServiceContainer& s) -> std::shared_ptr<AdminOperationsService> {
                                             // The lambda names the interface as its return type,
                                             // so the pointer to the remote class is converted on
                                             // return and users of the entry see only
                                             // AdminOperationsService. The timeout is this class's
                                             // own constant; changing it leaves the other
                                             // services' limits alone.
                                             return std::make_shared<RemoteAdminOperationsService>(
                                                 s.get<ZYVApiConfig>(), RemoteAdminOperationsService::kTimeout);
                                         });
    c.addCreated<AdminAccountService>(entries::kAdminAccountService,
                                      [](ServiceContainer& s) -> std::shared_ptr<AdminAccountService> {
                                          return std::make_shared<RemoteAdminAccountService>(
                                              s.get<ZYVApiConfig>(), RemoteAdminAccountService::kTimeout);
                                      });
    c.addCreated<AdminContentPatchRepository>(entries::kAdminContentPatchRepository,
                                              [](ServiceContainer& s) -> std::shared_ptr<AdminContentPatchRepository> {
                                                  // ZYVApiConfig is read inside the factory, not at
                                                  // registration, so the order in which the two are
                                                  // registered does not matter as long as the
                                                  // configuration is there when the factory runs.
                                                  return std::make_shared<RemoteAdminContentPatchRepository>(
                                                      s.get<ZYVApiConfig>(), RemoteAdminContentPatchRepository::kTimeout);
                                              });
    c.addCreated<AdminDashboardService>(entries::kAdminDashboardService,
                                        [](ServiceContainer& s) -> std::shared_ptr<AdminDashboardService> {
                                            return std::make_shared<RemoteAdminDashboardService>(
                                                s.get<ZYVApiConfig>(), RemoteAdminDashboardService::kTimeout);
                                        });
    // From here on the factories ignore the container and use default constructors, so these
    // entries do not depend on ZYVApiConfig being registered. Without a named return type the
    // lambda returns the remote class's pointer, which is converted when it is stored under the
    // interface.
    c.addCreated<AdminAudioToolService>(entries::kAdminAudioToolService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminAudioToolService>();
    });
    c.addCreated<AdminZadarSongService>(entries::kAdminZadarSongService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminZadarSongService>();
    });
    c.addCreated<AdminStrongsService>(entries::kAdminStrongsService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminStrongsService>();
    });
    c.addCreated<AdminBibleWordService>(entries::kAdminBibleWordService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminBibleWordService>();
    });
    c.addCreated<AdminWebTextService>(entries::kAdminWebTextService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminWebTextService>();
    });
    c.addCreated<AdminPericopeHeadingService>(entries::kAdminPericopeHeadingService, [](ServiceContainer&) {
        return std::make_shared<RemoteAdminPericopeHeadingService>();
    });
}

void registerLearnCourseAdminRepository(ServiceContainer& c)
{
    // Kept out of registerAdminServices(), so a caller that wants course administration must call
    // this function as well.
    c.addCreated<LearnCourseAdminRepository>(entries::kLearnCourseAdminRepository, [](ServiceContainer&) {
        return std::make_shared<RemoteLearnCourseAdminRepository>();
    });
}

} // namespace zyv
