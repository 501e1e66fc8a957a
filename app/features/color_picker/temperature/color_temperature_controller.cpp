/*
 * Connects the temperature disc to whichever light the coordinator currently holds. onInit follows
 * the coordinator's device changes, bindDevice rewires the light's signals to syncFromDevice, and
 * updateNormalizedValue sends the chosen height back to the light as kelvin. updateSize rebuilds
 * the coordinate mapper whenever the picker frame changes. onClose, which the destructor also
 * runs, drops every connection.
 */
#include "features/color_picker/temperature/color_temperature_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_temperature_mapper.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/layout/color_picker_frame_layout.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {

// The mapper starts with fixed values until updateSize supplies the real frame.
ColorTemperatureController::ColorTemperatureController(ColorPickerCoordinatorController* coordinator, QObject* parent)
    : QObject(parent), m_coordinator(coordinator),
      m_coordinateMapper(300.0, 20.0, 57.32, &HueCppPickerMapper::instance())
{
}

ColorTemperatureController::~ColorTemperatureController()
{
    onClose();
}

BleDevice* ColorTemperatureController::device() const
{
    return m_coordinator ? m_coordinator->device() : nullptr;
}

int ColorTemperatureController::minTemperature() const
{
    const BleDevice* light = device();
    return light ? light->minTemperature() : 1000;
}

int ColorTemperatureController::maxTemperature() const
{
    const BleDevice* light = device();
    return light ? light->maxTemperature() : 6500;
}

void ColorTemperatureController::onInit()
{
    // The stored connection keeps repeated onInit calls from connecting to the coordinator twice.
    if (m_coordinator && !m_coordinatorWorker)
        m_coordinatorWorker = connect(m_coordinator, &ColorPickerCoordinatorController::deviceChanged, this,
                                      [this] { bindDevice(); });
    bindDevice();
}

void ColorTemperatureController::onClose()
{
    disconnect(m_coordinatorWorker);
    m_coordinatorWorker = {};
    for (const QMetaObject::Connection& worker : std::as_const(m_deviceWorkers))
        disconnect(worker);
    m_deviceWorkers.clear();
    m_boundDevice = nullptr;
}

void ColorTemperatureController::bindDevice()
{
    // The previous light's connections are dropped first, so a replaced light no longer drives
    // this panel.
    for (const QMetaObject::Connection& worker : std::as_const(m_deviceWorkers))
        disconnect(worker);
    m_deviceWorkers.clear();
    m_boundDevice = device();
    if (BleDevice* light = m_boundDevice) {
        // A new range changes the height that a given kelvin maps to, so it triggers a resync; a
        // temperature change only emits a notification.
        m_deviceWorkers = {
            connect(light, &BleDevice::temperatureRangeChanged, this, [this] { syncFromDevice(); }),
            connect(light, &BleDevice::temperatureChanged, this, [this] { Q_EMIT deviceStateChanged(); }),
        };
    }
    syncFromDevice();
}

void ColorTemperatureController::syncFromDevice()
{
    const BleDevice* light = device();
    // Without a reported temperature the height keeps its last value. value_or never applies here,
    // since the optional was just checked.
    if (light && light->temperature()) {
        const double value = temperatureToNormalized(light->temperature().value_or(kDefaultKelvin));
        if (value != m_normalizedValue) {
            m_normalizedValue = value;
            Q_EMIT normalizedValueChanged();
        }
    }
    // This is emitted on every sync, even when the height did not change.
    Q_EMIT deviceStateChanged();
}

void ColorTemperatureController::updateSize(QSizeF size)
{
    // The negated tests also reject NaN sizes.
    if (!(size.width() > 0.0) || !(size.height() > 0.0))
        return;
    const QRectF frame = calculateColorPickerFrame(size);
    // A frame with no width, or the same frame as before, leaves the mapper and the signals alone.
    if (!(frame.width() / 2.0 > 0.0) || frame == m_frame)
        return;
    m_frame = frame;
    m_coordinateMapper = CoordinateMapper(frame.width(), frame.left(), frame.top(), &HueCppPickerMapper::instance());
    Q_EMIT frameChanged();
}

double ColorTemperatureController::temperatureToNormalized(int kelvin) const
{
    return HueTemperatureMapper::temperatureToNormalized(kelvin, maxTemperature(), minTemperature());
}

int ColorTemperatureController::normalizedToTemperature(double normalized) const
{
    return HueTemperatureMapper::normalizedToTemperature(maxTemperature(), minTemperature(), normalized);
}

void ColorTemperatureController::updateNormalizedValue(double normalized)
{
    // The height is kept and announced even when there is no light, so the marker still moves.
    if (normalized != m_normalizedValue) {
        m_normalizedValue = normalized;
        Q_EMIT normalizedValueChanged();
    }
    BleDevice* light = device();
    if (!light)
        return;
    // The kelvin is clamped to the light's bounds before it is sent.
    const int kelvin = std::clamp(normalizedToTemperature(normalized), minTemperature(), maxTemperature());
    BleDeviceAbilities::applyManualTemperature(*light, kelvin);
}

QColor ColorTemperatureController::colorAtWheelPoint(QPointF point) const
{
    try {
        // Maps the 0..1 square onto −1..1 about the disc's centre: (0.5, 0.5) becomes (0, 0) and
        // (1, 0) becomes (1, −1).
        return HueTemperatureMapper::pointToDisplayColor(QPointF(2.0 * point.x() - 1.0, 2.0 * point.y() - 1.0));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[ColorTemperature] ") + QString::fromUtf8(error.what()));
        return Qt::black;
    }
}

} // namespace quorvel

#include "moc_color_temperature_controller.cpp"
