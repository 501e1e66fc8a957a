#pragma once

#include "core/ble/ble_exceptions.h"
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

} // namespace quorvel
