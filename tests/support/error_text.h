#pragma once

// The message of the user-facing error a call throws, or an empty text when it throws none.
#include "platform/errors/user_facing_error.h"

#include <QString>

#include <functional>

namespace zyv::test {

inline QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const UserFacingError& e) {
        return e.message();
    }
    return {};
}

} // namespace zyv::test
