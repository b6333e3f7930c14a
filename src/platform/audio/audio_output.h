#pragma once

namespace zyv {

// Names the FFmpeg media back end unless the environment names one. Qt's default back end here
// (GStreamer) has no plugins installed and crashes on creating a player, while FFmpeg ships with
// Qt Multimedia. It takes effect only before the first multimedia object, so start-up and test
// processes call it first; every later call is a no-op.
void selectMediaBackend();

// Whether the system has a device to play sound on. Without one the media player reports a clean
// end of every clip at once (or crashes in play()), so a caller checks this before it claims to play.
bool hasAudioOutput();

} // namespace zyv
