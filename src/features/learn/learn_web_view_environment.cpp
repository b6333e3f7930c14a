#include "features/learn/learn_web_view_environment.h"

namespace zyv {

QCoro::Task<> LearnWebViewEnvironment::initialize()
{
    // Lesson pages arrive with courses; until then there is nothing to prepare.
    co_return;
}

} // namespace zyv
