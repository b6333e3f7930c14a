/*
 * Turns a downloaded ZIP pack into a folder inside the version folder. unpackResourcePack()
 * chooses the folder names and passes them to unpack(), which goes over the archive three times:
 * to find and check manifest.json, to add up the declared sizes, and to write the entries into the
 * temporary folder, which is then renamed to the target. The order matters, since nothing is
 * written before the first two passes accept the pack. A ResourceDownloadException reaches the
 * caller with its own message, while any other failure is replaced by one general message for the
 * pack.
 */
#include "core/sync/resource_pack_unpacker.h"

#include "core/sync/resource_download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <zip.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace zyv {

namespace {

const QString kUnsafePath = QStringLiteral("Audio pack contains an unsafe file path.");
const QString kTooLarge = QStringLiteral("Resource pack is larger than expected.");

// A pack unpacks to at most 8 times its archive and never to more than 2 GB: beyond that it is a
// decompression bomb, not content (audio and pictures hardly compress).
constexpr qint64 kMaxUnpackRatio = 8;
constexpr qint64 kMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;
// One entry (a recording, a picture, a table) never comes near this; the manifest, read into
// memory to be checked, far less.
constexpr qint64 kMaxEntryBytes = qint64(512) * 1024 * 1024;
constexpr qint64 kMaxManifestBytes = qint64(8) * 1024 * 1024;

// The archive is opened only for reading, so it is closed by discarding: there are no changes to
// write back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Any other failure of unpacking: the caller turns it into the pack's own message.
class UnpackFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive is read from its file as entries are unpacked, never whole into memory: a pack may
// be gigabytes.
std::unique_ptr<zip_t, ArchiveCloser> openArchive(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        throw UnpackFailure("not a ZIP archive");
    return std::unique_ptr<zip_t, ArchiveCloser>(archive);
}

QString entryName(zip_t* archive, zip_int64_t index)
{
    // libzip converts the name to UTF-8 from the encoding it detects, which is why fromUtf8() fits
    // whatever encoding the ZIP used. The pointer belongs to the archive; the QString is a copy of
    // its own.
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (!raw)
        throw UnpackFailure("unreadable entry name");
    return QString::fromUtf8(raw);
}

// Needs the raw name: normalizedPackEntryName() drops the trailing slash that marks a folder.
bool isFolderEntry(const QString& rawName)
{
    return rawName.endsWith(QLatin1Char('/')) || rawName.endsWith(QLatin1Char('\\'));
}

// Streams one entry's uncompressed bytes, piece by piece, to `sink`. `budget` is what may still be
// unpacked; each piece is taken from it, whatever size the entry declared, and no entry gives more
// than `kMaxEntryBytes`.
void streamEntry(zip_t* archive, zip_int64_t index, qint64& budget, const std::function<void(const char*, qint64)>& sink)
{
    qint64 entryLeft = kMaxEntryBytes;
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        throw UnpackFailure("cannot open an entry");
    char buffer[64 * 1024];
    while (true) {
        // Gives the number of bytes read, 0 at the end of the entry and a negative number on a
        // read or checksum error.
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            throw UnpackFailure("cannot read an entry");
        if (n == 0)
            break;
        // Tested before the piece is handed on, so `sink` never gets bytes over a limit and
        // neither counter goes below zero.
        if (n > budget || n > entryLeft)
            throw ResourceDownloadException(kTooLarge);
        budget -= n;
        entryLeft -= n;
        sink(buffer, n);
    }
}

// Takes the budget by value, so reading the manifest for its check costs the caller nothing; its
// bytes are counted when the entry is written to disk.
QByteArray readEntry(zip_t* archive, zip_int64_t index, qint64 budget)
{
    QByteArray out;
    streamEntry(archive, index, budget, [&out](const char* data, qint64 n) { out.append(data, n); });
    return out;
}

void writeEntry(zip_t* archive, zip_int64_t index, const QString& target, qint64& budget)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UnpackFailure("cannot write an entry");
    streamEntry(archive, index, budget, [&out](const char* data, qint64 n) {
        // A short write, as on a full disk, is a failure: the file would otherwise be cut off
        // without notice.
        if (out.write(data, n) != n)
            throw UnpackFailure("cannot write an entry");
    });
    // QFile buffers, so write() can succeed for bytes that have not reached the disk yet. The
    // explicit flush brings such a late error to light.
    if (!out.flush())
        throw UnpackFailure("cannot write an entry");
    out.close();
}

// The pack kind is optional: when missing or null it passes, but when given it must suit the type
// of `entry`. An audio pack must also have a scope that is not empty.
void validatePackManifest(const QByteArray& bytes, const ResourceManifestEntry& entry)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    const QString notObject = QStringLiteral("Resource pack manifest is not a JSON object.");
    // The decoder puts replacement characters in place of invalid UTF-8, so without this test a
    // damaged manifest could still parse.
    if (decoder.hasError())
        throw ResourceDownloadException(notObject);
    const auto doc = jsonutil::tryParse(text.toUtf8());
    if (!doc || !doc->is_object())
        throw ResourceDownloadException(notObject);
    const bool audio = entry.type == ResourceType::audioPack;
    const json* kind = jsonutil::find(*doc, {"packKind", "pack_kind"});
    if (kind && !kind->is_null()) {
        static const QSet<QString> gameKinds{QStringLiteral("game"), QStringLiteral("zadar_song_pack"),
                                             QStringLiteral("abagada_card_pack"), QStringLiteral("vodavu_image_pack")};
        const QString value = jsonutil::toQString(*kind);
        if (audio ? value != QLatin1String("audio") : !gameKinds.contains(value))
            throw ResourceDownloadException(QStringLiteral("Resource pack manifest has the wrong pack kind."));
    }
    if (audio) {
        const auto scope = doc->find("scope");
        if (scope == doc->end() || scope->is_null() || jsonutil::toQString(*scope).isEmpty())
            throw ResourceDownloadException(QStringLiteral("Audio pack manifest does not include a scope."));
    }
}

// Removes a folder only when it lies directly inside the version folder.
void removeFolderInside(const QString& versionDir, const QString& folder)
{
    const QFileInfo info(folder);
    // exists() follows links and is false for a dangling one, so a link is asked about separately.
    if (!info.exists() && !info.isSymLink())
        return;
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(versionDir).absoluteFilePath()))
        throw UnpackFailure("refusing to remove a folder outside the version folder");
    // A link is removed itself; recursing through it would delete the contents of the folder it
    // points to.
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}

QString unpack(const QString& zipPath, const ResourceManifestEntry& entry, const QString& versionDir,
               const QString& target, const QString& temporary)
{
    // An earlier run that was cut short can have left this folder, and its old files would end up
    // in the new pack.
    removeFolderInside(versionDir, temporary);
    if (!QDir().mkpath(temporary))
        throw UnpackFailure("cannot create the temporary folder");

    const QFileInfo zipInfo(zipPath);
    if (!zipInfo.isFile())
        throw UnpackFailure("cannot read the pack");
    const qint64 archiveBytes = zipInfo.size();
    auto archive = openArchive(zipPath);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);

    // Compares the normalized name, so "./manifest.json" counts and "sub/manifest.json" does not.
    // The first match is the one checked; a later entry of the same name is refused when the
    // entries are written.
    std::optional<zip_int64_t> manifestIndex;
    bool manifestIsFolder = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString raw = entryName(archive.get(), i);
        const auto name = normalizedPackEntryName(raw);
        if (!name)
            throw ResourceDownloadException(kUnsafePath);
        if (*name == QLatin1String("manifest.json")) {
            manifestIndex = i;
            manifestIsFolder = isFolderEntry(raw);
            break;
        }
    }
    if (!manifestIndex || manifestIsFolder)
        throw ResourceDownloadException(QStringLiteral("Audio pack does not contain manifest.json."));
    // A 10 MB archive may unpack to 80 MB. For one of 300 MB the ratio would allow 2400 MB, so the
    // 2 GB cap applies.
    const qint64 limit = std::min(kMaxUnpackRatio * archiveBytes, kMaxUnpackedBytes);
    validatePackManifest(readEntry(archive.get(), *manifestIndex, std::min(limit, kMaxManifestBytes)), entry);
    // The sizes the archive declares are checked before anything is written; the bytes actually
    // unpacked are counted as well, since a declared size can lie.
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            throw UnpackFailure("unreadable entry");
        // `declared` never exceeds `limit`, because each size is tested against the rest before it
        // is added, so the unsigned subtraction cannot wrap. With a limit of 80 MB and 70 MB
        // declared, an entry of 12 MB is refused. An entry without a declared size is counted only
        // while it is streamed.
        if ((stat.valid & ZIP_STAT_SIZE) &&
            (stat.size > zip_uint64_t(limit - declared) || stat.size > zip_uint64_t(kMaxEntryBytes)))
            throw ResourceDownloadException(kTooLarge);
        if (stat.valid & ZIP_STAT_SIZE)
            declared += qint64(stat.size);
    }

    // Absolute and cleaned, so that the prefix test below compares paths of the same form.
    const QString root = QDir::cleanPath(QFileInfo(temporary).absoluteFilePath());
    qint64 budget = limit;
    // A second entry of a name already written would replace it, the checked manifest included.
    QSet<QString> written;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString raw = entryName(archive.get(), i);
        const auto name = normalizedPackEntryName(raw);
        if (!name)
            throw ResourceDownloadException(kUnsafePath);
        if (name->isEmpty())
            continue;
        // Names are compared after normalizing, so "a/b" and "a\b" are the same entry.
        if (written.contains(*name))
            throw ResourceDownloadException(QStringLiteral("Resource pack contains a duplicate entry: %1.").arg(*name));
        written.insert(*name);
        const QString out = QDir::cleanPath(root + QLatin1Char('/') + *name);
        // The slash belongs to the prefix: without it a sibling folder whose name merely begins
        // like `root` would pass as inside.
        if (!out.startsWith(root + QLatin1Char('/')))
            throw ResourceDownloadException(kUnsafePath);
        if (isFolderEntry(raw)) {
            if (!QDir().mkpath(out))
                throw UnpackFailure("cannot create a folder");
            continue;
        }
        // A ZIP need not list its folders, or may list them after their files, so the parent is
        // created for each file.
        if (!QDir().mkpath(QFileInfo(out).absolutePath()))
            throw UnpackFailure("cannot create a folder");
        writeEntry(archive.get(), i, out, budget);
    }

    // The old folder goes only now, when the new one is complete. It has to go first, because a
    // rename does not replace a folder that has contents. Both lie in the version folder, so the
    // move copies no data.
    removeFolderInside(versionDir, target);
    if (!QDir().rename(temporary, target))
        throw UnpackFailure("cannot move the unpacked folder into place");
    return target;
}

} // namespace

std::optional<QString> normalizedPackEntryName(const QString& name)
{
    QString slashed = name;
    // Must come before cleanPath(), which does not treat a backslash as a separator on every
    // platform: "..\x" could otherwise pass as an ordinary name.
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.isEmpty())
        return QString();
    // "img\a//b/../c.png" becomes "img/a/c.png", while "a/../../b" becomes "../b" and is refused.
    const QString clean = QDir::cleanPath(slashed);
    if (clean == QLatin1String(".") || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")) ||
        clean.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return clean;
}

QString unpackResourcePack(const QString& zipPath, const ResourceManifestEntry& entry, const QString& versionDir)
{
    const QString target = QDir(versionDir).filePath(resourceSafeName(entry.id) + QStringLiteral(".dir"));
    const QString temporary = target + QStringLiteral(".extract");
    try {
        return unpack(zipPath, entry, versionDir, target, temporary);
    } catch (const ResourceDownloadException&) {
        // A failing cleanup is swallowed so that it cannot take the place of the error being
        // reported. The archive and the output file are closed by then, as unpack() has been left.
        try { removeFolderInside(versionDir, temporary); } catch (...) {}
        throw;
    } catch (...) {
        try { removeFolderInside(versionDir, temporary); } catch (...) {}
        throw ResourceDownloadException(QStringLiteral("Resource pack extraction failed for %1.").arg(entry.id));
    }
}

} // namespace zyv
