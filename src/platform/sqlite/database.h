#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zyv::sql {

// Every failure of the engine. `code` is SQLite's extended result code.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message);
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }
private:
    int m_code;
};

// One value of a row: NULL, integer, real, text or blob.
using Value = QVariant;

// A row read from a statement, columns by name and by position.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const std::vector<QString>> names, std::vector<Value> values);

    bool has(const QString& column) const;
    int indexOf(const QString& column) const;
    const Value& value(const QString& column) const;   // a null QVariant when absent
    const Value& at(int index) const { return m_values.at(static_cast<size_t>(index)); }
    bool isNull(const QString& column) const;

    QString text(const QString& column) const;
    std::optional<QString> optText(const QString& column) const;
    int64_t integer(const QString& column) const;
    std::optional<int64_t> optInteger(const QString& column) const;
    double real(const QString& column) const;
    QByteArray blob(const QString& column) const;

    int size() const { return static_cast<int>(m_values.size()); }
    const std::vector<QString>& columns() const { return *m_names; }

private:
    std::shared_ptr<const std::vector<QString>> m_names;
    std::vector<Value> m_values;
};

class Database;

// The kind of one value of the current row, as the engine stores it.
enum class ColumnType { null, integer, real, text, blob };

// A prepared statement. Values are bound by position (1-based) with `?` placeholders only.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, int value);
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, bool value);
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* value);
    Statement& bind(int index, const QByteArray& blob);
    Statement& bind(int index, const Value& value);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    Statement& bindAll(const std::vector<Value>& values);

    // Steps once: the next row, or none when the statement is done.
    std::optional<Row> next();
    // Runs a statement that returns no rows; gives the number of rows changed.
    int exec();
    std::vector<Row> all();
    void reset();

    // Reading in place, for readers of many rows that know their columns: `step` advances (false
    // when done) and the column getters read the current row by position, without a Row.
    bool step();
    int columnCount() const;
    QString columnName(int index) const;
    // The position of the first result column called `name`, or -1.
    int columnIndex(const QString& name) const;
    ColumnType columnType(int index) const;
    int64_t columnInteger(int index) const;
    double columnReal(int index) const;
    QString columnText(int index) const;
    // The value as a Row holds it.
    Value columnValue(int index) const;

private:
    friend class Database;
    Statement(Database& db, sqlite3_stmt* stmt);
    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<const std::vector<QString>> m_names;
};

// A statement of the connection's cache, lent for one use: it is reset (its read ended) when
// the lease goes.
class CachedStatement {
public:
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement();

    Statement& operator*() { return *m_stmt; }
    Statement* operator->() { return m_stmt; }

private:
    friend class Database;
    CachedStatement(Statement* stmt, bool* busy, std::unique_ptr<Statement> own);
    Statement* m_stmt = nullptr;
    bool* m_busy = nullptr;               // the cache entry's flag; null for a statement of its own
    std::unique_ptr<Statement> m_own;     // a nested use of a busy entry prepares its own
};

enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };

struct OpenOptions {
    OpenMode mode = OpenMode::ReadWriteCreate;
    // Files that come from outside (downloads) are opened without URI names and defensively.
    bool untrusted = false;
};

class Database {
public:
    static std::unique_ptr<Database> open(const QString& path, OpenOptions options = {});
    static std::unique_ptr<Database> openInMemory();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(const QString& sql);
    // The statement kept under `key` (a constant of the caller), prepared from `sql()` on first use
    // and again after the schema changed (the text may depend on the schema), bindings cleared.
    // A use while the same key is already lent out gets a statement of its own.
    CachedStatement cached(const char* key, const std::function<QString()>& sql);
    // Runs one or more statements without parameters (schema text written in the code).
    void execScript(const QString& sql);
    // Prepares, binds and runs one statement.
    int exec(const QString& sql, const std::vector<Value>& params = {});
    std::vector<Row> query(const QString& sql, const std::vector<Value>& params = {});
    std::optional<Row> queryOne(const QString& sql, const std::vector<Value>& params = {});
    // As exec and queryOne, on a statement kept on the connection under its own text: for the few
    // texts that a hot path runs again and again (each prepare parses the text anew).
    int cachedExec(const QString& sql, const std::vector<Value>& params = {});
    std::optional<Row> cachedQueryOne(const QString& sql, const std::vector<Value>& params = {});

    // Runs fn inside BEGIN (or BEGIN IMMEDIATE/EXCLUSIVE); any exception rolls back and is rethrown.
    // Without a kind the connection's default is used (deferred unless set).
    enum class TxKind { Deferred, Immediate, Exclusive };
    void transaction(const std::function<void()>& fn, std::optional<TxKind> kind = std::nullopt);
    // A file that several connections write takes the write lock at BEGIN (immediate): a deferred
    // transaction that read first cannot wait for another connection's commit, it fails at once.
    void setDefaultTransactionKind(TxKind kind) { m_defaultKind = kind; }
    bool inTransaction() const;

    int userVersion();
    void setUserVersion(int version);
    std::vector<QString> tableColumns(const QString& table);
    // The names of the tables and views, sorted; `hasTable` asks for one of them.
    QStringList tableNames();
    bool hasTable(const QString& table);
    int64_t lastInsertRowId() const;
    int changes() const;

    // Stops the statement running on this connection (safe from another thread).
    void interrupt();
    QString path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    sqlite3* handle() const { return m_db; }

    [[noreturn]] void raise(int rc) const;

private:
    Database(sqlite3* db, QString path, bool readOnly);
    int schemaVersion();

    struct CacheEntry {
        std::unique_ptr<Statement> stmt;
        int schemaVersion = 0;
        bool busy = false;
    };
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, CacheEntry> m_cache;
    std::unique_ptr<Statement> m_schemaVersionStmt;
    QString m_path;
    bool m_readOnly = false;
    TxKind m_defaultKind = TxKind::Deferred;
};

// Quotes an identifier for SQL ("name" with inner quotes doubled). Only for names the code
// itself holds (fixed lists, or column names read from the schema), never for user text.
QString quoteIdentifier(const QString& name);

// "?,?,?": the marks of a list of `count` bound values, as in `column IN (...)`.
QString placeholders(qsizetype count);

// Loads the engine once: fails loudly at start-up rather than at the first query.
void initializeSqlite();

} // namespace zyv::sql
