#include "platform/audio/audio_output.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace zyv {

namespace {
// Far longer than a server's answer takes, even on a machine too busy to run us for a while.
constexpr int kRetireMs = 3000;

std::vector<QObject*>& retiredAudioObjects()
{
    static auto* objects = new std::vector<QObject*>;
    return *objects;
}
} // namespace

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

QMediaPlayer* newMediaPlayer(QObject* parent)
{
    selectMediaBackend();
    auto* player = new QMediaPlayer(parent);
    player->setAudioOutput(new QAudioOutput(player));
    return player;
}

void retireAudioObject(QObject* object)
{
    if (!object)
        return;
    object->setParent(nullptr);
    retiredAudioObjects().push_back(object);
    QTimer::singleShot(kRetireMs, object, [object] {
        std::erase(retiredAudioObjects(), object);
        object->deleteLater();
    });
}

} // namespace zyv
