// A downloaded corpus copy is outside input: whatever the file holds, the schema probe answers
// and, when it accepts the file, reading its rows gives records or the corpus's own errors
// (SQLite errors, record errors); no crash, no other exception.

#include "data/app_database.h"
#include "fuzz_support.h"
#include "models/lexicon_entry.h"
#include "models/morph_code_interpretation.h"
#include "models/verse_word.h"
#include "platform/records/record_error.h"
#include "platform/sqlite/database.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

template <typename Record>
void readRows(zyv::sql::Database& db, const char* sql)
{
    for (const auto& row : db.query(QString::fromLatin1(sql)))
        (void)Record::fromMap(row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zyv.sqlite"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    if (AppDatabase::needsAssetRefresh(path, false, true))
        return 0;
    try {
        auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly, true});
        db->exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
        readRows<VerseWord>(*db, "SELECT * FROM verse_words LIMIT 200");
        readRows<LexiconEntry>(*db, "SELECT * FROM lexicon_entries LIMIT 50");
        readRows<MorphCodeInterpretation>(*db, "SELECT * FROM morph_code_interpreter LIMIT 50");
        (void)db->query(QStringLiteral("SELECT rowid FROM bible_verse_fts WHERE bible_verse_fts MATCH ? LIMIT 5"),
                        {QStringLiteral("light")});
    } catch (const sql::SqliteError&) {
    } catch (const RecordError&) {
    } catch (const std::exception& e) {
        fuzz::fail("corpus read", QString::fromUtf8(e.what()));
    }
    return 0;
}
