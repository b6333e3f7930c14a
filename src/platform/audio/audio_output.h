#pragma once

namespace zyv {

// Whether the system has a device to play sound on. Without one the media player reports a clean
// end of every clip at once, so a caller checks this before it claims to play.
bool hasAudioOutput();

} // namespace zyv
