/*
 * Wraps one SQLite connection with prepared statements, rows, a statement cache and transactions,
 * and turns failing result codes into SqliteError. SQL text is compiled by prepare, values are
 * bound from position 1, and next() copies each result into a Row that outlives its statement,
 * while step() and the column getters read in place. A Statement keeps a plain pointer to its
 * Database, so it must not be used after the Database is gone. cached() lends out statements kept
 * per key, and the lease gives them back when it is destroyed. Connections are opened without
 * SQLite's own mutex, so threads must not use one at the same time, interrupt() excepted.
 */
#include "platform/sqlite/database.h"

#include <sqlite3.h>

namespace zyv::sql {

SqliteError::SqliteError(int code, const std::string& message)
    : std::runtime_error(message), m_code(code)
{
}

// ---- Row ----

Row::Row(std::shared_ptr<const std::vector<QString>> names, std::vector<Value> values)
    : m_names(std::move(names)), m_values(std::move(values))
{
}

// A linear search with an exact, case-sensitive match; when two result columns share a name, the
// first one wins.
int Row::indexOf(const QString& column) const
{
    // A default-constructed Row has no name list at all.
    if (!m_names)
        return -1;
    const auto& names = *m_names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == column)
            return static_cast<int>(i);
    }
    return -1;
}

bool Row::has(const QString& column) const { return indexOf(column) >= 0; }

const Value& Row::value(const QString& column) const
{
    // Static, so that the reference returned for a missing column stays valid. A missing column
    // and a stored NULL therefore look alike here; has() tells them apart.
    static const Value null;
    const int i = indexOf(column);
    return i < 0 ? null : m_values[static_cast<size_t>(i)];
}

bool Row::isNull(const QString& column) const { return value(column).isNull(); }

QString Row::text(const QString& column) const { return value(column).toString(); }

// Absent covers both NULL and a missing column, while stored empty text still comes back as a
// value.
std::optional<QString> Row::optText(const QString& column) const
{
    const auto& v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

// NULL and a missing column both read as 0; use optInteger where that differs from a stored 0.
int64_t Row::integer(const QString& column) const { return value(column).toLongLong(); }

std::optional<int64_t> Row::optInteger(const QString& column) const
{
    const auto& v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

double Row::real(const QString& column) const { return value(column).toDouble(); }

QByteArray Row::blob(const QString& column) const { return value(column).toByteArray(); }

// ---- Statement ----

Statement::Statement(Database& db, sqlite3_stmt* stmt) : m_db(&db), m_stmt(stmt) {}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_names(std::move(other.m_names))
{
    // Ownership moves with the pointer; otherwise both destructors would finalize the same
    // statement.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Moving onto itself would otherwise finalize the statement it is about to keep.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_names = std::move(other.m_names);
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

namespace {
// Must run straight after the bind call, because raise reads the message and code from the
// connection's latest error.
void check(Database* db, int rc)
{
    if (rc != SQLITE_OK)
        db->raise(rc);
}
} // namespace

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(m_db, sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bind(int index, int value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, int64_t value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, bool value)
{
    // SQLite has no boolean storage class, so flags are kept as the integers 1 and 0.
    check(m_db, sqlite3_bind_int64(m_stmt, index, value ? 1 : 0));
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is destroyed on return,
    // long before the statement is stepped.
    check(m_db, sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                  SQLITE_TRANSIENT));
    return *this;
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and ranks ahead of building a QString. A null pointer is bound as NULL.
Statement& Statement::bind(int index, const char* value)
{
    return value ? bind(index, QString::fromUtf8(value)) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    check(m_db, sqlite3_bind_blob(m_stmt, index, blob.constData(), static_cast<int>(blob.size()),
                                  SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const Value& value)
{
    if (value.isNull() || !value.isValid())
        return bind(index, nullptr);
    // The type held by the variant picks the storage class, so a number stays a number in the
    // database rather than becoming text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return bind(index, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return bind(index, static_cast<int64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    // Whatever is not listed above, QString included, is bound in its text form.
    default:
        return bind(index, value.toString());
    }
}

// Element 0 goes to placeholder 1, so {a, b} fills positions 1 and 2. More values than
// placeholders makes SQLite report a range error, which is thrown; with fewer, the remaining
// placeholders keep what they had, NULL on a fresh or reset statement.
Statement& Statement::bindAll(const std::vector<Value>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

// Callers should stop at the first empty result: stepping a finished statement again starts it
// over.
std::optional<Row> Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        m_db->raise(rc);
    const int count = sqlite3_column_count(m_stmt);
    // The names are read on the first row and then shared by all rows of this statement, so a
    // further row costs only its values. The shared pointer also keeps them alive for rows that
    // outlast the statement.
    if (!m_names) {
        auto names = std::make_shared<std::vector<QString>>();
        names->reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            names->push_back(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
        m_names = std::move(names);
    }
    // Values are copied out now because the next step or reset invalidates the column memory
    // SQLite hands out.
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back(columnValue(i));
    return Row(m_names, std::move(values));
}

int Statement::exec()
{
    // Rows, if there are any, are read and dropped; the statement has to be stepped to its end to
    // complete.
    while (next()) {
    }
    // SQLite keeps the count of the latest INSERT, UPDATE or DELETE, so after another kind of
    // statement this is still the earlier number.
    return sqlite3_changes(m_db->handle());
}

std::vector<Row> Statement::all()
{
    std::vector<Row> rows;
    while (auto row = next())
        rows.push_back(std::move(*row));
    return rows;
}

void Statement::reset()
{
    // The result of the reset only repeats the error of the last step, which next() or step() has
    // already thrown.
    sqlite3_reset(m_stmt);
    // A reset alone keeps the bound values, and they would leak into the next use if it bound
    // fewer.
    sqlite3_clear_bindings(m_stmt);
}

// Advances the same cursor as next(), so mixing the two on one run splits the rows between them.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        m_db->raise(rc);
    return true;
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }

// Works before the first step, as the names are known once the statement is prepared, so a reader
// can look up its positions once ahead of the loop.
int Statement::columnIndex(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (qstrcmp(sqlite3_column_name(m_stmt, i), utf8.constData()) == 0)
            return i;
    }
    return -1;
}

ColumnType Statement::columnType(int index) const
{
    // Ask for the type before calling a getter that converts, such as columnText on an integer:
    // after a conversion SQLite leaves the reported type undefined.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
    }
}

int64_t Statement::columnInteger(int index) const { return sqlite3_column_int64(m_stmt, index); }

double Statement::columnReal(int index) const { return sqlite3_column_double(m_stmt, index); }

QString Statement::columnText(int index) const
{
    // The text must be fetched before its byte count, since fetching may convert the value and the
    // count then describes the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
}

Value Statement::columnValue(int index) const
{
    // The switch follows the storage class of this one value, not the declared column type, so the
    // same column can yield different types from row to row.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return Value(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT: return Value(columnText(index));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
        return Value(QByteArray(data, sqlite3_column_bytes(m_stmt, index)));
    }
    default: return Value();
    }
}

// ---- CachedStatement ----

CachedStatement::CachedStatement(Statement* stmt, bool* busy, std::unique_ptr<Statement> own)
    : m_stmt(stmt), m_busy(busy), m_own(std::move(own))
{
    // The private statement lives on the heap, so this pointer stays right when the lease is
    // moved.
    if (m_own)
        m_stmt = m_own.get();
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : m_stmt(other.m_stmt), m_busy(other.m_busy), m_own(std::move(other.m_own))
{
    // The emptied lease must do nothing when destroyed, or it would reset the statement and clear
    // the busy flag while the new lease is using them.
    other.m_stmt = nullptr;
    other.m_busy = nullptr;
}

CachedStatement::~CachedStatement()
{
    if (!m_stmt)
        return;
    m_stmt->reset();   // a statement left mid-rows would keep its read open on the connection
    // A lease with its own statement has no flag, so ending a nested use does not free the entry
    // that the outer use still holds.
    if (m_busy)
        *m_busy = false;
}

// ---- Database ----

Database::Database(sqlite3* db, QString path, bool readOnly)
    : m_db(db), m_path(std::move(path)), m_readOnly(readOnly)
{
}

Database::~Database()
{
    // Statements are finalized before the close. Member destructors run only after this body, and
    // sqlite3_close_v2 would keep the connection half alive until the last statement was gone.
    m_cache.clear();
    m_schemaVersionStmt.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Database::raise(int rc) const
{
    // With a connection, both message and code come from its latest error and rc is unused, so no
    // other SQLite call may come between the failure and this one.
    const char* msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw SqliteError(code, msg ? msg : "sqlite error");
}

std::unique_ptr<Database> Database::open(const QString& path, OpenOptions options)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (options.mode) {
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    // With this flag a path starting with "file:" is parsed as a URI, whose parameters can change
    // how the file is opened.
    if (!options.untrusted)
        flags |= SQLITE_OPEN_URI;
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message and code are copied before the
        // handle is closed, and closing a null one does nothing.
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw SqliteError(code, msg + ": " + path.toStdString());
    }
    // Result codes now carry detail above the low byte: a unique violation is 2067, which is 8 *
    // 256 + 19, where 19 is the plain constraint code.
    sqlite3_extended_result_codes(db, 1);
    if (options.untrusted) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    // A locked database is retried for up to 5 seconds before the call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<Database>(new Database(db, path, options.mode == OpenMode::ReadOnly));
}

std::unique_ptr<Database> Database::openInMemory()
{
    return open(QStringLiteral(":memory:"), {OpenMode::ReadWriteCreate, false});
}

Statement Database::prepare(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled; for several, use execScript.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    // Text holding only blanks or comments compiles without error but yields no statement.
    if (!stmt)
        throw SqliteError(SQLITE_MISUSE, "empty statement");
    return Statement(*this, stmt);
}

int Database::schemaVersion()
{
    // Kept outside m_cache because cached() calls this method, and going through cached() here
    // would recurse without end.
    if (!m_schemaVersionStmt)
        m_schemaVersionStmt = std::make_unique<Statement>(prepare(QStringLiteral("PRAGMA schema_version")));
    Statement& stmt = *m_schemaVersionStmt;
    // If step() threw last time, the closing reset below was skipped, so the statement is rewound
    // here as well.
    stmt.reset();
    const int version = stmt.step() ? static_cast<int>(stmt.columnInteger(0)) : 0;
    // Ends the read at once; a statement left on its row would hold a read transaction open.
    stmt.reset();
    return version;
}

CachedStatement Database::cached(const char* key, const std::function<QString()>& sql)
{
    // Creates an empty entry on first use. The key is copied into the map, so the caller's buffer
    // may be temporary, and the entry's address survives later insertions, which the lease's
    // pointer to the flag relies on.
    CacheEntry& entry = m_cache[key];
    // Resetting a lent statement would destroy the outer use's position and bindings, so the entry
    // is left untouched.
    if (entry.busy)
        return CachedStatement(nullptr, nullptr, std::make_unique<Statement>(prepare(sql())));
    const int version = schemaVersion();
    if (!entry.stmt || entry.schemaVersion != version) {
        // If preparing throws, the entry stays empty and not busy, so the next use simply tries
        // again.
        entry.stmt.reset();
        entry.stmt = std::make_unique<Statement>(prepare(sql()));
        entry.schemaVersion = version;
    } else {
        entry.stmt->reset();
    }
    // Set only after everything that can throw in preparing the entry, since no lease would exist
    // yet to clear it.
    entry.busy = true;
    return CachedStatement(entry.stmt.get(), &entry.busy, nullptr);
}

void Database::execScript(const QString& sql)
{
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Statements run in order and stop at the first error; outside a transaction, those already
    // done stay in effect.
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // SQLite allocated err, so it is copied first and then released with sqlite3_free.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(m_db), msg);
    }
}

int Database::exec(const QString& sql, const std::vector<Value>& params)
{
    auto stmt = prepare(sql);
    stmt.bindAll(params);
    return stmt.exec();
}

std::vector<Row> Database::query(const QString& sql, const std::vector<Value>& params)
{
    auto stmt = prepare(sql);
    stmt.bindAll(params);
    return stmt.all();
}

std::optional<Row> Database::queryOne(const QString& sql, const std::vector<Value>& params)
{
    // Only the first row is stepped; the rest is abandoned when the statement is finalized on
    // return.
    auto stmt = prepare(sql);
    stmt.bindAll(params);
    return stmt.next();
}

namespace {

// The prefix sets these keys apart from the constant keys given to cached(). Entries stay until
// the connection closes, so texts should be few and fixed, with changing values bound as
// parameters.
QByteArray cacheKeyForText(const QString& sql) { return "text:" + sql.toUtf8(); }

} // namespace

int Database::cachedExec(const QString& sql, const std::vector<Value>& params)
{
    auto stmt = cached(cacheKeyForText(sql).constData(), [&sql] { return sql; });
    stmt->bindAll(params);
    return stmt->exec();
}

std::optional<Row> Database::cachedQueryOne(const QString& sql, const std::vector<Value>& params)
{
    auto stmt = cached(cacheKeyForText(sql).constData(), [&sql] { return sql; });
    stmt->bindAll(params);
    // The Row holds copies, so it stays valid after the lease resets the statement on return.
    return stmt->next();
}

// Autocommit is off exactly while a transaction is open.
bool Database::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void Database::transaction(const std::function<void()>& fn, std::optional<TxKind> kind)
{
    // Nested calls join the outer transaction through a savepoint.
    if (inTransaction()) {
        // The kind is ignored here, since the outer BEGIN already settled it. One name serves
        // every depth, because SQLite resolves it to the most recent savepoint.
        execScript(QStringLiteral("SAVEPOINT zyv_nested"));
        try {
            fn();
        } catch (...) {
            // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE removes
            // it. The outer transaction goes on if its function catches the exception.
            execScript(QStringLiteral("ROLLBACK TO zyv_nested; RELEASE zyv_nested"));
            throw;
        }
        execScript(QStringLiteral("RELEASE zyv_nested"));
        return;
    }
    switch (kind.value_or(m_defaultKind)) {
    case TxKind::Deferred:
        execScript(QStringLiteral("BEGIN"));
        break;
    case TxKind::Immediate:
        execScript(QStringLiteral("BEGIN IMMEDIATE"));
        break;
    case TxKind::Exclusive:
        execScript(QStringLiteral("BEGIN EXCLUSIVE"));
        break;
    }
    try {
        fn();
        // Inside the try, so that a failed commit is rolled back too.
        execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        // Some errors make SQLite roll back by itself, and then there is nothing left to undo. The
        // raw call ignores its result so that the original exception is the one that reaches the
        // caller.
        if (inTransaction())
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int Database::userVersion()
{
    auto row = queryOne(QStringLiteral("PRAGMA user_version"));
    return row ? static_cast<int>(row->at(0).toLongLong()) : 0;
}

void Database::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is an integer formatted here, never text.
    execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

std::vector<QString> Database::tableColumns(const QString& table)
{
    std::vector<QString> out;
    auto stmt = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    stmt.bind(1, table);
    while (auto row = stmt.next())
        out.push_back(row->at(0).toString());
    return out;
}

QStringList Database::tableNames()
{
    QStringList out;
    // SQLite's internal tables are listed too if present, and the order is by bytes, with upper
    // case before lower case.
    auto stmt = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
    while (auto row = stmt.next())
        out << row->at(0).toString();
    return out;
}

bool Database::hasTable(const QString& table)
{
    // Asked before many reads: the statement is kept rather than parsed again each time.
    auto row = cachedQueryOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?"),
                              {table});
    return row.has_value();
}

int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

// The interrupted statement fails with SQLITE_INTERRUPT, which its caller sees as a SqliteError.
void Database::interrupt() { sqlite3_interrupt(m_db); }

QString placeholders(qsizetype count)
{
    QString out;
    // Needs 2 * count - 1 characters, so 3 marks take 5. A count of 0 gives an empty string, and
    // SQLite accepts the resulting IN ().
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QLatin1Char('?');
    }
    return out;
}

QString quoteIdentifier(const QString& name)
{
    QString out = name;
    // A quote inside the name would end the identifier early: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void initializeSqlite()
{
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw SqliteError(rc, sqlite3_errstr(rc));
    // An in-memory open proves the library is usable before any screen needs it.
    auto db = Database::openInMemory();
    db->execScript(QStringLiteral("SELECT 1"));
}

} // namespace zyv::sql
