/*
 * Registers one throttled sender for each of brightness, xyY colours, colour temperature and
 * effect with m_throttleManager, all using the same kThrottleWindow. When a key's window lets a
 * value through, its callback logs the value. Unless the device is a mock, the callback then
 * starts the matching protocol write through writeThrottled, which drops any failure.
 * _checkPowerOn marks an authorized light as powered on.
 */
#include "core/ble/ble_device.h"

#include "core/ble_protocol/payload_values.h"
#include "log/app_log.h"

#include <QStringList>

namespace quorvel {
namespace {

// Throttled writes have no caller to report to; the sending layer has logged
// the failure and kept its diagnostic line already.
QCoro::Task<> swallowFailure(QCoro::Task<> write)
{
    try {
        co_await write;
    } catch (...) {
    }
}

QString colorsText(const QList<XYYColor>& colors)
{
    QStringList texts;
    for (const XYYColor& color : colors)
        texts << color.toString();
    // Two colours give "[a, b]", each shown by its toString.
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void BleDevice::writeThrottled(QCoro::Task<> write)
{
    // The returned task is neither kept nor awaited, so the caller never sees the write's outcome.
    swallowFailure(std::move(write));
}

void BleDevice::_initThrottleManager()
{
    m_throttleManager->registerKey(kBrightnessKey, kThrottleWindow, [this](const std::any& value) {
        // std::any_cast throws bad_any_cast if this key is given anything other than a double.
        const double brightness = std::any_cast<double>(value);
        AppLog::print(QStringLiteral("[ThrottleManager] setBrightness %1 brightness=%2")
                .arg(brightness)
                .arg(BrightnessBytes::oneByte(brightness)));
        if (m_isMock) {
            AppLog::print(QStringLiteral("[BleDevice] Mock设备亮度更新: %1 -> %2").arg(AppLog::clip(m_name)).arg(brightness));
            return;
        }
        writeThrottled(sendBrightnessProtocol(brightness));
    });

    m_throttleManager->registerKey(kXyYColorsKey, kThrottleWindow, [this](const std::any& value) {
        // Casting to a reference reads the colour list in place instead of copying it out of the
        // std::any.
        const auto& colors = std::any_cast<const QList<XYYColor>&>(value);
        AppLog::print(QStringLiteral("[ThrottleManager] setXyYColors ") + colorsText(colors));
        if (m_isMock) {
            AppLog::print(QStringLiteral("[BleDevice] Mock设备颜色更新: %1 -> %2个颜色点").arg(AppLog::clip(m_name)).arg(colors.size()));
            return;
        }
        writeThrottled(sendColorProtocol(colors));
    });

    // Sends the light's temperature as it is when the window lets it through.
    m_throttleManager->registerKey(kTemperatureKey, kThrottleWindow, [this](const std::any& value) {
        // The passed value only feeds the log; the write uses m_temperature, and nothing is sent
        // while that is unset.
        if (!m_temperature)
            return;
        AppLog::print(QStringLiteral("[ThrottleManager] setemperature %1 temperature=%2")
                .arg(std::any_cast<int>(value))
                .arg(*m_temperature));
        if (m_isMock) {
            AppLog::print(QStringLiteral("[BleDevice] Mock设备色温更新: %1 -> %2 K").arg(AppLog::clip(m_name)).arg(*m_temperature));
            return;
        }
        writeThrottled(sendColorTemperatureProtocol(*m_temperature));
    });

    m_throttleManager->registerKey(kEffectDataKey, kThrottleWindow, [this](const std::any& value) {
        const auto& effect = std::any_cast<const EffectData&>(value);
        AppLog::print(QStringLiteral("[ThrottleManager] setEffect %1 brightness=%2 speed=%3")
                .arg(EffectTypes::name(effect.type))
                .arg(effect.brightness)
                .arg(effect.speed));
        if (m_isMock) {
            AppLog::print(QStringLiteral("[BleDevice] Mock设备效果更新: %1 -> %2").arg(AppLog::clip(m_name), EffectTypes::name(effect.type)));
            return;
        }
        // Effects go through the generic command path, using the frame that EffectData builds.
        writeThrottled(sendCommand(effect.toCommand()));
    });
}

void BleDevice::_checkPowerOn()
{
    // Only an authorized light that is recorded as off is switched on; in any other phase, power
    // is left unchanged.
    if (m_accessPhase == BleAccessPhase::authorized && !m_powerOnOff)
        setPowerOnOff(true);
}

} // namespace quorvel
