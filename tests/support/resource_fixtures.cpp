/*
 * Builds the files that resource tests feed in: ZIP archives with chosen entry names, and corpus
 * databases that lack a table or are corrupt. Both corpus variants start from the complete fixture
 * corpus and then alter it, one through SQL and the other by patching raw bytes. Failures to read,
 * write or build an archive throw, so a test does not go on with a half-made file.
 */
#include "support/resource_fixtures.h"

#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <stdexcept>

namespace zyv::test {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so callers can name a path in a folder that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray buildZip(const QList<QPair<QString, QByteArray>>& entries)
{
    // The folder and the archive in it are deleted on return, which is why the result is handed
    // back as bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.zip"));
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create a ZIP");
    // Sources must stay alive until zip_close writes them.
    QList<QByteArray> kept;
    for (const auto& [name, bytes] : entries) {
        const QByteArray utf8 = name.toUtf8();
        if (name.endsWith(QLatin1Char('/'))) {
            if (zip_dir_add(archive, utf8.constData(), ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error("cannot add a folder entry");
            continue;
        }
        kept.append(bytes);
        // The final 0 tells libzip not to free the buffer, which `kept` owns. Growing the list
        // moves the QByteArray handles but not their bytes, so earlier pointers stay valid.
        zip_source_t* source = zip_source_buffer(archive, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
        // With the overwrite flag, a repeated name replaces the earlier entry instead of failing.
        if (!source || zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("cannot add a ZIP entry " + name.toStdString());
    }
    // libzip writes the archive here, so the file can be read only after this succeeds.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the ZIP");
    return readAll(path);
}

void writeCorpusWithoutLexicon(const QString& path)
{
    writeFixtureCorpus(path);
    auto db = sql::Database::open(path);
    // With enforcement on, SQLite deletes the rows before dropping a table, and rows elsewhere
    // that refer to them could make the drop fail.
    db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db->execScript(QStringLiteral("DROP TABLE lexicon_entries"));
    // Rebuilds the file without the pages the dropped table left free.
    db->exec(QStringLiteral("VACUUM"));
}

void writeDamagedCorpus(const QString& path)
{
    writeFixtureCorpus(path);
    int page = 0;
    int pageSize = 0;
    {
        auto db = sql::Database::open(path);
        // Leaves WAL mode if it was on, so the content is in the main file, the only one patched
        // below. The block then releases the connection before the raw bytes are touched.
        db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        page = int(db->queryOne(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'verse_words'"))
                       ->integer(QStringLiteral("rootpage")));
        pageSize = int(db->queryOne(QStringLiteral("PRAGMA page_size"))->at(0).toInt());
    }
    QByteArray bytes = readAll(path);
    // SQLite numbers pages from 1, so root page 5 with 4096-byte pages starts at byte 16384.
    const qsizetype offset = qsizetype(page - 1) * pageSize;
    // Page type 0xFF and absurd cell counts: no b-tree page looks like this.
    for (int i = 0; i < 8; ++i)
        bytes[offset + i] = char(0xFF);
    writeAll(path, bytes);
}

} // namespace zyv::test
