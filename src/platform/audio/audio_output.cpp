#include "platform/audio/audio_output.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace zyv {

bool hasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

} // namespace zyv
