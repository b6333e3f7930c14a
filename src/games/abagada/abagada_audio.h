#pragma once

#include "core/audio/audio_playback_service.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zyv {

class AbagadaCardPackRepository;
struct AbagadaCard;

// How long a card's sound may take to start, and to end once started.
inline constexpr std::chrono::milliseconds kAbagadaAudioStartLimit{4000};
inline constexpr std::chrono::milliseconds kAbagadaAudioCompletionLimit{5000};

// The descriptor a card plays by: "abagada." + its id, no duration hint, no address, its file.
VerseAudioMetadata abagadaCardAudio(const AbagadaCardPackRepository& packs, const AbagadaCard& card);

// Awaits `step`, failing with AudioPlaybackException once `limit` passes first (the step itself
// runs on and its late end is dropped).
QCoro::Task<> abagadaWithinLimit(QCoro::Task<> step, std::chrono::milliseconds limit);

// Resumes once `done` holds, checked now and after each change the service announces, or once
// `limit` passes; a one-shot waker, because the service may announce several changes before the
// waiting coroutine resumes.
QCoro::Task<> abagadaWaitForPlayback(std::shared_ptr<AudioPlaybackService> service, std::function<bool()> done,
                                     std::chrono::milliseconds limit);

} // namespace zyv
