// App links and friendly paths: whatever a shared link holds, parsing gives a link or none, and a
// parsed link written out again parses to the same link.

#include "core/links/app_link.h"
#include "core/links/friendly_link.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    const QString input = fuzz::text(data, size);

    if (const auto link = AppLink::parse(input)) {
        const QString written = link->uri().toString(QUrl::FullyEncoded);
        const auto again = AppLink::parse(written);
        ZYV_FUZZ_CHECK(again.has_value(), written);
        ZYV_FUZZ_CHECK(again->type() == link->type(), written);
        ZYV_FUZZ_CHECK(again->parts() == link->parts(), written);
    }
    (void)friendlyLinkTarget(input);
    const QString normalized = normalizeFriendlyLink(input);
    ZYV_FUZZ_CHECK(normalizeFriendlyLink(normalized) == normalized, normalized);
    (void)parseLinkInteger64(input);
    (void)parseLinkInteger(input);
    return 0;
}
