#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quorvel {

struct LaunchStageRecord {
    QString stage;
    qint64 stepMs = 0;  // since the previous mark
    qint64 totalMs = 0; // since the launch started
    QString details;    // empty when none
};

// Times the named stages of one launch on the clock seam and prints them,
// with a summary once the first frame is on screen. Every line is printed
// through AppLog::print as "[AppLaunch] " and the text.
class LaunchTracker {
public:
    void markStart();
    void mark(const QString& stage, const QString& details = {});
    void markFirstFrameRendered();
    void markBleReconnectTriggered(int pairedDeviceCount);

    bool isStarted() const { return m_started; }
    const QList<LaunchStageRecord>& records() const { return m_records; }
    QString summary() const;

private:
    QStringList summaryLines() const;
    qint64 elapsedMs() const;

    bool m_started = false;
    bool m_firstFrameRendered = false;
    QDateTime m_startTime;
    std::chrono::milliseconds m_stopwatchStart{0};
    qint64 m_previousMarkMs = 0;
    QList<LaunchStageRecord> m_records;
};

// The process's launch tracker.
class AppLaunchTracker {
public:
    static LaunchTracker& instance();

    static void markStart() { instance().markStart(); }
    static void mark(const QString& stage, const QString& details = {}) { instance().mark(stage, details); }
    static void markFirstFrameRendered() { instance().markFirstFrameRendered(); }
    static void markBleReconnectTriggered(int pairedDeviceCount)
    {
        instance().markBleReconnectTriggered(pairedDeviceCount);
    }

private:
    AppLaunchTracker() = delete;
};

} // namespace quorvel
