/*
 * Builds picture pack entries in memory, draws their images and loads the result as a
 * VodavuImagePack. add collects entries and saves pictures under the temporary folder,
 * writeManifest puts the collected entries on disk, and pack does that and then parses the file
 * again. Entries added after pack are therefore missing from the pack it returned. The folder goes
 * with the fixture, so the fixture must outlive any use of the pictures.
 */
#pragma once

// A small VODAVU picture pack written into a temporary folder: the manifest and one plain PNG per
// entry, for the pack, round and screen tests.
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "platform/json/json.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <vector>

namespace zyv::test {

struct VodavuPackFixture {
    QTemporaryDir dir;
    json entries = json::array();

    static json entry(const QString& key, const QString& lemma, const QString& gloss, const QString& picture,
                      const QString& language = QStringLiteral("hebrew"), const QString& category = QStringLiteral("things"),
                      int64_t frequency = 100)
    {
        // The key serves as both lexicon key and base number, and it names the picture: H5483
        // gives images/H5483.png.
        return json{{"lexicon_key", key.toStdString()},
                    {"base_strongs", key.toStdString()},
                    {"language", language.toStdString()},
                    {"lemma", lemma.toStdString()},
                    {"transliteration", lemma.toStdString()},
                    {"gloss", gloss.toStdString()},
                    {"frequency", frequency},
                    {"visual_category", category.toStdString()},
                    {"image_concept", picture.toStdString()},
                    {"image_path", ("images/" + key + ".png").toStdString()}};
    }

    // Adds the entry and draws its picture (a square of its own colour) unless told not to.
    void add(json e, bool picture = true)
    {
        if (picture) {
            const QString path = dir.filePath(QString::fromStdString(e["image_path"].get<std::string>()));
            // QImage::save creates no folders, so the images folder has to exist first.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QImage image(64, 64, QImage::Format_ARGB32);
            // The hue steps by 37 degrees per entry already held: 0 for the first, 37 for the
            // second, 10 for the eleventh (370 % 360).
            image.fill(QColor::fromHsv(int(entries.size() * 37 % 360), 160, 220));
            image.save(path, "PNG");
        }
        entries.push_back(std::move(e));
    }

    // Four Hebrew words of unrelated meanings.
    void addFourHebrew()
    {
        add(entry("H5483", QStringLiteral("סוּס"), "horse", "a running horse", "hebrew", "animals"));
        add(entry("H3899", QStringLiteral("לֶחֶם"), "bread", "a loaf of bread", "hebrew", "food"));
        add(entry("H2719", QStringLiteral("חֶרֶב"), "sword", "a dagger", "hebrew", "objects"));
        add(entry("H8121", QStringLiteral("שֶׁמֶשׁ"), "sun", "the shining sun", "hebrew", "nature"));
    }

    // Extra or altered top-level fields can be passed in: a given pack_kind is kept, while entries
    // are always replaced by the collected ones.
    void writeManifest(json manifest = json::object())
    {
        if (!manifest.contains("pack_kind"))
            manifest["pack_kind"] = "vodavu_image_pack";
        manifest["entries"] = entries;
        QFile file(dir.filePath(QStringLiteral("manifest.json")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(manifest.dump(2)));
    }

    VodavuImagePack pack()
    {
        // Writes the default manifest again, replacing one written earlier with other fields.
        writeManifest();
        QFile file(dir.filePath(QStringLiteral("manifest.json")));
        file.open(QIODevice::ReadOnly);
        return VodavuImagePack::fromManifest(file.readAll(), dir.path());
    }
};

} // namespace zyv::test
