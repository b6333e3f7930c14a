#pragma once

#include "app/shell/app_section.h"
#include "platform/notify/change_notifier.h"

namespace zyv {

class ServiceContainer;

// What the parental controls block of the shell's sections. The parental controls provide it;
// without them nothing is blocked.
class ParentalSectionBlocks : public ChangeNotifier {
    Q_OBJECT
public:
    virtual bool enabled() const = 0;
    virtual bool blocksPlay() const = 0;
    virtual bool blocksLearn() const = 0;
    virtual bool blocksDiscussRead() const = 0;
};

// Whether the controls in the container block a section: only when they are enabled, and only
// Play, Learn and Discuss; Home, Read, Maps and Admin are never blocked.
bool isSectionBlocked(ServiceContainer& services, AppSection section);

} // namespace zyv
