/*
 * Turns the authored concept lines and the corpus database into a folder of PNG pictures with a
 * manifest, and can zip that folder and describe the zip as a resource. writeVodavuPack() parses
 * the concepts, looks up each key's word in the corpus, draws its emoji and checks the whole set
 * in memory; only then does it replace the output folder. The review table shares the parsing and
 * lookup but draws nothing. The zip step starts from the folder on disk, so it needs a finished
 * pack. Errors are thrown as std::runtime_error.
 */
#include "vodavu_pack.h"

#include "games/vodavu/vodavu_game.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "core/sync/resource_model.h"
#include "features/play/services/study_scope_pool_result.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>

#include <unicode/uchar.h>
#include <zip.h>

#include <set>
#include <stdexcept>

namespace zyv::vodavu_pack {

namespace {

using ojson = nlohmann::ordered_json;

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// One line of the concepts file. The line number counts from 1 and is kept so that later failures
// can point at it; the four texts are non-empty once readConcepts() has returned them.
struct Concept {
    int line = 0;
    QString key;
    QString imageConcept;
    QString emoji;
    QString category;
};

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

std::vector<Concept> readConcepts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw failure(QStringLiteral("cannot read ") + path);
    std::vector<Concept> out;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // trimmed() above also removes a trailing tab, so an empty last field leaves three fields
        // and fails the count here; a blank field between tabs passes the count and is caught by
        // the isEmpty() test.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 4)
            throw failure(QStringLiteral("line %1: expected key, concept, emoji and category").arg(number));
        Concept c{number, fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed()};
        if (c.key.isEmpty() || c.imageConcept.isEmpty() || c.emoji.isEmpty() || c.category.isEmpty())
            throw failure(QStringLiteral("line %1: a field is empty").arg(number));
        out.push_back(std::move(c));
    }
    return out;
}

// Creates the parent folders, then writes through QSaveFile, which fills a temporary file and
// renames it in commit(). A short write or a failed commit therefore throws without leaving a
// half-written target.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw failure(QStringLiteral("cannot write ") + path);
}

// Asked before drawing because Qt silently substitutes another font for a missing family, and the
// pictures would then come from that font.
QString emojiFamily()
{
    if (!QFontDatabase::families().contains(kEmojiFamily))
        throw failure(QStringLiteral("the colour emoji font is not installed (fonts-noto-color-emoji)"));
    return kEmojiFamily;
}

// The corpus's lexical entry of the key: the exact key, else the most frequent entry of its family.
VodavuImageEntry lexicalEntry(sql::Database& db, const Concept& c)
{
    static const QString select = QStringLiteral(
        "SELECT le.dstr, le.corpus_id, le.lemma, le.transliteration, le.gloss, le.morphology, "
        "COALESCE(ss.total_frequency, le.dstr_freq, 0) AS frequency FROM lexicon_entries le "
        "LEFT JOIN strongs_summary ss ON ss.strongs_key = le.dstr ");
    // The exact key is tried first, in any letter case. The fallback reduces each stored key to
    // its first character plus the number without trailing letters and leading zeros, so H0430G
    // becomes H430; lexicalIdentity() has to give the authored key the same form for a match.
    std::optional<sql::Row> row = db.queryOne(select + QStringLiteral("WHERE UPPER(le.dstr) = UPPER(?) LIMIT 1"), {c.key});
    if (!row)
        row = db.queryOne(select + QStringLiteral("WHERE SUBSTR(UPPER(le.dstr),1,1)||LTRIM(RTRIM(SUBSTR(UPPER(le.dstr),2),"
                                                  "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'),'0') = ? ORDER BY frequency DESC LIMIT 1"),
                          {StudyScopePoolResult::lexicalIdentity(c.key)});
    if (!row)
        throw failure(QStringLiteral("line %1: the corpus has no lexical entry %2").arg(c.line).arg(c.key));
    VodavuImageEntry entry;
    // The key comes from the corpus row, not from the concept, so a family match is named after
    // the entry it found. File names, asset ids and the duplicate test use this spelling.
    entry.lexiconKey = row->text(QStringLiteral("dstr"));
    entry.baseStrongs = StudyScopePoolResult::lexicalIdentity(entry.lexiconKey);
    // Corpus 2 is taken as Greek. In any other corpus the first letter of the morphology code
    // decides: A gives Aramaic, anything else, an empty code included, gives Hebrew.
    const bool greek = row->integer(QStringLiteral("corpus_id")) == 2;
    entry.language = greek ? BiblicalLanguage::greek
        : row->text(QStringLiteral("morphology")).startsWith(QLatin1Char('A')) ? BiblicalLanguage::aramaic
                                                                               : BiblicalLanguage::hebrew;
    entry.lemma = row->text(QStringLiteral("lemma")).trimmed();
    entry.transliteration = row->text(QStringLiteral("transliteration")).trimmed();
    entry.gloss = row->text(QStringLiteral("gloss")).trimmed();
    entry.frequency = row->integer(QStringLiteral("frequency"));
    entry.visualCategory = c.category;
    entry.imageConcept = c.imageConcept;
    if (entry.lemma.isEmpty() || entry.gloss.isEmpty())
        throw failure(QStringLiteral("line %1: the corpus entry %2 has no lemma or gloss").arg(c.line).arg(c.key));
    return entry;
}

} // namespace

// Draws the emoji once on a large transparent canvas, measures the box of visible pixels and fits
// that box into the final square, so the centring follows what is seen and not the font's metrics.
QByteArray drawEmoji(const QString& emoji, int size)
{
    const QString family = emojiFamily();
    QFont font(family);
    font.setPixelSize(136);   // the font's own bitmap size: drawn unscaled, then fitted once
    // The characters are checked one by one against this font, because drawText() may take a
    // missing one from another font. U+FE0F and U+200D are passed over: they only steer how their
    // neighbours are shown and joined.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const char32_t u : emoji.toUcs4())
        if (u != 0xFE0F && u != 0x200D && !raw.supportsCharacter(u))
            throw failure(QStringLiteral("the emoji font cannot draw %1").arg(emoji));

    QImage canvas(512, 512, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends its drawing before the canvas is read
        // below.
        QPainter p(&canvas);
        p.setFont(font);
        p.drawText(canvas.rect(), Qt::AlignCenter, emoji);
    }
    // The box starts inside out, so the first visible pixel sets all four sides, and a right side
    // still at -1 means that none was found. Alpha of 8 or less counts as empty.
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        throw failure(QStringLiteral("the emoji %1 draws a blank picture").arg(emoji));
    const QImage glyph = canvas.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    // A sixteenth of the size is left over as margin. For size 256 the room is 240; a 100 by 50
    // glyph becomes 240 by 120 and is placed at (8, 68).
    const int room = size * 15 / 16;
    const QImage fitted = glyph.scaled(room, room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
        throw failure(QStringLiteral("cannot encode the picture of %1").arg(emoji));
    return png;
}

namespace {

// "man walking + male sign": the Unicode names of an emoji's characters, lower-cased, without the
// joiners and presentation selectors.
QString emojiName(const QString& emoji)
{
    QStringList names;
    for (const char32_t u : emoji.toUcs4()) {
        if (u == 0xFE0F || u == 0x200D)
            continue;
        char name[256];
        UErrorCode status = U_ZERO_ERROR;
        // A name too long for the buffer gives a failure status, so it takes the same path as a
        // character without a name: code point 0xe0ab without one is written U+E0AB.
        const int32_t n = u_charName(UChar32(u), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        names << (U_SUCCESS(status) && n > 0 ? QString::fromLatin1(name, n).toLower()
                                             : QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper());
    }
    return names.join(QStringLiteral(" + "));
}

} // namespace

// Uses the same parsing and lookup as the pack, but needs no emoji font and does not test for
// duplicate words or pictures.
QByteArray vodavuReviewTable(const QString& conceptsPath, const QString& corpusPath)
{
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    QByteArray out = "# key\tgloss\temoji\tconcept (written by zyv-vodavu-pack-build --review)\n";
    for (const Concept& c : readConcepts(conceptsPath)) {
        const VodavuImageEntry entry = lexicalEntry(*db, c);
        out += QStringList{entry.lexiconKey, entry.gloss, emojiName(c.emoji), c.imageConcept}.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    return out;
}

// Works in three stages: gather an entry and a picture for each concept, test the set as a whole,
// then write. Both lists grow together, so index i means the same word in each.
PackReport writeVodavuPack(const QString& conceptsPath, const QString& corpusPath, const QString& outputDir)
{
    const std::vector<Concept> concepts = readConcepts(conceptsPath);
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    std::vector<VodavuImageEntry> entries;
    std::vector<QByteArray> pictures;
    std::set<QString> keys;
    std::map<std::pair<BiblicalLanguage, QByteArray>, QString> drawn;   // picture digest → key, per language
    std::set<QString> categories;
    for (const Concept& c : concepts) {
        VodavuImageEntry entry = lexicalEntry(*db, c);
        if (!keys.insert(entry.lexiconKey).second)
            throw failure(QStringLiteral("line %1: %2 is listed twice").arg(c.line).arg(entry.lexiconKey));
        QByteArray png = drawEmoji(c.emoji);
        const QByteArray digest = QCryptographicHash::hash(png, QCryptographicHash::Sha256);
        // emplace() leaves an existing element alone, so alike points at the earlier word with
        // these PNG bytes and its key goes into the message. Words of different languages may
        // share a picture, since the language is part of the map key.
        const auto [alike, fresh] = drawn.emplace(std::pair(entry.language, digest), entry.lexiconKey);
        if (!fresh)
            throw failure(QStringLiteral("line %1: %2 has the same picture as %3").arg(c.line).arg(entry.lexiconKey, alike->second));
        entry.imagePath = QStringLiteral("images/") + entry.lexiconKey + QStringLiteral(".png");
        categories.insert(c.category);
        entries.push_back(std::move(entry));
        pictures.push_back(std::move(png));
    }
    // A word that cannot stand with three fair others of its language would never be played.
    for (const VodavuImageEntry& target : entries) {
        int fair = 0;
        for (const VodavuImageEntry& other : entries)
            if (other.language == target.language && VodavuRoundSet::isStrongDistractor(target, other))
                ++fair;
        if (fair < 3)
            throw failure(QStringLiteral("%1 (%2) has only %3 fair distractors").arg(target.lexiconKey, target.gloss).arg(fair));
    }

    // The concepts, words and pictures have passed their checks by now, so a bad concept leaves
    // the previous pack in place. Removing the folder also clears pictures of words no longer
    // listed.
    QDir(outputDir).removeRecursively();
    PackReport report;
    ojson list = ojson::array();
    std::vector<QString> languages;
    for (size_t i = 0; i < entries.size(); ++i) {
        const VodavuImageEntry& e = entries[i];
        writeFile(QDir(outputDir).filePath(e.imagePath), pictures[i]);
        report.bytes += pictures[i].size();
        ++report.perLanguage[toWireId(e.language)];
        // A plain list keeps the languages in the order in which the concepts first use them; a
        // set would sort them.
        if (std::find(languages.begin(), languages.end(), toWireId(e.language)) == languages.end())
            languages.push_back(toWireId(e.language));
        list.push_back(ojson{{"asset_id", (QStringLiteral("vodavu-") + e.lexiconKey).toStdString()},
                             {"lexicon_key", e.lexiconKey.toStdString()},
                             {"base_strongs", e.baseStrongs.toStdString()},
                             {"language", toWireId(e.language).toStdString()},
                             {"lemma", e.lemma.toStdString()},
                             {"transliteration", e.transliteration.toStdString()},
                             {"gloss", e.gloss.toStdString()},
                             {"frequency", e.frequency},
                             {"visual_category", e.visualCategory.toStdString()},
                             {"image_concept", e.imageConcept.toStdString()},
                             {"image_path", e.imagePath.toStdString()},
                             {"checksum_sha256", crypto::sha256Hex(pictures[i]).toStdString()},
                             {"review_status", "reviewed"}});
    }
    ojson languageList = ojson::array();
    for (const QString& language : languages)
        languageList.push_back(language.toStdString());
    // A fixed date: the pack is made from facts, so its date says nothing.
    const ojson manifest{{"pack_kind", "vodavu_image_pack"},
                         {"generated_at", "2024-01-01T00:00:00Z"},
                         {"image_count", entries.size()},
                         {"languages", std::move(languageList)},
                         {"source", "Pictures drawn from Noto Color Emoji (SIL Open Font License 1.1)."},
                         {"entries", std::move(list)}};
    const QByteArray text = QByteArray::fromStdString(manifest.dump(2)) + '\n';
    // Written after the pictures it names, so a run that fails among them does not reach the
    // manifest.
    writeFile(QDir(outputDir).filePath(QStringLiteral("manifest.json")), text);
    report.bytes += text.size();
    report.categories = int(categories.size());
    return report;
}

json writeVodavuPackZip(const QString& packDir, const QString& zipPath, const QString& url)
{
    QStringList files;
    QDir root(packDir);
    if (!root.exists(QStringLiteral("manifest.json")))
        throw failure(packDir + QStringLiteral(" holds no manifest.json"));
    files << QStringLiteral("manifest.json");
    for (const QString& name : QDir(root.filePath(QStringLiteral("images"))).entryList(QDir::Files, QDir::Name))
        files << QStringLiteral("images/") + name;
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    int error = 0;
    // ZIP_TRUNCATE drops what an existing file held. libzip writes the archive in zip_close(), so
    // failures before that only need zip_discard().
    zip_t* archive = zip_open(zipPath.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw failure(QStringLiteral("cannot create ") + zipPath);
    QList<QByteArray> kept;   // sources must stay alive until zip_close writes them
    if (files.size() > 1)
        zip_dir_add(archive, "images", ZIP_FL_ENC_UTF_8);
    for (const QString& name : files) {
        QFile file(root.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            zip_discard(archive);
            throw failure(QStringLiteral("cannot read ") + file.fileName());
        }
        kept.append(file.readAll());
        // The last argument, 0, leaves the bytes owned by the kept list. The pointer stays good
        // while that list grows, because moving a QByteArray does not move its heap data.
        zip_source_t* source = zip_source_buffer(archive, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
        // A successful add hands the source to the archive; after a failed one it still belongs to
        // this code and has to be freed here.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            throw failure(QStringLiteral("cannot add ") + name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw failure(QStringLiteral("cannot write ") + zipPath);
    }
    QFile written(zipPath);
    if (!written.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("cannot read ") + zipPath);
    // Read back from disk, so that the checksum and size describe the finished file.
    const QByteArray bytes = written.readAll();
    ResourceManifestEntry entry;
    entry.id = kVodavuPackResourceId;
    entry.type = ResourceType::gameAssetPack;
    entry.version = QStringLiteral("1");
    entry.checksumSha256 = crypto::sha256Hex(bytes);
    entry.url = url;
    entry.sizeBytes = bytes.size();
    entry.localPath = QStringLiteral("game_packs/") + kVodavuPackResourceId;
    entry.updatedAt = *UtcTime::parse(QStringLiteral("2024-01-01T00:00:00Z"));
    entry.metadata = json{{"gameIds", {"vodavu"}}, {"category", "picture_prompt"}};
    return entry.toJson();
}

} // namespace zyv::vodavu_pack
