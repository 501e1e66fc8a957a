#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// Opens the desktop's Bluetooth settings, where the user turns Bluetooth on
// or lets this program use it. The settings program is started directly with
// a fixed argument list (no shell); when none is installed the user gets a
// notice instead.
class SettingsJump {
public:
    struct Program {
        QString executable; // the name looked up on PATH
        QStringList arguments;
        QString desktop; // the XDG_CURRENT_DESKTOP entry that prefers it; empty for any
    };

    // Text of the notice shown when no settings program is installed.
    static constexpr const char* kNoSettingsProgramKey = "bluetoothSettingsNotFound";

    // True when a settings program was started.
    static bool jumpToSystemSettings();

    // The known settings programs, in the order tried.
    static const QList<Program>& knownPrograms();
    // The installed program to start, the current desktop's own first; its
    // executable holds the full path.
    static std::optional<Program> findSettingsProgram();

    // Tests replace the process start; nullptr restores it.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setLauncherForTesting(Launcher launcher);

private:
    SettingsJump() = delete;
};

} // namespace quorvel
