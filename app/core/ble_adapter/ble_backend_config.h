#pragma once

#include "core/ble_adapter/ble_central.h"

#include <memory>

namespace quorvel {

// Which central the process's adapter drives. BlueZ through Qt Bluetooth by
// default; the simulated lights when the environment or a setting asks:
//   QUORVEL_BLE_BACKEND=simulated  QUORVEL_SIMULATED_LIGHTS=<n>
// or the settings "bluetooth/backend" = "simulated" and
// "bluetooth/simulatedLights" = <n>. The environment wins over the settings.
struct BleBackendConfig {
    enum class Backend { qtBluetooth, simulated };

    Backend backend = Backend::qtBluetooth;
    int simulatedLightCount = kDefaultSimulatedLights;

    static constexpr int kDefaultSimulatedLights = 3;
    static constexpr int kMaxSimulatedLights = 250;

    static BleBackendConfig fromEnvironment();
};

// A new central of the configured kind.
std::unique_ptr<BleCentral> createBleCentral(const BleBackendConfig& config);

} // namespace quorvel
