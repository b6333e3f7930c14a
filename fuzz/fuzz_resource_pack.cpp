// A downloaded pack ZIP: unpacking gives the pack's folder or the download's own error, never
// another exception. Whatever the archive holds, nothing is written outside the pack's folder in
// the version folder, no link is made, and a refused pack leaves neither its folder nor the
// temporary one behind. An unpacked pack holds the manifest that was checked (the archive's first
// one, never a later entry of the same name) and at most 8 times the archive's size.
//
// An input that starts like a ZIP ("PK") is the archive itself, which exercises the ZIP reader.
// Any other input describes an archive, one entry per line, "name<TAB>content" for a file and
// "name/" for a folder; a first line "#game" makes it a game pack instead of an audio pack. That
// way the fuzzer reaches entry names freely, which mutated ZIP bytes seldom do.

#include "core/sync/resource_download_service.h"
#include "core/sync/resource_pack_unpacker.h"
#include "fuzz_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <exception>
#include <optional>

namespace {

using namespace zyv;

QByteArray describedZip(const QByteArray& description, const QString& path, bool& game)
{
    QList<QByteArray> lines = description.split('\n');
    game = !lines.isEmpty() && lines.first() == "#game";
    if (game)
        lines.removeFirst();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    // Sources must stay alive until zip_close writes them.
    QList<QByteArray> kept;
    for (const QByteArray& line : lines) {
        const qsizetype tab = line.indexOf('\t');
        const QByteArray name = tab < 0 ? line : line.left(tab);
        if (name.isEmpty() || name.contains('\0'))
            continue;
        if (tab < 0) {
            if (name.endsWith('/'))
                zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        kept.append(line.mid(tab + 1));
        zip_source_t* source = zip_source_buffer(archive, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
        if (source && zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            zip_source_free(source);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of the archive's first entry named "manifest.json" once normalised, as unpacking
// checks it; none when there is no such file entry.
std::optional<QByteArray> checkedManifest(const QString& zipPath)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return std::nullopt;
    std::optional<QByteArray> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && !out; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw || normalizedPackEntryName(QString::fromUtf8(raw)) != QStringLiteral("manifest.json"))
            continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            break;
        QByteArray bytes;
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        zip_fclose(file);
        out = bytes;
    }
    zip_discard(archive);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    QDir(base).removeRecursively();
    const QString versionDir = base + QStringLiteral("/audio/v1");
    const QString zipPath = base + QStringLiteral("/pack.zip");
    QDir().mkpath(versionDir);

    const QByteArray input = fuzz::bytes(data, size);
    bool game = false;
    if (input.startsWith("PK")) {
        QFile file(zipPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            return 0;
    } else if (describedZip(input, zipPath, game).isEmpty()) {
        return 0;
    }

    ResourceManifestEntry entry;
    entry.id = QStringLiteral("heb.zip");
    entry.type = game ? ResourceType::gameAssetPack : ResourceType::audioPack;
    const QString target = versionDir + QStringLiteral("/heb.zip.dir");
    bool unpacked = false;
    try {
        const QString folder = unpackResourcePack(zipPath, entry, versionDir);
        ZYV_FUZZ_CHECK(QDir::cleanPath(folder) == target, folder);
        unpacked = true;
    } catch (const ResourceDownloadException&) {
    } catch (...) {
        fuzz::fail("unpack", fuzz::describe(std::current_exception()));
    }

    if (unpacked) {
        QFile manifest(target + QStringLiteral("/manifest.json"));
        ZYV_FUZZ_CHECK(manifest.open(QIODevice::ReadOnly) && manifest.readAll() == checkedManifest(zipPath),
                       QStringLiteral("the manifest on disk is not the one checked"));
        qint64 total = 0;
        QDirIterator files(target, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            total += QFileInfo(files.next()).size();
        ZYV_FUZZ_CHECK(total <= 8 * QFileInfo(zipPath).size(), QStringLiteral("unpacked %1 bytes").arg(total));
    }
    ZYV_FUZZ_CHECK(!QFileInfo::exists(target + QStringLiteral(".extract")), QStringLiteral("temporary folder left"));
    ZYV_FUZZ_CHECK(QFileInfo(target).isDir() == unpacked, QStringLiteral("pack folder after a refusal"));
    // Everything under the base folder is the archive, the version folder and its parents, or inside
    // the pack's folder; nothing is a link.
    const QStringList expected{base + QStringLiteral("/pack.zip"), base + QStringLiteral("/audio"), versionDir, target};
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = info.filePath();
        ZYV_FUZZ_CHECK(!info.isSymLink(), path);
        ZYV_FUZZ_CHECK(expected.contains(path) || path.startsWith(target + QLatin1Char('/')), path);
    }
    return 0;
}
