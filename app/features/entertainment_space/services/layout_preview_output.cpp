/*
 * Sends preview colours to the lights. submit queues intents and schedules deliverNext on the
 * object's event loop; deliverNext applies one intent per turn and emits delivered, then schedules
 * itself again until it finds the queue empty. Each intent goes to every controllable device,
 * per-point colours first with a single colour as fallback. After stop, later submits are ignored
 * and queued intents are dropped; a call already scheduled still runs, finds the queue empty and
 * clears m_scheduled. m_touched collects every device a colour was sent to.
 */
#include "features/entertainment_space/services/layout_preview_output.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/color/color_space_converter.h"
#include "core/color/xyy_color.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "log/app_log.h"

#include <QColor>

#include <cmath>
#include <exception>

namespace quorvel {

namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[LayoutPreviewOutput] ") + line);
}

XYYColor colorFor(quint32 argb)
{
    const QColor color = QColor::fromRgba(argb);
    const QPointF xy = ColorSpaceConverter::rgbToXy(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    return XYYColor::fromComponents(xy, QPointF(0, 0), color);
}

}  // namespace

QList<quint32> LayoutPreviewOutput::fitToPointCount(const QList<quint32>& colors, int pointCount)
{
    // A point count of zero or less is treated as one point.
    const qsizetype n = pointCount > 0 ? pointCount : 1;
    // Extra colours are cut: five colours for three points keep the first three.
    if (colors.size() >= n)
        return colors.first(n);
    QList<quint32> fitted;
    fitted.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        fitted.append(colors.at(i * colors.size() / n));
    return fitted;
}

void LayoutPreviewOutput::submit(LayoutPreviewColorIntent intent)
{
    if (m_stopped)
        return;
    m_queue.push_back(std::move(intent));
    // Only one delivery chain is pending at a time; m_scheduled stays true until deliverNext finds
    // the queue empty.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &LayoutPreviewOutput::deliverNext, Qt::QueuedConnection);
}

void LayoutPreviewOutput::stop()
{
    m_stopped = true;
    m_queue.clear();
}

void LayoutPreviewOutput::deliverNext()
{
    if (m_queue.empty()) {
        m_scheduled = false;
        return;
    }
    // Taken off the queue before delivery, so an intent submitted during deliver is queued behind
    // it.
    const LayoutPreviewColorIntent intent = std::move(m_queue.front());
    m_queue.pop_front();
    deliver(intent);
    emit delivered();
    // The next delivery starts once this one has finished, on a later turn.
    QMetaObject::invokeMethod(this, &LayoutPreviewOutput::deliverNext, Qt::QueuedConnection);
}

void LayoutPreviewOutput::deliver(const LayoutPreviewColorIntent& intent)
{
    for (BleDevice* device : DeviceManager::instance().devices()) {
        if (!device || !DeviceConnectionReader::instance().canControl(device))
            continue;
        const QString id = device->id();
        const int pointCount = device->capabilities()->colorPointCount();
        const auto points = intent.pointColors.constFind(id);
        // Per-point colours are used only when the intent has a non-empty list for this id. If
        // applying them throws, the error is logged and the single colour is tried next.
        if (points != intent.pointColors.constEnd() && !points->isEmpty()) {
            try {
                QList<XYYColor> colors;
                for (quint32 argb : fitToPointCount(*points, pointCount))
                    colors.append(colorFor(argb));
                // The device is marked before the call, so it still counts as touched if
                // applyManualColors then throws.
                m_touched.insert(id);
                BleDeviceAbilities::applyManualColors(*device, std::move(colors));
                continue;
            } catch (const std::exception& error) {
                log(QStringLiteral("multi-point failed device=") + id + QStringLiteral(" error=") +
                    QString::fromUtf8(error.what()));
            }
        }
        const auto single = intent.colors.constFind(id);
        if (single == intent.colors.constEnd())
            continue;
        try {
            m_touched.insert(id);
            // The single colour is repeated across every point, with at least one point.
            BleDeviceAbilities::applyManualColors(*device, QList<XYYColor>(pointCount > 0 ? pointCount : 1, colorFor(*single)));
        } catch (const std::exception& error) {
            log(QStringLiteral("failed device=") + id + QStringLiteral(" error=") + QString::fromUtf8(error.what()));
        }
    }
}

}  // namespace quorvel

#include "moc_layout_preview_output.cpp"
