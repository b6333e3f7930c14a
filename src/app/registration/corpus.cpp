#include "app/registration/service_registration.h"

#include "core/parental/parental_controls_controller.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/user_database.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "data/remote_bible_repository.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "platform/async/spawn.h"
#include "platform/http/zyv_api_config.h"
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QCoreApplication>

#include <chrono>

namespace zyv {

namespace {
// The corpus opening of this process: kept for its life, the connection is never closed. When the
// application object goes, a job still running on it is stopped and awaited: left running into the
// destruction of the process's statics, it would read them after they are gone.
// The downloaded copy's record is read from the process's user database at each opening: that
// database can be replaced (a new home in tests) while the opening outlives it.
AppDatabase& processCorpus()
{
    static AppDatabase* corpus = new AppDatabase({[] {
                                                      return installedRecordReader(
                                                          UserDatabase::instance(),
                                                          QString::fromLatin1(AppDatabase::kResourceId))();
                                                  },
                                                  {}});
    static const bool stopAtExit = [] {
        qAddPostRoutine([] { processCorpus().stopRunningJobs(); });
        return true;
    }();
    (void)stopAtExit;
    return *corpus;
}
} // namespace

void registerCorpusServices(ServiceContainer& c)
{
    c.addNotifying<DisplaySettings>(entries::kDisplaySettings,
                                    [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
    // The parental lock stands here, before the user database, because the shell reads it early;
    // its owner (the signed-in user) is given to it by the profile controller's entry.
    c.addNotifying<ParentalControlsController>(entries::kParentalControlsController, [](ServiceContainer&) {
        auto parental = std::make_shared<ParentalControlsController>(Preferences::shared());
        spawn(parental->load(), "parental controls load");
        return parental;
    });
    c.addValue<UserDatabase>(entries::kUserDatabase, &UserDatabase::instance());
    c.addCreated<BibleRepository>(entries::kBibleRepository, [](ServiceContainer&) {
        return std::make_shared<BibleRepository>(processCorpus().pendingDatabase());
    });
    // When the local corpus cannot answer, the server's Bible API does (12 s per request). A build
    // without a server keeps the local answer, an empty table included.
    c.addCreated<FormsExplorerDataSource>(entries::kFormsExplorerDataSource, [](ServiceContainer& s) {
        const auto& config = s.get<ZYVApiConfig>();
        auto remote = config.isConfigured()
                          ? std::make_shared<RemoteBibleRepository>(config, std::chrono::seconds(12))
                          : nullptr;
        auto failureStatus = [](std::exception_ptr error) -> std::optional<int> {
            try {
                std::rethrow_exception(error);
            } catch (const RemoteBibleRepositoryException& e) {
                return e.statusCode();
            } catch (...) {
                return std::nullopt;
            }
        };
        return std::make_shared<FormsExplorerDataSource>(s.getShared<BibleRepository>(), std::move(remote),
                                                         failureStatus);
    });
}

} // namespace zyv
