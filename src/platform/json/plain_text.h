#pragma once

namespace zyv::jsonutil {

// The first byte in [begin, end) that a JSON string cannot hold as it stands: a quote, a
// backslash, a control character or any byte of 0x80 or more; `end` when there is none.
const char* plainTextEnd(const char* begin, const char* end);

} // namespace zyv::jsonutil
