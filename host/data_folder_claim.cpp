#include "data_folder_claim.h"

#include "core/services/app_storage_path.h"
#include "log/app_log.h"

#include <QWindow>

#include <cstdio>
#include <exception>

namespace quorvel {

std::unique_ptr<SingleInstance> claimDataFolder()
{
    QString folder;
    try {
        folder = AppStoragePath::getAppDirectory();
    } catch (const std::exception&) {
        // Without a data folder there is nothing to share; the start sequence
        // reports the folder itself.
        return std::make_unique<SingleInstance>(QString());
    }
    auto instance = std::make_unique<SingleInstance>(folder);
    if (instance->acquire())
        return instance;
    const bool answered = instance->askRunningCopyToShow();
    const QString text = answered
        ? QStringLiteral("[Host] quorvel already runs on %1; its window was brought to the front.")
        : QStringLiteral("[Host] quorvel already runs on %1 and did not answer; this start ends.");
    std::fprintf(stderr, "%s\n", text.arg(folder).toLocal8Bit().constData());
    std::fflush(stderr);
    return nullptr;
}

void showWindowOnRequest(SingleInstance& instance, QWindow& window)
{
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&window] {
        AppLog::print(QStringLiteral("[Host] Another start asked for the window; bringing it to the front."));
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.requestActivate();
    });
}

} // namespace quorvel
