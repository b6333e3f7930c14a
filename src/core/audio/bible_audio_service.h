#pragma once

#include "core/audio/audio_playback_service.h"

#include <QCoroTask>

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zyv {

// The verses of the corpus whose recording lies on this device, by (book id, chapter).
struct BibleAudioCoverage {
    std::map<std::pair<int, int>, std::set<int>> chapters;

    void add(int bookId, int chapter, int verse) { chapters[{bookId, chapter}].insert(verse); }
    void merge(const BibleAudioCoverage& other);
    bool contains(int bookId, int chapter, int verse) const;
    bool empty() const { return chapters.empty(); }
};

// Which recording plays a verse of the corpus (book ids, chapters and verses as the corpus numbers
// them). The resources subsystem registers its implementation; until then the container has none
// and the reader shows no verse audio.
class BibleAudioService {
public:
    virtual ~BibleAudioService() = default;

    // The verse's recording from installed packs, audio installed with the application, or a pack
    // downloaded for it; none when nothing covers the verse. Throws when a download fails.
    virtual QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int bookId, int chapter, int verse) = 0;
    // Whether the verse can be played, for the audio button. By default whether `metadataForVerse`
    // gives a record; a service whose lookup downloads answers without downloading.
    virtual QCoro::Task<bool> hasAudioForVerse(int bookId, int chapter, int verse);
    // The verses whose recording is installed or shipped with the application, found without
    // downloading anything; none when the service cannot list them.
    virtual QCoro::Task<std::optional<BibleAudioCoverage>> readyCoverage();
    // Installs the packs of the chapter and of the next one ahead of continuous play.
    virtual QCoro::Task<void> prefetchAroundVerse(int bookId, int chapter) = 0;
};

} // namespace zyv
