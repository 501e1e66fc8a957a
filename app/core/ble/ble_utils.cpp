/*
 * Checks, before Bluetooth work starts, that the shared adapter exists and reports Bluetooth on.
 * Any other state, or a std::exception while creating or asking the adapter, is logged with its
 * text and answers false.
 */
#include "core/ble/ble_utils.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/ble_adapter.h"
#include "log/app_log.h"

namespace quorvel {

QCoro::Task<bool> BleUtils::ensureBleReady()
{
    try {
        BleAdapter* adapter = co_await BleAdapterFactory::instance().createAdapter();
        const AdapterBluetoothState state = co_await adapter->adapterState();
        if (state == AdapterBluetoothState::on)
            co_return true;
        AppLog::print(QStringLiteral("蓝牙未开启，当前状态: ") + toString(state));
        co_return false;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("蓝牙准备失败: ") + describeError(error));
        co_return false;
    }
}

} // namespace quorvel
