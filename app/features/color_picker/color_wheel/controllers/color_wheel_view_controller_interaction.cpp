// Drags and live write-back: nested interactions, the two throttles on the
// monotonic clock (no timers: a skipped job waits for the next step or the
// end of the drag), and the light's switch to manual colour mode.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/utils/clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_device_writeback_coordinator.h"
#include "log/app_log.h"

#include <exception>
#include <memory>

namespace quorvel {
namespace {

// The gate opens when nothing was recorded yet or at least interval has passed, and only an open
// gate records the time. Example with 100 ms: last at 1000, a call at 1050 is refused and leaves
// last at 1000, and a call at 1100 opens and records 1100.
bool throttleOpen(std::optional<std::chrono::milliseconds>& last, std::chrono::milliseconds interval)
{
    const std::chrono::milliseconds now = Clock::instance().monotonic();
    if (last && now - *last < interval)
        return false;
    last = now;
    return true;
}

// Steps of the end-of-drag flush are independent: one that fails is logged
// and the others still run.
template <typename F>
void guarded(F&& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

bool ColorWheelViewController::shouldRebuildPathNow()
{
    // Path rebuilds and writebacks each keep their own timestamp, so one throttle never closes the
    // other.
    return throttleOpen(m_lastPathRebuildAt, kPathRebuildInterval);
}

bool ColorWheelViewController::shouldWritebackNow()
{
    return throttleOpen(m_lastWritebackAt, kWritebackInterval);
}

void ColorWheelViewController::beginInteraction()
{
    // Interactions nest; the forced-colour-mode flag is reset only when the outermost one begins.
    if (m_interactionDepth == 0)
        m_liveColorModeForced = false;
    ++m_interactionDepth;
}

void ColorWheelViewController::endInteraction()
{
    // Extra ends are clamped at zero, and only the end of the outermost interaction flushes the
    // deferred work below.
    if (m_interactionDepth > 0)
        --m_interactionDepth;
    if (m_interactionDepth > 0)
        return;
    m_liveColorModeForced = false;

    // The deferred path rebuild runs first because it schedules a writeback, which the next step
    // then sends with the rebuilt colours. In scatter mode a pending rebuild is consumed and
    // dropped.
    if (consumeDeferredAction(ColorWheelDeferredAction::rebuildPath)) {
        guarded([this] {
            if (m_pointMode != ColorWheelPointMode::scatter) {
                rebuildScenePathFromCpp(shouldPreserveDisplayColorsOnPathRebuild());
                refreshPaletteRenderMode();
                scheduleDeferredAction(ColorWheelDeferredAction::writebackDevice);
            }
        });
    }
    if (consumeDeferredAction(ColorWheelDeferredAction::writebackDevice))
        guarded([this] { commitDeviceWriteback(); });
    // The scene exit runs after the colours are written to the light.
    if (consumeDeferredAction(ColorWheelDeferredAction::exitSceneToColor))
        guarded([this] { commitSceneExitToColor(); });
    // The reload flag is consumed here but acted on last, after the palette refresh has run.
    const bool reload = consumeDeferredAction(ColorWheelDeferredAction::reloadFromDevice);
    if (consumeDeferredAction(ColorWheelDeferredAction::refreshPalette))
        guarded([this] { refreshPaletteRenderMode(); });
    if (reload)
        initialized();
}

void ColorWheelViewController::applyBubbleState(int index)
{
    // Nothing happens when there is no marker for the index; otherwise the index must be valid in
    // both colour lists.
    if (TeardropComponent* marker = m_teardrops.value(index)) {
        marker->applyColorState(m_colorPoints.at(index), m_displayValues.at(index));
        marker->updateUI();
    }
}

void ColorWheelViewController::updateTeardropPosition(TeardropComponent& marker, QPointF point)
{
    try {
        const int index = marker.index();
        // The dragged point is turned into a device colour and display value once, and that same
        // pair is copied to every bubble that follows the drag.
        const DeviceColorValue deviceColor = deviceColorFromNormalized(point);
        const PaletteDisplayValue displayValue = displayValueFromNormalized(point, deviceColor);
        setColorPointAt(index, deviceColor, displayValue, ColorPointSource::interaction);
        applyBubbleState(index);

        if (colorsCount() == 1) {
            // With a single colour, slots 1 to 4 follow the dragged one, bounded by the number of
            // device colours.
            for (int follower = 1; follower < 5 && follower < m_deviceColors.size(); ++follower) {
                setColorPointAt(follower, deviceColor, displayValue, ColorPointSource::interaction);
                applyBubbleState(follower);
            }
        } else if (m_pointMode == ColorWheelPointMode::scatter) {
            setCurves({});
        } else {
            for (int member : marker.mergedMembers().keys()) {
                setColorPointAt(member, deviceColor, displayValue, ColorPointSource::interaction);
                applyBubbleState(member);
            }
            if (shouldRebuildPathNow()) {
                rebuildScenePathFromCpp(false);
                // An immediate rebuild consumes any pending deferred rebuild, since it already
                // covers that rebuild.
                consumeDeferredAction(ColorWheelDeferredAction::rebuildPath);
            } else {
                scheduleDeferredAction(ColorWheelDeferredAction::rebuildPath);
            }
        }

        // If the throttle is closed the write is deferred, so the end of the drag sends the last
        // position.
        if (shouldWritebackNow())
            setXyYColors();
        else
            scheduleDeferredAction(ColorWheelDeferredAction::writebackDevice);
    } catch (const std::exception& error) {
        // The step is abandoned; what earlier steps deferred stays pending.
        AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
    }
}

void ColorWheelViewController::setXyYColors()
{
    // Without a light nothing is written and no deferred writeback is scheduled or cleared.
    if (!device())
        return;
    {
        ++m_writebackNesting;
        // The unique_ptr's deleter is a scope guard: the nesting count goes back down even when
        // the mode switch or the commit throws.
        const std::unique_ptr<int, void (*)(int*)> unnest(&m_writebackNesting, [](int* nesting) { --*nesting; });
        ensureLiveColorWritebackMode();
        commitDeviceWriteback();
    }
    // During a drag a writeback stays scheduled so the end-of-drag flush sends the final colours;
    // outside one, a pending writeback is cleared because this one covered it.
    if (m_interactionDepth > 0)
        scheduleDeferredAction(ColorWheelDeferredAction::writebackDevice);
    else
        consumeDeferredAction(ColorWheelDeferredAction::writebackDevice);
    // A reload requested during a writeback waits until the outermost writeback has finished.
    if (m_writebackNesting == 0 && m_reloadAfterWriteback) {
        m_reloadAfterWriteback = false;
        reloadFromDevice();
    }
}

void ColorWheelViewController::ensureLiveColorWritebackMode()
{
    // The forced flag is passed back into the coordinator on later calls; it is set only when the
    // coordinator forces the mode, and a scene exit during a drag is deferred to the end of the
    // drag.
    const ColorWheelLiveWritebackDecision decision = ColorWheelDeviceWritebackCoordinator::ensureManualColorMode(
        *device(), m_liveColorModeForced, m_interactionDepth > 0);
    if (!decision.forceColorMode)
        return;
    if (decision.deferSceneExit)
        scheduleDeferredAction(ColorWheelDeferredAction::exitSceneToColor);
    m_liveColorModeForced = true;
}

QList<XYYColor> ColorWheelViewController::exportDeviceColorsForWriteback()
{
    const qsizetype n = std::min(m_deviceColors.size(), m_displayValues.size());
    // Only slots present in both lists are exported.
    return paletteExecutor().exportDisplayOrderedColors(m_deviceColors.first(n), m_displayValues.first(n));
}

void ColorWheelViewController::commitDeviceWriteback()
{
    if (BleDevice* light = device()) {
        BleDeviceAbilities::applyManualColors(*light, exportDeviceColorsForWriteback());
        // The light's xyY colours are recorded right after the write, when they are the colours
        // just sent.
        m_lightColorsSeen = light->xyYColors();
    }
}

void ColorWheelViewController::commitSceneExitToColor()
{
    BleDevice* light = device();
    if (!light)
        return;
    // Leaving the scene would reload the wheel from the light; the colours
    // just dragged are what the light holds now, so that one reload is void.
    // A light whose scene is gone already sends no change to suppress.
    if (light->sceneViewModel())
        suppressNextReload();
    BleDeviceAbilities::enterManualColorMode(*light, true);
}

QList<XYYColor> ColorWheelViewController::exportColorsForSceneSave()
{
    QList<XYYColor> colors = exportDeviceColorsForWriteback();
    // When the export is empty, the composed colour points are saved instead.
    if (colors.isEmpty())
        return m_colorPoints;
    return colors;
}

} // namespace quorvel
