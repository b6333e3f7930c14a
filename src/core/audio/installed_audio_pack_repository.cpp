/*
 * Finds the audio file for a word or a verse by indexing the manifest.json files of the installed
 * packs. Each index is built off the calling thread at the first request, shared by concurrent
 * callers through a SharedTask and kept until clearCache. Pack entries pass through
 * PackFolder::file, which decides whether the named file belongs to the pack and is large enough
 * to play. The first usable entry for a key wins, so the order in which the version repository
 * lists its packs settles duplicates. Word lookups that miss the index also try a development
 * folder of loose files.
 */
#include "core/audio/installed_audio_pack_repository.h"

#include "core/audio/mp3_duration_estimator.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/async/off_thread.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "platform/paths/resource_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <array>

namespace zyv {

namespace {

constexpr auto kDevelopmentLexicon = "server/content/audio/lexicon/";
// Smaller files count as no audio at all: 1023 bytes is refused, 1024 accepted.
constexpr qint64 kPlayableBytes = 1024;

// The position in this table is the book id less one: GEN is 1, ISA 12, PSA 27, MAT 40 and REV 66.
// Moving an entry would attach audio to the wrong book.
const std::array<const char*, 66> kBookCodes = {
    "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "1SA", "2SA", "1KI", "2KI", "ISA", "JER", "EZK",
    "HOS", "JOL", "AMO", "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "PSA", "PRO",
    "JOB", "SNG", "RUT", "LAM", "ECC", "EST", "DAN", "EZR", "NEH", "1CH", "2CH", "MAT", "MRK", "LUK",
    "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT",
    "PHM", "HEB", "JAS", "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV"};

bool isPlayable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() >= kPlayableBytes;
}

// A missing key and a value that is not text both give an empty string, which callers treat as
// absent.
QString packText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An integer, or a text holding one.
std::optional<int64_t> number(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<int64_t>();
    // Text is trimmed and must be a number as a whole: " 12 " gives 12, while "12a" gives none. A
    // fractional JSON number such as 3.5 gives none as well.
    if (it->is_string()) {
        bool ok = false;
        const qlonglong value = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// The same, none when outside [least, most]: a chapter past 999 or a duration past a day is a
// damaged entry, not one to wrap or believe.
std::optional<int64_t> packNumberWithin(const json& object, const char* key, int64_t least, int64_t most)
{
    const auto it = object.find(key);
    // Large unsigned values are refused before the conversion to a signed type, where a value
    // beyond the signed range would come out negative. The upper bound is cast to unsigned here,
    // so it must not be negative.
    if (it != object.end() && it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(most))
        return std::nullopt;
    const auto value = number(object, key);
    if (!value || *value < least || *value > most)
        return std::nullopt;
    return value;
}

constexpr int64_t kMaxAudioPackIndex = 999;                        // three digits in the file names
constexpr int64_t kMaxAudioPackDurationMs = 24LL * 60 * 60 * 1000;

// The pack's manifest when it is an audio pack of that scope and language.
std::optional<json> packManifest(const QString& folder, const char* scope, const QString& language)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto manifest = jsonutil::tryParse(file.readAll());
    if (!manifest || !manifest->is_object())
        return std::nullopt;
    // Only the first of the two spellings that is present decides, and a manifest with neither is
    // accepted. With packKind "audio", a differing pack_kind is not looked at.
    for (const char* kindKey : {"packKind", "pack_kind"}) {
        const auto it = manifest->find(kindKey);
        if (it != manifest->end()) {
            if (!it->is_string() || it->get<std::string>() != "audio")
                return std::nullopt;
            break;
        }
    }
    if (packText(*manifest, "scope") != QLatin1String(scope) || packText(*manifest, "language") != language)
        return std::nullopt;
    return manifest;
}

// The files of one pack folder. Containment is judged by pathLiesInside (links followed), once
// per folder and again for a file that is itself a link: a large pack has thousands of files
// in a few hundred folders.
class PackFolder {
public:
    explicit PackFolder(QString root) : m_root(std::move(root)) {}

    // The pack file behind a "path" entry: inside the folder and playable.
    std::optional<QString> file(const QString& relative)
    {
        if (relative.isEmpty() || !relative.endsWith(QLatin1String(".mp3")))
            return std::nullopt;
        // Cleaning the path resolves ".." before the parent is taken: for the root "/p", the entry
        // "../q/a.mp3" becomes "/q/a.mp3" and its folder "/q" is what gets judged.
        const QString path = QDir::cleanPath(m_root + QLatin1Char('/') + relative);
        const QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
        auto inside = m_folders.constFind(parent);
        // The verdict for a folder is remembered, whether good or bad. This fills m_folders on a
        // lookup without any lock, so one PackFolder must not be shared between threads.
        if (inside == m_folders.cend())
            inside = m_folders.insert(parent, parent == m_root || pathLiesInside(parent, m_root));
        if (!*inside)
            return std::nullopt;
        // One lstat for the common case of a plain file; a link is followed and judged.
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0)
            return std::nullopt;
        // The link's target must lie inside the pack. The stat call then overwrites info, so that
        // the type and size tests below see the target; the size from lstat would be that of the
        // link itself.
        if (S_ISLNK(info.st_mode) && (!pathLiesInside(path, m_root) || ::stat(native.constData(), &info) != 0))
            return std::nullopt;
        if (!S_ISREG(info.st_mode) || info.st_size < kPlayableBytes)
            return std::nullopt;
        return path;
    }
    const QString& root() const { return m_root; }

private:
    QString m_root;
    QHash<QString, bool> m_folders;
};

// The result points into the given manifest and is valid only while that manifest lives. It is
// null when "files" is missing or is not an array.
const json::array_t* filesOf(const json& manifest)
{
    const auto it = manifest.find("files");
    return it != manifest.end() && it->is_array() ? &it->get_ref<const json::array_t&>() : nullptr;
}

// Each file object of the packs among `folders` that have that scope and language, in order.
template <typename Fn>
void forEachPackEntry(const QStringList& folders, const char* scope, const QString& language, Fn&& fn)
{
    for (const auto& folder : folders) {
        const auto manifest = packManifest(folder, scope, language);
        const auto* files = manifest ? filesOf(*manifest) : nullptr;
        if (!files)
            continue;
        PackFolder pack(folder);
        for (const auto& entry : *files) {
            if (entry.is_object())
                fn(pack, entry);
        }
    }
}

QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

std::optional<QString> indexLookup(const QMap<QString, QString>& files, const QString& key)
{
    if (const auto it = files.constFind(key); it != files.cend())
        return *it;
    // A key that names a variant, such as "H0001A", must match exactly, so it never plays the
    // audio of "H0001" or "H0001B". The plain key "H0001" may go on to find "H0001A".
    if (hasLexiconVariantSuffix(key))
        return std::nullopt;
    QString base = key;
    // Variant keys with four digits have already returned, so this serves other forms: "H12345A"
    // is searched again as "H12345".
    if (!base.isEmpty() && base.back().isUpper() && base.back().unicode() < 128)
        base.chop(1);
    // Keys equal to the base or beginning with it follow it in code-unit order.
    const auto it = files.lowerBound(base);
    if (it != files.cend() && it.key().startsWith(base))
        return *it;
    return std::nullopt;
}

// Applies the rules of indexLookup to the loose files of a folder: the exact name first, then, for
// a key without a variant suffix, a file whose name begins with the key less a final letter. Files
// too small to play are passed over.
std::optional<QString> developmentLookup(const QString& folder, const QString& key)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString exact = QDir(folder).filePath(key + QStringLiteral(".mp3"));
    if (isPlayable(exact))
        return exact;
    if (hasLexiconVariantSuffix(key))
        return std::nullopt;
    QString prefix = key;
    if (!prefix.isEmpty() && prefix.back().isLetter())
        prefix.chop(1);
    QStringList candidates;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const auto& entry : entries) {
        if (entry.fileName().startsWith(prefix))
            candidates << entry.filePath();
    }
    // Sorting makes the choice independent of the directory listing: "H0001A.mp3" is tried before
    // "H0001B.mp3", and the second is used if the first is too small.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        if (isPlayable(candidate))
            return candidate;
    }
    return std::nullopt;
}

// A relative path is taken from the current directory. The cleaned form matters to PackFolder,
// which compares parent folders with its root as text.
QString absoluteFolder(const QString& path) { return QDir::cleanPath(QFileInfo(path.trimmed()).absoluteFilePath()); }

} // namespace

// The word serves as folder name, as the "language" a manifest must state and as part of the audio
// id, so changing it would affect all three.
QString audioLanguageFolder(BiblicalLanguage language)
{
    return language == BiblicalLanguage::greek ? QStringLiteral("greek") : QStringLiteral("hebrew");
}

// Pads to three digits and never cuts: 7 gives "007", 119 stays "119" and 1000 would stay "1000".
// Index keys and lookups both use it, so they agree on the form.
QString bibleAudioNumber(int n) { return QString::number(n).rightJustified(3, QLatin1Char('0')); }

std::optional<QString> bibleAudioBookCode(int bookId)
{
    if (bookId < 1 || bookId > int(kBookCodes.size()))
        return std::nullopt;
    return QString::fromLatin1(kBookCodes[size_t(bookId - 1)]);
}

// Matches without regard to case, so "gen" gives 1. A code that is not in the table gives none.
std::optional<int> bibleAudioBookId(const QString& code)
{
    const QByteArray upper = code.toUpper().toLatin1();
    for (size_t i = 0; i < kBookCodes.size(); ++i)
        if (upper == kBookCodes[i])
            return int(i) + 1;
    return std::nullopt;
}

// Brings word keys to one form, so that manifests, file names and requests meet: "H1" becomes
// "H0001" and "G00025a" becomes "G0025A". Numbers over four digits keep their length. Text of
// another shape, including one with a small "h" or "g", is only trimmed; blank text gives none.
std::optional<QString> normalizedLexiconAudioKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^([HG])0*([0-9]+)([A-Za-z]*)$"));
    const auto match = pattern.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    return match.captured(1) + match.captured(2).rightJustified(4, QLatin1Char('0')) + match.captured(3).toUpper();
}

bool hasLexiconVariantSuffix(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^[HG][0-9]{4}[A-Z]+$"));
    return pattern.match(key).hasMatch();
}

InstalledAudioPackRepository::InstalledAudioPackRepository(ResourceVersionRepository& versions,
                                                           QStringList developmentRoots)
    : m_versions(versions), m_developmentRoots(std::move(developmentRoots))
{
    // The current directory comes before the data folder, and developmentFolder takes the first
    // root that has the language's folder.
    if (m_developmentRoots.isEmpty())
        m_developmentRoots = {QDir::currentPath(), AppPaths::dataDir()};
}

QString InstalledAudioPackRepository::developmentFolder(const QString& languageFolder) const
{
    for (const auto& root : m_developmentRoots) {
        const QString folder = QDir(root).filePath(QLatin1String(kDevelopmentLexicon) + languageFolder);
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    // Callers must test for the empty string, since QDir would read an empty path as the current
    // directory.
    return {};
}

// Lists the folders of all recorded resources, whatever their kind; packManifest later drops those
// that are not audio packs of the wanted scope and language.
QStringList InstalledAudioPackRepository::installedFolders() const
{
    QStringList folders;
    for (const auto& version : m_versions.resourceVersions()) {
        if (!version.localPath.trimmed().isEmpty())
            folders << absoluteFolder(version.localPath);
    }
    return folders;
}

InstalledAudioPackRepository::LexiconIndex InstalledAudioPackRepository::buildLexiconIndex(
    const QStringList& packFolders, const QString& languageFolder, const QString& developmentFolder)
{
    LexiconIndex index;
    forEachPackEntry(packFolders, "lexicon", languageFolder, [&index](PackFolder& pack, const json& entry) {
        const QString relative = packText(entry, "path");
        if (relative.isEmpty() || !relative.endsWith(QLatin1String(".mp3")))
            return;
        // The stated word number takes precedence over the file name, so a file may have any name
        // when its entry carries "strongs".
        QString source = packText(entry, "strongs");
        if (source.isEmpty())
            source = baseName(relative);
        const auto key = normalizedLexiconAudioKey(source);
        if (!key || index.files.contains(*key))
            return;
        // The key is taken only once its file has proved usable, so a damaged entry does not block
        // a later pack that has the same word.
        if (const auto file = pack.file(relative))
            index.files.insert(*key, *file);
    });
    // Loose files count only while no pack supplies word audio (and are not size-checked here).
    if (index.files.isEmpty() && !developmentFolder.isEmpty()) {
        const auto entries = QDir(developmentFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const auto& entry : entries) {
            if (!entry.filePath().toLower().endsWith(QLatin1String(".mp3")))
                continue;
            const auto key = normalizedLexiconAudioKey(entry.completeBaseName());
            if (key && !index.files.contains(*key))
                index.files.insert(*key, entry.filePath());
        }
    }
    return index;
}

InstalledAudioPackRepository::BibleIndex InstalledAudioPackRepository::buildBibleIndex(const QStringList& packFolders)
{
    BibleIndex index;
    for (const auto& folder : packFolders) {
        const auto manifest = packManifest(folder, "bible", QStringLiteral("hebrew"));
        const auto* files = manifest ? filesOf(*manifest) : nullptr;
        if (!files)
            continue;
        // Each entry costs a look at its file: a whole Bible's entries are judged in a few
        // stretches at once, each with its own view of the folder, and taken in their order.
        using Found = std::vector<std::pair<QString, VerseFile>>;
        // Runs on several threads at once over the same manifest, which it only reads. Each call
        // makes its own PackFolder, because that class changes its memory of folders while looking
        // files up.
        const auto judge = [&folder, files](size_t from, size_t to) {
            PackFolder pack(folder);
            Found found;
            for (size_t i = from; i < to; ++i) {
                const json& entry = (*files)[i];
                if (!entry.is_object())
                    continue;
                // Upper case is needed because bibleAudioFor builds its keys from the upper-case
                // codes of the table.
                const QString book = packText(entry, "book").toUpper();
                const auto chapter = packNumberWithin(entry, "chapter", 1, kMaxAudioPackIndex);
                const auto verse = packNumberWithin(entry, "verse", 1, kMaxAudioPackIndex);
                if (book.isEmpty() || !chapter || !verse)
                    continue;
                const auto file = pack.file(packText(entry, "path"));
                if (!file)
                    continue;
                auto duration = packNumberWithin(entry, "durationMs", 0, kMaxAudioPackDurationMs);
                // The second spelling is tried when the first is missing or out of range. With
                // neither, the duration is estimated from the file, which costs a further read for
                // that entry.
                if (!duration)
                    duration = packNumberWithin(entry, "duration_ms", 0, kMaxAudioPackDurationMs);
                found.emplace_back(book + QLatin1Char('.') + bibleAudioNumber(int(*chapter)) + QLatin1Char('.') +
                                       bibleAudioNumber(int(*verse)),
                                   VerseFile{*file, duration ? *duration : Mp3DurationEstimator::durationMsForFileNow(*file)});
            }
            return found;
        };
        constexpr size_t kEntriesPerStretch = 4000;
        // Small packs stay on one thread: 3000 entries give 1 stretch, 9001 give 2 and 23000 would
        // give 5 but are held to 4.
        const size_t stretches = std::clamp<size_t>(files->size() / kEntriesPerStretch, 1, 4);
        std::vector<Found> parts(stretches);
        // One slot per stretch in both lists, so the threads write to separate elements and need
        // no lock.
        std::vector<std::exception_ptr> failures(stretches);
        {
            std::vector<std::jthread> helpers;   // joined when the block ends, however it ends
            // Rounded up so that no entry is left over: 9001 entries in 2 stretches give a step of
            // 4501, hence the ranges 0 to 4501 and 4501 to 9001, each without its end. An empty
            // list gives a step of 0 and one empty range.
            const size_t step = (files->size() + stretches - 1) / stretches;
            for (size_t k = 0; k < stretches; ++k) {
                // The loop counter is captured by value, because it moves on while the helper
                // threads are still running.
                const auto stretch = [&, k] {
                    try {
                        parts[k] = judge(k * step, std::min(files->size(), (k + 1) * step));
                    } catch (...) {
                        // An exception that left a thread's function would end the process, so it
                        // is carried over and raised again after all helpers have joined.
                        failures[k] = std::current_exception();
                    }
                };
                // The last stretch runs on the current thread, so a single stretch starts no
                // helper at all.
                if (k + 1 < stretches)
                    helpers.emplace_back(stretch);
                else
                    stretch();
            }
        }
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
        // The first playable entry of a verse wins, as in one pass over the list.
        for (Found& part : parts)
            for (auto& [key, file] : part)
                if (!index.files.contains(key))
                    index.files.insert(key, std::move(file));
    }
    return index;
}

// Keeps the running or finished build for each language, so callers that arrive during a build
// wait for the same one.
QCoro::Task<std::shared_ptr<const InstalledAudioPackRepository::LexiconIndex>>
InstalledAudioPackRepository::lexiconIndex(QString languageFolder)
{
    auto it = m_lexicon.find(languageFolder);
    if (it == m_lexicon.end()) {
        // A failed read of the versions fails the build, which stays failed until clearCache.
        auto task = [](InstalledAudioPackRepository* self,
                       QString language) -> QCoro::Task<std::shared_ptr<const LexiconIndex>> {
            // The service and the language arrive as parameters, not captures, because the
            // coroutine outlives the lambda object it was started from. Versions and folders are
            // read before the move off the thread, so the worker gets only copies.
            const QStringList folders = self->installedFolders();
            const QString development = self->developmentFolder(language);
            co_return co_await runOffThread([folders, language, development] {
                return std::make_shared<const LexiconIndex>(buildLexiconIndex(folders, language, development));
            });
        }(this, languageFolder);
        it = m_lexicon.insert(languageFolder, SharedTask<std::shared_ptr<const LexiconIndex>>(std::move(task)));
    }
    co_return co_await it->get();
}

QCoro::Task<std::shared_ptr<const InstalledAudioPackRepository::BibleIndex>> InstalledAudioPackRepository::bibleIndex()
{
    // One build serves all callers until clearCache resets the task to an invalid one.
    if (!m_bible.isValid()) {
        m_bible = SharedTask<std::shared_ptr<const BibleIndex>>(
            [](InstalledAudioPackRepository* self) -> QCoro::Task<std::shared_ptr<const BibleIndex>> {
                const QStringList folders = self->installedFolders();
                co_return co_await runOffThread(
                    [folders] { return std::make_shared<const BibleIndex>(buildBibleIndex(folders)); });
            }(this));
    }
    co_return co_await m_bible.get();
}

QCoro::Task<std::optional<LexiconAudioSource>> InstalledAudioPackRepository::lexiconAudioFor(BiblicalLanguage language,
                                                                                               QString key)
{
    const QString folder = audioLanguageFolder(language);
    const auto normalized = normalizedLexiconAudioKey(key);
    if (!normalized)
        co_return std::nullopt;
    const auto index = co_await lexiconIndex(folder);
    auto path = indexLookup(index->files, *normalized);
    // The development folder is consulted for each word the index lacks, even when packs supply
    // other words.
    if (!path)
        path = developmentLookup(developmentFolder(folder), *normalized);
    if (!path || path->isEmpty())
        co_return std::nullopt;
    // The id carries the key asked for, not the one found: a request for "H1" answered by the file
    // of "H0001A" is still "lexicon.hebrew.H0001".
    co_return LexiconAudioSource{QStringLiteral("lexicon.") + folder + QLatin1Char('.') + *normalized, *path, folder,
                                 *normalized};
}

// Gives the index's own keys only. With just "H0001A" indexed, "H0001" is not listed although
// lexiconAudioFor would find audio for it.
QCoro::Task<QSet<QString>> InstalledAudioPackRepository::lexiconCoverage(BiblicalLanguage language)
{
    const auto index = co_await lexiconIndex(audioLanguageFolder(language));
    QSet<QString> keys;
    keys.reserve(index->files.size());
    for (auto it = index->files.cbegin(); it != index->files.cend(); ++it)
        keys.insert(it.key());
    co_return keys;
}

QCoro::Task<std::optional<VerseAudioMetadata>> InstalledAudioPackRepository::bibleAudioFor(int bookId, int chapter,
                                                                                             int verse)
{
    const auto code = bibleAudioBookCode(bookId);
    if (!code)
        co_return std::nullopt;
    const auto index = co_await bibleIndex();
    const QString ccc = bibleAudioNumber(chapter);
    const QString vvv = bibleAudioNumber(verse);
    // The key must be spelled as in buildBibleIndex: book 1, chapter 1, verse 1 gives
    // "GEN.001.001". The id in the result uses colons instead, as in "verse:heb:GEN:001:001".
    const auto it = index->files.constFind(*code + QLatin1Char('.') + ccc + QLatin1Char('.') + vvv);
    if (it == index->files.cend())
        co_return std::nullopt;
    co_return VerseAudioMetadata{QStringLiteral("verse:heb:") + *code + QLatin1Char(':') + ccc + QLatin1Char(':') + vvv,
                                 it->durationMs, QString(), it->path};
}

QCoro::Task<BibleAudioCoverage> InstalledAudioPackRepository::bibleCoverage()
{
    const auto index = co_await bibleIndex();
    BibleAudioCoverage coverage;
    for (auto it = index->files.cbegin(); it != index->files.cend(); ++it) {
        // "GEN.001.001"
        const QStringList parts = it.key().split(QLatin1Char('.'));
        // The index accepts any non-empty book text from a manifest, so codes that the table does
        // not know, or that contain a dot themselves, are dropped here.
        const auto book = parts.size() == 3 ? bibleAudioBookId(parts[0]) : std::nullopt;
        if (book)
            coverage.add(*book, parts[1].toInt(), parts[2].toInt());
    }
    co_return coverage;
}

// To be called after packs change, since the indexes do not notice it themselves; the next request
// builds anew. Callers that already hold an index keep it through their shared pointer.
void InstalledAudioPackRepository::clearCache()
{
    m_lexicon.clear();
    m_bible = {};
}

} // namespace zyv
