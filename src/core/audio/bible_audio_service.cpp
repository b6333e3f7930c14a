#include "core/audio/bible_audio_service.h"

namespace zyv {

QCoro::Task<bool> BibleAudioService::hasAudioForVerse(int bookId, int chapter, int verse)
{
    const auto metadata = co_await metadataForVerse(bookId, chapter, verse);
    co_return metadata.has_value();
}

} // namespace zyv
