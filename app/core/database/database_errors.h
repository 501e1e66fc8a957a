#pragma once

#include <QString>

#include <cerrno>
#include <sqlite3.h>
#include <stdexcept>

namespace quorvel {

// A failure reported by SQLite (constraint, I/O, corrupt file, ...). The text
// is SQLite's own message, so callers and logs see the real cause.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString& message, int code, int extendedCode, int systemErrno = 0)
        : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode),
          m_systemErrno(systemErrno) {}

    // The primary result code (SQLITE_CONSTRAINT, SQLITE_NOTADB, ...).
    int code() const { return m_code; }
    // The extended result code (SQLITE_CONSTRAINT_FOREIGNKEY, ...).
    int extendedCode() const { return m_extendedCode; }
    // The operating system's error behind an I/O error, 0 when none is known.
    int systemErrno() const { return m_systemErrno; }
    // No room was left: SQLite said so, or its I/O error came from a full disk.
    bool diskFull() const
    {
        return m_code == SQLITE_FULL
            || (m_code == SQLITE_IOERR && (m_systemErrno == ENOSPC || m_systemErrno == EDQUOT));
    }

private:
    int m_code;
    int m_extendedCode;
    int m_systemErrno;
};

// The database file cannot be used at all: not a database, corrupt, or made
// by a newer release. The file is left exactly as it was found.
class DatabaseOpenError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// An object used in the wrong state, e.g. the database before bootstrap.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// A rejected argument. `what()` is the bare message; `name()` is the
// argument's name and `invalidValue()` a short description of the value.
class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError(QString invalidValue, QString name, const QString& message)
        : std::invalid_argument(message.toStdString()),
          m_invalidValue(std::move(invalidValue)),
          m_name(std::move(name)) {}

    QString message() const { return QString::fromStdString(what()); }
    const QString& name() const { return m_name; }
    const QString& invalidValue() const { return m_invalidValue; }

private:
    QString m_invalidValue;
    QString m_name;
};

} // namespace quorvel
