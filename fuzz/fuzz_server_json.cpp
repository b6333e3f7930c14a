// Server answers through the records that read them: any body either reads or fails with the
// reader's own error; no other exception, no crash.

#include "core/app_update/app_release.h"
#include "core/auth/remote_account_service.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"
#include "core/suggestions/map_edit_patch.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "core/sync/pending_resource_update.h"
#include "core/sync/progress_sync.h"
#include "core/sync/resource_model.h"
#include "fuzz_support.h"
#include "platform/json/json.h"

namespace {

// Runs one reader; the errors a reader documents are fine, anything else stops the run.
template <typename F>
void expectReadOrOwnError(const char* reader, F&& read)
{
    try {
        read();
    } catch (const zyv::UserFacingError&) {
    } catch (const zyv::ResourceManifestFormatError&) {
    } catch (const zyv::ZYVResponseFormatError&) {
    } catch (const std::exception& e) {
        zyv::fuzz::fail(reader, QString::fromUtf8(e.what()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    const auto doc = jsonutil::tryParse(fuzz::bytes(data, size));
    if (!doc)
        return 0;
    const json& body = *doc;

    expectReadOrOwnError("manifest", [&] {
        if (body.is_object())
            (void)ResourceManifest::fromJson(body);
    });
    expectReadOrOwnError("pending update", [&] {
        if (body.is_object())
            (void)PendingResourceUpdate::fromJson(body);
    });
    expectReadOrOwnError("account profile", [&] {
        if (body.is_object()) {
            // What is read, written in the server's words and read again, is the same profile.
            const auto profile = profileFromJson(body);
            ZYV_FUZZ_CHECK(profileFromJson(profileToJson(profile)) == profile, QString::fromUtf8(jsonutil::compact(body)));
        }
    });
    expectReadOrOwnError("app release", [&] { (void)AppRelease::fromManifest(body, QStringLiteral("example.org")); });
    expectReadOrOwnError("map edit patch", [&] {
        if (body.is_object()) {
            const auto patch = MapEditPatchDocument::fromJson(body);
            (void)patch.validateBasic();
            // A blank note is not written, so a read-back document may hold no note where the
            // first held an empty one: what must hold is that writing it again gives the same text.
            const QString written = patch.toPayloadJson();
            const auto again = MapEditPatchDocument::fromPayloadJson(written);
            ZYV_FUZZ_CHECK(again.toPayloadJson() == written, written);
        }
    });
    expectReadOrOwnError("map suggestion", [&] {
        if (body.is_object())
            (void)MapSimpleSuggestionPayload::fromJson(body);
    });
    // Pulled score and lesson lists: each entry as the sync services read it.
    for (const char* key : {"scores", "progress", "items"}) {
        expectReadOrOwnError("entry list", [&] {
            if (!body.is_object())
                return;
            for (const json& entry : progresssync::entryList(body, key)) {
                expectReadOrOwnError("game score", [&] { (void)RemoteGameScoreSyncService::scoreFromJson(entry); });
                expectReadOrOwnError("lesson progress",
                                     [&] { (void)HttpLessonProgressTransport::progressFromJson(entry); });
            }
        });
    }
    return 0;
}
