/*
 * Settles Qt's media back end once per process, and does so before it asks Qt for the output
 * devices.
 */
#include "platform/audio/audio_output.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace zyv {

void selectMediaBackend()
{
    static const bool done = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)done;
}

bool hasAudioOutput()
{
    selectMediaBackend();
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace zyv
