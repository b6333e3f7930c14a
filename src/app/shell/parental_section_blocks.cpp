#include "app/shell/parental_section_blocks.h"

#include "core/parental/parental_controls_controller.h"
#include "ui/service_container.h"

namespace zyv {

bool isSectionBlocked(ServiceContainer& services, AppSection section)
{
    const auto* blocks = services.find<ParentalControlsController>();
    if (!blocks || !blocks->enabled())
        return false;
    switch (section) {
    case AppSection::play: return blocks->blockPlay();
    case AppSection::learn: return blocks->blockLearn();
    case AppSection::discuss: return blocks->blockDiscussRead();
    case AppSection::home:
    case AppSection::read:
    case AppSection::maps:
    case AppSection::admin: return false;
    }
    return false;
}

} // namespace zyv
