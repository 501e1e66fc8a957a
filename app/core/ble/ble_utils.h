#pragma once

#include <QCoroTask>

namespace quorvel {

namespace BleUtils {
// Creates (or reuses) the process's adapter; true when Bluetooth is on.
// Never throws: failures are logged and answer false.
QCoro::Task<bool> ensureBleReady();
} // namespace BleUtils

} // namespace quorvel
