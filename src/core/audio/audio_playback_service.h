#pragma once

#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zyv {

// The recording of one verse (or any item played as one).
struct VerseAudioMetadata {
    QString audioId;
    int64_t durationMs = 0;   // 0: unknown
    QString text;
    QString source;           // a file path, "asset:" + an asset path, or an address
};

// Audio playback. The resources subsystem registers its implementation; until then the container
// has none.
class AudioPlaybackService : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
    // Plays the item's source from `position`; throws when playback cannot start.
    virtual QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position = {}) = 0;
    // For the current and later playback.
    virtual QCoro::Task<void> setPlaybackSpeed(double speed) = 0;
};

} // namespace zyv
