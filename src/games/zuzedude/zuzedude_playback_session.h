#pragma once

#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

namespace zyv {

class AudioPlaybackService;

// Runs a practice screen's audio commands one after another, in one queue per audio service that
// every session on that service shares, and skips them once the screen has gone. A replacing
// session's commands therefore wait for the old session's, its final stop included.
class ZuzedudePlaybackSession {
public:
    using Command = std::function<QCoro::Task<void>(AudioPlaybackService&)>;
    using ActivityTest = std::function<bool()>;

    ZuzedudePlaybackSession(AudioPlaybackService* audio, ActivityTest isActive);
    ZuzedudePlaybackSession(const ZuzedudePlaybackSession&) = delete;
    ZuzedudePlaybackSession& operator=(const ZuzedudePlaybackSession&) = delete;

    // Completes when the command has run or was skipped; fails with the command's failure.
    QCoro::Task<void> run(Command command);
    // Final: later and not yet started commands are skipped; stops the service if this session used it.
    QCoro::Task<void> close();

    bool isClosed() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zyv
