/*
 * Drives the colour wheel for the coordinator's current light. It follows device changes, loads
 * the per-light point mode, and hydrates colour points, marker objects and a bubble topology from
 * a palette snapshot. Light signals that arrive during a drag or a write are deferred or swallowed
 * through counters. The background mode is recomputed when the light's mode or the presentation
 * mode changes. Markers are replaced only when their set or grouping changes; otherwise the
 * existing ones take the new colours. m_sessionPhase and the palette session's marks bracket each
 * hydration and palette sync.
 */
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/registries/scene_view_model.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_interaction_command_handler.h"
#include "features/color_picker/color_wheel/models/color_picker_perf.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/controllers/palette_session_vm.h"
#include "features/color_picker/layout/color_picker_frame_layout.h"
#include "log/app_log.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvel {
namespace {

void logFailure(const std::exception& error)
{
    AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
}

// Called only after an error; any status other than AccessError is reported as a read failure.
QString settingsStatusText(QSettings::Status status)
{
    return status == QSettings::AccessError ? QStringLiteral("the settings file cannot be accessed")
                                            : QStringLiteral("the settings file cannot be read");
}

} // namespace

ColorWheelBridges ColorWheelBridges::process()
{
    return {&HueCppPickerMapper::instance(), &SpecialPaletteSessionRuntime::instance(),
            &HueCppPickerPathRuntime::instance(), &HueCppPickerFrameRuntime::instance()};
}

QString devicePointModeKey(const QString& deviceId)
{
    QString escaped;
    escaped.reserve(deviceId.size());
    for (const QChar c : deviceId) {
        if (c == u'%')
            escaped += QStringLiteral("%25");
        else if (c == u'/')
            escaped += QStringLiteral("%2F");
        else if (c == u'\\')
            escaped += QStringLiteral("%5C");
        else
            escaped += c;
    }
    return ColorWheelViewController::kPointModeKeyPrefix + escaped;
}

// The coordinate mapper starts with fixed values and is replaced once updateSize receives a usable
// size.
ColorWheelViewController::ColorWheelViewController(ColorPickerCoordinatorController* coordinator,
                                                   PalettePresentationMode instancePresentationMode,
                                                   PaletteSessionVM* paletteSession, ColorWheelBridges bridges,
                                                   QObject* parent)
    : QObject(parent), m_coordinator(coordinator), m_instancePresentationMode(instancePresentationMode),
      m_paletteSession(paletteSession), m_bridges(bridges),
      m_inverseEnvironment(HueStandardSceneInverseEnvironment::forPickerMapper(*bridges.pickerMapper)),
      m_coordinateMapper(300.0, 20.0, 57.32, bridges.pickerMapper)
{
    AppLog::print(QStringLiteral("ColorWheelViewController construction"));
}

ColorWheelViewController::~ColorWheelViewController()
{
    // Both the device connection and the light connections are cut, so none of their lambdas run
    // on a half-destroyed controller.
    disconnect(m_deviceWorker);
    disposeDeviceWorkers();
}

BleDevice* ColorWheelViewController::device() const
{
    return m_coordinator ? m_coordinator->device() : nullptr;
}

// ---- lifecycle and binding ---------------------------------------------------

void ColorWheelViewController::onInit()
{
    auto probe = ColorPickerPerf::start();
    // An instance fixed to standard or special overrides the presentation mode; automatic keeps
    // the current one.
    if (m_instancePresentationMode != PalettePresentationMode::automatic)
        m_presentationMode = m_instancePresentationMode;
    if (m_coordinator) {
        // On each device change the light's signals are rebound and the wheel reinitialised for
        // the new light.
        m_deviceWorker = connect(m_coordinator, &ColorPickerCoordinatorController::deviceChanged, this, [this] {
            BleDevice* light = device();
            bindDeviceWorkers(light);
            initializeForDevice(light);
        });
    }
    bindDeviceWorkers(device());
    initializeForDevice(device());
    ColorPickerPerf::end(probe);
}

void ColorWheelViewController::onClose()
{
    disconnect(m_deviceWorker);
    disposeDeviceWorkers();
    disconnect(m_presentationModeWorker);
    if (m_paletteSession)
        m_paletteSession->markClosed();
}

void ColorWheelViewController::disposeDeviceWorkers()
{
    for (const QMetaObject::Connection& worker : std::as_const(m_lightWorkers))
        disconnect(worker);
    m_lightWorkers.clear();
}

void ColorWheelViewController::bindDeviceWorkers(BleDevice* light)
{
    // The old light's connections are dropped first, so a previous light never triggers reloads
    // after a switch.
    disposeDeviceWorkers();
    if (light) {
        m_lightWorkers = {
            connect(light, &BleDevice::deviceInfoChanged, this, [this] { reloadOrDefer(); }),
            connect(light, &BleDevice::sceneViewModelChanged, this, [this] { reloadOrDefer(); }),
            connect(light, &BleDevice::lightModeChanged, this, [this] { refreshPaletteRenderModeOrDefer(); }),
        };
    }
    // The presentation-mode connection is made once and kept across lights; only onClose removes
    // it.
    if (!m_presentationModeWorker) {
        m_presentationModeWorker = connect(this, &ColorWheelViewController::presentationModeChanged, this,
                                           [this] { refreshPaletteRenderModeOrDefer(); });
    }
}

void ColorWheelViewController::initializeForDevice(BleDevice* light)
{
    // Every call bumps the generation, even without a light, so a pending read for an earlier
    // light is discarded.
    const int generation = ++m_initGeneration;
    if (!light)
        return;
    // The preferences are read on the next turn of the event loop, as an
    // asynchronous read would complete: a light chosen meanwhile supersedes
    // this one, whose result is then dropped unseen.
    QMetaObject::invokeMethod(
        this,
        [this, generation, id = light->id()] {
            const std::optional<ColorWheelPointMode> mode = loadDevicePointMode(id);
            const BleDevice* current = device();
            // A newer initialisation, no light now, or a different light now: any one of these
            // drops the result.
            if (generation != m_initGeneration || !current || current->id() != id)
                return;
            // A failed read gives nullopt and keeps the current point mode.
            if (mode && *mode != m_pointMode) {
                m_pointMode = *mode;
                Q_EMIT pointModeChanged();
            }
            syncPaletteRenderModeBeforeInitialization();
            initialized();
        },
        Qt::QueuedConnection);
}

std::optional<ColorWheelPointMode> ColorWheelViewController::loadDevicePointMode(const QString& id) const
{
    const QSettings settings;
    const QString value = settings.value(devicePointModeKey(id)).toString();
    if (settings.status() != QSettings::NoError) {
        AppLog::print(QStringLiteral("[ColorWheel] failed to load point mode: ")
                      + settingsStatusText(settings.status()));
        return std::nullopt;
    }
    // Any stored value other than "scatter", including none, means bracket.
    return value == QLatin1String("scatter") ? ColorWheelPointMode::scatter : ColorWheelPointMode::bracket;
}

// Each suppressed reload swallows exactly one later device-info or scene signal; the counter never
// drops below zero.
bool ColorWheelViewController::consumeSuppressedReload()
{
    if (m_suppressedReloadCount == 0)
        return false;
    --m_suppressedReloadCount;
    return true;
}

void ColorWheelViewController::reloadOrDefer()
{
    // Checked in order: suppression first, then a drag, which defers the reload until it ends,
    // then a write in progress, which queues one reload for afterwards. Only with none of these
    // does the wheel reload now.
    if (consumeSuppressedReload())
        return;
    if (m_interactionDepth > 0) {
        scheduleDeferredAction(ColorWheelDeferredAction::reloadFromDevice);
        return;
    }
    if (m_writebackNesting > 0) {
        m_reloadAfterWriteback = true;
        return;
    }
    reloadFromDevice();
}

void ColorWheelViewController::catchUpWithLight()
{
    const BleDevice* light = device();
    if (!light || m_interactionDepth > 0 || m_writebackNesting > 0)
        return;
    // A light's answer brings back what was written a little rounded: only
    // a real move counts.
    constexpr double kTolerance = 0.002;
    // A change in presence or in count of colours always counts as a move. Otherwise, with a
    // tolerance of 0.002, a point seen at x 0.3127 that returns as 0.3140 is not a move, but
    // 0.3160 is.
    const std::optional<QList<XYYColor>>& now = light->xyYColors();
    bool moved = now.has_value() != m_lightColorsSeen.has_value();
    if (!moved && now) {
        moved = now->size() != m_lightColorsSeen->size();
        for (qsizetype i = 0; !moved && i < now->size(); ++i) {
            const QPointF step = now->at(i).toCieXY() - m_lightColorsSeen->at(i).toCieXY();
            moved = std::abs(step.x()) > kTolerance || std::abs(step.y()) > kTolerance;
        }
    }
    if (moved)
        reloadFromDevice();
}

void ColorWheelViewController::reloadFromDevice()
{
    // The background mode is set before hydration, so the rebuilt markers are shown on the right
    // page.
    syncPaletteRenderModeBeforeInitialization();
    initialized();
}

void ColorWheelViewController::refreshPaletteRenderModeOrDefer()
{
    // During a drag the refresh is deferred. Otherwise a failure is logged, not thrown back into
    // the signal emission.
    if (m_interactionDepth > 0) {
        scheduleDeferredAction(ColorWheelDeferredAction::refreshPalette);
        return;
    }
    try {
        refreshPaletteRenderMode();
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

// ---- presentation ---------------------------------------------------------------

void ColorWheelViewController::setPaletteBackgroundMode(PaletteBackgroundMode mode)
{
    if (m_backgroundMode == mode)
        return;
    m_backgroundMode = mode;
    Q_EMIT backgroundModeChanged();
}

void ColorWheelViewController::setPresentationMode(PalettePresentationMode mode)
{
    if (m_presentationMode == mode)
        return;
    m_presentationMode = mode;
    Q_EMIT presentationModeChanged();
}

bool ColorWheelViewController::isSpecialPaletteActive() const
{
    return isSpecialPage();
}

// An instance mode of standard or special decides alone; next comes the presentation mode. Only
// automatic looks at the light: a light in preScene mode whose scene is a gradient gets the
// special page.
PaletteBackgroundMode ColorWheelViewController::resolvePaletteBackgroundMode() const
{
    if (m_instancePresentationMode == PalettePresentationMode::standard)
        return PaletteBackgroundMode::standardPage;
    if (m_instancePresentationMode == PalettePresentationMode::special)
        return PaletteBackgroundMode::specialPage;
    switch (m_presentationMode) {
    case PalettePresentationMode::special:
        return PaletteBackgroundMode::specialPage;
    case PalettePresentationMode::standard:
        return PaletteBackgroundMode::standardPage;
    case PalettePresentationMode::automatic:
        break;
    }
    const BleDevice* light = device();
    if (light && light->lightMode() == LightMode::preScene && light->sceneViewModel()
        && light->sceneViewModel()->scene().type() == SceneType::gradient)
        return PaletteBackgroundMode::specialPage;
    return PaletteBackgroundMode::standardPage;
}

void ColorWheelViewController::syncPaletteRenderModeBeforeInitialization()
{
    setPaletteBackgroundMode(resolvePaletteBackgroundMode());
}

// Returns 5 or 1: a count of 5 or more gives 5, anything less, including 0, gives 1. Sources are
// tried in order: device info, a non-empty scene colour list, non-empty xyY colours, then
// effectiveColorPoints. Three scene colours give 1; no light gives 5.
int ColorWheelViewController::colorsCount() const
{
    const BleDevice* light = device();
    if (!light)
        return 5;
    auto byCount = [](qsizetype count) { return count >= 5 ? 5 : 1; };
    if (const auto& info = light->deviceInfo())
        return byCount(info->colorPoints);
    if (const SceneViewModel* scene = light->sceneViewModel(); scene && !scene->scene().colorDataList().isEmpty())
        return byCount(scene->scene().colorDataList().size());
    if (const auto& colors = light->xyYColors(); colors && !colors->isEmpty())
        return byCount(colors->size());
    return byCount(light->effectiveColorPoints());
}

QImage ColorWheelViewController::iconImage() const
{
    const BleDevice* light = device();
    return light ? light->iconImage() : QImage();
}

bool ColorWheelViewController::powerOnOff() const
{
    const BleDevice* light = device();
    return light && light->powerOnOff();
}

// ---- hydration ---------------------------------------------------------------------

ColorWheelPaletteSnapshot ColorWheelViewController::buildPaletteSnapshot() const
{
    // The device is dereferenced, so a light is required; hydrate checks for one first.
    return ColorWheelPaletteSnapshotService::buildSnapshot(defaultDeviceColor(), *device());
}

void ColorWheelViewController::initialized()
{
    auto probe = ColorPickerPerf::start();
    // The hydrating phase and the session marks frame the hydration. A failure is logged, and the
    // phase still returns to idle and the session to ready.
    m_sessionPhase = ColorWheelSessionPhase::hydrating;
    if (m_paletteSession)
        m_paletteSession->markHydrating();
    try {
        hydrate();
    } catch (const std::exception& error) {
        logFailure(error);
    }
    // The colours seen are stored after hydration, so catchUpWithLight compares later answers with
    // what the wheel now shows.
    if (const BleDevice* light = device())
        m_lightColorsSeen = light->xyYColors();
    m_sessionPhase = ColorWheelSessionPhase::idle;
    if (m_paletteSession)
        m_paletteSession->markReady();
    ColorPickerPerf::end(probe);
}

void ColorWheelViewController::hydrate()
{
    if (!device())
        return;
    const ColorWheelPaletteSnapshot snapshot = buildPaletteSnapshot();
    setSpecialSessionInput(buildSpecialPaletteSessionInputFromSnapshot(snapshot));
    // Caches are cleared before and after the colour points are replaced, so nothing computed from
    // the old points survives.
    resetPaletteCaches();
    const QList<PaletteDisplayValue> displayValues
        = buildDisplayValuesFromDeviceColors(snapshot.deviceColors, snapshot.preferredDisplayColors);
    replaceColorPointState(snapshot.deviceColors, displayValues,
                           snapshot.sourceKind == ColorWheelPaletteSourceKind::scene ? ColorPointSource::scene
                                                                                     : ColorPointSource::device);
    resetPaletteCaches();

    QMap<int, TeardropComponent*> markers;
    // One point gets a single marker and the default one-point topology; otherwise the point mode
    // chooses scatter or bracket markers.
    if (colorsCount() == 1) {
        m_topology = ColorWheelBubbleTopology::default1Point();
        markers.insert(0, newMarker(0));
        // One point has no path: a curve left by the light shown before
        // would stay drawn beside the single marker.
        setCurves({});
    } else if (m_pointMode == ColorWheelPointMode::scatter) {
        markers = buildScatterMarkers();
        setCurves({});
    } else {
        markers = buildBracketMarkers(true);
    }
    applyOrReplaceTeardrops(markers);
    // Only bracket mode with several points draws a path.
    if (m_pointMode != ColorWheelPointMode::scatter && colorsCount() > 1)
        rebuildScenePathFromCpp(true);
    refreshPaletteRenderMode();
}

QMap<int, TeardropComponent*> ColorWheelViewController::buildScatterMarkers()
{
    QMap<int, TeardropComponent*> markers;
    QList<ControlBubbleGroup> groups;
    // Scatter shows at most five markers, each in its own group, so nothing starts merged.
    const int count = int(std::min<qsizetype>(5, m_displayValues.size()));
    for (int i = 0; i < count; ++i) {
        markers.insert(i, newMarker(i));
        groups.append(ControlBubbleGroup(i, {i}));
    }
    m_topology = ColorWheelBubbleTopology(groups);
    return markers;
}

TeardropComponent* ColorWheelViewController::newMarker(int index)
{
    // Callers keep index below the size of m_displayValues, which is assumed to match
    // m_colorPoints.
    auto* marker = new TeardropComponent(this, index, m_colorPoints.at(index), m_displayValues.at(index), this);
    marker->updateUI();
    return marker;
}

double ColorWheelViewController::overlapThreshold() const
{
    // Turns the pixel merge distance into a fraction of the wheel radius; a radius of 150 gives
    // kMergeDistance / 150. Before any radius exists, 0.001 keeps all but nearly coincident
    // markers apart.
    return wheelRadius() > 0.0 ? kMergeDistance / wheelRadius() : 0.001;
}

QMap<int, TeardropComponent*> ColorWheelViewController::buildBracketMarkers(bool logKeys)
{
    QMap<int, TeardropComponent*> markers;
    QStringList keys;
    // Only control indices that have a display value get a marker.
    for (int index : ColorWheelBubbleTopology::kControlIndices) {
        if (index < m_displayValues.size()) {
            markers.insert(index, newMarker(index));
            keys.append(QString::number(index));
        }
    }
    if (logKeys)
        AppLog::print(QStringLiteral("_teardrops.keys = (") + keys.join(QStringLiteral(", ")) + u')');
    QMap<int, QPointF> positions;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it)
        positions.insert(it.key(), it.value()->displayValue().normalizedPoint);
    // Markers closer than the threshold start merged. The grouping is written into them at once,
    // so canReuseTeardropTopology can compare it.
    m_topology = ColorWheelBubbleTopology::fromPositions(positions, overlapThreshold());
    ColorWheelInteractionCommandHandler::syncTopologyToTeardrops(markers, m_topology);
    return markers;
}

void ColorWheelViewController::applyOrReplaceTeardrops(const QMap<int, TeardropComponent*>& markers)
{
    // A split in progress is ended before the markers change.
    if (m_stateMachine.isSplitting())
        switchToEditMode();
    // A different set of markers or a different grouping replaces the markers wholesale and bumps
    // the generation, which the view watches.
    if (!canReuseTeardropTopology(markers)) {
        const QMap<int, TeardropComponent*> previous = m_teardrops;
        m_teardrops = markers;
        ++m_teardropGeneration;
        Q_EMIT teardropsChanged();
        Q_EMIT teardropGenerationChanged();
        // The wheel scene may still hold the old markers until it sees the
        // new generation.
        for (TeardropComponent* marker : previous)
            marker->deleteLater();
        return;
    }

    // Same bubbles, same grouping: the attached markers stay (no flicker, and
    // a running drag keeps its marker) and take the new colours.
    for (TeardropComponent* existing : std::as_const(m_teardrops)) {
        existing->setMergedState(MergedState::none);
        existing->setMergedMembers({});
        existing->setSplitMember(false);
    }
    // The new markers only carry colours and grouping. The existing ones copy the colours and take
    // the current mode's shape, then get their members mapped to existing markers.
    const bool preview = m_stateMachine.mode() == ColorWheelInteractionMode::preview;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        TeardropComponent* existing = m_teardrops.value(it.key());
        existing->applyColorState(it.value()->deviceColor(), it.value()->displayValue());
        existing->changeState(preview ? TeardropState::circle : TeardropState::teardrop);
        existing->updateUI();
    }
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        TeardropComponent* existing = m_teardrops.value(it.key());
        existing->setMergedState(it.value()->mergedState());
        QMap<int, TeardropComponent*> members;
        for (int member : it.value()->mergedMembers().keys())
            members.insert(member, m_teardrops.value(member));
        existing->setMergedMembers(members);
    }
    Q_EMIT teardropsChanged();
    // These markers were never published, so they are deleted at once.
    for (TeardropComponent* unused : markers)
        delete unused;
}

bool ColorWheelViewController::canReuseTeardropTopology(const QMap<int, TeardropComponent*>& markers) const
{
    // Reuse needs the same indices and the same grouping signature on both sides.
    if (m_teardrops.size() != markers.size())
        return false;
    for (int index : markers.keys()) {
        if (!m_teardrops.contains(index))
            return false;
    }
    return teardropTopologySignature(m_teardrops) == teardropTopologySignature(markers);
}

// Builds one "index:state:members" entry per marker, joined by |. QMap's ordered keys make equal
// groupings give equal strings.
QString ColorWheelViewController::teardropTopologySignature(const QMap<int, TeardropComponent*>& markers)
{
    QStringList entries;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        QStringList members;
        for (int member : it.value()->mergedMembers().keys())
            members.append(QString::number(member));
        entries.append(QString::number(it.key()) + u':' + mergedStateName(it.value()->mergedState()) + u':'
                       + members.join(u','));
    }
    return entries.join(u'|');
}

void ColorWheelViewController::refreshPaletteRenderMode()
{
    // Re-entry during a palette sync is ignored, and nothing happens when the background already
    // matches.
    if (m_sessionPhase == ColorWheelSessionPhase::syncingPalette)
        return;
    const PaletteBackgroundMode target = resolvePaletteBackgroundMode();
    if (m_backgroundMode == target)
        return;
    auto probe = ColorPickerPerf::start();
    setPaletteBackgroundMode(target);
    m_sessionPhase = ColorWheelSessionPhase::syncingPalette;
    if (m_paletteSession)
        m_paletteSession->markHydrating();
    try {
        syncPaletteDisplayValuesInPlace();
    } catch (...) {
        m_sessionPhase = ColorWheelSessionPhase::idle;
        if (m_paletteSession)
            m_paletteSession->markReady();
        throw;
    }
    m_sessionPhase = ColorWheelSessionPhase::idle;
    if (m_paletteSession)
        m_paletteSession->markReady();
    ColorPickerPerf::end(probe);
}

void ColorWheelViewController::syncPaletteDisplayValuesInPlace()
{
    // Without device colours from a hydration there is nothing to resync.
    if (m_deviceColors.isEmpty())
        return;
    const ColorWheelPaletteSnapshot snapshot = buildPaletteSnapshot();
    setSpecialSessionInput(buildSpecialPaletteSessionInputFromSnapshot(snapshot));
    // The device colours are kept; only the display values are recomputed for the new page, and
    // the markers are updated in place.
    const QList<DeviceColorValue> deviceColors = m_deviceColors;
    const QList<PaletteDisplayValue> displayValues
        = buildDisplayValuesFromDeviceColors(deviceColors, snapshot.preferredDisplayColors);
    replaceColorPointState(deviceColors, displayValues, ColorPointSource::paletteSync);
    resetPaletteCaches();
    for (TeardropComponent* marker : std::as_const(m_teardrops)) {
        const int index = marker->index();
        if (index < m_colorPoints.size()) {
            marker->applyColorState(m_colorPoints[index], m_displayValues[index]);
            marker->updateUI();
        }
    }
    if (m_pointMode != ColorWheelPointMode::scatter && colorsCount() > 1)
        rebuildScenePathFromCpp(shouldPreserveDisplayColorsOnPathRebuild());
}

// ---- geometry ------------------------------------------------------------------------

void ColorWheelViewController::updateSize(QSizeF size)
{
    // Written as !(x > 0) so that a NaN size is rejected too.
    if (!(size.width() > 0.0) || !(size.height() > 0.0))
        return;
    const QRectF frame = calculateColorPickerFrame(size);
    const double radius = frame.width() / 2.0;
    // An unchanged frame keeps the mapper and emits nothing.
    if (!(radius > 0.0) || frame == m_frame)
        return;
    m_frame = frame;
    // The mapper takes its diameter and origin from the square frame.
    m_coordinateMapper = CoordinateMapper(2.0 * radius, frame.left(), frame.top(), m_bridges.pickerMapper);
    Q_EMIT frameChanged();
}

// ---- modes and grouping -------------------------------------------------------------

void ColorWheelViewController::switchToEditMode()
{
    AppLog::print(QStringLiteral("[ColorVC] switchToEditMode"));
    m_stateMachine.enterEditMode();
    // Merged members keep their state; only free and main markers change shape.
    for (TeardropComponent* marker : std::as_const(m_teardrops)) {
        if (marker->mergedState() != MergedState::merged)
            marker->changeState(TeardropState::teardrop);
    }
    Q_EMIT updated();
}

void ColorWheelViewController::switchToPreviewMode()
{
    // Unlike edit mode, entering preview twice does nothing and emits nothing.
    if (m_stateMachine.mode() == ColorWheelInteractionMode::preview)
        return;
    m_stateMachine.enterPreviewMode();
    for (TeardropComponent* marker : std::as_const(m_teardrops)) {
        if (marker->mergedState() != MergedState::merged)
            marker->changeState(TeardropState::circle);
    }
    Q_EMIT updated();
}

void ColorWheelViewController::switchToSplittingMode(int bubble)
{
    m_stateMachine.enterSplittingMode(bubble);
    Q_EMIT updated();
}

void ColorWheelViewController::commitMerge(const TeardropComponent& dragged, const TeardropComponent& target)
{
    // The handler writes the new grouping into the markers; the returned topology replaces the
    // stored one.
    m_topology = ColorWheelInteractionCommandHandler::merge(m_topology, dragged, target, m_teardrops);
}

void ColorWheelViewController::splitBubbleFromGroup(const TeardropComponent& marker)
{
    m_topology = ColorWheelInteractionCommandHandler::splitFromGroup(m_topology, marker, m_teardrops);
}

} // namespace quorvel

#include "moc_color_wheel_view_controller.cpp"
