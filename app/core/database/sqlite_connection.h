#pragma once

#include "core/database/database_errors.h"

#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel {

class SqliteConnection;

// One prepared statement. Values are always bound, never spliced into SQL
// text. Statements prepared through the connection are cached by their SQL
// text; the destructor resets the statement and hands it back to the cache.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds `value` to the 1-based parameter `index`. Accepts integers,
    // bool (stored 0/1), floating point, QString, std::nullopt and
    // std::optional of those (empty binds NULL).
    template <typename T>
    SqliteStatement& bind(int index, const T& value);

    // Binds the arguments to parameters 1..n in order.
    template <typename... Args>
    SqliteStatement& bindAll(const Args&... args)
    {
        int index = 1;
        (bind(index++, args), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows, then resets it for reuse.
    void execute();
    // Makes the statement ready to run again; bindings are cleared.
    void reset();

    int columnCount() const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QString columnName(int column) const;

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement, bool* inUseFlag);

    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void release() noexcept;

    SqliteConnection* m_connection;
    sqlite3_stmt* m_statement;
    bool* m_inUse; // the cache slot's flag; null for an uncached statement
};

// Owns one sqlite3 handle.
class SqliteConnection {
public:
    // Opens (or creates, with `create`) the file. Throws DatabaseError.
    static std::unique_ptr<SqliteConnection> open(const QString& path, bool create, bool readOnly = false);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Prepares (or takes from the cache) a statement for `sql`, which must
    // be fixed text; values go through bind().
    SqliteStatement prepare(const char* sql);
    // Runs fixed SQL text without values (DDL, pragmas, transaction control).
    void exec(const char* sql);
    void exec(const std::string& sql) { exec(sql.c_str()); }

    int userVersion();
    void setUserVersion(int version);
    // True outside an explicit transaction.
    bool autocommit() const;

    sqlite3* handle() const { return m_db; }

    [[noreturn]] void throwLastError(int resultCode) const;

private:
    explicit SqliteConnection(sqlite3* db);

    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    sqlite3* m_db;
    // Keyed by the SQL text; node-based, so the inUse flags stay put.
    std::unordered_map<std::string, CachedStatement> m_cache;
};

// One transaction: BEGIN IMMEDIATE at the outermost level (so a writer
// never deadlocks upgrading a read lock), a savepoint when nested. Rolls back
// unless commit() was reached, so an exception leaves nothing half-written.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& m_connection;
    bool m_nested;
    bool m_done = false;
};

template <typename T>
SqliteStatement& SqliteStatement::bind(int index, const T& value)
{
    if constexpr (std::is_same_v<T, std::nullopt_t>) {
        bindNull(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        bindInt64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        bindInt64(index, static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        bindDouble(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, QString>) {
        bindText(index, value);
    } else if constexpr (requires { value.has_value(); *value; }) {
        if (value.has_value())
            bind(index, *value);
        else
            bindNull(index);
    } else {
        static_assert(sizeof(T) == 0, "unsupported bind type");
    }
    return *this;
}

} // namespace quorvel
