/*
 * Registers playback, the repository of installed audio packs and the two services that find Bible
 * and lexicon audio. The pack repository is built over the version store after the packs shipped
 * with the application have been recorded there. Both audio services then draw on that repository,
 * the version store, the update check and the downloader, so all four must be registered before
 * either service is built.
 */
#include "app/registration/service_registration.h"

#include "core/audio/bible_audio_services.h"
#include "core/audio/bundled_word_audio.h"
#include "core/audio/desktop_audio_playback_service.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/audio/pack_lexicon_audio_service.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "platform/http/zyv_api_config.h"
#include "platform/paths/app_paths.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerAudioPlaybackService(ServiceContainer& c)
{
    c.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService,
                                         [](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
                                             return std::make_shared<DesktopAudioPlaybackService>();
                                         });
}

void registerAudioPackRepository(ServiceContainer& c)
{
    c.addDerived<AudioPackRepository, ResourceVersionRepository>(
        entries::kAudioPackRepository, [](ServiceContainer& s) -> std::shared_ptr<AudioPackRepository> {
            // One reference serves all three steps, so the bundled packs are recorded in the same
            // store the repository reads.
            auto& versions = s.get<ResourceVersionRepository>();
            // The packs shipped in the data folder serve without a server: the word audio, and the
            // picture pack of VODAVU beside it.
            recordBundledWordAudio(versions, AppPaths::dataDir());
            recordBundledVodavuPack(versions, AppPaths::dataDir());
            // Built after both records are written, so its first read can already find the bundled
            // packs. A new version store derives a new repository, which runs the recording again
            // for that store.
            return std::make_shared<InstalledAudioPackRepository>(versions);
        });
}

void registerAudioServices(ServiceContainer& c)
{
    c.addDerived<BibleAudioService, AudioPackRepository, UpdateCheckService, ResourceDownloadService,
                 ResourceVersionRepository>(
        entries::kBibleAudioService,
        [](ServiceContainer& s) {
            // The update check comes last here but second in the lexicon service below. The
            // configuration is also read, though it is not among the sources this entry is derived
            // from.
            return buildBibleAudioService(s.get<AudioPackRepository>(), s.get<ZYVApiConfig>(),
                                          s.get<ResourceDownloadService>(), s.get<ResourceVersionRepository>(),
                                          s.get<UpdateCheckService>());
        },
        {}, true);
    c.addDerived<LexiconAudioService, AudioPackRepository, UpdateCheckService, ResourceDownloadService,
                 ResourceVersionRepository>(
        entries::kLexiconAudioService,
        [](ServiceContainer& s) -> std::shared_ptr<LexiconAudioService> {
            // The four arguments are exactly the sources named above; a further dependency added
            // here should be listed there too, so that its replacement also renews this service.
            return std::make_shared<PackLexiconAudioService>(s.get<AudioPackRepository>(), s.get<UpdateCheckService>(),
                                                             s.get<ResourceDownloadService>(),
                                                             s.get<ResourceVersionRepository>());
        },
        {}, true);
}

} // namespace zyv
