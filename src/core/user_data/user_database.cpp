#include "core/user_data/user_database.h"

#include "core/user_data/schema_upgrades.h"
#include "core/user_data/user_schema.h"
#include "platform/log/log_categories.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zyv {

namespace {
std::unique_ptr<UserDatabase>& sharedUserDatabaseSlot()
{
    static std::unique_ptr<UserDatabase> slot;
    return slot;
}
} // namespace

UserDatabase& UserDatabase::instance()
{
    auto& slot = sharedUserDatabaseSlot();
    if (!slot)
        slot.reset(new UserDatabase(std::nullopt));
    return *slot;
}

void UserDatabase::resetInstance() { sharedUserDatabaseSlot().reset(); }

std::unique_ptr<UserDatabase> UserDatabase::openAt(QString path)
{
    return std::unique_ptr<UserDatabase>(new UserDatabase(std::move(path)));
}

UserDatabase::UserDatabase(std::optional<QString> fixedPath) : m_fixedPath(std::move(fixedPath)) {}

UserDatabase::~UserDatabase() = default;

QString UserDatabase::filePath() const
{
    if (m_fixedPath)
        return *m_fixedPath;
    return AppPaths::join(AppPaths::documentsDir(), QString::fromLatin1(kFileName));
}

sql::Database& UserDatabase::database()
{
    if (!m_db)
        open();
    return *m_db;
}

std::unique_ptr<sql::Database> UserDatabase::connect(const QString& path)
{
    auto db = sql::Database::open(path, {sql::OpenMode::ReadWriteCreate, false});
    // A write-ahead log: a commit appends its pages to the -wal file beside the database instead of
    // first copying the old pages to a rollback journal, and readers on another connection never
    // block it. With synchronous FULL every commit is synced before it returns, as durable as the
    // rollback journal was. The mode stays in the file, so a file left in delete mode is switched
    // here; journal_mode answers the mode in force, which stays "delete" only where the file
    // system cannot share memory between connections.
    const auto mode = db->queryOne(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode || mode->at(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCWarning(lcServices).noquote() << "user database: write-ahead log refused, journal mode"
                                        << (mode ? mode->at(0).toString() : QString()) << "for" << path;
    db->execScript(QStringLiteral("PRAGMA synchronous = FULL"));
    // The log is reset at each checkpoint; this also gives the disk back after a large import.
    db->execScript(QStringLiteral("PRAGMA journal_size_limit = 8388608"));
    // Every connection waits (the busy timeout) for another's commit; a transaction that read first
    // could not: it takes the write lock at its start instead.
    db->setDefaultTransactionKind(sql::Database::TxKind::Immediate);
    return db;
}

std::unique_ptr<sql::Database> UserDatabase::openConnection()
{
    return connect(database().path());
}

std::unique_ptr<sql::Database> UserDatabase::openConnectionTo(const QString& path)
{
    return connect(path);
}

void UserDatabase::open()
{
    auto db = connect(filePath());
    const int stored = db->userVersion();
    // A file from a newer build is used as it is: lowering its version or running our older
    // upgrades over it would damage what that build wrote.
    if (stored < kUserSchemaVersion) {
        db->transaction(
            [&] {
                if (stored <= 0)
                    createSchema(*db);
                else
                    upgradeSchema(*db, stored, kUserSchemaVersion);
                db->setUserVersion(kUserSchemaVersion);
            },
            sql::Database::TxKind::Exclusive);
    }
    // On any failure above `db` is closed here and nothing is remembered; the next call retries.
    m_db = std::move(db);
}

const std::vector<QString>& UserDatabase::userScopedTables()
{
    static const std::vector<QString> tables = {
        QStringLiteral("play_result_operations"),   QStringLiteral("scoring_outbox"),
        QStringLiteral("scoring_receipts"),         QStringLiteral("scoring_attempts"),
        QStringLiteral("mastery_state_v2"),         QStringLiteral("scoring_checkpoints"),
        QStringLiteral("word_notes"),               QStringLiteral("bookmarks"),
        QStringLiteral("lesson_progress"),          QStringLiteral("game_scores"),
        QStringLiteral("abagada_card_progress"),    QStringLiteral("achievements"),
        QStringLiteral("language_skills"),          QStringLiteral("context_progress"),
        QStringLiteral("context_achievements"),     QStringLiteral("user_suggestions"),
        QStringLiteral("forum_topic_current_draft"), QStringLiteral("forum_topic_saved_drafts"),
        QStringLiteral("map_edit_revisions"),       QStringLiteral("vocab_decks"),
        QStringLiteral("vocab_deck_items"),         QStringLiteral("vocab_item_mastery"),
        QStringLiteral("vocab_deck_item_progress"),
    };
    return tables;
}

UserDatabase::MutationScope::MutationScope(UserDatabase& db) : m_db(db)
{
    ++m_db.m_depth;
    m_db.bumpRevision();
}

UserDatabase::MutationScope::~MutationScope()
{
    --m_db.m_depth;
    m_db.bumpRevision();
}

void UserDatabase::bumpRevision()
{
    ++m_revision;
    emit userScopedRevisionChanged(static_cast<qint64>(m_revision));
}

bool UserDatabase::hasUserScopedData(sql::Database* executor)
{
    sql::Database& db = executor ? *executor : database();
    for (const auto& table : userScopedTables()) {
        if (db.queryOne(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(sql::quoteIdentifier(table))))
            return true;
    }
    return false;
}

void UserDatabase::clearUserScopedData(const UserDataGuard& guard)
{
    mutateUserScopedStorage([&] {
        guard();
        sql::Database& db = database();
        db.transaction([&] {
            guard();
            for (const auto& table : userScopedTables())
                db.exec(QStringLiteral("DELETE FROM %1").arg(sql::quoteIdentifier(table)));
            guard();
        });
    });
}

QHash<int64_t, QString> UserDatabase::notesForWords(const std::vector<int64_t>& wordIds)
{
    QHash<int64_t, QString> notes;
    if (wordIds.empty())
        return notes;
    // A chapter's words hold a few thousand ids in a narrow range: one range scan of the notes'
    // key, kept to the asked ids here, costs far less than a statement of thousands of parameters.
    const auto [low, high] = std::minmax_element(wordIds.begin(), wordIds.end());
    const auto rows = database().query(QStringLiteral("SELECT word_id, note FROM word_notes WHERE word_id BETWEEN ? AND ?"),
                                       {static_cast<qlonglong>(*low), static_cast<qlonglong>(*high)});
    if (rows.empty())
        return notes;
    QSet<int64_t> wanted;
    wanted.reserve(qsizetype(wordIds.size()));
    for (const int64_t id : wordIds)
        wanted.insert(id);
    for (const auto& row : rows)
        if (const int64_t id = row.integer(QStringLiteral("word_id")); wanted.contains(id))
            notes.insert(id, row.text(QStringLiteral("note")));
    return notes;
}

void UserDatabase::saveWordNote(const WordNoteKey& word, const QString& note)
{
    const QString trimmed = note.trimmed();
    sql::Database& db = database();
    if (trimmed.isEmpty()) {
        db.exec(QStringLiteral("DELETE FROM word_notes WHERE word_id=?"), {static_cast<qlonglong>(word.wordId)});
        return;
    }
    db.exec(QStringLiteral("INSERT OR REPLACE INTO word_notes "
                           "(word_id, corpus_id, book_id, chapter, verse, word_num, note, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {static_cast<qlonglong>(word.wordId), word.corpusId, word.bookId, word.chapter, word.verse, word.wordNum,
             trimmed, UtcTime::now().toIso()});
}

} // namespace zyv

#include "moc_user_database.cpp"
