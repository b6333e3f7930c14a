#pragma once

class QMediaPlayer;
class QObject;

namespace zyv {

// Names the FFmpeg media back end unless the environment names one. Qt's default back end here
// (GStreamer) has no plugins installed and crashes on creating a player, while FFmpeg ships with
// Qt Multimedia. It takes effect only before the first multimedia object, so start-up and test
// processes call it first; every later call is a no-op.
void selectMediaBackend();

// Whether the system has a device to play sound on. Without one the media player reports a clean
// end of every clip at once (or crashes in play()), so a caller checks this before it claims to play.
bool hasAudioOutput();

// A media player (on the back end selectMediaBackend names) with an audio output of its own, which
// goes with it.
QMediaPlayer* newMediaPlayer(QObject* parent);

// Deletes a media player, an audio output or an audio sink (with all it owns) a few seconds from
// now, once the sound server has answered what its stream still had pending. This Qt's PulseAudio
// sink asks the server to drain its stream when the stream runs dry, naming itself as the answer's
// target, and does not take that back when it closes: a sink freed at once can be called from the
// sound server's thread after it is gone. Replacing a player's source frees its sink too, so a
// caller plays each new clip on a fresh player and retires the last one here. Ones still waiting
// when the application object goes are deleted then, half a second after the last was retired.
void retireAudioObject(QObject* object);

} // namespace zyv
