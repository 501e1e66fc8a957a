#pragma once

#include "core/database/app_database.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quorvel::test {

// A separate raw connection to a database file, for building fixtures and
// inspecting what the app wrote.
std::unique_ptr<SqliteConnection> rawConnection(const QString& path);

// quote() of one value as SQLite renders it, for comparing stored values
// whatever their storage class.
QString quoteOf(SqliteConnection& connection, const QString& table, const QString& column, qint64 rowId);

QByteArray fileBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace quorvel::test
