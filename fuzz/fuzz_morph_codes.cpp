// Morphology codes from a corpus or a server: any code resolves to a result, never a crash.

#include "fuzz_support.h"
#include "utils/morph_label_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    static const auto resolver = MorphLabelResolver::create({});
    const QString code = fuzz::text(data, size);
    const MorphCodeResolution resolution = resolver->resolve(code);
    (void)resolution.unresolvedTokens();
    (void)resolution.tooltipText();
    (void)resolution.compactLabel();
    return 0;
}
