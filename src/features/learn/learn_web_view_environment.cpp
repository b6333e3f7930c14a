#include "features/learn/learn_web_view_environment.h"

namespace zyv {

namespace {
bool& ready()
{
    static bool value = false;
    return value;
}
} // namespace

QCoro::Task<> LearnWebViewEnvironment::initialize()
{
    // Lesson pages arrive with courses; until then there is nothing to prepare.
    co_return;
}

bool LearnWebViewEnvironment::isReady() { return ready(); }

} // namespace zyv
