/*
 * Keeps parts of a light's state outside the process. Capabilities are written to the SQLite
 * device repository. The number of connections on which the microphone query went unanswered is
 * kept both in a member and in QSettings under a per-light key. That count rises at most once per
 * link, identified by the link-loss counter, and reads take the larger of the in-memory and stored
 * values.
 */
#include "core/ble/ble_device.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble/device_db_mapper.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/device_repository.h"
#include "core/utils/app_settings.h"
#include "log/app_log.h"

#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace quorvel {

void BleDevice::persistCapabilities()
{
    try {
        // A repository is built over the shared database on each call. Any std::exception is
        // logged and swallowed, so callers carry on.
        DriftDeviceRepository repository(std::make_shared<DriftDeviceDao>(AppDatabaseBootstrap::database()));
        repository.updateDeviceCapabilities(DeviceDbMapper::toRecord(*this));
        AppLog::print(QStringLiteral("[BleDevice] 设备能力已持久化存储到 SQLite: %1 %2").arg(m_id, AppLog::clip(m_name)));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[BleDevice] 持久化存储设备能力失败: ") + describeError(error));
    }
}

namespace {

// For example, the id "a/b" becomes "a%2Fb", so the key stays one level under the group.
QString silentProbesKey(const QString& id)
{
    // Ids come from outside: escaped so that none can reach another key.
    return QStringLiteral("deviceMicrophoneSilentProbes/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

int BleDevice::silentMicrophoneProbes() const
{
    // The max covers a value stored by an earlier run as well as a member that was incremented
    // when storing failed.
    return std::max(m_silentProbes, QSettings().value(silentProbesKey(m_id)).toInt());
}

int BleDevice::recordSilentMicrophoneProbe()
{
    // A return to the foreground probes the same link again: that is no
    // second chance for a reply to get lost.
    if (m_silentProbeConnection == m_linkLosses)
        return silentMicrophoneProbes();
    // Marks this link as counted. Once m_linkLosses changes, the next connection counts again.
    m_silentProbeConnection = m_linkLosses;
    // For example, a stored 1 with a member of 0 gives 2, which is both stored and kept.
    const int count = silentMicrophoneProbes() + 1;
    m_silentProbes = count;
    // The member is updated even when the store fails, so this run still sees the new count.
    if (const auto problem = AppSettings::store({{silentProbesKey(m_id), count}}))
        AppLog::print(QStringLiteral("[BleDevice] Silent microphone probes not stored: ") + *problem);
    return count;
}

void BleDevice::clearSilentMicrophoneProbes()
{
    // Reset so that the next probe, even on the same link, is counted again.
    m_silentProbeConnection.reset();
    // No settings write when the count is already zero.
    if (silentMicrophoneProbes() == 0)
        return;
    m_silentProbes = 0;
    if (const auto problem = AppSettings::store({{silentProbesKey(m_id), 0}}))
        AppLog::print(QStringLiteral("[BleDevice] Silent microphone probes not stored: ") + *problem);
}

} // namespace quorvel
