/*
 * Wraps the SQLite C API. A connection owns one handle and a cache of prepared statements keyed by
 * SQL text; statements bind values and step rows; transactions scope BEGIN/COMMIT or a savepoint.
 * A statement taken from the cache sets its slot's inUse flag and clears it when destroyed, so
 * preparing the same text while the first is alive gives a separate, uncached statement that is
 * finalized instead. Every failing call throws a DatabaseError carrying the handle's message and
 * its primary, extended and system error codes. Statements and transactions both hold a reference
 * back to the connection.
 */
#include "core/database/sqlite_connection.h"

#include "core/utils/private_files.h"

#include <QByteArray>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace quorvel {
namespace {

// How long a statement waits for another connection's lock (another
// instance of the app, a backup tool) before failing with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// SQLite's message; an I/O error that a full disk caused says so first, as
// SQLite's own "disk I/O error" reads like a failing disk.
QString errorMessage(sqlite3* db, int resultCode)
{
    // Masking with 0xff keeps the primary code, so any extended I/O code such as
    // SQLITE_IOERR_WRITE counts. ENOSPC and EDQUOT are the errno values for a full disk and an
    // exceeded quota.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int system = sqlite3_system_errno(db);
    if ((resultCode & 0xff) != SQLITE_IOERR || (system != ENOSPC && system != EDQUOT))
        return message;
    return QStringLiteral("the disk is full (%1: %2)").arg(message, QString::fromLocal8Bit(std::strerror(system)));
}

} // namespace

// ---------------------------------------------------------------------------
// SqliteStatement

SqliteStatement::SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement, bool* inUseFlag)
    : m_connection(connection), m_statement(statement), m_inUse(inUseFlag)
{
}

// Nulling the source's statement makes its destructor do nothing, so the statement is reset or
// finalized exactly once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection), m_statement(other.m_statement), m_inUse(other.m_inUse)
{
    other.m_statement = nullptr;
    other.m_inUse = nullptr;
}

SqliteStatement::~SqliteStatement()
{
    release();
}

// A cached statement is reset, unbound and its slot marked free for the next prepare(); an
// uncached one is finalized. Clearing the members makes a second call a no-op.
void SqliteStatement::release() noexcept
{
    if (!m_statement)
        return;
    if (m_inUse) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *m_inUse = false;
    } else {
        sqlite3_finalize(m_statement);
    }
    m_statement = nullptr;
    m_inUse = nullptr;
}

void SqliteStatement::bindNull(int index)
{
    // Each bind helper turns a failing result (an index out of range, a statement still running)
    // into a DatabaseError through the connection.
    const int rc = sqlite3_bind_null(m_statement, index);
    if (rc != SQLITE_OK)
        m_connection->throwLastError(rc);
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_connection->throwLastError(rc);
}

void SqliteStatement::bindDouble(int index, double value)
{
    const int rc = sqlite3_bind_double(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_connection->throwLastError(rc);
}

void SqliteStatement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` is destroyed
    // when this method returns.
    const int rc = sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_connection->throwLastError(rc);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code (BUSY after the timeout, a constraint, I/O) throws. throwLastError never
    // returns, so no value is needed here.
    m_connection->throwLastError(rc);
}

void SqliteStatement::execute()
{
    // Drains any rows the statement yields, then resets it so a cached statement is ready for its
    // next user. If step() throws, the reset happens later in release().
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int bytes = sqlite3_column_bytes(m_statement, column);
    // A NULL column gives a null pointer and so a null QString, which stays distinct from an empty
    // one.
    return text ? QString::fromUtf8(text, bytes) : QString();
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

// ---------------------------------------------------------------------------
// SqliteConnection

SqliteConnection::SqliteConnection(sqlite3* db) : m_db(db) {}

SqliteConnection::~SqliteConnection()
{
    // Cached statements are finalized before the handle is closed; otherwise sqlite3_close_v2
    // keeps the connection alive until they are.
    for (auto& [sql, cached] : m_cache)
        sqlite3_finalize(cached.statement);
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, bool create, bool readOnly)
{
    sqlite3* db = nullptr;
    // Read-only never gets CREATE, so opening a missing file read-only fails.
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // No URI parsing: a path is only ever a file name.
    flags |= SQLITE_OPEN_EXRESCODE;
    // On failure SQLite may still return a handle that holds the error details and must be closed.
    // Without a handle, only the code's generic text is available.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? errorMessage(db, rc) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        const int system = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close_v2(db);
        throw DatabaseError(message, rc & 0xff, extended, system);
    }
    // Later errors then carry extended codes, which throwLastError reports next to the primary
    // one.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!readOnly) {
        // SQLite creates the file with the umask's mode and gives its journal,
        // WAL and shared-memory files the file's own mode: the user's alone.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            PrivateFiles::restrictFile(path + QLatin1String(suffix));
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

void SqliteConnection::throwLastError(int resultCode) const
{
    throw DatabaseError(errorMessage(m_db, resultCode), resultCode & 0xff, sqlite3_extended_errcode(m_db),
                        sqlite3_system_errno(m_db));
}

SqliteStatement SqliteConnection::prepare(const char* sql)
{
    // try_emplace inserts an empty slot for a new text and leaves an existing slot untouched.
    auto [it, inserted] = m_cache.try_emplace(sql);
    CachedStatement& slot = it->second;
    if (!slot.inUse && slot.statement) {
        slot.inUse = true;
        return SqliteStatement(this, slot.statement, &slot.inUse);
    }
    // A new text, or the cached one is busy (a statement run while another
    // of the same text is still stepping): prepare a fresh one.
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of a text is kept in the cache, so only that one is prepared as
    // persistent. An overflow statement lives only as long as its SqliteStatement.
    const unsigned flags = slot.statement ? 0 : SQLITE_PREPARE_PERSISTENT;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, flags, &statement, nullptr);
    if (rc != SQLITE_OK) {
        // A failing first prepare removes the empty slot it inserted, so a text that fails leaves
        // no cache entry.
        if (inserted)
            m_cache.erase(it);
        throwLastError(rc);
    }
    if (!slot.statement) {
        slot.statement = statement;
        slot.inUse = true;
        return SqliteStatement(this, statement, &slot.inUse);
    }
    // Passing a null flag marks the statement as uncached, so release() finalizes it.
    return SqliteStatement(this, statement, nullptr);
}

void SqliteConnection::exec(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwLastError(rc);
}

int SqliteConnection::userVersion()
{
    SqliteStatement statement = prepare("PRAGMA user_version;");
    return statement.step() ? int(statement.columnInt64(0)) : 0;
}

void SqliteConnection::setUserVersion(int version)
{
    // A pragma takes no bound values; the version is our own integer.
    exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

bool SqliteConnection::autocommit() const
{
    return sqlite3_get_autocommit(m_db) != 0;
}

// ---------------------------------------------------------------------------
// SqliteTransaction

SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : m_connection(connection), m_nested(!connection.autocommit())
{
    // Autocommit being off means a transaction is already open on this connection. A savepoint
    // then nests inside it, because SQLite rejects a second BEGIN.
    m_connection.exec(m_nested ? "SAVEPOINT quorvel_nested;" : "BEGIN IMMEDIATE;");
}

SqliteTransaction::~SqliteTransaction()
{
    // After commit() there is nothing to undo.
    if (m_done)
        return;
    // Some errors (I/O, full disk) already rolled SQLite back; then there
    // is nothing left to undo.
    if (m_nested) {
        // ROLLBACK TO undoes the savepoint's changes but keeps the savepoint open, so RELEASE is
        // needed to drop it; the outer transaction continues. Results are ignored because a
        // destructor must not throw.
        sqlite3_exec(m_connection.handle(), "ROLLBACK TO quorvel_nested; RELEASE quorvel_nested;", nullptr, nullptr,
                     nullptr);
    } else if (!m_connection.autocommit()) {
        // Autocommit already being back on means SQLite ended the transaction itself, and a
        // ROLLBACK would only fail.
        sqlite3_exec(m_connection.handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::commit()
{
    // m_done is set only after exec succeeds, so a failing COMMIT or RELEASE still rolls back in
    // the destructor.
    m_connection.exec(m_nested ? "RELEASE quorvel_nested;" : "COMMIT;");
    m_done = true;
}

} // namespace quorvel
