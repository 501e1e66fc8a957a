/*
 * Awaits a setting write and reports success as a bool. Any exception is turned into a log line
 * and a snackbar under the page's title.
 */
#include "features/settings/setting_write.h"

#include "core/ble/ble_exceptions.h"
#include "core/services/app_snackbar.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <exception>

namespace quorvel {

QCoro::Task<bool> SettingWrite::run(QString tag, QString titleKey, QCoro::Task<> write)
{
    try {
        co_await write;
        co_return true;
    } catch (...) {
        // catch (...) covers every exception type, and the text comes from the captured exception.
        const QString error = describeError(std::current_exception());
        AppLog::print(QStringLiteral("[%1] write failed: %2").arg(tag, error));
        AppSnackbar::instance().show(tr(titleKey), error);
    }
    co_return false;
}

void SettingWrite::start(QString tag, QString titleKey, QCoro::Task<> write)
{
    // The immediately invoked coroutine takes its arguments by value, so they stay alive after
    // start returns while the write is still running.
    [](QString tag, QString titleKey, QCoro::Task<> write) -> QCoro::Task<> {
        QCoro::Task<bool> writing = run(std::move(tag), std::move(titleKey), std::move(write));
        co_await writing;
    }(std::move(tag), std::move(titleKey), std::move(write));
}

} // namespace quorvel
