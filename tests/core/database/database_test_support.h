#pragma once

#include "core/database/app_database.h"
#include "core/utils/app_log.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

namespace quorvel::test {

// Collects log lines while alive, with the console quiet.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& fragment) const;

private:
    QStringList m_lines;
    int m_handle;
};

// A separate raw connection to a database file, for building fixtures and
// inspecting what the app wrote.
std::unique_ptr<SqliteConnection> rawConnection(const QString& path);

// quote() of one value as SQLite renders it, for comparing stored values
// whatever their storage class.
QString quoteOf(SqliteConnection& connection, const QString& table, const QString& column, qint64 rowId);

QByteArray fileBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace quorvel::test
