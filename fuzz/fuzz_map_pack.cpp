// A historical map pack, as a download may bring it: within the caps it reads as records and a
// validation result, or throws an error the map's loader turns into the shipped pack; it never
// crashes or hangs.

#include "core/maps/historical_map_pack.h"
#include "core/maps/historical_map_validator.h"
#include "fuzz_support.h"
#include "platform/json/json.h"
#include "platform/records/pack_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    if (qint64(size) > packlimits::kJsonFileBytes)
        return 0;
    const auto doc = jsonutil::tryParse(fuzz::bytes(data, size));
    if (!doc || !doc->is_object())
        return 0;
    try {
        requirePackJsonWithinCaps(*doc, QStringLiteral("The map pack"), packlimits::kTextChars, packlimits::kEntries);
        const HistoricalMapPack pack = HistoricalMapPack::fromJson(*doc);
        (void)pack.validate();
    } catch (const std::exception&) {
        // the loader serves the shipped pack
    } catch (...) {
        fuzz::fail("not a std::exception");
    }
    return 0;
}
