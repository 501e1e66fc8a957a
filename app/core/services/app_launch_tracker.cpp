/*
 * Records launch stage timings. markStart stamps wall-clock and monotonic time once. Each mark
 * stores the time since the previous mark and since the start. The first-frame mark prints a
 * summary table. Durations use the monotonic clock, so wall-clock changes do not affect them.
 */
#include "core/services/app_launch_tracker.h"

#include "core/utils/clock.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

void printLaunch(const QString& text)
{
    AppLog::print(QStringLiteral("[AppLaunch] ") + text);
}

} // namespace

qint64 LaunchTracker::elapsedMs() const
{
    return (Clock::instance().monotonic() - m_stopwatchStart).count();
}

void LaunchTracker::markStart()
{
    // Repeated calls are ignored, so later starts leave the records alone.
    if (m_started)
        return;
    m_started = true;
    m_startTime = Clock::instance().now();
    m_stopwatchStart = Clock::instance().monotonic();
    m_previousMarkMs = 0;
    m_records.clear();
    printLaunch(QStringLiteral("🚀 Launch started at ") + m_startTime.toString(Qt::ISODateWithMs));
}

void LaunchTracker::mark(const QString& stage, const QString& details)
{
    // A mark before markStart starts the launch itself, so the first stage's step equals its
    // total.
    if (!m_started)
        markStart();
    const qint64 total = elapsedMs();
    // Example: marks at 120 ms and then at 350 ms store steps 120 and 230, with totals 120 and
    // 350.
    const qint64 step = total - m_previousMarkMs;
    m_previousMarkMs = total;
    m_records.append({stage, step, total, details});
    QString text = QStringLiteral("⏱️ [+%1ms, total %2ms] ").arg(step).arg(total) + stage;
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details + QLatin1Char(')');
    printLaunch(text);
}

void LaunchTracker::markFirstFrameRendered()
{
    // Only the first call records and prints; later frames do nothing.
    if (m_firstFrameRendered)
        return;
    m_firstFrameRendered = true;
    mark(QStringLiteral("first_frame_rendered"), QStringLiteral("TTFF complete"));
    AppLog::printLines(summaryLines());
}

void LaunchTracker::markBleReconnectTriggered(int pairedDeviceCount)
{
    mark(QStringLiteral("ble_reconnect_triggered"), QString::number(pairedDeviceCount) + QStringLiteral(" paired devices"));
}

QString LaunchTracker::summary() const
{
    return summaryLines().join(QLatin1Char('\n'));
}

QStringList LaunchTracker::summaryLines() const
{
    QStringList lines;
    lines << QString() << QStringLiteral("[AppLaunch] ==================== APP LAUNCH METRICS ====================");
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const LaunchStageRecord& record = m_records.at(i);
        // Each row holds a two-digit index (01, 02, …), the stage padded to 32 characters, and
        // step and total right-aligned in 6 characters. Longer values are not cut.
        QString line = QStringLiteral("[AppLaunch] ") + QString::number(i + 1).rightJustified(2, QLatin1Char('0'))
            + QStringLiteral(". ") + record.stage.leftJustified(32, QLatin1Char(' ')) + QStringLiteral(" | step: ")
            + (QString::number(record.stepMs) + QStringLiteral("ms")).rightJustified(6, QLatin1Char(' '))
            + QStringLiteral(" | total: ")
            + (QString::number(record.totalMs) + QStringLiteral("ms")).rightJustified(6, QLatin1Char(' '));
        if (!record.details.isEmpty())
            line += QStringLiteral(" -> ") + record.details;
        lines << line;
    }
    // The TTFF figure is the time elapsed when the summary is printed, not a stored record, so
    // calling summary() later reports a larger number.
    lines << QStringLiteral("[AppLaunch] --------------------------------------------------------")
          << QStringLiteral("[AppLaunch]") + QStringLiteral(" 🏁 TIME TO FIRST FRAME (TTFF): ")
                 + QString::number(elapsedMs()) + QStringLiteral("ms")
          << QStringLiteral("[AppLaunch] ==========================================================") << QString();
    return lines;
}

LaunchTracker& AppLaunchTracker::instance()
{
    // It is allocated once and never deleted, so it stays usable from other objects' static
    // destructors.
    static LaunchTracker* tracker = new LaunchTracker;
    return *tracker;
}

} // namespace quorvel
