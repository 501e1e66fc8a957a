/*
 * Turns a failure into one of the kinds a user can act on, and a kind into the localized sentence
 * shown for it. classify rethrows a captured exception to learn its type: database errors map by
 * their disk-full flag or SQLite result code, storage write errors by the kind they carry.
 * storageKindOf inspects a folder after a write into it was refused, and sentence maps each kind
 * to a message key with other as the fallback.
 */
#include "core/services/user_failure.h"

#include "core/database/database_errors.h"
#include "l10n/translator.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <sqlite3.h>

namespace quorvel::UserFailure {

namespace {

// Below this much free space a refused write counts as a full disk: a
// filesystem keeps a little back, and one thumbnail is about this size.
constexpr qint64 kNearlyFullBytes = 256 * 1024;

// Only primary result codes are listed, so an extended code such as SQLITE_IOERR_WRITE reaches the
// default case.
FailureKind kindOfSqliteCode(int code)
{
    switch (code) {
    case SQLITE_FULL:
        return FailureKind::storageFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return FailureKind::storageReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::storageLocked;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::storageFailed;
    default:
        return FailureKind::other;
    }
}

} // namespace

FailureKind classify(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so having no exception counts as other.
    if (!error)
        return FailureKind::other;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& refused) {
        // The disk-full flag takes precedence over the result code.
        return refused.diskFull() ? FailureKind::storageFull : kindOfSqliteCode(refused.code());
    } catch (const StorageWriteError& refused) {
        return refused.kind();
    } catch (...) {
        return FailureKind::other;
    }
}

FailureKind storageKindOf(const QString& folder)
{
    const QStorageInfo storage(folder);
    // Free space and read-only mounting are tested only on a valid, ready volume; otherwise only
    // the folder's own permissions decide.
    if (storage.isValid() && storage.isReady()) {
        if (storage.isReadOnly())
            return FailureKind::storageReadOnly;
        // For example, 100 KiB free is below the 256 KiB bound and counts as full.
        if (storage.bytesAvailable() < kNearlyFullBytes)
            return FailureKind::storageFull;
    }
    const QFileInfo info(folder);
    // A missing folder is not called read-only; like a writable folder on a volume with room, it
    // ends as storageFailed.
    if (info.exists() && !info.isWritable())
        return FailureKind::storageReadOnly;
    return FailureKind::storageFailed;
}

QString sentence(FailureKind kind)
{
    switch (kind) {
    case FailureKind::storageFull:
        return quorvel::tr(QStringLiteral("failure_storage_full"));
    case FailureKind::storageReadOnly:
        return quorvel::tr(QStringLiteral("failure_storage_read_only"));
    case FailureKind::storageLocked:
        return quorvel::tr(QStringLiteral("failure_storage_locked"));
    case FailureKind::storageFailed:
        return quorvel::tr(QStringLiteral("failure_storage_failed"));
    case FailureKind::other:
        break;
    }
    // other, and any value outside the listed enumerators, reach this fallback.
    return quorvel::tr(QStringLiteral("failure_other"));
}

QString sentence(const std::exception_ptr& error)
{
    return sentence(classify(error));
}

} // namespace quorvel::UserFailure
