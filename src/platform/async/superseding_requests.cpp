/*
 * Numbers requests through a shared counter; a check turns stale once a later begin raises it.
 */
#include "platform/async/superseding_requests.h"

namespace zyv {

StaleCheck SupersedingRequests::begin()
{
    const uint64_t mine = ++*m_latest;
    return [latest = m_latest, mine] { return latest->load() != mine; };
}

} // namespace zyv
