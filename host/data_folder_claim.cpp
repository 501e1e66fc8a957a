#include "data_folder_claim.h"

#include "core/services/app_storage_path.h"
#include "log/app_log.h"
#include "main/app_main.h"

#include <QCoreApplication>
#include <QSysInfo>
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

// Why the copy holding the folder cannot be reached through this start's
// runtime folder, with what to do; empty when it may yet answer (it is
// starting or quitting, or wrote nothing this release reads).
QString outOfReach(const SingleInstance::Holder& holder)
{
    using State = SingleInstance::Holder::State;
    if (holder.state == State::unknown || holder.state == State::quitting)
        return {};
    if (holder.host != QSysInfo::machineHostName())
        return QStringLiteral("it runs on the computer %1. Quit it there to run quorvel here.").arg(holder.host);
    const bool here = SingleInstance::isThisRuntimeFolder(holder.runtimeFolder);
    if (holder.state == State::unreachable) {
        return (here ? QStringLiteral("it could not listen there.")
                     : QStringLiteral("it could not listen in its own, %1.").arg(holder.runtimeFolder))
            + QStringLiteral(" Switch to its window, or quit it and start quorvel again.");
    }
    if (!here)
        return QStringLiteral("it listens in %1. Start quorvel with XDG_RUNTIME_DIR=%1 to bring its window forward.")
            .arg(holder.runtimeFolder);
    return {};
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
    const auto waitForQuit = [&] {
        if (quitting)
            return;
        quitting = true;
        deadline = QDeadlineTimer(kQuitWait);
        say(QStringLiteral("[Host] quorvel on %1 is quitting; this start waits for it.").arg(folder));
    };
    bool held = instance->acquire();
    while (!held && instance->lockFailure().isEmpty() && !deadline.hasExpired()) {
        switch (instance->askRunningCopyToShow(deadline)) {
        case SingleInstance::Answer::shown:
            say(QStringLiteral("[Host] quorvel already runs on %1; its window was brought to the front.").arg(folder));
            return {nullptr, 0, {}};
        case SingleInstance::Answer::quitting:
            waitForQuit();
            break;
        case SingleInstance::Answer::none: {
            // Where the copy says it listens tells a copy that cannot be
            // reached from one that is still starting.
            const SingleInstance::Holder holder = instance->holder();
            if (holder.state == SingleInstance::Holder::State::quitting) {
                waitForQuit();
            } else if (const QString why = outOfReach(holder); !why.isEmpty()) {
                say(QStringLiteral("[Host] quorvel already runs on %1 (%2) and cannot be reached through the runtime "
                                   "folder %3 that this start looked in: %4 This start ends.")
                        .arg(folder, holder.who(), SingleInstance::runtimeFolder(), why));
                return {nullptr, 1, {}};
            }
            break;
        }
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
    const QString who = instance->holder().who();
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
