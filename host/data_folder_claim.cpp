#include "data_folder_claim.h"

#include "core/services/app_storage_path.h"
#include "log/app_log.h"
#include "main/app_main.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace quorvel {
namespace {

// A quitting copy releases its lights within its bound, then closes the
// database and its log; a start waits that long, and a little more.
constexpr std::chrono::milliseconds kQuitWait = AppMain::kLightReleaseLimit + std::chrono::milliseconds(5000);
constexpr std::chrono::milliseconds kRetryPause{50};

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

FolderClaim claimDataFolder()
{
    QString folder;
    try {
        folder = AppStoragePath::getAppDirectory();
    } catch (const std::exception&) {
        // Without a data folder there is nothing to share; the start sequence
        // reports the folder itself.
        return {std::make_unique<SingleInstance>(QString()), 0, {}};
    }
    auto instance = std::make_unique<SingleInstance>(folder);
    QDeadlineTimer deadline(SingleInstance::kAnswerBound);
    bool quitting = false;
    bool held = instance->acquire();
    while (!held && instance->lockFailure().isEmpty() && !deadline.hasExpired()) {
        switch (instance->askRunningCopyToShow(deadline)) {
        case SingleInstance::Answer::shown:
            say(QStringLiteral("[Host] quorvel already runs on %1; its window was brought to the front.").arg(folder));
            return {nullptr, 0, {}};
        case SingleInstance::Answer::quitting:
            if (!quitting) {
                quitting = true;
                deadline = QDeadlineTimer(kQuitWait);
                say(QStringLiteral("[Host] quorvel on %1 is quitting; this start waits for it.").arg(folder));
            }
            break;
        case SingleInstance::Answer::none:
            break;
        }
        QThread::msleep(kRetryPause.count());
        held = instance->acquire();
    }
    if (held) {
        // Written once the day's log is open: the start sequence opens it
        // before the event loop first runs.
        if (const QString failure = instance->listenFailure(); !failure.isEmpty())
            QTimer::singleShot(0, QCoreApplication::instance(), [failure] { AppLog::print(failure); });
        return {std::move(instance), 0, {}};
    }
    if (const QString failure = instance->lockFailure(); !failure.isEmpty()) {
        say(QStringLiteral("[Host] ") + failure);
        return {std::make_unique<SingleInstance>(QString()), 1, failure};
    }
    const qint64 holder = instance->holderProcessId();
    const QString who = holder > 0 ? QStringLiteral("process %1").arg(holder) : QStringLiteral("another process");
    say(quitting ? QStringLiteral("[Host] quorvel on %1 (%2) did not finish quitting; this start ends.").arg(folder, who)
                 : QStringLiteral("[Host] quorvel already runs on %1 (%2) and does not answer; this start ends.")
                       .arg(folder, who));
    return {nullptr, 1, {}};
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
