/*
 * Derives a scope with another key list, leaving the original unchanged.
 */
#include "data/study_scope_filter.h"

namespace zyv {

StudyScopeFilter StudyScopeFilter::withStrongsKeys(const QStringList& keys) const
{
    StudyScopeFilter copy = *this;
    copy.strongsKeys = keys;
    return copy;
}

} // namespace zyv
