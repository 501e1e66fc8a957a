#pragma once

#include "core/ble/ble_exceptions.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "log/app_log.h"

#include <QString>

#include <QCoroTask>

namespace quorvel {

// Runs a task that nobody waits for; a failure becomes the log line
// "<what> failed: <error>".
inline QCoro::Task<> logFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        AppLog::print(what + QStringLiteral(" failed: ") + describeError(std::current_exception()));
    }
}

// The same for a change the user asked to be stored: a refusal (a full disk)
// is also shown, in the user's words, since what is on screen stays as it
// was stored.
inline QCoro::Task<> reportFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AppLog::print(what + QStringLiteral(" failed: ") + describeError(error));
        AppSnackbar::instance().showError(UserFailure::sentence(error));
    }
}

} // namespace quorvel
