#pragma once

#include <QObject>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {
namespace sql {
class Database;
}

// A check that throws when the operation that started a write is no longer current (the owner,
// account or snapshot changed). Writes call it around every step; a throw inside a transaction
// rolls the transaction back.
using UserDataGuard = std::function<void()>;

// The learner's own SQLite file: notes, progress, scores, evidence, decks, drafts. One instance per
// process; it opens the file on first use, creates or upgrades the schema in one exclusive
// transaction, and counts user-scoped bulk rewrites so that the scoring engine can tell when owned
// storage is being replaced.
class UserDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "zyv_user.sqlite";

    // The process-wide database in the documents folder.
    static UserDatabase& instance();
    // Drops the process-wide instance (tests with a fresh home; nothing may hold it any more).
    static void resetInstance();
    // A separate database at a fixed path (tests, tools). Opened lazily like the shared one.
    static std::unique_ptr<UserDatabase> openAt(QString path);

    ~UserDatabase() override;

    // The open connection; opens and prepares the file on the first call. A failed open is not
    // remembered: the next call tries again.
    sql::Database& database();
    bool isOpen() const { return m_db != nullptr; }
    // A further connection to the same file for a worker thread (a large import), with the same
    // journal, durability, busy timeout and immediate transactions; opens the database first.
    std::unique_ptr<sql::Database> openConnection();
    // The same connection opened by the worker itself, to the file of the open database
    // (`database().path()`), so that the UI thread spends nothing on it.
    static std::unique_ptr<sql::Database> openConnectionTo(const QString& path);
    // The file the database uses (the documents folder is looked up on each first open).
    QString filePath() const;

    // The 23 tables that belong to the current owner, in the order of the presence check and the clear.
    static const std::vector<QString>& userScopedTables();

    int64_t userScopedRevision() const { return m_revision; }
    int userScopedMutationDepth() const { return m_depth; }

    // Runs `action` as one user-scoped mutation: the depth is raised and the revision moved before it
    // starts, and both again after it ends, whether it succeeded or threw.
    template <typename Fn>
    auto mutateUserScopedStorage(Fn&& action) -> decltype(action())
    {
        MutationScope scope(*this);
        return action();
    }

    // True when any user-scoped table holds a row. `executor` is a connection inside a transaction.
    bool hasUserScopedData(sql::Database* executor = nullptr);
    // Empties every user-scoped table in one transaction; all or nothing.
    void clearUserScopedData(const UserDataGuard& guard);

    QHash<int64_t, QString> notesForWords(const std::vector<int64_t>& wordIds);
    // Where a word note belongs: the corpus word and its place.
    struct WordNoteKey {
        int64_t wordId = 0;
        int corpusId = 0;
        int bookId = 0;
        int chapter = 0;
        int verse = 0;
        int wordNum = 0;
    };
    // A note that is blank after trimming removes the word's note.
    void saveWordNote(const WordNoteKey& word, const QString& note);
    // Any corpus word record with wordId, corpusId, bookId, chapter, verse and wordNum (VerseWord).
    template <typename Word>
    void saveWordNote(const Word& word, const QString& note)
    {
        saveWordNote(WordNoteKey{static_cast<int64_t>(word.wordId), static_cast<int>(word.corpusId),
                                 static_cast<int>(word.bookId), static_cast<int>(word.chapter),
                                 static_cast<int>(word.verse), static_cast<int>(word.wordNum)},
                     note);
    }

signals:
    // Every move of the revision, with its new value.
    void userScopedRevisionChanged(qint64 revision);

private:
    explicit UserDatabase(std::optional<QString> fixedPath);
    static std::unique_ptr<sql::Database> connect(const QString& path);
    void open();

    class MutationScope {
    public:
        explicit MutationScope(UserDatabase& db);
        ~MutationScope();
        MutationScope(const MutationScope&) = delete;
        MutationScope& operator=(const MutationScope&) = delete;
    private:
        UserDatabase& m_db;
    };
    void bumpRevision();

    std::optional<QString> m_fixedPath;
    std::unique_ptr<sql::Database> m_db;
    int64_t m_revision = 0;
    int m_depth = 0;

public:
    // One user-scoped mutation held across awaits (a coroutine that runs its writes on a worker).
    using UserScopedMutation = MutationScope;
};

} // namespace zyv
