// Times from servers, backups and stored rows: a parsed time written as text parses to itself.

#include "fuzz_support.h"
#include "platform/time/utc_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    const QString input = fuzz::text(data, size);
    if (const auto time = UtcTime::parse(input)) {
        const QString written = time->toIso();
        const auto again = UtcTime::parse(written);
        ZYV_FUZZ_CHECK(again.has_value(), written);
        ZYV_FUZZ_CHECK(*again == *time, written);
    }
    return 0;
}
