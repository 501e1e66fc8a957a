/*
 * Helpers the database tests share: a separate raw SQLite connection, one stored value rendered
 * through SQLite's quote(), and whole-file byte reads and writes for comparing or forging database
 * files.
 */
#include "database_test_support.h"

#include <QFile>

namespace quorvel::test {

std::unique_ptr<SqliteConnection> rawConnection(const QString& path)
{
    return SqliteConnection::open(path, true);
}

QString quoteOf(SqliteConnection& connection, const QString& table, const QString& column, qint64 rowId)
{
    // Test-only: table and column names come from the test's own tables.
    const std::string sql = ("SELECT quote(\"" + column + "\") FROM \"" + table + "\" WHERE rowid = ?;").toStdString();
    SqliteStatement statement = connection.prepare(sql.c_str());
    statement.bind(1, rowId);
    // A missing row yields the text "<no row>" instead of throwing, so a failed comparison still
    // prints something readable.
    return statement.step() ? statement.columnText(0) : QStringLiteral("<no row>");
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace quorvel::test
