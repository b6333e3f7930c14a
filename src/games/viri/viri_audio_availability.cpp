/*
 * Finds which words of a study pool have a recording to play, in two stages so that most of the
 * refusals cost no lookup. The walk in availableCorrectAnswerIds reads the coverage of the
 * languages it meets, refuses words in memory with isCovered, and asks the audio service about the
 * rest through hasPlayable. What is found goes into m_sources, from which cachedSource later
 * answers without waiting. Once enough words are found, prefetch starts background work for the
 * words that follow them.
 */
#include "games/viri/viri_audio_availability.h"

#include "core/audio/audio_pack_repository.h"
#include "games/viri/viri_game.h"
#include "platform/async/spawn.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace zyv {

ViriAudioAvailability::ViriAudioAvailability(std::shared_ptr<LexiconAudioService> audio)
    : m_audio(std::move(audio))
{
}

QString ViriAudioAvailability::cacheKey(const QString& normalizedKey, BiblicalLanguage language)
{
    return toWireId(language) + QLatin1Char('/') + normalizedKey;
}

std::optional<LexiconAudioSource> ViriAudioAvailability::cachedSource(const QString& strongKey,
                                                                      BiblicalLanguage language) const
{
    // Normalised exactly as in hasPlayable, since both must build the same cache key. A word that
    // no walk has found yet gives none here, even when its recording is installed.
    const auto key = normalizedLexiconAudioKey(strongKey);
    if (!key)
        return std::nullopt;
    const auto it = m_sources.constFind(cacheKey(*key, language));
    if (it == m_sources.constEnd())
        return std::nullopt;
    return *it;
}

bool ViriAudioAvailability::isCovered(const QString& key, const Coverage& coverage, BiblicalLanguage language)
{
    const auto normalized = normalizedLexiconAudioKey(key);
    if (!normalized)
        return false;
    const auto found = coverage.find(language);
    if (found == coverage.end())
        return false;
    const QSet<QString>& keys = found->second;
    if (keys.contains(*normalized))
        return true;
    // A sense-specific key is covered only by its own entry.
    static const QRegularExpression senseKey(QStringLiteral("^[HG][0-9]{4}[A-Z]+$"));
    // Without this return, H0430A would be cut to H0430 below and a covered H0430B would stand in
    // for the wrong sense.
    if (senseKey.match(*normalized).hasMatch())
        return false;
    QString base = *normalized;
    // H0430 ends in a digit and stays whole, so a covered H0430B matches it by prefix. A letter is
    // cut only from keys that the sense pattern above did not catch.
    if (!base.isEmpty() && base.back() >= QLatin1Char('A') && base.back() <= QLatin1Char('Z'))
        base.chop(1);
    return std::any_of(keys.cbegin(), keys.cend(), [&base](const QString& covered) { return covered.startsWith(base); });
}

// Answers from the cache where it can, else waits for the service and stores what it returns.
// `self` is held by value, so the cache outlives the wait even if the screen has dropped its own
// pointer.
QCoro::Task<bool> ViriAudioAvailability::hasPlayable(std::shared_ptr<ViriAudioAvailability> self, QString key,
                                                     BiblicalLanguage language)
{
    const auto normalized = normalizedLexiconAudioKey(key);
    if (!normalized)
        co_return false;
    const QString cached = cacheKey(*normalized, language);
    if (self->m_sources.contains(cached))
        co_return true;
    const auto source = co_await self->m_audio->audioFor(language, *normalized);
    if (!source)
        co_return false;
    self->m_sources.insert(cached, *source);
    co_return true;
}

QCoro::Task<QSet<QString>> ViriAudioAvailability::availableCorrectAnswerIds(std::shared_ptr<ViriAudioAvailability> self,
                                                                            StudyScopePoolResult result,
                                                                            QSet<QString> excludedIds, int target,
                                                                            ViriLoadProgress progress)
{
    auto report = [&progress](const QString& message, std::optional<double> fraction) {
        if (progress)
            progress(message, fraction);
    };
    // These point into `result`, which the coroutine holds by value, so they stay valid across the
    // waits below.
    std::vector<const StudyScopePoolItem*> candidates;
    for (const auto& item : result.items)
        if (!excludedIds.contains(item.id))
            candidates.push_back(&item);

    // Languages one after the other, each read once for the whole walk.
    Coverage coverage;
    for (const auto* item : candidates) {
        if (coverage.count(item->language))
            continue;
        report(QStringLiteral("Checking ") + label(item->language) + QStringLiteral(" lexicon audio..."), std::nullopt);
        coverage[item->language] = co_await self->m_audio->coverage(item->language);
    }

    QSet<QString> found;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const StudyScopePoolItem& item = *candidates[i];
        // The text counts words found, the fraction counts candidates walked: with 3 of 10 found
        // and 20 of 80 candidates done, it reads 3/10 while the fraction is 0.25.
        report(QStringLiteral("Checking installed lexicon audio %1/%2").arg(found.size()).arg(target),
               double(i) / double(candidates.size()));
        const QString key = ViriRoundSet::audioKeyOf(item);
        // The order matters: a word refused by the coverage never reaches the service.
        if (isCovered(key, coverage, item.language) && co_await hasPlayable(self, key, item.language))
            found.insert(item.id);
        if (found.size() >= target) {
            self->prefetch(std::vector<const StudyScopePoolItem*>(candidates.begin() + long(i) + 1, candidates.end()),
                           target);
            break;
        }
    }
    report(QStringLiteral("Building VIRI rounds..."), found.isEmpty() ? std::nullopt : std::optional<double>(1.0));
    co_return found;
}

// Groups the keys by language, because the service takes one language per call, and starts one
// task per group. Each task receives its data as coroutine arguments, which live in its frame;
// captures would be gone with the temporary lambda once the statement ends.
void ViriAudioAvailability::prefetch(const std::vector<const StudyScopePoolItem*>& remaining, int limit)
{
    std::vector<std::pair<BiblicalLanguage, QStringList>> byLanguage;
    // `limit` counts the items looked at, not the keys gathered, so an item without a usable key
    // still takes up a place.
    for (size_t i = 0; i < remaining.size() && int(i) < limit; ++i) {
        const auto key = normalizedLexiconAudioKey(ViriRoundSet::audioKeyOf(*remaining[i]));
        if (!key)
            continue;
        auto group = std::find_if(byLanguage.begin(), byLanguage.end(),
                                  [&](const auto& entry) { return entry.first == remaining[i]->language; });
        if (group == byLanguage.end())
            group = byLanguage.insert(byLanguage.end(), {remaining[i]->language, {}});
        group->second << *key;
    }
    // Only the service is held: the game may be gone long before the packs arrive.
    for (auto& [language, keys] : byLanguage)
        spawn([](std::shared_ptr<LexiconAudioService> audio, BiblicalLanguage language, int limit,
                 QStringList keys) -> QCoro::Task<> { co_await audio->prefetchForStrongKeys(language, limit, keys); }(
                  m_audio, language, limit, std::move(keys)),
              "lexicon audio prefetch");
}

} // namespace zyv
