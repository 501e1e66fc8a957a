/*
 * Implements the DAO helpers. Each RowDecoder getter takes the next column and checks its SQLite
 * storage class before reading, and the first mismatch is kept as a failure string that fetchRows
 * inspects after decoding. The SQL builders join column lists into SELECT, INSERT and upsert text,
 * and nowMs reads the clock singleton.
 */
#include "core/database/dao_support.h"

#include "core/utils/clock.h"
#include "log/app_log.h"

#include <sqlite3.h>

#include <algorithm>

namespace quorvel::dao {
namespace {

// Used only for failure messages; any code not listed is reported as NULL.
const char* storageClassName(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "INTEGER";
    case SQLITE_FLOAT:
        return "REAL";
    case SQLITE_TEXT:
        return "TEXT";
    case SQLITE_BLOB:
        return "BLOB";
    default:
        return "NULL";
    }
}

// The separator goes only between items, and an empty list gives an empty string.
std::string joined(std::initializer_list<const char*> items, const char* separator)
{
    std::string out;
    for (const char* item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

} // namespace

bool RowDecoder::accept(int column, bool nullable, std::initializer_list<int> types, const char* expected)
{
    // Once a row has failed, later getters return defaults and leave the first failure message
    // unchanged.
    if (failed())
        return false;
    const int type = m_statement.columnType(column);
    // NULL in a nullable column is not a failure and makes the optional getters return nullopt.
    // NULL in a required column falls through to the mismatch below, because SQLITE_NULL is never
    // in types.
    if (type == SQLITE_NULL && nullable)
        return false;
    if (std::find(types.begin(), types.end(), type) != types.end())
        return true;
    // For example, text in sort_order gives "column sort_order holds TEXT, expected INTEGER".
    m_failure = QStringLiteral("column %1 holds %2, expected %3")
                    .arg(m_statement.columnName(column), QLatin1String(storageClassName(type)),
                         QLatin1String(expected));
    return false;
}

qint64 RowDecoder::integer()
{
    const int column = next();
    // The 0 on failure is only a placeholder; fetchRows discards the whole record.
    return accept(column, false, {SQLITE_INTEGER}, "INTEGER") ? m_statement.columnInt64(column) : 0;
}

std::optional<qint64> RowDecoder::optionalInteger()
{
    const int column = next();
    if (accept(column, true, {SQLITE_INTEGER}, "INTEGER"))
        return m_statement.columnInt64(column);
    return std::nullopt;
}

double RowDecoder::real()
{
    const int column = next();
    // INTEGER values are also accepted and widened by columnDouble, so a stored 1 reads as 1.0.
    return accept(column, false, {SQLITE_FLOAT, SQLITE_INTEGER}, "REAL") ? m_statement.columnDouble(column) : 0.0;
}

std::optional<double> RowDecoder::optionalReal()
{
    const int column = next();
    if (accept(column, true, {SQLITE_FLOAT, SQLITE_INTEGER}, "REAL"))
        return m_statement.columnDouble(column);
    return std::nullopt;
}

QString RowDecoder::text()
{
    const int column = next();
    return accept(column, false, {SQLITE_TEXT}, "TEXT") ? m_statement.columnText(column) : QString();
}

std::optional<QString> RowDecoder::optionalText()
{
    const int column = next();
    if (accept(column, true, {SQLITE_TEXT}, "TEXT"))
        return m_statement.columnText(column);
    return std::nullopt;
}

bool RowDecoder::boolean()
{
    const int column = next();
    // Short-circuits so nothing is read on failure. Any nonzero integer counts as true, e.g. 2
    // gives true; where a column has a CHECK, only 0 and 1 can be stored.
    return accept(column, false, {SQLITE_INTEGER}, "INTEGER 0/1") && m_statement.columnInt64(column) != 0;
}

void logSkippedRow(const char* table, qint64 rowId, const QString& reason)
{
    // rowId comes from column 0, which every selectSql query carries.
    AppLog::print(QStringLiteral("[Database] Skipped an undecodable row of %1 (rowid %2): %3")
                      .arg(QLatin1String(table))
                      .arg(rowId)
                      .arg(reason));
}

std::string selectSql(const char* table, std::initializer_list<const char*> columns, const char* tail)
{
    // For example, selectSql("areas", {"id", "name"}, "ORDER BY sort_order ASC;") gives "SELECT
    // rowid, id, name FROM areas ORDER BY sort_order ASC;".
    return "SELECT rowid, " + joined(columns, ", ") + " FROM " + table + " " + tail;
}

std::string insertSql(const char* table, std::initializer_list<const char*> columns)
{
    std::string placeholders;
    // One placeholder per column, so three columns give "?, ?, ?". There is no semicolon, which
    // lets upsertSql append its clause.
    for (size_t i = 0; i < columns.size(); ++i)
        placeholders += i == 0 ? "?" : ", ?";
    return std::string("INSERT INTO ") + table + " (" + joined(columns, ", ") + ") VALUES (" + placeholders + ")";
}

std::string upsertSql(const char* table, std::initializer_list<const char*> columns,
                      std::initializer_list<const char*> key)
{
    std::string sql = insertSql(table, columns) + " ON CONFLICT (" + joined(key, ", ") + ") DO UPDATE SET ";
    bool first = true;
    for (const char* column : columns) {
        // Key columns are skipped by exact string comparison. Columns id, name and sort_order with
        // key id give "... ON CONFLICT (id) DO UPDATE SET name = excluded.name, sort_order =
        // excluded.sort_order;".
        if (std::find_if(key.begin(), key.end(), [column](const char* k) { return std::string_view(k) == column; }) !=
            key.end())
            continue;
        if (!first)
            sql += ", ";
        sql += std::string(column) + " = excluded." + column;
        first = false;
    }
    return sql + ";";
}

qint64 nowMs()
{
    // Goes through Clock::instance() rather than reading the system time directly.
    return Clock::instance().now().toMSecsSinceEpoch();
}

} // namespace quorvel::dao
