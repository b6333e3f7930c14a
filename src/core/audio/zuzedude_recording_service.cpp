/*
 * Records practice clips to uniquely named files through a microphone recorder and keeps track of
 * the latest one. The work runs in free coroutines that hold the shared State, so they can finish
 * after the service itself is gone. A start passes through permission, deletion of the old file,
 * folder and recorder, and asks after each wait whether it may go on. Disposal sets a flag that
 * such a start sees, waits for it, and then releases the recorder.
 */
#include "core/audio/zuzedude_recording_service.h"

#include "platform/audio/microphone_recorder.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>

namespace zyv {

namespace {

// Shared by all services of the process, so two names made in the same microsecond still differ.
std::atomic<int64_t> zuzedudeRecordingSequence{1};

const QString& zuzedudeCancelledText()
{
    static const QString text = QStringLiteral("Practice recording was cancelled.");
    return text;
}

} // namespace

struct ZuzedudeRecordingService::State {
    std::unique_ptr<MicrophoneRecorder> recorder;
    FolderLookup temporaryFolder;
    Clock clock;
    std::optional<QString> latestPath;
    bool disposed = false;
    SharedTask<QString> pendingStart;
    SharedTask<void> disposal;

    // The validity test comes first because there is no task to ask before the first start.
    bool pending() const { return pendingStart.isValid() && !pendingStart.isFinished(); }
};

namespace {

using RecordingState = ZuzedudeRecordingService::State;

// The path is taken out before the file is touched, so latestPath is empty afterwards even when
// the removal throws. No path, a blank one or a file already gone is not an error.
QCoro::Task<void> zuzedudeDeleteLatest(std::shared_ptr<RecordingState> state)
{
    const std::optional<QString> taken = std::exchange(state->latestPath, std::nullopt);
    if (taken && !taken->trimmed().isEmpty() && QFile::exists(*taken)) {
        QFile file(*taken);
        if (!file.remove())
            throw UserFacingError(QStringLiteral("Unable to delete the previous recording: %1").arg(file.errorString()));
    }
    co_return;
}

QCoro::Task<QString> zuzedudeRunStart(std::shared_ptr<RecordingState> state,
                                      ZuzedudeRecordingService::ActivityTest isActive, QString segmentId)
{
    // Asked again after every wait, as the service may be disposed or the activity may end
    // meanwhile. An empty test counts as active.
    const auto mayGoOn = [&] { return !state->disposed && (!isActive || isActive()); };
    const auto cancelled = [] { return ZuzedudeRecordingException(zuzedudeCancelledText()); };
    if (!mayGoOn())
        throw cancelled();
    const MicrophoneAccess access = co_await state->recorder->access();
    if (!mayGoOn())
        throw cancelled();
    // Nothing is deleted or created before the recorder may run, so the previous recording stays.
    if (access == MicrophoneAccess::noDevice)
        throw ZuzedudeRecordingException(QStringLiteral("No microphone is available on this computer."));
    if (access != MicrophoneAccess::granted)
        throw ZuzedudeRecordingException(QStringLiteral("Microphone permission is required to record your voice."));
    co_await zuzedudeDeleteLatest(state);
    if (!mayGoOn())
        throw cancelled();
    const QString folder = AppPaths::join(state->temporaryFolder(), ZuzedudeRecordingService::folderName());
    if (!mayGoOn())
        throw cancelled();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw UserFacingError(QStringLiteral("Unable to create the folder for practice recordings."));
        if (!mayGoOn())
            throw cancelled();
    }
    // An id "Gen 1:1" gives "Gen_1_1_", then the clock's microseconds, the sequence number and
    // ".wav".
    const QString name = QStringLiteral("%1_%2_%3.wav")
                             .arg(ZuzedudeRecordingService::safeSegmentId(segmentId))
                             .arg(qlonglong(state->clock().micros()))
                             .arg(qlonglong(zuzedudeRecordingSequence.fetch_add(1)));
    const QString path = AppPaths::join(folder, name);
    co_await state->recorder->start(path, MicrophoneRecordingSettings{});
    // Stored before the last check, so that a start cancelled by now can find and delete its own
    // file below.
    state->latestPath = path;
    if (mayGoOn())
        co_return path;
    // The recorder lets go of the recording before the file is deleted.
    co_await state->recorder->cancel();
    co_await zuzedudeDeleteLatest(state);
    throw cancelled();
}

// A coroutine, so the refusal reaches the caller when the task is awaited, like the other failures
// of a start.
QCoro::Task<QString> zuzedudeFailedStart(QString message)
{
    throw ZuzedudeRecordingException(message);
    // Never reached, but a co_return or co_await is what makes this function a coroutine.
    co_return QString();
}

// A start under way still uses the recorder, so the release has to wait for it.
QCoro::Task<void> zuzedudeRunDisposal(std::shared_ptr<RecordingState> state)
{
    if (state->pending()) {
        try {
            co_await state->pendingStart.get();
        } catch (...) {
            // That start fails as cancelled for its own caller; the disposal goes on.
        }
    }
    co_await state->recorder->dispose();
}

} // namespace

// "a/b c" becomes "a_b_c". An id made only of other characters becomes "_"; just an empty id
// becomes "segment".
QString ZuzedudeRecordingService::safeSegmentId(const QString& segmentId)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString safe = segmentId;
    safe.replace(unsafe, QStringLiteral("_"));
    return safe.isEmpty() ? QStringLiteral("segment") : safe;
}

ZuzedudeRecordingService::ZuzedudeRecordingService(std::unique_ptr<MicrophoneRecorder> recorder,
                                                   FolderLookup temporaryFolder, Clock clock)
    : m_state(std::make_shared<State>())
{
    m_state->recorder = std::move(recorder);
    m_state->temporaryFolder = std::move(temporaryFolder);
    m_state->clock = std::move(clock);
}

std::unique_ptr<ZuzedudeRecordingService> ZuzedudeRecordingService::overMicrophone()
{
    return std::make_unique<ZuzedudeRecordingService>(std::make_unique<AudioSourceRecorder>(),
                                                      [] { return AppPaths::temporaryDir(); });
}

ZuzedudeRecordingService::~ZuzedudeRecordingService()
{
    // A start still running keeps the state alive and sees the disposed flag.
    m_state->disposed = true;
}

// One start at a time: a second one is refused without disturbing the first. After dispose a start
// fails as cancelled, since the flag is not cleared again.
QCoro::Task<QString> ZuzedudeRecordingService::start(ActivityTest isActive, QString segmentId)
{
    if (m_state->pending())
        return zuzedudeFailedStart(QStringLiteral("A recording start is already pending."));
    m_state->pendingStart = SharedTask<QString>(zuzedudeRunStart(m_state, std::move(isActive), std::move(segmentId)));
    return m_state->pendingStart.get();
}

QCoro::Task<std::optional<QString>> ZuzedudeRecordingService::stop()
{
    // A local copy keeps the state and its recorder alive if the service is destroyed during the
    // wait.
    std::shared_ptr<State> state = m_state;
    const std::optional<QString> reported = co_await state->recorder->stop();
    // When the recorder reports no path, the one stored by start stays and is returned.
    if (reported && !reported->trimmed().isEmpty())
        state->latestPath = reported;
    co_return std::optional<QString>(state->latestPath);
}

QCoro::Task<void> ZuzedudeRecordingService::deleteLatest()
{
    return zuzedudeDeleteLatest(m_state);
}

QCoro::Task<bool> ZuzedudeRecordingService::hasPermission()
{
    std::shared_ptr<State> state = m_state;
    co_return (co_await state->recorder->access()) == MicrophoneAccess::granted;
}

QCoro::Task<void> ZuzedudeRecordingService::dispose()
{
    // Set before the wait, so a pending start gives up at its next check. Further calls share the
    // first disposal, and the recorder is released once.
    m_state->disposed = true;
    if (!m_state->disposal.isValid())
        m_state->disposal = SharedTask<void>(zuzedudeRunDisposal(m_state));
    return m_state->disposal.get();
}

std::optional<QString> ZuzedudeRecordingService::latestPath() const
{
    return m_state->latestPath;
}

bool ZuzedudeRecordingService::isStartPending() const
{
    return m_state->pending();
}

} // namespace zyv
