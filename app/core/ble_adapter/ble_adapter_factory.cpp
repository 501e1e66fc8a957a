/*
 * Keeps the process's one BleAdapter in file-level QPointers and picks the central it drives.
 * createAdapter prefers an adapter installed for tests, refuses after closeAdapter, and otherwise
 * builds a ReactiveBleAdapter once over a central chosen by BleBackendConfig::fromEnvironment. A
 * QPointer turns null when its adapter is deleted, so later calls never return a dangling pointer.
 * resetForTesting and closeAdapter delete the created adapter directly; only resetForTesting
 * clears the closed flag again.
 */
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_adapter/threaded_ble_central.h"
#include "core/utils/app_settings.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

namespace quorvel {
namespace {

QPointer<BleAdapter> g_createdAdapter;
QPointer<BleAdapter> g_testAdapter;
// While set, createAdapter throws, unless a test adapter is installed, which is checked first.
bool g_closed = false;

// Accepts 0 to kMaxSimulatedLights after trimming: " 5 " gives 5, while "251", "-1" or "abc" give
// nullopt.
std::optional<int> parseLightCount(const QString& text)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    if (!ok || count < 0 || count > BleBackendConfig::kMaxSimulatedLights)
        return std::nullopt;
    return count;
}

} // namespace

BleBackendConfig BleBackendConfig::fromEnvironment()
{
    BleBackendConfig config;
    const QSettings settings;
    AppSettings::reportReadProblems(settings);
    QString backend = qEnvironmentVariable("QUORVEL_BLE_BACKEND").trimmed();
    // The setting is read only when the environment variable is empty or whitespace.
    if (backend.isEmpty())
        backend = settings.value(QStringLiteral("bluetooth/backend")).toString().trimmed();
    // "Simulated" in any case selects the simulated central; empty text or "bluez" keeps BlueZ
    // silently, and any other text is logged before falling back to BlueZ.
    if (backend.compare(QLatin1String("simulated"), Qt::CaseInsensitive) == 0)
        config.backend = Backend::simulated;
    else if (!backend.isEmpty() && backend.compare(QLatin1String("bluez"), Qt::CaseInsensitive) != 0)
        AppLog::print(QStringLiteral("[BleAdapterFactory] Unknown Bluetooth backend \"%1\"; using BlueZ").arg(backend));

    // The count is read even for BlueZ, where it goes unused.
    QString count = qEnvironmentVariable("QUORVEL_SIMULATED_LIGHTS");
    if (count.trimmed().isEmpty())
        count = settings.value(QStringLiteral("bluetooth/simulatedLights")).toString();
    // An invalid count is logged and the default of 3 kept; an empty one leaves the default
    // without a message.
    if (!count.trimmed().isEmpty()) {
        if (const auto parsed = parseLightCount(count))
            config.simulatedLightCount = *parsed;
        else
            AppLog::print(QStringLiteral("[BleAdapterFactory] Ignoring simulated light count \"%1\" (0..%2); using %3")
                              .arg(count)
                              .arg(kMaxSimulatedLights)
                              .arg(kDefaultSimulatedLights));
    }
    return config;
}

std::unique_ptr<BleCentral> createBleCentral(const BleBackendConfig& config)
{
    if (config.backend == BleBackendConfig::Backend::simulated) {
        AppLog::print(QStringLiteral("[BleAdapterFactory] Using %1 simulated lights").arg(config.simulatedLightCount));
        return std::make_unique<SimulatedBleCentral>(config.simulatedLightCount);
    }
    // Qt Bluetooth waits for BlueZ's answers on the thread that owns its
    // objects: that thread is never the window's.
    QtBleCentral::prepareProcess();
    return std::make_unique<ThreadedBleCentral>([] { return new QtBleCentral; });
}

BleAdapterFactory& BleAdapterFactory::instance()
{
    static BleAdapterFactory factory;
    return factory;
}

QCoro::Task<BleAdapter*> BleAdapterFactory::createAdapter()
{
    // A test adapter wins over both the closed flag and the created adapter.
    if (g_testAdapter)
        co_return g_testAdapter.data();
    if (g_closed)
        throw AdapterException(AdapterErrorType::connectionFailed, QStringLiteral("Bluetooth is closed: quitting"));
    if (!g_createdAdapter) {
        AppLog::print(QStringLiteral("[BleAdapterFactory] Creating ReactiveBleAdapter"));
        // release() gives up the unique_ptr's ownership and the adapter receives the raw pointer;
        // the factory itself holds the adapter only through the QPointer.
        g_createdAdapter = new ReactiveBleAdapter(createBleCentral(BleBackendConfig::fromEnvironment()).release(),
                                                  QCoreApplication::instance());
    }
    co_return g_createdAdapter.data();
}

BleAdapter* BleAdapterFactory::existingAdapter() const
{
    // Same priority as createAdapter, but it never creates and ignores the closed flag.
    return g_testAdapter ? g_testAdapter.data() : g_createdAdapter.data();
}

void BleAdapterFactory::setAdapterForTesting(BleAdapter* adapter)
{
    // Not owned: a test adapter deleted elsewhere drops out by itself through the QPointer.
    g_testAdapter = adapter;
}

void BleAdapterFactory::resetForTesting()
{
    // Deleting null does nothing, so repeated resets are harmless; a test adapter is left alone.
    delete g_createdAdapter.data();
    g_createdAdapter = nullptr;
    g_closed = false;
}

void BleAdapterFactory::closeAdapter()
{
    // The flag is set before the delete, so a createAdapter call reached during the adapter's
    // destruction throws instead of building a new one.
    g_closed = true;
    delete g_createdAdapter.data();
    g_createdAdapter = nullptr;
}

} // namespace quorvel
