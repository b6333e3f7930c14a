#pragma once

#include "core/audio/audio_playback_service.h"
#include "games/zuzedude/zuzedude_passage_store.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zyv {

class BibleAudioService;
class BibleRepository;
class GameLoadGuard;

// Builds ZUZEDUDE passages of one chapter whose every verse has Bible audio.
class ZuzedudePassageBuilder {
public:
    ZuzedudePassageBuilder(std::shared_ptr<BibleRepository> bible, std::shared_ptr<BibleAudioService> audio);

    // Up to `verseCount` verses from `firstVerse`, ending before the first verse without audio; with
    // `fixedEndVerse`, exactly that range or none when any verse of it lacks audio. None for books
    // past the Hebrew Bible (ids 40 and up) and for a first verse the chapter does not have.
    QCoro::Task<std::optional<ZuzedudePassage>> buildPlayablePassage(int bookId, int chapter, const GameLoadGuard& guard,
                                                                    int verseCount, int firstVerse,
                                                                    std::optional<int> fixedEndVerse = std::nullopt);
    // Whether every verse of a stored passage still has audio.
    QCoro::Task<bool> passageHasAudio(ZuzedudePassage passage, const GameLoadGuard& guard);

private:
    QCoro::Task<std::optional<VerseAudioMetadata>> audioFor(int bookId, int chapter, int verse, const GameLoadGuard& guard);

    std::shared_ptr<BibleRepository> m_bible;
    std::shared_ptr<BibleAudioService> m_audio;
};

} // namespace zyv
