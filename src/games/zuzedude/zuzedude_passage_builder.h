#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "games/zuzedude/zuzedude_passage_store.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace zyv {

class BibleAudioService;
class BibleRepository;
class GameLoadGuard;

// Book ids from here on are the Greek corpus: ZUZEDUDE plays Hebrew Bible audio only.
inline constexpr int kZuzedudeFirstNewTestamentBook = 40;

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

    // The verses whose audio lies on this device; none when the audio service cannot tell.
    QCoro::Task<std::optional<BibleAudioCoverage>> readyCoverage();
    // Passages built from here on hold only verses of `coverage` (none: any verse with audio),
    // so that nothing is fetched for them.
    void restrictTo(std::optional<BibleAudioCoverage> coverage) { m_coverage = std::move(coverage); }

private:
    QCoro::Task<std::optional<VerseAudioMetadata>> audioFor(int bookId, int chapter, int verse, const GameLoadGuard& guard);

    std::shared_ptr<BibleRepository> m_bible;
    std::shared_ptr<BibleAudioService> m_audio;
    std::optional<BibleAudioCoverage> m_coverage;
};

// A passage whose verse audio has gone since it was built; its text reads as a state error.
class ZuzedudeStateError final : public UserFacingError {
public:
    explicit ZuzedudeStateError(const QString& message) : UserFacingError(QStringLiteral("Bad state: ") + message) {}
};

// One passage's verse audio and words, as the practice page plays and shows them.
struct ZuzedudePracticeLoadResult {
    QList<VerseAudioMetadata> verseAudio;
    QHash<int, QList<VerseWord>> wordsByVerse;
    // Verse lengths in ms, 0 where unknown.
    QList<int64_t> durations() const;
};

// Reads every verse's audio and words in passage order; a verse without audio fails the load.
QCoro::Task<ZuzedudePracticeLoadResult> loadZuzedudePractice(std::shared_ptr<BibleAudioService> audio,
                                                            std::shared_ptr<BibleRepository> bible,
                                                            ZuzedudePassage passage, GameLoadGuard guard);

} // namespace zyv
