/*
 * Builds audio packs for tests, either unpacked in a folder or as a ZIP in memory. Both forms take
 * their manifest from the same function and choose the files to store by the same rule, so equal
 * arguments give equal content. The word and verse helpers make the entries that go in.
 */
#include "support/audio_pack_fixtures.h"

#include "support/resource_fixtures.h"

#include <QDir>

namespace zyv::test {

QByteArray mp3Clip(int frames)
{
    // Only three header bytes are set and the rest stay zero. The default 8 frames give 8 × 208 =
    // 1,664 bytes.
    QByteArray frame(208, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xF3);
    frame[2] = char(0x80);
    return frame.repeated(frames);
}

json audioPackManifest(const QString& scope, const QString& language, const QList<PackFile>& files, const json& extra)
{
    json manifest = {{"packKind", "audio"}, {"scope", scope.toStdString()}, {"language", language.toStdString()}};
    json entries = json::array();
    for (const auto& file : files)
        entries.push_back(file.entry);
    manifest["files"] = entries;
    // Extras go in last so that they win over the defaults, "files" included. A null value removes
    // its key: {"language": null} gives a manifest without a language.
    for (const auto& [key, value] : extra.items()) {
        if (value.is_null())
            manifest.erase(key);
        else
            manifest[key] = value;
    }
    return manifest;
}

namespace {
// Gives an empty path for an entry that is listed but not stored: one with null bytes, or without
// a text "path". Bytes that are empty but not null still count as a file.
QString pathOf(const PackFile& file)
{
    const auto path = file.entry.find("path");
    return !file.bytes.isNull() && path != file.entry.end() && path->is_string()
               ? QString::fromStdString(path->get<std::string>())
               : QString();
}
} // namespace

void writeAudioPack(const QString& folder, const QString& scope, const QString& language, const QList<PackFile>& files,
                    const json& extra)
{
    QDir().mkpath(folder);
    for (const auto& file : files) {
        if (const QString path = pathOf(file); !path.isEmpty())
            writeAll(QDir(folder).filePath(path), file.bytes);
    }
    writeAll(QDir(folder).filePath(QStringLiteral("manifest.json")),
             QByteArray::fromStdString(audioPackManifest(scope, language, files, extra).dump(2)));
}

QByteArray audioPackZip(const QString& scope, const QString& language, const QList<PackFile>& files, const json& extra)
{
    QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("manifest.json"), QByteArray::fromStdString(audioPackManifest(scope, language, files, extra).dump(2))}};
    for (const auto& file : files) {
        if (const QString path = pathOf(file); !path.isEmpty())
            entries.append({path, file.bytes});
    }
    return buildZip(entries);
}

PackFile wordFile(const QString& path, const QString& strongs, int bytes)
{
    json entry = {{"path", path.toStdString()}};
    if (!strongs.isEmpty())
        entry["strongs"] = strongs.toStdString();
    // A negative size asks for the playable clip; 0 gives an empty file that is still written,
    // since the array is not null.
    return {entry, bytes < 0 ? mp3Clip() : QByteArray(bytes, 'x')};
}

PackFile verseFile(const QString& book, int chapter, int verse, std::optional<int64_t> durationMs)
{
    const QString ccc = QString::number(chapter).rightJustified(3, QLatin1Char('0'));
    const QString vvv = QString::number(verse).rightJustified(3, QLatin1Char('0'));
    // Book "GEN", chapter 1, verse 2 gives "GEN/001/GEN_001_002_heb.mp3".
    json entry = {{"path", (book + '/' + ccc + '/' + book + '_' + ccc + '_' + vvv + "_heb.mp3").toStdString()},
                  {"book", book.toStdString()},
                  {"chapter", chapter},
                  {"verse", verse}};
    if (durationMs)
        entry["durationMs"] = *durationMs;
    return {entry, mp3Clip()};
}

} // namespace zyv::test
