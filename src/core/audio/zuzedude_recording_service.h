#pragma once

#include "platform/async/shared_task.h"
#include "platform/errors/user_facing_error.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class MicrophoneRecorder;

class ZuzedudeRecordingException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Records the learner's voice into "zuzedude_recordings" of the temporary folder, keeping only the
// latest recording of its lifetime: each start deletes the previous file. Nothing leaves the device.
class ZuzedudeRecordingService {
public:
    using FolderLookup = std::function<QString()>;
    using ActivityTest = std::function<bool()>;

    static QString folderName() { return QStringLiteral("zuzedude_recordings"); }
    // Runs of characters outside [A-Za-z0-9._-] become one "_"; an empty result is "segment".
    static QString safeSegmentId(const QString& segmentId);

    ZuzedudeRecordingService(std::unique_ptr<MicrophoneRecorder> recorder, FolderLookup temporaryFolder,
                             Clock clock = systemClock());
    // Over the device's microphone, recording into the learner's own temporary folder.
    static std::unique_ptr<ZuzedudeRecordingService> overMicrophone();
    ~ZuzedudeRecordingService();
    ZuzedudeRecordingService(const ZuzedudeRecordingService&) = delete;
    ZuzedudeRecordingService& operator=(const ZuzedudeRecordingService&) = delete;

    // The new recording's path; fails with a ZuzedudeRecordingException when refused or cancelled.
    QCoro::Task<QString> start(ActivityTest isActive, QString segmentId);
    QCoro::Task<std::optional<QString>> stop();
    QCoro::Task<void> deleteLatest();
    QCoro::Task<bool> hasPermission();
    // Final; waits for a start under way and releases the recorder. The latest file stays.
    QCoro::Task<void> dispose();

    std::optional<QString> latestPath() const;
    bool isStartPending() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zyv
