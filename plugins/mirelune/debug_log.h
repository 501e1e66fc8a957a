#pragma once

// The plug-in's two developer files: the debug log (one timestamped line per
// diagnostic, only when QUORVEL_NATIVE_DEBUG_LOG is exactly "1") and the
// rhythm trace CSV. Both live in a per-user folder (mode 0700), are created
// with mode 0600 and are never opened through a symbolic link: the log holds
// window titles.

#include <QString>

#include <mutex>

namespace mirelune {

class MireluneDebugLog {
public:
    static constexpr const char* kLogFileName = "quorvel_debug.log";
    static constexpr const char* kTraceFileName = "quorvel_native_rhythm_trace.csv";
    static const char* const kTraceHeader;

    // Switch from the environment, read once per process; folder from the
    // user's cache folder.
    static MireluneDebugLog& shared();
    static bool enabledByValue(const char* value);
    static QString defaultFolder();

    MireluneDebugLog(bool enabled, QString folder);

    bool enabled() const { return m_enabled; }
    QString folder() const { return m_folder; }
    QString logPath() const;
    QString tracePath() const;

    // The message is built only when the log is on.
    template <typename MakeMessage>
    void log(MakeMessage&& makeMessage) const
    {
        if (m_enabled)
            write(makeMessage());
    }
    void write(const QString& message) const;

    // Replaces the trace file with the header alone; false when it could not.
    bool restartTrace() const;
    void appendTrace(const QString& row) const;

private:
    bool ensureFolder() const;

    bool m_enabled;
    QString m_folder;
    mutable std::mutex m_folderMutex;
};

}  // namespace mirelune
