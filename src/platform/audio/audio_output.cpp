#include "platform/audio/audio_output.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace zyv {

namespace {
// Far longer than a server's answer takes, even on a machine too busy to run us for a while.
constexpr int kRetireMs = 3000;
// What the last one retired still waits for when the application ends.
constexpr qint64 kExitGraceMs = 500;

// Held by guarded pointers: a media player drops every connection (its own `destroyed` too) as it
// is deleted, and a sink's destructor runs the event loop, where another one's deletion may come.
struct RetiredAudio {
    QPointer<QObject> object;
    QElapsedTimer age;
};

std::vector<RetiredAudio>& retiredAudioObjects()
{
    static auto* objects = new std::vector<RetiredAudio>;
    return *objects;
}

bool g_exiting = false;

// Run as the application object goes, before the sound server's connection (a process-wide
// object of the back end) is closed: a player or sink still open then fails that closing.
void deleteRetiredAudioObjects()
{
    g_exiting = true;
    std::vector<RetiredAudio> objects = std::move(retiredAudioObjects());
    retiredAudioObjects().clear();
    qint64 youngest = kExitGraceMs;
    for (const RetiredAudio& retired : objects)
        if (retired.object)
            youngest = std::min(youngest, retired.age.elapsed());
    if (youngest < kExitGraceMs)
        QThread::msleep(static_cast<unsigned long>(kExitGraceMs - youngest));
    for (const RetiredAudio& retired : objects)
        delete retired.object.data();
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
    if (g_exiting) {
        delete object;
        return;
    }
    static const bool cleanupAdded = [] {
        qAddPostRoutine(deleteRetiredAudioObjects);
        return true;
    }();
    (void)cleanupAdded;
    object->setParent(nullptr);
    QElapsedTimer age;
    age.start();
    std::erase_if(retiredAudioObjects(), [](const RetiredAudio& retired) { return !retired.object; });
    retiredAudioObjects().push_back({object, age});
    QTimer::singleShot(kRetireMs, object, &QObject::deleteLater);
}

} // namespace zyv
