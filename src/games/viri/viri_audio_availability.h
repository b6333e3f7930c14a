#pragma once

#include "core/audio/lexicon_audio_service.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zyv {

// What the listening game shows while it looks for playable words: a message and a fraction
// (none: not measurable).
using ViriLoadProgress = std::function<void(const QString& message, std::optional<double> fraction)>;

// Which words of a pool the listening game can play. Coverage is read once per language and
// leg, so most words are refused in memory; a covered word is then looked up, and a found
// recording is kept for as long as this object lives (the screen's life), so that a later leg
// and the cue itself need no second lookup. Misses are not kept: a pack may arrive meanwhile.
class ViriAudioAvailability {
public:
    using Coverage = std::map<BiblicalLanguage, QSet<QString>>;

    explicit ViriAudioAvailability(std::shared_ptr<LexiconAudioService> audio);

    // The keys of the first `target` pool items (in pool order, not excluded) whose recording is
    // covered and found; then the next `target` items' recordings are fetched in the background.
    // A failure of the audio service ends the walk and passes on.
    static QCoro::Task<QSet<QString>> availableCorrectAnswerIds(std::shared_ptr<ViriAudioAvailability> self,
                                                                StudyScopePoolResult result, QSet<QString> excludedIds,
                                                                int target, ViriLoadProgress progress);

    // Whether the language's coverage promises the key: exactly, or, for a key without a sense
    // letter, through a covered key that begins with its base (H0430 by H0430B).
    static bool isCovered(const QString& key, const Coverage& coverage, BiblicalLanguage language);
    // "hebrew/H0430": Hebrew and Aramaic keep their own entries though they share one folder.
    static QString cacheKey(const QString& normalizedKey, BiblicalLanguage language);

    // The recording found for the key during a walk, if any.
    std::optional<LexiconAudioSource> cachedSource(const QString& strongKey, BiblicalLanguage language) const;

private:
    static QCoro::Task<bool> hasPlayable(std::shared_ptr<ViriAudioAvailability> self, QString key,
                                         BiblicalLanguage language);
    void prefetch(const std::vector<const StudyScopePoolItem*>& remaining, int limit);

    std::shared_ptr<LexiconAudioService> m_audio;
    QHash<QString, LexiconAudioSource> m_sources;
};

} // namespace zyv
