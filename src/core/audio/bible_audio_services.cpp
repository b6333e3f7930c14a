/*
 * Finds the recording of a verse in installed packs first, then among files shipped with the
 * application, and last in a pack downloaded for it. The resource-backed service drives this
 * order, using the local service for the second step and packRank to choose the download. Its
 * manifest comes through a cache that keeps only Bible audio entries, in memory and in
 * preferences, and that serves an old copy when a fetch fails. Asking whether a verse has audio
 * consults the manifest but starts no installation, so it can answer yes before the pack is there.
 */
#include "core/audio/bible_audio_services.h"

#include "core/audio/audio_pack_repository.h"
#include "core/audio/mp3_duration_estimator.h"
#include "core/sync/manifest_update_check.h"
#include "platform/assets/asset_bundle.h"
#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace zyv {

namespace {

constexpr auto kBibleAudioBase = "server/content/audio/bible";
// The text carries no time zone, so it is read back as local time, which matches the default clock
// in now().
constexpr auto kFetchedAtFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

QString verseId(const QString& code, const QString& ccc, const QString& vvv)
{
    return QStringLiteral("verse:heb:") + code + QLatin1Char(':') + ccc + QLatin1Char(':') + vvv;
}

// An entry that lacks either field fails this test, and packRank then judges it by its id alone.
bool isHebrewBiblePack(const ResourceManifestEntry& entry)
{
    return audioPackScope(entry) == QLatin1String("bible") && audioPackLanguage(entry) == QLatin1String("hebrew");
}

} // namespace

// --- CachedAudioManifestService

CachedAudioManifestService::CachedAudioManifestService(std::shared_ptr<ManifestService> source, QString preferenceKey,
                                                       Options options)
    : m_source(std::move(source)), m_key(std::move(preferenceKey)), m_options(std::move(options))
{
}

CachedAudioManifestService::CachedAudioManifestService(std::shared_ptr<ManifestService> source, QString preferenceKey)
    : CachedAudioManifestService(std::move(source), std::move(preferenceKey), Options())
{
}

QDateTime CachedAudioManifestService::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

Preferences& CachedAudioManifestService::preferences() const
{
    return m_options.preferences ? *m_options.preferences : Preferences::shared();
}

QCoro::Task<ResourceManifest> CachedAudioManifestService::fetchManifest()
{
    return m_inFlight.run([this] { return fetch(); });
}

void CachedAudioManifestService::loadStored()
{
    // Set before the attempt, so that an unreadable stored copy is tried once and not again on
    // each fetch.
    m_loaded = true;
    try {
        const auto text = preferences().getString(m_key);
        if (!text)
            return;
        const json entry = jsonutil::parse(*text);
        const auto manifest = ResourceManifest::fromJson(entry.at("manifest"));
        const auto fetchedAt =
            QDateTime::fromString(jsonutil::toQString(entry.at("fetchedAt")), Qt::ISODateWithMs);
        // The copy is kept even when its time is invalid or long past. fetch() then asks the
        // source first and falls back on this copy if that fails.
        m_manifest = manifest;
        // A fetch time in the future (a clock set back) leaves the copy stale.
        if (fetchedAt.isValid() && fetchedAt <= now())
            m_freshUntil = fetchedAt.addSecs(m_options.freshness.count());
    } catch (const std::exception& e) {
        qCInfo(lcServices) << "stored audio inventory ignored:" << e.what();
    }
}

// Needs m_manifest to be set, as fetch() does just before the call. Errors are logged here because
// fetch() calls this inside its own try block and would take an escaping one for a failed fetch.
void CachedAudioManifestService::store(const QDateTime& fetchedAt) const
{
    try {
        json resources = json::array();
        for (const auto& entry : m_manifest->resources)
            resources.push_back(entry.toJson());
        json value = json::object();
        value["fetchedAt"] = fetchedAt.toString(QLatin1String(kFetchedAtFormat)).toStdString();
        value["manifest"] = json{{"generatedAt", m_manifest->generatedAt.toIso().toStdString()}, {"resources", resources}};
        preferences().setString(m_key, jsonutil::toQString(value));
    } catch (const std::exception& e) {
        qCWarning(lcServices) << "audio inventory not stored:" << e.what();
    }
}

QCoro::Task<ResourceManifest> CachedAudioManifestService::fetch()
{
    if (!m_loaded)
        loadStored();
    // The time limit serves successes and failures alike. With a retry delay of 60 seconds, a
    // failure at 10:00:00 means that a request at 10:00:30 gets the old copy, or the same
    // exception when there is none, without asking the source. At 10:01:00 the source is asked
    // again.
    if (m_freshUntil && now() < *m_freshUntil) {
        if (m_manifest)
            co_return ResourceManifest(*m_manifest);   // a copy: the task would move from the member
        if (m_lastError)
            std::rethrow_exception(m_lastError);
    }
    std::exception_ptr failure;
    try {
        const auto fetched = co_await m_source->fetchManifest();
        // Built aside and moved into the member only when complete, so an error on the way leaves
        // the previous manifest in place.
        ResourceManifest kept;
        kept.generatedAt = fetched.generatedAt;
        for (const auto& entry : fetched.resources) {
            if (entry.type == ResourceType::audioPack && audioPackScope(entry) == QLatin1String("bible"))
                kept.resources.push_back(entry);
        }
        // Taken after the source has answered, so a slow fetch does not use up part of the
        // freshness period.
        const QDateTime fetchedAt = now();
        m_manifest = std::move(kept);
        m_freshUntil = fetchedAt.addSecs(m_options.freshness.count());
        m_lastError = nullptr;
        store(fetchedAt);
        co_return ResourceManifest(*m_manifest);   // a copy: the task would move from the member
    } catch (...) {
        failure = std::current_exception();
    }
    // The error is kept so that requests within the retry delay can be given it again. A caller
    // sees it only when there is no older manifest to return.
    m_lastError = failure;
    m_freshUntil = now().addSecs(m_options.retryDelay.count());
    if (m_manifest)
        co_return ResourceManifest(*m_manifest);   // a copy: the task would move from the member
    std::rethrow_exception(failure);
}

// --- LocalBibleAudioService

LocalBibleAudioService::LocalBibleAudioService(QStringList baseFolders) : m_bases(std::move(baseFolders))
{
    // Only an empty list gets the defaults. The program's own folder is added just when it differs
    // from the current directory, which saves searching the same ancestors twice.
    if (m_bases.isEmpty()) {
        m_bases << QDir::currentPath();
        const QString executable = QCoreApplication::applicationDirPath();
        if (!executable.isEmpty() && QDir(executable) != QDir(m_bases.front()))
            m_bases << executable;
    }
}

// Book id 1, chapter 1, verse 1 gives
// "server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3". The layout must agree with what
// readyCoverage() scans, or verses would be listed that a lookup cannot find.
std::optional<QString> LocalBibleAudioService::relativePath(int bookId, int chapter, int verse)
{
    const auto code = bibleAudioBookCode(bookId);
    if (!code)
        return std::nullopt;
    const QString ccc = bibleAudioNumber(chapter);
    const QString vvv = bibleAudioNumber(verse);
    return QLatin1String(kBibleAudioBase) + QStringLiteral("/hebrew/") + *code + QLatin1Char('/') + ccc + QLatin1Char('/') +
           *code + QLatin1Char('_') + ccc + QLatin1Char('_') + vvv + QStringLiteral("_heb.mp3");
}

QCoro::Task<std::optional<VerseAudioMetadata>> LocalBibleAudioService::metadataForVerse(int bookId, int chapter, int verse)
{
    const auto relative = relativePath(bookId, chapter, verse);
    if (!relative)
        co_return std::nullopt;
    // The book code can be dereferenced here, because relativePath gives a path only for an id
    // that has one.
    const QString id = verseId(*bibleAudioBookCode(bookId), bibleAudioNumber(chapter), bibleAudioNumber(verse));
    QString found;
    if (QFileInfo(*relative).isFile())
        found = QFileInfo(*relative).absoluteFilePath();
    for (const auto& base : m_bases) {
        if (!found.isEmpty())
            break;
        QDir dir(base);
        // Climbs from the base to the file system root, and the first hit wins. A base of
        // "/app/build/bin" tries that folder, then "/app/build", "/app" and "/". The loop ends
        // because cdUp() fails at the root.
        while (true) {
            const QFileInfo candidate(dir.filePath(*relative));
            if (candidate.isFile()) {
                found = candidate.absoluteFilePath();
                break;
            }
            if (!dir.cdUp())
                break;
        }
    }
    if (!found.isEmpty()) {
        const int64_t duration = co_await Mp3DurationEstimator::durationMsForFile(found);
        co_return VerseAudioMetadata{id, duration, QString(), found};
    }
    if (!AssetBundle::exists(*relative))
        co_return std::nullopt;
    // An asset that cannot be loaded counts as no recording, so the caller can go on to its next
    // source.
    try {
        const int64_t duration = Mp3DurationEstimator::durationMsFromBytes(AssetBundle::load(*relative));
        co_return VerseAudioMetadata{id, duration, QString(), QStringLiteral("asset:") + *relative};
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<BibleAudioCoverage>> LocalBibleAudioService::readyCoverage()
{
    const QString hebrew = QLatin1String(kBibleAudioBase) + QStringLiteral("/hebrew");
    // The same folders as a verse lookup: the current directory, each base and its ancestors, the assets.
    QStringList roots{QFileInfo(hebrew).absoluteFilePath()};
    for (const auto& base : m_bases) {
        QDir dir(base);
        do
            roots << dir.filePath(hebrew);
        while (dir.cdUp());
    }
    roots << AssetBundle::pathOf(hebrew);
    // Bases often share ancestors, and this avoids scanning those folders again. The result would
    // be the same without it, since coverage keeps verses in sets.
    roots.removeDuplicates();
    // "{3,}" admits numbers longer than three digits, because bibleAudioNumber pads short numbers
    // but does not cut long ones.
    static const QRegularExpression name(QStringLiteral("^([A-Z0-9]{3})_([0-9]{3,})_([0-9]{3,})_heb\\.mp3$"));
    BibleAudioCoverage coverage;
    for (const QString& root : roots) {
        const QDir books(root);
        if (!books.exists())
            continue;
        for (const QString& code : books.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto book = bibleAudioBookId(code);
            if (!book)
                continue;
            const QDir chapters(books.filePath(code));
            for (const QString& ccc : chapters.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir verses(chapters.filePath(ccc));
                for (const QString& file : verses.entryList({QStringLiteral("*_heb.mp3")}, QDir::Files)) {
                    const auto match = name.match(file);
                    // The name must agree with the folders around it, since a lookup builds both
                    // from the same numbers. "GEN_002_001_heb.mp3" inside GEN/001 is skipped, as
                    // metadataForVerse would never look for it there.
                    if (match.hasMatch() && match.captured(1) == code && match.captured(2) == ccc)
                        coverage.add(*book, match.captured(2).toInt(), match.captured(3).toInt());
                }
            }
        }
    }
    co_return coverage;
}

// --- ResourceBackedBibleAudioService

ResourceBackedBibleAudioService::ResourceBackedBibleAudioService(AudioPackRepository& packs,
                                                                 std::shared_ptr<LocalBibleAudioService> local,
                                                                 ResourceDownloadService& downloads,
                                                                 ResourceVersionRepository& versions,
                                                                 std::shared_ptr<UpdateCheckService> updates)
    : m_packs(packs), m_local(std::move(local)), m_updates(std::move(updates)),
      m_install{*m_updates, downloads, versions, packs}
{
}

// Rates how closely a pack fits the request: the narrower the pack, the lower the number, and none
// when it does not qualify. A request for one chapter thus prefers that chapter's pack to the
// whole book, and the book to the whole Bible. Ids are compared in lower case, but coverage texts
// are compared exactly, so the code must come in upper case as ensureVersePack passes it.
std::optional<int> ResourceBackedBibleAudioService::packRank(const ResourceManifestEntry& entry, const QString& code,
                                                             int chapter, std::optional<int> verse)
{
    if (entry.type != ResourceType::audioPack)
        return std::nullopt;
    const QString id = entry.id.toLower();
    const QString lower = code.toLower();
    const QString ccc = bibleAudioNumber(chapter);
    const QString wholeId = QStringLiteral("audio-bible-hebrew.zip");
    const QString bookId = QStringLiteral("audio-bible-hebrew-") + lower + QStringLiteral(".zip");
    const QString chapterId = QStringLiteral("audio-bible-hebrew-") + lower + QLatin1Char('-') + ccc + QStringLiteral(".zip");
    const QString chapterText = code + QLatin1Char(' ') + ccc;
    const bool hebrewBible = isHebrewBiblePack(entry);
    const auto chapters = audioPackCoverage(entry, "chapters");
    const auto books = audioPackCoverage(entry, "books");

    bool candidate = false;
    if (hebrewBible) {
        // A chapter list, when present, has the last word. A pack that names the book GEN but
        // whose chapter list lacks "GEN 001" is refused for chapter 1, which avoids a download
        // that would not help. Without such a list, the book list or the id of the whole-Bible
        // pack decides.
        if (chapters)
            candidate = chapters->contains(chapterText);
        else if (books && books->contains(code))
            candidate = true;
        else
            candidate = id == wholeId;
    } else {
        // Without the Hebrew Bible metadata there is only the id to go by, for example
        // "audio-bible-hebrew-gen-001.zip" for Genesis 1.
        candidate = id == chapterId || id == bookId || id == wholeId;
    }
    if (!candidate)
        return std::nullopt;
    // A request for a single verse accepts only a pack that lists it, so nothing large is fetched
    // on a guess. The text here is unpadded, "GEN 1:1", unlike the chapter form "GEN 001".
    // Requests for a whole chapter skip this test.
    if (verse) {
        const auto verses = audioPackCoverage(entry, "verses");
        const QString verseText = code + QLatin1Char(' ') + QString::number(chapter) + QLatin1Char(':') + QString::number(*verse);
        if (!hebrewBible || !verses || !verses->contains(verseText))
            return std::nullopt;
    }
    if (id == chapterId)
        return 0;
    // A matching chapter list earns this rank whatever the id, so a whole-Bible pack that lists
    // "GEN 001" gets 1 here and not 3.
    if (id == bookId || (hebrewBible && chapters && chapters->contains(chapterText)))
        return 1;
    if (hebrewBible && books && books->contains(code))
        return 2;
    if (id == wholeId)
        return 3;
    return 4;
}

QCoro::Task<std::optional<VerseAudioMetadata>> ResourceBackedBibleAudioService::metadataForVerse(int bookId, int chapter,
                                                                                                  int verse)
{
    if (auto installed = co_await m_packs.bibleAudioFor(bookId, chapter, verse))
        co_return installed;
    if (auto local = co_await m_local->metadataForVerse(bookId, chapter, verse))
        co_return local;
    const auto code = bibleAudioBookCode(bookId);
    if (!code)
        co_return std::nullopt;
    // A failed download is passed on to the caller from here. If no pack qualifies, the call
    // simply returns and the second lookup decides. That lookup can see a new pack because
    // installBest clears the repository's caches.
    co_await ensureVersePack(*code, chapter, verse);
    co_return co_await m_packs.bibleAudioFor(bookId, chapter, verse);
}

QCoro::Task<bool> ResourceBackedBibleAudioService::hasAudioForVerse(int bookId, int chapter, int verse)
{
    // An error anywhere in the check is logged and answered with false, so the audio button never
    // has to deal with an exception from a failed manifest request.
    try {
        if (co_await m_packs.bibleAudioFor(bookId, chapter, verse))
            co_return true;
        if (co_await m_local->metadataForVerse(bookId, chapter, verse))
            co_return true;
        const auto code = bibleAudioBookCode(bookId);
        if (!code)
            co_return false;
        // No installed versions are passed, because the loop reads just the manifest entries and
        // not whether they are current.
        const auto statuses = co_await m_updates->checkForUpdates({});
        for (const auto& status : statuses) {
            const auto& entry = status.remote;
            const QString verseText =
                *code + QLatin1Char(' ') + QString::number(chapter) + QLatin1Char(':') + QString::number(verse);
            const auto verses = audioPackCoverage(entry, "verses");
            // Only an explicit verse list counts, as in packRank. A pack that merely covers the
            // chapter is no promise that this verse has a recording.
            if (entry.type == ResourceType::audioPack && isHebrewBiblePack(entry) && verses && verses->contains(verseText))
                co_return true;
        }
    } catch (const std::exception& e) {
        qCInfo(lcServices) << "verse audio check failed:" << e.what();
    }
    co_return false;
}

QCoro::Task<std::optional<BibleAudioCoverage>> ResourceBackedBibleAudioService::readyCoverage()
{
    BibleAudioCoverage coverage = co_await m_packs.bibleCoverage();
    if (const auto local = co_await m_local->readyCoverage())
        coverage.merge(*local);
    co_return coverage;
}

QCoro::Task<void> ResourceBackedBibleAudioService::prefetchAroundVerse(int bookId, int chapter)
{
    const auto code = bibleAudioBookCode(bookId);
    if (!code)
        co_return;
    // Both start before either is awaited.
    SharedTask<void> current(ensureVersePack(*code, chapter));
    std::optional<SharedTask<void>> next;
    // A chapter of zero or less has no successor worth fetching, so only the first task runs.
    if (chapter > 0)
        next.emplace(ensureVersePack(*code, chapter + 1));
    // Both tasks are awaited even if the first one fails, so the next chapter's installation is
    // not abandoned. The earliest failure is kept until both have ended: if both fail, the caller
    // gets the current chapter's error.
    std::exception_ptr failure;
    try {
        co_await current.get();
    } catch (...) {
        failure = std::current_exception();
    }
    if (next) {
        try {
            co_await next->get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ResourceBackedBibleAudioService::ensureVersePack(QString bookCode, int chapter, std::optional<int> verse)
{
    const QString code = bookCode.toUpper();
    // Genesis 1 gives "GEN.001.*" for the whole chapter and "GEN.001.5" for verse 5. The two stay
    // separate jobs because they accept different packs. Upper-casing the code first lets "gen"
    // and "GEN" share one job.
    const QString key = code + QLatin1Char('.') + bibleAudioNumber(chapter) + QLatin1Char('.') +
                        (verse ? QString::number(*verse) : QStringLiteral("*"));
    // The lambda is not a coroutine itself. It hands its captures to installVersePack by value, so
    // the running job does not depend on the lambda's lifetime.
    co_await m_jobs.run(key, [this, code, chapter, verse] { return installVersePack(code, chapter, verse); });
}

QCoro::Task<void> ResourceBackedBibleAudioService::installVersePack(QString code, int chapter, std::optional<int> verse)
{
    // Captured by value, because installBest calls this only after waiting for the update check.
    co_await m_install.installBest(
        [code, chapter, verse](const ResourceManifestEntry& entry) { return packRank(entry, code, chapter, verse); });
}

std::shared_ptr<BibleAudioService> buildBibleAudioService(AudioPackRepository& packs, const ZYVApiConfig& config,
                                                          ResourceDownloadService& downloads,
                                                          ResourceVersionRepository& versions,
                                                          UpdateCheckService& updates)
{
    // The base URL is part of the preference key, so inventories fetched from different servers do
    // not overwrite each other.
    auto cache = std::make_shared<CachedAudioManifestService>(updates.sharedManifestService(),
                                                              QStringLiteral("audio.inventory.v1.") + config.baseUrl());
    // A separate update check on top of the cache, so that verse lookups do not fetch the full
    // manifest each time. The packs, downloads and versions passed in are held by reference and
    // must outlive the service, while the cache is owned through shared pointers.
    auto audioUpdates = std::make_shared<UpdateCheckService>(cache);
    return std::make_shared<ResourceBackedBibleAudioService>(packs, std::make_shared<LocalBibleAudioService>(), downloads,
                                                             versions, audioUpdates);
}

} // namespace zyv
