#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace quorvel {

// The failures a user can tell apart and act on. Each is shown as one
// sentence of the message tables in the user's language; the raw reason
// (SQLite's English, a server's body, an errno text) goes to the log only.
enum class FailureKind {
    storageFull,
    storageReadOnly,
    storageLocked,
    storageFailed,
    other,
};

// A file in the data or cache folder that could not be written. `what()`
// is the raw reason, for the log.
class StorageWriteError : public std::runtime_error {
public:
    StorageWriteError(FailureKind kind, const QString& reason)
        : std::runtime_error(reason.toStdString()), m_kind(kind)
    {
    }
    FailureKind kind() const { return m_kind; }

private:
    FailureKind m_kind;
};

namespace UserFailure {

// SQLite's refusals by their result codes, StorageWriteError by its kind;
// anything else is `other`.
FailureKind classify(const std::exception_ptr& error);
// Why a write into `folder` was just refused, read from the folder itself:
// no room left, not writable, else a failure of the storage.
FailureKind storageKindOf(const QString& folder);
// The sentence the user reads.
QString sentence(FailureKind kind);
QString sentence(const std::exception_ptr& error);

} // namespace UserFailure

} // namespace quorvel
