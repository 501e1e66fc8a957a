#pragma once

#include "core/database/database_records.h"
#include "core/database/sqlite_connection.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Helpers shared by the DAOs; not for use outside this folder.
namespace quorvel::dao {

// Reads the columns of one result row in order, checking each value's
// storage class. A mismatch (text in an integer column, NULL in a required
// one) marks the row as undecodable instead of yielding a made-up value.
class RowDecoder {
public:
    // Column 0 is the row id; fields start at column 1.
    explicit RowDecoder(const SqliteStatement& statement) : m_statement(statement) {}

    qint64 integer();
    std::optional<qint64> optionalInteger();
    double real();
    std::optional<double> optionalReal();
    QString text();
    std::optional<QString> optionalText();
    bool boolean();

    bool failed() const { return !m_failure.isEmpty(); }
    const QString& failure() const { return m_failure; }

private:
    int next() { return m_column++; }
    bool accept(int column, bool nullable, std::initializer_list<int> types, const char* expected);

    const SqliteStatement& m_statement;
    int m_column = 1;
    QString m_failure;
};

// Writes the log line for a row that fetchRows skips.
void logSkippedRow(const char* table, qint64 rowId, const QString& reason);

// Steps through `statement` (whose first column is the row id) and decodes
// every row; an undecodable row is logged and skipped so one bad row never
// hides the rest.
template <typename Record, typename Decode>
std::vector<Record> fetchRows(SqliteStatement& statement, const char* table, Decode decode)
{
    std::vector<Record> rows;
    while (statement.step()) {
        RowDecoder row(statement);
        Record record = decode(row);
        if (row.failed()) {
            logSkippedRow(table, statement.columnInt64(0), row.failure());
            continue;
        }
        rows.push_back(std::move(record));
    }
    return rows;
}

// "SELECT rowid, c1, c2, ... FROM table" followed by `tail`.
std::string selectSql(const char* table, std::initializer_list<const char*> columns, const char* tail);

// INSERT of every column, updating the existing row in place on a key
// conflict (never delete and re-insert, so rows that reference it stay valid).
std::string upsertSql(const char* table, std::initializer_list<const char*> columns,
                      std::initializer_list<const char*> key);

// INSERT of the given columns.
std::string insertSql(const char* table, std::initializer_list<const char*> columns);

// The current wall-clock time in ms since the epoch, from the clock seam.
qint64 nowMs();

// The devices query shared by the device and area DAOs: `tail` holds the
// WHERE clause.
std::string deviceSelectSql(const char* tail);
DeviceRecord decodeDevice(RowDecoder& row);

// Orders lights by sort_order, then id. Done here rather than in SQL: an ORDER
// BY makes SQLite copy every whole row through a sorter, so one huge stored
// name would cost seconds at every start.
void sortDevices(std::vector<DeviceRecord>& devices);

} // namespace quorvel::dao
