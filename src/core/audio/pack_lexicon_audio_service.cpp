/*
 * Answers word audio requests from the installed packs and, when those have nothing, has a fitting
 * pack installed and asks them once more. Single-key and whole-language requests both end in
 * installPack, which hands packRank to the installer as the test and ranking of each manifest
 * entry. The second lookup alone decides the answer, since the install step returns no result.
 */
#include "core/audio/pack_lexicon_audio_service.h"

#include "core/audio/audio_pack_repository.h"
#include "platform/log/log_categories.h"

namespace zyv {

PackLexiconAudioService::PackLexiconAudioService(AudioPackRepository& packs, UpdateCheckService& updates,
                                                 ResourceDownloadService& downloads, ResourceVersionRepository& versions)
    : m_packs(packs), m_install{updates, downloads, versions, packs}
{
}

// Without a key the ranks are 0 for the whole-language pack, 1 for a lexicon pack of the language
// and 4 for a match by id alone. With a key, a pack listing it gets 0 and the whole-language pack
// 2, even if that one lists the key too. The key must already be normalised, as only the listed
// ones are normalised here.
std::optional<int> PackLexiconAudioService::packRank(const ResourceManifestEntry& entry, const QString& languageFolder,
                                                     const std::optional<QString>& key)
{
    if (entry.type != ResourceType::audioPack)
        return std::nullopt;
    const QString id = entry.id.toLower();
    const QString whole = QStringLiteral("audio-lexicon-") + languageFolder;
    const bool wholeLanguage = id == whole + QStringLiteral(".zip") || id == whole;
    const bool lexiconOfLanguage =
        audioPackScope(entry) == QLatin1String("lexicon") && audioPackLanguage(entry) == languageFolder;
    bool listsKey = false;
    if (key) {
        if (const auto strongs = audioPackCoverage(entry, "strongs")) {
            for (const auto& listed : *strongs) {
                if (normalizedLexiconAudioKey(listed) == key) {
                    listsKey = true;
                    break;
                }
            }
        }
    }
    bool candidate = false;
    if (lexiconOfLanguage)
        candidate = !key || listsKey || wholeLanguage;
    else
        candidate = wholeLanguage || (!key && id.contains(QStringLiteral("lexicon-") + languageFolder));
    // A lexicon pack of the right language that neither lists the key nor is the whole-language
    // pack is dropped here.
    if (!candidate)
        return std::nullopt;
    if (!key)
        return wholeLanguage ? 0 : lexiconOfLanguage ? 1 : 4;
    if (wholeLanguage)
        return 2;
    if (!lexiconOfLanguage)
        return 4;
    return listsKey ? 0 : 3;
}

QCoro::Task<std::optional<LexiconAudioSource>> PackLexiconAudioService::audioFor(BiblicalLanguage language,
                                                                                  QString strongsKey)
{
    if (auto installed = co_await m_packs.lexiconAudioFor(language, strongsKey))
        co_return installed;
    // A key that cannot be normalised ends here, before any install is tried.
    if (!normalizedLexiconAudioKey(strongsKey))
        co_return std::nullopt;
    co_await ensureStrongPack(language, strongsKey);
    co_return co_await m_packs.lexiconAudioFor(language, strongsKey);
}

QCoro::Task<QSet<QString>> PackLexiconAudioService::coverage(BiblicalLanguage language)
{
    auto keys = co_await m_packs.lexiconCoverage(language);
    // Partial coverage is returned as it is; only an empty set leads to an install.
    if (!keys.isEmpty())
        co_return keys;
    co_await ensureLanguagePack(language);
    co_return co_await m_packs.lexiconCoverage(language);
}

QCoro::Task<void> PackLexiconAudioService::ensureStrongPack(BiblicalLanguage language, QString strongsKey)
{
    const auto key = normalizedLexiconAudioKey(strongsKey);
    if (!key)
        co_return;
    const QString folder = audioLanguageFolder(language);
    // Spellings that normalise alike share one job name, and the slash keeps it distinct from the
    // bare folder name of the language-wide job.
    co_await m_jobs.run(folder + QLatin1Char('/') + *key, [this, folder, key] { return installPack(folder, key); });
}

QCoro::Task<void> PackLexiconAudioService::ensureLanguagePack(BiblicalLanguage language)
{
    const QString folder = audioLanguageFolder(language);
    co_await m_jobs.run(folder, [this, folder] { return installPack(folder, std::nullopt); });
}

QCoro::Task<void> PackLexiconAudioService::prefetchForStrongKeys(BiblicalLanguage language, int limit, QStringList keys)
{
    QStringList wanted;
    for (const auto& key : keys) {
        if (wanted.size() >= limit)
            break;
        // Keys that fail to normalise do not use up the limit: with a limit of 2, one bad key
        // followed by two good ones still yields both good ones.
        if (const auto normalized = normalizedLexiconAudioKey(key))
            wanted << *normalized;
    }
    for (const auto& key : wanted) {
        // Caught per key, so one failed install does not stop the keys after it.
        try {
            co_await ensureStrongPack(language, key);
        } catch (const std::exception& e) {
            qCInfo(lcServices) << "word audio prefetch of" << key << "failed:" << e.what();
        }
    }
}

// Taken by value so that the coroutine owns its copies while suspended.
QCoro::Task<void> PackLexiconAudioService::installPack(QString languageFolder, std::optional<QString> key)
{
    co_await m_install.installBest(
        [languageFolder, key](const ResourceManifestEntry& entry) { return packRank(entry, languageFolder, key); });
}

} // namespace zyv
