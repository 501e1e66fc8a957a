// The colour of every wheel point in its three forms (device colour, display
// value, composed colour) and how colours and wheel points resolve into each
// other on the standard wheel and in a special palette session.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/color/gamut_constrainer.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/registries/scene_view_model.h"
#include "features/color_picker/color_wheel/models/color_picker_perf.h"
#include "features/color_picker/controllers/palette_session_vm.h"
#include "log/app_log.h"

#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

// Reached only on a special page whose session could not be obtained; the exception names the
// conversion that failed, so the caller stops instead of falling back to the standard wheel
// mapping.
[[noreturn]] void throwMissingSession(const char* what)
{
    throw std::runtime_error(std::string("Missing special palette session for ") + what);
}

// Formats with four decimals for the diagnostic log, for example (0.2, -0.15) becomes "(0.2000,
// -0.1500)".
QString pointText(QPointF point)
{
    return QStringLiteral("(%1, %2)").arg(point.x(), 0, 'f', 4).arg(point.y(), 0, 'f', 4);
}

QString colorText(const QColor& color)
{
    // QColor::rgba() packs alpha first, so opaque red prints as "#FFFF0000"; the width of 8 with
    // '0' padding keeps colours with a small alpha at full length.
    return u'#' + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

// The xy always comes from the device colour; the normalized point and the RGB come from the
// device colour when it carries them, and otherwise from the display value.
XYYColor composeColorPoint(const DeviceColorValue& deviceColor, const PaletteDisplayValue& displayValue)
{
    return XYYColor::fromComponents(deviceColor.xy(),
                                    deviceColor.normalizedPoint().value_or(displayValue.normalizedPoint),
                                    deviceColor.displayRgb().value_or(displayValue.displayColor));
}

} // namespace

DeviceColorValue ColorWheelViewController::defaultDeviceColor()
{
    // Seed xy (0.2, 0.2), tagged as coming from the device.
    return DeviceColorValue::fromCieXY(QPointF(0.2, 0.2), ColorPointSource::device);
}

std::array<QPointF, 3> ColorWheelViewController::deviceGamut()
{
    // Returns the constrainer's default triangle, the same one GamutConstrainer().constrain clamps
    // into elsewhere in these files.
    return GamutConstrainer::kDefaultTriangle;
}

// The executor is picked once, from the session kind seen at the first call, and the cached
// pointer is returned after that; with no palette session the standard kind is used.
const ColorWheelPaletteSessionExecutor& ColorWheelViewController::paletteExecutor()
{
    if (!m_paletteExecutor) {
        m_paletteExecutor = &ColorWheelPaletteSessionExecutor::forKind(
            m_paletteSession ? m_paletteSession->kind() : PaletteSemanticKind::standard);
    }
    return *m_paletteExecutor;
}

// All three callbacks capture this, so the context must not be kept or called after the controller
// is gone.
ColorWheelPaletteSessionContext ColorWheelViewController::paletteExecutorContext()
{
    ColorWheelPaletteSessionContext context;
    context.resolveStandardDisplayValue = [this](QPointF xy, const std::optional<QColor>& preferred) {
        return displayValueFromCieXY(xy, preferred);
    };
    // Without a preferred colour the seed colour comes from displayColorFromDeviceColor at point
    // (0, 0), which on a special page is the session's colour at the wheel's centre; that colour
    // then places the point through displayValueFromCieXY.
    context.resolveSpecialDisplayValue = [this](const DeviceColorValue& deviceColor,
                                                const std::optional<QColor>& preferred) {
        const QColor color = preferred ? *preferred : displayColorFromDeviceColor(deviceColor, QPointF(0.0, 0.0));
        const PaletteDisplayValue value = displayValueFromCieXY(deviceColor.xy(), color);
        AppLog::print(QStringLiteral("[SPC_RT_DIAG][init][seed] xy=") + pointText(deviceColor.xy())
                      + QStringLiteral(" rgb=") + colorText(color) + QStringLiteral(" seedPoint=")
                      + pointText(value.normalizedPoint) + QStringLiteral(" source=lut_inverse displayCount=")
                      + QString::number(m_displayValues.size()));
        return value;
    };
    // Seeds replace the whole state tagged as scene colours, and the cached session is dropped so
    // the next specialPaletteSession call asks the runtime again.
    context.commitSpecialSeeds = [this](const QList<DeviceColorValue>& deviceColors,
                                        const QList<PaletteDisplayValue>& displayValues) {
        replaceColorPointState(deviceColors, displayValues, ColorPointSource::scene);
        resetPaletteCaches();
    };
    return context;
}

void ColorWheelViewController::replaceColorPointState(const QList<DeviceColorValue>& deviceColors,
                                                      const QList<PaletteDisplayValue>& displayValues,
                                                      ColorPointSource source)
{
    // Only pairs that exist in both lists are kept, for example five device colours and three
    // display values give three points.
    const qsizetype n = std::min(deviceColors.size(), displayValues.size());
    QList<DeviceColorValue> colors;
    QList<PaletteDisplayValue> values;
    QList<XYYColor> points;
    colors.reserve(n);
    values.reserve(n);
    points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // copyWith merges the display colour and point into the device colour under the new
        // source; the display value then takes back whatever the merged colour carries, so the
        // three lists agree slot by slot.
        const DeviceColorValue color
            = deviceColors[i].copyWith(displayValues[i].displayColor, displayValues[i].normalizedPoint, source);
        const PaletteDisplayValue value{color.normalizedPoint().value_or(displayValues[i].normalizedPoint),
                                        color.displayRgb().value_or(displayValues[i].displayColor)};
        colors.append(color);
        values.append(value);
        points.append(composeColorPoint(color, value));
    }
    // The new lists are built in locals and assigned together at the end, so an exception while
    // building leaves the old state untouched and the three lists never differ in length.
    m_deviceColors = colors;
    m_displayValues = values;
    m_colorPoints = points;
}

void ColorWheelViewController::setColorPointAt(int index, const DeviceColorValue& deviceColor,
                                               const PaletteDisplayValue& displayValue, ColorPointSource source)
{
    // The index must be valid in all three lists; otherwise out_of_range is thrown before anything
    // is written.
    if (index < 0 || index >= m_deviceColors.size() || index >= m_displayValues.size()
        || index >= m_colorPoints.size())
        throw std::out_of_range("no colour point at index " + std::to_string(index));
    const DeviceColorValue color = deviceColor.copyWith(displayValue.displayColor, displayValue.normalizedPoint, source);
    const PaletteDisplayValue value{color.normalizedPoint().value_or(displayValue.normalizedPoint),
                                    color.displayRgb().value_or(displayValue.displayColor)};
    m_deviceColors[index] = color;
    m_displayValues[index] = value;
    m_colorPoints[index] = composeColorPoint(color, value);
}

QList<PaletteDisplayValue> ColorWheelViewController::buildDisplayValuesFromDeviceColors(
    const QList<DeviceColorValue>& deviceColors, const QList<QColor>& preferredDisplayColors)
{
    // The scatter layout is used only on a standard page with more than one colour; a single
    // colour or a special page goes through the palette executor.
    if (m_pointMode == ColorWheelPointMode::scatter && !isSpecialPage() && deviceColors.size() > 1)
        return buildScatterDisplayValues(deviceColors, preferredDisplayColors);
    return paletteExecutor().buildDisplayValues(paletteExecutorContext(), deviceColors, preferredDisplayColors);
}

PaletteDisplayValue ColorWheelViewController::displayValueFromCieXY(QPointF xy,
                                                                    const std::optional<QColor>& preferredDisplayColor)
{
    const bool special = isSpecialPage();
    // The point is chosen in order: the point of the preferred colour, else the special session's
    // xy-to-point, else the standard coordinate mapper.
    const std::optional<QPointF> preferredPoint = displayPointFromPreferredColor(preferredDisplayColor);
    QPointF point;
    if (preferredPoint) {
        point = *preferredPoint;
    } else if (special) {
        const auto session = specialPaletteSession();
        // A special page without a session throws here rather than falling back to the standard
        // mapper.
        if (!session)
            throwMissingSession("xy->point");
        point = session->xyToPoint(xy);
    } else {
        point = m_coordinateMapper.xyToNormalized(xy.x(), xy.y());
    }

    // A preferred colour at the wheel's centre says little about where the
    // light's xy belongs: the joint inverse places it.
    if (!special && preferredDisplayColor
        && (!preferredPoint || (std::abs(point.x()) < 0.01 && std::abs(point.y()) < 0.01)))
        point = resolveStandardSceneDisplayPoint(xy, *preferredDisplayColor);

    // Example of the centre test above: a preferred colour mapping to (0.005, -0.003) is within
    // 0.01 on both axes, so the joint inverse replaces that point before the colour is chosen.
    QColor color;
    // On a special page the colour is always the session's colour at the chosen point, even when a
    // preferred colour was given.
    if (special) {
        const auto session = specialPaletteSession();
        if (!session)
            throwMissingSession("point->color");
        color = session->pointToDisplayColor(point);
    } else {
        const BleDevice* light = device();
        // The colour is tagged as a scene colour while the light is bound to a scene view model,
        // otherwise as a device colour.
        const ColorPointSource source
            = light && light->sceneViewModel() ? ColorPointSource::scene : ColorPointSource::device;
        color = displayColorFromDeviceColor(DeviceColorValue::fromCieXY(xy, source, preferredDisplayColor, point), point,
                                            preferredDisplayColor);
    }
    return {point, color};
}

std::optional<QPointF> ColorWheelViewController::displayPointFromPreferredColor(const std::optional<QColor>& color)
{
    if (!color)
        return std::nullopt;
    if (isSpecialPage()) {
        const auto session = specialPaletteSession();
        // Unlike the other conversions, a missing session gives nullopt here instead of throwing;
        // displayValueFromCieXY then reaches its own session check and throws there.
        if (!session)
            return std::nullopt;
        return session->rgbToPoint(*color);
    }
    return m_bridges.pickerMapper->displayColorToDisplayPoint(*color);
}

QPointF ColorWheelViewController::resolveStandardSceneDisplayPoint(QPointF xy, const QColor& color)
{
    // The joint inverse uses both the light's xy and the display colour under the service's fixed
    // configuration, and only the best candidate's point is returned.
    const HueStandardSceneInverseRequest request{xy, color, HueStandardSceneInverseService::kConfig,
                                                 QStringLiteral("standard_palette_joint_inverse_v1")};
    return m_sceneInverse.resolve(m_inverseEnvironment, request).best.point;
}

QColor ColorWheelViewController::displayColorFromDeviceColor(const DeviceColorValue& deviceColor, QPointF point,
                                                             const std::optional<QColor>& preferredDisplayColor)
{
    // Order of precedence: on a special page the session's colour at the point, ignoring any other
    // colour; otherwise the preferred colour, then the device colour's RGB, then the picker mapper
    // at the point.
    if (isSpecialPage()) {
        const auto session = specialPaletteSession();
        if (!session)
            throwMissingSession("display color");
        return session->pointToDisplayColor(point);
    }
    if (preferredDisplayColor)
        return *preferredDisplayColor;
    if (deviceColor.displayRgb())
        return *deviceColor.displayRgb();
    return m_bridges.pickerMapper->displayPointToDisplayColor(point, false);
}

PaletteDisplayValue ColorWheelViewController::displayValueFromNormalized(
    QPointF point, const DeviceColorValue& deviceColor, const std::optional<QColor>& preferredDisplayColor)
{
    // The point is kept as given; only the colour is resolved, with a preferred colour or the
    // device colour's RGB winning even on a special page.
    if (preferredDisplayColor)
        return {point, *preferredDisplayColor};
    if (deviceColor.displayRgb())
        return {point, *deviceColor.displayRgb()};
    return {point, displayColorFromDeviceColor(deviceColor, point, preferredDisplayColor)};
}

DeviceColorValue ColorWheelViewController::deviceColorFromNormalized(QPointF point)
{
    const bool special = isSpecialPage();
    const QColor color
        = special ? displayColorForNormalized(point) : m_bridges.pickerMapper->displayPointToDisplayColor(point, false);
    QPointF xy;
    if (special) {
        const auto session = specialPaletteSession();
        if (!session)
            throwMissingSession("point->xy");
        xy = session->pointToXy(point);
    } else {
        xy = m_bridges.pickerMapper->displayPointToXy(point);
    }
    // The xy is clamped into the gamut after mapping, so a point outside the triangle yields a
    // device colour whose xy no longer maps back to that point; the colour and point stay as
    // computed.
    return DeviceColorValue::fromCieXY(GamutConstrainer().constrain(xy), ColorPointSource::interaction, color, point);
}

QColor ColorWheelViewController::displayColorForNormalized(QPointF point)
{
    if (isSpecialPage()) {
        const auto session = specialPaletteSession();
        if (!session)
            throwMissingSession("point->color");
        return session->pointToDisplayColor(point);
    }
    return m_bridges.pickerMapper->displayPointToDisplayColor(point, false);
}

std::shared_ptr<const SpecialPaletteSession> ColorWheelViewController::specialPaletteSession()
{
    // Returns null when the page is not special or there is no session input; callers that need a
    // session throw on that null.
    if (!isSpecialPage() || !m_specialSessionInput)
        return nullptr;
    // The session is cached by token: while the input's token equals the cached one the same
    // session is returned, and any other token builds a new session and records the perf timing.
    if (m_cachedSpecialSession && m_cachedSpecialToken == m_specialSessionInput->token())
        return m_cachedSpecialSession;
    auto probe = ColorPickerPerf::start();
    auto session = m_bridges.sessionRuntime->sessionFor(*m_specialSessionInput);
    m_cachedSpecialToken = m_specialSessionInput->token();
    m_cachedSpecialSession = session;
    ColorPickerPerf::end(probe);
    return session;
}

std::optional<QString> ColorWheelViewController::specialPaletteSessionToken() const
{
    if (!isSpecialPage() || !m_specialSessionInput)
        return std::nullopt;
    return m_specialSessionInput->token();
}

// The signal is emitted only when the effective token changes, including from none to some and
// back; setting an input with the same token emits nothing, and the token comparison in
// specialPaletteSession renews the cache.
void ColorWheelViewController::setSpecialSessionInput(std::optional<SpecialPaletteSessionInput> input)
{
    const std::optional<QString> before = specialPaletteSessionToken();
    m_specialSessionInput = std::move(input);
    if (specialPaletteSessionToken() != before)
        Q_EMIT specialPaletteChanged();
}

void ColorWheelViewController::resetPaletteCaches()
{
    m_cachedSpecialToken.reset();
    m_cachedSpecialSession.reset();
}

std::optional<SpecialPaletteSessionInput> ColorWheelViewController::buildSpecialPaletteSessionInputFromSnapshot(
    const ColorWheelPaletteSnapshot& snapshot)
{
    // Returns nullopt when the executor does not use a special session, or when there are no
    // device colours or no preferred colours.
    if (!paletteExecutor().usesSpecialSession() || snapshot.deviceColors.isEmpty())
        return std::nullopt;
    // Stops and targets are paired by index over the shorter of the two lists.
    const qsizetype n = std::min(snapshot.deviceColors.size(), snapshot.preferredDisplayColors.size());
    if (n == 0)
        return std::nullopt;
    QList<HuePaletteStop> stops;
    QList<QPointF> targets;
    for (qsizetype i = 0; i < n; ++i) {
        const DeviceColorValue& color = snapshot.deviceColors[i];
        // A stop uses the device colour's stored normalized point when it has one, otherwise the
        // mapper's point for its xy.
        const QPointF point = color.normalizedPoint() ? *color.normalizedPoint()
                                                      : m_bridges.pickerMapper->xyToDisplayPoint(color.xy(), true);
        stops.append(HuePaletteStop(point, snapshot.preferredDisplayColors[i]));
        targets.append(color.xy());
    }
    return SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(stops, targets, *m_bridges.sessionRuntime);
}

QList<HueSpecialPaletteAnchor> ColorWheelViewController::specialPaletteAnchors()
{
    try {
        // Only a session of the legacy registered type supplies its own anchors; any other session
        // type falls through to the scene or default anchors.
        if (const auto session = specialPaletteSession()) {
            if (const auto* registered = dynamic_cast<const LegacySpecialPaletteSession*>(session.get()))
                return registered->anchors();
        }
    } catch (const std::exception& error) {
        // Drawn by the wheel picture: it falls back to the scene's colours.
        AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
    }
    const BleDevice* light = device();
    const SceneViewModel* bound = light ? light->sceneViewModel() : nullptr;
    // Without usable session anchors, a bound gradient scene gives one anchor per colour in
    // display order; anything else gets the default anchors.
    if (bound && bound->scene().type() == SceneType::gradient) {
        QList<HueSpecialPaletteAnchor> anchors;
        for (const XYYColor& color : bound->scene().displayOrderedXyyColors()) {
            const QPointF stored = color.normalizedPosition();
            // A stored position is used only when both coordinates are finite; otherwise the point
            // is mapped from the colour's xy.
            const QPointF point = std::isfinite(stored.x()) && std::isfinite(stored.y())
                ? stored
                : m_bridges.pickerMapper->xyToDisplayPoint(color.toCieXY(), true);
            anchors.append({point, color.rgbColor()});
        }
        return anchors;
    }
    return HueSpecialPaletteAnchor::defaultAnchors();
}

} // namespace quorvel
