/*
 * Finds and starts a Bluetooth settings program. findSettingsProgram first tries the knownPrograms
 * entries whose desktop tag matches an entry of XDG_CURRENT_DESKTOP, then any installed program in
 * list order. jumpToSystemSettings logs the choice and starts it detached through startDetached.
 * It shows a toast when nothing is found or the start fails. A test launcher, kept in a
 * function-local static, replaces QProcess while it is set.
 */
#include "core/platform/settings_jump.h"

#include "core/services/app_toast.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QProcess>
#include <QStandardPaths>

namespace quorvel {
namespace {

void logSettingsJump(const QString& line)
{
    AppLog::print(QStringLiteral("[SettingsJump] ") + line);
}

// A function-local static, so the launcher exists on first use; while it is empty the real
// QProcess start is used.
SettingsJump::Launcher& launcher()
{
    static SettingsJump::Launcher current;
    return current;
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    // An empty std::function tests false, so setting nullptr falls back to QProcess.
    if (const auto& replaced = launcher())
        return replaced(program, arguments);
    return QProcess::startDetached(program, arguments);
}

QString noticeText()
{
    return tr(QString::fromLatin1(SettingsJump::kNoSettingsProgramKey));
}

} // namespace

const QList<SettingsJump::Program>& SettingsJump::knownPrograms()
{
    static const QList<Program> programs{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("bluetooth")}, QStringLiteral("GNOME")},
        {QStringLiteral("budgie-control-center"), {QStringLiteral("bluetooth")}, QStringLiteral("Budgie")},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_bluetooth")}, QStringLiteral("KDE")},
        {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_bluetooth")}, QStringLiteral("KDE")},
        {QStringLiteral("blueman-manager"), {}, {}},
        {QStringLiteral("blueberry"), {}, {}},
    };
    return programs;
}

std::optional<SettingsJump::Program> SettingsJump::findSettingsProgram()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The program is taken by value so the copy can carry the full path; a name not found on PATH
    // gives none.
    const auto installed = [](Program program) -> std::optional<Program> {
        const QString path = QStandardPaths::findExecutable(program.executable);
        if (path.isEmpty())
            return std::nullopt;
        program.executable = path;
        return program;
    };
    // Desktop entries are tried in their listed order: with "ubuntu:GNOME", "ubuntu" names no
    // program and gnome-control-center is picked if installed. Programs with an empty desktop
    // never match here, because empty parts were dropped.
    for (const QString& desktop : desktops) {
        for (const Program& program : knownPrograms()) {
            if (program.desktop.compare(desktop, Qt::CaseInsensitive) == 0) {
                if (auto found = installed(program))
                    return found;
            }
        }
    }
    // The fallback when no program tagged for the desktop is installed: the first installed
    // program of the whole list, so blueman-manager or blueberry is found on any desktop.
    for (const Program& program : knownPrograms()) {
        if (auto found = installed(program))
            return found;
    }
    return std::nullopt;
}

bool SettingsJump::jumpToSystemSettings()
{
    if (const auto program = findSettingsProgram()) {
        logSettingsJump(QStringLiteral("Opening Bluetooth settings: ") + program->executable + QLatin1Char(' ')
            + program->arguments.join(QLatin1Char(' ')));
        if (startDetached(program->executable, program->arguments))
            return true;
        logSettingsJump(QStringLiteral("Could not start ") + program->executable);
    } else {
        logSettingsJump(QStringLiteral("No Bluetooth settings program installed"));
    }
    // Reached both when nothing is installed and when starting the program failed.
    showBottomToast(noticeText());
    return false;
}

void SettingsJump::setLauncherForTesting(Launcher launcher)
{
    ::quorvel::launcher() = std::move(launcher);
}

} // namespace quorvel
