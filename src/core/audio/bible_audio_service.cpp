/*
 * Supplies the default answers of a verse audio service and the merge and lookup of its coverage
 * sets.
 */
#include "core/audio/bible_audio_service.h"

namespace zyv {

QCoro::Task<bool> BibleAudioService::hasAudioForVerse(int bookId, int chapter, int verse)
{
    const auto metadata = co_await metadataForVerse(bookId, chapter, verse);
    co_return metadata.has_value();
}

QCoro::Task<std::optional<BibleAudioCoverage>> BibleAudioService::readyCoverage()
{
    co_return std::nullopt;
}

void BibleAudioCoverage::merge(const BibleAudioCoverage& other)
{
    for (const auto& [chapter, verses] : other.chapters)
        chapters[chapter].insert(verses.begin(), verses.end());
}

bool BibleAudioCoverage::contains(int bookId, int chapter, int verse) const
{
    const auto it = chapters.find({bookId, chapter});
    return it != chapters.end() && it->second.count(verse) > 0;
}

} // namespace zyv
