#include "app/shell/parental_section_blocks.h"

#include "ui/service_container.h"

namespace zyv {

bool isSectionBlocked(ServiceContainer& services, AppSection section)
{
    const auto* blocks = services.find<ParentalSectionBlocks>();
    if (!blocks || !blocks->enabled())
        return false;
    switch (section) {
    case AppSection::play: return blocks->blocksPlay();
    case AppSection::learn: return blocks->blocksLearn();
    case AppSection::discuss: return blocks->blocksDiscussRead();
    case AppSection::home:
    case AppSection::read:
    case AppSection::maps:
    case AppSection::admin: return false;
    }
    return false;
}

} // namespace zyv
